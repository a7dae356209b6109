// Requirement and document values as Word's own dialogs show them to a student: a size by its
// name or in points (小四, 12.5 磅), a line spacing by its rule (1.5 倍行距, 固定值 20 磅,
// 最小值 18 磅), an alignment by its name (居中), an indent in characters (2 字符), spacing in
// points or lines (6 磅, 0.5 行); the largest values those dialogs take; and the words that
// name where a rule comes from. The profile summary, the window's review and the checks'
// findings write values through here, so that a student reads one value one way everywhere.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qorv_app/core/common/json.hpp"

namespace qorv::docxutils {

// ---- The largest values Word takes --------------------------------------------------------

// Above these Word's dialogs refuse a value; one written into a document anyway is a value
// Word cannot use (a font of 2^40 points, a margin wider than any page).
inline constexpr double MAX_SIZE_PT = 1638;     // a font size, in points
inline constexpr double MAX_POINTS = 1584;      // spacing before or after, an exact or at-least line spacing
inline constexpr double MAX_LINES = 132;        // a multiple of single spacing, spacing in lines
inline constexpr double MAX_CHARS = 132;        // an indent in characters
inline constexpr double MAX_CM = 55.88;         // a margin or an indent in centimetres (22 inches)
inline constexpr std::int64_t MAX_TWIPS = 31680;  // the same in twips

// ---- Numbers and units --------------------------------------------------------------------

// A number as Word's fields show it: at most two decimals, rounded, and no trailing zeros
// («2», «1.5», «0.75», «20» for 20.0). Not finite: «—».
std::string amount_text(double v);

// «12 磅», «0.5 行», «2 字符», «2.5 厘米».
std::string points_words(double points);
std::string lines_words(double lines);
std::string chars_words(double chars);
std::string cm_words(double cm);

// A font size by its Chinese name where SIZE_MAP has one (24 half-points are «小四»), else in
// points («12.5 磅»).
std::string size_words(std::int64_t half_points);
// A size as a profile may hold it: a size name or points with their unit («小四», «12pt»), or
// a bare number, half-points above 20 (a template style's own value) and points up to 20;
// none for a value that names no size.
std::optional<std::string> size_value_words(const Json& v);
// The size a requirement states: its half-points `sz` (what the correction writes, when above
// 0), else its `size`; none where it states neither in a form that reads.
std::optional<std::string> size_words(const Json& spec);

// An alignment code by the name Word's paragraph dialog gives it: «居中», «左对齐» (also for
// start), «右对齐» (also for end), «两端对齐», «分散对齐»; any other code as it is.
std::string align_words(std::string_view code);
// The display name of one of the codes above; none for another code.
std::optional<std::string> align_name(std::string_view code);

// A line spacing in the document's units (240ths of a line with the automatic rule, twips
// with «exact» and «atLeast»): «单倍行距», «1.5 倍行距», «固定值 20 磅», «最小值 18 磅»;
// another rule as «rule value».
std::string line_words(std::int64_t line, std::string_view rule);
// The line spacing a requirement states, as the correction reads it (line_rule, line_val);
// none where it states none that the correction can use.
std::optional<std::string> line_words(const Json& spec);
// The same, a range where the requirement states one (`line_val` to `line_val_max`):
// «固定值 18~22 磅», «1.25~1.5 倍行距».
std::optional<std::string> line_range_words(const Json& spec);

// ---- Where a rule comes from --------------------------------------------------------------

// Who set a requirement's value: the school's template (its comments or its styles), the
// student in the manual form, or the student over the template's value in the review
// dialog. The form marks its records with FROM_FORM_KEY; the review dialog lists the keys it
// changed under EDITED_KEY of their record.
enum class RuleSource { template_rule, form, edited };
inline constexpr const char* FROM_FORM_KEY = "from_form";
inline constexpr const char* EDITED_KEY = "edited";

RuleSource rule_source(const Json& record, std::string_view key);
// Records `key` as changed by the student in `record` (a map), once.
void mark_edited(Json& record, std::string_view key);

// The words a finding puts in its parentheses: «模板» for the template's own rule, «您填写的要求»
// for the form's, «您填写的要求，替换模板原值» for a value the student changed in the template's
// requirements (a finding against a template profile always names the template).
std::string_view rule_source_words(RuleSource s);
// The same before a requirement's words: «模板要求», «您填写的要求为», «您填写的要求（替换模板原值）为».
std::string_view rule_requires_words(RuleSource s);
inline std::string rule_source_words(const Json& record, std::string_view key) {
    return std::string(rule_source_words(rule_source(record, key)));
}

}  // namespace qorv::docxutils
