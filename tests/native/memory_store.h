#pragma once
// A secret store and a keyring held in memory for the native tests, each with a switch that
// makes it fail.
#include <map>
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

// A keyring in memory that can also be told to fail.
class MemoryKeychain : public shell::KeychainOps {
  public:
    Result<std::optional<std::string>> get(const std::string& name) override {
        if (failure) return sorumika::fail(*failure);
        auto it = items.find(name);
        if (it == items.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }
    Result<void> set(const std::string& name, const std::string& value) override {
        if (failure) return sorumika::fail(*failure);
        items[name] = value;
        return done();
    }
    Result<void> clear(const std::string& name) override {
        if (failure) return sorumika::fail(*failure);
        items.erase(name);
        return done();
    }
    std::map<std::string, std::string> items;
    std::optional<std::string> failure;
};

}  // namespace sorumika::testing
