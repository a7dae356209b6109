// format-checker THESIS.docx [--json] [-o REPORT.md] [--profile PROFILE.json]
#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"

int main(int argc, char** argv) { return qorv::cli::run_stage(qorv::format_checker::main, argc, argv); }
