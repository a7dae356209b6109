// Running an outside program (LibreOffice): an argument vector, never a shell; a process group
// of its own, so that a time-out stops the program together with everything it started.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"

namespace qorv::engine::detail {

struct ProgramResult {
    int exit_status = -1;  // exit status, or 128 + signal number when a signal ended it
    std::string out;       // standard output, as bytes
    std::string err;       // standard error, as bytes
};

// The program could not be started, or did not end within the time-out.
struct ProgramFailure : Error {
    using Error::Error;
};

// Runs argv[0] (a path, not looked up) with standard input from /dev/null and both output
// streams collected; `env` ("NAME=value") adds to or replaces the program's environment. At
// the time-out the whole process group is killed and ProgramFailure is thrown; after a normal
// end, whatever the program left running in its group is killed too. A group that is killed
// leaves no socket of its in the file system (see kill_group).
ProgramResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                          const std::vector<std::string>& env = {});

// Kills the process group `pgid` and removes the sockets its processes had bound in the file
// system, which a killed program cannot remove itself (LibreOffice keeps its pipe in /tmp
// whatever TMPDIR says). Only sockets of this user are removed.
void kill_group(int pgid);

// For the end of the program: kills the process group of every program run_program is
// running, waits (a few seconds at most) until nothing of them is left, and from then on
// starts no program (run_program throws ProgramFailure).
void stop_all_programs();

}  // namespace qorv::engine::detail
