// The heading fixer's fixed vocabulary: the built-in heading styles of generic mode, the
// general-rule specs for body text and headings, and the patterns that recognise captions,
// English twin captions, source notes and the leading number of a reference entry.
// Built once when the program starts and only read afterwards; the driver copies a general
// spec before it uses it as the spec of a level.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/regex.hpp"

namespace qorv::reading {

// Heading level to paragraph style id, without template heading styles.
extern const std::map<int, std::string> STYLE_FOR;
// Heading level to (style id, display name), without template heading styles.
extern const std::map<int, std::pair<std::string, std::string>> DISP_GENERIC;

namespace detail {

// Body text under the general rules: 宋体, 小四 (24 half-points), first-line indent of
// 2 characters, 1.5 lines.
extern const Json GENERIC_BODY;
// Headings under the general rules: 黑体 only.
extern const Json GENERIC_HEADING;

// A table caption, searched anywhere: «表3-1», «续表2», «（表1）», «Table 3», «Tab.4».
extern const rx::Regex CAP_TABLE_RE;
// A figure caption, searched anywhere: «图1», «(图2)», «Figure 2», «Fig.3».
extern const rx::Regex CAP_FIGURE_RE;
// An English twin caption at the start of a text.
extern const rx::Regex EN_TBL_START_RE;
extern const rx::Regex EN_FIG_START_RE;
// Words that mark a note or source line under a table or figure (case counts).
extern const std::vector<std::string> NOTE_KEYWORDS;
// The leading number of a reference entry; group 1 holds its digits (at most 4).
extern const rx::Regex REF_NUM_RE;

}  // namespace detail

}  // namespace qorv::reading
