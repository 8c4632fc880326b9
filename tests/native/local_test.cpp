// The analyzer paths and the readiness check, against Debian's own MeCab and UniDic.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "local.h"
#include "step_failure.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {

// Tests the settings that lead to the analyzer at three levels: the dictionary folder by itself,
// the two paths read from the state, and the whole readiness check as the JSON a command answers
// with. The fixture gives each test its own temporary folder and its own state, so a settings lock
// poisoned in one test can't reach another. Inside a test the poisoning comes last, after the
// cases that need readable settings.
const fs::path kDebianMecab = "/usr/bin/mecab";
const fs::path kDebianUnidic = "/var/lib/mecab/dic/unidic";

// The quotes and escapes are part of the expected answer, since CommandResult holds a message as a
// JSON string.
std::string error_json(const char* text) {
    return nlohmann::json(text).dump();
}

class LocalAnalyzer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(kDebianMecab)) << "the Debian package mecab is needed";
        ASSERT_TRUE(fs::is_directory(kDebianUnidic)) << "the Debian package unidic-mecab is needed";
        fs::create_directories(dir / "empty");
    }

    // Replaces the settings as a whole, so nothing from an earlier case stays behind. Without a
    // folder, unidic_dir keeps the default of Settings, which counts as no folder set.
    void use(const fs::path& mecab, std::optional<fs::path> unidic) {
        Settings settings;
        settings.mecab_path = mecab.string();
        if (unidic) settings.unidic_dir = unidic->string();
        state.settings.replace(settings);
    }

    const TempFolder temp{"local"};
    // Must stay below temp: members are initialised in the order they are declared, and this one
    // copies temp.path.
    const fs::path dir = temp.path;
    AppState state;
};

}  // namespace

TEST_F(LocalAnalyzer, CheckDicdirWantsAFileNamedDicrc) {
    // Debian's dicrc is a symbolic link into /usr/share.
    ASSERT_TRUE(fs::is_symlink(kDebianUnidic / "dicrc"));
    EXPECT_EQ(failure_of(check_dicdir(kDebianUnidic)), std::nullopt);

    fs::create_directories(dir / "linked");
    fs::create_symlink(kDebianUnidic / "dicrc", dir / "linked" / "dicrc");
    EXPECT_EQ(failure_of(check_dicdir(dir / "linked")), std::nullopt);

    // The name alone is not enough. A link that leads nowhere and a folder called dicrc get the
    // same message as a folder that is empty or doesn't exist.
    fs::create_directories(dir / "dangling");
    fs::create_symlink(dir / "nowhere", dir / "dangling" / "dicrc");
    fs::create_directories(dir / "folder-named-dicrc" / "dicrc");
    for (const fs::path& folder : {dir / "empty", dir / "dangling", dir / "folder-named-dicrc", dir / "missing"})
        EXPECT_EQ(failure_of(check_dicdir(folder)), std::optional<std::string>(kNoDicrcText)) << folder;
}

TEST_F(LocalAnalyzer, LocalPathsNeedsAFolderButNotAnExistingProgram) {
    EXPECT_EQ(local_paths(state).error(), kNoDictionaryFolderText);  // the defaults have none

    // Neither path would work here, as the program doesn't exist and the folder has no dicrc, but
    // local_paths still hands both back unchanged.
    use(dir / "no" / "mecab", dir / "empty");
    auto paths = local_paths(state);
    ASSERT_TRUE(paths);
    EXPECT_EQ(paths->mecab_path, (dir / "no" / "mecab").string());
    EXPECT_EQ(paths->unidic_dir, (dir / "empty").string());

    state.settings.poison_for_test();
    EXPECT_EQ(local_paths(state).error(), kPoisonedLockText);
}

TEST_F(LocalAnalyzer, LocalCheckReportsTheFirstThingMissing) {
    struct Case {
        const char* name;
        fs::path mecab;
        std::optional<fs::path> unidic;
        std::string answer;
    };
    // The fifth case has both faults and expects the message about the program, which fixes the
    // order: program first, then dicrc.
    const Case cases[] = {
        {"Debian's MeCab and UniDic", kDebianMecab, kDebianUnidic, "null"},
        {"no folder set", kDebianMecab, std::nullopt, error_json(kNoDictionaryFolderText)},
        {"program missing", dir / "bin" / "mecab", kDebianUnidic, error_json(kMecabMissingText)},
        {"program is a folder", dir / "empty", kDebianUnidic, error_json(kMecabMissingText)},
        {"program missing and folder without dicrc", dir / "bin" / "mecab", dir / "empty",
         error_json(kMecabMissingText)},
        {"folder without dicrc", kDebianMecab, dir / "empty", error_json(kNoDicrcText)},
    };
    for (const auto& c : cases) {
        use(c.mecab, c.unidic);
        const auto answer = CommandResult::from(local_check(state));
        EXPECT_EQ(answer.json, c.answer) << c.name;
        // Success is the bare word null; a message would stand in quotes, so the two can't be
        // confused.
        EXPECT_EQ(answer.ok, c.answer == "null") << c.name;
    }
    state.settings.poison_for_test();
    EXPECT_EQ(CommandResult::from(local_check(state)).json, error_json(kPoisonedLockText));
}
