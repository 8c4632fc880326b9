#pragma once
// One request of the page as the shell hands it on: the command name, its argument object
// and the reply function that takes exactly one answer (later calls are ignored).
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace sorumika::shell {

using IpcReply = std::function<void(bool ok, std::string json)>;

struct IpcCall {
    std::string command;
    nlohmann::json args;  // always an object
    IpcReply reply;
};

using IpcHandler = std::function<void(IpcCall)>;

}  // namespace sorumika::shell
