// List items: paragraphs Word numbers show the indent of their list level, under their own
// and, where the paragraph names the list itself, over their style's. One whose label hangs is
// laid out by its list: neither the check nor the correction asks the body's first-line
// indent of it, while a body paragraph, or a list item indented like one, still gets it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_list_items {

using namespace qorv;
namespace dx = qorv::docxutils;
using fixthesis::para;

namespace {

// List 1 and 2 hang their labels (left 420, hanging 420, as Word's own lists do); list 3's
// level states no indent.
std::string numbering_part() {
    auto abs = [](int id, const char* text, const std::string& ppr) {
        return "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) +
               "\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"" + text +
               "\"/><w:lvlJc w:val=\"left\"/>" + ppr + "</w:lvl></w:abstractNum>";
    };
    auto num = [](int id) {
        return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" + std::to_string(id) +
               "\"/></w:num>";
    };
    const std::string hang = "<w:pPr><w:ind w:left=\"420\" w:hanging=\"420\"/></w:pPr>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
           "\">" + abs(1, "%1.", hang) + abs(2, "%1)", hang) + abs(3, "%1、", "") + num(1) + num(2) + num(3) +
           "</w:numbering>";
}

// ListPara indents two characters (Word's «List Paragraph» in a Chinese template); StyleList
// numbers its paragraphs in list 2 and states no indent; StyleListIndented numbers them in
// list 2 and indents them like body text.
std::string styles_part() {
    auto style = [](const char* id, const std::string& ppr) {
        return std::string("<w:style w:type=\"paragraph\" w:styleId=\"") + id + "\"><w:name w:val=\"" + id +
               "\"/><w:basedOn w:val=\"Normal\"/><w:pPr>" + ppr + "</w:pPr></w:style>";
    };
    const std::string list2 = "<w:numPr><w:numId w:val=\"2\"/></w:numPr>";
    return fixthesis::styles_xml(style("ListPara", "<w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/>") +
                                 style("StyleList", list2) +
                                 style("StyleListIndented", list2 + "<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>"));
}

std::string numpr(int num_id) {
    return "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(num_id) + "\"/></w:numPr>";
}

struct Item {
    const char* text;
    const char* style;
    std::string ppr;
    const char* shown_key;  // the indent key the paragraph shows ("" for none)
    const char* shown_value;
    bool hangs;
};

// Each list item as Word shows it.
const std::vector<Item>& items() {
    static const std::vector<Item> v = {
        // Word cancels its style's two characters with a zero: the list's hanging indent shows.
        {"甲项列表条目的文字。", "ListPara", numpr(1) + "<w:ind w:firstLineChars=\"0\"/>", "hanging", "420", true},
        {"乙项由样式编号的条目。", "StyleList", "", "hanging", "420", true},
        // Numbered by its style, the style's own indent outranks the list's.
        {"丙项缩进如正文的条目。", "StyleListIndented", "", "firstLineChars", "200", false},
        // The paragraph's own indent outranks the list's.
        {"丁项自带首行缩进的条目。", "", numpr(1) + "<w:ind w:firstLine=\"240\"/>", "firstLine", "240", false},
        // A list level without an indent leaves the style's.
        {"戊项列表级别无缩进的条目。", "ListPara", numpr(3), "firstLineChars", "200", false},
        // Numbering switched off: the style's list does not apply.
        {"己项关闭编号的条目。", "StyleList", numpr(0), "", "", false},
        {"庚项悬挂两字符的条目。", "", numpr(1) + "<w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/>", "hangingChars",
         "200", true},
    };
    return v;
}

const char* const GOOD_BODY = "缩进两字符的正文段落。";
const char* const BAD_BODY = "没有首行缩进的正文段落。";

std::string thesis(const std::string& dir) {
    std::string body = para("第一章 绪论", "Heading1") + para(GOOD_BODY, "", "<w:ind w:firstLineChars=\"200\"/>") +
                       para(BAD_BODY);
    for (const Item& it : items()) body += para(it.text, it.style, it.ppr);
    return fixture::make_docx(dir + "/thesis.docx",
                              fixthesis::package(body, styles_part(), {{"word/numbering.xml", numbering_part()}}));
}

const Json BODY_INDENT = {{"levels", {{"body", {{"indent_type", "first"}, {"indent_chars", 2}}}}}};

}  // namespace

// The fixture stays outside the anonymous namespace: its tests derive from it.
class ListItems : public ::testing::Test {
protected:
    void SetUp() override { src_ = thesis(dir_.path); }
    corpus::TempDir dir_{"listitems"};
    std::string src_;
};

TEST_F(ListItems, ShowTheIndentOfTheirListLevel) {
    dx::DocumentHandle doc = dx::load(src_);
    const std::vector<dx::ParagraphRecord> ps = dx::paragraphs(*doc.root);
    const dx::StyleTable styles = dx::load_styles(src_);
    const dx::NumberingTable numbering = dx::load_numbering(src_);
    std::map<std::string, const dx::ParagraphRecord*> by_text;
    for (const auto& p : ps) by_text[p.text] = &p;
    for (const Item& it : items()) {
        SCOPED_TRACE(it.text);
        const dx::ParagraphRecord& p = *by_text.at(it.text);
        const auto shown = dx::shown_props(styles, numbering, p);
        ASSERT_TRUE(shown.has_value());
        const dx::ShownIndent ind = dx::shown_indent(shown->pPr);
        EXPECT_EQ(std::string(ind.key), it.shown_key) << shown->pPr.dump();
        if (*it.shown_key) {
            EXPECT_EQ(js::text_at(shown->pPr, ind.key).value_or(""), it.shown_value);
        }
        EXPECT_EQ(dx::hanging_list_item(styles, numbering, p.style, p.num, shown->pPr, p.text), it.hangs);
    }
    // A paragraph Word does not number shows what it showed without the numbering.
    for (const char* t : {GOOD_BODY, BAD_BODY}) {
        const dx::ParagraphRecord& p = *by_text.at(t);
        EXPECT_EQ(dx::shown_props(styles, numbering, p)->pPr, dx::shown_props(styles, p)->pPr) << t;
    }
}

TEST_F(ListItems, TheCheckAsksTheBodyIndentOnlyOfWhatIsIndentedAsBody) {
    const format_checker::CheckResult r = format_checker::detail::diagnose(src_, BODY_INDENT);
    std::vector<std::string> indent_findings;
    for (const auto& i : r.all_issues)
        if (text::contains(i.message, "首行缩进")) indent_findings.push_back(i.message);
    // The body paragraph without an indent, the list item indented one character and the one
    // whose list level gives no indent are found; the items whose labels hang are not.
    EXPECT_EQ(indent_findings, (std::vector<std::string>{
                                   "正文「没有首行缩进的正文段落。…」未设置首行缩进，模板要求首行缩进 2 字符。",
                                   "正文「丁项自带首行缩进的条目。…」首行缩进应为 2 字符（模板），当前约 1 字符。",
                                   "正文「己项关闭编号的条目。…」未设置首行缩进，模板要求首行缩进 2 字符。",
                               }));
}

TEST_F(ListItems, TheCorrectionKeepsAHangingLabel) {
    const std::string out = dir_.path + "/out.docx";
    Json profile = BODY_INDENT;
    const headings_fix::FixResult r = headings_fix::fix(src_, out, profile);
    using changetest::find_rec;
    EXPECT_NE(find_rec(r, "body", BAD_BODY), nullptr);
    EXPECT_NE(find_rec(r, "body", "丁项"), nullptr);
    EXPECT_NE(find_rec(r, "body", "己项"), nullptr);
    EXPECT_EQ(find_rec(r, "body", GOOD_BODY), nullptr);
    for (const Item& it : items())
        if (it.hangs || std::string(it.shown_value) == "200") {
            EXPECT_EQ(find_rec(r, "body", it.text), nullptr) << it.text;
        }

    // The indent each paragraph states in the copy, by its words (a label Word numbered may
    // now stand before them as text).
    dx::DocumentHandle doc = dx::load(out);
    std::map<std::string, std::string> ind_of;
    for (const auto& p : dx::paragraphs(*doc.root))
        for (const char* t : {BAD_BODY, "甲项", "乙项", "丁项", "庚项"})
            if (text::contains(p.text, t)) {
                Json ind = Json::object();
                for (const auto& [k, v] : p.pPr.items())
                    if (dx::detail::is_indent_key(k) && !v.is_null()) ind[k] = v;
                ind_of[t] = ind.dump();
            }
    EXPECT_EQ(ind_of.at(BAD_BODY), R"({"firstLineChars":"200","firstLine":"480"})");
    EXPECT_EQ(ind_of.at("丁项"), R"({"firstLineChars":"200","firstLine":"480"})");
    // The hanging labels keep the indent they showed: where the numbering goes and the label
    // becomes text, the list's indent becomes the paragraph's own; a list its style numbers
    // keeps its numbering and states none.
    EXPECT_EQ(ind_of.at("甲项"), R"({"hanging":"420","left":"420"})");
    EXPECT_EQ(ind_of.at("乙项"), "{}");
    EXPECT_EQ(ind_of.at("庚项"), R"({"hangingChars":"200","leftChars":"200"})");
    EXPECT_NE(find_rec(r, "numbering", "甲项"), nullptr);

    // The copy corrected again: its typed labels still hang, and nothing is changed.
    Json again = BODY_INDENT;
    const headings_fix::FixResult second = headings_fix::fix(out, dir_.path + "/again.docx", again);
    EXPECT_EQ(changetest::change_count(second), 0u);
    // Nor does the check find them.
    const format_checker::CheckResult checked = format_checker::detail::diagnose(out, BODY_INDENT);
    for (const auto& i : checked.all_issues) EXPECT_FALSE(text::contains(i.message, "首行缩进")) << i.message;
}

TEST_F(ListItems, AHangingListItemKeepsItsListsAlignment) {
    // The same paragraphs, each set left where the body rule asks justified.
    const std::string left = "<w:jc w:val=\"left\"/>";
    std::string body = para("第一章 绪论", "Heading1") + para(BAD_BODY, "", left);
    for (const Item& it : items()) body += para(it.text, it.style, it.ppr + left);
    const std::string src = fixture::make_docx(
        dir_.path + "/left.docx", fixthesis::package(body, styles_part(), {{"word/numbering.xml", numbering_part()}}));
    const Json justified = {{"levels", {{"body", {{"align", "both"}}}}}};
    const format_checker::CheckResult r = format_checker::detail::diagnose(src, justified);
    auto align_finding = [&](const std::string& t) {
        for (const auto& i : r.all_issues)
            if (text::contains(i.message, "对齐") && text::contains(i.message, t)) return true;
        return false;
    };
    EXPECT_TRUE(align_finding(text::slice(BAD_BODY, 0, 6)));
    Json profile = justified;
    const headings_fix::FixResult fixed = headings_fix::fix(src, dir_.path + "/aligned.docx", profile);
    EXPECT_NE(changetest::find_rec(fixed, "body", BAD_BODY), nullptr);
    for (const Item& it : items()) {
        SCOPED_TRACE(it.text);
        EXPECT_EQ(align_finding(text::slice(it.text, 0, 6)), !it.hangs);
        EXPECT_EQ(changetest::find_rec(fixed, "body", it.text) != nullptr, !it.hangs);
    }
}

TEST(ListLabels, TheLabelsAListWritesOpenAnItem) {
    // What Word shows as a list label, and the correction writes out where it removes the
    // numbering, reads as one: the hanging indent it keeps is the list's, not a body fault.
    for (const char* t : {"1、研究背景", "(2) 方案", "3）结果", "4. 总结", "一、引言", "a)压缩css文件",
                          "b、合并请求", "(c) 其他", "（一）总体设计", "（iv）附注", "ii) 次要", "IV.结论",
                          "①数据准备", "⑳ 末项", "a)\t压缩css文件"})
        EXPECT_TRUE(dx::opens_with_item_label(t)) << t;
    for (const char* t : {"e.g. 例如", "ab)不是标签", "研究背景", "css文件", "1.1 研究背景", "A 类问题", "(注意)", ""})
        EXPECT_FALSE(dx::opens_with_item_label(t)) << t;
}
}  // namespace test_list_items
