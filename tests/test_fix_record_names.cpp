// A change record names every property whose shown value the correction changes, in both
// columns: also where the rule that was applied states it in another form than the summary
// shows (a size in half-points only), or not at all in the summary (alignment, weight,
// spacing, the Latin font), and also for a heading, whose record names the style it set.
#include <gtest/gtest.h>

#include <string>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/look.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_record_names {

using namespace qorv;
using namespace qorv::headings_fix;
using changetest::change_count;
using fixthesis::para;

namespace {

struct Dir : corpus::TempDir {
    Dir() : corpus::TempDir("fixnames") {}
};

// One paragraph that shows one property off the body's rule, and how its record must name
// that property before and after.
struct Case {
    const char* what;
    const char* text;
    const char* ppr;   // its own paragraph properties
    const char* rpr;   // its run's own properties
    const char* before;
    const char* after;
};

const Case CASES[] = {
    // The rule states the size in half-points alone: its summary names no size.
    {"size", "第一段正文的字号为五号，比学校要求的小四小了一号，修改后应为小四。", "", "<w:sz w:val=\"21\"/>",
     "字号五号", "字号小四"},
    {"alignment", "第二段正文居中排列，而学校要求两端对齐，修改后不再居中而是两端对齐。", "<w:jc w:val=\"center\"/>", "",
     "居中", "两端对齐"},
    {"bold", "第三段正文整段加粗，学校的正文要求不加粗，修改后的正文应当不再加粗显示。", "", "<w:b/>", "加粗",
     "不加粗"},
    {"spacing", "第四段正文段前空了一行，学校的正文要求段前不留空，修改后段前间距应为零。",
     "<w:spacing w:before=\"240\"/>", "", "段前12磅", "段前0磅"},
    {"Latin font", "第五段正文用 Python 语言和 SQL 数据库实现，西文原为 Arial 字体，修改后为新罗马。", "",
     "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>", "西文字体Arial", "西文字体Times New Roman"},
};

Json body_rule_profile() {
    Json p = Json::object();
    p["levels"] = {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"bold", true}, {"align", "center"}}},
                   {"body",
                    {{"zh_font", "宋体"}, {"en_font", "Times New Roman"}, {"sz", 24}, {"bold", false}, {"align", "both"},
                     {"before_pt", 0}, {"indent_type", "first"}, {"indent_chars", 2}}}};
    return p;
}

std::string thesis(const Dir& d) {
    std::string body = para("第一章 绪论", "Heading1");
    for (const Case& c : CASES) body += para(c.text, "", c.ppr, c.rpr);
    body += para("第二章 方法", "Heading1") + para(CASES[0].text);
    // Every paragraph shows 宋体 小四 where it states nothing: only its own property is off.
    std::string styles = fixthesis::styles_xml();
    styles.insert(styles.find('>', styles.find("<w:styles")) + 1,
                  "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                  "w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>");
    return fixture::make_docx(d / "names.docx", fixthesis::package(body, styles));
}

// The parts of a column, as « / » joins them.
bool has_part(const std::string& column, const std::string& part) {
    for (const std::string& p : text::split(column, " / "))
        if (text::strip(p) == part) return true;
    return false;
}

}  // namespace

TEST(FixRecordNames, EveryChangedPropertyIsNamedBeforeAndAfter) {
    Dir d;
    const std::string src = thesis(d);
    Json profile = body_rule_profile();
    const std::string out = d / "out.docx";
    const FixResult r = fix(src, out, profile);
    for (const Case& c : CASES) {
        const ChangeRecord* rec = changetest::find_rec(r, "body", text::slice(c.text, 0, 10));
        ASSERT_NE(rec, nullptr) << c.what;
        const std::string before = detail::old_text(*rec), after = detail::new_text(*rec);
        EXPECT_TRUE(has_part(before, c.before)) << c.what << ": " << before;
        EXPECT_TRUE(has_part(after, c.after)) << c.what << ": " << after;
    }
    // A heading's record names the style and, after it, the look that changed with it.
    const ChangeRecord* h = changetest::find_rec(r, "heading", "第一章");
    ASSERT_NE(h, nullptr);
    const std::string h_before = detail::old_text(*h), h_after = detail::new_text(*h);
    for (const char* part : {"字体宋体", "字号小四", "不加粗", "左对齐"}) EXPECT_TRUE(has_part(h_before, part)) << h_before;
    for (const char* part : {"字体黑体", "字号三号", "加粗", "居中"}) EXPECT_TRUE(has_part(h_after, part)) << h_after;
    // The second run finds nothing to change, so nothing to name.
    Json again = body_rule_profile();
    EXPECT_EQ(change_count(fix(out, d / "again.docx", again)), 0u);
}

// What a record's texts already name is not named twice; what did not change is not named.
TEST(FixRecordNames, ARecordNamesOnlyWhatChangedAndEachPropertyOnce) {
    Dir d;
    const std::string src = thesis(d);
    Json profile = body_rule_profile();
    const FixResult r = fix(src, d / "out.docx", profile);
    const ChangeRecord* rec = changetest::find_rec(r, "body", "第二段");
    ASSERT_NE(rec, nullptr);
    // Only the alignment and the indent every paragraph lacked changed: the record names them alone.
    EXPECT_EQ(rec->old_look, "居中 / 无缩进");
    EXPECT_EQ(rec->new_look, "两端对齐 / 首行缩进2字符");
    for (LookProperty p : {LookProperty::size, LookProperty::bold, LookProperty::before, LookProperty::latin}) {
        EXPECT_FALSE(names_property(rec->old_look, p));
        EXPECT_FALSE(names_property(rec->new_look, p));
    }
    // The size is named once, in Word's words, before and after.
    const ChangeRecord* size = changetest::find_rec(r, "body", "第一段");
    ASSERT_NE(size, nullptr);
    // Set larger and indented it takes two lines, where justified shows: the alignment changes too.
    EXPECT_EQ(detail::old_text(*size), "字号五号 / 左对齐 / 无缩进");
    EXPECT_EQ(detail::new_text(*size), "字号小四 / 两端对齐 / 首行缩进2字符");
}

// The parts a record's texts are read by: the forms the summaries write.
TEST(FixRecordNames, ThePartsOfAColumnNameTheirProperty) {
    struct Row {
        const char* column;
        LookProperty what;
        bool named;
    };
    const Row rows[] = {
        {"字体宋体 / 字号10.5pt / 首行缩进2字符 / 单倍行距", LookProperty::size, true},
        {"字体宋体 / 字号10.5pt / 首行缩进2字符 / 单倍行距", LookProperty::line, true},
        {"字体宋体 / 首行缩进2字符 / 固定值20磅", LookProperty::line, true},
        {"字体宋体 / 首行缩进2字符 / 1.5倍行距", LookProperty::size, false},
        {"字体宋体", LookProperty::latin, false},
        {"西文字体Times New Roman", LookProperty::latin, true},
        {"西文字体Times New Roman", LookProperty::east_asia, false},
        {"悬挂缩进0.74厘米", LookProperty::indent, true},
        {"悬挂缩进0.74厘米", LookProperty::left, false},
        {"无左缩进", LookProperty::left, true},
        {"两端对齐 / 段前0.5行", LookProperty::align, true},
        {"两端对齐 / 段前0.5行", LookProperty::after, false},
        {"不加粗", LookProperty::bold, true},
        {"大纲级别1级", LookProperty::outline, true},
        {"分页符已去除（本段另起一页）", LookProperty::page_break, true},
        {"（同模板）", LookProperty::align, false},
    };
    for (const Row& row : rows) EXPECT_EQ(names_property(row.column, row.what), row.named) << row.column;
}

}  // namespace test_fix_record_names
