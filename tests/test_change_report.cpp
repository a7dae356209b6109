// The change report: its content (summary lines, columns, rows) for the records of a run, the
// minimal package the writer makes (part order, compression, escaping, the table), that it
// is written whole or not at all and never over the thesis or the corrected copy; and a
// report for records made over a real thesis, opened by LibreOffice and checked against the
// schemas.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/report_docx/change_report.hpp"
#include "qorv_app/core/report_docx/report_docx.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_change_report {

namespace fs = std::filesystem;
using namespace qorv;
using docxutils::WR;
using headings_fix::ChangeList;
using headings_fix::ChangeRecord;
using format_checker::Severity;
using xml::Element;

namespace {

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

using changetest::rec;

std::string slurp(const std::string& path) { return fileio::read_all(path); }

void spit(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Entry names, in archive order, and their compression methods.
std::vector<std::pair<std::string, int>> entries_of(const std::string& path) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za) throw std::runtime_error("cannot open " + path);
    std::vector<std::pair<std::string, int>> out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        out.push_back({st.name, st.comp_method});
    }
    zip_close(za);
    return out;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

headings_fix::StyleInfo template_info() {
    headings_fix::StyleInfo si;
    si.used_styles = {"2", "3"};
    si.template_exact = true;
    si.has_outline = true;
    si.tmpl_name = "nju_undergrad_template.docx";
    si.already_ok = 4;
    si.comment_count = 7;
    return si;
}

headings_fix::StyleInfo generic_info() {
    headings_fix::StyleInfo si;
    si.tmpl_name = "通用 Heading 样式";
    return si;
}

// ---- Content ---------------------------------------------------------------------------------

TEST(ChangeReportContent, TemplateRunSummaryAndRows) {
    ChangeList applied = {rec("image", "[图片]", "浮动", "内嵌", "浮动→内嵌；居中"),
                          rec("heading", "第1章 绪论", "Normal", "2", "标题 1", 0.95, 1),
                          rec("heading", "1.1 背景", "（无样式）", "3", "标题 2", 0.85, 2),
                          rec("body", "正文……", "字号12pt", "字号小四", "字号小四", 1.0),
                          rec("table_note", "注：", "（无显式格式）", "表/图注", "表/图注"),
                          rec("reference", "[1] 甲", "（无显式格式）", "悬挂", "悬挂", 0.95),
                          rec("margin", "上边距", "2.54cm", "2.5cm", "2.5cm", 1.0),
                          rec("numbering", "（1）项", "numPr", "正文", "正文", 0.95),
                          rec("punctuation", "他说,好", "半角", "全角", "逗号 ×5")};
    applied.back().count = 5;
    applied.back().para_index = 0;
    ChangeList low = {rec("suspected_caption", "来源：统计局", "", "", "", 0.6)};
    const format_checker::Issues manual = {{Severity::high, "表格未使用三线表"}, {Severity::mid, "封面需手动核对"}};
    auto c = headings_fix::detail::change_report_content(applied, low, 2, template_info(), manual);
    EXPECT_EQ(c.summary,
              (std::vector<std::string>{
                  "修改模式：按学校模板真实样式（nju_undergrad_template.docx）",
                  "套用样式：2, 3",
                  "共修改 13 处（9 条记录：标题 2 处 / 正文 1 处 / 图片 1 处 / 参考文献条目 1 处 / 题注 1 处 / "
                  "自动编号转正文 1 处 / 标点修正 5 处 / 页边距 1 处）：按「nju_undergrad_template.docx」批注与样式统一字体、"
                  "字号、首行缩进、行距与页边距，并归一化图片布局（浮动→内嵌/超宽缩放/居中/去固定行距），并将正文自动编号转为"
                  "普通文本，并自动修正中文半角标点（半角逗号/分号/冒号/问号/感叹号/括号→全角）",
                  "另有 4 处标题经核对已符合学校样式，无需改动。",
                  "已跳过目录域/书签残留 2 处（脏数据，未改动，不影响正文）",
                  "已在文档中添加 7 条 Word 批注，说明每处修改；可在 Word 中「审阅→删除→删除所有批注」一键清理。",
                  "✅ 所套样式含 Word 大纲级别，Word 可据此一键生成目录。",
                  "另有 2 项本工具暂不自动修正（表格三线化、结构页等），已列于表格末尾「待手动处理」行，需对照学校模板手动调整。",
              }));
    EXPECT_EQ(c.columns, (std::vector<report_docx::Column>{{"序号", 700}, {"类型", 1000}, {"修改前", 2100},
                                                           {"修改后", 2100}, {"内容摘要", 2260}, {"置信度", 900}}));
    using R = report_docx::Row;
    EXPECT_EQ(c.rows, (std::vector<R>{
                          R{"1", "图片", "浮动", "内嵌（浮动→内嵌；居中）", "[图片]", "高"},
                          R{"2", "一级", "Normal", "2（标题 1）", "第1章 绪论", "高"},
                          R{"3", "二级", "（无样式）", "3（标题 2）", "1.1 背景", "低（建议复核）"},
                          R{"4", "正文", "字号12pt", "字号小四", "正文……", "高"},
                          R{"5", "表/图注", "（无显式格式）", "表/图注", "注：", "高"},
                          R{"6", "参考文献条目", "（无显式格式）", "悬挂", "[1] 甲", "高"},
                          R{"7", "页边距", "2.54cm", "2.5cm", "上边距", "高"},
                          R{"8", "自动编号转正文", "numPr", "正文", "（1）项", "高"},
                          R{"9", "标点修正", "半角", "全角（逗号 ×5）", "[第0段] 他说,好", "高"},
                          R{"10", "正文", "—", "未改动（请人工核对）",
                            "来源：统计局：此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认", "低（建议复核）"},
                          R{"11", "待手动处理", "—", "需对照模板手动处理", "表格未使用三线表", "高"},
                          R{"12", "待手动处理", "—", "需对照模板手动处理", "封面需手动核对", "中"},
                      }));
}

TEST(ChangeReportContent, GenericEmptyRunAndNumbering) {
    auto c = headings_fix::detail::change_report_content({}, {}, 0, generic_info());
    EXPECT_EQ(c.summary,
              (std::vector<std::string>{
                  "修改模式：通用 Heading 样式（通用 Heading 样式）",
                  "共修改 0 处（0 条记录：标题 0 处 / 正文 0 处 / 页边距 0 处）：按「通用 Heading 样式」批注与样式统一字体、字号、"
                  "首行缩进、行距与页边距",
                  "另有 0 处标题经核对已符合学校样式，无需改动。",
                  "已跳过目录域/书签残留 0 处（脏数据，未改动，不影响正文）",
              }));
    EXPECT_TRUE(c.rows.empty());

    // Template mode without style ids: no style line. Twelve records and two manual items:
    // the manual rows are 13 and 14.
    headings_fix::StyleInfo si = template_info();
    si.used_styles.clear();
    ChangeList twelve(12, rec("body", "x", "o", "n", "n", 1.0));
    auto d = headings_fix::detail::change_report_content(twelve, {}, 0, si, {{Severity::low, "甲"}, {Severity::info, "乙"}});
    EXPECT_EQ(d.summary[1].rfind("共修改 12 处（12 条记录：标题 0 处 / 正文 12 处 / 页边距 0 处）", 0), 0u);
    for (const auto& s : d.summary) EXPECT_EQ(s.rfind("套用样式", 0), std::string::npos);
    ASSERT_EQ(d.rows.size(), 14u);
    EXPECT_EQ(d.rows[12], (report_docx::Row{"13", "待手动处理", "—", "需对照模板手动处理", "甲", "低"}));
    EXPECT_EQ(d.rows[13][0], "14");
    EXPECT_EQ(d.rows[13][5], "info");
}

TEST(ChangeReportContent, OutlineWarningOnlyWhenTheSchoolsStylesWereApplied) {
    // Without a profile no school style is applied: a warning about the school's styles was
    // about nothing. With them, it stands where none of them carries an outline level.
    const struct {
        bool template_exact, has_outline, warned;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, true}, {true, true, false}};
    const std::string list_warning = "⚠ 提示：所套用的学校标题样式未含 Word 大纲级别";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.template_exact) + std::to_string(c.has_outline));
        headings_fix::StyleInfo si = c.template_exact ? template_info() : generic_info();
        si.has_outline = c.has_outline;
        const auto content = headings_fix::detail::change_report_content({}, {}, 0, si);
        const bool in_report = std::any_of(content.summary.begin(), content.summary.end(),
                                           [&](const std::string& l) { return l.rfind(list_warning, 0) == 0; });
        EXPECT_EQ(in_report, c.warned);
        const std::string list = headings_fix::detail::render({}, {}, 0, si, "out.docx", {});
        EXPECT_EQ(list.find(list_warning) != std::string::npos, c.warned) << list;
    }
}

// ---- The writer --------------------------------------------------------------------------------

TEST(ReportDocxWriter, EscapingAndFragments) {
    const std::vector<std::pair<std::string, std::string>> esc = {
        {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
        {"&amp;", "&amp;amp;"},
        {"\"引号\" 'x'", "\"引号\" 'x'"},
        {"表1\t注\n二", "表1\t注\n二"},
        {std::string("a\x01" "b\x0b" "c\x1f"), "abc"},         // XML 1.0 cannot carry these
        {std::string("a\xff" "b"), "a\xEF\xBF\xBD" "b"},        // invalid UTF-8
        {"", ""},
    };
    for (const auto& [in, want] : esc) EXPECT_EQ(report_docx::detail::esc(in), want) << in;
    EXPECT_EQ(report_docx::detail::esc(std::int64_t{12}), "12");

    EXPECT_EQ(report_docx::detail::para("标题", true, 28),
              "<w:p><w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">标题</w:t></w:r></w:p>");
    EXPECT_EQ(report_docx::detail::para("a<b"), "<w:p><w:r><w:t xml:space=\"preserve\">a&lt;b</w:t></w:r></w:p>");
    EXPECT_EQ(report_docx::detail::para("x", false, 24),
              "<w:p><w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r></w:p>");
    EXPECT_EQ(report_docx::detail::cell("序号", 700, true),
              "<w:tc><w:tcPr><w:tcW w:w=\"700\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr>"
              "<w:t xml:space=\"preserve\">序号</w:t></w:r></w:p></w:tc>");
    EXPECT_EQ(report_docx::detail::cell("", 900),
              "<w:tc><w:tcPr><w:tcW w:w=\"900\" w:type=\"dxa\"/></w:tcPr><w:p><w:r>"
              "<w:t xml:space=\"preserve\"></w:t></w:r></w:p></w:tc>");
}

TEST(ReportDocxWriter, PackageLayout) {
    const std::string dir = corpus::temp_dir("report_layout");
    const std::string path = dir + "/new/sub/明细.docx";  // the folders do not exist yet
    const std::vector<report_docx::Column> cols = {{"序号", 700}, {"类型", 1000}, {"置信度", 900}};
    const std::vector<report_docx::Row> rows = {{"1", "正文"}, {"2", "标题", "高", "多余"}};
    EXPECT_EQ(report_docx::write_change_report(path, "报告 & 标题", {"第一行", "第二行"}, cols, rows), path);

    auto entries = entries_of(path);
    const std::vector<std::string> want_names = {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                 "word/styles.xml", "word/_rels/document.xml.rels",
                                                 "docProps/core.xml", "docProps/app.xml"};
    ASSERT_EQ(entries.size(), want_names.size());
    zipio::Archive z(path);
    const std::regex between_elements(">\\s+<(?!/w:t>)");  // a text of spaces is content
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(want_names[i]);
        EXPECT_EQ(entries[i].first, want_names[i]);
        EXPECT_EQ(entries[i].second, ZIP_CM_DEFLATE);
        std::string text = *z.read(want_names[i]);
        EXPECT_EQ(text.substr(0, DECL.size()), DECL);
        EXPECT_FALSE(std::regex_search(text.substr(DECL.size()), between_elements));
        EXPECT_NO_THROW(xml::parse(text));
    }

    auto doc = docxutils::detail::read_zip_xml(z, "word/document.xml");
    Element* body = doc->find(wn::body);
    ASSERT_TRUE(body);
    // Title, two summary paragraphs, the blank one, the table; no section properties.
    ASSERT_EQ(body->size(), 5u);
    EXPECT_EQ(body->child(4)->tag, wn::tbl);
    EXPECT_EQ(body->find(wn::sectPr), nullptr);
    Element* title_r = body->child(0)->find(wn::r);
    EXPECT_EQ(title_r->itertext_of(wn::t), "报告 & 标题");
    Element* title_rpr = title_r->find(wn::rPr);
    ASSERT_TRUE(title_rpr);
    EXPECT_TRUE(title_rpr->find(WR + "b"));
    EXPECT_EQ(title_rpr->find(WR + "sz")->get_or(WR + "val"), "28");
    for (int i : {1, 2, 3}) EXPECT_EQ(body->child(i)->find(wn::r)->find(wn::rPr), nullptr);
    EXPECT_EQ(body->child(3)->itertext_of(wn::t), " ");

    Element* tbl = body->child(4);
    Element* tblpr = tbl->find(WR + "tblPr");
    EXPECT_EQ(tblpr->find(WR + "tblStyle")->get_or(WR + "val"), "TableGrid");
    auto grid = tbl->find(WR + "tblGrid")->findall(WR + "gridCol");
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[1]->get_or(WR + "w"), "1000");
    auto trs = tbl->findall(WR + "tr");
    ASSERT_EQ(trs.size(), 3u);
    std::vector<std::vector<std::string>> cells;
    for (Element* tr : trs) {
        std::vector<std::string> row;
        for (Element* tc : tr->findall(WR + "tc")) row.push_back(tc->itertext_of(wn::t));
        cells.push_back(row);
    }
    EXPECT_EQ(cells, (std::vector<std::vector<std::string>>{{"序号", "类型", "置信度"}, {"1", "正文", ""}, {"2", "标题", "高"}}));
    // Header cells are bold, body cells carry no run properties; every cell has its column's width.
    for (std::size_t r = 0; r < trs.size(); ++r) {
        auto tcs = trs[r]->findall(WR + "tc");
        for (std::size_t k = 0; k < tcs.size(); ++k) {
            Element* rpr = tcs[k]->find_deep(wn::rPr);
            if (r == 0) {
                ASSERT_TRUE(rpr);
                EXPECT_EQ(rpr->size(), 1u);
                EXPECT_TRUE(rpr->find(WR + "b"));
            } else {
                EXPECT_EQ(rpr, nullptr);
            }
            EXPECT_EQ(tcs[k]->find_deep(WR + "tcW")->get_or(WR + "w"), std::to_string(cols[k].second));
        }
    }

    // The core properties always carry the fixed title, whatever the report shows.
    auto core = docxutils::detail::read_zip_xml(z, "docProps/core.xml");
    EXPECT_EQ(core->find("{http://purl.org/dc/elements/1.1/}title")->text, "论文格式修改明细");
    auto styles = docxutils::detail::read_zip_xml(z, "word/styles.xml");
    auto st = styles->findall(WR + "style");
    ASSERT_EQ(st.size(), 1u);
    EXPECT_EQ(st[0]->get_or(WR + "styleId"), "TableGrid");
    z.close();

    // Writing again replaces the file: an empty summary and no rows give title, blank, header.
    report_docx::write_change_report(path, "二", {}, cols, {});
    zipio::Archive z2(path);
    auto doc2 = docxutils::detail::read_zip_xml(z2, "word/document.xml");
    Element* body2 = doc2->find(wn::body);
    ASSERT_EQ(body2->size(), 3u);
    EXPECT_EQ(body2->child(2)->findall(WR + "tr").size(), 1u);
    EXPECT_EQ(files_in(dir + "/new/sub"), std::vector<std::string>{"明细.docx"});
    fs::remove_all(dir);
}

// Never over the thesis or the corrected copy, whatever the spelling; a failed write leaves
// neither a file nor a temporary one behind.
TEST(ReportDocxWriter, WholeOrNothingAndNeverOverTheInputs) {
    const std::string dir = corpus::temp_dir("report_refuse");
    const std::string thesis = dir + "/thesis.docx";
    const std::string copy = dir + "/thesis_fixed.docx";
    spit(thesis, "THESIS BYTES");
    spit(copy, "COPY BYTES");
    fs::create_symlink(copy, dir + "/link.docx");
    fs::create_directories(dir + "/folder.docx");
    spit(dir + "/plainfile", "x");
    const std::vector<std::string> protect = {thesis, copy};
    const std::vector<report_docx::Column> cols = {{"序号", 700}};
    struct Case {
        const char* label;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"the thesis", thesis},
        {"the corrected copy, another spelling", dir + "/./sub/../thesis_fixed.docx"},
        {"a link to the corrected copy", dir + "/link.docx"},
        {"a folder", dir + "/folder.docx"},
        {"below a plain file", dir + "/plainfile/r.docx"},
        {"no path", ""},
    };
    fs::create_directories(dir + "/sub");
    const auto before = files_in(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(report_docx::write_change_report(c.path, "t", {}, cols, {}, protect), WriteError);
        EXPECT_THROW(headings_fix::detail::build_change_docx({}, {}, 0, generic_info(), c.path, {}, protect), WriteError);
    }
    // A write that fails after the checks (no temporary file can be made beside a name this
    // long) leaves the existing report as it was and no temporary file.
    const std::string long_name = dir + "/" + std::string(250, 'r') + ".docx";
    spit(long_name, "OLD REPORT");
    const auto with_old = files_in(dir);
    EXPECT_THROW(report_docx::write_change_report(long_name, "t", {"s"}, cols, {{"1"}}), WriteError);
    EXPECT_EQ(slurp(long_name), "OLD REPORT");
    EXPECT_EQ(files_in(dir), with_old);
    fs::remove(long_name);

    EXPECT_EQ(slurp(thesis), "THESIS BYTES");
    EXPECT_EQ(slurp(copy), "COPY BYTES");
    EXPECT_EQ(files_in(dir), before);
    EXPECT_TRUE(fs::is_empty(dir + "/folder.docx"));
    EXPECT_TRUE(fs::is_empty(dir + "/sub"));
    fs::remove_all(dir);
}

// ---- A report for records made over a real thesis ------------------------------------------------

// Records as a run over the thesis makes them: headings by the detector, body paragraphs,
// an image, captions, margins, punctuation with paragraph indexes, a suspected caption; the
// excerpts are the thesis's own texts (with whatever characters they hold).
struct RealRun {
    std::string thesis;
    ChangeList applied, low_conf;
    headings_fix::StyleInfo info;
    format_checker::Issues manual;
};

RealRun records_over(const std::string& thesis) {
    RealRun run;
    run.thesis = thesis;
    docxutils::DocumentHandle h = docxutils::load(thesis);
    std::vector<Element*> paras = h.root->iter(wn::p);
    ChangeList changes;
    int body = 0, punct = 0;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const std::string text = text::strip(headings_fix::detail::text_of(*paras[i]));
        const std::string excerpt = text::slice(text, 0, 40);
        if (headings_fix::detail::has_image(paras[i])) {
            changes.push_back(rec("image", "[图片]", "浮动", "内嵌", "浮动→内嵌；缩放至版心宽度；居中"));
            continue;
        }
        if (text.empty()) continue;
        docxutils::HeadingGuess g = docxutils::detect_heading(text);
        if (g.level) {
            changes.push_back(rec("heading", excerpt, headings_fix::detail::cur_style_id(*paras[i]).value_or("（无样式）"),
                                  "Heading" + std::to_string(std::min(*g.level, 3)),
                                  "标题" + std::to_string(std::min(*g.level, 3)), g.confidence, *g.level));
        } else if (docxutils::is_reference_heading(text)) {
            changes.push_back(rec("reference_heading", excerpt, "（无显式格式）", "黑体 / 三号", "黑体 / 三号", 0.95));
        } else if (text::starts_with(text, "表") || text::starts_with(text, "图")) {
            changes.push_back(rec(text::starts_with(text, "表") ? "table_caption" : "figure_caption", excerpt,
                                  "（无显式格式）", "题注", "题注"));
        } else if (body < 60) {
            ++body;
            changes.push_back(rec("body", excerpt, headings_fix::detail::current_fmt(*paras[i]),
                                  "字体宋体 / 字号小四 / 首行缩进2字符", "字体宋体 / 字号小四 / 首行缩进2字符", 1.0));
        }
        if (punct < 10 && (text::contains(text, ",") || text::contains(text, ":"))) {
            ++punct;
            ChangeRecord p = rec("punctuation", excerpt, "半角", "全角", "逗号 ×1");
            p.count = 1 + punct % 3;
            p.para_index = static_cast<std::int64_t>(i);
            changes.push_back(p);
        }
    }
    changes.push_back(rec("margin", "上边距", "2.54cm", "2.5cm", "2.5cm", 1.0));
    changes.push_back(rec("margin", "左边距", "3.17cm（默认）", "3cm", "3cm", 1.0));
    changes.push_back(rec("suspected_caption", "资料来源：<调查> & 统计\x01", "", "", "", 0.6));
    for (auto& c : changes) (c.conf >= headings_fix::APPLIED_CONF ? run.applied : run.low_conf).push_back(c);
    run.info.template_exact = true;
    run.info.has_outline = true;
    run.info.used_styles = {"Heading1", "Heading2", "Heading3"};
    run.info.tmpl_name = "nju_undergrad_template.docx";
    run.info.already_ok = 1;
    run.info.comment_count = static_cast<std::int64_t>(changes.size()) - 2;
    run.manual = format_checker::collect_manual_items(thesis, Json());
    return run;
}

// One report per corpus thesis, written once for both suites.
class ReportCorpus {
public:
    static const ReportCorpus& get() {
        static ReportCorpus c;
        return c;
    }
    std::string dir;
    std::vector<std::pair<std::string, std::string>> reports;  // thesis, report
    std::vector<std::size_t> rows;                             // table rows below the header

    ~ReportCorpus() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

private:
    ReportCorpus() {
        dir = corpus::temp_dir("report_corpus");
        // A real correction of every thesis, without a profile and with a template's, and its
        // report as the command line writes it (the manual items of the corrected copy).
        const std::vector<std::string> templates = corpus::templates();
        Json tmpl_profile;
        for (const auto& t : templates)
            if (fs::path(t).filename() == "buaa_grad_template_commented.docx") tmpl_profile = format_profile::extract(t);
        int k = 0;
        for (const std::string& thesis : corpus::theses()) {
            for (int with_profile = 0; with_profile < 2; ++with_profile) {
                const std::string stem = dir + "/" + std::to_string(k++);
                Json profile = with_profile ? tmpl_profile : Json();
                headings_fix::FixResult res = headings_fix::fix(thesis, stem + "_fixed.docx", profile);
                format_checker::Issues manual = format_checker::collect_manual_items(stem + "_fixed.docx", profile);
                const std::string out = stem + "_修改明细.docx";
                headings_fix::detail::build_change_docx(res.applied, res.low_conf, res.skipped_residue, res.style_info, out,
                                                        manual, {thesis, stem + "_fixed.docx"});
                reports.push_back({thesis, out});
                rows.push_back(res.applied.size() + res.low_conf.size() + manual.size());
            }
            // Records made by hand, with the characters a thesis text may bring.
            RealRun run = records_over(thesis);
            const std::string out = dir + "/" + std::to_string(k++) + "_hand_修改明细.docx";
            headings_fix::detail::build_change_docx(run.applied, run.low_conf, 0, run.info, out, run.manual, {thesis});
            reports.push_back({thesis, out});
            rows.push_back(run.applied.size() + run.low_conf.size() + run.manual.size());
        }
    }
};

TEST(ChangeReportCorpus, ReportsOfRealRecordsReadBack) {
    const auto& c = ReportCorpus::get();
    ASSERT_FALSE(c.reports.empty());
    for (std::size_t i = 0; i < c.reports.size(); ++i) {
        SCOPED_TRACE(c.reports[i].first);
        docxutils::DocumentHandle h = docxutils::load(c.reports[i].second);
        Element* tbl = h.root->find(wn::body)->find(wn::tbl);
        ASSERT_TRUE(tbl);
        EXPECT_EQ(tbl->findall(WR + "tr").size(), c.rows[i] + 1);
        EXPECT_GT(c.rows[i], 10u);
    }
}

TEST(LibreOfficeChangeReport, RealRecordsReportsOpen) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const auto& c = ReportCorpus::get();
    const std::string dir = corpus::temp_dir("lo_report");
    std::vector<std::string> reports;
    for (const auto& r : c.reports) reports.push_back(r.second);
    const auto opened = lo::convert(reports, "pdf", dir + "/pdf", lo::time_limit(reports.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    const bool have_pdftotext = proc::on_path("pdftotext");
    const proc::Budget tools(300);
    for (const auto& o : opened) {
        SCOPED_TRACE(o.input);
        if (o.status != lo::Status::converted) continue;
        EXPECT_EQ(slurp(o.output).substr(0, 5), "%PDF-");
        if (!have_pdftotext) continue;
        // LibreOffice read the title and the table, not an empty shell.
        proc::Result txt = proc::run({"pdftotext", "-enc", "UTF-8", o.output, "-"}, tools.left());
        EXPECT_NE(txt.output.find("论文格式修改明细（标题与正文）"), std::string::npos);
        EXPECT_NE(txt.output.find("内容摘要"), std::string::npos);
        EXPECT_NE(txt.output.find("页边距"), std::string::npos);
    }
    fs::remove_all(dir);
}

TEST(SchemaChangeReport, RealRecordsReportsAreSchemaClean) {
    if (!proc::on_path("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    const std::string schemas = QORV_SCHEMA_DIR;
    const auto& c = ReportCorpus::get();
    const std::string dir = corpus::temp_dir("schema_report");
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", "/transitional-xmllint/wml.xsd"},
        {"word/styles.xml", "/transitional-xmllint/wml.xsd"},
        {"[Content_Types].xml", "/opc/opc-contentTypes.xsd"},
        {"_rels/.rels", "/opc/opc-relationships.xsd"},
        {"word/_rels/document.xml.rels", "/opc/opc-relationships.xsd"},
        {"docProps/app.xml", "/transitional-xmllint/shared-documentPropertiesExtended.xsd"},
    };
    schema::Batch lint(dir + "/lint");
    std::vector<std::pair<std::string, std::size_t>> handles;
    for (const auto& r : c.reports) {
        zipio::Archive z(r.second);
        for (const auto& [part, xsd] : parts)
            handles.emplace_back(r.second + " " + part, lint.add_part(r.second, part, schemas + xsd, false));
        // The core properties' schema imports Dublin Core from the network; check its shape.
        auto core = docxutils::detail::read_zip_xml(z, "docProps/core.xml");
        EXPECT_EQ(core->tag, "{http://schemas.openxmlformats.org/package/2006/metadata/core-properties}coreProperties");
        for (const auto& ch : core->children())
            EXPECT_TRUE(ch->tag.view().rfind("{http://purl.org/dc/elements/1.1/}", 0) == 0) << ch->tag;
    }
    ASSERT_EQ(lint.run(), "");
    for (const auto& [label, h] : handles)
        for (const auto& msg : lint.messages(h)) ADD_FAILURE() << label << ": " << msg;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace test_change_report
