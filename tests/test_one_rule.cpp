// One rule, whole: with or without a profile, the check holds each heading and body paragraph
// to the rule the correction writes, the correction writes what the check names and nothing
// else, its records name only values that changed, each in Word's words, and a second
// correction over the copy writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_one_rule {

namespace fs = std::filesystem;
using namespace qorv;
using fixthesis::para;

namespace {

// A thesis whose body styles give 宋体 小四 and 1.5 lines (`normal_ppr` more), with a chapter,
// a section and the paragraph under test; `heading` more in the heading styles' w:pPr.
std::string styles_with(const std::string& normal_ppr, const std::string& heading = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + fixthesis::W_NS +
           "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" "
           "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:pPr>"
           "<w:spacing w:line=\"360\" w:lineRule=\"auto\"" +
           normal_ppr +
           "/></w:pPr></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
           "<w:pPr>" +
           heading +
           "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
           "<w:pPr>" +
           heading + "<w:outlineLvl w:val=\"1\"/></w:pPr></w:style></w:styles>";
}

const std::string HEI = "<w:rFonts w:eastAsia=\"黑体\"/>";
const std::string INDENTED = "<w:ind w:firstLineChars=\"200\"/>";

std::string body_of(const std::string& under_test) {
    return para("某某大学本科毕业论文") + para("第一章 绪论", "Heading1", "", HEI) +
           para("1.1 研究背景", "Heading2", "", HEI) + under_test +
           para("本文对相关问题进行了较为系统的探讨，并给出了实验结果。", "", INDENTED);
}

struct Outcome {
    std::vector<std::string> findings;       // the source's findings on headings and body text
    std::vector<std::string> copy_findings;  // the copy's
    std::vector<std::string> olds, news;     // the heading and body records, «修改前» and «修改后»
    std::size_t second_records = 0;          // heading and body records of a second correction
    std::string copy_xml;                    // the copy's document part
};

bool paragraph_finding(const std::string& m) {
    return text::starts_with(m, "正文「") || text::contains(m, "标题「");
}

std::size_t heading_body_records(const headings_fix::FixResult& r) {
    std::size_t n = 0;
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list) n += c.kind == "heading" || c.kind == "body";
    return n;
}

Outcome run(const std::string& body, const std::string& styles, const Json& profile = Json()) {
    corpus::TempDir dir("one_rule");
    const std::string src = fixture::make_docx(dir.path + "/a.docx", fixthesis::package(body, styles));
    Outcome o;
    for (const auto& i : format_checker::detail::diagnose(src, profile).all_issues) {
        if (paragraph_finding(i.message)) o.findings.push_back(i.message);
    }
    const std::string copy = dir.path + "/b.docx", again = dir.path + "/c.docx";
    Json p1 = profile, p2 = profile;
    const headings_fix::FixResult r = headings_fix::fix(src, copy, p1, false);
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list)
            if (c.kind == "heading" || c.kind == "body") {
                o.olds.push_back(headings_fix::detail::old_text(c));
                o.news.push_back(headings_fix::detail::new_text(c));
            }
    for (const auto& i : format_checker::detail::diagnose(copy, profile).all_issues)
        if (paragraph_finding(i.message)) o.copy_findings.push_back(i.message);
    o.second_records = heading_body_records(headings_fix::fix(copy, again, p2, false));
    o.copy_xml = zipio::Archive(copy).read("word/document.xml").value_or("");
    return o;
}

std::string joined(const std::vector<std::string>& v) { return text::join(v, " ‖ "); }

}  // namespace

// Without a profile each body paragraph off the general rule is named by a finding that says
// so, the record names that property alone, before and after in Word's words, and the copy
// meets the rule: its check names nothing, a second correction writes nothing.
TEST(OneRule, GeneralRulesNameEachBodyPropertyTheCorrectionWrites) {
    struct Case {
        const char* name;
        std::string paragraph;   // the paragraph under test
        const char* finding;     // words of the one finding on it
        const char* before;      // its record's «修改前»
        const char* after;       // and «修改后»
    };
    const std::string words = "随着技术的发展，相关研究日益增多，本文对此进行了探讨。";
    const Case cases[] = {
        {"indent", para(words, "", "<w:ind w:firstLineChars=\"175\"/>"), "首行缩进应为 2 字符（通用规则）",
         "首行缩进1.75字符", "首行缩进2字符"},
        {"line", para(words, "", INDENTED + "<w:spacing w:line=\"240\" w:lineRule=\"auto\"/>"),
         "行距应为 auto 360（通用规则）", "单倍行距", "1.5倍行距"},
        {"font", para(words, "", INDENTED, "<w:rFonts w:eastAsia=\"仿宋\"/>"), "中文字体应为 宋体（通用规则）",
         "字体仿宋", "字体宋体"},
        {"size", para(words, "", INDENTED, "<w:sz w:val=\"28\"/>"), "字号应为 小四（sz=24，通用规则）", "字号四号",
         "字号小四"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(body_of(c.paragraph), styles_with(""));
        ASSERT_EQ(o.findings.size(), 1u) << joined(o.findings);
        EXPECT_TRUE(text::contains(o.findings[0], c.finding)) << o.findings[0];
        ASSERT_EQ(o.olds.size(), 1u) << joined(o.olds);
        EXPECT_EQ(o.olds[0], c.before);
        EXPECT_EQ(o.news[0], c.after);
        EXPECT_EQ(joined(o.copy_findings), "");
        EXPECT_EQ(o.second_records, 0u);
    }
}

// A paragraph's own «段前0磅» stays where no rule names the spacing: taking it away would let
// its style's 14 pt show. With the general rules as with a profile's body rule that states none.
TEST(OneRule, OwnSpacingNoRuleNamesStays) {
    const std::string own = "<w:spacing w:before=\"0\" w:after=\"0\"/>";
    const std::string p = para("随着技术的发展，相关研究日益增多，本文对此进行了探讨。", "", own, "<w:rFonts w:eastAsia=\"仿宋\"/>");
    const Json school = {{"levels", {{"body", {{"zh_font", "宋体"}, {"sz", 24}, {"indent_chars", 2}}}}}};
    for (const Json& profile : {Json(), school}) {
        SCOPED_TRACE(profile.dump());
        const Outcome o = run(body_of(p), styles_with(" w:before=\"280\" w:after=\"280\""), profile);
        ASSERT_EQ(o.olds.size(), 1u) << joined(o.olds);
        EXPECT_FALSE(text::contains(o.news[0], "段前")) << o.news[0];
        EXPECT_TRUE(text::contains(o.copy_xml, "w:before=\"0\"")) << o.copy_xml;
        EXPECT_EQ(o.second_records, 0u);
    }
}

// A heading the correction sets in a heading style keeps the line spacing and spacing it
// showed where its rule names none: the style's 2.41 lines and 17 pt are no rule of it.
TEST(OneRule, HeadingSetInAStyleKeepsWhatItsRuleDoesNotName) {
    const std::string title = HEI + "<w:b/><w:sz w:val=\"32\"/>", centred = "<w:jc w:val=\"center\"/>";
    const std::string section = HEI + "<w:b/><w:sz w:val=\"28\"/>";
    const std::string body = para("某某大学本科毕业论文") + para("第一章 绪论", "", centred, title) +
                             para("1.1 研究背景", "", "", section) +
                             para("本文对相关问题进行了较为系统的探讨，并给出了实验结果。", "", INDENTED) +
                             para("第二章 方法", "", centred, title) + para("2.1 总体设计", "", "", section) +
                             para("本章介绍系统的总体设计与各个模块的实现。", "", INDENTED);
    const Outcome o = run(body, styles_with("", "<w:spacing w:before=\"340\" w:after=\"330\" w:line=\"578\" w:lineRule=\"auto\"/>"));
    // The sections are the headings the reading finds; the chapters typed alike with them are not.
    ASSERT_EQ(o.findings.size(), 2u) << joined(o.findings);
    for (const std::string& f : o.findings) EXPECT_TRUE(text::contains(f, "未使用标题样式（通用规则）")) << f;
    ASSERT_EQ(o.news.size(), 2u) << joined(o.news);
    for (const std::string& n : o.news) {
        EXPECT_FALSE(text::contains(n, "倍行距")) << n;
        EXPECT_FALSE(text::contains(n, "段前")) << n;
    }
    EXPECT_EQ(joined(o.copy_findings), "");
    EXPECT_EQ(o.second_records, 0u);
}

// A paragraph whose size the correction writes shows its indent in twips at that size: 420
// twips are 2 characters of 五号 and 1.75 of 小四, so the indent is written with the size.
TEST(OneRule, AnIndentInTwipsIsJudgedAtTheSizeWritten) {
    const std::string p = para("随着技术的发展，相关研究日益增多，本文对此进行了探讨。", "", "<w:ind w:firstLine=\"420\"/>",
                               "<w:sz w:val=\"21\"/>");
    const Outcome o = run(body_of(p), styles_with(""));
    ASSERT_EQ(o.olds.size(), 1u) << joined(o.olds);
    EXPECT_TRUE(text::contains(o.news[0], "字号小四")) << o.news[0];
    EXPECT_TRUE(text::contains(o.copy_xml, "w:firstLineChars=\"200\"")) << o.copy_xml;
    EXPECT_EQ(joined(o.copy_findings), "");
    EXPECT_EQ(o.second_records, 0u);
}

// A heading set in another style shows what that style gives it: a part of its rule the thesis
// met through its old style and the new one would show otherwise is written, judged as the
// copy's styles give each attribute (a style's «firstLine 0» hides no «firstLineChars» of the
// style it is based on).
TEST(OneRule, HeadingTakingAStyleShowsItsRuleInTheCopy) {
    // The school's section style: one line after, on the thesis's body style.
    const std::string school_def = "<w:style xmlns:w=\"" + fixthesis::W_NS +
                                   "\" w:type=\"paragraph\" w:styleId=\"TH2\"><w:name w:val=\"论文二级标题\"/>"
                                   "<w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:afterLines=\"100\" w:after=\"312\"/>"
                                   "<w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
                                   "<w:sz w:val=\"28\"/></w:rPr></w:style>";
    Json school = Json::object();
    school["source"] = "school.docx";
    school["headingStyles"] = {{"2", {{"styleId", "TH2"}, {"name", "论文二级标题"}, {"level", 2}, {"xml", school_def}}}};
    school["levels"] = {{"2", {{"zh_font", "黑体"}, {"sz", 28}, {"after_lines", 0.5}, {"after_pt", 7.8}}}};
    struct Case {
        const char* name;
        std::string normal_ind;    // the body style's indent
        std::string heading_ppr;   // the thesis's heading styles' own w:pPr
        std::string section_style; // the style the sections are typed in
        std::string section_ppr;   // and their own w:pPr
        Json profile;
    };
    const Case cases[] = {
        // Its 0.5 line after came from its old style, over its own 156 twips; the school's
        // style gives one line, which its own twips do not hide.
        {"spacing after", "", "<w:spacing w:afterLines=\"50\"/>", "Heading2", "<w:spacing w:after=\"156\"/>", school},
        {"no indent", INDENTED, "<w:ind w:left=\"0\" w:firstLine=\"0\"/>", "", "",
         {{"levels", {{"2", {{"indent_type", "first"}, {"indent_chars", 0}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string styles = styles_with("", c.heading_ppr);
        if (!c.normal_ind.empty()) {
            const std::string at = "</w:pPr></w:style><w:style w:type=\"paragraph\" w:styleId=\"Heading1\">";
            styles.replace(styles.find(at), 0, c.normal_ind);
        }
        const std::string section = HEI + "<w:b/><w:sz w:val=\"28\"/>";
        const std::string body = para("某某大学本科毕业论文") + para("第一章 绪论", "Heading1", "", HEI) +
                                 para("1.1 研究背景", c.section_style, c.section_ppr, section) +
                                 para("本文对相关问题进行了较为系统的探讨，并给出了实验结果。", "", INDENTED) +
                                 para("1.2 研究内容", c.section_style, c.section_ppr, section) +
                                 para("本章介绍系统的总体设计与各个模块的实现。", "", INDENTED);
        const Outcome o = run(body, styles, c.profile);
        EXPECT_FALSE(o.news.empty());
        EXPECT_EQ(joined(o.copy_findings), "");
        EXPECT_EQ(o.second_records, 0u);
    }
}

}  // namespace test_one_rule
