// Playing a chapter from the page's own origin: the address the page is given, what the route
// answers for it (whole file, byte ranges, refusals), and that nothing but a chapter file of the
// chosen folder is ever served.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "app_state.h"
#include "chapter_media.h"
#include "chapters.h"
#include "command_result.h"
#include "file_bytes.h"
#include "shell/scheme.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;
using namespace sorumika::chapter_media;

namespace {

// The bytes an answer would send: its piece, read from its open file.
std::string sent(const Served& answer) {
    std::string out(answer.piece.length, '\0');
    std::size_t have = 0;
    while (have < out.size()) {
        const ssize_t n = ::pread(answer.file.get(), out.data() + have, out.size() - have,
                                  static_cast<off_t>(answer.piece.start + have));
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
}

std::string path_of(const std::string& url) {
    EXPECT_TRUE(url.starts_with(kUrlPrefix)) << url;
    return "/media/" + url.substr(kUrlPrefix.size());
}

// A chosen chapter folder with one chapter of 1000 known bytes.
struct Folder {
    TempFolder dir{"media"};
    std::unique_ptr<AppState> state = std::make_unique<AppState>();
    std::string body;
    Folder() {
        for (int i = 0; i < 1000; ++i) body += static_cast<char>(i * 7 % 251);
        write_bytes(dir.path / "01_a.wav", body);
        EXPECT_TRUE(state->chapter_dir.replace(dir.path));
    }
    std::string listen(const std::string& name) {
        auto url = chapters_listen(*state, name);
        EXPECT_TRUE(url) << (url ? "" : url.error());
        return url ? path_of(*url) : "";
    }
};

}  // namespace

TEST(ChapterMedia, RangesFollowTheHttpRules) {
    struct Case {
        std::optional<std::string_view> header;
        int status;
        std::uint64_t start, length;
        std::string content_range;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 200, 0, 1000, ""},
        {"bytes=0-", 206, 0, 1000, "bytes 0-999/1000"},
        {"bytes=0-0", 206, 0, 1, "bytes 0-0/1000"},
        {"bytes=10-19", 206, 10, 10, "bytes 10-19/1000"},
        {"bytes=990-5000", 206, 990, 10, "bytes 990-999/1000"},  // the end is cut to the file
        {"bytes=500-", 206, 500, 500, "bytes 500-999/1000"},
        {"bytes=-1", 206, 999, 1, "bytes 999-999/1000"},
        {"bytes=-100", 206, 900, 100, "bytes 900-999/1000"},
        {"bytes=-5000", 206, 0, 1000, "bytes 0-999/1000"},
        {"bytes=1000-", 416, 0, 0, "bytes */1000"},
        {"bytes=1000-1001", 416, 0, 0, "bytes */1000"},
        {"bytes=20-10", 416, 0, 0, "bytes */1000"},
        {"bytes=-0", 416, 0, 0, "bytes */1000"},
        {"bytes=-", 416, 0, 0, "bytes */1000"},
        {"bytes=a-b", 416, 0, 0, "bytes */1000"},
        {"bytes=+1-2", 416, 0, 0, "bytes */1000"},
        {"bytes=0-1,5-6", 416, 0, 0, "bytes */1000"},
        {"bytes=99999999999999999999-", 416, 0, 0, "bytes */1000"},
        {"items=0-1", 416, 0, 0, "bytes */1000"},
        {"", 416, 0, 0, "bytes */1000"},
    };
    for (const Case& c : cases) {
        const Piece piece = plan_range(c.header, 1000);
        const std::string label(c.header.value_or("(none)"));
        EXPECT_EQ(piece.status, c.status) << label;
        EXPECT_EQ(piece.start, c.start) << label;
        EXPECT_EQ(piece.length, c.length) << label;
        EXPECT_EQ(piece.content_range, c.content_range) << label;
    }
    // An empty file has no byte to range over.
    EXPECT_EQ(plan_range("bytes=-1", 0).status, 416);
    EXPECT_EQ(plan_range("bytes=0-", 0).status, 416);
}

TEST(ChapterMedia, ServesTheWholeFileAndItsRanges) {
    Folder f;
    const std::string path = f.listen("01_a.wav");
    const Served whole = serve(*f.state, "GET", path, std::nullopt);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.size, 1000u);
    EXPECT_EQ(sent(whole), f.body);
    const std::vector<std::pair<std::string, std::string>> ranges = {
        {"bytes=0-", f.body},
        {"bytes=100-199", f.body.substr(100, 100)},
        {"bytes=900-", f.body.substr(900)},
        {"bytes=-10", f.body.substr(990)},
    };
    for (const auto& [range, bytes] : ranges) {
        const Served piece = serve(*f.state, "GET", path, range);
        ASSERT_EQ(piece.status, 206) << range;
        EXPECT_EQ(sent(piece), bytes) << range;
    }
    const Served past = serve(*f.state, "GET", path, "bytes=1000-");
    EXPECT_EQ(past.status, 416);
    EXPECT_EQ(past.piece.content_range, "bytes */1000");
    EXPECT_FALSE(past.file);
}

TEST(ChapterMedia, TheAddressIsOnThePagesOwnOrigin) {
    EXPECT_EQ(kUrlPrefix, std::string(shell::kPageOrigin) + std::string(kPathPrefix));
}

TEST(ChapterMedia, TokensAreRandomAndOnePerFile) {
    Folder f;
    write_bytes(f.dir.path / "02_b.wav", "b");
    const std::string a = f.listen("01_a.wav");
    EXPECT_EQ(f.listen("01_a.wav"), a);  // the same file keeps its address
    const std::string b = f.listen("02_b.wav");
    EXPECT_NE(a, b);
    for (const std::string& path : {a, b}) {
        const std::string token = path.substr(kPathPrefix.size());
        EXPECT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    }
    // 128 random bits: many tokens, no repeats.
    Tokens tokens;
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) seen.insert(*tokens.issue(f.dir.path, "0" + std::to_string(i)));
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(ChapterMedia, RefusesWhatIsNoIssuedChapterOfTheChosenFolder) {
    Folder f;
    const std::string path = f.listen("01_a.wav");
    // Anything but GET, a path beside the route, an unknown or altered token.
    EXPECT_EQ(serve(*f.state, "POST", path, std::nullopt).status, 403);
    EXPECT_EQ(serve(*f.state, "GET", "/media/", std::nullopt).status, 404);
    EXPECT_EQ(serve(*f.state, "GET", "/media/01_a.wav", std::nullopt).status, 404);
    EXPECT_EQ(serve(*f.state, "GET", "/media/../01_a.wav", std::nullopt).status, 404);
    std::string altered = path;
    altered.back() = altered.back() == '0' ? '1' : '0';
    EXPECT_EQ(serve(*f.state, "GET", altered, std::nullopt).status, 404);
    EXPECT_EQ(serve(*f.state, "GET", path + "x", std::nullopt).status, 404);
    EXPECT_EQ(serve(*f.state, "GET", "/index.html", std::nullopt).status, 404);

    // The file replaced by a link (to a file outside) after the token was issued: refused.
    const TempFolder outside("media-outside");
    write_bytes(outside.path / "secret.wav", "secret");
    fs::remove(f.dir.path / "01_a.wav");
    fs::create_symlink(outside.path / "secret.wav", f.dir.path / "01_a.wav");
    EXPECT_EQ(serve(*f.state, "GET", path, std::nullopt).status, 404);
    // Gone: refused.
    fs::remove(f.dir.path / "01_a.wav");
    EXPECT_EQ(serve(*f.state, "GET", path, std::nullopt).status, 404);
}

TEST(ChapterMedia, AFolderChangeEndsEveryToken) {
    Folder f;
    const std::string path = f.listen("01_a.wav");
    ASSERT_EQ(serve(*f.state, "GET", path, std::nullopt).status, 200);
    // Another folder chosen (with a file of the same name): the old address plays nothing.
    const TempFolder other("media-other");
    write_bytes(other.path / "01_a.wav", "other");
    ASSERT_TRUE(f.state->chapter_dir.replace(other.path));
    EXPECT_EQ(serve(*f.state, "GET", path, std::nullopt).status, 404);
    // Back to the first folder: the token is still one of that folder's, so it plays again.
    ASSERT_TRUE(f.state->chapter_dir.replace(f.dir.path));
    EXPECT_EQ(serve(*f.state, "GET", path, std::nullopt).status, 200);
    // Forgetting the tokens (as a folder change by the commands does) ends it for good.
    f.state->media_tokens.clear();
    EXPECT_EQ(serve(*f.state, "GET", path, std::nullopt).status, 404);
    // No folder at all.
    auto bare = std::make_unique<AppState>();
    EXPECT_EQ(serve(*bare, "GET", path, std::nullopt).status, 404);
}

TEST(ChapterMedia, TheCommandRefusesWhatAChapterReadRefuses) {
    Folder f;
    const TempFolder outside("media-outside");
    write_bytes(outside.path / "secret.wav", "secret");
    fs::create_symlink(outside.path / "secret.wav", f.dir.path / "02_link.wav");
    ::mkfifo((f.dir.path / "03_fifo.wav").c_str(), 0600);
    fs::create_directory(f.dir.path / "04_dir.wav");
    write_bytes(f.dir.path / "chapters.csv", "番号\n");
    // Each name gets from chapters_listen the very answer chapters_read gives.
    for (const std::string name : {"02_link.wav", "03_fifo.wav", "04_dir.wav", "05_missing.wav", "chapters.csv",
                                   "../01_a.wav", "全体.wav", "/etc/passwd", ""}) {
        const auto listened = chapters_listen(*f.state, name);
        ASSERT_FALSE(listened) << name;
        const CommandResult read = CommandResult::from(chapters::chapters_read(*f.state, name));
        EXPECT_FALSE(read.ok) << name;
        EXPECT_EQ(CommandResult::error(listened.error()).json, read.json) << name;
    }
    // A subtitle is read as a chapter file, but only a WAV is played.
    write_bytes(f.dir.path / "01_a.srt", "1\n");
    EXPECT_EQ(CommandResult::from(chapters_listen(*f.state, "01_a.srt")).json, "\"この名前は読めません\"");
    // No folder chosen.
    auto bare = std::make_unique<AppState>();
    EXPECT_EQ(CommandResult::from(chapters_listen(*bare, "01_a.wav")).json, "\"書き出し先のフォルダを選んでください\"");
}
