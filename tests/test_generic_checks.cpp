// The generic format checks: statistics of a thesis and the checks that need no template,
// on hand-made records and on small packages; then every check over the real corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_generic_checks {

using namespace qorv;
namespace fc = qorv::format_checker;
using fc::Issue;
using fc::Issues;
using fc::Severity;
using docxutils::ParagraphRecord;

namespace {

ParagraphRecord P(std::string text, std::optional<std::string> style = std::nullopt, Json ppr = Json::object(),
                  bool in_table = false) {
    ParagraphRecord r;
    r.text = std::move(text);
    r.style = std::move(style);
    r.pPr = std::move(ppr);
    r.in_table = in_table;
    return r;
}

fc::Paragraphs texts(const std::vector<std::string>& ts) {
    fc::Paragraphs out;
    for (const auto& t : ts) out.push_back(P(t));
    return out;
}

fc::CountMap counter(const std::vector<std::pair<std::string, std::int64_t>>& items) {
    fc::CountMap c;
    for (const auto& [k, n] : items) c.add(k, n);
    return c;
}

const std::string MC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::string WPS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";

std::string doc_xml(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" QORV_W_URI
           "\" xmlns:mc=\"" +
           MC + "\" xmlns:wps=\"" + WPS + "\" mc:Ignorable=\"wps\"><w:body>" + body + "</w:body></w:document>";
}

std::string package_with(const std::string& body, const fixture::Entries& extra = {}) {
    fixture::Entries e = fixture::minimal_package("", extra);
    for (auto& [name, data] : e)
        if (name == "word/document.xml") data = doc_xml(body);
    return fixture::make_docx(corpus::temp_dir("checks"), e);
}

std::string para(const std::string& text, const std::string& ppr = "", const std::string& rpr = "") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + "<w:r>" +
           (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p>";
}

}  // namespace

// ---- Reference start and statistics -------------------------------------------------

TEST(FindRefStart, SkipsContentsLinesAndFindsTheTitle) {
    EXPECT_EQ(fc::find_ref_start(texts({"绪论", "正文"})), std::nullopt);
    EXPECT_EQ(fc::find_ref_start({}), std::nullopt);
    // A contents line naming the list is no title; the real title after the body is.
    EXPECT_EQ(fc::find_ref_start(texts({"目录", "参考文献12", "参考文献\t12", "第1章 绪论", "  参考文献  ", "[1] 甲"})), 4u);
    fc::Paragraphs cell = {P("正文"), P("References", std::nullopt, Json::object(), true)};
    EXPECT_EQ(fc::find_ref_start(cell), 1u);
}

TEST(CollectStats, ParagraphPassCountsHeadingsBodyAndIndents) {
    // The run pass sees an empty body; the paragraph pass reads only the records given, as
    // the one reading of the thesis gives them.
    const std::string path = package_with("<w:p/>");
    auto h = docxutils::load(path);
    Json ind0 = {{"firstLineChars", "0"}, {"firstLine", "0"}};
    Json hang = {{"hanging", "420"}};
    Json ind480 = {{"firstLineChars", ""}, {"firstLine", "480"}};
    Json ind200 = {{"firstLineChars", "200"}, {"firstLine", nullptr}};
    fc::Paragraphs ps = {
        P("第一章 绪论", "Heading1"),             // builtin
        P(""),                                    // empty: no body paragraph
        P("正文一", std::nullopt, ind0),          // "0" is an indent value, and shows none
        P("正文二", "BodyText", hang),            // hanging only: no first-line indent
        P("正文三", std::nullopt, ind480),        // empty firstLineChars falls to firstLine
        P("正文四", std::nullopt, ind200),
        P("研究背景", "Heading2"),                // heading style without numbering: neither count
        P("1.1 方法"),                            // numbering without style: custom
        P("2.1 结果", "heading1"),                // case-sensitive prefix: custom
        P("单元格", std::nullopt, Json::object(), true),
        P("参考文献"),
        P("[1] 甲. 书名. 2020."),
    };
    docxutils::mark_style_kinds(ps, docxutils::StyleTable{});
    fc::Stats st = fc::collect_stats(*h.package, *h.root, ps);
    EXPECT_EQ(st.heading_builtin, 1);
    EXPECT_EQ(st.heading_custom, 2);
    EXPECT_EQ(st.body_total, 4);
    EXPECT_EQ(st.body_no_indent, 2);
    EXPECT_EQ(st.para_count, 12);
    using E = std::vector<std::pair<std::string, std::int64_t>>;
    EXPECT_EQ(st.firstline_c.entries(), (E{{"None", 9}, {"0", 1}, {"480", 1}, {"200", 1}}));
}

TEST(CollectStats, FixtureThesis) {
    const std::string tbox_para = para("框内", "", "<w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"21\"/>");
    const std::string body =
        para("目录") + para("参考文献12") +
        // Section break in a paragraph: its margins come before the final sectPr's.
        "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\" "
        "w:header=\"851\"/></w:sectPr></w:pPr></w:p>" +
        para("第1章 绪论", "<w:pStyle w:val=\"Heading1\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>") +
        para("正文甲", "<w:ind w:firstLineChars=\"200\"/>", "<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/>") +
        "<w:p><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>正文乙</w:t></w:r><w:r><w:t>无属性</w:t></w:r></w:p>" +
        // A text box written twice, as the choice and its fallback.
        "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wps:wsp><wps:txbx>"
        "<w:txbxContent>" + tbox_para + "</w:txbxContent></wps:txbx></wps:wsp></w:drawing></mc:Choice>"
        "<mc:Fallback><w:pict><w:txbxContent>" + tbox_para + "</w:txbxContent></w:pict></mc:Fallback>"
        "</mc:AlternateContent></w:r></w:p>" +
        "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:left w:val=\"single\"/>"
        "<w:insideV w:val=\"none\"/></w:tblBorders></w:tblPr><w:tr><w:tc>" +
        para("单元格", "", "<w:rFonts w:eastAsia=\"宋体\"/>") + "</w:tc></w:tr></w:tbl>" + para("参考文献") +
        para("[1] 甲. 书名[M]. 2020.") +
        "<w:sectPr><w:pgMar w:top=\"2000\" w:bottom=\"1000\" w:left=\"1000\" w:right=\"1000\"/></w:sectPr>";
    const std::string path = package_with(body, {{"word/media/", ""},
                                                 {"word/media/image1.png", "x"},
                                                 {"word/media/sub/image2.emf", "y"},
                                                 {"word/embeddings/oleObject1.bin", "z"}});
    auto h = docxutils::load(path);
    // As the check driver reads them: the text box once.
    const fc::Paragraphs ps = docxutils::paragraphs(*h.root, docxutils::TextBoxes::once);
    const fc::Stats st = fc::collect_stats(*h.package, *h.root, ps);

    using E = std::vector<std::pair<std::string, std::int64_t>>;
    // The fallback copy of the text box adds no run.
    EXPECT_EQ(st.font_c.entries(), (E{{"黑体", 1}, {"宋体", 2}, {"楷体", 1}}));
    EXPECT_EQ(st.sz_c.entries(), (E{{"32", 1}, {"24", 1}, {"21", 1}}));
    // The margins are those of the body's pages: the section the first chapter opens.
    EXPECT_EQ(st.margins, (Json{{"top", "2000"}, {"bottom", "1000"}, {"left", "1000"}, {"right", "1000"}}));
    ASSERT_EQ(st.tables.size(), 1u);
    EXPECT_EQ(st.tables[0], (Json{{"top", "single"}, {"left", "single"}}));
    EXPECT_EQ(st.media, 2);
    EXPECT_EQ(st.para_count, static_cast<std::int64_t>(ps.size()));
    EXPECT_EQ(st.heading_builtin, 1);
    EXPECT_EQ(st.heading_custom, 0);
    // The contents line «参考文献12» does not end the body. The body text is what the reading
    // gives as such from the first chapter on: 正文甲 and 正文乙; the text box's anchor holds a
    // drawing, the cell is no body text, the list after the real title neither.
    const std::size_t title = *fc::find_ref_start(ps);
    EXPECT_EQ(ps[title].text, "参考文献");
    EXPECT_EQ(st.body_total, 2);
    EXPECT_EQ(st.body_no_indent, 1);
}

// A direct font or size that only repeats what the run's styles give it changes nothing a
// reader sees, so the font and size checks do not count it; the plain counters still do.
TEST(CollectStats, DirectValuesThatRepeatTheirStylesAreNoOverrides) {
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
        "<a:fontScheme name=\"x\"><a:majorFont><a:latin typeface=\"Cambria\"/><a:ea typeface=\"黑体\"/></a:majorFont>"
        "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"等线\"/></a:minorFont></a:fontScheme>"
        "</a:themeElements></a:theme>";
    // Body text shows 宋体 at 24 half-points from the document defaults; Heading1 shows 黑体
    // at 32 through its own definition; the character style Quote shows 楷体.
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" QORV_W_URI "\">"
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr>"
        "</w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Sub\"><w:name w:val=\"sub\"/><w:basedOn w:val=\"Heading1\"/></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Quote\"><w:name w:val=\"quote\"/>"
        "<w:rPr><w:rFonts w:eastAsia=\"楷体\"/></w:rPr></w:style></w:styles>";
    const std::string song = "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>";
    const std::string hei = "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>";
    // What counts is the running text's: the fonts of body text, the sizes of body text and of
    // headings; a table's face or a text box's is its own. Each case stands under a chapter
    // title that states neither.
    enum class Where { body, heading, other };
    struct Case {
        const char* what;
        std::string body;
        bool font_counted, sz_counted;
        Where where;
    };
    const Case cases[] = {
        {"body text restating the defaults", para("正文", "", song), false, false, Where::body},
        {"the same in the default style named", para("正文", "<w:pStyle w:val=\"a\"/>", song), false, false, Where::body},
        {"a heading restating its style", para("标题", "<w:pStyle w:val=\"Heading1\"/>", hei), false, false, Where::heading},
        // «sub» names no heading: its paragraph is body text in Heading1's look.
        {"a style inherits through its chain", para("标题", "<w:pStyle w:val=\"Sub\"/>", hei), false, false, Where::body},
        {"body font on a heading shows its size only", para("标题", "<w:pStyle w:val=\"Heading1\"/>", song), false, true,
         Where::heading},
        {"heading font in body text shows", para("正文", "", hei), true, true, Where::body},
        {"size alone differs", para("正文", "", "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>"), false, true,
         Where::body},
        {"over a character style", para("引文", "", "<w:rStyle w:val=\"Quote\"/>" + song), true, false, Where::body},
        {"restating a character style", para("引文", "", "<w:rStyle w:val=\"Quote\"/><w:rFonts w:eastAsia=\"楷体\"/>"),
         false, false, Where::body},
        {"a run's theme font outranks its name",
         para("正文", "", "<w:rFonts w:eastAsia=\"宋体\" w:eastAsiaTheme=\"minorEastAsia\"/>"), true, false, Where::body},
        {"a style the table lacks is no certainty", para("正文", "<w:pStyle w:val=\"Ghost\"/>", song), true, true,
         Where::body},
        {"a character style the table lacks", para("正文", "", "<w:rStyle w:val=\"Ghost\"/>" + song), true, true,
         Where::body},
        {"a paragraph style used on a run", para("正文", "", "<w:rStyle w:val=\"a\"/>" + song), true, true, Where::body},
        {"table cells are no running text", "<w:tbl><w:tr><w:tc>" + para("单元格", "", song) + "</w:tc></w:tr></w:tbl>",
         false, false, Where::other},
        {"nor is a text box paragraph",
         "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:pict><w:txbxContent>" + para("框内", "", song) +
             "</w:txbxContent></w:pict></w:r></w:p>",
         false, false, Where::other},
    };
    using E = std::vector<std::pair<std::string, std::int64_t>>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = package_with("<w:p><w:r><w:t>第一章 绪论</w:t></w:r></w:p>" + c.body,
                                              {{"word/styles.xml", styles}, {"word/theme/theme1.xml", theme}});
        auto h = docxutils::load(path);
        fc::Paragraphs ps = docxutils::paragraphs(*h.root, docxutils::TextBoxes::once);
        const docxutils::StyleTable table = docxutils::load_styles(path);
        docxutils::mark_style_kinds(ps, table);
        docxutils::mark_levels(ps, {&table, nullptr, {}});
        const fc::Stats st = fc::collect_stats(*h.package, *h.root, ps, &table);
        ASSERT_EQ(st.font_c.size(), 1u);
        ASSERT_EQ(st.sz_c.size(), c.body.find("w:sz") == std::string::npos ? 0u : 1u);
        EXPECT_EQ(st.font_override_c.entries(), c.font_counted ? st.font_c.entries() : E{});
        EXPECT_EQ(st.sz_override_c.entries(), c.sz_counted ? st.sz_c.entries() : E{});
        // Without the styles nothing is known to repeat.
        const fc::Stats bare = fc::collect_stats(*h.package, *h.root, ps);
        EXPECT_EQ(bare.font_override_c.entries(), c.where == Where::body ? bare.font_c.entries() : E{});
        EXPECT_EQ(bare.sz_override_c.entries(), c.where != Where::other ? bare.sz_c.entries() : E{});
    }
}

// ---- Heading numbering --------------------------------------------------------------

TEST(Cn2Int, Numerals) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1", "1"},      {"007", "7"},   {"十", "10"},  {"十一", "11"},  {"二十", "20"}, {"三十五", "35"},
        {"九十九", "99"}, {"一", "1"},    {"九", "9"},   {"一二", "0"},   {"1一", "0"},   {"2十", "10"},
        {"", "0"},       {"１２", "12"}, {"99999999999999999999", "99999999999999999999"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(fc::cn2int(in), want) << in;
    EXPECT_EQ(fc::detail::fmt_nums({}), "");
    EXPECT_EQ(fc::detail::fmt_nums({4, 5, 6}), "4、5、6");
}

TEST(CheckHeadings, Chapters) {
    auto hi = [](int n, const std::string& maxc) {
        return Issue{Severity::high, "缺少第" + std::to_string(n) + "章标题（检测到章节跨度 1–" + maxc + " 但有缺）"};
    };
    auto mid = [](const std::string& maxc, const std::string& count, const std::string& list) {
        return Issue{Severity::mid, "章节编号疑似不连续：1–" + maxc + " 中缺 " + count + " 章（" + list + "等），请人工核对目录。"};
    };
    const std::vector<std::pair<std::vector<std::string>, Issues>> cases = {
        {{"绪论", "方法"}, {}},
        {{"第1章 绪论", "第2章 方法", "第4章 结论"}, {hi(3, "4")}},
        {{"第1章", "第4章"}, {hi(2, "4"), hi(3, "4")}},
        {{"第2章 甲", "第3章 乙"}, {hi(1, "3")}},
        {{"第1章", "第5章"}, {mid("5", "3", "2、3、4")}},
        {{"第1章", "第9章"}, {mid("9", "7", "2、3、4、5、6")}},
        {{"第一章 绪论", "第1章 绪论", "第3章"}, {hi(2, "3")}},
        {{"第十一章", "第1章"}, {mid("11", "9", "2、3、4、5、6")}},
        // Not chapter labels: full-width digit, blanks, 百, 节.
        {{"第１章", "第 3 章", "第一百章", "第5节"}, {}},
        // Unreadable numerals count as 0, outside the span.
        {{"第一二章", "第1章"}, {}},
        // A contents line is residue and is skipped.
        {{"第1章 绪论 1", "第3章 结果"}, {hi(1, "3"), hi(2, "3")}},
        // Huge numbers stay exact and cost no walk over the span.
        {{"第1章", "第99999999999999999999章"},
         {mid("99999999999999999999", "99999999999999999997", "2、3、4、5、6")}},
        {{"第1章", "第2章", "第4章", "第100000000000000000000000000000章"},
         {mid("100000000000000000000000000000", "99999999999999999999999999996", "3、5、6、7、8")}},
        {{"第0010章", "第1章", "第2章", "第3章", "第4章", "第5章", "第6章", "第7章", "第8章"}, {hi(9, "10")}},
    };
    for (const auto& [ts, want] : cases) EXPECT_EQ(fc::check_headings(texts(ts)), want) << ts.front();
}

TEST(CheckHeadings, DottedSiblings) {
    auto gap = [](const std::string& p, int lo, int hi, const std::string& miss) {
        return Issue{Severity::low, "编号疑似跳号：" + p + " 下从 " + p + "." + std::to_string(lo) + " 到 " + p + "." +
                               std::to_string(hi) + "，未见 " + miss + "（若该层本就如此请忽略）。"};
    };
    auto seq = [](const std::string& prefix, std::vector<int> ks) {
        std::vector<std::string> out;
        for (int k : ks) out.push_back(prefix + std::to_string(k) + " 标题");
        return out;
    };
    std::vector<int> to28;
    for (int i = 1; i <= 28; ++i) to28.push_back(i);
    auto span30 = to28;
    span30.push_back(30);
    auto span31 = to28;
    span31.insert(span31.end(), {29, 31});

    const std::vector<std::pair<std::vector<std::string>, Issues>> cases = {
        {seq("2.", {1, 2, 4}), {gap("2", 1, 4, "2.3")}},
        {seq("2.", {1, 3}), {}},
        {seq("2.", {3, 4, 5}), {}},
        {seq("3.", {1, 2, 5}), {gap("3", 1, 5, "3.3、3.4")}},
        {seq("3.", {1, 2, 6}), {}},
        {seq("1.", span30), {gap("1", 1, 30, "1.29")}},
        {seq("1.", span31), {}},
        {seq("2.", {1, 2, 2, 4, 1}), {gap("2", 1, 4, "2.3")}},
        {seq("1.2.3.", {1, 2, 4}), {gap("1.2.3", 1, 4, "1.2.3.3")}},
        {seq("1.2.", {1, 3, 5}), {gap("1.2", 1, 5, "1.2.2、1.2.4")}},
        // Five numbers read as their first four: 1.1.1.1 to 1.1.1.4 under 1.1.1.
        {{"1.1.1.1.1 甲", "1.1.1.2.1 乙", "1.1.1.4.1 丙"}, {gap("1.1.1", 1, 4, "1.1.1.3")}},
        // Terminators: «1.2» alone or before a Chinese character is the single number 1.
        {{"2.1", "2.2汉", "2.4", "7"}, {}},
        // «1.2.3» alone reads as 1.2.
        {{"1.1 甲", "1.2.3", "1.4 乙"}, {gap("1", 1, 4, "1.3")}},
        {{"2024年 1 月", "2024.1 甲", "2024.2 乙", "2024.4 丙"}, {}},
        // Full-width digits read; a full-width point ends the number.
        {{"１.１ 甲", "１.２ 乙", "１.４ 丙"}, {gap("1", 1, 4, "1.3")}},
        {{"1．1 甲", "1．2 乙", "1．4 丙"}, {}},
        // Ideographic comma and ideographic space terminate.
        {{"4.1、甲", "4.2\u3000乙", "4.4．丙"}, {gap("4", 1, 4, "4.3")}},
        // Parents in order of first appearance.
        {{"3.1 a", "2.1 b", "3.2 c", "2.2 d", "3.4 e", "2.4 f"}, {gap("3", 1, 4, "3.3"), gap("2", 1, 4, "2.3")}},
        // Leading zeros are dropped in the message.
        {{"05.01 甲", "05.02 乙", "05.04 丙"}, {gap("5", 1, 4, "5.3")}},
    };
    for (const auto& [ts, want] : cases) EXPECT_EQ(fc::check_headings(texts(ts)), want) << ts.front();
}

TEST(CheckHeadings, WorkedExampleChapterIssuesComeFirst) {
    const Issues got = fc::check_headings(
        texts({"第1章 绪论", "2.1 甲", "2.2 乙", "第2章 方法", "2.4 丙", "2.5 丁", "第3章 结果", "第7章 总结"}));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Issue{Severity::mid, "章节编号疑似不连续：1–7 中缺 3 章（4、5、6等），请人工核对目录。"}));
    EXPECT_EQ(got[1], (Issue{Severity::low, "编号疑似跳号：2 下从 2.1 到 2.5，未见 2.3（若该层本就如此请忽略）。"}));
}

// ---- Uniformity ---------------------------------------------------------------------

TEST(CheckHeadingStyles, Counts) {
    auto with = [](std::int64_t b, std::int64_t c) {
        fc::Stats s;
        s.heading_builtin = b;
        s.heading_custom = c;
        return fc::check_heading_styles(s);
    };
    EXPECT_TRUE(with(12, 0).empty());
    EXPECT_TRUE(with(0, 0).empty());
    // The correction sets the headings in heading styles.
    EXPECT_EQ(with(2, 9), (Issues{{Severity::mid, "检测到 11 处文本层级标题，其中 9 处使用「自定义样式」、仅 2 处使用 Word 内置 Heading "
                                         "样式 → 文档大概率无法直接自动生成目录，一键修正会为标题套用标题样式。",
                                   fc::Mender::correction}}));
}

TEST(CheckFonts, ThreeKindsReport) {
    EXPECT_TRUE(fc::check_fonts(counter({{"宋体", 10}, {"黑体", 3}})).empty());
    EXPECT_EQ(fc::check_fonts(counter({{"楷体", 5}, {"宋体", 120}, {"黑体", 30}})),
              (Issues{{Severity::mid, "中文字体疑似随意混用：检测到 3 种（宋体(120)、黑体(30)、楷体(5)）。中文正文通常应统一"
                             "（如正文宋体、英文 Times New Roman），标题可用黑体。",
                       fc::Mender::correction}}));
    // Eight fonts: all counted, six listed; equal counts keep first-seen order.
    const Issues eight = fc::check_fonts(counter(
        {{"A", 1}, {"B", 2}, {"C", 2}, {"D", 9}, {"E", 1}, {"F", 1}, {"G", 1}, {"H", 1}}));
    ASSERT_EQ(eight.size(), 1u);
    EXPECT_NE(eight[0].message.find("检测到 8 种（D(9)、B(2)、C(2)、A(1)、E(1)、F(1)）"), std::string::npos);
}

TEST(CheckSizes, FourKindsReportAndUnreadableValuesAreLeftOut) {
    // Each size is shown in points as it is, a half-point included: 21 is 10.5pt, never 10pt.
    auto msg = [](int n, const std::string& list) {
        // No pass mends it: the student's.
        return Issues{{Severity::low, "字号种类较多（" + std::to_string(n) + " 种：" + list +
                                 "），正文与标题应明显分层（如正文小四/12pt、一级标题小二/18pt）。",
                       fc::Mender::student}};
    };
    EXPECT_TRUE(fc::check_sizes(counter({{"24", 5}, {"32", 2}, {"21", 1}})).empty());
    EXPECT_EQ(fc::check_sizes(counter({{"21", 1}, {"24", 50}, {"32", 4}, {"20", 1}})), msg(4, "12pt、16pt、10.5pt、10pt"));
    EXPECT_EQ(fc::check_sizes(counter({{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}})),
              msg(7, "3.5pt、3pt、2.5pt、2pt、1.5pt、1pt"));
    // Values a document may hold but that are no whole number of half-points never stop the
    // check: they are neither counted nor listed.
    EXPECT_TRUE(fc::check_sizes(counter({{"24", 5}, {"10.5", 9}, {"12pt", 9}, {"32", 2}, {"21", 1}})).empty());
    EXPECT_EQ(fc::check_sizes(counter({{"10.5", 99}, {"24", 5}, {" 32 ", 2}, {"21", 1}, {"28", 1}, {"", 3}})),
              msg(4, "12pt、16pt、10.5pt、14pt"));
    // One size written two ways is one size, counted and listed once.
    EXPECT_TRUE(fc::check_sizes(counter({{"24", 5}, {"21", 2}, {"+21", 1}, {"32", 1}})).empty());
    EXPECT_EQ(fc::check_sizes(counter({{"24", 5}, {"21", 2}, {"+21", 2}, {"32", 3}, {"13", 1}})),
              msg(4, "12pt、10.5pt、16pt、6.5pt"));
}

TEST(CheckIndent, FiveAllAndTenOverNinetyPercent) {
    const std::string all5 = "正文段落（共 5 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。";
    const struct {
        std::int64_t total, none;
        Issues want;
    } cases[] = {
        {0, 0, {}},
        {4, 4, {}},
        {5, 5, {{Severity::mid, all5}}},
        {5, 4, {}},
        {9, 9, {{Severity::mid, "正文段落（共 9 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。"}}},
        {10, 9, {}},
        {10, 10, {{Severity::mid, "正文段落（共 10 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。"}}},
        {20, 19, {{Severity::mid, "绝大多数正文段落（19/20）未设置首行缩进，中文正文通常需首行缩进 2 字符。"}}},
        {20, 18, {}},
    };
    // The correction gives the body its first-line indent.
    for (const auto& c : cases)
        EXPECT_EQ(fc::check_indent(c.total, c.none), fc::mended_by(fc::Mender::correction, c.want)) << c.total << "/" << c.none;
}

TEST(CheckMargins, ExactRoundingAndPairs) {
    EXPECT_EQ(fc::detail::margin_cm("1800"), 3.17);  // 3.175 exactly, but the double is just below
    EXPECT_EQ(fc::detail::margin_cm("1701"), 3.0);
    EXPECT_EQ(fc::detail::margin_cm(" +1418 "), 2.5);
    for (const char* bad : {"", "1440.5", "72pt", "abc", "99999999999999999999999"})
        EXPECT_EQ(fc::detail::margin_cm(std::string(bad)), std::nullopt) << bad;
    EXPECT_EQ(fc::detail::margin_cm(std::nullopt), std::nullopt);

    auto tb = [](const std::string& a, const std::string& b) {
        return Issue{Severity::mid, "页边距上下不对称（上 " + a + "cm / 下 " + b + "cm），多数学校要求上下一致（常见 2.5–3cm）。"};
    };
    auto lr = [](const std::string& a, const std::string& b) {
        return Issue{Severity::mid, "页边距左右不对称（左 " + a + "cm / 右 " + b + "cm），通常要求左右一致。"};
    };
    const std::vector<std::pair<Json, Issues>> cases = {
        {Json::object(), {}},
        {{{"top", "1701"}, {"left", "1800"}}, {}},
        {{{"top", "1701"}, {"bottom", "1418"}}, {tb("3.0", "2.5")}},
        {{{"top", "1302"}, {"bottom", "1018"}}, {}},  // 2.3 − 1.8 falls just below 0.5
        {{{"left", "1800"}, {"right", "1800"}}, {}},
        {{{"left", "1800"}, {"right", "1080"}}, {lr("3.17", "1.91")}},
        {{{"top", "1440.5"}, {"bottom", "100"}, {"left", "1800"}, {"right", "1080"}}, {lr("3.17", "1.91")}},
        {{{"top", "2880"}, {"bottom", "1440"}, {"left", "1440"}, {"right", "2160"}},
         {tb("5.08", "2.54"), lr("2.54", "3.81")}},
    };
    for (const auto& [m, want] : cases) EXPECT_EQ(fc::check_margins(m), want) << m.dump();
}

// ---- Three-line tables --------------------------------------------------------------

TEST(CheckThreeLine, OffendersAndTheirNumbers) {
    const Json ok = {{"top", "single"}, {"bottom", "single"}, {"insideH", "single"}};
    const Json bad = {{"insideV", "single"}};
    const Json empty = Json::object();
    auto msg = [](int n, const std::string& list) {
        return Issues{{Severity::mid, "共 " + std::to_string(n) + " 个表格含左右边线或竖线（非标准三线表特征，表 " + list +
                                 "）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。"}};
    };
    EXPECT_TRUE(fc::check_three_line({}).empty());
    EXPECT_TRUE(fc::check_three_line({empty, ok, empty}).empty());
    EXPECT_EQ(fc::check_three_line({ok, ok, bad, ok, ok}), msg(1, "3"));
    EXPECT_EQ(fc::check_three_line({empty, empty, Json{{"left", "single"}}}), msg(1, "3"));
    EXPECT_EQ(fc::check_three_line({Json{{"right", "double"}}, ok, bad}), msg(2, "1、3"));
    std::vector<Json> eight(8, bad), nine(9, bad), twelve(12, bad);
    EXPECT_EQ(fc::check_three_line(eight), msg(8, "1、2、3、4、5、6、7、8"));
    EXPECT_EQ(fc::check_three_line(nine), msg(9, "1、2、3、4、5、6、7、8 等 9 个"));
    twelve[0] = ok;
    EXPECT_EQ(fc::check_three_line(twelve), msg(11, "2、3、4、5、6、7、8、9 等 11 个"));
    EXPECT_NE(msg(1, "1")[0].message.find("三线"), std::string::npos);
}

// ---- Half-width punctuation ---------------------------------------------------------

TEST(CheckPunct, FindingsExamplesAndWindow) {
    auto msg = [](int n, const std::string& ex) {
        return Issues{{Severity::mid, "中文正文检测到 " + std::to_string(n) + " 处半角标点（应为全角 ，。；：！？（））。示例：" + ex,
                       fc::Mender::correction}};
    };
    // Each case stands in the body, after its first chapter: what the correction converts
    // is what counts.
    auto check = [](std::vector<std::string> ts) {
        ts.insert(ts.begin(), "第一章 绪论");
        return fc::check_punct(reading::read_records(texts(ts), {}));
    };
    const std::vector<std::pair<std::vector<std::string>, Issues>> cases = {
        {{"Latin only, with commas; and (parens)."}, {}},
        {{"版本 3.5 发布", "中文 , 隔开"}, {}},           // decimal point, blank between
        {{"研究,结果"}, msg(1, "研究,结果")},
        {{"(括号", "括号)"}, {}},                         // a parenthesis without its pair
        {{"中文.", "Java.对象", "甲(abc)乙"}, {}},        // full stops, Latin in parentheses
        // Up to eight before and seven after: sixteen code points.
        {{"一二三四五六七八九十,甲乙丙丁戊己庚辛壬癸"}, msg(1, "三四五六七八九十,甲乙丙丁戊己庚")},
        {{"甲,乙;丙:丁!戊?己.庚(辛)"}, msg(1, "甲,乙;丙:丁!戊")},  // one count per paragraph
        {{"第一行\n第二行,续"}, msg(1, "第一行 第二行,续")},
        // A list label's marks are none the correction converts; marks after it are.
        {{"1.对象编号：区分对象。", "(2)对象名字", "A.甲", "iv)乙", "1.2.丙", "  3.丁"}, {}},
        {{"(1)对象,名字"}, msg(1, "(1)对象,名字")},
        {{"(一)对象"}, msg(1, "(一)对象")},
        {{"参考文献", "[1] 甲,乙"}, {}},  // the reference list
    };
    for (const auto& [ts, want] : cases) EXPECT_EQ(check(ts), want) << ts.front();

    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back("段" + std::to_string(i) + "文,字");
    twelve.push_back("参考文献");
    twelve.push_back("[1] 甲,乙");
    EXPECT_EQ(check(twelve), msg(12, "段0文,字 │ 段1文,字 │ 段2文,字 │ 段3文,字 │ 段4文,字"));
}

// ---- References and captions --------------------------------------------------------

TEST(CheckReferences, GapsYearsAndWindow) {
    auto gaps = [](const std::string& list) { return Issue{Severity::mid, "参考文献编号不连续，缺 [n]：[" + list + "]"}; };
    auto years = [](int n, int total) {
        return Issue{Severity::low, "有 " + std::to_string(n) + "/" + std::to_string(total) +
                               " 条参考文献未检测到出版年（GB/T 7714 通常需含年份）"};
    };
    const std::vector<std::pair<std::vector<std::string>, Issues>> cases = {
        {{"[1] 甲 2001", "[2] 乙 2002"}, {}},  // no title
        {{"参考文献", "[1] 甲 2001", "[2] 乙 2002", "[4] 丁 2004", "[5] 戊 2005"}, {gaps("3")}},
        {{"参考文献", "[3] 甲 2001", "[4] 乙 1999"}, {}},
        {{"参考文献", "[5] 甲 2001", "[1] 乙 2002", "[5] 丙 2003", "[3] 丁 2004", "[2] x 2000", "[4] y 2000"}, {}},
        {{"参考文献", "[1] 甲 2001", "[14] 乙 2002"}, {gaps("2, 3, 4, 5, 6, 7, 8, 9, 10, 11")}},
        {{"参考文献", "1. 甲", "（2） 乙"}, {}},
        // A mark typed with a Chinese input method's brackets opens an entry as «[n]» does.
        {{"参考文献", "1. 甲", "（2） 乙", "［3］ 丙"}, {years(1, 1)}},
        {{"参考文献", "［1］ 甲 2001", "［3］ 乙 2003"}, {gaps("2")}},
        // A year on the line that continues an entry is the entry's.
        {{"参考文献", "[1] 甲", "2019", "[2] 乙 1998-2003", "[3] 丙 2019年", "[4] 丁"}, {years(1, 4)}},
        // A note that names an entry is none.
        {{"参考文献", "[1] 甲 2001", "[2] 乙 2002.", "备注：文献[3]为内部资料", "[4] 丁 2004"}, {gaps("3")}},
        {{"参考文献", "[1] 甲 2001", "第5章 续", "[3] 乙"}, {}},
        // The list ends at the next part: what follows 致谢 or an appendix's title is none of it.
        {{"参考文献", "[1] 甲 2001", "致谢", "[3] 乙"}, {}},
        {{"参考文献", "[1] 甲 2001", "[2] 乙 2002", "附录B 外文翻译", "如文献[1]所述，该方法有效。"}, {}},
        {{"参考文献", "[1] 甲 2001", "[2] 附录中的数据 2002", "[4] 丁"}, {gaps("3"), years(1, 3)}},
        {{"参考文献", "[1] 甲 2001", "第 5 章", "[3] 乙 2003"}, {}},
        {{"参考文献", "[1] 甲 2001", "第５章", "[3] 乙 2003"}, {}},
        {{"参考文献", "", "  ", "[１] 全角数字 2001", "[3] 乙 2003 [9]"}, {gaps("2")}},
        // Huge numbers: exact, and the work follows the entries, not the range.
        {{"参考文献", "[1] 甲 2001", "[99999999999] 乙 2002"}, {gaps("2, 3, 4, 5, 6, 7, 8, 9, 10, 11")}},
        {{"参考文献", "[99999999999999999999998] 甲 2001", "[100000000000000000000001] 乙 2002"},
         {gaps("99999999999999999999999, 100000000000000000000000")}},
        {{"参考文献", "[007] 甲 2001", "[9] 乙 2002"}, {gaps("8")}},
        // A contents line before the body is passed over; the real list is read.
        {{"参考文献12", "第1章 绪论", "参考文献", "[1] 甲 2001", "[3] 乙 2003"}, {gaps("2")}},
    };
    for (const auto& [ts, want] : cases) EXPECT_EQ(fc::check_references(texts(ts)), want) << ts.back();

    // The whole list is read, however long.
    std::vector<std::string> window = {"参考文献", "[1] 甲 2001", ""};
    for (int i = 0; i < 196; ++i) window.push_back("续行");
    window.push_back("续行");
    window.push_back("[3] 第200段 2003");
    EXPECT_EQ(fc::check_references(texts(window)), (Issues{gaps("2")}));
    std::vector<std::string> long_list = {"参考文献"};
    for (int n = 1; n <= 300; ++n) {
        if (n == 260) continue;
        long_list.push_back("[" + std::to_string(n) + "] 作者" + std::to_string(n) + ". 题名[J]. 期刊" +
                            (n == 250 ? "" : ", 2019") + ".");
    }
    long_list.push_back("致谢");
    long_list.push_back("感谢[1]导师。");
    EXPECT_EQ(fc::check_references(texts(long_list)), (Issues{gaps("260"), years(1, 299)}));
}

TEST(CheckCaptions, LabelsAgainstTables) {
    const std::vector<Json> three(3, Json::object());
    const Issues two_of_three = {{Severity::low, "检测到 3 个表格，但仅 2 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"}};
    EXPECT_TRUE(fc::check_captions(texts({"表1-1 甲", "如表2-1所示", "表 三 . 一 乙"}), three).empty());
    EXPECT_EQ(fc::check_captions(texts({"表1-1 甲", "表1-2 乙 表1-3"}), three), two_of_three);
    EXPECT_EQ(fc::check_captions(texts({"表1-1 甲", "表2.1 乙", "表2–1", "表２-１", "表1"}), three), two_of_three);
    EXPECT_TRUE(fc::check_captions(texts({"正文"}), {}).empty());
}

// ---- Structural pages ---------------------------------------------------------------

TEST(CheckStructuralPages, EmptyDocument) {
    const Issues got = fc::check_structural_pages(fc::Paragraphs{}, fc::Stats{});
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], (Issue{Severity::info, "未在正文之前检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），"
                                     "若文档确实含封面请忽略此提示。"}));
    EXPECT_EQ(got[1], (Issue{Severity::info, "未在正文之前检测到「摘要/Abstract」标题。"}));
    EXPECT_EQ(got[2], (Issue{Severity::low, "未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。"}));
    EXPECT_EQ(got[3], (Issue{Severity::low, "未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。"
                                   "一键修正会为标题套用标题样式。"}));
    EXPECT_EQ(got[4], (Issue{Severity::low, "未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。"}));
    EXPECT_EQ(got[5], (Issue{Severity::low, "未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。"}));
}

TEST(CheckStructuralPages, CoverFieldsAndDeclaration) {
    fc::Stats st;
    st.heading_custom = 5;
    // Fields are searched in every scan text; only supervisor and date are missing here.
    Issues got = fc::check_structural_pages(texts({"本科毕业论文", "某某大学", "题目：甲", "作者：乙", "专业：丙", "原创性声明"}), st);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], (Issue{Severity::low, "封面区域可能缺少：导师姓名、日期（结构页各校差异大，建议对照学校模板确认）。"}));
    EXPECT_EQ(got[2], (Issue{Severity::info, "检测到声明页（原创性声明/版权授权书）。"}));
    EXPECT_EQ(got[3], (Issue{Severity::info, "检测到 5 处使用标题样式的段落，Word 可据此生成目录。"}));

    got = fc::check_structural_pages(texts({"学位论文", "学院", "题名", "姓名", "指导教师", "学科", "2024年5月"}), st);
    EXPECT_EQ(got[0], (Issue{Severity::info, "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"}));

    // The cover is looked for in all of the front matter, a long one too; a keyword in the
    // body is no cover's.
    std::vector<std::string> late(30, "正文");
    late.push_back("毕业论文");
    got = fc::check_structural_pages(texts(late), st);
    EXPECT_EQ(got[0].severity, Severity::low);
    EXPECT_TRUE(text::starts_with(got[0].message, "封面区域可能缺少")) << got[0].message;
    std::vector<std::string> in_body = {"第一章 绪论", "本章介绍研究的背景与意义，以及全文的结构安排。", "毕业论文"};
    got = fc::check_structural_pages(texts(in_body), st);
    EXPECT_TRUE(text::starts_with(got[0].message, "未在正文之前检测到典型封面关键词")) << got[0].message;
    // A declaration bound after the body is found as well.
    in_body.push_back("学位论文原创性声明");
    got = fc::check_structural_pages(texts(in_body), st);
    EXPECT_EQ(got[2], (Issue{Severity::info, "检测到声明页（原创性声明/版权授权书）。"}));
}

TEST(CheckStructuralPages, AbstractAndKeywords) {
    auto han = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "字";
        return s;
    };
    auto items = [](const std::vector<std::string>& ts) {
        Issues got = fc::check_structural_pages(texts(ts), fc::Stats{});
        // Cover first, declaration after the abstract items: return the abstract items only.
        return Issues(got.begin() + 1, got.end() - 4);
    };
    const Issue no_kw = {Severity::low, "摘要区域未检测到「关键词/Key Words」标记，中文摘要通常需附3–5个关键词。"};
    auto short_ = [](int n) {
        return Issue{Severity::low, "摘要正文较短（约 " + std::to_string(n) + " 字，<100字），多数学校要求中文摘要 300–500 字以上。"};
    };
    auto fine = [](int n) { return Issue{Severity::info, "摘要区域检测到关键词，摘要正文约 " + std::to_string(n) + " 字。"}; };

    EXPECT_EQ(items({"摘要", han(50) + " " + han(50), "关键词：甲"}), (Issues{fine(100)}));
    EXPECT_EQ(items({"摘 要", han(99), "Key Words: a"}), (Issues{short_(99)}));
    EXPECT_EQ(items({"摘要", han(120)}), (Issues{no_kw}));
    EXPECT_EQ(items({"ABSTRACT", han(10)}), (Issues{no_kw, short_(10)}));
    // The title's own text is not counted; English abstract title and keywords lines are left out.
    EXPECT_EQ(items({"摘要：" + han(200), han(60), "关键字：甲", "Abstract", han(40)}), (Issues{fine(100)}));
    // Not titles: ideographic space, two spaces, lower case.
    EXPECT_EQ(items({"摘\u3000要", "摘  要", "abstract"}), (Issues{{Severity::info, "未在正文之前检测到「摘要/Abstract」标题。"}}));
    // Not keywords lines.
    EXPECT_EQ(items({"摘要", han(100), "KEYWORDS: a", "Key words: b", "关 键 词：丙"}), (Issues{no_kw}));
    // Look-ahead of fourteen texts: the fifteenth is not counted.
    std::vector<std::string> la = {"摘要"};
    for (int i = 0; i < 13; ++i) la.push_back(han(1));
    la.push_back("关键词：甲");
    la.push_back(han(200));
    EXPECT_EQ(items(la), (Issues{short_(13)}));
    // A title past the thirtieth paragraph is found, with its keywords.
    std::vector<std::string> last(29, "");
    last.push_back("摘要");
    last.push_back("关键词：甲");
    EXPECT_EQ(items(last), (Issues{short_(0)}));
}

TEST(CheckStructuralPages, AcknowledgementsAndAppendixTitles) {
    auto ack_appx = [](const std::string& t) {
        std::vector<std::string> ts(40, "正文");
        ts.push_back(t);
        const Issues got = fc::check_structural_pages(texts(ts), fc::Stats{});
        return std::make_pair(got[got.size() - 2].severity == Severity::info, got.back().severity == Severity::info);
    };
    const std::vector<std::pair<std::string, std::pair<bool, bool>>> cases = {
        {"致谢", {true, false}},         {"致谢：", {true, false}},       {"致 谢", {true, false}},
        {"ACKNOWLEDGEMENTS", {true, false}}, {"Acknowledgement", {false, false}}, {"致谢词", {false, false}},
        {"附录", {false, true}},         {"附录A", {false, true}},       {"附录 B：", {false, true}},
        {"附录1", {false, true}},        {"APPENDIX", {false, true}},    {"Appendices;", {false, true}},
        {"附录12", {false, false}},      {"附录十一", {false, false}},   {"Appendix A", {false, false}},
        // A title of its label and its subject, not a sentence about it.
        {"附录A 程序", {false, true}},   {"附录：核心代码", {false, true}}, {"附录1 源程序清单", {false, true}},
        {"附录中给出了推导过程。", {false, false}},
        // End marks and blanks do not count toward a title's length, however many there are.
        {"；；：:ACKNOWLEDGEMENTS；；：:", {true, false}}, {"A C K N O W L E D G E M E N T S", {true, false}},
        {"ACKNOWLEDGEMENTSX", {false, false}},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(ack_appx(t), want) << t;
}

// ---- Corpus -------------------------------------------------------------------------

TEST(GenericChecksCorpus, EveryCheckRunsOnEveryDocument) {
    const auto files = corpus::docx_files();
    ASSERT_FALSE(files.empty());
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        auto h = docxutils::load(path);
        const fc::Paragraphs ps = docxutils::paragraphs(*h.root);
        fc::Stats st;
        ASSERT_NO_THROW(st = fc::collect_stats(*h.package, *h.root, ps));
        EXPECT_EQ(st.para_count, static_cast<std::int64_t>(ps.size()));
        EXPECT_LE(st.body_no_indent, st.body_total);
        EXPECT_NO_THROW({
            fc::check_headings(ps);
            fc::check_heading_styles(st);
            fc::check_three_line(st.tables);
            fc::check_fonts(st.font_c);
            fc::check_sizes(st.sz_c);
            fc::check_indent(st.body_total, st.body_no_indent);
            fc::check_margins(st.margins);
            fc::check_punct(reading::read_records(ps, {}));
            fc::check_references(ps);
            fc::check_captions(ps, st.tables);
            const Issues sp = fc::check_structural_pages(ps, st);
            EXPECT_TRUE(sp.size() == 6 || sp.size() == 7);
        });
    }
}
}  // namespace test_generic_checks
