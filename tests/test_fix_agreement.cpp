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
#include "qorv_app/core/headings_fix/structure.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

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
