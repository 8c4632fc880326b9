#include "openai.h"

#include "token.h"

namespace sorumika::openai {
namespace {
constexpr std::string_view kKeyPrefix = "sk-";
constexpr std::string_view kAnthropicPrefix = "sk-ant-";
}  // namespace

Result<std::string> normalize_key(std::string_view text) {
    auto key = normalize_token(text);
    if (!key) return key;
    // Anthropic keys begin with OpenAI's prefix too, so they are told apart first.
    if (key.value().starts_with(kAnthropicPrefix))
        return fail("これは Anthropic（Claude）の鍵の形です。OpenAI の鍵（" + std::string(kKeyPrefix) +
                    " で始まる）を入れてください");
    if (key.value().starts_with(kKeyPrefix)) return key;
    return fail("OpenAI の鍵は " + std::string(kKeyPrefix) +
                " で始まります。OpenAI のダッシュボードの API keys からコピーし直してください");
}

}  // namespace sorumika::openai
