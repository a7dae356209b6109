// Headings the correction makes are headings in Word's outline and show their level's look:
// a school style that takes its look from a parent style arrives with that look, a heading's
// own outline level does not keep it out of the outline, and a second correction over the copy
// finds the school's styles already there and writes nothing.
#include <gtest/gtest.h>

#include <set>
#include <optional>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_heading_styles {

using namespace qorv;
using namespace qorv::headings_fix;
using changetest::change_count;
using fixthesis::para;
using qorv::xml::Element;

namespace {

struct Dir : corpus::TempDir {
    Dir() : corpus::TempDir("fixheadingstyles") {}
};

std::string styles_part(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + fixthesis::W_NS +
           "\">" + inner + "</w:styles>";
}

const std::string NORMAL =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr><w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>";

// A school template whose heading 1 takes its look from «一级标题»: the parent holds the
// font, size, weight, centring and outline level, the heading style only its spacing.
std::string inheriting_template(const Dir& d) {
    const std::string styles = styles_part(
        NORMAL +
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"a1\"><w:name w:val=\"一级标题\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/>"
        "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"黑体\" "
        "w:hAnsi=\"Times New Roman\"/><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a1\"/>"
        "<w:next w:val=\"Normal\"/><w:pPr><w:spacing w:before=\"480\" w:after=\"240\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr>"
        "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>");
    const std::string prose = "本章给出论文的研究背景与意义，并概述全文的结构安排与主要内容。";
    const std::string body = para("第1章 绪论", "Heading1") + para("1.1 研究背景", "Heading2") + para(prose) +
                             para("本节说明研究的意义。") + para("第2章 方法", "Heading1") + para("2.1 总体设计", "Heading2") +
                             para("本章介绍方法的总体设计。");
    return fixture::make_docx(d / "template.docx", fixthesis::package(body, styles));
}

std::unique_ptr<Element> part(const std::string& path, const std::string& name) {
    zipio::Archive z(path);
    return xml::parse(z.read(name).value_or(""));
}

std::multiset<std::string> style_ids(const std::string& path) {
    std::multiset<std::string> out;
    const auto styles = part(path, "word/styles.xml");
    for (const Element* s : styles->findall(wn::style)) out.insert(s->get_or(wn::styleId));
    return out;
}

// The w:val of the paragraph property `tag` (w:pStyle, w:outlineLvl) of the paragraph whose text
// is `text`; empty for none.
std::string own_value(const std::string& path, const std::string& text, std::string_view tag) {
    const auto doc = part(path, "word/document.xml");
    for (const Element* p : doc->iter(wn::p))
        if (text::strip(p->itertext_of(wn::t)) == text) {
            const Element* ppr = p->find(wn::pPr);
            const Element* v = ppr ? ppr->find(tag) : nullptr;
            return v ? v->get_or(wn::val) : "";
        }
    return "";
}

// The style id of the paragraph whose text is `text` (empty for none).
std::string style_of(const std::string& path, const std::string& text) { return own_value(path, text, wn::pStyle); }

// The paragraph's own outline level (empty for none).
std::string own_outline(const std::string& path, const std::string& text) { return own_value(path, text, wn::outlineLvl); }

// The outline level the paragraph shows in the copy at `path`: its own, else its style's.
std::optional<int> shown_outline(const std::string& path, const docxutils::StyleTable& styles, const std::string& text) {
    const std::string own = own_outline(path, text);
    return own.empty() ? docxutils::style_outline_level(styles, style_of(path, text)) : std::optional<int>(std::stoi(own));
}

}  // namespace

TEST(FixTemplateChain, AStyleTakenFromTheTemplateCarriesTheLookItShowsThere) {
    Dir d;
    Json profile = format_profile::extract(inheriting_template(d));
    const std::string body = fixthesis::small_thesis_body();
    std::string misstyled = body;
    const std::string sentence = para("本章介绍系统的总体设计(包括三个模块)。");
    misstyled.replace(misstyled.find(sentence), sentence.size(), para("本章介绍系统的总体设计(包括三个模块)。", "Heading1"));
    const std::string own_heading1 =
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
        "w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>";
    const struct {
        const char* what;
        std::string styles;
        std::string body;
    } cases[] = {
        {"a thesis without the template's styles", styles_part(NORMAL), body},
        // Its own «heading 1» on a sentence stays its own: the school's takes an id and a name
        // of its own in the copy («heading 1（学校模板）»), which no built-in name makes a heading.
        {"a thesis whose heading 1 sets a sentence", styles_part(NORMAL + own_heading1),
         misstyled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = fixture::make_docx(d / "thesis.docx", fixthesis::package(c.body, c.styles));
        const std::string out = d / "out.docx";
        Json p1 = profile;
        fix(src, out, p1);
        const docxutils::StyleTable styles = docxutils::load_styles(out);
        for (const char* chapter : {"第一章 绪论", "第二章 方法"}) {
            SCOPED_TRACE(chapter);
            const std::string sid = style_of(out, chapter);
            ASSERT_FALSE(sid.empty());
            const docxutils::ResolvedProps shown = docxutils::resolve_style(styles, sid);
            EXPECT_EQ(js::text_at(shown.rPr, "sz").value_or(""), "32");
            EXPECT_EQ(js::text_at(shown.rPr, "eastAsia").value_or(""), "黑体");
            EXPECT_EQ(js::text_at(shown.pPr, "jc").value_or(""), "center");
            EXPECT_EQ(docxutils::style_outline_level(styles, sid), std::optional<int>(0));
        }
        // A second correction finds the school's styles there and writes nothing.
        Json p2 = profile;
        const std::string again = d / "again.docx";
        EXPECT_EQ(change_count(fix(out, again, p2)), 0u);
        EXPECT_EQ(style_ids(again), style_ids(out));
    }
}

TEST(FixOutline, AHeadingsOwnOutlineLevelGoesUnderItsNewStyle) {
    // A WPS thesis states body text (9) on its chapters and sections: under the heading style
    // the correction sets, Word would show none of them in its outline. A stated level that
    // is the heading's own stays.
    Dir d;
    auto lvl = [](const char* v) { return "<w:outlineLvl w:val=\"" + std::string(v) + "\"/>"; };
    std::string body = fixthesis::small_thesis_body();
    for (const auto& [title, v] : std::vector<std::pair<std::string, std::string>>{
             {"第一章 绪论", "9"}, {"1.1 研究背景", "9"}, {"第二章 方法", "0"}, {"2.1 总体设计", "9"}}) {
        const std::string plain = para(title);
        body.replace(body.rfind(plain), plain.size(), para(title, "", lvl(v.c_str())));
    }
    // Its Normal is Word's 10.5 pt: the headings the correction styles are not set below the
    // 12 pt body it writes.
    std::string styles = fixthesis::styles_xml();
    const std::string normal = "<w:name w:val=\"Normal\"/>";
    styles.replace(styles.find(normal), normal.size(), normal + "<w:rPr><w:sz w:val=\"21\"/></w:rPr>");
    const std::string src = fixture::make_docx(d / "wps.docx", fixthesis::package(body, styles));
    Json none = Json(nullptr);
    const std::string out = d / "out.docx";
    fix(src, out, none);
    const struct {
        const char* text;
        const char* own;  // its own outline level in the copy
        int level;        // the level its style gives
    } cases[] = {
        {"第一章 绪论", "", 0},
        {"1.1 研究背景", "", 1},
        {"第二章 方法", "0", 0},
        {"2.1 总体设计", "", 1},
    };
    const docxutils::StyleTable copy_styles = docxutils::load_styles(out);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(own_outline(out, c.text), c.own);
        EXPECT_EQ(docxutils::style_outline_level(copy_styles, style_of(out, c.text)), std::optional<int>(c.level));
        const auto sz = js::text_at(docxutils::resolve_style(copy_styles, style_of(out, c.text)).rPr, "sz");
        EXPECT_GE(std::stoi(sz.value_or("0")), 24);
    }
    Json again = Json(nullptr);
    EXPECT_EQ(change_count(fix(out, d / "again.docx", again)), 0u);
}

TEST(FixOutline, ChaptersInAListAtASectionsLevelAreChapters) {
    // Chapters in «List Paragraph» whose label Word writes («第1章»), each stating the outline
    // level of a section, and their sections one level deeper: the correction keeps them in
    // the author's style and gives each the outline level of its own level.
    Dir d;
    auto numbered = [](const std::string& text, int num, int ilvl, int outline) {
        return para(text, "ListParagraph",
                    "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"" + std::to_string(num) +
                        "\"/></w:numPr><w:outlineLvl w:val=\"" + std::to_string(outline) + "\"/>");
    };
    std::string body = fixthesis::small_thesis_body();
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {para("第一章 绪论"), numbered("绪论", 1, 0, 1)},
             {para("1.1 研究背景"), numbered("研究背景", 2, 1, 2)},
             {para("第二章 方法"), numbered("方法", 1, 0, 1)},
             {para("2.1 总体设计"), numbered("总体设计", 2, 1, 2)}})
        body.replace(body.rfind(from), from.size(), to);
    const std::string numbering =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
        "\"><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
        "w:val=\"decimal\"/><w:lvlText w:val=\"第%1章\"/></w:lvl></w:abstractNum><w:abstractNum w:abstractNumId=\"2\">"
        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl>"
        "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num w:numId=\"2\">"
        "<w:abstractNumId w:val=\"2\"/></w:num></w:numbering>";
    const std::string styles = fixthesis::styles_xml(
        "<w:style w:type=\"paragraph\" w:styleId=\"ListParagraph\"><w:name w:val=\"List Paragraph\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"420\"/></w:pPr></w:style>");
    const std::string src = fixture::make_docx(
        d / "list.docx", fixthesis::package(body, styles, {{"word/numbering.xml", numbering}}));
    Json none;
    const std::string out = d / "out.docx";
    const FixResult r = fix(src, out, none);
    const docxutils::StyleTable copy_styles = docxutils::load_styles(out);
    for (const auto& [title, level] : std::vector<std::pair<std::string, int>>{
             {"绪论", 1}, {"研究背景", 2}, {"方法", 1}, {"总体设计", 2}}) {
        SCOPED_TRACE(title);
        const auto* rec = changetest::find_rec(r, "heading", title);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->level, level);
        EXPECT_EQ(shown_outline(out, copy_styles, title), std::optional<int>(level - 1));
    }
    Json again;
    EXPECT_EQ(change_count(fix(out, d / "again.docx", again)), 0u);
}

TEST(FixOutline, ChaptersNumberedByACustomStyleAreInTheOutlineOnTheFirstRun) {
    // Chapters whose custom style numbers them («第一章», Word's label) and states no outline
    // level: the correction keeps the author's style and puts them in Word's outline at once,
    // as it does their sections.
    Dir d;
    std::string body = fixthesis::small_thesis_body();
    auto list = [](int ilvl) {
        return "<w:numPr><w:ilvl w:val=\"" + std::to_string(ilvl) + "\"/><w:numId w:val=\"1\"/></w:numPr>";
    };
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {para("第一章 绪论"), para("绪论", "zhang")},
             {para("1.1 研究背景"), para("研究背景", "", list(1))},
             {para("第二章 方法"), para("方法", "zhang")},
             {para("2.1 总体设计"), para("总体设计", "", list(1))}})
        body.replace(body.rfind(from), from.size(), to);
    const std::string numbering =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" + fixthesis::W_NS +
        "\"><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
        "w:val=\"chineseCounting\"/><w:lvlText w:val=\"第%1章\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\">"
        "<w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
    const std::string styles = fixthesis::styles_xml(
        "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"zhang\"><w:name w:val=\"论文章名\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:jc w:val=\"center\"/></w:pPr>"
        "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>");
    const std::string src =
        fixture::make_docx(d / "custom.docx", fixthesis::package(body, styles, {{"word/numbering.xml", numbering}}));
    Json none;
    const std::string out = d / "out.docx";
    fix(src, out, none);
    const docxutils::StyleTable copy_styles = docxutils::load_styles(out);
    for (const auto& [title, level] : std::vector<std::pair<std::string, int>>{
             {"绪论", 1}, {"研究背景", 2}, {"方法", 1}, {"总体设计", 2}}) {
        SCOPED_TRACE(title);
        EXPECT_EQ(shown_outline(out, copy_styles, title), std::optional<int>(level - 1));
    }
    Json again;
    EXPECT_EQ(change_count(fix(out, d / "again.docx", again)), 0u);
}

}  // namespace test_fix_heading_styles
