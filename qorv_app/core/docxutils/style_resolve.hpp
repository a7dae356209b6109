// A style's properties as a word processor shows them, not only as the style writes them.
//
// Most template styles state little of their own: the body style takes its size from the
// document defaults, a heading style its fonts from the body style it is based on, and many
// fonts are named only by reference to the theme ("minorEastAsia"). Reading a style's own
// w:rPr/w:pPr (StyleEntry) therefore misses most of what the template shows. The profile
// extraction and the fixer both resolve through here, so that they agree on what a style
// requires.
//
// Each property is looked up in this order, and the first level that states it decides:
//   1. the style itself;
//   2. the styles of its w:basedOn chain, nearest first;
//   3. the document defaults (w:rPrDefault, w:pPrDefault).
// A chain that loops (a style based on itself, or a cycle further up) stops where it comes
// round: the styles that form the loop lend nothing, while the style's own values and the
// document defaults still count.
//
// Properties and how they are grouped (a group always comes from one level):
//   - fonts, per slot (ascii, eastAsia, hAnsi): a theme reference of the slot
//     (w:eastAsiaTheme, ...) outranks the plain font name of the same level, and resolves
//     through the theme's font scheme (theme_typeface); an unresolvable reference counts as
//     not stated at that level;
//   - sz and bold, each on its own;
//   - the first-line or hanging indent, as one group: the level whose w:ind states any of
//     hangingChars, hanging, firstLineChars or firstLine gives all its indent keys (a w:ind
//     that sets only the left indent passes the question on);
//   - the line spacing: the level that states a line gives it together with its lineRule
//     (a line without a rule is auto spacing, whatever a parent's rule says);
//   - before, after, beforeLines, afterLines and jc, each on its own (which of before and
//     beforeLines a paragraph shows is the reader's question: see shown.hpp).
// Values stay the texts as written; conversion is the reader's (format_profile::detail::style_spec).
// Records hold only the keys that some level stated, never null, in RunPropsRecord and
// ParaPropsRecord key order.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

// The typeface a theme font reference names: "major…" the headings font, "minor…" the body
// font of the scheme; "…EastAsia" its East Asian typeface, else the typeface it lists for the
// Hans script; "…Ascii" and "…HAnsi" its Latin typeface. None for any other reference
// (complex-script "…Bidi" fonts included) and when the theme gives an empty typeface.
std::optional<std::string> theme_typeface(const ThemeFonts& theme, std::string_view ref);

// The resolved run and paragraph properties of one style.
struct ResolvedProps {
    RunPropsRecord rPr = Json::object();
    ParaPropsRecord pPr = Json::object();
};

// The longest w:basedOn chain that a reader follows, the style itself counted. Real templates
// stay far below it; a longer chain marks a broken or hostile styles part: the resolver here
// and the reference reformatter refuse it with style_chain_error, and the image pass (best
// effort) ends its search there.
inline constexpr std::size_t MAX_STYLE_CHAIN = 64;
// The ParseError of a chain longer than MAX_STYLE_CHAIN, naming the style it starts from.
ParseError style_chain_error(std::string_view sid);

// The styles whose properties a style inherits, the style itself first, then its w:basedOn
// chain; a parent id the table does not define ends the chain; the styles of a loop are
// left out (see above). Throws style_chain_error for a chain longer than MAX_STYLE_CHAIN.
std::vector<const StyleEntry*> style_chain(const StyleTable& styles, const StyleEntry& entry);

// The outline level (0 for the first level) that a paragraph style gives its paragraphs, as
// the navigation pane reads it: the first w:outlineLvl along the style's chain; none when
// that is 9 (body text), when no style of the chain states one, or for an unknown id.
std::optional<int> style_outline_level(const StyleTable& styles, std::string_view sid);

// The properties of `entry` (an entry of `styles`) as shown: its chain, then the defaults.
ResolvedProps resolve_style(const StyleTable& styles, const StyleEntry& entry);
// The same by style id; an id the table does not define gives empty records (there is no
// style to show, so no defaults either).
ResolvedProps resolve_style(const StyleTable& styles, std::string_view sid);

// The run properties a run shows where its own w:rPr states nothing: its character style
// (w:rStyle) with that style's chain, then its paragraph's style chain (the default paragraph
// style when the paragraph names none), then the document defaults. `para_style` and
// `char_style` are the ids as the paragraph and the run write them. None when the answer is
// not certain: a style id the table does not define, or a style of the wrong kind.
std::optional<RunPropsRecord> inherited_run_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                                  const std::optional<std::string>& char_style);

namespace detail {

// One place a property can come from, nearest first: a paragraph's or run's own record, a
// style of a chain, the document defaults. The records must outlive the level.
struct PropLevel {
    const Json& rPr;
    const Json& pPr;
    const Json& font_themes;
};
// The properties of `levels` resolved by the rules above.
ResolvedProps resolve_levels(const std::vector<PropLevel>& levels, const ThemeFonts& theme);
// Appends the levels below a run's own properties, as inherited_run_props reads them: its
// character style's chain, its paragraph's style chain (the default paragraph style when
// `para_style` is none), the document defaults. False, with `out` partly filled, when the
// answer is not certain (see inherited_run_props).
bool inherited_levels(const StyleTable& styles, const std::optional<std::string>& para_style,
                      const std::optional<std::string>& char_style, std::vector<PropLevel>& out);

}  // namespace detail

}  // namespace qorv::docxutils
