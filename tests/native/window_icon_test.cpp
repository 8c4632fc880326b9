// The window icon built into the program is icons/32x32.png, pixel for pixel.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/window_icon.h"

namespace {

TEST(WindowIcon, HoldsThePixelsOfTheIconFile) {
    const sorumika::shell::WindowIcon icon = sorumika::shell::window_icon();
    ASSERT_EQ(icon.width, 32);
    ASSERT_EQ(icon.height, 32);
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);

    GError* error = nullptr;
    GdkPixbuf* file = gdk_pixbuf_new_from_file(SORUMIKA_SOURCE_DIR "/icons/32x32.png", &error);
    ASSERT_NE(file, nullptr) << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(file), 32);
    ASSERT_EQ(gdk_pixbuf_get_n_channels(file), 4);
    const int stride = gdk_pixbuf_get_rowstride(file);
    const guchar* pixels = gdk_pixbuf_get_pixels(file);
    int visible = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32 * 4; ++x) {
            // 16-bit samples may be scaled to 8 bits either by truncation or by rounding.
            const int expected = pixels[y * stride + x];
            const int built = icon.rgba[(y * 32) * 4 + x];
            ASSERT_LE(std::abs(expected - built), 1) << "row " << y << ", byte " << x;
            if (x % 4 == 3 && built > 0) ++visible;
        }
    }
    EXPECT_GT(visible, 100);  // not an empty image
    g_object_unref(file);
}

}  // namespace
