/*
 * Checks that reading a configuration file ends promptly with a clear status, whatever stands
 * under its name. Each test builds its own folder of ordinary files, links, FIFOs and locked
 * folders, then compares the status and bytes of the read. Reads that could block run on a second
 * thread under a time limit. The last test asks the same of loading the settings, which must fall
 * back to the defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "config_file.h"
#include "settings.h"

namespace fs = std::filesystem;
using namespace sorumika;
using Status = config_file::Read::Status;

namespace {
// A folder named after the process and the running test, so parallel runs do not collide. It must
// be created inside a test, since gtest has no current test info outside one.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("sorumika-config-file-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Removes links themselves without following them, so the link to /dev/zero does no harm here.
    ~TempDir() { fs::remove_all(path); }
};

// Runs `work` on a thread of its own, so work that blocks fails the test instead of hanging it.
template <class Work>
auto within_seconds(Work work, const std::string& what) {
    // The launch policy matters: a deferred task would not start until `get`, and the wait below
    // would never report it ready.
    auto task = std::async(std::launch::async, std::move(work));
    if (task.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "did not return: %s\n", what.c_str());
        // Returning or throwing would not help, because the destructor of a future from
        // `std::async` waits for its thread. The message is therefore printed first and the
        // process ended.
        std::abort();  // the blocked thread cannot be joined
    }
    return task.get();
}

config_file::Read read_within_seconds(const fs::path& path, std::size_t cap) {
    return within_seconds([path, cap] { return config_file::read(path, cap); }, path.string());
}
}  // namespace

TEST(ConfigFile, ReadsOnlyRegularFilesUpToTheirCap) {
    TempDir dir;
    std::ofstream(dir.path / "plain.json") << "{\"a\":1}";
    // One byte more than the cap of 1000 used in the table; the last check reads the same file
    // with a cap of 1001 and succeeds.
    std::ofstream(dir.path / "big.json") << std::string(1001, 'x');
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(::mkfifo((dir.path / "fifo.json").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir.path / "zero.json");
    fs::create_symlink(dir.path / "plain.json", dir.path / "linked.json");
    fs::create_directories(dir.path / "folder.json");
    // Used below as if it were a folder, which has to be told apart from a name that is merely
    // missing.
    std::ofstream(dir.path / "not-a-folder") << "x";

    const struct {
        const char* name;
        fs::path path;
        Status status;
        std::string bytes;
    } cases[] = {
        {"a regular file", dir.path / "plain.json", Status::ok, "{\"a\":1}"},
        {"a link to a regular file", dir.path / "linked.json", Status::ok, "{\"a\":1}"},
        {"exactly the cap", dir.path / "big.json", Status::unusable, ""},
        {"a FIFO does not wait for a writer", dir.path / "fifo.json", Status::unusable, ""},
        {"a link to /dev/zero is not read", dir.path / "zero.json", Status::unusable, ""},
        {"a folder under the name", dir.path / "folder.json", Status::unusable, ""},
        {"nothing under the name", dir.path / "missing.json", Status::missing, ""},
        {"the folder is a file", dir.path / "not-a-folder" / "costs.json", Status::folder_unusable, ""},
    };
    for (const auto& c : cases) {
        const auto read = read_within_seconds(c.path, 1000);
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(read.bytes, c.bytes) << c.name;
    }
    EXPECT_EQ(read_within_seconds(dir.path / "big.json", 1001).status, Status::ok);
}

TEST(ConfigFile, AFolderThatCannotBeSearchedIsTheFoldersFault) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder, so no folder can refuse it";
    TempDir dir;
    fs::create_directories(dir.path / "locked");
    std::ofstream(dir.path / "locked" / "settings.json") << "{}";
    std::ofstream(dir.path / "unreadable.json") << "{}";
    fs::permissions(dir.path / "unreadable.json", fs::perms::none);
    // Locked last, after the file inside has been written, since nothing could be created in it
    // afterwards.
    fs::permissions(dir.path / "locked", fs::perms::none);
    EXPECT_EQ(config_file::read(dir.path / "locked" / "settings.json", 100).status, Status::folder_unusable);
    EXPECT_EQ(config_file::read(dir.path / "unreadable.json", 100).status, Status::unusable);
    // Gives the permissions back so that the folder can be emptied when `dir` is destroyed.
    fs::permissions(dir.path / "locked", fs::perms::owner_all);
}

// Start-up loads settings.json before the window answers anything: whatever stands under the
// name, the load ends with the defaults.
TEST(ConfigFile, SettingsLoadNeverWaitsOnASpecialFile) {
    TempDir dir;
    const fs::path path = dir.path / "settings.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(within_seconds([&] { return Settings::load(path); }, "settings.json as a FIFO"), Settings::defaults());

    // The name has to be free first, as `create_symlink` fails on an existing one.
    fs::remove(path);
    fs::create_symlink("/dev/zero", path);
    EXPECT_EQ(within_seconds([&] { return Settings::load(path); }, "settings.json -> /dev/zero"), Settings::defaults());
}
