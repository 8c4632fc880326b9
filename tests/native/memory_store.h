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
    Result<void> set(const std::string& v) const override {
        if (failure) return sorumika::fail(*failure);
        value = v;
        return done();
    }
    Result<void> clear() const override {
        if (failure) return sorumika::fail(*failure);
        value.reset();
        return done();
    }
};

}  // namespace sorumika::testing
