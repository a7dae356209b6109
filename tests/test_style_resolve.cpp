// Style properties as a word processor shows them: the basedOn chain, the document defaults
// and the theme fonts, read from real packages and then as the profile's requirement records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_style_resolve {

using namespace qorv;
namespace dx = qorv::docxutils;
namespace fp = qorv::format_profile;
namespace fs = std::filesystem;

namespace {

const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";

std::string style(const std::string& id, const std::string& inner, const std::string& based_on = "") {
    std::string s = "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id + "\"/>";
    if (!based_on.empty()) s += "<w:basedOn w:val=\"" + based_on + "\"/>";
    return s + inner + "</w:style>";
}

std::string defaults(const std::string& rpr, const std::string& ppr = "") {
    return "<w:docDefaults><w:rPrDefault><w:rPr>" + rpr + "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>" + ppr +
           "</w:pPr></w:pPrDefault></w:docDefaults>";
}

std::string styles_part(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " + WNS + ">" + inner +
           "</w:styles>";
}

// A theme part whose font scheme gives the major and minor fonts' Latin and East Asian
// typefaces and, when not empty, a Hans script font.
std::string theme_part(const std::string& major_ea, const std::string& major_hans, const std::string& minor_ea,
                       const std::string& minor_hans) {
    auto font = [](const char* tag, const char* latin, const std::string& ea, const std::string& hans) {
        std::string s = std::string("<a:") + tag + "><a:latin typeface=\"" + latin + "\"/><a:ea typeface=\"" + ea +
                        "\"/><a:cs typeface=\"\"/>";
        if (!hans.empty()) s += "<a:font script=\"Jpan\" typeface=\"MS Mincho\"/><a:font script=\"Hans\" typeface=\"" + hans + "\"/>";
        return s + "</a:" + tag + ">";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<a:theme xmlns:a=\"" QORV_A_URI
           "\" name=\"Office\"><a:themeElements><a:fontScheme name=\"Office\">" +
           font("majorFont", "Cambria", major_ea, major_hans) + font("minorFont", "Calibri", minor_ea, minor_hans) +
           "</a:fontScheme></a:themeElements></a:theme>";
}

const std::string THEME_WITH_EA = theme_part("黑体", "", "宋体", "");
const std::string THEME_HANS_ONLY = theme_part("", "等线 Light", "", "等线");

std::string rels_to(const std::string& target) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId9\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"" +
           target + "\"/></Relationships>";
}

struct Case {
    const char* what;
    std::string styles;  // inner markup of w:styles
    fixture::Entries extra;  // theme part and relationships
    const char* sid;
    const char* spec;  // the expected FormatSpec, compact JSON
};

}  // namespace

// The fixture stays outside the anonymous namespace: its tests derive from it.
class StyleResolve : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = new std::string(corpus::temp_dir("style_resolve")); }
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
    }
    static dx::StyleTable load(const std::string& styles, fixture::Entries extra = {}) {
        extra.insert(extra.begin(), {"word/styles.xml", styles_part(styles)});
        return dx::load_styles(fixture::make_docx(*dir_, fixture::minimal_package("", extra)));
    }
    static std::string* dir_;
};
std::string* StyleResolve::dir_ = nullptr;

TEST_F(StyleResolve, RequirementsAsTheTemplateShowsThem) {
    const Case cases[] = {
        {"a body style without a size of its own takes the defaults' size",
         defaults("<w:sz w:val=\"24\"/>") + style("Normal", "<w:pPr><w:jc w:val=\"both\"/></w:pPr>"), {}, "Normal",
         R"({"sz":24,"align":"both"})"},
        {"the defaults' paragraph properties too",
         defaults("", "<w:spacing w:line=\"460\" w:lineRule=\"exact\"/>") + style("Normal", ""), {}, "Normal",
         R"({"line_rule":"exact","line_val":23})"},
        {"a three-level chain: each property from the nearest style that states it",
         defaults("<w:sz w:val=\"21\"/>") +
             style("A", "<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>") +
             style("B", "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"28\"/></w:rPr>", "A") +
             style("C", "<w:rPr><w:b/></w:rPr>", "B"),
         {}, "C", R"({"zh_font":"宋体","sz":28,"bold":true,"align":"center","indent_type":"first","indent_chars":2})"},
        {"the style's own values over its parent's",
         style("P",
               "<w:pPr><w:ind w:hangingChars=\"200\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\" w:before=\"240\"/>"
               "<w:jc w:val=\"center\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"黑体\" w:hAnsi=\"Arial\"/>"
               "<w:b/><w:sz w:val=\"24\"/></w:rPr>") +
             style("K",
                   "<w:pPr><w:ind w:firstLine=\"480\"/><w:spacing w:line=\"360\"/><w:jc w:val=\"left\"/></w:pPr>"
                   "<w:rPr><w:rFonts w:eastAsia=\"楷体\"/><w:b w:val=\"0\"/><w:sz w:val=\"32\"/></w:rPr>",
                   "P"),
         {}, "K",
         // A line without a rule is auto spacing, not the parent's exact rule; before still
         // comes from the parent. The indent in twips counts in characters of the size the
         // style shows: 480 twips at 16 pt are 1.5 characters.
         R"({"zh_font":"楷体","en_font":"Arial","sz":32,"bold":false,"align":"left","indent_type":"first",)"
         R"("indent_chars":1.5,"line_rule":"auto","line_val":360,"before_pt":12})"},
        {"a w:ind with only a left indent passes the first-line question to the parent",
         style("P", "<w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>") +
             style("K", "<w:pPr><w:ind w:left=\"420\"/></w:pPr>", "P"),
         {}, "K", R"({"indent_type":"first","indent_chars":2})"},
        {"a theme font with an East Asian typeface",
         defaults("<w:rFonts w:asciiTheme=\"minorHAnsi\" w:eastAsiaTheme=\"minorEastAsia\" w:hAnsiTheme=\"minorHAnsi\"/>") +
             style("Normal", "") + style("H1", "<w:rPr><w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr>", "Normal"),
         {{"word/theme/theme1.xml", THEME_WITH_EA}}, "H1", R"({"zh_font":"黑体","en_font":"Calibri"})"},
        {"a theme font with only a Hans script font",
         defaults("<w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/>") + style("Normal", ""),
         {{"word/theme/theme1.xml", THEME_HANS_ONLY}}, "Normal", R"({"zh_font":"等线"})"},
        {"a theme reference outranks the plain name beside it",
         style("Normal", "<w:rPr><w:rFonts w:eastAsia=\"楷体\" w:eastAsiaTheme=\"minorEastAsia\"/></w:rPr>"),
         {{"word/theme/theme1.xml", THEME_WITH_EA}}, "Normal", R"({"zh_font":"宋体"})"},
        {"without a theme part the plain name beside the reference stands",
         defaults("<w:rFonts w:eastAsia=\"仿宋\"/>") +
             style("Normal", "<w:rPr><w:rFonts w:eastAsia=\"楷体\" w:eastAsiaTheme=\"minorEastAsia\"/></w:rPr>"),
         {}, "Normal", R"({"zh_font":"楷体"})"},
        {"an unresolvable reference alone says nothing: the defaults speak",
         defaults("<w:rFonts w:eastAsia=\"仿宋\"/>") +
             style("K", "<w:rPr><w:rFonts w:eastAsiaTheme=\"minorEastAsia\" w:hAnsiTheme=\"minorBidi\"/></w:rPr>"),
         {{"word/theme/theme1.xml", theme_part("", "", "", "")}}, "K", R"({"zh_font":"仿宋"})"},
        {"the theme part the relationships name, not the usual place",
         defaults("<w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/>") + style("Normal", ""),
         {{"word/_rels/document.xml.rels", rels_to("../custom/th.xml")},
          {"custom/th.xml", THEME_WITH_EA},
          {"word/theme/theme1.xml", THEME_HANS_ONLY}},
         "Normal", R"({"zh_font":"黑体"})"},
        {"a damaged theme part leaves theme fonts unknown and fails nothing",
         defaults("<w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/><w:sz w:val=\"24\"/>") + style("Normal", ""),
         {{"word/theme/theme1.xml", "<a:theme xmlns:a=\"" QORV_A_URI "\"><a:themeElements>"}}, "Normal",
         R"({"sz":24})"},
        {"a style based on itself keeps its own values and the defaults",
         defaults("<w:sz w:val=\"24\"/>") + style("S", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", "S"), {}, "S",
         R"({"sz":24,"align":"center"})"},
        {"a two-style cycle: the partner lends nothing, the defaults still do",
         defaults("<w:sz w:val=\"24\"/>") +
             style("A", "<w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/></w:pPr>", "B") +
             style("B", "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:sz w:val=\"30\"/></w:rPr>", "A"),
         {}, "A", R"({"sz":24,"line_rule":"auto","line_val":360})"},
        {"a cycle further up the chain lends nothing either",
         defaults("<w:sz w:val=\"24\"/>") + style("A", "<w:rPr><w:b/></w:rPr>", "X") +
             style("X", "<w:rPr><w:sz w:val=\"30\"/></w:rPr>", "Y") +
             style("Y", "<w:pPr><w:jc w:val=\"right\"/></w:pPr>", "X"),
         {}, "A", R"({"sz":24,"bold":true})"},
        {"a parent the table does not define ends the chain",
         defaults("<w:sz w:val=\"24\"/>") + style("A", "<w:rPr><w:b/></w:rPr>", "Missing"), {}, "A",
         R"({"sz":24,"bold":true})"},
        {"an id the table does not define shows nothing", defaults("<w:sz w:val=\"24\"/>") + style("A", ""), {},
         "Nope", "{}"},
        {"an inherited value that is no whole number still drops only its key",
         defaults("<w:sz w:val=\"10.5\"/>") + style("A", "<w:pPr><w:jc w:val=\"both\"/></w:pPr>"), {}, "A",
         R"({"align":"both"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const dx::StyleTable t = load(c.styles, c.extra);
        EXPECT_EQ(fp::detail::style_spec(t, std::string_view(c.sid)).dump(), c.spec);
    }
}

TEST_F(StyleResolve, ChainAndRecordsKeepTheirShape) {
    const dx::StyleTable t = load(
        defaults("<w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>",
                 "<w:spacing w:after=\"160\"/>") +
        style("A", "<w:pPr><w:ind w:hanging=\"420\" w:left=\"420\"/></w:pPr>") +
        style("B", "<w:rPr><w:sz w:val=\"28\"/></w:rPr>", "A") + style("C", "", "B"));
    const dx::StyleEntry* c = t.find("C");
    ASSERT_NE(c, nullptr);
    const std::vector<const dx::StyleEntry*> chain = dx::style_chain(t, *c);
    EXPECT_EQ(chain, (std::vector<const dx::StyleEntry*>{c, t.find("B"), t.find("A")}));
    const dx::ResolvedProps r = dx::resolve_style(t, "C");
    EXPECT_EQ(r.rPr.dump(), R"({"ascii":"Times New Roman","eastAsia":"宋体","sz":"28"})");
    EXPECT_EQ(r.pPr.dump(), R"({"hanging":"420","left":"420","after":"160"})");
    // The entries themselves stay what each style writes.
    EXPECT_EQ(c->rPr, Json::object());
    EXPECT_EQ(t.defaults.rPr.dump(), R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":null,"sz":"21"})");

    // The summary reports the size and font the style shows, its own indent and line only.
    const Json s = fp::make_style_summary("C", c, &t);
    EXPECT_EQ(s.dump(), R"({"styleId":"C","name":"C","font":"宋体","size":"28","firstLineChars":"","line":""})");
}

TEST(ThemeTypeface, ReferencesByFontAndSlot) {
    dx::ThemeFonts th;
    th.major = {"Cambria", "", "黑体"};
    th.minor = {"Calibri", "宋体", "等线"};
    struct {
        const char* ref;
        std::optional<std::string> face;
    } cases[] = {
        {"minorEastAsia", "宋体"}, {"majorEastAsia", "黑体"}, {"minorHAnsi", "Calibri"}, {"majorAscii", "Cambria"},
        {"minorBidi", std::nullopt}, {"EastAsia", std::nullopt}, {"", std::nullopt}, {"minoreastasia", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        EXPECT_EQ(dx::theme_typeface(th, c.ref), c.face);
    }
    EXPECT_EQ(dx::theme_typeface(dx::ThemeFonts{}, "minorEastAsia"), std::nullopt);
}

TEST(HeadingStyleName, TheFiveNamesOfALevel) {
    EXPECT_EQ(dx::heading_style_names(2),
              (std::vector<std::string>{"heading 2", "标题 2", "heading2", "标题2", "2级标题"}));
    struct {
        const char* name;
        int level;
        bool hit;
    } cases[] = {
        {"heading 1", 1, true},   {"Heading 1", 1, true},   {"  HEADING1　", 1, true}, {"标题 2", 2, true},
        {"标题3", 3, true},       {"3级标题", 3, true},     {"heading 1", 2, false},  {"heading 1 char", 1, false},
        {"标题 1 字符", 1, false}, {"一级标题", 1, false},   {"heading  1", 1, false}, {"", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dx::is_heading_style_name(c.name, c.level), c.hit);
    }
}
}  // namespace test_style_resolve
