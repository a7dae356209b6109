// The ref-reformat stage: finds a thesis's reference list, parses each "[n]" entry into the
// fields of a GB/T 7714 reference, renders it in the standard's pattern (or, when the parse is
// too thin, only tidies its blanks and punctuation), prints the reference report and writes a
// copy of the thesis with the entries rewritten and commented.
//
// Reading, parsing and rendering are pure functions over strings and plain records; only the
// write-back and the command line touch files. Nothing keeps state between calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::ref_reformat {

using xml::Element;

// ---- Records ------------------------------------------------------------------------------

// One entry of the list: the number of its "[n]" mark as written (never renumbered) and its
// text after the mark, continuation paragraphs appended after one blank.
struct ReferenceEntry {
    std::int64_t num = 0;
    std::string raw;
    friend bool operator==(const ReferenceEntry&, const ReferenceEntry&) = default;
};

// The parsed fields of one entry; each empty when not found.
struct ReferenceFields {
    std::string author;
    std::string title;
    std::string type;    // J, M, C, ... or EB, with carrier suffixes such as "/OL"
    std::string source;  // everything after the type mark, still with its leading punctuation
    std::string year;    // "19xx" or "20xx"
    std::string joiner;  // "//" when the mark is followed by "//"
    friend bool operator==(const ReferenceFields&, const ReferenceFields&) = default;
};

struct ParsedReference {
    ReferenceFields fields;
    double confidence = 0.5;  // 0.5 to 1.0, two decimals
    // The head (the text before the type mark) could split into author and title at more than
    // one full stop, and the first does not yet read «author. title»: the author found is one
    // reading of several, and setting it would write a guess («Charles A. Bell.深入…»).
    bool split_unsure = false;
};

// One rendered entry.
struct ReformatResult {
    std::int64_t num = 0;
    std::string old;                    // the entry's raw text
    std::string new_text;               // the paragraph's new text: "[n] " and the clean text
    double conf = 0.5;
    std::optional<std::string> warn;    // hint for a Word comment, never part of the text
    // Left as typed: the reading could not tell the entry's parts apart with confidence (or a
    // rewrite would break what it holds); `new_text` is its own text and `warn` says why.
    bool as_typed = false;
};

// What the list reading needs to know of each paragraph beyond its record; one per
// ParagraphRecord, in the same order.
struct ParagraphContext {
    // A heading by its style (the shared heading-style test) or by an outline level 0..8 of
    // its own or of its style: a new section begins there.
    bool section_start = false;
    // Lies inside another paragraph (a text box): its text is already part of that one.
    bool nested = false;
    // Holds another paragraph (a text box): its text cannot be rewritten in one run.
    bool holds_nested = false;
    // Word's list numbering numbers it (its own numbering or its style's): it shows a number
    // of its own, so it never continues the paragraph before it.
    bool word_numbered = false;
    // Centred or bold in all its words, as it shows through its style: a line set apart (a
    // title, a label), never the rest of an entry.
    bool set_apart = false;
};

// ---- Texts of the system ---------------------------------------------------------------------

inline constexpr std::string_view USAGE = "用法: ref-reformat 输入.docx [-o 输出.docx]";
inline constexpr std::string_view NO_LIST = "未检测到参考文献区。";
inline constexpr std::string_view WORD_NUMBERED =
    "已找到参考文献区，但其条目由 Word 自动编号（不是键入的「[n]」），条目已保持原样，未作重排。";
inline constexpr std::string_view WRITTEN = "已写出重排后文档 -> ";
inline constexpr std::string_view REPORT_TITLE = "# 参考文献重排报告（GB/T 7714）";
inline constexpr std::string_view MISSING_YEAR_HINT = "此条缺出版年份，请人工核对补全（引擎不编造年份）";
inline constexpr std::string_view UNCERTAIN_HINT = "此条格式解析不确定，已做基本标点/空格归一，请人工核对";
inline constexpr std::string_view KEPT_HINT = "此条含域、书签或超链接，改写会破坏它们，正文保持原样，请人工核对";
// Entries left as typed because the reading cannot tell their parts apart with confidence.
inline constexpr std::string_view SPLIT_UNSURE_HINT =
    "此条作者与题名之间有不止一处句点，分界不能确定，正文保持原样，请人工核对（作者与题名之间用「. 」，多位作者之间用「, 」）";
// Followed by the marks of the further entries, "）" and TWO_ENTRIES_TAIL.
inline constexpr std::string_view TWO_ENTRIES_HINT = "此段含不止一条文献（另有";
inline constexpr std::string_view TWO_ENTRIES_TAIL = "），请每条另起一段；正文保持原样，请人工核对";
// An entry continued on paragraphs that cannot become one with it: followed by the number of
// paragraphs and UNJOINED_TAIL.
inline constexpr std::string_view UNJOINED_HINT = "此条分在 ";
inline constexpr std::string_view UNJOINED_TAIL =
    " 段中，续行不在本段之后或隔有分节符，未能并入本段，正文保持原样，请人工核对";
// What setting an entry in the pattern changed, at the head of a comment that says so.
inline constexpr std::string_view SEPARATORS_SET = "此条已统一作者、题名与文献类型标志前后的标点与空格";
// The publication part of an entry set in the pattern keeps full-width signs between its
// parts: "此条" (or SEPARATORS_SET and "；" where the entry's text changed), FULL_WIDTH_HINT,
// the signs, each in «「」», and FULL_WIDTH_TAIL (detail::full_width_hint).
inline constexpr std::string_view FULL_WIDTH_HINT = "出版项中的全角";
inline constexpr std::string_view FULL_WIDTH_TAIL = "保持原样（GB/T 7714 在此用半角「, 」「: 」），请人工核对";
// The publication part of an entry set in the pattern is kept as typed and spaced otherwise
// than the standard prints it: "此条" (or SEPARATORS_SET and "；" where the entry's text
// changed), PARTS_HINT, the part, PARTS_HINT_MIDDLE, the part as the standard spaces it and
// PARTS_HINT_TAIL (detail::parts_hint).
inline constexpr std::string_view PARTS_HINT = "出版项「";
inline constexpr std::string_view PARTS_HINT_MIDDLE = "」保持原样，请对照 GB/T 7714 核对其中的标点与空格（标准写法：「";
inline constexpr std::string_view PARTS_HINT_TAIL = "」）";
// The list's title and its number of entries, on the report's third line: "参考文献区：「",
// the title, "」，共 ", the count, " 条".
inline constexpr std::string_view LIST_SUMMARY = "参考文献区：「";
inline constexpr std::string_view TABLE_LIST =
    "已找到参考文献区，但其条目排在表格中，表格中的条目不作重排，已保持原样。";
// The report's line for an entry of the list that is not re-rendered: its number is typed in
// another form, or Word numbers it.
inline constexpr std::string_view SKIPPED_TYPED = "（编号不是键入的「[n]」，未作重排，请人工核对）";
inline constexpr std::string_view SKIPPED_BY_WORD = "（由 Word 自动编号，不是键入的「[n]」，未作重排，请人工核对）";
inline constexpr std::string_view COMMENT_AUTHOR = "稿匠·提示";
inline constexpr std::string_view COMMENT_INITIALS = "TS";

// ---- Reading the list and parsing entries ---------------------------------------------------

// The context of every paragraph of a document tree, in the order of docxutils::paragraphs.
// `styles_root` is the parsed word/styles.xml, or null when the package has none.
std::vector<ParagraphContext> paragraph_context(const Element& root, const Element* styles_root);

// The entries of the reference list. Without a context, only what the records show ends
// the list (tables, "标题N" style ids, later-section titles).
std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras);
std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const std::vector<ParagraphContext>& context);

ParsedReference parse_ref(std::string_view raw);

// ---- Rendering and the report ------------------------------------------------------------

std::vector<ReformatResult> reformat(const std::vector<ReferenceEntry>& refs);

// ---- Command line ------------------------------------------------------------------------

// ref-reformat INPUT.docx [-o OUTPUT.docx]; argv[0] is the command name.
int main(const std::vector<std::string>& argv, std::ostream& out);

namespace detail {

// The comment of an entry that was rewritten, carries no hint and now reads as the standard
// prints it.
inline constexpr std::string_view CLEAN_NOTE =
    "此条已按 GB/T 7714 规范化标点与空格，文献内容未改动（如需逐处对照见修改明细）";
// The comment of an entry rewritten without a hint whose publication part keeps a spacing
// that the standard does not print («期刊,2020,5(1):1-2»): followed by that part and
// PARTS_NOTE_TAIL.
inline constexpr std::string_view PARTS_NOTE = "此条已统一作者、题名与文献类型标志前后的标点与空格，文献内容未改动；出版项「";
static_assert(PARTS_NOTE.substr(0, SEPARATORS_SET.size()) == SEPARATORS_SET);

// The full-width hint for the signs `signs` («「，」「：」»); `changed`: the entry's text changed.
std::string full_width_hint(const std::string& signs, bool changed);
// Whether a hint is a full-width hint.
bool is_full_width_hint(std::string_view hint);
// The hint on a publication part kept as typed (`source`), with `standard`, the same part as
// the standard spaces it; `changed`: the entry's text changed.
std::string parts_hint(const std::string& source, const std::string& standard, bool changed);
// Whether a hint is such a hint.
bool is_parts_hint(std::string_view hint);
inline constexpr std::string_view PARTS_NOTE_TAIL = "」保持原样，请对照 GB/T 7714 核对其中的标点与空格";
// Added to a comment: the entry's paragraphs became one (followed by the count and
// JOINED_TAIL), or separators left at its end were taken out before its full stop.
inline constexpr std::string_view JOINED_NOTE = "；本条原分 ";
inline constexpr std::string_view JOINED_TAIL = " 段，已合为一段";
inline constexpr std::string_view END_MARK_NOTE = "；末尾多余的「";
inline constexpr std::string_view END_MARK_TAIL = "」已去掉";

// The comment a write-back puts on an entry it changed or that carries a hint: the hint, or
// what was done (CLEAN_NOTE, or PARTS_NOTE with the publication part left as typed), with
// JOINED_NOTE when `paragraphs` (more than one) became one and END_MARK_NOTE when the
// rewrite took separators off the entry's end.
std::string comment_for(const ReformatResult& r, std::size_t paragraphs);

// Whether a comment text is one that the reformatter writes; `done`: one that says what was
// done to an entry (no hint), which stays as long as the entry reads as then.
bool own_comment(std::string_view text, bool* done = nullptr);

// Collapses white space, trims, and drops full stops that follow a comma, enumeration comma,
// semicolon or colon ("出版社,. 2017" -> "出版社, 2017").
std::string clean(std::string_view text);
// clean, then one blank after a comma or semicolon and none before it.
std::string clean_author(std::string_view author);
// clean, then a blank after a full stop that runs into a letter or digit, except inside a
// URL, a DOI, an e-mail address, a dotted name or a number.
std::string fallback_normalize(std::string_view raw);

// An entry of the list that is not re-rendered: numbered in another form than «[n]» («3.»,
// «(8)») or by Word. `text` is its stripped text.
struct SkippedItem {
    std::size_t para = 0;
    std::string text;
    bool by_word = false;
};

// The Markdown reference report, lines joined by "\n" (no line break after the last one);
// after the entries, one line for each skipped item. With the list's title, the lines after
// the report's title name it and count the entries (LIST_SUMMARY).
std::string render(const std::vector<ReformatResult>& results, const std::vector<SkippedItem>& skipped = {},
                   const std::string& list_title = "");

// Writes a copy of `src` at `dst` in which the paragraph of the k-th entry takes the k-th
// result, with one comment on each rewritten or doubtful entry. `dst` must be another file.
// An entry whose fields, links or bookmarks its new text would break stays as it is, with the
// hint of keep_entries_with_markup as its comment.
void replace_in_docx(const std::string& src, const std::string& dst, const std::vector<ReformatResult>& results);

// Puts `text` into the paragraph as its whole text: into the first run that holds a w:t,
// every other w:t of the paragraph cleared and runs left empty removed. Runs that hold a
// comment reference, a field character or instruction, a note reference or a drawing stay.
void set_para_text(Element& p, const std::string& text);

// A tab, carriage return or line break inside a run: shown as white space, never as text.
bool layout_mark(const Element& e);

// How many fields are open (begun and not yet ended) where each paragraph of the main text
// begins: a citation manager's field may hold a whole list.
using FieldDepths = std::unordered_map<const Element*, int>;
FieldDepths open_fields(const Element& root);

enum class Rewrite {
    plain,      // the paragraphs hold no field, link, bookmark or content control, and the new
                // text cannot be laid over them (too long to align): nothing done, the one-run
                // rewrite will do
    laid_over,  // the new text was laid over the old one in place (with `apply` false: it can be)
    kept,       // it cannot be done without touching a field, a link or a content control
};
// Makes the entry's paragraphs (its own, then its continuations) read `new_text` in place:
// only text outside field results, links and content controls changes, and every element
// keeps its place, so each kept character keeps its run (its fonts, italics, bold, sub- or
// superscript), a tab stays where the new text has a blank, a character added takes the run
// beside it (never into a sub- or superscript), and the number field, the links and the
// bookmarks that cross-references show stay what they were. Changes nothing unless the
// answer is laid_over and `apply` is true.
Rewrite rewrite_in_place(const std::vector<Element*>& paras, const std::string& new_text, const FieldDepths& open,
                         bool apply);

// What rewrite_in_place would answer (without changing anything) for the entry's paragraphs
// once they are joined into the first: the continuations' children moved to its end.
Rewrite rewrite_joined(const std::vector<Element*>& paras, const std::string& new_text, const FieldDepths& open);

// Whether the paragraphs hold a field, a hyperlink, a bookmark or a content control, or lie
// inside a field that an earlier paragraph opened.
bool holds_markup(const std::vector<Element*>& paras, const FieldDepths& open);

// An entry together with the paragraphs it was read from (indices into the records).
struct LocatedEntry {
    ReferenceEntry entry;
    std::size_t para = 0;
    std::vector<std::size_t> continuations;
    // Some paragraph of the entry holds a text box.
    bool holds_nested = false;
    // Its mark is typed otherwise than «[n]» in ASCII (full-width brackets or digits, blanks
    // inside the brackets): a rewrite writes it so.
    bool mark_typed_otherwise = false;
};

// The one reading of the list that extraction and write-back share, so that they always
// agree on which paragraphs are entries.
std::vector<LocatedEntry> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const std::vector<ParagraphContext>& context);

// The entries of the list, and beside them (in a list of «[n]» entries) the items that are
// numbered otherwise.
struct ListReading {
    std::vector<LocatedEntry> located;
    std::vector<SkippedItem> skipped;
    // The stripped text of the list's title, empty without a list.
    std::string title;
};
ListReading read_list(const std::vector<docxutils::ParagraphRecord>& paras, const std::vector<ParagraphContext>& context);

// Whether the document's reference list stands in a table: read with table cells as
// paragraphs of the list, it holds entries, and some of them lie in a table.
bool list_in_table(const std::vector<docxutils::ParagraphRecord>& records, const std::vector<ParagraphContext>& context);

// The results of entries (paired with `located` by position) whose new text cannot be written
// without breaking a field, a link or a bookmark become their own text, with KEPT_HINT (and
// the clean text as a suggestion) as their hint, so that the report says what the copy holds;
// so do those of entries continued on paragraphs that cannot be joined to theirs (in another
// cell, after a section break), with UNJOINED_HINT.
void keep_entries_with_markup(Element& root, const std::vector<LocatedEntry>& located,
                              std::vector<ReformatResult>& results);

// Per paragraph of the tree (in the order of docxutils::paragraphs): whether Word's list
// numbering numbers it.
std::vector<bool> numbered_paragraphs(const Element& root, const Element* styles_root);

// Whether the document has a reference list whose entries carry Word's list numbering instead
// of typed «[n]» marks (the list that locate_refs would read if the numbers were typed).
bool numbered_by_word(const std::vector<docxutils::ParagraphRecord>& records,
                      const std::vector<ParagraphContext>& context);

// The value of the digits of a leading "[n]" mark (any decimal digits), or none when the text
// has no such mark or the number does not fit.
std::optional<std::int64_t> mark_number(std::string_view digits);

// The text after the "[n]" mark and the white space that follows it, trimmed.
std::string body_of(std::string_view entry_text);

// Letters, digits and CJK characters of a text, sorted: what must survive any rendering.
std::u32string content_chars(std::string_view text);

}  // namespace detail

}  // namespace qorv::ref_reformat
