#include "list_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_file.h"
#include "strict_json.h"
#include "text_units.h"

namespace sorumika::list_file {
namespace fs = std::filesystem;
using json_read::ReadError;

namespace {

// The whole file, or nullopt when it cannot be read. `missing` tells a file that is not there.
std::optional<std::string> read_bytes(const fs::path& path, bool& missing) {
    missing = false;
    // O_NONBLOCK: a FIFO left under the name must not stall the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        missing = errno == ENOENT;
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes->append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                bytes.reset();
                break;
            }
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

Found read(const fs::path& path) {
    bool missing = false;
    const auto bytes = read_bytes(path, missing);
    if (missing) return {Found::Kind::missing, {}};
    if (!bytes || !text::is_utf8(*bytes)) return {Found::Kind::unusable, {}};
    auto value = strict_json::parse(*bytes);
    if (!value) return {Found::Kind::unusable, {}};
    return {Found::Kind::parsed, nlohmann::json(strict_json::to_json(*value))};
}

std::optional<std::string> set_aside(const fs::path& path) {
    auto aside = move_aside(path, "json.broken");
    if (!aside) return aside.error();
    return std::nullopt;
}

std::uint64_t version_of(const nlohmann::json& file) {
    if (!file.is_object()) json_read::invalid_type(file, "a map");
    auto it = file.find("version");
    if (it == file.end()) throw ReadError("missing field `version`");
    return json_read::unsigned_int(*it, UINT32_MAX, "u32");
}

const nlohmann::json& versioned_list(const nlohmann::json& file, std::string_view record,
                                     std::string_view list_key, std::uint64_t accepted) {
    json_read::Fields fields(file, record, {"version", list_key});
    if (json_read::unsigned_int(fields.required("version"), UINT32_MAX, "u32") != accepted)
        throw ReadError("unsupported version");
    return fields.required(list_key);
}

std::optional<std::string> write(const fs::path& path, std::uint64_t version, std::string_view list_key,
                                 const ordered_json& list) {
    std::string text;
    try {
        ordered_json file;
        file["version"] = version;
        file[std::string(list_key)] = list;
        text = file.dump(2, ' ', false);
    } catch (const std::exception& e) {
        return e.what();
    }
    return write_file_atomically(path, text, "json.tmp");
}

}  // namespace sorumika::list_file
