// format-check: the diagnosis items on small packages, the reference checks with their
// bounded numbering walk, the report layout and the command line; then every corpus thesis
// against profiles extracted from every corpus template.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_format_check {

using namespace qorv;
namespace fck = qorv::format_check;
using fck::DiagnosisItem;
using fck::DiagnosisItems;
using fck::Severity;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

std::string esc(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

// One paragraph: optional style, first run with optional East Asian font and size.
std::string para(const std::string& text, const std::string& style = "", const std::string& sz = "",
                 const std::string& font = "") {
    std::string x = "<w:p>";
    if (!style.empty()) x += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    x += "<w:r>";
    if (!sz.empty() || !font.empty()) {
        x += "<w:rPr>";
        if (!font.empty()) x += "<w:rFonts w:eastAsia=\"" + font + "\"/>";
        if (!sz.empty()) x += "<w:sz w:val=\"" + sz + "\"/>";
        x += "</w:rPr>";
    }
    return x + "<w:t xml:space=\"preserve\">" + esc(text) + "</w:t></w:r></w:p>";
}

std::string table(const std::string& borders) {
    return "<w:tbl><w:tblPr><w:tblBorders>" + borders +
           "</w:tblBorders></w:tblPr><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

std::string margins(const std::string& attrs) { return "<w:sectPr><w:pgMar " + attrs + "/></w:sectPr>"; }

std::string docx(const std::string& body) {
    return fixture::make_docx(corpus::temp_dir("fcheck"), fixture::minimal_package(body));
}

std::vector<docxutils::ParagraphRecord> texts(const Strings& ts) {
    std::vector<docxutils::ParagraphRecord> out;
    for (const auto& t : ts) {
        docxutils::ParagraphRecord r;
        r.text = t;
        out.push_back(r);
    }
    return out;
}

Strings msgs(const DiagnosisItems& items) {
    Strings out;
    for (const auto& i : items) out.push_back(i.msg);
    return out;
}

struct MainRun {
    int rc;
    std::string out;
};

MainRun run_main(const Strings& args) {
    std::ostringstream out;
    Strings argv = {"format-check"};
    argv.insert(argv.end(), args.begin(), args.end());
    const int rc = fck::main(argv, out);
    return {rc, out.str()};
}

std::string write_file(const std::string& dir, const std::string& name, const std::string& data) {
    const std::string p = (fs::path(dir) / name).string();
    fileio::write_atomic(p, data);
    return p;
}

std::map<std::string, int> by_severity(const DiagnosisItems& items) {
    std::map<std::string, int> out;
    for (const auto& i : items) out[std::string(format_checker::severity_text(i.sev))] += 1;
    return out;
}

}  // namespace

// ---- Findings ------------------------------------------------------------------------

TEST(FormatCheckItems, LevelNames) {
    EXPECT_EQ(fck::detail::lvl_name(1), "一级标题");
    EXPECT_EQ(fck::detail::lvl_name(2), "二级标题");
    EXPECT_EQ(fck::detail::lvl_name(3), "三级标题");
    EXPECT_EQ(fck::detail::lvl_name(4), "标题");
    EXPECT_EQ(fck::detail::lvl_name(0), "标题");
}

TEST(FormatCheckItems, HeadingsBodyMarginsTablesInStepOrder) {
    const std::string body =
        para("第一章 绪论") +                                    // unstyled, 0.95: no confidence shown
        para("1.1 研究背景", "Heading2", "28", "宋体") +          // styled mismatch, size and font
        para("一、研究背景") +                                    // a list item among 第N章 chapters: none
        para("1.2 研究内容", "Heading2", "30", "黑体") +          // matches
        para("1.3 研究方法", "1", "28") +                         // style id of digits only: unstyled
        para("2.1 方法", "标题 2", "28") +                        // 标题 + digit: styled, size only
        para("无编号的标题", "Heading1", "99") +                  // no level: nothing
        para("正文一", "", "21") + para("正文二", "Normal", "21") + para("正文三", "normal", "21") +
        para("正文四", "", "24") + para("正文五", "", "21") + para("正文六", "", "21") +
        table("<w:top w:val=\"single\"/>") + table("<w:insideV w:val=\"single\"/>") +
        margins("w:top=\"1800\" w:bottom=\"1440\" w:left=\"1800\"");
    const Json profile = {
        {"headings", {{"2", {{"size", "30"}, {"font", "黑体"}}}}},
        {"body", {{"size", "24"}}},
        {"page", {{"top", "1440"}, {"bottom", "1440"}, {"right", "1800"}}},
        {"tables", {{"threeLine", true}}},
    };
    const DiagnosisItems got = fck::check(docx(body), profile);
    const DiagnosisItems want = {
        {Severity::high, "标题层级", "疑似一级标题未套标题样式：「第一章 绪论」", "headings-fix 自动套 Heading1 样式，使 Word 可一键生成目录"},
        {Severity::mid, "标题样式", "二级标题「1.1 研究背景」与模板不符：字号 28≠模板 30；中文字体 宋体≠模板 黑体", "按模板标题样式修正字体/字号"},
        {Severity::high, "标题层级", "疑似二级标题未套标题样式：「1.3 研究方法」", "headings-fix 自动套 Heading2 样式，使 Word 可一键生成目录"},
        {Severity::mid, "标题样式", "二级标题「2.1 方法」与模板不符：字号 28≠模板 30", "按模板标题样式修正字体/字号"},
        // 正文五 and 正文六, set smaller just above the tables, are small print next to them:
        // the correction leaves them, and so they are no body text here either.
        {Severity::mid, "正文", "正文段落字号 21≠模板 24", "按模板正文样式批量修正"},
        {Severity::mid, "正文", "正文段落字号 21≠模板 24", "按模板正文样式批量修正"},
        {Severity::mid, "页边距", "页边距 top: 实际 1800 ≠ 模板 1440", "按模板页边距调整"},
        {Severity::mid, "表格", "表 2 含竖线/左右边线，非标准三线表", "按三线表规范（仅顶/底/栏目线，无竖线）重设边框"},
    };
    EXPECT_EQ(msgs(got), msgs(want));
    EXPECT_EQ(got, want);
    // Chapters numbered «一、» are chapters, their confidence said.
    EXPECT_EQ(msgs(fck::check(docx(para("一、绪论") + para("本章介绍研究背景。") + para("二、研究方法")), Json::object())),
              (Strings{"疑似一级标题未套标题样式：「一、绪论」（置信度 85%）", "疑似一级标题未套标题样式：「二、研究方法」（置信度 85%）"}));
}

TEST(FormatCheckItems, ProfileShapes) {
    const std::string path = docx(para("第一章 绪论") + para("1.1 背景", "Heading2", "28") + table("<w:left w:val=\"single\"/>"));
    // A manual-form profile has none of the style-level entries: only unstyled headings remain.
    EXPECT_EQ(fck::check(path, {{"manual", true}, {"levels", Json::object()}}).size(), 1u);
    // threeLine must be exactly true.
    for (const Json& v : {Json(false), Json(nullptr), Json(1), Json("true")})
        EXPECT_EQ(fck::check(path, {{"tables", {{"threeLine", v}}}}).size(), 1u) << v.dump();
    EXPECT_EQ(fck::check(path, {{"tables", {{"threeLine", true}}}}).size(), 2u);
    // A null or numeric-size body is allowed; headings/page/tables must be objects when present.
    EXPECT_EQ(fck::check(path, {{"body", nullptr}}).size(), 1u);
    // A number never equals the document's text.
    EXPECT_EQ(msgs(fck::check(path, {{"headings", {{"2", {{"size", 28}}}}}})),
              (Strings{"疑似一级标题未套标题样式：「第一章 绪论」", "二级标题「1.1 背景」与模板不符：字号 28≠模板 28"}));
    for (const char* key : {"headings", "page", "tables"})
        EXPECT_THROW(fck::check(path, {{key, nullptr}}), ValueError) << key;
    EXPECT_THROW(fck::check(path, {{"body", "x"}}), ValueError);
    EXPECT_THROW(fck::check(path, {{"headings", {{"2", "Heading2"}}}}), ValueError);
    EXPECT_THROW(fck::check(path, Json::array()), ValueError);
    EXPECT_THROW(fck::check("/nonexistent/thesis.docx", Json::object()), FileError);
}

TEST(FormatCheckItems, NoTableCellContentsLineOrTextWithoutALetterIsAHeading) {
    // On a thesis with tables of figures and a contents field, nearly every item read
    // «疑似二级标题未套标题样式：「0.00」» or named a contents line.
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:style w:type=\"paragraph\" w:styleId=\"TOC1\"><w:name w:val=\"toc 1\"/></w:style></w:styles>";
    const std::string toc_field =
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" "
        "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>1.1 研究背景</w:t></w:r></w:p>";
    const std::string cells = "<w:tbl><w:tr><w:tc>" + para("0.00") + "</w:tc><w:tc>" + para("1 绪论") +
                              "</w:tc><w:tc>" + para("2.1 方法") + "</w:tc></w:tr></w:tbl>";
    const std::string body = para("第一章 绪论", "TOC1") +  // a contents style
                             toc_field +                    // a contents field
                             para("第1章 绪 论1") +         // a contents line: its page number
                             para("2.3 实验结果12") +
                             cells +                       // table cells
                             para("0.00") + para("1.2.3") + para("12") +  // no letter
                             para("第一章 绪论") + para("1.1 研究背景");     // the headings
    const std::string path =
        fixture::make_docx(corpus::temp_dir("fcheck_cand"), fixture::minimal_package(body, {{"word/styles.xml", styles}}));
    EXPECT_EQ(msgs(fck::check(path, Json::object())),
              (Strings{"疑似一级标题未套标题样式：「第一章 绪论」", "疑似二级标题未套标题样式：「1.1 研究背景」"}));
}

TEST(FormatCheckItems, NoListItemOrSentenceIsAChapterAndNoCitationAnEntry) {
    // As the checker and the correction read the thesis: the chapters are «第N章», so a list
    // item «1、» inside one is none, nor is a numbered sentence; the citation marks of the
    // body are no entries of a list whose title the contents only name. Only the real
    // headings and the real list are diagnosed.
    const std::string body = para("目录") + para("第一章 绪论 1") + para("参考文献 9") + para("摘要") +
                             para("本文设计并实现了一个活动管理系统。") + para("关键词：活动管理") + para("第一章 绪论") +
                             para("研究报告[10]。该报告阐述了未来美国智能制造的发展方向[3]。") +
                             para("1、 用户通过简介进入活动详情页。") + para("2、 用户在活动详情页可以看到活动的详细介绍。") +
                             para("3、用户点击报名") + para("1.1 研究背景") + para("第二章 系统设计") +
                             para("1.硬件环境：") + para("参考文献") + para("[1] 甲. 论文[J]. 2020.") +
                             para("[2] 乙. 专著. 北京: 出版社");
    EXPECT_EQ(msgs(fck::check(docx(body), Json::object())),
              (Strings{"疑似一级标题未套标题样式：「第一章 绪论」", "疑似二级标题未套标题样式：「1.1 研究背景」",
                       "疑似一级标题未套标题样式：「第二章 系统设计」", "条目缺出版年：「[2] 乙. 专著. 北京: 出版社」",
                       "条目缺文献类型标记 [J]/[M] 等：「[2] 乙. 专著. 北京: 出版社」"}));
    // Chapters without a number («引言») open no body range: every heading before the list
    // is diagnosed, never none of them.
    EXPECT_EQ(msgs(fck::check(docx(para("引言") + para("1.1研究背景") + para("1、 用户登录系统后进入首页。") +
                                   para("2.1国外研究现状") + para("参考文献") + para("[1] 甲[J]. 2020.")),
                              Json::object())),
              (Strings{"疑似二级标题未套标题样式：「1.1研究背景」", "疑似二级标题未套标题样式：「2.1国外研究现状」"}));
}

TEST(FormatCheckItems, MarginsOfTheBodyAsTheProfileRequiresThem) {
    // The comments' margins where they state a side, else the template's own page setup; the
    // pages after the cover, not a cover section of its own; a side Word shows as required is
    // as required. The checker names the same sides.
    const std::string cover = "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1800\" w:bottom=\"1800\" w:left=\"1800\" "
                              "w:right=\"1800\"/></w:sectPr></w:pPr><w:r><w:t>封面</w:t></w:r></w:p>";
    const std::string body = cover + para("第一章 绪论") + para("正文。") +
                             margins("w:top=\"1440\" w:bottom=\"1418\" w:left=\"1800\" w:right=\"1442\"");
    const std::string path = docx(body);
    const struct {
        const char* what;
        Json profile;
        Strings items;   // format-check
        Strings sides;   // the checker's sides
    } cases[] = {
        {"the template's page setup", {{"page", {{"top", "1440"}, {"bottom", "1134"}, {"left", "1800"}, {"right", "1440"}}}},
         {"页边距 bottom: 实际 1418 ≠ 模板 1134"}, {"下"}},
        {"the comments over the page setup, side by side",
         {{"page", {{"top", "1440"}, {"left", "1800"}}}, {"spec", {{"page", {{"top_cm", 3.0}, {"right_cm", 2.5}}}}}},
         {"页边距 top: 实际 1440 ≠ 模板 1701（批注要求 3.0cm）", "页边距 right: 实际 1442 ≠ 模板 1417（批注要求 2.5cm）"},
         {"上", "右"}},
        {"shown alike", {{"page", {{"right", "1440"}, {"bottom", "1417"}}}}, {}, {}},
        {"shown a hundredth of a centimetre off", {{"page", {{"right", "1451"}}}}, {"页边距 right: 实际 1442 ≠ 模板 1451"}, {"右"}},
        {"nothing required", Json::object(), {}, {}},
    };
    const auto doc = docxutils::load(path);
    auto paras = docxutils::paragraphs(*doc.root, docxutils::TextBoxes::once);
    const auto stats = format_checker::collect_stats(*doc.package, *doc.root, paras);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Strings items;
        for (const auto& i : fck::check(path, c.profile))
            if (i.cat == "页边距") items.push_back(i.msg);
        EXPECT_EQ(items, c.items);
        Strings sides;
        for (const auto& i : format_checker::template_driven_checks(paras, stats, c.profile))
            if (text::starts_with(i.message, "页边距")) sides.push_back(text::slice(i.message, 3, 4));
        EXPECT_EQ(sides, c.sides);
    }
    // The checker's message names where the requirement comes from.
    const auto issues = format_checker::template_driven_checks(paras, stats, cases[0].profile);
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].message, "页边距下边应为 2.0cm（模板页面设置），当前约 2.5cm，不符。");
}

TEST(FormatCheckItems, TheBodyPagesBeginAtAChapterKnownOnlyByItsOutlineLevel) {
    // No number typed, no heading style: its outline level alone makes it the first chapter,
    // so the body's pages begin at the section that holds it, not at the cover's before it;
    // without a reference list they run to the end, where the last section's margins are off.
    const std::string sect = "<w:sectPr><w:pgMar w:top=\"1800\" w:bottom=\"1800\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    const std::string body_sect = "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr>";
    const std::string body = "<w:p><w:pPr>" + sect + "</w:pPr><w:r><w:t>封面</w:t></w:r></w:p>" +
                             "<w:p><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:r><w:t>研究背景</w:t></w:r></w:p>" +
                             para("正文。") + "<w:p><w:pPr>" + body_sect + "</w:pPr><w:r><w:t>正文。</w:t></w:r></w:p>" +
                             para("附录内容。") + margins("w:top=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:right=\"1134\"");
    const std::string path = docx(body);
    const Json profile = {{"page", {{"top", "1440"}, {"bottom", "1440"}, {"left", "1800"}, {"right", "1800"}}}};
    Strings items;
    for (const auto& i : fck::check(path, profile))
        if (i.cat == "页边距") items.push_back(i.msg);
    EXPECT_EQ(items, (Strings{"页边距 top: 实际 1134 ≠ 模板 1440", "页边距 bottom: 实际 1134 ≠ 模板 1440",
                              "页边距 left: 实际 1134 ≠ 模板 1800", "页边距 right: 实际 1134 ≠ 模板 1800"}));
    Strings margins;
    for (const auto& i : format_checker::detail::diagnose(path, profile).all_issues)
        if (text::starts_with(i.message, "页边距")) margins.push_back(i.message);
    EXPECT_EQ(margins, (Strings{"页边距上边应为 2.54cm（模板页面设置），当前约 2.0cm，不符。",
                                "页边距下边应为 2.54cm（模板页面设置），当前约 2.0cm，不符。",
                                "页边距左边应为 3.17cm（模板页面设置），当前约 2.0cm，不符。",
                                "页边距右边应为 3.17cm（模板页面设置），当前约 2.0cm，不符。"}));
}

TEST(FormatCheckRefs, NumberingYearAndTypeMark) {
    const std::string num_fix = "ref-reformat 重排并补连续编号";
    const struct {
        Strings paras;
        Strings want;
    } cases[] = {
        {{"参考文献", "[1] 甲. 论文[J]. 2020.", "[2] 乙. 书[M]. 2019.", "[4] 丙. 文[J]. 2018.", "[6] 丁. 文[J]. 2017."},
         {"参考文献编号不连续，缺 [3, 5]"}},
        {{"参考文献", "[3] 甲[J]. 2020.", "[4] 乙[J]. 2020.", "[5] 丙[J]. 2020."}, {}},
        {{"参考文献", "[1] 甲[J]. 2020.", "[2] 乙[J]. 2020.", "[2] 丙[J]. 2020.", "[3] 丁[J]. 2020."}, {}},
        {{"参考文献", "[1] 甲. 题名, 出版社"}, {"条目缺出版年：「[1] 甲. 题名, 出版社」", "条目缺文献类型标记 [J]/[M] 等：「[1] 甲. 题名, 出版社」"}},
        // Two entries in one paragraph; a type mark or a bracketed date ends no entry.
        {{"参考文献", "[1] 甲[J]. [2020-01-01]. [2] 乙. 无年份"},
         {"条目缺出版年：「[2] 乙. 无年份」", "条目缺文献类型标记 [J]/[M] 等：「[2] 乙. 无年份」"}},
        {{"参考文献", "[1] 甲［J］. 2020.", "[2] 乙[j]. 2020."},
         {"条目缺文献类型标记 [J]/[M] 等：「[1] 甲［J］. 2020.」", "条目缺文献类型标记 [J]/[M] 等：「[2] 乙[j]. 2020.」"}},
        // The title as every stage reads it: white space between its characters is none of
        // its words.
        {{"参 考 文 献", "[1] 无年份"}, {"条目缺出版年：「[1] 无年份」", "条目缺文献类型标记 [J]/[M] 等：「[1] 无年份」"}},
        {{"正文"}, {}},
        // A contents line naming the list is not its title: the citation marks of the
        // sentences after it begin no entry.
        {{"目录", "参考文献 12", "正文引用[1][3]。"}, {}},
        {{"目录", "参考文献 12", "第一章 绪论", "研究报告[10]。该报告阐述了未来的发展[3]。", "参考文献", "[1] 甲[J]. 2020."}, {}},
        // An entry broken over two paragraphs is one, as the reformatter joins it; one after
        // an empty paragraph, or after an entry closed by its full stop, is none of it.
        {{"参考文献", "[1] ZoyaAli. Designing Object Oriented Software", "Frameworks[D]. Ohio State University, 2011",
          "[2] 乙[J]. 2019."},
         {}},
        {{"参考文献", "[1] 甲. 题名", "", "北京: 出版社[M], 2020"},
         {"条目缺出版年：「[1] 甲. 题名」", "条目缺文献类型标记 [J]/[M] 等：「[1] 甲. 题名」"}},
        {{"参考文献", "[1] 甲. 题名.", "北京: 出版社[M], 2020"},
         {"条目缺出版年：「[1] 甲. 题名.」", "条目缺文献类型标记 [J]/[M] 等：「[1] 甲. 题名.」"}},
        // Full-width digits are digits; the year may sit inside a longer number.
        {{"参考文献", "[１] 甲[J]. 120201.", "[3] 乙[M]. 1999."}, {"参考文献编号不连续，缺 [2]"}},
    };
    for (const auto& c : cases) {
        const DiagnosisItems got = fck::detail::check_refs(texts(c.paras));
        EXPECT_EQ(msgs(got), c.want) << text::join(c.paras, "|");
        for (const auto& i : got) {
            EXPECT_EQ(i.cat, "参考文献");
            EXPECT_EQ(i.sev, text::starts_with(i.msg, "参考文献编号") ? Severity::mid : Severity::low);
            if (text::starts_with(i.msg, "参考文献编号")) {
                EXPECT_EQ(i.fix, num_fix);
            }
        }
    }
}

TEST(FormatCheckRefs, ExcerptAndSegmentLimits) {
    const std::string long_entry = "[1]\u3000 " + std::string(40, 'a') + " [J] 2020";
    EXPECT_EQ(msgs(fck::detail::check_refs(texts({"参考文献", "[1] " + std::string(40, 'a')}))),
              (Strings{"条目缺出版年：「[1] " + std::string(26, 'a') + "」", "条目缺文献类型标记 [J]/[M] 等：「[1] " + std::string(26, 'a') + "」"}));
    EXPECT_TRUE(fck::detail::check_refs(texts({"参考文献", long_entry})).empty());
    // The list ends where the correction and the reformatter end it: an appendix's own
    // marks are none of its entries, and a long list is read to its last entry.
    EXPECT_TRUE(fck::detail::check_refs(texts({"参考文献", "[1] 甲[J]. 2020.", "附录A 调查问卷", "[1] 您的年级", "[3] 您的专业"})).empty());
    Strings long_list = {"参考文献"};
    for (int n = 1; n <= 300; ++n)
        if (n != 260) long_list.push_back("[" + std::to_string(n) + "] 作者" + std::to_string(n) + ". 题名[J]. 2020.");
    EXPECT_EQ(msgs(fck::detail::check_refs(texts(long_list))), Strings{"参考文献编号不连续，缺 [260]"});
}

TEST(FormatCheckRefs, MissingNumberWalkIsBounded) {
    // A huge mark neither hangs nor overflows: a fixed number listed, then how many more.
    const DiagnosisItems got = fck::detail::check_refs(texts({"参考文献", "[1] 甲[J]. 2020.", "[99999999999] 乙[J]. 2020."}));
    ASSERT_EQ(got.size(), 1u);
    Strings listed;
    for (std::size_t n = 2; n < 2 + fck::MAX_MISSING_LISTED; ++n) listed.push_back(std::to_string(n));
    EXPECT_EQ(got[0].msg, "参考文献编号不连续，缺 [" + text::join(listed, ", ") + "]，另有 99999999947 个未列出");

    // Beyond any machine integer, and several gaps: the count stays exact.
    const DiagnosisItems big = fck::detail::check_refs(
        texts({"参考文献", "[1] 甲[J]. 2020.", "[3] 丙[J]. 2020.", "[100000000000000000000000000000] 乙[J]. 2020."}));
    ASSERT_EQ(big.size(), 1u);
    EXPECT_TRUE(text::starts_with(big[0].msg, "参考文献编号不连续，缺 [2, 4, 5, "));
    EXPECT_TRUE(text::ends_with(big[0].msg, "，另有 99999999999999999999999999947 个未列出")) << big[0].msg;

    // Exactly the cap: everything listed, nothing more.
    const DiagnosisItems cap = fck::detail::check_refs(
        texts({"参考文献", "[1] 甲[J]. 2020.", "[" + std::to_string(fck::MAX_MISSING_LISTED + 2) + "] 乙[J]. 2020."}));
    ASSERT_EQ(cap.size(), 1u);
    EXPECT_EQ(cap[0].msg, "参考文献编号不连续，缺 [" + text::join(listed, ", ") + "]");
}

// ---- Report ----------------------------------------------------------------------------

TEST(FormatCheckReport, Layout) {
    DiagnosisItems none;
    EXPECT_EQ(fck::detail::render(none, "/home/u/论文/终稿.docx"),
              "# 格式诊断报告（对照学校模板）\n\n论文：终稿.docx\n\n✅ 未发现明显格式规范问题。");
    EXPECT_EQ(fck::detail::render(none, "plain.docx"), "# 格式诊断报告（对照学校模板）\n\n论文：plain.docx\n\n✅ 未发现明显格式规范问题。");

    DiagnosisItems items = {{Severity::low, "参考文献", "a", "fa"}, {Severity::high, "标题层级", "b", "fb"}, {Severity::info, "x", "e", "fe"},
                            {Severity::mid, "页边距", "c", "fc"}, {Severity::high, "标题层级", "d", "fd"}};
    EXPECT_EQ(fck::detail::render(items, "t.docx"),
              "# 格式诊断报告（对照学校模板）\n\n论文：t.docx\n\n共 5 项问题：\n\n"
              "**1. [高] 标题层级** — b\n   → 修正：fb\n\n"
              "**2. [高] 标题层级** — d\n   → 修正：fd\n\n"
              "**3. [中] 页边距** — c\n   → 修正：fc\n\n"
              "**4. [低] 参考文献** — a\n   → 修正：fa\n\n"
              "**5. [info] x** — e\n   → 修正：fe\n");
    EXPECT_EQ(items[0].msg, "b");  // sorted in place
}

// ---- Command line -----------------------------------------------------------------------

TEST(FormatCheckMain, UsageWithTooFewArguments) {
    for (const Strings& args : {Strings{}, Strings{"thesis.docx"}}) {
        const MainRun r = run_main(args);
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.out, "用法: format-check 客户论文.docx profile.json [-o 报告.md]\n");
    }
}

TEST(FormatCheckMain, PrintsWritesAndRefusesUserFiles) {
    const std::string dir = corpus::temp_dir("fcheck_main");
    const std::string thesis = fixture::make_docx((fs::path(dir) / "论文.docx").string(),
                                                  fixture::minimal_package(para("第一章 绪论")));
    const std::string profile_text = "{\"page\": {}}";
    const std::string profile = write_file(dir, "p.json", profile_text);
    const std::string report =
        "# 格式诊断报告（对照学校模板）\n\n论文：论文.docx\n\n共 1 项问题：\n\n"
        "**1. [高] 标题层级** — 疑似一级标题未套标题样式：「第一章 绪论」\n"
        "   → 修正：headings-fix 自动套 Heading1 样式，使 Word 可一键生成目录\n";

    MainRun r = run_main({thesis, profile, "--ignored"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, report + "\n");

    const std::string out_path = (fs::path(dir) / "报告.md").string();
    r = run_main({thesis, profile, "-o", out_path});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, report + "\n\n已写出报告 -> " + out_path + "\n");
    EXPECT_EQ(fileio::read_all(out_path), report);

    // An empty report path prints and writes nothing else.
    r = run_main({thesis, profile, "-o", ""});
    EXPECT_EQ(r.out, report + "\n");

    // -o naming the thesis or the profile (under another spelling too) is refused before
    // anything is printed, and the file is unchanged.
    const std::string thesis_bytes = fileio::read_all(thesis);
    for (const std::string& target : {thesis, profile, (fs::path(dir) / "." / "p.json").string()}) {
        std::ostringstream out;
        try {
            fck::main({"format-check", thesis, profile, "-o", target}, out);
            ADD_FAILURE() << "not refused: " << target;
        } catch (const WriteError& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(fileio::read_all(thesis), thesis_bytes);
    EXPECT_EQ(fileio::read_all(profile), profile_text);

    // A report path that cannot be written: the report was printed, no confirmation.
    {
        std::ostringstream out;
        EXPECT_THROW(fck::main({"format-check", thesis, profile, "-o", dir + "/missing/r.md"}, out), WriteError);
        EXPECT_EQ(out.str(), report + "\n");
    }
}

TEST(FormatCheckMain, BadArgumentsAndProfiles) {
    const std::string dir = corpus::temp_dir("fcheck_bad");
    const std::string thesis = fixture::make_docx(dir, fixture::minimal_package(para("正文")));
    const std::string good = write_file(dir, "good.json", "{}");
    std::ostringstream out;
    EXPECT_THROW(fck::main({"format-check", thesis, good, "-o"}, out), ValueError);
    EXPECT_THROW(fck::main({"format-check", thesis, dir + "/none.json"}, out), FileError);
    EXPECT_THROW(fck::main({"format-check", thesis, write_file(dir, "bad.json", "{page")}, out), ParseError);
    EXPECT_THROW(fck::main({"format-check", thesis, write_file(dir, "latin.json", "{\"a\": \"\xE9\"}")}, out), DecodeError);
    EXPECT_THROW(fck::main({"format-check", good, good}, out), BadZipError);
    EXPECT_EQ(out.str(), "");
}

// ---- Corpus ----------------------------------------------------------------------------

TEST(FormatCheckCorpus, EveryThesisAgainstEveryTemplateProfile) {
    const Strings theses = corpus::theses();
    const Strings templates = corpus::templates();
    ASSERT_FALSE(theses.empty());
    ASSERT_FALSE(templates.empty());
    const std::string dir = corpus::temp_dir("fcheck_corpus");

    std::vector<std::pair<std::string, Json>> profiles;
    for (const auto& tpl : templates) {
        Json p = format_profile::extract(tpl);
        const std::string path = write_file(dir, fs::path(tpl).stem().string() + ".json", js::dump(p, 2));
        docxutils::normalize_heading_styles(p);
        profiles.emplace_back(path, std::move(p));
    }

    // Figures printed for three pairs: (thesis, template) stems.
    const std::set<std::pair<std::string, std::string>> shown = {
        {"neuq_undergrad_2015_ssh_system", "scu_software_undergrad_template_commented"},
        {"pku_undergrad_2018_final_advisor_comments", "neu_software_algorithm_template_2019"},
        {"fudan_undergrad_2023_software", "scu_cs_undergrad_reference_2022"},
    };

    bool toc_thesis_checked = false;
    for (const auto& thesis : theses) {
        const auto doc = docxutils::load(thesis);
        const auto paras = docxutils::paragraphs(*doc.root);
        const auto stats = format_checker::collect_stats(*doc.package, *doc.root, paras);
        const auto ref = format_checker::find_ref_start(paras);
        bool has_toc = false;
        for (std::size_t i = 0; i < paras.size() && (!ref || i < *ref); ++i)
            has_toc = has_toc || docxutils::is_toc_residue(text::strip(paras[i].text));

        for (const auto& [profile_path, profile] : profiles) {
            const std::string pair_name = fs::path(thesis).stem().string() + " × " + fs::path(profile_path).stem().string();
            std::ostringstream out;
            int rc = -1;
            ASSERT_NO_THROW(rc = fck::main({"format-check", thesis, profile_path}, out)) << pair_name;
            EXPECT_EQ(rc, 0);
            EXPECT_TRUE(text::starts_with(out.str(), "# 格式诊断报告（对照学校模板）\n")) << pair_name;

            format_checker::Issues issues;
            ASSERT_NO_THROW(issues = format_checker::template_driven_checks(paras, stats, profile)) << pair_name;
            int heading = 0, body = 0;
            for (const auto& i : issues) {
                if (text::starts_with(i.message, "正文「")) ++body;
                else if (!text::starts_with(i.message, "页边距")) ++heading;
            }
            if (has_toc && heading > 0 && body > 0) toc_thesis_checked = true;

            const auto key = std::make_pair(fs::path(thesis).stem().string(), fs::path(profile_path).stem().string());
            if (shown.count(key)) {
                std::map<std::string, int> tcounts;
                for (const auto& i : issues) tcounts[std::string(format_checker::severity_text(i.severity))] += 1;
                std::cout << "[corpus] " << pair_name << "\n  format-check:";
                for (const auto& [sev, n] : by_severity(fck::check(thesis, profile))) std::cout << " " << sev << "=" << n;
                std::cout << "\n  template-driven:";
                for (const auto& [sev, n] : tcounts) std::cout << " " << sev << "=" << n;
                std::cout << " (headings " << heading << ", body " << body << ")\n";
            }
        }
    }
    EXPECT_TRUE(toc_thesis_checked) << "no thesis with a table of contents got heading and body checks";
}

TEST(FormatCheckCorpus, LargestThesisHasNoCellOrContentsHeadingAndBothChecksNameOneSetOfMargins) {
    const Strings theses = corpus::theses();
    const Strings templates = corpus::templates();
    ASSERT_FALSE(theses.empty());
    ASSERT_FALSE(templates.empty());
    std::vector<Json> profiles;
    for (const auto& tpl : templates) {
        Json p = format_profile::extract(tpl);
        docxutils::normalize_heading_styles(p);
        profiles.push_back(std::move(p));
    }

    // The largest thesis by paragraphs: not one heading item names a table cell or a
    // contents line, with any profile.
    std::string largest;
    std::size_t most = 0;
    for (const auto& t : theses) {
        const auto n = docxutils::paragraphs(*docxutils::load(t).root).size();
        if (n > most) most = n, largest = t;
    }
    {
        const auto doc = docxutils::load(largest);
        auto paras = docxutils::paragraphs(*doc.root);
        docxutils::mark_style_kinds(paras, docxutils::load_styles(largest));
        // Texts (as an item quotes them) that only cells and contents lines hold.
        std::set<std::string> others, passed_over;
        std::size_t candidates = 0;
        for (const auto& p : paras) {
            const std::string t = text::strip(p.text);
            const bool excluded = p.in_table || docxutils::is_toc_paragraph(p);
            if (excluded && docxutils::detect_heading(t).level) ++candidates;
            (excluded ? passed_over : others).insert(text::slice(t, 0, 20));
        }
        for (const auto& o : others) passed_over.erase(o);
        ASSERT_GT(candidates, 0u) << "the largest thesis holds no numbered cell or contents line to pass over";
        for (std::size_t k = 0; k < profiles.size(); ++k) {
            std::size_t headings = 0;
            for (const auto& i : fck::check(largest, profiles[k])) {
                if (i.cat != "标题层级" && i.cat != "标题样式") continue;
                ++headings;
                const auto open = i.msg.find("「") + std::string("「").size();
                const std::string quoted = text::slice(i.msg.substr(open, i.msg.find("」", open) - open), 0, 20);
                EXPECT_EQ(passed_over.count(quoted), 0u) << templates[k] << ": " << i.msg;
            }
            if (k == 0)
                std::cout << "[corpus] " << fs::path(largest).filename().string() << ": " << headings
                          << " heading items; " << candidates << " numbered cells and contents lines passed over\n";
        }
    }

    // Every thesis against every profile: format-check and the checker, as its command runs
    // it, name the same sides.
    std::size_t named = 0;
    for (const auto& thesis : theses) {
        for (std::size_t k = 0; k < profiles.size(); ++k) {
            SCOPED_TRACE(fs::path(thesis).stem().string() + " × " + fs::path(templates[k]).stem().string());
            Strings by_check, by_checker;
            for (const auto& i : fck::check(thesis, profiles[k]))
                if (i.cat == "页边距") by_check.push_back(i.msg.substr(std::string("页边距 ").size(), i.msg.find(':') - std::string("页边距 ").size()));
            static const std::map<std::string, std::string> key_of = {{"上", "top"}, {"下", "bottom"}, {"左", "left"}, {"右", "right"}};
            for (const auto& i : format_checker::detail::diagnose(thesis, profiles[k]).all_issues)
                if (text::starts_with(i.message, "页边距") && i.message.find("边应为") != std::string::npos) by_checker.push_back(key_of.at(text::slice(i.message, 3, 4)));
            EXPECT_EQ(by_check, by_checker);
            named += by_check.size();
        }
    }
    EXPECT_GT(named, 0u) << "no corpus pair differs in a margin: the comparison shows nothing";
}
}  // namespace test_format_check
