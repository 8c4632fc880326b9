#pragma once
// A shell command run by the native tests to ask an independent reference (Python, Node,
// secret-tool): its exit status and everything it wrote to standard output.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace sorumika {

struct CommandOutcome {
    // The exit status, or −1 when the command could not run or did not exit.
    int status;
    std::string output;
};

inline CommandOutcome run_command(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace sorumika
