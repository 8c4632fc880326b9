// Saves that outlive a crash or a full disk: a chapter file and the joined whole are on disk
// before their rename (the file and then its folder are flushed), a per-line save cut short
// leaves no partial folder behind, and the temporary files of a run that was killed mid-save
// do not pile up.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sys/time.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "app_state.h"
#include "atomic_file.h"
#include "chapters.h"
#include "memory_store.h"
#include "new_folder.h"
#include "recording_opener.h"
#include "step_failure.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {

std::mutex synced_mutex;
std::vector<std::string> synced;  // what each fsync of this program flushed, by path

std::vector<std::string> take_synced() {
    std::lock_guard lock(synced_mutex);
    return std::exchange(synced, {});
}

}  // namespace

// Every fsync of the test program passes here first: the path of the descriptor is noted, then
// the real call is made.
extern "C" int fsync(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n > 0) {
        std::lock_guard lock(synced_mutex);
        synced.emplace_back(target, static_cast<std::size_t>(n));
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

std::string le32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A PCM WAV of `samples` 16-bit mono samples at 24 kHz.
std::string wav(std::uint32_t samples) {
    const std::string format = std::string("\1\0\1\0", 4) + le32(24000) + le32(48000) + std::string("\2\0\x10\0", 4);
    const std::string data(samples * 2, '\0');
    const std::string chunks = "fmt " + le32(16) + format + "data" + le32(data.size()) + data;
    return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

TEST(SaveDurability, ChapterWritesAndTheJoinAreFlushedBeforeTheirRenameAndTheFolderAfter) {
    TempFolder dir("durable");
    const fs::path folder = fs::canonical(dir.path);
    take_synced();
    ASSERT_EQ(failure_of(chapters::write_file(folder, "01_a.wav", wav(10))), std::nullopt);
    EXPECT_EQ(take_synced(), (std::vector<std::string>{(folder / "01_a.wav.part").string(), folder.string()}));
    ASSERT_EQ(failure_of(chapters::write_file(folder, "chapters.csv", "番号\n")), std::nullopt);
    EXPECT_EQ(take_synced(), (std::vector<std::string>{(folder / "chapters.csv.part").string(), folder.string()}));
    ASSERT_EQ(failure_of(chapters::write_file(folder, "02_b.wav", wav(20))), std::nullopt);
    take_synced();
    ASSERT_EQ(failure_of(chapters::concat(folder, {"01_a.wav", "02_b.wav"})), std::nullopt);
    EXPECT_EQ(take_synced(), (std::vector<std::string>{(folder / "全体.wav.part").string(), folder.string()}));
    EXPECT_EQ(fs::file_size(folder / "全体.wav"), wav(30).size());
}

// Writes past `limit` bytes a file fail (EFBIG) as on a full disk, for the life of the object.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cut = saved_;
        cut.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(SaveDurability, APerLineSaveCutShortLeavesNoPartialFolder) {
    TempFolder dir("many");
    const std::string small(1000, 'a');
    const std::string large(5000, 'b');
    Result<std::string> saved = fail("not run");
    {
        const FileSizeLimit limit(2000);
        saved = files::write_many(dir.path, "原稿_台詞",
                                  {{"001_a.wav", small}, {"002_b.wav", small}, {"003_c.wav", large}});
    }
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "保存できませんでした");
    EXPECT_TRUE(fs::is_empty(dir.path)) << "the folder and the files written before the failure are gone";

    // The same save with room for it writes the folder whole.
    auto whole =
        files::write_many(dir.path, "原稿_台詞", {{"001_a.wav", small}, {"002_b.wav", small}, {"003_c.wav", large}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, "原稿_台詞");
    EXPECT_EQ(fs::file_size(dir.path / "原稿_台詞" / "003_c.wav"), large.size());
}

void put(const fs::path& path, const std::string& bytes, int days_old = 0) {
    std::ofstream(path, std::ios::binary) << bytes;
    if (days_old == 0) return;
    const timeval then{::time(nullptr) - days_old * 86400L, 0};
    const timeval times[2] = {then, then};
    ::utimes(path.c_str(), times);
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

TEST(SaveDurability, TheConfigurationFolderLosesItsOwnLeftoversAtStartAndNothingElse) {
    TempFolder dir("leftovers");
    const fs::path config = dir.path / "config";
    fs::create_directories(config / "x.json.tmp.bbbbbbbbbbbb");
    put(config / "settings.json", "{}");
    put(config / "settings.json.tmp.k3x9q2m0a7zd", "{\"half");
    put(config / "costs.json.tmp.0123456789az", "[");
    put(config / "notes.json.tmp.short", "the user's");
    put(config / "mine.json.tmp.ABCDEFGHIJKL", "the user's");
    put(config / "settings.json.tmp.k3x9q2m0a7zd.bak", "the user's");
    put(dir.path / "outside", "kept");
    fs::create_symlink(dir.path / "outside", config / "user-dict.json.tmp.aaaaaaaaaaaa");

    auto state = make_app_state(config, {},
                                {std::make_shared<sorumika::testing::MemoryKeychain>(),
                                 std::make_unique<sorumika::testing::RecordingOpener>()});
    EXPECT_EQ(names_in(config),
              (std::set<std::string>{"settings.json", "x.json.tmp.bbbbbbbbbbbb", "notes.json.tmp.short",
                                     "mine.json.tmp.ABCDEFGHIJKL", "settings.json.tmp.k3x9q2m0a7zd.bak",
                                     "user-dict.json.tmp.aaaaaaaaaaaa"}));
    EXPECT_TRUE(fs::exists(dir.path / "outside"));
}

TEST(SaveDurability, ASaveIntoAFolderRemovesItsOwnDayOldLeftoversThere) {
    TempFolder dir("save-folder");
    put(dir.path / ".sorumika-k3x9q2m0a7zd.part", std::string(1000, 'a'), 2);  // killed two days ago
    put(dir.path / ".sorumika-0123456789ab.part", "a save running now");
    put(dir.path / ".sorumika-short.part", "not ours", 2);
    put(dir.path / "draft.part", "not ours", 2);
    ASSERT_EQ(failure_of(replace_file(dir.path / "原稿.sorumika.json", std::string_view("{}"))), std::nullopt);
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"原稿.sorumika.json", ".sorumika-0123456789ab.part",
                                                         ".sorumika-short.part", "draft.part"}));
}

}  // namespace
