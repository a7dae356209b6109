// Spacing in lines from the template to the copy: the profile keeps w:beforeLines and
// w:afterLines as lines (before_lines, after_lines), the summaries and the manual form show
// and take them as «段前 0.8 行», and a profile written without them reads as it always did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/values/profile_fields.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_spacing_lines {

using namespace qorv;
namespace fp = qorv::format_profile;
namespace fc = qorv::format_checker;
namespace fs = std::filesystem;

namespace {

Json spec_of(const char* ppr) {
    return fp::detail::style_spec(Json{{"rPr", Json::object()}, {"pPr", js::parse(ppr)}});
}

std::string summary_line(const Json& profile, const std::string& starts) {
    for (const std::string& l : text::splitlines(fp::profile_summary_block(&profile)))
        if (text::starts_with(l, starts)) return l;
    return "";
}

bool holds(const std::vector<std::string>& lines, const std::string& what) {
    for (const auto& l : lines)
        if (l.find(what) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(SpacingInLines, TheProfileKeepsLinesAsLines) {
    // The points beside the lines stay too: they are the template's own twips.
    EXPECT_EQ(spec_of(R"({"before":"80","after":"50","beforeLines":"80","afterLines":"50"})").dump(),
              R"({"before_pt":4,"after_pt":2.5,"before_lines":0.8,"after_lines":0.5})");
    EXPECT_EQ(spec_of(R"({"beforeLines":"100"})").dump(), R"({"before_lines":1.0})");
    // A zero in lines shows the twips: no lines to keep.
    EXPECT_EQ(spec_of(R"({"before":"240","beforeLines":"0"})").dump(), R"({"before_pt":12})");
    EXPECT_EQ(spec_of(R"({"afterLines":"abc"})").dump(), "{}");

    // A comment that states the points alone outranks the style's lines of the same side.
    const Json style = {{"before_pt", 4}, {"before_lines", 0.8}, {"after_pt", 2}, {"after_lines", 0.5}};
    EXPECT_EQ(fp::detail::merge_specs(style, {{"before_pt", 12}}).dump(),
              R"({"before_pt":12,"after_pt":2,"after_lines":0.5})");
    EXPECT_EQ(fp::detail::merge_specs(style, {{"zh_font", "黑体"}}).dump(),
              R"({"before_pt":4,"before_lines":0.8,"after_pt":2,"after_lines":0.5,"zh_font":"黑体"})");
}

TEST(SpacingInLines, NamedReadingsOfTheCorpusTemplates) {
    const std::string dir = std::string(QORV_CORPUS_DIR) + "/templates/";
    if (!fs::exists(dir + "neu_software_algorithm_template_2019.docx")) GTEST_SKIP() << "no corpus";
    auto lines_of = [](const Json& level) {
        return js::plain(level.value("before_lines", Json())) + "/" + js::plain(level.value("after_lines", Json()));
    };
    // neu: the chapter style writes «beforeLines=80 before=80 afterLines=50», the school's
    // printed rule «段前0.8行 段后0.5行».
    const Json neu = fp::extract(dir + "neu_software_algorithm_template_2019.docx");
    EXPECT_EQ(lines_of(neu["levels"]["1"]), "0.8/0.5");
    EXPECT_EQ(lines_of(neu["levels"]["2"]), "0.5/0.5");
    EXPECT_EQ(summary_line(neu, "- 一级标题"),
              "- 一级标题 L1：样式 `1` ｜ 中文字体 黑体 ｜ 英文字体 Times New Roman ｜ 字号 小二 ｜ 对齐 居中 ｜ "
              "段前 0.8 行 ｜ 段后 0.5 行");
    // buaa: half a line stays half a line.
    const Json buaa = fp::extract(dir + "buaa_grad_template_commented.docx");
    for (const char* lv : {"1", "2", "3"}) EXPECT_EQ(lines_of(buaa["levels"][lv]), "0.5/0.5") << lv;
}

TEST(SpacingInLines, AProfileWrittenBeforeReadsAsItDid) {
    // A profile as extraction writes it today, without the keys of spacing in lines.
    const Json p = fp::load_profile_file(std::string(QORV_SOURCE_DIR) + "/tests/golden/profile_rich.json");
    ASSERT_EQ(p["levels"]["1"]["before_pt"], 24);
    EXPECT_FALSE(p["levels"]["1"].contains("before_lines"));
    // The report's summary block and the review the student confirms both show the points the
    // correction writes (below), and no lines.
    const std::string block = fp::profile_summary_block(&p);
    EXPECT_NE(block.find("字号 三号 ｜ 对齐 居中 ｜ 段前 24 磅 ｜ 段后 18 磅"), std::string::npos) << block;
    EXPECT_EQ(block.find(" 行 ｜"), std::string::npos) << block;
    EXPECT_EQ(block.find(" 行\n"), std::string::npos) << block;
    const auto review = gui::detail::profile_summary(p);
    bool points = false;
    for (const auto& l : review) points = points || (l.rfind("· 一级标题：", 0) == 0 && l.find("段前 24 磅") != std::string::npos);
    EXPECT_TRUE(points);
    EXPECT_FALSE(holds(review, " 行"));
    // The correction writes its points as twips, and nothing in lines.
    auto para = xml::parse("<w:p xmlns:w=\"" QORV_W_URI "\"><w:r><w:t>第一章 绪论</w:t></w:r></w:p>");
    headings_fix::detail::set_para_format(*para, p["levels"]["1"]);
    const xml::Element* sp = para->find(docxutils::WR + "pPr")->find(docxutils::WR + "spacing");
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(sp->get_or(docxutils::WR + "before"), "480");
    EXPECT_EQ(sp->get_or(docxutils::WR + "after"), "360");
    EXPECT_FALSE(sp->has(docxutils::WR + "beforeLines"));
    // The check compares its points with the twips a heading holds, whatever lines beside.
    auto check = [&](Json ppr) {
        // The line spacing and the first-line indent its rule states as well.
        Json own = {{"line", "360"}, {"lineRule", "auto"}, {"firstLineChars", "200"}};
        for (auto& [k, v] : ppr.items()) own[k] = v;
        docxutils::ParagraphRecord h;
        h.text = "第一章 绪论";
        h.pPr = own;
        return fc::template_driven_checks({h}, fc::Stats{}, p).size();
    };
    const Json ok = {{"before", "480"}, {"after", "360"}};
    EXPECT_EQ(check(ok), 0u);
    EXPECT_EQ(check({{"before", "480"}, {"after", "360"}, {"beforeLines", "100"}}), 0u);
    EXPECT_EQ(check({{"before", "240"}, {"after", "360"}}), 1u);
}

TEST(SpacingInLines, TheReviewAndTheManualFormSpeakInLines) {
    const Json p = {{"levels",
                     {{"1", {{"zh_font", "黑体"}, {"before_lines", 0.8}, {"after_lines", 0.5}}},
                      {"body", {{"zh_font", "宋体"}, {"before_lines", 1.0}}}}}};
    const std::vector<std::string> review = gui::detail::profile_summary(p);
    EXPECT_TRUE(holds(review, "· 一级标题：字体 黑体，英文 Times New Roman(默认)，段前 0.8 行，段后 0.5 行")) << review.at(0);
    EXPECT_TRUE(holds(review, "· 正文：字体 宋体，英文 Times New Roman(默认)，段前 1 行"));
    EXPECT_EQ(summary_line(p, "- 正文"),
              "- 正文：中文字体 宋体 ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 — ｜ 首行缩进 — ｜ 行距 — ｜ 段前 1 行");

    // «0.5行» in the form's spacing fields is half a line; a plain number stays points.
    const Json form = {{"1_before", "0.5行"}, {"1_after", "6"}, {"2_before", "1 行"}, {"3_after", "0行"}};
    const Json built = gui::detail::build_manual_profile(form);
    EXPECT_EQ(built["levels"]["1"].value("before_lines", Json()), 0.5);
    EXPECT_EQ(built["levels"]["1"].value("after_pt", Json()), 6.0);
    EXPECT_FALSE(built["levels"]["1"].contains("before_pt"));
    EXPECT_EQ(built["levels"]["2"].value("before_lines", Json()), 1.0);
    // No lines of space is no space: as «0» says, in points.
    EXPECT_EQ(built["levels"]["3"], Json({{"after_pt", 0.0}, {"from_form", true}}));
    EXPECT_TRUE(gui::detail::manual_form_refusal(Json{{"1_before", "-0.5行"}}).has_value());
    EXPECT_FALSE(gui::detail::manual_form_refusal(form).has_value());
}
}  // namespace test_spacing_lines
