#pragma once
// The user's own OpenAI key: its form check before it is stored.
#include <string>
#include <string_view>

#include "result.h"

namespace sorumika::openai {

// Applies the secret rule of the stores, then requires an OpenAI secret key's prefix; a key in
// the form of an Anthropic key gets its own message. Answers the key to store.
Result<std::string> normalize_key(std::string_view text);

}  // namespace sorumika::openai
