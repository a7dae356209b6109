// One change made by the heading fixer, and the result of a correction run. Each pass
// appends its records to one list in the order it makes them; the reports and the comment
// step read them afterwards.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::headings_fix {

struct ChangeRecord {
    // What was changed: "image", "heading", "suspected_caption", "body", "table_caption",
    // "figure_caption", "table_note", "figure_note", "keywords_note", "structural_title",
    // "appendix_note", "structural", "reference_heading", "reference", "margin",
    // "punctuation", "numbering", or "look" (a paragraph shows otherwise because its style's
    // definition changed).
    std::string kind;
    std::string text;       // excerpt of the paragraph's text, or a label
    int level = 0;          // detected heading level 1 to 4 for "heading"; else 0
    std::string old;        // shown as «修改前»
    std::string new_;       // what was applied (the record key "new")
    std::string new_name;   // display form of new_
    double conf = 0.0;      // 0 to 1
    // Punctuation records only.
    std::optional<std::int64_t> count;
    Json counts;            // docxutils::PunctCounts; null when absent
    std::optional<std::int64_t> para_index;
    // The changed paragraph; null for page-margin records.
    xml::Element* para = nullptr;
    // "body", "suspected_caption", "numbering_note", "look" and "heading" (what a reader sees
    // changed where the paragraph kept its style) only.
    std::optional<std::string> note;
    // "body" only: the format came from the general thesis rules, no school's requirement.
    bool general_rule = false;
    // What else a reader sees changed in the paragraph that old and new leave out, read from
    // its look before and after the correction («字号五号 / 左对齐», «字号小四 / 两端对齐»): the
    // «修改前» and «修改后» columns show them after old and new, so that every property whose
    // shown value changes is named on both sides.
    std::string old_look, new_look;
};

// The note of a "body" record whose paragraph was a heading by its style and reads as body
// text: its heading style gave way to the body style. Its «修改前» names that style.
inline const std::string DEMOTED_HEADING_NOTE = "原套标题样式，文本特征为正文，已降级";
// A caption or note that left a heading style, keeping its look.
inline const std::string DEMOTED_LINE_NOTE = "原套标题样式，此段不是标题，已改为正文样式并保留原有格式";

using ChangeList = std::vector<ChangeRecord>;

// Records at or above this confidence count as applied; the others are low-confidence.
inline constexpr double APPLIED_CONF = 0.8;
// Records at or above this confidence are shown as «高»; the others as «低（建议复核）».
inline constexpr double HIGH_CONF = 0.9;

// Kinds whose comment is a hint under the hint author: every "*_note" and "suspected_caption".
inline bool is_hint_kind(const std::string& kind) {
    return kind == "suspected_caption" ||
           (kind.size() >= 5 && kind.compare(kind.size() - 5, 5, "_note") == 0);
}

// Records that change nothing: they point the user at a paragraph to look at, are made again
// on every run, and so are listed apart from the changes.
inline bool is_check_hint(const std::string& kind) {
    return kind == "keywords_note" || kind == "appendix_note" || kind == "suspected_caption" ||
           kind == "numbering_note";
}

// What the reports say about the heading styles a run used.
struct StyleInfo {
    // Ids of the style definitions the run injects (template definitions, and the minimal
    // heading definitions added where the thesis has none), sorted by code point.
    std::vector<std::string> used_styles;
    bool template_exact = false;  // the profile names heading styles
    bool has_outline = false;     // an injected definition carries an outline level
    std::string tmpl_name;        // source of the styles, e.g. the template's file name
    std::int64_t already_ok = 0;  // detected headings left unchanged because they conform
    std::int64_t comment_count = 0;  // comments added to the corrected copy
    // False when no paragraph holds any text: an empty change list then means nothing was
    // read, not a thesis that already conforms.
    bool has_text = true;
    // The copy holds a table-of-contents field that Word is told to update when it opens the
    // copy: its page numbers follow the corrected pages.
    bool contents_refresh = false;
    // Where the rules the run applied come from, and the template they came from (its file
    // name): the reports say «按「…」批注与样式», «按「…」模板样式», «按您填写的要求» or «按通用规则».
    enum class Rules { template_comments, template_styles, form, general };
    Rules rules = Rules::template_comments;
    std::string rules_name;  // the template's file name; tmpl_name where empty
};

// The rules of a profile: the general rules without one (none, empty, or with neither heading
// styles nor per-level requirements), the student's for the manual form's, the template's
// comments and styles where it read comments, else its styles.
StyleInfo::Rules rules_of(const Json* profile);

// Whether the reports must warn that the school's heading styles carry no outline level:
// only when the school's styles were applied (template_exact) and none carries one. Without
// them the run applies the built-in heading styles, and the warning would be about nothing.
inline bool school_styles_lack_outline(const StyleInfo& si) { return si.template_exact && !si.has_outline; }

// What one correction run returns.
struct FixResult {
    ChangeList applied;   // conf >= APPLIED_CONF, creation order
    ChangeList low_conf;  // the others, creation order
    std::int64_t skipped_residue = 0;  // contents paragraphs passed over
    StyleInfo style_info;
    // The items the check of the copy leaves to the user (format_checker::manual_items),
    // checked in the copy as written, over the reading the correction made; none where that
    // check failed.
    std::optional<format_checker::Issues> manual;
};

}  // namespace qorv::headings_fix
