#pragma once
// A browser opener for the native tests: it records every URL it is handed, and fails with a
// set text instead of opening when told to.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/opener.h"

namespace sorumika::testing {

class RecordingOpener : public shell::Opener {
  public:
    Result<void> open(const std::string& url) override {
        std::lock_guard lock(mutex_);
        urls_.push_back(url);
        if (failure) return fail(*failure);
        return done();
    }

    std::vector<std::string> urls() const {
        std::lock_guard lock(mutex_);
        return urls_;
    }

    std::optional<std::string> failure;

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> urls_;
};

}  // namespace sorumika::testing
