#pragma once
// A secret store held in memory for the native tests, with a switch that makes it fail.
#include <optional>
#include <string>

#include "token.h"

namespace sorumika::testing {

class MemoryStore : public SecretStore {
public:
    mutable std::optional<std::string> value;
    std::optional<std::string> failure;  // every call fails with this text when set
    mutable int reads = 0;

    Result<std::optional<std::string>> get() const override {
        ++reads;
        if (failure) return sorumika::fail(*failure);
        return value;
    }
    std::optional<std::string> set(const std::string& v) const override {
        if (failure) return failure;
        value = v;
        return std::nullopt;
    }
    std::optional<std::string> clear() const override {
        if (failure) return failure;
        value.reset();
        return std::nullopt;
    }
};

}  // namespace sorumika::testing
