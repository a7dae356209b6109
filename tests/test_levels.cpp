// At what level a paragraph stands: Word numbering and its list places, the level a style,
// an outline level and a list level give, the reading of one paragraph, and the lines that
// name the table or figure next to them.
#include <gtest/gtest.h>

#include <map>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_levels {

using namespace qorv;
using namespace qorv::docxutils;

namespace {

std::string style(const std::string& id, const std::string& inner, const std::string& type = "paragraph") {
    return "<w:style w:type=\"" + type + "\" w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

// A numbering part: list 1 numbers chapters «第%1章» and sections «%1.%2» of the styles «1» and
// «2» (pStyle links); list 2 is a figure-caption list «图1-%1»; list 3 a bullet list; list 4 a
// simple «%1.» list.
std::string numbering_xml() {
    return "<w:numbering xmlns:w=\"" + fixthesis::W_NS +
           "\">"
           "<w:abstractNum w:abstractNumId=\"10\">"
           "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"chineseCounting\"/><w:pStyle w:val=\"1\"/>"
           "<w:lvlText w:val=\"第%1章\"/></w:lvl>"
           "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:pStyle w:val=\"2\"/>"
           "<w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum>"
           "<w:abstractNum w:abstractNumId=\"11\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
           "<w:lvlText w:val=\"图1-%1\"/></w:lvl></w:abstractNum>"
           "<w:abstractNum w:abstractNumId=\"12\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
           "<w:lvlText w:val=\"•\"/></w:lvl></w:abstractNum>"
           "<w:abstractNum w:abstractNumId=\"13\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
           "<w:lvlText w:val=\"%1.\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"decimal\"/>"
           "<w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum>"
           "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
           "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"11\"/></w:num>"
           "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"12\"/></w:num>"
           "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"13\"/></w:num>"
           "</w:numbering>";
}

std::string styles_part() {
    return fixthesis::styles_xml(
        style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/>"
                   "</w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
            style("2", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/>"
                       "<w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"1\"/></w:pPr>") +
            // A chapter in a «Title» style, outline level 0, numbered at list level 0.
            style("a0", "<w:name w:val=\"Title\"/><w:pPr><w:numPr><w:numId w:val=\"4\"/></w:numPr>"
                        "<w:outlineLvl w:val=\"0\"/></w:pPr>") +
            // A «heading 1» numbered at list level 1: it shows «1.1».
            style("S1", "<w:name w:val=\"heading 1\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"4\"/>"
                        "</w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
            // A custom style whose level comes from its base only.
            style("My3", "<w:name w:val=\"我的三级\"/><w:basedOn w:val=\"Heading3\"/>") +
            // A figure caption in a subtitle style with an outline level.
            style("af1", "<w:name w:val=\"Subtitle\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>") +
            // An outline level on a plain style, a caption list on it.
            style("Lv2", "<w:name w:val=\"论文小节\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>") +
            style("Body9", "<w:name w:val=\"heading 2\"/><w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr>") +
            style("Fig", "<w:name w:val=\"图小标题\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>") +
            style("School1", "<w:name w:val=\"论文一级标题\"/>") + style("Plain", "<w:name w:val=\"正文文本\"/>") +
            style("CharH", "<w:name w:val=\"heading 1 char\"/>", "character"));
}

struct Doc {
    corpus::TempDir dir{"levels"};
    StyleTable styles;
    NumberingTable numbering;
    Doc() {
        const std::string path = fixture::make_docx(
            dir / "a.docx", fixthesis::package(fixthesis::para("x"), styles_part(), {{"word/numbering.xml", numbering_xml()}}));
        styles = load_styles(path);
        numbering = load_numbering(path);
    }
};

std::optional<NumPr> num(const char* id, std::optional<int> ilvl = std::nullopt) { return NumPr{std::string(id), ilvl}; }

}  // namespace

TEST(LevelNumbering, ListPlacesOfParagraphsAndStyles) {
    Doc d;
    ASSERT_EQ(d.numbering.nums.size(), 4u);
    ASSERT_NE(d.numbering.level("1", 1), nullptr);
    EXPECT_EQ(d.numbering.level("1", 1)->pstyle, "2");
    EXPECT_EQ(d.numbering.level("1", 0)->text, "第%1章");
    EXPECT_EQ(d.numbering.level("9", 0), nullptr);
    const struct {
        const char* what;
        std::optional<std::string> style;
        std::optional<NumPr> own;
        std::optional<ListPlace> want;
    } cases[] = {
        {"style numPr without ilvl: the level that names the style", "1", std::nullopt, ListPlace{"1", 0}},
        {"style numPr with its ilvl", "2", std::nullopt, ListPlace{"1", 1}},
        {"own numPr", "Plain", num("4", 1), ListPlace{"4", 1}},
        {"own numId without ilvl on a linked style", "2", num("1"), ListPlace{"1", 1}},
        {"own ilvl only: the style's list", "1", NumPr{std::nullopt, 1}, ListPlace{"1", 1}},
        {"numId 0 switches the style's numbering off", "1", num("0"), std::nullopt},
        {"a list the part does not define", "Plain", num("9"), std::nullopt},
        {"no numbering at all", "Plain", std::nullopt, std::nullopt},
        {"a style whose chain numbers nothing", "My3", std::nullopt, std::nullopt},
        {"unknown style", "Nope", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(list_place(d.styles, d.numbering, c.style, c.own), c.want) << c.what;
}

TEST(LevelStyles, TheLevelAStyleOutlineAndListGive) {
    Doc d;
    LevelContext ctx{&d.styles, &d.numbering, {{1, "论文一级标题"}}};
    const struct {
        const char* what;
        std::optional<std::string> style;
        std::optional<NumPr> own;
        std::optional<int> own_outline;
        std::optional<StyleLevel> want;
    } cases[] = {
        {"heading 1 numbered at list level 0", "1", std::nullopt, std::nullopt, StyleLevel{1, true}},
        {"heading 2 numbered at list level 1", "2", std::nullopt, std::nullopt, StyleLevel{2, true}},
        {"heading 1 with its numbering off", "1", num("0"), std::nullopt, StyleLevel{1, false}},
        {"a Title with outline level 0, numbered", "a0", std::nullopt, std::nullopt, StyleLevel{1, true}},
        {"heading 1 numbered at list level 1 is a section", "S1", std::nullopt, std::nullopt, StyleLevel{2, true}},
        {"the list level never raises a heading above its style", "2", num("4", 0), std::nullopt, StyleLevel{2, true}},
        {"a bullet shows no level", "2", num("3", 0), std::nullopt, StyleLevel{2, true}},
        {"a heading style without numbering", "Heading2", std::nullopt, std::nullopt, StyleLevel{2, false}},
        {"a level from the basedOn chain", "My3", std::nullopt, std::nullopt, StyleLevel{3, false}},
        {"an outline level on a plain style", "Lv2", std::nullopt, std::nullopt, StyleLevel{2, false}},
        {"own outline level on body text", "Plain", std::nullopt, 2, StyleLevel{3, false}},
        {"own outline level 9 is body text", "Heading1", std::nullopt, 9, std::nullopt},
        {"a style's outline level 9 outranks its name", "Body9", std::nullopt, std::nullopt, std::nullopt},
        {"the profile's heading style by its name", "School1", std::nullopt, std::nullopt, StyleLevel{1, false}},
        {"a numbering whose label is a caption's", "Lv2", num("2", 0), std::nullopt, std::nullopt},
        {"a subtitle style", "af1", std::nullopt, std::nullopt, std::nullopt},
        {"a caption title style", "Fig", std::nullopt, std::nullopt, std::nullopt},
        {"a contents style", "TOC1", std::nullopt, std::nullopt, std::nullopt},
        {"plain body text", "Plain", std::nullopt, std::nullopt, std::nullopt},
        {"the default paragraph style", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a character style", "CharH", std::nullopt, std::nullopt, std::nullopt},
        {"unknown style", "Nope", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(style_level(ctx, c.style, c.own, c.own_outline), c.want) << c.what;
    // Without the profile its custom heading style is none; without numbering the style's own
    // outline level decides.
    EXPECT_EQ(style_level({&d.styles, &d.numbering, {}}, std::string("School1"), std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(style_level({&d.styles, nullptr, {}}, std::string("S1"), std::nullopt, std::nullopt), (StyleLevel{1, false}));
    EXPECT_EQ(style_level({}, std::string("1"), std::nullopt, 1), (StyleLevel{2, false}));
}

TEST(LevelStyles, ACaptionByItsStyleOrTheLabelWordNumbersItWith) {
    Doc d;
    const LevelContext ctx{&d.styles, &d.numbering, {}};
    const struct {
        const char* what;
        std::optional<std::string> style;
        std::optional<NumPr> own;
        bool want;
    } cases[] = {
        {"a caption title style («图小标题»)", "Fig", std::nullopt, true},
        {"a caption style by its id", "Caption", std::nullopt, true},
        {"a subtitle style", "af1", std::nullopt, true},
        {"a plain style Word numbers «图1-%1»", "Plain", num("2", 0), true},
        {"a plain style in a «%1.» list", "Plain", num("4", 0), false},
        {"a caption list switched off", "Plain", num("0"), false},
        {"a heading style", "1", std::nullopt, false},
        {"plain body text", "Plain", std::nullopt, false},
        {"unknown style", "Nope", std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(caption_by_style(ctx, c.style, c.own), c.want) << c.what;
    // mark_levels records it on the paragraph, for the checks that keep captions out of the body.
    std::vector<ParagraphRecord> paras(2);
    paras[0].style = "Fig";
    paras[1].style = "Plain";
    mark_levels(paras, ctx);
    EXPECT_TRUE(paras[0].caption_styled);
    EXPECT_FALSE(paras[1].caption_styled);
}

TEST(LevelReading, AStyleOutranksATypedNumberAndASentenceIsBodyText) {
    const StyleLevel h2{2, false}, h3{3, false}, numbered1{1, true}, plain1{1, false};
    const struct {
        const char* what;
        const char* text;
        LevelCues cues;
        std::optional<int> level;
        LevelSource source;
    } cases[] = {
        {"styled, no number", "研究背景", {h2}, 2, LevelSource::styled},
        {"styled «2.1» stays at its style's level", "2.1神经网络与万能逼近特性", {h3}, 3, LevelSource::styled},
        {"a short title that opens like a list item stays a heading", "1.神经网络", {h2}, 2, LevelSource::styled},
        {"a sentence in a heading style is body text", "1.本文的研究方法如下。", {h2}, std::nullopt, LevelSource::demoted},
        {"a long text of clauses in a heading style is body text", "本章首先介绍了研究的背景与意义，然后综述了国内外的研究现状并提出问题",
         {h2}, std::nullopt, LevelSource::demoted},
        {"a long title in a heading style stays a heading", "使用 Microsoft Print to PDF 虚拟打印机", {plain1}, 1,
         LevelSource::styled},
        {"however long", "第3章 基于多源遥感数据融合与深度卷积神经网络的城市地表覆盖精细分类方法", {plain1}, 1,
         LevelSource::styled},
        {"a long one that ends a sentence is body text", "使用 Microsoft Print to PDF 虚拟打印机打印论文。", {plain1},
         std::nullopt, LevelSource::demoted},
        {"an unnumbered structural title", "摘要", {plain1}, std::nullopt, LevelSource::none},
        {"a structural title Word numbers among the chapters", "结论", {numbered1}, 1, LevelSource::styled},
        {"typed section", "1.1 研究背景", {}, 2, LevelSource::typed},
        {"typed list item «1.本文…» is body text", "1.本文的研究方法", {}, std::nullopt, LevelSource::none},
        {"typed «1. 数据导入» among chapters numbered apart", "1. 数据导入", {std::nullopt, true}, std::nullopt,
         LevelSource::none},
        {"typed «1. 绪论» where chapters are so numbered", "1. 绪论", {}, 1, LevelSource::typed},
        {"a typed line naming the table next to it", "4.5  商品编号表", {std::nullopt, false, true}, std::nullopt,
         LevelSource::none},
        {"a styled line naming the figure next to it stays a heading", "3.4 用例图", {h2, false, true}, 2,
         LevelSource::styled},
        {"empty", "", {h2}, std::nullopt, LevelSource::none},
    };
    for (const auto& c : cases) {
        const LevelReading r = read_level(c.text, c.cues);
        EXPECT_EQ(r.level, c.level) << c.what;
        EXPECT_EQ(r.source, c.source) << c.what;
    }
    EXPECT_EQ(read_level("研究背景", {h2}).confidence, STYLED_CONFIDENCE);
    EXPECT_EQ(read_level("一、绪论", {}).confidence, 0.85);
}

TEST(LevelReading, TheSchoolsLevelOfAStyleWhereTheTypedNumberAgrees) {
    Doc d;
    const LevelContext school{&d.styles, &d.numbering, {{3, "heading 1"}, {1, "heading 6"}}};
    // «Heading1»: heading 1 without numbering (outline level 0).
    const std::optional<StyleLevel> h1 = style_level(school, std::string("Heading1"), std::nullopt, std::nullopt);
    ASSERT_TRUE(h1);
    EXPECT_EQ(h1->level, 1);
    EXPECT_EQ(h1->school_level, 3);
    // Numbered by Word: the label decides, no school level.
    const std::optional<StyleLevel> n1 = style_level(school, std::string("1"), std::nullopt, std::nullopt);
    ASSERT_TRUE(n1);
    EXPECT_EQ(n1->school_level, std::nullopt);
    // Without a profile, or where the profile gives the style's own level, none.
    EXPECT_EQ(style_level({&d.styles, &d.numbering, {}}, std::string("Heading1"), std::nullopt, std::nullopt)->school_level,
              std::nullopt);
    EXPECT_EQ(style_level({&d.styles, &d.numbering, {{1, "heading 1"}}}, std::string("Heading1"), std::nullopt,
                          std::nullopt)->school_level,
              std::nullopt);

    StyleLevel school3{1, false};
    school3.school_level = 3;
    const struct {
        const char* what;
        const char* text;
        int level;
    } cases[] = {
        {"«1.1.1» in the school's level-3 style", "1.1.1 XXX", 3},
        {"without a space", "1.1.2XXX", 3},
        {"a chapter in that style keeps the style's level", "第一章 绪论", 1},
        {"a section number gives no level 3", "1.1 研究背景", 1},
        {"no number: the style's level", "研究背景", 1},
    };
    for (const auto& c : cases) {
        const LevelReading r = read_level(c.text, {school3});
        EXPECT_EQ(r.level, c.level) << c.what;
        EXPECT_EQ(r.source, LevelSource::styled) << c.what;
        EXPECT_EQ(styled_level(school3, c.text), c.level) << c.what;
    }
}

TEST(LevelReading, LinesNamingTheTableOrFigureNextToThem) {
    const auto lines = [](std::initializer_list<FlowLine> l) { return std::vector<FlowLine>(l); };
    const FlowLine cell{"编号", true}, picture{"", false, false, true}, blank{""}, box{"图", false, true};
    const struct {
        const char* what;
        std::vector<FlowLine> flow;
        std::set<std::size_t> want;
    } cases[] = {
        {"directly above a table", lines({{"4.5  商品编号表"}, cell}), {0}},
        {"above a table, blank lines between", lines({{"4.5 商品编号表"}, blank, blank, cell}), {0}},
        {"directly below a picture", lines({picture, {"论文研究方法流程图"}}), {1}},
        {"below a table", lines({cell, {"3.2 实验参数一览"}}), {1}},
        {"a text box between counts for nothing", lines({{"系统结构图"}, box, picture}), {0}},
        {"names no table", lines({{"4.5 数据库设计"}, cell}), {}},
        {"not next to one", lines({{"3.4 用例图"}, {"用例图如下。"}, picture}), {}},
        {"too long for a title", lines({{"下面给出系统中各个模块之间数据交换所用的全部接口参数的详细说明表"}, cell}), {}},
        {"a table's own cell", lines({cell, {"商品表", true}}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(object_title_lines(c.flow), c.want) << c.what;
}

TEST(LevelReading, LinesOfProgramCode) {
    const auto lines = [](std::initializer_list<FlowLine> l) { return std::vector<FlowLine>(l); };
    const FlowLine blank{""};
    // A code sample as a template shows it: a function header over its opening brace, and
    // the author's «…» where lines are left out.
    const auto sample = lines({{"代码举例："}, blank, {"int main(int argc, char *argv[])"}, {"{   …"},
                               {"   Char * cfgFile = \"config.xml\";"}, {"    …"}, {"   while (true) {"},
                               {"      ACE_OS::sleep(10);          //连接延迟设定"}, {"   }"}, {"}"}, {"如上所示。"}});
    const struct {
        const char* what;
        std::vector<FlowLine> flow;
        std::set<std::size_t> want;
    } cases[] = {
        {"a sample with a header and elisions", sample, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"a header over a brace, a blank line between", lines({{"void run(int n)"}, blank, {"{"}, {"}"}}), {0, 2, 3}},
        // A header is one only over a brace in its own style.
        {"a header over a brace of another style",
         lines({{"void run(int n)", false, false, false, "Code"}, {"{", false, false, false, "Normal"}}), {1}},
        {"no brace below: prose or a formula", lines({{"f(x) = g(x) + h(x)"}, {"x = 1;"}}), {1}},
        {"a Chinese line over a brace", lines({{"主函数(入口)"}, {"{"}}), {1}},
        // «…» leaves out code only between two code lines of its block.
        {"an elision after the last code line", lines({{"x = 1;"}, {"……"}, {"由此可见。"}}), {0}},
        {"an elision between code lines of another style",
         lines({{"x = 1;"}, {"…", false, false, false, "Body"}, {"y = 2;"}}), {0, 2}},
        {"an elision between prose lines", lines({{"第一段。"}, {"……"}, {"第二段。"}}), {}},
        {"a table cell is no line of the flow", lines({{"x = 1;", true}, {"…"}, {"y = 2;"}}), {2}},
        // Between two lines of its block: a name, an address, an element's indented words are
        // code; a heading, a caption, a sentence or unindented prose are not.
        {"lines between code lines",
         lines({{"response"}, {"x = f(a);"}, {"response"}, {"y = g(b);"}, {"jdbc:mysql://localhost:3306/db"},
                {"<button type=\"submit\">"}, {"        提交登录"}, {"</button>"}, {"3.3.3 Cache"}, {"z = 1;"},
                {"The loop ends here."}, {"w = 2;"}, {"由此可见"}, {"v = 3;"}, {"图3.1 流程"}, {"u = 4;"}}),
         {1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 15}},
        {"a style kept for code", lines({{"打印结果", false, false, false, "a9", "代码"}, {"Hello", false, false, false, "a9", "代码"},
                                         {"world", false, false, false, "a9", "代码"}, {"Hello", false, false, false, "a9", "Plain Text"}}),
         {0, 1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(code_lines(c.flow), c.want) << c.what;
}

TEST(LevelReading, LinesNoBodyRuleAppliesTo) {
    const auto lines = [](std::initializer_list<FlowLine> l) { return std::vector<FlowLine>(l); };
    const FlowLine blank{""}, picture{"", false, false, true}, cell{"12.5", true}, prose{"由图可见，两种方法的结果接近。"};
    // A macro as a template shows it: every line but the header and the end needs the
    // others beside it to read as code.
    const auto vba = lines({{"程序如下："}, {"Sub 图片居中()"}, {"' 所有嵌入图片居中"}, {"Dim iShape As InlineShape"},
                            {"For Each iShape In ActiveDocument.InlineShapes"}, {"iShape.Select"},
                            {"Selection.ParagraphFormat.Alignment = wdAlignParagraphCenter"}, {"Next"}, {"End Sub"},
                            {"运行该宏即可。"}});
    const struct {
        const char* what;
        std::vector<FlowLine> flow;
        std::set<std::size_t> want;
    } cases[] = {
        {"a VBA macro", vba, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"three lines that read as code only among code", lines({{"x = 1"}, {"y = x + 1"}, {"print(y)"}}), {0, 1, 2}},
        {"two such lines: a formula reads the same", lines({{"y = ax + b"}, blank, {"z = cx + d"}}), {}},
        {"code lines of two styles are two runs",
         lines({{"x = 1", false, false, false, "Code"}, {"y = 2", false, false, false, "Normal"}, {"print(y)", false, false, false, "Code"}}),
         {}},
        {"sub-figure labels under their picture", lines({picture, {"(a) 速度障碍集合      (b) 避免碰撞集合"}, {"图2-2 速度选择"}}), {1}},
        {"sub-figure labels over the caption, a row each",
         lines({picture, {"(a) 原始图像"}, {"(b) 处理结果"}, {"图3-1 处理前后"}}), {1, 2}},
        {"an item «(a)» among prose", lines({prose, {"(a) 基于规则的方法"}, prose}), {}},
        {"a typed formula and its symbols", lines({{"A = (XTX + μI)−1XTy      (1.2)"}, {"式中：I表示单位矩阵"}, prose}), {0, 1}},
        {"a formula object's number alone", lines({prose, {"                 （2-3）"}, prose}), {1}},
        // A sentence that names a formula's number is prose, and so is one with an equals sign.
        {"prose that names a formula", lines({{"代入 x = 2 后得到结果，如式 (1.2)"}, {"由此可知 y = 3。"}}), {}},
        {"a caption's English line, a full stop at its end",
         lines({picture, {"图1.1 人脸分析的应用"}, {"Fig. 1.1 The application of face analysis."}}), {2}},
        {"an English sentence about a table among prose", lines({prose, {"Table 1 shows the results."}}), {}},
        {"a table's title without its label", lines({{"5-9 员工信息表"}, cell}), {0}},
        {"a label under a picture", lines({picture, {"登录界面"}, blank, picture, {"查看图片"}, prose}), {1, 4}},
        {"a title of a few words over a table", lines({prose, {"“后台管理”子模块"}, blank, cell}), {1}},
        {"a sentence, a lead-in or a heading over a table",
         lines({{"各模块如下表所示："}, cell, {"接口如下。"}, cell, {"4.4 接口描述"}, cell}), {}},
        {"a sentence or a heading under a picture",
         lines({picture, {"如图所示，界面简洁。"}, picture, {"5.6 推荐模块"}}), {}},
        {"a table's note under it", lines({cell, blank, {"注：数据来源于问卷调查"}}), {2}},
        {"a figure's note under its caption", lines({picture, {"图4-1 系统结构"}, {"资料来源：作者整理"}}), {2}},
        {"a note among prose", lines({prose, {"注：本节数据均为估算值"}}), {}},
        {"a quote style", lines({prose, {"学而不思则罔，思而不学则殆。", false, false, false, "a8", "Quote"}}), {1}},
        {"a list of figures' title", lines({{"图目录"}, {"图1-1 系统结构图 3"}}), {0}},
        {"a table cell is none", lines({{"式中：x为输入", true}, {"(a) 原始图像", true}}), {}},
        {"a figure's key between it and its caption",
         lines({picture, {"1-太阳模拟器；2-单管及31个PCM容器；3-气泵；"}, {"7-空气预热器；8，9-调功器；10-空气换热器."},
                {"图3.1  单管换热系统流程图"}}),
         {1, 2}},
        {"ranges among prose read like a key", lines({prose, {"1-2次；3-4天"}, prose}), {}},
        {"a diagram's labels in lines of their own", lines({prose, {"1n"}, {"nn"}, prose}), {1, 2}},
    };
    for (const auto& c : cases) EXPECT_EQ(set_apart_lines(c.flow), c.want) << c.what;
}

// A paragraph cut in the middle of a sentence (at a page's end, around a formula) goes on in
// the next: that one starts no paragraph, and no first-line indent is asked of it.
TEST(LevelReading, LinesThatGoOnWithTheSentenceBefore) {
    const auto lines = [](std::initializer_list<FlowLine> l) { return std::vector<FlowLine>(l); };
    const FlowLine blank{""}, cell{"12.5", true};
    const FlowLine cut{"2016年2月，美国国家标准与技术研究院的工程实验室中的系统集成部门，发表了《智能制造系统现行标准体系》的"};
    const FlowLine closed{"德国工业4.0计划是德国政府在《德国2020高技术战略》中提出的十大面向未来的项目之一。"};
    const FlowLine colon{"德国工业4.0计划是德国政府提出的十大面向未来的项目之一，其主要内容包括以下几个方面："};
    const FlowLine formula{"L(A) = ||y − XA||2 + µ||A||2          (1.3)"};
    const FlowLine rest{"研究报告[10]。该报告阐述了未来智能制造系统所依赖的标准体系。"};
    const struct {
        const char* what;
        std::vector<FlowLine> flow;
        std::set<std::size_t> want;
    } cases[] = {
        {"after a paragraph cut mid-sentence, a blank line between", lines({cut, blank, rest}), {2}},
        {"after a closed sentence", lines({closed, rest}), {}},
        {"after a colon: the items or the paragraph it announces", lines({colon, rest}), {}},
        {"after a display formula", lines({closed, formula, rest}), {2}},
        {"after a short line ending open (a title of the author's)", lines({{"研究内容与方法"}, rest}), {}},
        {"a list item or a numbered heading starts its own", lines({cut, {"(1) 问题一。"}, cut, {"1.2 研究现状"}}), {}},
        {"a caption starts its own", lines({cut, {"图1.1 系统结构"}}), {}},
        {"an indent typed in blanks starts one", lines({cut, {"    在实现敏感词过滤的算法中，我们必须要减少运算。"}}), {}},
        {"after a table cell", lines({cut, cell, rest}), {}},
        {"the first line", lines({rest}), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(continuation_lines(c.flow, set_apart_lines(c.flow)), c.want) << c.what;
}

TEST(LevelReading, ProfileHeadingStyleNamesAndOwnProperties) {
    const Json profile = js::parse(R"({"headingStyles": {"1": {"styleId": "TH1", "name": "论文一级标题"},
        "2": {"styleId": "TH2", "xml": "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:styleId=\"TH2\"><w:name w:val=\"论文二级标题\"/></w:style>"},
        "3": "Heading3", "x": {"name": "无级别"}, "12": {"name": "太深"}}})");
    EXPECT_EQ(profile_heading_style_names(&profile),
              (std::vector<std::pair<int, std::string>>{{1, "论文一级标题"}, {2, "论文二级标题"}}));
    EXPECT_TRUE(profile_heading_style_names(nullptr).empty());
    const auto p = xml::parse("<w:pPr xmlns:w=\"" + fixthesis::W_NS +
                              "\"><w:numPr><w:ilvl w:val=\"2\"/><w:numId w:val=\"5\"/></w:numPr>"
                              "<w:outlineLvl w:val=\" 3 \"/></w:pPr>");
    EXPECT_EQ(numpr_of(p.get()), (NumPr{std::string("5"), 2}));
    EXPECT_EQ(outline_level_of(p.get()), 3);
    const auto bad = xml::parse("<w:pPr xmlns:w=\"" + fixthesis::W_NS +
                                "\"><w:numPr><w:ilvl w:val=\"12\"/></w:numPr><w:outlineLvl w:val=\"x\"/></w:pPr>");
    EXPECT_EQ(numpr_of(bad.get()), (NumPr{std::nullopt, std::nullopt}));
    EXPECT_EQ(outline_level_of(bad.get()), std::nullopt);
    EXPECT_EQ(numpr_of(nullptr), std::nullopt);
}

TEST(LevelReading, AStyleThatHoldsTheSectionsUnderChaptersSetElsewhere) {
    const StyleLevel h1{1, false}, h2{2, false}, numbered1{1, true};
    const std::optional<StyleLevel> none;
    struct Line {
        const char* text;
        const char* style;
        std::optional<StyleLevel> level;
        bool passed_over = false;
    };
    // Chapters «第N章» in a Title style that gives no level, sections «N.N» in «heading 1».
    const std::vector<Line> title_chapters = {{"第1章 绪论", "a3", none}, {"1.1 研究背景", "1", h1},
                                              {"正文。", "", none},      {"1.2 研究内容", "1", h1},
                                              {"第2章 方法", "a3", none}, {"2.1 总体设计", "1", h1}};
    auto with = [&](std::vector<Line> lines, const std::vector<Line>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const struct {
        const char* what;
        std::vector<Line> lines;
        std::map<std::string, int> expected;
    } cases[] = {
        {"sections in heading 1 under chapters in a Title style", title_chapters, {{"1", 2}}},
        {"and their subsections in heading 2 follow", with(title_chapters, {{"2.1.1 模块", "2", h2}}), {{"1", 2}, {"2", 3}}},
        {"the structural titles in that style aside", with(title_chapters, {{"参考文献", "1", h1}}), {{"1", 2}}},
        {"a chapter in it too: it holds chapters", with(title_chapters, {{"第3章 结论", "1", h1}}), {}},
        {"a title without a number in it: it holds chapters", with(title_chapters, {{"实验", "1", h1}}), {}},
        {"no chapter before its first section", {{"1.1 研究背景", "1", h1}, {"第1章 绪论", "a3", none}}, {}},
        {"chapters only in the contents", {{"第1章 绪论 1", "a3", none, true}, {"1.1 研究背景", "1", h1}}, {}},
        {"Word numbers the style: its label says the level", {{"第1章 绪论", "a3", none}, {"1.1 研究背景", "1", numbered1}}, {}},
        {"sections in heading 1 under chapters in it are its own", {{"1 绪论", "1", h1}, {"1.1 研究背景", "2", h2}}, {}},
        {"no level below the third", {{"1.2.1 目的", "3", StyleLevel{3, false}}, {"1.2.1.1 理论", "T3", StyleLevel{3, false}}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<StyledLine> lines;
        for (const Line& l : c.lines) lines.push_back({l.text, l.style, l.level, l.passed_over});
        EXPECT_EQ(section_style_levels(lines), c.expected) << c.what;
    }
    // The style's headings then read at the level their numbers say.
    std::optional<StyleLevel> sl = h1;
    apply_section_style_levels({{"1", 2}}, "1", sl);
    EXPECT_EQ(read_level("1.1 研究背景", {sl}).level, 2);
    std::optional<StyleLevel> other = h1;
    apply_section_style_levels({{"1", 2}}, "Heading1", other);
    EXPECT_EQ(other, h1);
}
}  // namespace test_levels
