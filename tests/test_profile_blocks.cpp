// Building blocks of the format profile: style definitions and sample paragraphs read as
// requirement records, heading-style identification, hint paragraphs, the precedence merge,
// the comment-driven `spec` section and the profile's small records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_profile_blocks {

using namespace qorv;
namespace fp = qorv::format_profile;

namespace {

// Every fragment below uses the w prefix, which a namespace-aware parser accepts only where it is
// declared. The macro joins with the neighbouring literals at compile time, so the declaration
// uses the same URI constant as the library headers.
const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";

// A w:p element from its inner markup.
std::unique_ptr<xml::Element> para(const std::string& inner) {
    // The declaration goes on the outermost w:p, so the inner markup can use w: freely; any other
    // prefix must be declared inside the fragment, as the text box case does for v. The caller
    // owns the tree and must keep it alive while a function reads the element.
    return xml::parse("<w:p " + WNS + ">" + inner + "</w:p>");
}

// Compact JSON text: compares key order and tells 2 from 2.0.
std::string compact(const Json& j) { return j.dump(); }

// Both arguments are JSON text rather than built values, so a case can pass "null" for a map that
// is present but null, as well as "{}" for an empty one.
Json info_of(const char* rpr, const char* ppr) {
    Json info = Json::object();
    info["rPr"] = Json::parse(rpr);
    info["pPr"] = Json::parse(ppr);
    return info;
}

// Leaving out the name gives an entry with no name at all, which differs from an empty name. The
// heading and summary tests below depend on that difference.
docxutils::StyleEntry entry(const char* rpr, const char* ppr, std::optional<std::string> name = std::nullopt) {
    docxutils::StyleEntry e;
    e.name = std::move(name);
    e.rPr = Json::parse(rpr);
    e.pPr = Json::parse(ppr);
    return e;
}

}  // namespace

// ---- Style definitions as format specs -------------------------------------------------

struct StyleSpecCase {
    const char* what;
    const char* rpr;
    const char* ppr;
    const char* expected;
};

// Each row isolates one conversion from raw Word strings to spec values. An unreadable value costs
// its own key, not the whole spec: "10.5" is no whole half-point count, so sz goes while bold and
// align stay. The line pair is the exception, as an unreadable line takes its rule along.
TEST(StyleSpec, ConvertsEachKeyOnItsOwn) {
    const StyleSpecCase cases[] = {
        {"empty maps", "{}", "{}", "{}"},
        {"null maps", "null", "null", "{}"},
        {"Chinese font only in the Latin slot", R"({"ascii":"宋体","eastAsia":null,"hAnsi":null})", "{}",
         R"({"zh_font":"宋体"})"},
        {"Latin font only", R"({"ascii":"Times New Roman","eastAsia":null,"hAnsi":null})", "{}",
         R"({"zh_font":"Times New Roman","en_font":"Times New Roman"})"},
        {"non-empty hAnsi decides alone", R"({"ascii":"Times New Roman","eastAsia":"黑体","hAnsi":"宋体"})", "{}",
         R"({"zh_font":"黑体"})"},
        {"empty hAnsi falls back to ascii", R"({"ascii":"Arial","eastAsia":"黑体","hAnsi":""})", "{}",
         R"({"zh_font":"黑体","en_font":"Arial"})"},
        {"size", R"({"sz":"21"})", "{}", R"({"sz":21})"},
        {"size zero", R"({"sz":"0"})", "{}", R"({"sz":0})"},
        {"full-width digits read as their values", R"({"sz":"２１"})", "{}", R"({"sz":21})"},
        {"fractional size dropped alone", R"({"sz":"10.5","bold":true})", R"({"jc":"center"})",
         R"({"bold":true,"align":"center"})"},
        {"bold off", R"({"bold":false})", "{}", R"({"bold":false})"},
        {"bold null", R"({"bold":null})", "{}", "{}"},
        {"alignment as written", "{}", R"({"jc":"distribute"})", R"({"align":"distribute"})"},
        {"empty alignment", "{}", R"({"jc":""})", "{}"},
        {"first-line chars", "{}", R"({"firstLineChars":"200","firstLine":null})",
         R"({"indent_type":"first","indent_chars":2})"},
        {"first-line chars rounded down", "{}", R"({"firstLineChars":"250"})",
         R"({"indent_type":"first","indent_chars":2})"},
        // A zero in characters is no indent value: the twips beside it show, in characters
        // of the size (12 pt where none is given), a part of a character included.
        {"written zero in characters gives the twips", "{}", R"({"firstLineChars":"0","firstLine":"420"})",
         R"({"indent_type":"first","indent_chars":1.75})"},
        {"zero in characters alone", "{}", R"({"firstLineChars":"0","firstLine":null})",
         R"({"indent_type":"first","indent_chars":0})"},
        {"first-line twips", "{}", R"({"firstLineChars":null,"firstLine":"420"})",
         R"({"indent_type":"first","indent_chars":1.75})"},
        {"first-line twips 480", "{}", R"({"firstLine":"480"})", R"({"indent_type":"first","indent_chars":2})"},
        {"first-line twips at 10.5 pt", R"({"sz":"21"})", R"({"firstLine":"420"})",
         R"({"sz":21,"indent_type":"first","indent_chars":2})"},
        {"negative first-line twips", "{}", R"({"firstLine":"-250"})",
         R"({"indent_type":"first","indent_chars":-1.04})"},
        {"hanging chars are a float", "{}", R"({"hangingChars":"200","leftChars":"200"})",
         R"({"indent_type":"hanging","hanging_chars":2.0})"},
        {"unreadable first-line chars keep the type", "{}", R"({"firstLineChars":"2x"})",
         R"({"indent_type":"first"})"},
        {"unreadable hanging keeps the type", "{}", R"({"hanging":"auto","firstLine":"480"})",
         R"({"indent_type":"hanging"})"},
        {"hanging beats a merged first-line indent", "{}", R"({"hangingChars":"150","firstLineChars":"200"})",
         R"({"indent_type":"hanging","hanging_chars":1.5})"},
        {"auto line", "{}", R"({"line":"360","lineRule":null})", R"({"line_rule":"auto","line_val":360})"},
        {"exact line in points", "{}", R"({"line":"400","lineRule":"exact"})",
         R"({"line_rule":"exact","line_val":20})"},
        {"at-least line rounded down", "{}", R"({"line":"310","lineRule":"atLeast"})",
         R"({"line_rule":"atLeast","line_val":15})"},
        {"rule compared case-sensitively", "{}", R"({"line":"400","lineRule":"Exact"})",
         R"({"line_rule":"auto","line_val":400})"},
        {"fractional line drops both line keys", "{}", R"({"line":"1.5","lineRule":"exact","before":"156"})",
         R"({"before_pt":7.8})"},
        {"rule without line", "{}", R"({"lineRule":"exact"})", "{}"},
        {"spacing zero", "{}", R"({"before":"0"})", R"({"before_pt":0})"},
        // Points as Word shows them, to the hundredth: no value cut to a whole point.
        {"twips to points kept whole", "{}", R"({"before":"-250","after":"250"})",
         R"({"before_pt":-12.5,"after_pt":12.5})"},
        {"a spacing Word shows as 19.85 points", "{}", R"({"before":"397"})", R"({"before_pt":19.85})"},
        {"unreadable before leaves after", "{}", R"({"before":"12pt","after":"40"})", R"({"after_pt":2})"},
        {"empty before is no number", "{}", R"({"before":"","after":null})", "{}"},
        {"left indents are not read", "{}", R"({"leftChars":"200","left":"420"})", "{}"},
    };
    // A failed EXPECT does not stop the loop, so one run reports every broken row, each named by
    // its description.
    for (const auto& c : cases) {
        EXPECT_EQ(compact(fp::detail::style_spec(info_of(c.rpr, c.ppr))), c.expected) << c.what;
    }
}

// This has its own test because the quotient is not a short decimal that could be written into an
// expected string: 420 / 567 is about 0.7407 cm, with 567 twips taken as a centimetre.
TEST(StyleSpec, HangingTwipsAreUnroundedCentimetres) {
    Json spec = fp::detail::style_spec(info_of("{}", R"({"hanging":"420","left":"420"})"));
    EXPECT_EQ(spec.at("indent_type"), "hanging");
    // The type is checked first because get<double>() would also convert an integer, and a rounded
    // result could then be harder to tell from a wrong one.
    ASSERT_TRUE(spec.at("hanging_cm").is_number_float());
    EXPECT_DOUBLE_EQ(spec.at("hanging_cm").get<double>(), 420 / 567.0);
    // Just indent_type and hanging_cm may appear; the left indent that came with the hanging one
    // must leave no key of its own.
    EXPECT_EQ(spec.size(), 2u);
}

TEST(StyleSpec, WritesKeysInRecordOrderWhateverTheInputOrder) {
    // (480 twips at 16 pt are 1.5 characters.)
    Json info = info_of(R"({"sz":"32","bold":true,"hAnsi":"Arial","ascii":"Arial","eastAsia":"黑体"})",
                        R"({"after":"100","before":"200","lineRule":"exact","line":"440","firstLine":"480","jc":"center"})");
    EXPECT_EQ(compact(fp::detail::style_spec(info)),
              R"({"zh_font":"黑体","en_font":"Arial","sz":32,"bold":true,"align":"center",)"
              R"("indent_type":"first","indent_chars":1.5,"line_rule":"exact","line_val":22,"before_pt":10,"after_pt":5})");
}

// Nothing to read is not an error: a null value, an object without either map, a null entry
// pointer and a default entry all give an empty spec. The cast makes it explicit that the pointer
// form is being called.
TEST(StyleSpec, AbsentInputsAndEntries) {
    EXPECT_EQ(compact(fp::detail::style_spec(Json())), "{}");
    EXPECT_EQ(compact(fp::detail::style_spec(Json::object())), "{}");
    EXPECT_EQ(compact(fp::detail::style_spec(static_cast<const docxutils::StyleEntry*>(nullptr))), "{}");
    EXPECT_EQ(compact(fp::detail::style_spec(docxutils::StyleEntry{})), "{}");
    // The name is set to show that it never enters the spec, and the null font slots add no
    // en_font. The alignment "both" passes through unchanged.
    auto e = entry(R"({"ascii":null,"eastAsia":"仿宋","hAnsi":null,"sz":"24"})", R"({"jc":"both"})", "正文");
    EXPECT_EQ(compact(fp::detail::style_spec(e)), R"({"zh_font":"仿宋","sz":24,"align":"both"})");
}

TEST(StyleSpec, LeavesItsInputAloneAndRejectsNonMaps) {
    // Both values are ones the conversion cannot read, so the comparison covers the paths that
    // drop a key, where erasing it from the caller's object would be the likeliest slip.
    Json info = info_of(R"({"sz":"10.5"})", R"({"firstLineChars":"2x"})");
    const Json before = info;
    fp::detail::style_spec(info);
    EXPECT_EQ(compact(info), compact(before));

    // A value of the wrong kind throws, unlike null or a missing key, which count as empty. The
    // check applies to the inner maps as well as to the outer value.
    Json bad = Json::object();
    bad["rPr"] = "黑体";
    EXPECT_THROW(fp::detail::style_spec(bad), qorv::Error);
    EXPECT_THROW(fp::detail::style_spec(Json::array()), qorv::Error);
}

// ---- Heading-style identification ------------------------------------------------------

TEST(StyleLevel, IdFirstThenNameOneDigit) {
    // The id is tried before the name, so "Heading2" beats "标题 1". Case does not matter, the word
    // may stand inside a longer id, and one digit is read, so "Heading12" gives 1. In the name, an
    // ideographic space and a full-width digit are accepted too.
    struct Case {
        const char* sid;
        const char* name;
        // An optional keeps level 0, which "Heading0" yields, apart from no level at all.
        std::optional<int> level;
    };
    const Case cases[] = {
        {"Heading2", "标题 1", 2},
        {"a1", "标题 3", 3},
        {"1", "heading 1", 1},
        {"Heading", "标题", std::nullopt},
        {"", "", std::nullopt},
        {"Heading12", "", 1},
        {"myHEADING 5char", "", 5},
        {"x", "标题\u3000２", 2},
        {"x", "标题 4", 4},
        {"Heading0", "", 0},
        {"Title", "Heading", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fp::detail::style_level(c.sid, c.name), c.level) << c.sid << " / " << c.name;
    }
}

TEST(IsHeadingStyleId, NameTestThenBuiltInIds) {
    // The name need not carry a level: "副标题" and "TOC Heading" match as well. The id passed with
    // these names, "any", could not pass by itself, so each success is due to the name.
    const char* heading_names[] = {"heading 1", "Heading 2 Char", "标题 3", "副标题", "TOC Heading"};
    for (const char* n : heading_names) {
        auto e = entry("{}", "{}", n);
        EXPECT_TRUE(fp::detail::is_heading_style_id("any", &e)) << n;
    }
    struct Case {
        const char* sid;
        std::optional<std::string> name;  // none: no entry at all
        bool expected;
    };
    // When the name does not match, the id decides, so "Heading1" passes even under the name
    // "Normal". This id test is stricter than the level test above: lower-case "heading1" fails,
    // and so does "Heading4", while "Heading3" passes.
    const Case cases[] = {
        {"Heading1", std::string("Normal"), true},
        {"Heading1", std::nullopt, true},
        {"heading1", std::string(""), false},
        {"Heading4", std::string(""), false},
        {"2", std::string("正文"), false},
        {"Heading3", std::string("正文"), true},
    };
    for (const auto& c : cases) {
        // The entry is local to this branch and passed by address, so it has to outlive the call.
        // Rows without a name pass a null pointer, which must also lead to the id test.
        if (c.name) {
            auto e = entry("{}", "{}", *c.name);
            EXPECT_EQ(fp::detail::is_heading_style_id(c.sid, &e), c.expected) << c.sid;
        } else {
            EXPECT_EQ(fp::detail::is_heading_style_id(c.sid, nullptr), c.expected) << c.sid;
        }
    }
    // An entry whose name element has no value falls back to the id test.
    auto unnamed = entry("{}", "{}");
    EXPECT_FALSE(fp::detail::is_heading_style_id("Heading5", &unnamed));
}

// ---- Sample paragraphs: direct formatting ----------------------------------------------

TEST(ParaDirectFmt, RunMapFromFirstRunThatSaysAnything) {
    // The first half of the result holds raw attribute strings, with bold as a boolean; turning
    // them into numbers is left to style_spec. One run supplies the map, and later runs are not
    // merged in, apart from the East Asian font, which follows the text.
    struct Case {
        const char* what;
        const char* inner;
        const char* run;
    };
    // In the numbered entry, "[5]  " gives sz 21 but its 黑体 is discarded, and 高松 in the next run
    // supplies 宋体. If the CJK run names no East Asian font, the key is left out rather than taken
    // from the number run.
    const Case cases[] = {
        {"run without rPr passed over",
         "<w:r><w:t>a</w:t></w:r><w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:r>", R"({"eastAsia":"黑体"})"},
        {"colour and italics only passed over",
         "<w:r><w:rPr><w:color w:val=\"FF0000\"/><w:i/></w:rPr></w:r>"
         "<w:r><w:rPr><w:sz w:val=\"28\"/><w:szCs w:val=\"30\"/></w:rPr></w:r>",
         R"({"sz":"28"})"},
        {"bold off is a key; later fonts unread",
         "<w:r><w:rPr><w:b w:val=\"0\"/></w:rPr></w:r><w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr></w:r>",
         R"({"bold":false})"},
        {"hyperlink runs never supply properties",
         "<w:hyperlink><w:r><w:rPr><w:sz w:val=\"40\"/></w:rPr></w:r></w:hyperlink>"
         "<w:r><w:rPr><w:b/></w:rPr></w:r>",
         R"({"bold":true})"},
        {"font attributes in fixed order, empty and theme ones skipped",
         "<w:r><w:rPr><w:rFonts w:hAnsi=\"Arial\" w:asciiTheme=\"minorHAnsi\" w:ascii=\"\" w:eastAsia=\"宋体\"/>"
         "<w:sz w:val=\"\"/></w:rPr></w:r>",
         R"({"eastAsia":"宋体","hAnsi":"Arial"})"},
        {"no runs", "<w:pPr><w:rPr><w:sz w:val=\"44\"/></w:rPr></w:pPr>", "{}"},
        // An entry's number and its Latin words show no East Asian font: the first run holding
        // CJK text tells the paragraph's, or nothing does.
        {"a number run's East Asian font is none of the entry's",
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"21\"/></w:rPr><w:t>[5]  </w:t></w:r>"
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr><w:t>高松</w:t></w:r>",
         R"({"eastAsia":"宋体","sz":"21"})"},
        {"a Latin entry states none",
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>[1]  </w:t></w:r>"
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>Cheng B. Higherhrnet[A]</w:t></w:r>",
         "{}"},
        {"a CJK run without a font of its own",
         "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"黑体\"/></w:rPr><w:t>[5] </w:t></w:r>"
         "<w:r><w:rPr><w:rFonts w:ascii=\"宋体\" w:hint=\"eastAsia\"/></w:rPr><w:t>高松</w:t></w:r>",
         R"({"ascii":"Times New Roman"})"},
        {"a CJK first run keeps its font",
         "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:t>摘要</w:t></w:r>", R"({"eastAsia":"黑体"})"},
    };
    for (const auto& c : cases) {
        auto p = para(c.inner);
        EXPECT_EQ(compact(fp::detail::para_direct_fmt(*p).first), c.run) << c.what;
    }
}

TEST(ParaDirectFmt, BoldValues) {
    struct Case {
        const char* attr;
        bool bold;
    };
    // An element without w:val means bold. The values that switch it off are matched exactly, so
    // "False" with a capital still reads as bold. Each attribute text begins with a space because
    // it is pasted directly after the tag name.
    const Case cases[] = {{"", true},         {" w:val=\"1\"", true},     {" w:val=\"true\"", true},
                          {" w:val=\"0\"", false}, {" w:val=\"false\"", false}, {" w:val=\"off\"", false},
                          {" w:val=\"False\"", true}};
    for (const auto& c : cases) {
        auto p = para(std::string("<w:r><w:rPr><w:b") + c.attr + "/></w:rPr></w:r>");
        // at() throws when the key is missing, so an explicit "off" must be stored as false and
        // not simply left out.
        EXPECT_EQ(fp::detail::para_direct_fmt(*p).first.at("bold"), c.bold) << c.attr;
    }
}

TEST(ParaDirectFmt, ParagraphMapTakesOneIndentBranch) {
    // The first indent attribute with a value picks the branch, hanging before first-line, and the
    // other branch is not recorded: hangingChars 200 suppresses firstLineChars 200. A left indent
    // is kept only beside a hanging one, and an empty hangingChars does not claim the branch.
    struct Case {
        const char* what;
        const char* ppr;
        const char* expected;
    };
    // Values stay unconverted here. For firstLineChars "0" with firstLine "420" both strings are
    // kept, because style_spec needs the pair to arrive at 1.75 characters. Likewise beforeLines
    // is recorded although it is not in points.
    const Case cases[] = {
        {"hanging chars with left chars",
         "<w:ind w:hangingChars=\"200\" w:leftChars=\"200\" w:firstLineChars=\"200\"/>",
         R"({"hangingChars":"200","leftChars":"200"})"},
        {"hanging twips with left", "<w:ind w:left=\"420\" w:hanging=\"420\"/>", R"({"hanging":"420","left":"420"})"},
        {"left alone gives nothing", "<w:ind w:left=\"420\"/>", "{}"},
        {"zero first-line chars let the twips beside them speak", "<w:ind w:firstLineChars=\"0\" w:firstLine=\"420\"/>",
         R"({"firstLineChars":"0","firstLine":"420"})"},
        {"empty lead attribute skipped", "<w:ind w:hangingChars=\"\" w:firstLine=\"480\"/>", R"({"firstLine":"480"})"},
        {"spacing", "<w:spacing w:lineRule=\"auto\" w:line=\"360\"/>", R"({"line":"360","lineRule":"auto"})"},
        {"spacing in lines only", "<w:spacing w:beforeLines=\"50\"/>", R"({"beforeLines":"50"})"},
        {"alignment and the rest in child order",
         "<w:pStyle w:val=\"a\"/><w:spacing w:after=\"0\" w:before=\"120\"/><w:jc w:val=\"center\"/>",
         R"({"before":"120","after":"0","jc":"center"})"},
        {"empty alignment", "<w:jc w:val=\"\"/>", "{}"},
    };
    for (const auto& c : cases) {
        auto p = para(std::string("<w:pPr>") + c.ppr + "</w:pPr><w:r><w:t>x</w:t></w:r>");
        EXPECT_EQ(compact(fp::detail::para_direct_fmt(*p).second), c.expected) << c.what;
    }
}

// ---- Sample paragraphs: style overlaid by direct formatting ----------------------------

namespace {

// Each style carries something a wrong overlay would reveal. T1 has font, size, bold and alignment
// to be kept or replaced, Ref a hanging indent, and Exact a line rule that a direct line value can
// pick up.
docxutils::StyleTable sample_styles() {
    docxutils::StyleTable t;
    t.entries.push_back({std::string("T1"), entry(R"({"ascii":null,"eastAsia":"黑体","hAnsi":null,"sz":"32","bold":true})",
                                                  R"({"jc":"center"})", "标题 1")});
    t.entries.push_back({std::string("Ref"), entry("{}", R"({"hangingChars":"200","leftChars":"200"})", "参考")});
    t.entries.push_back({std::string("Exact"), entry("{}", R"({"line":"400","lineRule":"exact"})", "固定")});
    // Normal has a size and an indent on purpose: if a paragraph without a pStyle fell back to it,
    // sz 24 and a first-line indent would show up in the result.
    t.entries.push_back({std::string("Normal"), entry(R"({"sz":"24"})", R"({"firstLineChars":"200"})", "Normal")});
    return t;
}

}  // namespace

// The overlay works on the raw maps and the conversion comes afterwards, so keys from both sides
// are read together. A direct line of 480 meets the style's "exact" and gives 24 pt; converted
// separately, it would have no rule and be read as auto.
TEST(ParaXmlSpec, DirectValuesOverTheStyleKeyByKey) {
    const auto styles = sample_styles();
    struct Case {
        const char* what;
        const char* inner;
        const char* expected;
    };
    // A direct value replaces the style's even when it cannot be read: "10.5" displaces "32" and
    // is then dropped, so the result has no sz rather than the style's size. An indent is not
    // replaced as a group: Ref's hangingChars survives beside the direct firstLineChars, and
    // hanging wins in the conversion.
    const Case cases[] = {
        {"direct size over the style's run map",
         "<w:pPr><w:pStyle w:val=\"T1\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"28\"/></w:rPr><w:t>第一章</w:t></w:r>",
         R"({"zh_font":"黑体","sz":28,"bold":true,"align":"center"})"},
        {"style's hanging indent outranks a direct first-line indent",
         "<w:pPr><w:pStyle w:val=\"Ref\"/><w:ind w:firstLineChars=\"200\"/></w:pPr>",
         R"({"indent_type":"hanging","hanging_chars":2.0})"},
        {"direct line read with the style's rule",
         "<w:pPr><w:pStyle w:val=\"Exact\"/><w:spacing w:line=\"480\"/></w:pPr>",
         R"({"line_rule":"exact","line_val":24})"},
        {"no pStyle: no base, not even Normal", "<w:pPr><w:jc w:val=\"right\"/></w:pPr>", R"({"align":"right"})"},
        {"unknown style id: no base", "<w:pPr><w:pStyle w:val=\"Nope\"/></w:pPr>", "{}"},
        {"unreadable direct size dropped, style bold kept",
         "<w:pPr><w:pStyle w:val=\"T1\"/></w:pPr><w:r><w:rPr><w:sz w:val=\"10.5\"/></w:rPr></w:r>",
         R"({"zh_font":"黑体","bold":true,"align":"center"})"},
    };
    for (const auto& c : cases) {
        auto p = para(c.inner);
        EXPECT_EQ(compact(fp::detail::para_xml_spec(*p, &styles)), c.expected) << c.what;
    }
    // The table's own maps are not touched by the overlay.
    EXPECT_EQ(compact(styles.find(std::string_view("T1"))->rPr),
              R"({"ascii":null,"eastAsia":"黑体","hAnsi":null,"sz":"32","bold":true})");
}

// The paragraph names T1, but with no table, or with an empty one, the id cannot be resolved. That
// is not an error, and none of T1's font, size or alignment appears.
TEST(ParaXmlSpec, WithoutStylesOnlyDirectFormatting) {
    auto p = para("<w:pPr><w:pStyle w:val=\"T1\"/></w:pPr><w:r><w:rPr><w:b w:val=\"off\"/></w:rPr></w:r>");
    const docxutils::StyleTable empty;
    EXPECT_EQ(compact(fp::detail::para_xml_spec(*p)), R"({"bold":false})");
    EXPECT_EQ(compact(fp::detail::para_xml_spec(*p, &empty)), R"({"bold":false})");
}

// ---- Hint paragraphs -------------------------------------------------------------------

TEST(IsHintPara, AnyColouredRunAnywhere) {
    // Runs at any depth count here, including those in hyperlinks and text boxes, whereas
    // para_direct_fmt passes hyperlink runs over. The colour must belong to the run's own
    // properties, so a former colour kept under rPrChange does not make a hint.
    struct Case {
        const char* what;
        const char* inner;
        bool hint;
    };
    // Only w:val is judged. Automatic, black and white are ordinary text, but a colour element
    // with no w:val counts as a hint, even though a theme colour beside w:val "auto" does not.
    const Case cases[] = {
        {"blue", "<w:r><w:rPr><w:color w:val=\"0000FF\"/></w:rPr></w:r>", true},
        {"AUTO in capitals", "<w:r><w:rPr><w:color w:val=\"AUTO\"/></w:rPr></w:r>", false},
        {"black", "<w:r><w:rPr><w:color w:val=\"000000\"/></w:rPr></w:r>", false},
        {"black with alpha", "<w:r><w:rPr><w:color w:val=\"00000000\"/></w:rPr></w:r>", false},
        {"white in capitals", "<w:r><w:rPr><w:color w:val=\"FFFFFF\"/></w:rPr></w:r>", false},
        {"colour without value", "<w:r><w:rPr><w:color w:themeColor=\"accent1\"/></w:rPr></w:r>", true},
        {"theme colour ignored", "<w:r><w:rPr><w:color w:val=\"auto\" w:themeColor=\"accent1\"/></w:rPr></w:r>", false},
        {"no colour at all", "<w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t></w:r>", false},
        {"one blue run among black ones",
         "<w:r><w:rPr><w:color w:val=\"000000\"/></w:rPr></w:r><w:r><w:rPr><w:color w:val=\"0070C0\"/></w:rPr></w:r>",
         true},
        {"coloured run in a hyperlink",
         "<w:hyperlink><w:r><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:r></w:hyperlink>", true},
        {"coloured run in a text box",
         "<w:r><w:pict><v:shape xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:txbxContent><w:p><w:r><w:rPr>"
         "<w:color w:val=\"C00000\"/></w:rPr></w:r></w:p></w:txbxContent></v:shape></w:pict></w:r>",
         true},
        {"paragraph mark colour is no run", "<w:pPr><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:pPr>", false},
        {"colour nested deeper than rPr", "<w:r><w:rPr><w:rPrChange><w:rPr><w:color w:val=\"FF0000\"/></w:rPr>"
                                          "</w:rPrChange></w:rPr></w:r>",
         false},
    };
    for (const auto& c : cases) {
        auto p = para(c.inner);
        EXPECT_EQ(fp::detail::is_hint_para(*p), c.hint) << c.what;
    }
}

// ---- Merge by precedence ---------------------------------------------------------------

TEST(MergeSpecs, NonNullOverrideValuesWin) {
    // The override holds the values a simple truth test would lose: false, 0 and the empty string
    // all win, and only null gives way. Bold changes in place, while keys new to the base are
    // appended in the override's order.
    Json base = Json::parse(R"({"sz":24,"bold":true,"align":"center"})");
    Json over = Json::parse(R"({"bold":false,"zh_font":null,"indent_chars":0,"en_font":"","line_rule":"exact"})");
    // Copies are taken before the call so that the later checks can show neither argument was
    // modified.
    const Json base0 = base, over0 = over;
    EXPECT_EQ(compact(fp::detail::merge_specs(base, over)),
              R"({"sz":24,"bold":false,"align":"center","indent_chars":0,"en_font":"","line_rule":"exact"})");
    EXPECT_EQ(compact(base), compact(base0));
    EXPECT_EQ(compact(over), compact(over0));

    // Null stands for an absent spec on either side. Nulls inside the override are dropped even
    // with no base to protect, so zh_font is missing from the next result too. An array is
    // rejected.
    EXPECT_EQ(compact(fp::detail::merge_specs(Json(), Json())), "{}");
    EXPECT_EQ(compact(fp::detail::merge_specs(Json(), over)), R"({"bold":false,"indent_chars":0,"en_font":"","line_rule":"exact"})");
    EXPECT_EQ(compact(fp::detail::merge_specs(base, Json())), compact(base));
    EXPECT_THROW(fp::detail::merge_specs(Json::array(), Json()), qorv::Error);
}

TEST(MergeSpecs, ALineSpacingComesWholeFromOneSource) {
    // A comment's «单倍行距» over a style's 1.5 lines; a comment's fixed value over the same.
    const Json style = Json::parse(R"({"sz":32,"line_rule":"auto","line_val":360})");
    // A merge key by key would leave the style's 360 standing under "single", a rule that has no
    // value. An override naming a rule therefore removes the base's line_val as well; one that
    // names no line key, like the last case, leaves the pair untouched.
    EXPECT_EQ(compact(fp::detail::merge_specs(style, Json::parse(R"({"line_rule":"single"})"))),
              R"({"sz":32,"line_rule":"single"})");
    EXPECT_EQ(compact(fp::detail::merge_specs(style, Json::parse(R"({"line_rule":"exact","line_val":20})"))),
              R"({"sz":32,"line_rule":"exact","line_val":20})");
    EXPECT_EQ(compact(fp::detail::merge_specs(style, Json::parse(R"({"sz":28})"))),
              R"({"sz":28,"line_rule":"auto","line_val":360})");
}

// ---- Paragraph texts and the reference start --------------------------------------------

TEST(TemplateParagraphs, TextBoxesInDocumentOrder) {
    // A paragraph is listed before the ones nested in its text boxes, and its own text includes
    // theirs. Both the Choice and the Fallback copy are walked, so 框 occurs twice in the outer
    // text and twice as a paragraph. Field instructions, deleted text and tabs add nothing, while
    // hyperlink text does.
    auto root = xml::parse(
        "<w:document " + WNS + " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><w:body>"
        "<w:p><w:r><w:t>前</w:t></w:r><w:r><mc:AlternateContent>"
        "<mc:Choice><w:drawing><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p></w:txbxContent></w:drawing></mc:Choice>"
        "<mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>框</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback>"
        "</mc:AlternateContent></w:r><w:r><w:t>后</w:t></w:r></w:p>"
        "<w:tbl><w:tr><w:tc><w:p><w:r><w:t xml:space=\"preserve\"> 格 </w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        "<w:p><w:r><w:instrText>TOC \\o</w:instrText><w:delText>删</w:delText><w:tab/><w:t/></w:r>"
        "<w:hyperlink><w:r><w:t>链</w:t></w:r></w:hyperlink></w:p>"
        "<w:p><w:r><w:t>\u3000 </w:t></w:r></w:p>"
        "</w:body></w:document>");
    std::vector<std::string> texts;
    // The list holds pointers into the parsed tree, so root must stay alive until the texts have
    // been copied out.
    for (const auto* p : fp::detail::template_paragraphs(*root)) texts.push_back(fp::detail::para_text(*p));
    const std::vector<std::string> expected{"前框框后", "框", "框", " 格 ", "链", "\u3000 "};
    EXPECT_EQ(texts, expected);
    // Stripped as the heading count reads it, white space alone is the empty text.
    EXPECT_EQ(text::strip(texts.back()), "");
}

TEST(ReferenceStart, FirstTitleOrNone) {
    // No title gives an empty optional, not index 0, which would mark the whole document as
    // references.
    EXPECT_EQ(fp::detail::reference_start({"摘要", "正文", "致谢"}), std::nullopt);
    EXPECT_EQ(fp::detail::reference_start({}), std::nullopt);
    // The index is zero-based and the first match wins: 参考文献 at 1 is returned and "References" at
    // 3 is not considered.
    EXPECT_EQ(fp::detail::reference_start({"第一章 绪论", "参考文献", "[1] 某", "References"}), std::optional<std::size_t>(1));
}

// ---- Comment-driven `spec` section -------------------------------------------------------

TEST(BuildSpec, WrittenInSectionOrderWhateverTheCatsOrder) {
    docxutils::CommentSpecs cs;
    cs.count = 3;
    cs.page = Json::parse(R"({"top_cm":3.0,"left_cm":2.5})");
    // figure_note comes first and has no top-level key of its own, so it must stay inside cats and
    // nowhere else. h1 has one, and is therefore expected twice: within cats and copied to the top
    // level.
    cs.cats = Json::parse(R"({"figure_note":{"sz":18},"h1":{"zh_font":"黑体","size":"三号","sz":32,"bold":true}})");
    // The copied h1 sits one level shallower than the one inside cats, so its text is indented for
    // that depth before it is spliced into the expected output.
    const std::string h1 = R"({
    "zh_font": "黑体",
    "size": "三号",
    "sz": 32,
    "bold": true
  })";
    std::string expected = R"({
  "authoritative_source": "comments",
  "comment_count": 3,
  "note": "以下规范来自模板批注（用户明确要求以批注写明的要求为准），已覆盖并优先于样式定义中的同名项。",
  "page": {
    "top_cm": 3.0,
    "left_cm": 2.5
  },
  "cats": {
    "figure_note": {
      "sz": 18
    },
    "h1": {
      "zh_font": "黑体",
      "size": "三号",
      "sz": 32,
      "bold": true
    }
  },
  "h1": )" + h1 + R"(,
  "h2": null,
  "h3": null,
  "body": null,
  "abstract": null,
  "abstract_title": null,
  "keywords": null,
  "toc": null,
  "reference": null,
  "reference_heading": null,
  "figure": null,
  "table": null,
  "footnote": null,
  "title": null,
  "conclusion": null,
  "ack": null,
  "ack_title": null,
  "appendix": null,
  "appendix_title": null,
  "en_abstract": null,
  "en_keywords": null
})";
    // The comparison covers the written form as well as the content: indentation, unescaped
    // Chinese text, 3.0 kept as a float, and an explicit null for each category without a comment.
    EXPECT_EQ(js::dump(fp::detail::build_spec(cs)), expected);
    // The map form gives the same section.
    EXPECT_EQ(js::dump(fp::detail::build_spec(docxutils::to_json(cs))), expected);
}

TEST(BuildSpec, NoCommentsAndAnEmptyPageComment) {
    Json s = fp::detail::build_spec(docxutils::CommentSpecs{});
    // This must stop the test on failure, because the loop below indexes the key list once per
    // member and would run past its end if the section had extra keys.
    ASSERT_EQ(s.size(), fp::SPEC_SECTION_KEYS.size());
    std::size_t i = 0;
    for (const auto& [k, v] : s.items()) {
        EXPECT_EQ(k, fp::SPEC_SECTION_KEYS[i++]);
        // The counter has already moved on, so values are checked from the sixth key onward. The
        // first five are the source, count, note, page and cats; the rest are categories, which
        // are null without comments.
        if (i > 5) {
            EXPECT_TRUE(v.is_null()) << k;
        }
    }
    EXPECT_EQ(s.at("comment_count"), 0);
    EXPECT_TRUE(s.at("page").is_null());
    EXPECT_EQ(compact(s.at("cats")), "{}");

    // A page comment that yielded no margin is {} and stays distinct from null.
    docxutils::CommentSpecs cs;
    // An empty object tells the reader that a page comment existed, so build_spec must not reduce
    // it to null as it does for a missing page.
    cs.page = Json::object();
    EXPECT_EQ(compact(fp::detail::build_spec(cs).at("page")), "{}");

    // The map form tolerates absent keys.
    Json bare = fp::detail::build_spec(Json::object());
    // An empty map and a default struct must give identical sections, so the defaults of the two
    // input forms have to be changed together.
    EXPECT_EQ(compact(bare), compact(s));
    // The count is not derived from the categories: with cats alone it stays 0, although body is
    // still copied to the top level.
    Json only_cats = fp::detail::build_spec(Json::parse(R"({"cats":{"body":{"indent_type":"first"}}})"));
    EXPECT_EQ(compact(only_cats.at("body")), R"({"indent_type":"first"})");
    EXPECT_EQ(only_cats.at("comment_count"), 0);
}

// ---- Profile record helpers ------------------------------------------------------------

TEST(ProfileRecord, TableRuleCases) {
    // The argument has three states. No table seen gives null with its own note, so a reader can
    // tell it from false, which means a table was found and is not three-line.
    EXPECT_EQ(compact(fp::make_table_rule(std::nullopt)), R"({"threeLine":null,"note":"模板未检测到表格样例"})");
    EXPECT_EQ(compact(fp::make_table_rule(true)), R"({"threeLine":true,"note":"模板首表判定为三线表"})");
    EXPECT_EQ(compact(fp::make_table_rule(false)),
              R"({"threeLine":false,"note":"模板首表含竖线/左右边线（非标准三线表）"})");
}

TEST(ProfileRecord, StyleSummaryAndCopyDown) {
    auto e = entry(R"({"ascii":"Times New Roman","eastAsia":null,"hAnsi":null,"sz":"32"})",
                   R"({"firstLineChars":null,"firstLine":"480","line":"400","lineRule":"exact"})");
    // The summary keeps raw strings: size "32" is in half-points and line "400" in twips. With no
    // East Asian font the ascii one is shown. A null firstLineChars becomes an empty string, and
    // the 480 twips beside it are not used in its place.
    Json s = fp::make_style_summary("Heading1", &e);
    EXPECT_EQ(compact(s),
              R"({"styleId":"Heading1","name":"","font":"Times New Roman","size":"32","firstLineChars":"","line":"400"})");
    EXPECT_EQ(compact(fp::make_style_summary("X", nullptr)),
              R"({"styleId":"X","name":"","font":"","size":"","firstLineChars":"","line":""})");

    // The raw size stays; null values never reach the target; new keys keep the spec's order.
    fp::copy_missing_keys(s, Json::parse(R"({"size":"三号","zh_font":"黑体","indent_chars":null,"sz":32})"));
    EXPECT_EQ(compact(s), R"({"styleId":"Heading1","name":"","font":"Times New Roman","size":"32",)"
                          R"("firstLineChars":"","line":"400","zh_font":"黑体","sz":32})");
}
}  // namespace test_profile_blocks
