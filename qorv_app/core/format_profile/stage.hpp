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

// Where the rule the check holds a level of `profile` to comes from ("1" to "3", "body"), as
// the reports name it: «学校批注», «模板中的说明文字», «模板示例», «模板样式», «您填写的要求»,
// «通用规则»; empty where the profile gives the level no rule and the check holds it to none.
// Throws ValueError for a part of the wrong kind.
std::string_view level_source_words(const Json& profile, std::string_view key);

// Whether the template's comments state any rule of the profile: a profile that records its
// rules' sources says so of each; an older one, by the comments it counted and the rules it
// keeps apart for them.
bool comments_gave_rules(const Json& profile);

}  // namespace qorv::format_profile
