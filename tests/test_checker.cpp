// The check driver and the format-checker command line: the order and split of the issues,
// the JSON and Markdown reports line by line, golden reports of small theses, the rules that
// keep the user's files untouched, and a run over every corpus document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_checker {

using namespace qorv;
namespace fc = qorv::format_checker;
namespace fs = std::filesystem;
using fc::Issue;
using fc::Issues;
using fc::Severity;

namespace {

struct Output {
    int rc = -1;
    std::string out;
};

Output run(const std::vector<std::string>& args) {
    std::ostringstream os;
    Output r;
    r.rc = fc::main(args, os);
    r.out = os.str();
    return r;
}

// Standard error of one call.
template <typename F>
std::string capture_cerr(F&& f) {
    std::ostringstream buf;
    std::streambuf* old = std::cerr.rdbuf(buf.rdbuf());
    try {
        f();
    } catch (...) {
        std::cerr.rdbuf(old);
        throw;
    }
    std::cerr.rdbuf(old);
    return buf.str();
}

std::vector<std::string> lines_of(const std::string& s) { return text::split(s, "\n"); }

std::string write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

std::string run_xml(const std::string& t, const std::string& font = "宋体", const std::string& sz = "24") {
    std::string rpr;
    if (!font.empty()) rpr += "<w:rFonts w:eastAsia=\"" + font + "\"/>";
    if (!sz.empty()) rpr += "<w:sz w:val=\"" + sz + "\"/>";
    return "<w:r>" + (rpr.empty() ? "" : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + t +
           "</w:t></w:r>";
}

std::string para(const std::string& t, const std::string& ppr = "", const std::string& font = "宋体",
                 const std::string& sz = "24") {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + run_xml(t, font, sz) + "</w:p>";
}

std::string heading(const std::string& t, const std::string& style = "Heading1") {
    return para(t, "<w:pStyle w:val=\"" + style + "\"/>", "黑体", "32");
}

std::string body(const std::string& t, const std::string& font = "宋体") {
    return para(t, "<w:ind w:firstLineChars=\"200\"/>", font);
}

const std::string SECT =
    "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\" w:header=\"851\" "
    "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

// A short thesis that no generic check objects to: consecutive chapters in Heading styles,
// two fonts, two sizes, indented body text, symmetric margins, full-width punctuation, one
// image and a numbered reference list with years.
std::string clean_body() {
    return heading("第1章 绪论") + body("本文研究学位论文格式的自动检查。") + body("检查覆盖标题、正文与参考文献。") +
           body("全文分为两章。") + heading("第2章 方法") + body("方法部分说明检查的顺序与规则。") + para("参考文献", "", "黑体", "32") +
           para("[1] 张三. 论文格式研究[J]. 学报, 2020, 1(2): 3-4.", "", "宋体", "24") + SECT;
}

// A thesis with findings of every kind against PROFILE: a missing chapter (高), a custom
// heading style and a left margin off the requirement (中), a table with vertical lines (中,
// manual), a body paragraph in the wrong font and a table without caption (低), and a
// half-width comma whose quoted example names the appendix (manual although punctuation is
// corrected automatically).
std::string findings_body() {
    const std::string table =
        "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:bottom w:val=\"single\"/>"
        "<w:insideV w:val=\"single\"/></w:tblBorders></w:tblPr><w:tr><w:tc>" +
        para("数据", "", "宋体", "21") + "</w:tc></w:tr></w:tbl>";
    return heading("第1章 绪论", "MyTitle1") + body("本文研究学位论文格式的自动检查。") +
           body("正文使用了不同的字体。", "黑体") + body("完整推导见附录,此处从略。") + table +
           heading("第3章 结论") + body("结论部分总结全文。") + para("参考文献", "", "黑体", "32") +
           para("[1] 张三. 论文格式研究[J]. 学报, 2020.", "", "宋体", "24") + SECT;
}

const std::string PROFILE =
    R"({"source": "测试模板.docx", "comment_count": 3,)"
    R"( "headingStyles": {"1": {"styleId": "Heading1", "name": "heading 1", "font": "黑体", "size": "32", "outline_level": 0}, "2": "Heading2"},)"
    R"( "levels": {"1": {"zh_font": "黑体", "sz": 32}, "body": {"zh_font": "宋体", "sz": 24}},)"
    R"( "spec": {"page": {"left_cm": 2.5, "right_cm": 3.17}, "cats": {}}})";

const fixture::Entries IMAGE = {{"word/media/image1.png", "not really a png"}, {"word/media/", ""}};

// A thesis in a fresh folder under a fixed file name (the report title shows the name).
std::string thesis(const std::string& tag, const std::string& body_xml, const fixture::Entries& extra = {},
                   const std::string& name = "thesis.docx") {
    std::string dir = corpus::temp_dir(tag);
    return fixture::make_docx(dir + "/" + name, fixture::minimal_package(body_xml, extra));
}

std::string golden_path(const std::string& name) { return std::string(QORV_SOURCE_DIR) + "/tests/golden/" + name; }

// Compares with the frozen report; QORV_UPDATE_GOLDEN=1 writes it instead (review by hand).
void expect_golden(const std::string& name, const std::string& actual) {
    if (std::getenv("QORV_UPDATE_GOLDEN")) {
        fs::create_directories(fs::path(golden_path(name)).parent_path());
        write_file(golden_path(name), actual);
        return;
    }
    EXPECT_EQ(actual, fileio::read_all(golden_path(name))) << "golden " << name;
}

// The JSON report with the (temporary) thesis path replaced by a placeholder.
std::string json_placeholder(std::string out, const std::string& path) {
    std::string quoted = js::dump(Json(path), 2);
    std::size_t at = out.find(quoted);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) out.replace(at, quoted.size(), "\"@THESIS@\"");
    return out;
}

fc::CheckResult result_with(Issues all, Issues structural = {}) {
    fc::CheckResult r;
    r.all_issues = std::move(all);
    r.struct_issues = std::move(structural);
    r.st.para_count = 3;
    return r;
}

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return std::string::npos;
}

const std::string SEC1 = "### （一）本工具可自动修正（一键修正会处理；仅做检查时尚未改动，请先执行一键修正）";
const std::string SEC2 = "### （二）需手动处理（本工具暂不自动修正，建议对照模板）";
const std::string SEC3 = "## 三、结构页检查（只读诊断，不自动修改）";
const std::string NONE1 = "✅ 无（相关维度已符合模板要求）。";
const std::string NONE2 = "✅ 无。";
const std::string DONE = "> ✨ 格式已达标，无需修正。";
const std::string MANUAL_NOTE =
    "> 💡 （二）\"需手动处理\"项为表格三线化、结构页（封面/声明/目录/附录）等本工具暂不自动修正的类别，可对照学校模板手动调整。";
const std::string AUTO_NOTE =
    "> ℹ️ （一）\"可自动修正\"项（标题样式、正文格式、题注、半角标点、页边距、参考文献重排）已在一键修正中处理；若仍列出，说明本次未覆盖，可再次修正或反馈。";
const std::string FOOTER = "> 报告由 稿匠 · 格式校验脚本生成（仅诊断不修改文档）。";

}  // namespace

// ---- Split and order ----------------------------------------------------------------

TEST(CheckerSplit, KeywordsAnywhereInTheMessageMakeAnItemManual) {
    using fc::Mender;
    struct Case {
        std::string msg;
        Mender mender;
        bool manual;
    } cases[] = {
        // A keyword leaves the item to the student whatever stage its check names.
        {"共 2 个表格含左右边线或竖线（非标准三线表特征）", Mender::correction, true},
        {"表格线过粗", Mender::correction, true},
        {"封面区域可能缺少：作者", Mender::correction, true},
        {"中文正文检测到 1 处半角标点。示例：详见附录,此处", Mender::correction, true},  // quoted thesis text counts
        {"示例：本人声明,", Mender::reformatter, true},
        {"未检测到「原创性声明」", Mender::correction, true},
        {"结构页缺失", Mender::correction, true},
        {"页边距左边应为 2.5cm", Mender::correction, false},
        {"目录无法生成", Mender::correction, false},  // 目录 is no keyword
        {"参考文献条目已重排", Mender::reformatter, false},
        {"", Mender::correction, false},
        // A finding no stage mends is the student's, whatever its words.
        {"检测到 3 个表格，但仅 0 处题注", Mender::student, true},
        {"编号疑似跳号：2 下从 2.1 到 2.4", Mender::student, true},
        {"", Mender::student, true},
    };
    Issues in;
    for (const auto& c : cases) in.push_back({Severity::info, c.msg, c.mender});
    fc::SplitIssues s = fc::detail::split_issues(in);
    Issues want_auto, want_manual;
    for (const auto& c : cases) (c.manual ? want_manual : want_auto).push_back({Severity::info, c.msg, c.mender});
    EXPECT_EQ(s.auto_fixable, want_auto);
    EXPECT_EQ(s.manual, want_manual);
    // Order and severities of the input survive.
    const Mender fix = Mender::correction;
    fc::SplitIssues t = fc::detail::split_issues(
        {{Severity::low, "附录 a", fix}, {Severity::high, "b", fix}, {Severity::mid, "封面 c", fix}, {Severity::info, "d", fix}});
    EXPECT_EQ(t.manual, (Issues{{Severity::low, "附录 a", fix}, {Severity::mid, "封面 c", fix}}));
    EXPECT_EQ(t.auto_fixable, (Issues{{Severity::high, "b", fix}, {Severity::info, "d", fix}}));
    EXPECT_TRUE(fc::detail::split_issues({}).manual.empty());
}

TEST(CheckerIcons, EachSeverityHasItsIcon) {
    EXPECT_EQ(fc::sev_icon(Severity::high), "🔴");
    EXPECT_EQ(fc::sev_icon(Severity::mid), "🟡");
    EXPECT_EQ(fc::sev_icon(Severity::low), "🟢");
    EXPECT_EQ(fc::sev_icon(Severity::info), "\u2139\uFE0F");
    // The texts the reports show for them.
    EXPECT_EQ(fc::severity_text(Severity::high), "高");
    EXPECT_EQ(fc::severity_text(Severity::mid), "中");
    EXPECT_EQ(fc::severity_text(Severity::low), "低");
    EXPECT_EQ(fc::severity_text(Severity::info), "info");
}

TEST(CheckerDriver, SortsBySeverityKeepingTheOrderOfTheChecks) {
    std::string p = thesis("drv_sort", findings_body(), IMAGE);
    fc::CheckResult r = fc::detail::diagnose(p, js::parse(PROFILE));
    std::vector<Severity> sevs;
    for (const auto& it : r.all_issues) sevs.push_back(it.severity);
    ASSERT_FALSE(r.all_issues.empty());
    EXPECT_TRUE(std::is_sorted(r.all_issues.begin(), r.all_issues.end(),
                               [](const Issue& a, const Issue& b) { return a.severity < b.severity; }));
    EXPECT_EQ(r.all_issues.front().severity, Severity::high);
    // Within 中: the generic three-line and punctuation issues before the template's margin.
    std::vector<std::string> mid;
    for (const auto& it : r.all_issues)
        if (it.severity == Severity::mid) mid.push_back(it.message);
    ASSERT_GE(mid.size(), 3u);
    EXPECT_TRUE(text::contains(mid[0], "三线"));
    EXPECT_TRUE(text::contains(mid[1], "半角"));
    EXPECT_TRUE(text::starts_with(mid[2], "页边距左边应为"));
    // Structural-page items never enter the issues.
    EXPECT_FALSE(r.struct_issues.empty());
    for (const auto& it : r.struct_issues)
        EXPECT_EQ(std::count(r.all_issues.begin(), r.all_issues.end(), it), 0);
}

TEST(CheckerDriver, EmptyProfilesMeanGenericChecksAndAProfileReplacesThem) {
    // Three fonts, five sizes, no indents, unbalanced margins, a custom heading style: every
    // generic uniformity check fires without a profile.
    std::string b = para("第1章 绪论", "<w:pStyle w:val=\"My1\"/>", "黑体", "32");
    for (int i = 0; i < 6; ++i)
        b += para("没有缩进的正文段落。", "", i % 3 == 0 ? "宋体" : i % 3 == 1 ? "楷体" : "仿宋", std::to_string(20 + 2 * i));
    b += "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"2880\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    std::string p = thesis("drv_modes", b);
    fc::CheckResult none = fc::detail::diagnose(p, Json());
    EXPECT_GE(none.all_issues.size(), 5u);
    for (const char* empty : {"{}", "[]", "\"\"", "0", "false", "null"}) {
        fc::CheckResult r = fc::detail::diagnose(p, js::parse(empty));
        EXPECT_EQ(r.all_issues, none.all_issues) << empty;
        EXPECT_EQ(r.struct_issues, none.struct_issues) << empty;
    }
    // A profile that asks for nothing still switches the generic style checks off: what it
    // leaves open, each paragraph is held to by the general rules, as the correction formats it.
    fc::CheckResult templ = fc::detail::diagnose(p, js::parse(R"({"source": "x"})"));
    std::size_t by_paragraph = 0;
    for (const auto& it : templ.all_issues) {
        for (const char* generic : {"自定义样式", "字体疑似", "字号种类", "不对称"})
            EXPECT_FALSE(text::contains(it.message, generic)) << it.message;
        if (text::contains(it.message, "首行缩进")) {
            EXPECT_TRUE(text::starts_with(it.message, "正文「") && text::contains(it.message, "通用规则")) << it.message;
            ++by_paragraph;
        }
    }
    EXPECT_EQ(by_paragraph, 6u);
    // A non-empty profile that is no object makes the template pass fail.
    EXPECT_THROW(fc::detail::diagnose(p, js::parse("[1]")), Error);
}

TEST(CheckerDriver, FailuresReachTheCallerButManualItemsTurnThemIntoAnEmptyListWithANotice) {
    std::string dir = corpus::temp_dir("drv_fail");
    std::string not_docx = write_file(dir + "/notes.docx", "plain text");
    EXPECT_THROW(fc::detail::diagnose(not_docx, Json()), Error);
    EXPECT_THROW(fc::detail::diagnose(dir + "/missing.docx", Json()), Error);
    for (const std::string& p : {not_docx, dir + "/missing.docx"}) {
        Issues got{{Severity::info, "y"}};
        std::string err = capture_cerr([&] { got = fc::collect_manual_items(p); });
        EXPECT_TRUE(got.empty());
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(text::contains(err, p)) << err;
    }
    // A profile that breaks the template pass: the same, while the diagnosis raises.
    std::string good = thesis("drv_fail_prof", findings_body());
    Json bad = js::parse(R"({"spec": {"page": {"left_cm": 2.5}}})");
    std::string doc_bad_margin = thesis(
        "drv_fail_margin", heading("第1章 绪论") + "<w:sectPr><w:pgMar w:left=\"1440.5\"/></w:sectPr>");
    EXPECT_THROW(fc::detail::diagnose(doc_bad_margin, bad), Error);
    std::string err = capture_cerr([&] { EXPECT_TRUE(fc::collect_manual_items(doc_bad_margin, bad).empty()); });
    EXPECT_FALSE(err.empty());
    // On a good document: the manual list of the split, no structural-page items, no notice.
    Issues manual;
    err = capture_cerr([&] { manual = fc::collect_manual_items(good, js::parse(PROFILE)); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(manual, fc::detail::split_issues(fc::detail::diagnose(good, js::parse(PROFILE)).all_issues).manual);
    // The missing chapter and the missing caption are the student's: no stage writes them.
    ASSERT_EQ(manual.size(), 4u);
    EXPECT_TRUE(text::contains(manual[0].message, "缺少第2章"));
    EXPECT_TRUE(text::contains(manual[1].message, "三线"));
    EXPECT_TRUE(text::contains(manual[2].message, "附录"));
    EXPECT_TRUE(text::contains(manual[3].message, "题注"));
}

// ---- Command line --------------------------------------------------------------------

TEST(CheckerMain, UsageWithTooFewArgumentsOrAskedFor) {
    Output r = run({"format-checker"});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.out, fc::USAGE);
    // Asked for, the same text: it says that -o writes only the Markdown report. `--help` was
    // taken for a thesis, and the student read «文件不存在».
    const Output help = run({"format-checker", "--help"});
    EXPECT_EQ(help.rc, 1);
    EXPECT_EQ(help.out, fc::USAGE);
    EXPECT_TRUE(text::contains(help.out, "-o report.md  # 报告写文件（仅 Markdown 报告；与 --json 同用时只打印 JSON，不写文件）"));
    EXPECT_TRUE(text::starts_with(r.out, "\n文档格式自动校验脚本（纯标准库，零第三方依赖，复用 docxutils 单一真源）\n\n用法：\n"
                                         "  format-checker 论文.docx\n"));
    EXPECT_TRUE(text::ends_with(r.out, "\n 10. 图/表题编号与表格数匹配\n\n"));
    EXPECT_EQ(lines_of(r.out).size(), 28u);  // 27 lines, each ended
    EXPECT_EQ(run({}).rc, 1);
}

TEST(CheckerMain, FlagsAndTheirValues) {
    std::string p = thesis("main_flags", clean_body());
    std::string dir = fs::path(p).parent_path().string();
    // --json anywhere; -o is ignored with it and no file appears.
    Output j = run({"format-checker", p, "-o", dir + "/r.md", "--json"});
    EXPECT_EQ(j.rc, 0);
    EXPECT_TRUE(text::starts_with(j.out, "{\n  \"file\": "));
    EXPECT_FALSE(fs::exists(dir + "/r.md"));
    // A flag or value missing its value fails before anything is printed.
    std::ostringstream os;
    EXPECT_THROW(fc::main({"format-checker", p, "-o"}, os), ValueError);
    EXPECT_THROW(fc::main({"format-checker", p, "--json", "--profile"}, os), ValueError);
    EXPECT_EQ(os.str(), "");
    // Element 1 is always the thesis, even when it is a flag.
    EXPECT_THROW(fc::main({"format-checker", "--json", p}, os), Error);
    EXPECT_EQ(os.str(), "");
    // Only the first -o counts; an empty -o prints.
    Output twice = run({"format-checker", p, "-o", dir + "/a.md", "-o", dir + "/b.md"});
    EXPECT_EQ(twice.out, "已写入 " + dir + "/a.md\n");
    EXPECT_TRUE(fs::exists(dir + "/a.md"));
    EXPECT_FALSE(fs::exists(dir + "/b.md"));
    Output empty_o = run({"format-checker", p, "-o", ""});
    EXPECT_TRUE(text::starts_with(empty_o.out, "# 论文格式校验报告：thesis.docx\n"));
}

TEST(CheckerMain, ProfileFiles) {
    std::string p = thesis("main_prof", clean_body());
    std::string dir = fs::path(p).parent_path().string();
    auto json_with = [&](const std::string& profile_text) {
        std::string pf = write_file(dir + "/profile.json", profile_text);
        return js::parse(run({"format-checker", p, "--json", "--profile", pf}).out);
    };
    Json base = js::parse(run({"format-checker", p, "--json"}).out);
    EXPECT_EQ(base["template_driven"], false);

    Json null_profile = json_with("null");
    EXPECT_EQ(null_profile, base);

    {
        Json r = json_with("{}");
        EXPECT_EQ(r["template_driven"], true);
        EXPECT_FALSE(r.contains("spec_comment_count"));
        EXPECT_FALSE(r.contains("spec_headings"));
        EXPECT_EQ(r["issues"], base["issues"]);
    }
    // A profile that is no object is of the wrong kind, empty or not, as for every stage.
    for (const char* wrong : {"[]", "0", "\"\"", "[1]", "true"}) {
        std::string pf = write_file(dir + "/profile.json", wrong);
        std::ostringstream os;
        EXPECT_THROW(fc::main({"format-checker", p, "--json", "--profile", pf}, os), ValueError) << wrong;
        EXPECT_EQ(os.str(), "") << wrong;
    }

    Json bare = json_with(R"({"source": "模板.docx"})");
    EXPECT_EQ(bare["spec_comment_count"], nullptr);
    Json null_levels = js::parse(R"({"1": {"font": null, "size": null, "outline": null},
        "2": {"font": null, "size": null, "outline": null}, "3": {"font": null, "size": null, "outline": null}})");
    EXPECT_EQ(js::dump(bare["spec_headings"]), js::dump(null_levels));

    // Values stay in the JSON form they were read in; a plain-text level has none of them.
    Json typed = json_with(
        R"({"comment_count": 2.0, "headingStyles": {"1": {"font": "黑体", "size": "小二", "outline_level": 0}, "2": "Heading2", "3": {"size": "30.5"}}})");
    EXPECT_EQ(js::dump(typed["spec_comment_count"]), "2.0");
    EXPECT_EQ(js::dump(typed["spec_headings"], -1),
              R"({"1": {"font": "黑体", "size": "小二", "outline": 0}, "2": {"font": null, "size": null, "outline": null}, "3": {"font": null, "size": "30.5", "outline": null}})");

    // headingStyles of the wrong kind, or a level entry that is no object, fail the report.
    for (const char* bad : {R"({"headingStyles": [1]})", R"({"headingStyles": {"1": null}})",
                            R"({"headingStyles": {"2": 3}})"}) {
        std::string pf = write_file(dir + "/profile.json", bad);
        std::ostringstream os;
        EXPECT_THROW(fc::main({"format-checker", p, "--json", "--profile", pf}, os), Error) << bad;
        EXPECT_EQ(os.str(), "") << bad;
    }
    // Unreadable profile files fail before the diagnosis, printing nothing.
    struct Bad {
        std::string name, data;
    } bads[] = {{"latin1.json", "{\"source\": \"\xE9\"}"}, {"broken.json", "{\"a\": "}};
    for (const auto& b : bads) {
        std::string pf = write_file(dir + "/" + b.name, b.data);
        std::ostringstream os;
        EXPECT_THROW(fc::main({"format-checker", p, "--profile", pf}, os), Error) << b.name;
        EXPECT_EQ(os.str(), "");
    }
    std::ostringstream os;
    EXPECT_THROW(fc::main({"format-checker", p, "--profile", dir + "/none.json"}, os), FileError);
}

TEST(CheckerMain, JsonMembersInOrder) {
    std::string p = thesis("main_json", findings_body(), IMAGE);
    std::string pf = write_file(fs::path(p).parent_path().string() + "/p.json", PROFILE);
    auto keys = [](const Json& j) {
        std::vector<std::string> k;
        for (const auto& [key, v] : j.items()) k.push_back(key);
        return k;
    };
    const std::vector<std::string> base = {"file",           "table_count",    "image_count", "para_count",
                                           "margins",        "heading_builtin", "heading_custom", "font_count",
                                           "sz_count",       "template_driven", "issues",      "issue_count",
                                           "severity_counts", "structural_pages"};
    Json plain = js::parse(run({"format-checker", p, "--json"}).out);
    EXPECT_EQ(keys(plain), base);
    Json prof = js::parse(run({"format-checker", p, "--json", "--profile", pf}).out);
    std::vector<std::string> full = base;
    full.push_back("spec_comment_count");
    full.push_back("spec_headings");
    EXPECT_EQ(keys(prof), full);
    EXPECT_EQ(prof["file"], p);
    EXPECT_EQ(prof["image_count"], 1);  // the folder entry does not count
    EXPECT_EQ(keys(prof["margins"]), (std::vector<std::string>{"top", "bottom", "left", "right", "header", "footer", "gutter"}));
    EXPECT_EQ(keys(prof["severity_counts"]), (std::vector<std::string>{"高", "中", "低"}));
    EXPECT_EQ(prof["issue_count"], prof["issues"].size());
    for (const auto& it : prof["issues"]) EXPECT_EQ(keys(it), (std::vector<std::string>{"severity", "msg"}));
    EXPECT_EQ(keys(prof["font_count"]), (std::vector<std::string>{"黑体", "宋体"}));  // first seen first
}

// ---- Markdown layout -----------------------------------------------------------------

TEST(CheckerMarkdown, MarginsInCentimetres) {
    struct Case {
        Json in;
        std::string out;
    } cases[] = {
        {"1440", "2.54cm"}, {"1800", "3.17cm"}, {"1134", "2.0cm"}, {"851", "1.5cm"},  {"0", "0.0cm"},
        {"-1440", "-2.54cm"}, {" 1440 ", "2.54cm"}, {"1440.5", "1440.5"}, {"", ""}, {"2cm", "2cm"},
    };
    for (const auto& c : cases) EXPECT_EQ(fc::cm(c.in), c.out) << c.in;
}

TEST(CheckerMarkdown, ClosingNotesAndEmptySections) {
    struct Case {
        const char* name;
        Issues issues;
        std::vector<std::string> tail;  // the lines after the footer
        bool none1, none2;
    } cases[] = {
        {"none", {}, {DONE}, true, true},
        {"manual only", {{Severity::mid, "表 1 非三线表"}}, {MANUAL_NOTE}, true, false},
        {"auto only", {{Severity::low, "标题样式不符", fc::Mender::correction}}, {AUTO_NOTE}, false, true},
        {"both", {{Severity::mid, "表 1 非三线表"}, {Severity::low, "标题样式不符", fc::Mender::correction}},
         {MANUAL_NOTE, AUTO_NOTE}, false, false},
        {"no stage mends it", {{Severity::low, "题注不足"}}, {MANUAL_NOTE}, true, false},
    };
    for (const auto& c : cases) {
        auto L = lines_of(fc::render_markdown_report("d/t.docx", Json(), result_with(c.issues, {{Severity::info, "封面齐全"}})));
        std::size_t f = index_of(L, FOOTER);
        ASSERT_NE(f, std::string::npos) << c.name;
        EXPECT_EQ(L[f - 1], "---") << c.name;
        EXPECT_EQ(std::vector<std::string>(L.begin() + static_cast<long>(f) + 1, L.end()), c.tail) << c.name;
        EXPECT_EQ(L[index_of(L, SEC1) + 2] == NONE1, c.none1) << c.name;
        EXPECT_EQ(L[index_of(L, SEC2) + 2] == NONE2, c.none2) << c.name;
    }
}

TEST(CheckerMarkdown, CountsAndSeverityLine) {
    fc::CheckResult none = result_with({});
    auto L = lines_of(fc::render_markdown_report("t.docx", Json(), none));
    EXPECT_EQ(L[6], "- 正文段落：**3** ｜ 可选表格：**0** ｜ 图片：**0** ｜ 检出问题：**0**");
    EXPECT_EQ(L[7], "");
    EXPECT_EQ(L[8], "## 一、问题清单（按严重度）");

    auto I = lines_of(fc::render_markdown_report("t.docx", Json(), result_with({{Severity::info, "a"}, {Severity::info, "b"}})));
    EXPECT_EQ(I[6], "- 正文段落：**3** ｜ 可选表格：**0** ｜ 图片：**0** ｜ 检出问题：**2**");
    EXPECT_EQ(I[7], "- 严重程度分布：🔴高危 **0** · 🟡中危 **0** · 🟢低危 **0**");
    EXPECT_EQ(I[8], "");
    // Item lines: icon, bold severity, message unchanged (Markdown characters included).
    EXPECT_NE(index_of(I, "- \u2139\uFE0F **[info]** a"), std::string::npos);
    auto M = lines_of(fc::render_markdown_report(
        "t.docx", Json(), result_with({{Severity::high, "x"}, {Severity::mid, "**`y`**"}, {Severity::mid, "z"}, {Severity::info, "w"}})));
    EXPECT_EQ(M[7], "- 严重程度分布：🔴高危 **1** · 🟡中危 **2** · 🟢低危 **0**");
    EXPECT_NE(index_of(M, "- 🟡 **[中]** **`y`**"), std::string::npos);
    EXPECT_NE(index_of(M, "- \u2139\uFE0F **[info]** w"), std::string::npos);
}

TEST(CheckerMarkdown, TitleAndModeBlock) {
    fc::CheckResult r = result_with({});
    EXPECT_EQ(lines_of(fc::render_markdown_report("/a/b/论文.docx", Json(), r))[0], "# 论文格式校验报告：论文.docx");
    EXPECT_EQ(lines_of(fc::render_markdown_report("/a/b/", Json(), r))[0], "# 论文格式校验报告：");

    const std::vector<std::string> generic = {
        "> ⚠️ 本报告为【通用规范体检】——未提供学校/单位格式模板，仅按学术通用红线检查。",
        "> 学校特有的**精确数值**（如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）",
        "> 需【上传模板】做\"模板驱动诊断\"才能逐项核对，否则可能漏报。建议补传模板复检。",
    };
    for (const char* empty : {"null", "{}", "[]"}) {
        auto L = lines_of(fc::render_markdown_report("t.docx", js::parse(empty), r));
        EXPECT_EQ(std::vector<std::string>(L.begin() + 2, L.begin() + 5), generic) << empty;
        EXPECT_EQ(L[5], "");
    }

    // The banner claims the comments only where they gave a rule; a level the profile gives
    // no rule is named, and never said to conform.
    const std::string by_comments = "> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板**批注**中的权威规范逐项核对";
    const std::string by_template = "> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板中的说明文字、示例与样式逐项核对";
    const std::string all_general = "> 模板未给出要求的部分：一级标题（按通用规则核对）、二级标题（按通用规则核对）、"
                                    "三级标题（按通用规则核对）、正文（按通用规则核对），未按模板要求核对。";
    const std::string except = "未列出的维度表示已符合模板要求（上述未给出要求的部分除外）。";
    const char* RULED = R"("headingStyles": {"1": {"styleId": "H1"}, "2": {"styleId": "H2"}, "3": {"styleId": "H3"}},
                           "levels": {"1": {"sz": 32}, "2": {"sz": 30}, "3": {"sz": 28}, "body": {"sz": 24}})";
    struct Case {
        std::string profile;
        std::vector<std::string> banner;
    } cases[] = {
        {R"({"levels": {}})",
         {by_template, "> （模板 `` 无批注；各项要求来源见上方摘要）。", all_general, "> 以下\"与模板不符\"项即为需整改点；" + except}},
        {R"({"source": null, "comment_count": null})",
         {by_template, "> （模板 `None` 无批注；各项要求来源见上方摘要）。", all_general,
          "> 以下\"与模板不符\"项即为需整改点；" + except}},
        // Comments counted that state no rule.
        {R"({"source": "甲.docx", "comment_count": 12})",
         {by_template, "> （模板 `甲.docx` 含批注 12 条，批注未写明格式要求；各项要求来源见上方摘要）。", all_general,
          "> 以下\"与模板不符\"项即为需整改点；" + except}},
        {std::string(R"({"source": "乙.docx", "comment_count": 3, "sources": {"1": "text", "2": "sample", "3": "style", "body": "text"},)") +
             RULED + "}",
         {by_template, "> （模板 `乙.docx` 含批注 3 条，批注未写明格式要求；各项要求来源见上方摘要）。",
          "> 以下\"与模板不符\"项即为需整改点；未列出的维度表示已符合模板要求。"}},
        // Comments that state rules: by the record of sources, or in an older profile by the
        // rules kept apart for them.
        {std::string(R"({"source": "丙.docx", "comment_count": 3, "sources": {"1": "comments", "2": "style", "3": "style", "body": "text"},)") +
             RULED + "}",
         {by_comments, "> （模板 `丙.docx` 共提取批注 3 条；用户要求以批注写明为准）。",
          "> 以下\"与批注不符\"项即为需整改点；未列出的维度表示已符合模板要求。"}},
        {std::string(R"({"source": "丁.docx", "comment_count": 3, "spec": {"cats": {"h1": {"sz": 32}}},)") + RULED + "}",
         {by_comments, "> （模板 `丁.docx` 共提取批注 3 条；用户要求以批注写明为准）。",
          "> 以下\"与批注不符\"项即为需整改点；未列出的维度表示已符合模板要求。"}},
        {std::string(R"({"source": "戊.docx", "comment_count": 3, "spec": {"cats": {"h1": {"sz": 32}}},
                        "headingStyles": {"1": {"styleId": "H1"}}, "levels": {"1": {"sz": 32}, "body": {"sz": 24}}})"),
         {by_comments, "> （模板 `戊.docx` 共提取批注 3 条；用户要求以批注写明为准）。",
          "> 模板未给出要求的部分：二级标题（未核对）、三级标题（未核对），未按模板要求核对。",
          "> 以下\"与批注不符\"项即为需整改点；" + except}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Json profile = js::parse(c.profile);
        std::string block = text::rstrip(format_profile::profile_summary_block(&profile));
        auto L = lines_of(fc::render_markdown_report("t.docx", profile, r));
        auto B = lines_of(block);
        ASSERT_GT(L.size(), B.size() + 6);
        EXPECT_EQ(std::vector<std::string>(L.begin() + 2, L.begin() + 2 + static_cast<long>(B.size())), B);
        std::size_t k = 2 + B.size();
        EXPECT_EQ(L[k], "");
        EXPECT_EQ(std::vector<std::string>(L.begin() + k + 1, L.begin() + k + 1 + static_cast<long>(c.banner.size())), c.banner);
        EXPECT_EQ(L[k + 1 + c.banner.size()], "");
    }
    // A profile built from the manual form names the form, no template and no comments.
    {
        Json manual = js::parse(R"({"source": "手动填写格式", "manual": true, "comment_count": 0, "levels": {}})");
        const std::string text = fc::render_markdown_report("t.docx", manual, r);
        EXPECT_EQ(text.find("批注"), std::string::npos) << text;
        EXPECT_EQ(text.find("依据您上传的学校模板"), std::string::npos) << text;
        EXPECT_NE(text.find("> ✅ 本报告为【手动格式诊断】——依据您在「手动填写格式要求」中填写的各项要求逐项核对"),
                  std::string::npos)
            << text;
    }
    // A summary block that cannot be made is left out with its empty line.
    // (Only a value that cannot be written breaks it: text that is no UTF-8, which no profile
    // file can hold, so the record is built by hand.)
    Json broken = js::parse(R"({"source": "甲", "headingStyles": {"1": {}}})");
    broken["headingStyles"]["1"]["styleId"] = Json::array({std::string("\xff")});
    bool fails = false;
    try {
        format_profile::profile_summary_block(&broken);
    } catch (const std::exception&) {
        fails = true;
    }
    ASSERT_TRUE(fails) << "the fixture profile must break the summary block";
    auto L = lines_of(fc::render_markdown_report("t.docx", broken, r));
    EXPECT_EQ(L[1], "");
    EXPECT_EQ(L[2], by_template);
    EXPECT_EQ(L[3], "> （模板 `甲` 无批注；各项要求来源见上方摘要）。");
}

TEST(CheckerMarkdown, FormattingStatistics) {
    fc::CheckResult r = result_with({});
    auto section = [&](const fc::CheckResult& res) {
        auto L = lines_of(fc::render_markdown_report("t.docx", Json(), res));
        std::size_t a = index_of(L, "## 二、当前格式画像（统计，供参考/复检）");
        std::size_t b = index_of(L, SEC3);
        return std::vector<std::string>(L.begin() + static_cast<long>(a) + 2, L.begin() + static_cast<long>(b) - 1);
    };
    // Nothing counted: replacement lines for fonts and margins, no size or indent line.
    EXPECT_EQ(section(r), (std::vector<std::string>{"- 中文字体：未提取到显式设置（可能继承自样式默认值）。", "- 页边距：未提取到。",
                                                    "- 标题样式：内置 Heading **0** 处 / 自定义样式 **0** 处（影响一键出目录）"}));
    for (int i = 0; i < 10; ++i) r.st.font_c.add("F" + std::to_string(i), i % 3 == 0 ? 5 : 1);
    for (auto [k, n] : std::vector<std::pair<std::string, int>>{{"21", 2}, {"24", 9}, {"+25", 1}, {"２８", 1}})
        r.st.sz_c.add(k, n);
    r.st.firstline_c.add("None", 4);
    r.st.firstline_c.add("200", 7);
    r.st.firstline_c.add("420", 1);
    r.st.margins = js::parse(R"({"top": "1440", "left": "1800", "gutter": "0", "footer": "99.5"})");
    r.st.heading_builtin = 4;
    r.st.heading_custom = 1;
    EXPECT_EQ(section(r), (std::vector<std::string>{
                              "- 中文字体分布：`F0`×5、`F3`×5、`F6`×5、`F9`×5、`F1`×1、`F2`×1、`F4`×1、`F5`×1",
                              "- 字号分布：12pt(sz=24)×9、10.5pt(sz=21)×2、12.5pt(sz=+25)×1、14pt(sz=２８)×1",
                              "- 首行缩进：firstLineChars=200×7、firstLineChars=None×4、firstLineChars=420×1",
                              "- 页边距：top=2.54cm ｜ left=3.17cm ｜ gutter=0.0cm ｜ footer=99.5",
                              "- 标题样式：内置 Heading **4** 处 / 自定义样式 **1** 处（影响一键出目录）"}));
    // A size that is no whole number of half-points is shown under its own text, as the JSON
    // statistics count it, and never stops the report.
    r.st.sz_c.add("10.5pt", 3);
    EXPECT_EQ(section(r)[1], "- 字号分布：12pt(sz=24)×9、sz=10.5pt×3、10.5pt(sz=21)×2、12.5pt(sz=+25)×1、14pt(sz=２８)×1");
}

TEST(CheckerMarkdown, StructuralSection) {
    auto L = lines_of(fc::render_markdown_report("t.docx", Json(), result_with({})));
    std::size_t s = index_of(L, SEC3);
    EXPECT_EQ(L[s + 1], "");
    EXPECT_EQ(L[s + 2], "");
    EXPECT_EQ(L[s + 3], "> 📌 结构页（封面/摘要/声明/目录）各校差异大，建议对照学校模板手动确认，技能暂不自动修正。");
    // Structural items are listed, never counted or split, and do not change the closing note.
    auto M = lines_of(fc::render_markdown_report("t.docx", Json(),
                                                 result_with({}, {{Severity::low, "未检测到「原创性声明」"}, {Severity::info, "封面齐全"}})));
    s = index_of(M, SEC3);
    EXPECT_EQ(M[s + 2], "- 🟢 **[低]** 未检测到「原创性声明」");
    EXPECT_EQ(M[s + 3], "- \u2139\uFE0F **[info]** 封面齐全");
    EXPECT_EQ(M.back(), DONE);
    EXPECT_EQ(M[index_of(M, SEC2) + 2], NONE2);
    EXPECT_TRUE(text::ends_with(M[6], "检出问题：**0**"));
}

// ---- Report files and the user's own files --------------------------------------------

TEST(CheckerOutput, ReportFileIsWrittenWholeAndInputsAreNeverReplaced) {
    std::string p = thesis("out_file", clean_body());
    std::string dir = fs::path(p).parent_path().string();
    std::string pf = write_file(dir + "/p.json", PROFILE);
    const std::string thesis_bytes = fileio::read_all(p);

    // The file holds the printed report without its final line break; stdout only confirms.
    Output printed = run({"format-checker", p});
    std::string out = dir + "/report.md";
    write_file(out, std::string(100000, 'x'));  // an older, longer report is replaced whole
    Output written = run({"format-checker", p, "-o", out});
    EXPECT_EQ(written.rc, 0);
    EXPECT_EQ(written.out, "已写入 " + out + "\n");
    EXPECT_EQ(fileio::read_all(out) + "\n", printed.out);

    // -o naming the thesis or the profile, under any spelling, is refused before any work.
    for (const std::string& target : {p, dir + "/./thesis.docx", pf}) {
        std::ostringstream os;
        EXPECT_THROW(fc::main({"format-checker", p, "--profile", pf, "-o", target}, os), WriteError) << target;
        EXPECT_EQ(os.str(), "");
    }
    fs::create_symlink(p, dir + "/link.docx");
    std::ostringstream os;
    EXPECT_THROW(fc::main({"format-checker", p, "-o", dir + "/link.docx"}, os), WriteError);
    EXPECT_EQ(fileio::read_all(p), thesis_bytes);
    EXPECT_EQ(fileio::read_all(pf), PROFILE);
    // With --json nothing is written, so the same -o is harmless.
    EXPECT_EQ(run({"format-checker", p, "--json", "-o", p}).rc, 0);
    EXPECT_EQ(fileio::read_all(p), thesis_bytes);

    // A report that cannot be written: an error, nothing printed, no stray file.
    std::ostringstream os2;
    EXPECT_THROW(fc::main({"format-checker", p, "-o", dir + "/no/such/dir/r.md"}, os2), WriteError);
    EXPECT_EQ(os2.str(), "");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() || e.is_symlink();
    EXPECT_EQ(files, 4u);  // thesis, profile, report, link
}

// ---- Golden reports ------------------------------------------------------------------

TEST(CheckerGolden, CleanThesisWithoutProfile) {
    std::string p = thesis("golden_clean", clean_body(), IMAGE, "论文_合格.docx");
    Output md = run({"format-checker", p});
    EXPECT_EQ(md.rc, 0);
    expect_golden("checker_clean.md", md.out);
    Output js = run({"format-checker", p, "--json"});
    expect_golden("checker_clean.json", json_placeholder(js.out, p));
}

TEST(CheckerGolden, ThesisWithAutomaticAndManualIssuesAgainstAProfile) {
    std::string p = thesis("golden_findings", findings_body(), IMAGE, "论文_待改.docx");
    std::string pf = write_file(fs::path(p).parent_path().string() + "/profile.json", PROFILE);
    Output md = run({"format-checker", p, "--profile", pf});
    EXPECT_EQ(md.rc, 0);
    expect_golden("checker_profile.md", md.out);
    Output js = run({"format-checker", p, "--json", "--profile", pf});
    expect_golden("checker_profile.json", json_placeholder(js.out, p));
}

// ---- Corpus --------------------------------------------------------------------------

TEST(CheckerCorpus, EveryDocumentWithAndWithoutEveryTemplateProfile) {
    const auto docs = corpus::docx_files();
    const auto templates = corpus::templates();
    if (docs.empty()) GTEST_SKIP() << "no corpus";
    std::string dir = corpus::temp_dir("corpus_profiles");
    std::vector<std::pair<std::string, std::string>> profiles;  // name, file
    for (const auto& t : templates) {
        std::string pf = dir + "/" + fs::path(t).stem().string() + ".json";
        write_file(pf, js::dump(format_profile::extract(t), 2));
        profiles.emplace_back(fs::path(t).stem().string(), pf);
    }
    auto severity_counts = [](const Json& rep) {
        std::string s;
        for (const char* sev : {"高", "中", "低", "info"}) {
            const Json* n = js::get(rep["severity_counts"], sev);
            s += std::string(s.empty() ? "" : " ") + sev + "=" + (n ? std::to_string(n->get<int>()) : "0");
        }
        return s;
    };
    const auto theses = corpus::theses();
    for (const auto& doc : docs) {
        std::vector<std::vector<std::string>> arg_sets = {{}};
        for (const auto& [name, pf] : profiles) arg_sets.push_back({"--profile", pf});
        for (const auto& extra : arg_sets) {
            std::vector<std::string> md_args = {"format-checker", doc};
            md_args.insert(md_args.end(), extra.begin(), extra.end());
            std::vector<std::string> js_args = md_args;
            js_args.push_back("--json");
            std::string label = fs::path(doc).filename().string() + (extra.empty() ? "" : " " + extra[1]);
            Output md, js;
            ASSERT_NO_THROW(md = run(md_args)) << label;
            ASSERT_NO_THROW(js = run(js_args)) << label;
            EXPECT_EQ(md.rc, 0) << label;
            EXPECT_EQ(js.rc, 0) << label;
            EXPECT_TRUE(text::starts_with(md.out, "# 论文格式校验报告：")) << label;
            Json rep;
            ASSERT_NO_THROW(rep = js::parse(js.out)) << label;
            EXPECT_EQ(rep["issue_count"], rep["issues"].size()) << label;
            EXPECT_EQ(rep.contains("spec_headings"), !extra.empty()) << label;
        }
    }
    // Issue counts for three theses, without a profile and with the commented templates'.
    std::vector<std::string> shown = {"", "buaa_grad_template_commented", "scu_software_undergrad_template_commented"};
    for (std::size_t i = 0; i < std::min<std::size_t>(3, theses.size()); ++i) {
        for (const auto& name : shown) {
            std::vector<std::string> args = {"format-checker", theses[i], "--json"};
            for (const auto& [n, pf] : profiles)
                if (n == name) args.insert(args.end(), {"--profile", pf});
            if (!name.empty() && args.size() == 3) continue;
            Json rep = js::parse(run(args).out);
            std::cout << "[counts] " << fs::path(theses[i]).filename().string() << " | "
                      << (name.empty() ? "(no profile)" : name) << " | " << severity_counts(rep)
                      << " | issues=" << rep["issue_count"] << " structural=" << rep["structural_pages"].size() << "\n";
        }
    }
    if (!theses.empty() && profiles.size() > 1) {
        std::cout << "[report] " << theses[0] << " --profile " << profiles[1].first << "\n"
                  << run({"format-checker", theses[0], "--profile", profiles[1].second}).out;
    }
}

// ---- A school's template against its own profile -----------------------------------------

// scu_cs sets its «1.1.1» lines in a style named «heading 1» at outline level 0 and its
// chapters in «heading 6»; its profile names those styles by the levels its words give them.
// Checked against that profile, the template's own headings are in order: none is held to the
// chapter rule, and the chapters and sections are held to what the template's own show.
TEST(CheckerCorpus, AHeadingStyleTheSchoolNamedForAnotherLevelIsReadAtThatLevel) {
    const std::string tpl = std::string(QORV_CORPUS_DIR) + "/templates/scu_cs_undergrad_reference_2022.docx";
    const Json profile = qorv::format_profile::extract(tpl);
    EXPECT_EQ(profile["headingStyles"]["3"]["name"], "heading 1");
    const auto r = fc::detail::diagnose(tpl, profile);
    std::vector<std::string> own;
    for (const Issue& i : r.all_issues)
        if (text::contains(i.message, "（模板）")) own.push_back(i.message);
    EXPECT_EQ(own, std::vector<std::string>{});
}
}  // namespace test_checker
