#pragma once
// One row of the command table, typed: the row names its body and its page arguments with
// their types, so an argument handed to the wrong parameter, or one of the wrong type, does not
// compile. The arguments are read in row order; the first that is missing or does not read
// ends the request with the shell's text for it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "command_result.h"
#include "json_read.h"
#include "result.h"
#include "strict_json.h"

namespace sorumika::command_row {

using strict_json::Node;

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// How a page argument of type T reads; a type without a reader here names its own with
// `record`.
template <class T>
Result<T> read_value(const Node& v);
template <>
inline Result<std::string> read_value<std::string>(const Node& v) {
    return json_read::string(v);
}
template <>
inline Result<std::optional<std::string>> read_value<std::optional<std::string>>(const Node& v) {
    if (v.kind == strict_json::Kind::null) return std::optional<std::string>();
    auto text = json_read::string(v);
    if (!text) return fail(text.error());
    return std::optional<std::string>(std::move(text).value());
}
template <>
inline Result<std::vector<std::string>> read_value<std::vector<std::string>>(const Node& v) {
    return json_read::list(v, json_read::string);
}

// One page argument: its key, its type and its reader, whose error text is the reader's
// message. An optional type may be left out (a missing key reads as null).
template <class T>
struct Arg {
    using type = T;
    const char* key;
    Result<T> (*read)(const Node&);
};

template <class T>
Arg<T> arg(const char* key) {
    return {key, read_value<T>};
}

// An argument read by a module's own reader, which answers a Result.
template <auto Reader>
auto record(const char* key) {
    using T = typename std::decay_t<decltype(Reader(std::declval<const Node&>()))>::value_type;
    return Arg<T>{key, [](const Node& v) -> Result<T> { return Reader(v); }};
}

// A row's body bound to its arguments: the keys it reads, in row order, and the call that reads
// them from the request's argument object and runs the body with `Env` (what the body may take
// besides its page arguments).
template <class Env>
struct Bound {
    std::vector<const char*> keys;
    std::function<CommandResult(Env& env, const Node& args)> call;
};

// The texts for an argument that is absent or does not read.
inline std::string missing_key_text(const char* command, const char* key) {
    return "command " + std::string(command) + " missing required key " + key;
}
inline std::string invalid_arg_text(const char* command, const char* key, const char* message) {
    return "invalid args `" + std::string(key) + "` for command `" + command + "`: " + message;
}

namespace detail {

// Reads one argument into `out`; false with `refused` set when it is absent or does not read.
template <class T>
bool read_one(const char* command, const Arg<T>& arg, const Node& object, std::optional<T>& out, std::string& refused) {
    static const Node null_value;
    const Node* value = &null_value;
    if (const Node* found = strict_json::member(object, arg.key)) value = found;
    if (value == &null_value && !is_optional<T>::value) {
        refused = missing_key_text(command, arg.key);
        return false;
    }
    auto read = arg.read(*value);
    if (!read) {
        refused = invalid_arg_text(command, arg.key, read.error().c_str());
        return false;
    }
    out.emplace(std::move(read).value());
    return true;
}

// The body's first parameter names what it takes from the environment: nothing, the whole of
// it, or one of the parts `env_parts(env)` lists (found beside `Env`). Its Result becomes the
// page's answer.
template <auto Body, class Env, class... A>
CommandResult invoke(Env& env, A&&... args) {
    if constexpr (std::is_invocable_v<decltype(Body), A...>) {
        return CommandResult::from(std::invoke(Body, std::forward<A>(args)...));
    } else if constexpr (std::is_invocable_v<decltype(Body), Env&, A...>) {
        return CommandResult::from(std::invoke(Body, env, std::forward<A>(args)...));
    } else {
        return std::apply(
            [&](auto&... part) {
                std::optional<CommandResult> result;
                const auto try_part = [&](auto& p) {
                    if constexpr (std::is_invocable_v<decltype(Body), decltype(p), A...>)
                        if (!result) result = CommandResult::from(std::invoke(Body, p, std::forward<A>(args)...));
                };
                static_assert((std::is_invocable_v<decltype(Body), decltype(part), A...> || ...),
                              "the body does not take these arguments");
                (try_part(part), ...);
                return std::move(*result);
            },
            env_parts(env));
    }
}

}  // namespace detail

template <auto Body, class Env, class... T>
Bound<Env> bind(const char* command, Arg<T>... args) {
    return Bound<Env>{
        {args.key...}, [command, args = std::make_tuple(args...)](Env& env, const Node& object) -> CommandResult {
            std::tuple<std::optional<T>...> values;
            std::string refused;
            const bool all_read = std::apply(
                [&](auto&... value) {
                    return std::apply(
                        [&](const auto&... arg) {
                            return (detail::read_one(command, arg, object, value, refused) && ...);
                        },
                        args);
                },
                values);
            if (!all_read) return CommandResult::error(refused);
            return std::apply([&](auto&... value) { return detail::invoke<Body>(env, std::move(*value)...); }, values);
        }};
}

}  // namespace sorumika::command_row
