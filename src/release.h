#pragma once
// The update check: fetches the release manifest from the maker's web site and answers it
// when it names a newer version than the running one. Silent: every failure answers null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_state.h"
#include "command_result.h"
#include "http.h"

namespace sorumika::release {

struct LatestRelease {
    std::string version;  // as the manifest writes it
    std::string date;
    std::string notes;  // at most 200 characters
};

using Version = std::array<std::uint32_t, 3>;

// "major.minor.patch", each a decimal u32 (leading zeros and one leading "+" accepted).
std::optional<Version> parse_version(std::string_view text);

// The manifest, validated, with its notes cut; nullopt when it is not a valid manifest.
std::optional<LatestRelease> parse(std::string_view text);

// The answer body as text, decoded with the charset its Content-Type names (UTF-8 when none
// or unknown); undecodable bytes become U+FFFD.
std::string decode_text(const std::optional<std::string>& content_type, std::string_view body);

// The manifest sends no secret and release files are commonly served from another host, so a
// redirect to any host is followed, but never from https down to http.
bool follow_redirect(const RedirectHop& hop);

ordered_json to_json(const LatestRelease& release);

// The command `latest_release`.
Result<std::optional<ordered_json>> latest_release(AppState& state);

}  // namespace sorumika::release
