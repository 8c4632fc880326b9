/*
 * Runs tables of inputs through check_base and Settings::validated and compares either the
 * normalized value or the exact error text. check_base is tested alone, with its https flag both
 * ways. The table tests for the settings start each row from a fresh Settings::defaults(), apply
 * one change and validate the result, so the rows do not affect each other. The texts of
 * check_base come back from Settings::validated with the field's name in front, as in "api_url:
 * the scheme must be https".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "settings.h"

using namespace sorumika;

namespace {

constexpr const char* kPathOrQuery = "give only scheme, host and port (no path or query)";
constexpr const char* kHttps = "the scheme must be https";
constexpr const char* kCredentials = "a host is required and credentials are not allowed";
constexpr const char* kNotAUrl = "not a URL";
// From here on the texts already carry their field's prefix, because they are compared with errors
// of Settings::validated; the four above are the bare texts of check_base.
constexpr const char* kMecab = "mecab_path: give the absolute path of the mecab program (its name must be mecab)";
constexpr const char* kCastName = "script: a cast name is 1 to 16 characters without spaces";
constexpr const char* kVoice = "script: a voice setting is out of range";
constexpr const char* kGaps = "script: gaps are 0 to 5 seconds";

struct BaseCase {
    const char* input;
    bool require_https;
    const char* expected;  // the normalized base, or the error text
    // Checked apart from the text, since outcome() folds a base and an error into the same kind of
    // string.
    bool ok;
};

// Reads value() only on success and error() only on failure, so one string comparison serves
// accepting and refusing rows alike.
std::string outcome(const Result<std::string>& r) {
    return r ? r.value() : r.error();
}

// The default gaps lie within 0 to 5, so a row that changes only the cast cannot fail because of
// them.
ScriptDefaults script_with(std::vector<CastEntry> cast, Gaps gaps = {0.15, 0.4, 0.8}) {
    return ScriptDefaults{std::move(cast), Unnamed::narrator, gaps};
}

CastEntry entry(std::string name, std::optional<std::uint32_t> speaker = std::nullopt, VoiceQuery query = {}) {
    return CastEntry{std::move(name), speaker, query};
}

// Counts copies, not bytes: repeat("語", 17) is 17 characters but 51 bytes of UTF-8, which shows
// that the name limit is not a byte limit.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(CheckBase, NormalizesOrRefusesBaseUrls) {
    const BaseCase cases[] = {
        {"http://127.0.0.1:50021/", false, "http://127.0.0.1:50021", true},
        {"HTTP://LOCALHOST:50021/", false, "http://localhost:50021", true},
        {"https://localhost:443", false, "https://localhost", true},
        {"  https://Api.Example.COM/  ", true, "https://api.example.com", true},
        {"https://api.example.com/.", true, "https://api.example.com", true},
        {"https:api.example.com", true, "https://api.example.com", true},
        {"http://localhost:8080", true, "http://localhost:8080", true},
        {"http://127.0.0.1", true, "http://127.0.0.1", true},
        {"http://127.1:3000", true, "http://127.0.0.1:3000", true},
        {"http://0x7f.0.0.1", true, "http://127.0.0.1", true},
        {"http://[::1]:8080", false, "http://[::1]:8080", true},
        {"http://[::1]:8080", true, kHttps, false},
        {"http://example.com", true, kHttps, false},
        {"http://example.com", false, "http://example.com", true},
        {"localhost:50021", false, kHttps, false},
        {"localhost:50021", true, kHttps, false},
        {"127.0.0.1:50021", false, kNotAUrl, false},
        {"", true, kNotAUrl, false},
        {"https://example.com:65536", true, kNotAUrl, false},
        {"https://exa mple.com", true, kNotAUrl, false},
        {"ftp://example.com", false, kHttps, false},
        {"ftp://example.com/path", false, kHttps, false},
        {"http://example.com/path", true, kHttps, false},
        {"file:///srv", false, kHttps, false},
        {"https://example.com/api", true, kPathOrQuery, false},
        {"https://example.com//", true, kPathOrQuery, false},
        {"https://example.com/?", true, kPathOrQuery, false},
        {"https://example.com#", true, kPathOrQuery, false},
        {"https://example.com?x=1", true, kPathOrQuery, false},
        {"https://user@example.com", true, kCredentials, false},
        {"https://:secret@example.com", true, kCredentials, false},
        {"https://@example.com", true, "https://example.com", true},
    };
    for (const auto& c : cases) {
        const auto result = check_base(c.input, c.require_https);
        EXPECT_EQ(result.ok(), c.ok) << c.input;
        EXPECT_EQ(outcome(result), c.expected) << c.input << " (https required: " << c.require_https << ")";
    }
}

TEST(SettingsValidated, TheDefaultsPassUnchanged) {
    auto result = Settings::validated(Settings::defaults());
    // The streamed error() is evaluated only when the assertion fails, so it is not asked of a
    // successful result.
    ASSERT_TRUE(result) << result.error();
    // Equality with the input means the defaults are already in normalized form; a default with a
    // trailing slash on a URL would fail here.
    EXPECT_EQ(result.value(), Settings::defaults());
    EXPECT_EQ(Settings::defaults().mecab_path, "/usr/bin/mecab");
    EXPECT_EQ(Settings::defaults().voicevox_url, "http://127.0.0.1:50021");
}

TEST(SettingsValidated, RefusesWithTheFirstFailingFieldsMessage) {
    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        std::string message;
    };
    // The 65 entries all have empty names, yet the count message is expected: the number of
    // entries is checked before any name. The "ws" row gets the https text even though plain http
    // is accepted for voicevox_url, as its default shows.
    const std::vector<Case> cases = {
        {"api_url over http", [](Settings& s) { s.api_url = "http://example.com"; },
         "api_url: the scheme must be https"},
        {"api_url with a path and a bad mecab_path",
         [](Settings& s) {
             // Both fields are bad here, and the expected text names api_url, so that field must
             // be reported before mecab_path.
             s.api_url = "https://example.com/v1";
             s.mecab_path = "mecab";
         },
         "api_url: give only scheme, host and port (no path or query)"},
        {"voicevox_url with a user", [](Settings& s) { s.voicevox_url = "http://me@127.0.0.1:50021"; },
         "voicevox_url: a host is required and credentials are not allowed"},
        {"voicevox_url of another scheme", [](Settings& s) { s.voicevox_url = "ws://127.0.0.1:50021"; },
         "voicevox_url: the scheme must be https"},
        {"bare mecab", [](Settings& s) { s.mecab_path = "mecab"; }, kMecab},
        {"MeCab in capitals", [](Settings& s) { s.mecab_path = "/usr/bin/MeCab"; }, kMecab},
        {"versioned mecab", [](Settings& s) { s.mecab_path = "/usr/bin/mecab-0.996"; }, kMecab},
        {"mecab then ..", [](Settings& s) { s.mecab_path = "/usr/bin/mecab/.."; }, kMecab},
        {"root alone", [](Settings& s) { s.mecab_path = "/"; }, kMecab},
        {"relative unidic_dir", [](Settings& s) { s.unidic_dir = "dic/unidic"; }, "unidic_dir: give an absolute path"},
        {"65 cast entries", [](Settings& s) { s.script = script_with(std::vector<CastEntry>(65, entry(""))); },
         "script: at most 64 cast entries"},
        {"17 kanji", [](Settings& s) { s.script = script_with({entry(repeat("語", 17))}); }, kCastName},
        {"empty name", [](Settings& s) { s.script = script_with({entry("")}); }, kCastName},
        {"ideographic space inside", [](Settings& s) { s.script = script_with({entry("太\u3000郎")}); }, kCastName},
        {"leading space", [](Settings& s) { s.script = script_with({entry(" 太郎")}); }, kCastName},
        {"speed below range",
         [](Settings& s) {
             // The members are positional, and the first is the speed; 0.49 lies just under the
             // 0.5 that the accepting table below lets through.
             s.script = script_with({entry("A", 1, VoiceQuery{0.49, {}, {}, {}})});
         },
         kVoice},
        {"NaN volume",
         [](Settings& s) {
             // Ordered comparisons with NaN are false, so a check that only refuses "below the
             // minimum or above the maximum" would let it pass.
             s.script = script_with({entry("A", 1, VoiceQuery{{}, {}, {}, std::nan("")})});
         },
         kVoice},
        {"an earlier voice before a later name",
         [](Settings& s) {
             // Each entry is checked whole before the next one: the 3.0 of the first entry is
             // reported, not the empty name of the second. Checking all names first would give
             // kCastName instead.
             s.script = script_with({entry("A", 1, VoiceQuery{3.0, {}, {}, {}}), entry("")});
         },
         kVoice},
        {"gap over five",
         [](Settings& s) {
             // The cast is empty, so only the gaps can fail; 5.01 sits just over the accepted
             // limit of 5.
             s.script = script_with({}, Gaps{0, 5.01, 0});
         },
         kGaps},
        {"negative gap",
         [](Settings& s) {
             s.script = script_with({}, Gaps{0, 0, -0.1});
         },
         kGaps},
    };
    for (const auto& c : cases) {
        Settings settings = Settings::defaults();
        c.change(settings);
        auto result = Settings::validated(settings);
        // Must be an ASSERT: the next line reads error(), which calls for a refused result.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.message) << c.name;
    }
}

TEST(SettingsValidated, NormalizesWhatItAccepts) {
    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        // Receives the validated settings, not the ones that change() edited.
        std::function<void(const Settings&)> check;
    };
    // Trimming covers Unicode white space such as U+3000, and a unidic_dir of nothing but space
    // becomes nullopt instead of an error. A trailing "/" or "/." on mecab_path is accepted and
    // kept as written; only the URLs lose their slash.
    const std::vector<Case> cases = {
        {"voicevox_url with a slash", [](Settings& s) { s.voicevox_url = "http://127.0.0.1:50021/"; },
         [](const Settings& s) { EXPECT_EQ(s.voicevox_url, "http://127.0.0.1:50021"); }},
        {"api_url on localhost over http", [](Settings& s) { s.api_url = "http://localhost:8787/"; },
         [](const Settings& s) { EXPECT_EQ(s.api_url, "http://localhost:8787"); }},
        {"mecab_path between spaces", [](Settings& s) { s.mecab_path = " \t/usr/bin/mecab\u3000"; },
         [](const Settings& s) { EXPECT_EQ(s.mecab_path, "/usr/bin/mecab"); }},
        {"mecab_path with a slash", [](Settings& s) { s.mecab_path = "/opt/mecab/bin/mecab/"; },
         [](const Settings& s) { EXPECT_EQ(s.mecab_path, "/opt/mecab/bin/mecab/"); }},
        {"mecab_path ending in a dot", [](Settings& s) { s.mecab_path = "/usr/bin/mecab/."; },
         [](const Settings& s) { EXPECT_EQ(s.mecab_path, "/usr/bin/mecab/."); }},
        {"unidic_dir of spaces", [](Settings& s) { s.unidic_dir = "  \u3000"; },
         [](const Settings& s) { EXPECT_EQ(s.unidic_dir, std::nullopt); }},
        {"unidic_dir trimmed", [](Settings& s) { s.unidic_dir = " /var/lib/mecab/dic/unidic "; },
         [](const Settings& s) { EXPECT_EQ(s.unidic_dir, "/var/lib/mecab/dic/unidic"); }},
        {"64 entries, limits at their edges",
         [](Settings& s) {
             // 63 entries plus the one pushed below make exactly the allowed 64. They share one
             // name, so duplicates are accepted.
             std::vector<CastEntry> cast(63, entry("名"));
             // Fifteen kanji plus one character outside the basic plane are 16 code points but 17
             // UTF-16 units and 49 bytes, so this name passes only if the limit counts code
             // points.
             cast.push_back(entry(repeat("語", 15) + "\U00020BB7", 7, VoiceQuery{0.5, -0.15, 0, 2}));
             // Both ends of the gap range, 0 and 5, are included.
             s.script = script_with(std::move(cast), Gaps{5, 0, 5});
             s.dictionary = Dictionary::kindai_bungo;
         },
         [](const Settings& s) {
             // Guards the dereference below; a failure here leaves only this lambda, not the whole
             // test.
             ASSERT_TRUE(s.script);
             EXPECT_EQ(s.script->cast.size(), 64u);
             EXPECT_EQ(s.dictionary, Dictionary::kindai_bungo);
         }},
    };
    for (const auto& c : cases) {
        Settings settings = Settings::defaults();
        c.change(settings);
        auto result = Settings::validated(settings);
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        // Adds the row's name to failures inside check(), which has no access to it; the trace
        // lasts until the end of this iteration.
        SCOPED_TRACE(c.name);
        c.check(result.value());
    }
}
