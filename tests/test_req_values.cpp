// The shared readings of requirement values, where the check and the correction read one
// value in two ways side by side, and the exact decimal arithmetic of thesis numbers.
#include <gtest/gtest.h>

#include <limits>

#include "qorv_app/core/common/decimal.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/docxutils/wml.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_req_values {

using namespace qorv;
namespace req = qorv::docxutils::req;
using Twips = std::optional<std::int64_t>;

TEST(ReqValues, CentimetreReadingsDifferOnlyOnTruthValuesAndRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Json cm;
        Twips strict, lenient;
    } cases[] = {
        {2.54, 1440, 1440},
        {Json("2.8"), 1587, 1587},
        {Json(" 3 "), 1701, 1701},
        {Json("３"), 1701, 1701},        // full-width digit
        {Json("2.5cm"), {}, {}},
        {Json(""), {}, {}},
        {nullptr, {}, {}},
        {inf, {}, {}},
        {Json("nan"), {}, {}},
        // The correction counts a truth value as 1 or 0; the check ignores it.
        {true, {}, 567},
        {false, {}, 0},
        // Past a 32-bit attribute the correction writes nothing; the check still compares.
        {4000000.0, 2267716535, {}},
        {1e300, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(req::cm_to_twips(c.cm), c.strict) << c.cm.dump();
        EXPECT_EQ(req::cm_to_twips_lenient(c.cm), c.lenient) << c.cm.dump();
    }
}

TEST(ReqValues, LineSpacingReadingsSideBySide) {
    using LS = req::LineSpacing;
    const struct {
        const char* spec;
        LS lenient;
        LS strict;
    } cases[] = {
        {R"({"line_rule": "exact", "line_val": 20})", {400, "exact"}, {400, "exact"}},
        // Points to the twip, rounded alike by both readings: 18.5 pt is 370, 19.85 pt 397.
        {R"({"line_rule": "exact", "line_val": 18.5})", {370, "exact"}, {370, "exact"}},
        {R"({"line_rule": "atLeast", "line_val": 19.85})", {397, "atLeast"}, {397, "atLeast"}},
        {R"({"line_rule": "auto", "line_val": 360})", {360, "auto"}, {360, "auto"}},
        // A single rule without a value: only the check reads it.
        {R"({"line_rule": "single"})", {}, {240, "auto"}},
        // A value without a rule: only the correction reads it, as exact.
        {R"({"line_val": 20})", {400, "exact"}, {}},
        // A value of 0 is no value for the check; the correction reads "single" with it.
        {R"({"line_rule": "single", "line_val": 0})", {240, "auto"}, {240, "auto"}},
        {R"({"line_rule": "exact", "line_val": 0})", {0, "exact"}, {}},
        {R"({"line_rule": "atleast", "line_val": 20})", {}, {}},
    };
    for (const auto& c : cases) {
        const Json spec = Json::parse(c.spec);
        EXPECT_EQ(req::line_spacing_lenient(spec), c.lenient) << c.spec;
        EXPECT_EQ(req::line_spacing_strict(spec), c.strict) << c.spec;
    }
    // Text around the number: the correction reads the digits, the check stops.
    const Json worded = Json::parse(R"({"line_rule": "exact", "line_val": "20磅"})");
    EXPECT_EQ(req::line_spacing_lenient(worded), (LS{400, "exact"}));
    EXPECT_THROW(req::line_spacing_strict(worded), ValueError);
}

TEST(ReqValues, NumbersHalfPointsAndDocumentIntegers) {
    // Lenient: digits out of any text, truth values as numbers, the default otherwise.
    EXPECT_EQ(req::lenient_number(Json("2字符")), Json(2));
    EXPECT_EQ(req::lenient_number(Json("小四"), Json()), Json());
    EXPECT_EQ(req::lenient_double(true), 1.0);
    EXPECT_EQ(req::lenient_number_text(Json("18.333333"), "磅"), "18.3333磅");
    EXPECT_EQ(req::half_points_lenient(Json("24.0")), 24);
    EXPECT_EQ(req::points_to_twips_lenient(Json(12.9)), 258);
    EXPECT_EQ(req::points_to_twips_lenient(Json(7.5)), 150);
    EXPECT_EQ(req::points_to_twips_lenient(Json("19.85")), 397);
    // Strict: an integer or integer text only.
    EXPECT_EQ(req::half_points_strict(Json(24)), 24);
    EXPECT_EQ(req::half_points_strict(Json("24")), 24);
    EXPECT_EQ(req::half_points_strict(Json(24.0)), std::nullopt);
    EXPECT_EQ(req::half_points_strict(Json("24.0")), std::nullopt);
    EXPECT_THROW(req::strict_number(Json("2"), "indent_chars"), ValueError);
    EXPECT_THROW(req::strict_number(Json(std::numeric_limits<double>::quiet_NaN()), "x"), ValueError);

    // One reading of a whole number a document writes, from a record or from an element.
    EXPECT_EQ(req::doc_int(Json(" -240 ")), -240);
    EXPECT_EQ(req::doc_int(Json("10.5")), std::nullopt);
    EXPECT_EQ(req::doc_int(Json(240)), std::nullopt);  // records hold attribute texts only
    auto root = xml::parse("<w:ind xmlns:w=\"" QORV_W_URI "\" w:firstLine=\"480\" w:left=\"12pt\"/>");
    EXPECT_EQ(req::doc_int(root.get(), wn::firstLine), 480);
    EXPECT_EQ(req::doc_int(root.get(), wn::left), std::nullopt);
    EXPECT_EQ(req::doc_int(root.get(), wn::hanging), std::nullopt);
    EXPECT_EQ(req::doc_int(nullptr, wn::hanging), std::nullopt);
}

TEST(DecimalText, ArithmeticPastMachineIntegers) {
    EXPECT_EQ(dec::canon("007"), "7");
    EXPECT_EQ(dec::canon("０１２"), "12");
    EXPECT_EQ(dec::canon(""), "0");
    EXPECT_LT(dec::cmp("99", "100"), 0);
    EXPECT_EQ(dec::cmp("100", "100"), 0);
    const std::string big = "99999999999999999999";
    EXPECT_EQ(dec::add(big, 1), "100000000000000000000");
    EXPECT_EQ(dec::add("100000000000000000000", -1), big);
    EXPECT_EQ(dec::add(big, big), "199999999999999999998");
    EXPECT_EQ(dec::sub("100000000000000000000", "1"), big);
    EXPECT_EQ(dec::sub(big, big), "0");
    EXPECT_EQ(dec::sub("12", "5"), "7");
}

TEST(DecimalText, MissingNumbersListAFewAndCountAll) {
    const dec::MissingNumbers m = dec::missing_numbers({"5", "1", "3", "3", "9"}, 3);
    EXPECT_EQ(m.listed, (std::vector<std::string>{"2", "4", "6"}));
    EXPECT_EQ(m.count, "5");

    const dec::MissingNumbers none = dec::missing_numbers({"2", "1", "3"}, 10);
    EXPECT_TRUE(none.listed.empty());
    EXPECT_EQ(none.count, "0");

    // A number no machine integer holds costs only its gap's arithmetic.
    const dec::MissingNumbers wide = dec::missing_numbers({"1", "99999999999999999999"}, 2);
    EXPECT_EQ(wide.listed, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(wide.count, "99999999999999999997");
    EXPECT_TRUE(dec::missing_numbers({}, 5).listed.empty());
}

// The two heading-style tests, side by side: the broad one (checker statistics, correction,
// profile anchors) and the numbered one (profile heading summaries, template diagnosis).
TEST(SharedRules, HeadingStyleTestsBroadAndNumbered) {
    const struct {
        const char* id;
        const char* name;
        bool broad, numbered;
    } cases[] = {
        {"Heading2", "", true, true},        {"a1", "heading 1", true, false},
        {"a1", "Heading", true, false},      {"a1", "标题 1", true, true},
        {"a1", "GJ标题１", true, true},       {"a1", "标题", true, false},
        {"Heading4", "", false, false},      {"heading1", "", false, false},
        {"", "", false, false},              {"Normal", "正文", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(docxutils::is_heading_style(c.id, c.name), c.broad) << c.id << " / " << c.name;
        EXPECT_EQ(docxutils::is_numbered_heading_style(c.id, c.name), c.numbered) << c.id << " / " << c.name;
    }
    EXPECT_TRUE(docxutils::has_numbered_heading_name("标题 3"));
    EXPECT_FALSE(docxutils::has_numbered_heading_name("Heading3"));
}

// One numeral reading, as a machine integer and as exact decimal text.
TEST(SharedRules, ChapterNumeralsAsIntegerAndAsText) {
    const struct {
        const char* s;
        std::int64_t n;
        const char* text;
    } cases[] = {
        {"3", 3, "3"},          {"007", 7, "7"},     {"１２", 12, "12"}, {"十", 10, "10"},
        {"十二", 12, "12"},      {"二十", 20, "20"},   {"X十", 10, "10"},  {"一二", 0, "0"},
        {"", 0, "0"},
        {"99999999999999999999", 0, "99999999999999999999"},  // past int64: 0 as an integer
    };
    for (const auto& c : cases) {
        EXPECT_EQ(docxutils::cn2int(c.s), c.n) << c.s;
        EXPECT_EQ(docxutils::cn2int_text(c.s), c.text) << c.s;
    }
}
}  // namespace test_req_values
