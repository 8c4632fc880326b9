#pragma once
// GNOME Keyring writes a collection's file before it answers the call that changed one of its
// items, so an unchanged file means an unchanged secret. These helpers find that file for a
// running daemon and take a stamp of it that any write changes; asking the disk costs
// microseconds where asking the keyring over D-Bus costs a millisecond or more.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorumika::shell::keyring_store_file {

// What changes whenever the file is written or replaced.
struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const Stamp&) const = default;
};

// The stamp of a regular file; nullopt when there is none.
std::optional<Stamp> stamp(const std::string& path);

// The file of the collection holding `item_path`, kept by the GNOME Keyring daemon `pid`;
// nullopt when that process is not GNOME Keyring, its folder cannot be known, or the
// collection has no file (the session collection lives in memory only).
std::optional<std::string> collection_file(pid_t pid, std::string_view item_path);

// Whether the process still runs (a daemon that ended may have been replaced by another).
bool is_running(pid_t pid);

// The parts of `collection_file`, apart for testing.
// The folder of the keyrings for a process environment (NUL-separated NAME=value entries).
std::optional<std::string> keyrings_folder(std::string_view environment);
// The collection's name in an item's object path; only plain names, whose file name is the same.
std::optional<std::string> collection_name(std::string_view item_path);

}  // namespace sorumika::shell::keyring_store_file
