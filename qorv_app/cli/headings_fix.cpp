// headings-fix SRC.docx DST.docx [--profile PROFILE.json] [--report REPORT.docx] [--no-comments]
#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"

int main(int argc, char** argv) { return qorv::cli::run_stage(qorv::headings_fix::main, argc, argv); }
