#pragma once
// The one reader of JSON from outside: the files of the configuration folder, the peers'
// answers and the page's messages. Beyond RFC 8259 it refuses
// what a stock parser lets through silently: a byte-order mark, bytes that are not UTF-8, a key
// that stands twice in one object, nesting 128 deep, and numbers too large for a double. It keeps
// every number exactly as written, so that a reader can tell 3 from 3.0, 1e2 or -0, and it keeps
// object members in the order of the text. Errors name the line and column of the fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input_limits.h"
#include "result.h"

namespace sorumika {
class IncomingBytes;
}

namespace sorumika::strict_json {

// `bytes` never comes out of a text: the window's byte road puts raw bytes in an argument's
// place after parsing its call.
enum class Kind { null, boolean, number, string, array, object, bytes };

// Where a value starts in its text, counted from 1 (characters, not bytes). Zero for values
// that did not come from a text.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
};

struct Node {
    Kind kind = Kind::null;
    bool boolean = false;
    std::string text;  // a string's value, or a number exactly as written
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> members;  // in the order of the text
    Position position;
    // A bytes value: bytes that are all here, or bytes of a call still arriving.
    std::shared_ptr<const std::vector<std::uint8_t>> raw;
    std::shared_ptr<IncomingBytes> incoming;
};

// Nesting this deep (arrays and objects inside each other) is refused.
inline constexpr std::size_t kMaxDepth = input_limits::kMaxDepth;

// Whether faults name where they stand: a file's records name the line and column of a fault;
// the page's messages are one line the page wrote, where they would only be noise.
enum class Positions { kept, dropped };

// Parses one whole JSON text; only space, tab, line feed and carriage return may surround it.
Result<Node> parse(std::string_view text, Positions positions = Positions::kept);

// True when two values are the same, wherever they stood in their texts (bytes values are the
// same when they are the same bytes).
bool same_value(const Node& a, const Node& b);

// The member `key` of an object; nullptr when there is none (or `object` is no object).
const Node* member(const Node& object, std::string_view key);

// " at line L column C" for a node that came from a text, else "".
std::string where(const Position& position);

// What a value is, for messages: `string "x"`, "integer `5`", "floating point `1.5`",
// "boolean `true`", "null", "sequence", "map", "bytes". Long strings and numbers are cut short.
std::string describe(const Node& node);

// True when the number is written as digits only: no sign, fraction or exponent.
bool is_plain_unsigned(const Node& node);

// The number as a double; nullopt for a node that is not a number or is out of range.
std::optional<double> as_double(const Node& node);

}  // namespace sorumika::strict_json
