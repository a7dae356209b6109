// The one reading of a thesis: what every paragraph is and where the front matter, the body
// and the back matter lie, decided once per document. The check (its template and general
// checks), the template diagnosis, the correction's passes and the check the correction makes
// of its copy all take this record and never decide a paragraph's kind for themselves: a
// stage that read a paragraph its own way would ask for what another leaves, or change what
// another called fine.
//
// The reading, in order:
//   1. Every paragraph's record (docxutils::paragraphs, text boxes once), its style kinds and
//      the level its style, outline level and Word numbering give it (docxutils/levels.hpp).
//   2. The landmarks: the reference list (its first title, the title its entries follow, its
//      end), the end of the front matter (docxutils::chapter_search_start) and the first
//      chapter: the first paragraph there that reads as a chapter by its style or by its
//      typed number. A thesis whose headings all stand one outline level deeper than Word's
//      chapters (Word's level 2 for its chapters) has its levels read from its top level. A
//      thesis with no chapter at all has its body begin at its first heading of any level,
//      else at its first running text after the front matter; `chapter_found` then says so.
//   3. The role of each paragraph (Role below): in the body, a heading at the level the
//      paragraph reads at, else one of the lines no body rule holds (captions, formulas, code,
//      set-apart lines, pictures, small print, the author's minor headings), else body text.
// A template's lines are read by their sample words (docxutils::sample_words): a rule it
// states in brackets and its placeholders keep no sample title from its level, and a line
// that is nothing but a stated rule is an instruction wherever it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::reading {

using docxutils::LevelReading;
using docxutils::ParagraphRecord;

// What a paragraph is.
enum class Role : std::uint8_t {
    empty,          // no words and nothing shown
    passed_over,    // a table cell or a text box: no part of the flow
    contents,       // a line of the table of contents (style, field, typed page number)
    cover,          // the cover and what stands before the front matter's first page title
    page_title,     // the title of a page of its own: abstract, keywords, list of symbols,
                    // conclusion, acknowledgements, appendix, a form bound with the thesis
    page_text,      // the text of such a page before the body or after the reference list
    heading,        // a chapter or section, at `level`
    body,           // running text of the body
    caption,        // a table's or figure's caption or note, a line that names an object
    formula,        // a display formula typed as a line, or a line explaining its symbols
    code,           // program code or markup
    instruction,    // a line that states the school's rule (a template's «正文：宋体，小四…»,
                    // «（一级标题居中，加粗…）», a legend): the rule, never a sample of its part
    set_apart,      // any other line no body rule holds: a quote, a sub-figure caption, a
                    // heading-styled line that reads as no heading
    minor_heading,  // an author's minor heading in a heading face («（1）封面» in 黑体)
    small_print,    // small print next to a table or picture (a source note set smaller)
    picture,        // a picture, or a formula object with at most its number
    ref_title,      // the reference list's title
    ref_entry,      // a paragraph of the reference list under its title
};

// The word a report uses for a role («正文», «一级标题» …).
std::string_view role_word(Role role, int level = 0);

// Where a paragraph stands.
enum class Part : std::uint8_t { front, body, back };

struct ParagraphReading {
    Role role = Role::empty;
    Part part = Part::front;
    int level = 0;              // of a heading: 1 for chapters, up to 4
    LevelReading reading{};     // how its level was read (by its style, by its number)
    // Body text that goes on with the sentence before it (docxutils::continuation_lines) or
    // whose indent is typed in blanks: shown without a first-line indent it is right so.
    bool unindented_ok = false;
    // Body text that Word numbers as a list item whose label hangs, or that opens with a typed
    // list label and hangs: its indent and alignment are its list's.
    bool list_item = false;
    // Body text set in a heading style («heading 2» on a sentence): the correction gives it the
    // body's style back.
    bool misstyled = false;
    // A page title's category (docxutils::classify_structural_title), empty where it has none.
    std::string page;
};

struct ThesisReading {
    // Every paragraph as read (docxutils::paragraphs with TextBoxes::once, marked), each with
    // its element in the tree the reading was made of.
    std::vector<ParagraphRecord> paras;
    std::vector<ParagraphReading> roles;  // one per paragraph
    // The paragraph of each element, for stages that walk the tree.
    std::unordered_map<const xml::Element*, std::size_t> index;

    std::size_t search_start = 0;            // where the front matter ends (chapter search)
    std::optional<std::size_t> first_chap;   // where the body begins
    bool chapter_found = false;              // the body begins at a chapter title
    std::optional<std::size_t> ref_start;    // the first reference-list title: where the body ends
    std::optional<std::size_t> ref_list;     // the title the list's entries follow
    std::optional<std::size_t> ref_end;      // the paragraph that ends the list
    bool list_items_no_chapters = false;     // chapters are numbered apart from list labels
    // The sections (positions in docxutils::section_properties) that hold the body: from the
    // first chapter to the list's last entry.
    std::set<std::size_t> body_sections;

    const ParagraphReading* of(const xml::Element& p) const;
    // The level paragraph p's style gives it (ParagraphRecord::style_level) where p stands in
    // the flow; null for a table cell, a text box, a paragraph it never read or one whose style
    // gives none.
    const docxutils::StyleLevel* style_level_in_flow(const xml::Element& p) const;
    // The sections whose margins the profile rules (positions in section_properties, of
    // `section_count`): every one for a manual profile, else every one after the cover's (the
    // sections the cover opens keep their margins, with the pages after the cover that share
    // them, unless they hold the body: a thesis in one section is ruled), else the last. The
    // check compares them and the correction sets them.
    std::vector<std::size_t> margin_sections(const Json& profile, std::size_t section_count) const;
    // Whether position i lies in the body (from the first chapter to the reference list).
    bool in_body(std::size_t i) const;
    // How many paragraphs have the role.
    std::size_t count(Role role) const;
};

// What the reading needs beyond the document: its styles and numbering, and the profile in
// force (null or empty: the general rules), whose heading styles make headings and whose body
// font tells the author's minor headings apart.
struct ReadingContext {
    const docxutils::StyleTable* styles = nullptr;
    const docxutils::NumberingTable* numbering = nullptr;
    const Json* profile = nullptr;
};

// The reading of the document whose main part's root is `root`. Reads only; the records hold
// pointers into `root`, which must outlive them.
ThesisReading read_thesis(const xml::Element& root, const ReadingContext& ctx);
// The reading of a document made from the one `prior` reads (a corrected copy of it, whose
// paragraphs are the same elements, changed): `records` are the copy's own, read and marked as
// read_thesis does; each keeps the role its element had, and a paragraph the copy no longer
// holds takes its landmark to the next that it does. A stage that checks what it wrote asks
// this, rather than reading the document anew.
ThesisReading carry_over(const ThesisReading& prior, std::vector<ParagraphRecord> records);
// The same over records a caller read itself (marked by mark_style_kinds and mark_levels as
// far as the caller wants: what they hold is what is read); without `root` no line is a
// caption or small print by its place next to a table or picture.
ThesisReading read_records(std::vector<ParagraphRecord> records, const ReadingContext& ctx,
                           const xml::Element* root = nullptr);

}  // namespace qorv::reading
