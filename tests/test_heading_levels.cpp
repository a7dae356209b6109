// Headings as Word holds them, read alike by the checks, the template diagnosis and the
// correction: chapters and sections whose numbers Word makes (no number typed in the text),
// a «heading 1» numbered at list level 1 that is a section, sections set in the chapter style
// under chapters set elsewhere, list items inside a section that are no chapters, titles in an
// applied heading style that stay headings at their level however long, a line naming the
// table below it that is a caption, a demoted heading that says so, and a chapter title whose
// bold is flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_heading_levels {

using namespace qorv;
using fixthesis::para;
using headings_fix::FixResult;
using xml::Element;

namespace {

// The fragment carries no xmlns:w, so it parses only inside a styles part whose root binds the w
// prefix. `inner` is pasted in unescaped and has to be well-formed WordprocessingML already, with
// w:name first, then w:basedOn, w:pPr and w:rPr, as the schema orders them.
std::string style(const std::string& id, const std::string& inner) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

// Same shape as `style`, but with the w prefix bound on the element itself: this string goes into
// the profile's "xml" field, where no enclosing root supplies the namespace.
std::string def(const std::string& id, const std::string& inner) {
    return "<w:style xmlns:w=\"" + fixthesis::W_NS + "\" w:type=\"paragraph\" w:styleId=\"" + id + "\">" + inner +
           "</w:style>";
}

// A pair's position in `levels` becomes its w:ilvl, its first member the style linked to that
// level and its second the label pattern, where %1 and %2 stand for the counters of the first and
// second level. {{"1", "第%1章"}, {"2", "%1.%2"}} thus ties style 1 to «第1章» and style 2 to «1.1».
// An empty first member writes no w:pStyle, leaving the level without a linked style.
std::string abstract_num(int id, const std::vector<std::pair<std::string, std::string>>& levels) {
    std::string x = "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">";
    for (std::size_t i = 0; i < levels.size(); ++i)
        x += "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>" +
             (levels[i].first.empty() ? std::string() : "<w:pStyle w:val=\"" + levels[i].first + "\"/>") +
             "<w:lvlText w:val=\"" + levels[i].second + "\"/></w:lvl>";
    return x + "</w:abstractNum>";
}

// The schema wants the w:abstractNum elements before the w:num elements that point at them, so
// `inner` has to be put together in that order, as the callers here do.
std::string numbering(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
           "\">" + inner + "</w:numbering>";
}

// The default of -1 leaves w:ilvl out, which Word reads as list level 0 unless a base style states
// another. Level 0 passed explicitly still writes the element. An id of "0" refers to no list:
// WordprocessingML uses it to switch off numbering that a style would otherwise bring.
std::string heading_num(const std::string& id, int ilvl = -1) {
    return "<w:numPr>" + (ilvl >= 0 ? "<w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/>" : std::string()) +
           "<w:numId w:val=\"" + id + "\"/></w:numPr>";
}

// The references title sits in the chapter style, so numId 0 on the paragraph is what keeps it
// from showing a chapter label such as «第3章» where that style is numbered. The tests that count
// headings leave this title out of their totals.
const std::string REFS = para("参考文献", "1", heading_num("0")) + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
// 27 characters long, three more than the 24 that the body message quotes, and ending in a full
// stop, so it reads as a sentence and not as a title.
const std::string PROSE = "随着技术的发展，相关研究日益增多，本文对此进行了探讨。";
// A run font that the heading requirement of every level contradicts.
const std::string SONG = "<w:rFonts w:eastAsia=\"宋体\"/>";

// A thesis in a school template: chapters «第N章» and sections «N.N» are Word's labels of the
// styles «1» (heading 1) and «2» (heading 2); the texts carry no number.
struct WordNumbered {
    // Held as a member so that the directory object lasts as long as the fixture: the tests write
    // their corrected copies beside the source.
    corpus::TempDir dir{"hlevels"};
    std::string src;
    WordNumbered() {
        // Both styles name list 1. Style 1 gives no list level and so stands at level 0; style 2
        // gives level 1. The paragraphs themselves need no w:numPr to be labelled.
        const std::string styles = fixthesis::styles_xml(
            style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr>" + heading_num("1") +
                           "<w:outlineLvl w:val=\"0\"/></w:pPr>") +
                style("2", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:pPr>" + heading_num("1", 1) +
                               "<w:outlineLvl w:val=\"1\"/></w:pPr>"),
            false);
        // Seven paragraphs use styles 1 and 2, but «摘要» and «参考文献» are front and back matter with
        // numbering switched off, which leaves the five headings the tests count. «引言» also
        // carries its own left alignment and size 28 (14 pt, as w:sz counts half points); these
        // are the two deviations from the templates that the checks are expected to report.
        const std::string body =
            para("目录") + para("第一章 引言 1", "TOC1") + para("摘要", "1", heading_num("0")) + para("本文研究了一种方法。") +
            para("引言", "1", "<w:jc w:val=\"left\"/>", "<w:sz w:val=\"28\"/>") + para("研究背景", "2") + para(PROSE) +
            para("研究意义", "2") + para(PROSE) + para("方法", "1") + para("总体设计", "2") + para(PROSE) + REFS;
        // The styles refer to the w:num with id 1, which in turn points at abstract list 0. Both
        // links have to hold for Word to make a label.
        src = fixture::make_docx(
            dir / "thesis.docx",
            fixthesis::package(body, styles,
                               {{"word/numbering.xml",
                                 numbering(abstract_num(0, {{"1", "第%1章"}, {"2", "%1.%2"}}) +
                                           "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")}}));
    }
};

std::vector<std::string> messages(const format_checker::Issues& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(i.message);
    return out;
}

// Matching a prefix leaves the tail of a message free to change. An empty list matches nothing, so
// a check for absence says more when a check for presence on the same list stands beside it.
bool any_starts(const std::vector<std::string>& v, const std::string& prefix) {
    return std::any_of(v.begin(), v.end(), [&](const std::string& s) { return text::starts_with(s, prefix); });
}

// Heading records of a run by their text: level.
std::map<std::string, int> heading_levels(const FixResult& r) {
    // Keyed by text: two headings with the same words would collapse into one entry, so the test
    // documents give their headings distinct titles. A heading that needed no change has no entry
    // here; tests that want the total add `style_info.already_ok`.
    std::map<std::string, int> out;
    // Both lists are read because a heading may be recorded as applied or as low confidence. If a
    // text stood in both, the later list, `low_conf`, would decide its level.
    for (const auto* list : {&r.applied, &r.low_conf})
        for (const auto& c : *list)
            if (c.kind == "heading") out[c.text] = c.level;
    return out;
}

// A profile of a school whose heading styles have ids and names of their own.
Json school_profile(const std::string& level1_id = "TH1", const std::string& level1_name = "论文一级标题",
                    const std::string& level1_inner = "<w:name w:val=\"论文一级标题\"/>") {
    // With the default ids TH1 to TH3 the school's styles match none used by the test documents,
    // so a correctly read heading has to be moved or reported. The parameters let a test replace
    // level 1 by a style the thesis already has, such as «a0» or «H1», so that a chapter in it
    // already has the right style.
    Json p = Json::object();
    p["source"] = "school.docx";
    p["headingStyles"] = {
        {"1", {{"level", 1}, {"styleId", level1_id}, {"name", level1_name}, {"xml", def(level1_id, level1_inner)}}},
        {"2",
         {{"level", 2}, {"styleId", "TH2"}, {"name", "论文二级标题"}, {"xml", def("TH2", "<w:name w:val=\"论文二级标题\"/>")}}},
        {"3",
         {{"level", 3}, {"styleId", "TH3"}, {"name", "论文三级标题"}, {"xml", def("TH3", "<w:name w:val=\"论文三级标题\"/>")}}}};
    // Sizes are in the half points of w:sz: 32, 28 and 24 are 16, 14 and 12 pt. The three heading
    // levels differ in size, and body text asks for another font and a first-line indent, so a
    // paragraph measured against the wrong rule gives a different message.
    p["levels"] = {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}}},
                   {"2", {{"zh_font", "黑体"}, {"sz", 28}}},
                   {"3", {{"zh_font", "黑体"}, {"sz", 24}}},
                   {"body", {{"zh_font", "宋体"}, {"sz", 24}, {"indent_type", "first"}, {"indent_chars", 2}}}};
    return p;
}

// The list place Word shows on each paragraph of a package, by text.
std::map<std::string, std::optional<docxutils::ListPlace>> list_places(const std::string& path) {
    // Style, direct numbering and numbering part are read from the same file, so a label counts
    // the same whether it comes from the style or from the paragraph. This is what lets a source
    // be compared with its corrected copy after a list has moved from one to the other.
    const auto doc = docxutils::load(path);
    const auto styles = docxutils::load_styles(path);
    const auto nb = docxutils::load_numbering(path);
    // Paragraphs with the same text share an entry and the last one wins, as happens with the
    // repeated prose. Comparing two such maps also compares their keys, so a correction that typed
    // a number into a title or reworded it would fail the comparison too.
    std::map<std::string, std::optional<docxutils::ListPlace>> out;
    for (const Element* p : doc.root->iter(wn::p)) {
        const Element* ppr = p->find(wn::pPr);
        out[text::strip(p->itertext_of(wn::t))] =
            docxutils::list_place(styles, nb, docxutils::child_val(ppr, wn::pStyle), docxutils::numpr_of(ppr));
    }
    return out;
}

}  // namespace

TEST(HeadingLevels, WordNumberedHeadingsAreHeadingsToTheChecks) {
    WordNumbered t;
    // Without a profile: counted as styled headings; the report does not say none is used.
    const auto generic = format_checker::detail::diagnose(t.src, Json());
    // Five and not seven: «摘要» and «参考文献» are in the same built-in style but are not counted.
    EXPECT_EQ(generic.st.heading_builtin, 5);
    EXPECT_EQ(generic.st.heading_custom, 0);
    const auto structural = messages(generic.struct_issues);
    EXPECT_FALSE(any_starts(structural, "未检测到使用 Word 标题样式")) << text::join(structural, "\n");
    EXPECT_TRUE(any_starts(structural, "检测到 5 处使用标题样式的段落"));

    // With a profile: the headings meet the heading requirement of their level, never the
    // body requirement; the prose meets the body requirement.
    const auto templ = messages(format_checker::detail::diagnose(t.src, school_profile()).all_issues);
    // The direct w:jc on the paragraph has to win over its style for the report to say left.
    EXPECT_TRUE(any_starts(templ, "一级标题「引言」对齐方式应为 center（模板），实为 left。")) << text::join(templ, "\n");
    EXPECT_TRUE(any_starts(templ, "标题「研究背景」未使用学校指定样式"));
    // None of the five may be measured against the body rule, in particular «方法» and «总体设计», short
    // titles with no number in their text.
    for (const char* heading : {"研究背景", "研究意义", "方法", "总体设计", "引言"})
        EXPECT_FALSE(any_starts(templ, std::string("正文「") + heading)) << heading;
    // The quotation is cut after 24 of the 27 characters and closed with «…». The body message
    // puts that mark after short texts too, as the test of the list items shows with «1. 数据导入…».
    EXPECT_TRUE(any_starts(templ, "正文「" + text::slice(PROSE, 0, 24) + "…」未设置首行缩进"));

    // The template diagnosis compares them with its heading requirement too.
    const Json old_profile = {{"headings", {{"1", {{"size", "32"}}}}}};
    // This profile has another shape than `school_profile`: a "headings" object with sizes as
    // strings. The 28 in the message is the direct run size of «引言» set against the template's 32.
    std::vector<std::string> items;
    for (const auto& i : format_check::check(t.src, old_profile)) items.push_back(i.msg);
    EXPECT_TRUE(any_starts(items, "一级标题「引言」与模板不符：字号 28≠模板 32")) << text::join(items, "\n");
    EXPECT_FALSE(any_starts(items, "疑似一级标题未套标题样式：「引言」"));
}

TEST(HeadingLevels, WordNumberedHeadingsAreHeadingsToTheCorrection) {
    WordNumbered t;
    // Without a profile they keep the styles that make them headings, and their labels.
    Json none;
    const FixResult generic = headings_fix::fix(t.src, t.dir / "generic.docx", none, false);
    // A heading either was in order and is merely counted, or was changed and has a record. The
    // sum has to be 5 however the correction divides them, so this does not depend on which
    // headings needed a change.
    EXPECT_EQ(generic.style_info.already_ok + static_cast<std::int64_t>(heading_levels(generic).size()), 5);
    EXPECT_EQ(changetest::find_rec(generic, "body", "研究背景"), nullptr);
    EXPECT_EQ(list_places(t.src), list_places(t.dir / "generic.docx"));

    // With a school's styles of other ids they take those, at their level, and keep the
    // labels Word showed (their list moves onto the paragraph).
    Json profile = school_profile();
    // TH1 and TH2 are defined without numbering, so moving a heading to them drops the list its
    // old style gave. The label survives because the correction writes the numbering on the
    // paragraph.
    const FixResult templ = headings_fix::fix(t.src, t.dir / "templ.docx", profile, false);
    EXPECT_EQ(heading_levels(templ),
              (std::map<std::string, int>{{"引言", 1}, {"研究背景", 2}, {"研究意义", 2}, {"方法", 1}, {"总体设计", 2}}));
    const auto before = list_places(t.src), after = list_places(t.dir / "templ.docx");
    // A place is the list id and the zero-based level: {"1", 0} is shown as «第1章» and {"1", 1} as
    // «1.1». Naming the values also rules out that the two maps agree merely because both lack a
    // place.
    EXPECT_EQ(after.at("引言"), (docxutils::ListPlace{"1", 0}));
    EXPECT_EQ(after.at("研究背景"), (docxutils::ListPlace{"1", 1}));
    EXPECT_EQ(before, after);
}

TEST(HeadingLevels, ASectionStyleGivingItsLevelAloneKeepsItsLabel) {
    // «heading 2» is based on «heading 1» and states only its list level: the list is heading
    // 1's. Word shows «1.1»; a school's styles leave every label as it was.
    corpus::TempDir dir{"hlevels"};
    // The w:numPr of style 2 holds a level and no w:numId. The list id has to be inherited through
    // w:basedOn from style 1 and joined with the level 1 stated here; taking either style's
    // w:numPr as a whole would lose the list or the level.
    const std::string styles = fixthesis::styles_xml(
        style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr>" + heading_num("1") +
                       "<w:outlineLvl w:val=\"0\"/></w:pPr>") +
            style("2", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"1\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"
                       "<w:outlineLvl w:val=\"1\"/></w:pPr>"),
        false);
    const std::string body = para("引言", "1") + para("研究背景", "2") + para(PROSE) + para("方法", "1") + para("总体设计", "2") +
                             para(PROSE) + REFS;
    // The second list level has an empty style link, so nothing in the numbering part leads back
    // to style 2. Its place can be found only through the style chain.
    const std::string src = fixture::make_docx(
        dir / "a.docx", fixthesis::package(body, styles,
                                           {{"word/numbering.xml",
                                             numbering(abstract_num(0, {{"1", "%1"}, {"", "%1.%2"}}) +
                                                       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")}}));
    const auto before = list_places(src);
    // The source is checked first: without these two lines, a reader that found no list at all
    // would give equal maps before and after and the last comparison would still pass.
    EXPECT_EQ(before.at("引言"), (docxutils::ListPlace{"1", 0}));
    EXPECT_EQ(before.at("研究背景"), (docxutils::ListPlace{"1", 1}));
    Json profile = school_profile();
    const FixResult r = headings_fix::fix(src, dir / "out.docx", profile, false);
    EXPECT_EQ(heading_levels(r), (std::map<std::string, int>{{"引言", 1}, {"研究背景", 2}, {"方法", 1}, {"总体设计", 2}}));
    EXPECT_EQ(list_places(dir / "out.docx"), before);
}

TEST(HeadingLevels, AHeadingOneNumberedAtListLevelOneIsASection) {
    // Chapters in a Title style (outline level 0, list level 0), sections in «heading 1» and
    // subsections in «heading 2», numbered at list levels 1 and 2: «1», «1.1», «1.1.1». A
    // chapter in a style of its own with no label stays without one.
    corpus::TempDir dir{"hlevels"};
    // «Title» and «heading 1» both have outline level 0, so the outline cannot tell chapter from
    // section. The list levels can: 0, 1 and 2 of the same list become heading levels 1, 2 and 3.
    // «Ch» has an outline level and no list, and counts as a chapter.
    const std::string styles = fixthesis::styles_xml(
        style("a0", "<w:name w:val=\"Title\"/><w:pPr>" + heading_num("5") + "<w:outlineLvl w:val=\"0\"/></w:pPr>") +
            style("1", "<w:name w:val=\"heading 1\"/><w:pPr>" + heading_num("5", 1) + "<w:outlineLvl w:val=\"0\"/></w:pPr>") +
            style("2", "<w:name w:val=\"heading 2\"/><w:pPr>" + heading_num("5", 2) + "<w:outlineLvl w:val=\"1\"/></w:pPr>") +
            style("Ch", "<w:name w:val=\"章标题\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"),
        false);
    const std::string body = para("目录") + para("1 绪论 1", "TOC1") + para("绪论", "a0") + para("研究背景与意义", "1") +
                             para(PROSE) + para("国内研究现状", "2") + para(PROSE) + para("研究方法", "a0") +
                             para("研究方法总述", "1") + para(PROSE) + para("总结与展望", "Ch") + para(PROSE) + REFS;
    // The list id (5) and the abstract id (8) differ on purpose of the comparison below: a place
    // names the w:num, hence {"5", 2}, and never the abstract definition.
    const std::string src = fixture::make_docx(
        dir / "a.docx",
        fixthesis::package(body, styles,
                           {{"word/numbering.xml",
                             numbering(abstract_num(8, {{"a0", "%1"}, {"1", "%1.%2"}, {"2", "%1.%2.%3"}}) +
                                       "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"8\"/></w:num>")}}));
    // The school's level-1 style is the thesis's own Title: it numbers what it holds.
    Json profile = school_profile("a0", "Title", "<w:name w:val=\"Title\"/>");
    const FixResult r = headings_fix::fix(src, dir / "out.docx", profile, false);
    const auto levels = heading_levels(r);
    EXPECT_EQ(levels.at("研究背景与意义"), 2);
    EXPECT_EQ(levels.at("国内研究现状"), 3);
    EXPECT_EQ(levels.at("研究方法总述"), 2);
    EXPECT_EQ(levels.at("总结与展望"), 1);
    // The six are «绪论», «研究背景与意义», «国内研究现状», «研究方法», «研究方法总述» and «总结与展望». The first and fourth
    // are in the school's level-1 style from the start, so they may be counted as in order and
    // have no record.
    EXPECT_EQ(r.style_info.already_ok + static_cast<std::int64_t>(levels.size()), 6);
    // Every label stays what Word showed, «总结与展望» gaining none from the Title style.
    const auto before = list_places(src), after = list_places(dir / "out.docx");
    EXPECT_EQ(before, after);
    EXPECT_EQ(after.at("总结与展望"), std::nullopt);
    EXPECT_EQ(after.at("国内研究现状"), (docxutils::ListPlace{"5", 2}));

    // The checks read the same levels.
    const auto issues = messages(format_checker::detail::diagnose(src, school_profile()).all_issues);
    EXPECT_TRUE(any_starts(issues, "标题「研究背景与意义」未使用学校指定样式（应为 论文二级标题 / TH2，模板）")) << text::join(issues, "\n");
    EXPECT_TRUE(any_starts(issues, "标题「国内研究现状」未使用学校指定样式（应为 论文三级标题 / TH3，模板）"));
}

TEST(HeadingLevels, ListItemsInsideANumberedSectionAreNoChapters) {
    corpus::TempDir dir{"hlevels"};
    // The items are typed as «1.» to «5.», a form that could also open a chapter. What marks them
    // as list items is where they stand: after «4.3» and before «4.4», inside chapter 4.
    std::string items;
    // The 宋体 run font makes a wrong reading visible: taken for a chapter, an item would break the
    // 黑体 rule and be reported as «一级标题».
    for (const char* item : {"1. 数据导入", "2. 数据清洗", "3. 空间分析", "4. 结果导出", "5. GIS展示"})
        items += para(item, "", "", SONG) + para("该模块完成相应的处理。");
    // The second spelling is the harder one: with «4 系统设计» the chapter itself is a bare number and
    // a title, close in form to the items.
    for (const std::string& chapters : {std::string("第4章 系统设计"), std::string("4 系统设计")}) {
        SCOPED_TRACE(chapters);
        const std::string src = fixture::make_docx(
            dir / "a.docx", fixthesis::package(para(chapters) + para("4.1 总体结构") + para(PROSE) + para("4.3 功能模块") +
                                                   items + para("4.4 本章小结") + para(PROSE) + para("参考文献") +
                                                   para("[1] 张三. 书名[M]. 2020.")));
        Json none;
        const auto levels = heading_levels(headings_fix::fix(src, dir / "out.docx", none, false));
        // `count` gives 0 or 1 for a map, so a sum of zero means that neither the first nor the
        // last item was recorded as a heading.
        EXPECT_EQ(levels.count("1. 数据导入") + levels.count("5. GIS展示"), 0u);
        EXPECT_EQ(levels.at("4.4 本章小结"), 2);
        const auto issues = messages(format_checker::detail::diagnose(src, school_profile()).all_issues);
        EXPECT_FALSE(any_starts(issues, "一级标题「1. 数据导入」")) << text::join(issues, "\n");
        // Being absent from the headings is not enough; the item has to be checked as body text.
        EXPECT_TRUE(any_starts(issues, "正文「1. 数据导入…」"));
    }
}

TEST(HeadingLevels, AShortTitleInAnAppliedHeadingStyleStaysAHeadingAtItsLevel) {
    corpus::TempDir dir{"hlevels"};
    // The typed numbers disagree with the styles: «2.1神经网络与万能逼近特性» has two number parts but sits
    // in Heading3, and «1.神经网络» looks like a top-level item but sits in Heading2. The style
    // decides the level. The line ending in «。» is in Heading2 as well, and there the text decides
    // that it is no heading.
    const std::string body = para("第一章 绪论", "Heading1") + para("基本概念", "Heading2") +
                             para("2.1神经网络与万能逼近特性", "Heading3") + para(PROSE) + para("2.2极化码", "Heading3") +
                             para(PROSE) + para("第二章 概念介绍", "Heading1") + para("1.神经网络", "Heading2") + para(PROSE) +
                             para("2.极化码", "Heading2") + para(PROSE) + para("1.本文的研究方法如下所述。", "Heading2") +
                             para(PROSE) + para("参考文献") + para("[1] 张三. 书名[M]. 2020.");
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body));
    Json profile = school_profile();
    const FixResult r = headings_fix::fix(src, dir / "out.docx", profile);
    const auto levels = heading_levels(r);
    // `at` throws when the text has no record, so these lines also require that the heading was
    // moved to the school's style and not left alone.
    EXPECT_EQ(levels.at("1.神经网络"), 2);
    EXPECT_EQ(levels.at("2.极化码"), 2);
    EXPECT_EQ(levels.at("2.1神经网络与万能逼近特性"), 3);
    EXPECT_EQ(levels.at("2.2极化码"), 3);
    EXPECT_EQ(levels.count("1.本文的研究方法如下所述。"), 0u);
    const auto issues = messages(format_checker::detail::diagnose(src, school_profile()).all_issues);
    EXPECT_FALSE(any_starts(issues, "正文「1.神经网络")) << text::join(issues, "\n");
    EXPECT_TRUE(any_starts(issues, "标题「2.1神经网络与万能逼近特性」未使用学校指定样式（应为 论文三级标题 / TH3，模板）"));
}

TEST(HeadingLevels, ALineNamingTheTableBelowIsACaption) {
    corpus::TempDir dir{"hlevels"};
    // «4.5  商品编号表» is numbered like a section and lacks the leading «表» of «表4.4»; the table right
    // below it is what makes it a caption. «4.3 本章小结» has the same kind of number and the same 宋体
    // font but is followed by prose, so it shows that such a line is otherwise read, and reported,
    // as a section.
    const std::string body = para("第4章 系统设计") + para("4.2 数据库设计") + para(PROSE) + para("表4.4  商品信息表") +
                             fixthesis::table({para("编号")}) + para("4.5  商品编号表", "", "", SONG) +
                             fixthesis::table({para("编号")}) + para("4.3 本章小结", "", "", SONG) + para(PROSE) +
                             para("参考文献") + para("[1] 张三. 书名[M]. 2020.");
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body));
    Json none;
    const auto levels = heading_levels(headings_fix::fix(src, dir / "out.docx", none, false));
    EXPECT_EQ(levels.count("4.5  商品编号表"), 0u);
    EXPECT_EQ(levels.at("4.3 本章小结"), 2);
    const auto issues = messages(format_checker::detail::diagnose(src, school_profile()).all_issues);
    EXPECT_FALSE(any_starts(issues, "二级标题「4.5  商品编号表」")) << text::join(issues, "\n");
    EXPECT_TRUE(any_starts(issues, "二级标题「4.3 本章小结」"));
}

TEST(HeadingLevels, ACaptionInAHeadingStyleLeavesItKeepingItsLook) {
    // A table caption set in «heading 5» (centred, 五号, outline level 5): the check names it,
    // and the correction takes it out of the heading style, keeping how it looked, outline aside.
    corpus::TempDir dir{"hlevels"};
    // In the XML the outline level counts from zero, so 4 is Word's level 5. Size 21 is 10.5 pt.
    const std::string h5 = "<w:style w:type=\"paragraph\" w:styleId=\"Heading5\"><w:name w:val=\"heading 5\"/>"
                           "<w:basedOn w:val=\"Normal\"/><w:pPr><w:keepNext/><w:jc w:val=\"center\"/>"
                           "<w:outlineLvl w:val=\"4\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"21\"/></w:rPr></w:style>";
    const std::string body = para("第一章 绪论") + para("1.1 研究背景") + para(PROSE) +
                             para("表1.1 基于随机初始化向量，单通道向量和多通道向量的CNN模型的结果", "Heading5") + fixthesis::table({para("0.56")}) + para(PROSE) +
                             para("参考文献") + para("[1] 张三. 书名[M]. 2020.");
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body, fixthesis::styles_xml(h5)));
    const Json profile = school_profile();
    const auto issues = messages(format_checker::detail::diagnose(src, profile).all_issues);
    // The quotation stops after 24 characters, counting «表1.1», the space and the comma, and «…»
    // marks the cut.
    EXPECT_TRUE(any_starts(issues, "题注「表1.1 基于随机初始化向量，单通道向量和多通道…」套用了标题样式 heading 5，它不是标题")) << text::join(issues, "\n");

    // The correction gets a copy, so both diagnoses, before and after it, are made with the same
    // unchanged profile.
    Json given = profile;
    const FixResult r = headings_fix::fix(src, dir / "out.docx", given, false);
    const auto* rec = changetest::find_rec(r, "table_caption", "表1.1");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->old, "标题样式 heading 5");
    EXPECT_EQ(rec->note, headings_fix::DEMOTED_LINE_NOTE);
    const docxutils::DocumentHandle out = docxutils::load(dir / "out.docx");
    const docxutils::StyleTable styles = docxutils::load_styles(dir / "out.docx");
    for (const auto& p : docxutils::paragraphs(*out.root)) {
        if (!text::starts_with(p.text, "表1.1")) continue;
        // A paragraph without w:pStyle is in the default style, so a missing style and an explicit
        // «Normal» are equally right here.
        EXPECT_EQ(p.style.value_or("Normal"), "Normal");
        // Style and direct formatting are taken together, because the look that heading 5 gave has
        // to come from elsewhere once the paragraph has left it.
        const auto shown = docxutils::shown_props(styles, p);
        ASSERT_TRUE(shown);
        EXPECT_EQ(js::text_at(shown->pPr, "jc").value_or(""), "center") << shown->pPr.dump();
        // Centring and size are kept, the outline level is not: with it the caption would still
        // appear among the headings in Word's navigation pane.
        EXPECT_FALSE(js::get(shown->pPr, "outlineLvl")) << shown->pPr.dump();
        EXPECT_EQ(js::text_at(shown->rPr, "sz").value_or(""), "21") << shown->rPr.dump();
    }
    // The copy checks clean of it.
    const auto after = messages(format_checker::detail::diagnose(dir / "out.docx", profile).all_issues);
    EXPECT_FALSE(any_starts(after, "题注「表1.1")) << text::join(after, "\n");
}

TEST(HeadingLevels, TheNextPagesTitleEndsAPageAsTheReadingFindsIt) {
    // «附录：翻译文献» opens a page of its own: the acknowledgements' body rule ends before it.
    corpus::TempDir dir{"hlevels"};
    // The title after the acknowledgements has no heading style; it stands out by being centred,
    // bold and 15 pt, against the plain line before it. It has to be recognised by that look and
    // its wording.
    const std::string body = para("第一章 绪论") + para("1.1 研究背景") + para(PROSE) + para("参考文献") +
                             para("[1] 张三. 书名[M]. 北京: 科学出版社, 2020.") + para("致谢") + para("感谢导师的悉心指导。") +
                             para("附录：翻译文献", "", "<w:jc w:val=\"center\"/>", "<w:b/><w:sz w:val=\"30\"/>") +
                             para("附录1：翻译文献原文");
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body));
    Json profile = school_profile();
    // This gives the acknowledgements' text a rule of its own, without which there would be
    // nothing for the page to apply to the lines that follow it.
    profile["levels"]["ack"] = {{"zh_font", "宋体"}, {"sz", 24}, {"indent_chars", 2}};
    const FixResult r = headings_fix::fix(src, dir / "out.docx", profile, false);
    // The thanks are recorded under the rule, which shows that it ran; the next two lines show
    // that it stopped before the appendix title and what follows it.
    EXPECT_NE(changetest::find_rec(r, "structural", "感谢导师"), nullptr);
    EXPECT_EQ(changetest::find_rec(r, "structural", "附录：翻译文献"), nullptr);
    EXPECT_EQ(changetest::find_rec(r, "structural", "附录1"), nullptr);
}

TEST(HeadingLevels, AListLevelsIndentIsPartOfTheLookAHeadingKeeps) {
    // «2.1» is numbered at a list level whose indent is none, over a style based on an indented
    // body style: it shows no indent, and the school's style keeps it without one.
    corpus::TempDir dir{"hlevels"};
    // H1 and H2 inherit the indent of «Body»: firstLineChars counts hundredths of a character, so
    // 200 is two characters, and 480 twentieths of a point is 24 pt, two characters at 12 pt.
    const std::string styles = fixthesis::styles_xml(
        style("Body", "<w:name w:val=\"论文正文\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:firstLineChars=\"200\" "
                      "w:firstLine=\"480\"/></w:pPr>") +
            style("H1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Body\"/><w:pPr>" + heading_num("1") +
                            "<w:outlineLvl w:val=\"0\"/></w:pPr>") +
            style("H2", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Body\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"),
        false);
    // Level 1 writes zero for w:firstLine and for w:firstLineChars. Both matter, as Word prefers
    // the character count where one is present: a zero in w:firstLine alone would leave the
    // inherited 200 in force.
    const std::string levels = "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                               "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"第%1章\"/><w:pPr><w:ind w:firstLine=\"0\"/></w:pPr></w:lvl>"
                               "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/>"
                               "<w:pPr><w:ind w:left=\"0\" w:firstLine=\"0\" w:firstLineChars=\"0\"/></w:pPr></w:lvl></w:abstractNum>"
                               "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    // H2 has no numbering of its own; its paragraphs name list 1, level 1 directly, and with it
    // comes the level's zero indent, which overrides the one inherited from «Body».
    const std::string body = para("绪论", "H1") + para("研究背景", "H2", heading_num("1", 1)) + para(PROSE, "Body") +
                             para("方法", "H1") + para("总体设计", "H2", heading_num("1", 1)) + para(PROSE, "Body") + REFS;
    const std::string src =
        fixture::make_docx(dir / "a.docx", fixthesis::package(body, styles, {{"word/numbering.xml", numbering(levels)}}));
    Json profile = school_profile();
    headings_fix::fix(src, dir / "out.docx", profile, false);
    const docxutils::DocumentHandle out = docxutils::load(dir / "out.docx");
    std::size_t seen = 0;
    for (const Element* p : out.root->iter(wn::p)) {
        const std::string t = text::strip(p->itertext_of(wn::t));
        if (t != "研究背景" && t != "总体设计") continue;
        ++seen;
        const Element* ppr = p->find(wn::pPr);
        const Element* ind = ppr ? ppr->find(wn::ind) : nullptr;
        // No w:ind at all, or one whose first-line values are both zero, shows no indent. A
        // missing attribute counts as zero.
        EXPECT_TRUE(ind == nullptr || (ind->get_or(wn::firstLineChars, "0") == "0" && ind->get_or(wn::firstLine, "0") == "0"))
            << t << ": " << xml::serialize(*ppr);
    }
    // Proves that the loop met both sections; without it, a copy in which their text had changed
    // would pass with nothing checked.
    EXPECT_EQ(seen, 2u);
}

TEST(HeadingLevels, ADemotedHeadingSaysSo) {
    corpus::TempDir dir{"hlevels"};
    // The second Heading2 paragraph is a full sentence with a comma and a full stop; «研究背景», in
    // the same style, is the title that must not be demoted with it.
    const std::string body = para("第一章 绪论", "Heading1") + para("研究背景", "Heading2") + para(PROSE) +
                             para("本章首先介绍研究的背景，然后说明本文的结构。", "Heading2") + para(PROSE) + para("参考文献") +
                             para("[1] 张三. 书名[M]. 2020.");
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body));
    Json none;
    const FixResult r = headings_fix::fix(src, dir / "out.docx", none);
    const auto* demoted = changetest::find_rec(r, "body", "本章首先介绍研究的背景");
    ASSERT_NE(demoted, nullptr);
    // The record keeps the name of the style the line came from, so that a reader can undo the
    // change if it was a title after all.
    EXPECT_EQ(demoted->old, "标题样式 heading 2");
    EXPECT_EQ(demoted->note, headings_fix::DEMOTED_HEADING_NOTE);
    zipio::Archive z(dir / "out.docx");
    const auto comments = docxutils::detail::read_zip_xml(z, "word/comments.xml");
    ASSERT_NE(comments, nullptr);
    // The text of all comments is joined into one string, so the note is found whichever comment
    // holds it and however its runs are split.
    const std::string all = comments->itertext_of(wn::t);
    EXPECT_TRUE(text::contains(all, "标题降为正文：原标题样式 heading 2，文本读作正文而非标题，已改为正文并按通用论文格式统一字体/字号/缩进/行距"))
        << all;
    // The heading beside it is none of that.
    EXPECT_EQ(changetest::find_rec(r, "body", "研究背景"), nullptr);
}

TEST(HeadingLevels, SectionsInTheChapterStyleUnderChaptersSetElsewhereAreSections) {
    // Chapters «第N章» in a Title style, every «N.N» section in «heading 1», which the school
    // and Word set centred at chapter size on a page of its own.
    corpus::TempDir dir{"hlevels"};
    const std::string chapter_look = "<w:pageBreakBefore/><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/>";
    // The outline is misleading here: «heading 1», which holds the sections, has level 0, while
    // the Title style of the chapters has none. The typed numbers tell them apart, «第1章» against
    // «1.1».
    const std::string styles = fixthesis::styles_xml(
        style("a3", "<w:name w:val=\"Title\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>") +
            style("1", "<w:name w:val=\"heading 1\"/><w:pPr>" + chapter_look + "</w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>"),
        false);
    const std::string body = para("第1章 绪论", "a3") + para("1.1 研究背景", "1") + para(PROSE) + para("1.2 研究内容", "1") +
                             para(PROSE) + para("第2章 方法", "a3") + para("2.1 总体设计", "1") + para(PROSE) + REFS;
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body, styles));

    // The checks name them sections, against the school's level-2 rule.
    const auto issues = messages(format_checker::detail::diagnose(src, school_profile()).all_issues);
    // The message names TH2 and so shows the level the check settled on; the loop below makes sure
    // that neither the chapter rule nor the body rule was applied as well.
    EXPECT_TRUE(any_starts(issues, "标题「1.1 研究背景」未使用学校指定样式（应为 论文二级标题 / TH2，模板）")) << text::join(issues, "\n");
    EXPECT_TRUE(any_starts(issues, "二级标题「2.1 总体设计」字号应为"));
    for (const char* section : {"1.1 研究背景", "1.2 研究内容", "2.1 总体设计"}) {
        EXPECT_FALSE(any_starts(issues, std::string("一级标题「") + section)) << section;
        EXPECT_FALSE(any_starts(issues, std::string("正文「") + section)) << section;
    }

    // The correction sets them as sections, with a profile and without: no chapter's centring,
    // size or page break.
    const std::vector<Json> profiles = {Json(), school_profile()};
    // Taken by value, so each pass hands the correction a profile of its own. Both passes write to
    // the same output path, and the copy is read back before the next pass replaces it.
    for (Json p : profiles) {
        SCOPED_TRACE(p.is_null() ? "no profile" : "school profile");
        const std::string out = dir / "out.docx";
        const FixResult r = headings_fix::fix(src, out, p, false);
        const auto levels = heading_levels(r);
        for (const char* section : {"1.1 研究背景", "1.2 研究内容", "2.1 总体设计"})
            EXPECT_EQ(levels.count(section) ? levels.at(section) : 0, 2) << section;
        const auto doc = docxutils::load(out);
        const auto copy_styles = docxutils::load_styles(out);
        for (const Element* e : doc.root->iter(wn::p)) {
            const std::string t = text::strip(e->itertext_of(wn::t));
            if (t != "1.1 研究背景") continue;
            const Element* ppr = e->find(wn::pPr);
            const std::optional<std::string> sid = docxutils::child_val(ppr, wn::pStyle);
            ASSERT_TRUE(sid);
            // Style 1 is what brings the centring and the page break, so the section must have
            // left it; staying there with overrides on the paragraph would not do.
            EXPECT_NE(*sid, "1");
            // The style's alignment is resolved through its base styles, and the paragraph's own
            // w:jc is checked separately below, because centring could come from either.
            const docxutils::ResolvedProps shown = docxutils::resolve_style(copy_styles, *sid);
            EXPECT_NE(js::text_at(shown.pPr, "jc").value_or(""), "center");
            EXPECT_EQ(ppr->find(wn::jc) ? ppr->find(wn::jc)->get_or(wn::val) : "", "");
            EXPECT_EQ(ppr->find(wn::pageBreakBefore), nullptr);
        }
    }
}

TEST(HeadingLevels, ALongTitleInAHeadingStyleStaysAHeading) {
    // sysu's 31-character title, and a longer chapter title, in «heading 1»; a sentence in it
    // is body text still.
    corpus::TempDir dir{"hlevels"};
    // The 31 characters count the Latin letters and spaces one by one. `longer` has 36, and
    // `sentence` has 38 and repeats the words of the first title, so neither the length nor the
    // vocabulary separates title from text; the sentence form with its «。» does.
    const std::string sysu = "使用 Microsoft Print to PDF 虚拟打印机";
    const std::string longer = "第2章 基于多源遥感数据融合与深度卷积神经网络的城市地表覆盖精细分类方法";
    const std::string sentence = "本章使用 Microsoft Print to PDF 虚拟打印机打印全文。";
    const std::string body = para("第1章 绪论", "Heading1") + para(PROSE) + para(sysu, "Heading1") + para(PROSE) +
                             para(longer, "Heading1") + para(PROSE) + para(sentence, "Heading1") + para(PROSE) + REFS;
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body));
    Json none;
    const FixResult r = headings_fix::fix(src, dir / "out.docx", none, false);
    const auto levels = heading_levels(r);
    EXPECT_EQ(levels.count(sentence), 0u);
    // The sentence is looked up by its first 20 characters, which already differ from those of the
    // title it repeats, as it opens with «本章».
    EXPECT_NE(changetest::find_rec(r, "body", text::slice(sentence, 0, 20)), nullptr);
    for (const std::string& t : {sysu, longer}) {
        EXPECT_EQ(changetest::find_rec(r, "body", text::slice(t, 0, 20)), nullptr) << t;
        const auto doc = docxutils::load(dir / "out.docx");
        for (const Element* e : doc.root->iter(wn::p)) {
            if (text::strip(e->itertext_of(wn::t)) != t) continue;
            // Without a profile there is no school style to move to, so a title that is still a
            // heading keeps Heading1.
            EXPECT_EQ(docxutils::child_val(e->find(wn::pPr), wn::pStyle), std::optional<std::string>("Heading1")) << t;
        }
    }
    const auto issues = messages(format_checker::detail::diagnose(src, school_profile()).all_issues);
    // The quoted title is cut after 24 characters, in the middle of «PDF», and this message closes
    // the quotation without «…», unlike those for captions and body text.
    EXPECT_TRUE(any_starts(issues, "标题「" + text::slice(sysu, 0, 24) + "」未使用学校指定样式（应为 论文一级标题"))
        << text::join(issues, "\n");
    EXPECT_FALSE(any_starts(issues, "正文「" + text::slice(sysu, 0, 10)));
    EXPECT_FALSE(any_starts(issues, "正文「" + text::slice(longer, 0, 10)));
}

TEST(HeadingLevels, AChapterTitleWhoseBoldIsFlippedIsFound) {
    // Heading 1 is bold; the second chapter's run writes bold off.
    corpus::TempDir dir{"hlevels"};
    // Bold comes from the style alone, so «第1章 绪论» is bold with nothing on its run, while
    // w:val="0" on the run of «第2章 方法» overrides the style. Reading the weight from the run alone
    // would miss the first, and from the style alone the second.
    const std::string styles = fixthesis::styles_xml(
        style("H1", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr>"), false);
    const std::string body = para("第1章 绪论", "H1") + para(PROSE) + para(PROSE) + para(PROSE) +
                             para("第2章 方法", "H1", "", "<w:b w:val=\"0\"/>") + para(PROSE) + REFS;
    const std::string src = fixture::make_docx(dir / "a.docx", fixthesis::package(body, styles));
    // The school's level-1 style has the thesis's own id, so no message about a wrong style arises
    // for the chapters and the weight is what is left to tell them apart.
    Json profile = school_profile("H1", "heading 1", "<w:name w:val=\"heading 1\"/><w:rPr><w:b/></w:rPr>");
    profile["levels"]["1"]["bold"] = true;
    const auto issues = messages(format_checker::detail::diagnose(src, profile).all_issues);
    EXPECT_TRUE(any_starts(issues, "一级标题「第2章 方法」字形应为 加粗（模板），实为 常规。")) << text::join(issues, "\n");
    EXPECT_FALSE(any_starts(issues, "一级标题「第1章 绪论」字形"));
    // The template diagnosis reads the same weight.
    const Json old_profile = {{"headings", {{"1", {{"bold", true}}}}}};
    std::vector<std::string> items;
    for (const auto& i : format_check::check(src, old_profile)) items.push_back(i.msg);
    EXPECT_TRUE(any_starts(items, "一级标题「第2章 方法」与模板不符：字形 常规≠模板 加粗")) << text::join(items, "\n");
    EXPECT_FALSE(any_starts(items, "一级标题「第1章 绪论」"));
    // The correction sets it bold, and a second look finds it in order.
    const FixResult r = headings_fix::fix(src, dir / "out.docx", profile, false);
    // The chapter already has the right style, so this record can come only from its formatting; a
    // correction that compared style ids and stopped there would leave none.
    ASSERT_NE(changetest::find_rec(r, "heading", "第2章 方法"), nullptr);
    EXPECT_FALSE(any_starts(messages(format_checker::detail::diagnose(dir / "out.docx", profile).all_issues),
                            "一级标题「第2章 方法」字形"));
}
}  // namespace test_heading_levels
