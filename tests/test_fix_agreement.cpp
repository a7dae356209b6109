// Checker and correction agree on what a heading is: numbers in table cells and contents
// lines (by residue text, contents style or contents field) are headings for neither.
#include <gtest/gtest.h>

#include <filesystem>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_agreement {

namespace fs = std::filesystem;
using namespace qorv;
using fixthesis::para;

namespace {

const std::string TOC_FIELD_PARA =
    "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> PAGEREF "
    "_Toc123 \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r><w:r><w:t>2.1研究方法7</w:t></w:r></w:p>";

std::string thesis_body() {
    return para("目录") + para("第一章引言5", "TOC1") + para("1.1研究背景5", "TOC1") + TOC_FIELD_PARA +
           para("摘要") + para("本文的摘要。") + para("") + para("") + para("第一章 引言", "Heading1") +
           para("正文第一段。") + fixthesis::table({para("0.56"), para("21.15"), para("3 组")}) +
           para("1.1 研究背景", "Heading2") + para("正文第二段。");
}

}  // namespace

TEST(FixAgreement, TablesAndContentsLinesAreNoHeadings) {
    std::string dir = corpus::temp_dir("fix_agree");
    const std::string src = fixture::make_docx(dir + "/a.docx", fixthesis::package(thesis_body()));

    // The shared predicate over the records the checker reads.
    auto doc = docxutils::load(src);
    auto paras = docxutils::paragraphs(*doc.root);
    docxutils::mark_style_kinds(paras, docxutils::load_styles(src));
    std::vector<std::string> toc;
    for (const auto& p : paras)
        if (docxutils::is_toc_paragraph(p)) toc.push_back(text::strip(p.text));
    EXPECT_EQ(toc, (std::vector<std::string>{"第一章引言5", "1.1研究背景5", "2.1研究方法7"}));

    // The same paragraphs by the correction's element test.
    std::vector<std::string> fixer_toc;
    auto styles = docxutils::load_styles(src);
    for (xml::Element* p : doc.root->iter(wn::p))
        if (headings_fix::detail::is_toc_para(*p, styles, {})) fixer_toc.push_back(text::strip(headings_fix::detail::text_of(*p)));
    EXPECT_EQ(fixer_toc, toc);

    // The statistics count only the two real headings, both on heading styles; table numbers
    // and contents lines none.
    format_checker::CheckResult r = format_checker::detail::diagnose(src, Json());
    EXPECT_EQ(r.st.heading_builtin, 2);
    EXPECT_EQ(r.st.heading_custom, 0);
    // A thesis's own heading style under another id («1», named «heading 1») is a heading style.
    const std::string own = fixture::make_docx(
        dir + "/b.docx",
        fixthesis::package(para("第一章 引言", "1") + para("正文。"),
                           fixthesis::styles_xml("<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>")));
    format_checker::CheckResult r2 = format_checker::detail::diagnose(own, Json());
    EXPECT_EQ(r2.st.heading_builtin, 1);
    EXPECT_EQ(r2.st.heading_custom, 0);

    // The template-driven checks say nothing about the contents lines' style.
    Json profile = {{"levels", {{"1", {{"zh_font", "黑体"}}}, {"body", {{"zh_font", "宋体"}}}}}};
    format_checker::CheckResult rt = format_checker::detail::diagnose(src, profile);
    for (const auto& i : rt.all_issues) {
        EXPECT_EQ(i.message.find("TOC1"), std::string::npos) << i.message;
        EXPECT_EQ(i.message.find("0.56"), std::string::npos) << i.message;
    }
    fs::remove_all(dir);
}

// The generic correction writes on a body paragraph what the check finds off the rule, and
// nothing it passed: where the thesis leaves the body's 宋体 at 12 pt to its document defaults
// no run is given them as its own, and the checker's font and size checks see no new kind,
// so the copy reports no mixing its source did not.
TEST(FixAgreement, RestatedBodyFontAddsNoFontOrSizeKind) {
    std::string dir = corpus::temp_dir("fix_agree_fonts");
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + fixthesis::W_NS +
        "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"宋体\" w:hAnsi=\"Calibri\"/>"
        "<w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
        "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/></w:rPr></w:style></w:styles>";
    // Headings typed in the body style with direct 黑体, a cover line in 仿宋: two kinds of
    // direct font, three direct sizes.
    const std::string hei = "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>";
    std::string body = para("某某大学本科毕业论文", "", "", "<w:rFonts w:eastAsia=\"仿宋\"/><w:sz w:val=\"44\"/>") +
                       para("第一章 绪论", "", "", hei) + para("随着技术的发展，相关研究日益增多。") +
                       para("1.1 研究背景", "", "", "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/>") +
                       para("本文对此进行了探讨，并给出了实验结果。") + para("第二章 方法", "", "", hei) +
                       para("本章介绍系统的总体设计。");
    const std::string src = fixture::make_docx(dir + "/a.docx", fixthesis::package(body, styles));
    const std::string copy = dir + "/b.docx";
    Json none;
    const headings_fix::FixResult res = headings_fix::fix(src, copy, none);
    bool body_changed = false;
    for (const auto& c : res.applied) body_changed = body_changed || c.kind == "body";
    ASSERT_TRUE(body_changed);  // the body's indent, which the thesis lacked
    auto issues_of = [](const std::string& path) {
        std::vector<std::string> out;
        for (const auto& i : format_checker::detail::diagnose(path, Json()).all_issues)
            if (text::starts_with(i.message, "中文字体疑似随意混用") || text::starts_with(i.message, "字号种类较多"))
                out.push_back(i.message);
        return out;
    };
    EXPECT_EQ(issues_of(src), std::vector<std::string>{});
    EXPECT_EQ(issues_of(copy), std::vector<std::string>{});
    const format_checker::CheckResult rc = format_checker::detail::diagnose(copy, Json());
    EXPECT_EQ(rc.st.font_c.get("宋体"), 0);  // nothing the thesis already showed is written
    EXPECT_EQ(rc.st.font_override_c.get("宋体"), 0);
    fs::remove_all(dir);
}
}  // namespace test_fix_agreement
