/*
 * Connects the secret commands to the two stores held in AppState. Both kinds share token::status,
 * but the AI key is checked by openai::normalize_key instead of normalize_token. That check comes
 * first, so a refused key never reaches the store.
 */
#include "token_commands.h"

#include "openai.h"
#include "token.h"

namespace sorumika {

Result<void> token_set(AppState& state, const std::string& token) {
    return token::set(*state.token_store, token);
}

Result<void> token_clear(AppState& state) {
    return state.token_store->clear();
}

Result<bool> token_status(AppState& state) {
    return token::status(*state.token_store);
}

Result<void> ai_key_set(AppState& state, const std::string& key) {
    auto normalized = openai::normalize_key(key);
    if (!normalized) return fail(normalized.error());
    return state.ai_key_store->set(normalized.value());
}

Result<void> ai_key_clear(AppState& state) {
    return state.ai_key_store->clear();
}

Result<bool> ai_key_status(AppState& state) {
    return token::status(*state.ai_key_store);
}

}  // namespace sorumika
