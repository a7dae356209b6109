// The check driver and the check reports of the format-checker stage: one diagnosis of a
// thesis (generic checks, plus the template-driven pass when a profile is in force), the split
// into what the correction handles and what is left to the user, and the JSON and Markdown
// reports. Nothing here keeps state between calls.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

// Icon printed before a report item, by severity ("info" carries U+FE0F).
inline const std::vector<std::pair<std::string, std::string>> SEV_ICON = {
    {SEV_HIGH, "🔴"}, {SEV_MID, "🟡"}, {SEV_LOW, "🟢"}, {SEV_INFO, "ℹ️"}};
// The icon of a severity; the empty text for one that is not a key of SEV_ICON.
std::string_view sev_icon(std::string_view severity);

// A profile is in force when it is not null and not empty ({}, [], "", 0 and false count as
// no profile): it selects the template-driven checks and the template-mode report.
bool profile_in_force(const Json& profile);

// One diagnosis: the sorted issues of every check but the structural-page one, the
// structural-page items in their own order, and the statistics that fed every check.
struct CheckResult {
    Issues all_issues;
    Issues struct_issues;
    Stats st;
};

namespace detail {

// Opens the thesis once and runs the checks in their fixed order; `profile` is the parsed
// profile or null. Catches nothing: a package or check failure reaches the caller.
CheckResult diagnose(const std::string& path, const Json& profile);

}  // namespace detail

// Items the correction handles and items left to the user, each in input order. An item is
// manual when its message contains a manual keyword anywhere (quoted thesis text included).
struct SplitIssues {
    Issues auto_fixable;
    Issues manual;
};

namespace detail {

SplitIssues split_issues(const Issues& all_issues);

}  // namespace detail

// The items left to the user for one document, judged with `profile` unchanged (its heading
// styles are not normalised here). Never throws: a failure gives an empty list and a one-line
// notice on standard error, so that a broken check is not taken for "nothing left to do".
Issues collect_manual_items(const std::string& path, const Json& profile = Json());

// The JSON report text (indent 2, no final line feed). `path` is shown unchanged; `profile`
// is the normalised profile or null (null: "template_driven" false). Throws when a non-empty
// "headingStyles" or one of its entries is not an object.
std::string render_json_report(const std::string& path, const Json& profile, const CheckResult& result);

// The Markdown check report, lines joined by line feeds, no final line feed. A run size that is
// no whole number of half-points is listed as written. The profile summary block is left
// out when it cannot be produced.
std::string render_markdown_report(const std::string& path, const Json& profile, const CheckResult& result);

// A margin in twips as shown in the report: centimetres rounded to 2 places with "cm"
// ("1800" -> "3.17cm", "0" -> "0.0cm"); a value that is no integer text comes back unchanged.
std::string cm(const Json& twips);

// The usage text, printed as is.
extern const std::string USAGE;

// format-checker THESIS [--json] [-o REPORT] [--profile PROFILE]. argv[0] is the command
// name. Prints the Markdown report (or writes it to REPORT and prints a confirmation line),
// or the JSON report with --json (-o is then ignored). Returns 1 after the usage text, else 0;
// failures are thrown, with nothing printed. Refuses an -o that names the thesis or profile.
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace qorv::format_checker
