// format-check: the stand-alone template diagnosis. Compares a thesis with a profile's
// style-level entries (headings, body, tables) as both documents write them, with no
// tolerance, and its body pages with the margins the profile requires, as the checker does;
// prints a Markdown diagnosis report. It keeps finding records of its own, unrelated to the
// checker's issues.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_check {

// The checker's severities; a diagnosis uses high, mid and low.
using Severity = format_checker::Severity;

// One finding: severity, category, message, how to correct it.
struct DiagnosisItem {
    Severity sev;
    std::string cat;
    std::string msg;
    std::string fix;
    friend bool operator==(const DiagnosisItem&, const DiagnosisItem&) = default;
};
using DiagnosisItems = std::vector<DiagnosisItem>;

// Most missing reference numbers listed by name; the rest are counted.
inline constexpr std::size_t MAX_MISSING_LISTED = 50;

namespace detail {

// "一级标题", "二级标题", "三级标题"; "标题" for any other level.
std::string lvl_name(int lvl);

// Numbering, year and type-mark findings of the reference list: its paragraphs from its
// title to where the list ends, as the checker and the reformatter read them.
DiagnosisItems check_refs(const std::vector<docxutils::ParagraphRecord>& paras);

}  // namespace detail

// All findings for the thesis at `client_path`, in the order found. Throws the package
// failures of docxutils::load, and qorv::ValueError for a profile part of the wrong kind.
DiagnosisItems check(const std::string& client_path, const Json& profile);

namespace detail {

// The report text; sorts `issues` in place by severity (stable).
std::string render(DiagnosisItems& issues, const std::string& client_path);

}  // namespace detail

// format-check THESIS PROFILE [-o REPORT]: prints the report; with -o also writes it (never
// over the thesis or the profile) and confirms. Returns the exit status (1 after usage).
int main(const std::vector<std::string>& argv, std::ostream& out);

}  // namespace qorv::format_check
