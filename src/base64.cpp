#include "base64.h"

#include <array>
#include <cstdint>

namespace sorumika::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each alphabet character; -1 for every other byte.
constexpr std::array<std::int8_t, 256> values() {
    std::array<std::int8_t, 256> v{};
    for (auto& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    return v;
}
constexpr auto kValues = values();

std::size_t encoded_size(std::size_t n) {
    return (n + 2) / 3 * 4;
}

// Writes the Base64 of `bytes` at `to`, which has room for encoded_size(bytes.size()) characters.
void encode_to(std::string_view bytes, char* to) {
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned n = (from[i] << 16) | (from[i + 1] << 8) | from[i + 2];
        *to++ = kAlphabet[n >> 18];
        *to++ = kAlphabet[(n >> 12) & 63];
        *to++ = kAlphabet[(n >> 6) & 63];
        *to++ = kAlphabet[n & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        unsigned n = from[i] << 16;
        if (rest == 2) n |= from[i + 1] << 8;
        *to++ = kAlphabet[n >> 18];
        *to++ = kAlphabet[(n >> 12) & 63];
        *to++ = rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        *to = '=';
    }
}

}  // namespace

std::string encode(std::string_view bytes) {
    // Written through a pointer into a buffer of the final size: answers of several MB pass here.
    std::string out(encoded_size(bytes.size()), '\0');
    encode_to(bytes, out.data());
    return out;
}

void append(std::string& out, std::string_view bytes) {
    const std::size_t at = out.size();
    out.resize(at + encoded_size(bytes.size()));
    encode_to(bytes, out.data() + at);
}

std::string encode_between(char before, std::string_view bytes, char after) {
    std::string out(encoded_size(bytes.size()) + 2, '\0');
    out.front() = before;
    encode_to(bytes, out.data() + 1);
    out.back() = after;
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t data = text.size() - padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned bits = 0;
    int held = 0;
    for (std::size_t i = 0; i < data; ++i) {
        const int v = kValues[static_cast<unsigned char>(text[i])];
        if (v < 0) return std::nullopt;  // "=" inside the text lands here too
        bits = (bits << 6) | static_cast<unsigned>(v);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out += static_cast<char>((bits >> held) & 0xFF);
        }
    }
    // What is left over must be the zero fill of the last group.
    if ((bits & ((1u << held) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace sorumika::base64
