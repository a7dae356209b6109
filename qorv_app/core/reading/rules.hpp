// The one rule of each level and kind of paragraph, resolved once from a profile: what the
// check compares a paragraph's look against and the correction writes. A rule the check held
// and another the correction wrote would make a corrected copy fail its own check.
//
// A heading's rule is the requirement of its level (levels[N], else the comments' category
// spec.cats[hN]), else what the school's heading style of that level states (the style the
// correction sets it in: its fonts, size, weight and alignment); body text's is levels.body,
// else spec.cats.body. What the profile leaves to
// the general rules (the body where it states none; a heading level where it states none and
// names no heading style) has the general rule.
#pragma once
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::reading {

using docxutils::FormatSpec;

// Where a rule comes from, as the reports name it: the template's comments, the rule its own
// text states, the look of its samples, its styles.
enum class RuleSource { none, comments, template_style, manual, general, template_text, template_sample };

struct Rule {
    FormatSpec spec = FormatSpec::object();
    RuleSource source = RuleSource::none;
    bool empty() const { return spec.empty(); }
};

// The rule of heading level `level` (1 to 4) of `profile` (an object); empty where the profile
// states none. Throws ValueError for a part of the wrong kind (levels, spec, cats, an entry).
Rule heading_rule(const Json& profile, int level);
// The rule of body text.
Rule body_rule(const Json& profile);

// The structural pages a profile may rule by category: their text under levels[category], their
// title under levels[category + "_title"].
extern const std::vector<std::string> STRUCTURAL_PAGES;

// The rules of a structural page; null where the profile states none.
struct PageRules {
    std::optional<FormatSpec> title;
    std::optional<FormatSpec> text;
};

// Every rule of a profile, resolved once per command: the correction's passes take this record
// and look nothing of the profile up for a rule. A kind without a general rule has its
// requirement only where the profile states a format for it (levels[key]).
struct Rules {
    std::array<Rule, 5> heading;  // by level, 1 to 4 (heading_rule)
    Rule body;                    // body_rule
    // The body's size in half-points, as its rule's sz reads (a number, or the number a text
    // holds); none where the rule states no size.
    std::optional<double> body_size;
    std::optional<FormatSpec> table_caption, figure_caption, table_note, figure_note;
    std::optional<FormatSpec> footnote;
    std::optional<FormatSpec> reference_title, reference_entry;
    std::map<std::string, PageRules, std::less<>> pages;  // by category of STRUCTURAL_PAGES
    bool levels_stated = false;                          // the profile's levels hold anything

    // The rule of a caption target's category («table», «figure», «table_note»,
    // «figure_note»); null where the profile states none.
    const FormatSpec* caption(std::string_view category) const;
    const PageRules* page(std::string_view category) const;
};

// The rules of `profile`; null or empty: the general rules (a heading's and the body's, nothing
// of the other kinds). Throws ValueError as heading_rule and body_rule do.
Rules resolve_rules(const Json* profile);

namespace detail {

// A style's look as its definition text (one w:style) states it directly: zh_font, en_font, sz,
// bold and align; nullopt for no text, text that does not parse, or a definition stating none
// of the five.
std::optional<FormatSpec> style_xml_to_hspec(const std::optional<std::string>& xml_str);

}  // namespace detail

}  // namespace qorv::reading
