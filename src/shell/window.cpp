/*
 * Stacks an optional menu bar and the page's view in a vertical box inside a top-level window. The
 * constructor only assembles the widgets, and show sizes the window from the menu bar present at
 * that moment, so the bar has to be in place before show for its height to count.
 */
#include "shell/window.h"

namespace sorumika::shell {

Window::Window(const WindowConfig& config, WebKitWebView* view)
    : config_(config),
      window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      box_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      view_(view),
      accelerators_(gtk_accel_group_new()) {
    gtk_window_set_title(window_, config_.title.c_str());
    gtk_window_set_role(window_, config_.label.c_str());
    const WindowIcon& icon = config_.icon;
    // A 32 by 32 icon needs exactly 4096 bytes; an empty or mismatched one is skipped.
    if (icon.width > 0 && icon.rgba.size() == static_cast<size_t>(icon.width) * icon.height * 4) {
        // The pixels are static data: the pixbuf borrows them.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                     icon.height, icon.width * 4, nullptr, nullptr);
        gtk_window_set_icon(window_, pixbuf);
        g_object_unref(pixbuf);  // the window holds it
    }
    gtk_window_add_accel_group(window_, accelerators_);
    g_object_unref(accelerators_);  // the window holds it
    // Packed from the end, so a bar added later from the start still lands above it.
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
}

void Window::replace_menu_bar(GtkWidget* bar) {
    if (menu_bar_) gtk_widget_destroy(menu_bar_);
    menu_bar_ = bar;
    gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
}

void Window::show() {
    int menu_height = 0;
    // A page height of 600 and a bar of 30 give a window height of 630.
    if (menu_bar_) gtk_widget_get_preferred_height(menu_bar_, nullptr, &menu_height);
    gtk_window_set_default_size(window_, config_.width, config_.height + menu_height);
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));  // keys go to the page from the start
}

}  // namespace sorumika::shell
