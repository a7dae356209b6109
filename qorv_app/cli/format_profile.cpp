// format-profile TEMPLATE.docx [-o PROFILE.json]
#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

// The stage's return value becomes the exit status unless it throws.
int main(int argc, char** argv) { return qorv::cli::run_stage(qorv::format_profile::main, argc, argv); }
