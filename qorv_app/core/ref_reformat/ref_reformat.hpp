// The ref-reformat stage: re-renders a thesis's reference list and prints the reference report.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace qorv::ref_reformat {

// ref-reformat INPUT.docx [-o OUTPUT.docx]; argv[0] is the command name.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace qorv::ref_reformat
