// The rules of a profile resolved once (reading/rules.hpp), and the layers of the core below
// the correction: the reading includes nothing of the stages that ask it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/reading/rules.hpp"
#include "qorv_app/core/reading/tables.hpp"

namespace test_resolved_rules {

namespace fs = std::filesystem;
using namespace qorv;
using reading::RuleSource;

TEST(ResolvedRules, WithoutAProfileEveryLevelAndTheBodyHaveTheGeneralRuleAndNoOtherKindHasOne) {
    const Json empty = Json::object();
    for (const Json* profile : {static_cast<const Json*>(nullptr), &empty}) {
        const reading::Rules r = reading::resolve_rules(profile);
        EXPECT_EQ(r.body.spec, reading::detail::GENERIC_BODY);
        EXPECT_EQ(r.body.source, RuleSource::general);
        EXPECT_EQ(r.body_size, 24.0);
        for (int level = 1; level <= 4; ++level) {
            EXPECT_EQ(r.heading[static_cast<std::size_t>(level)].spec, reading::detail::GENERIC_HEADING) << level;
            EXPECT_EQ(r.heading[static_cast<std::size_t>(level)].source, RuleSource::general) << level;
        }
        for (const char* c : {"table", "figure", "table_note", "figure_note"}) EXPECT_EQ(r.caption(c), nullptr) << c;
        EXPECT_FALSE(r.footnote || r.reference_title || r.reference_entry);
        EXPECT_TRUE(r.pages.empty());
        EXPECT_FALSE(r.levels_stated);
    }
}

TEST(ResolvedRules, EachKindHoldsWhatItsEntryStatesAndTheLevelsWhatHeadingRuleGives) {
    const Json profile = js::parse(R"({
        "levels": {
            "1": {"zh_font": "黑体", "sz": 32},
            "body": {"zh_font": "宋体", "sz": 24},
            "table": {"zh_font": "宋体", "sz": 21},
            "figure": {"style_name": "题注"},
            "figure_note": {"sz": 18},
            "footnote": {"sz": 18},
            "reference_heading": {"align": "center"},
            "reference": {"sz": 21},
            "abstract": {"sz": 24},
            "abstract_title": {"zh_font": "黑体"},
            "ack_title": {"zh_font": "黑体"}
        },
        "spec": {"cats": {"h2": {"zh_font": "楷体"}}},
        "headingStyles": {"3": {"styleId": "H3",
            "xml": "<w:style xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" w:styleId=\"H3\"><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>"}}
    })");
    const reading::Rules r = reading::resolve_rules(&profile);
    for (int level = 1; level <= 4; ++level) {
        const reading::Rule want = reading::heading_rule(profile, level);
        EXPECT_EQ(r.heading[static_cast<std::size_t>(level)].spec, want.spec) << level;
        EXPECT_EQ(r.heading[static_cast<std::size_t>(level)].source, want.source) << level;
    }
    // The third level states nothing: its style's look is its rule, and the fourth shows the third's.
    EXPECT_EQ(r.heading[3].spec, js::parse(R"({"sz": 28, "bold": true})"));
    EXPECT_EQ(r.heading[4].spec, r.heading[3].spec);
    EXPECT_EQ(r.heading[2].spec, js::parse(R"({"zh_font": "楷体"})"));
    EXPECT_EQ(r.body.spec, profile["levels"]["body"]);
    EXPECT_NE(r.body.source, RuleSource::general);
    EXPECT_EQ(r.body_size, 24.0);

    ASSERT_NE(r.caption("table"), nullptr);
    EXPECT_EQ(*r.caption("table"), profile["levels"]["table"]);
    // An entry of no format key (a style name alone) requires nothing.
    EXPECT_EQ(r.caption("figure"), nullptr);
    ASSERT_NE(r.caption("figure_note"), nullptr);
    EXPECT_EQ(r.caption("table_note"), nullptr);
    EXPECT_EQ(r.caption("body"), nullptr);
    ASSERT_TRUE(r.footnote && r.reference_title && r.reference_entry);
    EXPECT_EQ(*r.reference_title, profile["levels"]["reference_heading"]);

    ASSERT_NE(r.page("abstract"), nullptr);
    EXPECT_EQ(r.page("abstract")->text, profile["levels"]["abstract"]);
    EXPECT_EQ(r.page("abstract")->title, profile["levels"]["abstract_title"]);
    // A title alone is held; a page the profile says nothing of is none.
    ASSERT_NE(r.page("ack"), nullptr);
    EXPECT_FALSE(r.page("ack")->text.has_value());
    EXPECT_EQ(r.page("keywords"), nullptr);
    EXPECT_TRUE(r.levels_stated);
}

TEST(ResolvedRules, TheBodySizeReadsAsItsRuleStatesIt) {
    const struct {
        const char* body;
        std::optional<double> want;
    } cases[] = {
        {R"({"sz": 21})", 21.0},
        {R"({"sz": "21"})", 21.0},
        {R"({"sz": "10.5磅"})", 10.5},
        {R"({"sz": null, "zh_font": "宋体"})", std::nullopt},
        {R"({"zh_font": "宋体"})", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json profile = {{"levels", {{"body", js::parse(c.body)}}}};
        EXPECT_EQ(reading::resolve_rules(&profile).body_size, c.want) << c.body;
    }
}

TEST(ResolvedRules, AMalformedPartIsRefusedWhenTheRulesAreResolved) {
    for (const char* text : {R"({"levels": [1]})", R"({"levels": {"body": "宋体"}})", R"({"spec": {"cats": 3}})"}) {
        const Json profile = js::parse(text);
        EXPECT_THROW(reading::resolve_rules(&profile), ValueError) << text;
    }
}

// The layers of the core, each over those below it: what a layer's files include.
TEST(CoreLayers, NoLayerIncludesOneAboveIt) {
    const std::pair<const char*, std::set<std::string>> layers[] = {
        {"common", {"common"}},
        {"docxutils", {"common", "docxutils"}},
        {"reading", {"common", "docxutils", "reading"}},
    };
    const std::regex include(R"re(#include\s+"qorv_app/core/([a-z_]+)/)re");
    for (const auto& [layer, allowed] : layers) {
        const fs::path dir = fs::path(QORV_SOURCE_DIR) / "qorv_app" / "core" / layer;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (std::regex_search(line, m, include)) {
                    EXPECT_TRUE(allowed.count(m[1].str())) << entry.path().filename().string() << ": " << line;
                }
            }
        }
    }
}

}  // namespace test_resolved_rules
