/*
 * Checks a pasted secret and moves it between callers and the keyring. token::set runs
 * normalize_token before it touches the store, so a refused text leaves the earlier secret in
 * place. NamedKeychain only adds its fixed entry name to each call on the shared KeychainOps, and
 * store errors pass through to the caller.
 */
#include "token.h"

#include "text_units.h"

namespace sorumika {

NamedKeychain::NamedKeychain(std::string name, std::shared_ptr<shell::KeychainOps> ops)
    : name_(std::move(name)), ops_(std::move(ops)) {}

Result<std::optional<std::string>> NamedKeychain::get() const {
    return ops_->get(name_);
}

Result<void> NamedKeychain::set(const std::string& value) const {
    return ops_->set(name_, value);
}

Result<void> NamedKeychain::clear() const {
    return ops_->clear(name_);
}

Result<std::string> normalize_token(std::string_view text) {
    const std::string_view trimmed = text::trim_white_space(text);
    if (trimmed.empty()) return fail("鍵が空です");
    std::size_t outside = 0;
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < trimmed.size(); ++length) {
        const char32_t c = text::next_code_point(trimmed, pos);
        if (c < 0x21 || c > 0x7E) ++outside;
    }
    // All characters are scanned first so that the message can give the full count. This test
    // comes before the length test, so a text with both faults reports the characters.
    if (outside > 0)
        return fail("鍵に英数字と記号以外の文字（空白・絵文字など）が " + std::to_string(outside) +
                    " 文字入っています。コピーし直してください");
    if (length < 16 || length > 512)
        return fail("鍵の長さが " + std::to_string(length) + " 文字です（16〜512 文字のはず）。コピーし直してください");
    return std::string(trimmed);
}

namespace token {

Result<void> set(const SecretStore& store, std::string_view text) {
    auto normalized = normalize_token(text);
    if (!normalized) return fail(normalized.error());
    return store.set(normalized.value());
}

Result<bool> status(const SecretStore& store) {
    auto stored = store.get();
    if (!stored) return fail(stored.error());
    return stored.value().has_value() && !stored.value()->empty();
}

}  // namespace token
}  // namespace sorumika
