// One reading of a thesis, asked by the check and the correction alike: what the check names
// the correction mends, what the correction changes the check had named, and a corrected copy
// checks clean. Each case is a thesis that the two stages once read apart.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/school_profile.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_one_reading {

using namespace qorv;
using fixthesis::para;
using Strings = std::vector<std::string>;

namespace {

const std::string PROSE = "随着技术的发展，相关研究日益增多，本文对此进行了较为系统的探讨与分析。";
// The abstract's own words: no body text.
const std::string ABSTRACT = "本文研究了一种论文格式自动检查与修正的方法，并给出了实验结果。";

std::string style(const std::string& id, const std::string& inner) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

std::string numbering(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
           "\">" + inner + "</w:numbering>";
}

std::string list(int id, const Strings& labels) {
    std::string x = "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">";
    for (std::size_t i = 0; i < labels.size(); ++i)
        x += "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"" +
             labels[i] + "\"/></w:lvl>";
    return x + "</w:abstractNum><w:num w:numId=\"" + std::to_string(id + 1) + "\"><w:abstractNumId w:val=\"" +
           std::to_string(id) + "\"/></w:num>";
}

std::string num_pr(int num_id, int ilvl) {
    return "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + std::to_string(num_id) +
           "\"/></w:numPr>";
}

// A school's profile: its heading styles and the rule of each level and of the body.
Json school() { return fixthesis::school_profile(); }

// The paragraph a finding or a record names, by the first twelve characters of its words.
std::string key(std::string t) {
    t = text::remove_space(t);
    if (text::ends_with(t, "…")) t = t.substr(0, t.size() - std::string("…").size());
    return text::slice(t, 0, 12);
}

// The paragraphs the check names, as quoted in its findings on headings and body text.
std::set<std::string> flagged(const format_checker::Issues& issues) {
    static const rx::Regex quoted("^(?:一级标题|二级标题|三级标题|四级标题|正文|标题)「(.*?)」");
    std::set<std::string> out;
    for (const auto& i : issues)
        if (const auto m = rx::match(quoted, i.message)) out.insert(key(std::string(*m->group(1))));
    return out;
}

struct Agreement {
    std::set<std::string> flagged, changed;
    Strings after;  // the findings of the same check on the corrected copy
    format_checker::CheckResult before;
    headings_fix::FixResult fixed;
};

Agreement agree(const std::string& dir, const fixture::Entries& thesis, const Json& profile) {
    Agreement a;
    const std::string src = fixture::make_docx(dir + "/thesis.docx", thesis);
    a.before = format_checker::detail::diagnose(src, profile);
    a.flagged = flagged(a.before.all_issues);
    Json p = profile;
    a.fixed = headings_fix::fix(src, dir + "/copy.docx", p);
    for (const auto* recs : {&a.fixed.applied, &a.fixed.low_conf})
        for (const auto& r : *recs)
            if (r.kind == "heading" || r.kind == "body") a.changed.insert(key(r.text));
    for (const auto& i : format_checker::detail::diagnose(dir + "/copy.docx", profile).all_issues)
        if (!flagged({i}).empty()) a.after.push_back(i.message);
    return a;
}

// What the reading gives each paragraph with words: «H<level>», «B», or the role's word.
std::vector<std::pair<std::string, std::string>> roles(const std::string& path, const Json& profile) {
    const docxutils::DocumentHandle doc = docxutils::load(path);
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    const docxutils::NumberingTable nb = docxutils::load_numbering(*doc.package);
    const reading::ThesisReading rd = reading::read_thesis(*doc.root, {&styles, &nb, profile.is_object() ? &profile : nullptr});
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < rd.paras.size(); ++i) {
        const std::string t = text::strip(rd.paras[i].text);
        if (t.empty()) continue;
        const reading::ParagraphReading& r = rd.roles[i];
        const std::string what = r.role == reading::Role::heading ? "H" + std::to_string(r.level)
                                 : r.role == reading::Role::body  ? std::string("B")
                                                                  : std::string(reading::role_word(r.role));
        out.emplace_back(text::slice(t, 0, 12), what);
    }
    return out;
}

std::string role_of(const std::vector<std::pair<std::string, std::string>>& rs, const std::string& start) {
    for (const auto& [t, what] : rs)
        if (text::starts_with(t, text::slice(start, 0, 12))) return what;
    return "<none>";
}

struct Case {
    const char* what;
    fixture::Entries thesis;
    Json profile;
    // The role the reading gives a paragraph (by the start of its words): «H1», «B», …
    std::vector<std::pair<std::string, std::string>> expect;
    // Paragraphs no body or heading rule holds: neither stage names or changes them.
    Strings untouched{};
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const std::string refs = para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
    {
        // Chapters whose «第N章» Word writes, at outline level 2, their sections at level 3: the
        // labels say their levels. Once no chapter was found and the check checked nothing.
        const std::string styles = fixthesis::styles_xml(
            style("a7", "<w:name w:val=\"List Paragraph\"/><w:basedOn w:val=\"Normal\"/>"));
        const std::string chap = "<w:outlineLvl w:val=\"1\"/>" + num_pr(1, 0);
        const std::string sect = "<w:outlineLvl w:val=\"2\"/>" + num_pr(1, 1);
        const std::string body = para("摘要") + para(ABSTRACT) + para("绪论", "a7", chap) + para("背景", "a7", sect) +
                                 para(PROSE) + para("方法", "a7", chap) + para("总体设计", "a7", sect) + para(PROSE) + refs;
        out.push_back({"chapters at outline level 2 under Word's «第%1章»",
                       fixthesis::package(body, styles, {{"word/numbering.xml", numbering(list(0, {"第%1章", "%1.%2"}))}}),
                       school(),
                       {{"绪论", "H1"}, {"背景", "H2"}, {"方法", "H1"}, {"总体设计", "H2"}, {PROSE, "B"}}});
    }
    {
        // Chapters that Word numbers in a list of headings («%1.» over «%1.%2.»), in the body's
        // own style, their sections typed by hand.
        const std::string body = para("摘要") + para(ABSTRACT) + para("引言") + para("本文的引言部分简述研究的缘起与全文的结构安排。") +
                                 para("研究背景及意义", "", num_pr(1, 0)) + para("1.1研究背景") + para(PROSE) +
                                 para("研究现状", "", num_pr(1, 0)) + para("2.1国外研究现状") + para(PROSE) + refs;
        out.push_back({"chapters Word numbers in a list of headings, in the body's style",
                       fixthesis::package(body, fixthesis::styles_xml(),
                                          {{"word/numbering.xml", numbering(list(0, {"%1.", "%1.%2."}))}}),
                       school(),
                       {{"研究背景及意义", "H1"}, {"1.1研究背景", "H2"}, {"研究现状", "H1"}, {PROSE, "B"}}});
    }
    {
        // A long sentence that opens with a chapter label, a line of the thesis's outline, a
        // chapter's outline in prose: body text to both stages.
        const std::string long_sentence = "第二章节详细描述了系统的需求分析、总体架构与各个模块的设计，" + PROSE;
        const std::string body = para("第一章 绪论") + para(PROSE) + para(long_sentence) +
                                 para("第五章：介绍评估实验的设计及实验结果分析。") + para("第1章 绪论。介绍本次研究的背景与意义。") +
                                 para(PROSE) + para("第二章 方法") + para(PROSE) + refs;
        out.push_back({"sentences that open with a chapter label", fixthesis::package(body), school(),
                       {{"第一章 绪论", "H1"},
                        {long_sentence, "B"},
                        {"第五章：介绍评估实验的设计及实验结果分析。", "B"},
                        {"第1章 绪论。介绍本次研究的背景与意义。", "B"},
                        {"第二章 方法", "H1"}}});
    }
    {
        // A contents typed by hand, some lines with their page numbers, some without: its lines
        // are contents up to where the body repeats its first chapter.
        const std::string body = para("目  录") + para("摘要Ⅰ") + para("第1章 绪论") + para("1.1 课题背景1") +
                                 para("3.4.1光电传感器选型13") + para("第2章 方法") + para("2.1 引言6") + para("参考文献20") +
                                 para("第1章 绪论", "Heading1") + para("1.1 课题背景", "Heading2") + para(PROSE) +
                                 para("第2章 方法", "Heading1") + para(PROSE) + refs;
        out.push_back({"a contents typed by hand", fixthesis::package(body), school(),
                       {{"摘要Ⅰ", "目录"}, {"3.4.1光电传感器选型13", "目录"}, {"2.1 引言6", "目录"}, {PROSE, "B"}}});
    }
    {
        // The first chapter «绪论» has no number, only its style; the next ones are typed.
        const std::string body = para("绪论", "Heading1") + para("1.1 研究背景") + para(PROSE) + para(PROSE) +
                                 para("第二章 方法") + para("2.1 总体设计") + para(PROSE) + refs;
        out.push_back({"a first chapter known by its style alone", fixthesis::package(body), school(),
                       {{"绪论", "H1"}, {"1.1 研究背景", "H2"}, {PROSE, "B"}, {"第二章 方法", "H1"}}});
    }
    {
        // A body indented 1.75 characters (420 twips at 小四) where 2 are asked: both stages see
        // it off; one 2 characters in twips and characters both is right for both.
        const std::string body = para("第一章 绪论", "Heading1") +
                                 para(PROSE, "", "<w:ind w:firstLine=\"420\"/>", "<w:sz w:val=\"24\"/>") +
                                 para("本文的结构安排如下所述，共分为五章，逐章展开。", "", "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>",
                                      "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>") +
                                 refs;
        out.push_back({"an indent off by a quarter of a character", fixthesis::package(body), school(), {{PROSE, "B"}}});
    }
    {
        // The lines under a formula that explain its symbols, and program code: no body text.
        const std::string body = para("第一章 绪论", "Heading1") + para(PROSE) + para("E = mc²\t(1-1)") + para("式中：") +
                                 para("E——能量；") + para("m——质量。") + para(PROSE) + para("@Override") +
                                 para("public void run() {") + para("    meta: {") + para("}") +
                                 para("&lt;el-button type=\"primary\"&gt;提交&lt;/el-button&gt;") + para(PROSE) + refs;
        out.push_back({"formula lines and program code", fixthesis::package(body), school(),
                       {{"E——能量；", "公式"}, {"m——质量。", "公式"}, {"@Override", "程序代码"},
                        {"public void run() {", "程序代码"}, {"<el-button", "程序代码"}},
                       {"E——能量；", "m——质量。", "@Override", "public void run() {", "meta: {",
                        "<el-button type=\"primary\">提交</el-button>"}});
    }
    {
        // Chapters typed in their order: an item numbered from 1 under a section, a chapter
        // label inside the chapter it names, a number that jumps far ahead and one whose next
        // section is still one of the chapter before are no chapters; a title set apart in
        // bold over the next chapter's first section is one, with no blank after its number.
        const std::string bold = "<w:b/>";
        const std::string body =
            para("1 绪论", "Heading1") + para("1.1 研究背景", "Heading2") + para(PROSE) + para("1 完整性要求") +
            para(PROSE) + para("2 界面要求") + para(PROSE) + para("1.2 研究现状", "Heading2") + para("第一章：绪论") +
            para(PROSE) + para("2 方法", "Heading1") + para(PROSE) + para("222  卷积神经网络理论基础") + para(PROSE) +
            para("3大学生自助旅游需求实证分析", "", "", bold) + para("3.1研究设计", "Heading2") + para(PROSE) + refs;
        out.push_back({"chapters in their order", fixthesis::package(body), school(),
                       {{"1 完整性要求", "独立行"},
                        {"2 界面要求", "独立行"},
                        {"第一章：绪论", "独立行"},
                        {"222  卷积神经网络理论基础", "独立行"},
                        {"2 方法", "H1"},
                        {"3大学生自助旅游需求实证分析", "H1"}}});
    }
    {
        // A section named in a sentence and a value that opens a sentence: body text.
        const std::string named = "4.1节是基于文本倾向分析系统总体框架设计，主要介绍系统的各个模块。";
        const std::string value = "0.5<AUC<1,说明该分类器的判断优于随机判断，具有一定的预测价值。";
        const std::string body = para("第一章 绪论", "Heading1") + para(PROSE) + para(named) +
                                 para(rx::sub(rx::Regex("<"), "&lt;", value)) + refs;
        out.push_back({"sections named in prose", fixthesis::package(body), school(), {{named, "B"}, {value, "B"}}});
    }
    {
        // Sections in a style based on the chapters' numbered one that states only its own list
        // level: Word numbers them «%1.%2.%3», a level below the style they are based on.
        const std::string styles = fixthesis::styles_xml(
            style("s1", "<w:name w:val=\"一级节标题样式\"/><w:basedOn w:val=\"Normal\"/><w:pPr>" + num_pr(1, 1) +
                            "<w:outlineLvl w:val=\"1\"/></w:pPr>") +
            style("s2", "<w:name w:val=\"二级节标题样式\"/><w:basedOn w:val=\"s1\"/><w:pPr><w:numPr><w:ilvl w:val=\"2\"/></w:numPr>"
                        "<w:outlineLvl w:val=\"2\"/></w:pPr>"));
        const std::string body = para("绪论", "Heading1") + para("研究背景", "s1") + para(PROSE) + para("国内研究", "s2") +
                                 para(PROSE) + refs;
        out.push_back({"a style that states only its list level",
                       fixthesis::package(body, styles,
                                          {{"word/numbering.xml", numbering(list(0, {"第%1章", "%1.%2", "%1.%2.%3"}))}}),
                       school(), {{"研究背景", "H2"}, {"国内研究", "H3"}}});
    }
    {
        // Word field codes shown as lines of a how-to: no body text, whatever words they hold.
        const std::string body = para("第一章 绪论", "Heading1") + para(PROSE) + para("{ SEQ 类别 }") +
                                 para("{ REF 书签名 \\h }") + para(PROSE) + refs;
        out.push_back({"field codes typed as lines", fixthesis::package(body), school(),
                       {{"{ SEQ 类别 }", "程序代码"}, {"{ REF 书签名 \\h }", "程序代码"}}});
    }
    {
        // A heading style the thesis keeps for its figure captions (a list of figures gathers
        // them from it): its lines are captions in their own style, no level-4 headings.
        const std::string styles = fixthesis::styles_xml(
            style("Heading4", "<w:name w:val=\"heading 4\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/>"
                              "<w:outlineLvl w:val=\"3\"/></w:pPr><w:rPr><w:sz w:val=\"21\"/></w:rPr>"));
        const std::string body = para("第一章 绪论", "Heading1") + para(PROSE) + para("图1.1 系统总体框架", "Heading4") +
                                 para(PROSE) + para("图1.2 模块之间的调用关系", "Heading4") + para("Fig 1.2 Calls between the modules", "Heading4") +
                                 para(PROSE) + refs;
        out.push_back({"a heading style kept for captions", fixthesis::package(body, styles), school(),
                       {{"图1.1 系统总体框架", "题注"}, {"图1.2 模块之间的调用关系", "题注"}, {"Fig 1.2 Calls between", "题注"}},
                       {"图1.1 系统总体框架", "图1.2 模块之间的调用关系", "Fig 1.2 Calls between the modules"}});
    }
    {
        // A heading style named «heading 1» under the id «1», as another Word writes it: the
        // school's built-in heading style for the check, whatever its id.
        const std::string styles = fixthesis::styles_xml(
            style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"));
        Json manual = school();
        manual["manual"] = true;
        manual["headingStyles"]["1"]["name"] = "标题 1";
        const std::string body = para("1 绪论", "1") + para(PROSE) + para("2 方法", "1") + para(PROSE) + refs;
        out.push_back({"the built-in heading style under another id", fixthesis::package(body, styles), manual,
                       {{"1 绪论", "H1"}, {"2 方法", "H1"}}});
    }
    return out;
}

}  // namespace

TEST(OneReading, WhatTheCheckNamesTheCorrectionMendsAndTheCopyChecksClean) {
    corpus::TempDir dir{"one_reading"};
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const std::string src = fixture::make_docx(dir / "reading.docx", c.thesis);
        const auto rs = roles(src, c.profile);
        for (const auto& [start, want] : c.expect) EXPECT_EQ(role_of(rs, start), want) << start;
        const Agreement a = agree(dir.path, c.thesis, c.profile);
        EXPECT_FALSE(a.changed.empty());
        for (const std::string& k : a.changed) EXPECT_TRUE(a.flagged.count(k)) << "changed, never flagged: " << k;
        for (const std::string& k : a.flagged) EXPECT_TRUE(a.changed.count(k)) << "flagged, left: " << k;
        EXPECT_EQ(a.after, Strings{});
        for (const std::string& t : c.untouched) {
            EXPECT_FALSE(a.flagged.count(key(t))) << "flagged: " << t;
            EXPECT_FALSE(a.changed.count(key(t))) << "changed: " << t;
        }
    }
}

// A heading in the school's style whose rule the template's heading style does not show: the
// correction writes the level's rule, and the copy meets it.
TEST(OneReading, TheLevelsRuleOverTheSchoolsStyle) {
    corpus::TempDir dir{"one_reading_rule"};
    Json p = school();
    p["headingStyles"]["1"]["xml"] =
        "<w:style xmlns:w=\"" + fixthesis::W_NS +
        "\" w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:rPr><w:sz w:val=\"36\"/></w:rPr></w:style>";
    p["levels"]["1"]["sz"] = 28;
    const std::string body = para("第一章 绪论", "Heading1", "", "<w:sz w:val=\"32\"/>") + para(PROSE) +
                             para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
    const Agreement a = agree(dir.path, fixthesis::package(body), p);
    EXPECT_TRUE(a.flagged.count(key("第一章 绪论")));
    EXPECT_TRUE(a.changed.count(key("第一章 绪论")));
    EXPECT_EQ(a.after, Strings{});
}

// Where the reading finds no chapter it still reads the body, and the report says what it
// could not find rather than calling the rest conforming.
TEST(OneReading, ABodyWithoutChaptersIsReadAndSaidSo) {
    corpus::TempDir dir{"one_reading_sections"};
    const std::string body = para("1.1 研究背景") + para(PROSE, "", "", "<w:sz w:val=\"21\"/>") + para("1.2 研究意义") +
                             para(PROSE, "", "", "<w:sz w:val=\"21\"/>");
    const Agreement a = agree(dir.path, fixthesis::package(body), school());
    EXPECT_FALSE(a.before.chapter_found);
    EXPECT_TRUE(a.flagged.count(key(PROSE)));
    EXPECT_EQ(a.after, Strings{});
    const std::string report = format_checker::render_markdown_report(dir / "thesis.docx", school(), a.before);
    EXPECT_TRUE(text::contains(report, "未识别到章标题")) << report;
    EXPECT_FALSE(text::contains(report, "未列出的维度表示已符合")) << report;

    // Nothing that reads as a body: nothing is claimed of it.
    const std::string cover = para("某某大学本科毕业论文") + para("题目：甲") + para("作者：乙");
    const std::string path = fixture::make_docx(dir / "cover.docx", fixthesis::package(cover));
    const format_checker::CheckResult r = format_checker::detail::diagnose(path, school());
    EXPECT_FALSE(r.body_found);
    const std::string only_cover = format_checker::render_markdown_report(path, school(), r);
    EXPECT_TRUE(text::contains(only_cover, "未识别到正文")) << only_cover;
    EXPECT_FALSE(text::contains(only_cover, "✨ 格式已达标"));
}

// The margins of every section that holds the body: each side off in any of them is named
// once with the values found, and set in all of them; a side Word shows as required in none.
TEST(OneReading, MarginsOfEverySectionOfTheBody) {
    corpus::TempDir dir{"one_reading_margins"};
    auto sect = [](const char* left) {
        return std::string("<w:sectPr><w:pgMar w:top=\"1441\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"") + left +
               "\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";
    };
    const std::string body = "<w:p><w:pPr>" + sect("3000") + "</w:pPr><w:r><w:t>封面</w:t></w:r></w:p>" +
                             para("第一章 绪论", "Heading1") + "<w:p><w:pPr>" + sect("1418") + "</w:pPr><w:r><w:t>" + PROSE +
                             "</w:t></w:r></w:p>" + para("第二章 方法", "Heading1") + para(PROSE);
    const std::string src = fixture::make_docx(dir / "m.docx", fixthesis::package(body));
    Strings margins;
    for (const auto& i : format_checker::detail::diagnose(src, school()).all_issues)
        if (text::starts_with(i.message, "页边距")) margins.push_back(i.message);
    // The cover's 3000 twips are no later page's; a top of 1441 twips Word shows as 2.54 cm.
    EXPECT_EQ(margins, (Strings{"页边距左边应为 3.17cm（模板页面设置），当前约 2.5cm，不符。"}));
    Json p = school();
    headings_fix::fix(src, dir / "m.copy.docx", p);
    for (const auto& i : format_checker::detail::diagnose(dir / "m.copy.docx", school()).all_issues)
        EXPECT_FALSE(text::starts_with(i.message, "页边距")) << i.message;
    const docxutils::DocumentHandle copy = docxutils::load(dir / "m.copy.docx");
    const std::vector<docxutils::PageMargins> m = docxutils::section_margins_list(*copy.root);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0]["left"], "3000");
    EXPECT_EQ(m[1]["left"], "1800");
    EXPECT_EQ(m[2]["left"], "1800");
    EXPECT_EQ(m[1]["top"], "1441");

    // A side off only in a later section of the body is named as well, not the first body
    // section's alone: the check compares every section the correction sets.
    const std::string later = "<w:p><w:pPr>" + sect("3000") + "</w:pPr><w:r><w:t>封面</w:t></w:r></w:p>" +
                              para("第一章 绪论", "Heading1") + "<w:p><w:pPr>" + sect("1800") + "</w:pPr><w:r><w:t>" +
                              PROSE + "</w:t></w:r></w:p>" + para("第二章 方法", "Heading1") + "<w:p><w:pPr>" + sect("1418") +
                              "</w:pPr><w:r><w:t>" + PROSE + "</w:t></w:r></w:p>" + para("参考文献") +
                              para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
    const std::string src2 = fixture::make_docx(dir / "m2.docx", fixthesis::package(later));
    margins.clear();
    for (const auto& i : format_checker::detail::diagnose(src2, school()).all_issues)
        if (text::starts_with(i.message, "页边距")) margins.push_back(i.message);
    EXPECT_EQ(margins, (Strings{"页边距左边应为 3.17cm（模板页面设置），当前约 2.5cm，不符。"}));
    headings_fix::fix(src2, dir / "m2.copy.docx", p);
    for (const auto& i : format_checker::detail::diagnose(dir / "m2.copy.docx", school()).all_issues)
        EXPECT_FALSE(text::starts_with(i.message, "页边距")) << i.message;
    const docxutils::DocumentHandle copy2 = docxutils::load(dir / "m2.copy.docx");
    const std::vector<docxutils::PageMargins> m2 = docxutils::section_margins_list(*copy2.root);
    ASSERT_EQ(m2.size(), 4u);
    EXPECT_EQ(m2[0]["left"], "3000");
    EXPECT_EQ(m2[2]["left"], "1800");
}

// Without a profile the general checks read what a paragraph shows, and the margins of the
// pages that hold the body.
TEST(OneReading, TheGeneralChecksReadWhatShows) {
    corpus::TempDir dir{"one_reading_general"};
    const std::string styles = fixthesis::styles_xml(
        style("Body", "<w:name w:val=\"论文正文\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>"));
    std::string body = "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"10000\" w:right=\"1800\" w:bottom=\"600\" w:left=\"1800\" "
                       "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:pPr><w:r><w:t>封面</w:t></w:r></w:p>" +
                       para("第一章 绪论", "Heading1");
    for (int i = 0; i < 6; ++i) body += para(PROSE, "Body");
    const std::string src = fixture::make_docx(dir / "g.docx", fixthesis::package(body, styles));
    for (const auto& i : format_checker::detail::diagnose(src, Json()).all_issues) {
        EXPECT_FALSE(text::contains(i.message, "未设置首行缩进")) << i.message;
        EXPECT_FALSE(text::contains(i.message, "页边距上下不对称")) << i.message;
    }
}

}  // namespace test_one_reading
