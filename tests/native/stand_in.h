#pragma once
// A stand-in peer of tests/peers run as its own node process for the native tests, scripted
// and inspected through its control routes.
#include <string>
#include <sys/types.h>

#include <nlohmann/json.hpp>

namespace sorumika::testing {

class StandIn {
  public:
    // `peer` names the module: "service", "voicevox" or "release".
    explicit StandIn(const std::string& peer);
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    const std::string& url() const { return url_; }
    // Queues `answer` for "METHOD /path" (see tests/peers/peer.mjs for its fields).
    void script(const std::string& route, const nlohmann::json& answer);
    // Every request received since the start or the last clear: method, target, path, query,
    // headers (list of [name, value], names in lower case), body_base64.
    nlohmann::json received();
    void clear();

  private:
    pid_t pid_ = -1;
    std::string url_;
};

// The value of the first header `name` of a received request, or "" when there is none.
std::string header_of(const nlohmann::json& request, const std::string& name);
bool has_header(const nlohmann::json& request, const std::string& name);
std::string decode_base64(const std::string& text);

}  // namespace sorumika::testing
