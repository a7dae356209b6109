// The copy keeps the look its styles gave the thesis: template heading definitions bring no
// list numbering of the template and rest on a base of the same meaning, headings only get
// styles the copy defines, the first definition of a duplicated id is the one that counts,
// caption styles are no heading styles, chapters in an outlined style are no body text, and
// a template's heading styles keep the outline order of the levels they serve. Each case is
// a small thesis corrected end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using changetest::change_count;
using changetest::find_rec;
using fixthesis::para;
using qorv::xml::Element;

namespace {

struct Dir : corpus::TempDir {
    Dir() : corpus::TempDir("fixfidelity") {}
};

std::unique_ptr<Element> part(const std::string& path, const std::string& name) {
    zipio::Archive z(path);
    return xml::parse(z.read(name).value_or(""));
}

std::string style(const std::string& id, const std::string& inner) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

std::string def(const std::string& id, const std::string& inner) {
    return "<w:style xmlns:w=\"" + fixthesis::W_NS + "\" w:type=\"paragraph\" w:styleId=\"" + id + "\">" + inner +
           "</w:style>";
}

// The first w:style of each id in the copy, as word processors read it.
std::map<std::string, const Element*> styles_by_id(const Element& root) {
    std::map<std::string, const Element*> out;
    for (const Element* s : root.findall(wn::style)) out.emplace(s->get_or(wn::styleId), s);
    return out;
}

std::string name_of(const Element* s) {
    const Element* n = s ? s->find(wn::name) : nullptr;
    return n ? n->get_or(wn::val) : "";
}

// The w:numId of a style's own numbering, "" without one.
std::string num_id_of(const Element* s) {
    const Element* ppr = s ? s->find(wn::pPr) : nullptr;
    const Element* np = ppr ? ppr->find(wn::numPr) : nullptr;
    const Element* id = np ? np->find(wn::numId) : nullptr;
    return id ? id->get_or(wn::val) : "";
}

std::string outline_of(const Element* s) {
    const Element* ppr = s ? s->find(wn::pPr) : nullptr;
    const Element* o = ppr ? ppr->find(wn::outlineLvl) : nullptr;
    return o ? o->get_or(wn::val) : "";
}

// Paragraph text -> its w:pStyle ("" without one) in the copy.
std::map<std::string, std::string> para_styles(const Element& doc) {
    std::map<std::string, std::string> out;
    for (const Element* p : doc.iter(wn::p)) {
        const Element* ppr = p->find(wn::pPr);
        const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
        out[text::strip(p->itertext_of(wn::t))] = ps ? ps->get_or(wn::val) : "";
    }
    return out;
}

const Element* para_of(const Element& doc, const std::string& text) {
    for (const Element* p : doc.iter(wn::p))
        if (text::strip(p->itertext_of(wn::t)) == text) return p;
    return nullptr;
}

Json entry(const std::string& id, const std::string& name, int level, const std::string& xml) {
    Json e = {{"level", level}, {"styleId", id}, {"name", name}};
    if (!xml.empty()) e["xml"] = xml;
    return e;
}

std::string chapter_body(const std::string& h1_style = "", const std::string& h2_style = "") {
    return para("目录") + para("第一章 绪论", h1_style) + para("1.1 研究背景", h2_style) +
           para("随着技术的发展，相关研究日益增多。") + para("第二章 方法", h1_style) + para("参考文献") +
           para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
}

}  // namespace

TEST(FixStyleFidelity, InjectedHeadingsBringNoTemplateNumbering) {
    // The template numbers its headings with its list 7; in the thesis 7 is the figure-caption
    // list and the thesis's own heading 1 numbers chapters with list 2.
    Dir d;
    const std::string styles = fixthesis::styles_xml(
        style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:ilvl w:val=\"0\"/>"
                   "<w:numId w:val=\"2\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr>"),
        false);
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(chapter_body("1"), styles));
    Json profile = Json::object();
    profile["headingStyles"] = {
        {"1", entry("1", "heading 1", 1,
                    def("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:numPr><w:numId w:val=\"7\"/></w:numPr>"
                             "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>"))},
        {"2", entry("T2", "heading 2", 2,
                    def("T2", "<w:name w:val=\"heading 2\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId "
                              "w:val=\"7\"/></w:numPr><w:outlineLvl w:val=\"1\"/></w:pPr>"))}};
    fix(src, d / "out.docx", profile);
    const auto root = part(d / "out.docx", "word/styles.xml");
    const auto by_id = styles_by_id(*root);
    ASSERT_TRUE(by_id.count("1") && by_id.count("T2"));
    EXPECT_EQ(num_id_of(by_id.at("1")), "2");  // the thesis's chapter labels stay
    EXPECT_EQ(num_id_of(by_id.at("T2")), "");  // no template list in a thesis list's place
    EXPECT_EQ(outline_of(by_id.at("T2")), "1");
}

TEST(FixStyleFidelity, HeadingsGetOnlyStylesTheCopyDefines) {
    // The manual form's profile names Heading1..3 without definitions; the thesis's heading
    // styles have other ids. A level-4 heading keeps the thesis's own heading 4.
    Dir d;
    std::string heads;
    for (int i = 1; i <= 4; ++i)
        heads += style(std::to_string(i), "<w:name w:val=\"heading " + std::to_string(i) +
                                              "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"" +
                                              std::to_string(i - 1) + "\"/></w:pPr>");
    const std::string body = para("目录") + para("第一章 绪论") + para("1.1 研究背景") + para("1.1.1 现状") +
                             para("1.1.1.1 细节", "4") + para("随着技术的发展，相关研究日益增多。") + para("参考文献");
    const std::string src =
        fixture::make_docx(d / "a.docx", fixthesis::package(body, fixthesis::styles_xml(heads, false)));
    struct Case {
        const char* what;
        Json heading_styles;
        std::map<std::string, std::string> want;
    };
    const Case cases[] = {
        {"ids only",
         {{"1", {{"styleId", "Heading1"}, {"name", "标题 1"}}},
          {"2", {{"styleId", "Heading2"}, {"name", "标题 2"}}},
          {"3", {{"styleId", "Heading3"}, {"name", "标题 3"}}}},
         {{"第一章 绪论", "1"}, {"1.1 研究背景", "2"}, {"1.1.1 现状", "3"}, {"1.1.1.1 细节", "4"}}},
        {"a level-3 definition injected",
         {{"1", {{"styleId", "Heading1"}}},
          {"3", entry("T3", "论文三级标题", 3, def("T3", "<w:name w:val=\"论文三级标题\"/>"))}},
         {{"第一章 绪论", "1"}, {"1.1.1 现状", "T3"}, {"1.1.1.1 细节", "4"}}},
    };
    for (const auto& c : cases) {
        Json profile = Json::object();
        profile["headingStyles"] = c.heading_styles;
        const std::string out = d / (std::string(c.what) + ".docx");
        fix(src, out, profile);
        const auto doc = part(out, "word/document.xml");
        const auto styles_root = part(out, "word/styles.xml");
        const auto styles = styles_by_id(*styles_root);
        const auto got = para_styles(*doc);
        for (const auto& [text, sid] : c.want) EXPECT_EQ(got.at(text), sid) << c.what << ": " << text;
        for (const auto& [text, sid] : got)
            EXPECT_TRUE(sid.empty() || styles.count(sid)) << c.what << ": «" << text << "» on undefined " << sid;
    }
}

TEST(FixStyleFidelity, FirstDefinitionOfAStyleIdCounts) {
    // «1» is first the thesis's body style (its reference entries use it), then, dead, a
    // heading 1. The template's «1» heading 1 must not take the entries' style over.
    Dir d;
    const std::string styles = fixthesis::styles_xml(
        style("1", "<w:name w:val=\"论文正文\"/><w:basedOn w:val=\"Normal\"/>") +
            style("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"),
        false);
    const std::string body = para("目录") + para("第一章 绪论") + para("随着技术的发展，相关研究日益增多。", "1") +
                             para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.", "1");
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, styles));
    Json profile = Json::object();
    profile["headingStyles"] = {
        {"1", entry("1", "heading 1", 1,
                    def("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"))}};
    fix(src, d / "out.docx", profile);
    const auto styles_root = part(d / "out.docx", "word/styles.xml");
    const auto by_id = styles_by_id(*styles_root);
    EXPECT_EQ(name_of(by_id.at("1")), "论文正文");
    const auto got = para_styles(*part(d / "out.docx", "word/document.xml"));
    EXPECT_EQ(got.at("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020."), "1");
    EXPECT_NE(got.at("第一章 绪论"), "1");
    EXPECT_EQ(name_of(by_id.at(got.at("第一章 绪论"))), "heading 1");
}

TEST(FixStyleFidelity, CaptionStylesAreNoHeadingStyles) {
    for (const char* n : {"表标题", "图标题", "图表标题", "续表标题", "图小标题", " 表格标题"}) {
        EXPECT_FALSE(docxutils::is_heading_style("a", n)) << n;
        EXPECT_TRUE(docxutils::is_caption_title_name(n)) << n;
    }
    for (const char* n : {"标题 1", "heading 2", "论文标题", "副标题", "一级标题"})
        EXPECT_TRUE(docxutils::is_heading_style("a", n)) << n;

    // The thesis centres its table captions, and a line of sub-figure labels, through «表标题».
    Dir d;
    const std::string styles =
        fixthesis::styles_xml(style("a", "<w:name w:val=\"表标题\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"));
    const std::string body = para("目录") + para("第一章 绪论") + para("随着技术的发展，相关研究日益增多。") +
                             para("表1-1 实验数据", "a") + fixthesis::table({para("0.56")}) +
                             para("（a）十折交叉验证    （b）五折交叉验证", "a") + para("参考文献");
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, styles));
    for (bool with_profile : {false, true}) {
        Json profile = with_profile ? Json{{"levels", {{"body", {{"zh_font", "宋体"}, {"sz", 24}}}}}} : Json();
        fix(src, d / "out.docx", profile);
        const auto got = para_styles(*part(d / "out.docx", "word/document.xml"));
        EXPECT_EQ(got.at("表1-1 实验数据"), "a") << with_profile;
        EXPECT_EQ(got.at("（a）十折交叉验证    （b）五折交叉验证"), "a") << with_profile;
    }
}

TEST(FixStyleFidelity, ChaptersInAnOutlinedStyleAreNoBodyText) {
    // Chapters sit in «Title» (outline level 1, «第N章» generated by Word, no number in the
    // text); sections in heading 1. Without a profile no chapter may shrink to body text below
    // its sections.
    Dir d;
    const std::string styles = fixthesis::styles_xml(
        style("Title", "<w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/>"
                       "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>") +
            style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/>"
                       "</w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr>"),
        false);
    const std::string body = para("目 录", "Title") + para("绪论", "Title") + para("研究背景", "1") +
                             para("随着技术的发展，相关研究日益增多。") + para("研究方法", "Title") +
                             para("方法总述", "1") + para("本章介绍研究方法。") +
                             para("数据处理", "", "<w:outlineLvl w:val=\"1\"/>") + para("参考文献", "Title");
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, styles));
    Json profile;
    const FixResult r = fix(src, d / "out.docx", profile);
    EXPECT_NE(find_rec(r, "body", "本章介绍研究方法"), nullptr);  // the body is formatted
    EXPECT_EQ(find_rec(r, "body", "研究方法"), nullptr);
    EXPECT_EQ(find_rec(r, "body", "数据处理"), nullptr);
    const auto doc = part(d / "out.docx", "word/document.xml");
    for (const char* t : {"研究方法", "数据处理"}) {
        const Element* p = para_of(*doc, t);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->find_deep(wn::sz), nullptr) << t << ": a size of its own would override the style's";
    }
}

TEST(FixStyleFidelity, TemplateHeadingStylesKeepTheOutlineOrderOfTheirLevels) {
    // The template sets chapters in «heading 6» and subsections in «heading 1»; the thesis
    // titles its acknowledgements with its own heading 1.
    Dir d;
    const std::string styles = fixthesis::styles_xml(
        style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/>"
                   "</w:pPr>"),
        false);
    const std::string body = para("目录") + para("第一章 绪论") + para("1.1 研究背景") + para("1.1.1 现状") +
                             para("随着技术的发展，相关研究日益增多。") + para("参考文献") + para("致谢", "1");
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, styles));
    auto profile_of = [] {
        Json p = Json::object();
        p["headingStyles"] = {
            {"1", entry("6", "heading 6", 1,
                        def("6", "<w:name w:val=\"heading 6\"/><w:pPr><w:outlineLvl w:val=\"5\"/></w:pPr>"))},
            {"2", entry("5", "heading 5", 2, def("5", "<w:name w:val=\"heading 5\"/>"))},
            {"3", entry("1", "heading 1", 3,
                        def("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"))}};
        return p;
    };
    Json profile = profile_of();
    fix(src, d / "out.docx", profile);
    const auto styles_root = part(d / "out.docx", "word/styles.xml");
    const auto by_id = styles_by_id(*styles_root);
    const auto got = para_styles(*part(d / "out.docx", "word/document.xml"));
    EXPECT_EQ(outline_of(by_id.at(got.at("第一章 绪论"))), "0");
    EXPECT_EQ(outline_of(by_id.at(got.at("1.1 研究背景"))), "1");
    EXPECT_EQ(outline_of(by_id.at(got.at("1.1.1 现状"))), "2");
    EXPECT_EQ(got.at("致谢"), "1");
    EXPECT_EQ(outline_of(by_id.at("1")), "0");  // the thesis's own heading 1 is not replaced
    // A second correction finds nothing to change.
    Json again = profile_of();
    EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
}
