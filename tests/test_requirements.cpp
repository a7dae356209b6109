// The requirement language of template comments: one comment into a FormatSpec, margins
// into a PageSpec, categories, reference splitting and the fold over a template's comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "tests/corpus.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_requirements {

using namespace qorv;
using namespace qorv::docxutils;

namespace {

struct Case {
    const char* text;
    const char* expected;  // JSON; dumps are compared, so 2 and 2.0 differ and key order counts
};

std::string canon(const char* json) { return Json::parse(json).dump(); }

void expect_cases(const std::vector<Case>& cases, Json (*fn)(std::string_view)) {
    for (const auto& c : cases) EXPECT_EQ(fn(c.text).dump(), canon(c.expected)) << "text: " << c.text;
}

std::vector<CommentRecord> records(const std::vector<std::string>& texts) {
    std::vector<CommentRecord> out;
    for (const auto& t : texts) out.push_back({std::nullopt, "", t});
    return out;
}

}  // namespace

TEST(CommentSpec, WorkedExamples) {
    expect_cases(
        {
            {"黑体小三号，加粗，居中无缩进，大纲级别1级，段前24磅，段后18磅，单倍行距。",
             R"({"zh_font":"黑体","size":"小三","sz":30,"bold":true,"outline_level":1,
                 "align":"center","indent_chars":0,"indent_type":"none","before_pt":24,
                 "after_pt":18,"line_rule":"single"})"},
            {"编号1-9悬挂缩进0.6厘米编号10-99悬挂缩进0.74厘米编号100以上悬挂缩进0.9厘米",
             R"({"hanging_cm":0.6,"hanging_tiers":[{"digits":1,"cm":0.6},{"digits":2,"cm":0.74},
                 {"digits":3,"cm":0.9}]})"},
            {"", "{}"},
            {"请参照本页格式填写", "{}"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, FontsAndSizes) {
    expect_cases(
        {
            // A font in the size's own clause is that size's; one in a later clause is not.
            {"小四号宋体", R"({"zh_font":"宋体","size":"小四","sz":24})"},
            {"正文小四号，标题三号黑体", R"({"size":"三号","sz":32})"},
            {"宋体或黑体小四号", R"({"zh_font":"黑体","size":"小四","sz":24})"},
            {"标题用黑体", "{}"},
            {"黑体加粗", R"({"zh_font":"黑体","bold":true})"},
            {"正文小四号，标题三号", R"({"size":"三号","sz":32})"},
            {"初号", R"({"size":"初号","sz":84})"},
            {"八号", R"({"size":"八号","sz":10})"},
            {"五号", R"({"size":"五号","sz":21})"},
            {"黑体12pt", R"({"zh_font":"黑体","size":"12pt","sz":24})"},
            {"10.25pt", R"({"size":"10.25pt","sz":20})"},
            {"10.75 PT", R"({"size":"10.75pt","sz":22})"},
            {"10.5pt", R"({"size":"10.5pt","sz":21})"},
            {"１２pt", R"({"size":"12pt","sz":24})"},
            {"小三号 12pt", R"({"size":"小三","sz":30})"},
            {"中文字体：微软雅黑", R"({"zh_font":"微软雅黑"})"},
            {"中文字体为 方正小标宋", R"({"zh_font":"方正小标"})"},
            {"西文字体为Times New Roman", R"({"en_font":"Times New Roman"})"},
            {"西文字体：Arial；", R"({"en_font":"Arial"})"},
            {"西文字体为Times New Roman 12pt", R"({"en_font":"Times New Roman","size":"12pt","sz":24})"},
            {"西文字体为 ，", R"({"en_font":""})"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, ParagraphRequirements) {
    expect_cases(
        {
            {"大纲级别 三 级", R"({"outline_level":3})"},
            {"大纲级别0级", R"({"outline_level":0})"},
            {"大纲级别10级", "{}"},
            {"大纲级别１级", "{}"},
            {"大纲级别正文文本", R"({"outline_level":0})"},
            {"两端对齐，标题居中", R"({"align":"center"})"},
            {"右对齐", R"({"align":"right"})"},
            {"首行缩进2个字符", R"({"indent_chars":2,"indent_type":"first"})"},
            {"首行缩进", R"({"indent_chars":null,"indent_type":"first"})"},
            {"首行缩进2字符，标题无缩进", R"({"indent_chars":2,"indent_type":"first"})"},
            {"首行缩进 ２ 字符", R"({"indent_chars":2,"indent_type":"first"})"},
            {"悬挂缩进2字符", R"({"hanging_chars":2.0})"},
            {"悬挂缩进0.74厘米", R"({"hanging_cm":0.74})"},
            {"段前段后均12磅", R"({"before_pt":12,"after_pt":12})"},
            {"段前6磅，段后空 3 磅，段前段后均12磅", R"({"before_pt":12,"after_pt":12})"},
            {"段前7.8磅", "{}"},
            {"段前0.5行", R"({"before_lines":0.5})"},
            {"固定值", R"({"line_rule":"exact","line_val":null})"},
            {"行距最小值20磅", R"({"line_rule":"atLeast","line_val":20})"},
            {"单倍行距，固定值20磅", R"({"line_rule":"single"})"},
            {"另起新一页", R"({"page_break_before":true})"},
            {"新起一页", R"({"page_break_before":true})"},
            {"另起\n一页", "{}"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, TheRequirementLanguageReadWhole) {
    expect_cases(
        {
            // A blank of characters before the first words is a first-line indent; a blank
            // between two things is none.
            {"空2格", R"({"indent_chars":2,"indent_type":"first"})"},
            {"段落起始空两个字符", R"({"indent_chars":2,"indent_type":"first"})"},
            {"每段开头空二格", R"({"indent_chars":2,"indent_type":"first"})"},
            {"首行缩进两个字符", R"({"indent_chars":2,"indent_type":"first"})"},
            {"字间空一格", "{}"},
            {"图序与图名之间空1个字符", "{}"},
            {"左侧顶格书写", R"({"indent_chars":0,"indent_type":"none"})"},
            {"悬挂缩进2字", R"({"hanging_chars":2.0})"},
            // Spacing in lines; no lines is no points.
            {"段前段后各0.5行", R"({"before_lines":0.5,"after_lines":0.5})"},
            {"段后1行", R"({"after_lines":1.0})"},
            {"段前、段后各6磅", R"({"before_pt":6,"after_pt":6})"},
            {"段前段后0行", R"({"after_pt":0,"before_pt":0})"},
            // Ranges stay ranges, in the unit of their rule.
            {"固定值18~22磅", R"({"line_rule":"exact","line_val":18,"line_val_max":22})"},
            {"行距为固定值18至22磅", R"({"line_rule":"exact","line_val":18,"line_val_max":22})"},
            {"行距1.25~1.5倍", R"({"line_rule":"auto","line_val":300,"line_val_max":360})"},
            {"1.25～1.5倍行距", R"({"line_rule":"auto","line_val":300,"line_val_max":360})"},
            {"多倍行距1.25", R"({"line_rule":"auto","line_val":300})"},
            {"双倍行距", R"({"line_rule":"auto","line_val":480})"},
            {"行距22磅", R"({"line_rule":"exact","line_val":22})"},
            // The spacing stated first: a later one is about a case apart.
            {"固定行距20磅，如果因此遇到图片插入异常，请选择单倍行距", R"({"line_rule":"exact","line_val":20})"},
            // A font named as a clause of its own, or after a size behind its marker.
            {"小四，宋体", R"({"zh_font":"宋体","size":"小四","sz":24})"},
            {"中文字体为小四号宋体", R"({"zh_font":"宋体","size":"小四","sz":24})"},
            {"英文用Times New Roman，小四", R"({"en_font":"Times New Roman","size":"小四","sz":24})"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, HangingTiers) {
    expect_cases(
        {
            {"编号1-9悬挂缩进0.6厘米编号5-9悬挂缩进0.5厘米",
             R"({"hanging_cm":0.6,"hanging_tiers":[{"digits":1,"cm":0.6}]})"},
            {"编号100以上悬挂缩进0.9厘米编号1-9悬挂缩进0.6厘米",
             R"({"hanging_cm":0.9,"hanging_tiers":[{"digits":1,"cm":0.6},{"digits":3,"cm":0.9}]})"},
            {"编号10—悬挂缩进0.7厘米", R"({"hanging_cm":0.7,"hanging_tiers":[{"digits":2,"cm":0.7}]})"},
            {"编号10–99悬挂缩进0.7厘米", R"({"hanging_cm":0.7,"hanging_tiers":[{"digits":2,"cm":0.7}]})"},
            {"编号007~9悬挂缩进1厘米", R"({"hanging_cm":1.0,"hanging_tiers":[{"digits":1,"cm":1.0}]})"},
            {"编号1～9悬挂缩进0.6厘米", R"({"hanging_cm":0.6})"},
            // A range tier outranks an open tier of the same width, wherever it stands.
            {"编号10以上悬挂缩进0.9厘米编号10-99悬挂缩进0.7厘米",
             R"({"hanging_cm":0.9,"hanging_tiers":[{"digits":2,"cm":0.7}]})"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, NegatedBold) {
    expect_cases(
        {
            {"宋体小四，不加粗", R"({"zh_font":"宋体","size":"小四","sz":24,"bold":false})"},
            {"非加粗", R"({"bold":false})"},
            {"无加粗，不加粗", R"({"bold":false})"},
            {"标题加粗，正文不加粗", R"({"bold":true})"},
            {"正文不加粗，标题加粗", R"({"bold":true})"},
            {"加粗", R"({"bold":true})"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, SizesWrittenWithDigits) {
    expect_cases(
        {
            // As one school writes its heading rules: the size, its font and the alignment.
            {"1级标题  小3号 标宋黑体。标题与上下文字之间空一行，居中。",
             R"({"zh_font":"黑体","size":"小三","sz":30,"align":"center"})"},
            {"2级标题：4号宋体加粗标题与上文之间空一行，居中。",
             R"({"zh_font":"宋体","size":"四号","sz":28,"bold":true,"align":"center"})"},
            {"3级标题：小4号楷体标题与上文之间空13磅，居左。",
             R"({"zh_font":"楷体","size":"小四","sz":24,"align":"left"})"},
            {"5号字", R"({"size":"五号","sz":21})"},
            {"小5号", R"({"size":"小五","sz":18})"},
            {"小４号", R"({"size":"小四","sz":24})"},
            {"1号", R"({"size":"一号","sz":52})"},
            {"中文字体为黑体小4号", R"({"zh_font":"黑体","size":"小四","sz":24})"},
            // A digit that ends a longer number or a decimal is no size; nor is a digit past 8.
            {"12号", "{}"},
            {"10.5号", "{}"},
            {"9号", "{}"},
            {"小8号", "{}"},
            // A font in a later clause than the size belongs to something else.
            {"5号字（宋体）；表头用黑体", R"({"size":"五号","sz":21})"},
            {"页码居右", R"({"align":"right"})"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, MarkerFontStopsBeforeRequirementWord) {
    expect_cases(
        {
            {"中文字体为宋体加粗", R"({"zh_font":"宋体","bold":true})"},
            {"中文字体为黑体小四号", R"({"zh_font":"黑体","size":"小四","sz":24})"},
            {"中文字体：宋体居中", R"({"zh_font":"宋体","align":"center"})"},
            {"中文字体是新宋体三号", R"({"zh_font":"新宋体","size":"三号","sz":32})"},
            {"中文字体为仿宋常规", R"({"zh_font":"仿宋"})"},
            {"中文字体为宋体不加粗", R"({"zh_font":"宋体","bold":false})"},
            {"中文字体为宋体", R"({"zh_font":"宋体"})"},
            {"中文字体为华文中宋", R"({"zh_font":"华文中宋"})"},
            // Not followed by a requirement word: the capture stays whole.
            {"中文字体为宋体字", R"({"zh_font":"宋体字"})"},
            {"中文字体为方正小标宋加粗", R"({"zh_font":"方正小标","bold":true})"},
        },
        parse_comment_spec);
}

TEST(CommentSpec, UnconvertibleCaptureDropsOnlyItsKey) {
    expect_cases(
        {
            {"悬挂缩进1.2.3厘米，居中", R"({"align":"center"})"},
            {"悬挂缩进.厘米", "{}"},
            {"悬挂缩进1.2.3字符，悬挂缩进0.5厘米", R"({"hanging_cm":0.5})"},
            {"编号1-9悬挂缩进1..2厘米编号10-99悬挂缩进0.7厘米",
             R"({"hanging_tiers":[{"digits":2,"cm":0.7}]})"},
            {"小七号，加粗", R"({"bold":true})"},
            {"小八 12pt", "{}"},
            {"段前99999999999999999999磅，段后6磅", R"({"after_pt":6})"},
            {"首行缩进99999999999999999999字符", R"({"indent_type":"first"})"},
            {"固定值99999999999999999999磅", R"({"line_rule":"exact"})"},
            {"编号99999999999999999999以上悬挂缩进1厘米",
             R"({"hanging_cm":1.0,"hanging_tiers":[{"digits":20,"cm":1.0}]})"},
        },
        parse_comment_spec);
}

TEST(PageSpec, Margins) {
    expect_cases(
        {
            {"页边距：上—2.8 cm，下—2.5 cm…", R"({"top_cm":2.8,"bottom_cm":2.5})"},
            {"上—2.8 cm，下—2.5 cm，左—3.0 cm，右—2.5 cm，页眉1.5cm，页脚1.75cm",
             R"({"top_cm":2.8,"bottom_cm":2.5,"left_cm":3.0,"right_cm":2.5,"header_cm":1.5,
                 "footer_cm":1.75})"},
            {"左-3cm", R"({"left_cm":3.0})"},
            {"左~3cm", R"({"left_cm":3.0})"},
            {"左 3.0 cm", R"({"left_cm":3.0})"},
            {"上 — 2.8 cm", "{}"},
            {"上–2.8cm", "{}"},
            {"上：2.5cm", "{}"},
            {"上边距2.5cm", "{}"},
            {"上2.5CM", "{}"},
            {"上—2.5 厘米", "{}"},
            {"页眉边距1.5cm", "{}"},
            {"页眉边1.5cm，页脚距1.5cm", R"({"header_cm":1.5,"footer_cm":1.5})"},
            {"上下2.5cm，左右3cm", R"({"bottom_cm":2.5,"right_cm":3.0})"},
            {"以上2cm", R"({"top_cm":2.0})"},
            {"上—2.8 cm，上—3 cm", R"({"top_cm":2.8})"},
            {"上\u30002.5cm", R"({"top_cm":2.5})"},
            {"上２.５cm", R"({"top_cm":2.5})"},
            {"上1.2.3cm，下2cm", R"({"bottom_cm":2.0})"},
            {"", "{}"},
        },
        parse_page_spec);
}

TEST(CommentCategories, Table) {
    const std::string late_ack = "目录：" + std::string(20, 'x') + "致谢";
    const std::string early_ack = "目录：含摘要、致谢";
    const std::string late_ref = "黑体小三号，居中，段前24磅，段后18磅，1.5倍行距。参考文献内容：宋体";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"一级标题：黑体三号", "h1"},
        {"二级节标题：黑体四号", "h3"},
        {"节标题：黑体四号", "h2"},
        {"小节标题：黑体小四", "h3"},
        {"三级标题（小节标题）：宋体", "h3"},
        {"图表标题：宋体五号", "figure"},
        {"致谢标题：黑体三号", "ack_title"},
        {"致谢：宋体小四", "ack"},
        {"页边距：上2.5cm", "page"},
        {"正文：宋体小四，首行缩进2字符", "body"},
        {"摘要标题：黑体三号", "abstract_title"},
        {"英文摘要：Times New Roman", "en_abstract"},
        {late_ack, "toc"},
        {early_ack, "ack"},
        {"关键词 Key words：", "en_keywords"},
        {"KEY WORDS：Times New Roman", "misc"},
        {"结论：黑体三号", "misc"},
        {"", "misc"},
        {late_ref, "reference"},
        // Leading white space counts toward the 20-character head.
        {std::string(19, ' ') + "目录，致谢", "ack"},
        {std::string(20, ' ') + "目录，致谢", "ack"},
        {std::string(18, ' ') + "目录，致谢", "toc"},
        // A comment about figures, tables, captions or formulas that names the body text
        // states nothing for the body.
        {"图和表应安排在正文中第1次提及该图、表的文字的下方。图的编号与图题应置于图下方的居中位置。", "misc"},
        {"公式居中书写，编号右对齐，字体与正文一致", "misc"},
        {"所有插图、表格的编号与正文分章编排，居中", "misc"},
        {"表述应准确。正文：宋体小四，两端对齐", "body"},
        {"图书类资料引用之外的正文：宋体", "body"},
        {"正文中的段落：宋体小四，首行缩进2字符，图另有要求", "body"},
    };
    for (const auto& [text, cat] : cases) EXPECT_EQ(categorize_comment(text), cat) << "text: " << text;
}

TEST(CommentCategories, CommentsNameTheirOwnSubject) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Heading levels written with digits.
        {"1级标题  小3号 标宋黑体。", "h1"},
        {"2级标题：4号宋体加粗", "h2"},
        {"3级标题：小4号楷体", "h3"},
        {"3级标题小4号楷体", "h3"},
        // The title only where the comment opens with it.
        {"论文题目排式用小2号字，字体选用标宋（或黑体），居中排。", "title"},
        {"中文题目：黑体二号", "title"},
        {"论文（设计）题目：黑体小二", "title"},
        {"题目：黑体，摘要标题另见", "title"},
        {"楷体 四号 居中 排在与论文题目正下方，与题目之间空1行。", "misc"},
        {"专著中析出的文献著录格式 原文献题目", "misc"},
        // The running head and the page numbers are no body text, whatever they name later.
        {"书眉排式用5号字居左排，论文题目或设计题目用5号字居右排；书眉与正文之间用下划线分隔。", "misc"},
        {"页码排式用5号字排在页脚居中。", "misc"},
        // A comment on the headings of several levels is no one level's.
        {"标题的字级、字体：一级标题用小3号字；二级标题用4号字，4号宋体加粗；三级标题用小4号字", "misc"},
        {"标题占行：一级标题上下各空一行，居中排；二级标题的上面空一行", "misc"},
        // One level named in a longer token («节标题» in «小节标题») is still one level.
        {"三级标题（小节标题）：宋体", "h3"},
        {"一级标题：黑体三号，每个一级标题另起一页", "h1"},
    };
    for (const auto& [text, cat] : cases) EXPECT_EQ(categorize_comment(text), cat) << "text: " << text;

    // Folded, the level comments give each level its own requirements and the line under the
    // title gives the title nothing.
    const CommentSpecs s = extract_comment_specs(records({
        "论文题目排式用小2号字，字体选用标宋（或黑体），居中排。",
        "楷体 四号 居中 排在与论文题目正下方，与题目之间空1行。",
        "标题的字级、字体：一级标题用小3号字，字体选用标宋黑体；二级标题用4号字，字体选用4号宋体加粗",
        "1级标题  小3号 标宋黑体。标题与上下文字之间空一行，居中。",
        "2级标题：4号宋体加粗标题与上文之间空一行，居中。",
        "3级标题：小4号楷体标题与上文之间空13磅，居左。",
    }));
    EXPECT_EQ(s.cats.dump(),
              canon(R"({"title":{"size":"小二","sz":36,"align":"center"},
                        "h1":{"zh_font":"黑体","size":"小三","sz":30,"align":"center"},
                        "h2":{"zh_font":"宋体","size":"四号","sz":28,"bold":true,"align":"center"},
                        "h3":{"zh_font":"楷体","size":"小四","sz":24,"align":"left"}})"));
}

TEST(CommentCategories, SplitReference) {
    struct SplitCase {
        std::string text;
        std::optional<std::string> heading;
        std::string content;
    };
    const std::vector<SplitCase> cases = {
        {"参考文献标题：黑体三号，居中。参考文献内容：宋体五号", "参考文献标题：黑体三号，居中", "宋体五号"},
        {"参考文献内容：宋体五号", "", "宋体五号"},
        {"参考文献 条目 : 宋体", "", "宋体"},
        {"参考文献：宋体五号，两端对齐", std::nullopt, "参考文献：宋体五号，两端对齐"},
        {"黑体三号 ;\t正文：\u3000宋体 ", "黑体三号", "宋体"},
        // The white space before the marker belongs to it; other white space stays.
        {"黑体三号\u3000内容:x", "黑体三号", "x"},
        {"黑体三号\u3000。参考文献内容:x", "黑体三号\u3000", "x"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const ReferenceSplit s = split_reference_comment(c.text);
        EXPECT_EQ(s.heading_part, c.heading) << "text: " << c.text;
        EXPECT_EQ(s.content_part, c.content) << "text: " << c.text;
    }
}

TEST(CommentSpecs, EmptyList) {
    EXPECT_EQ(to_json(extract_comment_specs({})).dump(), canon(R"({"cats":{},"page":null,"count":0})"));
}

TEST(CommentSpecs, FoldsCommentsByCategory) {
    const CommentSpecs s = extract_comment_specs(records({
        "一级标题：黑体三号，居中",
        "页边距：上—2.8 cm，下—2.5 cm",
        "正文：宋体小四",
        "一级标题：宋体，加粗",
        "请注意本页说明",                          // misc
        "致谢：请如实填写",                        // no requirement
        "黑体小三号，居中。参考文献内容：宋体五号，两端对齐",
        "页边距：按学校要求",                      // the last page comment wins, empty too
    }));
    EXPECT_EQ(s.count, 8);
    EXPECT_EQ(s.page.dump(), "{}");
    EXPECT_EQ(s.cats.dump(),
              canon(R"({"h1":{"zh_font":"宋体","size":"三号","sz":32,"align":"center","bold":true},
                        "body":{"zh_font":"宋体","size":"小四","sz":24},
                        "reference_heading":{"zh_font":"黑体","size":"小三","sz":30,"align":"center"},
                        "reference":{"zh_font":"宋体","size":"五号","sz":21,"align":"both"}})"));
}

TEST(CommentSpecs, LastPageCommentWins) {
    const CommentSpecs s = extract_comment_specs(records({"页边距：上—2.8 cm", "页边距：左-3cm"}));
    EXPECT_EQ(s.page.dump(), canon(R"({"left_cm":3.0})"));
    EXPECT_TRUE(s.cats.empty());
    const CommentSpecs none = extract_comment_specs(records({"正文：宋体"}));
    EXPECT_TRUE(none.page.is_null());
}

TEST(CommentSpecs, ReferenceWithoutMarkerCountsForEntries) {
    const CommentSpecs s = extract_comment_specs(records({"参考文献：宋体五号", "参考文献内容：请按国标"}));
    EXPECT_EQ(s.cats.dump(), canon(R"({"reference":{"zh_font":"宋体","size":"五号","sz":21}})"));
}

TEST(Tables, SizeRows) {
    EXPECT_EQ(SIZE_MAP.size(), 16u);
    EXPECT_EQ(detail::SIZE_ORDER.size(), 18u);
    ASSERT_NE(size_row("小四"), nullptr);
    EXPECT_EQ(size_row("小四")->half_points, 24);
    EXPECT_EQ(size_row("五号")->points, 10.5);
    EXPECT_EQ(size_row("小七"), nullptr);
    for (const auto& row : SIZE_MAP) EXPECT_EQ(row.half_points, static_cast<int>(row.points * 2)) << row.name;
    EXPECT_EQ(CJK_FONT_NAMES_ZH.size(), 25u);
}

TEST(CommentSpecs, CorpusTemplates) {
    std::size_t templates = 0, total = 0, with_keys = 0;
    std::map<std::string, int> barren;
    for (const auto& path : corpus::templates()) {
        if (!zipio::Archive(path).has("word/comments.xml")) continue;
        ++templates;
        const auto list = comments(path);
        for (const auto& c : list) {
            ++total;
            const std::string cat = categorize_comment(c.text);
            Json spec = cat == "page" ? parse_page_spec(c.text) : parse_comment_spec(c.text);
            if (cat == "reference") {
                const ReferenceSplit parts = split_reference_comment(c.text);
                spec = parse_comment_spec(parts.content_part);
                if (parts.heading_part) spec.update(parse_comment_spec(*parts.heading_part));
            }
            if (spec.empty()) ++barren[c.text]; else ++with_keys;
        }
        const CommentSpecs specs = extract_comment_specs(list);
        EXPECT_EQ(specs.count, static_cast<std::int64_t>(list.size())) << path;
    }
    std::vector<std::pair<std::string, int>> common(barren.begin(), barren.end());
    std::stable_sort(common.begin(), common.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::cout << "templates with comments: " << templates << ", comments: " << total
              << ", with a requirement key: " << with_keys << "\n";
    for (std::size_t i = 0; i < common.size() && i < 5; ++i)
        std::cout << "  no key x" << common[i].second << ": " << text::slice(common[i].first, 0, 60) << "\n";
}

// ---- The margins a profile requires -------------------------------------------------------

TEST(RequiredMargins, CommentsSideBySideOverTheTemplatesPageSetup) {
    const auto sides = [](const Json& profile) {
        std::vector<std::string> out;
        for (const RequiredMargin& r : required_margins(profile))
            out.push_back(std::string(r.side.key) + "=" + std::to_string(r.twips) + (r.from_comments ? "c" : "t"));
        return out;
    };
    using V = std::vector<std::string>;
    const Json setup = {{"top", "1418"}, {"bottom", "1134"}, {"left", 1701}, {"right", "1701"}, {"header", "851"}};
    EXPECT_EQ(sides({{"page", setup}}), (V{"top=1418t", "bottom=1134t", "left=1701t", "right=1701t"}));
    EXPECT_EQ(sides({{"page", setup}, {"spec", {{"page", {{"right_cm", 2.5}, {"top_cm", "3"}}}}}}),
              (V{"top=1701c", "bottom=1134t", "left=1701t", "right=1417c"}));
    // A comment value that is no number leaves the side to the page setup; a page setup side
    // that is no whole number gives none.
    EXPECT_EQ(sides({{"page", {{"top", "1418"}, {"left", "1.5"}}}, {"spec", {{"page", {{"top_cm", "约2.5"}}}}}}),
              (V{"top=1418t"}));
    // A manual profile: the entered margins only.
    EXPECT_EQ(sides({{"spec", {{"page", {{"left_cm", 3.0}}}}}}), (V{"left=1701c"}));
    for (const Json& none : {Json(), Json::array(), Json::object(), Json{{"page", Json::object()}},
                             Json{{"spec", nullptr}, {"page", nullptr}}, Json{{"spec", {{"page", nullptr}}}}})
        EXPECT_TRUE(required_margins(none).empty()) << none.dump();
}

TEST(RequiredMargins, DifferingSidesAsWordShowsThem) {
    const auto want = required_margins({{"page", {{"top", "1418"}, {"bottom", "1418"}, {"left", "1800"}}}});
    const auto keys = [&](const Json& doc) {
        std::vector<std::string> out;
        for (const MarginDifference& d : differing_margins(want, doc))
            out.push_back(std::string(d.want.side.key) + ":" + std::to_string(d.got));
        return out;
    };
    using V = std::vector<std::string>;
    // A side Word shows as required (to the hundredth of a centimetre) passes, one it shows
    // otherwise does not; a side the document does not state is not compared.
    EXPECT_EQ(keys({{"top", "1420"}, {"bottom", "1415"}, {"left", "1797"}}), V{});
    EXPECT_EQ(keys({{"top", "1421"}, {"bottom", "1414"}, {"left", "1814"}}), (V{"top:1421", "bottom:1414", "left:1814"}));
    EXPECT_TRUE(shown_alike(1800, 1797));   // both 3.17 cm
    EXPECT_FALSE(shown_alike(1440, 1417));  // 2.54 cm is no 2.5 cm
    EXPECT_FALSE(shown_alike(1800, 1814));  // nor 3.17 cm 3.20 cm
    EXPECT_EQ(keys({{"top", " +1418 "}, {"right", "1"}}), V{});
    EXPECT_EQ(keys(Json::object()), V{});
    EXPECT_THROW(differing_margins(want, {{"top", "1440.5"}}), ValueError);
    EXPECT_EQ(twips_to_cm(1418), 2.5);
    EXPECT_EQ(twips_to_cm(1800), 3.17);
}

TEST(RequiredMargins, TheBodySectionHoldsTheFirstChapter) {
    const std::vector<PageMargins> sections = {{{"top", "1800"}}, {{"top", "1418"}}, {{"top", "1000"}}};
    std::vector<ParagraphRecord> paras(4);
    paras[0].section = 0;
    paras[1].section = 1;
    paras[2].section = 1;
    paras[3].section = 2;
    EXPECT_EQ(body_section_margins(sections, paras, 1), sections[1]);
    EXPECT_EQ(body_section_margins(sections, paras, 3), sections[2]);
    // No chapter: the last section, which governs the pages of a document of one part.
    EXPECT_EQ(body_section_margins(sections, paras, std::nullopt), sections[2]);
    EXPECT_EQ(body_section_margins({}, paras, 1), Json::object());
}

TEST(SizeNames, WhatReadsAsASize) {
    for (const char* yes : {"", "小四", "小四号", "五号", "初号", "12pt", "10.5 pt", "12磅", "24", "10.5"})
        EXPECT_TRUE(reads_as_size(yes)) << yes;
    for (const char* no : {"大", "小", "小七号", "四号字", "pt", "0", "-12", "12px", "large"})
        EXPECT_FALSE(reads_as_size(no)) << no;
    // The points behind the same reading: names by the table, numbers as written.
    struct Case {
        const char* text;
        std::optional<double> points;
    };
    for (const Case& c : std::vector<Case>{{"小四", 12.0}, {" 小四号 ", 12.0}, {"五号", 10.5}, {"小初号", 36.0},
                                           {"10.5 pt", 10.5}, {"12磅", 12.0}, {"-12", -12.0}, {"0", 0.0},
                                           {"inf", std::nullopt}, {"", std::nullopt}, {"四号字", std::nullopt}})
        EXPECT_EQ(size_points(c.text), c.points) << c.text;
}
// ---- Rules a template states in its own text --------------------------------------------

TEST(StatedText, ASampleKeepsItsWordsWithoutItsRuleAndALineOfRulesHasNone) {
    const std::pair<const char*, const char*> cases[] = {
        // A rule in brackets and placeholders keep a sample a sample.
        {"1 前言(黑体小三，1.5倍行距，段后1行)", "1 前言"},
        {"1.1 ×××（二级标题）", "1.1 示例"},
        {"XXXX……（正文内容，小四号宋体，1.5倍行距）", "示例……"},
        {"3.5多自由度系统的动态响应", "3.5多自由度系统的动态响应"},
        {"3  I级叶/盘转子错频方案的对比分析", "3  I级叶/盘转子错频方案的对比分析"},
        {"如图（a）所示", "如图（a）所示"},
        // A line that is all rule, or a note to be deleted, is no sample.
        {"（一级标题居中，加粗，小三号字，宋体）", ""},
        {"正文：宋体，小四，1.25倍行距", ""},
        {"（此处为说明性文字，阅后删除）", ""},
        // A sentence that leads in to a sample tells of it, and is none.
        {"为解决上述问题，采用固定值24.4磅设置行宽，同时设置首行缩进2字符，效果如下：",
         "为解决上述问题，采用固定值24.4磅设置行宽，同时设置首行缩进2字符，效果如下："},
    };
    for (const auto& [text, words] : cases) {
        EXPECT_EQ(sample_words(text), words) << text;
        EXPECT_EQ(is_rule_line(text), std::string(words).empty()) << text;
    }
}

// A guide in square brackets over several paragraphs is one note: from the line that opens it
// to the line that closes it, where it instructs; brackets that open no words, lists of values
// and notes left open are none.
TEST(StatedText, ANoteInSquareBracketsOverSeveralParagraphs) {
    using Lines = std::vector<std::string_view>;
    struct Case {
        const char* name;
        Lines texts;
        std::vector<std::size_t> block;
    };
    const std::vector<Case> cases = {
        {"a guide to delete, a table between",
         {"前文。", "[附：毕业论文正文格式要求：", "1．正文：宋体，小四，1.25倍行距。", "", "安［培］",
          "2．量和单位必须采用国家标准，用[ ]括起。", "阅后删除。]", "后文。"},
         {1, 2, 3, 4, 5, 6}},
        {"a note in 【】", {"【说明：正文用宋体小四号字", "行距为1.5倍】"}, {0, 1}},
        {"closed on its own line: no block", {"[附：正文宋体小四]", "正文。"}, {}},
        {"words that state no rule", {"[附：以下为作者简介", "张三，男，汉族。", "]"}, {}},
        {"a list of values", {"[", "  1, 2,", "]"}, {}},
        {"never closed", {"[附：正文：宋体，小四", "1.25倍行距"}, {}},
        {"the inner of two that open", {"[附：正文：宋体，小四", "[附：一级标题黑体", "]"}, {1, 2}},
    };
    for (const Case& c : cases) EXPECT_EQ(instruction_blocks(c.texts), c.block) << c.name;
}

TEST(StatedText, TheSubjectOfARule) {
    const std::pair<const char*, const char*> opening[] = {
        {"正文：宋体，小四", "body"},
        {"一级标题居中，加粗", "h1"},
        {"标题1", "h1"},
        {"条标题：小四黑体居左", "h3"},
        {"二级节标题（如，2.1.1 实验方法）：小四号宋体居左", "h3"},
        {"“摘要”用三号黑体", "abstract_title"},
        {"ABSTRACT为三号Times New Roman", "en_abstract_title"},
        {"⒉摘要内容字体设为小四号宋体", "abstract"},
        {"论文题目，采用二号黑体", "title"},
        // Parts no level holds, and parts a sentence only goes by: "misc", so that the
        // clauses after them are no one's.
        {"页眉内容5号宋体", "misc"},
        {"各级标题均为小四号宋体", "misc"},
        {"按正文中参考文献引用的先后顺序编号", "misc"},
        {"论文页码从第7部分（正文）开始", "misc"},
        {"（图居中，与正文之间上、下各空一行）", "misc"},
        {"表中的文字为五号字体", "misc"},
        {"宋体小四", ""},
    };
    for (const auto& [text, cat] : opening) EXPECT_EQ(stated_category(text).value_or(""), cat) << text;
    const std::pair<const char*, const char*> same[] = {
        {"与一级标题格式一致", "h1"},
        {"格式设置与论文题目一致", "title"},
        {"其它格式与中文摘要一致", "abstract"},
        // The blank lines' format, not the part's.
        {"空行的格式设置与此行一致", ""},
        {"空行格式与正文内容一致", ""},
    };
    for (const auto& [text, cat] : same) EXPECT_EQ(same_as_category(text).value_or(""), cat) << text;
    // What a rule in brackets after a sentence's words is about: the part named right before.
    const std::pair<const char*, const char*> before[] = {
        {"3. 论文题目下空一行居中打印“摘要”二字", "abstract_title"},
        {"“摘要”二字下空一行，打印摘要内容", "abstract"},
        {"关键词（与摘要内容最后一段之间空一行）：XXXX，XXXX", "keywords"},
        {"XXXX……", ""},
    };
    for (const auto& [text, cat] : before) EXPECT_EQ(nearest_category_before(text).value_or(""), cat) << text;
    EXPECT_EQ(without_asides("固定行距20磅，如果因此遇到图片插入异常，请选择 段落-间距-行距 中的单倍行距即可改正。"),
              "固定行距20磅。");
}

}  // namespace test_requirements

namespace test_requirements {

// A spacing whose number is past any integer once read as 240ths of a line states none: the
// text is read, not refused.
TEST(CommentSpec, ASpacingPastAnyIntegerStatesNone) {
    const std::string huge = std::string(80, '7') + ".5";
    for (const std::string& t : {huge + "倍行距", "行距为1.5~" + huge + "倍", "固定值" + huge + "磅"}) {
        SCOPED_TRACE(t);
        Json spec;
        ASSERT_NO_THROW(spec = parse_comment_spec(t));
        if (const Json* v = js::get(spec, "line_val_max")) EXPECT_TRUE(v->is_null()) << *v;
        if (spec.contains("line_val") && spec["line_val"].is_number_integer())
            EXPECT_LT(spec["line_val"].get<std::int64_t>(), std::int64_t{1} << 62);
    }
}

}  // namespace test_requirements
