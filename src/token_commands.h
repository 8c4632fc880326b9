#pragma once
// The bodies of the six secret commands. None of them ever answers a stored secret.
#include <string>

#include "app_state.h"
#include "command_result.h"

namespace sorumika {

CommandResult token_set(AppState& state, const std::string& token);
CommandResult token_clear(AppState& state);
CommandResult token_status(AppState& state);
CommandResult ai_key_set(AppState& state, const std::string& key);
CommandResult ai_key_clear(AppState& state);
CommandResult ai_key_status(AppState& state);

}  // namespace sorumika
