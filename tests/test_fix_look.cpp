// What a reader sees after the correction. Body lines keep their own alignment unless the
// profile asks for another, centred captions stay centred even where the caption search does
// not find them, and the check of the copy does not report as correctable what the correction
// keeps on purpose. Without a profile, headings keep the sizes of their levels, so that no
// level ends up larger than the one above it. A heading whose look changes through its
// style alone is recorded. A second correction changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_look {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using changetest::change_count;
using fixthesis::para;
using qorv::xml::Element;

namespace {

struct Dir : corpus::TempDir {
    Dir() : corpus::TempDir("fixlook") {}
};

// Paragraph text -> the alignment the reader sees: its own w:jc, else its style chain's
// ("left" when nothing states one).
std::map<std::string, std::string> shown_alignment(const std::string& path) {
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    zipio::Archive z(path);
    const auto doc = xml::parse(z.read("word/document.xml").value_or(""));
    std::map<std::string, std::string> out;
    for (const Element* p : doc->iter(wn::p)) {
        const std::string t = text::strip(p->itertext_of(wn::t));
        const Element* ppr = p->find(wn::pPr);
        const Element* jc = ppr ? ppr->find(wn::jc) : nullptr;
        const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
        std::string a = "left";
        if (jc) {
            a = jc->get_or(wn::val);
        } else {
            const Json r = docxutils::resolve_style(styles, ps ? ps->get_or(wn::val) : "Normal").pPr;
            if (const Json* v = js::get(r, "jc"); v && v->is_string()) a = v->get<std::string>();
        }
        out[t] = a;
    }
    return out;
}

const char* const PROSE = "随着技术的发展，相关研究日益增多，本文对此进行了探讨。";
const char* const CENTRED_LINE = "——谨以此文献给我的家人";
const char* const FORMULA_NO = "（1-1）";
const char* const CAPTION_ABOVE = "表1-1 实验数据";
const char* const CAPTION_BELOW = "表 2 结果汇总";
const char* const FIGURE_CAPTION = "图 2 系统结构";

// A thesis whose centred lines and captions are where real theses put them: a caption above
// its table (found by the caption search), one under its table and a figure caption away
// from its picture (found by neither, so body text to the correction), a centred line and a
// right-aligned formula number in the body.
std::string aligned_thesis(const Dir& d) {
    const std::string centre = "<w:jc w:val=\"center\"/>";
    const std::string styles = fixthesis::styles_xml(
        "<w:style w:type=\"paragraph\" w:styleId=\"FigCap\"><w:name w:val=\"图题\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>");
    const std::string body = para("目录") + para("第一章 绪论") + para(PROSE) + para(CENTRED_LINE, "", centre) +
                             para(FORMULA_NO, "", "<w:jc w:val=\"right\"/>") + para(CAPTION_ABOVE, "", centre) +
                             fixthesis::table({para("0.56")}) + para("第二章 方法") + para(PROSE) +
                             fixthesis::table({para("21.15")}) + para(CAPTION_BELOW, "", centre) +
                             para(FIGURE_CAPTION, "FigCap") + para("参考文献") +
                             para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
    return fixture::make_docx(d / "thesis.docx", fixthesis::package(body, styles));
}

}  // namespace

TEST(FixAlignment, BodyLinesKeepTheirAlignmentAndCaptionsStayCentred) {
    Dir d;
    const std::string src = aligned_thesis(d);
    const Json justified_body = {{"zh_font", "宋体"}, {"sz", 24}, {"indent_chars", 2}, {"align", "both"}};
    struct Case {
        const char* what;
        Json profile;
        std::map<std::string, std::string> want;
    };
    const std::vector<Case> cases = {
        {"general rules",
         Json(),
         {{PROSE, "left"},
          {CENTRED_LINE, "center"},
          {FORMULA_NO, "right"},
          {CAPTION_ABOVE, "center"},
          {CAPTION_BELOW, "center"},
          {FIGURE_CAPTION, "center"}}},
        // A formula's number stays at the right, where the formula's line puts it. A sentence
        // that fits on one line shows alike flush left and justified: it meets the rule and stays.
        {"justified body",
         {{"levels", {{"body", justified_body}}}},
         {{PROSE, "left"},
          {CENTRED_LINE, "both"},
          {FORMULA_NO, "right"},
          {CAPTION_ABOVE, "center"},
          {CAPTION_BELOW, "center"},
          {FIGURE_CAPTION, "center"}}},
        {"table captions in 黑体, no alignment stated",
         {{"levels", {{"body", {{"zh_font", "宋体"}, {"sz", 24}}}, {"table", {{"zh_font", "黑体"}, {"sz", 21}}}}}},
         {{PROSE, "left"}, {CENTRED_LINE, "center"}, {CAPTION_ABOVE, "center"}, {CAPTION_BELOW, "center"}}},
        {"table captions left-aligned",
         {{"levels", {{"body", justified_body}, {"table", {{"zh_font", "黑体"}, {"align", "left"}}}}}},
         {{CAPTION_ABOVE, "left"}, {CAPTION_BELOW, "center"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = d / "out.docx";
        Json p1 = c.profile;
        const FixResult first = fix(src, out, p1);
        ASSERT_GT(change_count(first), 0u);
        const auto got = shown_alignment(out);
        for (const auto& [text, jc] : c.want) EXPECT_EQ(got.at(text), jc) << text;

        // A second correction finds nothing to change.
        Json p2 = c.profile;
        EXPECT_EQ(change_count(fix(out, d / "again.docx", p2)), 0u);

        // The check of the copy asks for no alignment and no body format of a caption.
        if (c.profile.is_null()) continue;
        Json p3 = c.profile;
        for (const auto& issue : format_checker::detail::diagnose(out, p3).all_issues) {
            EXPECT_FALSE(text::contains(issue.message, "对齐方式")) << issue.message;
            for (const char* cap : {CAPTION_ABOVE, CAPTION_BELOW, FIGURE_CAPTION})
                EXPECT_FALSE(text::contains(issue.message, cap)) << issue.message;
        }
    }
}

TEST(FixAlignment, CaptionLines) {
    for (const char* t : {"表1-1 实验数据", "表 2 结果汇总", "图 5.9  仓库管理", "续表3-1", "续 表 4", "图３－１ 结构",
                          "Figure 3 Overview", "Fig. 2.1 System", "Table 2 Results", "TAB. 4 x", "  表1：一览表"})
        EXPECT_TRUE(docxutils::reads_as_caption(t)) << t;
    for (const char* t : {"如图1所示", "附表1 名单", "图书馆的藏书", "表格 1", "Tablet 3", "Figures", "（图2）", "",
                          "表3-1列出了实验参数。", "图2为系统结构；", "Table 1 lists the parameters. "})
        EXPECT_FALSE(docxutils::reads_as_caption(t)) << t;
}

namespace {

// Detected level -> the sizes (half-points) its headings show in the copy: the first text
// run's own w:sz, else what its styles and the defaults give.
std::map<int, std::set<std::int64_t>> level_sizes(const std::string& path, const std::map<std::string, int>& levels) {
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    zipio::Archive z(path);
    const auto doc = xml::parse(z.read("word/document.xml").value_or(""));
    std::map<int, std::set<std::int64_t>> out;
    for (const Element* p : doc->iter(wn::p)) {
        auto it = levels.find(text::strip(p->itertext_of(wn::t)));
        if (it == levels.end()) continue;
        const Element* ppr = p->find(wn::pPr);
        const Element* r = p->find(wn::r);
        const Element* rpr = r ? r->find(wn::rPr) : nullptr;
        std::optional<std::string> sz = docxutils::child_val(rpr, wn::sz);
        if (!sz) {
            const auto inherited = docxutils::inherited_run_props(styles, docxutils::child_val(ppr, wn::pStyle),
                                                                  docxutils::child_val(rpr, wn::rStyle));
            if (inherited) sz = js::text_at(*inherited, "sz");
        }
        out[it->second].insert(sz ? std::stoll(*sz) : 0);
    }
    return out;
}

std::string style_def(const std::string& id, const std::string& name, int outline, int sz) {
    return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + name +
           "\"/><w:basedOn w:val=\"Normal\"/><w:pPr><w:outlineLvl w:val=\"" + std::to_string(outline) +
           "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"" + std::to_string(sz) + "\"/></w:rPr></w:style>";
}

std::string sized(int sz) { return "<w:b/><w:sz w:val=\"" + std::to_string(sz) + "\"/>"; }

}  // namespace

TEST(FixLevelSizes, NoLevelEndsUpLargerThanTheOneAbove) {
    // Body text at 五号 (21) from the defaults; chapters and sections formatted by hand at 三号
    // and 四号, the thesis's styles lacking «heading 1» and «heading 2», so the correction
    // makes those styles itself.
    const std::string defaults = "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault>"
                                 "</w:docDefaults>";
    const std::string prose = "随着技术的发展，相关研究日益增多，本文对此进行了探讨。";
    struct Case {
        const char* what;
        std::string styles;
        std::string third;  // the level-3 headings: (style id, run properties)
        std::string third_style;
    };
    const std::vector<Case> cases = {
        // Subsections on the thesis's own «heading 3», larger than body text.
        {"own heading 3", style_def("3", "heading 3", 2, 26), "", "3"},
        // Subsections already on the generic level-3 style, sized by hand: left as they are.
        {"subsections left as they are", style_def("Heading3", "heading 3", 2, 21), sized(26), "Heading3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        std::string styles = fixthesis::styles_xml(c.styles, false);
        styles.insert(styles.find("><w:style") + 1, defaults);
        const std::string body =
            para("目录") + para("第一章 绪论", "", "", sized(32)) + para("1.1 研究背景", "", "", sized(28)) +
            para("1.1.1 国内现状", c.third_style, "", c.third) + para(prose) + para("第二章 方法", "", "", sized(32)) +
            para("2.1 总体设计", "", "", sized(28)) + para("2.1.1 模块划分", c.third_style, "", c.third) + para(prose) +
            para("参考文献");
        const std::string src = fixture::make_docx(d / "thesis.docx", fixthesis::package(body, styles));
        const std::map<std::string, int> levels = {{"第一章 绪论", 1}, {"第二章 方法", 1}, {"1.1 研究背景", 2},
                                                   {"2.1 总体设计", 2}, {"1.1.1 国内现状", 3}, {"2.1.1 模块划分", 3}};
        Json none;
        const FixResult r = fix(src, d / "out.docx", none);
        ASSERT_GT(change_count(r), 0u);
        const auto got = level_sizes(d / "out.docx", levels);
        // The reader sees the sizes the thesis showed, level by level.
        EXPECT_EQ(got, level_sizes(src, levels));
        for (auto it = got.begin(); std::next(it) != got.end(); ++it)
            EXPECT_GE(*it->second.begin(), *std::next(it)->second.rbegin())
                << "level " << std::next(it)->first << " is larger than level " << it->first;
        Json again;
        EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
    }
}

TEST(FixLevelRule, AHeadingWhoseStyleShowsTheRuleOfALevelWithoutAStyleIsLeftAlone) {
    // As buaa_checkbox's template: the chapters sit in a style of another name that shows the
    // level's rule (黑体 16 pt centred, half a line before and after); each chapter writes
    // its spacing in twips beside, which the style's lines outrank. The profile names no
    // heading style, only what the chapters show.
    Dir d;
    const std::string styles = fixthesis::styles_xml(
        "<w:style w:type=\"paragraph\" w:styleId=\"Chap\"><w:name w:val=\"chap\"/><w:basedOn w:val=\"Heading1\"/>"
        "<w:pPr><w:spacing w:beforeLines=\"50\" w:before=\"50\" w:afterLines=\"50\" w:after=\"50\" w:line=\"240\" "
        "w:lineRule=\"auto\"/><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
        "w:eastAsia=\"黑体\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"32\"/></w:rPr></w:style>");
    const std::string own = "<w:spacing w:before=\"163\" w:after=\"163\"/>";
    const std::string body = para("目录") + para("绪论", "Chap", own) + para(PROSE) + para("方法", "Chap", own) +
                             para(PROSE) + para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");
    const std::string src = fixture::make_docx(d / "thesis.docx", fixthesis::package(body, styles));
    Json profile = js::parse(R"({"levels":{"1":{"zh_font":"黑体","sz":32,"align":"center","line_rule":"auto",
        "line_val":240,"before_pt":8,"before_lines":0.5,"after_pt":8,"after_lines":0.5}}})");
    const FixResult r = fix(src, d / "out.docx", profile);
    for (const ChangeList* list : {&r.applied, &r.low_conf})
        for (const ChangeRecord& c : *list) EXPECT_NE(c.kind, "heading") << c.text;
}

namespace {

// A thesis whose heading styles carry the ids and names of the school's: «2» is its
// «heading 1» (宋体 16 pt, bold, justified), «4» its «heading 3»; both show no indent, over a
// body style of two characters (`body_indent`) or of none.
std::string same_id_thesis(const Dir& d, bool body_indent) {
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + fixthesis::W_NS +
        "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>" +
        std::string(body_indent ? "<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/></w:pPr>" : "") +
        "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:jc w:val=\"both\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
        "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"4\"><w:name w:val=\"heading 3\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:pPr><w:ind w:firstLineChars=\"0\" w:firstLine=\"0\"/><w:outlineLvl w:val=\"2\"/></w:pPr>"
        "<w:rPr><w:b/></w:rPr></w:style></w:styles>";
    const std::string body = para("第一章 绪论", "2") + para(PROSE) + para("1.1.1 实验设置", "4") + para(PROSE) +
                             para("第二章 方法", "2") + para(PROSE);
    return fixture::make_docx(d / (body_indent ? "same_id_indent.docx" : "same_id.docx"), fixthesis::package(body, styles));
}

// The school's «heading 1» and «heading 3» under the same ids, based on its own body style
// (which the thesis does not define): 黑体, flush left, no indent of their own.
Json same_id_profile() {
    auto def = [](const char* id, const char* name, int outline, int sz, const char* jc) {
        return "<w:style xmlns:w=\"" + fixthesis::W_NS + "\" w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" +
               name + "\"/><w:basedOn w:val=\"a\"/><w:pPr>" + (jc ? std::string("<w:jc w:val=\"") + jc + "\"/>" : "") +
               "<w:outlineLvl w:val=\"" + std::to_string(outline) + "\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/>"
               "<w:sz w:val=\"" + std::to_string(sz) + "\"/></w:rPr></w:style>";
    };
    Json p = Json::object();
    p["source"] = "school.docx";
    p["headingStyles"] = {
        {"1", {{"styleId", "2"}, {"name", "heading 1"}, {"level", 1}, {"basedOnName", "Normal"}, {"xml", def("2", "heading 1", 0, 28, "left")}}},
        {"3", {{"styleId", "4"}, {"name", "heading 3"}, {"level", 3}, {"basedOnName", "Normal"}, {"xml", def("4", "heading 3", 2, 24, nullptr)}}}};
    p["levels"] = {{"1", {{"zh_font", "黑体"}, {"sz", 28}, {"align", "left"}}}, {"3", {{"zh_font", "黑体"}, {"sz", 24}}}};
    return p;
}

}  // namespace

TEST(FixLookRecords, AHeadingWhoseStyleTheSchoolsReplacesInPlaceIsRecorded) {
    Dir d;
    const std::string src = same_id_thesis(d, false);
    Json p1 = same_id_profile();
    const std::string out = d / "out.docx";
    const FixResult r = fix(src, out, p1);
    // Nothing was written into the headings, but each shows otherwise now: none conforms.
    for (const char* t : {"第一章 绪论", "1.1.1 实验设置", "第二章 方法"}) {
        const ChangeRecord* rec = changetest::find_rec(r, "heading", t);
        ASSERT_NE(rec, nullptr) << t;
        // Kept in its style, the record says what its new definition changed.
        EXPECT_TRUE(rec->note && text::contains(*rec->note, "字体宋体→黑体")) << t;
    }
    EXPECT_EQ(r.style_info.already_ok, 0);
    EXPECT_GE(r.style_info.comment_count, 3);
    // What the first correction leaves, the second counts as conforming.
    Json p2 = same_id_profile();
    const FixResult again = fix(out, d / "again.docx", p2);
    EXPECT_EQ(change_count(again), 0u);
    EXPECT_EQ(again.style_info.already_ok, 3);
}

TEST(FixLookRecords, AHeadingGainsNoIndentFromTheThesisStyleTheSchoolsIsBasedOnInTheCopy) {
    Dir d;
    const std::string src = same_id_thesis(d, true);
    Json p1 = same_id_profile();
    const std::string out = d / "out.docx";
    fix(src, out, p1);
    // The school's «heading 3», based on the thesis's body style in the copy, would show its
    // two characters: the heading shows no indent, as in the thesis and in the template.
    const docxutils::StyleTable styles = docxutils::load_styles(out);
    auto doc = docxutils::load(out);
    std::size_t seen = 0;
    for (const Element* p : doc.root->iter(wn::p)) {
        const std::string t = text::strip(p->itertext_of(wn::t));
        if (t != "1.1.1 实验设置" && t != "第一章 绪论") continue;
        ++seen;
        const Element* ppr = p->find(wn::pPr);
        const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
        ASSERT_NE(ps, nullptr);
        const auto shown = docxutils::shown_para_props(styles, ps->get_or(wn::val), docxutils::detail::ppr_to_dict(ppr));
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(docxutils::first_line_chars100(*shown, 24).value_or(0), 0) << t << " " << shown->dump();
    }
    EXPECT_EQ(seen, 2u);
    Json p2 = same_id_profile();
    EXPECT_EQ(change_count(fix(out, d / "again.docx", p2)), 0u);
}

TEST(FixLookRecords, AMostlyLatinHeadingNamesTheFontItsChineseWordsShow) {
    // «2.1.1 Software perspective 软件概述»: most of its characters are Latin, which show no
    // East Asian font; its Chinese words go from 宋体 to the heading's 黑体, and the record
    // says so.
    Dir d;
    const std::string heading = "<w:p><w:pPr><w:pStyle w:val=\"Heading3\"/></w:pPr><w:r><w:t xml:space=\"preserve\">"
                                "2.1.1 Software perspective </w:t></w:r><w:r><w:rPr><w:rFonts w:eastAsia=\"宋体\"/></w:rPr>"
                                "<w:t>软件概述</w:t></w:r></w:p>";
    const std::string body = para("第一章 绪论", "Heading1") + para("1.1 研究背景", "Heading2") + para(PROSE) + heading +
                             para(PROSE) + para("第二章 方法", "Heading1") + para(PROSE);
    const std::string src = fixture::make_docx(d / "mixed.docx", fixthesis::package(body));
    Json none;
    const FixResult r = fix(src, d / "out.docx", none);
    const ChangeRecord* rec = changetest::find_rec(r, "heading", "2.1.1 Software");
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(text::contains(rec->old_look, "字体宋体")) << rec->old << " | " << rec->old_look;
    EXPECT_TRUE(text::contains(rec->new_look, "字体黑体")) << rec->new_ << " | " << rec->new_look;
}

TEST(FixLookRecords, ACaptionLeavingAHeadingStyleKeepsItsLookAndIsRecorded) {
    // A caption in a heading style that reads as a sentence leaves the heading style; the
    // caption is none of the body's to format: it keeps the size and weight it showed, and
    // only the outline level the heading style gave it goes. Its record says so.
    Dir d;
    const std::string caption = "表1-1 本章实验所用的各项参数及其取值范围如下所示，供后文参考。";
    std::string styles = fixthesis::styles_xml();
    const std::string h2 = "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
                           "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr></w:style>";
    styles.replace(styles.find(h2), h2.size(),
                   "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
                   "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr></w:style>");
    const std::string body = para("第一章 绪论", "Heading1") + para(PROSE) + para(PROSE) + para(caption, "Heading2") +
                             fixthesis::table({para("0.56")}) + para(PROSE) + para("第二章 方法", "Heading1") + para(PROSE);
    const std::string src = fixture::make_docx(d / "caption.docx", fixthesis::package(body, styles));
    Json none;
    const FixResult r = fix(src, d / "out.docx", none);
    const ChangeRecord* rec = changetest::find_rec(r, "table_caption", "表1-1");
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->old, "标题样式 heading 2");
    EXPECT_EQ(rec->note, headings_fix::DEMOTED_LINE_NOTE);
    EXPECT_EQ(rec->old_look, "大纲级别2级");
    EXPECT_EQ(changetest::find_rec(r, "look", "表1-1"), nullptr);
    const docxutils::StyleTable out_styles = docxutils::load_styles(d / "out.docx");
    for (const docxutils::ParagraphRecord& p : docxutils::paragraphs(*docxutils::load(d / "out.docx").root)) {
        if (!text::starts_with(p.text, "表1-1")) continue;
        const auto shown = docxutils::shown_props(out_styles, p);
        ASSERT_TRUE(shown);
        EXPECT_EQ(js::text_at(shown->rPr, "sz").value_or(""), "28") << shown->rPr.dump();
        EXPECT_TRUE(js::get(shown->rPr, "bold")) << shown->rPr.dump();
        EXPECT_FALSE(js::get(shown->pPr, "outlineLvl")) << shown->pPr.dump();
    }
    Json again;
    EXPECT_EQ(change_count(fix(d / "out.docx", d / "again.docx", again)), 0u);
}

namespace {

// Paragraph text (its first 12 code points) -> the first-line indent it shows in hundredths
// of a character (0 where it shows none), through its styles.
std::map<std::string, std::int64_t> shown_indents(const std::string& path) {
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    std::map<std::string, std::int64_t> out;
    for (const docxutils::ParagraphRecord& p : docxutils::paragraphs(*docxutils::load(path).root)) {
        const auto shown = docxutils::shown_props(styles, p);
        const std::optional<std::int64_t> sz = shown ? num::parse_int(js::text_at(shown->rPr, "sz").value_or("")) : std::nullopt;
        const auto c = shown ? docxutils::first_line_chars100(shown->pPr, sz) : std::nullopt;
        out[text::slice(text::strip(p.text), 0, 12)] = c.value_or(0);
    }
    return out;
}

}  // namespace

// A paragraph the author cut at a page's end, and the text after a display formula, go on with
// the sentence before them: the correction gives them no first-line indent, and the check
// asks for none, while the paragraphs around them get the body's two characters. A paragraph
// indented by typed blanks is given no second indent.
TEST(FixIndent, TheSentenceGoesOnAfterACutAndAFormula) {
    Dir d;
    const std::string cut = "2016年2月，美国国家标准与技术研究院的工程实验室中的系统集成部门发表了《智能制造系统现行标准体系》的";
    const std::string rest = "研究报告。该报告阐述了未来智能制造系统所依赖的标准体系。";
    const std::string formula = "L(A) = ||y − XA||2 + µ||A||2          (1.3)";
    const std::string after = "为正常数，依据拉格朗日方法，最优的A应满足上式。";
    const std::string next = "机器视觉是从客观事物的图像中获得信息的技术。";
    // After a formula, a paragraph the author indented (by 1.75 characters) starts one.
    const std::string formula2 = "E = mc2          (1.4)";
    const std::string indented = "因此能量与质量之间存在确定的换算关系，如上式所示。";
    // An indent typed in blanks shows already: a second one would show two.
    const std::string typed = "\u3000\u3000最后给出本章的小结，并讨论方法的不足之处。";
    // So on a page of its own: the acknowledgements.
    const std::string thanks = "\u3000\u3000感谢导师在论文写作过程中给予的悉心指导。";
    const std::string body = para("第一章 绪论") + para(cut) + para("") + para(rest) + para(formula, "", "<w:jc w:val=\"right\"/>") +
                             para(after) + para(next) + para(formula2, "", "<w:jc w:val=\"right\"/>") +
                             para(indented, "", "<w:ind w:firstLine=\"420\"/>") + para(typed) + para("参考文献") +
                             para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.") + para("致谢") + para(thanks);
    const std::string src = fixture::make_docx(d / "thesis.docx", fixthesis::package(body));
    const Json indented_body = {{"zh_font", "宋体"}, {"sz", 24}, {"indent_type", "first"}, {"indent_chars", 2}};
    Json profile = {{"levels", {{"body", indented_body}, {"ack", indented_body}}}};
    const std::string out = d / "out.docx";
    Json p1 = profile;
    fix(src, out, p1);
    const auto indents = shown_indents(out);
    auto at = [&](const std::string& t) { return indents.at(text::slice(t, 0, 12)); };
    EXPECT_EQ(at(cut), 200);
    EXPECT_EQ(at(rest), 0);
    EXPECT_EQ(at(after), 0);
    EXPECT_EQ(at(next), 200);
    EXPECT_EQ(at(indented), 200);
    EXPECT_EQ(indents.at(text::slice(text::strip(typed), 0, 12)), 0);
    EXPECT_EQ(indents.at(text::slice(text::strip(thanks), 0, 12)), 0);
    // The formula keeps its line: no indent, its number at the right.
    EXPECT_EQ(at(formula), 0);
    EXPECT_EQ(shown_alignment(out).at(formula), "right");
    // The check of the source asks the indent of the paragraphs that start one, and of no other.
    Json p2 = profile;
    std::set<std::string> unindented;
    for (const auto& issue : format_checker::detail::diagnose(src, p2).all_issues)
        if (text::contains(issue.message, "首行缩进"))
            for (const std::string& t : {cut, rest, after, next, indented, text::strip(typed)})
                if (text::contains(issue.message, text::slice(t, 0, 12))) unindented.insert(t);
    EXPECT_EQ(unindented, (std::set<std::string>{cut, next, indented}));
}
}  // namespace test_fix_look
