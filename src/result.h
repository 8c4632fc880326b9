#pragma once
// A value or the error that says why there is none; Result<void> is a step that either worked
// or says why not. The error is a text unless the step names another type (the network
// commands' {kind, message}). Commands hand errors to the page unchanged, so the error is the
// whole of what the page learns.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorumika {

template <class E = std::string>
struct Failure {
    E error;
};

inline Failure<> fail(std::string text) {
    return Failure<>{std::move(text)};
}

// A failure of a structured error type.
template <class E>
requires(!std::is_convertible_v<E, std::string>) Failure<E> fail(E error) {
    return Failure<E>{std::move(error)};
}

template <class T, class E = std::string>
class Result {
  public:
    using value_type = T;
    using error_type = E;

    // Anything that converts to T, as `return std::nullopt;` does for an optional value.
    template <class U = T>
    requires(std::is_convertible_v<U&&, T> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
             !std::is_same_v<std::remove_cvref_t<U>, Failure<E>>) Result(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Failure<E> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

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

    const E& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, E> state_;
};

template <class E>
class Result<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    Result(Failure<E> failure) : error_(std::move(failure.error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    const E& error() const { return *error_; }

  private:
    std::optional<E> error_;
};

// The successful end of a step that has no value.
inline Result<void> done() {
    return {};
}

// Puts what a step gave into `out`, or hands back why it gave nothing: the step of filling one
// field of a record being built.
template <class T, class U, class E>
Result<void, E> store(T& out, Result<U, E> read) {
    if (!read) return Failure<E>{read.error()};
    out = std::move(read).value();
    return {};
}

}  // namespace sorumika
