#pragma once
// The one reader for the files of the configuration folder (settings.json and the list
// files). Whatever stands under a file's name, reading it never blocks and never takes more
// than a fixed amount of memory: the open does not wait (a FIFO), only a regular file is read
// (not a device such as /dev/zero behind a link), and a file over its size cap is not read.
#include <cstddef>
#include <filesystem>
#include <string>

namespace sorumika::config_file {

struct Read {
    enum class Status {
        ok,               // `bytes` holds the whole file
        missing,          // nothing under the name
        unusable,         // something is there but cannot be read as a file of the folder
        folder_unusable,  // the folder itself cannot be read (not a folder, no permission)
    } status;
    std::string bytes;
};

Read read(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace sorumika::config_file
