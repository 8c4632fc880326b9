#pragma once
// INTERIM on the relay branch: the secret-store interface as the relay and the account
// commands use it, until the secret-store module lands (its header replaces this one).
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorumika {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The stored text (nullopt when there is none), or the error text "keychain: ...".
    virtual std::variant<std::optional<std::string>, std::string> get() = 0;
    // nullopt on success, else the error text.
    virtual std::optional<std::string> set(const std::string& value) = 0;
    virtual std::optional<std::string> clear() = 0;
};

// The trimmed token, or the error text.
struct NormalizedToken {
    std::optional<std::string> token;
    std::string error;
};
NormalizedToken normalize_token(std::string_view pasted);

}  // namespace sorumika
