// The format-profile stage: template in, profile JSON out, and the profile's summary block.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"

namespace qorv::format_profile {

// The format profile of a template .docx. Reads only; raises the package failures.
Json extract(const std::string& path);

// The command line: argv[0] is the command name, argv[1] the template; "-o PATH" writes the
// file instead of printing. Returns the exit status (1 after the usage line).
int main(const std::vector<std::string>& argv, std::ostream& out);

// Markdown lines telling what was taken from the template; `profile` may be null.
std::string profile_summary_block(const Json* profile);

}  // namespace qorv::format_profile
