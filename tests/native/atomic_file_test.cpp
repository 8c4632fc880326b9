/*
 * Tests replacing a file as a whole, setting a bad file aside under a free name, and clearing
 * half-written files when the program ends. Each test works in a temporary folder of its own and
 * judges mostly by the names and bytes found there afterwards. Two need more than plain calls: one
 * runs threads against a single file, the other ends a child process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>
#include <fstream>
#include <sstream>

#include "atomic_file.h"
#include "step_failure.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {
// A file that cannot be opened reads as an empty string, which the reader thread below relies on.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(AtomicFile, WritesCreatesFoldersAndLeavesNoTemporary) {
    const TempFolder dir("atomic");
    const fs::path target = dir.path / "a" / "b" / "list.json";
    ASSERT_EQ(failure_of(write_file_atomically(target, "{\"v\":1}", "json.tmp")), std::nullopt);
    // The first write has to create the folders a and b, the second has to replace an existing
    // file.
    ASSERT_EQ(failure_of(write_file_atomically(target, "{\"v\":2}", "json.tmp")), std::nullopt);
    EXPECT_EQ(read_text(target), "{\"v\":2}");
    EXPECT_FALSE(fs::exists(dir.path / "a" / "b" / "list.json.tmp"));
}

TEST(AtomicFile, NeverWritesThroughALinkLeftUnderTheOldTemporaryName) {
    const TempFolder dir("atomic");
    fs::create_directories(dir.path);
    std::ofstream(dir.path / "victim") << "keep";
    // The link has the very name that target plus suffix would give. A writer that opened that
    // fixed name would follow the link and overwrite "victim".
    fs::create_symlink(dir.path / "victim", dir.path / "list.json.tmp");
    ASSERT_EQ(failure_of(write_file_atomically(dir.path / "list.json", "new", "json.tmp")), std::nullopt);
    EXPECT_EQ(read_text(dir.path / "list.json"), "new");
    EXPECT_EQ(read_text(dir.path / "victim"), "keep");
    EXPECT_TRUE(fs::is_symlink(dir.path / "list.json.tmp"));
}

// Two writers of one file (two running copies) each write through a temporary of their own,
// so the file always holds one whole version, never a mix of both.
TEST(AtomicFile, TwoWritersOfOneFileNeverTearIt) {
    const TempFolder dir("atomic");
    const fs::path target = dir.path / "misreadings.json";
    // The versions differ in both length and letter, so a shortened copy or a mixture equals
    // neither of them.
    const std::string versions[] = {std::string(300000, 'a'), std::string(200000, 'b')};
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = read_text(target);
            // Empty is not counted as torn, because the file does not exist until the first write
            // is finished.
            if (!seen.empty() && seen != versions[0] && seen != versions[1]) ++torn;
        }
    });
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (const std::string& bytes : versions)
        writers.emplace_back([&, bytes] {
            // Together the two threads replace the file 300 times while the reader keeps looking.
            for (int i = 0; i < 150; ++i)
                if (!write_file_atomically(target, bytes, "json.tmp")) ++failed;
        });
    for (auto& w : writers) w.join();
    // Set only after both writers are joined, so the reader keeps checking until the last write.
    // Joining it next makes the count final and ends its use of the locals.
    done = true;
    reader.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(torn, 0);
    const std::string last = read_text(target);
    EXPECT_TRUE(last == versions[0] || last == versions[1]);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "no temporary is left";
}

TEST(AtomicFile, MoveAsideNeverOverwritesAnEarlierCopy) {
    const TempFolder dir("atomic");
    fs::create_directories(dir.path);
    const fs::path file = dir.path / "costs.json";
    std::ofstream(file) << "first";
    EXPECT_EQ(move_aside(file, "json.broken").value(), dir.path / "costs.json.broken");
    // The first move took the file away, so it is made again. With "costs.json.broken" in use, the
    // second move has to add ".1".
    std::ofstream(file) << "second";
    EXPECT_EQ(move_aside(file, "json.broken").value(), dir.path / "costs.json.broken.1");
    EXPECT_EQ(read_text(dir.path / "costs.json.broken"), "first");
    EXPECT_EQ(read_text(dir.path / "costs.json.broken.1"), "second");
    EXPECT_FALSE(fs::exists(file));
}

TEST(AtomicFile, MoveAsideReportsWhyItFailed) {
    const TempFolder dir("atomic");
    auto aside = move_aside(dir.path / "missing.json", "json.broken");
    ASSERT_FALSE(aside.ok());
    // The expected text is that of ENOENT, so the system's own reason must come through.
    EXPECT_EQ(aside.error(), os_error_text(ENOENT));
}

TEST(AtomicFile, CopyAsideTakesTheNextFreeName) {
    const TempFolder dir("atomic");
    fs::create_directories(dir.path);
    const fs::path file = dir.path / "costs.json";
    std::ofstream(dir.path / "costs.json.broken") << "earlier";
    // The file itself is never created here: the content comes from the argument, and the path
    // only supplies the name.
    EXPECT_EQ(copy_aside(file, "bytes", "json.broken").value(), dir.path / "costs.json.broken.1");
    EXPECT_EQ(read_text(dir.path / "costs.json.broken"), "earlier");
    EXPECT_EQ(read_text(dir.path / "costs.json.broken.1"), "bytes");
}

// The program ends while a file is being written: that file goes, the files already finished stay.
TEST(AtomicFile, EndingTheProgramRemovesOnlyFilesStillBeingWritten) {
    const TempFolder dir("atomic");
    fs::create_directories(dir.path);
    const fs::path cut = dir.path / "cut.wav";
    const fs::path done = dir.path / "done.wav";
    // The block runs in a child process, so ending it leaves the test runner alive to inspect the
    // folder. The inner braces end `finished` before the removal, which is what lets done.wav
    // stay. std::_Exit runs no destructors of locals, so the removal of cut.wav is the work of
    // remove_unfinished_files alone.
    EXPECT_EXIT(
        {
            std::ofstream(done) << "whole";
            { const UnfinishedFile finished(done); }
            std::ofstream(cut) << "half";
            const UnfinishedFile unfinished(cut);
            remove_unfinished_files();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(cut));
    EXPECT_EQ(read_text(done), "whole");
}
