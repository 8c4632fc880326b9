#include "shell/opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "atomic_file.h"

extern char** environ;

namespace sorumika::shell {
namespace {

class XdgOpener final : public Opener {
  public:
    Result<void> open(const std::string& url) override;
};

Result<void> XdgOpener::open(const std::string& url) {
    // The child starts with no blocked signals whatever the calling thread blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return fail(os_error_text(error));

    // Waiting for this one child on a thread of its own reaps it without a SIGCHLD handler.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return done();
}

}  // namespace

std::unique_ptr<Opener> xdg_opener() {
    return std::make_unique<XdgOpener>();
}

}  // namespace sorumika::shell
