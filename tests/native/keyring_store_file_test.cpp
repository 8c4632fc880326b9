// Finding GNOME Keyring's file of a collection and telling whether it was written since.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "shell/keyring_store_file.h"
#include "temp_folder.h"

namespace fs = std::filesystem;
using sorumika::TempFolder;
using namespace sorumika::shell;
using namespace std::string_literals;

TEST(KeyringStoreFile, FindsTheKeyringsFolderFromTheDaemonsEnvironment) {
    const struct {
        std::string environment;
        std::optional<std::string> folder;
    } rows[] = {
        {"HOME=/home/a\0XDG_DATA_HOME=/data/a\0"s, "/data/a/keyrings"},
        {"XDG_DATA_HOME=/data/a\0HOME=/home/a"s, "/data/a/keyrings"},
        {"PATH=/bin\0HOME=/home/a\0"s, "/home/a/.local/share/keyrings"},
        {"XDG_DATA_HOME=\0HOME=/home/a\0"s, "/home/a/.local/share/keyrings"},  // empty counts as unset
        {"XDG_DATA_HOME=data\0HOME=/home/a\0"s, std::nullopt},                 // relative: unknown folder
        {"MY_HOME=/x\0HOMEX=/y\0"s, std::nullopt},
        {"HOME=relative\0"s, std::nullopt},
        {""s, std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(keyring_store_file::keyrings_folder(row.environment), row.folder) << row.environment;
}

TEST(KeyringStoreFile, TakesOnlyPlainCollectionNamesFromAnItemPath) {
    const struct {
        const char* item_path;
        std::optional<std::string> name;
    } rows[] = {
        {"/org/freedesktop/secrets/collection/login/12", "login"},
        {"/org/freedesktop/secrets/collection/Work2/1", "Work2"},
        {"/org/freedesktop/secrets/collection/my_5fkeys/1", std::nullopt},  // an escaped name
        {"/org/freedesktop/secrets/collection/login", std::nullopt},
        {"/org/freedesktop/secrets/collection//1", std::nullopt},
        {"/org/freedesktop/secrets/aliases/default/1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(keyring_store_file::collection_name(row.item_path), row.name) << row.item_path;
}

TEST(KeyringStoreFile, TheStampChangesWithEveryWriteOfTheFile) {
    const TempFolder temp("keyring-file");
    const fs::path& folder = temp.path;
    const std::string file = (folder / "login.keyring").string();
    auto write = [&](const char* text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
    // An old time first, so the next write cannot fall into the same clock tick.
    auto age = [&] {
        const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };

    write("aaaa");
    age();
    const auto first = keyring_store_file::stamp(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(keyring_store_file::stamp(file), first);
    write("bbbb");  // same size, in place
    const auto second = keyring_store_file::stamp(file);
    EXPECT_NE(second, first);
    age();
    fs::rename(file, file + ".old");  // replaced by another file
    write("bbbb");
    age();
    EXPECT_NE(keyring_store_file::stamp(file), keyring_store_file::stamp(file + ".old"));

    EXPECT_EQ(keyring_store_file::stamp(folder.string()), std::nullopt);  // not a regular file
    EXPECT_EQ(keyring_store_file::stamp((folder / "missing").string()), std::nullopt);
    // This test is not a keyring daemon, so it has no collection file to offer.
    EXPECT_EQ(keyring_store_file::collection_file(::getpid(), "/org/freedesktop/secrets/collection/login/1"),
              std::nullopt);
    EXPECT_TRUE(keyring_store_file::is_running(::getpid()));
}
