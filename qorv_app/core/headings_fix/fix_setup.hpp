// The state of one correction run and its passes. The set-up loads the thesis, chooses the
// template or the generic mode and finds the two landmarks that bound the body (the first
// chapter heading and the reference-list title); every later pass reads that state and
// appends its change records. Positions count in `paras_list`, every w:p of the document in
// document order, table cells and text boxes included.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/look.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/headings_fix/template_styles.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "qorv_app/core/reading/rules.hpp"

namespace qorv::headings_fix {

// The reading's landmarks as positions in FixRun::paras_list, the list the passes walk: the
// first chapter, the first reference-list title (where the body ends) and the title the list's
// entries follow (where the reference pass formats the list: a template may name the list
// among its parts first). A landmark that left the tree moves to the next paragraph the reading
// holds that is still there.
struct Landmarks {
    std::optional<std::int64_t> first_chap;
    std::optional<std::int64_t> ref_start;
    std::optional<std::int64_t> ref_list;
    // True when `idx` lies strictly between first_chap and ref_start (ref_start may be none).
    bool in_body(std::int64_t idx) const;
};

struct FixRun {
    std::string src, dst;
    Json* profile = nullptr;  // normalised in place; null or empty: general rules
    bool add_comments = true;
    std::optional<std::string> author;

    docxutils::DocumentHandle doc;
    docxutils::StyleTable styles_map;
    StyleIdSet heading_sids;
    bool template_exact = false;
    std::map<int, std::string> style_for;
    std::map<int, std::pair<std::optional<std::string>, std::string>> disp;
    std::string tmpl_name;
    TemplateStylePlan plan;  // template style id -> id in the copy
    StyleIdSet injected_ids;  // the ids whose template definitions the copy will carry
    StyleDefs need_defs;    // template heading definitions, under their ids in the copy
    StyleDefs minimal_defs; // heading definitions made where the thesis has none

    ChangeList changes;
    std::int64_t skipped_residue = 0;
    std::int64_t already_ok = 0;

    // The one reading of the thesis as its author left it (reading/reading.hpp): what every
    // paragraph is, where the body lies. Every pass asks it; none decides for itself.
    reading::ThesisReading reading;

    std::vector<Element*> paras_list;
    ParagraphSet tbl_ps;       // inside a w:tbl
    ParagraphSet txbx_ps;      // inside a text box (w:txbxContent)
    ParagraphSet fallback_ps;  // inside mc:Fallback (a second copy of what mc:Choice shows)
    ParagraphSet obj_ps;       // any of the three: never formatted as body text or headings
    // The thesis's Word numbering.
    docxutils::NumberingTable numbering;
    // The paragraphs the heading pass set or kept as headings, the author's minor headings
    // among them: later passes leave their numbering and their text alone.
    ParagraphSet heading_ps;
    // The body paragraphs laid out by their list (a label that hangs), with the indent their
    // list gives them: the numbering pass keeps it where it removes the list.
    std::unordered_map<const Element*, docxutils::ParaPropsRecord> list_indents;

    // Pre-pass.
    // The profile's rules of every level and kind, resolved once: what the passes write.
    reading::Rules rules;
    std::set<std::size_t> demote_chapter;
    CaptionTargetMap cap_targets;
    ParagraphSet cover_paras;
    ParagraphSet suspected_small;

    // Settled before the heading pass (settle_heading_styles): the heading at which the
    // correction takes each paragraph of paras_list (no level for every other paragraph), how
    // the thesis's paragraphs use its styles, and the styles of the copy as the heading pass
    // leaves them: the thesis's, with the template's and the minimal definitions in their place
    // (as a table, and the definitions themselves by id).
    std::vector<docxutils::LevelReading> heading_at;
    detail::StyleUse style_use;
    docxutils::StyleTable copy_styles;
    std::map<std::string, std::unique_ptr<Element>> copy_defs;

    // What each paragraph with words or a picture (text boxes and fallback copies aside) showed
    // before the correction, read over the thesis's styles: the look every paragraph whose look
    // the copy changes is recorded against.
    std::unordered_map<const Element*, ParagraphLook> source_looks;

    docxutils::PartReplacements replacements;
    std::unique_ptr<Element> styles_root;  // the source's styles part, for effective spacing

    bool has_profile() const;
    // Where the reading's landmarks stand in paras_list now.
    Landmarks landmarks() const;
    // The paragraph that ends the reference list under the list's title (reference_list_end over the
    // current document), none without a list or when nothing ends it. The reference pass and
    // the margins both stop there.
    std::optional<std::int64_t> reference_list_end() const;
    // A table-of-contents line, as the reading gives it.
    bool contents_line(const Element& p) const;
    // What the reading says paragraph `p` is; null for one it never read (a fallback copy).
    const reading::ParagraphReading* role_of(const Element& p) const;
    // The first definition of a style id in the copy: the template's or a minimal one where the
    // copy carries one, else the thesis's; null for an id neither defines.
    const Element* copy_style(const std::string& sid) const;
    // Carries a definition (template or minimal) into the copy's styles in place of the thesis's.
    void put_copy_definition(const std::string& sid, const std::string& def);
};

// The template's heading styles in the copy: ids, names, display pairs, heading style ids and
// prepared definitions (template mode only). `use` is null before the headings are known.
void plan_template_styles(FixRun& run, const detail::StyleUse* use);

using docxutils::req::states_format;

// The text of a paragraph without the text boxes anchored in it, stripped; and a cut of
// the first n code points of a text.
std::string own_text(const Element& p);
// `spec` (a body requirement) without its indent where paragraph p keeps its own: it goes on
// with the sentence before it (the reading's unindented_ok) or its indent is typed in blanks
// (docxutils::opens_with_typed_indent), and it shows no indent of its properties; none for
// any other paragraph, whose indent the requirement sets.
std::optional<FormatSpec> spec_keeping_own_indent(const FixRun& run, const Element& p, const FormatSpec& spec);
std::string stripped_text(const Element& p);

// The texts of a paragraph's own words in order, as own_text joins them; `f` returns true to
// stop. True when it stopped.
template <class F>
bool for_own_texts(const Element& p, F&& f) {
    return docxutils::for_own_text_elements(p, [&](const Element& t) { return f(t.text.view()); });
}
std::string first_chars(const std::string& s, long n);

// A change record with the common keys filled.
ChangeRecord make_record(std::string kind, std::string text, int level, std::string old, std::string new_,
                         std::string new_name, double conf, Element* para);

// ---- Phases, in running order -------------------------------------------------------
void fix_setup(FixRun& run);
void fix_prepass(FixRun& run);
// The headings of the thesis, read before anything is formatted, and the template's heading
// styles planned on them: a thesis style is replaced only where every paragraph it carries is
// a heading of the level it serves.
void settle_heading_styles(FixRun& run);
void heading_body_pass(FixRun& run);
void captions_pass(FixRun& run);
void footnotes_pass(FixRun& run);
void structural_pages_pass(FixRun& run);
void references_pass(FixRun& run);
// No page of empty paragraphs alone before a paragraph that starts a page: the manual page
// breaks before it go (a heading or title after one starts its page itself), the empty
// paragraphs before it are hidden. One record on that paragraph.
void page_breaks_pass(FixRun& run);
FixResult fix_finish(FixRun& run);

namespace detail {

// Half-width punctuation in the prose the reading finds made full-width (the paragraphs of
// reading::punctuation_in_scope, the marks of docxutils::convertible_marks); one record per
// changed paragraph. `reading` is the reading of the tree under `root`.
ChangeList punctuation_pass(Element& root, const reading::ThesisReading& reading);

// Automatic list numbering of body paragraphs of the body region turned into the text the
// reader saw: the label Word shows is written at the start of the paragraph and the w:numPr
// removed. `numbering_root` is the parsed numbering part (null when the package has none).
// A label that cannot be rendered with certainty keeps its numbering and gets a hint record.
// The paragraphs in `headings` (the headings the heading pass set or kept) keep their
// numbering, whatever their style. A paragraph of `list_indents` (the body pass's) keeps the
// indent its list gave it: its label, now text, still hangs. With `reading`, only what it gives
// as body text loses its numbering.
ChangeList remove_numbering_pass(Element& root, std::optional<std::int64_t> first_chap,
                                 std::optional<std::int64_t> ref_start, const ParagraphSet& tbl_ps,
                                 const CaptionTargetMap& cap_targets, const docxutils::StyleTable& styles_map,
                                 const StyleIdSet& heading_sids, const Element* numbering_root = nullptr,
                                 const Element* styles_root = nullptr, const ParagraphSet* headings = nullptr,
                                 const std::unordered_map<const Element*, docxutils::ParaPropsRecord>* list_indents = nullptr,
                                 const reading::ThesisReading* reading = nullptr);

// A paragraph of the copy as the reference-list reading sees it: one of `tbl_ps` passed over,
// a heading by is_heading_para, its look through the thesis's styles.
docxutils::ListParagraph list_paragraph(const Element& p, const ParagraphSet& tbl_ps,
                                        const docxutils::StyleTable& styles_map, const StyleIdSet& heading_sids);

// The end of the reference list, docxutils::reference_list_end over the paragraphs after
// `ref_start` (those in `tbl_ps` passed over; heading styles as is_heading_para knows them).
// nullopt when nothing ends it. The formatting, the clean-up and the margins stop there, and
// the reference reformatter ends its list at the same paragraph.
std::optional<std::int64_t> reference_list_end(const std::vector<Element*>& paras_list, std::int64_t ref_start,
                                               const ParagraphSet& tbl_ps, const docxutils::StyleTable& styles_map,
                                               const StyleIdSet& heading_sids);

}  // namespace detail

}  // namespace qorv::headings_fix
