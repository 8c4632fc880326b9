#pragma once
// The one reader of regular files: the configuration files, the manuscripts the user opens and
// the chapter files of the chosen folder. Whatever stands under a name, reading it never blocks
// and never takes more than the caller's cap: the open does not wait (a FIFO), only a regular
// file is read (not a device such as /dev/zero, not a folder), a link at the last component is
// refused unless the caller follows links, and the size is checked before and while reading.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "result.h"
#include "unique_fd.h"

namespace sorumika::regular_file {

// Whether a link at the last component of the path is followed (a file the user picked in a
// dialog) or refused (the files of a folder the program reads by name).
enum class Links { refuse, follow };

enum class Refused {
    missing,          // nothing under the name
    folder_unusable,  // the folder cannot be searched, or a component of the path is no folder
    link,             // a link, with Links::refuse (or a loop of links)
    not_regular,      // a folder, a FIFO, a device, a socket
    too_large,        // over the cap, before or while reading
    unreadable,       // open or read failed otherwise (no permission, an I/O error)
};

struct Refusal {
    Refused why;
    std::uint64_t size = 0;  // with too_large: the size found
};

// An opened regular file, blocking reads restored. `size` is its size when opened.
struct Opened {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// Opens with O_NONBLOCK | O_CLOEXEC | O_NOCTTY (and O_NOFOLLOW with Links::refuse) and checks the
// opened file with fstat.
Result<Opened, Refusal> open(const std::filesystem::path& path, Links links);

// The whole file when it is regular and at most `max_bytes` long.
Result<std::string, Refusal> read(const std::filesystem::path& path, std::uint64_t max_bytes, Links links);

// The texts a caller answers a refusal with.
struct Texts {
    std::string absent;      // missing, folder unusable, a refused link
    std::string unreadable;  // not a regular file, or a failed read
    std::function<std::string(std::uint64_t size, std::uint64_t max_bytes)> too_large;

    // Texts that do not name the sizes.
    static Texts fixed(std::string absent, std::string unreadable, std::string too_large) {
        return {std::move(absent), std::move(unreadable),
                [text = std::move(too_large)](std::uint64_t, std::uint64_t) { return text; }};
    }
};

// The caller's text for a refusal of a file capped at `max_bytes`.
std::string explain(const Refusal& refusal, std::uint64_t max_bytes, const Texts& texts);

// read, with the refusal turned into the caller's text.
Result<std::string> read(const std::filesystem::path& path, std::uint64_t max_bytes, Links links, const Texts& texts);

}  // namespace sorumika::regular_file
