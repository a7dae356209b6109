// Page margins of the thesis's pages: the side table with its rounding, Word's two decimals
// and «（默认）», new w:pgMar elements complete and in place, tracked page-setup changes left
// alone, and every section after the cover changed (the sections the reading gives) while the
// sections the cover opens keep their margins.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/headings_fix/margins.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/stage_run.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_margins {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using docxutils::WR;
using qorv::xml::Element;

namespace {

std::string pgmar(const std::string& attrs) { return "<w:pgMar " + attrs + "/>"; }
const std::string FULL = "w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" "
                         "w:footer=\"992\" w:gutter=\"0\"";
std::string sect(const std::string& inner) {
    return "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId1\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>" +
           inner + "<w:cols w:space=\"425\"/></w:sectPr>";
}
std::string para(const std::string& text, const std::string& sect_xml = "") {
    return "<w:p>" + (sect_xml.empty() ? "" : "<w:pPr>" + sect_xml + "</w:pPr>") + "<w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
}

struct Doc {
    std::unique_ptr<Element> root;
    std::vector<Element*> paras;
};
Doc doc(const std::string& body) {
    Doc d;
    d.root = xml::parse("<w:document xmlns:w=\"" QORV_W_URI
                        "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                        body + "</w:body></w:document>");
    d.paras = d.root->iter(WR + "p");
    return d;
}

// The correction's end of the reference list titled at ref_start (table paragraphs are
// none of the list; no style is a heading style here).
std::optional<std::int64_t> list_end(const Doc& d, std::int64_t ref_start) {
    ParagraphSet cells;
    for (Element* p : d.paras)
        for (const Element* a = p->parent(); a != nullptr; a = a->parent())
            if (a->tag == WR + "tbl") cells.insert(p);
    return detail::reference_list_end(d.paras, ref_start, cells, docxutils::StyleTable{}, StyleIdSet{});
}

// The correction's margin step over the sections the reading rules.
std::pair<bool, std::vector<MarginChange>> set_margins(Doc& d, const Json* profile) {
    static const Json none;
    const reading::ThesisReading rd = reading::read_thesis(*d.root, {nullptr, nullptr, profile});
    return detail::fix_sect_margins(*d.root, profile,
                                    rd.margin_sections(profile ? *profile : none, detail::section_props(*d.root).size()));
}

Json page_profile(const char* page) { return js::parse(std::string(R"({"spec": {"page": )") + page + "}}"); }

// The attributes of the n-th real section's w:pgMar as «local=value» joined by spaces.
std::string margins_of(Element& root, std::size_t n) {
    const auto s = detail::section_props(root);
    if (n >= s.size()) return "<no section>";
    const Element* pg = s[n]->find(WR + "pgMar");
    if (!pg) return "<no pgMar>";
    std::vector<std::string> out;
    for (const auto& [k, v] : pg->attrs) out.push_back(std::string(xml::split_name(k).second) + "=" + v);
    return text::join(out, " ");
}

std::string changes_text(const std::vector<MarginChange>& cs) {
    std::vector<std::string> out;
    for (const auto& c : cs) out.push_back(c.side + " " + c.old + " " + c.new_);
    return text::join(out, "; ");
}

}  // namespace

TEST(FixMargins, SideTable) {
    struct Case {
        const char* what;
        const char* page;
        std::string pgmar_attrs;
        std::string want_changes;
        std::string want_margins;
    };
    const Case cases[] = {
        {"2.5 cm rounds to 1417", R"({"top_cm": 2.5})",
         "w:top=\"1800\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "上 3.17cm 2.50cm", "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        // What Word shows is what holds: 2.54 cm is no 2.5 cm, and 3.175 cm no 3.20 cm.
        {"2.54 cm where 2.5 is asked", R"({"top_cm": 2.5})", FULL, "上 2.54cm 2.50cm",
         "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"3.175 cm where 3.20 is asked", R"({"right_cm": "3.20"})", FULL, "右 3.17cm 3.20cm",
         "top=1440 right=1814 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        // A side Word shows as the one asked (2.50 cm for 1415 to 1420 twips) stays.
        {"shown as asked", R"({"top_cm": 2.5})",
         "w:top=\"1420\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "", "top=1420 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"shown a hundredth off", R"({"top_cm": 2.5})",
         "w:top=\"1421\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "上 2.51cm 2.50cm", "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"already 1417", R"({"top_cm": 2.5})",
         "w:top=\"1417\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "", "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"left 3 cm from 1800", R"({"left_cm": 3})", FULL, "左 3.17cm 3.00cm",
         "top=1440 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0"},
        {"one twip off is no change", R"({"top_cm": "2.5"})",
         "w:top=\"1418\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "", "top=1418 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"an eighth of a centimetre off", R"({"top_cm": 2.5})",
         "w:top=\"1486\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "上 2.62cm 2.50cm", "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"header and footer only", R"({"header_cm": 1.5, "footer_cm": 1.75})", FULL, "",
         "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"zero is a value, a unit text is skipped", R"({"bottom_cm": 0, "right_cm": "2.5cm", "left_cm": ""})", FULL,
         "下 2.54cm 0.00cm", "top=1440 right=1800 bottom=0 left=1800 header=851 footer=992 gutter=0"},
        {"records in side order", R"({"right_cm": 2, "left_cm": 2, "bottom_cm": 2, "top_cm": 2})", FULL,
         "上 2.54cm 2.00cm; 下 2.54cm 2.00cm; 左 3.17cm 2.00cm; 右 3.17cm 2.00cm",
         "top=1134 right=1134 bottom=1134 left=1134 header=851 footer=992 gutter=0"},
        {"a side the section lacks reads «（默认）»", R"({"top_cm": 3, "left_cm": 2.801})",
         "w:right=\"1800\" w:bottom=\"1440\" w:left=\"1588\"", "上 （默认） 3.00cm",
         "right=1800 bottom=1440 left=1588 top=1701"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d = doc(para("第1章 绪论") + sect(pgmar(c.pgmar_attrs)));
        const Json profile = page_profile(c.page);
        const auto [changed, changes] = set_margins(d, &profile);
        EXPECT_EQ(changes_text(changes), c.want_changes);
        EXPECT_EQ(changed, !changes.empty());
        EXPECT_EQ(margins_of(*d.root, 0), c.want_margins);
    }
}

TEST(FixMargins, TheTemplatesPageSetupWhereTheCommentsStateNone) {
    // The checks name the sides where the thesis differs from the template's own page setup;
    // the correction sets them, the comments' value first where a comment states one.
    const struct {
        const char* what;
        const char* profile;
        std::string want_changes, want_margins;
    } cases[] = {
        {"the page setup", R"({"page": {"top": "1418", "bottom": "1134", "left": "1701", "right": "1800", "header": "999"}})",
         "上 2.54cm 2.50cm; 下 2.54cm 2.00cm; 左 3.17cm 3.00cm",
         "top=1418 right=1800 bottom=1134 left=1701 header=851 footer=992 gutter=0"},
        {"a comment over the page setup", R"({"page": {"top": "1418", "left": "1701"}, "spec": {"page": {"top_cm": 3}}})",
         "上 2.54cm 3.00cm; 左 3.17cm 3.00cm", "top=1701 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0"},
        {"already so", R"({"page": {"top": "1440", "left": "1800"}, "spec": null})", "",
         "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d = doc(para("第1章 绪论") + sect(pgmar(FULL)));
        const Json profile = js::parse(c.profile);
        const auto [changed, changes] = set_margins(d, &profile);
        EXPECT_EQ(changes_text(changes), c.want_changes);
        EXPECT_EQ(margins_of(*d.root, 0), c.want_margins);
    }
}

TEST(FixMargins, NothingToDo) {
    Doc d = doc(para("第1章 绪论") + sect(pgmar(FULL)));
    const std::string before = xml::serialize(*d.root);
    for (const char* p : {R"({})", R"({"spec": {}})", R"({"spec": {"page": null}})", R"({"spec": {"page": {}}})",
                          R"({"spec": null})"}) {
        const Json profile = js::parse(p);
        EXPECT_FALSE(set_margins(d, &profile).first) << p;
    }
    EXPECT_FALSE(set_margins(d, nullptr).first);
    Doc bare = doc(para("第1章 绪论"));
    const Json profile = page_profile(R"({"top_cm": 2})");
    EXPECT_FALSE(set_margins(bare, &profile).first);
    EXPECT_EQ(xml::serialize(*d.root), before);
}

TEST(FixMargins, Failures) {
    Doc d = doc(para("第1章 绪论") + sect(pgmar("w:top=\"1440.5\" w:bottom=\"1440\"")));
    const Json profile = page_profile(R"({"bottom_cm": 2, "top_cm": 2})");
    EXPECT_THROW(set_margins(d, &profile), ValueError);
    const Json bad_spec = js::parse(R"({"spec": "margins"})");
    EXPECT_THROW(set_margins(d, &bad_spec), ValueError);
}

TEST(FixMargins, NewPgMarIsCompleteAndInPlace) {
    // The body's section states no margins; another section states them: the sides the
    // profile leaves open are taken from there, and only the profile's sides are reported.
    Doc d = doc(para("封面", sect(pgmar("w:top=\"1701\" w:right=\"1134\" w:bottom=\"1418\" w:left=\"1701\" "
                                          "w:header=\"567\" w:footer=\"851\" w:gutter=\"10\""))) +
                para("第1章 绪论") + sect(""));
    const Json profile = page_profile(R"({"top_cm": 2.5, "left_cm": 3})");
    const auto [changed, changes] = set_margins(d, &profile);
    EXPECT_TRUE(changed);
    EXPECT_EQ(changes_text(changes), "上 （默认） 2.50cm; 左 （默认） 3.00cm");
    EXPECT_EQ(margins_of(*d.root, 1), "top=1417 right=1134 bottom=1418 left=1701 header=567 footer=851 gutter=10");
    const Element* s = detail::section_props(*d.root)[1];
    std::vector<std::string> kids;
    for (const auto& c : s->children()) kids.emplace_back(xml::split_name(c->tag).second);
    EXPECT_EQ(text::join(kids, ","), "headerReference,pgSz,pgMar,cols");
    // The cover keeps its own.
    EXPECT_EQ(margins_of(*d.root, 0), "top=1701 right=1134 bottom=1418 left=1701 header=567 footer=851 gutter=10");

    // A single section without margins anywhere: a new A4 document's values.
    Doc one = doc(para("第1章 绪论") + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>");
    const Json bottom = page_profile(R"({"bottom_cm": 2})");
    const auto r = set_margins(one, &bottom);
    EXPECT_EQ(changes_text(r.second), "下 （默认） 2.00cm");
    EXPECT_EQ(margins_of(*one.root, 0), "top=1440 right=1800 bottom=1134 left=1800 header=851 footer=992 gutter=0");
}

TEST(FixMargins, TrackedPageSetupChangeIsNotTheSection) {
    const std::string old_props = "<w:sectPrChange w:id=\"9\" w:author=\"x\"><w:sectPr>" +
                                  pgmar("w:top=\"2000\" w:right=\"2000\" w:bottom=\"2000\" w:left=\"2000\" "
                                        "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"") +
                                  "</w:sectPr></w:sectPrChange>";
    Doc d = doc(para("第1章 绪论") + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>" + pgmar(FULL) + old_props +
                "</w:sectPr>");
    ASSERT_EQ(detail::section_props(*d.root).size(), 1u);
    const Json profile = page_profile(R"({"top_cm": 2})");
    const auto [changed, changes] = set_margins(d, &profile);
    EXPECT_EQ(changes_text(changes), "上 2.54cm 2.00cm");
    EXPECT_EQ(margins_of(*d.root, 0), "top=1134 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0");
    const Element* kept = d.root->find_deep(WR + "sectPrChange")->find(WR + "sectPr")->find(WR + "pgMar");
    EXPECT_EQ(kept->get_or(WR + "top"), "2000");
}

TEST(FixMargins, EveryPageAfterTheCover) {
    // The abstracts, the contents and the acknowledgements kept their margins while the
    // chapters took the school's: cover | abstract | contents | chapter 1 | chapters 2-3 and
    // the references | acknowledgements.
    const std::string m = pgmar(FULL);
    Doc d = doc(para("某某大学本科毕业论文", sect(m)) +                       // 0: section 0
                para("摘要") + para("本文研究了某某问题。", sect(m)) +       // 1-2: section 1
                para("目录") + para("第1章 绪论 1", sect(m)) +               // 3-4: section 2
                para("第1章 绪论") + para("正文。", sect(m)) +                // 5-6: section 3
                para("第2章 方法") + "<w:tbl><w:tr><w:tc>" + para("表内") + "</w:tc></w:tr></w:tbl>" +
                para("第3章 结论") + para("参考文献") + para("[1] 某文献") +  // 7-11: section 4
                para("[2] 另一文献", sect(m)) +                              // 12
                para("致谢") + para("感谢。") + sect(m));                     // 13-14: final
    const Json profile = page_profile(R"({"left_cm": 3, "right_cm": 2.5})");
    const auto [changed, changes] = set_margins(d, &profile);
    EXPECT_EQ(changes_text(changes), "左 3.17cm 3.00cm; 右 3.17cm 2.50cm");
    // The record names the sections it set, numbered as Word numbers them.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(sections_words(changes[0].sections), "第2–6节");
    const std::string untouched = "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0";
    const std::string ruled = "top=1440 right=1417 bottom=1440 left=1701 header=851 footer=992 gutter=0";
    EXPECT_EQ(margins_of(*d.root, 0), untouched) << "the cover's own section";
    for (std::size_t k = 1; k < 6; ++k) EXPECT_EQ(margins_of(*d.root, k), ruled) << k;

    // Without a cover every section; a section that holds only the cover's empty lines after
    // it is the cover's.
    Doc e = doc(para("摘要", sect(m)) + para("第1章 绪论") + para("致谢") + sect(m));
    set_margins(e, &profile);
    EXPECT_EQ(margins_of(*e.root, 0), ruled);
    EXPECT_EQ(margins_of(*e.root, 1), ruled);
    Doc f = doc(para("封面", sect(m)) + "<w:p><w:pPr>" + sect(m) + "</w:pPr></w:p>" + para("摘要") + para("第1章 绪论") + sect(m));
    set_margins(f, &profile);
    EXPECT_EQ(margins_of(*f.root, 0), untouched);
    EXPECT_EQ(margins_of(*f.root, 1), untouched);
    EXPECT_EQ(margins_of(*f.root, 2), ruled);
}

TEST(FixMargins, TheSectionTheCoverOpensIsLaidOutAsTheCover) {
    // No section break after the cover: the abstract shares its page setup, which the cover's
    // page was laid out on. The section keeps it; the record names the one section it set.
    const std::string m = pgmar(FULL);
    const std::string untouched = "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0";
    const std::string ruled = "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0";
    const Json profile = page_profile(R"({"top_cm": 2.5})");
    Doc d = doc(para("某某大学本科毕业论文") + para("学生姓名：张三") + para("摘要") + para("本文研究了某某问题。", sect(m)) +
                para("第1章 绪论") + para("正文。") + sect(m));
    const auto [changed, changes] = set_margins(d, &profile);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(sections_words(changes[0].sections), "第2节");
    EXPECT_EQ(margins_of(*d.root, 0), untouched);
    EXPECT_EQ(margins_of(*d.root, 1), ruled);
    // A cover and the declarations after it in one section, as a template may keep them.
    Doc e = doc(para("某某大学学位论文") + para("学位论文原创性声明") + para("本人郑重声明。", sect(m)) + para("摘要") +
                para("第1章 绪论") + para("正文。") + sect(m));
    set_margins(e, &profile);
    EXPECT_EQ(margins_of(*e.root, 0), untouched);
    EXPECT_EQ(margins_of(*e.root, 1), ruled);
    // A thesis in one section: Word gives its every page, the cover's too, the one page setup
    // the school's rule holds; a section the cover opens that holds the chapters likewise.
    Doc f = doc(para("某某大学本科毕业论文") + para("摘要") + para("第1章 绪论") + para("正文。") + sect(m));
    set_margins(f, &profile);
    EXPECT_EQ(margins_of(*f.root, 0), ruled);
    Doc g = doc(para("某某大学本科毕业论文") + para("第1章 绪论") + para("正文。", sect(m)) + para("致谢") + sect(m));
    set_margins(g, &profile);
    EXPECT_EQ(margins_of(*g.root, 0), ruled);
    EXPECT_EQ(margins_of(*g.root, 1), ruled);
}

TEST(FixMargins, SectionsWithDifferentOldValuesAreNamedEach) {
    // The chapters at 3.80 cm, the acknowledgements at 3.40 cm: one record names both.
    auto with_top = [](const char* top) {
        return pgmar(std::string("w:top=\"") + top + "\" w:right=\"1701\" w:bottom=\"1701\" w:left=\"1701\" w:header=\"851\" "
                     "w:footer=\"992\" w:gutter=\"0\"");
    };
    Doc d = doc(para("封面", sect(with_top("1928"))) + para("第1章 绪论", sect(with_top("2155"))) + para("第2章 方法") +
                para("参考文献") + para("[1] 某文献", sect(with_top("2155"))) + para("致谢") + sect(with_top("1928")));
    const Json profile = page_profile(R"({"top_cm": 3.5})");
    const auto [changed, changes] = set_margins(d, &profile);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].old, "3.80cm（第2–3节）、3.40cm（第4节）");
    EXPECT_EQ(changes[0].new_, "3.50cm");
    EXPECT_EQ(sections_words(changes[0].sections), "第2–4节");
    EXPECT_EQ(sections_words({2, 5, 6, 7}), "第2、5–7节");
    EXPECT_EQ(margins_of(*d.root, 0).substr(0, 8), "top=1928") << "the cover keeps its own";
}

TEST(FixMargins, TheManualFormsMarginsReachEverySection) {
    // The form's margins gave left 3 cm to the chapters only: cover, abstract, the pages after
    // the reference list and the acknowledgements kept 3.17 cm.
    const std::string m = pgmar(FULL);
    Doc d = doc(para("某某大学本科毕业论文", sect(m)) + para("摘要", sect(m)) + para("第1章 绪论") + para("正文。") +
                para("参考文献") + para("[1] 某文献", sect(m)) + para("致谢") + para("感谢。") + sect(m));
    Json profile = page_profile(R"({"top_cm": 2.0, "bottom_cm": 2.0, "left_cm": 3.0, "right_cm": 2.5})");
    profile["manual"] = true;
    const auto [changed, changes] = set_margins(d, &profile);
    EXPECT_TRUE(changed);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(margins_of(*d.root, k), "top=1134 right=1417 bottom=1134 left=1701 header=851 footer=992 gutter=0") << k;
    // Each side is reported once.
    EXPECT_EQ(changes_text(changes), "上 2.54cm 2.00cm; 下 2.54cm 2.00cm; 左 3.17cm 3.00cm; 右 3.17cm 2.50cm");
    // The same margins from a template's comments leave the cover's own section.
    profile.erase("manual");
    Doc e = doc(para("封面", sect(m)) + para("第1章 绪论") + para("正文。") + sect(m));
    set_margins(e, &profile);
    EXPECT_EQ(margins_of(*e.root, 0), "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0");
    EXPECT_EQ(margins_of(*e.root, 1), "top=1134 right=1417 bottom=1134 left=1701 header=851 footer=992 gutter=0");
}

TEST(FixMargins, ThePagesAfterTheReferenceListAreRuledToo) {
    // An acknowledgement at 3.17 cm where the body was set to 3 cm: the pages after the list
    // are the thesis's pages as much as the chapters.
    const std::string m = pgmar(FULL);
    Doc d = doc(para("第1章 绪论") + para("参考文献") + para("[1] 某文献", sect(m)) + para("") + para("") + para("致谢") +
                para("感谢。") + sect(m));
    const Json profile = page_profile(R"({"left_cm": 3})");
    set_margins(d, &profile);
    EXPECT_EQ(margins_of(*d.root, 0), "top=1440 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0");
    EXPECT_EQ(margins_of(*d.root, 1), "top=1440 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0");
}

TEST(FixMargins, TheCheckAndTheCorrectionHoldTheSchoolsRuleOnEveryPageAfterTheCover) {
    // With a template's page setup the correction set the chapters' sections only: the
    // abstract, the contents and the acknowledgements kept 3.80 and 2.54 cm, the change list
    // said «页边距 3.80cm → 3.50cm» with no limit, and the check of the copy called it right.
    const std::string dir = corpus::temp_dir("fix-margins-pages");
    auto sect_top = [](const char* top) {
        return std::string("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"") + top +
               "\" w:right=\"1701\" w:bottom=\"1701\" w:left=\"1701\" w:header=\"851\" w:footer=\"992\" "
               "w:gutter=\"0\"/></w:sectPr>";
    };
    using fixthesis::para;
    const std::string front = para("本科毕业论文") + para("题目：某某系统的设计", "", sect_top("1928"));
    const std::string rest = para("摘要") + para("本文研究了某某问题，并给出了实验结果。", "", sect_top("2155")) + para("目录") +
                             para("第1章 绪论 1", "TOC1") + para("参考文献 9", "TOC1", sect_top("2155")) +
                             para("第1章 绪论") + para("随着技术的发展，相关研究日益增多，本文对此进行了探讨。") +
                             para("第2章 方法") + para("本章介绍系统的总体设计，它包括三个模块。") + para("参考文献") +
                             para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.", "", sect_top("2155")) + para("致谢") +
                             para("感谢导师的指导。");  // in the package's final section, at 2.54 cm
    const std::string pf = dir + "/p.json";
    testfile::spit(pf, R"({"source": "学校模板.docx", "comment_count": 0,
        "page": {"top": "1984", "bottom": "1701", "left": "1701", "right": "1701"}})");
    auto tops = [](const std::string& path) {
        std::vector<std::string> out;
        const std::string doc = zipio::Archive(path).read("word/document.xml").value_or("");
        static const std::regex top(R"re(<w:pgMar w:top="(\d+)")re");
        for (auto it = std::sregex_iterator(doc.begin(), doc.end(), top); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1]);
        return out;
    };
    auto margin_findings = [&](const std::string& doc) {
        const auto r = stagerun::run_command(format_checker::main, {"format-checker", doc, "--json", "--profile", pf});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        const Json report = Json::parse(r.out);
        for (const Json& i : report["issues"])
            if (text::starts_with(i["msg"].get<std::string>(), "页边距")) out.push_back(i["msg"]);
        return out;
    };
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> tops_after;
        const char* finding;  // the check's finding of the top margin
        const char* record;   // the change list's record of it
    };
    const Case cases[] = {
        // The cover in a section of its own keeps its 3.40 cm.
        {"a cover of its own", front + rest, {"1928", "1984", "1984", "1984", "1984"},
         "页边距上边应为 3.5cm（模板页面设置），当前约 3.8cm、2.54cm，不符。",
         "| 页边距 | 3.80cm（第2–4节）、2.54cm（第5节） | 3.50cm | 上边距（第2–5节） |"},
        // A cover with no section break after it shares the abstract's page setup, laid out
        // for the cover: the section keeps it, and the pages from the contents on are ruled.
        {"a cover sharing the abstract's section", para("本科毕业论文") + para("题目：某某系统的设计") + rest,
         {"2155", "1984", "1984", "1984"}, "页边距上边应为 3.5cm（模板页面设置），当前约 3.8cm、2.54cm，不符。",
         "| 页边距 | 3.80cm（第2–3节）、2.54cm（第4节） | 3.50cm | 上边距（第2–4节） |"},
        // A thesis in one section: its every page.
        {"a thesis in one section", para("本科毕业论文") + para("摘要") + para("本文研究了某某问题，并给出了实验结果。") +
                                        para("第1章 绪论") + para("随着技术的发展，相关研究日益增多，本文对此进行了探讨。") +
                                        para("致谢") + para("感谢导师的指导。"),
         {"1984"}, "页边距上边应为 3.5cm（模板页面设置），当前约 2.54cm，不符。", "| 页边距 | 2.54cm | 3.50cm | 上边距 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string thesis = fixture::make_docx(dir + "/t.docx", fixthesis::package(c.body));
        const std::string copy = dir + "/copy.docx";
        fs::remove(copy);
        const std::vector<std::string> found = margin_findings(thesis);
        ASSERT_EQ(found.size(), 4u) << text::join(found, "\n");  // the acknowledgements' page is off on every side
        EXPECT_EQ(found[0], c.finding);
        const auto fix = stagerun::run_command(headings_fix::main, {"headings-fix", thesis, copy, "--profile", pf});
        ASSERT_EQ(fix.status, 0) << fix.err;
        EXPECT_EQ(tops(copy), c.tops_after);
        std::string flat;
        for (const std::string& line : text::split(fix.out, "\n"))
            if (line.find("边距") != std::string::npos) flat += line + "\n";
        EXPECT_NE(flat.find(c.record), std::string::npos) << flat;
        EXPECT_EQ(margin_findings(copy), std::vector<std::string>{});
    }
    fs::remove_all(dir);
}

TEST(FixMargins, ReferenceListEnd) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        std::optional<std::int64_t> want;
    };
    const Case cases[] = {
        {"acknowledgements", {"参考文献", "[1] a", "致 谢"}, 2},
        {"appendix letter", {"参考文献", "[1] a", "附录A 代码"}, 2},
        {"end word anywhere", {"参考文献", "[1] a", "攻读学位期间发表的论文"}, 2},
        {"empty paragraphs passed over", {"参考文献", "", "[1] a"}, std::nullopt},
        // The next chapter's title ends it, as in the check.
        {"a chapter title", {"参考文献", "[1] a", "第5章 其他", "[2] b"}, 2},
        // One end for the whole correction: an entry whose title holds an end word goes on.
        {"an entry holding an end word",
         {"参考文献", "[1] 王五. 高校学位论文原创性声明制度研究[J]. 某某大学学报, 2020, 12(3): 45-52.", "[2] b"},
         std::nullopt},
        // Entries of a list that Word numbers carry no number in their text: a short one holding
        // an end word is still an entry, known by its type code or by a year and its pages.
        {"a short entry with a type code", {"参考文献", "张三. 某书[M]. 2019.", "李四. 版权声明研究[J]. 法学, 2020."},
         std::nullopt},
        {"a full-width type code", {"参考文献", "张三. 某书［M］. 2019.", "李四. 个人简历写作［M］. 北京, 2020."},
         std::nullopt},
        {"a year and a page range", {"参考文献", "张三. 某书[M]. 2019.", "赵六. 原创性声明的效力. 法学研究, 2019, 3: 12-18."},
         std::nullopt},
        {"a title holding a year range is still a title", {"参考文献", "[1] a", "攻读学位期间（2015-2020）发表的论文"}, 2},
        {"a numbered later section", {"参考文献", "[1] a", "五、结论"}, 2},
        {"a heading-styled section after the list", {"参考文献", "[1] a", "@在学期间发表的学术论文"}, 2},
        {"a heading-styled note right under the title", {"参考文献", "@（10 ~ 20篇）", "[1] a"}, std::nullopt},
        {"two heading-styled lines right under the title", {"参考文献", "@中文文献", "@（按引用顺序）", "[1] a"}, std::nullopt},
        // An empty list: the appendix's headings under its title are no notes of it.
        {"headings under the title of an empty list", {"参考文献", "@外文资料", "@外文文献1和译文", "A product network analysis"}, 1},
        {"a heading-styled note and nothing after it", {"参考文献", "@（10 ~ 20篇）"}, 1},
        {"a heading-styled entry", {"参考文献", "[1] a", "@[2] 张三. 题名[J]. 期刊, 2020."}, std::nullopt},
    };
    for (const auto& c : cases) {
        // «@» marks a paragraph in the built-in Heading1 style.
        std::string body;
        for (const auto& t : c.texts)
            body += text::starts_with(t, "@") ? "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>" +
                                                    t.substr(1) + "</w:t></w:r></w:p>"
                                              : para(t);
        Doc d = doc(body);
        EXPECT_EQ(list_end(d, 0), c.want) << c.what;
    }
    Doc d = doc(para("参考文献"));
    EXPECT_EQ(list_end(d, 0), std::nullopt);
}
}  // namespace test_fix_margins
