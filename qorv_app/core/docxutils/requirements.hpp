// The requirement language of a school template's Word comments: reading one comment text
// into a FormatSpec, reading a page-margin comment into a PageSpec, sorting comments into
// categories and folding all comments of a template into one CommentSpecs.
//
// Every reader here is pure and never fails on the wording of a comment: a value that does
// not convert (an overlong integer, «1.2.3» as a decimal, a size name without a size row)
// leaves out only the key it would have set. An absent text is passed as the empty text.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

// ---- Records ---------------------------------------------------------------------------

// The requirement of one kind of paragraph (a JSON object; every key optional, present only
// when its source stated it). Values keep the JSON type their producer gave them: in a
// profile written by hand or by the manual form the same key may hold a number or numeric
// text (req_values.hpp reads both). As read from a comment, in this key order when present:
//   zh_font (string), en_font (string), size (string: a size name or "<%g>pt"),
//   sz (integer, half-points; present exactly with size), bold (bool),
//   outline_level (integer), align ("center"|"both"|"left"|"right"),
//   indent_chars (integer or null), indent_type ("first"|"none"),
//   hanging_cm (float), hanging_chars (float),
//   hanging_tiers (array of {"digits": integer >= 1, "cm": float}, ascending by digits),
//   before_pt (integer), after_pt (integer), before_lines, after_lines (spacing in lines,
//   a number: «段前0.5行»), line_rule ("single"|"exact"|"atLeast"|"auto"),
//   line_val (a number or null: points with exact/atLeast, 240ths of a line with auto, as
//   «1.5倍行距» is 360), line_val_max (the upper end of a range, «固定值18~22磅», in
//   line_val's unit; only with line_val and above it), page_break_before (true).
// A first-line indent is read from «首行缩进2字符» and from a count of characters left
// blank at the start («段落起始空两个字符», «空2格»); a text set flush («顶格») has none.
// `bold` is true when some «加粗» is not negated by a preceding 不, 非 or 无, and false when
// every «加粗» of the text is negated.
using FormatSpec = Json;

// Required page margins in centimetres, every value a JSON float (3 is written 3.0); at most
// the keys top_cm, bottom_cm, left_cm, right_cm, header_cm, footer_cm, in that order.
using PageSpec = Json;

// "h1", "h2", ..., "page", "body", or "misc" for a comment that names no category.
using CommentCategory = std::string;

// ---- Tables ----------------------------------------------------------------------------

struct SizeRow {
    std::string_view name;
    int half_points;
    double points;  // whole except 10.5, 7.5, 6.5 and 5.5
};

// Chinese font-size names, 16 rows from 初号 (84 half-points) to 八号 (10).
inline constexpr std::array<SizeRow, 16> SIZE_MAP{{
    {"初号", 84, 42.0}, {"小初", 72, 36.0}, {"一号", 52, 26.0}, {"小一", 48, 24.0},
    {"二号", 44, 22.0}, {"小二", 36, 18.0}, {"三号", 32, 16.0}, {"小三", 30, 15.0},
    {"四号", 28, 14.0}, {"小四", 24, 12.0}, {"五号", 21, 10.5}, {"小五", 18, 9.0},
    {"六号", 15, 7.5},  {"小六", 13, 6.5},  {"七号", 11, 5.5},  {"八号", 10, 5.0},
}};

// The row of a size name, or nullptr (also for 小七 and 小八, which have none).
const SizeRow* size_row(std::string_view name);

// The points of a font size as a text names it: a size name («小四», also with 号:
// «小四号»), or a finite number of points, alone or followed by «pt» or «磅» («12pt»,
// «10.5», «-1»); none for anything else («大», «小七号», «四号字», «12px») and for the empty
// text.
std::optional<double> size_points(std::string_view text);

// Whether a text names a font size as a profile holds one: a size name, or a number of
// points or half-points above 0, as size_points reads them. The empty text names none and
// passes; «大» does not.
bool reads_as_size(std::string_view text);

namespace detail {

// Size names in the order the size step tries them: each 小X before X, since «小三号»
// contains both 小三 and 三号. Holds 小七 and 小八, which have no SIZE_MAP row.
inline constexpr std::array<std::string_view, 18> SIZE_ORDER{
    "小初", "初号", "小一", "一号", "小二", "二号", "小三", "三号", "小四",
    "四号", "小五", "五号", "小六", "六号", "小七", "七号", "小八", "八号",
};

// Chinese fonts recognised without a 中文字体 marker, in the order they are tried.
inline constexpr std::array<std::string_view, 10> KNOWN_ZH_FONTS{
    "微软雅黑", "方正小标宋", "华文行楷", "华文新魏", "黑体",
    "宋体",     "楷体",       "仿宋",     "隶书",     "幼圆",
};

// Latin fonts a rule names without a 西文字体 marker, in the order they are tried.
inline constexpr std::array<std::string_view, 7> KNOWN_EN_FONTS{
    "Times New Roman", "Arial", "Calibri", "Cambria", "Courier New", "Helvetica", "Consolas",
};

}  // namespace detail

struct CommentCatRow {
    std::string_view category;
    std::string_view token;
};

namespace detail {

// Ordered (category, token) table: the first row whose token occurs decides.
extern const std::array<CommentCatRow, 63> COMMENT_CATS;

// Where the entries part of a reference-list comment begins.
inline constexpr std::string_view REF_SPLIT_RE =
    "(?:参考文献|参考资料|引用文献|References|Bibliography)?\\s*(?:内容|正文|条目)\\s*[：:]";

}  // namespace detail

// ---- Readers ---------------------------------------------------------------------------

// Every requirement that one comment text (or one part of it) states; {} when none. A size
// written with a digit («小4号», «5号字») is the size name it stands for; a font named after
// the first size counts only in that size's own clause («小4号楷体»).
FormatSpec parse_comment_spec(std::string_view text);

// The margins a page-margin comment states; {} when none.
PageSpec parse_page_spec(std::string_view text);

// Category by the first 20 characters, then by the whole text; "misc" when no token occurs,
// and for a comment that names the body text (正文) but is about a figure, table, caption or
// formula (it opens with one, or names one before 正文). A comment names its own subject:
// "title" only for one that opens with the title's name («论文题目…», «中文题目：…»), whatever
// it names later; "misc" for one that opens with the running head, the footer or the page
// numbers (书眉, 页眉, 页脚, 页码), and for one on the headings of several levels.
CommentCategory categorize_comment(std::string_view text);

struct ReferenceSplit {
    std::optional<std::string> heading_part;  // none when the text has no entries marker
    std::string content_part;
};

// Splits a reference-list comment at its entries marker («参考文献内容：» and the like).
ReferenceSplit split_reference_comment(std::string_view text);

struct CommentSpecs {
    // Category -> FormatSpec, only categories that received a non-empty requirement, in the
    // order they first received one; never "page" nor "misc".
    Json cats = Json::object();
    // PageSpec of the last page comment (possibly {}); null when no comment is one.
    Json page = nullptr;
    // Number of comment records given, whatever their categories.
    std::int64_t count = 0;
};

// Folds the comments of a template (only their text is read) into one CommentSpecs.
CommentSpecs extract_comment_specs(const std::vector<CommentRecord>& comments_list);

// {"cats": ..., "page": ..., "count": ...} in that order.
Json to_json(const CommentSpecs& specs);

// ---- Rules a template states in its own text ---------------------------------------------
// A template states its rules in its own words as often as in comments, in the same
// requirement language: in brackets after a sample («1 前言（黑体小三，1.5倍行距…）»), on a
// line of their own («（一级标题居中，加粗，小三号字，宋体）», «正文：宋体，小四，1.25倍行距»),
// in a legend or a text box. What it states is a rule, never a sample.

// How many kinds of requirement a spec states: the Chinese font, the Latin font, the size,
// the weight, the alignment, the indent, the spacing before, the spacing after, the line
// spacing, a page break. A line of its own that states RULE_MIN_KINDS of them is a rule;
// words in brackets that state one are.
int requirement_kinds(const FormatSpec& spec);
inline constexpr int RULE_MIN_KINDS = 2;

// The bracketed parts of a text (full-width or ASCII brackets, mixed, outermost only) that
// instruct rather than belong to the sample: they state a requirement, name a part of the
// thesis, or refer to another part's format. Byte spans [open, close] inclusive of both
// brackets, in order.
std::vector<std::pair<std::size_t, std::size_t>> instruction_spans(std::string_view text);

// The words of a template's sample as a reader takes the kind of line it is: the text
// without its instruction brackets, each run of placeholder marks («XXXX», «×××», «☆☆☆»,
// «□□») as one word. A text that is nothing but a stated rule (its words all in instruction
// brackets, or a line of its own that states a rule, list labels aside) has none: "".
std::string sample_words(std::string_view text);
// A stated rule without what it says of a case apart («固定行距20磅，如果因此遇到图片插入异常，
// 请选择…单倍行距即可改正» is «固定行距20磅»): a condition to the end of its sentence.
std::string without_asides(std::string_view rule);

// Whether a text is nothing but a stated rule (sample_words gives "" for a text with words).
bool is_rule_line(std::string_view text);

// The lines of a note the template sets in square brackets over several paragraphs («[附：
// 毕业论文正文格式要求：» … «阅后删除。]»): from a line that opens a bracket it leaves open to
// the line that closes it, where what they enclose instructs. Positions in `texts` (one per
// paragraph; empty for those outside the flow), in order.
std::vector<std::size_t> instruction_blocks(const std::vector<std::string_view>& texts);

// The part of the thesis a stated rule is about: the one it opens with («一级标题，…»,
// «“摘要”用三号黑体», «ABSTRACT为…», «论文题目…», «论文正文用…»: the first one it names,
// within its first few characters); "misc" for a text that names a part only further on, or
// is about several heading levels, the running head, the page numbers, a figure or a table
// (a part no level holds); none for a rule that names none. A title is "<page>_title"
// (abstract_title, ack_title, …) and the reference list's "reference_heading".
std::optional<CommentCategory> stated_category(std::string_view clause);

// The part a text names last, in its last sentence: what a rule in brackets after it is
// about («…居中打印“摘要”二字(小三号黑体)» is the abstract's title, «打印摘要内容(四号宋体)»
// its text). A part in quotes is the title of its page.
std::optional<CommentCategory> nearest_category_before(std::string_view told);

// The part whose format a rule says it shares («与一级标题格式一致», «格式设置与论文题目一致»,
// «其它格式与中文摘要一致»); none when it names none.
std::optional<CommentCategory> same_as_category(std::string_view text);

// The clauses of a stated rule, split at «；», «。» and line ends, stripped, empty ones left
// out.
std::vector<std::string> rule_clauses(std::string_view text);

}  // namespace qorv::docxutils
