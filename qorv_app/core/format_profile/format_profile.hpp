// The format profile of a school template: the record that carries the template's
// requirements to the checker, the fixer and the dialogs, and the building blocks that the
// extraction assembles it from (comment-driven `spec` section, heading-style identification,
// style definitions and sample paragraphs read as requirement records).
//
// Every record here is a qorv::Json object (ordered): a key is present only when its source
// supplied it, keys stand in the orders given below, and readers look keys up by name.
// None of these functions changes its arguments.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/reading/reading.hpp"

namespace qorv::format_profile {

using docxutils::CommentSpecs;
using docxutils::FormatSpec;
using docxutils::PageSpec;
using docxutils::StyleEntry;
using docxutils::StyleTable;
using xml::Element;

// ---- The profile record ----------------------------------------------------------------

// The whole profile; its keys in PROFILE_KEYS order.
using FormatProfile = Json;
// The `spec` section: SPEC_SECTION_KEYS, always all 26.
using SpecSection = Json;
// `headings`[L] and `body`: STYLE_SUMMARY_KEYS, then FormatSpec keys copied from `levels`.
using StyleSummary = Json;
// `headingStyles`[L]: HEADING_ANCHOR_KEYS (the optional ones only when set), then copied keys.
using HeadingStyleAnchor = Json;
// `tables`: {"threeLine": true|false|null, "note": text}.
using TableRule = Json;
// One element of `hanging_tiers`: {"digits", then "cm" or "chars"}.
using HangingTier = Json;

// The keys an extracted profile holds, in the order they are written. "sources" names, for
// each key of "levels" with a rule, where that rule comes from: "comments", "text" (what the
// template states in its own text), "sample" (what its samples show) or "style" (its style
// definitions); a profile written before it has none.
inline constexpr std::array<std::string_view, 11> PROFILE_KEYS{
    "source", "headings", "headingStyles", "body", "levels",
    "page",   "tables",   "refExample",    "spec", "comment_count", "sources",
};

// The keys `levels` always holds, first and in this order.
inline constexpr std::array<std::string_view, 4> LEVEL_KEYS{"1", "2", "3", "body"};

// The category keys that the `spec` section lists after its five head keys.
inline constexpr std::array<std::string_view, 21> SPEC_CATEGORY_KEYS{
    "h1",       "h2",           "h3",       "body",           "abstract",    "abstract_title",
    "keywords", "toc",          "reference", "reference_heading", "figure",  "table",
    "footnote", "title",        "conclusion", "ack",          "ack_title",   "appendix",
    "appendix_title", "en_abstract", "en_keywords",
};

// All 26 keys of the `spec` section, in order.
inline constexpr std::array<std::string_view, 26> SPEC_SECTION_KEYS{
    "authoritative_source", "comment_count", "note", "page", "cats",
    "h1",       "h2",           "h3",       "body",           "abstract",    "abstract_title",
    "keywords", "toc",          "reference", "reference_heading", "figure",  "table",
    "footnote", "title",        "conclusion", "ack",          "ack_title",   "appendix",
    "appendix_title", "en_abstract", "en_keywords",
};

inline constexpr std::string_view SPEC_AUTHORITATIVE_SOURCE = "comments";
inline constexpr std::string_view SPEC_NOTE =
    "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。";

// The six keys a style summary starts with.
inline constexpr std::array<std::string_view, 6> STYLE_SUMMARY_KEYS{
    "styleId", "name", "font", "size", "firstLineChars", "line",
};

// The keys a heading anchor may hold before its copied keys, in order.
inline constexpr std::array<std::string_view, 9> HEADING_ANCHOR_KEYS{
    "level", "styleId", "name", "font", "size", "xml", "from_comment", "outline_level",
    "outline_from_comment",
};

// Every key a FormatSpec may hold, in the order the record lists them.
// before_lines and after_lines are spacing in lines (0.8 is 0.8 of a line); where one is
// present it outranks the points of the same side.
// line_val_max is the upper end of a line-spacing range, in line_val's unit.
inline constexpr std::array<std::string_view, 22> FORMAT_SPEC_KEYS{
    "zh_font",    "en_font",       "sz",         "size",          "bold",
    "align",      "indent_type",   "indent_chars", "hanging_chars", "hanging_cm",
    "hanging_tiers", "line_rule",  "line_val",   "line_val_max",  "before_pt",     "after_pt",
    "before_lines", "after_lines",
    "outline_level", "page_break_before", "style", "format",
};

// Notes of the table rule.
inline constexpr std::string_view TABLE_NOTE_NONE = "模板未检测到表格样例";
inline constexpr std::string_view TABLE_NOTE_THREE_LINE = "模板首表判定为三线表";
inline constexpr std::string_view TABLE_NOTE_NOT_THREE_LINE = "模板首表含竖线/左右边线（非标准三线表）";

// The table rule: threeLine none (no table in the template), true or false, with its note.
TableRule make_table_rule(std::optional<bool> three_line);

// The six head keys of a style summary: name (the empty text when none), font (eastAsia, else
// ascii, else ""), size (sz), firstLineChars and line, each the text as written or "". With
// `styles` (the table that holds entry) font and size are the ones the style shows, through
// its basedOn chain, the document defaults and the theme (docxutils/style_resolve.hpp);
// firstLineChars and line are always the entry's own. A null entry counts as empty.
StyleSummary make_style_summary(std::string_view style_id, const StyleEntry* entry,
                                const StyleTable* styles = nullptr);

// Copies into `target` every key of `spec`, in spec's order, whose value is not null and
// that target does not hold yet; existing keys are never overwritten.
void copy_missing_keys(Json& target, const FormatSpec& spec);

// ---- Comment-driven `spec` section -------------------------------------------------------

namespace detail {

// The `spec` section of the comments' requirements: "comments", the count, the note, page,
// cats, then each of SPEC_CATEGORY_KEYS as cats' entry or null. Json has value semantics,
// so `page`, `cats` and the category entries are copies with equal content.
SpecSection build_spec(const CommentSpecs& comment_specs);
// The same from the map form {cats, page, count}; an absent cats counts as {}, an absent page
// as null and an absent count as 0. Null counts as the empty map.
SpecSection build_spec(const Json& comment_specs);

}  // namespace detail

// ---- Heading-style identification ------------------------------------------------------

namespace detail {

// The digit after "标题" or "Heading" (any case, optional white space), sought in the id
// first and then in the name; any decimal digit, not limited to 1..3. None when neither has one.
std::optional<int> style_level(std::string_view sid, std::string_view name);

// A real heading style: its name contains "heading" (any case) or "标题", else the id is
// exactly Heading1, Heading2 or Heading3. `info` may be null (style not in the table).
bool is_heading_style_id(std::string_view sid, const StyleEntry* info);

}  // namespace detail

// ---- Style definitions as format specs -------------------------------------------------

namespace detail {

// The FormatSpec of a map {"rPr": run properties, "pPr": paragraph properties}, keys named as
// in RunPropsRecord/ParaPropsRecord. Null or missing maps count as empty; every number is
// converted on its own and a value that is no whole number drops only its key. Throws
// qorv::Error when info, rPr or pPr is present but not a map.
FormatSpec style_spec(const Json& info);
FormatSpec style_spec(const StyleEntry& entry);
// Null counts as an empty entry.
FormatSpec style_spec(const StyleEntry* entry);
// The requirements a style of `styles` shows: its properties resolved through its basedOn
// chain, the document defaults and the theme fonts (docxutils/style_resolve.hpp), then read
// as above. A style's own value wins over inherited ones. An id that styles does not define
// gives the empty spec.
FormatSpec style_spec(const StyleTable& styles, const StyleEntry& entry);
FormatSpec style_spec(const StyleTable& styles, std::string_view sid);

}  // namespace detail

// ---- Sample paragraph formats ----------------------------------------------------------

namespace detail {

// Direct formatting of a w:p: (run map, paragraph map) under the record key names, values as
// written and only when non-empty. The run map comes from the first direct w:r whose rPr
// yields any key, except its East Asian font when that run's words hold no CJK character
// (an entry's number): then the font of the first run holding CJK text, or none. The
// paragraph map comes from the paragraph's own pPr (jc, one ind branch, spacing).
std::pair<Json, Json> para_direct_fmt(const Element& p);

// FormatSpec of a template paragraph: its paragraph style's own rPr/pPr (when styles is
// non-empty and holds the pStyle id) overlaid key by key by its direct formatting. With
// `chain_indent`, the style's first-line or hanging indent is the one its chain shows (an
// indent in characters a base style gives included): a sample of running text.
FormatSpec para_xml_spec(const Element& p, const StyleTable* styles = nullptr, bool chain_indent = false);

// A coloured instruction paragraph: some w:r anywhere inside has rPr/color whose value is not
// auto, 000000, 00000000 or ffffff (case ignored; an absent value counts as a colour).
bool is_hint_para(const Element& p);

// A copy of base with every non-null value of override written over it; new keys follow
// base's keys in override's order. Null inputs count as empty maps.
FormatSpec merge_specs(const FormatSpec& base, const FormatSpec& override_spec);

// Text of a template paragraph: every w:t below it joined, unstripped.
std::string para_text(const Element& p);

// Every w:p below root in document order (an outer paragraph before the paragraphs of a text
// box inside it).
std::vector<const Element*> template_paragraphs(const Element& root);

// Index of the first text that is a reference-list title, or none.
std::optional<std::size_t> reference_start(const std::vector<std::string>& paragraph_texts);
// The template's reference-list title, a position among template_paragraphs(root): a title of
// at most MAX_REFERENCE_TITLE_CHARS characters, the one the entries follow, read as every
// stage reads the list (docxutils::find_reference_list; looks through `styles` where given).
// A heading of the template's writing guide that names the list is not it.
std::optional<std::size_t> reference_list_title(const Element& root, const StyleTable* styles);

}  // namespace detail

// ---- Heading-style anchors -------------------------------------------------------------

namespace detail {

// Level key ("1".."3") -> anchor {level, styleId, name, font, size, xml}: per level the
// paragraph style that most heading paragraphs of that level use (contents entries and
// contents styles left out), kept only when it is a real heading style. A paragraph's level
// comes from its text's numbering; a text without one takes the level whose heading style
// name (docxutils::is_heading_style_name) its own style carries. font and size are those the
// style shows (resolved). Reads only loaded.root; `path` serves the style's XML text.
Json heading_style_map(const std::string& path, const StyleTable& styles,
                       const docxutils::DocumentHandle& loaded);

}  // namespace detail

// ---- The template's own text: its samples and the rules it states ----------------------

namespace detail {

// The template as its samples show it: every paragraph (docxutils::paragraphs, text boxes
// once) read as every stage reads a thesis, over its sample words (docxutils::sample_words:
// without the rules it states and with its placeholders as a word), so that «1 前言（黑体
// 小三…）» and «1.1 ××××» are headings of their levels and a line of rules is no paragraph.
struct TemplateReading {
    reading::ThesisReading rd;
    std::vector<std::string> raw;  // each paragraph's own text
    std::vector<char> rule_line;   // nothing but a stated rule (docxutils::is_rule_line)
};
// `profile` names the heading styles the reading takes as the school's (null: none).
TemplateReading read_template(const Element& root, const StyleTable& styles,
                              const docxutils::NumberingTable* numbering, const Json* profile = nullptr);

// The rules the template states in its own text, by the part they are about: a rule in
// brackets goes to the part its sample is by its place (a heading's level, the reference
// list's title or entries, a page's title), else by the words the sample opens with, else
// by the part the rule names, else by the kind of text its sample is; a line of rules goes
// to the part each clause names, else to the one the clause before named, else to the sample
// it stands by. Only the levels, the body, the reference list and the pages a profile holds
// are given rules; several rules of one part combine, a later one winning key by key.
struct StatedRules {
    Json cats = Json::object();  // category -> FormatSpec
    // A part whose format is another's («参考文献（与一级标题格式一致）»): (part, the other).
    std::vector<std::pair<std::string, std::string>> same_as;
};
StatedRules stated_rules(const TemplateReading& t);

}  // namespace detail

// ---- Structural and reference sample specs ---------------------------------------------

// The longest text (code points, stripped) still taken as a reference-list title; longer
// ones are sentences that happen to begin with the word.
inline constexpr std::size_t MAX_REFERENCE_TITLE_CHARS = 24;

namespace detail {

// The structural pages whose title and first text paragraph are sampled, in this order.
inline constexpr std::array<std::string_view, 6> STRUCT_CATS{
    "abstract", "keywords", "en_abstract", "en_keywords", "ack", "appendix",
};

// Completes `cats` in place from the template's sample paragraphs: "<cat>_title" and <cat>
// for the structural pages, reference_heading and reference for the reference list. A key
// that already holds a non-empty spec (a comment requirement) is never touched.
void extract_structural_dual_specs(const Element& root, Json& cats, const StyleTable* styles = nullptr);

// The template's body style by its name: its default paragraph style, else the first
// paragraph style whose id or name is a body-style name; character, table and numbering
// styles never qualify. Null when there is none. Returns the entry's index in styles.entries.
std::optional<std::size_t> body_style_index(const StyleTable& styles);

// The paragraph style that more than half of the template's body text uses: the paragraphs
// from the first chapter to the reference-list title, outside tables and text boxes, that
// are no heading (by a typed number, or by style, outline or list level as `numbering` and
// the styles give it), caption, contents line or structural title; a paragraph without a
// style of its own counts for the default paragraph style. Null when the template shows no
// chapter or no style has that majority. An index in styles.entries.
std::optional<std::size_t> body_text_style_index(const Element& root, const StyleTable& styles,
                                                 const docxutils::NumberingTable* numbering = nullptr);

// What the template's own paragraphs of each role show, where most of them agree: "body"
// (the paragraphs body_text_style_index counts) and "1" to "3" (the headings whose style
// gives them that level and whose typed number, if any, agrees), each a FormatSpec of the key groups
// (a font, the size, bold, the alignment, the line spacing, the space before, the space
// after, the first-line or hanging indent) that more than half of them show alike, two at
// least. Paragraphs whose showing is not certain (docxutils/shown.hpp) do not count. A role
// with no such group is left out.
// `anchors` (headingStyles as extracted) names the template's own heading style of each
// level: a heading in one of them stands at that level where its typed number agrees
// (docxutils::styled_level).
Json shown_role_specs(const Element& root, const StyleTable& styles,
                      const docxutils::NumberingTable* numbering = nullptr, const Json* anchors = nullptr);
// `base` with each key group that `shown` states replaced by what it states.
FormatSpec with_shown(const FormatSpec& base, const FormatSpec& shown);

}  // namespace detail

}  // namespace qorv::format_profile
