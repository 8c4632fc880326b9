#include "app_state.h"

#include "leftover_files.h"
#include "token.h"

namespace sorumika {

std::unique_ptr<AppState> make_app_state(const std::filesystem::path& config_dir, Peers peers, Platform platform) {
    // Saves cut short by an earlier run that was ended mid-write leave their temporary files;
    // one copy runs per configuration folder, so none of them is being written now.
    remove_leftover_files(config_dir, is_config_temp_name, std::chrono::seconds(0));
    auto state = std::make_unique<AppState>();
    state->settings_path = config_dir / "settings.json";
    state->http_client = std::make_shared<HttpClient>();
    state->ai_key_store = std::make_unique<NamedKeychain>(kAiKeyEntry, platform.keyring);
    state->settings.replace(Settings::load(state->settings_path));
    state->userdict_path = config_dir / "user-dict.json";
    state->misreads_path = config_dir / "misreadings.json";
    state->costs_path = config_dir / "costs.json";
    state->token_store = std::make_unique<KeychainStore>(std::move(platform.keyring));
    state->opener = std::move(platform.opener);
    state->peers = std::move(peers);
    return state;
}

}  // namespace sorumika
