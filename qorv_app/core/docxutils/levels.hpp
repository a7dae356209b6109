// At what level a paragraph stands. A thesis shows its outline in four ways: a number typed at
// the start of a heading («1.1 研究背景»), an outline level (its own w:outlineLvl, else the
// first along its style's basedOn chain), a heading style (of the thesis, «heading 2», or of
// the school's profile) and Word's list numbering, whose list level decides what the label
// shows: a «heading 1» style numbered at list level 1 shows «1.1» and is a section. The
// checks, the template diagnosis and the correction read the level here, so that they never
// read one paragraph three ways.
//
// The reading, in order:
//   1. a paragraph whose style makes it a heading (an outline level 0 to 8, a heading style of
//      the thesis with a level in its name, a heading style of the profile) stands at the
//      level of its Word numbering where it is numbered, else at that outline level, else at
//      the level the style's name gives. A number typed in its text does not move it: the
//      author applied the style. Contents, caption and subtitle styles make no heading, nor
//      a numbering whose label is a caption's («图4-%1»), nor a structural title («摘要»,
//      «致谢») that Word does not number as one of the chapters.
//   2. any other paragraph stands at the level its typed number gives (detect_heading), as
//      long as the text reads as no body text, is no list item among chapters numbered apart
//      and names no table or figure it stands next to.
// A heading by its style whose text is a sentence is body text («demoted»).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

// ---- Word numbering (word/numbering.xml) ----------------------------------------------------

// One w:lvl of an abstract numbering.
struct NumberingLevel {
    std::int64_t start = 1;
    std::string fmt = "decimal";       // w:numFmt
    std::optional<std::string> text;   // w:lvlText; none: no label can be made
    std::string suff = "tab";          // w:suff
    bool restart_set = false;          // a w:lvlRestart is stated
    bool is_lgl = false;               // w:isLgl: earlier levels shown in decimal
    std::optional<std::string> pstyle; // w:pStyle: the paragraph style this list level serves
    // The indent of its w:pPr (the indent keys of a ParaPropsRecord): where a list item's
    // label hangs. Empty where the level states none.
    ParaPropsRecord ind = Json::object();
    // Its left indent (detail::left_indent_of), also where no label hangs.
    Json left_ind = Json::object();
};

struct AbstractNumbering {
    std::map<int, NumberingLevel> levels;  // by w:ilvl, 0 to 8
    bool linked = false;                   // taken from a numbering style (w:numStyleLink, w:styleLink)
};

// One w:num: the list a numId names.
struct NumberingInstance {
    std::string abstract_id;
    std::map<int, std::int64_t> start_override;
    bool level_override = false;  // a whole w:lvl replaced in a w:lvlOverride
};

struct NumberingTable {
    std::map<std::string, AbstractNumbering> abstracts;  // by w:abstractNumId
    std::map<std::string, NumberingInstance> nums;       // by w:numId

    // The abstract numbering of a list, or null for a list the part does not define.
    const AbstractNumbering* abstract_of(std::string_view num_id) const;
    // One level of a list, or null.
    const NumberingLevel* level(std::string_view num_id, int ilvl) const;
};

// The numbering part as parsed (null: the package has none, giving the empty table).
NumberingTable read_numbering(const Element* numbering_root);
// The numbering part of the package at `path`, or of an open package; the empty table when
// there is none.
NumberingTable load_numbering(const std::string& path);
NumberingTable load_numbering(const Archive& z);

// A w:numPr as `ppr` (a paragraph's or a style's w:pPr) writes it; none without one.
std::optional<NumPr> numpr_of(const Element* ppr);
// The w:outlineLvl of `ppr` when its value reads as a number from 0 to 9; none otherwise.
std::optional<int> outline_level_of(const Element* ppr);

// Where Word numbers a paragraph: the list and the list level it shows.
struct ListPlace {
    std::string num_id;
    int ilvl = 0;
    friend bool operator==(const ListPlace&, const ListPlace&) = default;
};

// The list place of a paragraph of style `style` (its w:pStyle; none: the default paragraph
// style) with its own w:numPr `own`: its own numId, else the first numPr along its style's
// chain; its own ilvl, else the first one along the chain up to that style, else the list level that names the style
// (w:pStyle), else 0. None where nothing numbers it, numId "0" switches numbering off, or the
// list is not defined.
std::optional<ListPlace> list_place(const StyleTable& styles, const NumberingTable& numbering,
                                    const std::optional<std::string>& style, const std::optional<NumPr>& own);

// ---- The heading styles -------------------------------------------------------------------

// What the level reading knows of a document beyond one paragraph: its styles, its numbering
// and the heading styles of a profile in force (level to style name, profile_style_name).
struct LevelContext {
    const StyleTable* styles = nullptr;
    const NumberingTable* numbering = nullptr;
    std::vector<std::pair<int, std::string>> profile_styles;
};

// The names of the heading styles of profile["headingStyles"], by level (entries whose key is
// a level 1 to 9 and that name a style); empty for no profile.
std::vector<std::pair<int, std::string>> profile_heading_style_names(const Json* profile);

// A style that holds captions or a subtitle, never a heading: a name or id holding caption,
// 题注, subtitle or 副标题 (any case), or a caption title name («表标题», «图小标题»).
bool is_caption_style_name(std::string_view id, std::string_view name);

// Whether a paragraph is a caption by its style (a caption, 题注 or caption-title style, see
// is_caption_style_name) or by its Word numbering (a label that opens like a caption's,
// «图4-%1»), whatever its own words: a caption whose «图5-1» Word writes holds only its title.
bool caption_by_style(const LevelContext& ctx, const std::optional<std::string>& style,
                      const std::optional<NumPr>& own_num);

// The heading level (1 for chapters) that the style, outline level and numbering of a
// paragraph give it; none where they make no heading (see the reading above). `style` is its
// w:pStyle (none: the default paragraph style), `own_num` and `own_outline` its own
// w:numPr and w:outlineLvl. The list level decides only where it sets the heading no higher
// than its style does: a «heading 2» numbered in a simple «1.» list stays a section.
std::optional<StyleLevel> style_level(const LevelContext& ctx, const std::optional<std::string>& style,
                                      const std::optional<NumPr>& own_num, std::optional<int> own_outline);
// The same of a paragraph element.
std::optional<StyleLevel> style_level(const LevelContext& ctx, const Element& p);

// The heading level that Word's numbering alone gives a paragraph: a list label that says its
// level («第%1章», «%1.%2»), or a single number at the first level of a list whose next level
// nests it («%1.» over «%1.%2.»: a list of headings). None for any other list item. The
// reading asks it only of a thesis whose chapters no style and no typed number shows.
std::optional<int> numbering_level(const LevelContext& ctx, const std::optional<std::string>& style,
                                   const std::optional<NumPr>& own_num);

// Sets style_level on every record (its style as written, own numPr and outline level),
// with the levels section_style_levels gives the styles that hold sections.
void mark_levels(std::vector<ParagraphRecord>& paras, const LevelContext& ctx);

// One paragraph of the body flow as the section-style reading sees it.
struct StyledLine {
    std::string_view text;
    std::string_view style;  // its w:pStyle as written; empty for the default paragraph style
    std::optional<StyleLevel> style_level;
    bool passed_over = false;  // a table cell, a text box, a contents line: no heading
};

// The heading styles that a thesis uses for sections under chapters set elsewhere: a style
// that Word does not number, whose every heading carries a typed number of one deeper level
// («1.1 …» in «heading 1») while headings of the level above it stand in other styles
// before them (chapters «第1章 …» in a Title style). Such a style serves the level its
// numbers say, and the levels below it follow («1.1.1 …» in «heading 2»). Style id to the
// level it serves; a style its profile already places elsewhere is left to the profile.
std::map<std::string, int> section_style_levels(const std::vector<StyledLine>& lines);

// Gives each style level of a style that section_style_levels places the level it serves
// (as a school level: read there where the heading's own number agrees).
void apply_section_style_levels(const std::map<std::string, int>& levels, std::string_view style,
                                std::optional<StyleLevel>& style_level);

// ---- One paragraph ------------------------------------------------------------------------

enum class LevelSource {
    none,     // body text
    styled,   // a heading by its style
    typed,    // a heading by its typed number
    demoted,  // a heading style on a sentence: body text
};

struct LevelReading {
    std::optional<int> level;  // 1 for chapters
    LevelSource source = LevelSource::none;
    double confidence = 0.0;  // of the typed number; STYLED_CONFIDENCE for a style
};

inline constexpr double STYLED_CONFIDENCE = 0.95;

// What the reading of one paragraph needs beyond its text: the level its style gives, and
// what the paragraphs around it say of a typed number.
struct LevelCues {
    std::optional<StyleLevel> style_level;
    // The chapters are numbered apart from list labels (list_items_are_no_chapters): a
    // list-labelled text is no chapter.
    bool list_items_no_chapters = false;
    // The line stands directly above or below a table or figure and names it
    // (object_title_lines): a caption, whatever its number says.
    bool names_object = false;
};

// The level of a paragraph with stripped text `stripped`, as every stage reads it.
LevelReading read_level(std::string_view stripped, const LevelCues& cues);

// The level a heading by its style stands at: the school's level for its style where its own
// typed number gives that level too (a school's «1.1.1» set in a style it named «heading 1»
// at outline level 0 is a level-3 heading), else the style's level. Either cue alone leaves
// the style's level.
int styled_level(const StyleLevel& by_style, std::string_view stripped);

// ---- Lines next to tables and figures -------------------------------------------------------

// One paragraph of the document as the caption-line test sees it, in document order.
struct FlowLine {
    std::string_view text;
    bool in_table = false;     // a table cell
    bool passed_over = false;  // a text box or a fallback copy: no part of the flow
    bool picture = false;      // holds a picture
    std::string_view style{};  // its w:pStyle as written; empty for the default paragraph style
    std::string_view style_name{};  // that style's w:name, where the styles part names it
    bool formula = false;      // a formula object with no words of its own: a display
};

// Indices of the lines outside tables that stand directly above or below a table or a picture
// (empty lines between aside) and name it: names_table_or_figure.
std::set<std::size_t> object_title_lines(const std::vector<FlowLine>& lines);

// Indices of the lines outside tables that are program code, no sentence of the body: each
// line that is code on its own (code_form: reads_as_code, or a statement such as «End Sub» or
// «def f(x):»), and, beside such lines in the same style, a line that reads as code only
// among code (an assignment, a call, «Next»), a function or block header whose brace opens
// the next line («int main(int argc, char *argv[])» over «{») and a line of only «…» that
// leaves out lines of code between two code lines. Three or more lines in a row that read as
// code only among code are code too. Blank lines between them aside.
std::set<std::size_t> code_lines(const std::vector<FlowLine>& lines);

// The longest label under a picture that is read as its caption, in code points.
inline constexpr std::size_t PICTURE_LABEL_MAX_CHARS = 15;

// Indices of the lines that no body rule applies to, though they stand among the body's
// paragraphs: program code (code_lines); a line that names the table or figure beside it
// (object_title_lines), and a label of a few words (PICTURE_LABEL_MAX_CHARS at most, no
// sentence mark, no heading number) directly under a picture or over a table, where no caption label makes
// either a caption (reads_as_caption: the caption rules hold it); a display formula typed as a
// line (reads_as_formula_line); a caption's English line under it
// (opens_with_english_caption_label); a sub-figure caption beside its picture or its
// figure's caption (reads_as_subfigure_caption); the line that explains a formula's symbols
// (explains_formula), and the lines under it that explain one symbol each
// (explains_symbol); a table's or figure's note directly below it or its caption
// (opens_object_note); a block quote or note in a quote or note style
// (is_quote_or_note_style); the title of a list of figures or tables (is_object_list_title);
// a line of a few letters or digits and no word (a diagram's labels, «1n»); a figure's key
// between it and its caption («1-太阳模拟器；2-…»).
// The check does not hold them to the body's requirement and the correction does not give
// them the body's format. Table cells and lines passed over are none of them.
std::set<std::size_t> set_apart_lines(const std::vector<FlowLine>& lines);
// The same where the code lines are known already (code_lines of the same lines).
std::set<std::size_t> set_apart_lines(const std::vector<FlowLine>& lines, const std::set<std::size_t>& code);

// The shortest paragraph that reads as running text cut off mid-sentence, in code points: a
// line of body text at 小四 on the narrowest page.
inline constexpr std::size_t CONTINUED_PARAGRAPH_MIN_CHARS = 30;

// Indices of the lines that go on with the sentence of the paragraph before them (blank lines
// between aside): one after a display formula (reads_as_formula_line) or a picture with no
// words of its own that a line left open stands above, or after a running
// paragraph of CONTINUED_PARAGRAPH_MIN_CHARS or more that ends open (ends_open), as where an
// author split a paragraph at a page's end. Such a line, where it shows no first-line indent,
// starts no paragraph: the body's first-line indent is no rule for it, though the body's
// other rules are (one that shows an indent starts a paragraph after all). A line that opens
// with a list label, a heading number or a caption label starts something of its own; table
// cells, lines passed over and the `set_apart` lines (set_apart_lines) are none.
std::set<std::size_t> continuation_lines(const std::vector<FlowLine>& lines, const std::set<std::size_t>& set_apart);

}  // namespace qorv::docxutils
