// What the correction and the checker take for a chapter: a list item inside numbered
// chapters is none, the first chapter lies after the front matter, a sentence that opens
// with a chapter label demotes no real chapter, a label the numbering pass wrote out is no
// heading on the next run, and a text box counts once and is no heading. And what a
// template's profile takes for the body and for reference entries: no figure comment, no
// entry number's font.
#include <gtest/gtest.h>

#include "qorv_app/core/reading/reading.hpp"

#include <filesystem>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_recognition {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using fixthesis::para;

namespace {

struct Scratch {
    std::string dir = corpus::temp_dir("recog");
    ~Scratch() { fs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& body, const fixture::Entries& extra = {}) const {
        return fixture::make_docx(dir + "/" + name, fixthesis::package(body, fixthesis::styles_xml(), extra));
    }
};

// The heading records of a run, by their text.
std::vector<std::string> headings(const FixResult& r) {
    std::vector<std::string> out;
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list)
            if (c.kind == "heading") out.push_back(c.text);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The text of the first chapter the set-up finds.
std::string first_chapter(const std::string& src) {
    FixRun run;
    run.src = src;
    fix_setup(run);
    const std::optional<std::int64_t> first_chap = run.landmarks().first_chap;
    return first_chap ? stripped_text(*run.paras_list[static_cast<std::size_t>(*first_chap)]) : "<none>";
}

}  // namespace

TEST(FixRecognition, AListItemInsideNumberedChaptersIsNoChapter) {
    const std::string items = para("1、数据采集") + para("采集的过程如下。") + para("2、数据清洗") + para("清洗的过程如下。") +
                              para("一、总体要求") + para("要求如下。");
    const struct {
        const char* what;
        std::string chapters;  // opens the body
    } cases[] = {
        {"chapters labelled 第N章", para("第一章 绪论") + para("1.1 研究背景")},
        {"chapters numbered N with N.N sections", para("1  绪论") + para("1.1 研究背景")},
        {"chapters in a heading style whose number Word makes", para("绪论", "Heading1") + para("研究背景", "Heading2")},
    };
    Scratch s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = s.write("a.docx", c.chapters + para("研究背景如下。") + items + para("参考文献") +
                                                      para("[1] 张三. 书名[M]. 2020."));
        Json profile;
        const FixResult r = fix(src, s.dir + "/out.docx", profile, false);
        const auto h = headings(r);
        for (const char* item : {"1、数据采集", "2、数据清洗", "一、总体要求"}) EXPECT_FALSE(has(h, item)) << item;
        // The items keep the style they had: none.
        auto out = docxutils::load(s.dir + "/out.docx");
        for (xml::Element* p : out.root->iter(wn::p))
            if (text::starts_with(stripped_text(*p), "1、")) { EXPECT_EQ(detail::cur_style_id(*p), std::nullopt); }
    }
    // A thesis whose only heading pattern is «一、» or «1、» keeps them as its chapters.
    for (const std::string& only : {para("一、绪论") + para("正文。") + para("二、方法") + para("正文。"),
                                    para("1、绪论") + para("正文。") + para("2、方法") + para("正文。")}) {
        const std::string src = s.write("b.docx", only);
        Json profile;
        const auto h = headings(fix(src, s.dir + "/out.docx", profile, false));
        EXPECT_EQ(h.size(), 2u) << text::join(h, "|");
    }
}

TEST(FixRecognition, TheFirstChapterIsInTheBody) {
    // A task book's numbered lines stand before the abstract and the contents.
    const std::string task = para("毕业设计（论文）任务书") + para("4、本设计（论文）各部分内容及时间分配") + para("5、主要参考资料");
    const std::string abstract = para("摘要") + para("本文研究了一种方法。") + para("Abstract") + para("This thesis studies.");
    Scratch s;
    const struct {
        const char* what;
        std::string body;
        const char* want;
    } cases[] = {
        {"after the contents", task + abstract + para("目录") + para("第一章 绪论 1", "TOC1") + para("第一章 绪论") + para("正文。"),
         "第一章 绪论"},
        {"after a typed contents", task + para("目录") + para("1 绪论 1") + para("2 方法 5") + para("1 绪论") + para("正文。"),
         "1 绪论"},
        {"after the abstract", task + abstract + para("1 绪论") + para("正文。"), "1 绪论"},
        // A body heading «目录» is no table of contents.
        {"a heading named 目录", para("第一章 绪论") + para("正文。") + para("目录") + para("目录的生成方法如下。"), "第一章 绪论"},
        // The body ends at the reference list: a numbered appendix line is no first chapter
        // where a styled chapter stands before the list.
        {"a numbered line after the list",
         para("目录") + para("绪论 1", "TOC1") + para("绪论", "Heading1") + para("正文。") + para("参考文献") +
             para("[1] 张三. 书名[M]. 2020.") + para("附录") + para("1. 程序关键代码："),
         "绪论"},
        // Nothing after the front matter: the search starts again from the top.
        {"nothing after the front matter", para("1、绪论") + para("摘要") + para("本文研究了一种方法。"), "1、绪论"},
        // Forms bound between the contents and the thesis, their titles in the chapter style
        // and their sections numbered as chapters are: the body begins at the first chapter
        // the contents list.
        {"forms after the contents",
         para("目录") + para("长江大学毕业设计(论文)任务书3", "TOC1") + para("毕业设计开题报告5", "TOC1") +
             para("1 前言15", "TOC1") + para("2 方法17", "TOC1") + para("长江大学毕业设计(论文)任务书", "Heading1") +
             para("1．毕业论文(设计)的内容") + para("毕业设计开题报告", "Heading1") + para("1　选题的依据") +
             para("本题目来源于教师的生产实践项目。") + para("1 前言") + para("正文。") + para("2 方法") + para("正文。"),
         "1 前言"},
    };
    for (const auto& c : cases) {
        const std::string src = s.write("a.docx", c.body);
        EXPECT_EQ(first_chapter(src), c.want) << c.what;
        // The check reads the body from the same place: the one reading of the thesis.
        const docxutils::DocumentHandle doc = docxutils::load(src);
        const docxutils::StyleTable styles = docxutils::load_styles(src);
        const reading::ThesisReading rd = reading::read_thesis(*doc.root, {&styles, nullptr, nullptr});
        ASSERT_TRUE(rd.first_chap.has_value()) << c.what;
        EXPECT_EQ(text::strip(rd.paras[*rd.first_chap].text), c.want) << c.what;
    }
}

TEST(FixRecognition, ASentenceOpeningWithAChapterLabelDemotesNoChapter) {
    // The chapter outline written as prose stands two paragraphs from the real chapter title.
    Scratch s;
    const std::string src =
        s.write("a.docx", para("第1章 绪论") + para("本文共六章。") + para("正文。") + para("正文。") + para("正文。") +
                              para("第2章 研究方法") + para("本章介绍研究方法。") +
                              para("第6章 结论。本章总结全文的主要工作并对今后的研究方向进行了展望。") + para("正文。"));
    Json profile;
    const auto h = headings(fix(src, s.dir + "/out.docx", profile, false));
    EXPECT_TRUE(has(h, "第2章 研究方法")) << text::join(h, "|");
    EXPECT_FALSE(has(h, "第6章 结论。本章总结全文的主要工作并对今后的研究方向进行了展望。"));
}

namespace {

// One decimal list «%1、» and one Chinese-counting list «%1、», no suffix.
std::string numbering_part() {
    auto abs = [](int id, const char* fmt) {
        return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) +
               "\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
               "\"/><w:suff w:val=\"nothing\"/><w:lvlText w:val=\"%1、\"/></w:lvl></w:abstractNum>";
    };
    auto num = [](int id) {
        return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" + std::to_string(id) + "\"/></w:num>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS + "\">" +
           abs(1, "decimal") + abs(2, "chineseCounting") + num(1) + num(2) + "</w:numbering>";
}

}  // namespace

TEST(FixRecognition, ALabelWrittenOutIsNoHeadingOnTheNextRun) {
    const struct {
        const char* what;
        std::string chapter;
    } cases[] = {
        {"typed chapter labels", para("第一章 绪论")},
        {"chapters Word numbers", para("绪论", "Heading1")},
    };
    Scratch s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = c.chapter + para("正文。");
        for (const char* item : {"数据采集", "数据清洗", "特征提取"}) body += fixthesis::numbered(item, 1);
        for (int k = 0; k < 10; ++k) body += fixthesis::numbered("要点", 2);
        const std::string src = s.write("a.docx", body + para("参考文献") + para("[1] 张三. 书名[M]. 2020."),
                                        {{"word/numbering.xml", numbering_part()}});
        Json p1, p2;
        const FixResult first = fix(src, s.dir + "/c1.docx", p1);
        std::size_t written = 0;
        for (const auto& r : first.applied) written += r.kind == "numbering";
        EXPECT_EQ(written, 13u);
        const FixResult second = fix(s.dir + "/c1.docx", s.dir + "/c2.docx", p2);
        for (const auto* list : {&second.applied, &second.low_conf})
            for (const auto& r : *list) EXPECT_TRUE(is_hint_kind(r.kind)) << r.kind << " " << r.text;
        auto out = docxutils::load(s.dir + "/c2.docx");
        std::size_t tenth = 0;
        for (xml::Element* p : out.root->iter(wn::p)) tenth += stripped_text(*p) == "十、要点";
        EXPECT_EQ(tenth, 1u);
    }
}

// ---- The checker ------------------------------------------------------------------------------

TEST(CheckRecognition, ATextBoxCountsOnceAndIsNoHeading) {
    // A text box as Word writes it: the drawing and its fallback picture, each with the box's
    // paragraph.
    const std::string box = para("1. 数据采集", "", "", "<w:rFonts w:eastAsia=\"楷体\"/>");
    const std::string anchored =
        "<w:p><w:r><mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"wps\"><w:drawing><w:txbxContent>" +
        box + "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" + box +
        "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>";
    Scratch s;
    const std::string src = s.write("a.docx", para("第一章 绪论", "Heading1") + para("正文。") + anchored + para("正文。"));
    const Json profile = js::parse(R"({"levels": {"1": {"zh_font": "黑体"}}})");
    const format_checker::CheckResult r = format_checker::detail::diagnose(src, profile);
    for (const auto& i : r.all_issues) EXPECT_FALSE(text::contains(i.message, "数据采集")) << i.message;
    EXPECT_EQ(r.st.heading_custom, 0);
    EXPECT_EQ(r.st.font_c.get("楷体"), 1);
}

TEST(CheckRecognition, AListItemInsideNumberedChaptersIsCheckedAsBody) {
    Scratch s;
    const std::string src = s.write("a.docx", para("1  绪论") + para("1.1 研究背景") +
                                                  para("1、设计方法", "", "", "<w:rFonts w:eastAsia=\"楷体\"/>") + para("正文。"));
    const Json profile = js::parse(R"({"levels": {"1": {"zh_font": "黑体"}, "body": {"zh_font": "宋体"}}})");
    const format_checker::CheckResult r = format_checker::detail::diagnose(src, profile);
    bool as_body = false;
    for (const auto& i : r.all_issues) {
        EXPECT_FALSE(text::contains(i.message, "一级标题「1、设计方法")) << i.message;
        as_body = as_body || text::contains(i.message, "正文「1、设计方法");
    }
    EXPECT_TRUE(as_body);
    EXPECT_EQ(r.st.heading_custom, 2);  // «1  绪论» and «1.1 研究背景»
}

TEST(CheckRecognition, TheFirstChapterIsInTheBody) {
    // A task book's numbered line before the abstract is no chapter the template checks judge.
    Scratch s;
    const std::string song = "<w:rFonts w:eastAsia=\"宋体\"/>";
    const std::string src =
        s.write("a.docx", para("任务书") + para("4、本设计各部分内容及时间分配", "", "", song) + para("摘要") +
                              para("本文研究了一种方法。") + para("一、绪论", "", "", song) + para("正文。"));
    const Json profile = js::parse(R"({"levels": {"1": {"zh_font": "黑体"}}})");
    bool chapter_checked = false;
    for (const auto& i : format_checker::detail::diagnose(src, profile).all_issues) {
        EXPECT_FALSE(text::contains(i.message, "本设计")) << i.message;
        chapter_checked = chapter_checked || text::contains(i.message, "一级标题「一、绪论");
    }
    EXPECT_TRUE(chapter_checked);
}

// ---- The profile ------------------------------------------------------------------------------

TEST(ProfileRecognition, NoCorpusTemplateCentresTheBodyOrSetsItsEntriesInAHeadingFont) {
    // One template's figure comment names 正文 («…与正文中一致») and asks for centring; its
    // entries' numbers are set in 黑体 while their words are not.
    const std::vector<std::string> templates = corpus::templates();
    ASSERT_FALSE(templates.empty());
    for (const std::string& tpl : templates) {
        SCOPED_TRACE(tpl);
        const Json p = format_profile::extract(tpl);
        const Json* body = js::get(p["levels"], "body");
        if (body && body->is_object()) { EXPECT_NE(js::text_at(*body, "align"), std::optional<std::string>("center")); }
        const Json* entries = js::get(p["levels"], "reference");
        if (entries && entries->is_object()) { EXPECT_NE(js::text_at(*entries, "zh_font"), std::optional<std::string>("黑体")); }
    }
}
}  // namespace test_recognition
