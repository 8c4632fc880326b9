#pragma once
// Whole files as bytes, for the native tests that write a fixture or look at what was written.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace sorumika {

// The bytes of `path`, empty when it cannot be read.
inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes `bytes` as the whole of `path`.
inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace sorumika
