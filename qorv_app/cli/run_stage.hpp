// Runs a stage's main as a process: its printed text on standard output, a failure as one
// clear line on standard error with status 2.
#pragma once
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"

namespace qorv::cli {

template <typename Main>
int run_stage(Main&& stage_main, int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    try {
        int rc = stage_main(args, std::cout);
        std::cout.flush();
        return rc;
    } catch (const StageExit& e) {
        std::cout.flush();
        return e.status;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "错误：" << e.what() << "\n";
        return 2;
    }
}

}  // namespace qorv::cli
