/*
 * Finds, from a process id and an item's D-Bus path, the file on disk behind a keyring collection,
 * and fingerprints it with a single stat call. collection_file chains the steps: it checks which
 * program the process runs, takes the collection's name from the path, reads the process's
 * environment, derives the folder from that and stamps the result to prove the file exists. A step
 * that cannot be sure returns nullopt and ends the chain. Nothing is remembered between calls.
 */
#include "shell/keyring_store_file.h"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace sorumika::shell::keyring_store_file {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCollectionPrefix = "/org/freedesktop/secrets/collection/";
constexpr std::string_view kDaemonProgram = "gnome-keyring-daemon";
constexpr std::size_t kMaxEnvironmentBytes = 1 << 20;

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The '=' must follow the name directly, so HOME matches "HOME=/a" but not "HOMEPAGE=/a". The
// first match wins, and "HOME=" gives an empty view, which differs from nullopt. The view points
// into the environment passed in and must not outlive it.
std::optional<std::string_view> variable(std::string_view environment, std::string_view name) {
    while (!environment.empty()) {
        const std::size_t end = environment.find('\0');
        const std::string_view entry = environment.substr(0, end);
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
        if (end == std::string_view::npos) break;
        environment.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool is_daemon(pid_t pid) {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return !error && program.filename() == kDaemonProgram;
}

// A daemon that protects its process files (no longer dumpable) gives nothing here, and the
// caller keeps asking the keyring instead.
std::optional<std::string> environment_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(kMaxEnvironmentBytes);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A completely filled buffer may have cut the text short, so it counts as unknown: with 1 <<
    // 20 = 1,048,576 bytes of room, at most 1,048,575 are accepted.
    if (in.gcount() <= 0 || static_cast<std::size_t>(in.gcount()) == text.size()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::optional<Stamp> stamp(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // The inode tells a file swapped in by rename from the old one, and the change time moves even
    // if a program sets the modification time back.
    return Stamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::int64_t>(status.st_size), nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

std::optional<std::string> keyrings_folder(std::string_view environment) {
    // The daemon's own data folder, found the way GLib finds it from the same two variables.
    if (auto data = variable(environment, "XDG_DATA_HOME"); data && !data->empty()) {
        if (!data->starts_with('/')) return std::nullopt;  // not sure which folder that names
        return std::string(*data) + "/keyrings";
    }
    // Reached when XDG_DATA_HOME is missing or empty; a relative one has already ended the search.
    if (auto home = variable(environment, "HOME"); home && home->starts_with('/'))
        return std::string(*home) + "/.local/share/keyrings";
    return std::nullopt;
}

// After the prefix, "login/3" gives "login"; "login" without an item part, an empty name and
// "my_list/3" are refused.
std::optional<std::string> collection_name(std::string_view item_path) {
    if (!item_path.starts_with(kCollectionPrefix)) return std::nullopt;
    item_path.remove_prefix(kCollectionPrefix.size());
    const std::size_t end = item_path.find('/');
    if (end == 0 || end == std::string_view::npos) return std::nullopt;
    const std::string_view name = item_path.substr(0, end);
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> collection_file(pid_t pid, std::string_view item_path) {
    if (pid <= 0 || !is_daemon(pid)) return std::nullopt;
    const auto name = collection_name(item_path);
    if (!name) return std::nullopt;
    const auto environment = environment_of(pid);
    if (!environment) return std::nullopt;
    const auto folder = keyrings_folder(*environment);
    if (!folder) return std::nullopt;
    std::string path = *folder + "/" + *name + ".keyring";
    if (!stamp(path)) return std::nullopt;
    return path;
}

bool is_running(pid_t pid) {
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process is there but
    // belongs to another user. Zero and negative ids would address process groups, hence the check
    // first.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace sorumika::shell::keyring_store_file
