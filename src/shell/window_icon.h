#pragma once
// The window icon: raw 8-bit RGBA pixels, row by row, decoded from icons/32x32.png when the
// program is built (cmake/embed_icon.mjs).
#include <span>

namespace sorumika::shell {

struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const unsigned char> rgba;  // width * height * 4 bytes
};

WindowIcon window_icon();

}  // namespace sorumika::shell
