// A stage's main run in the test as its program runs it: the exit status, standard output and
// standard error, a failure being one line and status 2.
#pragma once
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/cli/run_stage.hpp"

namespace stagerun {

struct CommandRun {
    int status = -1;
    std::string out, err;
};

template <typename Main>
CommandRun run_command(Main&& stage_main, const std::vector<std::string>& args) {
    std::vector<std::string> held = args;
    std::vector<char*> argv;
    for (std::string& a : held) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    CommandRun r;
    r.status = qorv::cli::run_stage(stage_main, static_cast<int>(held.size()), argv.data());
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace stagerun
