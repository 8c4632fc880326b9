#include "token_commands.h"

#include "openai.h"
#include "token.h"

namespace sorumika {
namespace {

CommandResult null_or_error(const Result<void>& step) {
    return step ? CommandResult::null() : CommandResult::error(step.error());
}

CommandResult status_of(const SecretStore& store) {
    auto stored = token::status(store);
    if (!stored) return CommandResult::error(stored.error());
    return CommandResult::value(stored.value());
}

}  // namespace

CommandResult token_set(AppState& state, const std::string& token) {
    return null_or_error(token::set(*state.token_store, token));
}

CommandResult token_clear(AppState& state) {
    return null_or_error(state.token_store->clear());
}

CommandResult token_status(AppState& state) {
    return status_of(*state.token_store);
}

CommandResult ai_key_set(AppState& state, const std::string& key) {
    auto normalized = openai::normalize_key(key);
    if (!normalized) return CommandResult::error(normalized.error());
    return null_or_error(state.ai_key_store->set(normalized.value()));
}

CommandResult ai_key_clear(AppState& state) {
    return null_or_error(state.ai_key_store->clear());
}

CommandResult ai_key_status(AppState& state) {
    return status_of(*state.ai_key_store);
}

}  // namespace sorumika
