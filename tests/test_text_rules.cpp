#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_text_rules {

using namespace qorv::docxutils;

namespace {

struct GuessCase {
    std::string text;
    std::optional<int> level;
    double confidence;
};

const HeadingGuess NONE{std::nullopt, 0.0};

}  // namespace

TEST(DetectHeading, Table) {
    const std::vector<GuessCase> cases = {
        {"", std::nullopt, 0.0},
        {"   \t\u3000", std::nullopt, 0.0},
        // Chapter, part and volume labels.
        {"第一章 绪论", 1, 0.95},
        {"第1章绪论", 1, 0.95},
        {"第二篇 总论", 1, 0.95},
        {"第三编", 1, 0.95},
        {"  第十二章 结论  ", 1, 0.95},
        // Spaced out by hand, with ASCII or ideographic blanks.
        {"第 一 章 绪论", 1, 0.95},
        {"第 3 章 系统设计", 1, 0.95},
        {"第\u3000二\u3000章\u3000方法", 1, 0.95},
        {"第 一 章、绪论", std::nullopt, 0.0},
        {"第 三 章和第 四 章的结果表明", std::nullopt, 0.0},
        {"第 二 节 研究背景", 2, 0.9},
        {"第一章、绪论", std::nullopt, 0.0},
        {"第一章，", std::nullopt, 0.0},
        {"第一章,绪论", std::nullopt, 0.0},
        {"第三章和第四章的结果表明", std::nullopt, 0.0},
        {"第三章（参见第四章）", 1, 0.95},
        {"第三章(参见第四章)", 1, 0.95},
        // An unclosed bracket removes nothing, so the second label still counts.
        {"第三章（参见第四章", std::nullopt, 0.0},
        // A chapter stage that rejects does not fall through to later stages.
        {"第一章、1 绪论", std::nullopt, 0.0},
        // Sections.
        {"第一节 研究背景", 2, 0.9},
        {"第１节 背景", 2, 0.9},
        {"第一节、", std::nullopt, 0.0},
        {"第一节与第二节", std::nullopt, 0.0},
        {"第一节（见第二节）", 2, 0.9},
        // Chinese enumerations.
        {"一、绪论", 1, 0.85},
        {"十二、结论", 1, 0.85},
        {"一、材料；二、方法", std::nullopt, 0.0},
        {"一、材料（二、方法）", 1, 0.85},
        // Dotted numbers.
        {"1.1 研究背景", 2, 0.95},
        {"1.2.3 方法", 3, 0.95},
        {"1.2.3.4 细节", 4, 0.95},
        {"1.2.3.4.5", 4, 0.95},
        {"1.2.3.4.500", 4, 0.95},  // a fifth part is not looked at
        {"51.2 节", std::nullopt, 0.0},
        {"1.100", std::nullopt, 0.0},
        {"3.14159", std::nullopt, 0.0},
        {"50.99", 2, 0.95},
        {"0.5 mm", 2, 0.95},
        {"60.1 绪论", std::nullopt, 0.0},
        {"１.１ 背景", 2, 0.95},
        {"５１.１ 背景", std::nullopt, 0.0},  // full-width digits keep their value
        // A single leading number.
        {"1 绪论", 1, 0.95},
        {"1、绪论", 1, 0.95},
        {"1.绪论", 1, 0.95},
        {"1：概述", 1, 0.95},
        {"1:概述", 1, 0.95},
        {"1（概述）", 1, 0.95},
        {"1(概述)", 1, 0.95},
        {"1\t绪论", 1, 0.95},
        {"1\u3000绪论", 1, 0.95},
        {"999 附表", 1, 0.95},
        {"1.", 1, 0.95},
        {"1", std::nullopt, 0.0},
        {"12", std::nullopt, 0.0},
        {"1)", std::nullopt, 0.0},
        {"2024年", std::nullopt, 0.0},
        // A date line of a cover or declaration page.
        {"20   年  月  日", std::nullopt, 0.0},
        {"5 月 1 日", std::nullopt, 0.0},
        {"1 日", std::nullopt, 0.0},
        {"1234 绪论", std::nullopt, 0.0},
        {"绪论", std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        const HeadingGuess g = detect_heading(c.text);
        EXPECT_EQ(g.level, c.level) << "«" << c.text << "»";
        EXPECT_DOUBLE_EQ(g.confidence, c.confidence) << "«" << c.text << "»";
        EXPECT_EQ(g.is_heading(), c.level.has_value()) << "«" << c.text << "»";
    }
    EXPECT_EQ(detect_heading({}), NONE);
}

TEST(LooksLikeBodyDespiteHeadingStyle, Table) {
    const std::string thirty(30, 'a');
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"  ", false},
        {"第一章 绪论", false},
        {"第三章 本文认为如下", false},
        {"第三章通过实验分析得出结论。", true},
        {"第二节 综上所述，结果如下", false},
        // A labelled text without discourse words is a heading even with a sentence end, unless
        // it reads as a sentence: longer than a title, or a sentence mark before its end.
        {"第一章 绪论。", false},
        {"第一章 " + std::string(40, 'x'), false},
        {"第一章 " + std::string(40, 'x') + "。", true},
        {"第6章 结论。归纳总结了实验结果，并梳理研究中的主要结论与不足之处。", true},
        {"第6章 结论。归纳总结了实验结果。", true},
        {"第6章 结论，展望。", true},
        {"第6章 结论与展望。", false},
        {"第一章 本文" + std::string(40, 'x'), true},
        {"1.本文的研究方法", true},
        {"1.1 研究背景", false},
        {"1. 研究背景", false},
        {"1.1 研究背景。", false},
        {"一、绪论。", false},
        {"研究背景。", true},
        {"研究背景；", true},
        {"Results!", true},
        {"研究背景", false},
        {thirty + "b", true},
        {thirty, false},
        {std::string(28, 'a') + "中文", false},  // 30 code points, not 34 bytes
        {std::string(29, 'a') + "中文", true},
        // A full-width digit opens a list item too; a last code point of four bytes is read whole.
        {"１.本文的研究方法", true},
        {"研究背景\U00020000", false},
        {"研究背景\U00020000。", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(detail::looks_like_body_despite_heading_style(text), expected) << "«" << text << "»";
}

// Set in a heading style by its author, a title stays one however long it is, and may ask a
// question; a sentence, a question after a clause of prose or a long line of clauses is body.
TEST(LooksLikeBodyInAppliedHeadingStyle, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"实验一：XFlex 可以节省出多少的计算资源以供第三方应用使用？", false},
        {"为什么需要资源隔离?", false},
        {"基于深度学习与多源遥感数据融合的城市地表覆盖精细分类方法研究与系统实现", false},
        {"1.神经网络", false},
        {"研究背景。", true},
        {"资源隔离很重要，为什么？", true},
        {"本章介绍研究背景。为什么？", true},
        {"基于深度学习与多源遥感数据融合的城市地表覆盖精细分类方法，并在此基础上实现了系统", true},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(detail::looks_like_body_in_applied_heading_style(text), expected) << "«" << text << "»";
    // Where no heading style was applied, a question mark still ends a sentence.
    EXPECT_TRUE(detail::looks_like_body_despite_heading_style("为什么需要资源隔离?"));
}

TEST(Cn2Int, Table) {
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"", 0},   {"3", 3},     {"42", 42},     {"１２", 12},   {"十", 10},  {"十二", 12},
        {"十五", 15}, {"二十", 20}, {"二十三", 23}, {"九十九", 99}, {"X十", 10}, {"三十X", 30},
        {"五", 5}, {"零", 0},    {"一百", 0},    {"廿", 0},    {"3a", 0},   {"十一十二", 11},
    };
    for (const auto& [s, expected] : cases) EXPECT_EQ(cn2int(s), expected) << "«" << s << "»";
}

TEST(KeywordLists, SizesAndMembers) {
    EXPECT_EQ(REFERENCE_KEYWORDS.size(), 7u);
    EXPECT_EQ(STRUCTURAL_KEYWORDS.size(), 18u);
    EXPECT_EQ(BODY_STYLE_NAMES.size(), 9u);
    EXPECT_EQ(REFERENCE_KEYWORDS.front(), "参考文献");
    EXPECT_EQ(STRUCTURAL_KEYWORDS.back(), "summary");
    EXPECT_EQ(BODY_STYLE_NAMES.back(), "text body");
}

TEST(IsReferenceHeading, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"参考文献", true},
        {"参 考 文 献", true},
        {"References", true},
        {"REFERENCES", true},
        {"参考文献：", true},
        {"Bibliography", true},
        {"  参考资料  ", true},
        {"参考文献[1]", true},
        {"参考文献……", true},  // leaders without a page number
        {"\u3000\tReferences", true},
        {"\u3000\t参考资料", true},
        {"参考文献（续）", true},
        {"参考文献 References", true},
        {"参考文献/Bibliography", true},
        {"Reference List", true},
        {"References:", true},
        {"参考文献 [1] 张三. 题名[J]. 期刊, 2020.", true},  // the first entry in the title's paragraph
        // A chapter or list label before it, brackets around it, «主要».
        {"第五章 参考文献", true},
        {"第6章 参考文献", true},
        {"第 5 章 参考文献", true},
        {"第十二章参考文献", true},
        {"5 参考文献", true},
        {"5. 参考文献", true},
        {"５．参考文献", true},
        {"六、参考文献", true},
        {"（五）参考文献", true},
        {"(5) References", true},
        {"主要参考文献", true},
        {"【参考文献】", true},
        {"第五章 参考文献和致谢", false},
        {"5.1 参考文献", false},
        {"第五节 参考文献", false},
        {"（五）参考文献按引用顺序编号。", false},
        {"主要内容", false},
        {"第五章 参考文献 45", false},
        {"5 参考文献……45", false},
        // A chapter about the list, or a sentence: the keyword goes on with other words.
        {"参考文献和致谢", false},
        {"参考文献综述", false},
        {"参考文献相关", false},
        {"参考文献说明", false},
        {"参考文献著录项目：", false},
        {"参考文献按引用文献的顺序，统一编号，列于文末。", false},
        {"参考文献推荐使用 Zotero，样式使用 GB/T 7714。", false},
        {"参考文献[3]提出了一种方法。", false},
        {"References and acknowledgements", false},
        {"Referenced works are listed below.", false},
        {"", false},
        {"  \u3000", false},
        {"文献", false},
        {"本文参考文献", false},
        // Contents lines: the keyword followed only by a page number.
        {"参考文献19", false},
        {"参考文献 …… 19", false},
        {"参考文献\t19", false},
        {"参考文献……19", false},
        {"参考文献.......19", false},
        {"参考文献 · · · 19", false},
        {"参考文献１９", false},
        {"References 45", false},
        {"References.....45", false},
        {"Reference 3", false},
        {"Bibliography\t102", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(is_reference_heading(text), expected) << "«" << text << "»";
}

TEST(IsStructuralTitle, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"结论", true},           {"结论与展望", true}, {"ABSTRACT", true},
        {"Conclusions", true},    {"Summary of Results", true}, {"目 录", true},
        {"致  谢", true},         {"Appendices", true},  {"第一章 绪论", false},
        {"本文结论", false},      {"", false},           {"\u3000 Abstract", true},
        // A list of the front matter is a page of its own.
        {"主要符号对照表", true}, {"符 号 说 明", true},   {"缩略语表", true},
        {"术语表", true},         {"插图清单", true},     {"List of Symbols", true},
        {"Nomenclature", true},   {"符号执行技术", false}, {"术语抽取方法研究", false},
        // So is a form bound with the thesis, unless a chapter's number says otherwise.
        {"长江大学毕业设计(论文)任务书", true},        {"毕业设计开题报告", true},
        {"长江大学毕业论文(设计)答辩记录及成绩评定", true}, {"北京大学学位论文原创性声明和使用授权说明", true},
        {"3 开题报告管理模块", false},                  {"开题报告管理模块的设计", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(is_structural_title(text), expected) << "«" << text << "»";
}

TEST(IsBodyStyleName, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"Normal", true},       {"normal", true},          {"Normal Table", true},
        {"Body Text Indent", true}, {"正文", true},        {"正文文本", true},
        {"Default Paragraph Font", true}, {"Standard", true}, {"BodyText", true},
        {"Heading 1", false},   {"标题 1", false},         {"", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(is_body_style_name(name), expected) << "«" << name << "»";
}

TEST(ClassifyStructuralTitle, Table) {
    struct Case {
        std::string text;
        bool seen_en_abstract;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"摘 要", false, "abstract"},
        {"摘要：", false, "abstract"},
        {"摘要（中文）", false, "abstract"},
        {"摘要一二三四五六", false, "abstract"},    // 8 characters
        {"摘要一二三四五六七", false, std::nullopt},  // 9 characters
        {"关键词", false, "keywords"},
        {"关键词", true, "en_keywords"},
        {"关键词：", false, "keywords"},
        {"Key words:", false, "keywords"},
        {"KEYWORDS", false, "keywords"},
        {"Key words", true, "en_keywords"},
        {"关键词：人工智能", false, std::nullopt},
        {"Abstract", false, "en_abstract"},
        {"英文摘要", false, "en_abstract"},
        {"ABSTRACT:", true, "en_abstract"},
        {"致谢", false, "ack"},
        {"致 谢。", false, "ack"},
        {"Acknowledgements", false, "ack"},
        {"Acknowledgments", false, "ack"},
        {"Acknowledgment", false, "ack"},
        {"Acknowledgement", false, std::nullopt},
        {"附录", false, "appendix"},
        {"Appendix", false, "appendix"},
        {"APPENDICES", false, "appendix"},
        {"附录A", false, "appendix"},
        {"附录a", false, "appendix"},
        {"附录1", false, "appendix"},
        {"附录A 调查问卷", false, "appendix"},
        {"附录一二三四五六七八", false, "appendix"},   // 10 characters
        {"附录一二三四五六七八九", false, std::nullopt},  // 11 characters
        {"附录１", false, std::nullopt},  // the class admits ASCII digits only
        {"附录：问卷", false, std::nullopt},
        {"Appendix A", false, std::nullopt},
        {"结论", false, std::nullopt},
        {"", false, std::nullopt},
        {"：；", false, std::nullopt},
        // Blanks and marks before the title are no part of it, and the Kelvin sign folds to «k».
        {" ：. 摘要", false, "abstract"},
        {"\u3000,Abstract", false, "en_abstract"},
        {"\u212AEYWORDS", false, "keywords"},
        {"ＡＢＳＴＲＡＣＴ", false, std::nullopt},  // full-width letters fold to full-width ones
        {"本章摘要", false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_structural_title(c.text, c.seen_en_abstract), c.expected)
            << "«" << c.text << "» seen_en_abstract=" << c.seen_en_abstract;
    EXPECT_EQ(classify_structural_title("关键词"), "keywords");
    // Text that is no UTF-8 is still refused, whatever it opens with.
    EXPECT_THROW(classify_structural_title("正文\xFF"), qorv::DecodeError);
    EXPECT_THROW(classify_structural_title("摘要\xFF"), qorv::DecodeError);
}

TEST(IsTocResidue, Table) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1 绪论1", true},
        {"1.1.1 研究背景 12", true},
        {"第一章 绪论 1", true},
        {"第二篇 总论 3", true},
        {"第一节 背景\t5", true},
        {"TC 绪论", true},
        {"x TC\"绪论\" TC\t", true},
        {"Chapter 1 Intro", true},
        {"see \"Chapter", true},
        {"TOC \\o \"1-3\" \\h", false},
        {"TOC \\l 1", true},
        {"\\l\"2\"", true},
        {"2.1 实验2", true},
        {"  1 绪论1  ", true},
        {"1 绪论 999", true},
        {"1 绪论", false},
        {"1 绪论 2020", false},
        {"第一章绪论1", false},
        {"第一编 总论 3", false},
        {"chapter 1 intro", false},
        {"1 2020年", false},
        {"TC", false},
        {"ATCX", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(is_toc_residue(text), expected) << "«" << text << "»";
}

TEST(TextRules, HoldsLetter) {
    for (const char* yes : {"绪论", "第1章", "1.1 Background", "表1", "Ⅳ 结论", "ß"}) EXPECT_TRUE(holds_letter(yes)) << yes;
    for (const char* no : {"", "0.00", "1.2.3", "12", "—12—", "（1）", "  ", "１２"}) EXPECT_FALSE(holds_letter(no)) << no;
    // What a run's Latin font shows: Latin letters, digits, ASCII signs, Greek; never Chinese
    // words, full-width marks or full-width digits alone.
    for (const char* yes : {"C++", "共5个", "(2.1)", "SnagIt", "α 粒子", "é"}) EXPECT_TRUE(holds_latin_text(yes)) << yes;
    for (const char* no : {"", "介绍课题的研究领域、主要研究背景。", "（１２）", "　 ", "“引言”"})
        EXPECT_FALSE(holds_latin_text(no)) << no;
}

TEST(TextRules, ReadsAsCode) {
    for (const char* yes : {"<bean id=\"sessionFactory\" class=\"org.springframework.Bean\">", "</property>",
                            "<value>classpath:hibernate.cfg.xml</value>", "int main(int argc, char* argv[])  {",
                            "}", "};", "for (i = 0; i < n; i++) {", "// read the input", "#include <stdio.h>",
                            "printf(\"%d\", a);"})
        EXPECT_TRUE(reads_as_code(yes)) << yes;
    // Sentences of the body, Chinese or English, and formula or list lines are none.
    for (const char* no : {"", "本文使用 <bean> 标签配置；", "如式(2.1)所示。", "The method converges;",
                           "Results are shown in Table 1.", "(3.1)", "1.2 研究内容", "a < b and c > d",
                           "f(x) = x + 1"})
        EXPECT_FALSE(reads_as_code(no)) << no;
}

TEST(TextRules, ReadsAsCodeWithAChineseComment) {
    // The code before a comment decides; the comment may be Chinese.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"ACE_OS::sleep(10);          //连接延迟设定", true},
        {"int n = 0; /* 计数器 */", true},
        {"url = \"http://example.com\";  // 服务地址", true},
        {"std::cout << \"wait\" << std::endl;", true},
        {"{   …", true},
        {"}  ……", true},
        // A comment alone, in Chinese, holds no code before it.
        {"//连接延迟设定", false},
        // Chinese prose: with semicolons, parentheses, «//» in an address, a formula.
        {"本文采用 a = b 的形式；", false},
        {"如式(2.1)所示，结果收敛；", false},
        {"详见 http://www.example.com 的说明；", false},
        {"访问http://www.neu.edu.cn/下载模板(见附录)；", false},
        {"程序中 f(x) 表示目标函数 // 注意", false},
        {"设 x = 1；则 f(x) = 2。", false},
        // English prose and the words around a code sample.
        {"See http://example.com/a;", false},
        {"The loop (see Fig. 2) ends here;", false},
        {"Results are given in Table 1 (see below).", false},
        {"…", false},
        {"{ 参见上文 }", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(reads_as_code(text), expected) << "«" << text << "»";
}

TEST(TextRules, CodeFormsOfLanguagesWithoutBracesOrSemicolons) {
    // VBA, Python, SQL and MATLAB: a statement that is code on its own, a line that reads as
    // code only beside such lines (a formula or a name reads the same), and English and
    // Chinese prose that opens with a keyword.
    using F = CodeForm;
    const std::vector<std::pair<const char*, CodeForm>> cases = {
        {"Sub 图片居中()", F::line},
        {"Public Function Area(r As Double) As Double", F::line},
        {"Dim iShape As InlineShape", F::line},
        {"For Each iShape In ActiveDocument.InlineShapes", F::line},
        {"For i = 1 To n Step 2", F::line},
        {"If iShape.Width > 400 Then", F::line},
        {"End Sub", F::line},
        {"def area(r):", F::line},
        {"class Model(nn.Module):", F::line},
        {"import numpy as np", F::line},
        {"from sklearn.svm import SVC", F::line},
        {"SELECT id, name FROM student", F::line},
        {"x = linspace(0, 1, 100);", F::line},
        {"private String key; // 酒店名或地址关键字", F::line},
        {"int n, m;", F::line},
        {"width: 100%;", F::line},
        {"position:absolute;//", F::line},
        {"Show tables;", F::line},
        {"#cd $SPARK_HOME/bin", F::line},
        {"export JAVA_HOME=/usr/local/jdk1.6.0_24/", F::line},
        {"Next", F::among_code},
        {"iShape.Select", F::among_code},
        {"Selection.Find.Execute Replace:=wdReplaceAll", F::among_code},
        {".Text = \"图\"", F::among_code},
        {"' 所有图片居中", F::among_code},
        {"With Selection.Find", F::among_code},
        {"for x in data:", F::among_code},
        {"return x * 2", F::among_code},
        {"print(\"结果：\", x)", F::among_code},
        {"# 计算均值", F::among_code},
        {"plot(x, y)", F::among_code},
        {"end", F::among_code},
        {"y = ax + b", F::among_code},
        {"For each sample, the mean is computed.", F::none},
        {"If the model converges, the loop ends.", F::none},
        {"Next, we describe the method.", F::none},
        {"End of the chapter", F::none},
        {"Import of goods fell by 3%.", F::none},
        {"SELECT语句用于查询数据。", F::none},
        {"本文使用 Dim 语句声明变量。", F::none},
        {"如果 If 条件成立 Then 执行。", F::none},
        {"www.example.com", F::none},
        {"f(x) = g(x) + h(x)", F::none},
        {"Fig.1", F::none},
        {"Note: see the table below;", F::none},
        {"String theory is discussed;", F::none},
        {"Results improved by 5% over the baseline", F::none},
        {"It's a model of the form y = ax + b", F::none},
        {"第一章 绪论", F::none},
        {"    ├── pos", F::line},
        {"Use test；", F::line},
        {"select * from user where id = 1;", F::line},
        {"Source / home/lh/database/DDL/DDL.sql", F::line},
        {"Select the best model from the candidates.", F::none},
        {"Use the model to predict", F::none},
        {"│\u00a0\u00a0 └── urlList.txt", F::line},
        {"└── 系统结构", F::line},
        {"——谨以此文献给我的家人", F::none},
        {"", F::none},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(code_form(text), expected) << "«" << text << "»";
}

TEST(TextRules, LinesThatNoBodyRuleHolds) {
    const struct {
        bool (*rule)(std::string_view);
        const char* name;
        std::vector<const char*> yes, no;
    } rules[] = {
        {reads_as_subfigure_caption, "sub-figure caption",
         {"(a) 速度障碍集合           (b) 避免碰撞集合", "（a）原始图像", "(b) Original image"},
         {"(a) 本文首先介绍研究背景。", "(1) 封面", "(A) 方法一", "(a) Results are shown below.", "a) 原始图像",
          "(a) 原始图像与经过三种不同方法处理之后得到的结果图像之间的差别十分明显而且每一种方法都有它自己的特点和不足之处"}},
        {explains_formula, "formula's symbols", {"式中：I表示单位矩阵", "式中，μ为正则化参数；", "where x is the input"},
         {"Where x is the input", "其中，A表示系数矩阵", "公式(1.3)中A为系数矩阵", "由式中可见"}},
        {opens_object_note, "note", {"注：数据来源于问卷调查", "注1：单位为万元", "资料来源：国家统计局", "Note: OLS coefficients", "Sources: survey"},
         {"注意事项", "说明书的编写", "说明：图的标题在图的下方", "Notebook computers"}},
        {is_object_list_title, "list of figures or tables",
         {"图目录", "表 目 录", "插图清单", "List of Figures", "LIST OF TABLES", " \u3000附表目录"},
         {"目录", "图目录说明", "图1 目录结构", "", "  "}},
        {reads_as_formula_line, "typed formula",
         {"A= (XTX + μI)−1XTy                      (1.2)", "E = mc2\t（3-1）", "y ≤ 2x + 1　(3)", "（1.1）", "(2.1) \n"},
         {"由式可知 y = 2x，如下          (1.2)", "代入可得结果为 x = 2 时误差最小 (3)", "(1) 问题一", "y = 2x + 1",
          "y = 2x + 1 (3)。"}},
        {opens_with_english_caption_label, "English caption label",
         {"Fig. 1.1 The application.", "Figure 2 Results", "TABLE 3.1 Data", "Tab.2 Sample"},
         {"Figures show", "图1.1 系统", "Tabular data"}},
        {opens_with_typed_indent, "indent typed in blanks", {"\t本文研究了", "\u3000\u3000本文研究了", "    本文研究了", "  a"},
         {" 本文研究了", "本文研究了", "    ", "\t", ""}},
        {ends_open, "paragraph ending mid-sentence", {"发表了《标准体系》的", "研究了如下，", "甲、乙、"},
         {"研究报告。", "包括以下几点：", "（见图1）", "“是的”", "a b S -----> U V", "得到 x = 2", ""}},
    };
    for (const auto& r : rules) {
        for (const char* t : r.yes) EXPECT_TRUE(r.rule(t)) << r.name << ": «" << t << "»";
        for (const char* t : r.no) EXPECT_FALSE(r.rule(t)) << r.name << ": «" << t << "»";
    }
    const std::vector<std::pair<std::string_view, std::string_view>> quote_or_note = {
        {"a8", "Quote"}, {"IntenseQuote", "Intense Quote"}, {"a1", "引用"}, {"af5", "注释"}, {"x", "表注"},
        {"phdnoteTable", "phd_noteTable"}, {"BlockText", "Block Text"}, {"Quote", ""}};
    for (const auto& [id, name] : quote_or_note) EXPECT_TRUE(is_quote_or_note_style(id, name)) << name;
    const std::vector<std::pair<std::string_view, std::string_view>> others = {
        {"EndNoteBibliography", "EndNote Bibliography"}, {"af5", "footnote text"}, {"a", "批注文字"},
        {"Normal", "Normal"}, {"a3", "题注"}, {"", ""}};
    for (const auto& [id, name] : others) EXPECT_FALSE(is_quote_or_note_style(id, name)) << name;
}
}  // namespace test_text_rules
