#pragma once
// Shows a web page in the user's default browser.
#include <optional>
#include <string>

namespace sorumika::shell {

// Starts xdg-open with the URL as its one argument: no shell, the text unchanged. Does not wait
// for it; the child is reaped when it ends, so none is left behind as a zombie. Returns nullopt
// once it started, else the operating system's error text for the start.
std::optional<std::string> open_in_browser(const std::string& url);

}  // namespace sorumika::shell
