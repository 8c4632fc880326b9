#pragma once
#include <filesystem>

namespace sorumika::shell {

// The per-user configuration folder of the program: $XDG_CONFIG_HOME (or ~/.config) joined
// with the application identifier. Not created here; the first save creates it.
std::filesystem::path config_dir();

}  // namespace sorumika::shell
