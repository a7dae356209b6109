// What a paragraph shows: its first run showing words and its paragraph properties over its
// character and paragraph styles and the document defaults, read from a built package, and
// the two rules that choose between two forms of one value (characters or twips, lines or
// twips).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_shown {

using namespace qorv;
namespace dx = qorv::docxutils;

namespace {

const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";

std::string styles_part(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " + WNS + ">" + inner +
           "</w:styles>";
}

std::string pstyle(const std::string& id, const std::string& inner, const std::string& based_on = "",
                   bool is_default = false) {
    std::string s = std::string("<w:style w:type=\"paragraph\"") + (is_default ? " w:default=\"1\"" : "") +
                    " w:styleId=\"" + id + "\"><w:name w:val=\"" + id + "\"/>";
    if (!based_on.empty()) s += "<w:basedOn w:val=\"" + based_on + "\"/>";
    return s + inner + "</w:style>";
}

// The test document: the defaults give 宋体 10.5 pt; Normal (the default style) justifies and
// spaces 1.5 lines; Body indents two characters in characters and in twips and sets 12 pt;
// Head spaces 0.8 line before (with the twips a word processor keeps beside), 0.5 after, in
// 黑体 bold; Emph is a character style in 楷体.
const std::string STYLES =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" "
    "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>" +
    pstyle("Normal", "<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/></w:pPr>", "", true) +
    pstyle("Body", "<w:pPr><w:spacing w:before=\"240\"/><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr>"
                   "<w:rPr><w:sz w:val=\"24\"/></w:rPr>",
           "Normal") +
    pstyle("Head",
           "<w:pPr><w:spacing w:beforeLines=\"80\" w:before=\"80\" w:afterLines=\"50\"/><w:jc w:val=\"center\"/></w:pPr>"
           "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/></w:rPr>",
           "Normal") +
    "<w:style w:type=\"character\" w:styleId=\"Emph\"><w:name w:val=\"Emph\"/><w:rPr><w:rFonts w:eastAsia=\"楷体\"/>"
    "</w:rPr></w:style>";

std::string para(const std::string& ppr, const std::string& runs) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr>" + runs + "</w:p>";
}
std::string run(const std::string& text, const std::string& rpr = "") {
    return "<w:r>" + (rpr.empty() ? std::string() : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t>" + text + "</w:t></w:r>";
}

}  // namespace

// The fixture stays outside the anonymous namespace: its tests derive from it.
class Shown : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new corpus::TempDir("shown"); }
    static void TearDownTestSuite() { delete dir_; }
    // The records of `body` in a package with STYLES, and its style table.
    static std::pair<std::vector<dx::ParagraphRecord>, dx::StyleTable> read(const std::string& body) {
        const std::string path =
            fixture::make_docx(dir_->path, fixture::minimal_package(body, {{"word/styles.xml", styles_part(STYLES)}}));
        dx::DocumentHandle doc = dx::load(path);
        return {dx::paragraphs(*doc.root), dx::load_styles(path)};
    }
    static dx::ResolvedProps shown_of(const std::string& ppr, const std::string& runs) {
        auto [ps, styles] = read(para(ppr, runs));
        EXPECT_EQ(ps.size(), 1u);
        auto s = dx::shown_props(styles, ps.at(0));
        EXPECT_TRUE(s.has_value());
        return s.value_or(dx::ResolvedProps{});
    }
    static corpus::TempDir* dir_;
};
corpus::TempDir* Shown::dir_ = nullptr;

TEST_F(Shown, OwnPropertiesOverStylesOverDefaults) {
    const struct {
        const char* what;
        std::string ppr, runs;
        const char* rpr, *pPr;
    } cases[] = {
        {"no style of its own: the default style, then the defaults", "", run("字"),
         R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":"Times New Roman","sz":"21"})",
         R"({"line":"360","lineRule":"auto","jc":"both"})"},
        {"the style's chain", "<w:pStyle w:val=\"Body\"/>", run("字"),
         R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":"Times New Roman","sz":"24"})",
         R"({"firstLineChars":"200","firstLine":"480","line":"360","before":"240","lineRule":"auto","jc":"both"})"},
        {"own values outrank, spacing attribute by attribute",
         "<w:pStyle w:val=\"Body\"/><w:spacing w:after=\"120\"/><w:jc w:val=\"left\"/>", run("字", "<w:sz w:val=\"28\"/>"),
         R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":"Times New Roman","sz":"28"})",
         R"({"firstLineChars":"200","firstLine":"480","line":"360","before":"240","after":"120","lineRule":"auto","jc":"left"})"},
        // A first line in twips alone keeps the style's first line in characters, which wins;
        // a zero in characters beside the twips, or a hanging indent, replaces the style's.
        {"own first line in twips under a style's characters", "<w:pStyle w:val=\"Body\"/><w:ind w:firstLine=\"420\"/>",
         run("字"), R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":"Times New Roman","sz":"24"})",
         R"({"firstLineChars":"200","firstLine":"420","line":"360","before":"240","lineRule":"auto","jc":"both"})"},
        {"own zero in characters beside twips", "<w:pStyle w:val=\"Body\"/><w:ind w:firstLineChars=\"0\" w:firstLine=\"420\"/>",
         run("字"), R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":"Times New Roman","sz":"24"})",
         R"({"firstLineChars":"0","firstLine":"420","line":"360","before":"240","lineRule":"auto","jc":"both"})"},
        {"own hanging indent", "<w:pStyle w:val=\"Body\"/><w:ind w:left=\"420\" w:hanging=\"420\"/>", run("字"),
         R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":"Times New Roman","sz":"24"})",
         R"({"hanging":"420","left":"420","line":"360","before":"240","lineRule":"auto","jc":"both"})"},
        {"a character style between the run and the paragraph's style", "<w:pStyle w:val=\"Head\"/>",
         run("字", "<w:rStyle w:val=\"Emph\"/>"),
         R"({"ascii":"Times New Roman","eastAsia":"楷体","hAnsi":"Times New Roman","sz":"32","bold":true})",
         R"({"line":"360","before":"80","lineRule":"auto","beforeLines":"80","afterLines":"50","jc":"center"})"},
        {"the first run that shows words, not a leading tab or blank", "<w:pStyle w:val=\"Head\"/>",
         "<w:r><w:rPr><w:sz w:val=\"10\"/></w:rPr><w:tab/></w:r>" + run(" ", "<w:sz w:val=\"12\"/>") +
             run("字", "<w:b w:val=\"0\"/>"),
         R"({"ascii":"Times New Roman","eastAsia":"黑体","hAnsi":"Times New Roman","sz":"32","bold":false})",
         R"({"line":"360","before":"80","lineRule":"auto","beforeLines":"80","afterLines":"50","jc":"center"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const dx::ResolvedProps s = shown_of(c.ppr, c.runs);
        EXPECT_EQ(s.rPr.dump(), c.rpr);
        EXPECT_EQ(s.pPr.dump(), c.pPr);
    }
    // The record keeps its first run's own properties as before, beside the text run's.
    auto [ps, styles] = read(para("", "<w:r><w:rPr><w:sz w:val=\"10\"/></w:rPr><w:tab/></w:r>" +
                                          run("字", "<w:rStyle w:val=\"Emph\"/><w:sz w:val=\"24\"/>")));
    EXPECT_EQ(ps.at(0).rpr.dump(), R"({"sz":"10"})");
    EXPECT_EQ(ps.at(0).text_rpr.dump(), R"({"sz":"24"})");
    EXPECT_EQ(ps.at(0).text_run_style, std::optional<std::string>("Emph"));
}

TEST_F(Shown, UncertainWhereAStyleIsUnknownOrOfTheWrongKind) {
    for (const std::string& body : {para("<w:pStyle w:val=\"Nope\"/>", run("字")),
                                   para("<w:pStyle w:val=\"Emph\"/>", run("字")),
                                   para("", run("字", "<w:rStyle w:val=\"Body\"/>"))}) {
        auto [ps, styles] = read(body);
        EXPECT_FALSE(dx::shown_props(styles, ps.at(0)).has_value()) << body;
    }
}

TEST(ShownReading, IndentInCharactersUnlessZero) {
    const struct {
        Json ppr;
        std::optional<std::int64_t> sz;
        std::optional<std::int64_t> chars100;  // none: no first-line indent
        dx::ShownIndent::Kind kind;
    } cases[] = {
        // Word writes a zero in characters beside the twips it shows: 480 twips at 12 pt.
        {{{"firstLineChars", "0"}, {"firstLine", "480"}}, 24, 200, dx::ShownIndent::Kind::first_line},
        {{{"firstLineChars", "0"}, {"firstLine", "420"}}, 21, 200, dx::ShownIndent::Kind::first_line},
        {{{"firstLineChars", "0"}, {"firstLine", "480"}}, std::nullopt, 200, dx::ShownIndent::Kind::first_line},
        {{{"firstLineChars", "150"}, {"firstLine", "480"}}, 24, 150, dx::ShownIndent::Kind::first_line},
        {{{"firstLineChars", "0"}, {"firstLine", nullptr}}, 24, 0, dx::ShownIndent::Kind::first_line},
        {{{"firstLine", "420"}}, 24, 175, dx::ShownIndent::Kind::first_line},
        {{{"hangingChars", "0"}, {"hanging", "420"}, {"left", "420"}}, 24, std::nullopt, dx::ShownIndent::Kind::hanging},
        {{{"hangingChars", "200"}, {"leftChars", "200"}}, 24, std::nullopt, dx::ShownIndent::Kind::hanging},
        {Json::object(), 24, std::nullopt, dx::ShownIndent::Kind::none},
        {{{"firstLineChars", nullptr}, {"firstLine", nullptr}}, 24, std::nullopt, dx::ShownIndent::Kind::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dx::shown_indent(c.ppr).kind, c.kind) << c.ppr.dump();
        EXPECT_EQ(dx::first_line_chars100(c.ppr, c.sz), c.chars100) << c.ppr.dump();
    }
    EXPECT_EQ(dx::shown_indent({{"hangingChars", "0"}, {"hanging", "420"}}).key, "hanging");
}

TEST(ShownReading, SpacingInLinesUnlessZero) {
    const struct {
        Json ppr;
        bool before;
        const char* key;  // "": nothing shown
    } cases[] = {
        {{{"before", "80"}, {"beforeLines", "80"}}, true, "beforeLines"},
        {{{"before", "200"}, {"beforeLines", "0"}}, true, "before"},
        {{{"before", "200"}}, true, "before"},
        {{{"beforeLines", "50"}}, true, "beforeLines"},
        {{{"beforeLines", "0"}}, true, ""},
        {{{"after", nullptr}, {"afterLines", "50"}}, false, "afterLines"},
        {{{"after", "0"}, {"beforeLines", "50"}}, false, "after"},
        {Json::object(), false, ""},
    };
    for (const auto& c : cases) {
        const auto s = dx::shown_space(c.ppr, c.before);
        EXPECT_EQ(s ? std::string(s->key) : std::string(), c.key) << c.ppr.dump();
        if (s) {
            EXPECT_EQ(s->in_lines, std::string(c.key).find("Lines") != std::string::npos);
        }
    }
    EXPECT_EQ(dx::lines_text(80), "0.8");
    EXPECT_EQ(dx::lines_text(100), "1.0");
    EXPECT_EQ(dx::lines_text(150), "1.5");
}

TEST_F(Shown, LinesOfTheStyleOutrankTheParagraphsOwnTwips) {
    // Each attribute is inherited on its own: a paragraph that writes only w:before keeps the
    // style's w:beforeLines, which a word processor shows; a zero in lines gives the twips.
    const dx::ResolvedProps kept = shown_of("<w:pStyle w:val=\"Head\"/><w:spacing w:before=\"249\"/>", run("字"));
    EXPECT_EQ(dx::shown_space(kept.pPr, true)->key, "beforeLines");
    const dx::ResolvedProps cancelled =
        shown_of("<w:pStyle w:val=\"Head\"/><w:spacing w:beforeLines=\"0\" w:before=\"200\"/>", run("字"));
    EXPECT_EQ(dx::shown_space(cancelled.pPr, true)->key, "before");
    EXPECT_EQ(js::text_at(cancelled.pPr, "before"), std::optional<std::string>("200"));
}
}  // namespace test_shown
