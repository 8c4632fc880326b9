#pragma once
// TEMPORARY — delete at merge. Smallest stand-ins for pieces that other branches are writing
// (settings, secret stores, local analyzer check, browser opener, strict JSON reader), so that
// the command table and the test host build and run on this branch. Each declaration carries
// the name the real module uses; the real headers replace this one.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "command_result.h"
#include "settings.h"
#include "token.h"

namespace sorumika {

struct AppState;

// settings.h: Settings::load (a static member there), the IPC reader and the two commands.
Settings load_settings(const std::filesystem::path& path);
std::variant<Settings, std::string> settings_from_value(const nlohmann::json& value);
CommandResult settings_get(AppState& state);
CommandResult settings_set(AppState& state, Settings settings);

// token.h: the two stores and the six commands.
class KeychainStore : public SecretStore {};
class NamedKeychain : public SecretStore {
public:
    explicit NamedKeychain(std::string entry) : entry_(std::move(entry)) {}
private:
    std::string entry_;
};
CommandResult token_set(AppState& state, const std::string& token);
CommandResult token_clear(AppState& state);
CommandResult token_status(AppState& state);
CommandResult ai_key_set(AppState& state, const std::string& key);
CommandResult ai_key_clear(AppState& state);
CommandResult ai_key_status(AppState& state);

// local.h
std::optional<std::string> check_dicdir(const std::filesystem::path& folder);
CommandResult local_check(AppState& state);

// shell/opener.h
namespace shell {
std::optional<std::string> open_in_browser(const std::string& url);
}

// strict_json.h: nullopt for anything but one strict JSON value (no BOM, no key twice).
namespace strict_json {
std::optional<nlohmann::json> parse(std::string_view text);
}

}  // namespace sorumika
