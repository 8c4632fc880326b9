/*
 * Runs a peer script as a child node process and steers it over HTTP. The constructor reads the
 * peer's URL from its first line of output, and the later control calls are built on that URL; the
 * destructor ends the process. The free functions at the end help tests read the recorded
 * requests: their headers and Base64 bodies.
 */
#include "stand_in.h"

#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "http.h"

extern char** environ;

namespace sorumika::testing {
namespace {

HttpClient& control_client() {
    static HttpClient client;
    return client;
}

// A null `body` sends neither content nor a Content-Type. A failed transfer and any status but 200
// both throw, so a control call cannot fail unnoticed.
nlohmann::json control(const std::string& url, const std::string& method, const nlohmann::json* body = nullptr) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout = std::chrono::seconds(10);
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body->dump();
    }
    auto result = control_client().send(request);
    const HttpResponse* answer = result ? &result.value() : nullptr;
    if (!answer || answer->status != 200) throw std::runtime_error("stand-in control request failed: " + url);
    return nlohmann::json::parse(answer->body);
}

}  // namespace

StandIn::StandIn(const std::string& peer) {
    const std::string script = std::string(SORUMIKA_SOURCE_DIR) + "/tests/peers/" + peer + ".mjs";
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe; the read end stays with the
    // parent.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("node"), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end: otherwise, if the child died before printing a full
    // line, read() would wait forever instead of reporting the end.
    close(out[1]);
    // posix_spawnp returns the error number itself, so any value but 0 means that no child was
    // started.
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("could not start node for " + script);
    }
    // The first line the peer prints is its URL.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') url_ += c;
    close(out[0]);
    // If the output ends early, url_ is empty or holds whatever was printed, and this check
    // catches it.
    if (!url_.starts_with("http://")) throw std::runtime_error("stand-in " + peer + " did not start");
}

StandIn::~StandIn() {
    // pid_ starts at -1, and kill(-1, ...) would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the child so that it does not remain as a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

void StandIn::script(const std::string& route, const nlohmann::json& answer) {
    const nlohmann::json body = {{"route", route}, {"answer", answer}};
    control(url_ + "/__peer/script", "POST", &body);
}

nlohmann::json StandIn::received() {
    return control(url_ + "/__peer/received", "GET");
}

void StandIn::clear() {
    const nlohmann::json empty = nlohmann::json::object();
    control(url_ + "/__peer/clear", "POST", &empty);
}

// The comparison is exact and recorded names are in lower case, so pass `name` in lower case. An
// empty result may also be an empty header; has_header tells the two apart.
std::string header_of(const nlohmann::json& request, const std::string& name) {
    for (const auto& pair : request.at("headers"))
        if (pair.at(0) == name) return pair.at(1);
    return "";
}

bool has_header(const nlohmann::json& request, const std::string& name) {
    for (const auto& pair : request.at("headers"))
        if (pair.at(0) == name) return true;
    return false;
}

// Collects 6 bits per character and emits a byte whenever 8 are there. "TWE=" gives 19, 22, 4:
// after 12 bits it emits 'M' and keeps 4, after 10 it emits 'a' and keeps 2, and "=" ends the loop
// with those 2 dropped.
std::string decode_base64(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        const auto at = alphabet.find(c);
        if (at == std::string::npos) throw std::runtime_error("not Base64");
        // Old bits may shift out at the top: at most the low 12 are still needed.
        buffer = (buffer << 6) | static_cast<unsigned>(at);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

}  // namespace sorumika::testing
