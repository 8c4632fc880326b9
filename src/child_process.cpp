#include "child_process.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace sorumika {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{10};

using Fd = UniqueFd;

// What the two pipe threads report. Shared, so a thread left running after a failure
// never touches memory that is gone.
struct PipeState {
    std::mutex mutex;
    std::condition_variable changed;
    bool writer_done = false;
    bool reader_done = false;
    bool read_ok = true;
    std::string output;
};

void finish(PipeState& state, bool PipeState::*flag) {
    std::lock_guard lock(state.mutex);
    state.*flag = true;
    state.changed.notify_all();
}

// Writes everything (a write error, such as a child that stopped reading, just ends it) and
// closes the pipe. SIGPIPE is blocked on this thread and a pending one taken back, so a child
// that exits early cannot end the program.
void write_input(std::shared_ptr<PipeState> state, Fd pipe, std::string input) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const char* data = input.data();
    std::size_t left = input.size();
    while (left > 0) {
        const ssize_t n = ::write(pipe.get(), data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EPIPE) {
                const timespec no_wait{};
                sigtimedwait(&pipe_signal, nullptr, &no_wait);
            }
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    pipe.reset();
    finish(*state, &PipeState::writer_done);
}

void read_output(std::shared_ptr<PipeState> state, Fd pipe, std::size_t room) {
    std::string output;
    output.reserve(room);
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    pipe.reset();
    std::lock_guard lock(state->mutex);
    state->output = std::move(output);
    state->read_ok = ok;
    state->reader_done = true;
    state->changed.notify_all();
}

// Kills the child and everything in its process group.
void kill_child(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

struct Spawned {
    pid_t pid = -1;
    int error = 0;
};

Spawned spawn(const std::string& program, const std::vector<std::string>& args, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, output, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // No blocked signals and SIGPIPE at its default whatever this process does with them;
    // a group of its own so a time-out reaches whatever the child starts.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Spawned spawned;
    spawned.error = ::posix_spawn(&spawned.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// Waits up to `limit` for the child to end: on its pidfd when there is one, else by sleeping.
void pause_for_child(const Fd& pidfd, Clock::duration limit) {
    const auto wait = std::min<Clock::duration>(limit, kPollInterval);
    if (pidfd.get() >= 0) {
        pollfd p{pidfd.get(), POLLIN, 0};
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        ::poll(&p, 1, static_cast<int>(ms));
    } else {
        std::this_thread::sleep_for(wait);
    }
}

}  // namespace

ChildResult run_child(const std::string& program, const std::vector<std::string>& args, std::string input,
                      std::chrono::milliseconds timeout, std::size_t output_room) {
    // Close-on-exec from the start: no other child started meanwhile may hold these pipes
    // open (its copy of the input pipe would keep ours from ever seeing its end).
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return fail(ChildFailure::no_input);
    Fd input_read(in[0]), input_write(in[1]);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return fail(ChildFailure::no_output);
    Fd output_read(out[0]), output_write(out[1]);

    const Spawned child = spawn(program, args, input_read.get(), output_write.get());
    input_read.reset();
    output_write.reset();
    if (child.error != 0) return fail(ChildFailure::cannot_start);
    const pid_t pid = child.pid;
    const auto deadline = Clock::now() + timeout;

    auto state = std::make_shared<PipeState>();
    try {
        std::thread(write_input, state, std::move(input_write), std::move(input)).detach();
        std::thread(read_output, state, std::move(output_read), output_room).detach();
    } catch (const std::system_error&) {
        kill_child(pid);
        reap(pid);
        throw;
    }

    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended < 0) {
            if (errno == EINTR) continue;
            kill_child(pid);
            return fail(ChildFailure::cannot_wait);
        }
        if (ended == pid) break;
        const auto now = Clock::now();
        if (now >= deadline) {
            kill_child(pid);
            reap(pid);
            return fail(ChildFailure::timed_out);
        }
        pause_for_child(pidfd, deadline - now);
    }

    std::unique_lock lock(state->mutex);
    if (!state->changed.wait_until(lock, deadline, [&] { return state->writer_done && state->reader_done; })) {
        // The child has ended but something it started still holds a pipe.
        kill_child(pid);
        return fail(ChildFailure::timed_out);
    }
    if (!state->read_ok) return fail(ChildFailure::read_failed);
    return ChildExit{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::move(state->output)};
}

}  // namespace sorumika
