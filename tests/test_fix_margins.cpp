// Page margins of the body's sections: the side table with its rounding and «（默认）», new
// w:pgMar elements complete and in place, tracked page-setup changes left alone, and the
// sections from the first chapter to the end of the reference list changed while the front
// matter and the pages after the list keep theirs.
#include <gtest/gtest.h>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/margins.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_margins {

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
        // The check passes a side within 0.12 cm of the requirement, and the correction leaves it.
        {"within the tolerance", R"({"top_cm": 2.5})", FULL, "",
         "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"already 1417", R"({"top_cm": 2.5})",
         "w:top=\"1417\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "", "top=1417 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"left 3 cm from 1800", R"({"left_cm": 3})", FULL, "左 3.17cm 3.00cm",
         "top=1440 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0"},
        {"one twip off is no change", R"({"top_cm": "2.5"})",
         "w:top=\"1418\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"",
         "", "top=1418 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
        {"just past the tolerance", R"({"top_cm": 2.5})",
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
        const auto [changed, changes] = detail::fix_sect_margins(*d.root, &profile, d.paras, 0, std::nullopt, std::nullopt);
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
         "下 2.54cm 2.00cm; 左 3.17cm 3.00cm",
         "top=1440 right=1800 bottom=1134 left=1701 header=851 footer=992 gutter=0"},
        {"a comment over the page setup", R"({"page": {"top": "1418", "left": "1701"}, "spec": {"page": {"top_cm": 3}}})",
         "上 2.54cm 3.00cm; 左 3.17cm 3.00cm", "top=1701 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0"},
        {"already so", R"({"page": {"top": "1440", "left": "1800"}, "spec": null})", "",
         "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d = doc(para("第1章 绪论") + sect(pgmar(FULL)));
        const Json profile = js::parse(c.profile);
        const auto [changed, changes] = detail::fix_sect_margins(*d.root, &profile, d.paras, 0, std::nullopt, std::nullopt);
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
        EXPECT_FALSE(detail::fix_sect_margins(*d.root, &profile, d.paras, 0, std::nullopt, std::nullopt).first) << p;
    }
    EXPECT_FALSE(detail::fix_sect_margins(*d.root, nullptr, d.paras, 0, std::nullopt, std::nullopt).first);
    Doc bare = doc(para("第1章 绪论"));
    const Json profile = page_profile(R"({"top_cm": 2})");
    EXPECT_FALSE(detail::fix_sect_margins(*bare.root, &profile, bare.paras, 0, std::nullopt, std::nullopt).first);
    EXPECT_EQ(xml::serialize(*d.root), before);
}

TEST(FixMargins, Failures) {
    Doc d = doc(para("第1章 绪论") + sect(pgmar("w:top=\"1440.5\" w:bottom=\"1440\"")));
    const Json profile = page_profile(R"({"bottom_cm": 2, "top_cm": 2})");
    EXPECT_THROW(detail::fix_sect_margins(*d.root, &profile, d.paras, 0, std::nullopt, std::nullopt), ValueError);
    const Json bad_spec = js::parse(R"({"spec": "margins"})");
    EXPECT_THROW(detail::fix_sect_margins(*d.root, &bad_spec, d.paras, 0, std::nullopt, std::nullopt), ValueError);
}

TEST(FixMargins, NewPgMarIsCompleteAndInPlace) {
    // The body's section states no margins; another section states them: the sides the
    // profile leaves open are taken from there, and only the profile's sides are reported.
    Doc d = doc(para("封面", sect(pgmar("w:top=\"1701\" w:right=\"1134\" w:bottom=\"1418\" w:left=\"1701\" "
                                          "w:header=\"567\" w:footer=\"851\" w:gutter=\"10\""))) +
                para("第1章 绪论") + sect(""));
    const Json profile = page_profile(R"({"top_cm": 2.5, "left_cm": 3})");
    const auto [changed, changes] = detail::fix_sect_margins(*d.root, &profile, d.paras, 1, std::nullopt, std::nullopt);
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
    const auto r = detail::fix_sect_margins(*one.root, &bottom, one.paras, 0, std::nullopt, std::nullopt);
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
    const auto [changed, changes] = detail::fix_sect_margins(*d.root, &profile, d.paras, 0, std::nullopt, std::nullopt);
    EXPECT_EQ(changes_text(changes), "上 2.54cm 2.00cm");
    EXPECT_EQ(margins_of(*d.root, 0), "top=1134 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0");
    const Element* kept = d.root->find_deep(WR + "sectPrChange")->find(WR + "sectPr")->find(WR + "pgMar");
    EXPECT_EQ(kept->get_or(WR + "top"), "2000");
}

TEST(FixMargins, EverySectionOfTheBodyAndOnlyThose) {
    // cover | contents | chapter 1 | chapters 2-3 and the references | acknowledgements
    const std::string m = pgmar(FULL);
    Doc d = doc(para("某某大学本科毕业论文", sect(m)) +                       // 0: section 0
                para("目录") + para("第1章 绪论 1", sect(m)) +               // 1-2: section 1
                para("第1章 绪论") + para("正文。", sect(m)) +                // 3-4: section 2
                para("第2章 方法") + "<w:tbl><w:tr><w:tc>" + para("表内") + "</w:tc></w:tr></w:tbl>" +
                para("第3章 结论") + para("参考文献") + para("[1] 某文献") +  // 5-9: section 3
                para("[2] 另一文献", sect(m)) +                              // 10
                para("致谢") + para("感谢。") + sect(m));                     // 11-12: final
    const std::optional<std::int64_t> end = list_end(d, 8);
    ASSERT_EQ(end, std::optional<std::int64_t>(11));
    const Json profile = page_profile(R"({"left_cm": 3, "right_cm": 2.5})");
    const auto [changed, changes] = detail::fix_sect_margins(*d.root, &profile, d.paras, 3, 8, end);
    EXPECT_EQ(changes_text(changes), "左 3.17cm 3.00cm; 右 3.17cm 2.50cm");
    const std::string untouched = "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0";
    const std::string body = "top=1440 right=1417 bottom=1440 left=1701 header=851 footer=992 gutter=0";
    EXPECT_EQ(margins_of(*d.root, 0), untouched);
    EXPECT_EQ(margins_of(*d.root, 1), untouched);
    EXPECT_EQ(margins_of(*d.root, 2), body);
    EXPECT_EQ(margins_of(*d.root, 3), body);
    EXPECT_EQ(margins_of(*d.root, 4), untouched);

    // Without a reference list the body runs to the end; without a first chapter only the
    // last section changes.
    Doc e = doc(para("封面", sect(m)) + para("第1章 绪论") + para("致谢") + sect(m));
    detail::fix_sect_margins(*e.root, &profile, e.paras, 1, std::nullopt, std::nullopt);
    EXPECT_EQ(margins_of(*e.root, 0), untouched);
    EXPECT_EQ(margins_of(*e.root, 1), body);
    Doc f = doc(para("封面", sect(m)) + para("正文") + sect(m));
    detail::fix_sect_margins(*f.root, &profile, f.paras, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(margins_of(*f.root, 0), untouched);
    EXPECT_EQ(margins_of(*f.root, 1), body);
}

TEST(FixMargins, TheManualFormsMarginsReachEverySection) {
    // The form's margins gave left 3 cm to the chapters only: cover, abstract, the pages after
    // the reference list and the acknowledgements kept 3.17 cm.
    const std::string m = pgmar(FULL);
    Doc d = doc(para("某某大学本科毕业论文", sect(m)) + para("摘要", sect(m)) + para("第1章 绪论") + para("正文。") +
                para("参考文献") + para("[1] 某文献", sect(m)) + para("致谢") + para("感谢。") + sect(m));
    Json profile = page_profile(R"({"top_cm": 2.0, "bottom_cm": 2.0, "left_cm": 3.0, "right_cm": 2.5})");
    profile["manual"] = true;
    const auto [changed, changes] = detail::fix_sect_margins(*d.root, &profile, d.paras, 2, 4, list_end(d, 4));
    EXPECT_TRUE(changed);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(margins_of(*d.root, k), "top=1134 right=1417 bottom=1134 left=1701 header=851 footer=992 gutter=0") << k;
    // Each side is reported once.
    EXPECT_EQ(changes_text(changes), "上 2.54cm 2.00cm; 下 2.54cm 2.00cm; 左 3.17cm 3.00cm; 右 3.17cm 2.50cm");
    // The same margins from a template's comments keep to the body's sections.
    profile.erase("manual");
    Doc e = doc(para("封面", sect(m)) + para("第1章 绪论") + para("正文。") + sect(m));
    detail::fix_sect_margins(*e.root, &profile, e.paras, 1, std::nullopt, std::nullopt);
    EXPECT_EQ(margins_of(*e.root, 0), "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0");
    EXPECT_EQ(margins_of(*e.root, 1), "top=1134 right=1417 bottom=1134 left=1701 header=851 footer=992 gutter=0");
}

TEST(FixMargins, TheBodyEndsAtTheListsLastEntry) {
    // The last entry closes the body's section; the empty paragraphs after it stand in the
    // acknowledgements' section, which keeps its margins.
    const std::string m = pgmar(FULL);
    Doc d = doc(para("第1章 绪论") + para("参考文献") + para("[1] 某文献", sect(m)) + para("") + para("") + para("致谢") +
                para("感谢。") + sect(m));
    const std::optional<std::int64_t> end = list_end(d, 1);
    ASSERT_EQ(end, std::optional<std::int64_t>(5));
    const Json profile = page_profile(R"({"left_cm": 3})");
    detail::fix_sect_margins(*d.root, &profile, d.paras, 0, 1, end);
    EXPECT_EQ(margins_of(*d.root, 0), "top=1440 right=1800 bottom=1440 left=1701 header=851 footer=992 gutter=0");
    EXPECT_EQ(margins_of(*d.root, 1), "top=1440 right=1800 bottom=1440 left=1800 header=851 footer=992 gutter=0");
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
