// The value layer of the desktop windows, without a display: profile readings and edits, the
// review summary, the manual form and its profile, the remembered form's file, and the
// arithmetic of fonts, dialog sizes and button widths.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/values/profile_fields.hpp"
#include "qorv_app/gui/values/text_layout.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/gui/values/theme.hpp"
#include "qorv_app/gui/values/typed.hpp"
#include "tests/corpus.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_gui_values {

using qorv::Json;
namespace g = qorv::gui;
namespace d = qorv::gui::detail;
namespace fs = std::filesystem;

namespace {

Json J(const char* text) { return Json::parse(text); }
g::KeyPath P(const std::string& dotted) {
    g::KeyPath out;
    std::size_t s = 0;
    for (;;) {
        auto dot = dotted.find('.', s);
        out.push_back(dotted.substr(s, dot == std::string::npos ? std::string::npos : dot - s));
        if (dot == std::string::npos) return out;
        s = dot + 1;
    }
}

}  // namespace

// ---- key paths and display values ---------------------------------------------------------

TEST(GuiValuesFieldValue, ReadingsTable) {
    struct Case {
        const char* profile;
        const char* path;
        const char* shown;
    };
    const Case cases[] = {
        // Half-point sizes: truncated to whole half-points, shown by their size name as the
        // summary names them (五号 is 21 half-points), else in points with the half.
        {R"({"levels":{"body":{"sz":24}}})", "levels.body.sz", "小四"},
        {R"({"levels":{"body":{"sz":21}}})", "levels.body.sz", "五号"},
        {R"({"levels":{"body":{"sz":13}}})", "levels.body.sz", "小六"},
        {R"({"levels":{"body":{"sz":24.9}}})", "levels.body.sz", "小四"},
        {R"({"levels":{"body":{"sz":"24"}}})", "levels.body.sz", "小四"},
        {R"({"levels":{"body":{"sz":"２４"}}})", "levels.body.sz", "小四"},
        {R"({"levels":{"body":{"sz":25}}})", "levels.body.sz", "12.5"},
        {R"({"levels":{"body":{"sz":40}}})", "levels.body.sz", "20"},
        {R"({"levels":{"body":{"sz":-3}}})", "levels.body.sz", "-1.5"},
        {R"({"levels":{"body":{"sz":"小四"}}})", "levels.body.sz", "小四"},
        {R"({"levels":{"body":{"size":"小四"}}})", "levels.body.size", "小四"},
        // A size that is no finite whole number is shown as stored, never cast.
        {R"({"levels":{"body":{"sz":"inf"}}})", "levels.body.sz", "inf"},
        {R"({"levels":{"body":{"sz":"nan"}}})", "levels.body.sz", "nan"},
        {R"({"levels":{"body":{"sz":1e300}}})", "levels.body.sz", "1e+300"},
        // Margins of the template's section, twips to centimetres at 567 per cm.
        {R"({"page":{"top":"1440"}})", "page.top", "2.54"},
        {R"({"page":{"top":1701}})", "page.top", "3.00"},
        {R"({"page":{"top":"1417"}})", "page.top", "2.50"},
        {R"({"page":{"top":"abc"}})", "page.top", "abc"},
        // Comment margins are shown as stored.
        {R"({"spec":{"page":{"top_cm":2.5}}})", "spec.page.top_cm", "2.5"},
        {R"({"spec":{"page":{"top_cm":3.0}}})", "spec.page.top_cm", "3.0"},
        // The body style's raw line value is twentieths of a point, truncated.
        {R"({"body":{"line":"360"}})", "body.line", "18"},
        {R"({"body":{"line":"250"}})", "body.line", "12"},
        {R"({"body":{"line":"1e400"}})", "body.line", "1e400"},
        {R"({"levels":{"body":{"line_val":20.0}}})", "levels.body.line_val", "20.0"},
        // A line spacing in the unit of the rule beside it: the automatic rule's 240ths of a
        // line as a multiple, the others in points as stored.
        {R"({"levels":{"body":{"line_val":360}}})", "levels.body.line_val", "360"},
        {R"({"levels":{"body":{"line_rule":"auto","line_val":360}}})", "levels.body.line_val", "1.5"},
        {R"({"levels":{"body":{"line_rule":"auto","line_val":"300"}}})", "levels.body.line_val", "1.25"},
        {R"({"levels":{"body":{"line_rule":"single","line_val":240}}})", "levels.body.line_val", "1"},
        {R"({"levels":{"body":{"line_rule":"auto","line_val":250}}})", "levels.body.line_val", "1.04"},
        {R"({"levels":{"body":{"line_rule":"auto","line_val":"x"}}})", "levels.body.line_val", "x"},
        {R"({"levels":{"body":{"line_rule":"exact","line_val":20}}})", "levels.body.line_val", "20"},
        {R"({"levels":{"body":{"line_rule":"atLeast","line_val":18}}})", "levels.body.line_val", "18"},
        {R"({"levels":{"body":{"line_rule":"exact","line_val":18,"line_val_max":22}}})", "levels.body.line_val", "18~22"},
        {R"({"levels":{"body":{"line_rule":"auto","line_val":300,"line_val_max":360}}})", "levels.body.line_val",
         "1.25~1.5"},
        {R"({"spec":{"abstract":{"line_rule":"auto","line_val":480}}})", "spec.abstract.line_val", "2"},
        {R"({"body":{"line":"360","line_rule":"auto"}})", "body.line", "1.5"},
        {R"({"body":{"firstLineChars":"200"}})", "body.firstLineChars", "200"},
        {R"({"levels":{"1":{"align":"center"}}})", "levels.1.align", "center"},
        // Present values however falsy, plain text forms.
        {R"({"a":0})", "a", "0"},
        {R"({"a":false})", "a", "False"},
        {R"({"a":true})", "a", "True"},
        {R"({"a":1e-05})", "a", "1e-05"},
        {R"({"a":1e16})", "a", "1e+16"},
        {R"({"a":"  "})", "a", "  "},
        // A value such as a script fragment is just text.
        {R"({"a":"[exec rm x]"})", "a", "[exec rm x]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d::field_value(J(c.profile), {P(c.path)}), c.shown) << c.profile << " @ " << c.path;
    }
    // Lists and maps are present and print as something.
    EXPECT_FALSE(d::field_value(J(R"({"a":[]})"), {P("a")}).empty());
    EXPECT_FALSE(d::field_value(J(R"({"a":{}})"), {P("a")}).empty());
}

TEST(GuiValuesFieldValue, CandidatesInOrder) {
    const std::vector<g::KeyPath> c = {P("levels.body.sz"), P("levels.body.size"), P("spec.body.sz")};
    EXPECT_EQ(d::field_value(J("{}"), c), "");
    EXPECT_EQ(d::field_value(J(R"({"levels":{"body":{"sz":null,"size":""}}})"), c), "");
    EXPECT_EQ(d::field_value(J(R"({"levels":{"body":{"sz":"","size":"五号"}},"spec":{"body":{"sz":24}}})"), c), "五号");
    EXPECT_EQ(d::field_value(J(R"({"spec":{"body":{"sz":28}}})"), c), "四号");
    // The first present candidate decides even when its conversion falls back.
    EXPECT_EQ(d::field_value(J(R"({"levels":{"body":{"sz":"x"}},"spec":{"body":{"sz":28}}})"), c), "x");
    EXPECT_EQ(d::field_value(Json(nullptr), c), "");
    EXPECT_EQ(d::field_value(J("[1]"), c), "");
}

TEST(GuiValuesDeepPaths, GetAndSetAlongEveryEditFieldPath) {
    ASSERT_EQ(g::EDIT_FIELDS().size(), 26u);
    std::set<std::string> labels;
    for (const auto& f : g::EDIT_FIELDS()) {
        EXPECT_TRUE(labels.insert(f.label).second) << f.label;
        for (const auto& p : f.candidates) {
            Json prof = J(R"({"levels":{"body":{"keep":1},"1":"text"},"spec":{"page":null},"refExample":["a"]})");
            d::deep_set(prof, p, "v");
            const Json* got = d::deep_get(prof, p);
            ASSERT_NE(got, nullptr) << f.label;
            EXPECT_EQ(*got, "v");
            // Maps met on the way keep their other members.
            EXPECT_EQ(*d::deep_get(prof, P("levels.body.keep")), 1);
        }
    }
    EXPECT_EQ(g::EDIT_FIELDS()[11].label, "页边距 上(厘米)");
    EXPECT_EQ(g::EDIT_FIELDS()[15].kind, "ref");
}

TEST(GuiValuesDeepPaths, EdgeCases) {
    Json p = J(R"({"refExample":["a","b"],"t":"text","n":null,"m":{"k":1}})");
    EXPECT_EQ(d::deep_get(p, {}), &p);
    EXPECT_EQ(d::deep_get(p, P("refExample.0")), nullptr);
    EXPECT_EQ(d::deep_get(p, P("t.x")), nullptr);
    EXPECT_EQ(d::deep_get(p, P("n")), nullptr);
    EXPECT_EQ(*d::deep_get(p, P("m.k")), 1);

    Json a = J(R"({"spec":{"page":null,"body":{}}})");
    d::deep_set(a, P("spec.page.top_cm"), "2.5");
    EXPECT_EQ(a, J(R"({"spec":{"page":{"top_cm":"2.5"},"body":{}}})"));
    Json b = J("{}");
    d::deep_set(b, P("spec.page.top_cm"), "2.5");
    EXPECT_EQ(b, J(R"({"spec":{"page":{"top_cm":"2.5"}}})"));
    Json c = J(R"({"levels":{"body":"x"}})");
    d::deep_set(c, P("levels.body.sz"), "24");
    EXPECT_EQ(c, J(R"({"levels":{"body":{"sz":"24"}}})"));
    Json e = J(R"({"a":1})");
    d::deep_set(e, P("a"), "2");
    EXPECT_EQ(e, J(R"({"a":"2"})"));
}

TEST(GuiValuesSizes, ChineseSizeNamesToPoints) {
    struct Case {
        std::optional<std::string> in;
        std::optional<double> pt;
    };
    // A size name, with or without 号, or points with or without 磅/pt: what a student types.
    // Anything else names no size, also two sizes at once (小五/五号): the dialog then says so
    // rather than taking one of them.
    const Case cases[] = {
        {"12", 12.0},       {"10.5", 10.5}, {"１２", 12.0},   {"1e1", 10.0},     {" 小四 ", 12},
        {"\u3000小四\u3000", 12}, {"初号", 42}, {"小四号", 12}, {"12磅", 12}, {"12 pt", 12}, {"10.5PT", 10.5},
        {"１０．５", 10.5}, {"四号字", std::nullopt}, {"小五/五号", std::nullopt}, {"小一或小四", std::nullopt},
        {"三号或四号", std::nullopt}, {"小七", std::nullopt}, {"小七号", std::nullopt}, {"12px", std::nullopt},
        {"小4", std::nullopt}, {"大四", std::nullopt}, {"", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(d::cn_size_to_pt(c.in), c.pt) << c.in.value_or("<none>");
    EXPECT_EQ(d::cn_size_to_pt(std::string("inf")), std::nullopt);
    EXPECT_EQ(d::CN_SIZE_PT().size(), 16u);
    EXPECT_EQ(g::align_code("两端对齐"), "both");
    EXPECT_EQ(g::align_code("分散对齐"), std::nullopt);
    EXPECT_EQ(d::margin_twips_key(P("spec.page.left_cm")), "left");
    EXPECT_EQ(d::margin_twips_key(P("page.left")), std::nullopt);
}

// ---- confirmation edits -------------------------------------------------------------------

namespace {

std::vector<d::RowState> rows_from(const Json& profile) {
    std::vector<d::RowState> rows;
    for (const auto& f : g::EDIT_FIELDS()) {
        std::string cur = d::field_value(profile, f.candidates);
        if (f.kind == "align") cur = g::align_display(cur).value_or(cur);
        if (f.kind == "ref") cur = cur.empty() ? "未提取（按通用规范检查）" : "已提取";
        rows.push_back({f.candidates, cur, f.kind, cur, f.label, d::line_unit(profile, f.candidates)});
    }
    return rows;
}
d::RowState& row(std::vector<d::RowState>& rows, const std::string& label) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (g::EDIT_FIELDS()[i].label == label) return rows[i];
    throw std::runtime_error("no row " + label);
}

}  // namespace

TEST(GuiValuesConfirmEdits, UnchangedEmptiedAndWhitespace) {
    Json prof = J(R"({"levels":{"body":{"sz":24,"zh_font":"宋体"}},"refExample":["x"]})");
    auto rows = rows_from(prof);
    EXPECT_TRUE(d::confirm_edits(rows).empty());
    row(rows, "正文字体").text = "";
    row(rows, "正文字号").text = "  小四\u3000";
    row(rows, "参考文献格式").text = "被改了";
    EXPECT_TRUE(d::confirm_edits(rows).empty());
    // Same number in another form still counts as a change.
    row(rows, "正文字号").text = "12.0";
    EXPECT_EQ(d::confirm_edits(rows), (std::vector<g::ProfileEdit>{{P("levels.body.sz"), "24"}}));
    // An initial text with blanks yields its trimmed form untouched.
    auto r2 = rows_from(J(R"({"levels":{"body":{"zh_font":" 宋体 "}}})"));
    EXPECT_EQ(d::confirm_edits(r2), (std::vector<g::ProfileEdit>{{P("levels.body.zh_font"), "宋体"}}));
}

TEST(GuiValuesConfirmEdits, EditsByRowTable) {
    struct Case {
        const char* label;
        const char* typed;
        std::vector<g::ProfileEdit> edits;
    };
    const Case cases[] = {
        {"正文字号", "小四", {{P("levels.body.sz"), "24"}}},
        {"正文字号", "12", {{P("levels.body.sz"), "24"}}},
        {"正文字号", "五号", {{P("levels.body.sz"), "21"}}},
        {"正文字号", "10.5", {{P("levels.body.sz"), "21"}}},
        {"正文字号", "10.25", {{P("levels.body.sz"), "20"}}},
        {"正文字号", "10.75", {{P("levels.body.sz"), "22"}}},
        {"正文字号", "12磅", {{P("levels.body.sz"), "24"}}},
        {"正文字号", "12pt", {{P("levels.body.sz"), "24"}}},
        {"正文字号", "小四号", {{P("levels.body.sz"), "24"}}},
        // Sizes the copy cannot take are refused (no edit; confirm_refusal says why).
        {"正文字号", "0", {}},
        {"正文字号", "-5", {}},
        {"正文字号", "abc", {}},
        {"正文字号", "inf", {}},
        {"正文字号", "nan", {}},
        {"正文字号", "1e300", {}},  // no whole number of half-points
        {"一级标题字号", "小二", {{P("levels.1.sz"), "36"}}},
        {"正文行距(磅)", "20", {{P("levels.body.line_val"), "20"}, {P("levels.body.line_rule"), "exact"}}},
        {"摘要正文行距(磅)", "22", {{P("levels.abstract.line_val"), "22"}, {P("levels.abstract.line_rule"), "exact"}}},
        {"首行缩进(字符)", "2", {{P("levels.body.indent_chars"), "2"}, {P("levels.body.indent_type"), "first"}}},
        {"首行缩进(字符)", "2字符", {{P("levels.body.indent_chars"), "2"}, {P("levels.body.indent_type"), "first"}}},
        {"首行缩进(字符)", "0", {{P("levels.body.indent_chars"), "0"}, {P("levels.body.indent_type"), "first"}}},
        {"首行缩进(字符)", "两字符", {}},
        {"首行缩进(字符)", "-2", {}},
        {"页边距 上(厘米)", "2.5", {{P("spec.page.top_cm"), "2.5"}}},
        {"页边距 上(厘米)", "2.50", {{P("spec.page.top_cm"), "2.50"}}},
        {"页边距 上(厘米)", "2.5cm", {{P("spec.page.top_cm"), "2.5"}}},
        {"页边距 上(厘米)", "3 厘米", {{P("spec.page.top_cm"), "3"}}},
        {"页边距 上(厘米)", "25mm", {{P("spec.page.top_cm"), "2.5"}}},
        {"页边距 右(厘米)", "２.５", {{P("spec.page.right_cm"), "２.５"}}},
        {"页边距 右(厘米)", "２．５", {{P("spec.page.right_cm"), "2.5"}}},
        {"页边距 右(厘米)", "2,5", {}},
        {"页边距 右(厘米)", "2.5磅", {}},
        {"一级标题对齐", "两端对齐", {{P("levels.1.align"), "both"}}},
        {"一级标题对齐", "distribute", {{P("levels.1.align"), "distribute"}}},
        {"三级标题字体", "{黑体", {{P("levels.3.zh_font"), "{黑体"}}},
        {"致谢正文字体", "[exec rm x]", {{P("levels.ack.zh_font"), "[exec rm x]"}}},
    };
    // The row's displayed value came from a later candidate: the edit still goes to the first.
    const Json prof = J(R"({"spec":{"h1":{"sz":32}}})");
    for (const auto& c : cases) {
        auto rows = rows_from(prof);
        row(rows, c.label).text = c.typed;
        EXPECT_EQ(d::confirm_edits(rows), c.edits) << c.label << " <- " << c.typed;
    }
    // Several rows: in row order.
    auto rows = rows_from(prof);
    row(rows, "页边距 左(厘米)").text = "3";
    row(rows, "正文字体").text = "宋体";
    auto edits = d::confirm_edits(rows);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].path, P("levels.body.zh_font"));
    EXPECT_EQ(edits[1].path, P("spec.page.left_cm"));
}

TEST(GuiValuesConfirmEdits, LineSpacingKeepsTheUnitItIsShownIn) {
    struct Case {
        const char* profile;  // the body spacing the row shows
        const char* shown_label;
        const char* shown;
        const char* typed;
        std::vector<g::ProfileEdit> edits;
        bool refused;
    };
    const auto lv = P("levels.body.line_val"), lr = P("levels.body.line_rule");
    const char* AUTO = R"({"levels":{"body":{"line_rule":"auto","line_val":360}}})";
    const char* EXACT = R"({"levels":{"body":{"line_rule":"exact","line_val":20}}})";
    const char* AT_LEAST = R"({"levels":{"body":{"line_rule":"atLeast","line_val":18}}})";
    const char* NONE = "{}";
    const char* RANGE = R"({"levels":{"body":{"line_rule":"exact","line_val":18,"line_val_max":22}}})";
    const char* RANGE_AUTO = R"({"levels":{"body":{"line_rule":"auto","line_val":300,"line_val_max":360}}})";
    const auto lvm = P("levels.body.line_val_max");
    const Case cases[] = {
        // A range shows as one, in its rule's unit, and is typed as one: the lower bound the
        // value, the upper one beside it; a single value replaces it.
        {RANGE, "正文行距(磅)", "18~22", "18~22", {}, false},
        {RANGE, "正文行距(磅)", "18~22", "20", {{lv, "20"}, {lr, "exact"}}, false},
        {RANGE, "正文行距(磅)", "18~22", "18~24", {{lv, "18"}, {lr, "exact"}, {lvm, "24"}}, false},
        {RANGE, "正文行距(磅)", "18~22", "22~18", {}, true},
        {RANGE_AUTO, "正文行距(倍)", "1.25~1.5", "1.25~1.5", {}, false},
        {RANGE_AUTO, "正文行距(倍)", "1.25~1.5", "1.5～2倍", {{lv, "360"}, {lr, "auto"}, {lvm, "480"}}, false},
        {NONE, "正文行距(磅)", "", "1.25~1.5倍", {{lv, "300"}, {lr, "auto"}, {lvm, "360"}}, false},
        {EXACT, "正文行距(磅)", "20", "18~1.5倍", {}, true},
        // A number typed where a multiple is shown is a multiple, stored in 240ths of a line.
        {AUTO, "正文行距(倍)", "1.5", "1.5", {}, false},  // as shown: nothing to store
        {AUTO, "正文行距(倍)", "1.5", "1.5倍", {{lv, "360"}, {lr, "auto"}}, false},
        {AUTO, "正文行距(倍)", "1.5", "2", {{lv, "480"}, {lr, "auto"}}, false},
        {AUTO, "正文行距(倍)", "1.5", " 1.25 倍行距 ", {{lv, "300"}, {lr, "auto"}}, false},
        {AUTO, "正文行距(倍)", "1.5", "20磅", {{lv, "20"}, {lr, "exact"}}, false},
        {AUTO, "正文行距(倍)", "1.5", "0", {}, true},
        {AUTO, "正文行距(倍)", "1.5", "-1", {}, true},
        {AUTO, "正文行距(倍)", "1.5", "inf", {}, true},
        // Points stay points, at-least stays at-least; a multiple can be named.
        {EXACT, "正文行距(磅)", "20", "22", {{lv, "22"}, {lr, "exact"}}, false},
        {EXACT, "正文行距(磅)", "20", "1.5倍", {{lv, "360"}, {lr, "auto"}}, false},
        {EXACT, "正文行距(磅)", "20", "22 pt", {{lv, "22"}, {lr, "exact"}}, false},
        {AT_LEAST, "正文行距(最小值，磅)", "18", "20", {{lv, "20"}, {lr, "atLeast"}}, false},
        {NONE, "正文行距(磅)", "", "20", {{lv, "20"}, {lr, "exact"}}, false},
        {NONE, "正文行距(磅)", "", "1.5倍", {{lv, "360"}, {lr, "auto"}}, false},
        // Below 6 points the lines would sit on each other: refused, never written.
        {EXACT, "正文行距(磅)", "20", "0.5", {}, true},
        {EXACT, "正文行距(磅)", "20", "5.9", {}, true},
        {NONE, "正文行距(磅)", "", "1.5", {}, true},
        {AT_LEAST, "正文行距(最小值，磅)", "18", "1.5", {}, true},
        {EXACT, "正文行距(磅)", "20", "6", {{lv, "6"}, {lr, "exact"}}, false},
        {EXACT, "正文行距(磅)", "20", "2000", {}, true},
        // Lines are multiples, in either row; a rule named before the number decides it.
        // Under one line «行» is the unit of the space before or after: refused in either row.
        {AUTO, "正文行距(倍)", "1.5", "0.5行", {}, true},
        {EXACT, "正文行距(磅)", "20", "0.5行", {}, true},
        {EXACT, "正文行距(磅)", "20", "1行", {{lv, "240"}, {lr, "auto"}}, false},
        {EXACT, "正文行距(磅)", "20", "单倍行距", {{lv, "240"}, {lr, "auto"}}, false},
        {AUTO, "正文行距(倍)", "1.5", "固定值 20 磅", {{lv, "20"}, {lr, "exact"}}, false},
        {AUTO, "正文行距(倍)", "1.5", "固定值20", {{lv, "20"}, {lr, "exact"}}, false},
        {EXACT, "正文行距(磅)", "20", "最小值：18磅", {{lv, "18"}, {lr, "atLeast"}}, false},
        {EXACT, "正文行距(磅)", "20", "固定值 1.5倍", {}, true},
        {AUTO, "正文行距(倍)", "1.5", "200", {}, true},
        // No number the row can read: refused with what it takes, never dropped.
        {EXACT, "正文行距(磅)", "20", "一倍半", {}, true},
        {AUTO, "正文行距(倍)", "1.5", "1.5cm", {}, true},
    };
    const g::EditField& body_line = g::EDIT_FIELDS()[2];
    ASSERT_EQ(body_line.label, "正文行距(磅)");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " <- " + c.typed);
        const Json prof = J(c.profile);
        auto rows = rows_from(prof);
        EXPECT_EQ(d::shown_label(body_line, row(rows, "正文行距(磅)").line_unit), c.shown_label);
        EXPECT_EQ(row(rows, "正文行距(磅)").init_text, c.shown);
        row(rows, "正文行距(磅)").text = c.typed;
        row(rows, "正文字体").text = "黑体";  // another row is still collected
        auto edits = d::confirm_edits(rows);
        std::vector<g::ProfileEdit> want = {{P("levels.body.zh_font"), "黑体"}};
        want.insert(want.end(), c.edits.begin(), c.edits.end());
        EXPECT_EQ(edits, want);
        auto refusal = d::confirm_refusal(rows);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_NE(refusal->find("「正文行距」"), std::string::npos) << *refusal;
        }
    }
    // The abstract's row in the unit of its own rule, and the message for points names the bound.
    auto rows = rows_from(J(R"({"levels":{"abstract":{"line_rule":"exact","line_val":20}}})"));
    row(rows, "摘要正文行距(磅)").text = "1";
    EXPECT_TRUE(d::confirm_edits(rows).empty());
    ASSERT_TRUE(d::confirm_refusal(rows));
    EXPECT_NE(d::confirm_refusal(rows)->find("6 磅"), std::string::npos);
    row(rows, "摘要正文行距(磅)").text = "1.5倍";
    EXPECT_EQ(d::confirm_edits(rows), (std::vector<g::ProfileEdit>{{P("levels.abstract.line_val"), "360"},
                                                                    {P("levels.abstract.line_rule"), "auto"}}));
    EXPECT_FALSE(d::confirm_refusal(rows));
    EXPECT_EQ(d::shown_label(g::EDIT_FIELDS()[0], d::LineUnit::multiple), "正文字体");
}

// ---- review summary -----------------------------------------------------------------------

TEST(GuiValuesSummary, LinesTable) {
    struct Case {
        const char* profile;
        std::vector<std::string> lines;
    };
    const std::string none = "（未从模板提取到明确的格式要求，将按通用规范处理。）";
    const std::string m254 = "· 页边距：上 2.54 下 2.54 左 3.17 右 3.17（厘米）";
    const Case cases[] = {
        {"{}", {none}},
        {R"({"spec":{},"levels":null,"page":{},"body":null})", {none}},
        {R"({"page":{"top":"1440","bottom":"1440","left":"1800","right":"1800"}})", {m254}},
        {R"({"spec":{"page":{"top_cm":3.0,"bottom_cm":2.5,"left_cm":3.0,"right_cm":2.5}},"page":{"top":"1"}})",
         {"· 页边距：上 3.0 下 2.5 左 3.0 右 2.5（厘米）"}},
        {R"({"spec":{"page":{"top_cm":2.5}}})", {"· 页边距：上 2.5 下 未注明 左 未注明 右 未注明（厘米）"}},
        // Each side as the check and the correction hold the thesis to it: the comments' (or
        // the student's) where they give it, else the template's section.
        {R"({"page":{"top":"1440"}})", {"· 页边距：上 2.54 下 未注明 左 未注明 右 未注明（厘米）"}},
        {R"({"spec":{"page":{"bottom_cm":2.5}},"page":{"top":"1440","bottom":"1440","left":"1800","right":"1800"}})",
         {"· 页边距：上 2.54 下 2.5 左 3.17 右 3.17（厘米）"}},
        {R"({"spec":{"page":{"top_cm":0}},"page":{"top":"1440","bottom":"1440","left":"1800","right":"1800"}})",
         {"· 页边距：上 0 下 2.54 左 3.17 右 3.17（厘米）"}},
        {R"({"page":{"top":"abc","bottom":"1440","left":"1440","right":"1440"}})",
         {"· 页边距：上 未注明 下 2.54 左 2.54 右 2.54（厘米）"}},
        {R"({"page":{"top":"abc"}})", {"· 页边距：已提取"}},
        {R"({"levels":{"body":{"zh_font":"宋体","sz":24,"indent_chars":2,"line_val":20}}})",
         {"· 正文：字体 宋体，英文 Times New Roman(默认)，字号 小四，首行缩进 2 字符，行距 固定值 20 磅"}},
        {R"({"levels":{"body":{"size":"小四","sz":24,"en_font":"Arial"}}})", {"· 正文：英文 Arial，字号 小四"}},
        // What the correction applies: a first-line indent of 0 takes the indent away, so it is shown.
        {R"({"levels":{"body":{"sz":21,"indent_chars":0,"line_val":0}}})",
         {"· 正文：英文 Times New Roman(默认)，字号 五号，首行缩进 0 字符"}},
        {R"({"levels":{"body":{"indent_type":"none","indent_chars":0}}})", {"· 正文：英文 Times New Roman(默认)，首行不缩进"}},
        {R"({"levels":{"body":{"indent_type":"first","indent_chars":null}}})", {"· 正文：英文 Times New Roman(默认)"}},
        {R"({"levels":{"body":{"align":"both","before_pt":0,"after_pt":6,"bold":false}}})",
         {"· 正文：英文 Times New Roman(默认)，对齐 两端对齐，不加粗，段前 0 磅，段后 6 磅"}},
        {R"({"levels":{"body":{"hanging_chars":2,"indent_chars":2}}})", {"· 正文：英文 Times New Roman(默认)，悬挂缩进 2 字符"}},
        {R"({"levels":{"body":{"before_pt":12,"before_lines":0.5}}})", {"· 正文：英文 Times New Roman(默认)，段前 0.5 行"}},
        // A template style's own first-line value is in hundredths of a character; its own line
        // value without a rule is 240ths of a line, as Word reads it.
        {R"({"body":{"font":"宋体","firstLineChars":"200","line":"360"}})",
         {"· 正文：字体 宋体，英文 Times New Roman(默认)，首行缩进 2 字符，行距 1.5 倍行距"}},
        // Line spacing by its rule, as Word's paragraph dialog names it.
        {R"({"levels":{"body":{"line_rule":"auto","line_val":360}}})", {"· 正文：英文 Times New Roman(默认)，行距 1.5 倍行距"}},
        {R"({"levels":{"body":{"line_rule":"single","line_val":240}}})", {"· 正文：英文 Times New Roman(默认)，行距 单倍行距"}},
        {R"({"levels":{"body":{"line_rule":"exact","line_val":18,"line_val_max":22}}})",
         {"· 正文：英文 Times New Roman(默认)，行距 固定值 18~22 磅"}},
        {R"({"levels":{"body":{"line_rule":"auto","line_val":300,"line_val_max":360}}})",
         {"· 正文：英文 Times New Roman(默认)，行距 1.25~1.5 倍行距"}},
        {R"({"levels":{"body":{"line_rule":"exact","line_val":20}}})", {"· 正文：英文 Times New Roman(默认)，行距 固定值 20 磅"}},
        {R"({"levels":{"body":{"line_rule":"atLeast","line_val":18}}})",
         {"· 正文：英文 Times New Roman(默认)，行距 最小值 18 磅"}},
        {R"({"body":{"line":"480","line_rule":"auto"}})", {"· 正文：英文 Times New Roman(默认)，行距 2 倍行距"}},
        {R"({"levels":{"1":{"sz":25}}})", {"· 一级标题：英文 Times New Roman(默认)，字号 12.5 磅"}},
        {R"({"levels":{"1":{"sz":36,"bold":false,"line_rule":"exact","line_val":20,"before_lines":0.5,"after_pt":6}}})",
         {"· 一级标题：英文 Times New Roman(默认)，字号 小二，不加粗，行距 固定值 20 磅，段前 0.5 行，段后 6 磅"}},
        // Titles that the correction sets by requirements of their own are named under the
        // headings: a change of 一级标题 does not reach them. A page's title counts only with
        // its page (致谢 here); the abstract's title without its page is set by nothing.
        {R"({"levels":{"1":{"zh_font":"黑体"},"reference_heading":{"sz":36},"ack_title":{"sz":36},"ack":{"sz":24},
                       "abstract_title":{"sz":36},"appendix_title":{"style":"x"}}})",
         {"· 一级标题：字体 黑体，英文 Times New Roman(默认)",
          "· 参考文献、致谢的标题按各自的标题要求排版，修改一级标题不会改变它们（致谢标题可在下方单独修改）。"}},
        {R"({"levels":{"reference_heading":{"sz":36}}})",
         {"· 参考文献的标题按各自的标题要求排版，修改一级标题不会改变它们。"}},
        {R"({"spec":{"h2":{"zh_font":"黑体","en_font":"Arial","size":"四号","align":"center","bold":true}}})",
         {"· 二级标题：字体 黑体，英文 Arial，字号 四号，对齐 居中，加粗"}},
        {R"({"levels":{"1":{"sz":"x","align":"distribute"}}})", {"· 一级标题：英文 Times New Roman(默认)，对齐 分散对齐"}},
        {R"({"levels":{"1":{"align":"justify"}}})", {"· 一级标题：英文 Times New Roman(默认)，对齐 justify"}},
        {R"({"levels":{"1":{"sz":"inf"}}})", {"· 一级标题：英文 Times New Roman(默认)"}},
        // A template style's own size is half-points.
        {R"({"headings":{"3":{"font":"黑体","size":"32"}}})", {"· 三级标题：字体 黑体，英文 Times New Roman(默认)，字号 三号"}},
        {R"({"levels":{"abstract":{"zh_font":"黑体"}}})", {"· 摘要：中文字体 黑体，英文 Times New Roman(默认)"}},
        {R"({"levels":{"toc":{"sz":24}}})", {"· 目录：英文 Times New Roman(默认)"}},
        {R"({"spec":{"footnote":"   "}})", {none}},
        {R"({"spec":{"footnote":5}})", {none}},
        {R"({"spec":{"title":"{[$x]"}})", {"· 论文题目：{[$x]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(d::profile_summary(J(c.profile)), c.lines) << c.profile;

    // A long reference text is cut to its first 40 characters after trimming.
    std::string forty;
    for (int i = 0; i < 5; ++i) forty += "参考文献要求条目";
    Json p = Json::object();
    p["spec"]["reference"] = "  " + forty + "多出来的十个字符在这里  ";
    EXPECT_EQ(d::profile_summary(p), (std::vector<std::string>{"· 参考文献：" + forty}));

    // Fixed group order whatever the key order, and the profile is left unchanged.
    Json q = J(R"({"levels":{"figure":{"zh_font":"宋体"},"3":{"bold":true},"body":{"sz":24}},
                   "page":{"top":"1440","bottom":"1440","left":"1800","right":"1800"}})");
    Json before = q;
    auto lines = d::profile_summary(q);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], m254);
    EXPECT_EQ(lines[1], "· 正文：英文 Times New Roman(默认)，字号 小四");
    EXPECT_EQ(lines[2], "· 三级标题：英文 Times New Roman(默认)，加粗");
    EXPECT_EQ(lines[3], "· 插图：中文字体 宋体，英文 Times New Roman(默认)");
    EXPECT_EQ(d::profile_summary(q), lines);
    EXPECT_EQ(q, before);
}

TEST(GuiValuesSummary, CorpusTemplates) {
    // Three school templates: with comments, with styles only, and one more.
    const std::map<std::string, std::vector<std::string>> expected = {
#include "tests/golden/gui_summary_corpus.inc"
    };
    for (const auto& [name, lines] : expected) {
        const std::string path = std::string(QORV_CORPUS_DIR) + "/templates/" + name;
        ASSERT_TRUE(fs::exists(path)) << path;
        const Json prof = qorv::format_profile::extract(path);
        const auto got = d::profile_summary(prof);
        EXPECT_EQ(got, lines) << name;
        for (const auto& l : got) EXPECT_TRUE(l.rfind("· ", 0) == 0 || l.rfind("（", 0) == 0) << l;
    }
}

// ---- the manual form ----------------------------------------------------------------------

TEST(GuiValuesManualForm, TableShape) {
    const auto& rows = d::MANUAL_FORM();
    ASSERT_EQ(rows.size(), 70u);
    int headers = 0;
    std::set<std::string> keys;
    for (const auto& r : rows) {
        if (!r.key) {
            ++headers;
            EXPECT_FALSE(r.kind || r.hint);
            continue;
        }
        EXPECT_TRUE(keys.insert(*r.key).second) << *r.key;
        EXPECT_NE(r.key->front(), '_');
    }
    EXPECT_EQ(headers, 11);
    EXPECT_EQ(keys.size(), 59u);
    EXPECT_EQ(rows[0].label, "全局默认（留空=通用规范）");
    EXPECT_EQ(*rows[1].key, "global_en_font");
    EXPECT_EQ(*rows.back().key, "page_right");
    auto at = [&](const std::string& key) -> const d::FormRow& {
        for (const auto& r : rows)
            if (r.key == key) return r;
        throw std::runtime_error(key);
    };
    EXPECT_EQ(*at("2_size").hint, "如 小二");
    EXPECT_EQ(*at("ref_t_size").hint, "如 小四");
    EXPECT_EQ(*at("abs_t_size").hint, "如 小二");
    EXPECT_EQ(*at("ref_t_zh_font").hint, "中文如 黑体");
    EXPECT_EQ(*at("ref_i_zh_font").hint, "中文如 宋体");
    EXPECT_EQ(at("ref_i_hanging_2").label, "10-99 条·悬挂缩进");
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (rows[i].label == "参考文献（引用格式默认 GB/T 7714 顺序编码制）") {
            EXPECT_EQ(*rows[i + 1].key, "ref_use_default");
        }
        if (rows[i + 1].label == "页面边距（留空用通用规范 2.5 厘米）") {
            EXPECT_EQ(*rows[i].key, "ref_i_hanging_3");
        }
    }
    EXPECT_EQ(d::MANUAL_SIZES().size(), 16u);
    EXPECT_EQ(d::MANUAL_ALIGNS(), (std::vector<std::string>{"居中", "左对齐", "右对齐", "两端对齐"}));
}

TEST(GuiValuesManualForm, CollectValues) {
    std::vector<d::ControlState> cs = {
        {"global_en_font", "combo_edit", false, "Times New Roman"},
        {"1_zh_font", "combo_edit", false, "  黑体\u3000"},
        {"1_bold", "bool", true, ""},
        {"2_bold", "bool", false, ""},
        {"body_line_val", "text", false, "\u3000 "},
        {"ref_use_default", "bool", true, ""},
        {"ref_t_zh_font", "combo_edit", false, "宋体"},
        {"ref_i_hanging_1", "text", false, "2"},
        {"page_top", "text", false, "2.5"},
    };
    EXPECT_EQ(d::collect_manual_values(cs).dump(),
              R"({"global_en_font":"Times New Roman","1_zh_font":"黑体","1_bold":true,"ref_use_default":true,"page_top":"2.5"})");
    cs[5].ticked = false;
    EXPECT_EQ(d::collect_manual_values(cs).dump(),
              R"({"global_en_font":"Times New Roman","1_zh_font":"黑体","1_bold":true,"ref_t_zh_font":"宋体","ref_i_hanging_1":"2","page_top":"2.5"})");
    cs.erase(cs.begin() + 5);  // no ref_use_default control at all
    EXPECT_TRUE(d::collect_manual_values(cs).contains("ref_t_zh_font"));
    EXPECT_EQ(d::collect_manual_values({}), Json::object());
}

TEST(GuiValuesManualProfile, EmptyForm) {
    EXPECT_EQ(qorv::js::dump(d::build_manual_profile(Json::object()), -1),
              R"({"source": "手动填写格式", "manual": true, "comment_count": 0, "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"}, "2": {"styleId": "Heading2", "name": "标题 2"}, "3": {"styleId": "Heading3", "name": "标题 3"}}, "levels": {"reference": {"style": "gb7714", "format": "sequential", "from_form": true}}, "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 2.5, "right_cm": 2.5}}})");
}

TEST(GuiValuesManualProfile, FilledForm) {
    const Json v = J(R"J({
      "global_en_font": "Times New Roman",
      "1_zh_font": "黑体", "1_size": "小二", "1_align": "居中", "1_bold": true, "1_before": "0", "1_after": "1.5",
      "1_line_type": "固定值(磅)", "1_line_val": "20",
      "2_zh_font": "黑体", "2_size": "五号", "2_en_font": "Arial", "2_line_type": "1.5倍行距", "2_line_val": "abc",
      "3_size": "10.3", "3_before": "letters", "3_line_type": "最小值(磅)", "3_line_val": "",
      "body_zh_font": "宋体", "body_size": "小四", "body_align": "两端对齐", "body_line_type": "单倍行距", "body_indent": "2",
      "abs_t_size": "0", "abs_zh_font": "宋体", "abs_line_type": "2倍行距",
      "ref_i_size": "五号", "ref_i_line_type": "固定值(磅)", "ref_i_line_val": "18", "ref_i_hanging_2": "3",
      "page_top": "2.5", "page_left": "3", "page_right": "inf"
    })J");
    const Json expect = J(R"({
      "source": "手动填写格式", "manual": true, "comment_count": 0,
      "headingStyles": {"1": {"styleId": "Heading1", "name": "标题 1"}, "2": {"styleId": "Heading2", "name": "标题 2"},
                        "3": {"styleId": "Heading3", "name": "标题 3"}},
      "levels": {
        "1": {"zh_font": "黑体", "en_font": "Times New Roman", "sz": 36, "size": "小二", "align": "center", "bold": true,
              "before_pt": 0.0, "after_pt": 1.5, "line_rule": "exact", "line_val": 20.0, "from_form": true},
        "2": {"zh_font": "黑体", "en_font": "Arial", "sz": 21, "size": "五号", "line_rule": "auto", "line_val": 360,
              "from_form": true},
        "3": {"en_font": "Times New Roman", "sz": 20, "size": "10.3", "from_form": true},
        "body": {"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "size": "小四", "align": "both",
                 "line_rule": "single", "line_val": 240, "indent_chars": 2.0, "indent_type": "first", "from_form": true},
        "abstract_title": {"en_font": "Times New Roman", "from_form": true},
        "abstract": {"zh_font": "宋体", "en_font": "Times New Roman", "line_rule": "auto", "line_val": 480,
                     "from_form": true},
        "reference_heading": {"en_font": "Times New Roman", "from_form": true},
        "reference": {"en_font": "Times New Roman", "sz": 21, "size": "五号", "line_rule": "exact", "line_val": 18.0,
                      "hanging_tiers": [{"digits": 2, "chars": 3.0}], "indent_type": "hanging",
                      "style": "gb7714", "format": "sequential", "from_form": true}
      },
      "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5}}
    })");
    const Json got = d::build_manual_profile(v);
    // Compared as text, so that key order and integer/float kinds count too.
    EXPECT_EQ(qorv::js::dump(got), qorv::js::dump(expect));
    EXPECT_EQ(d::build_manual_profile(v), got);  // same input, same profile

    // The default citation style replaces both reference entries.
    Json w = v;
    w["ref_use_default"] = true;
    const Json gd = d::build_manual_profile(w);
    EXPECT_FALSE(gd["levels"].contains("reference_heading"));
    EXPECT_EQ(gd["levels"]["reference"], J(R"({"style":"gb7714","format":"sequential","from_form":true})"));
    // Only the global Latin font: every entry carries it.
    const Json only = d::build_manual_profile(J(R"({"global_en_font":"Times New Roman"})"));
    EXPECT_EQ(only["levels"].size(), 8u);
    EXPECT_EQ(only["levels"]["reference"],
              J(R"({"en_font":"Times New Roman","style":"gb7714","format":"sequential","from_form":true})"));
}

TEST(GuiValuesManualForm, NegativeNumbersAreRefusedNamingTheirField) {
    // The form took -0.5 in 段前 and the correction wrote w:before="-10".
    struct Case {
        const char* values;
        const char* section;  // empty: accepted
        const char* field;
    };
    const Case cases[] = {
        {R"({"1_before": "-0.5"})", "① 一级标题", "段前间距"},
        {R"({"2_after": " -6 "})", "② 二级标题", "段后间距"},
        {R"J({"3_line_type": "固定值(磅)", "3_line_val": "-20"})J", "③ 三级标题", "行距值"},
        {R"({"body_indent": "-2"})", "正文", "首行缩进"},
        {R"({"ref_i_hanging_2": "-1e1"})", "参考文献·条目", "10-99 条·悬挂缩进"},
        {R"({"page_top": "2.5", "page_left": "-2.5"})", "页面边距（留空用通用规范 2.5 厘米）", "左"},
        {R"({"1_before": "0", "1_after": "1.5", "body_indent": "2", "page_right": "3"})", "", ""},
        {R"({"1_zh_font": "-", "1_size": "小二", "body_indent": "2字符", "page_top": "3cm"})", "", ""},
        {"{}", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const auto why = d::manual_form_refusal(J(c.values));
        if (!*c.section) {
            EXPECT_FALSE(why) << *why;
            continue;
        }
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(std::string("「") + c.section + "」"), std::string::npos) << *why;
        EXPECT_NE(why->find(std::string("「") + c.field + "」"), std::string::npos) << *why;
        EXPECT_NE(why->find("不能为负数"), std::string::npos) << *why;
    }
}

TEST(GuiValuesManualForm, WhatAFieldCannotUseIsRefusedNamingItAndItsUnits) {
    // The form took «2.5厘米» as a margin and left it out of the profile, without a word.
    struct Case {
        const char* values;
        const char* refusal;  // a piece of the message; empty: accepted
    };
    const Case cases[] = {
        {R"J({"page_top": "2.5厘米", "page_left": "25mm", "body_indent": "2 字符", "1_before": "0.5行", "2_after": "6磅",
             "1_line_type": "固定值(磅)", "1_line_val": "20磅", "ref_i_hanging_1": "2字符"})J", ""},
        {R"({"page_top": "两厘米"})", "「页面边距（留空用通用规范 2.5 厘米）」中的「上」填写的「两厘米」无法识别"},
        {R"({"page_top": "2.5磅"})", "此项可填：厘米数"},
        {R"({"body_indent": "2cm"})", "「正文」中的「首行缩进」填写的「2cm」无法识别。\n此项可填：字符数"},
        {R"({"1_before": "abc"})", "此项可填：磅值（如 6 或 6磅）或行数（如 0.5行）"},
        {R"({"ref_i_hanging_3": "1.5倍"})", "「参考文献·条目」中的「100-999 条·悬挂缩进」填写的「1.5倍」无法识别"},
        {R"({"page_right": "60"})", "不能大于"},
        // The line value and its type go together: a value the type does not use, or a
        // fixed type without its value, would be left out of the copy.
        {R"J({"body_line_type": "1.5倍行距", "body_line_val": "20"})J", "「正文」中的「行距值」只在行距类型为「固定值(磅)」或「最小值(磅)」时使用"},
        {R"({"abs_line_val": "20"})", "「摘要·正文」中的「行距值」填写了「20」，但未选择「行距类型」"},
        {R"J({"2_line_type": "最小值(磅)"})J", "「② 二级标题」的行距类型为「最小值(磅)」，但「行距值」未填写"},
        {R"J({"3_line_type": "固定值(磅)", "3_line_val": "3"})J", "按磅计的行距不能小于 6 磅"},
        {R"J({"3_line_type": "固定值(磅)", "3_line_val": "1.5倍"})J", "此项可填：磅值（如 20 或 20磅）"},
        // Choices from a remembered file that the lists do not hold.
        {R"({"1_size": "大四"})", "「① 一级标题」中的「字号」填写的「大四」无法识别"},
        {R"({"body_align": "分散对齐"})", "不是可选的对齐方式"},
        {R"({"body_line_type": "多倍行距"})", "不是可选的行距类型"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        const auto why = d::manual_form_refusal(J(c.values));
        if (!*c.refusal) {
            EXPECT_FALSE(why) << *why;
            continue;
        }
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
    }
    // What the form accepts, the profile holds, in the field's unit.
    const Json prof = d::build_manual_profile(J(cases[0].values));
    EXPECT_EQ(prof["spec"]["page"], J(R"({"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 2.5, "right_cm": 2.5})"));
    EXPECT_EQ(prof["levels"]["body"]["indent_chars"], 2.0);
    EXPECT_EQ(prof["levels"]["1"]["before_lines"], 0.5);
    EXPECT_FALSE(prof["levels"]["1"].contains("before_pt"));
    EXPECT_EQ(prof["levels"]["1"]["line_val"], 20.0);
    EXPECT_EQ(prof["levels"]["2"]["after_pt"], 6.0);
    EXPECT_EQ(prof["levels"]["reference"]["hanging_tiers"], J(R"([{"digits": 1, "chars": 2.0}])"));
    // A margin typed as the only edge: the others are the 2.5 cm the form promises.
    EXPECT_EQ(d::build_manual_profile(J(R"({"page_left": "3"})"))["spec"]["page"],
              J(R"({"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5})"));
    // No lines of space is no space, in points.
    EXPECT_EQ(d::build_manual_profile(J(R"({"1_after": "0行"})"))["levels"]["1"], J(R"({"after_pt": 0.0, "from_form": true})"));
}

// ---- typed values -------------------------------------------------------------------------

TEST(GuiValuesTyped, NumbersWithTheirUnits) {
    using U = d::Unit;
    struct Case {
        const char* text;
        U bare;
        std::vector<U> units;
        std::optional<double> value;
        U unit;
    };
    const std::vector<U> CM = {U::cm}, SPACE = {U::points, U::lines}, ANY = {U::points, U::lines, U::multiple, U::chars, U::cm};
    const Case cases[] = {
        {"2.5", U::cm, CM, 2.5, U::cm},
        {" 2.5 cm ", U::cm, CM, 2.5, U::cm},
        {"2.5CM", U::cm, CM, 2.5, U::cm},
        {"2.5厘米", U::cm, CM, 2.5, U::cm},
        {"25mm", U::cm, CM, 2.5, U::cm},
        {"25 毫米", U::cm, CM, 2.5, U::cm},
        {"２．５", U::cm, CM, 2.5, U::cm},
        {"2.5磅", U::cm, CM, std::nullopt, U::cm},  // a unit the field does not take
        {"2,5", U::cm, CM, std::nullopt, U::cm},
        {"", U::cm, CM, std::nullopt, U::cm},
        {"cm", U::cm, CM, std::nullopt, U::cm},
        {"inf", U::cm, CM, std::nullopt, U::cm},
        {"0.5行", U::points, SPACE, 0.5, U::lines},
        {"6 pt", U::points, SPACE, 6, U::points},
        {"6Pt", U::points, SPACE, 6, U::points},
        {"1.5倍行距", U::points, ANY, 1.5, U::multiple},
        {"2个字符", U::points, ANY, 2, U::chars},
        {"2字符", U::points, ANY, 2, U::chars},
        {"-1", U::chars, ANY, -1, U::chars},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = d::read_typed(c.text, c.bare, c.units);
        ASSERT_EQ(t.has_value(), c.value.has_value());
        if (!t) continue;
        EXPECT_DOUBLE_EQ(t->value, *c.value);
        EXPECT_EQ(t->unit, c.unit);
    }
}

TEST(GuiValuesTyped, LineSpacings) {
    using R = d::LineTyped;
    struct Case {
        const char* text;
        R::Rule bare;
        std::optional<R::Rule> rule;
        double value;
    };
    const Case cases[] = {
        {"1.5", R::multiple, R::multiple, 1.5},     {"1.5", R::exact, R::exact, 1.5},
        {"20", R::at_least, R::at_least, 20},       {"20磅", R::multiple, R::exact, 20},
        {"20磅", R::at_least, R::at_least, 20},     {"1.5倍", R::exact, R::multiple, 1.5},
        {"1.5行", R::exact, R::multiple, 1.5},      {"单倍行距", R::exact, R::multiple, 1},
        {"双倍", R::exact, R::multiple, 2},         {"固定值 20 磅", R::multiple, R::exact, 20},
        {"固定值：20", R::multiple, R::exact, 20},  {"最小值18磅", R::exact, R::at_least, 18},
        {"多倍行距 1.25", R::exact, R::multiple, 1.25}, {"固定值1.5倍", R::exact, std::nullopt, 0},
        {"多倍 20磅", R::exact, std::nullopt, 0},   {"一倍半", R::exact, std::nullopt, 0},
        {"", R::exact, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = d::read_line_spacing(c.text, c.bare);
        ASSERT_EQ(t.has_value(), c.rule.has_value());
        if (!t) continue;
        EXPECT_EQ(t->rule, *c.rule);
        EXPECT_DOUBLE_EQ(t->value, c.value);
    }
}

TEST(GuiValuesConfirmEdits, WhatARowCannotUseIsRefusedNamingItAndItsUnits) {
    // «0.5行» was taken without a word and the copy kept the template's spacing.
    struct Case {
        const char* label;
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {"正文字号", "大四", "「正文字号」填写的「大四」无法识别。\n此项可填：字号名（如 小四、五号）或磅值"},
        {"一级标题字号", "小五/五号", "「一级标题字号」填写的「小五/五号」无法识别"},
        {"正文字号", "0", "「正文字号」的字号须大于 0"},
        {"正文字号", "2000", "不大于 1638 磅"},
        {"正文行距(磅)", "一倍半", "「正文行距」填写的「一倍半」无法识别。\n此项可填：倍数"},
        {"首行缩进(字符)", "两字符", "「首行缩进」填写的「两字符」无法识别。\n此项可填：字符数（如 2 或 2字符）"},
        {"首行缩进(字符)", "0.74cm", "此项可填：字符数"},
        {"首行缩进(字符)", "-2", "「首行缩进」须在 0 到 132 之间"},
        {"页边距 左(厘米)", "3寸", "「页边距 左」填写的「3寸」无法识别。\n此项可填：厘米数（如 2.5、2.5cm 或 25mm）"},
        {"页边距 左(厘米)", "-1", "「页边距 左」须在 0 到 55.88 之间"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " <- " + c.typed);
        auto rows = rows_from(J(R"({"levels":{"body":{"line_rule":"exact","line_val":20}}})"));
        row(rows, c.label).text = c.typed;
        row(rows, "正文字体").text = "黑体";
        const auto why = d::confirm_refusal(rows);
        ASSERT_TRUE(why);
        EXPECT_NE(why->find(c.refusal), std::string::npos) << *why;
        // The rows that can be read still give their edits; the refused one gives none.
        EXPECT_EQ(d::confirm_edits(rows), (std::vector<g::ProfileEdit>{{P("levels.body.zh_font"), "黑体"}}));
    }
}

// ---- the remembered form ------------------------------------------------------------------

TEST(GuiValuesRememberedForm, FileByteForByteOwnerOnlyAndRestored) {
    const std::string home = corpus::temp_dir("gui_home");
    const std::string path = d::manual_config_path(home);
    EXPECT_EQ(path, home + "/.gaojiang/manual_profile.json");
    std::vector<std::string> notes;
    auto note = [&](const std::string& n) { notes.push_back(n); };
    const Json values = J(R"({"global_en_font":"Times New Roman","1_zh_font":"黑体","1_bold":true,"_remember":true,"page_top":"2.5 \"q\" \\"})");
    d::save_manual_config(path, values, note);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(qorv::fileio::read_all(path),
              "{\"values\": {\"global_en_font\": \"Times New Roman\", \"1_zh_font\": \"黑体\", \"1_bold\": true, "
              "\"page_top\": \"2.5 \\\"q\\\" \\\\\"}, \"remember\": true}");
    struct stat st {};
    ASSERT_EQ(::stat((home + "/.gaojiang").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto loaded = d::load_manual_config(path);
    ASSERT_TRUE(loaded);
    Json expect_values = values;
    expect_values.erase("_remember");
    EXPECT_EQ((*loaded)["values"], expect_values);

    // A link planted at the file's name is replaced, not written through.
    const std::string victim = home + "/victim.txt";
    { std::ofstream(victim) << "keep"; }
    fs::remove(path);
    fs::create_symlink(victim, path);
    d::save_manual_config(path, values, note);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(qorv::fileio::read_all(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(path));

    d::delete_manual_config(path);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(home + "/.gaojiang"));
    d::delete_manual_config(path);  // nothing there: no failure
    fs::remove_all(home);
}

TEST(GuiValuesRememberedForm, LoadGivesNothingForDamagedFiles) {
    const std::string home = corpus::temp_dir("gui_load");
    const std::string path = d::manual_config_path(home);
    fs::create_directories(fs::path(path).parent_path());
    struct Case {
        std::string text;
        bool restored;
    };
    const Case cases[] = {
        {R"({"values": {"a": "b"}, "remember": false})", true},
        {R"({"values": {"a": 1, "zz": [1]}})", true},
        {R"({})", true},  // an object (the caller sees it is empty)
        {R"({"remember": true})", true},
        {R"({"values": {"a": "b"})", false},
        {R"([1,2])", false},
        {R"(3)", false},
        {R"("text")", false},
        {R"(true)", false},
        {R"({"values": [1]})", false},
        {R"({"values": null})", false},
        {"{\"values\": {\"a\": \"\xff\"}}", false},
    };
    for (const auto& c : cases) {
        qorv::fileio::write_atomic(path, c.text);
        EXPECT_EQ(d::load_manual_config(path).has_value(), c.restored) << c.text;
    }
    fs::remove(path);
    EXPECT_FALSE(d::load_manual_config(path));
    // A folder at the file's name: nothing loads, nothing is deleted, the save notes its failure.
    fs::create_directories(path);
    EXPECT_FALSE(d::load_manual_config(path));
    d::delete_manual_config(path);
    EXPECT_TRUE(fs::is_directory(path));
    std::vector<std::string> notes;
    d::save_manual_config(path, J(R"({"a":"b"})"), [&](const std::string& n) { notes.push_back(n); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("[手动配置保存失败] ", 0), 0u) << notes[0];
    // A regular file where the settings folder belongs.
    const std::string home2 = corpus::temp_dir("gui_load2");
    { std::ofstream(home2 + "/.gaojiang") << "x"; }
    notes.clear();
    const std::string p2 = d::manual_config_path(home2);
    d::save_manual_config(p2, J(R"({"a":"b"})"), [&](const std::string& n) { notes.push_back(n); });
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_FALSE(d::load_manual_config(p2));
    fs::remove_all(home);
    fs::remove_all(home2);
}

// ---- fonts, dialog sizes, button widths ---------------------------------------------------

TEST(GuiValuesTheme, ScaledSizesTable) {
    const int bases[] = {20, 14, 13, 12, 11, 10};
    const int at10[] = {20, 14, 13, 12, 11, 10};
    const int at09[] = {18, 13, 12, 11, 10, 9};
    const int at08[] = {16, 11, 10, 10, 9, 9};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d::scaled_size(bases[i], 1.0), at10[i]);
        EXPECT_EQ(d::scaled_size(bases[i], 0.9), at09[i]) << bases[i];
        EXPECT_EQ(d::scaled_size(bases[i], 0.8), at08[i]) << bases[i];
    }
    EXPECT_DOUBLE_EQ(d::clamp_scale(600.0 / 900), 0.8);
    EXPECT_DOUBLE_EQ(d::clamp_scale(1.333), 1.0);
}

TEST(GuiValuesTheme, ResizeRuleAndDialogGeometry) {
    EXPECT_EQ(d::resize_factor(1, std::nullopt), std::nullopt);
    EXPECT_EQ(d::resize_factor(59, std::nullopt), std::nullopt);
    EXPECT_DOUBLE_EQ(*d::resize_factor(900, std::nullopt), 1.0);
    EXPECT_EQ(d::resize_factor(913, 1.0), std::nullopt);
    EXPECT_DOUBLE_EQ(*d::resize_factor(918, 1.0), 918.0 / 900);
    EXPECT_NEAR(*d::resize_factor(1200, std::nullopt), 1.333, 0.001);
    EXPECT_DOUBLE_EQ(*d::resize_factor(720, 1.0), 0.8);
    EXPECT_EQ(d::geo(620, 620, 1.0), "620x620");
    EXPECT_EQ(d::geo(620, 620, 0.8), "496x496");
    EXPECT_EQ(d::geo(960, 780, 1.0), "960x780");
    EXPECT_EQ(d::geo(960, 780, 0.8), "768x624");
    EXPECT_EQ(d::geo(400, 300, 1.0), "420x380");
    EXPECT_EQ(d::geo(400, 300, 0.8), "420x380");
}

TEST(GuiValuesTheme, DialogsStayWholeOnTheScreen) {
    struct Case {
        const char* name;
        int w, h;
        long long x, y, sw, sh;
        d::Placement want;
    };
    const std::vector<Case> cases = {
        {"fits as designed", 620, 620, 90, 60, 1280, 900, {620, 620, 90, 60}},
        {"the manual form on a 1366x768 laptop", 960, 780, 40, 20, 1366, 768, {960, 688, 40, 32}},
        {"owner near the right and bottom edges", 620, 620, 1100, 400, 1366, 768, {620, 620, 738, 100}},
        {"a screen narrower than the dialog", 960, 600, 0, 0, 800, 700, {784, 600, 8, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const d::Placement p = d::place_on_screen(c.w, c.h, c.x, c.y, c.sw, c.sh);
        EXPECT_EQ(p.w, c.want.w);
        EXPECT_EQ(p.h, c.want.h);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        // Title bar above and panel below still fit.
        EXPECT_LE(p.y + p.h + 48, c.sh);
        EXPECT_LE(p.x + p.w, c.sw);
    }
}

TEST(GuiValuesTheme, ButtonWidthsAndFamilies) {
    struct Case {
        std::string text;
        int pad;
        int width;
    };
    const Case cases[] = {
        {"上一步", 2, 8}, {"下一步", 2, 8}, {"② 开始检查", 2, 12}, {"保存修正后论文", 2, 16}, {"OK", 2, 6},
        {"", 2, 6}, {"ABCD", 2, 6}, {"中文", 0, 6}, {"\u3000\uFF0C", 0, 6}, {"\u3000\uFF0C\u3000\uFF0C", 0, 8},
        {"\u00B7\u203A\u2460\u2473", 0, 6}, {"\u00B7\u203A\u2460\u2473abc", 0, 7}, {"\u303F\u303F\u303F", 0, 6},
        {"\u303F\u303F\u303F\u303F", 0, 8}, {"\uFE10\uFE19", 2, 6}, {"\U0002FFFE\U0002FFFF\U0002FFFE", 0, 6},
        {"\U0002FFFE\U0002FFFF\U0002FFFE\U0002FFFF", 0, 8},
    };
    for (const auto& c : cases) EXPECT_EQ(d::btn_display_width(c.text, c.pad), c.width) << c.text;

    const std::set<std::string> linux_fonts = {"Noto Serif CJK SC", "Noto Sans CJK SC", "kaiti"};
    EXPECT_EQ(d::resolve_family("KaiTi", "Linux", linux_fonts), "Noto Serif CJK SC");
    EXPECT_EQ(d::resolve_family("Microsoft YaHei", "Linux", linux_fonts), "Noto Sans CJK SC");
    EXPECT_EQ(d::resolve_family("KaiTi", "Linux", {"KaiTi", "Noto Serif CJK SC"}), "KaiTi");
    EXPECT_EQ(d::resolve_family("KaiTi", "Windows", linux_fonts), "KaiTi");
    EXPECT_EQ(d::resolve_family("Microsoft YaHei", "Darwin", {"PingFang SC"}), "PingFang SC");
    EXPECT_EQ(d::resolve_family("KaiTi", "Linux", {"kaiti"}), "KaiTi");
}

// ---- line breaking and shortening ---------------------------------------------------------

namespace {

// Two units for Chinese script and full-width forms, one for everything else.
double fake_width(std::string_view ch) {
    const char32_t c = qorv::text::decode(ch).front();
    return (c >= 0x2000 && c != 0x2026) ? 2.0 : 1.0;
}

}  // namespace

TEST(GuiValuesLayout, ChineseLinesBreakBetweenCharactersAndKeepTheirMarks) {
    struct Case {
        const char* text;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // A blank inside Chinese text is no reason to end the line early.
        {"论文文件（.docx / .doc）。导入后", 12, {"论文文件", "（.docx /", ".doc）。导入", "后"}},
        // A closing mark stays with the character before it, an opening one with the next.
        {"第一句话。", 8, {"第一句", "话。"}},
        {"甲乙丙；丁", 6, {"甲乙", "丙；丁"}},
        {"甲乙丙《丁》", 8, {"甲乙丙", "《丁》"}},
        // A numbered line keeps its number with its text; a path moves to a line of its own.
        {"① 修正后论文：/tmp/a_long_folder/论文.docx", 20, {"① 修正后论文：", "/tmp/a_long_folder/", "论文.docx"}},
        // Latin words break at blanks; a word longer than a line by character.
        {"Times New Roman", 9, {"Times New", "Roman"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        // Also inside a unit broken by character no line begins with a closing mark.
        {"/tmp/abcdef）。", 12, {"/tmp/abcde", "f）。"}},
        {"/tmp/abcde）。", 12, {"/tmp/abcd", "e）。"}},
        {"/tmp/abcdefghi）。", 12, {"/tmp/abcdefg", "hi）。"}},
        // Own line breaks and empty lines stay; leading blanks stay; at least one character a line.
        {"甲\n\n乙", 10, {"甲", "", "乙"}},
        {"  甲乙", 10, {"  甲乙"}},
        {"甲乙", 1, {"甲", "乙"}},
        {"", 10, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qorv::gui::layout::wrap_lines(c.text, c.width, fake_width), c.lines) << c.text << " @ " << c.width;
    EXPECT_EQ(qorv::gui::layout::wrap_lines("\xff\xfe", 3, fake_width), (std::vector<std::string>{"\xff\xfe"}));

    // The help paragraphs at every width: no line begins with a closing mark or ends with an
    // opening one, every line fits, and only blanks at the breaks are lost.
    const std::string help =
        "仍在「文件选择」处，选择学校下发的格式要求文件（Word 模板或格式规范文档均可）。模板若带批注更佳："
        "批注常写明具体要求，如「一级标题用黑体小二、居中」；软件以批注说明为先，故带批注者修正最贴近学校要求。";
    const std::u32string closing = U"，。、；：？！）》」』】”", opening = U"（《「『【“";
    auto no_blanks = [](const std::string& s) {
        std::string o;
        for (char ch : s)
            if (ch != ' ' && ch != '\n') o += ch;
        return o;
    };
    for (double w = 6; w <= 60; w += 1) {
        const auto lines = qorv::gui::layout::wrap_lines(help, w, fake_width);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::u32string l = qorv::text::decode(lines[i]);
            ASSERT_FALSE(l.empty());
            double lw = 0;
            for (char32_t ch : l) lw += fake_width(qorv::text::from_cp(ch));
            EXPECT_LE(lw, w) << lines[i];
            if (i > 0) {
                EXPECT_EQ(closing.find(l.front()), std::u32string::npos) << w << ": " << lines[i];
            }
            if (i + 1 < lines.size()) {
                EXPECT_EQ(opening.find(l.back()), std::u32string::npos) << w << ": " << lines[i];
            }
        }
        EXPECT_EQ(no_blanks(qorv::gui::layout::wrap(help, w, fake_width)), no_blanks(help));
    }
}

TEST(GuiValuesLayout, LongNamesShortenedInTheMiddle) {
    const std::string name = "scu_software_undergrad_template_commented.docx";
    auto one = [](std::string_view) { return 1.0; };
    EXPECT_EQ(qorv::gui::layout::elide_middle(name, 28, one), "scu_software_…commented.docx");
    EXPECT_EQ(qorv::gui::layout::elide_middle(name, 46, one), name);
    EXPECT_EQ(qorv::gui::layout::elide_middle(name, 45, one), "scu_software_undergrad…emplate_commented.docx");
    EXPECT_EQ(qorv::gui::layout::elide_middle("论文终稿第三版.docx", 12, fake_width), "论文终…docx");
    EXPECT_EQ(qorv::gui::layout::elide_middle(name, 0, one), "…");
}
}  // namespace test_gui_values
