#pragma once
// The bodies of the six secret commands. None of them ever answers a stored secret.
#include <string>

#include "app_state.h"
#include "result.h"

namespace sorumika {

Result<void> token_set(AppState& state, const std::string& token);
Result<void> token_clear(AppState& state);
Result<bool> token_status(AppState& state);
Result<void> ai_key_set(AppState& state, const std::string& key);
Result<void> ai_key_clear(AppState& state);
Result<bool> ai_key_status(AppState& state);

}  // namespace sorumika
