#pragma once
// A secret store held in memory for the native tests, with a switch that makes it fail.
#include <optional>
#include <string>

#include "token.h"

namespace sorumika::testing {

class MemoryStore : public SecretStore {
public:
    std::optional<std::string> value;
    std::optional<std::string> failure;  // every call fails with this text when set

    std::variant<std::optional<std::string>, std::string> get() override {
        if (failure) return *failure;
        return value;
    }
    std::optional<std::string> set(const std::string& v) override {
        if (failure) return failure;
        value = v;
        return std::nullopt;
    }
    std::optional<std::string> clear() override {
        if (failure) return failure;
        value.reset();
        return std::nullopt;
    }
};

}  // namespace sorumika::testing
