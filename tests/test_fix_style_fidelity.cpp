// The copy keeps the look its styles gave the thesis: template heading definitions bring no
// list numbering of the template and rest on a base of the same meaning, headings only get
// styles the copy defines, the first definition of a duplicated id is the one that counts,
// caption styles are no heading styles, chapters in an outlined style are no body text, and
// a template's heading styles keep the outline order of the levels they serve. Each case is
// a small thesis corrected end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_style_fidelity {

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

TEST(FixStyleFidelity, AHeadingStyleOutlinedThroughItsTemplateBaseKeepsItsOutlineLevel) {
    // The template's level-3 style «我的标题3» has its outline level from its base «标题3», which
    // the thesis does not hold: set on the thesis's Normal instead, its subsections stay in the
    // outline at level 3.
    Dir d;
    const std::string body = para("目录") + para("第一章 绪论") + para("1.1 研究背景") + para("1.1.1 现状") +
                             para("随着技术的发展，相关研究日益增多。") + para("参考文献");
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, fixthesis::styles_xml("", false)));
    Json profile = Json::object();
    profile["headingStyles"] = {
        {"1", entry("2", "heading 1", 1, def("2", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"))},
        {"2", entry("3", "heading 2", 2, def("3", "<w:name w:val=\"heading 2\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"))},
        {"3", entry("43", "我的标题3", 3,
                    def("43", "<w:name w:val=\"我的标题3\"/><w:basedOn w:val=\"33\"/><w:pPr><w:spacing "
                              "w:before=\"240\" w:after=\"240\"/></w:pPr>"))}};
    profile["headingStyles"]["3"]["basedOnName"] = "标题3";
    fix(src, d / "out.docx", profile);
    const auto by_id_root = part(d / "out.docx", "word/styles.xml");
    const auto by_id = styles_by_id(*by_id_root);
    const auto got = para_styles(*part(d / "out.docx", "word/document.xml"));
    ASSERT_TRUE(by_id.count(got.at("1.1.1 现状")));
    EXPECT_EQ(outline_of(by_id.at(got.at("1.1.1 现状"))), "2");
    EXPECT_EQ(outline_of(by_id.at(got.at("1.1 研究背景"))), "1");
}

// ---- A template's styles change only what the correction records; one name, one style; a
// recorded heading shows its level's rule; without a profile headings keep their look ----------

namespace {

// What a paragraph shows in a package: its own properties, else its style's in that package.
struct Shown {
    std::string jc, east_asia, sz, color;
    bool page_break = false;
};

Shown shown_of(const std::string& path, const std::string& text) {
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    const auto doc = part(path, "word/document.xml");
    const Element* p = para_of(*doc, text);
    Shown s;
    if (p == nullptr) return s;
    const Element* ppr = p->find(wn::pPr);
    const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
    std::string sid = ps ? ps->get_or(wn::val) : "";
    for (const auto& [id, e] : styles.entries)
        if (sid.empty() && id && e.is_default && e.type == "paragraph") sid = *id;
    const auto resolved = docxutils::resolve_style(styles, sid);
    const Element* jc = ppr ? ppr->find(wn::jc) : nullptr;
    s.jc = jc ? jc->get_or(wn::val) : js::text_at(resolved.pPr, "jc").value_or("left");
    const Element* r = p->find(wn::r);
    const Element* rpr = r ? r->find(wn::rPr) : nullptr;
    const auto inherited = docxutils::inherited_run_props(styles, sid, std::nullopt).value_or(Json::object());
    const Element* f = rpr ? rpr->find(wn::rFonts) : nullptr;
    s.east_asia = f && f->has(wn::eastAsia) ? f->get_or(wn::eastAsia) : js::text_at(inherited, "eastAsia").value_or("");
    const Element* sz = rpr ? rpr->find(wn::sz) : nullptr;
    s.sz = sz ? sz->get_or(wn::val) : js::text_at(inherited, "sz").value_or("");
    // Colour and page break along the style chain, as the word processor reads them.
    const auto root = part(path, "word/styles.xml");
    const auto by_id = styles_by_id(*root);
    if (const Element* c = rpr ? rpr->find(wn::color) : nullptr) s.color = c->get_or(wn::val);
    bool pb = ppr && ppr->find(wn::pageBreakBefore);
    for (std::string id = sid; !id.empty() && by_id.count(id);) {
        const Element* st = by_id.at(id);
        if (s.color.empty())
            if (const Element* srpr = st->find(wn::rPr))
                if (const Element* c = srpr->find(wn::color)) s.color = c->get_or(wn::val);
        if (const Element* sppr = st->find(wn::pPr); sppr && sppr->find(wn::pageBreakBefore)) pb = true;
        const Element* b = st->find(wn::basedOn);
        const std::string next = b ? b->get_or(wn::val) : "";
        if (next == id) break;
        id = next;
    }
    s.page_break = pb;
    return s;
}

// Style names held by more than one style id, letter case aside.
std::vector<std::string> names_held_twice(const std::string& path) {
    const auto root = part(path, "word/styles.xml");
    std::map<std::string, std::set<std::string>> ids;
    for (const Element* s : root->findall(wn::style)) ids[text::lower(text::strip(name_of(s)))].insert(s->get_or(wn::styleId));
    std::vector<std::string> out;
    for (const auto& [n, set] : ids)
        if (set.size() > 1) out.push_back(n);
    return out;
}

const std::string NUMBERING =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
    "\"><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"第%1章\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/>"
    "<w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum><w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/></w:num>"
    "</w:numbering>";

}  // namespace

TEST(FixTemplateStyles, AThesisStyleOfAnotherLevelIsNotReplaced) {
    // The thesis's «1» is its section style: heading 1 numbered at list level 1 («1.1»), its
    // sections titled without a typed number. The template's «1» is its chapter style, which
    // starts a page. The sections must not start pages; the recorded chapter takes the
    // template's chapter style under an id of its own.
    Dir d;
    const std::string styles = fixthesis::styles_xml(
        style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/>"
                   "<w:numId w:val=\"5\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr>"),
        false);
    const std::string body = para("目录") + para("第一章 绪论", "", "<w:jc w:val=\"center\"/>") + para("研究背景", "1") +
                             para("随着技术的发展，相关研究日益增多。") + para("研究内容", "1") + para("参考文献");
    const std::string src =
        fixture::make_docx(d / "a.docx", fixthesis::package(body, styles, {{"word/numbering.xml", NUMBERING}}));
    auto profile_of = [] {
        Json p = Json::object();
        p["headingStyles"] = {
            {"1", entry("1", "heading 1", 1,
                        def("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:pageBreakBefore/><w:jc w:val=\"center\"/>"
                                 "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"36\"/></w:rPr>"))}};
        return p;
    };
    Json profile = profile_of();
    fix(src, d / "out.docx", profile);
    for (const char* t : {"研究背景", "研究内容"}) {
        const Shown s = shown_of(d / "out.docx", t);
        EXPECT_FALSE(s.page_break) << t << " starts a page";
        EXPECT_EQ(s.sz, "28") << t;
    }
    const auto styles_root = part(d / "out.docx", "word/styles.xml");
    const auto by_id = styles_by_id(*styles_root);
    EXPECT_EQ(num_id_of(by_id.at("1")), "5");  // the thesis's section style as it was
    const auto got = para_styles(*part(d / "out.docx", "word/document.xml"));
    // The sections are read as sections by their style: set in the section style of the copy,
    // never in the template's chapter style, with the label «1.1» they showed.
    ASSERT_NE(got.at("第一章 绪论"), "1");
    EXPECT_NE(got.at("研究背景"), got.at("第一章 绪论"));
    const auto doc = part(d / "out.docx", "word/document.xml");
    const Element* np = para_of(*doc, "研究背景")->find(wn::pPr)->find(wn::numPr);
    ASSERT_NE(np, nullptr);
    EXPECT_EQ(np->find(wn::numId)->get_or(wn::val), "5");
    EXPECT_EQ(np->find(wn::ilvl)->get_or(wn::val), "1");
    EXPECT_TRUE(shown_of(d / "out.docx", "第一章 绪论").page_break);  // the template's chapter rule
    Json again = profile_of();
    EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
}

TEST(FixTemplateStyles, NoStyleNameIsHeldByTwoIds) {
    // The template's heading 1 and 2 have the ids «2» and «3», which in the thesis are its
    // heading 2 and 3; the thesis's heading 1 is «1». The template's definitions go under ids of
    // their own, and under names of their own too: two styles of one name are one to Word.
    Dir d;
    std::string heads;
    for (int i = 1; i <= 3; ++i)
        heads += style(std::to_string(i), "<w:name w:val=\"heading " + std::to_string(i) +
                                              "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"" +
                                              std::to_string(i - 1) + "\"/></w:pPr>");
    const std::string body = para("目录") + para("摘要", "1") + para("第一章 绪论") + para("1.1 研究背景") +
                             para("随着技术的发展，相关研究日益增多。") + para("参考文献");
    const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, fixthesis::styles_xml(heads, false)));
    auto profile_of = [] {
        Json p = Json::object();
        p["headingStyles"] = {
            {"1", entry("2", "heading 1", 1,
                        def("2", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"))},
            {"2", entry("3", "heading 2", 2,
                        def("3", "<w:name w:val=\"heading 2\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr>"))}};
        p["levels"] = {{"1", {{"zh_font", "黑体"}, {"sz", 32}}}, {"2", {{"zh_font", "黑体"}, {"sz", 28}}}};
        return p;
    };
    Json profile = profile_of();
    fix(src, d / "out.docx", profile);
    EXPECT_EQ(names_held_twice(d / "out.docx"), std::vector<std::string>{});
    const auto styles_root = part(d / "out.docx", "word/styles.xml");
    const auto by_id = styles_by_id(*styles_root);
    const auto got = para_styles(*part(d / "out.docx", "word/document.xml"));
    EXPECT_EQ(name_of(by_id.at(got.at("第一章 绪论"))), docxutils::template_style_copy_name("heading 1"));
    EXPECT_EQ(got.at("摘要"), "1");
    // The check of the copy knows the school's style under its new name.
    Json check_profile = profile_of();
    for (const auto& i : format_checker::detail::diagnose(d / "out.docx", check_profile).all_issues)
        EXPECT_EQ(i.message.find("未使用学校指定样式"), std::string::npos) << i.message;
    Json again = profile_of();
    EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
    EXPECT_EQ(names_held_twice(d / "again.docx"), std::vector<std::string>{});
}

TEST(FixTemplateStyles, ARecordedHeadingShowsItsRuleAndAnUnrecordedOneKeepsItsLook) {
    // The thesis sets its chapters and its abstract title in «1» (centred 黑体 18 pt); the
    // template's «1» states no font and no alignment (they came from a base the thesis lacks),
    // while the school's rule for chapters is 黑体 16 pt centred.
    struct Case {
        const char* what;
        std::string abstract_style;  // the abstract title's style: «1» too, or none
    };
    const Case cases[] = {{"the abstract title shares the chapter style", "1"}, {"only chapters in it", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string styles = fixthesis::styles_xml(
            style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"340\" "
                       "w:after=\"330\"/><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts "
                       "w:eastAsia=\"黑体\"/><w:sz w:val=\"36\"/></w:rPr>"),
            false);
        const std::string prose = para("随着技术的发展，相关研究日益增多。");
        const std::string body = para("目录") + para("摘要", c.abstract_style) + prose + para("第一章 引言", "1") +
                                 prose + prose + prose + para("第二章 方法", "1") + prose + para("参考文献");
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, styles));
        auto profile_of = [] {
            Json p = Json::object();
            p["headingStyles"] = {
                {"1", entry("1", "heading 1", 1,
                            def("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"
                                     "<w:rPr><w:sz w:val=\"32\"/></w:rPr>"))}};
            p["levels"] = {{"1", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}}}};
            return p;
        };
        Json profile = profile_of();
        fix(src, d / "out.docx", profile);
        for (const char* t : {"第一章 引言", "第二章 方法"}) {
            const Shown s = shown_of(d / "out.docx", t);
            EXPECT_EQ(s.jc, "center") << t;
            EXPECT_EQ(s.east_asia, "黑体") << t;
            EXPECT_EQ(s.sz, "32") << t;
        }
        if (!c.abstract_style.empty()) {
            const Shown s = shown_of(d / "out.docx", "摘要");
            EXPECT_EQ(s.jc, "center");
            EXPECT_EQ(s.east_asia, "黑体");
            EXPECT_EQ(s.sz, "36");
        }
        Json again = profile_of();
        EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
    }
}

TEST(FixGenericStyles, HeadingsKeepTheirLookWithoutAProfile) {
    // Without a profile the headings get heading styles and 黑体, and keep the rest of what they
    // showed: a centred title stays centred, its spacing stays, no colour comes in.
    const std::string blue_heading =
        style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"480\" "
                   "w:after=\"80\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:color w:val=\"0F4761\"/>"
                   "<w:sz w:val=\"48\"/></w:rPr>") +
        style("2", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"160\" "
                   "w:after=\"80\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:color w:val=\"0F4761\"/>"
                   "<w:sz w:val=\"40\"/></w:rPr>");
    const std::string justified = "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name "
                                  "w:val=\"Normal\"/><w:pPr><w:jc w:val=\"both\"/></w:pPr></w:style>";
    struct Case {
        const char* what;
        std::string styles;
        std::string chapter_style, chapter_ppr, section_style;
        std::string numbering;
        std::string section_after;  // the sections' style in the copy
    };
    const std::vector<Case> cases = {
        // The word processor's default heading styles, never used: chapters centred by hand.
        {"unused default heading styles", justified + blue_heading, "", "<w:jc w:val=\"center\"/>", "", "", "2"},
        // Chapters in a centred style of their own that is no heading style.
        {"chapters in a centred style of their own",
         justified + style("zt", "<w:name w:val=\"章标题\"/><w:basedOn w:val=\"a\"/><w:pPr><w:spacing w:before=\"240\" "
                                  "w:after=\"240\"/><w:jc w:val=\"center\"/></w:pPr>"),
         "zt", "", "", "", "Heading2"},
        // Chapters in a centred Title style at outline level 1, sections in heading 1 numbered at
        // list level 1: heading 1 sets sections here.
        {"chapters in Title, sections in a heading 1 numbered as sections",
         justified + style("a0", "<w:name w:val=\"Title\"/><w:basedOn w:val=\"a\"/><w:pPr><w:numPr><w:numId "
                                  "w:val=\"5\"/></w:numPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
                                  "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr>") +
             style("1", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/><w:pPr><w:numPr><w:ilvl w:val=\"1\"/>"
                        "<w:numId w:val=\"5\"/></w:numPr><w:jc w:val=\"left\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"),
         "a0", "", "1", NUMBERING, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        std::string styles = fixthesis::styles_xml(c.styles, false);
        // This thesis's default paragraph style is «a»: the fixture's «Normal» loses the mark.
        const std::string mark = "w:default=\"1\" w:styleId=\"Normal\"";
        styles.replace(styles.find(mark), mark.size(), "w:styleId=\"Normal\"");
        const std::string prose = para("随着技术的发展，相关研究日益增多。");
        const std::string body = para("目录") + para("第一章 绪论", c.chapter_style, c.chapter_ppr) +
                                 para("1.1 研究背景", c.section_style) + prose + prose + prose +
                                 para("第二章 方法", c.chapter_style, c.chapter_ppr) + prose + para("参考文献");
        fixture::Entries extra;
        if (!c.numbering.empty()) extra.push_back({"word/numbering.xml", c.numbering});
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body, styles, extra));
        Json none;
        const FixResult r = fix(src, d / "out.docx", none);
        // Chapters already in a chapter style of the thesis stay in it.
        if (c.chapter_style == "a0") {
            EXPECT_EQ(find_rec(r, "heading", "第一章 绪论"), nullptr);
        } else {
            EXPECT_NE(find_rec(r, "heading", "第一章 绪论"), nullptr);
        }
        EXPECT_EQ(para_styles(*part(d / "out.docx", "word/document.xml")).at("1.1 研究背景"),
                  c.section_after);
        for (const char* t : {"第一章 绪论", "第二章 方法"}) {
            const Shown after = shown_of(d / "out.docx", t);
            EXPECT_EQ(after.jc, "center") << t;
            EXPECT_EQ(after.color, "") << t;
            EXPECT_EQ(after.east_asia, "黑体") << t;
        }
        const Shown section = shown_of(d / "out.docx", "1.1 研究背景");
        EXPECT_EQ(section.jc, shown_of(src, "1.1 研究背景").jc);
        EXPECT_EQ(section.color, "");
        // The spacing before and after a chapter stays as the thesis showed it.
        const auto spacing_of = [](const std::string& path, const std::string& t) {
            const docxutils::StyleTable styles = docxutils::load_styles(path);
            const auto doc = part(path, "word/document.xml");
            const Element* p = para_of(*doc, t);
            const Element* ppr = p ? p->find(wn::pPr) : nullptr;
            const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
            const Element* sp = ppr ? ppr->find(wn::spacing) : nullptr;
            const auto resolved = docxutils::resolve_style(styles, ps ? ps->get_or(wn::val) : "a").pPr;
            auto side = [&](const std::string& a, const char* key) {
                return sp && sp->has(a) ? sp->get_or(a) : js::text_at(resolved, key).value_or("0");
            };
            return side(wn::before, "before") + "/" + side(wn::after, "after");
        };
        EXPECT_EQ(spacing_of(d / "out.docx", "第一章 绪论"), spacing_of(src, "第一章 绪论"));
        Json again;
        EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
    }
}
}  // namespace test_fix_style_fidelity
