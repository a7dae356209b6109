// Lines a template sets apart from its body text: a code sample (with a Chinese comment, a
// function header over its brace, the author's «…» for lines left out) and minor headings of
// its own in a heading face («(1) 封面» in 黑体), a figure title in its own style. Neither the
// check nor the correction holds them to the body's rule; a sentence, or a line in the body's
// face, stays body text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_set_apart_lines {

using namespace qorv;
namespace dx = qorv::docxutils;
using fixthesis::para;

namespace {

const char* const HEI = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"黑体\"/>";
const char* const SONG = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\"/>";
const char* const CODE = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"21\"/>";
const std::string INDENT = "<w:ind w:firstLine=\"480\"/>";

std::string numbering_part() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
           "\"><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt "
           "w:val=\"decimal\"/><w:lvlText w:val=\"(%1)\"/><w:lvlJc w:val=\"left\"/></w:lvl></w:abstractNum>"
           "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
}

// A paragraph of two runs: the label in one face, the words in another.
std::string two_runs(const std::string& label, const std::string& label_rpr, const std::string& words,
                     const std::string& words_rpr) {
    return "<w:p><w:pPr>" + INDENT + "</w:pPr><w:r><w:rPr>" + label_rpr + "</w:rPr><w:t xml:space=\"preserve\">" + label +
           "</w:t></w:r><w:r><w:rPr>" + words_rpr + "</w:rPr><w:t>" + words + "</w:t></w:r></w:p>";
}

struct Line {
    const char* text;  // as the check and the change list cut it
    bool body;         // held to the body's rule
};

// The code sample and the lines around it, each set as the template sets it: every line
// breaks the body rule (the code in 五号, the rest in 黑体 or 小三), so that each one held
// to it is found and changed.
const std::vector<Line>& lines() {
    static const std::vector<Line> v = {
        {"int main(int argc, char *argv[])", false},
        {"{   …", false},
        {"Char * cfgFile = \"config.xml\";", false},
        {"…", false},
        {"while (true) {", false},
        {"std::cout &lt;&lt; \"wait\" &lt;&lt; std::endl;", false},
        {"ACE_OS::sleep(10);          //连接延迟设定", false},
        {"}", false},
        {"(1) 封面", false},
        {"郑重声明", false},
        {"(2) 题名页（扉页）", false},
        {"(4) 摘要", false},
        // A figure's title in the template's figure-title style.
        {"案例的健康路撒", false},
        // A numbered item that holds sentences, a short line in the body's face at a wrong
        // size, a line whose words only are in the body's face, prose in 黑体.
        {"(5) 正文是论文的主体，应包括以下内容。", true},
        {"(6) 附录", true},
        {"(7) 结论", true},
        {"本章介绍系统的设计。", true},
    };
    return v;
}

std::string thesis(const std::string& dir) {
    std::string body = para("第一章 绪论", "Heading1") + para("程序代码使用五号字，代码举例：", "", INDENT, SONG);
    for (const Line& l : lines()) {
        const std::string t = l.text;
        if (t == "郑重声明")
            body += para(t, "", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>" + INDENT, HEI);
        else if (t == "(4) 摘要")
            body += para(t, "", INDENT, std::string(SONG) + "<w:b/><w:sz w:val=\"28\"/>");
        else if (t == "(6) 附录")
            body += para(t, "", INDENT, std::string(SONG) + "<w:sz w:val=\"30\"/>");
        else if (t == "案例的健康路撒")
            body += para(t, "FigTitle", "", HEI);
        else if (t == "(7) 结论")
            body += two_runs("(7) ", HEI, "结论", SONG);
        else if (t[0] == '(' || t == "本章介绍系统的设计。")
            body += para(t, "", INDENT, HEI);
        else
            body += para(t, "", INDENT, CODE);
    }
    return fixture::make_docx(dir + "/thesis.docx",
                              fixthesis::package(body,
                                                 fixthesis::styles_xml("<w:style w:type=\"paragraph\" w:styleId=\"FigTitle\">"
                                                                       "<w:name w:val=\"图标题\"/></w:style>"),
                                                 {{"word/numbering.xml", numbering_part()}}));
}

const Json BODY = {{"levels", {{"body", {{"zh_font", "宋体"}, {"sz", 24}}}}}};

// The text as the check's message and the change record show it.
std::string shown(const char* t) {
    std::string s = t;
    for (std::size_t k; (k = s.find("&lt;")) != std::string::npos;) s.replace(k, 4, "<");
    return s;
}

// Each line is held to the body's rule exactly when it is body text: the check names it in
// a body finding and the correction records it as body text changed.
void expect_held_to_body(const std::vector<Line>& lines, const format_checker::CheckResult& checked,
                         const headings_fix::FixResult& fixed) {
    for (const Line& l : lines) {
        const std::string t = shown(l.text);
        SCOPED_TRACE(t);
        bool found = false;
        for (const auto& i : checked.all_issues)
            if (text::contains(i.message, "正文「" + text::slice(t, 0, 12))) found = true;
        EXPECT_EQ(found, l.body);
        EXPECT_EQ(changetest::find_rec(fixed, "body", text::slice(t, 0, 12)) != nullptr, l.body);
    }
}

}  // namespace

TEST(SetApartLines, NeitherCheckedNorCorrectedAsBodyText) {
    corpus::TempDir dir("setapart");
    const std::string src = thesis(dir.path);
    const format_checker::CheckResult checked = format_checker::detail::diagnose(src, BODY);
    Json profile = BODY;
    const headings_fix::FixResult fixed = headings_fix::fix(src, dir.path + "/out.docx", profile);
    expect_held_to_body(lines(), checked, fixed);
}

namespace {

const std::string SMALL = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:eastAsia=\"宋体\"/>"
                          "<w:sz w:val=\"21\"/>";
const std::string PICTURE =
    "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing><wp:inline "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><wp:extent cx=\"900000\" "
    "cy=\"600000\"/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/></wp:inline>"
    "</w:drawing></w:r></w:p>";

// Lines a thesis holds among its body paragraphs that no body rule applies to, each set in
// 五号 where the body is 小四, and two sentences of the body in 五号 too.
const std::vector<Line>& other_lines() {
    static const std::vector<Line> v = {
        {"Sub 图片居中()", false},
        {"' 所有嵌入图片居中", false},
        {"Dim iShape As InlineShape", false},
        {"For Each iShape In ActiveDocument.InlineShapes", false},
        {"iShape.Select", false},
        {"Selection.ParagraphFormat.Alignment = wdAlignParagraphCenter", false},
        {"Next", false},
        {"End Sub", false},
        {"(a) 速度障碍集合      (b) 避免碰撞集合", false},
        {"式中：I表示单位矩阵，μ为正则化参数", false},
        {"注：数据来源于问卷调查", false},
        {"学而不思则罔，思而不学则殆。", false},
        {"图目录", false},
        {"本文提出的方法在两个数据集上均取得了较好的结果。", true},
        {"由表可见，两种方法的差别不大。", true},
    };
    return v;
}

std::string other_thesis(const std::string& dir) {
    const std::string quote = "<w:style w:type=\"paragraph\" w:styleId=\"a8\"><w:name w:val=\"Quote\"/>"
                              "<w:basedOn w:val=\"Normal\"/></w:style>";
    std::string body = para("第一章 绪论", "Heading1") + para("程序如下：", "", INDENT, std::string(SONG) + "<w:sz w:val=\"24\"/>");
    for (const Line& l : other_lines()) {
        const std::string t = l.text;
        if (text::starts_with(t, "(a)")) body += PICTURE;
        if (text::starts_with(t, "注：")) body += fixthesis::table({para("12.5")});
        body += para(t, text::starts_with(t, "学而") ? "a8" : "", text::starts_with(t, "(a)") ? "" : INDENT, SMALL);
        if (text::starts_with(t, "(a)")) body += para("图2-2 速度选择", "", "", SMALL);
    }
    return fixture::make_docx(dir + "/thesis.docx", fixthesis::package(body, fixthesis::styles_xml(quote)));
}

}  // namespace

TEST(SetApartLines, CodeOfAnyLanguageSubFigureCaptionsNotesQuotesAndListTitles) {
    // A VBA macro, a row of sub-figure labels under its picture, a formula's «式中：», a
    // table's note, a quote in the quote style and a list of figures' title: the check, the
    // correction and the template diagnosis hold none of them to the body's rule, and all of
    // them hold the body's sentences to it.
    corpus::TempDir dir("setapart_other");
    const std::string src = other_thesis(dir.path);
    Json profile = BODY;
    profile["body"] = {{"size", "24"}};
    const format_checker::CheckResult checked = format_checker::detail::diagnose(src, profile);
    const headings_fix::FixResult fixed = headings_fix::fix(src, dir.path + "/out.docx", profile);
    expect_held_to_body(other_lines(), checked, fixed);
    std::size_t body_lines = 0;
    for (const Line& l : other_lines()) body_lines += l.body;
    std::size_t body_items = 0;
    for (const auto& i : format_check::check(src, profile)) body_items += i.cat == "正文";
    EXPECT_EQ(body_items, body_lines);
}

TEST(SetApartLines, AMinorHeadingByItsRuns) {
    // The rule on the record the check reads and on the element the correction reads.
    dx::StyleTable styles;
    dx::StyleEntry normal;
    normal.name = "Normal";
    normal.type = "paragraph";
    normal.is_default = true;
    styles.entries.emplace_back("Normal", normal);
    // A style that sets all its text in 黑体, as a thesis sets every body paragraph in a
    // wrong font: a line in it is set apart from nothing.
    dx::StyleEntry hei = normal;
    hei.name = "Hei";
    hei.is_default = false;
    hei.basedOn = "Normal";
    hei.rPr = Json{{"eastAsia", "黑体"}, {"bold", true}};
    styles.entries.emplace_back("Hei", hei);
    const dx::NumberingTable numbering;
    const std::optional<std::string> song = "宋体";
    const struct {
        const char* what;
        std::string xml;
        std::optional<std::string> body_font;
        bool want;
    } cases[] = {
        {"a bracketed label in 黑体", para("(1) 封面", "", "", HEI), song, true},
        {"a full-width label in bold", para("（2）系统设计", "", "", std::string(SONG) + "<w:b/>"), song, true},
        {"a label and a closing bracket only", para("3) 测试环境", "", "", HEI), song, true},
        {"the body's face", para("(1) 封面", "", "", SONG), song, false},
        {"no label and not numbered", para("封面", "", "", HEI), song, false},
        {"a label typed as a list's, in 黑体", para("1、封面", "", "", HEI), song, true},
        {"a label typed as a list's, in 楷体: an item", para("1、封面", "", "", "<w:rFonts w:eastAsia=\"楷体\"/>"), song, false},
        {"a label typed as a list's, with a point", para("1.系统的运动方程", "", "", HEI), song, true},
        {"a decimal number is no label", para("1.5倍行距的设置", "", "", HEI), song, false},
        {"a sentence mark", para("(1) 封面：", "", "", HEI), song, false},
        {"too long for a heading", para("(1) 封面上写明论文题目学生姓名学院专业班级学号指导教师以及完成日期等全部内容", "", "", HEI),
         song, false},
        {"only the label in 黑体", two_runs("(1) ", HEI, "封面", SONG), song, false},
        {"黑体 and bold by its paragraph style", para("(1) 封面", "Hei"), song, false},
        {"the style's face written again on the run", para("(1) 封面", "Hei", "", std::string(HEI) + "<w:b/>"), song, false},
        {"a face of its own over the style's", para("(1) 封面", "Hei", "", "<w:rFonts w:eastAsia=\"楷体\"/>"), song, true},
        {"no body font in the rule: 黑体 alone", para("(1) 封面", "", "", HEI), std::nullopt, false},
        {"no body font in the rule: bold", para("(1) 封面", "", "", std::string(HEI) + "<w:b/>"), std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string doc = "<w:body xmlns:w=\"" + fixthesis::W_NS + "\">" + c.xml + "</w:body>";
        const auto root = xml::parse(doc);
        const std::vector<dx::ParagraphRecord> recs = dx::paragraphs(*root);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(dx::minor_heading(styles, numbering, recs[0], c.body_font), c.want);
        EXPECT_EQ(dx::minor_heading(styles, numbering, *root->find(wn::p), c.body_font), c.want);
    }
}
}  // namespace test_set_apart_lines
