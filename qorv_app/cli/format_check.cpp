// format-check THESIS.docx PROFILE.json [-o REPORT.md]
#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/format_check/format_check.hpp"

int main(int argc, char** argv) { return qorv::cli::run_stage(qorv::format_check::main, argc, argv); }
