// What the writers make of a spec, computed in one place: the run writer and the paragraph
// writer write these targets, and both conformance tests compare a paragraph with them.
// Keeping the arithmetic here is what keeps the tests and the writers from drifting apart
// (a rounding done one way in the writer and another way in the test would make a
// corrected paragraph look wrong again on every correction).
#pragma once
#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"

namespace qorv::headings_fix::detail {

// The child sequence of w:pPr in the WordprocessingML schema (paragraph properties with the
// closing run properties of the mark, section properties and the revision record).
inline const std::vector<std::string_view> PPR_SEQUENCE = {
    "pStyle",       "keepNext",       "keepLines",   "pageBreakBefore",     "framePr",
    "widowControl", "numPr",          "suppressLineNumbers", "pBdr",        "shd",
    "tabs",         "suppressAutoHyphens", "kinsoku", "wordWrap",           "overflowPunct",
    "topLinePunct", "autoSpaceDE",    "autoSpaceDN", "bidi",                "adjustRightInd",
    "snapToGrid",   "spacing",        "ind",         "contextualSpacing",   "mirrorIndents",
    "suppressOverlap", "jc",          "textDirection", "textAlignment",     "textboxTightWrap",
    "outlineLvl",   "divId",          "cnfStyle",    "rPr",                 "sectPr",
    "pPrChange",
};

// Inserts child into parent before the first existing child that `sequence` (local names in
// the WordprocessingML namespace) puts after it; children the sequence does not name are
// passed over. Returns the inserted element.
xml::Element* place_in_sequence(xml::Element& parent, std::unique_ptr<xml::Element> child,
                                const std::vector<std::string_view>& sequence);

// The child sequence of w:rPr in the WordprocessingML schema, closed by the revision record.
inline const std::vector<std::string_view> RPR_SEQUENCE = {
    "rStyle",   "rFonts",  "b",        "bCs",     "i",          "iCs",       "caps",    "smallCaps",
    "strike",   "dstrike", "outline",  "shadow",  "emboss",     "imprint",   "noProof", "snapToGrid",
    "vanish",   "webHidden", "color",  "spacing", "w",          "kern",      "position", "sz",
    "szCs",     "highlight", "u",      "effect",  "bdr",        "shd",       "fitText", "vertAlign",
    "rtl",      "cs",      "em",       "lang",    "eastAsianLayout", "specVanish", "oMath", "rPrChange",
};

// The correction's lenient readings: attribute range, truncation and rounding within it,
// document whole numbers, and given/stated keys.
using docxutils::req::ATTR_LIMIT;
using docxutils::req::doc_int;
using docxutils::req::given;
using docxutils::req::rounded;
using docxutils::req::stated;
using docxutils::req::whole;

// The run properties that the run writer writes for a spec.
struct RunTarget {
    bool rewrite = false;                  // some run property is stated: runs get rewritten
    std::optional<std::string> east_asia;  // w:eastAsia ("zh_font" as a non-empty text)
    std::string latin;                     // w:ascii, w:hAnsi, w:cs
    bool keep_latin = false;               // "en_as_zh" without "en_font": the Latin slots stay
    bool bold = false;                     // w:b
    bool unbold = false;                   // "bold" given as false: w:b written off, alone too
    std::optional<std::int64_t> size;      // w:sz and w:szCs, only above 0
};
RunTarget run_target(const FormatSpec& spec);

// The indentation that the paragraph writer makes of a spec.
struct IndTarget {
    bool indent_spec = false;   // a hanging key, or a first-line indent that is asked for
    bool force_none = false;    // indent type "none", or an indent of the number 0
    bool cm_given = false;
    std::optional<std::int64_t> hanging_twips;  // w:left and w:hanging
    bool chars_given = false;
    std::optional<std::int64_t> hanging_chars;  // w:leftChars and w:hangingChars
    bool first_line = false;    // a first-line indent is built (no hanging key)
    std::optional<std::int64_t> first_line_chars;  // w:firstLineChars
    std::optional<std::int64_t> first_line_twips;  // w:firstLine

    // The attributes of the new w:ind in writing order; empty when none is written.
    std::vector<std::pair<std::string, std::string>> attrs() const;
};

struct ParaTarget {
    std::optional<std::string> jc;
    IndTarget ind;
    LineSpacing line;
    std::optional<std::int64_t> before;  // twips
    std::optional<std::int64_t> after;   // twips
    // Spacing in lines (hundredths of a line, above 0), where the spec gives lines: written
    // as w:beforeLines/w:afterLines, which a word processor shows over the twips; the twips
    // beside them are the spec's points where it gives them too (the template's own pair),
    // else the lines at 240 twips a line.
    std::optional<std::int64_t> before_lines;
    std::optional<std::int64_t> after_lines;
    bool page_break = false;
};
ParaTarget para_target(const FormatSpec& spec);

// Run classification shared by the writer and the tests.
bool has_comment_ref(const Element& run);
// A footnote or endnote reference mark: such a run carries the note's number and its
// character style, and is never rewritten.
bool has_note_ref(const Element& run);
// The w:t texts below the run, stripped, a text box anchored in it aside: what the tests
// call the run's text.
std::string run_text(const Element& run);
// A run that the tests examine: no comment or note mark, and text that is not blank.
bool is_text_run(const Element& run);

// Every w:r below p, in document order, save those of a text box anchored in it.
std::vector<const Element*> runs_of(const Element& p);

// The texts the records show of a value: hundredths as the shortest decimal («2», «1.5»,
// «0.83»), and line spacing in the document's units (rule and w:line) as «单倍行距»,
// «1.5倍行距», «固定值20磅», «最小值12磅».
std::string hundredths_text(std::int64_t h);
std::string line_text(const std::string& rule, std::int64_t line);

}  // namespace qorv::headings_fix::detail
