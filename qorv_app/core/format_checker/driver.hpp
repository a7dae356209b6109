// The check driver: one diagnosis of a thesis (generic checks, plus the template-driven pass
// when a profile is in force) and the split into what the correction handles and what is
// left to the user. Nothing here keeps state between calls.
#pragma once
#include <string>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/reading/reading.hpp"

namespace qorv::format_checker {

// A profile is in force when it is not null and not empty ({}, [], "", 0 and false count as
// no profile): it selects the template-driven checks and the template-mode report.
bool profile_in_force(const Json& profile);

// One diagnosis: the sorted issues of every check but the structural-page one, the
// structural-page items in their own order, and the statistics that fed every check.
struct CheckResult {
    Issues all_issues;
    Issues struct_issues;
    Stats st;
    // False when no paragraph holds any text: nothing was checked, and the report must not
    // read as a thesis without faults.
    bool has_text = true;
    // Whether the reading found a chapter title where the body begins, and a body at all: a
    // report claims conformance only of what it read.
    bool chapter_found = true;
    bool body_found = true;
};

namespace detail {

// Opens the thesis once and runs the checks in their fixed order; `profile` is the parsed
// profile or null. Catches nothing: a package or check failure reaches the caller.
CheckResult diagnose(const std::string& path, const Json& profile);
// The same of a document already open: its package `z`, the root of its main part, its styles
// and numbering, and its reading (made with the same profile).
CheckResult diagnose(const zipio::Archive& z, const xml::Element& root, const docxutils::StyleTable& styles,
                     const docxutils::NumberingTable& numbering, const reading::ThesisReading& rd, const Json& profile);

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
// The same of a diagnosis already made.
Issues manual_items(const CheckResult& result);

}  // namespace qorv::format_checker
