// Plain records read from a document: paragraphs, styles, margins, table borders, fonts,
// comments. Values stay the texts the document writes; consumers convert where they use them.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/package.hpp"

namespace qorv::docxutils {

// Run properties: keys ascii, eastAsia, hAnsi, sz (text or null), bold (bool), only those
// whose source element exists, in that order. Paragraph properties likewise: one indent
// group, then line, before, after, lineRule (with beforeLines and afterLines, spacing in
// hundredths of a line, only where the document writes them), then jc (see ppr_to_dict).
using RunPropsRecord = Json;
using ParaPropsRecord = Json;

// A w:numPr as a paragraph or a style writes it: its list (w:numId) and list level (w:ilvl),
// each when stated and, for the level, when it reads as a number. numId "0" switches off
// numbering that a style would give.
struct NumPr {
    std::optional<std::string> num_id;
    std::optional<int> ilvl;
    friend bool operator==(const NumPr&, const NumPr&) = default;
};

// The heading level (1 for chapters) that a paragraph's style, outline level and Word
// numbering give it, and whether Word numbers it (see levels.hpp).
// What one run of a paragraph's words writes of its weight: its own w:b (none: it states
// none) and its character style.
struct RunWeight {
    std::optional<bool> bold;
    std::optional<std::string> char_style;
    friend bool operator==(const RunWeight&, const RunWeight&) = default;
};

struct StyleLevel {
    int level = 1;
    bool numbered = false;
    // The level the school's profile gives a heading style of this name, where it is another
    // than `level`: a template may set its «1.1.1» lines in a style named «heading 1».
    std::optional<int> school_level{};
    friend bool operator==(const StyleLevel&, const StyleLevel&) = default;
};

struct ParagraphRecord {
    // The w:p element it was read from (null for a record made by hand); it points into the
    // caller's tree, which must outlive the record.
    const Element* element = nullptr;
    std::string text;
    std::optional<std::string> style;
    RunPropsRecord rpr = Json::object();
    ParaPropsRecord pPr = Json::object();
    bool in_table = false;
    // Inside a text box (w:txbxContent): a drawing's words, never a heading or body text.
    bool in_textbox = false;
    // Table-of-contents markers: a contents field instruction inside the paragraph (set by
    // paragraphs()), a contents style (set by mark_style_kinds()).
    bool toc_field = false;
    bool toc_style = false;
    // Its style is a heading style (set by mark_style_kinds()).
    bool heading_style = false;
    // Centred, or bold in all its words, as it shows through its style; numbered by Word's
    // list numbering, its own or its style's (both set by mark_style_kinds(); see
    // read_list_look in reference_list.hpp).
    bool set_apart = false;
    bool list_numbered = false;
    // The w:name of its style, when the styles part names it (set by mark_style_kinds()).
    std::optional<std::string> style_name;
    // Its own w:numPr and w:outlineLvl (0 to 9, as a number), as its w:pPr writes them.
    std::optional<NumPr> num;
    std::optional<int> outline_level;
    // A run of it holds a picture (see is_picture_element).
    bool holds_picture = false;
    // It holds an Office Math formula (m:oMath), whose words are none of its text.
    bool holds_math = false;
    // The heading level its style gives it (set by mark_levels(), see levels.hpp): none for a
    // paragraph whose style makes no heading.
    std::optional<StyleLevel> style_level;
    // A caption by its style or its Word numbering (set by mark_levels(), see
    // caption_by_style in levels.hpp): no body text, whatever its words.
    bool caption_styled = false;
    // The section that holds it: its position in section_properties(root). A paragraph that
    // carries a section break belongs to the section that the break ends.
    std::size_t section = 0;
    // The run whose look most of its words show (TextRuns::main): its own run properties, its
    // character style (w:rStyle) and the theme references of its fonts (slot -> reference, as
    // StyleEntry::font_themes). What the paragraph shows is read from here (shown.hpp); `rpr`
    // stays the first run's own.
    RunPropsRecord text_rpr = Json::object();
    std::optional<std::string> text_run_style;
    Json text_run_themes = Json::object();
    // The same of the run whose look most of its Latin text shows (TextRuns::latin), and
    // whether it shows Latin text at all: what its Latin font is read from.
    bool shows_latin = false;
    RunPropsRecord latin_rpr = Json::object();
    std::optional<std::string> latin_run_style;
    Json latin_run_themes = Json::object();
    // Every other run of its own words that shows words writes what that first one writes
    // (text_runs): what the first shows, all show.
    bool text_runs_alike = true;
    // The weights its runs of words write (text_runs), each different one once, in order, and
    // how many of its characters each shows.
    std::vector<RunWeight> text_run_weights;
    std::vector<std::size_t> text_run_weight_chars;
};

// How paragraphs() reads text boxes. `all`: as the document stores them, both branches of a
// markup-compatibility block and a text box's words also in the text of the paragraph that
// anchors it. `once`: as the reader sees them, once: the mc:Fallback branch (a second copy
// of what mc:Choice holds) gives no records, and a text box's words stand only in its own
// paragraphs.
enum class TextBoxes { all, once };

std::vector<ParagraphRecord> paragraphs(const Element& root, TextBoxes boxes = TextBoxes::all);

// A picture in a run: a drawing, a VML picture or an embedded object shown by the VML
// picture it holds (an OLE equation or chart). Neither body text nor a heading.
bool is_picture_element(const Element& e);

// An element below a paragraph that holds paragraphs of their own: a text box's content, or
// the fallback copy of one. What lies below it is no part of the paragraph's words or runs.
inline bool holds_other_paragraphs(const Element& e) { return e.tag == wn::txbxContent || e.tag == MC_FALLBACK; }

// The w:t elements of a paragraph's own words, in document order, the ones whose texts make
// its text as paragraphs() reads it with TextBoxes::once: a text box anchored in it, and the
// fallback copy of one, are paragraphs of their own. `f` gets each element (const or not, as
// p is) and returns true to stop; true when it stopped.
template <class E, class F>
bool for_own_text_elements(E& p, F&& f) {
    return xml::visit(p, [&](E& e) {
        if (&e != &p && holds_other_paragraphs(e)) return xml::Visit::skip;
        if (e.tag == wn::t && f(e)) return xml::Visit::stop;
        return xml::Visit::descend;
    });
}

// A paragraph's own words joined (for_own_text_elements): without the text boxes anchored
// in it, as paragraphs() reads its text with TextBoxes::once.
std::string own_text(const Element& p);

// The runs of a paragraph's own words that show words (a w:t holding more than white space)
// and hold no picture: the first of them (null for none), and whether every other one writes
// the same run properties (a RunPropsRecord), theme font references and character style.
// `main`: the first run of the look (properties, theme references, character style) that most
// of its characters show, a bold lead-in «关键问题：» beside a sentence of plain words aside: the
// look of the paragraph. `latin`: likewise among the characters a run's Latin font shows
// (holds_latin_text), null where no run shows any.
struct TextRuns {
    const Element* first = nullptr;
    const Element* main = nullptr;
    const Element* latin = nullptr;
    // The run of the look most of its other (Chinese) characters show: their font is the
    // East Asian one, which Latin text does not show.
    const Element* east_asian = nullptr;
    bool alike = true;
    std::vector<RunWeight> weights;  // each different weight of them once, in order
    std::vector<std::size_t> weight_chars;  // how many characters each of them shows
};
TextRuns text_runs(const Element& p);

namespace detail {

RunPropsRecord rpr_to_dict(const Element* rpr);
ParaPropsRecord ppr_to_dict(const Element* ppr);
// The keys of the indent group of a ParaPropsRecord, in record order.
inline constexpr std::string_view INDENT_KEYS[] = {"hangingChars", "leftChars", "hanging", "left", "firstLineChars",
                                                   "firstLine"};
inline bool is_indent_key(std::string_view k) {
    for (std::string_view i : INDENT_KEYS)
        if (i == k) return true;
    return false;
}
// The left indent a w:pPr's w:ind writes: "leftChars" (hundredths of a character) and "left"
// (twips, also as Word 2010 writes it, w:start), each as written, only where present and not
// empty. The indent group of a ParaPropsRecord keeps the left indent only beside a hanging
// one, where it places the hanging label; a reader needs it for itself too.
Json left_indent_of(const Element* ppr);
// The theme references of an rPr's w:rFonts: slot ("ascii", "eastAsia", "hAnsi") to the
// reference as written, only for the attributes present and not empty.
Json rfonts_themes(const Element* rpr);

}  // namespace detail

struct StyleEntry {
    std::optional<std::string> name;
    std::optional<std::string> basedOn;
    RunPropsRecord rPr = Json::object();
    ParaPropsRecord pPr = Json::object();
    // The style's w:type ("" when missing) and whether w:default marks it as the default.
    std::string type;
    bool is_default = false;
    // The w:val of the w:outlineLvl of its own w:pPr, when it reads as a number.
    std::optional<int> outline_level;
    // The w:numPr of its own w:pPr: the list its paragraphs are numbered in.
    std::optional<NumPr> num;
    // Its own w:pageBreakBefore, on or off, when its w:pPr states one.
    std::optional<bool> page_break_before;
    // The left indent of its own w:pPr (detail::left_indent_of).
    Json left_ind = Json::object();
    // Theme font references of its w:rFonts: slot ("ascii", "eastAsia", "hAnsi") to the
    // reference as written ("minorEastAsia", ...), only for the attributes present. A theme
    // reference outranks the plain font name of the same slot (see style_resolve.hpp).
    Json font_themes = Json::object();
};

// The typefaces of one font of the theme's font scheme; empty when the theme gives none.
struct ThemeFont {
    std::string latin;
    std::string east_asia;
    std::string hans;  // the typeface listed for the «Hans» (simplified Chinese) script
};

// The theme part's major (headings) and minor (body) fonts.
struct ThemeFonts {
    ThemeFont major;
    ThemeFont minor;
};

// What a style leaves open comes from here: the styles part's w:docDefaults, and the theme
// that its theme font references point into.
struct StyleDefaults {
    RunPropsRecord rPr = Json::object();    // of w:rPrDefault, read like a style's rPr
    ParaPropsRecord pPr = Json::object();   // of w:pPrDefault
    Json left_ind = Json::object();         // its left indent (detail::left_indent_of)
    Json font_themes = Json::object();      // theme references of w:rPrDefault's w:rFonts
    ThemeFonts theme;
};

// Style id (absent for a style without w:styleId) to entry, in order of appearance. Of two
// styles with the same id the first is the one word processors use, and the one kept here.
struct StyleTable {
    std::vector<std::pair<std::optional<std::string>, StyleEntry>> entries;
    // Document defaults and theme fonts; empty when the package has none.
    StyleDefaults defaults;

    const StyleEntry* find(const std::optional<std::string>& id) const;
    const StyleEntry* find(std::string_view id) const;
    const StyleEntry* find(const char* id) const { return find(std::string_view(id)); }
    const StyleEntry* find(const std::string& id) const { return find(std::string_view(id)); }
    bool empty() const { return entries.empty(); }
    std::size_t size() const { return entries.size(); }
};

// Every w:style of word/styles.xml, with the document defaults and the theme fonts of the
// package's theme part. A missing styles part gives the empty table; a missing or unreadable
// theme part only leaves the theme fonts empty (it fills in fonts, it is never required).
StyleTable load_styles(const std::string& path);
// The same of a styles part already parsed (`root`), with the theme of the package `z`.
StyleTable styles_of(const Element& root, const Archive& z);
// The same without the package: the theme fonts stay empty.
StyleTable styles_of(const Element& root);
// The entry of one w:style element, read as load_styles reads it.
StyleEntry style_entry(const Element& style);

// Marks the paragraphs whose style is a table-of-contents style or a heading style, by the
// rules the correction applies.
void mark_style_kinds(std::vector<ParagraphRecord>& paras, const StyleTable& styles);
// A table-of-contents paragraph as every stage judges one: contents residue text, a
// contents style or a contents field. Checker and correction leave such paragraphs alone.
bool is_toc_paragraph(const ParagraphRecord& p);
// Whether any paragraph holds text other than white space. Where none does, nothing of the
// document was read, and no report may say that it conforms.
bool holds_text(const std::vector<ParagraphRecord>& paras);
// The first w:style of a styles part with this id (the definition word processors use), or null.
const Element* first_style(const Element& styles_root, std::string_view sid);
std::string style_xml(const std::string& path, const std::string& sid);

// Margin name -> attribute text, in the order top, bottom, left, right, header, footer, gutter.
using PageMargins = Json;
// Edge -> border value, in the order top, left, bottom, right, insideH, insideV.
using TableBordersRecord = Json;

PageMargins margins(const Element& root);
std::vector<TableBordersRecord> tables(const Element& root);
// The section properties that govern pages, in document order: each paragraph's own
// w:pPr/w:sectPr (the end of a section) and the body's final w:sectPr. The earlier
// properties that a tracked change keeps (w:sectPrChange, w:pPrChange) are none of them.
std::vector<Element*> section_properties(Element& root);
std::vector<const Element*> section_properties(const Element& root);
// The page margins of each of them, in the same order.
std::vector<PageMargins> section_margins_list(const Element& root);
// The same records of one w:sectPr and of one w:tbl, for a caller that walks the tree itself.
PageMargins section_margins(const Element& sect);
TableBordersRecord table_borders(const Element& tbl);

inline const std::string DEFAULT_EN_FONT = "Times New Roman";
// The East Asian font names in Chinese script (the comment reader matches them too).
extern const std::vector<std::string> CJK_FONT_NAMES_ZH;
bool is_cjk_font(const std::optional<std::string>& name);
// The font that a font attribute of a document names. A file converted from .doc may name a
// list of alternatives («宋体;SimSun»): the text is set in the first. Every reader of a font
// name from a document reads it through here. A name without a list stays as written.
std::string font_name(std::string_view as_written);
std::optional<std::string> normalize_en_font(const std::optional<std::string>& name);
// Whether two font names name one font: equal, or its Latin and its Chinese name («SimHei»
// and «黑体»), ignoring case and surrounding blanks.
bool same_font(std::string_view a, std::string_view b);

struct CommentRecord {
    std::optional<std::string> id;
    std::string author;
    std::string text;
};

std::vector<CommentRecord> comments(const std::string& path);

// Wraps bare style-id strings of profile["headingStyles"] as {"styleId": id}; in place.
Json& normalize_heading_styles(Json& profile);

// The name of the style of one entry of profile["headingStyles"]: the w:name of its
// definition ("xml"), else its "name"; none when neither gives a non-blank name.
std::optional<std::string> profile_style_name(const Json& entry);
// Two style names that name one style: equal but for letter case and blanks at either end.
// Word knows a style across documents by its name (its id is only the file's key and differs
// by language and by document), so a style of the template's name is the template's style.
bool same_style_name(std::string_view a, std::string_view b);
// The name a school template's style takes in a corrected copy whose own styles already hold
// the template's name for another style: two styles of one name are one style to Word and
// LibreOffice, which then show paragraphs of the one in the other.
std::string template_style_copy_name(std::string_view template_name);
// A style name that names the template's style `template_name`: that name, or the name its
// definition takes in a corrected copy (template_style_copy_name).
bool names_template_style(std::string_view style_name, std::string_view template_name);

}  // namespace qorv::docxutils
