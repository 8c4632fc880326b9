#pragma once
// File names that come from the page. A name the page wishes for becomes one safe file name:
// it holds no folder separator and cannot be "." or "..", so it never leaves the folder the
// user chose.
#include <string>
#include <string_view>

namespace sorumika::files {

// "/", ":", "\" and U+0000 become "_"; white space at both ends and every leading "." go;
// an empty result becomes "sorumika". Expects UTF-8 (page texts are).
std::string suggested_file_name(std::string_view name);

// The last component of `path` as UTF-8 (invalid sequences become U+FFFD); "" when the path
// has no last component ("/", a path ending in "..").
std::string last_component(const std::string& path);

}  // namespace sorumika::files
