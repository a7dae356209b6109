// The correction end to end on small theses: landmarks, headings and body text, the user's
// files never overwritten, the one end of the reference list, specs without format keys,
// missing heading styles, numbering labels kept as text, text boxes and footnote
// separators left alone, a second correction that changes nothing, and the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_driver {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using changetest::change_count;
using changetest::find_rec;
using fixthesis::para;

namespace {

std::string read_part(const std::string& path, const std::string& name) {
    zipio::Archive z(path);
    return z.read(name).value_or("");
}

using testfile::slurp;

struct Dir {
    std::string path = corpus::temp_dir("fixdrv");
    bool keep = getenv("KEEP_FIX_TMP") != nullptr;
    ~Dir() {
        if (!keep) fs::remove_all(path);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string make(const Dir& d, const std::string& name, const fixture::Entries& e) {
    return fixture::make_docx(d / name, e);
}

Json template_profile() {
    const std::string def1 = "<w:style xmlns:w=\"" + fixthesis::W_NS +
                             "\" w:type=\"paragraph\" w:styleId=\"TH1\"><w:name w:val=\"论文一级标题\"/>"
                             "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
                             "<w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>";
    const std::string def2 = "<w:style xmlns:w=\"" + fixthesis::W_NS +
                             "\" w:type=\"paragraph\" w:styleId=\"TH2\"><w:name w:val=\"论文二级标题\"/>"
                             "<w:qFormat/><w:uiPriority w:val=\"0\"/><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/></w:rPr></w:style>";
    Json p = Json::object();
    p["source"] = "school_template.docx";
    p["headingStyles"] = {{"1", {{"styleId", "TH1"}, {"name", "论文一级标题"}, {"level", 1}, {"xml", def1},
                                 {"outline_level", 1}}},
                          {"2", {{"styleId", "TH2"}, {"name", "论文二级标题"}, {"level", 2}, {"xml", def2}}}};
    p["levels"] = {{"body", {{"zh_font", "宋体"}, {"sz", 24}, {"size", "小四"}, {"indent_chars", 2},
                             {"indent_type", "first"}, {"line_rule", "exact"}, {"line_val", 400}}},
                   {"table", {{"zh_font", "黑体"}, {"sz", 21}, {"size", "五号"}, {"align", "center"}}},
                   {"reference_heading", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}}},
                   {"reference", {{"zh_font", "宋体"}, {"sz", 21}, {"hanging_chars", 2}}}};
    return p;
}

// The run properties of the first run of the paragraph whose text is `text`; nullptr when
// there is no such paragraph or its run has none.
const xml::Element* first_run_props(const xml::Element& root, const std::string& text) {
    for (const xml::Element* p : root.iter(wn::p))
        if (p->itertext_of(wn::t) == text) {
            const xml::Element* r = p->find(wn::r);
            return r ? r->find(wn::rPr) : nullptr;
        }
    return nullptr;
}

}  // namespace

// ---- Set-up -----------------------------------------------------------------------------

TEST(FixSetup, LandmarksSkipContentsAndTextBoxes) {
    Dir d;
    std::string body = para("目录") + para("第一章 绪论 1", "TOC1") + para("第一章绪论5", "TOC1") +
                       fixthesis::textbox(para("1. 数据采集")) + para("第一章 绪论") + para("正文内容。") +
                       para("参考文献") + para("[1] 某文献.");
    std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile;
    FixRun run;
    run.src = src;
    run.profile = &profile;
    fix_setup(run);
    const Landmarks lm = run.landmarks();
    ASSERT_TRUE(lm.first_chap.has_value());
    EXPECT_EQ(stripped_text(*run.paras_list[*lm.first_chap]), "第一章 绪论");
    ASSERT_TRUE(lm.ref_start.has_value());
    EXPECT_EQ(stripped_text(*run.paras_list[*lm.ref_start]), "参考文献");
    EXPECT_EQ(run.txbx_ps.size(), 1u);
    EXPECT_EQ(run.tmpl_name, "通用 Heading 样式");
    EXPECT_FALSE(run.template_exact);
}

TEST(FixPrepass, ParagraphsTheImagePassDropsLeaveTheRun) {
    // A damaged floating picture whose wrapping element holds a paragraph: making the picture
    // inline drops that paragraph, so the run's list and its landmarks count without it.
    const std::string graphic =
        "<a:graphic xmlns:a=\"" QORV_A_URI "\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/"
        "picture\"><pic:pic xmlns:pic=\"" QORV_PIC_URI "\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"p.png\"/><pic:cNvPicPr/>"
        "</pic:nvPicPr><pic:blipFill/><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"100\" cy=\"100\"/></a:xfrm>"
        "</pic:spPr></pic:pic></a:graphicData></a:graphic>";
    const std::string damaged =
        "<w:p><w:r><w:drawing><wp:anchor xmlns:wp=\"" QORV_WP_URI "\" distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
        "simplePos=\"0\" relativeHeight=\"2\" behindDoc=\"0\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
        "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"column\"><wp:posOffset>0</wp:posOffset>"
        "</wp:positionH><wp:positionV relativeFrom=\"paragraph\"><wp:posOffset>0</wp:posOffset></wp:positionV>"
        "<wp:extent cx=\"100\" cy=\"100\"/><wp:wrapNone>" + para("被丢弃的段落") + para("又一段") +
        "</wp:wrapNone><wp:docPr id=\"7\" name=\"图片 7\"/>" + graphic + "</wp:anchor></w:drawing></w:r></w:p>";
    Dir d;
    const std::string body = para("封面") + para("第一章 绪论") + damaged + para("正文内容。") + para("第二章 方法") +
                             para("第二章 结论") + para("参考文献") + para("[1] 某文献.");
    Json profile;
    FixRun run;
    run.src = make(d, "a.docx", fixthesis::package(body));
    run.profile = &profile;
    fix_setup(run);
    ASSERT_EQ(run.paras_list.size(), 10u);
    fix_prepass(run);
    EXPECT_EQ(run.paras_list, run.doc.root->iter(wn::p));
    const Landmarks lm = run.landmarks();
    ASSERT_TRUE(lm.first_chap && lm.ref_start);
    EXPECT_EQ(stripped_text(*run.paras_list[*lm.first_chap]), "第一章 绪论");
    EXPECT_EQ(stripped_text(*run.paras_list[*lm.ref_start]), "参考文献");
    // The chapter cluster after the picture keeps its place in the list.
    ASSERT_FALSE(run.demote_chapter.empty());
    for (std::size_t i : run.demote_chapter) EXPECT_TRUE(text::starts_with(stripped_text(*run.paras_list[i]), "第二章"));
}

TEST(FixSetup, TemplateModeMapsLevelsAndPreparesDefinitions) {
    Dir d;
    std::string src = make(d, "a.docx", fixthesis::package(para("第一章 绪论")));
    Json profile = template_profile();
    FixRun run;
    run.src = src;
    run.profile = &profile;
    fix_setup(run);
    EXPECT_TRUE(run.template_exact);
    EXPECT_EQ(run.style_for.at(1), "TH1");
    EXPECT_EQ(run.style_for.at(3), "Heading3");
    EXPECT_EQ(run.disp.at(3).second, "标题3");
    EXPECT_EQ(run.tmpl_name, "school_template.docx");
    ASSERT_TRUE(run.need_defs.has("TH1"));
    EXPECT_NE(run.need_defs.get("TH1")->find("outlineLvl"), std::string::npos);
    EXPECT_EQ(run.need_defs.get("TH2")->find("outlineLvl"), std::string::npos);
    // Children put in the schema's order (a template written with qFormat first).
    const std::string& th2 = *run.need_defs.get("TH2");
    EXPECT_LT(th2.find("uiPriority"), th2.find("qFormat")) << th2;
}

// ---- Headings and body ----------------------------------------------------------------------

TEST(FixHeadings, GenericModeStylesHeadingsAndBodyButNotTablesOrTextBoxes) {
    Dir d;
    std::string body = fixthesis::small_thesis_body() + fixthesis::textbox(para("1. 数据采集"));
    std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile;
    FixResult r = fix(src, d / "out.docx", profile);
    const ChangeRecord* h1 = find_rec(r, "heading", "第一章 绪论");
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->new_, "Heading1");
    EXPECT_EQ(h1->new_name, "标题1");
    EXPECT_EQ(h1->level, 1);
    ASSERT_NE(find_rec(r, "heading", "2.1 总体设计"), nullptr);
    EXPECT_NE(find_rec(r, "body", "随着技术的发展"), nullptr);
    EXPECT_EQ(find_rec(r, "heading", "1. 数据采集"), nullptr);
    EXPECT_EQ(find_rec(r, "body", "0.56"), nullptr);
    EXPECT_GE(r.skipped_residue, 2);  // the two contents lines
    // The text box keeps its paragraph as it was.
    std::string doc = read_part(d / "out.docx", "word/document.xml");
    EXPECT_NE(doc.find("<w:txbxContent><w:p><w:r><w:t xml:space=\"preserve\">1. 数据采集</w:t>"), std::string::npos)
        << doc;
    // Punctuation in prose became full-width: in the body and in the abstract before it.
    EXPECT_NE(doc.find("随着技术的发展，相关研究日益增多，"), std::string::npos);
    EXPECT_NE(doc.find("本文研究了一种方法，并"), std::string::npos);
    EXPECT_NE(find_rec(r, "punctuation", "随着"), nullptr);
}

TEST(FixHeadings, MissingHeadingStyleGetsAMinimalDefinition) {
    Dir d;
    std::string src = make(d, "a.docx",
                           fixthesis::package(para("第一章 绪论") + para("正文。") + para("1.1 背景") + para("正文。"),
                                              fixthesis::styles_xml("", false)));
    Json profile;
    FixResult r = fix(src, d / "out.docx", profile);
    EXPECT_EQ(r.style_info.used_styles, (std::vector<std::string>{"Heading1", "Heading2"}));
    EXPECT_TRUE(r.style_info.has_outline);
    std::string styles = read_part(d / "out.docx", "word/styles.xml");
    EXPECT_NE(styles.find("w:styleId=\"Heading1\""), std::string::npos);
    EXPECT_NE(styles.find("<w:name w:val=\"heading 1\" /><w:basedOn w:val=\"Normal\" />"), std::string::npos) << styles;
    EXPECT_NE(styles.find("<w:outlineLvl w:val=\"1\" />"), std::string::npos);
    // The thesis that sets its headings in styles of its own gets none.
    std::string src2 = make(d, "b.docx", fixthesis::package(para("第一章 绪论", "Heading1") + para("正文。")));
    FixResult r2 = fix(src2, d / "out2.docx", profile);
    EXPECT_TRUE(r2.style_info.used_styles.empty());
}

TEST(FixHeadings, TemplateModeUsesTheTemplateStyles) {
    Dir d;
    std::string src = make(d, "a.docx", fixthesis::package(fixthesis::small_thesis_body()));
    Json profile = template_profile();
    FixResult r = fix(src, d / "out.docx", profile);
    const ChangeRecord* h1 = find_rec(r, "heading", "第一章 绪论");
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1->new_, "TH1");
    EXPECT_EQ(h1->new_name, "论文一级标题");
    EXPECT_TRUE(r.style_info.template_exact);
    EXPECT_EQ(r.style_info.used_styles, (std::vector<std::string>{"TH1", "TH2"}));
    EXPECT_TRUE(r.style_info.has_outline);
    EXPECT_NE(find_rec(r, "table_caption", "表1-1"), nullptr);
    EXPECT_NE(find_rec(r, "reference_heading", "参考文献"), nullptr);
    EXPECT_NE(find_rec(r, "reference", "[1]"), nullptr);
    EXPECT_NE(read_part(d / "out.docx", "word/styles.xml").find("w:styleId=\"TH1\""), std::string::npos);
}

// ---- Reference list -----------------------------------------------------------------------------

TEST(FixReferences, OneEndForFormattingAndCleanUp) {
    Dir d;
    const std::string hang = "<w:ind w:left=\"420\" w:hanging=\"420\"/>";
    std::string body = para("第一章 绪论") + para("正文。") + para("参考文献") +
                       para("[1] 王五. 关于声明与附录的研究[J]. 学报, 2020.", "", hang) +
                       para("[2] 赵六. 攻读学位的方法[M]. 北京: 出版社, 2019.", "", hang) +
                       para("原创性声明") + para("本人郑重声明：所呈交的论文是本人独立完成的。", "", hang);
    std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile = template_profile();
    FixResult r = fix(src, d / "out.docx", profile);
    // Both entries are formatted and keep their hanging indent; the page after the list is
    // neither formatted as an entry nor left with a hanging indent.
    int formatted = 0, cleaned = 0;
    for (const auto& c : r.applied)
        if (c.kind == "reference") (c.old == "悬挂缩进（v1.3.4遗留）" ? cleaned : formatted)++;
    EXPECT_EQ(formatted, 2);
    EXPECT_EQ(cleaned, 1);
    EXPECT_NE(find_rec(r, "reference", "本人郑重声明"), nullptr);
    EXPECT_EQ(find_rec(r, "reference", "原创性声明"), nullptr);
    std::string doc = read_part(d / "out.docx", "word/document.xml");
    EXPECT_NE(doc.find("w:hanging"), std::string::npos);
}

TEST(FixReferences, TheHeadingsUnderTheTitleOfAnEmptyListAreNoEntries) {
    // The list holds nothing; the appendix of foreign material follows its title at once.
    Dir d;
    const std::string body = para("第一章 绪论") + para("正文。") + para("参考文献", "Heading1") + para("外文资料", "Heading1") +
                             para("外文文献1和译文", "Heading2") +
                             para("A product network analysis for extending the market basket analysis.");
    const std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile = template_profile();
    const FixResult r = fix(src, d / "out.docx", profile);
    for (const auto& c : r.applied) EXPECT_NE(c.kind, "reference") << c.text;
}

TEST(FixReferences, AfterTheListOnlyRunningTextLosesAHangingIndent) {
    // After the list: an appendix of code lines that Word numbers, a list of the author's
    // papers typed «[1] …», an item typed «1.», each hanging its number; and a paragraph of
    // running text with a hanging indent left over.
    Dir d;
    const std::string hang = "<w:ind w:left=\"420\" w:hanging=\"420\"/>";
    const std::string numbered = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>";
    struct Case {
        const char* what;
        std::string paragraph;
        bool keeps;  // it keeps its indentation
    };
    const std::vector<Case> cases = {
        {"a code line Word numbers", para("x = tf.placeholder(tf.float32, [None, 400])", "", numbered + hang), true},
        {"an entry of the author's papers", para("[1] 本人. 论文题名[J]. 学报, 2021, 3(1): 1-9.", "", hang), true},
        {"an item typed with its number", para("1. 完成了系统的设计与实现", "", hang), true},
        {"running text", para("本人郑重声明：所呈交的论文是本人独立完成的。", "", hang), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string body = para("第一章 绪论") + para("正文。") + para("参考文献") +
                                 para("[1] 王五. 研究[J]. 学报, 2020, 1(2): 3-4.", "", hang) + para("附录") + c.paragraph;
        const std::string src = make(d, "a.docx", fixthesis::package(body));
        Json profile = template_profile();
        FixResult r = fix(src, d / "out.docx", profile);
        int cleaned = 0;
        for (const auto& rec : r.applied)
            if (rec.kind == "reference" && rec.old == "悬挂缩进（v1.3.4遗留）") ++cleaned;
        EXPECT_EQ(cleaned, c.keeps ? 0 : 1);
        const docxutils::DocumentHandle out = docxutils::load(d / "out.docx");
        const xml::Element* last = out.root->iter(wn::p).back();
        const xml::Element* ppr = last->find(wn::pPr);
        const xml::Element* ind = ppr ? ppr->find(wn::ind) : nullptr;
        EXPECT_EQ(ind != nullptr && ind->has(wn::hanging), c.keeps) << xml::serialize(*last);
    }
}

TEST(FixReferences, ASpecWithoutFormatKeysRequiresNothing) {
    Dir d;
    std::string body = para("第一章 绪论") + para("正文。") + para("参考文献") + para("[1] 王五. 研究[J]. 学报, 2020.");
    std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile = template_profile();
    profile["levels"]["reference"] = {{"style", "gb7714"}, {"format", "sequential"}};
    profile["levels"].erase("reference_heading");
    FixResult r = fix(src, d / "out.docx", profile);
    EXPECT_EQ(find_rec(r, "reference", "[1]"), nullptr);
}

// ---- Numbering -----------------------------------------------------------------------------------

namespace {

std::string numbering_xml() {
    auto lvl = [](int il, const char* fmt, const char* text, int start = 1, const char* suff = nullptr) {
        return "<w:lvl w:ilvl=\"" + std::to_string(il) + "\"><w:start w:val=\"" + std::to_string(start) +
               "\"/><w:numFmt w:val=\"" + fmt + "\"/>" +
               (suff ? std::string("<w:suff w:val=\"") + suff + "\"/>" : std::string()) + "<w:lvlText w:val=\"" +
               text + "\"/></w:lvl>";
    };
    auto abs = [](int id, const std::string& lvls) {
        return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">" + lvls + "</w:abstractNum>";
    };
    auto num = [](int id, int a, const std::string& extra = "") {
        return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" + std::to_string(a) +
               "\"/>" + extra + "</w:num>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
           "\">" + abs(1, lvl(0, "decimal", "%1、", 1, "nothing")) + abs(2, lvl(0, "decimal", "(%1)", 1, "space")) +
           abs(3, lvl(0, "chineseCounting", "%1、", 1, "nothing")) +
           abs(4, lvl(0, "upperLetter", "%1.", 1, "nothing") + lvl(1, "lowerRoman", "%1.%2", 1, "nothing")) +
           abs(5, lvl(0, "decimalEnclosedCircle", "%1", 1, "nothing")) + abs(6, lvl(0, "bullet", "\xEF\x82\xB7")) +
           abs(7, lvl(0, "decimal", "图4-%1", 1, "nothing")) + abs(8, lvl(0, "decimal", "[%1]", 1, "space")) +
           num(1, 1) + num(2, 2) + num(3, 3, "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"2\"/></w:lvlOverride>") +
           num(4, 4) + num(5, 5) + num(6, 6) + num(7, 7) + num(8, 8) + "</w:numbering>";
}

}  // namespace

TEST(FixNumbering, LabelsBecomeTextAndUncertainOnesStay) {
    Dir d;
    using fixthesis::numbered;
    std::string body = para("第一章 绪论") + numbered("甲项", 1) + numbered("乙项", 1) + numbered("丙项", 2) +
                       numbered("丁项", 3) + numbered("戊项", 4) + numbered("己项", 4, 1) + numbered("庚项", 4, 1) +
                       numbered("辛项", 5) + numbered("壬项", 6) + numbered("图题", 7, 0, "Caption") +
                       para("癸项", "", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"0\"/></w:numPr>") +
                       para("参考文献") + numbered("[1] 文献", 8);
    fixture::Entries extra = {{"word/numbering.xml", numbering_xml()}};
    std::string src = make(d, "a.docx", fixthesis::package(body, fixthesis::styles_xml(), extra));
    Json profile;
    FixResult r = fix(src, d / "out.docx", profile, false);
    std::string doc = read_part(d / "out.docx", "word/document.xml");
    auto out = docxutils::load(d / "out.docx");
    auto text_ending = [&](const std::string& tail) {
        for (xml::Element* p : out.root->iter(wn::p)) {
            std::string t = detail::text_of(*p);
            if (text::ends_with(t, tail)) return t;
        }
        return std::string("<none>");
    };
    struct Case {
        const char* label;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{"1、", "甲项"},
                                           {"2、", "乙项"},
                                           {"(1) ", "丙项"},
                                           {"二、", "丁项"},
                                           {"A.", "戊项"},
                                           {"A.i", "己项"},
                                           {"A.ii", "庚项"},
                                           {"①", "辛项"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_ending(c.text), std::string(c.label) + c.text);
        EXPECT_NE(find_rec(r, "numbering", c.text), nullptr);
    }
    // A bullet in a symbol font keeps its numbering and gets a hint; a caption style, a
    // paragraph that switches numbering off and an entry after the list title stay as they are.
    EXPECT_NE(find_rec(r, "numbering_note", "壬项"), nullptr);
    for (const char* t : {"壬项", "图题", "癸项", "[1] 文献"}) EXPECT_EQ(find_rec(r, "numbering", t), nullptr) << t;
    // Three numPr remain: the bullet, the caption, numId 0, the entry.
    std::size_t n = 0;
    for (std::size_t at = doc.find("<w:numPr>"); at != std::string::npos; at = doc.find("<w:numPr>", at + 1)) ++n;
    EXPECT_EQ(n, 4u);
}

TEST(FixNumbering, WhatTheFirstCorrectionLeavesTheSecondReadsAsDone) {
    Dir d;
    const std::string numbering =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
        "\"><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"lowerLetter\"/>"
        "<w:lvlText w:val=\"%1)\"/><w:pPr><w:ind w:left=\"780\" w:hanging=\"360\"/></w:pPr></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num>"
        "</w:numbering>";
    auto numpr = [](int id) { return "<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(id) + "\"/></w:numPr></w:pPr>"; };
    // List items whose words stand in a tracked insertion, labelled «a)» with a hanging indent,
    // and a minor heading Word numbers, set in 黑体.
    auto inserted = [&](const char* t) {
        return "<w:p>" + numpr(1) + "<w:ins w:id=\"1\" w:author=\"A\" w:date=\"2015-06-09T20:13:00Z\"><w:r><w:rPr>"
               "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr><w:t>" + std::string(t) + "</w:t></w:r></w:ins></w:p>";
    };
    const std::string minor = "<w:p>" + numpr(2) + "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>研究背景及意义</w:t></w:r></w:p>";
    const std::string body = para("第一章 绪论") + para("本章介绍研究的背景。") + inserted("压缩网页文件，减小请求数据。") +
                             inserted("合并网页文件，减少请求数量。") + minor + para("本文对此进行了探讨。");
    const std::string src =
        make(d, "a.docx", fixthesis::package(body, fixthesis::styles_xml(), {{"word/numbering.xml", numbering}}));
    Json p1;
    const FixResult r1 = fix(src, d / "b.docx", p1);
    EXPECT_NE(find_rec(r1, "numbering", "压缩网页文件"), nullptr);
    // The minor heading keeps its Word numbering: written out, «1.» would read as body text.
    EXPECT_EQ(find_rec(r1, "numbering", "研究背景及意义"), nullptr);
    auto out = docxutils::load(d / "b.docx");
    for (const xml::Element* p : out.root->iter(wn::p)) {
        const std::string t = detail::text_of(*p);
        if (text::ends_with(t, "压缩网页文件，减小请求数据。")) {
            EXPECT_EQ(t, "a)压缩网页文件，减小请求数据。");
            // The label stands in the look of the words, also where they are a tracked insertion.
            const xml::Element* label = p->find(wn::r);
            ASSERT_NE(label, nullptr);
            EXPECT_NE(label->find(wn::rPr), nullptr);
        }
    }
    Json p2;
    const FixResult r2 = fix(d / "b.docx", d / "c.docx", p2);
    EXPECT_EQ(change_count(r2), 0u);
    for (const auto* list : {&r2.applied, &r2.low_conf})
        for (const auto& c : *list) EXPECT_TRUE(is_check_hint(c.kind)) << c.kind << " " << c.text << " " << c.old;
}

namespace {

// Each paragraph's text as a reader sees it, the label Word shows on the fixture's lists before
// it: numId 2 «(n) », numId 4 «A.» and «A.i», counted as Word counts them, over every paragraph
// that still carries the list.
std::vector<std::string> shown_lines(const std::string& path) {
    const docxutils::DocumentHandle h = docxutils::load(path);
    std::map<std::string, std::map<int, int>> count;
    std::vector<std::string> out;
    for (const xml::Element* p : h.root->iter(wn::p)) {
        std::string label;
        const xml::Element* ppr = p->find(wn::pPr);
        if (const auto np = docxutils::numpr_of(ppr); np && np->num_id && (*np->num_id == "2" || *np->num_id == "4")) {
            const int lv = np->ilvl.value_or(0);
            auto& c = count[*np->num_id];
            ++c[lv];
            for (auto it = c.upper_bound(lv); it != c.end();) it = c.erase(it);
            static const char* const roman[] = {"", "i", "ii", "iii", "iv", "v"};
            if (*np->num_id == "2") label = "(" + std::to_string(c[0]) + ") ";
            else label = std::string(1, static_cast<char>('A' + c[0] - 1)) + "." + (lv == 1 ? roman[c[1]] : "");
        }
        const std::string t = detail::text_of(*p);
        if (!t.empty()) out.push_back(label + t);
    }
    return out;
}

}  // namespace

TEST(FixNumbering, AnItemWrittenOutLeavesTheLabelsWordShowsAfterItAsTheyWere) {
    // A list whose first items are running text and whose later ones the correction leaves to
    // Word: written out, the first would drop out of Word's count and every later label would
    // move down by one («(2) 学委表» → «(1) 学委表»).
    using fixthesis::numbered;
    const std::string heading_item =
        para("学委表", "Heading3", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"2\"/></w:numPr>");
    struct Case {
        const char* what;
        std::string list;
        std::vector<const char*> written;  // the items whose labels become text
        std::vector<const char*> kept;     // the items that keep Word's numbering with a hint
    };
    const std::vector<Case> cases = {
        {"a later item in a table",
         numbered("系统中的数据分为以下几类，各表结构如下。", 2) + fixthesis::table({numbered("学委表", 2)}) +
             numbered("班级表记录每个班级的名称与人数。", 2),
         {"班级表记录"},
         {"系统中的数据"}},
        {"a later item set as a heading",
         numbered("系统中的数据分为以下几类，各表结构如下。", 2) + numbered("用户表记录每个用户的账号与密码。", 2) +
             heading_item,
         {},
         {"系统中的数据", "用户表记录"}},
        {"deeper items before a kept item of the level above",
         numbered("系统中的数据分为以下几类，各表结构如下。", 4) + numbered("用户表记录每个用户的账号与密码。", 4, 1) +
             numbered("班级表记录每个班级的名称与人数。", 4, 1) +
             para("学委表", "Heading3", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"4\"/></w:numPr>"),
         {"用户表记录", "班级表记录"},
         {"系统中的数据"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string body = para("第一章 绪论") + para("本章介绍系统的数据设计。") + c.list + para("本文对此进行了探讨。");
        const std::string src = make(d, "a.docx", fixthesis::package(body, fixthesis::styles_xml(), {{"word/numbering.xml", numbering_xml()}}));
        Json none;
        const FixResult r = fix(src, d / "b.docx", none);
        EXPECT_EQ(shown_lines(d / "b.docx"), shown_lines(src));
        for (const char* t : c.written) EXPECT_NE(find_rec(r, "numbering", t), nullptr) << t;
        for (const char* t : c.kept) {
            EXPECT_EQ(find_rec(r, "numbering", t), nullptr) << t;
            const auto* note = find_rec(r, "numbering_note", t);
            EXPECT_TRUE(note && note->note && text::contains(*note->note, "连续计数")) << t;
        }
        // What the copy keeps, a second correction keeps.
        Json again;
        const FixResult r2 = fix(d / "b.docx", d / "c.docx", again);
        EXPECT_EQ(change_count(r2), 0u);
        EXPECT_EQ(shown_lines(d / "c.docx"), shown_lines(src));
    }
}

TEST(FixNumbering, AHintThatChangesNothingIsNoRecordOfTheChangeList) {
    Dir d;
    using fixthesis::numbered;
    const std::string body = para("第一章 绪论") + numbered("壬项", 6) + para("本文对此进行了探讨。");
    const std::string src = make(d, "a.docx", fixthesis::package(body, fixthesis::styles_xml(), {{"word/numbering.xml", numbering_xml()}}));
    Json p1;
    const FixResult r = fix(src, d / "b.docx", p1);
    ASSERT_NE(find_rec(r, "numbering_note", "壬项"), nullptr);
    const std::string list = detail::render(r.applied, r.low_conf, r.skipped_residue, r.style_info, d / "b.docx");
    EXPECT_TRUE(text::contains(list, "## 请人工核对")) << list;
    EXPECT_FALSE(text::contains(list, "| 自动编号(numPr) | 未修改")) << list;
}

// ---- Footnotes ---------------------------------------------------------------------------------------

TEST(FixFootnotes, SeparatorsStayAndNormalNotesAreFormatted) {
    Dir d;
    const std::string fn = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:footnotes xmlns:w=\"" +
                           fixthesis::W_NS +
                           "\"><w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\"/>"
                           "</w:pPr><w:r><w:separator/></w:r></w:p></w:footnote><w:footnote w:id=\"1\"><w:p><w:r>"
                           "<w:t>脚注文字</w:t></w:r></w:p></w:footnote></w:footnotes>";
    std::string src = make(d, "a.docx", fixthesis::package(para("第一章 绪论") + para("正文。"), fixthesis::styles_xml(),
                                                         {{"word/footnotes.xml", fn}}));
    Json profile = template_profile();
    profile["levels"]["footnote"] = {{"zh_font", "宋体"}, {"sz", 18}};
    fix(src, d / "out.docx", profile);
    std::string out = read_part(d / "out.docx", "word/footnotes.xml");
    EXPECT_NE(out.find("<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:pPr><w:spacing w:after=\"0\" /></w:pPr>"
                       "<w:r><w:separator /></w:r></w:p></w:footnote>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("w:val=\"18\""), std::string::npos) << out;
}

// ---- What a rule does not name -------------------------------------------------------------

// A caption rule that names only a font (as a template comment «表题：黑体» gives one): the
// caption takes that font and keeps its bold, size, italics and colour; a second correction
// finds it conforming.
TEST(FixCaptions, ARuleNamingOnlyAFontKeepsTheRestOfTheCaptionsLook) {
    Dir d;
    const std::string cap_rpr = "<w:rFonts w:ascii=\"黑体\" w:eastAsia=\"黑体\" w:hAnsi=\"黑体\"/><w:b/><w:i/>"
                                "<w:color w:val=\"C00000\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/>";
    const std::string body = para("第一章 绪论") + para("本章介绍研究的背景。") + para("表1-1 实验数据", "", "", cap_rpr) +
                             fixthesis::table({para("0.56")}) + para("表中给出了实验数据。");
    const std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile = template_profile();
    profile["levels"]["table"] = {{"zh_font", "黑体"}};
    const FixResult r = fix(src, d / "out.docx", profile);
    ASSERT_NE(find_rec(r, "table_caption", "表1-1"), nullptr);
    auto doc = docxutils::load(d / "out.docx");
    const xml::Element* rpr = first_run_props(*doc.root, "表1-1 实验数据");
    ASSERT_NE(rpr, nullptr);
    EXPECT_NE(rpr->find(wn::b), nullptr);
    EXPECT_NE(rpr->find(wn::i), nullptr);
    EXPECT_EQ(docxutils::child_val(rpr, wn::sz).value_or("<none>"), "21");
    EXPECT_EQ(docxutils::child_val(rpr, wn::color).value_or("<none>"), "C00000");
    EXPECT_EQ(rpr->find(wn::rFonts)->get_or(wn::eastAsia), "黑体");
    EXPECT_EQ(rpr->find(wn::rFonts)->get_or(wn::ascii), "Times New Roman");

    Json again = profile;
    const FixResult r2 = fix(d / "out.docx", d / "again.docx", again);
    EXPECT_EQ(find_rec(r2, "table_caption", "表1-1"), nullptr);
}

// A heading rule that names a font and an unreadable size: the chapter title takes the font
// and keeps its own size and colour, and a second correction finds it conforming rather than
// correcting it again for a size it never writes.
TEST(FixHeadings, ASizeTheRuleCannotGiveLeavesTheHeadingsOwnAndIsNoContradiction) {
    Dir d;
    const std::string h_rpr = "<w:rFonts w:eastAsia=\"宋体\"/><w:color w:val=\"1F3864\"/><w:sz w:val=\"36\"/><w:szCs w:val=\"36\"/>";
    const std::string body = para("第一章 绪论", "", "", h_rpr) + para("本章介绍研究的背景。");
    const std::string src = make(d, "a.docx", fixthesis::package(body));
    Json profile = template_profile();
    profile["levels"]["1"] = {{"zh_font", "黑体"}, {"sz", "-4"}};
    const FixResult r = fix(src, d / "out.docx", profile);
    ASSERT_NE(find_rec(r, "heading", "第一章 绪论"), nullptr);
    auto doc = docxutils::load(d / "out.docx");
    const xml::Element* rpr = first_run_props(*doc.root, "第一章 绪论");
    ASSERT_NE(rpr, nullptr);
    EXPECT_EQ(rpr->find(wn::rFonts)->get_or(wn::eastAsia), "黑体");
    EXPECT_EQ(docxutils::child_val(rpr, wn::sz).value_or("<none>"), "36");
    EXPECT_EQ(docxutils::child_val(rpr, wn::color).value_or("<none>"), "1F3864");

    Json again = profile;
    const FixResult r2 = fix(d / "out.docx", d / "again.docx", again);
    EXPECT_EQ(find_rec(r2, "heading", "第一章 绪论"), nullptr);
}

// ---- Punctuation ----------------------------------------------------------------------------

// A comma in a run of its own, after the ideograph that ends the run before, is converted in
// its run; the checker, which reads the paragraph's text, then finds nothing left to report.
TEST(FixPunctuation, AMarkInARunOfItsOwnIsConvertedAndTheCheckerAgrees) {
    Dir d;
    const std::string split = "<w:p><w:r><w:t>在数据查询方面</w:t></w:r><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr>"
                              "<w:t>,</w:t></w:r><w:r><w:t>这就要求系统响应迅速(</w:t></w:r><w:r><w:t>一秒内)。</w:t></w:r></w:p>";
    const std::string body = para("第一章 绪论") + split + para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
    const std::string src = make(d, "a.docx", fixthesis::package(body));
    auto checked = [](const std::string& path) {
        std::size_t n = 0;
        for (const auto& it : format_checker::detail::diagnose(path, Json()).all_issues)
            n += text::starts_with(it.message, "中文正文检测到");
        return n;
    };
    ASSERT_EQ(checked(src), 1u);

    Json none;
    const FixResult r = fix(src, d / "out.docx", none);
    const ChangeRecord* rec = find_rec(r, "punctuation", "在数据查询方面");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->count, 3);
    EXPECT_EQ(rec->text, "在数据查询方面，这就要求系统响应迅速（一秒内）。");
    EXPECT_EQ(rec->new_, "半角逗号→全角逗号 ×1；半角括号→全角括号 ×2");
    auto doc = docxutils::load(d / "out.docx");
    std::vector<std::string> texts;
    for (const xml::Element* p : doc.root->iter(wn::p))
        if (text::starts_with(p->itertext_of(wn::t), "在数据"))
            for (const xml::Element* t : p->iter(wn::t)) texts.push_back(t->text);
    EXPECT_EQ(texts, (std::vector<std::string>{"在数据查询方面", "，", "这就要求系统响应迅速（", "一秒内）。"}));
    EXPECT_EQ(checked(d / "out.docx"), 0u);

    Json again;
    const FixResult r2 = fix(d / "out.docx", d / "again.docx", again);
    EXPECT_EQ(find_rec(r2, "punctuation", "在数据"), nullptr);
}

// ---- A second correction ----------------------------------------------------------------------

TEST(FixIdempotence, SecondCorrectionChangesNothing) {
    Dir d;
    for (bool tmpl : {false, true}) {
        SCOPED_TRACE(tmpl ? "template" : "generic");
        std::string src = make(d, tmpl ? "t.docx" : "g.docx", fixthesis::package(fixthesis::small_thesis_body()));
        const std::string before = slurp(src);
        Json p1 = tmpl ? template_profile() : Json();
        std::string c1 = d / (tmpl ? "t1.docx" : "g1.docx");
        FixResult r1 = fix(src, c1, p1);
        EXPECT_GT(change_count(r1), 0u);
        EXPECT_GT(r1.style_info.comment_count, 0);
        EXPECT_EQ(slurp(src), before);
        Json p2 = tmpl ? template_profile() : Json();
        FixResult r2 = fix(c1, d / "again.docx", p2);
        for (const auto* list : {&r2.applied, &r2.low_conf})
            for (const auto& c : *list) EXPECT_TRUE(is_hint_kind(c.kind)) << c.kind << " " << c.text;
        Json p3 = tmpl ? template_profile() : Json();
        fix(c1, d / "again_nc.docx", p3, false);
        EXPECT_EQ(read_part(d / "again_nc.docx", "word/document.xml"), read_part(c1, "word/document.xml"));
    }
}

// ---- Command line -------------------------------------------------------------------------------

TEST(HeadingsFixMain, UsageAndRefusedPaths) {
    Dir d;
    std::ostringstream out;
    try {
        headings_fix::main({"headings-fix", "a.docx"}, out);
        FAIL() << "no stop";
    } catch (const StageExit& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(out.str(),
              "用法: headings-fix 输入.docx 输出.docx [--profile 模板画像.json] [--report 修改明细.docx] [--no-comments]\n");

    std::string src = make(d, "a.docx", fixthesis::package(fixthesis::small_thesis_body()));
    const std::string before = slurp(src);
    fs::create_symlink(src, d / "link.docx");
    struct Case {
        std::vector<std::string> argv;
    };
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"headings-fix", src, src},
             {"headings-fix", src, d / "link.docx"},
             {"headings-fix", src, d.path + "/./a.docx"},
             {"headings-fix", src, d / "out.docx", "--report", src},
             {"headings-fix", src, d / "out.docx", "--report", d.path + "/../" + fs::path(d.path).filename().string() + "/out.docx"},
             {"headings-fix", src, d / "out.docx", "--profile"},
             {"headings-fix", src, d / "out.docx", "--profile", d / "missing.json"}}) {
        SCOPED_TRACE(argv.back());
        std::ostringstream o;
        EXPECT_THROW(headings_fix::main(argv, o), Error);
        EXPECT_EQ(o.str(), "");
        EXPECT_FALSE(fs::exists(d / "out.docx"));
        EXPECT_EQ(slurp(src), before);
    }
}

TEST(HeadingsFixMain, PrintsTheChangeListAndWritesTheReport) {
    Dir d;
    std::string src = make(d, "a.docx", fixthesis::package(fixthesis::small_thesis_body()));
    {
        std::ofstream(d / "empty.json") << "{}";
    }
    std::ostringstream out;
    EXPECT_EQ(headings_fix::main({"headings-fix", src, d / "out.docx", "--profile", d / "empty.json", "--report",
                                  d / "report.docx"},
                                 out),
              0);
    const std::string s = out.str();
    EXPECT_TRUE(text::starts_with(s, "# 标题样式套用报告\n")) << s;  // no summary block for {}
    EXPECT_TRUE(text::ends_with(s, "\n\n[已生成修改明细报告] " + d / "report.docx" + "\n")) << s;
    EXPECT_TRUE(fs::exists(d / "report.docx"));
    EXPECT_TRUE(fs::exists(d / "out.docx"));
}
}  // namespace test_fix_driver
