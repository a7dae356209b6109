// Paragraph and run formatting of the heading fixer: reading format-spec values and units,
// the run and paragraph writers, the body and heading conformance tests, the hanging indent
// of reference entries and the short format texts that change records show.
//
// A writer and the test that guards it read a spec through the same value helpers
// (formatting_detail.hpp), so that a paragraph written to a spec tests as conforming to it
// on the next correction and is neither changed nor commented again.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::docxutils {
struct NumberingTable;
}

namespace qorv::headings_fix {

using xml::Element;

using docxutils::FormatSpec;

// ---- Format spec values and units ----------------------------------------------------

namespace detail {

// Tolerant number: a number (a truth value counts as an integer) unchanged; null gives
// `def`; any other value is reduced to its decimal digits, '.' and '-' and read as a number,
// an integer when whole («2字符» → 2, «1e3» → 13, «２» → 2). `def` when that fails, and
// also when the value is not finite (a 400-digit text, a NaN), so that no caller meets one.
Json num(const Json& v, const Json& def = Json(0));
// The same reading as a double (`def` when unreadable).
double num_f(const Json& v, double def = 0.0);
// "%g" of num(v, def) followed by suffix: 2 → "2", 18.333333 → "18.3333".
std::string num_str(const Json& v, std::string_view suffix = "", const Json& def = Json(0));
// Alignment word to a w:jc value by exact key; anything else (null included) is "both".
std::string align(const Json& val);

}  // namespace detail

// Line spacing as written into w:spacing: both set or both empty.
using docxutils::req::LineSpacing;

namespace detail {

// (rule, line) of a spec's "line_rule"/"line_val"; empty for an unreadable value, an
// unknown rule, a "single" rule without value, or a value too large for an attribute.
LineSpacing line(const FormatSpec& spec);
// Centimetres (a number or a text holding a plain number) to twips, cm × 1440 / 2.54,
// rounded half to even; nullopt when the value is no finite number or too large.
std::optional<std::int64_t> cm_to_twips(const Json& cm);
// The Latin font to write and expect: "en_font" unless empty, no text or an East Asian
// font name, else docxutils::DEFAULT_EN_FONT. A null spec counts as empty.
std::string eff_en(const FormatSpec& spec);

}  // namespace detail

// ---- Run formatting ------------------------------------------------------------------

namespace detail {

// Sets the run properties the spec names on every run of p (at any depth), except runs
// holding a comment reference (skipped here) and the runs set_run_rpr leaves alone.
void format_runs(Element& p, const FormatSpec& spec);
// Sets in one run's w:rPr what the spec names: the fonts of w:rFonts (the Latin slots
// always, the East Asian one when "zh_font" is given; a theme font of a slot set goes), w:b
// when "bold" is true (a direct w:b goes when it is false), w:sz/w:szCs when "sz" is given.
// Every other property stays as it was. Runs holding a picture or a footnote/endnote
// reference mark, and specs that state no run property, leave the run unchanged.
void set_run_rpr(Element& run, const FormatSpec& spec);
// A w:drawing or w:pict anywhere below the run.
bool run_has_image(const Element& run);

}  // namespace detail

// ---- Paragraph properties ------------------------------------------------------------

namespace detail {

// Writes alignment, indentation, spacing and page break from the spec into p's w:pPr (and
// the style when style_val is given), replacing the paragraph's own values of what the spec
// states and no other (its own «段前0磅» stays where the spec states no spacing before); each
// new child goes where the schema's sequence of w:pPr puts it.
void set_para_format(Element& p, const FormatSpec& spec,
                     const std::optional<std::string>& style_val = std::nullopt);
// Only sets w:pStyle (w:pPr and w:pStyle created as first children when missing).
void set_style(Element& p, const std::string& style_val);

}  // namespace detail

// ---- Conformance tests -----------------------------------------------------------------

namespace detail {

// Whether a body-like paragraph differs from what the writers would make of it under spec
// (strict: a missing explicit value counts as a difference), unless what the paragraph
// shows (docxutils/shown.hpp: its own properties by the reading's rules, over the styles of
// `styles`, the thesis's style table, when given) already has the required value.
bool para_needs_fix(const Element& p, const FormatSpec& spec, const docxutils::StyleTable* styles = nullptr);
// Whether a heading needs its style or formatting corrected: the style id must be target;
// other properties count only where the heading states them and they contradict hspec,
// except line spacing and bold, which must be stated. With `styles` (the styles of the copy),
// the fonts, size, bold, alignment, spacing (in lines as well) and line spacing that hspec
// names must also be what the heading shows where it states them not: what its style in the
// copy gives (a bold style then shows bold).
bool heading_needs_fix(const Element& p, const FormatSpec& hspec, const std::string& target,
                       const docxutils::StyleTable* styles = nullptr);

}  // namespace detail

// ---- Reference entry hanging indent ----------------------------------------------------

namespace detail {

// Digit count (1 to 4) of a reference entry's leading number, or nullopt.
std::optional<int> ref_number_digits(std::string_view text);
// base_spec itself when it has no "hanging_tiers"; else a copy with "hanging_cm" or
// "hanging_chars" of the tier that fits the entry's number.
FormatSpec ref_entry_spec_for_text(std::string_view text, const FormatSpec& base_spec);

}  // namespace detail

// ---- Format summaries of change records ------------------------------------------------

namespace detail {

// The required format as «字体宋体 / 字号小四 / 首行缩进2字符 / 固定值20磅» (line spacing in
// lines as «1.5倍行距», at least as «最小值12磅»), or «（同模板）».
std::string fmt_summary(const FormatSpec& spec);
// The paragraph's formatting as a reader saw it before the change: the font and size of its
// first words, its indent («首行缩进2字符», «悬挂缩进0.74厘米», «无缩进») and, where `spec`
// names a line spacing, its line spacing, from its own properties over its styles (`styles`,
// with `numbering` a list item's indent too). Without the styles, its own properties alone,
// and no line spacing it does not state.
std::string current_fmt(const Element& p, const FormatSpec& spec = FormatSpec::object(),
                        const docxutils::StyleTable* styles = nullptr, const docxutils::NumberingTable* numbering = nullptr);

}  // namespace detail

}  // namespace qorv::headings_fix
