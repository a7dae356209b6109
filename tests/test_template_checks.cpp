// The template-driven checks on hand-made paragraph records and profiles: margins, the
// heading and body element checks with their tolerances, the requirement lookup, the line
// spacing rules, chapter-cluster demotion and the gates of the paragraph walk.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_template_checks {

using namespace qorv;
namespace fc = qorv::format_checker;
using docxutils::ParagraphRecord;
using fc::Issue;
using fc::Severity;
using fc::Issues;

namespace {

ParagraphRecord P(std::string text, Json ppr = Json::object(), Json rpr = Json::object(),
                  std::optional<std::string> style = std::nullopt, bool in_table = false) {
    ParagraphRecord r;
    r.text = std::move(text);
    r.pPr = std::move(ppr);
    r.rpr = std::move(rpr);
    r.style = std::move(style);
    r.in_table = in_table;
    return r;
}

ParagraphRecord cell(std::string text) { return P(std::move(text), Json::object(), Json::object(), std::nullopt, true); }

// A thesis of one section with these margins.
fc::Stats stats_with_margins(Json margins) {
    fc::Stats st;
    st.margins = margins;
    st.sections = {std::move(margins)};
    return st;
}

Issues body_issues(const Json& body_spec, const Json& ppr, const Json& rpr = Json::object(),
                   const std::string& t = "本文研究格式检查。") {
    Issues out;
    fc::detail::check_body(reading::body_rule(Json{{"levels", {{"body", body_spec}}}}), t, rpr, ppr, out);
    return out;
}

Issues heading_issues(const Json& profile, int lvl, const Json& ppr, const Json& rpr = Json::object(),
                      std::optional<std::string> style = std::nullopt, const std::string& t = "1.1 研究背景") {
    Issues out;
    fc::detail::check_heading(profile, reading::heading_rule(profile, lvl), lvl, t, style, rpr, ppr, out);
    return out;
}

std::vector<std::string> messages(const Issues& is) {
    std::vector<std::string> out;
    for (const auto& i : is) out.push_back(i.message);
    return out;
}

// The same without the notes that a heading stands in no heading style (a profile that names
// none leaves the style to the correction): what the cases below compare is the rule.
std::vector<std::string> rule_messages(const Issues& is) {
    std::vector<std::string> out;
    for (const auto& i : is)
        if (!text::contains(i.message, "未使用标题样式")) out.push_back(i.message);
    return out;
}

// Which paragraphs the walk sent where: "H<level>:<text>" or "B:<text>", one per paragraph.
// Every heading and body paragraph differs in its East Asian font, so each yields an issue.
std::vector<std::string> routed(const fc::Paragraphs& paras) {
    const Json profile = {{"levels",
                           {{"1", {{"zh_font", "黑体"}}},
                            {"2", {{"zh_font", "黑体"}}},
                            {"3", {{"zh_font", "黑体"}}},
                            {"body", {{"zh_font", "宋体"}}}}}};
    fc::Paragraphs ps = paras;
    for (auto& p : ps) p.rpr = Json{{"eastAsia", "X"}};
    std::vector<std::string> out;
    for (const auto& i : fc::template_driven_checks(ps, fc::Stats{}, profile)) {
        const std::string& m = i.message;
        if (!text::contains(m, "中文字体应为")) continue;  // the one finding each paragraph yields
        const auto open = m.find("「");
        const auto close = m.find("」");
        std::string quoted = m.substr(open + 3, close - open - 3);
        if (text::starts_with(m, "正文")) out.push_back("B:" + text::rstrip_chars(quoted, "…"));
        else if (text::starts_with(m, "一级")) out.push_back("H1:" + quoted);
        else if (text::starts_with(m, "二级")) out.push_back("H2:" + quoted);
        else if (text::starts_with(m, "三级")) out.push_back("H3:" + quoted);
    }
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

// ---- Margins ------------------------------------------------------------------------

TEST(TemplateMargins, CmToTwips) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Json cm;
        std::optional<std::int64_t> want;
    } cases[] = {
        {2.5, 1417}, {3, 1701}, {3.0, 1701}, {2.54, 1440}, {0.12, 68}, {"2.5", 1417}, {" 3 ", 1701},
        {"约2.5", std::nullopt}, {nullptr, std::nullopt}, {"", std::nullopt}, {true, std::nullopt},
        {inf, std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {1e300, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(fc::detail::cm_to_twips(c.cm), c.want) << c.cm.dump();
}

TEST(TemplateMargins, LeftAgainstProfileGivesExactMessage) {
    const Json profile = {{"spec", {{"page", {{"left_cm", 2.5}}}}}};
    const Issues got = fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins({{"left", "1800"}}), profile);
    // The correction sets the margins the profile names.
    EXPECT_EQ(got, (Issues{{Severity::mid, "页边距左边应为 2.5cm（批注要求），当前约 3.17cm，不符。", fc::Mender::correction}}));
    // The manual form's margins are the student's own requirement, no template's comment.
    Json manual = profile;
    manual["manual"] = true;
    EXPECT_EQ(fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins({{"left", "1800"}}), manual),
              (Issues{{Severity::mid, "页边距左边应为 2.5cm（您填写的要求），当前约 3.17cm，不符。", fc::Mender::correction}}));
}

TEST(TemplateMargins, ToleranceAndShownValues) {
    const struct {
        Json req;
        std::string got;
        std::string msg;  // empty: passes
    } cases[] = {
        // Word shows margins to the hundredth of a centimetre: 1415 to 1420 twips are 2.50 cm.
        {2.5, "1420", ""},
        {2.5, "1415", ""},
        {2.5, "1421", "页边距上边应为 2.5cm（批注要求），当前约 2.51cm，不符。"},
        {2.5, "1414", "页边距上边应为 2.5cm（批注要求），当前约 2.49cm，不符。"},
        {2.5, "1440", "页边距上边应为 2.5cm（批注要求），当前约 2.54cm，不符。"},
        {3.2, "1800", "页边距上边应为 3.2cm（批注要求），当前约 3.17cm，不符。"},
        {3.17, "1800", ""},
        {3, "1440", "页边距上边应为 3cm（批注要求），当前约 2.54cm，不符。"},
        {3.0, "1440", "页边距上边应为 3.0cm（批注要求），当前约 2.54cm，不符。"},
        {"3.5", "1701", "页边距上边应为 3.5cm（批注要求），当前约 3.0cm，不符。"},
        {3, " +1701 ", ""},
    };
    for (const auto& c : cases) {
        const Json profile = {{"spec", {{"page", {{"top_cm", c.req}}}}}};
        const Issues got = fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins({{"top", c.got}}), profile);
        if (c.msg.empty()) EXPECT_TRUE(got.empty()) << c.got;
        else EXPECT_EQ(messages(got), Strings{c.msg}) << c.got;
    }
}

TEST(TemplateMargins, SidesInOrderAndUnusableRequirementsSkipped) {
    const Json margins = {{"top", "2000"}, {"bottom", "2000"}, {"left", "2000"}, {"right", "2000"}, {"header", "10"}};
    const Json page = {{"right_cm", 2.5}, {"left_cm", "约2.5"}, {"bottom_cm", nullptr}, {"top_cm", 2.5},
                       {"header_cm", 1.0}};
    const Issues got = fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins(margins), {{"spec", {{"page", page}}}});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(text::starts_with(got[0].message, "页边距上边"));
    EXPECT_TRUE(text::starts_with(got[1].message, "页边距右边"));

    // No spec section, a null or empty page, or a thesis without margins: nothing.
    for (const Json& profile : {Json{{"levels", Json::object()}}, Json{{"spec", {{"page", nullptr}}}},
                                Json{{"spec", {{"page", Json::object()}}}}, Json{{"spec", nullptr}}})
        EXPECT_TRUE(fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins(margins), profile).empty()) << profile.dump();
    EXPECT_TRUE(fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins(Json::object()), {{"spec", {{"page", page}}}}).empty());
}

TEST(TemplateMargins, TheTemplatesPageSetupWhereTheCommentsStateNone) {
    // No template of the corpus states its margins in a comment: its own page setup is the
    // requirement, and the report said the correction handles margins it never compared.
    const Json profile = {{"page", {{"top", "1418"}, {"left", "1800"}, {"header", "851"}}},
                          {"spec", {{"page", {{"top_cm", 3.0}}}}}};
    const Issues got = fc::template_driven_checks(
        fc::Paragraphs{}, stats_with_margins({{"top", "1418"}, {"left", "1418"}, {"header", "100"}}), profile);
    EXPECT_EQ(messages(got), (Strings{"页边距上边应为 3.0cm（批注要求），当前约 2.5cm，不符。",
                                     "页边距左边应为 3.17cm（模板页面设置），当前约 2.5cm，不符。"}));
}

TEST(TemplateMargins, TheSectionOfTheBodyIsCompared) {
    // A cover of its own section keeps its margins; the correction sets those of the body's
    // sections, and the check compares what it sets.
    fc::Paragraphs ps = {P("封面"), P("第一章 绪论"), P("本文研究格式检查。")};
    ps[1].section = ps[2].section = 1;
    fc::Stats st;
    st.margins = {{"top", "1800"}};
    st.sections = {{{"top", "1800"}}, {{"top", "1418"}}};
    auto margins = [&](const Json& profile) {
        Strings out;
        for (const auto& m : messages(fc::template_driven_checks(ps, st, profile)))
            if (text::starts_with(m, "页边距")) out.push_back(m);
        return out;
    };
    EXPECT_TRUE(margins({{"spec", {{"page", {{"top_cm", 2.5}}}}}}).empty());
    EXPECT_EQ(margins({{"page", {{"top", "1800"}}}}), Strings{"页边距上边应为 3.17cm（模板页面设置），当前约 2.5cm，不符。"});
    // Without a chapter heading: the last section.
    ps[1].text = "绪论";
    EXPECT_TRUE(margins({{"page", {{"top", "1418"}}}}).empty());
}

TEST(TemplateMargins, MalformedInputStopsTheCheck) {
    const Json profile = {{"spec", {{"page", {{"top_cm", 2.5}}}}}};
    EXPECT_THROW(fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins({{"top", "1440.5"}}), profile), ValueError);
    EXPECT_THROW(fc::template_driven_checks(fc::Paragraphs{}, stats_with_margins({{"top", ""}}), profile), ValueError);
    EXPECT_THROW(fc::template_driven_checks(fc::Paragraphs{}, fc::Stats{}, Json::array({1})), ValueError);
    EXPECT_THROW(fc::template_driven_checks(fc::Paragraphs{}, fc::Stats{}, Json{{"spec", "x"}}), ValueError);
}

// ---- Requirement lookup and line spacing --------------------------------------------

TEST(TemplateLookup, LevelsElseCatsNeverMerged) {
    const Json cats_h2 = {{"zh_font", "黑体"}};
    const Json p1 = {{"levels", {{"2", Json::object()}}}, {"spec", {{"cats", {{"h2", cats_h2}}}}}};
    EXPECT_EQ(fc::detail::eff_level_spec(p1, "2", "h2"), cats_h2);
    const Json p2 = {{"levels", {{"2", {{"sz", 28}}}}}, {"spec", {{"cats", {{"h2", cats_h2}}}}}};
    EXPECT_EQ(fc::detail::eff_level_spec(p2, "2", "h2"), (Json{{"sz", 28}}));
    EXPECT_EQ(fc::detail::eff_level_spec(Json::object(), "body", "body"), Json::object());
    EXPECT_EQ(fc::detail::eff_level_spec(Json{{"levels", nullptr}, {"spec", nullptr}}, "1", "h1"), Json::object());

    // Through the heading checks: the levels entry alone decides, so its missing font is unchecked.
    EXPECT_TRUE(heading_issues(p2, 2, Json::object(), {{"eastAsia", "宋体"}}).empty());
    EXPECT_EQ(heading_issues(p1, 2, Json::object(), {{"eastAsia", "宋体"}}).size(), 1u);

    for (const Json& bad : {Json{{"levels", "x"}}, Json{{"levels", {{"2", "x"}}}},
                            Json{{"spec", {{"cats", {{"h2", Json::array({1})}}}}}}, Json{{"spec", {{"cats", 5}}}}})
        EXPECT_THROW(fc::detail::eff_level_spec(bad, "2", "h2"), ValueError) << bad.dump();
}

TEST(TemplateLineSpacing, WantLine) {
    const struct {
        Json cs;
        fc::WantLine want;
    } cases[] = {
        {{{"line_rule", "exact"}, {"line_val", 20}}, {400, "exact"}},
        // Points to the twip, as the correction writes them.
        {{{"line_rule", "exact"}, {"line_val", 20.5}}, {410, "exact"}},
        {{{"line_rule", "exact"}, {"line_val", 19.85}}, {397, "exact"}},
        {{{"line_rule", "exact"}, {"line_val", "20"}}, {400, "exact"}},
        {{{"line_rule", "atLeast"}, {"line_val", 12}}, {240, "atLeast"}},
        {{{"line_rule", "auto"}, {"line_val", 360}}, {360, "auto"}},
        {{{"line_rule", "single"}, {"line_val", 240}}, {240, "auto"}},
        {{{"line_rule", "single"}}, {240, "auto"}},
        {{{"line_rule", "exact"}}, {}},
        {{{"line_rule", "exact"}, {"line_val", 0}}, {}},
        {{{"line_rule", "Exact"}, {"line_val", 20}}, {}},
        {{{"line_val", 20}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(fc::detail::want_line(c.cs), c.want) << c.cs.dump();

    // A value that is no usable number stops the check; nothing is cast blindly.
    const double inf = std::numeric_limits<double>::infinity();
    for (const Json& v : {Json("abc"), Json("20.5"), Json("inf"), Json(inf), Json(1e300), Json(true),
                          Json(std::int64_t{9'000'000'000'000'000'000}), Json(std::uint64_t{18'000'000'000'000'000'000u})})
        EXPECT_THROW(fc::detail::want_line(Json{{"line_rule", "exact"}, {"line_val", v}}), ValueError) << v.dump();
}

TEST(TemplateLineSpacing, RulesAgainstParagraph) {
    const struct {
        Json cs;
        Json ppr;
        bool reported;
    } cases[] = {
        {{{"line_rule", "exact"}, {"line_val", 20}}, {{"line", "400"}, {"lineRule", "exact"}}, false},
        {{{"line_rule", "exact"}, {"line_val", 20}}, {{"line", "400"}, {"lineRule", nullptr}}, true},
        {{{"line_rule", "exact"}, {"line_val", 20}}, Json::object(), true},
        {{{"line_rule", "exact"}, {"line_val", 20}}, {{"line", nullptr}, {"before", "0"}}, true},
        {{{"line_rule", "exact"}, {"line_val", 20}}, {{"line", "401"}, {"lineRule", "exact"}}, true},
        {{{"line_rule", "auto"}, {"line_val", 360}}, {{"line", "360"}}, false},
        {{{"line_rule", "auto"}, {"line_val", 360}}, {{"line", "360"}, {"lineRule", "atLeast"}}, true},
        {{{"line_rule", "single"}, {"line_val", 240}}, {{"line", "240"}, {"lineRule", "auto"}}, false},
        {{{"line_rule", "single"}}, Json::object(), false},
        {{{"line_rule", "double"}, {"line_val", 480}}, {{"line", "480"}}, true},
        // Nothing set shows single spacing: met where the rule asks single, a fault otherwise.
        {{{"line_rule", "auto"}, {"line_val", 240}}, Json::object(), false},
        {{{"line_rule", "single"}, {"line_val", 240}}, {{"line", nullptr}}, false},
        {{{"line_rule", "auto"}, {"line_val", 264}}, Json::object(), true},
        {{{"line_rule", "exact"}, {"line_val", 12}}, Json::object(), true},
    };
    for (const auto& c : cases) {
        const Issues got = body_issues(c.cs, c.ppr);
        EXPECT_EQ(got.size(), c.reported ? 1u : 0u) << c.cs.dump() << " " << c.ppr.dump();
    }
    EXPECT_EQ(messages(body_issues({{"line_rule", "auto"}, {"line_val", 360}}, Json::object(), Json::object(), "短句")),
              Strings{"正文「短句…」行距应为 auto 360（模板），实为 未设置。"});
    EXPECT_EQ(messages(heading_issues({{"levels", {{"2", {{"line_rule", "exact"}, {"line_val", 20}}}}}}, 2,
                                      {{"line", "400"}})),
              Strings{"二级标题「1.1 研究背景」行距应为 exact 20（模板），实为 1.67 倍行距。"});
    EXPECT_EQ(messages(body_issues({{"line_rule", "auto"}, {"line_val", 360}}, {{"line", "410"}, {"lineRule", "exact"}},
                                   Json::object(), "短句")),
              Strings{"正文「短句…」行距应为 auto 360（模板），实为 固定值 20.5 磅。"});
    EXPECT_THROW(body_issues({{"line_rule", "exact"}, {"line_val", 20}}, {{"line", "400.5"}}), ValueError);
}

// ---- Element checks -----------------------------------------------------------------

TEST(TemplateElements, SpacingTolerance) {
    const struct {
        Json want;
        Json got;  // the paragraph's before (absent when null)
        std::string tail;  // empty: passes
    } cases[] = {
        {12, "250", ""},
        {12, "260", ""},
        {12, "220", ""},
        {12, "261", "段前应为 12 磅（模板），实为 13.05 磅。"},
        {12, "219", "段前应为 12 磅（模板），实为 10.95 磅。"},
        {0, "240", "段前应为 0 磅（模板），实为 12 磅。"},
        {0, "20", ""},
        {0.5, "60", "段前应为 0.5 磅（模板），实为 3 磅。"},
        {12.0, "300", "段前应为 12.0 磅（模板），实为 15 磅。"},
        {12, nullptr, ""},
        {nullptr, "999", ""},
    };
    for (const auto& c : cases) {
        Json ppr = Json::object();
        if (!c.got.is_null()) ppr["before"] = c.got;
        Json cs = {{"before_pt", c.want}};
        const Issues got = body_issues(cs, ppr, Json::object(), "短句");
        if (c.tail.empty()) EXPECT_TRUE(got.empty()) << c.want.dump() << " " << c.got.dump();
        else EXPECT_EQ(messages(got), Strings{"正文「短句…」" + c.tail}) << c.got.dump();
    }
    EXPECT_EQ(messages(heading_issues({{"levels", {{"2", {{"after_pt", 6}}}}}}, 2, {{"after", "200"}})),
              Strings{"二级标题「1.1 研究背景」段后应为 6 磅（模板），实为 10 磅。"});
    EXPECT_THROW(body_issues({{"before_pt", 12}}, {{"before", "12pt"}}), ValueError);
    EXPECT_THROW(body_issues({{"before_pt", "12"}}, {{"before", "240"}}), ValueError);
    EXPECT_THROW(body_issues({{"after_pt", std::numeric_limits<double>::infinity()}}, {{"after", "240"}}), ValueError);
    EXPECT_TRUE(body_issues({{"before_pt", "12"}}, Json::object()).empty());
}

TEST(TemplateElements, FirstLineIndentTolerance) {
    const struct {
        Json want;
        Json ppr;
        std::string tail;  // empty: passes
    } cases[] = {
        {2, {{"firstLineChars", "200"}}, ""},
        {2, {{"firstLineChars", "180"}}, ""},
        {2, {{"firstLineChars", "220"}}, ""},
        {2, {{"firstLineChars", "221"}}, "首行缩进应为 2 字符（模板），当前约 2.21 字符。"},
        {2, {{"firstLineChars", "150"}}, "首行缩进应为 2 字符（模板），当前约 1.5 字符。"},
        {2, {{"firstLineChars", "0"}}, "首行缩进应为 2 字符（模板），当前约 0 字符。"},
        {2.0, {{"firstLineChars", "150"}}, "首行缩进应为 2.0 字符（模板），当前约 1.5 字符。"},
        {1.5, {{"firstLineChars", "150"}}, ""},
        // Twips count in characters of the text's size (12 pt where none is known), and a
        // zero in characters beside them is no indent value.
        {2, {{"firstLineChars", nullptr}, {"firstLine", "480"}}, ""},
        {2, {{"firstLineChars", "0"}, {"firstLine", "480"}}, ""},
        {2, {{"firstLineChars", nullptr}, {"firstLine", "420"}}, "首行缩进应为 2 字符（模板），当前约 1.75 字符。"},
        {2, {{"firstLineChars", nullptr}, {"firstLine", "0"}}, "首行缩进应为 2 字符（模板），当前约 0 字符。"},
        {2, {{"hanging", "420"}, {"left", "420"}}, "未设置首行缩进，模板要求首行缩进 2 字符。"},
        {2, Json::object(), "未设置首行缩进，模板要求首行缩进 2 字符。"},
        {2, {{"firstLineChars", nullptr}, {"firstLine", ""}}, "未设置首行缩进，模板要求首行缩进 2 字符。"},
        {"2", Json::object(), "未设置首行缩进，模板要求首行缩进 2 字符。"},
        {0, Json::object(), ""},
    };
    for (const auto& c : cases) {
        const Issues got = body_issues({{"indent_chars", c.want}}, c.ppr, Json::object(), "短句");
        if (c.tail.empty()) EXPECT_TRUE(got.empty()) << c.want.dump() << " " << c.ppr.dump();
        else EXPECT_EQ(got, (Issues{{Severity::mid, "正文「短句…」" + c.tail}})) << c.ppr.dump();
    }
    EXPECT_THROW(body_issues({{"indent_chars", 2}}, {{"firstLineChars", "200.5"}}), ValueError);
    EXPECT_THROW(body_issues({{"indent_chars", 2}}, {{"firstLineChars", ""}}), ValueError);
    EXPECT_THROW(body_issues({{"indent_chars", "2"}}, {{"firstLineChars", "200"}}), ValueError);
}

TEST(TemplateElements, FontSizeAlignAndQuoting) {
    // A font's Latin and Chinese names are one font; another font is named as written. The
    // size name comes from the requirement or from sz.
    EXPECT_TRUE(body_issues({{"zh_font", "宋体"}}, Json::object(), {{"eastAsia", "SimSun"}}).empty());
    EXPECT_TRUE(body_issues({{"zh_font", "SimHei"}}, Json::object(), {{"eastAsia", "黑体"}}).empty());
    EXPECT_EQ(messages(body_issues({{"zh_font", "宋体"}}, Json::object(), {{"eastAsia", "SimHei"}}, "短句")),
              Strings{"正文「短句…」中文字体应为 宋体（模板），实为 SimHei。"});
    EXPECT_EQ(messages(body_issues({{"zh_font", "楷体"}}, Json::object(), {{"eastAsia", "楷体_GB2312"}}, "短句")),
              Strings{"正文「短句…」中文字体应为 楷体（模板），实为 楷体_GB2312。"});
    EXPECT_TRUE(body_issues({{"zh_font", "宋体"}}, Json::object(), {{"eastAsia", "宋体"}}).empty());
    EXPECT_TRUE(body_issues({{"zh_font", "宋体"}, {"sz", 24}}, Json::object(), Json::object()).empty());
    EXPECT_EQ(messages(body_issues({{"sz", 24}, {"size", "小四"}}, Json::object(), {{"sz", "21"}}, "短句")),
              Strings{"正文「短句…」字号应为 小四（sz=24，模板），实为 sz=21。"});
    EXPECT_TRUE(body_issues({{"sz", "24"}}, Json::object(), {{"sz", "24"}}).empty());
    EXPECT_TRUE(body_issues({{"sz", 24}}, Json::object(), {{"sz", "24"}}).empty());
    EXPECT_EQ(messages(heading_issues({{"levels", {{"1", {{"sz", 32}}}}}}, 1, Json::object(), {{"sz", "30"}},
                                      std::nullopt, "第一章 绪论")),
              Strings{"一级标题「第一章 绪论」字号应为 三号（sz=32，模板），实为 sz=30。"});
    // The same requirement read from a profile file, where 32 is an unsigned number.
    EXPECT_EQ(messages(heading_issues(Json::parse(R"({"levels": {"1": {"sz": 32}}})"), 1, Json::object(),
                                      {{"sz", "30"}}, std::nullopt, "第一章 绪论")),
              Strings{"一级标题「第一章 绪论」字号应为 三号（sz=32，模板），实为 sz=30。"});
    EXPECT_EQ(messages(body_issues({{"align", "both"}}, {{"jc", "left"}}, Json::object(), "短句")),
              Strings{"正文「短句…」对齐方式应为 both（模板），实为 left。"});

    // Heading quotes are cut to 24 code points without an ellipsis; body quotes always get one.
    const std::string long_t = "1.1 这是一个非常非常长的二级标题文字用来测试截断效果是否正确";
    const std::string cut = text::slice(long_t, 0, 24);
    EXPECT_EQ(messages(heading_issues({{"levels", {{"2", {{"align", "center"}}}}}}, 2, {{"jc", "left"}},
                                      Json::object(), std::nullopt, long_t)),
              Strings{"二级标题「" + cut + "」对齐方式应为 center（模板），实为 left。"});
    EXPECT_EQ(messages(body_issues({{"align", "both"}}, {{"jc", "left"}}, Json::object(), long_t)),
              Strings{"正文「" + cut + "…」对齐方式应为 both（模板），实为 left。"});
}

TEST(TemplateElements, AllElementsInOrder) {
    const Json spec = {{"zh_font", "宋体"}, {"sz", 24},         {"size", "小四"},      {"indent_chars", 2},
                       {"align", "both"},   {"before_pt", 0},   {"after_pt", 0},       {"line_rule", "exact"},
                       {"line_val", 20}};
    const Json rpr = {{"eastAsia", "黑体"}, {"sz", "28"}};
    const Json ppr = {{"jc", "center"}, {"before", "240"}, {"after", "240"}, {"line", "300"}, {"lineRule", "exact"}};
    Issues body;
    fc::detail::check_body(reading::body_rule({{"levels", {{"body", spec}}}}), "正文段落", rpr, ppr, body);
    const Strings body_want = {
        "正文「正文段落…」中文字体应为 宋体（模板），实为 黑体。",
        "正文「正文段落…」字号应为 小四（sz=24，模板），实为 sz=28。",
        "正文「正文段落…」未设置首行缩进，模板要求首行缩进 2 字符。",
        "正文「正文段落…」对齐方式应为 both（模板），实为 center。",
        "正文「正文段落…」段前应为 0 磅（模板），实为 12 磅。",
        "正文「正文段落…」段后应为 0 磅（模板），实为 12 磅。",
        "正文「正文段落…」行距应为 exact 20（模板），实为 固定值 15 磅。",
    };
    EXPECT_EQ(messages(body), body_want);
    EXPECT_EQ(body[2].severity, Severity::mid);
    for (std::size_t k : {0u, 1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(body[k].severity, Severity::low);

    const Json profile = {{"headingStyles", {{"2", {{"styleId", "Heading2"}, {"name", "heading 2"}}}}},
                          {"spec", {{"cats", {{"h2", spec}}}}}};
    const Issues head = heading_issues(profile, 2, ppr, rpr, std::string("2"));
    ASSERT_EQ(head.size(), 8u);  // style plus six elements and the indent the rule states of the level
    EXPECT_EQ(head[0], (Issue{Severity::mid, "标题「1.1 研究背景」未使用学校指定样式（应为 heading 2 / Heading2，模板），当前样式 2。"}));
    EXPECT_TRUE(text::starts_with(head[1].message, "二级标题「1.1 研究背景」中文字体"));
    EXPECT_TRUE(text::starts_with(head[6].message, "二级标题「1.1 研究背景」行距"));
}

TEST(TemplateElements, HeadingStyleOwnership) {
    const Json named = {{"headingStyles", {{"1", {{"styleId", "Heading1"}, {"name", "heading 1"}}}}}};
    const Json unnamed = {{"headingStyles", {{"1", {{"styleId", "Heading1"}}}}}};
    const struct {
        const Json* profile;
        std::optional<std::string> style;
        std::string msg;  // empty: nothing
    } cases[] = {
        {&named, "1", "标题「第一章 绪论」未使用学校指定样式（应为 heading 1 / Heading1，模板），当前样式 1。"},
        {&named, "heading1", "标题「第一章 绪论」未使用学校指定样式（应为 heading 1 / Heading1，模板），当前样式 heading1。"},
        {&named, "Heading1", ""},
        {&named, std::nullopt, ""},
        {&unnamed, "a3", "标题「第一章 绪论」未使用学校指定样式（应为 Heading1 / Heading1，模板），当前样式 a3。"},
    };
    for (const auto& c : cases) {
        const Issues got = heading_issues(*c.profile, 1, Json::object(), Json::object(), c.style, "第一章 绪论");
        if (c.msg.empty()) EXPECT_TRUE(got.empty()) << c.style.value_or("none");
        else EXPECT_EQ(got, (Issues{{Severity::mid, c.msg}}));
    }
    EXPECT_TRUE(heading_issues({{"levels", Json::object()}}, 1, Json::object(), Json::object(), std::string("x")).empty());
    EXPECT_TRUE(heading_issues({{"headingStyles", {{"1", {{"name", "标题 1"}}}}}}, 1, Json::object(), Json::object(),
                               std::string("x"))
                    .empty());
    EXPECT_THROW(heading_issues({{"headingStyles", {{"1", "Heading1"}}}}, 1, Json::object()), ValueError);
}

// The school's style is known by its name too: another Word gives «heading 1» the id
// «Heading1» where the template's is «2», and a corrected copy holds the template's
// definition under an id of its own («GJ2»). A style of another name, or an unnamed one,
// still fails.
TEST(TemplateElements, HeadingStyleOwnershipByName) {
    const std::string def =
        "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:type=\"paragraph\" "
        "w:styleId=\"2\"><w:name w:val=\"heading 1\"/></w:style>";
    const Json by_def = {{"headingStyles", {{"1", {{"styleId", "2"}, {"name", "标题一"}, {"xml", def}}}}}};
    const Json by_name = {{"headingStyles", {{"1", {{"styleId", "2"}, {"name", "heading 1"}}}}}};
    const Json broken_def = {{"headingStyles", {{"1", {{"styleId", "2"}, {"name", "heading 1"}, {"xml", "<w:style"}}}}}};
    const struct {
        const Json* profile;
        std::string style;
        std::optional<std::string> style_name;
        bool flagged;
    } cases[] = {
        {&by_def, "GJ2", "heading 1", false},
        {&by_def, "Heading1", " Heading 1 ", false},  // letter case and outer blanks aside
        {&by_def, "GJ2", "标题一", true},              // the definition's name holds over the entry's
        {&by_def, "1", "heading 2", true},
        {&by_def, "a5", "heading 10", true},
        {&by_def, "a5", std::nullopt, true},
        {&by_def, "a5", "", true},
        {&by_def, "2", "heading 2", false},  // the school's id passes whatever its name
        {&by_name, "Heading1", "heading 1", false},
        {&by_name, "Heading1", "heading1", false},  // Word's built-in heading 1 under another of its names
        {&broken_def, "Heading1", "heading 1", false},
    };
    for (const auto& c : cases) {
        Issues got;
        fc::detail::check_heading(*c.profile, reading::heading_rule(*c.profile, 1), 1, "第一章 绪论", c.style, Json::object(),
                                  Json::object(), got, c.style_name);
        EXPECT_EQ(!got.empty(), c.flagged) << c.style << " / " << c.style_name.value_or("none");
    }

    // Through the walk: the record's style name comes from the styles part.
    fc::Paragraphs paras = {P("1 绪论", Json::object(), Json::object(), std::string("GJ2")), P("正文。"),
                            P("2 方法", Json::object(), Json::object(), std::string("a7")), P("正文。")};
    paras[0].style_name = "heading 1";
    paras[2].style_name = "列表段落";
    Strings styles_said;
    for (const auto& m : messages(fc::template_driven_checks(paras, fc::Stats{}, by_def)))
        if (text::starts_with(m, "标题")) styles_said.push_back(m);
    EXPECT_EQ(styles_said, (Strings{"标题「2 方法」未使用学校指定样式（应为 标题一 / 2，模板），当前样式 a7。"}));
}

// ---- Chapter-cluster demotion -------------------------------------------------------

TEST(ChapterCluster, DemotedSets) {
    using Set = std::set<std::size_t>;
    const struct {
        Strings texts;
        Set want;
    } cases[] = {
        {{"第一章 绪论 1", "第二章 方法 3", "第三章 实验 5", "第四章 分析 7", "第五章 结论 9"}, {0, 1, 2, 3, 4}},
        {{"第一章 绪论", "第一节 研究背景"}, {0, 1}},
        {{"第一章", "a", "b", "第二章"}, {0, 3}},            // distance 3: both
        {{"第一章", "a", "b", "c", "第二章"}, {}},           // distance 4: neither
        {{"第一章", "", "", "第二章", "x", "x", "x", "x", "第三章"}, {0, 3}},
        {{"第一章 绪论", "正文", "正文", "正文", "正文"}, {}},
        {{"\u3000 第一章", "第二章"}, {0, 1}},
        {{"第 一 章", "第二章"}, {}},
        {{"第1.1节", "第二章"}, {}},
        {{"第１章", "第十二章"}, {0, 1}},
        {{"见第三章", "第二章"}, {}},
        {{"第〇章", "第二章"}, {}},
        {{"第三编 总则", "第二篇"}, {0, 1}},
        // A sentence that opens with a label (a prose outline of the chapters) is no candidate.
        {{"第2章 研究方法", "正文", "第6章 结论。本章总结全文的主要工作并对今后的研究方向进行了展望。"}, {}},
        {{"第2章 研究方法", "正文", "第6章 结论。归纳总结了实验结果。"}, {}},
        {{"第2章 研究方法", "正文", "第6章 结论。"}, {0, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(docxutils::demoted_chapter_indices(c.texts), c.want) << text::join(c.texts, "|");
        fc::Paragraphs ps;
        for (const auto& t : c.texts) ps.push_back(t == "x" ? cell(t) : P(t));
        EXPECT_EQ(docxutils::demoted_chapter_indices(ps), c.want);
    }
}

// ---- The paragraph walk -------------------------------------------------------------

TEST(TemplateWalk, GatesDecideWhatIsChecked) {
    const fc::Paragraphs paras = {
        P("前言文字在第一章之前。"),
        P("1 绪论"),
        P("1 本章首先介绍研究背景。"),   // level 1 but reads as a sentence: body text
        P("1.2 研究内容"),
        P("1.2.1 三级标题"),
        P("1.1.1.1 实验环境"),           // level 4: nothing
        P("本章首先介绍研究背景和意义。"),
        P("表1-1 实验参数"),              // a caption: no body text
        P("表1-1列出了实验参数。"),       // prose that opens with the caption's label: body
        cell("单元格中的文字"),
        cell("2.1 单元格里的编号"),
        P("结论"),
        P("2023年的数据表明格式正确。"),
        P("参考文献"),
        P("[1] 张三. 论文[J]. 2020."),
    };
    EXPECT_EQ(routed(paras), (Strings{"H1:1 绪论", "B:1 本章首先介绍研究背景。", "H2:1.2 研究内容", "H3:1.2.1 三级标题",
                                      "B:本章首先介绍研究背景和意义。",
                                      "B:表1-1列出了实验参数。", "B:2023年的数据表明格式正确。"}));
}

TEST(TemplateWalk, ACaptionByItsStyleIsNoBodyText) {
    // «图5-1» is Word's label: the paragraph holds only the caption's title.
    ParagraphRecord styled = P("超平面区分两类数据");
    styled.caption_styled = true;
    EXPECT_EQ(routed({P("第1章 绪论"), styled, P("本文研究格式检查。")}), (Strings{"H1:第1章 绪论", "B:本文研究格式检查。"}));
}

TEST(TemplateWalk, AParagraphHoldingAPictureIsNoBodyText) {
    // A formula line «(3.1)» beside its embedded equation: the correction leaves it alone. So
    // it leaves a sentence that holds a picture (a fixed line spacing would cut the picture),
    // and the check asks nothing of it either.
    ParagraphRecord formula = P("(3.1)");
    formula.holds_picture = true;
    ParagraphRecord prose = P("由式中的系数可知误差有界。");  // an inline equation in a sentence
    prose.holds_picture = true;
    EXPECT_EQ(routed({P("第1章 绪论"), formula, prose, P("本文研究格式检查。")}),
              (Strings{"H1:第1章 绪论", "B:本文研究格式检查。"}));
    // Nor is a formula beside its number, written in place.
    ParagraphRecord math = P("（4-1）");
    math.holds_math = true;
    EXPECT_EQ(routed({P("第1章 绪论"), math, P("本文研究格式检查。")}), (Strings{"H1:第1章 绪论", "B:本文研究格式检查。"}));
    // Nor is a line of a code listing.
    EXPECT_EQ(routed({P("第1章 绪论"), P("<property name=\"sessionFactory\">"), P("</property>"), P("配置如上。")}),
              (Strings{"H1:第1章 绪论", "B:配置如上。"}));
}

TEST(TemplateWalk, RangeEdges) {
    // No level-1 paragraph: the body begins at the first heading of any level.
    EXPECT_EQ(routed({P("1.1 研究背景"), P("正文。")}), (Strings{"H2:1.1 研究背景", "B:正文。"}));
    EXPECT_TRUE(routed({}).empty());
    // No reference title: the body runs to the end.
    EXPECT_EQ(routed({P("第一章 绪论"), P("最后一段。")}), (Strings{"H1:第一章 绪论", "B:最后一段。"}));
    // A contents line with its page number is residue, not the first chapter; the list's
    // entry «参考文献 12» in the contents does not close the range either.
    EXPECT_EQ(routed({P("目录"), P("第一章 绪论 1"), P("1.1 背景 2"), P("1.2 方法 3"), P("参考文献 12"), P("第一章 绪论"),
                      P("正文段落。"), P("参考文献"), P("[1] 文献。")}),
              (Strings{"H1:第一章 绪论", "B:正文段落。"}));
    // A typed contents line without a page number is the first chapter even when demoted:
    // the range opens there though the line itself is skipped.
    EXPECT_EQ(routed({P("第一章 绪论"), P("第二章 方法"), P("正文。"), P("x"), P("y"), P("z"), P("第三章 结果")}),
              (Strings{"B:正文。", "B:x", "B:y", "B:z", "H1:第三章 结果"}));
    // A reference title before the first chapter closes the range before it opens.
    EXPECT_TRUE(routed({P("参考文献"), P("第一章 绪论"), P("正文。")}).empty());
    // A chapter about the list, and a sentence that opens with the keyword, close nothing:
    // what follows them is checked up to the list's own title.
    EXPECT_EQ(routed({P("第一章 绪论"), P("正文。"), P("参考文献和致谢"), P("参考文献推荐使用管理软件，样式按国家标准。"),
                      P("杂项正文。"), P("参考文献"), P("[1] 文献。")}),
              (Strings{"H1:第一章 绪论", "B:正文。", "B:杂项正文。"}));
}

// ---- What a paragraph shows ---------------------------------------------------------

namespace {

docxutils::StyleEntry entry(const char* name, Json rpr, Json ppr, const char* based_on = nullptr, bool is_default = false) {
    docxutils::StyleEntry e;
    e.name = name;
    if (based_on) e.basedOn = based_on;
    e.rPr = std::move(rpr);
    e.pPr = std::move(ppr);
    e.type = "paragraph";
    e.is_default = is_default;
    return e;
}

// Normal (the default style): 宋体 小四, 1.5 lines, justified. Head: 黑体 三号 centred, 0.8
// line before and 0.5 after with the twips a word processor keeps beside them. Exact: Normal
// at an exact 20 pt.
docxutils::StyleTable shown_styles() {
    docxutils::StyleTable t;
    t.entries.emplace_back("Normal", entry("Normal", {{"eastAsia", "宋体"}, {"sz", "24"}},
                                           {{"line", "360"}, {"lineRule", "auto"}, {"jc", "both"}}, nullptr, true));
    t.entries.emplace_back("Head", entry("Head", {{"eastAsia", "黑体"}, {"sz", "32"}},
                                         {{"line", nullptr}, {"before", "80"}, {"after", "50"}, {"lineRule", nullptr},
                                          {"beforeLines", "80"}, {"afterLines", "50"}, {"jc", "center"}},
                                         "Normal"));
    t.entries.emplace_back("Exact", entry("Exact", Json::object(), {{"line", "400"}, {"lineRule", "exact"}}, "Normal"));
    return t;
}

const Json BODY_RULE = {{"zh_font", "宋体"}, {"sz", 24},           {"indent_chars", 2},
                        {"align", "both"},   {"line_rule", "auto"}, {"line_val", 360}};

}  // namespace

TEST(TemplateShown, InheritedValuesThatMeetTheRuleAreNoFinding) {
    const docxutils::StyleTable styles = shown_styles();
    // The chapter title meets its level's rule: only the body is in question.
    const Json profile = {{"levels", {{"body", BODY_RULE}, {"1", {{"zh_font", "宋体"}}}}}};
    // Word's own form of a two-character indent in twips: a zero in characters beside it.
    const fc::Paragraphs paras = {P("第1章 绪论"), P("正文段落。", {{"firstLineChars", "0"}, {"firstLine", "480"}})};
    EXPECT_TRUE(rule_messages(fc::template_driven_checks(paras, fc::Stats{}, profile, &styles)).empty());
    // Read without the styles, the same paragraph states no line spacing (its indent in
    // twips still reads as two characters).
    EXPECT_EQ(rule_messages(fc::template_driven_checks(paras, fc::Stats{}, profile)),
              Strings{"正文「正文段落。…」行距应为 auto 360（模板），实为 未设置。"});

    // An inherited value that differs is reported, and the message names it.
    const fc::Paragraphs exact = {P("第1章 绪论"), P("正文段落。", {{"firstLineChars", "200"}}, Json::object(), "Exact")};
    EXPECT_EQ(rule_messages(fc::template_driven_checks(exact, fc::Stats{}, profile, &styles)),
              Strings{"正文「正文段落。…」行距应为 auto 360（模板），实为 固定值 20 磅。"});
    // An unknown style leaves only what the paragraph states itself.
    const fc::Paragraphs unknown = {P("第1章 绪论"), P("正文段落。", {{"firstLineChars", "200"}}, Json::object(), "Nope")};
    EXPECT_EQ(rule_messages(fc::template_driven_checks(unknown, fc::Stats{}, profile, &styles)),
              Strings{"正文「正文段落。…」行距应为 auto 360（模板），实为 未设置。"});
}

TEST(TemplateShown, SpacingInLinesAgainstLines) {
    const docxutils::StyleTable styles = shown_styles();
    const Json lines = {{"levels", {{"1", {{"before_pt", 4}, {"after_pt", 2}, {"before_lines", 0.8}, {"after_lines", 0.5}}}}}};
    auto found = [&](const Json& profile, Json ppr) {
        const fc::Paragraphs paras = {P("第1章 绪论", std::move(ppr), Json::object(), "Head")};
        return rule_messages(fc::template_driven_checks(paras, fc::Stats{}, profile, &styles));
    };
    // The style's lines; own twips beside the lines the style gives change nothing.
    EXPECT_TRUE(found(lines, Json::object()).empty());
    EXPECT_TRUE(found(lines, {{"before", "249"}, {"after", "156"}}).empty());
    EXPECT_EQ(found(lines, {{"beforeLines", "50"}}),
              Strings{"一级标题「第1章 绪论」段前应为 0.8 行（模板），实为 0.5 行。"});
    // A zero in lines shows the twips: no lines where lines are asked.
    EXPECT_EQ(found(lines, {{"beforeLines", "0"}, {"before", "240"}, {"afterLines", "55"}}),
              Strings{"一级标题「第1章 绪论」段前应为 0.8 行（模板），实为 12 磅。"});
    // A profile written without lines compares points with the twips, as it always did.
    const Json points = {{"levels", {{"1", {{"before_pt", 4}, {"after_pt", 2}}}}}};
    EXPECT_TRUE(found(points, Json::object()).empty());
    EXPECT_EQ(found(points, {{"before", "240"}}), Strings{"一级标题「第1章 绪论」段前应为 4 磅（模板），实为 0.8 行。"});
}

// A justified paragraph sets its last line flush left: on a paragraph of one line «both»
// shows as «left» and is no finding; on a longer one it shows, and is.
TEST(TemplateShown, JustifiedOneLineShowsAsLeft) {
    const docxutils::StyleTable styles = shown_styles();
    const Json profile = {{"levels", {{"body", {{"align", "left"}}}, {"1", {{"align", "left"}}}}}};
    const std::string long_text(3 * 40, 'x');  // 120 Latin letters: 72 characters' width
    std::string long_cjk;
    for (int i = 0; i < 40; ++i) long_cjk += "字";
    auto found = [&](const std::string& t, const Json& ppr) {
        const fc::Paragraphs paras = {P("第1章 绪论", ppr), P(t, ppr)};
        return rule_messages(fc::template_driven_checks(paras, fc::Stats{}, profile, &styles));
    };
    EXPECT_TRUE(found("正文一行。", {{"jc", "both"}}).empty());
    EXPECT_TRUE(found("正文一行。", {{"jc", "start"}}).empty());
    EXPECT_EQ(found(long_cjk, {{"jc", "both"}}),
              (Strings{"正文「" + text::slice(long_cjk, 0, 24) + "…」对齐方式应为 left（模板），实为 both。"}));
    EXPECT_EQ(found(long_text, {{"jc", "both"}}).size(), 1u);
    // Centred and distributed lines show apart however short.
    EXPECT_EQ(found("正文一行。", {{"jc", "center"}}).size(), 2u);
    EXPECT_EQ(found("正文一行。", {{"jc", "distribute"}}).size(), 2u);
}

TEST(TemplateShown, TheWeightAHeadingsWordsShowAgainstTheLevelsBold) {
    docxutils::StyleTable styles = shown_styles();
    styles.entries.emplace_back("BoldHead", entry("BoldHead", {{"bold", true}}, Json::object(), "Head"));
    using W = docxutils::RunWeight;
    auto found = [&](const Json& rule, const char* style, std::vector<W> weights) {
        fc::Paragraphs paras = {P("第1章 绪论", Json::object(), Json::object(), style)};
        paras[0].text_run_weights = std::move(weights);
        return rule_messages(fc::template_driven_checks(paras, fc::Stats{}, {{"levels", {{"1", rule}}}}, &styles));
    };
    const Json bold = {{"bold", true}}, regular = {{"bold", false}};
    const std::optional<bool> unstated;
    const struct {
        const char* what;
        Json rule;
        const char* style;
        std::vector<W> weights;
        Strings expected;
    } cases[] = {
        {"bold by its style", bold, "BoldHead", {W{unstated, {}}}, {}},
        {"bold by its runs", bold, "Head", {W{true, {}}}, {}},
        {"regular where bold is asked", bold, "Head", {W{unstated, {}}},
         {"一级标题「第1章 绪论」字形应为 加粗（模板），实为 常规。"}},
        {"its runs write the style's bold off", bold, "BoldHead", {W{false, {}}},
         {"一级标题「第1章 绪论」字形应为 加粗（模板），实为 常规。"}},
        {"bold where none is asked", regular, "BoldHead", {W{unstated, {}}},
         {"一级标题「第1章 绪论」字形应为 常规（模板），实为 加粗。"}},
        {"some runs bold", bold, "Head", {W{true, {}}, W{false, {}}},
         {"一级标题「第1章 绪论」字形应为 加粗（模板），实为 部分加粗。"}},
        {"a rule that states no bold", Json{{"sz", 32}}, "Head", {W{unstated, {}}}, {}},
        {"no words to show it", bold, "Head", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(found(c.rule, c.style, c.weights), c.expected) << c.what;
    // Without the styles nothing shows for certain: no weight is compared.
    fc::Paragraphs paras = {P("第1章 绪论", Json::object(), Json::object(), "Head")};
    paras[0].text_run_weights = {W{unstated, {}}};
    EXPECT_TRUE(rule_messages(fc::template_driven_checks(paras, fc::Stats{}, {{"levels", {{"1", bold}}}})).empty());
}
}  // namespace test_template_checks
