#pragma once
// The application menu: submenus of standard items whose labels the program chooses.
// Each kind does what the desktop does for it.
#include <string>
#include <vector>

namespace sorumika::shell {

class Window;

enum class StandardItem {
    About,
    Hide,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Fullscreen,
    Minimize,
    Zoom,
    Separator,
};

struct MenuItem {
    StandardItem kind;
    std::string label;  // empty for a separator
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

// Builds the menu and installs it on the window in place of the one before.
void set_app_menu(Window& window, const std::vector<Submenu>& menu);

// What the window's menu bar shows: for tests of the real window.
struct ShownItem {
    std::string label;  // empty for a separator
    bool separator = false;
    bool sensitive = true;
};
struct ShownSubmenu {
    std::string title;
    std::vector<ShownItem> items;
};
std::vector<ShownSubmenu> shown_menu(const Window& window);

}  // namespace sorumika::shell
