// The xdg-open opener with a recording xdg-open first on PATH.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/opener.h"
#include "step_failure.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using sorumika::failure_of;
using sorumika::TempFolder;
using sorumika::shell::xdg_opener;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits for a condition that the child makes true; gives up after a generous bound.
template <class Fn>
bool eventually(Fn&& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class Opener : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "bin");
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }
    const TempFolder temp{"opener"};
    const fs::path dir = temp.path;
    std::string saved_path;
};

}  // namespace

TEST_F(Opener, PassesTheUrlAsItsOneArgumentWithoutAShellAndDoesNotWait) {
    // Records its pid and every argument on a line of its own, then stays until released.
    const std::string args = (dir / "args").string(), release = (dir / "release").string();
    std::ofstream(dir / "bin" / "xdg-open")
        << "#!/bin/sh\n"
           "printf '%s\\n' \"$$\" \"$#\" \"$@\" > \""
        << args
        << ".tmp\"\n"
           "mv \""
        << args << ".tmp\" \"" << args
        << "\"\n"
           "while [ ! -e \""
        << release << "\" ] && [ -d \"" << dir.string() << "\" ]; do sleep 0.01; done\n";
    fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
    ::setenv("PATH", ((dir / "bin").string() + ":" + saved_path).c_str(), 1);

    const std::string url = "https://example.com/a b?q=$(touch " + (dir / "pwned").string() + ")&x=`id`;y'\"";
    ASSERT_EQ(failure_of(xdg_opener()->open(url)), std::nullopt);
    // It answered although the child is still running.
    ASSERT_TRUE(eventually([&] { return fs::exists(args); }));
    std::istringstream recorded(read_text(args));
    std::string pid, count, argument;
    std::getline(recorded, pid);
    std::getline(recorded, count);
    std::getline(recorded, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, url);
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_TRUE(fs::exists("/proc/" + pid));

    // Once it ends it is reaped: a zombie would keep its /proc entry.
    std::ofstream(release) << "";
    EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + pid); })) << "the ended child was not reaped";
}

TEST_F(Opener, AnswersTheSystemErrorWhenXdgOpenCannotStart) {
    ::setenv("PATH", (dir / "bin").string().c_str(), 1);
    EXPECT_EQ(failure_of(xdg_opener()->open("https://example.com/")),
              std::optional<std::string>("No such file or directory (os error 2)"));
}
