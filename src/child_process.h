#pragma once
// Runs a program as a child with pipes: its standard input gets the given bytes, its standard
// output is collected, standard error goes to /dev/null. No shell is involved. The child has
// its own process group, so a time-out kills whatever it started too; every child is reaped.
#include <chrono>
#include <string>
#include <vector>

#include "result.h"

namespace sorumika {

struct ChildExit {
    int exit_code = 0;  // -1 when a signal ended the child
    std::string output;
};

enum class ChildFailure {
    cannot_start,  // the program could not be started
    no_input,      // no pipe for its standard input
    no_output,     // no pipe for its standard output
    cannot_wait,   // asking whether it has ended failed
    timed_out,     // killed at the deadline
    read_failed,   // reading its output failed
};

using ChildResult = Result<ChildExit, ChildFailure>;

// Writes `input` and reads the output at the same time on two threads, so neither pipe can
// fill up and stall the child, while this thread asks every 10 ms (or at once when the child
// ends) whether it has ended. Throws std::system_error when a thread cannot be started (the
// child is killed and reaped first). A thread still blocked on a pipe after a time-out (the
// pipe held open by something the child started) keeps its own state and ends by itself.
// `output_room`: the bytes of output to make room for at once (memory is only taken as
// it is written, and growing a large buffer step by step copies it each time).
ChildResult run_child(const std::string& program, const std::vector<std::string>& args, std::string input,
                      std::chrono::milliseconds timeout, std::size_t output_room = 0);

}  // namespace sorumika
