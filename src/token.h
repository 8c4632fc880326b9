#pragma once
// The two secrets the program keeps in the desktop keyring: the reading service's API token and
// the user's own OpenAI key. The page only learns whether one is stored, never its value.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"
#include "shell/keyring.h"

namespace sorumika {

inline constexpr const char* kTokenEntry = "SORUMIKA_API_TOKEN";
inline constexpr const char* kAiKeyEntry = "OPENAI_API_KEY";

class SecretStore {
  public:
    virtual ~SecretStore() = default;
    // The stored secret, nullopt when none is stored, or the error text.
    virtual Result<std::optional<std::string>> get() const = 0;
    // Stores the value, replacing any earlier one.
    virtual Result<void> set(const std::string& value) const = 0;
    // Deletes the secret; one that is not there counts as cleared.
    virtual Result<void> clear() const = 0;
};

// A keyring entry under a fixed name; nothing is cached between calls.
class NamedKeychain : public SecretStore {
  public:
    NamedKeychain(std::string name, std::shared_ptr<shell::KeychainOps> ops);
    Result<std::optional<std::string>> get() const override;
    Result<void> set(const std::string& value) const override;
    Result<void> clear() const override;

  private:
    std::string name_;
    std::shared_ptr<shell::KeychainOps> ops_;
};

// The service API token.
class KeychainStore : public NamedKeychain {
  public:
    explicit KeychainStore(std::shared_ptr<shell::KeychainOps> ops) : NamedKeychain(kTokenEntry, std::move(ops)) {}
};

// The one rule for the form of a pasted or issued secret: trimmed, 16 to 512 characters from
// U+0021 to U+007E. The error texts are the user's.
Result<std::string> normalize_token(std::string_view text);

namespace token {

// Normalizes and stores; a refused text stores nothing.
Result<void> set(const SecretStore& store, std::string_view text);

// Whether a secret is stored; an empty stored value counts as none.
Result<bool> status(const SecretStore& store);

}  // namespace token
}  // namespace sorumika
