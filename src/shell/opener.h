#pragma once
// Shows a web page in the user's default browser.
#include <memory>
#include <string>

#include "result.h"

namespace sorumika::shell {

class Opener {
  public:
    virtual ~Opener() = default;
    // Hands the URL to the browser, from any thread; fails with the text saying why the browser
    // could not be started.
    virtual Result<void> open(const std::string& url) = 0;
};

// Starts xdg-open with the URL as its one argument: no shell, the text unchanged. Does not wait
// for it; the child is reaped when it ends, so none is left behind as a zombie. Fails with the
// operating system's error text for the start.
std::unique_ptr<Opener> xdg_opener();

}  // namespace sorumika::shell
