/*
 * Checks how files are read and opened by name when something other than a plain file may stand
 * there: FIFOs, endless devices, links, loops, folders and files over a cap. Reads that might
 * block run on another thread under a time limit, and their result is flattened into one string so
 * that a table row can state it. The same time limit guards the loading of settings, which must
 * fall back to its defaults. Each test builds its files in a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

#include "regular_file.h"
#include "settings.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;
using regular_file::Links;
using regular_file::Refused;

namespace {

// Runs `work` on a thread of its own, so work that blocks fails the test instead of hanging it.
template <class Work>
auto within_seconds(Work work, const std::string& what) {
    // The async policy is needed: with a deferred task wait_for would answer `deferred` at once,
    // which counts as not ready and would abort.
    auto task = std::async(std::launch::async, std::move(work));
    if (task.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Throwing or returning here would run the future's destructor, which waits for the task
        // and so hangs after all. The message goes out first because abort ends the whole test
        // program.
        std::fprintf(stderr, "did not return: %s\n", what.c_str());
        std::abort();  // the blocked thread cannot be joined
    }
    return task.get();
}

// "bytes:<the file>" or "refused:<why>:<size>", for one comparison per row.
std::string outcome(const Result<std::string, regular_file::Refusal>& read) {
    if (read) return "bytes:" + *read;
    const auto& refusal = read.error();
    // Indexed by the number of the enumerator, so the names must stand in the order in which the
    // reasons are declared. A reason added there needs its name here at the same place.
    static const char* const names[] = {"missing", "folder_unusable", "link", "not_regular", "too_large", "unreadable"};
    return std::string("refused:") + names[static_cast<int>(refusal.why)] + ":" + std::to_string(refusal.size);
}

// Takes copies into the lambda, and builds the outcome text on the worker thread too, so only a
// finished string crosses back.
std::string read_within_seconds(const fs::path& path, std::uint64_t cap, Links links) {
    return within_seconds([path, cap, links] { return outcome(regular_file::read(path, cap, links)); }, path.string());
}

}  // namespace

TEST(RegularFile, ReadsOnlyRegularFilesUpToTheirCap) {
    const TempFolder dir("regular-file");
    std::ofstream(dir.path / "plain.json") << "{\"a\":1}";
    // One byte over the cap of 1000 used in the table; read again below with a cap of exactly
    // 1001.
    std::ofstream(dir.path / "big.json") << std::string(1001, 'x');
    std::ofstream(dir.path / "empty.json");
    // Nobody ever writes to this FIFO, so an ordinary blocking open for reading would wait
    // forever.
    ASSERT_EQ(::mkfifo((dir.path / "fifo.json").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir.path / "zero.json");
    fs::create_symlink(dir.path / "plain.json", dir.path / "linked.json");
    fs::create_symlink(dir.path / "fifo.json", dir.path / "linked-fifo.json");
    // The two links name each other, with targets relative to their own folder, so following
    // either never reaches a file. The table expects that to count as missing.
    fs::create_symlink("loop-b", dir.path / "loop-a");
    fs::create_symlink("loop-a", dir.path / "loop-b");
    fs::create_directories(dir.path / "folder.json");
    std::ofstream(dir.path / "not-a-folder") << "x";

    // The number after a refusal is the size, and it is 0 in each row but the too_large ones.
    // There it is the file's size when that is known beforehand (1001), or the cap plus one when
    // the excess shows only while reading (101 for a cap of 100).
    const struct {
        const char* name;
        fs::path path;
        Links links;
        std::uint64_t cap;
        std::string outcome;
    } cases[] = {
        {"a regular file", dir.path / "plain.json", Links::refuse, 1000, "bytes:{\"a\":1}"},
        {"an empty file", dir.path / "empty.json", Links::refuse, 1000, "bytes:"},
        {"a link is refused", dir.path / "linked.json", Links::refuse, 1000, "refused:link:0"},
        {"a link is followed on request", dir.path / "linked.json", Links::follow, 1000, "bytes:{\"a\":1}"},
        {"one byte over the cap", dir.path / "big.json", Links::refuse, 1000, "refused:too_large:1001"},
        {"a FIFO does not wait for a writer", dir.path / "fifo.json", Links::refuse, 1000, "refused:not_regular:0"},
        {"nor through a followed link", dir.path / "linked-fifo.json", Links::follow, 1000, "refused:not_regular:0"},
        {"a link to /dev/zero is not read", dir.path / "zero.json", Links::refuse, 1000, "refused:link:0"},
        {"nor when links are followed", dir.path / "zero.json", Links::follow, 1000, "refused:not_regular:0"},
        {"a folder under the name", dir.path / "folder.json", Links::follow, 1000, "refused:not_regular:0"},
        {"a folder named with a slash", dir.path.string() + "/", Links::follow, 1000, "refused:not_regular:0"},
        {"nothing under the name", dir.path / "missing.json", Links::refuse, 1000, "refused:missing:0"},
        {"a loop of links", dir.path / "loop-a", Links::follow, 1000, "refused:missing:0"},
        {"the folder is a file", dir.path / "not-a-folder" / "costs.json", Links::refuse, 1000,
         "refused:folder_unusable:0"},
        // A file of /proc says it is empty and then gives more than the cap: the cap holds while
        // reading as well.
        {"grown past the cap while reading", "/proc/self/status", Links::follow, 100, "refused:too_large:101"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_within_seconds(c.path, c.cap, c.links), c.outcome) << c.name;
    // The cap is inclusive: 1001 bytes pass a cap of 1001.
    EXPECT_EQ(read_within_seconds(dir.path / "big.json", 1001, Links::refuse), "bytes:" + std::string(1001, 'x'));
    // The size reported for this file is 0, so a reader that relied on it would give back nothing
    // instead of the text.
    EXPECT_TRUE(read_within_seconds("/proc/self/status", 1'000'000, Links::follow).starts_with("bytes:Name:"));
}

TEST(RegularFile, AFolderThatCannotBeSearchedIsTheFoldersFault) {
    // Permission bits do not bind root, so both reads below would succeed.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any folder, so no folder can refuse it";
    const TempFolder dir("regular-file");
    fs::create_directories(dir.path / "locked");
    std::ofstream(dir.path / "locked" / "settings.json") << "{}";
    std::ofstream(dir.path / "unreadable.json") << "{}";
    fs::permissions(dir.path / "unreadable.json", fs::perms::none);
    // Locked last, since the file inside could not be created afterwards.
    fs::permissions(dir.path / "locked", fs::perms::none);
    // Without search permission on the folder the name cannot even be looked up, so the folder
    // gets the blame. The next read finds its file in a searchable folder and fails on the file's
    // own permissions.
    EXPECT_EQ(read_within_seconds(dir.path / "locked" / "settings.json", 100, Links::refuse),
              "refused:folder_unusable:0");
    EXPECT_EQ(read_within_seconds(dir.path / "unreadable.json", 100, Links::refuse), "refused:unreadable:0");
}

TEST(RegularFile, RefusalsAnswerWithTheCallersTexts) {
    const TempFolder dir("regular-file");
    std::ofstream(dir.path / "big.txt") << "12345";
    std::ofstream(dir.path / "ok.txt") << "本文";
    fs::create_symlink(dir.path / "ok.txt", dir.path / "link.txt");
    fs::create_directories(dir.path / "folder.txt");
    // The refusals share these texts: a missing file and a refused link both give the first, a
    // folder gives the second, and the function words the size and the cap.
    const regular_file::Texts texts{"ない", "読めない", [](std::uint64_t size, std::uint64_t cap) {
                                        return "大きい " + std::to_string(size) + "/" + std::to_string(cap);
                                    }};
    const auto read = [&](const char* name) {
        auto bytes = regular_file::read(dir.path / name, 4, Links::refuse, texts);
        return bytes ? "ok:" + *bytes : bytes.error();
    };
    EXPECT_EQ(read("missing.txt"), "ない");
    EXPECT_EQ(read("link.txt"), "ない");
    EXPECT_EQ(read("folder.txt"), "読めない");
    EXPECT_EQ(read("big.txt"), "大きい 5/4");
    // The two characters take three bytes each in UTF-8, so this file needs a cap of 6; the cap
    // counts bytes.
    EXPECT_EQ(regular_file::read(dir.path / "ok.txt", 6, Links::refuse, texts).value(), "本文");
}

TEST(RegularFile, OpenHandsBackABlockingDescriptorAndTheSize) {
    const TempFolder dir("regular-file");
    std::ofstream(dir.path / "a.wav") << "RIFF";
    auto opened = regular_file::open(dir.path / "a.wav", Links::refuse);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size, 4u);
    // Later reads through the descriptor must block as usual, and close-on-exec keeps it from
    // leaking into programs started with exec. The first flag belongs to the open file (F_GETFL),
    // the second to the descriptor (F_GETFD).
    EXPECT_EQ(::fcntl(opened->fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(opened->fd.get(), F_GETFD) & FD_CLOEXEC, 0);
}

// Start-up loads settings.json before the window answers anything: whatever stands under the
// name, the load ends with the defaults.
TEST(RegularFile, SettingsLoadNeverWaitsOnASpecialFile) {
    const TempFolder dir("regular-file");
    const fs::path path = dir.path / "settings.json";
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    // Capturing by reference is sound here: within_seconds returns only after the work has ended,
    // or else aborts the program.
    EXPECT_EQ(within_seconds([&] { return Settings::load(path); }, "settings.json as a FIFO"), Settings::defaults());

    // The FIFO has to go first, as a link cannot be created over an existing name.
    fs::remove(path);
    fs::create_symlink("/dev/zero", path);
    EXPECT_EQ(within_seconds([&] { return Settings::load(path); }, "settings.json -> /dev/zero"), Settings::defaults());
}
