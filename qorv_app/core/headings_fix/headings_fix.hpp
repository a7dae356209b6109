// The headings-fix stage: writes a corrected copy of a thesis with a Word comment on every
// change and prints the change list.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace qorv::headings_fix {

// headings-fix SRC DST [--profile P] [--report R] [--no-comments]; argv[0] is the command name.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace qorv::headings_fix
