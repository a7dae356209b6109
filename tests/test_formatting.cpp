// Paragraph and run formatting: reading spec values, the run and paragraph writers, the two
// needs-fix tests and their agreement with the writers (on fixtures and on every paragraph
// of the real theses), reference-entry tiers and the change-record format texts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "tests/corpus.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_formatting {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using docxutils::WR;
using qorv::xml::Element;

namespace {

const std::string NS =
    " xmlns:w=\"" QORV_W_URI "\" xmlns:wp=\"" QORV_WP_URI "\" xmlns:a=\"" QORV_A_URI "\" xmlns:pic=\"" QORV_PIC_URI
    "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:example:other\"";

// Parses one w:p snippet, declaring the usual prefixes on it.
std::unique_ptr<Element> P(const std::string& xml) {
    const std::size_t at = xml.find_first_of(" >/", 1);
    return xml::parse(xml.substr(0, at) + NS + xml.substr(at));
}

std::string ser(const Element& e) { return xml::serialize(e); }

Json J(const char* text) { return js::parse(text); }

// Local names of the children of p's w:pPr (or of e itself), joined with commas.
std::string names(const Element* e) {
    std::vector<std::string> out;
    if (e)
        for (const auto& c : e->children()) out.emplace_back(xml::split_name(c->tag).second);
    return text::join(out, ",");
}
const Element* ppr(const Element& p) { return p.find(WR + "pPr"); }
const Element* child(const Element* e, const char* local) { return e ? e->find(WR + local) : nullptr; }
std::string att(const Element* e, const char* local) {
    if (!e) return "<none>";
    const std::string* v = e->get(WR + local);
    return v ? *v : "<none>";
}
// The attributes of an element as «local=value» in order.
std::string atts(const Element* e) {
    if (!e) return "<none>";
    std::vector<std::string> out;
    for (const auto& [k, v] : e->attrs) out.push_back(std::string(xml::split_name(k).second) + "=" + v);
    return text::join(out, " ");
}
const Element* first_run(const Element& p) { return const_cast<Element&>(p).find_deep(WR + "r"); }

// Writes a spec the way the driver does: runs first, then the paragraph properties.
void write_spec(Element& p, const Json& spec, const std::optional<std::string>& style = std::nullopt) {
    detail::format_runs(p, spec);
    detail::set_para_format(p, spec, style);
}

const char* RUN = "<w:r><w:t>正文文字</w:t></w:r>";

}  // namespace

// ---- Format spec values ------------------------------------------------------------------

TEST(SpecValues, NumReadsNumbersTextsAndUnitWords) {
    struct Case {
        Json in;
        Json want;  // number (type matters) or the marker "default"
    };
    const std::string digits400(400, '9');
    const std::vector<Case> cases = {
        {24, 24},
        {24.0, 24.0},
        {"24", 24},
        {"24.5", 24.5},
        {nullptr, "default"},
        {"", "default"},
        {"２字符", 2},
        {"2字符", 2},
        {"20磅", 20},
        {"1.5倍", 1.5},
        {"0.74厘米", 0.74},
        {"12pt", 12},
        {"5.", 5},
        {".5", 0.5},
        {"-0.5", -0.5},
        {"1e3", 13},
        {"小四", "default"},
        {"2-3", "default"},
        {"1.2.3", "default"},
        {"-", "default"},
        {digits400, "default"},
        {std::numeric_limits<double>::quiet_NaN(), "default"},
        {std::numeric_limits<double>::infinity(), "default"},
        {true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.is_string() ? c.in.get<std::string>().substr(0, 20) : c.in.dump());
        const Json got = detail::num(c.in, Json("default"));
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(got.type(), c.want.type());
    }
    EXPECT_EQ(detail::num(nullptr), Json(0));
    EXPECT_EQ(detail::num_f("小四", 7.0), 7.0);
}

TEST(SpecValues, NumStrIsPercentG) {
    EXPECT_EQ(detail::num_str("2"), "2");
    EXPECT_EQ(detail::num_str(0.74), "0.74");
    EXPECT_EQ(detail::num_str(20.0), "20");
    EXPECT_EQ(detail::num_str(18.333333), "18.3333");
    EXPECT_EQ(detail::num_str(1234567), "1.23457e+06");
    EXPECT_EQ(detail::num_str("不是数字"), "0");
    EXPECT_EQ(detail::num_str(1e300, "磅"), "1e+300磅");
}

TEST(SpecValues, LineRuleAndValue) {
    struct Case {
        const char* spec;
        std::optional<std::string> rule;
        std::optional<std::int64_t> line;
    };
    const std::vector<Case> cases = {
        {R"({"line_rule": "exact", "line_val": 20})", "exact", 400},
        {R"({"line_rule": "exact", "line_val": "20磅"})", "exact", 400},
        {R"({"line_rule": "exact", "line_val": 18.5})", "exact", 370},
        {R"({"line_rule": "exact", "line_val": 19.85})", "exact", 397},
        {R"({"line_rule": "atLeast", "line_val": 12})", "atLeast", 240},
        {R"({"line_rule": "auto", "line_val": 360})", "auto", 360},
        {R"({"line_rule": "auto", "line_val": 1.5})", "auto", 1},
        {R"({"line_rule": "single", "line_val": 240})", "auto", 240},
        {R"({"line_rule": "single", "line_val": 0})", "auto", 240},
        {R"({"line_rule": "single"})", std::nullopt, std::nullopt},
        {R"({"line_val": 20})", "exact", 400},
        {R"({"line_val": 0})", std::nullopt, std::nullopt},
        {R"({"line_rule": "", "line_val": 20})", std::nullopt, std::nullopt},
        {R"({"line_rule": "atleast", "line_val": 20})", std::nullopt, std::nullopt},
        {R"({"line_rule": "exact"})", std::nullopt, std::nullopt},
        {R"({"line_rule": "exact", "line_val": "小四"})", std::nullopt, std::nullopt},
        // Too large for any attribute: no line spacing rather than an overflow.
        {R"({"line_rule": "exact", "line_val": 1e300})", std::nullopt, std::nullopt},
        {R"({"line_rule": "auto", "line_val": 1e12})", std::nullopt, std::nullopt},
        {R"({})", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        const LineSpacing got = detail::line(J(c.spec));
        EXPECT_EQ(got.rule, c.rule);
        EXPECT_EQ(got.line, c.line);
    }
}

TEST(SpecValues, AlignTable) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {"居中", "center"}, {"center", "center"}, {"左", "left"},    {"左对齐", "both"}, {"justify", "both"},
        {"两端", "both"},   {"右", "right"},      {"Right", "both"}, {" center", "both"}, {nullptr, "both"},
        {"start", "left"},  {"end", "right"}, {3, "both"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(detail::align(in), want) << in.dump();
}

TEST(SpecValues, CentimetresToTwips) {
    const std::vector<std::pair<Json, std::optional<std::int64_t>>> cases = {
        {2.54, 1440},        {"2.8", 1587},       {2.5, 1417},         {3, 1701},
        {3.17, 1797},        {1, 567},            {" 3 ", 1701},       {"２.５", 1417},
        {"2.5cm", std::nullopt}, {"", std::nullopt}, {nullptr, std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},   {1e300, std::nullopt},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(detail::cm_to_twips(in), want) << in.dump();
}

TEST(SpecValues, LatinFontFallsBackForEastAsianNames) {
    EXPECT_EQ(detail::eff_en(J(R"({"en_font": "Arial"})")), "Arial");
    EXPECT_EQ(detail::eff_en(J(R"({"en_font": "宋体"})")), "Times New Roman");
    EXPECT_EQ(detail::eff_en(J(R"({"en_font": "Microsoft YaHei UI"})")), "Times New Roman");
    EXPECT_EQ(detail::eff_en(J(R"({"en_font": ""})")), "Times New Roman");
    EXPECT_EQ(detail::eff_en(J(R"({"en_font": 5})")), "Times New Roman");
    EXPECT_EQ(detail::eff_en(J("{}")), "Times New Roman");
    EXPECT_EQ(detail::eff_en(Json()), "Times New Roman");
}

// ---- Run formatting -----------------------------------------------------------------------

TEST(RunFormat, GeneralBodyRuleSetsWhatItNamesAndKeepsTheRest) {
    auto p = P("<w:p><w:r><w:rPr><w:rStyle w:val=\"X\"/><w:b/><w:color w:val=\"FF0000\"/></w:rPr>"
               "<w:t>正文</w:t></w:r><w:r><w:t>无属性</w:t></w:r></w:p>");
    detail::format_runs(*p, detail::GENERIC_BODY);
    const auto runs = p->iter(WR + "r");
    const Element* rpr = child(runs[0], "rPr");
    EXPECT_EQ(names(rpr), "rStyle,rFonts,b,color,sz,szCs");
    EXPECT_EQ(atts(child(rpr, "rFonts")), "eastAsia=宋体 ascii=Times New Roman hAnsi=Times New Roman cs=Times New Roman");
    EXPECT_EQ(att(child(rpr, "sz"), "val"), "24");
    EXPECT_EQ(att(child(rpr, "szCs"), "val"), "24");
    EXPECT_EQ(att(child(rpr, "color"), "val"), "FF0000");
    EXPECT_EQ(runs[1]->child(0)->tag, WR + "rPr");
    EXPECT_EQ(names(child(runs[1], "rPr")), "rFonts,sz,szCs");
}

// What the rule names is set; what it does not name (a size, bold, an East Asian font, a
// colour) stays as the run had it. A theme font of a slot that is set goes, as it would
// outrank the font written.
TEST(RunFormat, WhatTheSpecNamesIsSetAndNothingElse) {
    const char* OLD = "<w:rPr><w:rFonts w:eastAsia=\"楷体\" w:asciiTheme=\"minorHAnsi\" w:hAnsiTheme=\"minorHAnsi\" "
                      "w:eastAsiaTheme=\"minorEastAsia\" w:hint=\"eastAsia\"/><w:b/><w:color w:val=\"00FF00\"/>"
                      "<w:sz w:val=\"30\"/><w:szCs w:val=\"30\"/></w:rPr>";
    const std::string LATIN = "ascii=Times New Roman hAnsi=Times New Roman cs=Times New Roman";
    const std::string KEPT_EA = "eastAsia=楷体 eastAsiaTheme=minorEastAsia hint=eastAsia " + LATIN;
    struct Case {
        const char* spec;
        std::string rpr_names;  // "<kept>" when the run keeps its old properties untouched
        std::string fonts;
        const char* sz;
    };
    const std::vector<Case> cases = {
        {"{}", "<kept>", "", ""},
        {R"({"align": "center", "hanging_cm": 0.74})", "<kept>", "", ""},
        {R"({"sz": 0})", "<kept>", "", ""},
        // Bold off alone: the weight and nothing else.
        {R"({"bold": false})", "rFonts,b,color,sz,szCs",
         "eastAsia=楷体 asciiTheme=minorHAnsi hAnsiTheme=minorHAnsi eastAsiaTheme=minorEastAsia hint=eastAsia", "30"},
        {R"({"bold": true})", "rFonts,b,color,sz,szCs", KEPT_EA, "30"},
        {R"({"en_font": "Arial"})", "rFonts,b,color,sz,szCs",
         "eastAsia=楷体 eastAsiaTheme=minorEastAsia hint=eastAsia ascii=Arial hAnsi=Arial cs=Arial", "30"},
        {R"({"zh_font": "黑体"})", "rFonts,b,color,sz,szCs", "eastAsia=黑体 hint=eastAsia " + LATIN, "30"},
        {R"({"bold": false, "zh_font": "黑体"})", "rFonts,b,color,sz,szCs", "eastAsia=黑体 hint=eastAsia " + LATIN, "30"},
        {R"({"sz": 24})", "rFonts,b,color,sz,szCs", KEPT_EA, "24"},
        {R"({"sz": "24"})", "rFonts,b,color,sz,szCs", KEPT_EA, "24"},
        {R"({"sz": 21.5})", "rFonts,b,color,sz,szCs", KEPT_EA, "21"},
        {R"({"sz": "0"})", "rFonts,b,color,sz,szCs", KEPT_EA, "30"},
        {R"({"sz": -4})", "rFonts,b,color,sz,szCs", KEPT_EA, "30"},
        {R"({"sz": "小四"})", "rFonts,b,color,sz,szCs", KEPT_EA, "30"},
        {R"({"sz": 1e300})", "rFonts,b,color,sz,szCs", KEPT_EA, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto p = P(std::string("<w:p><w:r>") + OLD + "<w:t>字</w:t></w:r></w:p>");
        const std::string before = ser(*p);
        detail::format_runs(*p, J(c.spec));
        const Element* rpr = child(first_run(*p), "rPr");
        if (c.rpr_names == "<kept>") {
            EXPECT_EQ(ser(*p), before);
            continue;
        }
        EXPECT_EQ(names(rpr), c.rpr_names);
        EXPECT_EQ(atts(child(rpr, "rFonts")), c.fonts);
        EXPECT_EQ(att(child(rpr, "sz"), "val"), c.sz);
        EXPECT_EQ(att(child(rpr, "szCs"), "val"), c.sz);
        EXPECT_EQ(att(child(rpr, "color"), "val"), "00FF00");
    }
    auto p = P(std::string("<w:p>") + RUN + "</w:p>");
    detail::format_runs(*p, J(R"({"en_font": "宋体", "zh_font": "楷体"})"));
    EXPECT_EQ(atts(child(child(first_run(*p), "rPr"), "rFonts")),
              "eastAsia=楷体 ascii=Times New Roman hAnsi=Times New Roman cs=Times New Roman");
    // Bold asked for turns a run's own «not bold» on.
    auto q = P("<w:p><w:r><w:rPr><w:b w:val=\"0\"/></w:rPr><w:t>字</w:t></w:r></w:p>");
    detail::format_runs(*q, J(R"({"bold": true})"));
    EXPECT_EQ(atts(child(child(first_run(*q), "rPr"), "b")), "");
    // «Not bold» is written off, bold run or not: a run without w:b would show a bold
    // heading style's weight.
    for (const char* own : {"<w:b/>", "<w:b w:val=\"0\"/>", ""}) {
        SCOPED_TRACE(own);
        auto r = P(std::string("<w:p><w:r><w:rPr>") + own + "</w:rPr><w:t>字</w:t></w:r></w:p>");
        detail::format_runs(*r, J(R"({"bold": false, "zh_font": "黑体"})"));
        EXPECT_EQ(atts(child(child(first_run(*r), "rPr"), "b")), "val=0");
    }
}

TEST(RunFormat, ARunInsideRunPropertiesIsNoRunOfTheParagraph) {
    // Found by fuzz_fix (minimised): the run inside the properties was visited after the
    // properties around it had been replaced, so it was written into after it was gone (the
    // sanitiser build reports the tree it kept alive as a leak). It is no run: it stays as
    // it was, inside the properties that are kept.
    auto p = P("<w:p><w:r><w:rPr><w:r w:val=\"0\"><w:rPr><w:b/></w:rPr><w:t>内</w:t></w:r><w:sz w:val=\"30\"/>"
               "</w:rPr><w:t>外</w:t></w:r></w:p>");
    const std::string inner = ser(*p->child(0)->child(0)->child(0));
    detail::format_runs(*p, detail::GENERIC_BODY);
    const Element* rpr = child(p->child(0), "rPr");
    EXPECT_EQ(names(rpr), "r,rFonts,sz,szCs");
    EXPECT_EQ(att(child(rpr, "sz"), "val"), "24");
    EXPECT_EQ(ser(*rpr->child(0)), inner);
}

TEST(RunFormat, PicturesCommentMarksAndNoteMarksAreLeftAlone) {
    auto p = P("<w:p><w:pPr><w:rPr><w:sz w:val=\"10\"/></w:rPr></w:pPr>"
               "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:drawing><wp:inline><a:graphic><a:graphicData>"
               "<w:txbxContent><w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>"
               "<w:r><w:rPr><w:sz w:val=\"30\"/></w:rPr><w:commentReference w:id=\"1\"/></w:r>"
               "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"2\"/></w:r>"
               "<w:r><w:rPr><w:rStyle w:val=\"EndnoteReference\"/></w:rPr><w:endnoteReference w:id=\"3\"/></w:r>"
               "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteRef/></w:r></w:p>");
    const std::string mark_before = ser(*child(ppr(*p), "rPr"));
    detail::format_runs(*p, detail::GENERIC_BODY);
    std::vector<Element*> runs;
    for (Element* r : p->iter(WR + "r")) runs.push_back(r);
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(names(child(runs[0], "rPr")), "sz");               // the picture's run
    EXPECT_EQ(child(runs[1], "rPr"), nullptr);                  // the text box inside it: its own paragraphs
    EXPECT_EQ(names(child(runs[2], "rPr")), "sz");               // comment mark
    for (int i = 3; i < 6; ++i) EXPECT_EQ(names(child(runs[i], "rPr")), "rStyle") << i;
    EXPECT_EQ(ser(*child(ppr(*p), "rPr")), mark_before);
}

TEST(RunFormat, EveryOtherPropertySurvivesAndNewOnesTakeTheirPlaceInTheSequence) {
    auto p = P("<w:p><w:r><w:rPr><w:rStyle w:val=\"C\"/><w:i/><w:iCs/><w:strike/><w:vanish/><w:color w:val=\"1\"/>"
               "<w:kern w:val=\"2\"/><w:u w:val=\"single\"/><w:vertAlign w:val=\"superscript\"/>"
               "<w:lang w:eastAsia=\"zh-CN\"/><x:glow/><w:rPrChange w:id=\"1\"><w:rPr/></w:rPrChange></w:rPr>"
               "<w:t>x</w:t></w:r></w:p>");
    const Json spec = J(R"({"zh_font": "宋体", "bold": true, "sz": 24})");
    detail::format_runs(*p, spec);
    const std::string once = ser(*p);
    EXPECT_EQ(names(child(first_run(*p), "rPr")),
              "rStyle,rFonts,b,i,iCs,strike,vanish,color,kern,sz,szCs,u,vertAlign,lang,glow,rPrChange");
    detail::format_runs(*p, spec);
    EXPECT_EQ(ser(*p), once);
}

TEST(RunFormat, SuperscriptsAndFootnoteMarksOfABodyParagraphSurvive) {
    // «m²» written as m plus a superscript 2, a superscript citation mark and a footnote mark.
    auto p = P("<w:p><w:r><w:t>面积为100 m</w:t></w:r>"
               "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>2</w:t></w:r>"
               "<w:r><w:t>，见文献</w:t></w:r>"
               "<w:r><w:rPr><w:rStyle w:val=\"Cite\"/><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>[1]</w:t></w:r>"
               "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"1\"/></w:r></w:p>");
    ASSERT_TRUE(detail::para_needs_fix(*p, detail::GENERIC_BODY));
    write_spec(*p, detail::GENERIC_BODY);
    EXPECT_FALSE(detail::para_needs_fix(*p, detail::GENERIC_BODY));
    auto runs = p->iter(WR + "r");
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(att(child(child(runs[1], "rPr"), "vertAlign"), "val"), "superscript");
    EXPECT_EQ(att(child(child(runs[3], "rPr"), "vertAlign"), "val"), "superscript");
    EXPECT_EQ(att(child(child(runs[1], "rPr"), "rFonts"), "eastAsia"), "宋体");
    EXPECT_EQ(att(child(child(runs[4], "rPr"), "rStyle"), "val"), "FootnoteReference");
    EXPECT_TRUE(runs[4]->find(WR + "footnoteReference"));
}

// ---- Paragraph property writer ---------------------------------------------------------------

TEST(ParaFormat, NewChildrenTakeTheirPlaceInTheSequence) {
    const Json spec = J(R"({"align": "center", "indent_chars": 2, "line_val": 20, "page_break_before": true})");
    struct Case {
        const char* ppr;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"<w:pStyle w:val=\"A\"/><w:numPr/><w:rPr/>", "pStyle,pageBreakBefore,numPr,spacing,ind,jc,rPr"},
        {"", "pageBreakBefore,spacing,ind,jc"},
        {"<w:keepNext/><w:keepLines/><w:widowControl/><w:outlineLvl w:val=\"0\"/><w:sectPr/>",
         "keepNext,keepLines,pageBreakBefore,widowControl,spacing,ind,jc,outlineLvl,sectPr"},
        // Children of another namespace are passed over: nothing goes after the mark's properties.
        {"<w:pStyle w:val=\"A\"/><x:ext/><w:rPr/><x:tail/>", "pStyle,x:ext,pageBreakBefore,spacing,ind,jc,rPr,x:tail"},
        {"<x:ext/><w:pPrChange/>", "x:ext,pageBreakBefore,spacing,ind,jc,pPrChange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppr);
        auto p = P(std::string("<w:p><w:pPr>") + c.ppr + "</w:pPr>" + RUN + "</w:p>");
        detail::set_para_format(*p, spec);
        std::vector<std::string> got;
        for (const auto& ch : ppr(*p)->children()) {
            auto [uri, local] = xml::split_name(ch->tag);
            got.push_back(uri == QORV_W_URI ? std::string(local) : "x:" + std::string(local));
        }
        EXPECT_EQ(text::join(got, ","), c.want);
        EXPECT_EQ(p->child(0)->tag, WR + "pPr");
    }
}

TEST(ParaFormat, RoundingAndTruncation) {
    struct Case {
        const char* spec;
        const char* elem;
        const char* want;  // attributes in writing order
    };
    const std::vector<Case> cases = {
        {R"({"hanging_cm": 1.5})", "ind", "left=850 hanging=850"},
        {R"({"hanging_cm": 0.5})", "ind", "left=284 hanging=284"},
        {R"({"hanging_cm": 0})", "ind", "left=0 hanging=0"},
        {R"({"hanging_cm": 0.74})", "ind", "left=420 hanging=420"},
        {R"({"hanging_chars": 2})", "ind", "leftChars=200 hangingChars=200"},
        {R"({"hanging_cm": 0.6, "hanging_chars": 1.5})", "ind", "left=340 hanging=340 leftChars=150 hangingChars=150"},
        {R"({"hanging_cm": 0.6, "indent_chars": 2})", "ind", "left=340 hanging=340"},
        {R"({"indent_chars": 2, "indent_type": "first"})", "ind", "firstLineChars=200 firstLine=480"},
        {R"({"indent_chars": "2", "indent_type": "first"})", "ind", "firstLineChars=200 firstLine=480"},
        {R"({"indent_chars": "2字符"})", "ind", "firstLineChars=200 firstLine=480"},
        {R"({"indent_chars": 1.5})", "ind", "firstLineChars=150 firstLine=360"},
        {R"({"indent_chars": 1.1})", "ind", "firstLineChars=110 firstLine=264"},
        {R"({"indent_chars": "0", "indent_type": "first"})", "ind", "firstLineChars=0 firstLine=0"},
        {R"({"before_pt": 12})", "spacing", "before=240"},
        {R"({"before_pt": 7.5})", "spacing", "before=150"},
        {R"({"before_pt": 0})", "spacing", "before=0"},
        {R"({"before_pt": ""})", "spacing", "before=0"},
        {R"({"before_pt": "一行"})", "spacing", "before=0"},
        // The paragraph's own spacing before stays where the spec states none.
        {R"({"after_pt": 6})", "spacing", "before=99 after=120"},
        {R"({"line_rule": "exact", "line_val": 18.5})", "spacing", "before=99 line=370 lineRule=exact"},
        {R"({"line_rule": "exact", "line_val": 19.85, "after_pt": 7.75})", "spacing",
         "before=99 line=397 lineRule=exact after=155"},
        {R"({"indent_chars": 1.15})", "ind", "firstLineChars=115 firstLine=276"},
        {R"({"line_rule": "exact", "line_val": 20, "before_pt": 6, "after_pt": 3})", "spacing",
         "line=400 lineRule=exact before=120 after=60"},
        {R"({"line_rule": "single"})", "spacing", "before=99"},
        {R"({"align": "居中"})", "jc", "val=center"},
        {R"({"align": "左对齐"})", "jc", "val=both"},
        {R"({"align": ""})", "jc", "val=right"},  // no alignment stated: the paragraph's own stays
        // Values no attribute can hold are left out, never cast.
        {R"({"hanging_cm": 1e300})", "ind", "<none>"},
        {R"({"before_pt": 1e300, "after_pt": 6})", "spacing", "before=99 after=120"},
        {R"({"indent_chars": 1e15})", "ind", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto p = P(std::string("<w:p><w:pPr><w:jc w:val=\"right\"/><w:spacing w:before=\"99\"/></w:pPr>") + RUN +
                   "</w:p>");
        detail::set_para_format(*p, J(c.spec));
        EXPECT_EQ(atts(child(ppr(*p), c.elem)), c.want);
    }
}

TEST(ParaFormat, WhenTheOldIndentationGoes) {
    const char* hanging = "<w:p><w:pPr><w:jc w:val=\"left\"/><w:ind w:left=\"420\" w:hanging=\"420\"/>"
                          "<w:spacing w:line=\"300\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
    struct Case {
        const char* spec;
        std::optional<std::string> style;
        const char* want_children;
        const char* want_ind;
    };
    // Its own line spacing, alignment and indent stay where the spec states none, a style
    // applied or not: taking them away would let the style's show.
    const std::vector<Case> cases = {
        {"{}", std::nullopt, "spacing,jc,ind", "left=420 hanging=420"},
        {"{}", "Heading1", "pStyle,spacing,jc,ind", "left=420 hanging=420"},
        {R"({"indent_type": "none", "indent_chars": 0})", std::nullopt, "spacing,jc", "<none>"},
        {R"({"indent_chars": 0})", std::nullopt, "spacing,jc", "<none>"},
        {R"({"indent_type": "none"})", std::nullopt, "spacing,jc", "<none>"},
        {R"({"indent_chars": 2})", std::nullopt, "spacing,ind,jc", "firstLineChars=200 firstLine=480"},
        {R"({"line_val": 20, "align": "center"})", std::nullopt, "spacing,ind,jc", "left=420 hanging=420"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto p = P(hanging);
        detail::set_para_format(*p, J(c.spec), c.style);
        EXPECT_EQ(names(ppr(*p)), c.want_children);
        EXPECT_EQ(atts(child(ppr(*p), "ind")), c.want_ind);
        if (c.style) {
            EXPECT_EQ(att(child(ppr(*p), "pStyle"), "val"), *c.style);
        }
    }

    auto bare = P(std::string("<w:p>") + RUN + "</w:p>");
    detail::set_para_format(*bare, J("{}"));
    EXPECT_EQ(bare->child(0)->tag, WR + "pPr");
    EXPECT_EQ(names(ppr(*bare)), "");
}

TEST(ParaFormat, PageBreakReplacedOnlyWhenAskedFor) {
    auto p = P(std::string("<w:p><w:pPr><w:pageBreakBefore w:val=\"0\"/></w:pPr>") + RUN + "</w:p>");
    detail::set_para_format(*p, J(R"({"page_break_before": false})"));
    EXPECT_EQ(atts(child(ppr(*p), "pageBreakBefore")), "val=0");
    detail::set_para_format(*p, J(R"({"page_break_before": true})"));
    EXPECT_EQ(atts(child(ppr(*p), "pageBreakBefore")), "");
    EXPECT_EQ(ppr(*p)->findall(WR + "pageBreakBefore").size(), 1u);
}

TEST(ParaFormat, OnlyTheFirstDuplicateGoes) {
    auto p = P(std::string("<w:p><w:pPr><w:jc w:val=\"left\"/><w:jc w:val=\"right\"/></w:pPr>") + RUN + "</w:p>");
    detail::set_para_format(*p, J(R"({"align": "center"})"));
    EXPECT_EQ(atts(child(ppr(*p), "jc")), "val=right");
    EXPECT_EQ(ppr(*p)->findall(WR + "jc").size(), 2u);
}

// The reader sees a paragraph's own alignment (a centred line, a right-aligned formula
// number): it goes only where the spec states another, a style applied or not.
TEST(ParaFormat, OwnAlignmentGoesOnlyWhenReplaced) {
    struct Case {
        const char* spec;
        std::optional<std::string> style;
        const char* want;
    };
    const std::vector<Case> cases = {
        {"{}", std::nullopt, "val=center"},
        {R"({"align": "", "indent_chars": 2, "line_rule": "auto", "line_val": 360})", std::nullopt, "val=center"},
        {R"({"zh_font": "宋体", "sz": 24, "indent_chars": 2, "indent_type": "first"})", std::nullopt, "val=center"},
        {R"({"align": "both"})", std::nullopt, "val=both"},
        {R"({"align": "左"})", std::nullopt, "val=left"},
        {"{}", "Heading1", "val=center"},
        {R"({"zh_font": "黑体"})", "Heading1", "val=center"},
        {R"({"align": "center"})", "Heading1", "val=center"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto p = P(std::string("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>") + RUN + "</w:p>");
        detail::set_para_format(*p, J(c.spec), c.style);
        EXPECT_EQ(atts(child(ppr(*p), "jc")), c.want);
        EXPECT_LE(ppr(*p)->findall(WR + "jc").size(), 1u);
    }
}

TEST(ParaFormat, SetStyleOnlyTouchesTheStyle) {
    auto p = P(std::string("<w:p>") + RUN + "</w:p>");
    detail::set_style(*p, "Normal");
    EXPECT_EQ(names(ppr(*p)), "pStyle");
    EXPECT_EQ(att(child(ppr(*p), "pStyle"), "val"), "Normal");
    auto q = P(std::string("<w:p><w:pPr><w:pStyle w:val=\"A\" x:keep=\"1\"/><w:jc w:val=\"left\"/></w:pPr>") + RUN +
               "</w:p>");
    detail::set_style(*q, "B");
    EXPECT_EQ(names(ppr(*q)), "pStyle,jc");
    EXPECT_EQ(ppr(*q)->child(0)->attrs.size(), 2u);
    EXPECT_EQ(att(child(ppr(*q), "pStyle"), "val"), "B");
}

TEST(ParaFormat, WritingTwiceChangesNothing) {
    const Json spec = J(R"({"align": "both", "hanging_cm": 0.74, "line_rule": "exact", "line_val": 20,
                           "before_pt": 6, "page_break_before": true})");
    auto p = P(std::string("<w:p><w:pPr><w:pStyle w:val=\"A\"/><w:numPr/><w:ind w:firstLine=\"3\"/><w:rPr/></w:pPr>") +
               RUN + "</w:p>");
    detail::set_para_format(*p, spec, "B");
    const std::string once = ser(*p);
    detail::set_para_format(*p, spec, "B");
    EXPECT_EQ(ser(*p), once);
}

// ---- Body paragraph conformance ---------------------------------------------------------------

namespace {

// A conforming paragraph under the general body rule.
const char* GOOD_RPR = "<w:rPr><w:rFonts w:eastAsia=\"宋体\" w:ascii=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr>";

std::string para(const std::string& ppr, const std::string& runs) {
    return "<w:p>" + (ppr.empty() ? "" : "<w:pPr>" + ppr + "</w:pPr>") + runs + "</w:p>";
}
std::string run(const std::string& rpr, const std::string& t = "文字") {
    return "<w:r>" + rpr + "<w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
}
std::string fonts(const std::string& attrs) { return "<w:rPr><w:rFonts " + attrs + "/></w:rPr>"; }

}  // namespace

TEST(BodyNeedsFix, CasesFromTheRules) {
    const std::string TNR = fonts("w:ascii=\"Times New Roman\"");
    const char* EN = R"({"en_font": "Times New Roman"})";
    struct Case {
        const char* label;
        std::string p;
        const char* spec;
        bool want;
    };
    const std::vector<Case> cases = {
        {"no run properties", para("", run("")), nullptr, true},
        // A Latin font shows only in Latin text: the Chinese words alone look the same in any.
        {"no run properties, Latin font asked", para("", run("", "文字 AI")), EN, true},
        {"no run properties, Latin font asked, Chinese words alone", para("", run("")), EN, false},
        // A spec that states no run property leaves the runs to themselves: the run writer
        // would not change them either.
        {"no run properties, empty spec", para("", run("")), "{}", false},
        {"Arial, spec of alignment only", para("<w:jc w:val=\"left\"/>", run(fonts("w:ascii=\"Arial\""))),
         R"({"align": "left"})", false},
        {"Latin font only", para("<w:jc w:val=\"left\"/>", run(TNR)), EN, false},
        {"Arial", para("", run(fonts("w:ascii=\"Arial\""), "文字 AI")), EN, true},
        {"Arial on Chinese words alone", para("", run(fonts("w:ascii=\"Arial\""))), EN, false},
        {"Arial on a digit", para("", run(fonts("w:ascii=\"Arial\""), "共5个")), EN, true},
        // Word's label («1.») shows in the runs' fonts, and the correction may write it as text.
        {"Arial on Chinese words of a numbered item",
         para("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr>", run(fonts("w:ascii=\"Arial\""))), EN,
         true},
        {"empty ascii, hAnsi TNR", para("", run(fonts("w:ascii=\"\" w:hAnsi=\"Times New Roman\""))), EN, false},
        {"no rFonts", para("", run("<w:rPr><w:b/></w:rPr>", "文字 AI")), R"({"bold": true})", true},
        {"general rule conforms",
         para("<w:ind w:firstLineChars=\"200\"/><w:spacing w:line=\"360\" w:before=\"77\"/><w:jc w:val=\"right\"/>",
              run(GOOD_RPR) + run(GOOD_RPR, "更多")),
         nullptr, false},
        {"second run differs",
         para("<w:ind w:firstLineChars=\"200\"/><w:spacing w:line=\"360\"/>",
              run(GOOD_RPR) + run(fonts("w:eastAsia=\"黑体\" w:ascii=\"Times New Roman\""))),
         nullptr, true},
        {"east asian font with a blank", para("", run(fonts("w:eastAsia=\"宋体 \" w:ascii=\"Times New Roman\""))),
         R"({"zh_font": "宋体"})", true},
        {"no w:eastAsia", para("", run(TNR)), R"({"zh_font": "宋体"})", true},
        {"sz text 24", para("", run(GOOD_RPR)), R"({"sz": "24"})", false},
        {"sz 21.5 vs 21", para("", run("<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"21\"/></w:rPr>")),
         R"({"sz": 21.5})", false},
        {"no w:sz", para("", run(TNR)), R"({"sz": 24})", true},
        {"document size 24.5", para("", run("<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"24.5\"/></w:rPr>")),
         R"({"sz": 24})", true},
        {"first line 200", para("<w:ind w:firstLineChars=\"200\"/>", run(TNR)), R"({"indent_chars": 2})", false},
        // An indent in twips shows as characters of the text's size (no size: 12 pt): 480 twips
        // already show the two characters asked for; 420 do not.
        {"first line in twips only", para("<w:ind w:firstLine=\"480\"/>", run(TNR)), R"({"indent_chars": 2})", false},
        {"first line in twips, short", para("<w:ind w:firstLine=\"420\"/>", run(TNR)), R"({"indent_chars": 2})", true},
        // Within a fifth of a character, as the check reads it: 482 twips are 2.01 characters,
        // 530 are 2.21.
        {"first line in twips, a hair over", para("<w:ind w:firstLine=\"482\"/>", run(TNR)), R"({"indent_chars": 2})",
         false},
        {"first line in twips, a fifth over", para("<w:ind w:firstLine=\"530\"/>", run(TNR)), R"({"indent_chars": 2})",
         true},
        {"zero chars beside the twips", para("<w:ind w:firstLineChars=\"0\" w:firstLine=\"480\"/>", run(TNR)),
         R"({"indent_chars": 2})", false},
        {"first line 150", para("<w:ind w:firstLineChars=\"150\"/>", run(TNR)), R"({"indent_chars": 1.5})", false},
        {"indent none, left 0", para("<w:ind w:left=\"0\"/>", run(TNR)), R"({"indent_type": "none"})", true},
        {"indent none, no ind", para("", run(TNR)), R"({"indent_type": "none"})", false},
        {"indent 0, ind present", para("<w:ind/>", run(TNR)), R"({"indent_chars": 0})", true},
        {"indent text 0", para("<w:ind w:firstLineChars=\"0\"/>", run(TNR)),
         R"({"indent_chars": "0", "indent_type": "first"})", false},
        {"align center", para("<w:jc w:val=\"center\"/>", run(TNR)), R"({"align": "居中"})", false},
        {"align left vs none", para("", run(TNR)), R"({"align": "left"})", true},
        {"jc without val", para("<w:jc/>", run(TNR)), R"({"align": "both"})", true},
        {"before 0 no spacing", para("", run(TNR)), R"({"before_pt": 0})", true},
        {"before 0 vs 20", para("<w:spacing w:before=\"20\"/>", run(TNR)), R"({"before_pt": 0})", false},
        {"before 0 vs 21", para("<w:spacing w:before=\"21\"/>", run(TNR)), R"({"before_pt": 0})", true},
        {"before 7.5 vs 150", para("<w:spacing w:before=\"150\"/>", run(TNR)), R"({"before_pt": 7.5})", false},
        {"before 7.5 vs 170", para("<w:spacing w:before=\"170\"/>", run(TNR)), R"({"before_pt": 7.5})", false},
        {"before 7.5 vs 171", para("<w:spacing w:before=\"171\"/>", run(TNR)), R"({"before_pt": 7.5})", true},
        {"before 12pt in the document", para("<w:spacing w:before=\"12pt\"/>", run(TNR)), R"({"before_pt": 12})", true},
        {"exact without rule", para("<w:spacing w:line=\"400\"/>", run(TNR)),
         R"({"line_rule": "exact", "line_val": 20})", true},
        {"exact 400", para("<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", run(TNR)),
         R"({"line_rule": "exact", "line_val": 20})", false},
        {"exact 399", para("<w:spacing w:line=\"399\" w:lineRule=\"exact\"/>", run(TNR)),
         R"({"line_rule": "exact", "line_val": 20})", true},
        {"single without value", para("", run(TNR)), R"({"line_rule": "single"})", false},
        {"single with value", para("<w:spacing w:line=\"240\"/>", run(TNR)), R"({"line_rule": "single", "line_val": 1})",
         false},
        {"hanging within 10", para("<w:ind w:left=\"425\" w:hanging=\"415\"/>", run(TNR)), R"({"hanging_cm": 0.74})",
         false},
        {"hanging without left", para("<w:ind w:hanging=\"420\"/>", run(TNR)), R"({"hanging_cm": 0.74})", true},
        {"hanging 0", para("<w:ind w:left=\"10\" w:hanging=\"-10\"/>", run(TNR)), R"({"hanging_cm": 0})", false},
        {"hanging chars 190", para("<w:ind w:leftChars=\"190\" w:hangingChars=\"200\"/>", run(TNR)),
         R"({"hanging_chars": 2})", false},
        {"hanging chars 189", para("<w:ind w:leftChars=\"189\" w:hangingChars=\"200\"/>", run(TNR)),
         R"({"hanging_chars": 2})", true},
        {"bold: one run enough",
         para("", run("<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:b w:val=\"0\"/></w:rPr>") +
                      run("<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:b/></w:rPr>")),
         R"({"bold": true})", false},
        {"bold: all false", para("", run("<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:b w:val=\"false\"/></w:rPr>")),
         R"({"bold": true})", true},
        {"bold: False counts", para("", run("<w:rPr><w:rFonts w:ascii=\"Times New Roman\"/><w:b w:val=\"False\"/></w:rPr>")),
         R"({"bold": true})", false},
        {"bold false never", para("", run(TNR)), R"({"bold": false})", false},
        {"only blank and comment runs",
         para("", run("", "　 ") + "<w:r><w:commentReference w:id=\"0\"/></w:r><w:r><w:tab/></w:r>"),
         R"({"zh_font": "宋体", "sz": 24})", false},
        // A text box anchored in the paragraph holds paragraphs of its own.
        {"text box text in a picture run",
         para("", "<w:r><w:drawing><w:txbxContent><w:p>" + run(TNR, "文字 AI") +
                      "</w:p></w:txbxContent></w:drawing></w:r>"),
         EN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = P(c.p);
        EXPECT_EQ(detail::para_needs_fix(*p, c.spec ? J(c.spec) : detail::GENERIC_BODY), c.want);
    }
}

TEST(BodyNeedsFix, AFontListIsItsFirstFont) {
    // A paragraph of a template converted from .doc names «宋体;SimSun»: it shows 宋体 and
    // meets a 宋体 requirement, body and heading alike.
    const std::string listed = fonts("w:eastAsia=\"宋体;SimSun\" w:ascii=\"Times New Roman;Times\"");
    auto body = P(para("", run(listed)));
    EXPECT_FALSE(detail::para_needs_fix(*body, J(R"({"zh_font": "宋体", "en_font": "Times New Roman"})")));
    EXPECT_TRUE(detail::para_needs_fix(*body, J(R"({"zh_font": "SimSun"})")));
    auto heading = P(para("<w:pStyle w:val=\"Heading1\"/>", run(listed)));
    EXPECT_FALSE(detail::heading_needs_fix(*heading, J(R"({"zh_font": "宋体"})"), "Heading1"));
    EXPECT_TRUE(detail::heading_needs_fix(*heading, J(R"({"zh_font": "黑体"})"), "Heading1"));
}

// Specs under which the writers once left a paragraph that still tested as needing the fix;
// every one must conform after one formatting.
TEST(BodyNeedsFix, FormattedParagraphsConform) {
    const std::vector<const char*> specs = {
        R"({"indent_chars": 1.1, "indent_type": "first"})",
        R"({"indent_chars": 0.29})",
        R"({"bold": true})",
        R"({"align": "center"})",
        R"({"hanging_cm": 0.74})",
        R"({"indent_type": "none", "hanging_cm": 0.74})",
        R"({"indent_chars": 2, "hanging_cm": 0.74})",
        R"({"indent_chars": 2, "hanging_chars": 2, "indent_type": "first"})",
        R"({"sz": "0"})",
        R"({"sz": -4})",
        R"({"sz": "小四"})",
        R"({"sz": "24.5"})",
        R"({"sz": "12pt"})",
        R"({"sz": 1e300, "zh_font": "宋体"})",
        R"({"hanging_cm": 1e300, "before_pt": 1e300, "line_val": 1e300, "indent_chars": 1e300})",
        R"({"hanging_cm": "abc", "before_pt": "一行", "after_pt": null, "line_rule": "exact", "line_val": "小四"})",
        R"({"zh_font": 5, "en_font": 7})",
        R"({"line_rule": "single", "line_val": 0})",
        R"({"indent_chars": "0", "indent_type": "first", "bold": true})",
        R"({"before_pt": 4, "after_pt": 2, "before_lines": 0.8, "after_lines": 0.5})",
        R"({"before_lines": "1行", "after_lines": -1})",
    };
    const std::vector<std::string> paragraphs = {
        para("", run("")),
        "<w:p><w:pPr/></w:p>",
        para("<w:ind w:left=\"100\"/><w:jc w:val=\"left\"/>",
             run(fonts("w:ascii=\"Arial\"")) + "<w:r><w:commentReference w:id=\"0\"/></w:r>"),
        para("", "<w:r><w:tab/></w:r><w:r><w:drawing/></w:r>"),
        para("<w:spacing w:before=\"12pt\"/>", run("<w:rPr><w:sz w:val=\"24.5\"/></w:rPr>")),
    };
    for (const char* s : specs) {
        for (const auto& text : paragraphs) {
            SCOPED_TRACE(std::string(s) + " on " + text);
            auto p = P(text);
            const Json spec = J(s);
            write_spec(*p, spec);
            EXPECT_FALSE(detail::para_needs_fix(*p, spec)) << ser(*p);
        }
    }
    auto nan_spec = Json::object();
    nan_spec["line_val"] = std::numeric_limits<double>::quiet_NaN();
    nan_spec["before_pt"] = std::numeric_limits<double>::infinity();
    auto p = P(paragraphs[0]);
    write_spec(*p, nan_spec);
    EXPECT_FALSE(detail::para_needs_fix(*p, nan_spec));
}

TEST(BodyNeedsFix, TheWordsOfATextBoxInAPictureRunAreNoneOfTheParagraphs) {
    // The writer touches neither the picture's run nor the text box's paragraphs, and the test
    // reads neither: the paragraph, once written, conforms. Its own words still count.
    const std::string box = "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:drawing><w:txbxContent><w:p>" +
                            run("") + "</w:p></w:txbxContent></w:drawing></w:r>";
    auto p = P(para("", box));
    write_spec(*p, detail::GENERIC_BODY);
    EXPECT_FALSE(detail::para_needs_fix(*p, detail::GENERIC_BODY));
    auto own = P(para("", box + run("")));
    EXPECT_TRUE(detail::para_needs_fix(*own, detail::GENERIC_BODY));
    write_spec(*own, detail::GENERIC_BODY);
    EXPECT_FALSE(detail::para_needs_fix(*own, detail::GENERIC_BODY));
}

// ---- Heading conformance -------------------------------------------------------------------

TEST(HeadingNeedsFix, CasesFromTheRules) {
    const std::string H1 = "<w:pStyle w:val=\"Heading1\"/>";
    const std::string plain = run("");
    struct Case {
        const char* label;
        std::string p;
        const char* spec;
        bool want;
    };
    const std::vector<Case> cases = {
        {"no pPr", para("", plain), R"({"zh_font": "黑体"})", true},
        {"pPr without style", para("<w:jc w:val=\"center\"/>", plain), R"({"zh_font": "黑体"})", true},
        {"style differs in case", para("<w:pStyle w:val=\"heading1\"/>", plain), R"({"zh_font": "黑体"})", true},
        {"bare heading, font only", para(H1, plain), R"({"zh_font": "黑体"})", false},
        {"bare heading, many keys", para(H1, plain),
         R"({"zh_font": "黑体", "sz": 32, "align": "center", "before_pt": 12, "after_pt": 6})", false},
        {"bare heading, bold", para(H1, plain), R"({"zh_font": "黑体", "bold": true})", true},
        {"bare heading, line", para(H1, plain), R"({"line_rule": "exact", "line_val": 20})", true},
        {"east asian 宋体", para(H1, run(fonts("w:eastAsia=\"宋体\""))), R"({"zh_font": "黑体"})", true},
        {"ascii Arial", para(H1, run(fonts("w:ascii=\"Arial\""), "1.1 文字")), R"({"zh_font": "黑体"})", true},
        {"ascii Arial on Chinese words alone", para(H1, run(fonts("w:ascii=\"Arial\""))), R"({"zh_font": "黑体"})",
         false},
        {"TNR and 黑体", para(H1, run(fonts("w:ascii=\"Times New Roman\" w:eastAsia=\"黑体\""))),
         R"({"zh_font": "黑体"})", false},
        {"empty ascii, hAnsi Arial", para(H1, run(fonts("w:ascii=\"\" w:hAnsi=\"Arial\""), "1.1 文字")), R"({"zh_font": "黑体"})",
         true},
        {"sz 32 vs 32", para(H1, run("<w:rPr><w:sz w:val=\"32\"/></w:rPr>")), R"({"sz": 32})", false},
        {"sz 32 vs 28", para(H1, run("<w:rPr><w:sz w:val=\"28\"/></w:rPr>")), R"({"sz": 32})", true},
        {"sz 21.5 vs 21", para(H1, run("<w:rPr><w:sz w:val=\"21\"/></w:rPr>")), R"({"sz": 21.5})", false},
        {"before 6 vs 100", para(H1 + "<w:spacing w:before=\"100\"/>", plain), R"({"before_pt": 6})", false},
        {"before 6 vs 140", para(H1 + "<w:spacing w:before=\"140\"/>", plain), R"({"before_pt": 6})", false},
        {"before 6 vs 99", para(H1 + "<w:spacing w:before=\"99\"/>", plain), R"({"before_pt": 6})", true},
        {"before 6 vs 141", para(H1 + "<w:spacing w:before=\"141\"/>", plain), R"({"before_pt": 6})", true},
        {"before 0 vs 20", para(H1 + "<w:spacing w:before=\"20\"/>", plain), R"({"before_pt": 0})", false},
        {"before given, no spacing", para(H1, plain), R"({"before_pt": 6})", false},
        {"exact, no spacing", para(H1, plain), R"({"line_rule": "exact", "line_val": 20})", true},
        {"exact, no rule", para(H1 + "<w:spacing w:line=\"400\"/>", plain), R"({"line_rule": "exact", "line_val": 20})",
         true},
        {"exact 400", para(H1 + "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", plain),
         R"({"line_rule": "exact", "line_val": 20})", false},
        {"single with value", para(H1 + "<w:spacing w:line=\"240\"/>", plain),
         R"({"line_rule": "single", "line_val": "1倍"})", false},
        {"single without value", para(H1, plain), R"({"line_rule": "single"})", false},
        {"bold 0 then on", para(H1, run("<w:rPr><w:b w:val=\"0\"/></w:rPr>") + run("<w:rPr><w:b/></w:rPr>")),
         R"({"bold": true})", false},
        {"bold all false", para(H1, run("<w:rPr><w:b w:val=\"false\"/></w:rPr>")), R"({"bold": true})", true},
        {"bold false never", para(H1, plain), R"({"bold": false})", false},
        {"align 居中 vs center", para(H1 + "<w:jc w:val=\"center\"/>", plain), R"({"align": "居中"})", false},
        {"align 居中 vs left", para(H1 + "<w:jc w:val=\"left\"/>", plain), R"({"align": "居中"})", true},
        {"align, no jc", para(H1, plain), R"({"align": "居中"})", false},
        {"comment and blank runs ignored",
         para(H1, "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:commentReference w:id=\"1\"/></w:r>" +
                      run(fonts("w:ascii=\"Arial\""), " ")),
         R"({"zh_font": "黑体"})", false},
        {"text box text in picture run",
         para(H1, "<w:r><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr><w:pict><w:txbxContent><w:p>" +
                      run("", "1.1 文字") + "</w:p></w:txbxContent></w:pict></w:r>"),
         R"({"zh_font": "黑体"})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = P(c.p);
        EXPECT_EQ(detail::heading_needs_fix(*p, J(c.spec), "Heading1"), c.want);
    }
}

TEST(HeadingNeedsFix, FormattedHeadingsConform) {
    const std::vector<const char*> specs = {
        R"({"zh_font": "黑体"})",
        R"({"zh_font": "黑体", "sz": 32, "bold": true, "align": "center", "line_rule": "exact", "line_val": 20,
            "before_pt": 12, "after_pt": 6})",
        R"({"bold": true})",
        R"({"sz": "0", "line_rule": "atLeast", "line_val": "18磅"})",
        R"({"sz": "三号", "before_pt": 1e300, "line_val": 1e300})",
        R"({"before_pt": 4, "before_lines": 0.8, "after_lines": 0.5})",
    };
    const std::vector<std::string> paragraphs = {
        para("<w:pStyle w:val=\"Normal\"/><w:jc w:val=\"left\"/><w:spacing w:before=\"1000\"/>",
             run("<w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr>")),
        para("", ""),
        para("", run("", " ")),
        para("", "<w:r><w:commentReference w:id=\"3\"/></w:r>"),
    };
    for (const char* s : specs) {
        for (const auto& text : paragraphs) {
            SCOPED_TRACE(std::string(s) + " on " + text);
            auto p = P(text);
            const Json spec = J(s);
            write_spec(*p, spec, "Heading1");
            EXPECT_FALSE(detail::heading_needs_fix(*p, spec, "Heading1")) << ser(*p);
        }
    }
}

TEST(HeadingNeedsFix, TheRuleMustShowWhereTheHeadingStatesNothing) {
    // The heading states nothing itself; its style in the copy (Heading1, based on Normal)
    // shows 宋体 12 pt left-aligned, or what its own definition gives.
    struct Case {
        const char* label;
        std::string style_inner;  // Heading1's own w:pPr/w:rPr
        const char* spec;
        bool want;
    };
    const Case cases[] = {
        {"font from the defaults", "", R"({"zh_font": "黑体"})", true},
        {"font from the style", "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr>", R"({"zh_font": "黑体"})", false},
        {"size from the defaults", "", R"({"sz": 32})", true},
        {"size from the style", "<w:rPr><w:sz w:val=\"32\"/></w:rPr>", R"({"sz": 32})", false},
        {"left where nothing states it", "", R"({"align": "center"})", true},
        {"centred by the style", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>", R"({"align": "center"})", false},
        {"left asked, nothing stated", "", R"({"align": "left"})", false},
        {"bold asked, the style bold", "<w:rPr><w:b/></w:rPr>", R"({"bold": true})", false},
        {"spacing before from the style", "<w:pPr><w:spacing w:before=\"240\"/></w:pPr>", R"({"before_pt": 12})", false},
        {"spacing before missing", "", R"({"before_pt": 12})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string part =
            "<w:styles xmlns:w=\"" QORV_W_URI "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"宋体\"/>"
            "<w:sz w:val=\"24\"/></w:rPr></w:rPrDefault></w:docDefaults><w:style w:type=\"paragraph\" "
            "w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style><w:style w:type=\"paragraph\" "
            "w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>" +
            c.style_inner + "</w:style></w:styles>";
        const auto root = xml::parse(part);
        docxutils::StyleTable styles;
        for (const Element* st : root->findall(wn::style))
            styles.entries.emplace_back(st->get_or(wn::styleId), docxutils::style_entry(*st));
        styles.defaults.rPr = {{"eastAsia", "宋体"}, {"sz", "24"}};
        auto p = P(para("<w:pStyle w:val=\"Heading1\"/>", run("")));
        EXPECT_EQ(detail::heading_needs_fix(*p, J(c.spec), "Heading1", &styles), c.want);
        // Without the copy's styles only what the heading states itself counts.
        if (std::string(c.spec).find("bold") == std::string::npos) {
            EXPECT_FALSE(detail::heading_needs_fix(*p, J(c.spec), "Heading1"));
        }
        // Once written, the rule shows.
        write_spec(*p, J(c.spec), "Heading1");
        EXPECT_FALSE(detail::heading_needs_fix(*p, J(c.spec), "Heading1", &styles)) << ser(*p);
    }
}

// ---- Reference entries ---------------------------------------------------------------------

TEST(RefEntries, LeadingNumberDigits) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"[1] 张三", 1},   {"[12] x", 2},       {"（123）李四", 3}, {"1. Smith", 1},  {"12、王五", 2},
        {"  　[7] x", 1},  {"[ 7 ] x", 1},      {"[１２] x", 2},    {"2019年", 4},    {"12345 x", 4},
        {"0012 x", 4},     {"张三", std::nullopt}, {"a[1]", std::nullopt}, {"［1］ x", std::nullopt},
        {"【1】 x", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(detail::ref_number_digits(t), want) << t;

    const auto m = rx::match(detail::REF_NUM_RE, "（3）李四");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->str(1), "3");
    EXPECT_EQ(rx::match(detail::REF_NUM_RE, "[１２] x")->str(1), "１２");
}

TEST(RefEntries, TierChoice) {
    const Json base = J(R"({"zh_font": "宋体", "hanging_cm": 0.6,
                           "hanging_tiers": [{"digits": 1, "cm": 0.6}, {"digits": 2, "cm": 0.74}]})");
    struct Case {
        const char* text;
        double cm;
    };
    for (const Case& c : std::vector<Case>{{"[5] a", 0.6}, {"[25] a", 0.74}, {"[250] a", 0.74}, {"无编号", 0.6}}) {
        const Json got = detail::ref_entry_spec_for_text(c.text, base);
        EXPECT_EQ(got["hanging_cm"], c.cm) << c.text;
        EXPECT_FALSE(got.contains("hanging_chars"));
        EXPECT_EQ(got["zh_font"], "宋体");
        EXPECT_EQ(got["hanging_tiers"], base["hanging_tiers"]);
    }
    EXPECT_EQ(base["hanging_cm"], 0.6);  // the caller's spec is not touched

    const Json chars = J(R"({"hanging_cm": 0.3, "hanging_tiers": [{"digits": 1, "chars": 1.5},
                            {"digits": 2.0, "chars": 2}, {"digits": "3", "chars": 3}, {"digits": 4, "chars": 0, "cm": 9}]})");
    EXPECT_EQ(detail::ref_entry_spec_for_text("[12] x", chars)["hanging_chars"], 2);
    EXPECT_FALSE(detail::ref_entry_spec_for_text("[12] x", chars).contains("hanging_cm"));
    EXPECT_EQ(detail::ref_entry_spec_for_text("[123] x", chars)["hanging_chars"], 0);  // "3" never matches: last tier
    EXPECT_EQ(detail::ref_entry_spec_for_text("[1234] x", chars)["hanging_chars"], 0);

    const Json gap = J(R"({"hanging_tiers": [{"digits": 1, "cm": 0.6}, {"digits": 3, "cm": 0.9}, {"digits": 4}]})");
    EXPECT_EQ(detail::ref_entry_spec_for_text("[12] x", gap)["hanging_cm"], nullptr);
    EXPECT_EQ(detail::ref_entry_spec_for_text("[123] x", gap)["hanging_cm"], 0.9);

    const Json single = J(R"({"hanging_cm": 0.74})");
    EXPECT_EQ(detail::ref_entry_spec_for_text("[3] x", single), single);
    EXPECT_EQ(detail::ref_entry_spec_for_text("[3] x", J(R"({"hanging_tiers": []})")), J(R"({"hanging_tiers": []})"));
    EXPECT_TRUE(detail::ref_entry_spec_for_text("[3] x", Json()).is_null());
    EXPECT_EQ(detail::ref_entry_spec_for_text("[3] x", J(R"({"hanging_tiers": [5]})"))["hanging_cm"], nullptr);
}

// ---- Format summaries ---------------------------------------------------------------------

TEST(FormatSummaries, RequiredFormat) {
    const std::vector<std::pair<Json, std::string>> cases = {
        {detail::GENERIC_BODY, "字体宋体 / 字号小四 / 首行缩进2字符 / 1.5倍行距"},
        {J("{}"), "（同模板）"},
        {J(R"({"bold": true, "align": "center"})"), "（同模板）"},
        {J(R"({"indent_type": "first"})"), "首行缩进0字符"},
        {J(R"({"indent_type": "hanging", "hanging_cm": 0.74})"), "（同模板）"},
        {J(R"({"line_rule": "atLeast", "line_val": 20})"), "最小值20磅"},
        {J(R"({"line_rule": "auto", "line_val": 240})"), "单倍行距"},
        {J(R"({"line_rule": "single", "line_val": 1})"), "单倍行距"},
        {J(R"({"line_rule": "single"})"), "（同模板）"},
        {J(R"({"line_rule": "auto", "line_val": 300})"), "1.25倍行距"},
        {J(R"({"line_rule": "exact", "line_val": 0})"), "（同模板）"},
        {J(R"({"line_rule": "exact", "line_val": "20磅"})"), "固定值20磅"},
        {J(R"({"zh_font": "黑体", "size": "10.5pt", "indent_type": "first", "indent_chars": "1.5",
               "line_rule": "exact", "line_val": 18.5})"),
         "字体黑体 / 字号10.5pt / 首行缩进1.5字符 / 固定值18.5磅"},
        {J(R"({"size": 12})"), "字号12"},
    };
    for (const auto& [spec, want] : cases) EXPECT_EQ(detail::fmt_summary(spec), want) << spec.dump();
}

TEST(FormatSummaries, CurrentFormat) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<w:p/>", "无缩进"},
        {para("<w:ind w:firstLineChars=\"0\"/>", run(GOOD_RPR)), "字体宋体 / 字号12pt / 无缩进"},
        // An indent in twips is what the paragraph shows: 480 twips at 10.5 pt.
        {para("<w:ind w:firstLine=\"480\"/>", run("<w:rPr><w:sz w:val=\"21\"/></w:rPr>")), "字号10.5pt / 首行缩进2.29字符"},
        {para("<w:ind w:firstLineChars=\"0\" w:firstLine=\"480\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", run(GOOD_RPR)),
         "字体宋体 / 字号12pt / 首行缩进2字符"},
        {para("<w:ind w:left=\"420\" w:hanging=\"420\"/>", run(GOOD_RPR)), "字体宋体 / 字号12pt / 悬挂缩进0.74厘米"},
        {para("", run("<w:rPr><w:sz w:val=\"21\"/></w:rPr>") + run(fonts("w:eastAsia=\"楷体\""))),
         "字体楷体 / 字号10.5pt / 无缩进"},
        {para("", run("<w:rPr><w:sz w:val=\"0\"/></w:rPr>") + run(GOOD_RPR)), "字体宋体 / 无缩进"},
        {para("", run("<w:rPr><w:sz w:val=\"24.5\"/></w:rPr>") + run(GOOD_RPR)), "字体宋体 / 字号12pt / 无缩进"},
        {para("", "<w:r><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr><w:drawing/></w:r>"), "字体黑体 / 无缩进"},
    };
    for (const auto& [xml, want] : cases) EXPECT_EQ(detail::current_fmt(*P(xml)), want) << xml;
}

// ---- Over the real theses -------------------------------------------------------------------

namespace {

// Some text run holds a picture as well (text in a text box of the run's drawing): the one
// case in which the writer leaves a difference behind.
bool text_below_picture(Element& p) {
    for (Element* r : p.iter(WR + "r")) {
        if (r == &p || r->find(WR + "commentReference")) continue;
        if (text::strip(r->itertext_of(WR + "t")).empty()) continue;
        if (detail::run_has_image(*r)) return true;
    }
    return false;
}

const Json HEADING_SPEC = J(R"({"zh_font": "黑体", "en_font": "Arial", "sz": 32, "bold": true, "align": "center",
                                "line_rule": "exact", "line_val": 20, "before_pt": 12, "after_pt": 6})");
const Json REFERENCE_SPEC = J(R"({"zh_font": "宋体", "sz": 21, "align": "both", "hanging_cm": 0.6,
                                  "hanging_tiers": [{"digits": 1, "cm": 0.6}, {"digits": 2, "cm": 0.74},
                                                    {"digits": 3, "chars": 2.5}],
                                  "line_rule": "atLeast", "line_val": 18.5, "after_pt": 0})");

enum class Kind { Body, Heading, Reference };

// Formats p with one of the three specs; returns whether it then conforms.
bool format_and_test(Element& p, Kind kind) {
    switch (kind) {
        case Kind::Body:
            write_spec(p, detail::GENERIC_BODY);
            return !detail::para_needs_fix(p, detail::GENERIC_BODY);
        case Kind::Heading:
            write_spec(p, HEADING_SPEC, "Heading1");
            return !detail::heading_needs_fix(p, HEADING_SPEC, "Heading1");
        case Kind::Reference: {
            const Json spec = detail::ref_entry_spec_for_text(text::strip(p.itertext_of(WR + "t")), REFERENCE_SPEC);
            write_spec(p, spec);
            return !detail::para_needs_fix(p, spec);
        }
    }
    return false;
}

}  // namespace

TEST(FormattingCorpus, EveryThesisParagraphConformsAfterFormattingAndStaysPut) {
    const auto theses = corpus::theses();
    if (theses.empty()) GTEST_SKIP() << "no theses in " QORV_CORPUS_DIR;
    for (const auto& path : theses) {
        for (Kind kind : {Kind::Body, Kind::Heading, Kind::Reference}) {
            SCOPED_TRACE(path + " kind " + std::to_string(static_cast<int>(kind)));
            auto doc = docxutils::load(path);
            int checked = 0, excepted = 0, failures = 0;
            for (Element* p : doc.root->iter(WR + "p")) {
                if (text_below_picture(*p)) {
                    ++excepted;
                    continue;
                }
                const bool ok = format_and_test(*p, kind);
                const std::string once = xml::serialize(*p);
                format_and_test(*p, kind);
                const bool same = xml::serialize(*p) == once;
                ++checked;
                if ((!ok || !same) && ++failures <= 3)
                    ADD_FAILURE() << (ok ? "changed on the second pass: " : "still needs the fix: ") << once.substr(0, 600);
            }
            EXPECT_EQ(failures, 0);
            EXPECT_GT(checked, 50);
            RecordProperty("excepted", excepted);
        }
    }
}

namespace {

// Writes a formatted copy of every thesis: paragraph i gets the body, heading or reference
// spec in turn, so one copy shows all three kinds of output.
std::vector<std::pair<std::string, std::string>> write_formatted_copies(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& path : corpus::theses()) {
        auto doc = docxutils::load(path);
        std::size_t i = 0;
        for (Element* p : doc.root->iter(WR + "p")) format_and_test(*p, static_cast<Kind>(i++ % 3));
        docxutils::PartReplacements rep;
        rep.set("word/document.xml", docxutils::to_doc_xml(*doc.root));
        const std::string copy = dir + "/" + fs::path(path).filename().string();
        docxutils::write_docx_files(path, copy, rep);
        out.emplace_back(path, copy);
    }
    return out;
}

}  // namespace

TEST(SchemaValidFormatting, FormattedThesesAddNoSchemaErrors) {
    if (!proc::on_path("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    if (!proc::on_path("python3")) GTEST_SKIP() << "python3 is not installed";
    if (corpus::theses().empty()) GTEST_SKIP() << "no theses";
    const std::string wml = QORV_SCHEMA_DIR "/transitional-xmllint/wml.xsd";
    const std::string dir = corpus::temp_dir("fmt_schema");
    const auto copies = write_formatted_copies(dir);
    schema::Batch lint(dir + "/lint");
    std::vector<std::pair<std::size_t, std::size_t>> handles;
    for (const auto& [src, copy] : copies)
        handles.emplace_back(lint.add_part(src, "word/document.xml", wml, true),
                             lint.add_part(copy, "word/document.xml", wml, true));
    ASSERT_EQ(lint.run(), "");
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(copies[i].first);
        // Errors of the copy that the source does not have.
        for (const auto& msg : schema::new_messages(lint.messages(handles[i].first), lint.messages(handles[i].second)))
            ADD_FAILURE() << "new schema error: " << msg;
    }
    fs::remove_all(dir);
}

TEST(LibreOfficeFormatting, FormattedThesesOpen) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    if (corpus::theses().empty()) GTEST_SKIP() << "no theses";
    const std::string dir = corpus::temp_dir("fmt_lo");
    fs::create_directories(dir + "/in");
    std::vector<std::string> files;
    for (const auto& c : write_formatted_copies(dir + "/in")) files.push_back(c.second);
    const auto opened = lo::convert(files, "pdf", dir + "/pdf", lo::time_limit(files.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    for (const auto& o : opened)
        if (o.status == lo::Status::converted) { EXPECT_GT(fs::file_size(o.output), 0u) << o.input; }
    fs::remove_all(dir);
}

// ---- What a paragraph shows ------------------------------------------------------------------

namespace {

docxutils::StyleEntry style_entry(Json rpr, Json ppr, const char* based_on = nullptr, bool is_default = false) {
    docxutils::StyleEntry e;
    e.rPr = std::move(rpr);
    e.pPr = std::move(ppr);
    if (based_on) e.basedOn = based_on;
    e.type = "paragraph";
    e.is_default = is_default;
    return e;
}

// Body: 宋体 小四 Times New Roman, two characters, 1.5 lines, justified. Head: 0.8 line before
// and 0.5 after (twips beside them), an exact 20 pt, bold.
docxutils::StyleTable fixer_styles() {
    docxutils::StyleTable t;
    t.entries.emplace_back("Body", style_entry({{"ascii", "Times New Roman"}, {"eastAsia", "宋体"}, {"hAnsi", nullptr}, {"sz", "24"}},
                                               {{"firstLineChars", "200"}, {"firstLine", "480"}, {"line", "360"},
                                                {"before", nullptr}, {"after", nullptr}, {"lineRule", "auto"}, {"jc", "both"}},
                                               nullptr, true));
    t.entries.emplace_back("Heading1", style_entry({{"bold", true}},
                                                   {{"line", "400"}, {"before", "80"}, {"after", "50"}, {"lineRule", "exact"},
                                                    {"beforeLines", "80"}, {"afterLines", "50"}},
                                                   "Body"));
    return t;
}

const char* BODY_SPEC = R"({"zh_font": "宋体", "en_font": "Times New Roman", "sz": 24, "indent_chars": 2,
                            "indent_type": "first", "align": "both", "line_rule": "auto", "line_val": 360})";

}  // namespace

TEST(FormatSummaries, CurrentFormatIsWhatTheParagraphShowsThroughItsStyles) {
    const docxutils::StyleTable styles = fixer_styles();
    const std::vector<std::pair<std::string, std::string>> cases = {
        // Nothing of its own: the body style's font, size, two characters and 1.5 lines.
        {para("", run("<w:rPr></w:rPr>")), "字体宋体 / 字号12pt / 首行缩进2字符 / 1.5倍行距"},
        {para("<w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/>", run("")), "字体宋体 / 字号12pt / 无缩进 / 1.5倍行距"},
        {para("<w:pStyle w:val=\"Heading1\"/>", run("<w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr>")),
         "字体黑体 / 字号12pt / 首行缩进2字符 / 固定值20磅"},
        {para("<w:pStyle w:val=\"Missing\"/>", run(GOOD_RPR)), "字体宋体 / 字号12pt / 无缩进"},
    };
    // The line spacing shows where the requirement names one.
    const Json line = J(R"({"line_rule": "auto", "line_val": 360})");
    for (const auto& [xml, want] : cases) EXPECT_EQ(detail::current_fmt(*P(xml), line, &styles), want) << xml;
    EXPECT_EQ(detail::current_fmt(*P(para("", run(""))), J("{}"), &styles), "字体宋体 / 字号12pt / 首行缩进2字符");
    EXPECT_EQ(detail::current_fmt(*P(para("<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>", run(GOOD_RPR))), line),
              "字体宋体 / 字号12pt / 无缩进 / 固定值20磅");
}

TEST(BodyNeedsFix, AParagraphThatShowsTheRuleThroughItsStyleIsLeftAlone) {
    const docxutils::StyleTable styles = fixer_styles();
    const Json spec = J(BODY_SPEC);
    const struct {
        const char* label;
        std::string p;
        bool with_styles, without;
    } cases[] = {
        {"everything from the style", para("<w:pStyle w:val=\"Body\"/>", run("")), false, true},
        {"no style of its own: the default style", para("", run("")), false, true},
        {"own values that differ", para("<w:pStyle w:val=\"Body\"/><w:jc w:val=\"center\"/>", run("")), true, true},
        {"a run of another size", para("", run("<w:rPr><w:sz w:val=\"28\"/></w:rPr>")), true, true},
        {"an unknown style reads as the paragraph's own", para("<w:pStyle w:val=\"Nope\"/>", run("")), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = P(c.p);
        EXPECT_EQ(detail::para_needs_fix(*p, spec, &styles), c.with_styles);
        EXPECT_EQ(detail::para_needs_fix(*p, spec), c.without);
    }
    // Corrected once, the paragraph tests as conforming either way.
    auto p = P(para("<w:pStyle w:val=\"Body\"/><w:jc w:val=\"left\"/>", run("")));
    write_spec(*p, spec);
    EXPECT_FALSE(detail::para_needs_fix(*p, spec, &styles));
    EXPECT_FALSE(detail::para_needs_fix(*p, spec));
}

TEST(ParaFormat, SpacingInLinesIsWrittenAsLines) {
    const struct {
        const char* spec;
        const char* attrs;  // the new w:spacing's attributes
    } cases[] = {
        // The template's own pair: the lines with the twips it kept beside them.
        {R"({"before_pt": 4, "after_pt": 2, "before_lines": 0.8, "after_lines": 0.5})",
         "before=80 beforeLines=80 after=40 afterLines=50"},
        // Lines alone: 240 twips a line beside them.
        {R"({"before_lines": 0.5})", "before=120 beforeLines=50"},
        {R"({"before_lines": 0, "before_pt": 6})", "before=120"},
    };
    for (const auto& c : cases) {
        auto p = P(para("<w:spacing w:before=\"600\"/>", run("")));
        write_spec(*p, J(c.spec));
        EXPECT_EQ(atts(child(ppr(*p), "spacing")), c.attrs) << c.spec;
    }
}

TEST(NeedsFix, SpacingInLinesAgainstLines) {
    const docxutils::StyleTable styles = fixer_styles();
    const Json lines = J(R"({"before_lines": 0.8, "after_lines": 0.5})");
    const struct {
        const char* label;
        std::string ppr;
        bool body_styles, body_own, heading_styles, heading_own;
    } cases[] = {
        {"own lines", "<w:pStyle w:val=\"Heading1\"/><w:spacing w:beforeLines=\"80\" w:afterLines=\"50\"/>", false, false,
         false, false},
        {"the style's lines, own twips beside", "<w:pStyle w:val=\"Heading1\"/><w:spacing w:before=\"249\"/>", false, true,
         false, true},
        {"other lines", "<w:pStyle w:val=\"Heading1\"/><w:spacing w:beforeLines=\"50\" w:afterLines=\"50\"/>", true, true,
         true, true},
        {"a zero in lines shows the twips", "<w:pStyle w:val=\"Heading1\"/><w:spacing w:beforeLines=\"0\" w:before=\"192\"/>",
         true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = P(para(c.ppr, run("")));
        EXPECT_EQ(detail::para_needs_fix(*p, lines, &styles), c.body_styles);
        EXPECT_EQ(detail::para_needs_fix(*p, lines), c.body_own);
        EXPECT_EQ(detail::heading_needs_fix(*p, lines, "Heading1", &styles), c.heading_styles);
        EXPECT_EQ(detail::heading_needs_fix(*p, lines, "Heading1"), c.heading_own);
    }
}

TEST(HeadingNeedsFix, LineSpacingAndBoldShownByTheStyle) {
    const docxutils::StyleTable styles = fixer_styles();
    const Json spec = J(R"({"bold": true, "line_rule": "exact", "line_val": 20})");
    auto p = P(para("<w:pStyle w:val=\"Heading1\"/>", run("")));
    EXPECT_FALSE(detail::heading_needs_fix(*p, spec, "Heading1", &styles));
    EXPECT_TRUE(detail::heading_needs_fix(*p, spec, "Heading1"));
    // A style that shows another spacing still gets the heading corrected.
    EXPECT_TRUE(detail::heading_needs_fix(*p, J(R"({"line_rule": "exact", "line_val": 22})"), "Heading1", &styles));
}

// A justified paragraph sets its last line flush left: one line of it shows a rule «left»,
// and the correction leaves it; a longer one does not.
TEST(NeedsFix, JustifiedOneLineShowsAsLeft) {
    const docxutils::StyleTable styles = fixer_styles();  // Body: justified, 小四
    const Json left = J(R"({"align": "left"})");
    std::string long_text;
    for (int i = 0; i < 40; ++i) long_text += "字";
    const struct {
        const char* label;
        std::string p;
        bool body, heading;
    } cases[] = {
        {"one line, the style's «both»", para("<w:pStyle w:val=\"Body\"/>", run("", "短的一行。")), false, false},
        {"one line, its own «both»", para("<w:pStyle w:val=\"Body\"/><w:jc w:val=\"both\"/>", run("", "短的一行。")), false,
         false},
        {"forty characters, justified", para("<w:pStyle w:val=\"Body\"/><w:jc w:val=\"both\"/>", run("", long_text)), true,
         true},
        {"one line, centred", para("<w:pStyle w:val=\"Body\"/><w:jc w:val=\"center\"/>", run("", "短的一行。")), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = P(c.p);
        EXPECT_EQ(detail::para_needs_fix(*p, left, &styles), c.body);
        EXPECT_EQ(detail::heading_needs_fix(*p, left, "Body", &styles), c.heading);
    }
}

// A level whose Latin text shows its Chinese font («en_as_zh») imposes no Latin font: the
// runs keep theirs, and a heading that shows them needs no correction. A Latin font the
// rule states wins.
TEST(RunFormat, LatinTextInTheChineseFontKeepsItsSlots) {
    const std::string r = run("<w:rPr><w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:eastAsia=\"宋体\"/></w:rPr>", "1.1 引言");
    auto p = P(para("", r));
    detail::format_runs(*p, J(R"({"zh_font": "宋体", "en_as_zh": true, "sz": 28})"));
    EXPECT_EQ(atts(child(child(first_run(*p), "rPr"), "rFonts")), "ascii=宋体 hAnsi=宋体 eastAsia=宋体");
    auto q = P(para("", r));
    detail::format_runs(*q, J(R"({"zh_font": "宋体", "en_as_zh": true, "en_font": "Arial"})"));
    EXPECT_EQ(atts(child(child(first_run(*q), "rPr"), "rFonts")), "ascii=Arial hAnsi=Arial eastAsia=宋体 cs=Arial");
    // A profile written before the key (scu_software's, whose level 2 names Arial) writes as it did.
    const Json before = js::parse(fileio::read_all(std::string(QORV_SOURCE_DIR) + "/tests/golden/profile_written_before.json"));
    auto o = P(para("", r));
    detail::format_runs(*o, before["levels"]["2"]);
    EXPECT_EQ(att(child(child(first_run(*o), "rPr"), "rFonts"), "ascii"), "Arial");

    const docxutils::StyleTable styles = fixer_styles();
    auto h = P(para("<w:pStyle w:val=\"Heading1\"/>", r));
    EXPECT_FALSE(detail::heading_needs_fix(*h, J(R"({"zh_font": "宋体", "en_as_zh": true})"), "Heading1", &styles));
    EXPECT_TRUE(detail::heading_needs_fix(*h, J(R"({"zh_font": "宋体"})"), "Heading1", &styles));
    EXPECT_FALSE(detail::para_needs_fix(*h, J(R"({"zh_font": "宋体", "en_as_zh": true})"), &styles));
    EXPECT_TRUE(detail::para_needs_fix(*h, J(R"({"zh_font": "宋体"})"), &styles));
}
}  // namespace test_formatting
