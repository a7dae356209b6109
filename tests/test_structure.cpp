// Structure recognition: paragraph predicates, the body flow, caption targets and small
// print next to tables and images, and the fixer's recognition patterns.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "tests/corpus.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_structure {

using namespace qorv;
using namespace qorv::headings_fix;
using docxutils::StyleEntry;
using docxutils::StyleTable;
using docxutils::WR;
using qorv::xml::Element;

namespace {

const std::string NS =
    " xmlns:w=\"" QORV_W_URI "\" xmlns:wp=\"" QORV_WP_URI "\" xmlns:a=\"" QORV_A_URI
    "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\""
    " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"";

std::unique_ptr<Element> P(const std::string& xml) {
    const std::size_t at = xml.find_first_of(" >/", 1);
    return xml::parse(xml.substr(0, at) + NS + xml.substr(at));
}
std::unique_ptr<Element> doc(const std::string& body) {
    return xml::parse("<w:document" + NS + "><w:body>" + body + "</w:body></w:document>");
}

// Body-flow building blocks.
std::string run(const std::string& t, int sz = 0) {
    std::string rpr = sz ? "<w:rPr><w:sz w:val=\"" + std::to_string(sz) + "\"/></w:rPr>" : "";
    return "<w:r>" + rpr + "<w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
}
std::string p(const std::string& t, int sz = 0) { return "<w:p>" + run(t, sz) + "</w:p>"; }
std::string styled(const std::string& sid, const std::string& t, int sz = 0) {
    return "<w:p><w:pPr><w:pStyle w:val=\"" + sid + "\"/></w:pPr>" + run(t, sz) + "</w:p>";
}
const std::string EMPTY = "<w:p/>";
std::string tbl(int paras = 1) {
    std::string cells;
    for (int i = 0; i < paras; ++i) cells += p("格" + std::to_string(i));
    return "<w:tbl><w:tr><w:tc>" + cells + "</w:tc></w:tr></w:tbl>";
}
std::string img(const std::string& t = "", int sz = 0) {
    return "<w:p><w:r><w:drawing><wp:inline/></w:drawing></w:r>" + (t.empty() ? "" : run(t, sz)) + "</w:p>";
}

StyleTable styles(const std::vector<std::pair<std::string, std::optional<std::string>>>& defs) {
    StyleTable t;
    for (const auto& [id, name] : defs) {
        StyleEntry e;
        e.name = name;
        t.entries.emplace_back(id, e);
    }
    return t;
}

// "position:kind" for every body-flow paragraph in the caption map.
std::string marks(Element& root) {
    const CaptionTargetMap map = detail::caption_targets(root);
    const BodyFlow flow = detail::body_flow(root);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < flow.size(); ++i) {
        auto it = map.find(flow[i].element);
        if (it != map.end()) out.push_back(std::to_string(i) + ":" + it->second.kind);
    }
    return text::join(out, " ");
}

std::set<const Element*> table_paragraphs(Element& root) {
    std::set<const Element*> out;
    for (Element* t : root.iter(WR + "tbl"))
        for (Element* q : t->iter(WR + "p")) out.insert(q);
    return out;
}

struct SmallArgs {
    Json body_sz = 24;
    std::optional<std::int64_t> first_chap, ref_start;
    StyleTable styles;
    StyleIdSet heading_sids;
};

// Body-flow positions of the suspected paragraphs.
std::string suspected(Element& root, const SmallArgs& a = {}) {
    const CaptionTargetMap caps = detail::caption_targets(root);
    ParagraphSet tbl_ps;
    for (const Element* q : table_paragraphs(root)) tbl_ps.insert(q);
    const ParagraphSet got = detail::find_small_text_near_objects(root, a.body_sz, caps, a.first_chap, a.ref_start, tbl_ps,
                                                                  a.styles, a.heading_sids);
    const BodyFlow flow = detail::body_flow(root);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < flow.size(); ++i)
        if (got.count(flow[i].element)) out.push_back(std::to_string(i));
    return text::join(out, " ");
}

}  // namespace

// ---- Paragraph predicates ---------------------------------------------------------------

TEST(ParagraphPredicates, StyleIdIsTheParagraphsOwn) {
    EXPECT_EQ(detail::cur_style_id(*P("<w:p/>")), std::nullopt);
    EXPECT_EQ(detail::cur_style_id(*P("<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr></w:p>")), std::nullopt);
    EXPECT_EQ(detail::cur_style_id(*P("<w:p><w:pPr><w:pStyle/></w:pPr></w:p>")), std::nullopt);
    EXPECT_EQ(detail::cur_style_id(*P("<w:p><w:pPr><w:pStyle w:val=\"\"/></w:pPr></w:p>")), "");
    EXPECT_EQ(detail::cur_style_id(*P("<w:p><w:pPr><w:pStyle w:val=\"A1\"/></w:pPr></w:p>")), "A1");
    // The style of a text-box paragraph inside the run is not the paragraph's.
    EXPECT_EQ(detail::cur_style_id(*P("<w:p><w:r><w:pict><w:txbxContent><w:p><w:pPr><w:pStyle w:val=\"B\"/></w:pPr></w:p>"
                               "</w:txbxContent></w:pict></w:r></w:p>")),
              std::nullopt);
}

TEST(ParagraphPredicates, TextJoinsEveryTextElement) {
    EXPECT_EQ(detail::text_of(*P("<w:p><w:hyperlink><w:r><w:t>链</w:t></w:r></w:hyperlink><w:ins><w:r><w:t>插</w:t></w:r></w:ins>"
                          "<w:r><w:tab/><w:t/><w:pict><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p>"
                          "</w:txbxContent></w:pict></w:r></w:p>")),
              "链插框");
    EXPECT_EQ(detail::text_of(*P("<w:p><w:del><w:r><w:delText>删</w:delText></w:r></w:del>"
                          "<w:r><w:instrText> PAGE </w:instrText></w:r></w:p>")),
              "");
}

TEST(ParagraphPredicates, TocStyleByName) {
    const StyleTable table = styles({{"TOC1", "toc 1"},
                                     {"TOCH", "TOC Heading"},
                                     {"T2", "toc2"},
                                     {"ML", "论文目录"},
                                     {"TC", "Table Of Contents"},
                                     {"toc", "toc"},
                                     {"X", std::nullopt}});
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"TOC1", true}, {"TOCH", true}, {"T2", false},           {"ML", true},        {"TC", true},
        {"toc", true},  {"X", false},   {"TOC3", false},         {std::string(), false}, {std::nullopt, false},
    };
    for (const auto& [sid, want] : cases) EXPECT_EQ(detail::is_toc_style(sid, table, {}), want) << sid.value_or("<none>");
    EXPECT_FALSE(detail::is_toc_style("TOC1", table, {"TOC1"}));
    EXPECT_FALSE(detail::is_toc_style("TOC1", StyleTable{}, {}));
}

TEST(ParagraphPredicates, TocFieldInstructions) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {" TOC \\o \"1-3\" \\h \\z \\u ", true},
        {"toc \\o", true},
        {"TOC\\o \"1-2\"", true},
        {" PAGEREF _Toc123456 \\h ", true},
        {" PAGEREF \"_Toc9\" ", true},
        {" HYPERLINK \\l \"_Toc123456\" ", true},
        {"HYPERLINK \"http://x\" \\l \"_Toc1\"", true},
        // A citation field or an address that merely contains the letters is no contents field.
        {" ADDIN ZOTERO_ITEM CSL_CITATION {\"title\":\"A protocol for TOC analysis\"} ", false},
        {" ADDIN EN.CITE <EndNote><Cite><Title>TOCSY</Title></Cite></EndNote>", false},
        {" HYPERLINK \"http://protocol.example.org\" ", false},
        {" PAGEREF _Ref123 \\h ", false},
        {" REF _Toc123 \\h ", false},
        {" TOCX ", false},
        {"", false},
    };
    for (const auto& [instr, want] : cases) {
        auto q = P("<w:p><w:r><w:instrText xml:space=\"preserve\">" + instr + "</w:instrText></w:r></w:p>");
        EXPECT_EQ(detail::para_has_toc_field(*q), want) << instr;
    }
    // Each instruction element stands alone; simple fields are not read.
    EXPECT_FALSE(detail::para_has_toc_field(*P("<w:p><w:r><w:instrText>TO</w:instrText><w:instrText>C</w:instrText></w:r></w:p>")));
    EXPECT_FALSE(detail::para_has_toc_field(*P("<w:p><w:fldSimple w:instr=\"TOC \\o\"/></w:p>")));
}

TEST(ParagraphPredicates, TocParagraphByTextStyleOrField) {
    const StyleTable table = styles({{"TOC2", "toc 2"}, {"Body", "Body Text"}});
    EXPECT_TRUE(detail::is_toc_para(*P(p("1.2 研究方法 12")), table, {}));
    EXPECT_FALSE(detail::is_toc_para(*P(p("第一章 绪论 2019")), table, {}));
    EXPECT_TRUE(detail::is_toc_para(*P("<w:p><w:pPr><w:pStyle w:val=\"TOC2\"/></w:pPr></w:p>"), table, {}));
    EXPECT_FALSE(detail::is_toc_para(*P(styled("TOC2", "第一章 绪论")), table, {"TOC2"}));
    EXPECT_TRUE(detail::is_toc_para(*P("<w:p><w:pPr><w:pStyle w:val=\"Body\"/></w:pPr><w:r><w:instrText> PAGEREF _Toc1 \\h "
                                "</w:instrText></w:r>" + run("第一章 绪论") + "</w:p>"),
                                    table, {}));
    EXPECT_FALSE(detail::is_toc_para(*P(styled("Body", "第一章 绪论")), table, {}));
}

TEST(ParagraphPredicates, HeadingParagraphByStyleAlone) {
    const StyleTable table = styles({{"H", "heading 1"}, {"B", "标题 2"}, {"S", "副标题"}, {"TH", "TOC Heading"},
                                     {"T", "Title"}, {"TOC1", "toc 1"}, {"Heading2", "Body"}});
    const std::vector<std::pair<std::string, bool>> cases = {
        {"H", true},         {"B", true},         {"S", true},         {"TH", true},        {"T", false},
        {"Heading1", true},  {"Heading3", true},  {"Heading4", false}, {"heading1", false}, {"Heading2", true},
    };
    for (const auto& [sid, want] : cases) EXPECT_EQ(detail::is_heading_para(*P(styled(sid, "1 绪论")), table, {}), want) << sid;
    EXPECT_TRUE(detail::is_heading_para(*P(styled("TOC1", "x")), table, {"TOC1"}));
    EXPECT_FALSE(detail::is_heading_para(*P(p("第一章 绪论")), table, {"TOC1"}));
}

TEST(ParagraphPredicates, KeywordLines) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"关键词：深度学习；图像", true},  {"关 键 词：深度学习", true}, {"Key Words: deep learning", true},
        {"KEYWORDS:x", true},             {"关键词：", false},         {"关键词 深度学习", false},
        {"关键词:深度学习", false},       {"Keywords：deep", false},   {"", false},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(detail::is_keywords_line(t), want) << t;
}

TEST(ParagraphPredicates, Images) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {img(), true},
        {"<w:p><w:r><w:drawing><wp:inline><a:graphic><a:graphicData><c:chart/></a:graphicData></a:graphic>"
         "</wp:inline></w:drawing></w:r></w:p>",
         true},
        {"<w:p><w:r><w:pict><w:txbxContent/></w:pict></w:r></w:p>", true},
        {"<w:p><w:r><w:object><v:shape><v:imagedata/></v:shape><o:OLEObject/></w:object></w:r></w:p>", true},
        {"<w:p><w:r><w:object><v:imagedata/></w:object></w:r></w:p>", true},
        {p("正文"), false},
        {"<w:p><w:r><w:object><shape/></w:object></w:r></w:p>", false},  // no namespace
    };
    for (const auto& [xml, want] : cases) EXPECT_EQ(detail::has_image(P(xml).get()), want) << xml;
    EXPECT_FALSE(detail::has_image(nullptr));
}

TEST(ParagraphPredicates, FirstExplicitWholeSize) {
    EXPECT_EQ(detail::para_font_size_half_pt(*P("<w:p>" + run("a") + "<w:r><w:rPr><w:sz w:val=\"10.5\"/></w:rPr></w:r>" +
                                         run("b", 21) + run("c", 24) + "</w:p>")),
              21);
    EXPECT_EQ(detail::para_font_size_half_pt(*P("<w:p><w:pPr><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:pPr>" + run("a") + "</w:p>")),
              std::nullopt);
    EXPECT_EQ(detail::para_font_size_half_pt(*P(p("a", 0) + "")), std::nullopt);
    EXPECT_EQ(detail::para_font_size_half_pt(*P("<w:p><w:r><w:rPr><w:sz w:val=\" +0 \"/></w:rPr></w:r></w:p>")), 0);
    EXPECT_EQ(detail::para_font_size_half_pt(*P("<w:p><w:r><w:rPr><w:szCs w:val=\"21\"/><w:sz w:val=\"\"/></w:rPr></w:r>"
                                         "<w:hyperlink>" + run("x", 18) + "</w:hyperlink></w:p>")),
              18);
}

// ---- Recognition patterns -----------------------------------------------------------------

TEST(CaptionPatterns, FoundWhereTheRulesSay) {
    struct Case {
        const rx::Regex* re;
        const char* text;
        bool found;
    };
    const std::vector<Case> cases = {
        {&detail::CAP_TABLE_RE, "表1 实验数据", true},  {&detail::CAP_TABLE_RE, "续表2", true},     {&detail::CAP_TABLE_RE, "续表 2", true},
        {&detail::CAP_TABLE_RE, "（表1）", true},        {&detail::CAP_TABLE_RE, "数据见 表3", true}, {&detail::CAP_TABLE_RE, "Table 3. Results", true},
        {&detail::CAP_TABLE_RE, "TAB.4", true},          {&detail::CAP_TABLE_RE, "Tab5", true},       {&detail::CAP_TABLE_RE, "表 １", true},
        {&detail::CAP_TABLE_RE, "见表1", false},         {&detail::CAP_TABLE_RE, "如下表1", false},   {&detail::CAP_TABLE_RE, "表格1", false},
        {&detail::CAP_TABLE_RE, "Table3", false},        {&detail::CAP_FIGURE_RE, "图1 流程", true},  {&detail::CAP_FIGURE_RE, "(图2)", true},
        {&detail::CAP_FIGURE_RE, "Fig.3", true},         {&detail::CAP_FIGURE_RE, "FIG 4", true},     {&detail::CAP_FIGURE_RE, "Fig3", true},
        {&detail::CAP_FIGURE_RE, "如图1所示", false},    {&detail::CAP_FIGURE_RE, "Figure3", false},  {&detail::CAP_FIGURE_RE, "续图1", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rx::test(*c.re, c.text), c.found) << c.text;

    const std::vector<std::pair<const char*, bool>> en_tbl = {
        {"Table 1 Results", true}, {"table 2", true}, {"TABLE 3", true}, {"Tab. 1", true}, {"Tab.1", true},
        {"  Tab 1", true},         {"Tables", false}, {"Tabular", false}, {"Table1", false},
    };
    for (const auto& [t, want] : en_tbl) EXPECT_EQ(rx::match(detail::EN_TBL_START_RE, t).has_value(), want) << t;
    const std::vector<std::pair<const char*, bool>> en_fig = {
        {"Fig. 1", true}, {"FIG.3", true}, {"Figure 2", true}, {"Figures", false}, {"Figure2", false}, {"Fig3", false},
    };
    for (const auto& [t, want] : en_fig) EXPECT_EQ(rx::match(detail::EN_FIG_START_RE, t).has_value(), want) << t;
    ASSERT_EQ(detail::NOTE_KEYWORDS.size(), 14u);
}

TEST(CaptionPatterns, NotesAfterTablesAndFigures) {
    EXPECT_EQ(detail::classify_after_caption("数据来源：国家统计局", true), TABLE_NOTE);
    EXPECT_EQ(detail::classify_after_caption("Notes: x", true), std::nullopt);
    EXPECT_EQ(detail::classify_after_caption("NOTE: x", false), std::nullopt);
    EXPECT_EQ(detail::classify_after_caption("note: x", false), FIGURE_NOTE);
    EXPECT_EQ(detail::classify_after_caption("  Fig. 2 x", false), FIGURE_CAPTION);
    EXPECT_EQ(detail::classify_after_caption("Fig. 2 x", true), std::nullopt);
    EXPECT_EQ(detail::classify_after_caption("续 表2", true), TABLE_CAPTION);
    EXPECT_EQ(detail::classify_after_caption("续  表2", true), std::nullopt);
    EXPECT_EQ(detail::classify_after_caption("　", true), std::nullopt);
    EXPECT_FALSE(detail::is_table_caption_text("   "));
    EXPECT_TRUE(detail::is_table_caption_text("　表1 x　"));
}

// ---- Body flow and caption targets ---------------------------------------------------------

TEST(BodyFlow, OneItemPerBodyChild) {
    auto root = doc(p("a") + tbl(3) + "<w:sdt><w:sdtContent>" + p("b") + "</w:sdtContent></w:sdt>" +
                    "<w:bookmarkStart w:id=\"0\" w:name=\"x\"/>" + EMPTY + "<w:sectPr/>");
    const BodyFlow flow = detail::body_flow(*root);
    std::vector<std::string> kinds;
    for (const auto& it : flow) kinds.push_back(it.kind);
    EXPECT_EQ(text::join(kinds, ","), "p,tbl,other,other,p,other");
    EXPECT_EQ(flow[1].element, root->find(WR + "body")->child(1));
    EXPECT_TRUE(detail::body_flow(*xml::parse("<w:document" + NS + "/>")).empty());
    EXPECT_TRUE(detail::caption_targets(*xml::parse("<w:document" + NS + "/>")).empty());
}

TEST(CaptionTargets, TablesAndFigures) {
    const std::string WS = p("　 ");
    const std::string SDT = "<w:sdt><w:sdtContent>" + p("注：内") + "</w:sdtContent></w:sdt>";
    struct Case {
        const char* label;
        std::string body;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"caption and note", p("表3-1 实验结果") + tbl() + p("注：数据来源于问卷调查"), "0:table_caption 2:table_note"},
        {"prose around a table", p("如下表所示：") + tbl() + p("由表可见……"), ""},
        {"table in full-width parentheses", p("实验结果如下（表2）：") + tbl(), "0:table_caption"},
        {"table after a character", p("如表2所示") + tbl(), ""},
        {"附表", p("附表1 名单") + tbl(), ""},
        {"续表", p("续表3-1") + tbl(), "0:table_caption"},
        {"续 表", p("续 表3-1") + tbl(), "0:table_caption"},
        {"Tab3-1 before", p("Tab3-1 Results") + tbl(), "0:table_caption"},
        {"Tab3-1 after", tbl() + p("Tab3-1 Results"), ""},
        {"TABLE 2 before, table 2 after", p("TABLE 2") + tbl() + p("table 2"), "0:table_caption 2:table_caption"},
        {"full-width digits", p("表３－１") + tbl(), "0:table_caption"},
        {"continued table below", tbl() + p("续表2 （续）"), "1:table_caption"},
        {"continued figure below a caption", img() + p("图1 架构") + p("续图1 （续）"), "1:figure_caption"},
        {"empty blocks passed over", p("表1 数据") + EMPTY + WS + img() + SDT + tbl() + EMPTY + "<w:sectPr/>",
         "0:table_caption"},
        {"note across empties", tbl() + EMPTY + WS + p("注：单位"), "3:table_note"},
        {"table first, image last", tbl() + p("由表可见") + img(), ""},
        {"two tables", p("表1 a") + tbl() + EMPTY + tbl() + p("注：b"), "0:table_caption 4:table_note"},
        {"between two tables the caption wins", tbl() + p("表3-2 注：单位为万元") + tbl(), "1:table_caption"},
        {"figure with twin", img() + EMPTY + p("图2.1 系统结构") + p("Fig. 2.1 System structure"),
         "2:figure_caption 3:figure_caption"},
        {"Figure 3", img() + p("Figure 3 Overview"), "1:figure_caption"},
        {"Figure3", img() + p("Figure3 Overview"), ""},
        {"prose after an image", img() + p("如图1所示，……") + p("资料来源：作者整理"), ""},
        {"figure note", img() + p("图1 架构") + p("资料来源：作者整理"), "1:figure_caption 2:figure_note"},
        {"two images, one caption", img() + img() + p("图1 a"), "2:figure_caption"},
        {"image paragraph as a caption", img() + img("图1 a") + p("图2 b"), "1:figure_caption 2:figure_caption"},
        {"captions in cells are not marked",
         "<w:tbl><w:tr><w:tc>" + img() + p("图1 内") + "</w:tc></w:tr></w:tbl>" + p("图1 外"), ""},
        {"note keyword anywhere", tbl() + p("本表数据来源于统计年鉴"), "1:table_note"},
        {"note keywords keep their case", tbl() + p("SOURCE: survey"), ""},
        {"content control caption", SDT + tbl(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto root = doc(c.body);
        EXPECT_EQ(marks(*root), c.want);
    }
}

// ---- Small text near tables and figures --------------------------------------------------

TEST(SmallText, WindowSizeAndLength) {
    struct Case {
        const char* label;
        std::string body;
        const char* want;
        Json body_sz = 24;
    };
    std::string t80, t81;
    for (int i = 0; i < 80; ++i) t80 += "字";
    t81 = t80 + "字";
    const std::vector<Case> cases = {
        {"below a table", tbl() + p("单位：万元", 21), "1"},
        {"a table note is not suspected", tbl() + p("注：单位为万元", 21), ""},
        {"distance 2", tbl() + EMPTY + p("调查对象：本科生", 21), "2"},
        {"distance 3", tbl() + EMPTY + EMPTY + p("调查对象：本科生", 21), ""},
        {"above a table", p("样本基本情况", 21) + tbl(), "0"},
        {"below an image", img() + p("作者自绘", 21), "1"},
        {"the image paragraph itself", p("x") + img("作者", 21), ""},
        {"a bookmark counts as a position", tbl() + "<w:bookmarkStart w:id=\"1\" w:name=\"b\"/>" + p("小字", 21), "2"},
        {"a table inside a content control is no object",
         "<w:sdt><w:sdtContent>" + tbl() + p("内", 21) + "</w:sdtContent></w:sdt>" + p("外", 21), ""},
        {"22 with body 24", tbl() + p("小字", 22), "1"},
        {"23 with body 24", tbl() + p("小字", 23), ""},
        {"24 with body 24", tbl() + p("小字", 24), ""},
        {"19 with body 21", tbl() + p("小字", 19), "1", 21},
        {"20 with body 21", tbl() + p("小字", 20), "", 21},
        {"first explicit size counts", tbl() + "<w:p>" + run("前") + run("小", 21) + run("大", 24) + "</w:p>", "1"},
        {"no explicit size", tbl() + p("小字"), ""},
        {"80 characters", tbl() + p("　" + t80 + " ", 21), "1"},
        {"81 characters", tbl() + p(t81, 21), ""},
        {"empty small paragraph", tbl() + "<w:p><w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:r></w:p>", "1"},
        {"structural title", tbl() + p("致谢", 21) + EMPTY + tbl() + p("结论：由此可见", 21), ""},
        {"caption number above a table", p("表3-1 实验结果", 21) + tbl(), ""},
        {"toc field", tbl() + "<w:p><w:r><w:instrText> TOC \\o </w:instrText></w:r>" + run("小", 21) + "</w:p>", ""},
        {"body size as text", tbl() + p("小字", 21), "1", "24"},
        {"body size null", tbl() + p("小字", 21), "", nullptr},
        {"body size 0", tbl() + p("小字", 21), "", 0},
        {"body size unreadable", tbl() + p("小字", 21), "", "小四"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto root = doc(c.body);
        SmallArgs a;
        a.body_sz = c.body_sz;
        EXPECT_EQ(suspected(*root, a), c.want);
    }
}

TEST(SmallText, TableOfContentsStylesAndHeadingStyles) {
    SmallArgs a;
    a.styles = styles({{"TOC2", "toc 2"}, {"TOC1", "toc 1"}});
    auto root = doc(tbl() + styled("TOC2", "小字", 21) + tbl() + styled("TOC1", "小字", 21));
    EXPECT_EQ(suspected(*root, a), "");
    a.heading_sids = {"TOC1"};
    EXPECT_EQ(suspected(*root, a), "3");
}

TEST(SmallText, RegionByParagraphNumbers) {
    // Small paragraphs each next to an empty table: paragraph number k is the k-th of them.
    std::string body;
    for (int k = 0; k < 60; ++k) body += p("小" + std::to_string(k), 21) + "<w:tbl/>";
    auto root = doc(body);
    auto numbers = [&](std::optional<std::int64_t> first, std::optional<std::int64_t> ref) {
        SmallArgs a;
        a.first_chap = first;
        a.ref_start = ref;
        std::vector<std::string> out;
        for (const auto& s : text::split_ws(suspected(*root, a))) out.push_back(std::to_string(std::stoi(s) / 2));
        return out;
    };
    const auto mid = numbers(10, 50);
    ASSERT_EQ(mid.size(), 39u);
    EXPECT_EQ(mid.front(), "11");
    EXPECT_EQ(mid.back(), "49");
    EXPECT_EQ(numbers(std::nullopt, 50).size(), 50u);
    EXPECT_EQ(numbers(10, std::nullopt).size(), 49u);
    EXPECT_EQ(numbers(std::nullopt, std::nullopt).size(), 60u);
}

TEST(SmallText, DistancesInBodyFlowRegionInParagraphNumbers) {
    // Before and after a table of 30 cell paragraphs: both at distance 1, paragraph numbers 0 and 31.
    auto root = doc(p("上", 21) + tbl(30) + p("下", 21));
    SmallArgs a;
    EXPECT_EQ(suspected(*root, a), "0 2");
    a.ref_start = 31;
    EXPECT_EQ(suspected(*root, a), "0");
    a.ref_start = 32;
    EXPECT_EQ(suspected(*root, a), "0 2");

    // A table just before the first chapter heading still counts two positions after it.
    auto chapter = doc(tbl(0) + p("第一章 绪论") + p("小字", 21));
    SmallArgs b;
    b.first_chap = 0;
    EXPECT_EQ(suspected(*chapter, b), "2");
}

// ---- Over the real theses -----------------------------------------------------------------

TEST(StructureCorpus, RecognitionReadsOnlyAndMarksOnlyBodyParagraphs) {
    for (const auto& path : corpus::theses()) {
        SCOPED_TRACE(path);
        auto d = docxutils::load(path);
        const std::string before = xml::serialize(*d.root);
        const CaptionTargetMap caps = detail::caption_targets(*d.root);
        ParagraphSet tbl_ps;
        for (const Element* q : table_paragraphs(*d.root)) tbl_ps.insert(q);
        const ParagraphSet small = detail::find_small_text_near_objects(*d.root, 24, caps, std::nullopt, std::nullopt, tbl_ps,
                                                                        StyleTable{}, {});
        Element* body = d.root->find(WR + "body");
        for (const auto& [q, target] : caps) {
            EXPECT_EQ(q->parent(), body);
            EXPECT_EQ(q->tag, WR + "p");
        }
        for (const Element* q : small) {
            EXPECT_EQ(q->parent(), body);
            EXPECT_FALSE(caps.count(q));
        }
        for (Element* q : d.root->iter(WR + "p")) {
            detail::is_toc_para(*q, StyleTable{}, {});
            detail::is_heading_para(*q, StyleTable{}, {});
            detail::para_font_size_half_pt(*q);
        }
        EXPECT_EQ(xml::serialize(*d.root), before);
    }
}
}  // namespace test_structure
