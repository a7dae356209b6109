// Running an outside program from a test: an argument vector (never a shell), the output
// captured, and a time-out after which the program and its children are killed.
#pragma once
#include <chrono>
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

// One time limit shared by the runs of a loop (a tool over every document of a test), so that
// the limits a test holds add up to what its runner's time-out must stay above: each run may
// take what is left.
class Budget {
public:
    explicit Budget(int seconds);
    // Whole seconds left (rounded up); 0 once it is spent, which stops a run at once.
    int left() const;

private:
    std::chrono::steady_clock::time_point end_;
};

// The budget of the shared tools' runs in a loop over the whole corpus (a correction and its
// checks for each document): many times what such a loop takes under the sanitizers on 2 busy
// cores, so that only a tool that hangs runs out of it.
constexpr int CORPUS_LOOP_SECONDS = 1200;

// True when `program` is an executable file on PATH.
bool on_path(const std::string& program);

}  // namespace proc
