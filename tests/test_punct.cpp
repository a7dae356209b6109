#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/punct.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_punct {

using namespace qorv;
using namespace qorv::docxutils;

namespace {

// Counts written as an ordered list of (key, n), so that the order of the keys is checked too.
Json counts_of(const std::vector<std::pair<std::string, int>>& items) {
    Json j = Json::object();
    for (const auto& [k, n] : items) j[k] = n;
    return j;
}

struct PunctCase {
    std::string input;
    std::string expected;  // "" means unchanged
    std::vector<std::pair<std::string, int>> counts;
};

std::unique_ptr<xml::Element> paragraph(const std::string& inner) {
    return xml::parse("<w:p xmlns:w=\"" QORV_W_URI "\">" + inner + "</w:p>");
}

std::vector<std::string> texts_of(xml::Element& p) {
    std::vector<std::string> out;
    for (xml::Element* t : p.iter(wn::t)) out.push_back(t->text);
    return out;
}

}  // namespace

TEST(ReplacePunctInText, Table) {
    const std::vector<PunctCase> cases = {
        {"中,文", "中，文", {{"comma", 1}}},
        {"a,b", "", {}},
        {"共1,000元", "", {}},
        {",中文", "", {}},
        {"中 ,文", "", {}},
        {"中;文", "中；文", {{"semicolon", 1}}},
        {"注意:事项", "注意：事项", {{"colon", 1}}},
        {"时间12:30", "", {}},
        {"见http://x.cn", "", {}},
        {"是吗?", "是吗？", {{"question", 1}}},
        {"好!!", "好！!", {{"exclaim", 1}}},
        {"什么?!", "什么？!", {{"question", 1}}},
        {"中文》,好", "", {}},
        // Parentheses pair by a stack and qualify by their inside only.
        {"(中文)", "（中文）", {{"parenthesis", 2}}},
        {"(abc)", "", {}},
        {"中(abc)", "", {}},
        {"(a(中)b)", "（a（中）b）", {{"parenthesis", 4}}},
        {"((中)", "(（中）", {{"parenthesis", 2}}},
        {"(中(abc)", "", {}},
        {"(中)(b)", "（中）(b)", {{"parenthesis", 2}}},
        {"(中", "", {}},
        {"中)", "", {}},
        {"（中)", "", {}},
        {"(中）", "", {}},
        {"())中(", "", {}},
        {"中(文),好", "中（文）,好", {{"parenthesis", 2}}},
        {"中文.", "", {}},
        // A web address keeps its marks, to where it stops being printable ASCII.
        {"见https://例.cn/a_(中)", "见https://例.cn/a_（中）", {{"parenthesis", 2}}},
        {"见https://a.cn/wiki/A_(中)b", "", {}},
        {"访问 www.a.cn/(中) 后(再)", "访问 www.a.cn/(中) 后（再）", {{"parenthesis", 2}}},
        {"(见http://a.cn/x)", "", {}},  // its closing parenthesis is the address's
        {"网址:http://a.cn", "网址：http://a.cn", {{"colon", 1}}},
        // Keys follow the order of their first replacement.
        {"(字)中,文", "（字）中，文", {{"parenthesis", 2}, {"comma", 1}}},
        {"中,文(字)", "中，文（字）", {{"comma", 1}, {"parenthesis", 2}}},
        {"中:文,字:好;吗?", "中：文，字：好；吗？", {{"colon", 2}, {"comma", 1}, {"semicolon", 1}, {"question", 1}}},
        // Boundaries of the CJK range.
        {"\u3400,", "\u3400，", {{"comma", 1}}},
        {"\u9fff,", "\u9fff，", {{"comma", 1}}},
        {"\ua000,", "", {}},
        {"\u3042,", "", {}},
        {"\u3000,", "", {}},
        {"\uff21,", "", {}},
        {"\U00020000,", "", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const auto [out, counts] = replace_punct_in_text(c.input);
        const std::string expected = c.expected.empty() ? c.input : c.expected;
        EXPECT_EQ(out, expected) << "«" << c.input << "»";
        EXPECT_EQ(counts.dump(), counts_of(c.counts).dump()) << "«" << c.input << "»";
        EXPECT_EQ(text::length(out), text::length(c.input)) << "«" << c.input << "»";
    }
}

TEST(ReplacePunctInText, IsCjkBoundaries) {
    EXPECT_FALSE(detail::is_cjk(""));
    EXPECT_TRUE(detail::is_cjk("\u3400"));
    EXPECT_TRUE(detail::is_cjk("\u9fff"));
    EXPECT_TRUE(detail::is_cjk("中a"));
    EXPECT_FALSE(detail::is_cjk("\u33ff"));
    EXPECT_FALSE(detail::is_cjk("\ua000"));
    EXPECT_FALSE(detail::is_cjk("，"));
    EXPECT_FALSE(detail::is_cjk("a中"));
}

// The rules read the paragraph's text across its runs, as a reader sees it; each mark stays
// in the w:t that holds it.
TEST(ReplacePunctInParagraph, ReadsAcrossRuns) {
    struct Case {
        std::string name;
        std::string inner;
        std::vector<std::string> expected_texts;
        std::vector<std::pair<std::string, int>> counts;
    };
    const std::vector<Case> cases = {
        {"comma in a run of its own",
         "<w:r><w:t>查询方面</w:t></w:r><w:r><w:t>,</w:t></w:r><w:r><w:t>这就要求</w:t></w:r>",
         {"查询方面", "，", "这就要求"}, {{"comma", 1}}},
        {"comma at start of second w:t", "<w:r><w:t>中文</w:t></w:r><w:r><w:t>,英文</w:t></w:r>",
         {"中文", "，英文"}, {{"comma", 1}}},
        {"parentheses split across runs", "<w:r><w:t>(中</w:t></w:r><w:r><w:t>文)</w:t></w:r>",
         {"（中", "文）"}, {{"parenthesis", 2}}},
        {"pair closed in a later run, Latin inside", "<w:r><w:t>中(</w:t></w:r><w:r><w:t>abc)</w:t></w:r>",
         {"中(", "abc)"}, {}},
        {"URL scheme split from its colon", "<w:r><w:t>网址http</w:t></w:r><w:r><w:t>://a.cn</w:t></w:r>",
         {"网址http", "://a.cn"}, {}},
        {"thousands separator split", "<w:r><w:t>共1</w:t></w:r><w:r><w:t>,000元</w:t></w:r>", {"共1", ",000元"}, {}},
        {"blank before the mark", "<w:r><w:t xml:space=\"preserve\">中文 </w:t></w:r><w:r><w:t>,文</w:t></w:r>",
         {"中文 ", ",文"}, {}},
        {"sums per key", "<w:r><w:t>中,文</w:t></w:r><w:r><w:t>好,的</w:t></w:r>",
         {"中，文", "好，的"}, {{"comma", 2}}},
        {"first-seen order across runs", "<w:r><w:t>中,文</w:t></w:r><w:r><w:t>(字)</w:t></w:r>",
         {"中，文", "（字）"}, {{"comma", 1}, {"parenthesis", 2}}},
        {"hyperlink text",
         "<w:r><w:t>见</w:t></w:r><w:hyperlink><w:r><w:t>:下文</w:t></w:r></w:hyperlink>",
         {"见", "：下文"}, {{"colon", 1}}},
        // A text box's words are a paragraph of their own: neither read after the paragraph's
        // text nor converted with it.
        {"text box words are no part of the text",
         "<w:r><w:t>中</w:t></w:r><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>,框(内)</w:t></w:r></w:p>"
         "</w:txbxContent></w:pict></w:r><w:r><w:t>,文</w:t></w:r>",
         {"中", ",框(内)", "，文"}, {{"comma", 1}}},
        {"nothing qualifies", "<w:r><w:t>a,b</w:t></w:r><w:r><w:t/></w:r>", {"a,b", ""}, {}},
        {"no w:t", "<w:pPr/>", {}, {}},
    };
    for (const auto& c : cases) {
        auto p = paragraph(c.inner);
        const PunctCounts counts = replace_punct_in_paragraph(*p);
        EXPECT_EQ(texts_of(*p), c.expected_texts) << c.name;
        EXPECT_EQ(counts.dump(), counts_of(c.counts).dump()) << c.name;
    }
}

// The comma of its own run keeps that run's properties, and the runs around it theirs.
TEST(ReplacePunctInParagraph, EachRunKeepsItsProperties) {
    auto p = paragraph(
        "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr><w:t>查询方面</w:t></w:r>"
        "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"21\"/></w:rPr><w:t>,</w:t></w:r>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>这就要求</w:t></w:r>");
    std::vector<std::string> rprs;
    for (xml::Element* r : p->iter(wn::r)) rprs.push_back(xml::serialize(*r->find(wn::rPr)));
    const PunctCounts counts = replace_punct_in_paragraph(*p);
    EXPECT_EQ(counts.dump(), counts_of({{"comma", 1}}).dump());
    const auto runs = p->iter(wn::r);
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(xml::serialize(*runs[i]->find(wn::rPr)), rprs[i]) << i;
    EXPECT_EQ(texts_of(*p), (std::vector<std::string>{"查询方面", "，", "这就要求"}));
}

TEST(ReplacePunctInParagraph, LeavesOtherMarkupAlone) {
    auto p = paragraph(
        "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> 中,文 </w:t></w:r>"
        "<w:r><w:delText>删,除</w:delText><w:instrText>中,文</w:instrText></w:r>"
        "<w:r><w:t>a,b</w:t></w:r>");
    const std::string before_untouched = xml::serialize(*p->child(2));
    const PunctCounts counts = replace_punct_in_paragraph(*p);
    EXPECT_EQ(counts.dump(), counts_of({{"comma", 1}}).dump());
    xml::Element* t0 = p->child(0)->find(wn::t);
    EXPECT_EQ(t0->text, " 中，文 ");
    EXPECT_EQ(t0->get_or("{http://www.w3.org/XML/1998/namespace}space"), "preserve");
    EXPECT_NE(p->child(0)->find(wn::rPr), nullptr);
    // Deleted text and field instructions are other elements and stay as they were.
    EXPECT_EQ(p->child(1)->find(WR + "delText")->text, "删,除");
    EXPECT_EQ(p->child(1)->find(WR + "instrText")->text, "中,文");
    EXPECT_EQ(xml::serialize(*p->child(2)), before_untouched);
}

TEST(PunctCountsSummary, FixedOrderAndTotals) {
    EXPECT_EQ(punct_counts_summary(counts_of({{"comma", 3}, {"semicolon", 1}})),
              "半角逗号→全角逗号 ×3；半角分号→全角分号 ×1");
    EXPECT_EQ(punct_counts_summary(counts_of({{"parenthesis", 2}, {"comma", 1}})),
              "半角逗号→全角逗号 ×1；半角括号→全角括号 ×2");
    EXPECT_EQ(punct_counts_summary(counts_of({{"exclaim", 1}, {"other", 5}, {"colon", 2}, {"question", 4}})),
              "半角冒号→全角冒号 ×2；半角问号→全角问号 ×4；半角感叹号→全角感叹号 ×1");
    EXPECT_EQ(punct_counts_summary(Json::object()), "");
    EXPECT_EQ(punct_counts_summary(counts_of({{"other", 5}})), "");
    EXPECT_EQ(punct_counts_summary(Json()), "");

    EXPECT_EQ(punct_total(Json::object()), 0);
    EXPECT_EQ(punct_total(Json()), 0);
    EXPECT_EQ(punct_total(counts_of({{"comma", 3}, {"parenthesis", 2}})), 5);

    ASSERT_EQ(PUNCT_LABELS.size(), 6u);
    EXPECT_EQ(PUNCT_LABELS[0].first, "comma");
    EXPECT_EQ(PUNCT_LABELS[5].first, "parenthesis");
}
}  // namespace test_punct
