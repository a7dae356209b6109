// Rules a template states in its own text, read as rules: in a sample title's brackets, on an
// instruction line before or after a sample, in a legend or a text box; placeholders and a
// rule in brackets keep no line from being its level's sample; the body's rule is what its
// own samples show, never what the default style does; a part «与一级标题格式一致» takes the
// first level's rule; a range stays a range. Small built templates, one shape per case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_stated_rules {

using namespace qorv;
namespace fp = qorv::format_profile;
namespace fs = std::filesystem;

namespace {

const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";

// Normal in 宋体 五号, single spaced, without indent: what no sample of this template shows.
const std::string STYLES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " + WNS +
    "><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
    "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" w:hAnsi=\"Times New Roman\"/>"
    "<w:sz w:val=\"21\"/></w:rPr></w:style></w:styles>";

std::string rpr(const std::string& font, int sz, bool bold = false) {
    return "<w:rFonts w:eastAsia=\"" + font + "\"/>" + (bold ? "<w:b/>" : "") + "<w:sz w:val=\"" + std::to_string(sz) +
           "\"/>";
}

// A paragraph of one run.
std::string para(const std::string& text, const std::string& run_props = "", const std::string& ppr = "") {
    std::string p = "<w:p>";
    if (!ppr.empty()) p += "<w:pPr>" + ppr + "</w:pPr>";
    p += "<w:r>";
    if (!run_props.empty()) p += "<w:rPr>" + run_props + "</w:rPr>";
    return p + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// A text box holding `paras`, anchored in an empty paragraph.
std::string text_box(const std::string& paras) {
    return "<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + paras +
           "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>";
}

// Body text as a sample shows it: 宋体 小四, 1.25 lines, a first line of 2 characters.
const std::string BODY_PPR = "<w:spacing w:line=\"300\" w:lineRule=\"auto\"/><w:ind w:firstLine=\"480\"/>";
std::string body(const std::string& text = "本章介绍研究的背景与意义，并概述全文的结构安排。") {
    return para(text, rpr("宋体", 24), BODY_PPR);
}

const std::string REFS = para("参考文献", rpr("黑体", 30), "<w:jc w:val=\"center\"/>") +
                         para("[1] 张三. 题名[J]. 刊名, 2020, 1(2): 3-4.", rpr("宋体", 21));

std::string document(const std::string& body_xml) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document " + WNS +
           " xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:body>" + body_xml + "</w:body></w:document>";
}

Json profile_of(const std::string& dir, const std::string& name, const std::string& body_xml) {
    fixture::Entries entries = fixture::minimal_package("", {{"word/styles.xml", STYLES}});
    for (auto& [path, data] : entries)
        if (path == "word/document.xml") data = document(body_xml);
    return fp::extract(fixture::make_docx(dir + "/" + name + ".docx", entries));
}

// The value at a dotted path ("levels.1.sz"), null where there is none.
Json at(const Json& j, const std::string& path) {
    const Json* v = &j;
    std::size_t from = 0;
    while (v && from <= path.size()) {
        const std::size_t dot = path.find('.', from);
        const std::string key = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        v = v->is_object() && v->contains(key) ? &(*v)[key] : nullptr;
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return v ? *v : Json();
}

}  // namespace

TEST(StatedRules, WhatATemplateStatesIsItsRuleWhereverItStatesIt) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::pair<std::string, Json>> want;
    };
    const std::string chapter_look = rpr("黑体", 32, true);  // what the typed samples show
    const Case cases[] = {
        // In the brackets of a typed sample title without a heading style: the rule, and the
        // title is its level's sample all the same.
        {"title_brackets",
         para("1 绪论（黑体小三，1.5倍行距，段后1行）", chapter_look) + body() + body() +
             para("1.1 研究背景（黑体四号，段前0.5行）", rpr("黑体", 24)) + body() + REFS,
         {{"levels.1.zh_font", "黑体"},
          {"levels.1.sz", 30},
          {"levels.1.line_rule", "auto"},
          {"levels.1.line_val", 360},
          {"levels.1.after_lines", 1.0},
          {"levels.2.sz", 28},
          {"levels.2.before_lines", 0.5},
          {"sources.1", "text"},
          {"sources.2", "text"}}},
        // On an instruction line before the sample, naming its level: over what the sample shows.
        {"line_before",
         para("（一级标题居中，加粗，小三号字，宋体）") + para("1 绪论", chapter_look) + body() + body() + REFS,
         {{"levels.1.align", "center"}, {"levels.1.bold", true}, {"levels.1.sz", 30}, {"levels.1.zh_font", "宋体"},
          {"sources.1", "text"}}},
        // On an instruction line after the sample, naming nothing: the sample's rule.
        {"line_after",
         para("1 绪论", chapter_look) + para("（黑体三号，居中，段后1行）") + body() + body() + REFS,
         {{"levels.1.zh_font", "黑体"}, {"levels.1.sz", 32}, {"levels.1.align", "center"}, {"levels.1.after_lines", 1.0},
          {"sources.1", "text"}}},
        // In a legend and in a text box: over the Normal style and over the samples.
        {"legend",
         para("正文：黑体，小四，1.5倍行距，首行缩进2字符") + para("1 绪论", chapter_look) + body() + body() + REFS,
         {{"levels.body.zh_font", "黑体"},
          {"levels.body.sz", 24},
          {"levels.body.line_rule", "auto"},
          {"levels.body.line_val", 360},
          {"levels.body.indent_chars", 2},
          {"sources.body", "text"}}},
        {"text_box",
         para("1 绪论", chapter_look) + text_box(para("论文正文：") + para("黑体，小四号，行距固定值23磅，段前0行")) + body() +
             body() + REFS,
         {{"levels.body.zh_font", "黑体"},
          {"levels.body.line_rule", "exact"},
          {"levels.body.line_val", 23},
          {"levels.body.before_pt", 0},
          {"sources.body", "text"}}},
        // Placeholders and a rule keep no line from being its level's sample.
        {"placeholders",
         para("1 ×××（一级标题）", chapter_look) + body("XXXX……XXXX") + para("1.1 ☆☆☆☆", rpr("黑体", 28)) + body() +
             para("1.1.1 □□□□", rpr("黑体", 24)) + body() + REFS,
         {{"levels.1.sz", 32}, {"levels.2.sz", 28}, {"levels.3.sz", 24}, {"levels.3.zh_font", "黑体"},
          {"sources.3", "sample"}}},
        // «空2格» is a first line of 2 characters, whatever the samples show.
        {"blank_chars",
         para("正文：宋体小四，段首空2格，1.25倍行距") + para("1 绪论", chapter_look) +
             para("本章介绍研究的背景与意义。", rpr("宋体", 24)) + para("并概述全文的结构安排。", rpr("宋体", 24)) + REFS,
         {{"levels.body.indent_type", "first"}, {"levels.body.indent_chars", 2}, {"levels.body.line_val", 300}}},
        // Ranges stay ranges, in the unit of their rule.
        {"range_points",
         para("正文：宋体，小四，行距固定值18~22磅") + para("1 绪论", chapter_look) + body() + REFS,
         {{"levels.body.line_rule", "exact"}, {"levels.body.line_val", 18}, {"levels.body.line_val_max", 22}}},
        {"range_multiple",
         para("正文：宋体，小四，1.25~1.5倍行距") + para("1 绪论", chapter_look) + body() + REFS,
         {{"levels.body.line_rule", "auto"}, {"levels.body.line_val", 300}, {"levels.body.line_val_max", 360}}},
        // A part whose format is the first level's takes the first level's rule.
        {"same_as_level_one",
         para("1 绪论（黑体小三，居中，段后1行）", chapter_look) + body() +
             para("参考文献（与一级标题格式一致）", rpr("宋体", 24)) +
             para("[1] 张三. 题名[J]. 刊名, 2020, 1(2): 3-4.", rpr("宋体", 21)),
         {{"levels.reference_heading.zh_font", "黑体"},
          {"levels.reference_heading.sz", 30},
          {"levels.reference_heading.align", "center"},
          {"levels.reference_heading.after_lines", 1.0},
          {"sources.reference_heading", "text"}}},
        // The body from its samples, one of them a row of placeholders: never from the notes
        // beside them, set in the Normal style's 五号.
        {"body_from_samples",
         para("1 绪论", chapter_look) + para("（此处为说明性文字，阅后删除）") + body("XXXX……XXXX") +
             para("（以下为正文内容，阅后删除）") + body() + para("（说明性文字，需在论文中删除）") + REFS,
         {{"levels.body.sz", 24},
          {"levels.body.line_val", 300},
          {"levels.body.indent_chars", 2},
          {"levels.body.zh_font", "宋体"}}},
    };
    const std::string dir = corpus::temp_dir("stated_rules");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json p = profile_of(dir, c.name, c.body);
        for (const auto& [path, value] : c.want) EXPECT_EQ(at(p, path), value) << path << "\n" << p["levels"].dump();
    }
    fs::remove_all(dir);
}

TEST(StatedRules, AWritingGuidesSentencesAndItsNotesOfOtherPartsGiveNoLevelARule) {
    // Prose under a heading of the guide, a note on the page numbers, a figure's rule, the
    // contents lines' rules under a section on the contents, a label that names the running
    // head: none of them the heading's, the body's or the level's.
    const std::string dir = corpus::temp_dir("stated_rules_prose");
    const std::string look = rpr("黑体", 32, true);
    const Json p = profile_of(
        dir, "prose",
        para("1 绪论", look) + body() + para("1.1 页眉设置", rpr("黑体", 28)) +
            para("自声明页起加页眉，页眉内容5号宋体，居中。") + para("论文页码从正文开始，五号，居中。") +
            para("（图居中，与正文之间上、下各空一行）") + para("1.2 目录", rpr("黑体", 28)) +
            para("一级标题采用四号宋体，居左，1.5倍行距。") + body() + REFS);
    for (const char* key : {"1", "2", "body"}) {
        const Json& rule = p["levels"][key];
        EXPECT_NE(rule.value("sz", 0), 21) << key << " " << rule.dump();
        EXPECT_NE(rule.value("align", std::string()), "center") << key << " " << rule.dump();
    }
    EXPECT_EQ(p["levels"]["1"]["sz"], 32);
    EXPECT_EQ(p["levels"]["1"]["zh_font"], "黑体");
    EXPECT_EQ(p["sources"]["1"], "sample");
    fs::remove_all(dir);
}

}  // namespace test_stated_rules
