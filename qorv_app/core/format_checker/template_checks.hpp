// The template-driven checks: a thesis against a format profile. Page margins against the
// margins that the profile requires (the comments', else the template's own page setup), then
// one walk over the paragraphs that sends
// each heading of levels 1-3 to the heading checks and each body paragraph to the body checks.
// What a paragraph shows is compared: its first run showing words and its paragraph
// properties over its styles and the document defaults (docxutils/shown.hpp), with its own
// style id; every message names the value found.
//
// Nothing is caught: a document value that must be a whole number and is not, or a profile
// number that cannot be used (text where it is multiplied, not finite, too large), throws
// qorv::ValueError and ends the pass; a profile part of the wrong kind likewise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "qorv_app/core/reading/rules.hpp"

namespace qorv::format_checker {

// The chapter-cluster rule, shared with the fixer.
using docxutils::CHAP_CAND;
using docxutils::K_CLUSTER;

// Tolerances: margins as Word shows them (docxutils::shown_alike); spacing and first-line
// indent as the correction compares them (docxutils/shown.hpp). A difference equal to the
// tolerance passes.
using docxutils::INDENT_TOL_CHARS100;
using docxutils::SPACING_TOL_LINES100;
using docxutils::SPACING_TOL_TWIPS;

// The whole pass: margin issues first (top, bottom, left, right: every section that holds the
// body, as the reading gives them, against the profile's required margins), then the issues of
// each heading and body paragraph in document order, as the one reading of the thesis gives
// them. `profile` must be an object; only a non-empty profile is meant to reach here (the
// driver decides). `styles`, the thesis's style table, lets the checks read what each
// paragraph shows; without it only what it states itself is read. With `numbering` as well,
// a list item shows its list's indent.
Issues template_driven_checks(const reading::ThesisReading& rd, const Stats& stats, const Json& profile,
                              const docxutils::StyleTable* styles = nullptr,
                              const docxutils::NumberingTable* numbering = nullptr);
// The findings of one paragraph against its rule (a heading of levels 1 to 4 or body text;
// any other paragraph has none), as the pass reports them. The correction asks the same of a
// paragraph before it formats it: it formats what the check finds, and nothing else. `rules`
// are the profile's, resolved once (reading::resolve_rules); the profile names the heading styles.
Issues paragraph_findings(const Json& profile, const reading::Rules& rules, const reading::ParagraphReading& role,
                          const ParagraphRecord& p,
                          const docxutils::StyleTable* styles = nullptr,
                          const docxutils::NumberingTable* numbering = nullptr);
// The part of a rule a finding of paragraph_findings is about, as the key group of a
// FormatSpec that states it: "zh_font", "en_font", "sz", "bold", "align", "before", "after",
// "line" or "indent"; none for a finding on the paragraph's style.
std::optional<std::string_view> finding_group(const Issue& finding);
// Every group finding_group gives, and the keys of a rule each is about.
const std::vector<std::string_view>& finding_groups();
const std::vector<std::string>& group_keys(std::string_view group);
// The same over records a caller read itself (reading::read_records reads them).
Issues template_driven_checks(const Paragraphs& paras, const Stats& stats, const Json& profile,
                              const docxutils::StyleTable* styles = nullptr,
                              const docxutils::NumberingTable* numbering = nullptr);

namespace detail {

// Centimetres (a number or numeric text) to twips, ×1440/2.54 rounded half to even; none for
// anything that is no finite number or does not fit. Never throws.
std::optional<std::int64_t> cm_to_twips(const Json& cm);

// The requirement of one level: profile.levels[key] when a non-empty object, else
// profile.spec.cats[cat_key] when non-empty, else an empty object. The two are never merged.
// Returns a reference into `profile` or to a shared empty object.
const Json& eff_level_spec(const Json& profile, std::string_view key, std::string_view cat_key);

}  // namespace detail

// Required line spacing in the document's units: twips and "exact"/"atLeast", or 240ths of a
// line and "auto" ("single" is 240 auto); both none for a rule it does not know or a missing
// value.
using WantLine = docxutils::req::LineSpacing;

namespace detail {

WantLine want_line(const Json& cs);

// The checks of one paragraph, appending to `issues`. `t` is the stripped text, `rpr` and
// `ppr` the record's run and paragraph properties (objects), `style_name` the name of the
// paragraph's style. Headings take levels 1 to 3 only.
// `weight`: the weight its words show (docxutils::shown_weight), compared with the level's
// `bold` where the profile states it; none leaves the weight unchecked.
// What a heading check reads beyond the first run and the paragraph: the run properties its
// Latin text shows (null: it shows none), whether it stands in a heading style already, and
// the default paragraph style that a heading without a style of its own stands in.
struct HeadingExtra {
    const Json* latin = nullptr;
    bool heading_styled = true;
    std::optional<std::string> default_style;
    std::optional<std::string> default_style_name;
};
// The outline level paragraph style `style` gives (0 for the first): the one its chain states,
// else the one a built-in «heading N» name along its chain gives in Word; none for body text.
std::optional<int> style_outline(const docxutils::StyleTable& styles, const std::string& style);
void check_heading(const Json& profile, const reading::Rule& rule, int lvl, const std::string& t,
                   const std::optional<std::string>& style, const Json& rpr, const Json& ppr,
                   Issues& issues, const std::optional<std::string>& style_name = std::nullopt,
                   std::optional<docxutils::ShownWeight> weight = std::nullopt, const HeadingExtra& extra = {});

}  // namespace detail

namespace detail {
// Whether a paragraph style is the school's style of a level (`hs`, one entry of the
// profile's headingStyles): the entry's style id, or a style of the entry's style name. The
// name makes a thesis whose Word gave the heading style another id pass, and so a corrected
// copy, which holds the template's definition under an id of its own where the thesis used
// the template's id for another style; a style of another name never passes.
bool is_school_style(const Json& hs, const std::string& style_id, const std::optional<std::string>& style_name);
}  // namespace detail

namespace detail {

// `list_item`: the paragraph is a list item whose label hangs; its indent and alignment are
// its list's and are not checked. `unindented_ok`: the paragraph goes on with the sentence of
// the one before it (docxutils::continuation_lines), or its indent is typed in blanks
// (docxutils::opens_with_typed_indent); shown without a first-line indent it is right so, with
// one it is checked as any other.
// `latin`: the run properties its Latin text shows (null: none); `heading_style`: the name of
// the heading style it is set in, a sentence that is body text (the reading's «misstyled»).
struct BodyExtra {
    const Json* latin = nullptr;
    std::optional<std::string> heading_style;
    // The weight its words show, where its styles are known.
    std::optional<docxutils::ShownWeight> weight;
};
void check_body(const reading::Rule& rule, const std::string& t, const Json& rpr, const Json& ppr,
                Issues& issues, bool list_item = false, bool unindented_ok = false, const BodyExtra& extra = {});

}  // namespace detail

}  // namespace qorv::format_checker
