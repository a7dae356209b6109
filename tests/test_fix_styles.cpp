// Template heading styles: the level map, resolving a target id in the thesis, the ids the
// template's definitions take in the copy, outline level and indent of a definition,
// injection into the styles part, and a definition read as a heading spec. Table tests over
// small fixtures, then every corpus template's heading styles against every corpus thesis.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/template_styles.hpp"
#include "qorv_app/core/reading/rules.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_styles {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using qorv::xml::Element;

namespace {

const std::string WNS = " xmlns:w=\"" QORV_W_URI "\"";

std::string style(const std::string& id, const std::string& inner, const std::string& type = "paragraph") {
    return "<w:style" + WNS + " w:type=\"" + type + "\" w:styleId=\"" + id + "\">" + inner + "</w:style>";
}

docxutils::StyleTable table(std::vector<std::pair<std::string, std::string>> id_names) {
    docxutils::StyleTable t;
    for (auto& [id, name] : id_names) {
        docxutils::StyleEntry e;
        e.name = name;
        t.entries.emplace_back(id, e);
    }
    return t;
}

// Local names of the children of e, comma-joined.
std::string names(const Element* e) {
    std::vector<std::string> out;
    if (e)
        for (const auto& c : e->children()) out.emplace_back(xml::split_name(c->tag).second);
    return text::join(out, ",");
}

std::vector<std::string> outline_vals(const std::string& xml_text) {
    auto s = xml::parse(xml_text);
    std::vector<std::string> out;
    if (const Element* ppr = s->find(wn::pPr))
        for (const Element* o : ppr->findall(wn::outlineLvl)) out.push_back(o->get_or(wn::val));
    return out;
}

}  // namespace

// ---- Heading style map -------------------------------------------------------------------

TEST(FixStyleMap, FromProfile) {
    struct Case {
        const char* profile;
        HeadingStyleMap want;
    };
    const Case cases[] = {
        {R"({})", {}},
        {R"({"headingStyles": null})", {}},
        {R"({"headingStyles": {}})", {}},
        {R"({"headingStyles": {"1": {"styleId": "00001d"}, "2": {"styleId": "A2"}, "3": {"styleId": "3"}}})",
         {{1, "00001d"}, {2, "A2"}, {3, "3"}}},
        {R"({"headingStyles": {"1": {"styleId": ""}, "2": {"name": "x"}, "3": {"styleId": "h3"}}})", {{3, "h3"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::style_map_from_profile(js::parse(c.profile)), c.want) << c.profile;
    }
    EXPECT_THROW(detail::style_map_from_profile(js::parse(R"({"headingStyles": {"one": {"styleId": "x"}}})")), ValueError);
    EXPECT_THROW(detail::style_map_from_profile(js::parse(R"({"headingStyles": {"1": "x"}})")), ValueError);
}

TEST(FixStyleResolve, NamesAndLevels) {
    struct Case {
        const char* what;
        std::optional<std::string> target;
        std::vector<std::pair<std::string, std::string>> styles;
        int lvl;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"defined id kept whatever its name", "00001d", {{"00001d", "正文"}}, 1, "00001d"},
        {"name with a trailing space", "X1", {{"2", "Heading 1 "}}, 1, "2"},
        {"linked character style passed over", "X1", {{"c", "标题 1 字符"}, {"h", "标题 1"}}, 1, "h"},
        {"Chinese ordinal form not accepted", "X1", {{"h", "一级标题"}}, 1, "X1"},
        {"digit form accepted", "X1", {{"h", "1级标题"}}, 1, "h"},
        {"first of two equal names", "X2", {{"a", "heading 2"}, {"b", "heading 2"}}, 2, "a"},
        {"no space forms", "X2", {{"a", "标题2"}}, 2, "a"},
        {"upper case name", "X2", {{"a", "HEADING2"}}, 2, "a"},
        {"ideographic space stripped", "X3", {{"a", "\u3000标题 3\u3000"}}, 3, "a"},
        {"level 4 searches heading 4", "X3", {{"h3", "heading 3"}, {"h4", "heading 4"}}, 4, "h4"},
        {"level 4 without one keeps the level-3 target", "X3", {{"h3", "heading 3"}}, 4, "X3"},
        {"empty target", "", {{"a", "heading 1"}}, 1, ""},
        {"absent target", std::nullopt, {{"a", "heading 1"}}, 1, std::nullopt},
        {"nothing matches", "X1", {{"a", "Normal"}}, 1, "X1"},
    };
    for (const auto& c : cases) {
        const auto t = table(c.styles);
        EXPECT_EQ(detail::resolve_heading_style(c.target, &t, c.lvl), c.want) << c.what;
    }
    EXPECT_EQ(detail::resolve_heading_style(std::string("X1"), nullptr, 1), std::optional<std::string>("X1"));
    // An id the copy defines itself is applied as it is.
    const auto t = table({{"h1", "heading 1"}});
    EXPECT_EQ(detail::resolve_heading_style(std::string("GJ2"), &t, 1, {"GJ2"}), std::optional<std::string>("GJ2"));
}

// ---- Template style ids in the thesis ----------------------------------------------------------

TEST(FixStyleIds, UnrelatedThesisStylesKeepTheirIds) {
    // The template's headings use ids that the thesis gives to other styles: 2/3/4 are the
    // thesis's heading 2 and 3 and «a» its default paragraph style.
    const Json profile = js::parse(R"({"headingStyles": {
        "1": {"styleId": "2", "name": "heading 1", "xml": "<w:style xmlns:w=\")" QORV_W_URI
                                   R"(\" w:styleId=\"2\"><w:name w:val=\"heading 1\"/></w:style>"},
        "2": {"styleId": "a", "name": "标题 2"},
        "3": {"styleId": "4", "name": "heading 3"},
        "4": {"styleId": "new", "name": "heading 4"}}})");
    const auto thesis = table({{"a", "Normal"}, {"2", "heading 2"}, {"4", "Heading 3"}, {"GJa", "other"}});
    const TemplateStylePlan plan = detail::plan_template_style_ids(profile, thesis);
    EXPECT_EQ(plan.id_of("2"), "GJ2");    // thesis «2» is heading 2: a fresh id
    EXPECT_EQ(plan.id_of("a"), "GJa_2");  // «GJa» is taken by an unrelated style too
    EXPECT_EQ(plan.id_of("4"), "4");      // same name (letter case aside): kept
    EXPECT_EQ(plan.id_of("new"), "new");  // the thesis has no such id: kept
    EXPECT_EQ(plan.fresh, (StyleIdSet{"GJ2", "GJa_2"}));

    // After a correction the copy holds the fresh id with the template's name: reused.
    const auto corrected = table({{"a", "Normal"}, {"2", "heading 2"}, {"GJ2", "heading 1"}});
    EXPECT_EQ(detail::plan_template_style_ids(profile, corrected).id_of("2"), "GJ2");

    // The definition follows its id, and references to other template styles follow theirs.
    const std::string def = style("2", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/><w:next w:val=\"x\"/>");
    auto renamed = xml::parse(detail::rename_style_xml(def, plan));
    EXPECT_EQ(renamed->get_or(wn::styleId), "GJ2");
    EXPECT_EQ(renamed->find(wn::basedOn)->get_or(wn::val), "GJa_2");
    EXPECT_EQ(renamed->find(wn::next)->get_or(wn::val), "x");
}

TEST(FixStyleIds, BaseStylesThatAreThesisHeadingsAreNotInherited) {
    // The template's headings are based on its body style «1», which in the thesis is
    // heading 1 (with its chapter numbering): they are based on the thesis's default
    // paragraph style instead, and Enter after them gives that style too.
    const std::string def = style("3", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"1\"/><w:next w:val=\"1\"/>"
                                       "<w:link w:val=\"1\"/>");
    Json profile = Json::object();
    profile["headingStyles"]["2"] = {{"styleId", "3"}, {"name", "heading 2"}, {"xml", def}};
    auto thesis = table({{"a", "Normal"}, {"1", "heading 1"}, {"3", "heading 3"}});
    thesis.entries[0].second.type = "paragraph";
    thesis.entries[0].second.is_default = true;
    const TemplateStylePlan plan = detail::plan_template_style_ids(profile, thesis);
    EXPECT_EQ(plan.id_of("3"), "GJ3");
    auto out = xml::parse(detail::rename_style_xml(def, plan));
    EXPECT_EQ(out->find(wn::basedOn)->get_or(wn::val), "a");
    EXPECT_EQ(out->find(wn::next)->get_or(wn::val), "a");
    EXPECT_EQ(out->find(wn::link)->get_or(wn::val), "1");  // a character style link is left

    // No default paragraph style: the references go.
    thesis.entries[0].second.is_default = false;
    auto bare = xml::parse(detail::rename_style_xml(def, detail::plan_template_style_ids(profile, thesis)));
    EXPECT_EQ(bare->find(wn::basedOn), nullptr);
    EXPECT_EQ(bare->find(wn::next), nullptr);

    for (const char* n : {"heading 1", "Heading1", "标题 3", "标题3", "2级标题"}) EXPECT_TRUE(detail::is_heading_style_name(n)) << n;
    for (const char* n : {"heading 1 char", "标题", "级标题", "Normal", "一级标题"}) EXPECT_FALSE(detail::is_heading_style_name(n)) << n;
}

TEST(FixStyleIds, BaseStyleMeansTheSameInTheThesis) {
    // The template's heading is based on its style «b» named «论文正文». The base stays only
    // where the thesis's «b» is a paragraph style of that name; otherwise (missing, another
    // kind, another name, a name the profile does not record) the definition is based on the
    // thesis's default paragraph style «d».
    struct Case {
        const char* what;
        std::optional<std::string> base_name;  // the entry's basedOnName
        std::vector<std::tuple<std::string, std::string, std::string>> styles;  // id, name, type
        std::optional<std::string> want;  // the w:basedOn of the copy's definition
    };
    const Case cases[] = {
        {"same name kept", "论文正文", {{"b", "论文正文", "paragraph"}}, "b"},
        {"name compared without case and blanks", "Body Text", {{"b", " body text ", ""}}, "b"},
        {"missing in the thesis", "论文正文", {}, "d"},
        {"a character style", "论文正文", {{"b", "论文正文", "character"}}, "d"},
        {"an unrelated paragraph style", "论文正文", {{"b", "参考文献条目", "paragraph"}}, "d"},
        {"base name not recorded", std::nullopt, {{"b", "论文正文", "paragraph"}}, "d"},
        {"a thesis heading style", "heading 1", {{"b", "heading 1", "paragraph"}}, "d"},
    };
    const std::string def = style("T2", "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"b\"/>");
    for (const auto& c : cases) {
        Json profile = Json::object();
        profile["headingStyles"]["2"] = {{"styleId", "T2"}, {"name", "heading 2"}, {"xml", def}};
        if (c.base_name) profile["headingStyles"]["2"]["basedOnName"] = *c.base_name;
        docxutils::StyleTable thesis = table({{"d", "Normal"}});
        thesis.entries[0].second.type = "paragraph";
        thesis.entries[0].second.is_default = true;
        for (const auto& [id, name, type] : c.styles) {
            docxutils::StyleEntry e;
            e.name = name;
            e.type = type;
            thesis.entries.emplace_back(id, e);
        }
        auto out = xml::parse(detail::rename_style_xml(def, detail::plan_template_style_ids(profile, thesis)));
        const Element* b = out->find(wn::basedOn);
        EXPECT_EQ(b ? std::optional<std::string>(b->get_or(wn::val)) : std::nullopt, c.want) << c.what;
    }
    // Without a default paragraph style a base of another meaning is dropped.
    Json profile = Json::object();
    profile["headingStyles"]["2"] = {{"styleId", "T2"}, {"xml", def}};
    EXPECT_EQ(xml::parse(detail::rename_style_xml(def, detail::plan_template_style_ids(profile, table({}))))->find(wn::basedOn),
              nullptr);
}

TEST(FixStyleIds, AThesisStyleIsReplacedOnlyUnderHeadingsOfItsLevel) {
    // The template's chapter style «1» «heading 1»; the thesis has a style «1» too. Its id is
    // kept (the thesis's style replaced) only where that style sets chapters and carries no
    // paragraph the correction does not take for a chapter; otherwise the template's definition
    // gets an id and, where the thesis keeps the name, a name of its own.
    const std::string tdef = style("1", "<w:name w:val=\"heading 1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>");
    const std::string copy_name = docxutils::template_style_copy_name("heading 1");
    struct Case {
        const char* what;
        std::string thesis_style;  // the thesis's «1» (w:style text), "" for none
        std::string extra;         // further thesis styles
        std::optional<detail::StyleUse> use;
        std::string want_id, want_name;
    };
    const std::string chapter_style =
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:jc w:val=\"center\"/>"
        "<w:outlineLvl w:val=\"0\"/></w:pPr></w:style>";
    const std::string section_style =
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:pPr><w:numPr><w:ilvl "
        "w:val=\"1\"/><w:numId w:val=\"2\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>";
    const std::string h2_on_1 = "<w:style w:type=\"paragraph\" w:styleId=\"T2\"><w:name w:val=\"heading 2\"/>"
                                "<w:basedOn w:val=\"1\"/><w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>";
    const std::string toc_on_1 = "<w:style w:type=\"paragraph\" w:styleId=\"t\"><w:name w:val=\"TOC Heading\"/>"
                                 "<w:basedOn w:val=\"1\"/></w:style>";
    const std::string earlier = "<w:style w:type=\"paragraph\" w:styleId=\"GJ1\"><w:name w:val=\"" + copy_name +
                                "\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>";
    const Case cases[] = {
        {"only chapters in it", chapter_style, "", detail::StyleUse{{"1", {{1, "1"}}}}, "1", "heading 1"},
        {"not known yet which paragraphs", chapter_style, "", std::nullopt, "1", "heading 1"},
        {"no paragraph in it", chapter_style, "", detail::StyleUse{}, "1", "heading 1"},
        {"an abstract title in it too", chapter_style, "", detail::StyleUse{{"1", {{1, "1"}, {0, "1"}}}}, "GJ1",
         copy_name},
        {"sections in it (numbered at list level 1)", section_style, "", detail::StyleUse{}, "GJ1", copy_name},
        {"a contents title in a style based on it", chapter_style, toc_on_1,
         detail::StyleUse{{"1", {{1, "1"}, {0, "t"}}}, {"t", {{0, "t"}}}}, "GJ1", copy_name},
        {"the template's heading 2 based on it", chapter_style, h2_on_1,
         detail::StyleUse{{"1", {{1, "1"}, {2, "T2"}}}, {"T2", {{2, "T2"}}}}, "1", "heading 1"},
        {"the template's definition itself", tdef, "", detail::StyleUse{{"1", {{1, "1"}, {0, "1"}}}}, "1",
         "heading 1"},
        {"an earlier correction's", chapter_style, earlier,
         detail::StyleUse{{"1", {{0, "1"}}}, {"GJ1", {{1, "GJ1"}}}}, "GJ1", copy_name},
        {"an earlier correction's, before the headings are known", chapter_style, earlier, std::nullopt, "GJ1",
         copy_name},
        {"no style «1», but the name held", "",
         "<w:style w:type=\"paragraph\" w:styleId=\"h\"><w:name w:val=\"heading 1\"/></w:style>",
         detail::StyleUse{{"h", {{0, "h"}}}}, "1", copy_name},
    };
    // The thesis's list 2 numbers chapters «第%1章» at list level 0 and sections «%1.%2» at 1.
    const auto numbering_root = xml::parse(
        "<w:numbering" + WNS +
        "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
        "w:val=\"decimal\"/><w:lvlText w:val=\"第%1章\"/></w:lvl><w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1.%2\"/></w:lvl></w:abstractNum><w:num w:numId=\"2\">"
        "<w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
    const docxutils::NumberingTable numbering = docxutils::read_numbering(numbering_root.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json profile = Json::object();
        profile["headingStyles"]["1"] = {{"styleId", "1"}, {"name", "heading 1"}, {"xml", tdef}};
        profile["headingStyles"]["2"] = {{"styleId", "T2"}, {"name", "heading 2"}};
        const std::string part = "<w:styles" + WNS + ">" + c.thesis_style + c.extra + "</w:styles>";
        const auto root = xml::parse(part);
        docxutils::StyleTable thesis;
        for (const Element* st : root->findall(wn::style))
            thesis.entries.emplace_back(st->get_or(wn::styleId), docxutils::style_entry(*st));
        const TemplateStylePlan plan =
            detail::plan_template_style_ids(profile, thesis, c.use ? &*c.use : nullptr, root.get(), &numbering);
        EXPECT_EQ(plan.id_of("1"), c.want_id);
        auto renamed = xml::parse(detail::rename_style_xml(tdef, plan));
        EXPECT_EQ(renamed->find(wn::name)->get_or(wn::val), c.want_name);
    }
}

TEST(FixStyleIds, AHeadingStyleKeepsTheOutlineLevelItTookFromItsTemplateBase) {
    // The template's level-3 style states no outline level; it has one through its base,
    // which the thesis lacks (or holds under another name): the copy bases it on the thesis's
    // Normal and it states the outline level of its level. A base the thesis holds as the
    // template's keeps giving it.
    const std::string h3 = style("43", "<w:name w:val=\"我的标题3\"/><w:basedOn w:val=\"33\"/><w:pPr><w:spacing "
                                       "w:before=\"240\"/></w:pPr>");
    const std::string base = "<w:style w:type=\"paragraph\" w:styleId=\"33\"><w:name w:val=\"小节标题\"/>"
                             "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr></w:style>";
    const std::string normal =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>";
    // The template's base may itself be a heading style («标题3»): the thesis's style of that
    // name serves as the base where it sets the same level.
    auto heading_base = [](const char* outline) {
        return "<w:style w:type=\"paragraph\" w:styleId=\"33\"><w:name w:val=\"标题3\"/><w:pPr><w:outlineLvl w:val=\"" +
               std::string(outline) + "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:style>";
    };
    const struct {
        const char* what;
        std::string thesis;
        bool replaced;
        std::vector<std::string> want;
        const char* base_name = "小节标题";
    } cases[] = {
        {"base missing in the thesis", normal, true, {"2"}},
        {"base a heading style of the thesis", normal + "<w:style w:type=\"paragraph\" w:styleId=\"33\"><w:name "
                                                         "w:val=\"heading 3\"/></w:style>", true, {"2"}},
        {"base of another name", normal + "<w:style w:type=\"paragraph\" w:styleId=\"33\"><w:name w:val=\"other\"/>"
                                           "</w:style>", true, {"2"}},
        {"base held as the template's", normal + base, false, {}},
        {"base the thesis's heading style of that name and level", normal + heading_base("2"), false, {}, "标题3"},
        {"base a heading style of that name at another level", normal + heading_base("1"), true, {"2"}, "标题3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json profile = Json::object();
        profile["headingStyles"]["3"] = {{"styleId", "43"}, {"name", "我的标题3"}, {"xml", h3}, {"basedOnName", c.base_name}};
        const auto root = xml::parse("<w:styles" + WNS + ">" + c.thesis + "</w:styles>");
        docxutils::StyleTable thesis;
        for (const Element* st : root->findall(wn::style))
            thesis.entries.emplace_back(st->get_or(wn::styleId), docxutils::style_entry(*st));
        const TemplateStylePlan plan = detail::plan_template_style_ids(profile, thesis, nullptr, root.get());
        EXPECT_EQ(plan.base_replaced.count("43") > 0, c.replaced);
        EXPECT_EQ(outline_vals(detail::outline_for_level(h3, 3, c.replaced)), c.want);
        // The copy's definition keeps its base exactly where the base is not replaced.
        const auto renamed = xml::parse(detail::rename_style_xml(h3, plan));
        EXPECT_EQ(renamed->find(wn::basedOn)->get_or(wn::val), c.replaced ? "a" : "33");
    }
    // One base, one answer: where a level-2 definition on the same «标题3» has it replaced, the
    // level-3 definition loses it too and states its own outline level.
    {
        Json profile = Json::object();
        profile["headingStyles"]["3"] = {{"styleId", "43"}, {"name", "我的标题3"}, {"xml", h3}, {"basedOnName", "标题3"}};
        const std::string h2 = style("42", "<w:name w:val=\"我的标题2\"/><w:basedOn w:val=\"33\"/>");
        profile["headingStyles"]["2"] = {{"styleId", "42"}, {"name", "我的标题2"}, {"xml", h2}, {"basedOnName", "标题3"}};
        const auto root = xml::parse("<w:styles" + WNS + ">" + normal + heading_base("2") + "</w:styles>");
        docxutils::StyleTable thesis;
        for (const Element* st : root->findall(wn::style))
            thesis.entries.emplace_back(st->get_or(wn::styleId), docxutils::style_entry(*st));
        const TemplateStylePlan plan = detail::plan_template_style_ids(profile, thesis, nullptr, root.get());
        EXPECT_EQ(plan.base_replaced.count("42") + plan.base_replaced.count("43"), 2u);
        EXPECT_EQ(xml::parse(detail::rename_style_xml(h3, plan))->find(wn::basedOn)->get_or(wn::val), "a");
    }
    // A stated level stays the definition's concern whatever its base.
    const std::string stated = style("h", "<w:name w:val=\"x\"/><w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>");
    EXPECT_EQ(outline_vals(detail::outline_for_level(stated, 3, true)), std::vector<std::string>{"2"});
}

TEST(FixStyleChain, ARebasedDefinitionCarriesWhatItsTemplateBasesGave) {
    // The template's «heading 1» states its spacing only; «一级标题» under it holds the look,
    // its list and the tab stop of its label. Based on the thesis's Normal in the copy, the
    // definition takes the look, property by property where it states none, and leaves the
    // template's list and tab stops behind. The chain ends at the style the copy bases it on.
    const std::string parent = style("a1", "<w:name w:val=\"一级标题\"/><w:basedOn w:val=\"Normal\"/><w:pPr>"
                                           "<w:numPr><w:numId w:val=\"8\"/></w:numPr><w:tabs><w:tab w:val=\"center\" "
                                           "w:pos=\"4678\"/></w:tabs><w:spacing w:before=\"100\" w:line=\"400\" "
                                           "w:lineRule=\"exact\"/><w:ind w:firstLineChars=\"0\"/><w:jc w:val=\"center\"/>"
                                           "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Arial\" "
                                           "w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/></w:rPr>");
    const std::string normal = style("Normal", "<w:name w:val=\"Normal\"/><w:rPr><w:sz w:val=\"21\"/></w:rPr>");
    const Json chain = Json::array({{{"name", "一级标题"}, {"xml", parent}}, {{"name", "Normal"}, {"xml", normal}}});
    auto shown = [](const std::string& x) {
        auto st = xml::parse(x);
        docxutils::StyleTable t;
        t.entries.emplace_back(std::string("h"), docxutils::style_entry(*st));
        return docxutils::resolve_style(t, "h");
    };
    const struct {
        const char* what;
        std::string own;  // the definition's own pPr and rPr
        Json chain;
        const char* ppr;   // the pPr children after
        const char* sz;    // the size it shows
        const char* font;  // the East Asian font it shows
        const char* latin;
    } cases[] = {
        {"a definition of spacing only", "<w:pPr><w:spacing w:after=\"200\"/></w:pPr>", chain,
         "spacing,ind,jc,outlineLvl", "32", "黑体", "Arial"},
        {"its own values first", "<w:pPr><w:spacing w:line=\"360\"/><w:jc w:val=\"left\"/></w:pPr><w:rPr>"
                                 "<w:rFonts w:ascii=\"Times New Roman\"/><w:sz w:val=\"28\"/></w:rPr>", chain,
         "spacing,ind,jc,outlineLvl", "28", "黑体", "Times New Roman"},
        {"the chain ends at the copy's base", "<w:pPr><w:spacing w:after=\"200\"/></w:pPr>",
         Json::array({{{"name", "Normal"}, {"xml", normal}}}), "spacing", "", "", ""},
        {"no chain", "<w:pPr><w:spacing w:after=\"200\"/></w:pPr>", Json(), "spacing", "", "", ""},
        {"a link that does not parse ends it", "<w:pPr><w:spacing w:after=\"200\"/></w:pPr>",
         Json::array({{{"name", "x"}, {"xml", "<w:style"}}, {{"name", "一级标题"}, {"xml", parent}}}), "spacing", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string def = style("h", "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a1\"/>" + c.own);
        const std::string out = detail::with_base_chain(def, c.chain, "Normal");
        EXPECT_EQ(names(xml::parse(out)->find(wn::pPr)), c.ppr);
        const docxutils::ResolvedProps r = shown(out);
        EXPECT_EQ(js::text_at(r.rPr, "sz").value_or(""), c.sz);
        EXPECT_EQ(js::text_at(r.rPr, "eastAsia").value_or(""), c.font);
        EXPECT_EQ(js::text_at(r.rPr, "ascii").value_or(""), c.latin);
    }
    // A line of its own keeps its rule: the base's exact rule does not come with it.
    const std::string own_line = style("h", "<w:name w:val=\"heading 1\"/><w:pPr><w:spacing w:line=\"360\"/></w:pPr>");
    const auto folded = xml::parse(detail::with_base_chain(own_line, chain, "Normal"));
    const Element* sp = folded->find(wn::pPr)->find(wn::spacing);
    EXPECT_EQ(sp->get_or(wn::before), "100");
    EXPECT_FALSE(sp->has(wn::lineRule));
    // Renamed in the copy, a «heading 1» no longer takes its outline level from its name.
    const std::string by_name = style("h", "<w:name w:val=\"heading 1\"/>");
    EXPECT_EQ(outline_vals(detail::outline_for_level(by_name, 1)), std::vector<std::string>{});
    EXPECT_EQ(outline_vals(detail::outline_for_level(by_name, 1, false, true)), std::vector<std::string>{"0"});
}

// ---- Outline level and indent -------------------------------------------------------------------

TEST(FixStyleOutline, LevelsAndPositions) {
    struct Case {
        const char* what;
        std::string def;
        int level;
        std::vector<std::string> want_vals;
        std::string want_style_children;
        std::string want_ppr_children;
    };
    const Case cases[] = {
        {"outline 3 replaced for level 2",
         style("h", "<w:name w:val=\"h\"/><w:pPr><w:outlineLvl w:val=\"3\"/></w:pPr>"), 2, {"1"}, "name,pPr",
         "outlineLvl"},
        {"pPr created ahead of rPr",
         style("h", "<w:name w:val=\"h\"/><w:basedOn w:val=\"a\"/><w:qFormat/><w:rPr><w:b/></w:rPr>"), 1, {"0"},
         "name,basedOn,qFormat,pPr,rPr", "outlineLvl"},
        {"pPr created last without rPr", style("h", "<w:name w:val=\"h\"/>"), 1, {"0"}, "name,pPr", "outlineLvl"},
        {"body text level", style("h", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"), 0, {"9"}, "pPr", "jc,outlineLvl"},
        {"two outline levels become one",
         style("h", "<w:pPr><w:outlineLvl w:val=\"0\"/><w:outlineLvl w:val=\"4\"/></w:pPr>"), 3, {"2"}, "pPr",
         "outlineLvl"},
        {"placed before the mark's run properties",
         style("h", "<w:pPr><w:spacing w:line=\"300\"/><w:rPr><w:b/></w:rPr></w:pPr>"), 9, {"8"}, "pPr",
         "spacing,outlineLvl,rPr"},
        {"level beyond 9 leaves the definition alone", style("h", "<w:pPr/>"), 12, {}, "pPr", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = inject_outline(c.def, c.level);
        EXPECT_EQ(outline_vals(out), c.want_vals);
        auto s = xml::parse(out);
        EXPECT_EQ(names(s.get()), c.want_style_children);
        EXPECT_EQ(names(s->find(wn::pPr)), c.want_ppr_children);
        // The finishing step looks for this local name in the text.
        if (!c.want_vals.empty()) {
            EXPECT_NE(out.find("outlineLvl"), std::string::npos);
        }
    }
    EXPECT_THROW(inject_outline("<w:style", 1), ParseError);
}

TEST(FixStyleIndent, OnlyTheOwnIndentGoes) {
    const std::string with = style("h", "<w:pPr><w:spacing w:before=\"240\"/><w:ind w:firstLine=\"420\"/>"
                                        "<w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr>");
    auto out = xml::parse(detail::remove_indent_from_style_xml(with));
    EXPECT_EQ(names(out->find(wn::pPr)), "spacing,jc,outlineLvl");
    for (const std::string& def : {style("h", "<w:name w:val=\"h\"/>"), style("h", "<w:pPr><w:jc w:val=\"left\"/></w:pPr>")}) {
        auto a = xml::parse(def);
        auto b = xml::parse(detail::remove_indent_from_style_xml(def));
        EXPECT_EQ(xml::serialize(*a), xml::serialize(*b));
    }
    // An indent of zero stays: it is what cancels the body's first-line indent of the base
    // style, which the heading would otherwise take.
    const std::string zero = style("h", "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"center\"/></w:pPr>");
    EXPECT_EQ(names(xml::parse(detail::remove_indent_from_style_xml(zero))->find(wn::pPr)), "ind,jc");
    const std::string half = style("h", "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"420\"/></w:pPr>");
    EXPECT_EQ(names(xml::parse(detail::remove_indent_from_style_xml(half))->find(wn::pPr)), "");
    // The left indent that holds a numbered chapter title against its list's indent stays.
    const std::string left = style("h", "<w:pPr><w:ind w:left=\"705\" w:hanging=\"705\"/></w:pPr>");
    const auto kept = xml::parse(detail::remove_indent_from_style_xml(left));
    const Element* ind = kept->find(wn::pPr)->find(wn::ind);
    ASSERT_NE(ind, nullptr);
    EXPECT_EQ(ind->get_or(wn::left), "705");
    EXPECT_FALSE(ind->has(wn::hanging));
}

TEST(FixStyleTabs, TabStopsComeOnlyWithTheLabelTheyPlace) {
    // The template's centre tab places its own list's label, which the copy does not carry:
    // under a label the thesis writes out it would throw the title to the middle of the line.
    // The thesis's numbering, kept under the template's definition, keeps its tab stops.
    const std::string tabs = "<w:tabs><w:tab w:val=\"center\" w:pos=\"4678\"/></w:tabs>";
    const std::string own_tabs = "<w:tabs><w:tab w:val=\"left\" w:pos=\"567\"/></w:tabs>";
    const std::string numpr = "<w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"3\"/></w:numPr>";
    const struct {
        const char* what;
        std::string def;
        std::string replaced;  // the thesis's style of that id, empty for none
        const char* want;      // the pPr children of the copy's definition
        const char* tab_pos;   // the position of its first tab stop, empty for none
    } cases[] = {
        {"numbered template style", "<w:pPr>" + numpr + tabs + "<w:jc w:val=\"left\"/></w:pPr>", "", "jc", ""},
        {"unnumbered template style", "<w:pPr>" + tabs + "<w:jc w:val=\"left\"/></w:pPr>", "", "jc", ""},
        {"thesis numbering kept", "<w:pPr>" + numpr + tabs + "</w:pPr>", "<w:pPr>" + numpr + own_tabs + "</w:pPr>",
         "numPr,tabs", "567"},
        {"thesis style without numbering", "<w:pPr>" + tabs + "</w:pPr>", "<w:pPr>" + own_tabs + "</w:pPr>", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto replaced = c.replaced.empty() ? nullptr : xml::parse(style("h", c.replaced));
        const auto out = xml::parse(detail::with_thesis_numbering(style("h", c.def), replaced.get()));
        const Element* ppr = out->find(wn::pPr);
        EXPECT_EQ(names(ppr), c.want);
        const Element* t = ppr ? ppr->find_deep(wn::tab) : nullptr;
        EXPECT_EQ(t ? t->get_or(docxutils::WR + "pos") : "", c.tab_pos);
    }
}

// ---- Injection -------------------------------------------------------------------------------------

TEST(FixStyleInject, ReplacesEveryDefinitionOfTheId) {
    const std::string dir = corpus::temp_dir("styles_inject");
    const std::string styles_xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles" + WNS +
        "><w:docDefaults/><w:style w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:styleId=\"00001d\"><w:name w:val=\"old one\"/></w:style>"
        "<w:style w:styleId=\"b\"><w:name w:val=\"other\"/></w:style>"
        "<w:style w:styleId=\"00001d\"><w:name w:val=\"old two\"/></w:style></w:styles>";
    const std::string src =
        fixture::make_docx(dir, fixture::minimal_package("<w:p/>", {{"word/styles.xml", styles_xml}}));
    StyleDefs defs;
    defs.set("00001d", style("00001d", "<w:name w:val=\"heading 1\"/>"));
    defs.set("fresh", style("fresh", "<w:name w:val=\"heading 2\"/>"));
    const std::string out = detail::inject_style_defs(src, defs);
    EXPECT_TRUE(text::starts_with(out, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"));
    auto root = xml::parse(out);
    std::vector<std::string> ids;
    for (const auto& c : root->children())
        if (c->tag == wn::style) ids.push_back(c->get_or(wn::styleId) + ":" + c->find(wn::name)->get_or(wn::val));
    EXPECT_EQ(ids, (std::vector<std::string>{"a:Normal", "b:other", "00001d:heading 1", "fresh:heading 2"}));
    EXPECT_EQ(names(root.get()), "docDefaults,style,style,style,style");

    const std::string bare = fixture::make_docx(dir, fixture::minimal_package("<w:p/>"));
    EXPECT_THROW(detail::inject_style_defs(bare, defs), MissingEntryError);
    fs::remove_all(dir);
}

// ---- Definition to heading spec ----------------------------------------------------------------------

TEST(FixStyleSpec, WhatTheDefinitionStates) {
    struct Case {
        const char* what;
        std::optional<std::string> def;
        std::optional<std::string> want;  // the spec as one-line JSON, or nullopt
    };
    const Case cases[] = {
        {"all five",
         style("h", "<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\" "
                    "w:ascii=\"Times New Roman\"/><w:b/><w:sz w:val=\"30\"/></w:rPr>"),
         R"({"zh_font": "黑体", "en_font": "Times New Roman", "sz": 30, "bold": true, "align": "center"})"},
        {"bold off by 0", style("h", "<w:rPr><w:b w:val=\"0\"/><w:sz w:val=\"28\"/></w:rPr>"), R"({"sz": 28})"},
        {"bold off by false", style("h", "<w:rPr><w:b w:val=\"false\"/></w:rPr>"), std::nullopt},
        {"bold off by off", style("h", "<w:rPr><w:b w:val=\"off\"/></w:rPr>"), std::nullopt},
        {"False with a capital is on", style("h", "<w:rPr><w:b w:val=\"False\"/></w:rPr>"), R"({"bold": true})"},
        {"East Asian font in ascii hides hAnsi",
         style("h", "<w:rPr><w:rFonts w:ascii=\"宋体\" w:hAnsi=\"Arial\"/></w:rPr>"), std::nullopt},
        {"empty ascii falls to hAnsi", style("h", "<w:rPr><w:rFonts w:ascii=\"\" w:hAnsi=\"Arial\"/></w:rPr>"),
         R"({"en_font": "Arial"})"},
        {"fractional size dropped",
         style("h", "<w:rPr><w:rFonts w:eastAsia=\"楷体\"/><w:sz w:val=\"21.5\"/></w:rPr>"), R"({"zh_font": "楷体"})"},
        {"start alignment reads as left", style("h", "<w:pPr><w:jc w:val=\"start\"/></w:pPr>"), R"({"align": "left"})"},
        {"distribute reads as itself", style("h", "<w:pPr><w:jc w:val=\"distribute\"/></w:pPr>"),
         R"({"align": "distribute"})"},
        {"spacing, indent and outline only",
         style("h", "<w:pPr><w:spacing w:before=\"240\"/><w:ind w:firstLine=\"0\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"),
         std::nullopt},
        {"mark properties and base style ignored",
         style("h", "<w:basedOn w:val=\"1\"/><w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/></w:rPr></w:pPr>"),
         std::nullopt},
        {"not XML", std::string("<w:style"), std::nullopt},
        {"empty", std::string(), std::nullopt},
        {"none", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<FormatSpec> got = reading::detail::style_xml_to_hspec(c.def);
        if (!c.want) {
            EXPECT_FALSE(got.has_value()) << c.what << ": " << (got ? js::dump(*got, -1) : "");
        } else {
            ASSERT_TRUE(got.has_value()) << c.what;
            EXPECT_EQ(*got, js::parse(*c.want)) << c.what;
        }
    }
}

// ---- Corpus: every template's heading styles in every thesis --------------------------------------

namespace {

// The extracted profile of every corpus template (extracted once for the whole run).
const std::vector<std::pair<std::string, Json>>& corpus_profiles() {
    static const std::vector<std::pair<std::string, Json>> profiles = [] {
        std::vector<std::pair<std::string, Json>> out;
        for (const auto& t : corpus::templates()) {
            Json p = format_profile::extract(t);
            docxutils::normalize_heading_styles(p);
            out.emplace_back(fs::path(t).filename().string(), std::move(p));
        }
        return out;
    }();
    return profiles;
}

}  // namespace

TEST(FixStyleCorpus, TemplateDefinitionsNeverTakeOverThesisStyles) {
    if (corpus::theses().empty() || corpus::templates().empty()) GTEST_SKIP() << "no corpus";
    int planned = 0, renamed = 0;
    for (const auto& thesis : corpus::theses()) {
        const docxutils::StyleTable styles = docxutils::load_styles(thesis);
        zipio::Archive z(thesis);
        const auto styles_root = docxutils::detail::read_zip_xml(z, "word/styles.xml");
        ASSERT_TRUE(styles_root);
        for (const auto& [tname, profile] : corpus_profiles()) {
            SCOPED_TRACE(fs::path(thesis).filename().string() + " with " + tname);
            const TemplateStylePlan plan = detail::plan_template_style_ids(profile, styles);
            StyleDefs defs;
            const Json* hs = js::get(profile, "headingStyles");
            if (hs == nullptr || !hs->is_object()) continue;
            for (const auto& [k, v] : hs->items()) {
                const auto sid = js::text_at(v, "styleId");
                const auto x = js::text_at(v, "xml");
                if (!sid || sid->empty() || !x || x->empty()) continue;
                std::string def = detail::rename_style_xml(*x, plan);
                if (const Json* ol = js::get(v, "outline_level"); ol && ol->is_number_integer())
                    def = inject_outline(def, ol->get<int>());
                defs.set(plan.id_of(*sid), def);
                ++planned;
                if (plan.id_of(*sid) != *sid) ++renamed;
                // Its base is a planned template style or no heading of the thesis.
                {
                    auto parsed = xml::parse(def);
                    if (const Element* b = parsed->find(wn::basedOn)) {
                        const std::string base = b->get_or(wn::val);
                        const docxutils::StyleEntry* be = styles.find(std::string_view(base));
                        bool planned_id = false;
                        for (const auto& [from, to] : plan.id_for) planned_id = planned_id || to == base;
                        if (be && !planned_id) {
                            EXPECT_FALSE(detail::is_heading_style_name(be->name.value_or(""))) << base;
                        }
                    }
                }
                // A kept id is the thesis's style of the same name, or new to the thesis.
                if (const docxutils::StyleEntry* e = styles.find(std::string_view(plan.id_of(*sid)))) {
                    auto parsed = xml::parse(def);
                    const Element* n = parsed->find(wn::name);
                    ASSERT_NE(n, nullptr);
                    EXPECT_EQ(text::lower(text::strip(e->name.value_or(""))),
                              text::lower(text::strip(n->get_or(wn::val))));
                }
            }
            if (defs.empty()) continue;
            // Injected into a copy of the styles part: one style per id, every thesis style
            // that is not replaced still there under its own id.
            auto copy = xml::parse(xml::serialize(*styles_root));
            detail::inject_style_defs_into(*copy, defs);
            std::multiset<std::string> ids;
            for (const auto& c : copy->children())
                if (c->tag == wn::style) ids.insert(c->get_or(wn::styleId));
            for (const auto& [id, x] : defs.items) {
                EXPECT_EQ(ids.count(id), 1u) << id;
            }
            for (const auto& [id, e] : styles.entries)
                if (id) {
                    EXPECT_GE(ids.count(*id), 1u) << *id;
                }
        }
    }
    EXPECT_GT(planned, 0);
    RecordProperty("renamed", renamed);
}
}  // namespace test_fix_styles
