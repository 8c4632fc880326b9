// run_mecab with Debian's MeCab and UniDic, and with small stand-in programs where a test
// needs MeCab to fail (written as shell scripts into a temporary folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "file_bytes.h"
#include "local.h"
#include "temp_folder.h"
#include "text_units.h"

namespace fs = std::filesystem;
using namespace sorumika;
using local::LocalToken;

namespace {

const std::string kDebianMecab = "/usr/bin/mecab";
const std::string kDebianUnidic = "/var/lib/mecab/dic/unidic";
// Far above the program's 30 s: these runs test other things, and the whole suite runs at
// once on a busy machine, where one 200,000-character line can take MeCab longer than that.
constexpr std::chrono::milliseconds kTimeout{600000};

// The first `count` characters of the corpus novel, optionally without its line breaks.
std::string corpus_prose(std::size_t count, bool one_line) {
    const std::string all =
        read_bytes(fs::path(SORUMIKA_SOURCE_DIR) / ".." / "shared" / "corpus" / "wagahaiwa_nekodearu.utf8.txt");
    std::string out;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < all.size() && chars < count;) {
        const std::size_t start = pos;
        const char32_t c = text::next_code_point(all, pos);
        if (one_line && (c == '\r' || c == '\n')) continue;
        out.append(all, start, pos - start);
        ++chars;
    }
    if (chars < count) ADD_FAILURE() << "the corpus text is shorter than " << count;
    return out;
}

// Every token's offsets point at its surface in the text, in order, with only white space
// between them, and the last one ends where the text's last non-white character ends.
void expect_tokens_cover(const std::string& text, const std::vector<LocalToken>& tokens) {
    const std::u16string units = text::utf16(text);
    std::size_t at = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const LocalToken& t = tokens[i];
        ASSERT_LE(at, t.begin) << i;
        for (std::size_t u = at; u < t.begin; ++u)
            ASSERT_TRUE(text::is_white_space(units[u])) << "a gap that is not white space before token " << i;
        ASSERT_EQ(units.substr(t.begin, t.end - t.begin), text::utf16(t.surface)) << i;
        at = t.end;
    }
    std::size_t last = units.size();
    while (last > 0 && text::is_white_space(units[last - 1])) --last;
    EXPECT_EQ(at, last);
}

class MecabRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(kDebianMecab)) << "the Debian package mecab is needed";
        ASSERT_TRUE(fs::is_regular_file(fs::path(kDebianUnidic) / "dicrc"))
            << "the Debian package unidic-mecab is needed";
        fs::create_directories(dir / "empty");
    }

    // A stand-in MeCab: a shell script with the given body.
    std::string fake(const std::string& body, const char* name = "mecab") {
        const fs::path path = dir / "bin" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    Result<std::vector<LocalToken>> real(const std::string& text) {
        return run_mecab(kDebianMecab, kDebianUnidic, text, kTimeout);
    }

    const TempFolder temp{"mecab"};
    const fs::path dir = temp.path;
};

}  // namespace

TEST_F(MecabRun, SampleOffsetsAcrossIdeographicSpaceCrlfNbspAndAnAstralKanji) {
    const std::string text = "吾輩は猫である。\r\n名前は\u3000まだ\u00a0無い。 𠮷野家で  食べた";
    const auto tokens = real(text);
    ASSERT_TRUE(tokens) << tokens.error();
    struct Expected {
        const char* surface;
        std::size_t begin, end;
    };
    // UniDic's words; MeCab gives U+3000, the carriage return and U+00A0 as words of their
    // own and drops the plain spaces and the line feed, which are stepped over.
    const Expected expected[] = {
        {"吾輩", 0, 2},   {"は", 2, 3},       {"猫", 3, 4},     {"で", 4, 5},   {"ある", 5, 7},
        {"。", 7, 8},     {"\r", 8, 9},       {"名前", 10, 12}, {"は", 12, 13}, {"\u3000", 13, 14},
        {"まだ", 14, 16}, {"\u00a0", 16, 17}, {"無い", 17, 19}, {"。", 19, 20}, {"𠮷", 21, 23},
        {"野家", 23, 25}, {"で", 25, 26},     {"食べ", 28, 30}, {"た", 30, 31},
    };
    ASSERT_EQ(tokens->size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ((*tokens)[i].surface, expected[i].surface) << i;
        EXPECT_EQ((*tokens)[i].begin, expected[i].begin) << i;
        EXPECT_EQ((*tokens)[i].end, expected[i].end) << i;
    }
    EXPECT_EQ(tokens->front(), (LocalToken{"吾輩", "ワガハイ", "ワガハイ", "代名詞", 0, 2}));
    EXPECT_EQ((*tokens)[6], (LocalToken{"\r", std::nullopt, std::nullopt, "UNK", 8, 9}));
    EXPECT_EQ((*tokens)[14], (LocalToken{"𠮷", std::nullopt, std::nullopt, "UNK", 21, 23}));
    expect_tokens_cover(text, *tokens);
}

TEST_F(MecabRun, TheLengthLimitCountsCharactersAndIsCheckedBeforeMecabStarts) {
    // 200,000 characters, the last one outside the BMP.
    const std::string at_limit = corpus_prose(kMaxLocalChars - 1, false) + "𠮷";
    ASSERT_EQ(text::code_points(at_limit), kMaxLocalChars);
    const auto tokens = real(at_limit);
    ASSERT_TRUE(tokens) << tokens.error();
    expect_tokens_cover(at_limit, *tokens);
    const std::size_t units = text::utf16_units(at_limit);
    EXPECT_EQ(tokens->back(), (LocalToken{"𠮷", std::nullopt, std::nullopt, "UNK", units - 2, units}));

    const std::string started = (dir / "started").string();
    const std::string marking = fake("touch '" + started + "'; cat > /dev/null");
    const auto refused = run_mecab(marking, kDebianUnidic, at_limit + "。", kTimeout);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "原稿が長すぎます（200001 字。上限 200000 字）");
    EXPECT_FALSE(fs::exists(started));

    // 150,000 astral characters are 300,000 UTF-16 units but pass; MeCab gets them all and a
    // line feed.
    const std::string received = (dir / "received").string();
    const std::string counting = fake("wc -c > '" + received + "'");
    std::string astral;
    for (int i = 0; i < 150000; ++i) astral += "𠮷";
    const auto passed = run_mecab(counting, kDebianUnidic, astral, kTimeout);
    ASSERT_TRUE(passed) << passed.error();
    EXPECT_TRUE(passed->empty());
    EXPECT_EQ(std::stoul(read_bytes(received)), astral.size() + 1);
}

TEST_F(MecabRun, OneLineOf200000CharactersIsAnalysedWhole) {
    // MeCab's default line buffer (8 KiB) would cut this line, even inside a character.
    const std::string line = corpus_prose(kMaxLocalChars, true);
    ASSERT_EQ(line.find('\n'), std::string::npos);
    const auto tokens = real(line);
    ASSERT_TRUE(tokens) << tokens.error();
    expect_tokens_cover(line, *tokens);

    // The command's one-pass answer is the same list.
    const auto output = mecab_output(kDebianMecab, kDebianUnidic, line, kTimeout);
    ASSERT_TRUE(output) << output.error();
    const auto answer = local::answer_json(line, *output);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, local::tokens_json(*tokens));
}

TEST_F(MecabRun, TheCommandLineIsPassedWithoutAShell) {
    const std::string args = (dir / "args").string();
    const std::string recording =
        fake("for a in \"$@\"; do printf '%s|' \"$a\"; done > '" + args + "'; cat > /dev/null");
    const auto tokens = run_mecab(recording, kDebianUnidic, "東京", kTimeout);
    ASSERT_TRUE(tokens) << tokens.error();
    EXPECT_EQ(read_bytes(args),
              "-d|" + kDebianUnidic + "|-F|%m\t%f[9]\t%f[0]\t%f[22]\n|-U|%m\t\tUNK\t\n|-E|EOS\n|-b|800002|-O||");
}

TEST_F(MecabRun, FailuresOfTheProgramAreNamed) {
    const std::string exit_message = "MeCab が失敗しました（終了コード {}。辞書のフォルダを確かめてください）";
    auto exited = [&](const char* code) {
        std::string m = exit_message;
        return m.replace(m.find("{}"), 2, code);
    };
    struct Case {
        const char* name;
        std::string body;
        std::string text;
        std::string message;
    };
    const std::string long_text = corpus_prose(kMaxLocalChars, false);
    const Case cases[] = {
        {"prints nothing and exits 1", "exit 1", "東京", exited("1")},
        {"ended by a signal", "kill -KILL $$", "東京", exited("-1")},
        // Exits without reading a text far larger than a pipe holds: the write fails, and the
        // program is not ended by SIGPIPE.
        {"exits before reading", "exit 3", long_text, exited("3")},
        {"output not UTF-8", "cat > /dev/null; printf '\\377\\t\\tUNK\\t\\nEOS\\n'", "東京",
         "MeCab の出力が UTF-8 ではありません（UTF-8 の辞書を使ってください）"},
        {"a surface not in the text", "cat > /dev/null; printf '西\\tニシ\\t名詞\\tニシ\\nEOS\\n'", "東京",
         local::kMismatchText},
        {"hiragana pronunciations",
         "cat > /dev/null; printf "
         "'吾輩\\tわがはい\\t代名詞\\tワガハイ\\nは\\tわ\\t助詞\\tハ\\n猫\\tねこ\\t名詞\\tネコ\\n"
         "だ\\tだ\\t助動詞\\tダ\\nEOS\\n'",
         "吾輩は猫だ", local::kNotUnidicText},
    };
    for (const auto& c : cases) {
        const auto tokens = run_mecab(fake(c.body), kDebianUnidic, c.text, kTimeout);
        ASSERT_FALSE(tokens) << c.name;
        EXPECT_EQ(tokens.error(), c.message) << c.name;
    }

    // Three words with hiragana pronunciations pass the check.
    const auto three =
        run_mecab(fake("cat > /dev/null; printf "
                       "'吾輩\\tわがはい\\t代名詞\\t*\\nは\\tわ\\t助詞\\t*\\n猫\\tねこ\\t名詞\\t*\\nEOS\\n'"),
                  kDebianUnidic, "吾輩は猫", kTimeout);
    ASSERT_TRUE(three) << three.error();
    EXPECT_EQ(three->size(), 3u);
}

TEST_F(MecabRun, TheProgramAndTheFolderAreCheckedInOrderBeforeStarting) {
    const std::string started = (dir / "started").string();
    const std::string marking = fake("touch '" + started + "'");
    const fs::path not_executable = dir / "plain" / "mecab";
    fs::create_directories(not_executable.parent_path());
    std::ofstream(not_executable) << "#!/bin/sh\n";
    struct Case {
        const char* name;
        std::string program;
        std::string folder;
        std::string message;
    };
    const Case cases[] = {
        {"no program, no dicrc", (dir / "none" / "mecab").string(), (dir / "empty").string(), kMecabNotFoundText},
        {"program is a folder", (dir / "empty").string(), kDebianUnidic, kMecabNotFoundText},
        {"no dicrc", marking, (dir / "empty").string(), kNoDicrcText},
        {"not executable", not_executable.string(), kDebianUnidic, "MeCab を起動できません"},
    };
    for (const auto& c : cases) {
        const auto tokens = run_mecab(c.program, c.folder, "東京", kTimeout);
        ASSERT_FALSE(tokens) << c.name;
        EXPECT_EQ(tokens.error(), c.message) << c.name;
    }
    EXPECT_FALSE(fs::exists(started));
}

TEST_F(MecabRun, ATimeOutKillsMecabAndWhatItStartedAndLeavesNoZombie) {
    const fs::path grandchild = dir / "grandchild";
    // The script's own child keeps the output pipe open after the script is killed, unless
    // the whole process group goes.
    const std::string slow = fake("sleep 60 & echo $! > '" + grandchild.string() + "'; wait");
    const auto tokens = run_mecab(slow, kDebianUnidic, "東京", std::chrono::milliseconds(300));
    ASSERT_FALSE(tokens);
    EXPECT_EQ(tokens.error(), "MeCab が 0.3 秒で終わりませんでした");

    // The killed script has been reaped: this process has no child left.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // Its child was killed too (it may stay a zombie of whoever adopted it for a moment).
    const std::string pid = read_bytes(grandchild);
    ASSERT_FALSE(pid.empty());
    const fs::path stat = "/proc/" + std::to_string(std::stol(pid)) + "/stat";
    auto gone = [&] {
        const std::string s = read_bytes(stat);
        const auto paren = s.rfind(')');
        return s.empty() || (paren != std::string::npos && paren + 2 < s.size() && s[paren + 2] == 'Z');
    };
    for (int i = 0; i < 500 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone()) << "the grandchild " << pid << " still runs";

    // The time-out names whole seconds without a fraction.
    const auto whole =
        run_mecab(fake("exec sleep 60", "slow/mecab"), kDebianUnidic, "東京", std::chrono::milliseconds(1000));
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), "MeCab が 1 秒で終わりませんでした");
}

TEST_F(MecabRun, ConcurrentRunsEachGetTheirOwnAnswer) {
    const std::string texts[] = {"吾輩は猫である。", "名前はまだ無い。", "どこで生れたかとんと見当がつかぬ。",
                                 "何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。"};
    std::vector<std::thread> threads;
    std::vector<Result<std::vector<LocalToken>>> answers(std::size(texts) * 4, fail("not run"));
    for (std::size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] { answers[i] = real(texts[i % std::size(texts)]); });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_TRUE(answers[i]) << answers[i].error();
        expect_tokens_cover(texts[i % std::size(texts)], *answers[i]);
    }
}
