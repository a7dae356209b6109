// The school template's heading styles in the corrected thesis: which style id a heading
// gets, how the template's style definitions are prepared (outline level, indent, an id of
// their own where the thesis already uses the template's id for something else), how they
// are written into the copy's styles part, and the direct formatting a definition implies.
//
// A style definition text is the XML of one w:style element with its namespace
// declarations on the element and no declaration line. Nothing here writes a file or
// prints; the transformations return new text.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

// Heading level (1 to 3 in practice) to style id.
using HeadingStyleMap = std::map<int, std::string>;

// Style id to style definition text, in the order of first entry; setting an id again
// replaces the text and keeps the first position.
struct StyleDefs {
    std::vector<std::pair<std::string, std::string>> items;

    void set(const std::string& id, std::string xml_text);
    const std::string* get(const std::string& id) const;
    bool has(const std::string& id) const { return get(id) != nullptr; }
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }
};

// ---- Heading style map and resolution ----------------------------------------------------

namespace detail {

// Level to styleId of profile["headingStyles"] (entries without a non-empty styleId left
// out). Throws ValueError for a level key that is no integer or an entry that is no object.
HeadingStyleMap style_map_from_profile(const Json& profile);

// The style id a heading of level lvl receives for the wanted target: the target when the
// thesis defines it (or when it is in `kept`, the ids whose definitions the copy will carry);
// else the thesis's own style of that level named «heading N», «标题 N», «headingN», «标题N»
// or «N级标题» (first in table order, thesis_heading_style); else the target. An empty or
// absent target comes back unchanged.
std::optional<std::string> resolve_heading_style(const std::optional<std::string>& target,
                                                 const docxutils::StyleTable* styles_map, int lvl,
                                                 const StyleIdSet& kept = {});
// The id of the thesis's own heading style of level lvl, found by its name as above and
// setting headings of that level (a «heading 1» numbered at list level 1 sets sections);
// none when the thesis has no such style.
std::optional<std::string> thesis_heading_style(const docxutils::StyleTable& styles_map, int lvl,
                                                 const docxutils::NumberingTable* numbering = nullptr);

// The heading level that style `id` sets in the thesis (docxutils::style_level of a paragraph
// of that style with nothing of its own); none for a style that sets no heading. Without
// `numbering` its list level is not read.
std::optional<int> style_sets_level(const docxutils::StyleTable& styles_map, const docxutils::NumberingTable* numbering,
                                    const std::string& id);

}  // namespace detail

// ---- Template style ids in the thesis ------------------------------------------------------

// The ids and names that the template's heading-style definitions take in the corrected copy.
// A template id is kept when the thesis has no style of that id, or when the thesis's style of
// that id is the template's style: of its name, serving its level (the level a heading in it
// shows, style_sets_level), and set on no paragraph that the correction does not take for a
// heading of that level (StyleUse); or when it is the template's definition word for word, as
// in a thesis written in the template. Otherwise the definition gets an id the thesis does not
// use (or one the thesis already gives the template's style, as after an earlier correction),
// so that it never changes a thesis style under paragraphs the correction leaves alone; only
// the headings the correction records move onto it. A definition whose name a thesis style
// keeps takes the copy name of that name (template_style_copy_name), so that no two styles
// of the copy hold one name.
struct TemplateStylePlan {
    std::map<std::string, std::string> id_for;  // template style id -> id in the copy
    StyleIdSet fresh;                           // ids of id_for that differ from the template's
    // template style id -> the w:name its definition takes in the copy, where that differs
    // from the template's name.
    std::map<std::string, std::string> name_for;
    // Next-paragraph references of the definitions to an id that the thesis gives one of its
    // own heading styles (the template meant its own style of that id, mostly its body
    // style): the thesis's default paragraph style instead, or nullopt to drop the reference
    // when the thesis has none.
    std::map<std::string, std::optional<std::string>> retarget;
    // Base styles (w:basedOn) of the definitions that mean something else in the thesis: an
    // id the thesis lacks, a style of another kind (a character style), one of another name
    // than the template's base style («basedOnName» of the entry), or a heading style that
    // sets another level than the definition's, whose numbering and page break the heading
    // would inherit. They become the
    // thesis's default paragraph style, or are dropped when the thesis has none.
    std::map<std::string, std::optional<std::string>> rebase;
    // Template style ids whose definition the copy bases on another style than the template's
    // base: what they took from that base (their outline level among it) is not in the copy.
    StyleIdSet base_replaced;
    // id_for[template_id], or the id itself when it is not planned.
    std::string id_of(const std::string& template_id) const;
};

namespace detail {

// How the thesis's paragraphs use its styles: style id -> for each paragraph whose style chain
// holds it, the heading level at which the correction takes the paragraph (0 for every other
// paragraph) and the paragraph's own style id.
using StyleUse = std::map<std::string, std::set<std::pair<int, std::string>>>;

// Plans every non-empty styleId of profile["headingStyles"]; the style name is read from
// the entry's definition (w:name), else from its "name". Without `use` (before the headings
// are known) a thesis style is taken to carry only headings of its level; `styles_root` (the
// thesis's styles part, may be null) shows whether its style of an id is the template's
// definition itself.
TemplateStylePlan plan_template_style_ids(const Json& profile, const docxutils::StyleTable& styles_map,
                                          const StyleUse* use = nullptr, const xml::Element* styles_root = nullptr,
                                          const docxutils::NumberingTable* numbering = nullptr);

// The definition with w:styleId and its w:basedOn, w:next and w:link references renamed
// through plan.id_for (references to other template styles follow their renamed ids),
// w:basedOn rebased through plan.rebase, w:next retargeted through plan.retarget and its
// w:name through plan.name_for.
// Throws ParseError for text that is not well-formed.
std::string rename_style_xml(const std::string& xml_snippet, const TemplateStylePlan& plan);

}  // namespace detail

// ---- Template heading style definitions -----------------------------------------------------

// The definition with exactly one w:outlineLvl in its w:pPr: level N (1 to 9) gives
// w:val N-1, level 0 (body text) gives 9. A level outside 0 to 9 states no outline level
// the document can hold: the definition comes back unchanged in content. Throws ParseError
// for malformed text.
std::string inject_outline(const std::string& xml_snippet, int level);

namespace detail {

// The definition of the heading style of `level` (1 for chapters) with the outline level of
// that heading level, where the outline level it states (its own w:outlineLvl, else its name
// «heading N») is another one: a template that sets its chapters in «heading 6» and its
// subsections in «heading 1» would give the copy an outline upside down. A definition that
// states no outline level comes back as it is, unless `base_replaced`: the copy bases it on
// another style than the template did, so the outline level it took from its base there is
// gone and it states that of its level (a heading style without one sets body text); so it
// does where the copy `renamed` it, as «heading 1（学校模板）»: the level its name gave is gone.
std::string outline_for_level(const std::string& xml_snippet, int level, bool base_replaced = false,
                              bool renamed = false);

// The definition with what the template's base chain gives it (profile entry «baseChain»:
// {name, xml} nearest base first), for a copy that bases it on another style: each property
// the definition does not state comes from the nearest base that states it, attribute groups
// whole, the template's lists and revision marks left out. The chain is read up to the base
// named `stop_name` (the style the copy bases it on), or to its end. A chain that is no list
// gives the definition back; a link that does not parse ends it.
std::string with_base_chain(const std::string& xml_snippet, const Json& chain, std::string_view stop_name);
// What `base` states under `tag` (w:pPr or w:rPr) and `into`'s own `tag` does not, as
// with_base_chain takes it from a base; `seq` orders the properties. `into` must hold its `tag`.
void lend_props(xml::Element& into, const xml::Element& base, const std::string& tag,
                const std::vector<std::string_view>& seq);

// The definition without the template's list numbering: its w:numPr names a list of the
// template's numbering part, which the copy does not carry, and in the thesis that id is one
// of the thesis's own lists. Where the definition replaces `replaced` (the thesis's style of
// the same id, or null), the numbering that style gives its paragraphs stays, so that the
// thesis's labels («第一章», «1.1») stay. The tab stops of the definition go with its list:
// they place the template's label, and under a label the thesis writes out they would move
// the title to the middle of the line; those of the replaced style come with its numbering.
// Throws ParseError for malformed text.
std::string with_thesis_numbering(const std::string& xml_snippet, const xml::Element* replaced);

// The definition without the first-line or hanging indent of the first w:ind of its own w:pPr
// (the w:ind goes where it states nothing else).
std::string remove_indent_from_style_xml(const std::string& xml_snippet);
// The new text of word/styles.xml of the package at src: every direct w:style whose id is
// a key of need_defs removed, the definitions appended in order. Throws the package,
// decoding and parse failures.
std::string inject_style_defs(const std::string& src, const StyleDefs& need_defs);
// The same over an already parsed styles root (changed in place).
void inject_style_defs_into(xml::Element& styles_root, const StyleDefs& need_defs);

}  // namespace detail

namespace detail {
// Parse a style definition text (root must be w:style).
std::unique_ptr<xml::Element> parse_style(const std::string& xml_snippet);
// «heading N», «标题 N» (with or without the space, any letter case) or «N级标题».
bool is_heading_style_name(std::string_view name);
// Serialise a style definition text (no declaration line).
std::string style_text(const xml::Element& style);
}  // namespace detail

}  // namespace qorv::headings_fix
