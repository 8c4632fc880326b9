#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "atomic_file.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("sorumika-atomic-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { fs::remove_all(path); }
    ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(AtomicFile, WritesCreatesFoldersAndLeavesNoTemporary) {
    TempDir dir;
    const fs::path target = dir.path / "a" / "b" / "list.json";
    ASSERT_EQ(write_file_atomically(target, "{\"v\":1}", "json.tmp"), std::nullopt);
    ASSERT_EQ(write_file_atomically(target, "{\"v\":2}", "json.tmp"), std::nullopt);
    EXPECT_EQ(read_text(target), "{\"v\":2}");
    EXPECT_FALSE(fs::exists(dir.path / "a" / "b" / "list.json.tmp"));
}

TEST(AtomicFile, RefusesToWriteThroughALinkedTemporary) {
    TempDir dir;
    fs::create_directories(dir.path);
    std::ofstream(dir.path / "victim") << "keep";
    fs::create_symlink(dir.path / "victim", dir.path / "list.json.tmp");
    auto err = write_file_atomically(dir.path / "list.json", "new", "json.tmp");
    ASSERT_TRUE(err.has_value());
    EXPECT_NE(err->find("(os error "), std::string::npos);
    EXPECT_EQ(read_text(dir.path / "victim"), "keep");
}

TEST(AtomicFile, MoveAsideNeverOverwritesAnEarlierCopy) {
    TempDir dir;
    fs::create_directories(dir.path);
    const fs::path file = dir.path / "costs.json";
    std::ofstream(file) << "first";
    EXPECT_EQ(move_aside(file, "json.broken").value(), dir.path / "costs.json.broken");
    std::ofstream(file) << "second";
    EXPECT_EQ(move_aside(file, "json.broken").value(), dir.path / "costs.json.broken.1");
    EXPECT_EQ(read_text(dir.path / "costs.json.broken"), "first");
    EXPECT_EQ(read_text(dir.path / "costs.json.broken.1"), "second");
    EXPECT_FALSE(fs::exists(file));
}

TEST(AtomicFile, MoveAsideReportsWhyItFailed) {
    TempDir dir;
    auto aside = move_aside(dir.path / "missing.json", "json.broken");
    ASSERT_FALSE(aside.ok());
    EXPECT_EQ(aside.error(), os_error_text(ENOENT));
}
