#pragma once
// The page's one channel to the native side: a script message handler named "ipc",
// registered with reply. The page posts {"cmd":…, "args":{…}} as one JSON text; every request
// is answered exactly once, with the value as a JSON text or a rejection whose message is the
// error value as a JSON text. Answers may be sent from any thread: they hop to the main
// thread, and once the channel is closed (the window is gone) nothing more is sent.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/ipc_call.h"

namespace sorumika::shell {

class IpcChannel {
public:
    // Registers the handler on `manager`; messages are taken only while `view` shows a page
    // of `origin` (for example "sorumika://app").
    IpcChannel(WebKitUserContentManager* manager, std::string origin, IpcHandler handler);
    ~IpcChannel();
    IpcChannel(const IpcChannel&) = delete;
    IpcChannel& operator=(const IpcChannel&) = delete;

    void attach(WebKitWebView* view);
    // After this no answer reaches the page, whatever is still running.
    void close();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    WebKitUserContentManager* manager_;
    gulong signal_ = 0;
};

}  // namespace sorumika::shell
