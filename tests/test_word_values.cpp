// What the student reads: values as Word's dialogs show them (one home in the core, used by the
// summary block, the findings and the window), rules named by who set them, and a profile that
// holds a value outside what Word takes refused by every command that reads a profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/values/wizard.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/stage_run.hpp"

namespace test_word_values {

namespace fs = std::filesystem;
namespace dx = qorv::docxutils;
using qorv::Json;
using stagerun::run_command;

TEST(WordValues, OneHomeForEveryValue) {
    // Sizes by name where Word's list has one, else in points.
    EXPECT_EQ(dx::size_words(24), "小四");
    EXPECT_EQ(dx::size_words(21), "五号");
    EXPECT_EQ(dx::size_words(25), "12.5 磅");
    EXPECT_EQ(dx::size_words(Json{{"sz", 32}, {"size", "小四"}}), "三号");  // what the correction writes
    EXPECT_EQ(dx::size_words(Json{{"size", "15pt"}}), "小三");
    EXPECT_EQ(dx::size_words(Json{{"sz", "x"}}), std::nullopt);
    EXPECT_EQ(dx::size_value_words(Json("32")), "三号");  // a template style's own half-points
    // Line spacing by its rule, in the document's units and as a requirement states it.
    const struct {
        std::int64_t line;
        const char* rule;
        const char* shown;
    } lines[] = {{240, "auto", "单倍行距"}, {360, "auto", "1.5 倍行距"}, {480, "auto", "2 倍行距"},
                 {300, "auto", "1.25 倍行距"}, {578, "auto", "2.41 倍行距"}, {400, "exact", "固定值 20 磅"},
                 {410, "exact", "固定值 20.5 磅"}, {360, "atLeast", "最小值 18 磅"}, {7, "double", "double 7"}};
    for (const auto& c : lines) EXPECT_EQ(dx::line_words(c.line, c.rule), c.shown) << c.line << c.rule;
    EXPECT_EQ(dx::line_words(Json{{"line_rule", "exact"}, {"line_val", 20.0}}), "固定值 20 磅");
    EXPECT_EQ(dx::line_words(Json{{"line_rule", "auto"}, {"line_val", 360}}), "1.5 倍行距");
    EXPECT_EQ(dx::line_words(Json{{"line_rule", "single"}}), std::nullopt);  // no value: none stated
    // Alignment names, and numbers as Word's fields show them.
    EXPECT_EQ(dx::align_words("center"), "居中");
    EXPECT_EQ(dx::align_words("start"), "左对齐");
    EXPECT_EQ(dx::align_words("distribute"), "分散对齐");
    EXPECT_EQ(dx::align_words("justify"), "justify");
    EXPECT_EQ(dx::amount_text(20.0), "20");
    EXPECT_EQ(dx::amount_text(1.756), "1.76");
    EXPECT_EQ(dx::amount_text(-0.001), "0");
    EXPECT_EQ(dx::chars_words(2), "2 字符");
    // Who set a rule.
    Json rec = {{"sz", 21}};
    EXPECT_EQ(dx::rule_source_words(rec, "sz"), "模板");
    dx::mark_edited(rec, "sz");
    dx::mark_edited(rec, "sz");
    EXPECT_EQ(rec["edited"], Json::array({"sz"}));
    EXPECT_EQ(dx::rule_source_words(rec, "sz"), "您填写的要求，替换模板原值");
    EXPECT_EQ(dx::rule_source_words(Json{{"from_form", true}}, "sz"), "您填写的要求");
}

// ---- the report texts of every command --------------------------------------------------

// A thesis whose body is set at 1.5 lines (auto 360) in 小四, left at 3.17 cm.
std::string spaced_thesis(const std::string& dir) {
    using fixthesis::para;
    const std::string spaced = "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>";
    const std::string rpr = "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>";
    const std::string body = para("第一章 绪论", "", spaced, rpr) + para("1.1 研究背景", "", spaced, rpr) +
                             para("随着技术的发展，相关研究日益增多，本文对此进行了较为系统的探讨，并给出了结论。", "",
                                  spaced + "<w:ind w:firstLineChars=\"200\"/>", rpr) +
                             para("第二章 方法", "", spaced, rpr) +
                             para("本章介绍系统的总体设计，它包括三个模块，分别承担数据的读取、处理与输出。", "",
                                  spaced + "<w:ind w:firstLineChars=\"200\"/>", rpr);
    return fixture::make_docx(dir + "/t.docx", fixthesis::package(body));
}

// A template's profile: the body at exact 20 pt in 五号, level 1 centred in 三号, level 2 6 pt
// before; margins from the template's section. `comments` comments were read.
Json template_profile(int comments) {
    return {{"source", "/某校/学校模板.docx"},
            {"comment_count", comments},
            {"headingStyles", {{"1", {{"styleId", "Heading1"}, {"name", "heading 1"}}}}},
            {"levels",
             {{"1", {{"sz", 32}, {"align", "center"}}},
              {"2", {{"before_pt", 6}}},
              {"body",
               {{"zh_font", "宋体"}, {"sz", 21}, {"line_rule", "exact"}, {"line_val", 20}, {"indent_type", "first"},
                {"indent_chars", 2}}}}},
            {"page", {{"top", "1984"}, {"bottom", "1588"}, {"left", "1984"}, {"right", "1588"}}}};
}

// The text of a Word report, without its markup.
std::string docx_text(const std::string& path) {
    qorv::zipio::Archive z(path);
    return std::regex_replace(z.read("word/document.xml").value_or(""), std::regex("<[^>]*>"), "");
}

TEST(WordValues, ReportTextsShowValuesAsWordAndNameWhoSetTheRule) {
    const std::string dir = corpus::temp_dir("word-values-reports");
    const std::string thesis = spaced_thesis(dir);
    const std::string pf = dir + "/p.json";

    // The student's edits in the review dialog over a template without comments: a size and a
    // margin. Their findings were labelled «模板» and «批注要求».
    Json edited = template_profile(0);
    qorv::gui::wizard::apply_edits(edited, {{{"levels", "body", "sz"}, "24"},
                                            {{"spec", "page", "left_cm"}, "3.0"},
                                            {{"spec", "page", "right_cm"}, "2.5"}});
    // The manual form: an indent of 0 and 6 pt before level 2 were missing from the summary.
    const Json manual = qorv::gui::detail::build_manual_profile(
        Json{{"body_zh_font", "宋体"}, {"body_size", "五号"}, {"body_indent", "0"}, {"body_line_type", "固定值(磅)"},
             {"body_line_val", "20"}, {"2_before", "6"}, {"page_left", "3"}});

    struct Case {
        const char* what;
        Json profile;  // null: no profile
        const char* command;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {"template: the summary block and the findings", template_profile(3), "format-checker",
         {"｜ 字号 三号 ｜ 对齐 居中\n", "｜ 字号 — ｜ 段前 6 磅\n",
          "- 正文：中文字体 宋体 ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 五号 ｜ 首行缩进 2 字符 ｜ 行距 固定值 20 磅",
          "- 页边距：上 3.50cm ｜ 下 2.80cm ｜ 左 3.50cm ｜ 右 2.80cm",
          // The requirement keeps its stored form; what follows 实为 in the line spacing is Word's.
          "正文「随着技术的发展，相关研究日益增多，本文对此进行了…」行距应为 exact 20（模板），实为 1.5 倍行距。",
          "正文「随着技术的发展，相关研究日益增多，本文对此进行了…」字号应为 五号（sz=21，模板），实为 sz=24。",
          "页边距左边应为 3.5cm（模板页面设置）"},
         {"实为 auto 360", "对齐 center", "字号 16", "行距 20"}},
        {"template edited in the review dialog", edited, "format-checker",
         {"- 页边距：上 3.50cm ｜ 下 2.80cm ｜ 左 3.00cm ｜ 右 2.50cm", "｜ 字号 小四 ｜",
          "行距应为 exact 20（模板），实为 1.5 倍行距。", "页边距上边应为 3.5cm（模板页面设置）",
          "页边距右边应为 2.5cm（您填写的要求）"},
         {"批注要求", "字号应为 五号", "左 3.50cm"}},
        {"the same, the template diagnosis", edited, "format-check",
         {"≠ 模板 1417（您填写的要求 2.5cm）"},
         {"批注要求"}},
        {"manual form", manual, "format-checker",
         {"### 手动填写的格式要求摘要", "｜ 首行缩进 0 字符 ｜ 行距 固定值 20 磅", "｜ 段前 6 磅\n",
          "页边距左边应为 3.0cm（您填写的要求）",
          "正文「随着技术的发展，相关研究日益增多，本文对此进行了…」行距应为 exact 20.0（您填写的要求），实为 1.5 倍行距。",
          "字号应为 五号（sz=21，您填写的要求），实为 sz=24。"},
         {"（模板）", "首行缩进 —"}},
        // The correction's change list and change report name the rules it applied.
        {"general rules", Json(), "headings-fix",
         {"处标题经核对已符合通用规则", "：按通用规则统一字体、字号、首行缩进、行距与页边距"},
         {"学校样式", "通用 Heading 样式」批注与样式"}},
        {"manual form, corrected", manual, "headings-fix",
         {"处标题经核对已符合您填写的要求", "：按您填写的要求统一"},
         {"批注与样式", "已符合学校样式"}},
        {"template without comments, corrected", template_profile(0), "headings-fix",
         {"：按「学校模板.docx」模板样式统一", "已符合学校样式"},
         {"批注与样式"}},
        {"template with comments, corrected", template_profile(3), "headings-fix",
         {"：按「学校模板.docx」批注与样式统一", "已符合学校样式"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {c.command, thesis};
        const std::string copy = dir + "/copy.docx", report = dir + "/report.docx";
        fs::remove(copy);
        fs::remove(report);
        std::string text;
        if (!c.profile.is_null()) testfile::spit(pf, qorv::js::dump(c.profile, 2));
        if (std::string(c.command) == "format-checker") {
            args.insert(args.end(), {"--profile", pf});
            const auto r = run_command(qorv::format_checker::main, args);
            ASSERT_EQ(r.status, 0) << r.err;
            text = r.out;
        } else if (std::string(c.command) == "format-check") {
            args.push_back(pf);
            const auto r = run_command(qorv::format_check::main, args);
            ASSERT_EQ(r.status, 0) << r.err;
            text = r.out;
        } else {
            args.insert(args.end(), {copy, "--report", report});
            if (!c.profile.is_null()) args.insert(args.end(), {"--profile", pf});
            const auto r = run_command(qorv::headings_fix::main, args);
            ASSERT_EQ(r.status, 0) << r.err;
            text = r.out + "\n" + docx_text(report);
        }
        for (const std::string& s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
        for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
    }
    // The reference reformatter reads no profile: its report names the one rule it follows,
    // and claims no school's or template's for it.
    {
        using fixthesis::para;
        const std::string refs = fixture::make_docx(
            dir + "/refs.docx", fixthesis::package(para("第一章 绪论") + para("正文内容。") + para("参考文献") +
                                                   para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.")));
        const std::string copy = dir + "/refs-copy.docx";
        fs::remove(copy);
        const auto r = run_command(qorv::ref_reformat::main, {"ref-reformat", refs, "-o", copy});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("参考文献重排报告（GB/T 7714）"), std::string::npos) << r.out;
        for (const char* claim : {"学校", "模板", "批注要求", "您填写的要求"})
            EXPECT_EQ(r.out.find(claim), std::string::npos) << claim << "\n" << r.out;
    }
    // Every finding against the template profile still names the template, the edited one too.
    testfile::spit(pf, qorv::js::dump(edited, 2));
    const Json report = Json::parse(run_command(qorv::format_checker::main, {"format-checker", thesis, "--json", "--profile", pf}).out);
    int paragraph_findings = 0;
    for (const Json& issue : report["issues"]) {
        const std::string m = issue["msg"];
        if (m.rfind("正文「", 0) != 0 && m.rfind("一级标题「", 0) != 0 && m.rfind("二级标题「", 0) != 0) continue;
        ++paragraph_findings;
        EXPECT_NE(m.find("模板"), std::string::npos) << m;
    }
    EXPECT_GT(paragraph_findings, 0);
    fs::remove_all(dir);
}

// ---- values as the student typed them -----------------------------------------------------

TEST(WordValues, WhatTheStudentTypedTheCopyHolds) {
    // Typed in the review: «固定值19.85磅» was written as w:line="380" (19 磅) while the change
    // list said 19.85; a top margin of 2.5 cm left the copy at 2.54 cm and a right one of 3.20 cm
    // at 3.175 cm, and both reports were silent.
    const std::string dir = corpus::temp_dir("word-values-typed");
    const std::string thesis = spaced_thesis(dir);  // top 1440 (2.54 cm), right and left 1800 (3.17 cm)
    const std::string pf = dir + "/p.json", copy = dir + "/copy.docx";
    Json profile = template_profile(0);
    profile.erase("page");
    qorv::gui::wizard::apply_edits(profile, {{{"levels", "body", "line_val"}, "19.85"},
                                             {{"levels", "body", "line_rule"}, "exact"},
                                             {{"spec", "page", "top_cm"}, "2.5"},
                                             {{"spec", "page", "right_cm"}, "3.20"},
                                             {{"spec", "page", "bottom_cm"}, "2.54"},
                                             {{"spec", "page", "left_cm"}, "3.17"}});
    testfile::spit(pf, qorv::js::dump(profile, 2));
    auto margin_findings = [&](const std::string& doc) {
        const auto r = run_command(qorv::format_checker::main, {"format-checker", doc, "--json", "--profile", pf});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        const Json report = Json::parse(r.out);
        for (const Json& i : report["issues"])
            if (qorv::text::starts_with(i["msg"].get<std::string>(), "页边距")) out.push_back(i["msg"]);
        return out;
    };
    auto line_findings = [&](const std::string& doc) {
        const auto r = run_command(qorv::format_checker::main, {"format-checker", doc, "--json", "--profile", pf});
        std::size_t n = 0;
        const Json report = Json::parse(r.out);
        for (const Json& i : report["issues"]) n += i["msg"].get<std::string>().find("行距应为") != std::string::npos;
        return n;
    };
    // The check names the two sides Word shows otherwise, and passes the two it shows as typed.
    const std::vector<std::string> before = margin_findings(thesis);
    ASSERT_EQ(before.size(), 2u) << qorv::text::join(before, "\n");
    EXPECT_NE(before[0].find("页边距上边应为 2.5cm"), std::string::npos) << before[0];
    EXPECT_NE(before[0].find("当前约 2.54cm"), std::string::npos) << before[0];
    EXPECT_NE(before[1].find("页边距右边应为 3.2cm"), std::string::npos) << before[1];
    EXPECT_GT(line_findings(thesis), 0u);

    const auto fix = run_command(qorv::headings_fix::main, {"headings-fix", thesis, copy, "--profile", pf});
    ASSERT_EQ(fix.status, 0) << fix.err;
    // The correction sets what the check named, to the twip, and says so.
    for (const char* said : {"上边距", "2.54cm", "2.50cm", "右边距", "3.20cm", "固定值19.85磅"})
        EXPECT_NE(fix.out.find(said), std::string::npos) << said << "\n" << fix.out;
    for (const char* unsaid : {"下边距", "左边距"}) EXPECT_EQ(fix.out.find(unsaid), std::string::npos) << unsaid;
    const std::string doc = qorv::zipio::Archive(copy).read("word/document.xml").value_or("");
    EXPECT_NE(doc.find("w:line=\"397\" w:lineRule=\"exact\""), std::string::npos);
    EXPECT_EQ(doc.find("w:line=\"380\""), std::string::npos);
    const std::regex pgmar("<w:pgMar [^>]*>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(doc, m, pgmar));
    for (const char* side : {"w:top=\"1417\"", "w:right=\"1814\"", "w:bottom=\"1440\"", "w:left=\"1800\""})
        EXPECT_NE(m.str().find(side), std::string::npos) << side << " in " << m.str();
    // What the correction wrote, the check passes.
    EXPECT_EQ(margin_findings(copy), std::vector<std::string>{});
    EXPECT_EQ(line_findings(copy), 0u);
    fs::remove_all(dir);
}

// ---- values beyond what Word takes ---------------------------------------------------------

TEST(WordValues, ValuesOutsideWordsRangeAreRefusedByEveryCommand) {
    // With a body first-line indent of 2^40 characters the check said the value was ignored
    // while the correction set every body paragraph's indent to 0.
    const std::string dir = corpus::temp_dir("word-values-range");
    const std::string thesis = spaced_thesis(dir);
    const std::string pf = dir + "/p.json";
    const std::string copy = dir + "/copy.docx", change_report = dir + "/change.docx", report = dir + "/report.md";
    struct Case {
        Json profile;        // with one value outside Word's range
        const char* key;     // as the refusal names it
        const char* what;    // how it says what is wrong
    };
    auto with = [](const char* path, Json value) {
        Json p = template_profile(2);
        p[Json::json_pointer(path)] = value;
        return p;
    };
    const Case cases[] = {
        {with("/levels/body/indent_chars", 1099511627776LL), "levels.body.indent_chars", "超出 Word 可用的范围（最大 132 字符）"},
        {with("/page/left", "4611686018427387904"), "page.left", "超出 Word 可用的范围（最大 31680 缇）"},
        {with("/spec/page/left_cm", 100), "spec.page.left_cm", "超出 Word 可用的范围（最大 55.88 厘米）"},
        {with("/spec/page/top_cm", -2.5), "spec.page.top_cm", "为负数"},
        {with("/levels/1/sz", 0), "levels.1.sz", "超出 Word 可用的范围（须大于 0，最大 3276 半磅）"},
        {with("/levels/1/sz", 4000), "levels.1.sz", "超出 Word 可用的范围"},
        {with("/levels/body/sz", -24), "levels.body.sz", "为负数"},
        {with("/levels/2/before_pt", 2000), "levels.2.before_pt", "超出 Word 可用的范围（最大 1584 磅）"},
        {with("/levels/body/after_pt", -6), "levels.body.after_pt", "为负数"},
        {with("/levels/body/line_val", 1600), "levels.body.line_val", "超出 Word 可用的范围（须大于 0，最大 1584 磅）"},
        {with("/levels/body/line_val", 0), "levels.body.line_val", "超出 Word 可用的范围（须大于 0"},
        {with("/levels/1", Json{{"line_rule", "auto"}, {"line_val", 40000}}), "levels.1.line_val", "超出 Word 可用的范围"},
        {with("/levels/1", Json{{"line_rule", "atLeast"}, {"line_val", 18}, {"line_val_max", 2000}}), "levels.1.line_val_max",
         "超出 Word 可用的范围（最大 1584 磅）"},
        {with("/levels/2/hanging_tiers", Json::array({Json{{"digits", 1}, {"chars", 500}}})),
         "levels.2.hanging_tiers[0].chars", "超出 Word 可用的范围（最大 132 字符）"},
        {with("/headingStyles/1/before_pt", -12), "headingStyles.1.before_pt", "为负数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        testfile::spit(pf, qorv::js::dump(c.profile, 2));
        const std::string named = "格式画像中 " + std::string(c.key) + " 的值 ";
        // Each command that reads a profile refuses it before any work: one line on standard
        // error naming the key, status 2, nothing on standard output, no file written.
        for (const std::string& f : {copy, change_report, report}) fs::remove(f);
        const stagerun::CommandRun runs[] = {
            run_command(qorv::format_checker::main, {"format-checker", thesis, "--profile", pf}),
            run_command(qorv::format_checker::main, {"format-checker", thesis, "--json", "--profile", pf}),
            run_command(qorv::format_checker::main, {"format-checker", thesis, "-o", report, "--profile", pf}),
            run_command(qorv::format_check::main, {"format-check", thesis, pf, "-o", report}),
            run_command(qorv::headings_fix::main, {"headings-fix", thesis, copy, "--profile", pf, "--report", change_report}),
        };
        for (const stagerun::CommandRun& r : runs) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(c.what), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(pf), std::string::npos) << r.err;
        }
        for (const std::string& f : {copy, change_report, report}) EXPECT_FALSE(fs::exists(f)) << f;
    }
    // Every such value is named in the one line, in the profile's order.
    {
        Json p = template_profile(2);
        p["levels"]["body"]["before_pt"] = -6;
        p["levels"]["body"]["indent_chars"] = -2;
        p["page"]["top"] = "-1440";
        testfile::spit(pf, qorv::js::dump(p, 2));
        const auto r = run_command(qorv::headings_fix::main, {"headings-fix", thesis, copy, "--profile", pf});
        EXPECT_EQ(r.status, 2);
        const std::size_t a = r.err.find("levels.body.before_pt"), b = r.err.find("levels.body.indent_chars"),
                          t = r.err.find("page.top");
        // indent_chars stood in the record before before_pt was added to it.
        EXPECT_TRUE(a != std::string::npos && b != std::string::npos && t != std::string::npos && b < a && a < t) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(copy));
    }
    // format-profile reads no profile: it writes one, and leaves out what a template states
    // beyond Word's range (a style's spacing of 5000 pt), with the same notice.
    {
        const std::string styles = fixthesis::styles_xml(
            "<w:style w:type=\"paragraph\" w:styleId=\"Heading1x\"><w:name w:val=\"heading 1\"/>"
            "<w:pPr><w:spacing w:before=\"100000\"/><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>",
            false);
        const std::string tpl = fixture::make_docx(
            dir + "/tpl.docx", fixthesis::package(fixthesis::para("第一章 绪论", "Heading1x") +
                                                  fixthesis::para("正文内容，用来给出正文的样式。"),
                                                  styles));
        const auto r = run_command(qorv::format_profile::main, {"format-profile", tpl});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("before_pt 的值 5000 超出 Word 可用的范围（最大 1584 磅）"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("5000"), std::string::npos) << r.out;
    }
    // ref-reformat reads no profile at all: its usage names none.
    const auto usage = run_command(qorv::ref_reformat::main, {"ref-reformat"});
    EXPECT_EQ(usage.out.find("profile"), std::string::npos) << usage.out;
    EXPECT_EQ(usage.out.find("画像"), std::string::npos) << usage.out;
    // Values up to the limits, and zero where zero is a length, are taken.
    for (const auto& [path, v] : std::vector<std::pair<const char*, Json>>{{"/levels/2/before_pt", 1584},
                                                                         {"/levels/2/after_pt", 0},
                                                                         {"/spec/page/top_cm", 0},
                                                                         {"/levels/body/indent_chars", 132}}) {
        testfile::spit(pf, qorv::js::dump(with(path, v), 2));
        const auto r = run_command(qorv::format_checker::main, {"format-checker", thesis, "--profile", pf});
        EXPECT_EQ(r.status, 0) << path;
        EXPECT_EQ(r.err, "") << path;
    }
    fs::remove_all(dir);
}

}  // namespace test_word_values
