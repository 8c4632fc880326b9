#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app_state.h"
#include "memory_store.h"
#include "recording_opener.h"
#include "shell/config_dir.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using namespace sorumika;

namespace {
// Builds a new pair on each call, so states share neither keys nor recorded addresses.
Platform in_memory() {
    return {std::make_shared<sorumika::testing::MemoryKeychain>(),
            std::make_unique<sorumika::testing::RecordingOpener>()};
}

}  // namespace

TEST(AppState, FirstStartCreatesNothingAndHoldsTheDefaults) {
    const TempFolder dir("state");
    // The test does not create this folder, so its absence at the end shows that starting up only
    // works out the paths.
    const fs::path config = dir.path / "app.sorumika.desktop";
    Peers peers;
    peers.time_scale = 0.5;
    auto state = make_app_state(config, peers, in_memory());
    EXPECT_EQ(state->settings_path, config / "settings.json");
    EXPECT_EQ(state->userdict_path, config / "user-dict.json");
    EXPECT_EQ(state->misreads_path, config / "misreadings.json");
    EXPECT_EQ(state->costs_path, config / "costs.json");
    ASSERT_TRUE(state->http_client && state->token_store && state->ai_key_store && state->opener);
    auto settings = state->settings.copy();
    ASSERT_TRUE(settings.has_value());
    EXPECT_EQ(settings->voicevox_url, "http://127.0.0.1:50021");
    EXPECT_FALSE(settings->unidic_dir.has_value());
    auto chapter_dir = state->chapter_dir.copy();
    ASSERT_TRUE(chapter_dir.has_value());  // the lock starts unpoisoned
    EXPECT_FALSE(chapter_dir->has_value());
    EXPECT_EQ(state->peers.time_scale, 0.5);
    EXPECT_FALSE(fs::exists(config));
}

TEST(AppState, AnUnreadableSettingsFileGivesTheDefaultsAndStaysAsItWas) {
    const TempFolder dir("state");
    fs::create_directories(dir.path);
    // JSON cut off after a key. The temporary stream closes at the end of the statement, so the
    // bytes are on disk before the state is made.
    std::ofstream(dir.path / "settings.json") << "{\"api_url\": ";
    auto state = make_app_state(dir.path, {}, in_memory());
    EXPECT_EQ(state->settings.copy()->voicevox_url, "http://127.0.0.1:50021");
    std::ifstream in(dir.path / "settings.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "{\"api_url\": ");
}

// The variable replaces any value from the environment and stays set for the rest of the process.
TEST(ConfigDir, IsTheApplicationFolderInsideTheUserConfigFolder) {
    ::setenv("XDG_CONFIG_HOME", "/tmp/sorumika-xdg-config", 1);
    EXPECT_EQ(shell::config_dir(), fs::path("/tmp/sorumika-xdg-config/app.sorumika.desktop"));
}
