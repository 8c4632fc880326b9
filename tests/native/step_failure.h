#pragma once
// A step's outcome in a form EXPECT_EQ can compare and print: nullopt when it worked, else its
// error text.
#include <optional>
#include <string>

#include "result.h"

namespace sorumika {

inline std::optional<std::string> failure_of(const Result<void>& step) {
    if (step) return std::nullopt;
    return step.error();
}

}  // namespace sorumika
