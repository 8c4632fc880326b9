#include "local.h"

#include <exception>

#include "child_process.h"
#include "text_units.h"

namespace sorumika {
namespace fs = std::filesystem;

namespace {

// MeCab reads a line into a buffer of this many bytes and cuts longer lines, even inside a
// character: it must hold the longest allowed text (four bytes a character at most), its
// line feed and the terminating zero.
constexpr std::size_t kMecabLineBuffer = kMaxLocalChars * 4 + 2;

// "30" for 30 seconds, "0.3" for 300 milliseconds.
std::string seconds_text(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    std::string text = std::to_string(ms / 1000);
    if (const auto rest = ms % 1000; rest != 0) {
        std::string fraction = std::to_string(1000 + rest).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += "." + fraction;
    }
    return text;
}

std::string child_failure_text(ChildFailure failure, std::chrono::milliseconds timeout) {
    switch (failure) {
        case ChildFailure::cannot_start:
            return "MeCab を起動できません";
        case ChildFailure::no_input:
            return "MeCab に原稿を渡せません";
        case ChildFailure::no_output:
        case ChildFailure::read_failed:
            return "MeCab の出力を読めません";
        case ChildFailure::cannot_wait:
            return "MeCab の終わりを待てません";
        case ChildFailure::timed_out:
            return "MeCab が " + seconds_text(timeout) + " 秒で終わりませんでした";
    }
    return "MeCab を起動できません";
}

}  // namespace

Result<LocalPaths> local_paths(AppState& state) {
    const auto settings = state.settings.copy();
    if (!settings) return fail(kPoisonedLockText);
    if (!settings->unidic_dir) return fail(kNoDictionaryFolderText);
    return LocalPaths{settings->mecab_path, *settings->unidic_dir};
}

Result<void> check_dicdir(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_regular_file(folder / "dicrc", ec)) return fail(kNoDicrcText);
    return done();
}

std::vector<std::string> mecab_arguments(const std::string& dicdir) {
    return {
        "-d",
        dicdir,
        "-F",
        "%m\t%f[9]\t%f[0]\t%f[22]\n",
        "-U",
        "%m\t\tUNK\t\n",
        "-E",
        "EOS\n",
        // The whole text fits one read line; the dictionary's own output format (UniDic's
        // dicrc sets one) is switched off so the formats above apply.
        "-b",
        std::to_string(kMecabLineBuffer),
        "-O",
        "",
    };
}

Result<std::string> mecab_output(const std::string& mecab_path, const std::string& dicdir, const std::string& text,
                                 std::chrono::milliseconds timeout) {
    if (const std::size_t chars = text::code_points(text); chars > kMaxLocalChars)
        return fail("原稿が長すぎます（" + std::to_string(chars) + " 字。上限 " + std::to_string(kMaxLocalChars) +
                    " 字）");
    std::error_code ec;
    if (!fs::is_regular_file(mecab_path, ec)) return fail(kMecabNotFoundText);
    if (auto found = check_dicdir(dicdir); !found) return fail(found.error());

    std::string input;
    input.reserve(text.size() + 1);
    input.append(text).push_back('\n');
    // UniDic's lines come to about six bytes a byte of text.
    const std::size_t room = input.size() * 8;
    ChildResult run = run_child(mecab_path, mecab_arguments(dicdir), std::move(input), timeout, room);
    if (!run) return fail(child_failure_text(run.error(), timeout));
    ChildExit& done = run.value();
    if (done.exit_code != 0)
        return fail("MeCab が失敗しました（終了コード " + std::to_string(done.exit_code) +
                    "。辞書のフォルダを確かめてください）");
    if (!text::is_utf8(done.output)) return fail("MeCab の出力が UTF-8 ではありません（UTF-8 の辞書を使ってください）");
    return std::move(done.output);
}

Result<std::vector<local::LocalToken>> run_mecab(const std::string& mecab_path, const std::string& dicdir,
                                                 const std::string& text, std::chrono::milliseconds timeout) {
    const auto output = mecab_output(mecab_path, dicdir, text, timeout);
    if (!output) return fail(output.error());
    auto tokens = local::locate(text, local::parse(*output));
    if (!tokens) return tokens;
    if (auto checked = local::check_pron(*tokens); !checked) return fail(checked.error());
    return tokens;
}

Result<Answer> analyze_local(AppState& state, const std::string& text) {
    const auto paths = local_paths(state);
    if (!paths) return fail(paths.error());
    try {
        const auto timeout = std::chrono::milliseconds(state.peers.scaled_ms(kMecabTimeout.count()));
        // run_mecab's steps, with the words turned into the answer as they are read.
        const auto output = mecab_output(paths->mecab_path, paths->unidic_dir, text, timeout);
        if (!output) return fail(output.error());
        auto answer = local::answer_json(text, *output);
        if (!answer) return fail(answer.error());
        return Answer::json_text(std::move(answer).value());
    } catch (const std::exception&) {
        // Typically a pipe thread that could not be started.
        return fail(kCannotRunText);
    }
}

Result<void> local_check(AppState& state) {
    const auto paths = local_paths(state);
    if (!paths) return fail(paths.error());
    std::error_code ec;
    if (!fs::is_regular_file(paths->mecab_path, ec)) return fail(kMecabMissingText);
    if (auto found = check_dicdir(paths->unidic_dir); !found) return fail(found.error());
    return done();
}

}  // namespace sorumika
