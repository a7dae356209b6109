// What a paragraph shows: the fonts, size and weight of its words and its alignment,
// indentation and spacing as a word processor lays it out, not only what the paragraph
// writes itself. The checks, the correction's needs-fix tests and the profile extraction
// read a paragraph through here, so that the three never read one paragraph three ways.
//
// Each property comes from the nearest place that states it (style_resolve.hpp gives the
// rules of the groups):
//   - run properties: the first run that shows words (its own w:rPr), its character style
//     and that style's chain, the paragraph's style chain, the document defaults;
//   - paragraph properties: the paragraph's own w:pPr, its style chain, the defaults.
// A paragraph without a style of its own takes the default paragraph style. Where a style
// id is not defined, or a style of the wrong kind is named, the answer is not certain and
// the functions give none: a caller then reads the paragraph's own properties alone.
//
// Two rules decide between two forms of one value (shown_indent, shown_space):
//   - an indent in characters (w:firstLineChars, w:hangingChars) outranks the twips beside
//     it unless it is zero: Word writes «firstLineChars="0" firstLine="480"» for an indent
//     of 480 twips, and shows those (two characters at 小四);
//   - spacing in lines (w:beforeLines, w:afterLines, hundredths of a line) outranks the
//     twips (w:before, w:after) unless it is zero, each attribute inherited on its own.
// Table styles and the toggling of bold by styles are not read; Word numbering only where a
// caller passes the numbering (a list item's indent, below).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"

namespace qorv::docxutils {

struct NumberingTable;

// The run properties of one run as shown: `own` (its RunPropsRecord) and `own_themes` (the
// theme references of its w:rFonts), then its character style `char_style`, then the chain
// of `para_style` (the paragraph's style id as written, none for the default style), then
// the defaults. None when not certain.
std::optional<RunPropsRecord> shown_run_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                              const std::optional<std::string>& char_style, const RunPropsRecord& own,
                                              const Json& own_themes = Json::object());
// The same for a w:r element of a paragraph whose style id is `para_style`.
std::optional<RunPropsRecord> shown_run_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                              const xml::Element& run);

// The paragraph properties as shown: `own` (its ParaPropsRecord), then the chain of
// `para_style`, then the defaults. None when not certain.
std::optional<ParaPropsRecord> shown_para_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                                const ParaPropsRecord& own);

// The same of a paragraph that Word may number as a list item (`own_num`: its own w:numPr),
// its first-line or hanging indent as Word lays out a list item: the indent of its list
// level (w:lvl/w:pPr/w:ind) stands under the paragraph's own and over its style's where the
// paragraph names the list itself, under its style's where the style numbers it. Each form,
// in characters and in twips, comes from the nearest place that states it, and one in
// characters that is not zero outranks the twips: Word writes «firstLineChars="0"» on a
// list item to cancel its style's two characters, and then shows its list's hanging indent.
// A paragraph Word does not number, or whose list level states no indent, shows what the
// overload above gives.
std::optional<ParaPropsRecord> shown_para_props(const StyleTable& styles, const NumberingTable& numbering,
                                                const std::optional<std::string>& para_style, const ParaPropsRecord& own,
                                                const std::optional<NumPr>& own_num);

// The left indent a paragraph shows (Word's «左侧» indent), in the form Word shows it: in
// hundredths of a character (w:leftChars) or in twips (w:left), each form from the nearest
// place that states it in the order of the overload above (its own w:ind, its list level's,
// its style chain, the defaults), one in characters that is not zero outranking the twips.
// No indent stated anywhere is zero twips. None where the styles leave it uncertain.
struct ShownLeft {
    bool in_chars = false;
    std::int64_t value = 0;
};
std::optional<ShownLeft> shown_left_indent(const StyleTable& styles, const NumberingTable& numbering,
                                           const std::optional<std::string>& para_style, const xml::Element* own_ppr);

// Both of a paragraph record: `rPr` of its first run that shows words (text_rpr), `pPr` of
// the paragraph (with `numbering`, a list item's indent as above). None when not certain.
std::optional<ResolvedProps> shown_props(const StyleTable& styles, const ParagraphRecord& p);
std::optional<ResolvedProps> shown_props(const StyleTable& styles, const NumberingTable& numbering,
                                         const ParagraphRecord& p);

// A w:pageBreakBefore of paragraph properties `ppr`, on or off (a w:val of "false", "0" or
// "off" turns it off); none where `ppr` states none.
std::optional<bool> page_break_before_of(const xml::Element* ppr);
// Whether a paragraph starts a page by its properties: its own w:pageBreakBefore (`own_ppr`),
// else the first one along the chain of `para_style` (the default paragraph style when none).
// A manual page break or a section break in the text is no part of it.
bool shows_page_break_before(const StyleTable& styles, const std::optional<std::string>& para_style,
                             const xml::Element* own_ppr);

// The weight a paragraph's words show: every run of words bold, none, or some of them. Each
// run's own w:b, else its character style's chain, else its paragraph style's chain, else the
// defaults (text_run_weights). None where that is not certain or the paragraph shows no words.
enum class ShownWeight { regular, bold, mixed };
std::optional<ShownWeight> shown_weight(const StyleTable& styles, const ParagraphRecord& p);
// The word a message uses for it: «常规», «加粗», «部分加粗».
std::string_view weight_word(ShownWeight w);
// The bold a requirement (a FormatSpec) states: its `bold` where present and not null (a
// value of another kind read as it reads true or false); none where it states none.
std::optional<bool> required_bold(const Json& spec);

// A list item whose label hangs: it shows a hanging indent (`shown_ppr`, what the overload
// above with the numbering gives) and Word numbers it, or its text `text` opens with a typed
// list label (opens_with_item_label; the correction writes Word's label so when it removes
// the numbering, and keeps the list's indent). Its indent is its list's: the body's
// first-line indent is no rule for it, and written over it would pull the label into the
// first line.
bool hanging_list_item(const StyleTable& styles, const NumberingTable& numbering,
                       const std::optional<std::string>& para_style, const std::optional<NumPr>& own_num,
                       const ParaPropsRecord& shown_ppr, std::string_view text);

// A minor heading of the author's own, set apart from the body in a heading face: «(1) 封面»
// or a line Word numbers, in 黑体 or bold where the body is 宋体. A short line (at most
// TITLE_MAX_CHARS, no mark of a sentence: «。», «；», «：», «，», «！», «？», a full stop at its
// end) that opens with a bracketed number («(1)», «（1）», «1)», «1）») or that Word numbers,
// and whose every run of words (text_runs) shows, by its own properties or character style
// over what its paragraph's style gives, bold or an East Asian font other than the body's
// `body_east_asia` (none: only bold sets it apart). Its face is the author's: it is no body
// text. A line in the body's face or in its paragraph style's, or a sentence, stays body text.
bool minor_heading(const StyleTable& styles, const NumberingTable& numbering, const ParagraphRecord& p,
                   const std::optional<std::string>& body_east_asia);
// The same of a paragraph element.
bool minor_heading(const StyleTable& styles, const NumberingTable& numbering, const xml::Element& p,
                   const std::optional<std::string>& body_east_asia);

// The first-line or hanging indent that a ParaPropsRecord (one level's, or a resolved one)
// gives: kind, the form it is shown in and the value as the record writes it (text).
struct ShownIndent {
    enum class Kind { none, first_line, hanging };
    Kind kind = Kind::none;
    bool in_chars = false;      // hundredths of a character, else twips
    std::string_view key;       // the record key the value stands under; empty for none
};
// In this order: a hangingChars that is not zero, a hanging, a firstLineChars that is not
// zero, a firstLine, then a zero in characters with no twips beside it (no indent, said in
// characters: firstLineChars before hangingChars); else none. A value that is no whole
// number counts as not zero. (A record of one level never holds a hanging indent beside a
// first-line one; an overlay of two may, and the hanging one stays in force.)
ShownIndent shown_indent(const ParaPropsRecord& ppr);

// A first-line indent in hundredths of a character: one in characters as written, one in
// twips in characters of the paragraph's size (a character is as wide as the font is high:
// 480 twips are 2 characters at 12 pt, sz 24), at 240 twips a character when the size is
// unknown or not above 0. None for a hanging indent, no indent, or a value that is no
// whole number.
std::optional<std::int64_t> first_line_chars100(const ParaPropsRecord& ppr, std::optional<std::int64_t> sz);
// Twips in hundredths of a character of `sz` half-points, by the same rule; none only when
// the result does not fit.
std::optional<std::int64_t> twips_to_chars100(std::int64_t twips, std::optional<std::int64_t> sz);

// Which form of the space before or after a ParaPropsRecord shows: the lines key
// ("beforeLines"/"afterLines") when it holds a whole number other than zero, else the
// twips key ("before"/"after") when it is present and not null; none when neither.
struct ShownSpace {
    std::string_view key;
    bool in_lines = false;
};
std::optional<ShownSpace> shown_space(const ParaPropsRecord& ppr, bool before);

// Tolerances of the comparisons with a requirement, shared by the check and the
// correction: spacing in twips (one point), spacing in hundredths of a line, a first-line
// indent in hundredths of a character. A difference equal to the tolerance passes.
inline constexpr std::int64_t SPACING_TOL_TWIPS = 20;
inline constexpr std::int64_t SPACING_TOL_LINES100 = 5;
inline constexpr std::int64_t INDENT_TOL_CHARS100 = 20;

// The text block no thesis page is narrower than: 14 cm, an A4 page with margins of 3.5 cm
// on either side. A paragraph that fits in it fits on one line of any of them.
inline constexpr std::int64_t NARROWEST_LINE_TWIPS = 7938;

// Whether a paragraph's words fit on one line: an ideograph or full-width form a character
// wide (as wide as the font is high), any other character 0.6 of one, a tab two, after the
// paragraph's left and first-line indent (`ppr`, what it shows). Not when the size `sz`
// (half-points) is unknown.
bool fits_one_line(std::string_view text, std::optional<std::int64_t> sz, const ParaPropsRecord& ppr);

// Whether alignment `got` shows as `want` does: the same value («start» is «left», «end» is
// «right»), or, on a paragraph of one line, «both» beside «left»: a justified paragraph sets
// its last line flush left.
bool shows_alignment(std::string_view want, std::string_view got, bool one_line);

// A number of lines as messages and summaries show it: 0.8, 1.0 (hundredths / 100, the
// shortest text that reads back, always with a decimal point).
std::string lines_text(std::int64_t hundredths);

}  // namespace qorv::docxutils
