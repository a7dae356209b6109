// Running an outside program from a test: an argument vector (never a shell), the output
// captured, and a time-out after which the program and its children are killed.
#pragma once
#include <string>
#include <vector>

namespace proc {

struct Result {
    bool started = false;    // false: the program could not be started at all
    bool timed_out = false;  // killed at the time-out
    int exit_code = -1;      // exit status, or -1 when it ended by a signal
    std::string output;      // standard output and standard error, interleaved
};

// Runs argv[0] (looked up on PATH) with standard input from /dev/null.
Result run(const std::vector<std::string>& argv, int timeout_seconds);

// True when `program` is an executable file on PATH.
bool on_path(const std::string& program);

}  // namespace proc
