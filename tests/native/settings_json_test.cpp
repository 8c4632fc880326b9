/*
 * Pins the JSON form of the settings record through its two readers and two writers. One reader
 * takes text and gives line and column with a fault; the other takes a value that is already
 * parsed and names the fault alone. Tables of cases list what is accepted, what is refused and
 * with which message, and the last tests compare written text with golden files and read it back.
 * The readers judge form only: a URL with a path passes here, though the settings command refuses
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "settings_json.h"
#include "page_value.h"

using namespace sorumika;

namespace {

// Reads in binary, so line ends and a final newline count in the comparison. A file that cannot be
// opened gives an empty string, which then fails against the written text.
std::string golden(const std::string& name) {
    std::ifstream in(std::string(SORUMIKA_SOURCE_DIR) + "/tests/native/golden/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The two members without a default; the others may be left out. There are no braces, so the
// helpers can add members.
const std::string kUrls = R"("api_url": "https://api.example.com", "voicevox_url": "http://127.0.0.1:50021")";

// An empty argument gives an object with the URLs alone. Anything else is appended after a comma,
// so it must not begin with one.
std::string with_urls(const std::string& more) {
    return "{" + kUrls + (more.empty() ? "" : ", " + more) + "}";
}

// The script goes in as raw JSON, neither quoted nor checked, which lets the refusal cases pass
// malformed ones.
std::string with_script(const std::string& script) {
    return with_urls("\"script\": " + script);
}

// The gaps by name; the positional form `[0.15, 0.4, 0.8]` means the same.
const std::string kGaps = R"("gaps": {"same": 0.15, "change": 0.4, "blank": 0.8})";

// Has to match settings_full.json. It mixes set and absent voice values, has a name with a quote
// and a backslash that need escapes, text outside ASCII, and a gap that is a whole number.
// voicevox_url and mecab_path stay at their defaults.
Settings full_record() {
    Settings s;
    s.api_url = "http://localhost:8787";
    s.dictionary = Dictionary::kindai_bungo;
    s.unidic_dir = "/home/利用者/辞書/unidic";
    s.script = ScriptDefaults{{CastEntry{"太郎", 3, VoiceQuery{1.1, -0.05, std::nullopt, std::nullopt}},
                               CastEntry{"語り\"手\\", std::nullopt, VoiceQuery{}}},
                              Unnamed::previous,
                              Gaps{0.15, 0.4, 1}};
    return s;
}

}  // namespace

// Objects may also be written as arrays, with the members in a fixed order, and an enum as a map
// with one key whose value is null.
TEST(SettingsJsonText, ReadsWhatTheFormAllows) {
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const Settings&)> check;
    };
    const std::vector<Case> cases = {
        {"only the two URLs", with_urls(""),
         [](const Settings& s) {
             // Each member left out takes its default, and the optional ones stay absent.
             EXPECT_EQ(s.api_url, "https://api.example.com");
             EXPECT_EQ(s.dictionary, Dictionary::modern);
             EXPECT_EQ(s.mecab_path, "/usr/bin/mecab");
             EXPECT_EQ(s.unidic_dir, std::nullopt);
             EXPECT_EQ(s.script, std::nullopt);
         }},
        {"URLs as written", R"({"api_url": " HTTP://X/path ", "voicevox_url": ""})",
         [](const Settings& s) {
             // Nothing is trimmed, put in lower case or rejected for being empty: the reader hands
             // the URLs on as they stand.
             EXPECT_EQ(s.api_url, " HTTP://X/path ");
             EXPECT_EQ(s.voicevox_url, "");
         }},
        {"dictionary as a one-key map", with_urls(R"("dictionary": {"kindai_bungo": null})"),
         [](const Settings& s) { EXPECT_EQ(s.dictionary, Dictionary::kindai_bungo); }},
        {"empty unidic_dir stays a text", with_urls(R"("unidic_dir": "")"),
         [](const Settings& s) { EXPECT_EQ(s.unidic_dir, ""); }},
        {"null unidic_dir and script", with_urls(R"("unidic_dir": null, "script": null)"),
         [](const Settings& s) {
             // For these two members null means the same as leaving them out. The dictionary and
             // mecab_path do not accept null.
             EXPECT_EQ(s.unidic_dir, std::nullopt);
             EXPECT_EQ(s.script, std::nullopt);
         }},
        {"unknown key skipped", with_urls(R"("theme": {"dark": [1, 2, {"x": null}]})"),
         [](const Settings& s) { EXPECT_EQ(s.api_url, "https://api.example.com"); }},
        {"two-element array", R"(["https://a.example", "http://127.0.0.1:1"])",
         [](const Settings& s) {
             // An array may stop after the two URLs; the positions that are missing take their
             // defaults.
             EXPECT_EQ(s.voicevox_url, "http://127.0.0.1:1");
             EXPECT_EQ(s.mecab_path, "/usr/bin/mecab");
         }},
        {"six-element array", R"(["a", "b", "kindai_bungo", "/m/mecab", "/d", null])",
         [](const Settings& s) {
             // The full order is api_url, voicevox_url, dictionary, mecab_path, unidic_dir,
             // script.
             EXPECT_EQ(s.dictionary, Dictionary::kindai_bungo);
             EXPECT_EQ(s.unidic_dir, "/d");
         }},
        {"white space after the value", with_urls("") + " \r\n\t\n",
         [](const Settings& s) { EXPECT_EQ(s.voicevox_url, "http://127.0.0.1:50021"); }},
        {"script without unnamed", with_script("{\"cast\": [], " + kGaps + "}"),
         [](const Settings& s) {
             ASSERT_TRUE(s.script);
             EXPECT_EQ(s.script->unnamed, Unnamed::narrator);
             EXPECT_EQ(s.script->gaps, (Gaps{0.15, 0.4, 0.8}));
         }},
        {"cast entries in both forms, with and without speaker and query",
         with_script(R"({"cast": [["太郎", null], {"name": "花子", "extra": 1}, {"name": "A", "speaker": 4294967295,
                       "query": {"speedScale": 1, "pitchScale": null}}, ["B", 0, [null, null, 1.5]]],
                       "unnamed": {"previous": null}, "gaps": [1, 2, 3]})"),
         [](const Settings& s) {
             // ASSERT inside a check leaves only that lambda, so the loop goes on with the next
             // case.
             ASSERT_TRUE(s.script);
             const auto& cast = s.script->cast;
             ASSERT_EQ(cast.size(), 4u);
             // A null speaker is an absent one, and a query left off the end of the array gives
             // empty voice values. The unknown key of the next entry is skipped.
             EXPECT_EQ(cast[0], (CastEntry{"太郎", std::nullopt, VoiceQuery{}}));
             EXPECT_EQ(cast[1], (CastEntry{"花子", std::nullopt, VoiceQuery{}}));
             // 4294967295 is 2^32 - 1, the largest speaker that fits. The whole number 1 is
             // accepted for a voice value, and null leaves one unset.
             EXPECT_EQ(cast[2],
                       (CastEntry{"A", 4294967295u, VoiceQuery{1.0, std::nullopt, std::nullopt, std::nullopt}}));
             // Speaker 0 is a real value, distinct from no speaker. The three-element query sets
             // the third voice value and leaves the fourth absent.
             EXPECT_EQ(cast[3], (CastEntry{"B", 0u, VoiceQuery{std::nullopt, std::nullopt, 1.5, std::nullopt}}));
             EXPECT_EQ(s.script->unnamed, Unnamed::previous);
             EXPECT_EQ(s.script->gaps, (Gaps{1, 2, 3}));
         }},
        {"positional script", with_script(R"([[], "narrator", [0, 0, 0]])"),
         [](const Settings& s) {
             // The order in a positional script is cast, unnamed, gaps, and all three are needed:
             // the table of refusals holds one with two elements.
             EXPECT_EQ(s.script, (ScriptDefaults{{}, Unnamed::narrator, Gaps{0, 0, 0}}));
         }},
    };
    // A text that is refused ends the whole test, as there is no record to check. The trace adds
    // the case name to failures inside the lambdas, which do not know it.
    for (const auto& c : cases) {
        auto result = settings_from_json_text(c.text);
        ASSERT_TRUE(result) << c.name << ": " << result.error();
        SCOPED_TRACE(c.name);
        c.check(result.value());
    }
}

// One fault anywhere refuses the whole text; no part of the record is kept.
TEST(SettingsJsonText, RefusesTheWholeTextForAnyFaultOfForm) {
    // Several rows sit just beyond an accepted one: a record array of one or seven elements where
    // two to six are allowed, speaker 4294967296 against a largest value of 4294967295. A speaker
    // must be written as a plain integer, so 3.0, 1e2 and -0 fail although each equals a whole
    // number. A skipped key still needs well-formed JSON as its value. The row that is not UTF-8
    // ends a three-byte character after two bytes.
    const std::pair<const char*, std::string> cases[] = {
        {"empty object", "{}"},
        {"only voicevox_url", R"({"voicevox_url": "x"})"},
        {"only api_url", R"({"api_url": "x"})"},
        {"api_url null", R"({"api_url": null, "voicevox_url": "x"})"},
        {"dictionary capitalised", with_urls(R"("dictionary": "Modern")")},
        {"dictionary with a space", with_urls(R"("dictionary": "kindai bungo")")},
        {"dictionary null", with_urls(R"("dictionary": null)")},
        {"dictionary number", with_urls(R"("dictionary": 1)")},
        {"dictionary empty map", with_urls(R"("dictionary": {})")},
        {"dictionary two keys", with_urls(R"("dictionary": {"modern": null, "kindai_bungo": null})")},
        {"dictionary value not null", with_urls(R"("dictionary": {"modern": 1})")},
        {"mecab_path null", with_urls(R"("mecab_path": null)")},
        {"unidic_dir number", with_urls(R"("unidic_dir": 5)")},
        {"key twice, first null", R"({"api_url": null, "api_url": "a", "voicevox_url": "b"})"},
        {"unknown key with a malformed value", with_urls(R"("theme": [1,])")},
        {"empty array", "[]"},
        {"one-element array", R"(["a"])"},
        {"seven-element array", R"(["a", "b", "modern", "/m/mecab", null, null, 1])"},
        {"second object", with_urls("") + " {}"},
        {"trailing text", with_urls("") + " x"},
        {"byte-order mark", "\xEF\xBB\xBF" + with_urls("")},
        {"not UTF-8", with_urls("\"unidic_dir\": \"/d/\xE8\xBE\"")},
        {"a number", "5"},
        {"script a string", with_script(R"("cast")")},
        {"gap as a string", with_script(R"({"cast": [], "gaps": {"same": "1", "change": 0, "blank": 0}})")},
        {"gap missing", with_script(R"({"cast": [], "gaps": {"same": 1, "change": 0}})")},
        {"gap null", with_script(R"({"cast": [], "gaps": {"same": null, "change": 0, "blank": 0}})")},
        {"cast missing", with_script("{" + kGaps + "}")},
        {"cast twice", with_script("{\"cast\": [], \"cast\": [], " + kGaps + "}")},
        {"unnamed null", with_script("{\"cast\": [], \"unnamed\": null, " + kGaps + "}")},
        {"unnamed capitalised", with_script("{\"cast\": [], \"unnamed\": \"Narrator\", " + kGaps + "}")},
        {"speaker 3.0", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": 3.0}], " + kGaps + "}")},
        {"speaker 1e2", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": 1e2}], " + kGaps + "}")},
        {"speaker -1", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": -1}], " + kGaps + "}")},
        {"speaker -0", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": -0}], " + kGaps + "}")},
        {"speaker above u32", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": 4294967296}], " + kGaps + "}")},
        {"speaker a string", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": \"1\"}], " + kGaps + "}")},
        {"speaker a boolean", with_script("{\"cast\": [{\"name\": \"A\", \"speaker\": true}], " + kGaps + "}")},
        {"name missing", with_script("{\"cast\": [{\"speaker\": 1}], " + kGaps + "}")},
        {"query null", with_script("{\"cast\": [{\"name\": \"A\", \"query\": null}], " + kGaps + "}")},
        {"voice value a string",
         with_script("{\"cast\": [{\"name\": \"A\", \"query\": {\"speedScale\": \"1\"}}], " + kGaps + "}")},
        {"positional cast entry of one", with_script("{\"cast\": [[\"A\"]], " + kGaps + "}")},
        {"positional gaps of two", with_script(R"({"cast": [], "gaps": [1, 2]})")},
        {"positional script of two", with_script(R"([[], "narrator"])")},
        {"positional voice query of five", with_script("{\"cast\": [[\"A\", 1, [1, 1, 1, 1, 1]]], " + kGaps + "}")},
    };
    // Only the refusal is checked here; the wording of the messages belongs to the next two tests.
    for (const auto& [name, text] : cases) EXPECT_FALSE(settings_from_json_text(text)) << name;
}

// Each row is parsed first and then read as a value, so it must be valid JSON: parse throws on
// malformed text.
TEST(SettingsJsonValue, NamesWhatWasWrong) {
    // A value of the wrong kind is an "invalid type", one of the right kind but out of range an
    // "invalid value": for a speaker, 3.0 is the first and -1 the second. With an unknown
    // dictionary and no api_url, the dictionary is reported, since missing keys are looked for
    // last.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "missing field `api_url`"},
        {R"({"api_url": "a"})", "missing field `voicevox_url`"},
        {"null", "invalid type: null, expected struct Settings"},
        {R"("x")", "invalid type: string \"x\", expected struct Settings"},
        {R"({"api_url": 1, "voicevox_url": "b"})", "invalid type: integer `1`, expected a string"},
        {R"({"api_url": "a", "voicevox_url": "b", "dictionary": "Modern"})",
         "unknown variant `Modern`, expected `modern` or `kindai_bungo`"},
        {R"({"api_url": "a", "voicevox_url": "b", "dictionary": {}})",
         "invalid value: map with 0 keys, expected a map with a single key"},
        {R"({"api_url": "a", "voicevox_url": "b", "dictionary": {"modern": 1}})",
         "invalid type: integer `1`, expected null"},
        {R"({"api_url": "a", "voicevox_url": "b", "dictionary": true})",
         "invalid type: boolean `true`, expected a string or a map (enum Dictionary)"},
        {R"(["a"])", "invalid length 1, expected struct Settings with 6 elements"},
        {R"(["a", "b", "modern", "/m/mecab", null, null, 1, 2])", "invalid length 8, expected fewer elements in array"},
        // Members are visited in ascending byte order of their keys, missing keys last.
        {R"({"voicevox_url": 1, "api_url": 2})", "invalid type: integer `2`, expected a string"},
        {R"({"voicevox_url": "b", "dictionary": "x"})", "unknown variant `x`, expected `modern` or `kindai_bungo`"},
        {R"({"api_url": "a", "voicevox_url": "b", "script": {"cast": [{"name": "A", "speaker": 3.0}], "gaps": [0, 0, 0]}})",
         "invalid type: floating point `3.0`, expected u32"},
        {R"({"api_url": "a", "voicevox_url": "b", "script": {"cast": [{"name": "A", "speaker": -1}], "gaps": [0, 0, 0]}})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"api_url": "a", "voicevox_url": "b", "script": {"cast": [], "unnamed": null, "gaps": [0, 0, 0]}})",
         "invalid type: null, expected a string or a map (enum Unnamed)"},
    };
    // The parsed object keeps its members sorted by key, which is why api_url is visited before
    // voicevox_url even when the text has them the other way round.
    for (const auto& [json, message] : cases) {
        auto result = settings_from_value(page_value(nlohmann::json::parse(json)));
        ASSERT_FALSE(result) << json;
        EXPECT_EQ(result.error(), message) << json;
    }
}

TEST(SettingsJsonText, NamesTheLineAndColumnOfAFault) {
    // The column is that of the value, counted from 1. On the third line two spaces, the quoted
    // key of 14 characters, a colon and a space fill columns 1 to 18, so the 7 stands in column
    // 19.
    auto result = settings_from_json_text("{\n  \"api_url\": \"a\",\n  \"voicevox_url\": 7\n}");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "invalid type: integer `7`, expected a string at line 3 column 19");
    // In the text the first faulty member in text order is the one reported.
    auto order = settings_from_json_text(R"({"voicevox_url": 1, "api_url": 2})");
    // The value reader gives integer `2` for this same object, because it goes by key order. Here
    // the 1 comes first in the text, in column 18.
    ASSERT_FALSE(order);
    EXPECT_EQ(order.error(), "invalid type: integer `1`, expected a string at line 1 column 18");
}

// Absent members are written as null, not left out, and the members keep one fixed order. A change
// to a default or to the layout shows up here and needs new golden files.
TEST(SettingsJsonWrite, MatchesTheGoldenFiles) {
    EXPECT_EQ(settings_to_json_pretty(Settings::defaults()), golden("settings_default.json"));
    EXPECT_EQ(settings_to_json_pretty(full_record()), golden("settings_full.json"));
    EXPECT_EQ(settings_to_json_compact(Settings::defaults()),
              R"({"api_url":"https://api.sorumika.app","voicevox_url":"http://127.0.0.1:50021","dictionary":"modern",)"
              R"("mecab_path":"/usr/bin/mecab","unidic_dir":null,"script":null})");
}

TEST(SettingsJsonWrite, WritesEmptyListsInlineAndEscapesOnlyWhatJsonRequires) {
    Settings s;
    s.unidic_dir = "/tmp/a\tb\x01";
    s.script = ScriptDefaults{{}, Unnamed::narrator, Gaps{0.1, 0.2, 0.3}};
    const std::string pretty = settings_to_json_pretty(s);
    EXPECT_NE(pretty.find("\n    \"cast\": [],\n"), std::string::npos) << pretty;
    EXPECT_NE(pretty.find(R"("unidic_dir": "/tmp/a\tb\u0001")"), std::string::npos) << pretty;
    // Holds for this record because none of its values contains a space; one that did would keep
    // it in the compact form too.
    EXPECT_EQ(settings_to_json_compact(s).find_first_of(" \n"), std::string::npos);
}

// Pretty text goes back through the text reader and compact text through the value reader, so both
// pairs are covered.
TEST(SettingsJsonWrite, EitherWriterReadsBackAsTheSameRecord) {
    Settings quirky = full_record();
    // Numbers that are easily changed by printing: 0.1 + 0.2 is 0.30000000000000004 and needs 17
    // digits, 1e-7 is very small, 2 is whole, and a third has no exact form. The first character
    // of the name takes four bytes in UTF-8.
    quirky.script->cast.push_back(CastEntry{"𠮷野家", 12, VoiceQuery{0.1 + 0.2, 1e-7, 2, 1.0 / 3}});
    for (const Settings& record : {Settings::defaults(), full_record(), quirky}) {
        auto from_pretty = settings_from_json_text(settings_to_json_pretty(record));
        ASSERT_TRUE(from_pretty) << from_pretty.error();
        EXPECT_EQ(from_pretty.value(), record);
        // The compact text is parsed by the JSON library first, so its numbers must also survive
        // that parser unchanged.
        auto from_compact = settings_from_value(page_value(nlohmann::json::parse(settings_to_json_compact(record))));
        ASSERT_TRUE(from_compact) << from_compact.error();
        EXPECT_EQ(from_compact.value(), record);
    }
}

// The record has no place for unknown keys, so they are lost once it is written again. The
// dictionary given as a map comes out as a plain string.
TEST(SettingsJsonWrite, DropsSkippedKeysAndWritesPlainDictionary) {
    auto read = settings_from_json_text(with_urls(R"("dictionary": {"kindai_bungo": null}, "theme": "dark")"));
    ASSERT_TRUE(read);
    const std::string compact = settings_to_json_compact(read.value());
    EXPECT_EQ(compact.find("theme"), std::string::npos);
    EXPECT_NE(compact.find(R"("dictionary":"kindai_bungo")"), std::string::npos);
}
