// The value layer under the requirement confirmation dialog: reading one requirement out of a
// format profile along candidate key paths and showing it as text, storing a correction back,
// typed font sizes to points, the review summary of a profile and the edits that a confirmed
// dialog yields. Plain functions over plain values; nothing here touches a widget or a file.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/numbers.hpp"

namespace qorv::gui {

// A sequence of text keys from the root of a map through nested maps to one value.
using KeyPath = std::vector<std::string>;

// One row of the confirmation dialog: its label, its candidate key paths in order (a
// correction is stored at the first), and its kind "text", "align" or "ref".
struct EditField {
    std::string label;
    std::vector<KeyPath> candidates;
    std::string kind;
};
// The 26 rows of the confirmation dialog, in order.
const std::vector<EditField>& EDIT_FIELDS();

// Alignment code to display name, in the order of the dialog's choices, and back.
const std::vector<std::pair<std::string, std::string>>& ALIGN_DISPLAY();
// The display name of a code, or nullopt.
std::optional<std::string> align_display(std::string_view code);
// The code of a display name (ALIGN_CODE), or nullopt.
std::optional<std::string> align_code(std::string_view name);

// A correction typed into the confirmation dialog: the key path it is stored at and its text.
struct ProfileEdit {
    KeyPath path;
    std::string value;
    bool operator==(const ProfileEdit&) const = default;
};

namespace detail {

// Chinese size names to points, in table order (the order matters to cn_size_to_pt).
const std::vector<std::pair<std::string, double>>& CN_SIZE_PT();
// Twips per centimetre as the dialogs and the summary count them (not 1440 / 2.54).
inline constexpr double TWIPS_PER_CM = 567.0;
// The centimetre path of each page-margin requirement and the twips key of its edge; nullopt
// for any other path.
std::optional<std::string> margin_twips_key(const KeyPath& path);
// The last keys whose corrected text must read as a number before it is stored.
bool is_num_field(std::string_view last_key);

// A value read as a number: numbers as themselves, true/false as 1/0, a text that is a
// decimal floating-point literal (white space around it, full-width digits, inf/nan words).
std::optional<double> read_number(const Json& v);
// The integer part of a number, or nullopt when it is not finite or has no 64-bit integer.
std::optional<std::int64_t> whole_part(double d);

// The value at the end of the path, or nullptr when the path leads to none (a JSON null
// counts as none). An empty path gives `d` itself.
const Json* deep_get(const Json& d, const KeyPath& path);
// Stores `value` at the path, replacing every member on the way that is not a map by a new
// map. `d` must be a map (it is made one otherwise) and the path must hold a key.
void deep_set(Json& d, const KeyPath& path, Json value);
// The display text of a row: the first candidate with a value, converted where its path
// holds a half-point size (by its size name where it has one, else in points: 24 is 小四, 25
// is 12.5), a twips margin of the template's section, a line spacing (see LineUnit) or the
// body style's raw line value; "" when no candidate has a value.
std::string field_value(const Json& profile, const std::vector<KeyPath>& candidates);

// How a line spacing is shown and edited: an automatic spacing as a multiple of single
// spacing (360 240ths are 1.5), an exact or at-least spacing, or one without a rule, in
// points. The rule is the `line_rule` beside the value.
enum class LineUnit { points, multiple, at_least };
// The unit of a row: that of the candidate whose value the row shows, else that of the rule
// stated beside the first candidate.
LineUnit line_unit(const Json& profile, const std::vector<KeyPath>& candidates);
// Whether a row holds a line spacing (its first candidate ends in line_val).
bool is_line_row(const EditField& f);
// A row's label as the dialog shows it: a line-spacing row names the unit of its value
// ("正文行距(倍)", "正文行距(磅)", "正文行距(最小值，磅)"); other labels unchanged.
std::string shown_label(const EditField& f, LineUnit unit);
// Half-points as points, a half shown as such: 24 is "12", 21 is "10.5", -5 is "-2.5".
using num::half_points_text;
// Half-points as a size is named: its size name where the core's table has one (24 is
// "小四", 21 is "五号"), else its points ("12.5").
std::string size_text(std::int64_t half_points);
// A typed size (a size name, or points with or without 磅/pt) in points, or nullopt.
std::optional<double> cn_size_to_pt(const std::optional<std::string>& text);

// The review lines of a profile: margins, body, headings, eight further parts; never empty.
std::vector<std::string> profile_summary(const Json& profile);

// One row of the dialog as the confirm step reads it.
struct RowState {
    std::vector<KeyPath> candidates;
    std::string text;       // the input's text now
    std::string kind;       // "text", "align" or "ref"
    std::string init_text;  // the input's text when the row was built
    std::string label;      // the row's label in EDIT_FIELDS (for messages)
    LineUnit line_unit = LineUnit::points;  // a line-spacing row: the unit its value is shown in
};
// The edits of a confirmed dialog, in row order (rows that confirm_refusal refuses give
// none). A number typed into a line-spacing row is in the unit the row shows unless it names
// its own ("1.5倍", "0.5行", "20磅"); the edit keeps the row's rule: a multiple becomes 240ths
// of a line with the automatic rule. Sizes, indents and margins take their units too ("12磅",
// "2字符", "2.5cm").
std::vector<ProfileEdit> confirm_edits(const std::vector<RowState>& rows);
// Why the dialog cannot be confirmed as it is filled in, or nullopt: a changed row whose text
// the row cannot read (the message names the row and the units it takes), a size not above
// 0, a line spacing in points below 6 (a multiple meant as points would squeeze the lines
// onto each other), a multiple not above 0, an indent or margin below 0, or a value beyond
// what Word takes.
std::optional<std::string> confirm_refusal(const std::vector<RowState>& rows);

}  // namespace detail

}  // namespace qorv::gui
