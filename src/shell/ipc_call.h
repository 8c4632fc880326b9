#pragma once
// One request of the page as the shell hands it on: the command name, its argument object
// and the reply function that takes exactly one answer (later calls are ignored).
#include <functional>
#include <memory>
#include <string>

#include "strict_json.h"

namespace sorumika::shell {

using IpcReply = std::function<void(bool ok, std::string json)>;
// A value answer made of raw bytes: the bytes alone (`record` empty), or a record's JSON text
// with {"$bytes":0} where the bytes go. Shares the one answer with the request's IpcReply.
using IpcBytesReply = std::function<void(std::string record, std::shared_ptr<const std::string> bytes)>;

struct IpcCall {
    std::string command;
    strict_json::Node args;  // always an object
    IpcReply reply;
    IpcBytesReply reply_bytes;  // only where the road carries raw bytes back (the byte road)
};

using IpcHandler = std::function<void(IpcCall)>;

// Whether a command may be handed its one byte argument while the bytes are still arriving
// (the byte road then starts it at the first piece).
using StreamsBytes = std::function<bool(const std::string& command)>;

}  // namespace sorumika::shell
