#pragma once
// An absolute-URL parser that follows the WHATWG URL Standard's basic URL parser (no base URL,
// no state override), so a base URL typed by the user is read the way a browser reads it:
// surrounding spaces and control characters dropped, tabs and newlines removed, scheme and
// domain lower-cased, IPv4 shorthand in dotted form, IPv6 compressed, default ports left out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorumika {

struct Url {
    std::string scheme;  // lower case, without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;    // serialized: domain, dotted IPv4, "[...]" IPv6, or opaque
    std::optional<std::uint16_t> port;  // absent when none or the scheme's default
    bool has_opaque_path = false;
    std::string opaque_path;           // when has_opaque_path
    std::vector<std::string> path;     // segments otherwise
    std::optional<std::string> query;  // present (possibly empty) when the URL has a "?"
    std::optional<std::string> fragment;

    bool is_special() const;
    std::string pathname() const;
    std::string href() const;
};

// Parses `input` as an absolute URL; nullopt where the standard's parser returns failure.
std::optional<Url> parse_url(std::string_view input);

}  // namespace sorumika
