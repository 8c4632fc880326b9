/*
 * Checks how a settings record moves between its file, the memory of an AppState and the answers
 * of the two settings commands. The SettingsFile tests call load and save directly on a path in a
 * temporary folder. SettingsCommands builds on that fixture: it points a state at the same path
 * and seeds its memory, so a test can compare answer, file and memory after one call. Expected
 * file text comes from the pretty writer, so the layout itself is pinned elsewhere. Taken
 * together, the command tests fix an order for a set: judge the record, write the file, then
 * replace the record in memory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "app_state.h"
#include "file_bytes.h"
#include "settings_commands.h"
#include "settings_json.h"
#include "step_failure.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {

// Comparing the whole set of names, in no particular order, also catches a temporary file or a
// kept copy that a test did not expect.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Builds a script in JSON whose cast has the given number of entries, named from N0 up. With 2 the
// cast is `[{"name": "N0"},{"name": "N1"}]`: the comma goes before every entry but the first. The
// gaps are in their positional form.
std::string cast_of(int entries) {
    std::string cast;
    for (int i = 0; i < entries; ++i) cast += std::string(i ? "," : "") + R"({"name": "N)" + std::to_string(i) + "\"}";
    return R"({"cast": [)" + cast + R"(], "gaps": [0.1, 0.2, 0.3]})";
}

// `temp` has to stay declared before `dir`, whose initializer reads it. SetUp only works out the
// path: no settings.json exists until a test writes one.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override { file = dir / "settings.json"; }
    const TempFolder temp{"settings"};
    const fs::path dir = temp.path;
    fs::path file;
};

// Differs from the defaults in both URLs, the dictionary and unidic_dir, so a load that fell back
// cannot be mistaken for one that read the file. mecab_path and script keep their defaults.
Settings custom() {
    Settings s;
    s.api_url = "https://api.example.com";
    s.voicevox_url = "http://127.0.0.1:50099";
    s.dictionary = Dictionary::kindai_bungo;
    s.unidic_dir = "/var/lib/mecab/dic/unidic";
    return s;
}

// The same record as custom(), as bare members without braces, so that a case can append further
// members or leave the object open. The two have to change together.
const std::string kCustomFields = R"("api_url": "https://api.example.com", "voicevox_url": "http://127.0.0.1:50099",
  "dictionary": "kindai_bungo", "unidic_dir": "/var/lib/mecab/dic/unidic")";

}  // namespace

// Load only reads: whatever it makes of the bytes, they stay as they were and no copy appears
// beside them.
TEST_F(SettingsFile, EveryLoadFallbackGivesItsRecordAndLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<Settings()> expected;
    };
    // A fault of form or a refused URL costs the whole record, even where the other members are
    // good. A well-formed script over its limits costs the script alone: 65 cast entries give
    // custom() without a script, while 64 are kept. The "key twice" row repeats the dictionary
    // already present in kCustomFields.
    const std::vector<Case> cases = {
        {"not JSON", "hello", Settings::defaults},
        {"empty object", "{}", Settings::defaults},
        {"empty file", "", Settings::defaults},
        {"byte-order mark", "\xEF\xBB\xBF{" + kCustomFields + "}", Settings::defaults},
        {"not UTF-8", "{" + kCustomFields + ", \"mecab_path\": \"/usr/bin/\xff/mecab\"}", Settings::defaults},
        {"key twice", "{" + kCustomFields + ", \"dictionary\": \"modern\"}", Settings::defaults},
        {"cut short", "{" + kCustomFields, Settings::defaults},
        {"invalid value, valid script",
         R"({"api_url": "https://api.example.com/v1", "voicevox_url": "http://127.0.0.1:50099", "script": )" +
             cast_of(1) + "}",
         Settings::defaults},
        {"script of the wrong shape",
         "{" + kCustomFields + R"(, "script": {"cast": [{"name": "A", "speaker": 3.0}], "gaps": [0, 0, 0]}})",
         Settings::defaults},
        {"script a string", "{" + kCustomFields + R"(, "script": "none"})", Settings::defaults},
        {"script over its limits", "{" + kCustomFields + R"(, "script": )" + cast_of(65) + "}", custom},
        {"usable whole", "{" + kCustomFields + R"(, "script": )" + cast_of(64) + "}",
         [] {
             // The largest cast that is accepted, N0 to N63, each with neither speaker nor voice
             // values.
             Settings s = custom();
             s.script = ScriptDefaults{};
             for (int i = 0; i < 64; ++i) s.script->cast.push_back(CastEntry{"N" + std::to_string(i), {}, {}});
             s.script->gaps = Gaps{0.1, 0.2, 0.3};
             return s;
         }},
        {"URL with a slash and padded paths",
         R"({"api_url": "https://API.example.com/", "voicevox_url": "http://127.0.0.1:50099/",
             "dictionary": "kindai_bungo", "mecab_path": " /usr/bin/mecab ", "unidic_dir": " /var/lib/mecab/dic/unidic"})",
         custom},
    };
    for (const auto& c : cases) {
        write_bytes(file, c.bytes);
        EXPECT_EQ(Settings::load(file), c.expected()) << c.name;
        EXPECT_EQ(read_bytes(file), c.bytes) << c.name;
        EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.json"}) << c.name;
    }
}

TEST_F(SettingsFile, AMissingOrUnreadableFileGivesTheDefaults) {
    EXPECT_EQ(Settings::load(dir / "absent" / "settings.json"), Settings::defaults());
    EXPECT_FALSE(fs::exists(dir / "absent"));

    fs::create_directory(file);  // a folder where the file should be cannot be read
    EXPECT_EQ(Settings::load(file), Settings::defaults());
    EXPECT_TRUE(fs::is_directory(file));

    // The file now holds a usable record that is not the default one, so getting the defaults
    // shows that the read failed.
    if (::geteuid() != 0) {  // permissions do not stop root
        fs::remove(file);
        write_bytes(file, "{" + kCustomFields + "}");
        fs::permissions(file, fs::perms::none);
        EXPECT_EQ(Settings::load(file), Settings::defaults());
    }
}

// Two levels of folders are missing here. The listing afterwards shows that no temporary file
// stays behind.
TEST_F(SettingsFile, SaveCreatesTheFolderAndWritesThePrettyForm) {
    const fs::path nested = dir / "config" / "app.sorumika.desktop" / "settings.json";
    ASSERT_EQ(failure_of(custom().save(nested)), std::nullopt);
    EXPECT_EQ(read_bytes(nested), settings_to_json_pretty(custom()));
    EXPECT_EQ(names_in(nested.parent_path()), std::set<std::string>{"settings.json"});
    EXPECT_EQ(Settings::load(nested), custom());
}

// Before save replaces a file that load could not take whole, it keeps the old bytes under the
// first free name: `.broken`, then `.broken.1`.
TEST_F(SettingsFile, SaveKeepsAnUnusableFileAsideAndNeverOverwritesAnEarlierCopy) {
    write_bytes(file, "not json");
    ASSERT_EQ(failure_of(custom().save(file)), std::nullopt);
    EXPECT_EQ(read_bytes(dir / "settings.json.broken"), "not json");

    // A usable file is simply replaced.
    ASSERT_EQ(failure_of(Settings::defaults().save(file)), std::nullopt);
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"settings.json", "settings.json.broken"}));

    // A file that lost only its script is kept as well, next to the first copy.
    const std::string over_limits = "{" + kCustomFields + R"(, "script": )" + cast_of(65) + "}";
    // This file would load as custom(), yet its 65 cast entries would be lost by a plain
    // overwrite, so it counts as unusable too.
    write_bytes(file, over_limits);
    ASSERT_EQ(failure_of(custom().save(file)), std::nullopt);
    EXPECT_EQ(read_bytes(dir / "settings.json.broken"), "not json");
    EXPECT_EQ(read_bytes(dir / "settings.json.broken.1"), over_limits);
    EXPECT_EQ(read_bytes(file), settings_to_json_pretty(custom()));
}

TEST_F(SettingsFile, SaveReportsTheSystemErrorWhenTheFolderCannotBeMade) {
    // A regular file stands where a folder is needed, so making the folder fails whatever the
    // user's permissions, root included.
    write_bytes(dir / "blocker", "");
    const auto saved = custom().save(dir / "blocker" / "settings.json");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Not a directory (os error 20)");
}

// The base SetUp must run first, as it sets `file`. The record is placed in memory only, with
// nothing on disk yet.
class SettingsCommands : public SettingsFile {
  protected:
    void SetUp() override {
        SettingsFile::SetUp();
        state.settings_path = file;
        state.settings.replace(custom());
    }
    AppState state;
};

TEST_F(SettingsCommands, GetAnswersTheCompactRecord) {
    const auto answer = CommandResult::from(settings_get(state));
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, settings_to_json_compact(custom()));
}

// The slash after the host goes and a blank unidic_dir becomes an absent one. Answer, file and
// memory all hold this normalized record, not the one sent.
TEST_F(SettingsCommands, SetStoresTheNormalizedRecordInFileAndMemory) {
    Settings sent = custom();
    sent.api_url = "https://api.example.com/";
    sent.unidic_dir = "   ";
    Settings stored = custom();
    stored.unidic_dir.reset();

    const auto answer = CommandResult::from(settings_set(state, sent));
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, settings_to_json_compact(stored));
    EXPECT_EQ(read_bytes(file), settings_to_json_pretty(stored));
    EXPECT_EQ(CommandResult::from(settings_get(state)).json, settings_to_json_compact(stored));
}

// The record equals the one in memory, and the file differs in layout alone, so the pretty form
// can only come from a real write.
TEST_F(SettingsCommands, SetRewritesTheFileEvenForAnEqualRecord) {
    write_bytes(file, settings_to_json_compact(custom()));
    EXPECT_TRUE(CommandResult::from(settings_set(state, custom())).ok);
    EXPECT_EQ(read_bytes(file), settings_to_json_pretty(custom()));
}

// The file on disk is itself unusable, so a save would have made a `.broken` copy. Its absence
// shows that the refusal comes before any write.
TEST_F(SettingsCommands, RefusedRecordsChangeNothing) {
    write_bytes(file, "{\"hand\": \"edited\"}");
    struct Case {
        const char* name;
        std::function<void(Settings&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"api_url with a path", [](Settings& s) { s.api_url = "https://api.example.com/v1"; },
         "api_url: give only scheme, host and port (no path or query)"},
        {"only the script is bad",
         [](Settings& s) {
             // The middle gap of 6 is over the limit of 5 seconds, while everything else in the
             // record is valid.
             s.script = ScriptDefaults{{}, Unnamed::narrator, Gaps{0, 6, 0}};
         },
         "script: gaps are 0 to 5 seconds"},
    };
    for (const auto& c : cases) {
        Settings sent = custom();
        c.change(sent);
        const auto answer = CommandResult::from(settings_set(state, sent));
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.json, nlohmann::json(c.message).dump()) << c.name;
        EXPECT_EQ(read_bytes(file), "{\"hand\": \"edited\"}") << c.name;
        EXPECT_EQ(names_in(dir), std::set<std::string>{"settings.json"}) << c.name;
        EXPECT_EQ(CommandResult::from(settings_get(state)).json, settings_to_json_compact(custom())) << c.name;
    }
}

// Memory takes the new record only after the file is written, so a failed write leaves the two in
// step.
TEST_F(SettingsCommands, AFailedWriteKeepsThePreviousRecord) {
    write_bytes(dir / "blocker", "");
    state.settings_path = dir / "blocker" / "settings.json";
    Settings sent = custom();
    sent.voicevox_url = "http://127.0.0.1:1";
    const auto answer = CommandResult::from(settings_set(state, sent));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, "\"Not a directory (os error 20)\"");
    EXPECT_EQ(CommandResult::from(settings_get(state)).json, settings_to_json_compact(custom()));
}

// The file is written before the lock is found poisoned: the command answers with an error
// although the new record is already on disk.
TEST_F(SettingsCommands, APoisonedLockIsReportedAndTheFileIsStillWritten) {
    state.settings.poison_for_test();
    const std::string poisoned = "\"poisoned lock: another task failed inside\"";
    EXPECT_EQ(CommandResult::from(settings_get(state)).json, poisoned);
    EXPECT_FALSE(CommandResult::from(settings_get(state)).ok);

    const auto answer = CommandResult::from(settings_set(state, Settings::defaults()));
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, poisoned);
    EXPECT_EQ(read_bytes(file), settings_to_json_pretty(Settings::defaults()));
}
