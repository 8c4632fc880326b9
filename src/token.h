#pragma once
// PLACEHOLDER until the secret-store module lands.
#include <optional>
#include <string>
#include <variant>

namespace sorumika {

class SecretStore {
public:
    virtual ~SecretStore() = default;
};

}  // namespace sorumika
