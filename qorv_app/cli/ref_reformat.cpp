// ref-reformat INPUT.docx [-o OUTPUT.docx]
#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

// The stage receives the program name too, as its first argument.
int main(int argc, char** argv) { return qorv::cli::run_stage(qorv::ref_reformat::main, argc, argv); }
