#pragma once
// The page's one channel to the native side. Two roads lead into it:
// - a script message handler named "ipc", registered with reply: the page posts
//   {"cmd":…, "args":{…}} as one JSON text;
// - the byte road (shell/byte_road.h): a POST to the page's own origin whose body carries the
//   raw bytes of byte arguments, so that audio crosses without Base64 or JSON.
// Every request is answered exactly once, with the value as a JSON text or a rejection whose
// message is the error value as a JSON text. Answers may be sent from any thread: they hop to
// the main thread, and once the channel is closed (the window is gone) nothing more is sent.
// Only the application's own page may use either road.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/ipc_call.h"
#include "shell/scheme.h"

namespace sorumika::shell {

struct ChannelState;

class IpcChannel {
  public:
    // Registers the handler on `manager`; messages are taken only while `view` shows a page
    // of `origin` (for example "sorumika://app").
    IpcChannel(WebKitUserContentManager* manager, std::string origin, IpcHandler handler,
               StreamsBytes streams_bytes = {});
    ~IpcChannel();
    IpcChannel(const IpcChannel&) = delete;
    IpcChannel& operator=(const IpcChannel&) = delete;

    void attach(WebKitWebView* view);
    // The handler of the byte road's scheme requests, for the page scheme.
    ByteRoadHandler byte_road() const;
    // After this no answer reaches the page, whatever is still running.
    void close();

  private:
    std::shared_ptr<ChannelState> shared_;
    WebKitUserContentManager* manager_;
    gulong signal_ = 0;
};

}  // namespace sorumika::shell
