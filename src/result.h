#pragma once
// A value or the error text that says why there is none; Result<void> is a step that either
// worked or says why not. Commands hand such texts to the page unchanged, so the text is the
// whole error.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sorumika {

struct Failure {
    std::string text;
};

inline Failure fail(std::string text) {
    return Failure{std::move(text)};
}

template <class T>
class Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    // Non-const forms, so `std::move(*result)` moves the value instead of copying it.
    T& operator*() & { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    const T* operator->() const { return &value(); }

    const std::string& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, std::string> state_;
};

template <>
class Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.text)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const std::string& error() const { return *error_; }

  private:
    std::optional<std::string> error_;
};

// The successful end of a step that has no value.
inline Result<void> done() {
    return {};
}

}  // namespace sorumika
