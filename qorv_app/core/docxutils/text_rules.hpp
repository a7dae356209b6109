// Text rules shared by the profiler, the checker, the fixer and the reference reformatter:
// heading detection from numbering, and the predicates for reference-list titles,
// structural-page titles, body style names and table-of-contents remnants. Keeping them in
// one place is what makes every stage agree on what a heading or a structural title is.
//
// Every function is pure and never fails. A text that is absent is passed as the empty
// text (an empty string_view); every rule treats the two alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::docxutils {

// ---- Heading detection --------------------------------------------------------------

// Level 1..4 (4 only for dotted numbers of four or more parts) or none; confidence is one
// of 0.95, 0.9, 0.85, or 0.0 exactly when level is none.
struct HeadingGuess {
    std::optional<int> level;
    double confidence = 0.0;

    bool is_heading() const { return level.has_value(); }
    friend bool operator==(const HeadingGuess&, const HeadingGuess&) = default;
};

// Judges a paragraph text by the numbering at its start only (chapter/section labels,
// Chinese enumerations, dotted numbers, a single leading number).
HeadingGuess detect_heading(std::string_view text);

// The longest text that still reads as a title; a longer one is a sentence or a paragraph.
inline constexpr std::size_t TITLE_MAX_CHARS = 30;

// 第 and the number of a chapter or section label, white space allowed around the number:
// titles set out by hand read «第 一 章 绪论» as often as «第一章 绪论».
inline constexpr std::string_view CHAPTER_ORDINAL = "第\\s*[一二三四五六七八九十百千\\d]+\\s*";

namespace detail {

// True when a paragraph that carries a heading style reads as body text (list item
// «1.本文…», a sentence end, or longer than TITLE_MAX_CHARS; labelled chapters only when
// they also use discourse words, or read as a sentence).
bool looks_like_body_despite_heading_style(std::string_view text);
// The same test for a text in a heading style the author applied to it (one that gives it a
// level): a title stays a heading even when it opens like a list item («1.神经网络») and
// however long it is; only a sentence («1.本文的研究方法如下。», a sentence end, or clauses
// joined by «，» or «；» past TITLE_MAX_CHARS) is body text.
bool looks_like_body_in_applied_heading_style(std::string_view text);

// The same test for a text that no style makes a heading, read by its typed number alone: a
// numbered sentence («2.90 后大学生偏自主性，……要求不高。», reads_as_sentence) is body text
// whatever its number; a note in brackets after the title («1 前言(黑体小三，居中…)», a
// template's rule) does not count towards its length; and an English title is measured in
// words (at most 16), not characters, where no sentence end or list label says it is body text.
bool looks_like_body_as_typed(std::string_view stripped);
// A stripped text that ends with «。» and is longer than a title or holds another mark of a
// sentence before its end («。», «，», «；»): «第6章 结论。归纳总结了实验结果。» is a line of a
// prose outline, «第一章 绪论。» a title with a stray full stop.
bool reads_as_sentence(std::string_view stripped);
// A line of an outline of the thesis written in sentences: one that reads as a sentence, or a
// chapter label that a colon and a sentence follow («第五章：介绍…的设计。»).
bool reads_as_outline_line(std::string_view stripped);

}  // namespace detail

// Chinese (一..十, with 十 compounds up to 99) or Arabic numeral text to an integer; 0 for
// anything else («一百», «廿», «») and for digits past any machine integer.
std::int64_t cn2int(std::string_view s);
// The number a heading's typed label gives its chapter: «第三章 …» and «3 …» give 3, «3.2 …»
// and «3.2.1 …» give 3 (the chapter the section stands in); none where the text opens with
// no such label.
std::optional<int> typed_chapter_number(std::string_view stripped);
// The number of an English chapter label at the start of a text: «Chapter 1 Introduction»,
// «CHAPTER IV», «Chapter Three: Method», «First chapter: …», «The second chapter»; none for any
// other text. typed_chapter_number reads it too.
std::optional<int> english_chapter_number(std::string_view stripped);
// The same reading as canonical decimal text («0012» → "12"), which keeps digits of any
// length exact: the chapter numbers that the numbering check compares.
std::string cn2int_text(std::string_view s);

// ---- Title and style-name predicates ------------------------------------------------

extern const std::vector<std::string> REFERENCE_KEYWORDS;   // 7 titles
extern const std::vector<std::string> STRUCTURAL_KEYWORDS;  // 18 titles
extern const std::vector<std::string> BODY_STYLE_NAMES;     // 9 names

namespace detail {

// Prefix test that ignores case and every white-space character: true when the normalised
// text equals or begins with one of the normalised keywords; false for an empty text.
bool kw_hit(std::string_view text, const std::vector<std::string>& keywords);

}  // namespace detail

// The title of the reference list: a keyword of REFERENCE_KEYWORDS alone, or with marks, a
// note in brackets or its other-language name after it, and before it optionally a chapter
// or list label («第五章», «第 5 章», «5», «5.», «六、», «（五）»), a «【» or «主要». A
// table-of-contents line naming it (the keyword followed only by a page number, after
// optional white space, dot leaders or a tab) is not the title, nor a chapter about the list
// («参考文献和致谢», «参考文献综述»).
bool is_reference_heading(std::string_view text);
// Whether a reference-list title opens with a chapter or list label («第五章 参考文献»,
// «（五）参考文献»): such a line may also be an item of a list of a thesis's parts.
bool reference_title_has_label(std::string_view text);
// A structural-page title: the keyword lists of the abstract, contents, conclusion,
// acknowledgement, appendix and reference pages, the title of a list of the front matter
// (is_front_list_title) and that of a form bound with the thesis (is_form_page_title).
bool is_structural_title(std::string_view text);
// `name` is a style's name or id.
bool is_body_style_name(std::string_view name);
// A style name or id of a list style: «List Paragraph», «List Bullet 2», «列表段落», «列出段落»
// (any case). Its paragraphs are list items, not the body text.
bool is_list_style_name(std::string_view name);

// The five names under which a style counts as the heading style of `level`, in this order:
// "heading N", "标题 N", "headingN", "标题N", "N级标题" (N the level in decimal digits).
std::vector<std::string> heading_style_names(int level);
// Whether a style's name, stripped of white space at both ends and lower-cased, is exactly
// one of heading_style_names(level). A name that only contains one («heading 1 char», the
// linked character style) is not.
bool is_heading_style_name(std::string_view name, int level);

// One of "abstract", "keywords", "en_keywords", "en_abstract", "ack", "appendix".
using StructuralTitleCategory = std::string;

// Which structural page a title opens, or none. With seen_en_abstract a keywords title
// gives "en_keywords".
std::optional<StructuralTitleCategory> classify_structural_title(std::string_view text,
                                                                 bool seen_en_abstract = false);

// Whether a text holds a letter of any script, CJK ideographs included. A text of digits,
// points and signs alone («0.00», «1.2.3», «—12—») is a value or a page number, never a title.
bool holds_letter(std::string_view text);

// A line of program code or markup, no sentence of the body: no CJK ideograph, and either
// a tag line («<bean id="a">», «</property>», «<el-input v-model="a"») or a statement or
// brace line («int a = 0;», «for (i = 0; i < n; i++) {», «try {», «});», «break;»), or a
// comment or directive («// …», «#include <x>»).
bool reads_as_code(std::string_view text);
// A line with the string literals of program text emptied («"…"», «'…'», «`…`», and the
// curly quotes a word processor types in their place, «“…”», «‘…’»), each left as «""»:
// Chinese words in a literal are the program's data, not a sentence of the body.
std::string without_literals(std::string_view text);

// How a line reads as program code. `line`: code on its own (reads_as_code, or a statement
// of a language that needs neither brace nor semicolon: «Dim n As Integer», «End Sub»,
// «For Each c In cells», «def area(r):», «import numpy as np», «SELECT id FROM t», or a line
// of a tree drawn in box-drawing characters: «├── pos»). Its literals are judged emptied
// (without_literals): «console.log('发送成功', obj);» is a statement.
// `among_code`: code only beside such lines, since a formula or a name reads the same (an
// assignment «x = 1», a call «plt.show()», a member statement «Selection.Find.Execute», a
// comment line «' 居中», a block end «Next», «end», a member of an object literal
// «url: '../home/home'», a declaration «User user = dao.find(id», a column of a table's
// definition «`id` bigint(20) NOT NULL,», the brackets that close a call «"");»).
enum class CodeForm { none, among_code, line };
CodeForm code_form(std::string_view text);

// A sub-figure caption: the label «(a)» or «（a）» of one part of a figure and its short
// title, no sentence; a row of them («(a) 速度障碍集合      (b) 避免碰撞集合») counts.
bool reads_as_subfigure_caption(std::string_view text);
// The line that explains a formula's symbols under it: «式中：…», «式中，…», «where …».
bool explains_formula(std::string_view text);
// A line that explains one symbol of a formula: the symbol (a few characters, or none where
// the symbol is an equation object) and a dash before what it stands for («f——傅里叶级数的系
// 数；», «——第i个特征。», «λ — 激光波长（632.8nm）»), no longer than a title and a half.
bool explains_symbol(std::string_view text);
// A display formula typed as a line of its own: its number at the end after white space
// («A = (XᵀX + μI)⁻¹Xᵀy      (1.2)», «E = mc²\t（3-1）»), what stands before it a formula
// (an equals or relation sign, no sentence mark, two CJK ideographs at most), or the number
// alone beside a formula object («(1.1)»).
bool reads_as_formula_line(std::string_view text);
// A caption labelled in English: «Fig. 1.1 …», «Figure 2 …», «Table 3.1 …», «Tab. 2 …»; the
// line under a Chinese caption that gives it in English, which may end with a full stop.
bool opens_with_english_caption_label(std::string_view text);
// Whether a paragraph's text ends open, in the middle of a Chinese sentence: its last
// character a CJK ideograph or a comma («，», «、»). A paragraph cut there goes on in the
// next one. (A Latin letter or digit closes as often as not: a formula, a name, a value.)
bool ends_open(std::string_view text);
// Whether a paragraph's text (as written, not stripped) opens with an indent typed in blanks:
// a tab, an ideographic space, or two spaces or more before its first words. The reader sees
// its first line indented.
bool opens_with_typed_indent(std::string_view text);
// The note of a table or figure: «注：», «注1：», «资料来源：», «Note:», «Source:». A
// general word such as «说明：» opens an instruction as often as a note, and is none.
bool opens_object_note(std::string_view text);
// The title of a list of figures or tables: «图目录», «表目录», «插图清单», «List of Figures».
bool is_object_list_title(std::string_view text);
// The title of a list the front matter holds: of figures or tables (is_object_list_title), of
// symbols, abbreviations or terms («主要符号对照表», «符号说明», «缩略语表», «术语表», «List of
// Symbols», «Nomenclature»). A page of its own, no chapter, wherever its style puts it.
bool is_front_list_title(std::string_view text);
// The title of a form bound with the thesis: a task book, an opening report, a supervisor's or
// reviewer's assessment, the defence record, a declaration of originality or of the right to
// use the thesis («长江大学毕业设计(论文)任务书», «毕业设计开题报告», «指导教师评审意见»,
// «答辩记录及成绩评定», «学位论文原创性声明和使用授权说明»). A page of its own, no chapter,
// wherever its style puts it; a numbered title («3 开题报告管理模块») is a chapter's.
bool is_form_page_title(std::string_view text);
// A style for block quotes or notes, by its id and name: «Quote», «Intense Quote», «引用»,
// «Block Text», «注释», «表注», «图表注», «phd_noteTable». Footnote and endnote styles are
// none: their words stand in their own parts.
bool is_quote_or_note_style(std::string_view id, std::string_view name);
// A style kept for program code, by its id and name: one holding «code», «代码», «源程序» or
// «程序清单» (any case), or «HTML Preformatted».
bool is_code_style_name(std::string_view id, std::string_view name);

// Whether a text holds a character that a word processor sets in a run's Latin font
// (w:ascii, w:hAnsi): Latin letters, digits and signs, Greek or Cyrillic. A run of Chinese
// words and full-width marks alone shows no Latin font, whatever its w:rFonts names.
bool holds_latin_text(std::string_view text);

// A remnant of a table-of-contents field: field code text (TC, \l, "Chapter") or a
// contents line ending in a page number.
bool is_toc_residue(std::string_view text);
// A line of a table of contents typed by hand: a title and a leader of four marks or more
// (dots, ellipses, middle dots, blanks between them aside) that ends the line or that a page
// number in Arabic or Roman digits ends («2.2.1（宋体小四） ×××……×××…………4», «摘要………… .»,
// «ABSTRACT……II»). A sentence that trails off («等等……») holds no such leader.
bool reads_as_contents_line(std::string_view text);
// An English chapter's own title: an English chapter label (english_chapter_number) and no
// page number, field switch or sentence end after it («Chapter 1 Introduction»). The remnant
// test takes it for a field's «Chapter» text.
bool reads_as_english_chapter_title(std::string_view text);
// A line of a table of contents by its text, as the reading and every stage take it: a
// contents field's remnant (is_toc_residue) other than an English chapter's own title, or a
// contents line typed by hand (reads_as_contents_line).
bool is_contents_text(std::string_view text);

// The name of a table-of-contents style: «toc 1», «TOC Heading», a name holding 目录 or
// «table of contents».
bool is_toc_style_name(std::string_view name);
// A field instruction of a table of contents: the TOC field itself, or the PAGEREF and
// HYPERLINK fields of its entries, which point to «_Toc» bookmarks.
bool is_toc_field_instruction(std::string_view instr);
// A heading style by its id and name: a name holding «heading» or «标题» (any case), or the
// id Heading1, Heading2 or Heading3. The style alone decides, never the paragraph's text.
// A caption style whose name holds 标题 («表标题», «图标题», «图表标题») is none.
bool is_heading_style(std::string_view id, std::string_view name);
// The name of a figure or table caption style that holds 标题: it opens with 图 or 表
// (续表, 附图 and 附表 included), white space aside.
bool is_caption_title_name(std::string_view name);
// A caption line: it opens with the label of a figure or table caption, white space aside
// (图 or 表, 续表 included, and a number: «图 5.9 仓库管理», «表1：…»; Figure, Fig., Table or
// Tab. and a number), and does not end like a sentence («表3-1列出了实验参数。» is prose).
bool reads_as_caption(std::string_view text);
// A short line that names a table or a figure: it ends in 表, 图 or 一览 («4.5 商品编号表»,
// «系统功能结构图») and is no longer than a title. Set directly above or below a table or a
// picture, it is its caption, whatever number it opens with.
bool names_table_or_figure(std::string_view text);
// The narrower test of a numbered heading style, whose level its name or id shows: the id
// Heading1, Heading2 or Heading3, or a name holding 标题 followed by a digit
// (has_numbered_heading_name). A name holding only «heading» does not count here.
bool is_numbered_heading_style(std::string_view id, std::string_view name);
// A name holding 标题, optional white space and a decimal digit, anywhere («标题 2», «GJ标题1»).
bool has_numbered_heading_name(std::string_view name);

}  // namespace qorv::docxutils
