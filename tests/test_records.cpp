// Plain records read from documents: paragraphs, styles, margins, table borders, font
// classes, Word comments, and the heading-style map of a profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_records {

namespace fs = std::filesystem;
using namespace qorv;
namespace dx = qorv::docxutils;
using namespace std::string_view_literals;

namespace {

const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";
const std::string MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const std::string WPS_NS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape";
const std::string W14_NS = "http://schemas.microsoft.com/office/word/2010/wordml";

std::unique_ptr<xml::Element> doc(const std::string& body) {
    return xml::parse("<w:document " + WNS + " xmlns:mc=\"" + MC_NS + "\" xmlns:wp=\"" QORV_WP_URI
                      "\" xmlns:a=\"" QORV_A_URI "\" xmlns:wps=\"" + WPS_NS +
                      "\" xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>" + body + "</w:body></w:document>");
}

std::vector<dx::ParagraphRecord> paras(const std::string& body) { return dx::paragraphs(*doc(body)); }

std::unique_ptr<xml::Element> elem(const std::string& inner) {
    // A single element in the w namespace, e.g. "<w:rPr>...</w:rPr>".
    std::string s = inner;
    s.insert(s.find_first_of(" >/", 1), " " + WNS);
    return xml::parse(s);
}

fs::path tmpdir() {
    fs::path d = fs::temp_directory_path() / ("qorv_records_test_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

std::string package_with(const fixture::Entries& extra) {
    return fixture::make_docx(tmpdir().string(), fixture::minimal_package("<w:p/>", extra));
}

std::string styles_part(const std::string& styles, const std::string& extra_ns = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " + WNS + extra_ns + ">" +
           styles + "</w:styles>";
}

std::string comments_part(const std::string& comments) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments " + WNS + ">" + comments +
           "</w:comments>";
}

// A run holding a text box, stored as Word writes it: a drawing and its VML fallback.
std::string textbox_run(const std::string& inner_paras) {
    return "<w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing><wp:anchor><a:graphic><a:graphicData>"
           "<wps:wsp><wps:txbx><w:txbxContent>" +
           inner_paras +
           "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
           "<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent>" +
           inner_paras + "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
}

const std::string PICTURE_RUN = "<w:r><w:drawing><wp:inline><a:graphic/></wp:inline></w:drawing></w:r>";

}  // namespace

// ---- Paragraph records ------------------------------------------------------------------

TEST(ParagraphRecords, TextJoinsOnlyWTextsOfTheWholeParagraph) {
    struct Case {
        const char* what;
        std::string body;
        std::string text;
    } cases[] = {
        {"tab between number and title", "<w:p><w:r><w:t>1.1</w:t><w:tab/><w:t>绪论</w:t></w:r></w:p>", "1.1绪论"},
        {"white space after w:t is not text", "<w:p>\n  <w:r>\n    <w:t>甲</w:t>\n  </w:r>\n  <w:r><w:t xml:space=\"preserve\"> 乙 </w:t></w:r>\n</w:p>",
         "甲 乙 "},
        {"empty w:t, break, symbol", "<w:p><w:r><w:t/><w:br/><w:sym w:char=\"F020\"/><w:t>x</w:t></w:r></w:p>", "x"},
        {"deleted text and field codes", "<w:p><w:del><w:r><w:delText>旧</w:delText></w:r></w:del>"
                                          "<w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>新</w:t></w:r></w:p>",
         "新"},
        {"insertions, hyperlinks, content controls",
         "<w:p><w:ins><w:r><w:t>a</w:t></w:r></w:ins><w:hyperlink><w:r><w:t>b</w:t></w:r></w:hyperlink>"
         "<w:sdt><w:sdtContent><w:r><w:t>c</w:t></w:r></w:sdtContent></w:sdt></w:p>",
         "abc"},
        {"equations lie in another namespace",
         "<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>x</m:t></m:r>"
         "</m:oMath><w:r><w:t>式</w:t></w:r></w:p>",
         "式"},
    };
    for (const auto& c : cases) {
        auto ps = paras(c.body);
        ASSERT_EQ(ps.size(), 1u) << c.what;
        EXPECT_EQ(ps[0].text, c.text) << c.what;
    }
}

TEST(ParagraphRecords, EmptyParagraphKeepsStyleButNeverReadsTheMarkProperties) {
    auto ps = paras("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:pPr></w:p>"
                    "<w:p><w:pPr><w:pStyle/></w:pPr></w:p><w:p/>");
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(ps[0].text, "");
    EXPECT_EQ(ps[0].style, "Heading1");
    EXPECT_EQ(ps[0].rpr, Json::object());
    EXPECT_EQ(ps[0].pPr, Json::object());  // w:pPr without ind, spacing or jc
    EXPECT_EQ(ps[1].style, std::nullopt);  // w:pStyle without w:val
    EXPECT_EQ(ps[2].style, std::nullopt);
    EXPECT_EQ(ps[2].pPr, Json::object());
}

TEST(ParagraphRecords, FirstRunIsTheFirstRunWithoutAPicture) {
    const std::string tab_run = "<w:r><w:rPr><w:sz w:val=\"21\"/></w:rPr><w:tab/></w:r>";
    const std::string text_run = "<w:r><w:rPr><w:sz w:val=\"24\"/></w:rPr><w:t>正文</w:t></w:r>";
    struct Case {
        const char* what;
        std::string body;
        Json rpr;
    } cases[] = {
        {"a tab-only run counts", "<w:p>" + tab_run + text_run + "</w:p>", Json{{"sz", "21"}}},
        {"an inline picture is skipped", "<w:p>" + PICTURE_RUN + text_run + "</w:p>", Json{{"sz", "24"}}},
        {"a picture deep inside alternate content is skipped",
         "<w:p><w:r><mc:AlternateContent><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r>" + text_run +
             "</w:p>",
         Json{{"sz", "24"}}},
        {"a deleted run can be the first run",
         "<w:p><w:del><w:r><w:rPr><w:b/></w:rPr><w:delText>旧</w:delText></w:r></w:del>" + text_run + "</w:p>",
         Json{{"bold", true}}},
        {"a run in a hyperlink", "<w:p><w:hyperlink>" + text_run + "</w:hyperlink></w:p>", Json{{"sz", "24"}}},
        {"first run without w:rPr gives the empty map", "<w:p><w:r><w:t>a</w:t></w:r>" + text_run + "</w:p>",
         Json::object()},
        {"only pictures", "<w:p>" + PICTURE_RUN + "</w:p>", Json::object()},
        {"an embedded equation object is skipped",
         "<w:p><w:r><w:rPr><w:sz w:val=\"44\"/></w:rPr><w:object><v:shape/></w:object></w:r>" + text_run + "</w:p>",
         Json{{"sz", "24"}}},
    };
    for (const auto& c : cases) {
        auto ps = paras(c.body);
        ASSERT_EQ(ps.size(), 1u) << c.what;
        EXPECT_EQ(ps[0].rpr, c.rpr) << c.what;
    }
    // Drawings, VML pictures and embedded objects are pictures; words alone are none.
    for (const auto& [body, holds] : std::vector<std::pair<std::string, bool>>{
             {"<w:p>" + PICTURE_RUN + text_run + "</w:p>", true},
             {"<w:p><w:r><w:pict><v:shape/></w:pict></w:r></w:p>", true},
             {"<w:p><w:r><w:object><v:shape/></w:object></w:r><w:r><w:t>(3.1)</w:t></w:r></w:p>", true},
             {"<w:p>" + text_run + "</w:p>", false}}) {
        auto ps = paras(body);
        ASSERT_EQ(ps.size(), 1u) << body;
        EXPECT_EQ(ps[0].holds_picture, holds) << body;
    }
    // A formula Word writes in place is no picture; its words are none of the text.
    auto ps = paras("<w:p><m:oMath xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\"><m:r><m:t>x+1</m:t>"
                    "</m:r></m:oMath><w:r><w:t>（4-1）</w:t></w:r></w:p>");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_TRUE(ps[0].holds_math);
    EXPECT_FALSE(ps[0].holds_picture);
    EXPECT_EQ(ps[0].text, "（4-1）");
    EXPECT_FALSE(paras("<w:p>" + text_run + "</w:p>").at(0).holds_math);
}

TEST(ParagraphRecords, TextBoxParagraphsFollowTheirHolderTwiceWhenStoredTwice) {
    std::string inner = "<w:p><w:pPr><w:pStyle w:val=\"Box\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"18\"/></w:rPr>"
                        "<w:t>框内</w:t></w:r></w:p>";
    auto ps = paras("<w:p>" + PICTURE_RUN + textbox_run(inner) + "</w:p><w:p><w:r><w:t>后</w:t></w:r></w:p>");
    ASSERT_EQ(ps.size(), 4u);
    EXPECT_EQ(ps[0].text, "框内框内");
    EXPECT_EQ(ps[0].style, std::nullopt);
    EXPECT_EQ(ps[0].rpr, (Json{{"sz", "18"}}));  // from the first run inside the text box
    for (int i : {1, 2}) {
        EXPECT_EQ(ps[i].text, "框内");
        EXPECT_EQ(ps[i].style, "Box");
        EXPECT_EQ(ps[i].rpr, (Json{{"sz", "18"}}));
        EXPECT_FALSE(ps[i].in_table);
    }
    EXPECT_EQ(ps[3].text, "后");
}

TEST(ParagraphRecords, InTableGoesByEnclosingTables) {
    auto cell = [](const std::string& inner) { return "<w:tr><w:tc>" + inner + "</w:tc></w:tr>"; };
    std::string nested = "<w:tbl>" + cell("<w:p><w:r><w:t>外</w:t></w:r></w:p><w:tbl>" +
                                          cell("<w:p><w:r><w:t>内</w:t></w:r></w:p>") + "</w:tbl>") +
                         "</w:tbl>";
    std::string box_with_table = "<w:p>" + textbox_run("<w:tbl>" + cell("<w:p><w:r><w:t>框表</w:t></w:r></w:p>") +
                                                       "</w:tbl>") +
                                 "</w:p>";
    std::string table_with_box =
        "<w:tbl>" + cell("<w:p>" + textbox_run("<w:p><w:r><w:t>格框</w:t></w:r></w:p>") + "</w:p>") + "</w:tbl>";
    auto ps = paras(nested + "<w:p><w:r><w:t>正文</w:t></w:r></w:p>" + box_with_table + table_with_box);
    std::vector<std::pair<std::string, bool>> got;
    for (const auto& p : ps) got.emplace_back(p.text, p.in_table);
    std::vector<std::pair<std::string, bool>> want = {
        {"外", true},      {"内", true},   {"正文", false},  {"框表框表", false}, {"框表", true},
        {"框表", true},    {"格框格框", true}, {"格框", true}, {"格框", true},
    };
    EXPECT_EQ(got, want);
}

TEST(ParagraphRecords, SectionIsWhereTheParagraphStands) {
    // A paragraph that carries a break ends its section; a tracked earlier page setup is none.
    const std::string brk = "<w:pPr><w:sectPr><w:pgMar w:top=\"1800\"/></w:sectPr></w:pPr>";
    const std::string tracked = "<w:pPr><w:sectPr><w:pgMar w:top=\"1600\"/><w:sectPrChange><w:sectPr><w:pgMar "
                                "w:top=\"9\"/></w:sectPr></w:sectPrChange></w:sectPr></w:pPr>";
    auto root = doc("<w:p><w:r><w:t>封面</w:t></w:r></w:p><w:p>" + brk + "<w:r><w:t>封面尾</w:t></w:r></w:p>"
                    "<w:p><w:r><w:t>摘要</w:t></w:r></w:p><w:p>" + tracked + "</w:p>"
                    "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                    "<w:p><w:r><w:t>第一章</w:t></w:r></w:p><w:sectPr><w:pgMar w:top=\"1418\"/></w:sectPr>");
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const auto& p : dx::paragraphs(*root)) got.emplace_back(p.text, p.section);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::size_t>>{
                       {"封面", 0}, {"封面尾", 0}, {"摘要", 1}, {"", 1}, {"格", 2}, {"第一章", 2}}));
    std::vector<std::string> tops;
    for (const auto& m : dx::section_margins_list(*root)) tops.push_back(m.value("top", ""));
    EXPECT_EQ(tops, (std::vector<std::string>{"1800", "1600", "1418"}));
}

TEST(ParagraphRecords, StrictNamespaceDocumentGivesNoParagraphs) {
    auto root = xml::parse(
        "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body><w:p><w:r><w:t>x</w:t>"
        "</w:r></w:p></w:body></w:document>");
    EXPECT_TRUE(dx::paragraphs(*root).empty());
}

TEST(ParagraphRecords, ReadsTheGivenElementItself) {
    auto p = elem("<w:p><w:r><w:t>独</w:t></w:r></w:p>");
    auto ps = dx::paragraphs(*p);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].text, "独");
    auto t = elem("<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl>");
    ASSERT_EQ(dx::paragraphs(*t).size(), 1u);
    EXPECT_TRUE(dx::paragraphs(*t)[0].in_table);
}

TEST(RunProps, KeysInFixedOrderFromTheFirstChildOfEachName) {
    struct Case {
        std::string rpr;
        std::string json;
    } cases[] = {
        {"<w:rPr/>", "{}"},
        {"<w:rPr><w:i/><w:color w:val=\"FF0000\"/><w:szCs w:val=\"28\"/><w:bCs/></w:rPr>", "{}"},
        {"<w:rPr><w:b/><w:sz w:val=\"24\"/><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\"/></w:rPr>",
         R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":null,"sz":"24","bold":true})"},
        {"<w:rPr><w:rFonts w:hint=\"eastAsia\" w:asciiTheme=\"minorHAnsi\" w:cs=\"Arial\"/></w:rPr>",
         R"({"ascii":null,"eastAsia":null,"hAnsi":null})"},
        {"<w:rPr><w:sz/><w:sz w:val=\"30\"/></w:rPr>", R"({"sz":null})"},
        {"<w:rPr><w:sz w:val=\"小四\"/></w:rPr>", R"({"sz":"小四"})"},
        {"<w:rPr><w:b w:val=\"0\"/><w:b/></w:rPr>", R"({"bold":false})"},
    };
    for (const auto& c : cases) EXPECT_EQ(dx::detail::rpr_to_dict(elem(c.rpr).get()).dump(), c.json) << c.rpr;
    EXPECT_EQ(dx::detail::rpr_to_dict(nullptr), Json::object());
}

TEST(RunProps, BoldValues) {
    struct Case {
        const char* val;  // nullptr: no w:val
        bool bold;
    } cases[] = {{nullptr, true}, {"1", true},   {"true", true},  {"on", true},  {"OFF", true},
                 {"", true},      {"0", false},  {"false", false}, {"off", false}};
    for (const auto& c : cases) {
        std::string b = c.val ? std::string("<w:b w:val=\"") + c.val + "\"/>" : "<w:b/>";
        Json r = dx::detail::rpr_to_dict(elem("<w:rPr>" + b + "</w:rPr>").get());
        EXPECT_EQ(r, (Json{{"bold", c.bold}})) << b;
    }
}

TEST(ParaProps, IndentGroupsSpacingAndAlignment) {
    struct Case {
        std::string ppr;
        std::string json;
    } cases[] = {
        {"<w:pPr/>", "{}"},
        // A hanging indent of zero characters is no indent value: the first-line values beside it
        // are read too.
        {"<w:pPr><w:ind w:hangingChars=\"0\" w:firstLineChars=\"200\"/></w:pPr>",
         R"({"hangingChars":"0","firstLineChars":"200","firstLine":null})"},
        {"<w:pPr><w:ind w:left=\"420\" w:hangingChars=\"0\" w:hanging=\"420\"/></w:pPr>",
         R"({"hangingChars":"0","hanging":"420","left":"420"})"},
        {"<w:pPr><w:ind w:leftChars=\"200\" w:hangingChars=\"200\"/></w:pPr>",
         R"({"hangingChars":"200","leftChars":"200"})"},
        {"<w:pPr><w:ind w:hangingChars=\"\" w:hanging=\"420\" w:left=\"0\"/></w:pPr>",
         R"({"hanging":"420","left":"0"})"},
        {"<w:pPr><w:ind w:hanging=\"420\" w:left=\"\"/></w:pPr>", R"({"hanging":"420"})"},
        {"<w:pPr><w:ind/></w:pPr>", R"({"firstLineChars":null,"firstLine":null})"},
        {"<w:pPr><w:ind w:hanging=\"\" w:firstLine=\"\" w:left=\"420\"/></w:pPr>",
         R"({"firstLineChars":null,"firstLine":""})"},
        {"<w:pPr><w:spacing w:line=\"360\"/></w:pPr>", R"({"line":"360","before":null,"after":null,"lineRule":null})"},
        {"<w:pPr><w:jc w:val=\"center\"/><w:spacing w:lineRule=\"exact\" w:after=\"0\" w:line=\"400\" "
         "w:before=\"240\" w:beforeLines=\"1\"/><w:ind w:firstLine=\"480\" w:firstLineChars=\"200\"/></w:pPr>",
         R"({"firstLineChars":"200","firstLine":"480","line":"400","before":"240","after":"0","lineRule":"exact","beforeLines":"1","jc":"center"})"},
        {"<w:pPr><w:spacing w:afterLines=\"50\" w:after=\"156\"/></w:pPr>",
         R"({"line":null,"before":null,"after":"156","lineRule":null,"afterLines":"50"})"},
        {"<w:pPr><w:jc/><w:jc w:val=\"left\"/></w:pPr>", R"({"jc":null})"},
        {"<w:pPr><w:outlineLvl w:val=\"0\"/><w:keepNext/><w:numPr/></w:pPr>", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(dx::detail::ppr_to_dict(elem(c.ppr).get()).dump(), c.json) << c.ppr;
    EXPECT_EQ(dx::detail::ppr_to_dict(nullptr), Json::object());
}

TEST(ParagraphRecords, RecordsAreIndependentOfEachOther) {
    auto ps = paras("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:p>");
    ASSERT_EQ(ps.size(), 2u);
    ps[0].pPr["jc"] = "left";
    EXPECT_EQ(ps[1].pPr["jc"], "center");
}

// ---- Style table ------------------------------------------------------------------------

TEST(StyleTable, EntriesNamesAndProperties) {
    std::string styles =
        "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:basedOn w:val=\"a\"/><w:next w:val=\"a\"/></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"table\" w:default=\"true\" w:styleId=\"Grid\"><w:name/><w:basedOn/>"
        "<w:tblPr><w:tblBorders><w:top w:val=\"single\"/></w:tblBorders></w:tblPr></w:style>"
        "<w:style w:type=\"numbering\" w:default=\"0\"><w:rPr><w:sz w:val=\"28\"/></w:rPr></w:style>"
        "<w:style w:styleId=\"\"/>";
    auto t = dx::load_styles(package_with({{"word/styles.xml", styles_part(styles)}}));
    ASSERT_EQ(t.size(), 6u);
    std::vector<std::optional<std::string>> ids;
    for (const auto& [id, e] : t.entries) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{"a", "Heading1", "Strong", "Grid", std::nullopt, ""}));

    const dx::StyleEntry* normal = t.find("a"sv);
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->name, "Normal");
    EXPECT_EQ(normal->basedOn, std::nullopt);
    EXPECT_EQ(normal->rPr.dump(), R"({"ascii":null,"eastAsia":"宋体","hAnsi":null})");
    EXPECT_EQ(normal->pPr.dump(), R"({"jc":"both"})");
    EXPECT_EQ(normal->type, "paragraph");
    EXPECT_TRUE(normal->is_default);

    const dx::StyleEntry* h1 = t.find("Heading1"sv);
    EXPECT_EQ(h1->name, "Heading1");  // no w:name: the id
    EXPECT_EQ(h1->basedOn, "a");
    EXPECT_EQ(h1->rPr, Json::object());  // nothing inherited from "a" or the defaults
    EXPECT_EQ(h1->pPr, Json::object());
    EXPECT_FALSE(h1->is_default);

    EXPECT_EQ(t.find("Strong"sv)->rPr, (Json{{"bold", true}}));
    EXPECT_EQ(t.find("Strong"sv)->type, "character");
    const dx::StyleEntry* grid = t.find("Grid"sv);
    EXPECT_EQ(grid->name, std::nullopt);  // w:name without w:val
    EXPECT_EQ(grid->basedOn, std::nullopt);
    EXPECT_TRUE(grid->is_default);

    const dx::StyleEntry* anon = t.find(std::optional<std::string>());
    ASSERT_NE(anon, nullptr);
    EXPECT_EQ(anon->name, "");
    EXPECT_EQ(anon->type, "numbering");
    EXPECT_FALSE(anon->is_default);
    EXPECT_EQ(anon->rPr, (Json{{"sz", "28"}}));
    EXPECT_EQ(t.find(""sv)->name, "");  // an empty id has no name to lend
    EXPECT_EQ(t.find("missing"sv), nullptr);
}

TEST(StyleTable, DuplicateIdsTheFirstDefinitionCountsEverywhere) {
    // Word and LibreOffice use the first definition of an id; the table and style_xml agree.
    std::string styles =
        "<w:style w:styleId=\"S\"><w:name w:val=\"first\"/></w:style>"
        "<w:style w:styleId=\"T\"><w:name w:val=\"t\"/></w:style>"
        "<w:style w:styleId=\"S\"><w:name w:val=\"second\"/></w:style>"
        "<w:style><w:name w:val=\"anon1\"/></w:style><w:style><w:name w:val=\"anon2\"/></w:style>";
    std::string path = package_with({{"word/styles.xml", styles_part(styles)}});
    auto t = dx::load_styles(path);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t.entries[0].first, "S");
    EXPECT_EQ(t.entries[0].second.name, "first");
    EXPECT_EQ(t.entries[1].first, "T");
    EXPECT_EQ(t.entries[2].second.name, "anon1");
    EXPECT_EQ(dx::style_xml(path, "S"), "<w:style " + WNS + " w:styleId=\"S\"><w:name w:val=\"first\" /></w:style>");
}

TEST(StyleTable, StyleXmlDeclaresWhatItUsesAndKeepsItsTail) {
    std::string styles =
        "\n  <w:style w:type=\"paragraph\" w:styleId=\"Heading1\">\n    <w:name w:val=\"heading 1\"/>\n"
        "    <w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>\n  </w:style>\n"
        "  <w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w14:ligatures "
        "w14:val=\"none\"/></w:style>\n";
    std::string path = package_with({{"word/styles.xml", styles_part(styles, " xmlns:w14=\"" + W14_NS + "\"")}});
    EXPECT_EQ(dx::style_xml(path, "Heading1"),
              "<w:style " + WNS +
                  " w:type=\"paragraph\" w:styleId=\"Heading1\">\n    <w:name w:val=\"heading 1\" />\n"
                  "    <w:rPr><w:b /><w:sz w:val=\"32\" /></w:rPr>\n  </w:style>\n  ");
    EXPECT_EQ(dx::style_xml(path, "Heading2"),
              "<w:style " + WNS + " xmlns:w14=\"" + W14_NS +
                  "\" w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\" />"
                  "<w14:ligatures w14:val=\"none\" /></w:style>\n");
    EXPECT_EQ(dx::style_xml(path, "heading1"), "");  // ids compare case-sensitively
    EXPECT_EQ(dx::style_xml(path, ""), "");

    std::string tight = package_with({{"word/styles.xml", styles_part("<w:style w:styleId=\"X\"/><w:style/>")}});
    EXPECT_EQ(dx::style_xml(tight, "X"), "<w:style " + WNS + " w:styleId=\"X\" />");
}

TEST(StyleTable, MissingOrEmptyPartsAndFailures) {
    std::string no_styles = package_with({});
    EXPECT_TRUE(dx::load_styles(no_styles).empty());
    EXPECT_EQ(dx::style_xml(no_styles, "Heading1"), "");
    std::string no_style_elems =
        package_with({{"word/styles.xml", styles_part("<w:docDefaults/><w:latentStyles/>")}});
    EXPECT_TRUE(dx::load_styles(no_style_elems).empty());

    fs::path d = tmpdir();
    std::string missing = (d / "missing.docx").string();
    EXPECT_THROW(dx::load_styles(missing), FileError);
    EXPECT_THROW(dx::style_xml(missing, "a"), FileError);
    std::string not_zip = (d / "plain.docx").string();
    {
        std::FILE* f = std::fopen(not_zip.c_str(), "wb");
        std::fputs("not a zip archive at all", f);
        std::fclose(f);
    }
    EXPECT_THROW(dx::load_styles(not_zip), BadZipError);
    EXPECT_THROW(dx::style_xml(not_zip, "a"), BadZipError);

    std::string broken = package_with({{"word/styles.xml", "<w:styles " + WNS + "><w:style>"}});
    try {
        dx::load_styles(broken);
        ADD_FAILURE() << "no ParseError";
    } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("word/styles.xml"sv), std::string::npos) << e.what();
    }
    EXPECT_THROW(dx::style_xml(broken, "a"), ParseError);
    std::string latin1 = package_with({{"word/styles.xml", "<w:styles " + WNS + "><w:style w:styleId=\"\xe9\"/></w:styles>"}});
    EXPECT_THROW(dx::load_styles(latin1), DecodeError);
    EXPECT_THROW(dx::style_xml(latin1, "a"), DecodeError);
}

// ---- Page margins and table borders -----------------------------------------------------

TEST(PageMargins, FirstSectionOnly) {
    const std::string p = "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    auto sect_para = [&](const std::string& sect) { return "<w:p><w:pPr>" + sect + "</w:pPr></w:p>"; };
    struct Case {
        const char* what;
        std::string body;
        std::string json;
    } cases[] = {
        {"no section properties", p, "{}"},
        {"body-level only",
         p + "<w:sectPr><w:pgSz w:w=\"11906\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
             "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>",
         R"({"top":"1440","bottom":"1440","left":"1800","right":"1800","header":"851","footer":"992","gutter":"0"})"},
        {"two sections: the first one's",
         sect_para("<w:sectPr><w:pgMar w:top=\"1701\" w:bottom=\"1417\"/></w:sectPr>") +
             "<w:sectPr><w:pgMar w:top=\"1000\" w:bottom=\"1000\" w:left=\"1000\"/></w:sectPr>",
         R"({"top":"1701","bottom":"1417"})"},
        {"first section without w:pgMar",
         sect_para("<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr>") +
             "<w:sectPr><w:pgMar w:top=\"1000\"/></w:sectPr>",
         "{}"},
        {"empty value kept, foreign attribute ignored",
         "<w:sectPr><w:pgMar w:right=\"\" w:top=\"1\" foo=\"2\"/><w:pgMar w:left=\"9\"/></w:sectPr>",
         R"({"top":"1","right":""})"},
    };
    for (const auto& c : cases) EXPECT_EQ(dx::margins(*doc(c.body)).dump(), c.json) << c.what;
}

TEST(TableBorders, OwnBordersPerTableInDocumentOrder) {
    auto tbl = [](const std::string& pr, const std::string& cell = "<w:p/>") {
        return "<w:tbl>" + pr + "<w:tr><w:tc>" + cell + "</w:tc></w:tr></w:tbl>";
    };
    std::string edges =
        "<w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblBorders><w:insideV w:val=\"single\"/><w:top w:val=\"none\"/>"
        "<w:left/><w:bottom w:val=\"\"/><w:right w:val=\"nil\"/><w:insideH w:val=\"single\" w:sz=\"4\"/>"
        "<w:start w:val=\"single\"/><w:top w:val=\"double\"/></w:tblBorders></w:tblPr>";
    std::string three_line = "<w:tblPr><w:tblBorders><w:bottom w:val=\"single\"/><w:top w:val=\"thick\"/>"
                             "</w:tblBorders></w:tblPr>";
    std::string body = tbl("<w:tblPr><w:tblStyle w:val=\"Grid\"/></w:tblPr>") + tbl(edges) +
                       tbl(three_line, tbl("<w:tblPr><w:tblBorders><w:top w:val=\"dotted\"/></w:tblBorders></w:tblPr>")) +
                       tbl("") + "<w:p>" + textbox_run(tbl(three_line)) + "</w:p>";
    std::vector<std::string> got;
    for (const auto& r : dx::tables(*doc(body))) got.push_back(r.dump());
    std::vector<std::string> want = {
        "{}",
        R"({"right":"nil","insideH":"single","insideV":"single"})",
        R"({"top":"thick","bottom":"single"})",
        R"({"top":"dotted"})",
        "{}",
        R"({"top":"thick","bottom":"single"})",
        R"({"top":"thick","bottom":"single"})",
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(dx::tables(*doc("<w:p/>")).empty());
}

// ---- Font classification ----------------------------------------------------------------

TEST(Fonts, EastAsianByWholeNameOrLatinFragment) {
    struct Case {
        std::optional<std::string> name;
        bool cjk;
    } cases[] = {
        {std::nullopt, false},
        {"", false},
        {"   ", false},
        {"\u3000", false},
        {"宋体", true},
        {" \u3000宋体\u3000 ", true},
        {"微软雅黑 light", true},
        {"微软雅黑 Light", true},
        {"SimSun", true},
        {"SIMSUN", true},
        {"Microsoft YaHei", true},
        {"Microsoft JhengHei", true},
        {"Kaiti SC", true},
        {"FangSong_GB2312", true},
        {"Noto Sans CJK SC", true},
        {"Source Han Serif", true},
        {"DengXian Light", true},
        {"方正小标宋", false},
        {"华文行楷", false},
        {"华文新魏", false},
        {"宋体-简", false},
        {"MS Mincho", false},
        {"Malgun Gothic", false},
        {"MingLiU", false},
        {"Times New Roman", false},
        {"Times New Roman ", false},
        {"Arial", false},
    };
    for (const auto& c : cases) {
        std::string shown = c.name ? "«" + *c.name + "»" : "absent";
        EXPECT_EQ(dx::is_cjk_font(c.name), c.cjk) << shown;
        std::optional<std::string> want;
        if (c.name && !c.name->empty() && !c.cjk) want = c.name;
        EXPECT_EQ(dx::normalize_en_font(c.name), want) << shown;
    }
    EXPECT_EQ(dx::DEFAULT_EN_FONT, "Times New Roman");
}

TEST(Fonts, AFontListNamesItsFirstFont) {
    // A template converted from .doc names a list of alternatives; the text shows the first.
    const std::pair<const char*, const char*> names[] = {
        {"宋体;SimSun", "宋体"},
        {"楷体_GB2312;楷体", "楷体_GB2312"},
        {" 黑体 ; SimHei", "黑体"},
        {";SimSun", "SimSun"},
        {";", ""},
        {"宋体", "宋体"},
        {" 宋体 ", " 宋体 "},  // no list: as written
        {"Times New Roman", "Times New Roman"},
        {"", ""},
    };
    for (const auto& [written, shown] : names) EXPECT_EQ(dx::font_name(written), shown) << written;

    // Every reader of a document's fonts reads it so: runs, styles, the document defaults.
    const auto ps = paras("<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman;Times\" w:eastAsia=\"宋体;SimSun\" "
                          "w:hAnsi=\"\"/></w:rPr><w:t>字</w:t></w:r></w:p>");
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].rpr.dump(), R"({"ascii":"Times New Roman","eastAsia":"宋体","hAnsi":""})");
    const std::string styles =
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"等线;DengXian\"/></w:rPr></w:rPrDefault>"
        "</w:docDefaults><w:style w:type=\"paragraph\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
        "<w:rPr><w:rFonts w:ascii=\"黑体;SimHei\"/></w:rPr></w:style>";
    const auto t = dx::load_styles(package_with({{"word/styles.xml", styles_part(styles)}}));
    EXPECT_EQ(js::text_at(t.find("a"sv)->rPr, "ascii"), "黑体");
    EXPECT_EQ(js::text_at(t.defaults.rPr, "eastAsia"), "等线");
}

// ---- Word comments ----------------------------------------------------------------------

TEST(Comments, RecordsInPartOrder) {
    std::string part = comments_part(
        "<w:comment w:id=\"3\" w:author=\"教务处\" w:initials=\"J\" w:date=\"2024-01-01T00:00:00Z\">"
        "<w:p><w:r><w:t>一级标题：黑体</w:t></w:r></w:p><w:p><w:r><w:t>三号，居中</w:t></w:r></w:p></w:comment>"
        "<w:comment w:id=\"1\" w:author=\"\"><w:p><w:r><w:t xml:space=\"preserve\">\u3000 正文 宋体</w:t>"
        "<w:tab/></w:r><w:r><w:t xml:space=\"preserve\">小四 \u3000</w:t></w:r></w:p></w:comment>"
        "<w:comment w:id=\"1\"><w:p><w:r><w:t xml:space=\"preserve\"> \u3000 </w:t></w:r></w:p></w:comment>"
        "<w:comment><w:p><w:r><w:delText>删</w:delText><w:instrText>PAGE</w:instrText></w:r></w:p></w:comment>");
    auto cs = dx::comments(package_with({{"word/comments.xml", part}}));
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0].id, "3");
    EXPECT_EQ(cs[0].author, "教务处");
    EXPECT_EQ(cs[0].text, "一级标题：黑体三号，居中");
    EXPECT_EQ(cs[1].id, "1");
    EXPECT_EQ(cs[1].author, "");
    EXPECT_EQ(cs[1].text, "正文 宋体小四");
    EXPECT_EQ(cs[2].id, "1");
    EXPECT_EQ(cs[2].author, "");
    EXPECT_EQ(cs[2].text, "");
    EXPECT_EQ(cs[3].id, std::nullopt);
    EXPECT_EQ(cs[3].text, "");
}

TEST(Comments, MissingPartAndFailures) {
    EXPECT_TRUE(dx::comments(package_with({})).empty());
    EXPECT_TRUE(dx::comments(package_with({{"word/comments.xml", comments_part("")}})).empty());
    fs::path d = tmpdir();
    EXPECT_THROW(dx::comments((d / "none.docx").string()), FileError);
    EXPECT_THROW(dx::comments(d.string()), FileError);  // a folder
    std::string broken = package_with({{"word/comments.xml", "<w:comments " + WNS + "><w:comment></w:comments>"}});
    try {
        dx::comments(broken);
        ADD_FAILURE() << "no ParseError";
    } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("word/comments.xml"sv), std::string::npos) << e.what();
    }
    EXPECT_THROW(dx::comments(package_with({{"word/comments.xml", "<w:comments " + WNS + ">\xff</w:comments>"}})),
                 DecodeError);
}

TEST(Comments, StoredAndDeflatedEntriesReadAlike) {
    std::string part = comments_part("<w:comment w:id=\"0\" w:author=\"A\"><w:p><w:r><w:t>甲</w:t></w:r></w:p></w:comment>");
    fixture::EntryList entries;
    for (const auto& [name, data] : fixture::minimal_package("<w:p/>")) entries.emplace_back(name, data, false);
    entries.emplace_back("word/comments.xml", part, true);
    auto cs = dx::comments(fixture::make_docx(tmpdir().string(), entries));
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(cs[0].text, "甲");
}

// ---- Heading-style map normalisation ----------------------------------------------------

TEST(HeadingStyles, NonMapsAndMapsWithoutStringsStayAsTheyAre) {
    for (const char* text : {"null", "[1,2]", "\"x\"", "3", "{}", R"({"headingStyles":null})",
                             R"({"headingStyles":["Heading1"]})", R"({"headingStyles":"Heading1"})",
                             R"({"a":1,"headingStyles":{"1":{"name":"x"},"2":null,"3":{}}})"}) {
        Json j = Json::parse(text);
        Json before = j;
        Json& out = dx::normalize_heading_styles(j);
        EXPECT_EQ(&out, &j);
        EXPECT_EQ(j, before) << text;
    }
}

TEST(HeadingStyles, StringsAreWrappedInPlaceAndOrderKept) {
    Json j = Json::parse(
        R"({"source":"t.docx","headingStyles":{"3":"Heading3","1":{"styleId":"a1","font":"黑体"},"2":"","x":null,"9":5},"levels":{}})");
    const Json* level1 = &j["headingStyles"]["1"];
    Json& out = dx::normalize_heading_styles(j);
    EXPECT_EQ(&out, &j);
    EXPECT_EQ(j.dump(),
              R"({"source":"t.docx","headingStyles":{"3":{"styleId":"Heading3"},"1":{"styleId":"a1","font":"黑体"},)"
              R"("2":{"styleId":""},"x":null,"9":5},"levels":{}})");
    EXPECT_EQ(&j["headingStyles"]["1"], level1);  // a map value is the same object
}
}  // namespace test_records
