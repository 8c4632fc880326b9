/*
 * Builds a GTK menu bar from plain lists of submenus and items, and reads a bar back into plain
 * lists. set_app_menu has build_item make each entry, which connects the handler for its kind and
 * registers its shortcut in the window's accelerator group. The handlers receive the Window as a
 * bare pointer, so it must outlive the menu's widgets. shown_menu walks the widgets rather than
 * the lists they were made from, and so reports what GTK really holds.
 */
#include "shell/menu.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_info.h"
#include "shell/window.h"

namespace sorumika::shell {
namespace {

void show_about(GtkMenuItem*, gpointer data) {
    auto* window = static_cast<Window*>(data);
    gtk_show_about_dialog(window->gtk_window(), "program-name", app_info::kProductName, "version", app_info::kVersion,
                          nullptr);
}

void close_window(GtkMenuItem*, gpointer data) {
    // Asks for closing as the title bar's button does, so a delete-event handler still gets its
    // say; the window is not destroyed directly.
    gtk_window_close(static_cast<Window*>(data)->gtk_window());
}

void minimize(GtkMenuItem*, gpointer data) {
    gtk_window_iconify(static_cast<Window*>(data)->gtk_window());
}

void toggle_maximized(GtkMenuItem*, gpointer data) {
    GtkWindow* window = static_cast<Window*>(data)->gtk_window();
    // The window is asked each time instead of a flag being kept, so the item also toggles
    // correctly after the user maximized by other means.
    if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
    else
        gtk_window_maximize(window);
}

void toggle_fullscreen(GtkMenuItem*, gpointer data) {
    GtkWindow* window = static_cast<Window*>(data)->gtk_window();
    // The GDK window is null until the widget is realized; the state then counts as not
    // fullscreen, and the item asks for fullscreen.
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(window);
    else
        gtk_window_fullscreen(window);
}

// A signal handler gets one data pointer, but an editing item needs two values. Neither is owned:
// the command is one of WebKit's string constants.
struct EditingCommand {
    Window* window;
    const char* command;
};

void run_editing_command(GtkMenuItem*, gpointer data) {
    auto* editing = static_cast<EditingCommand*>(data);
    webkit_web_view_execute_editing_command(editing->window->view(), editing->command);
}

const char* editing_command(StandardItem kind) {
    switch (kind) {
        case StandardItem::Undo:
            return WEBKIT_EDITING_COMMAND_UNDO;
        case StandardItem::Redo:
            return WEBKIT_EDITING_COMMAND_REDO;
        case StandardItem::Cut:
            return WEBKIT_EDITING_COMMAND_CUT;
        case StandardItem::Copy:
            return WEBKIT_EDITING_COMMAND_COPY;
        case StandardItem::Paste:
            return WEBKIT_EDITING_COMMAND_PASTE;
        case StandardItem::SelectAll:
            return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        default:
            // Tells build_item that the kind is no editing command, so no handler is connected.
            return nullptr;
    }
}

struct Shortcut {
    // Zero means no shortcut, and build_item then registers none.
    guint key = 0;
    GdkModifierType modifiers = GdkModifierType(0);
};

Shortcut shortcut_for(StandardItem kind) {
    switch (kind) {
        case StandardItem::Quit:
            return {GDK_KEY_q, GDK_CONTROL_MASK};
        case StandardItem::CloseWindow:
            return {GDK_KEY_w, GDK_CONTROL_MASK};
        case StandardItem::Undo:
            return {GDK_KEY_z, GDK_CONTROL_MASK};
        case StandardItem::Redo:
            // Shift is given as a modifier and the key stays the lower-case z; that modifier alone
            // separates Redo from Undo.
            return {GDK_KEY_z, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK)};
        case StandardItem::Cut:
            return {GDK_KEY_x, GDK_CONTROL_MASK};
        case StandardItem::Copy:
            return {GDK_KEY_c, GDK_CONTROL_MASK};
        case StandardItem::Paste:
            return {GDK_KEY_v, GDK_CONTROL_MASK};
        case StandardItem::SelectAll:
            return {GDK_KEY_a, GDK_CONTROL_MASK};
        case StandardItem::Fullscreen:
            return {GDK_KEY_F11, GdkModifierType(0)};
        default:
            // About, Hide, Minimize and Zoom end here and have no shortcut.
            return {};
    }
}

// Returns a new widget with a floating reference, which the menu takes over when the item is
// appended. A separator leaves at once, so its label is ignored and it gets neither handler nor
// shortcut.
GtkWidget* build_item(Window& window, const MenuItem& item) {
    if (item.kind == StandardItem::Separator) return gtk_separator_menu_item_new();
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    switch (item.kind) {
        case StandardItem::About:
            g_signal_connect(widget, "activate", G_CALLBACK(show_about), &window);
            break;
        // Quitting and closing the one window are the same here: the loop ends with the window.
        case StandardItem::Quit:
        case StandardItem::CloseWindow:
            g_signal_connect(widget, "activate", G_CALLBACK(close_window), &window);
            break;
        // Hide iconifies the window just as Minimize does, so it can be brought back from the
        // desktop.
        case StandardItem::Hide:
        case StandardItem::Minimize:
            g_signal_connect(widget, "activate", G_CALLBACK(minimize), &window);
            break;
        case StandardItem::Zoom:
            g_signal_connect(widget, "activate", G_CALLBACK(toggle_maximized), &window);
            break;
        case StandardItem::Fullscreen:
            g_signal_connect(widget, "activate", G_CALLBACK(toggle_fullscreen), &window);
            break;
        default:
            if (const char* command = editing_command(item.kind)) {
                // The destroy callback frees the EditingCommand when the signal connection goes
                // away, as it does with the widget, so replacing the menu does not leak one per
                // editing item. The window it points to is left alone.
                g_signal_connect_data(
                    widget, "activate", G_CALLBACK(run_editing_command), new EditingCommand{&window, command},
                    [](gpointer p, GClosure*) { delete static_cast<EditingCommand*>(p); }, GConnectFlags{});
            }
    }
    Shortcut shortcut = shortcut_for(item.kind);
    if (shortcut.key) {
        // The key press emits the same "activate" signal as a click, so both run the same handler;
        // GTK_ACCEL_VISIBLE shows the key next to the label.
        gtk_widget_add_accelerator(widget, "activate", window.accelerators(), shortcut.key, shortcut.modifiers,
                                   GTK_ACCEL_VISIBLE);
    }
    return widget;
}

std::string label_of(GtkWidget* item) {
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    // GTK may return null for the label, and a std::string must not be built from that.
    return label ? label : "";
}

}  // namespace

void set_app_menu(Window& window, const std::vector<Submenu>& menu) {
    GtkWidget* bar = gtk_menu_bar_new();
    for (const Submenu& submenu : menu) {
        GtkWidget* head = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(items), window.accelerators());
        for (const MenuItem& item : submenu.items)
            gtk_menu_shell_append(GTK_MENU_SHELL(items), build_item(window, item));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(head), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), head);
    }
    // The bar is handed over only when complete, so the window never gets a half-filled one. An
    // empty list still installs a bar, one without entries.
    window.replace_menu_bar(bar);
}

std::vector<ShownSubmenu> shown_menu(const Window& window) {
    std::vector<ShownSubmenu> shown;
    if (!window.menu_bar()) return shown;
    // The list nodes are a fresh copy to be freed here, while the widgets they point to still
    // belong to the bar; the inner list works the same way.
    GList* heads = gtk_container_get_children(GTK_CONTAINER(window.menu_bar()));
    for (GList* h = heads; h; h = h->next) {
        GtkWidget* head = GTK_WIDGET(h->data);
        ShownSubmenu submenu{label_of(head), {}};
        // A head without a submenu is still reported, with no items.
        if (GtkWidget* items = gtk_menu_item_get_submenu(GTK_MENU_ITEM(head))) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(items));
            for (GList* c = children; c; c = c->next) {
                GtkWidget* item = GTK_WIDGET(c->data);
                bool separator = GTK_IS_SEPARATOR_MENU_ITEM(item);
                // The sensitive flag is the item's own setting: an insensitive parent does not
                // turn it false.
                submenu.items.push_back(
                    {separator ? "" : label_of(item), separator, gtk_widget_get_sensitive(item) == TRUE});
            }
            g_list_free(children);
        }
        shown.push_back(std::move(submenu));
    }
    g_list_free(heads);
    return shown;
}

}  // namespace sorumika::shell
