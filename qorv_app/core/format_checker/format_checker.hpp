// The format-checker stage: the command line over the check driver and the reports.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace qorv::format_checker {

// The usage text, printed as is.
extern const std::string USAGE;

// format-checker THESIS [--json] [-o REPORT] [--profile PROFILE]. argv[0] is the command
// name. Prints the Markdown report (or writes it to REPORT and prints a confirmation line),
// or the JSON report with --json (-o is then ignored). Returns 1 after the usage text, else 0;
// failures are thrown, with nothing printed. Refuses an -o that names the thesis or profile.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace qorv::format_checker
