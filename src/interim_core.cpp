// TEMPORARY — delete at merge (see interim_core.h). Only what this branch's tests touch.
#include "interim_core.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "app_state.h"
#include "atomic_file.h"
#include "text_units.h"

// POSIX leaves this declaration to the program; open_in_browser passes it on so that the child
// gets the same environment.
extern char** environ;

namespace sorumika {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kPoisoned = "poisoned lock: another task failed inside";

Settings default_settings() {
    Settings s;
    s.api_url = "https://api.sorumika.app";
    return s;
}

struct Checked {
    bool ok;
    std::string text;  // the normalized URL, or the message
};

// scheme://host[:port][/] only; lower-cases scheme and host, drops a default port.
Checked check_base(std::string_view text, bool require_https) {
    text = text::trim_white_space(text);
    const auto sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return {false, "not a URL"};
    auto lower = [](std::string_view v) {
        std::string out(v);
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
        return out;
    };
    const std::string scheme = lower(text.substr(0, sep));
    const std::string_view rest = text.substr(sep + 3);
    // find_first_of gives npos, the largest value, when nothing follows the authority; min turns
    // that into the end of the text. The host is cut at the last colon in the same way.
    const auto end = std::min(rest.find_first_of("/?#"), rest.size());
    std::string authority = lower(rest.substr(0, end));
    const std::string host = authority.substr(0, std::min(authority.rfind(':'), authority.size()));
    const bool local = host == "localhost" || host == "127.0.0.1";
    if (!(scheme == "https" || (scheme == "http" && (!require_https || local))))
        return {false, "the scheme must be https"};
    if (host.empty() || authority.find('@') != std::string::npos)
        return {false, "a host is required and credentials are not allowed"};
    if (rest.substr(end) != "" && rest.substr(end) != "/")
        return {false, "give only scheme, host and port (no path or query)"};
    // With https, "Example.com:443" has been lowered to "example.com:443" by now and is cut to
    // "example.com", so both spellings are stored as the same text.
    if ((scheme == "https" && authority.ends_with(":443")) || (scheme == "http" && authority.ends_with(":80")))
        authority = host;
    return {true, scheme + "://" + authority};
}

// Returns the settings in the form they are stored, or the message for the first field that fails,
// led by its name. New settings and those read from the file both pass through here.
std::variant<Settings, std::string> validated(Settings s) {
    const Checked api = check_base(s.api_url, true);
    if (!api.ok) return "api_url: " + api.text;
    const Checked vv = check_base(s.voicevox_url, false);
    if (!vv.ok) return "voicevox_url: " + vv.text;
    s.api_url = api.text;
    s.voicevox_url = vv.text;
    s.mecab_path = std::string(text::trim_white_space(s.mecab_path));
    // filename() of a path that ends in a slash is empty, so trailing slashes are left out for the
    // comparison; the size test keeps a lone "/".
    std::string_view last = s.mecab_path;
    while (last.size() > 1 && last.ends_with('/')) last.remove_suffix(1);
    if (!s.mecab_path.starts_with('/') || fs::path(last).filename() != "mecab")
        return std::string("mecab_path: give the absolute path of the mecab program (its name must be mecab)");
    if (s.unidic_dir) {
        std::string dir(text::trim_white_space(*s.unidic_dir));
        if (dir.empty()) s.unidic_dir.reset();
        else if (!dir.starts_with('/')) return std::string("unidic_dir: give an absolute path");
        else s.unidic_dir = dir;
    }
    return s;
}

// ordered_json keeps the keys in the order written here. dictionary and script are constants
// because settings_from_value accepts no other values for them.
ordered_json to_json(const Settings& s) {
    ordered_json out;
    out["api_url"] = s.api_url;
    out["voicevox_url"] = s.voicevox_url;
    out["dictionary"] = "modern";
    out["mecab_path"] = s.mecab_path;
    out["unidic_dir"] = s.unidic_dir ? ordered_json(*s.unidic_dir) : ordered_json(nullptr);
    out["script"] = nullptr;
    return out;
}

}  // namespace

// Has no error to report: a missing file reads as empty text, which is not JSON, and text of the
// wrong shape or with an invalid field also ends in the defaults. Nothing is merged, so one bad
// field discards the rest of the file.
Settings load_settings(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto value = strict_json::parse(text.str());
    if (!value) return default_settings();
    auto read = settings_from_value(*value);
    if (read.index() == 1) return default_settings();
    auto valid = validated(std::get<0>(read));
    return valid.index() == 0 ? std::get<0>(valid) : default_settings();
}

// Checks the shape only; validated judges the contents. api_url and voicevox_url must be there, an
// absent mecab_path keeps the default of Settings, and null counts as absent for unidic_dir and
// script but is refused for mecab_path.
std::variant<Settings, std::string> settings_from_value(const json& v) {
    if (!v.is_object()) return std::string("invalid type, expected struct Settings");
    Settings s;
    for (const char* key : {"api_url", "voicevox_url"}) {
        auto it = v.find(key);
        if (it == v.end()) return std::string("missing field `") + key + "`";
        if (!it->is_string()) return std::string("invalid type, expected a string");
    }
    s.api_url = v["api_url"];
    s.voicevox_url = v["voicevox_url"];
    if (v.contains("dictionary") && v["dictionary"] != "modern") return std::string("interim: only modern");
    if (v.contains("mecab_path")) {
        if (!v["mecab_path"].is_string()) return std::string("invalid type, expected a string");
        s.mecab_path = v["mecab_path"];
    }
    if (v.contains("unidic_dir") && !v["unidic_dir"].is_null()) {
        if (!v["unidic_dir"].is_string()) return std::string("invalid type, expected a string");
        s.unidic_dir = v["unidic_dir"].get<std::string>();
    }
    if (v.contains("script") && !v["script"].is_null()) return std::string("interim: no script");
    return s;
}

CommandResult settings_get(AppState& state) {
    auto copy = state.settings.copy();
    if (!copy) return CommandResult::error(kPoisoned);
    return CommandResult::value(to_json(*copy));
}

// The file is written before the value in memory changes, so a failed write leaves the running
// settings as they were. The answer is the normalized form, which may differ from what was passed
// in.
CommandResult settings_set(AppState& state, Settings settings) {
    auto valid = validated(std::move(settings));
    if (valid.index() == 1) return CommandResult::error(std::get<1>(valid));
    const Settings& s = std::get<0>(valid);
    if (auto failed = write_file_atomically(state.settings_path, to_json(s).dump(2, ' ', false), "json.tmp"))
        return CommandResult::error(*failed);
    if (!state.settings.replace(s)) return CommandResult::error(kPoisoned);
    return CommandResult::value(to_json(s));
}

namespace {
CommandResult no_keyring() { return CommandResult::error("keychain: not in this build yet"); }
}  // namespace
CommandResult token_set(AppState&, const std::string&) { return no_keyring(); }
CommandResult token_clear(AppState&) { return no_keyring(); }
CommandResult token_status(AppState&) { return no_keyring(); }
CommandResult ai_key_set(AppState&, const std::string&) { return no_keyring(); }
CommandResult ai_key_clear(AppState&) { return no_keyring(); }
CommandResult ai_key_status(AppState&) { return no_keyring(); }

// nullopt means the folder passed. The error_code form does not throw, so a missing or unreadable
// folder gives the same message as one without dicrc.
std::optional<std::string> check_dicdir(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_regular_file(folder / "dicrc", ec)) return std::nullopt;
    return "辞書のフォルダに dicrc がありません（MeCab 用の辞書を展開したフォルダを選んでください）";
}

// Stops at the first thing missing: the folder setting, then the program, then dicrc. It starts
// nothing.
CommandResult local_check(AppState& state) {
    auto copy = state.settings.copy();
    if (!copy) return CommandResult::error(kPoisoned);
    if (!copy->unidic_dir)
        return CommandResult::error("辞書のフォルダが設定されていません（設定で「この Mac の辞書」のフォルダを選んでください）");
    std::error_code ec;
    if (!fs::is_regular_file(copy->mecab_path, ec))
        return CommandResult::error("MeCab が見つかりません（sudo apt install mecab unidic-mecab のあと、設定で場所を確かめてください）");
    if (auto failed = check_dicdir(*copy->unidic_dir)) return CommandResult::error(*failed);
    return CommandResult::null();
}

namespace shell {
// nullopt means only that xdg-open was started; what it does with the URL is not waited for.
std::optional<std::string> open_in_browser(const std::string& url) {
    std::vector<char*> argv{const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    // posix_spawnp returns the error number itself rather than setting errno.
    const int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return os_error_text(rc);
    // A child that has ended stays a zombie until its parent waits for it; the detached thread
    // does so without holding up the caller.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return std::nullopt;
}
}  // namespace shell

namespace strict_json {
std::optional<json> parse(std::string_view text) {
    // The library would skip a byte order mark without a word, so it is refused here.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    std::vector<std::set<std::string>> keys;  // the keys met in each open object
    bool duplicate = false;
    // The library accepts a repeated key without an error, so the callback watches for it. Each
    // open object has its own set: {"a":{"a":1}} passes, while in {"a":1,"a":2} the second insert
    // fails and sets duplicate.
    json::parser_callback_t track = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        if (event == json::parse_event_t::object_end) keys.pop_back();
        if (event == json::parse_event_t::key) {
            if (!keys.back().insert(parsed.get<std::string>()).second) duplicate = true;
        }
        return true;
    };
    try {
        json value = json::parse(text.begin(), text.end(), track);
        if (duplicate) return std::nullopt;
        return value;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}
}  // namespace strict_json

}  // namespace sorumika
