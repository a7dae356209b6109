// Change comments of the correction: the comment text of every record kind, the removal of
// the system's earlier comments (by author: another author's comment and its anchors always
// stay), attaching one comment per change, and the Markdown change list byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/headings_fix/change_comments.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/comment_texts.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_comments {

namespace fs = std::filesystem;
using namespace qorv;
using docxutils::PartReplacements;
using docxutils::WR;
using headings_fix::ChangeList;
using headings_fix::ChangeRecord;
using xml::Element;
using format_checker::Severity;

namespace {

using changetest::rec;

// ---- Comment texts ------------------------------------------------------------------------

TEST(FixCommentTexts, TextPerKind) {
    const std::string generic = "格式修正：按模板调整";
    const std::string caption = "题注格式：按模板修正";
    const std::string suspected = "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认";
    ChangeRecord punct3 = rec("punctuation");
    punct3.count = 3;
    ChangeRecord noted = rec("suspected_caption");
    noted.note = "自定义提示";
    ChangeRecord empty_note = rec("suspected_caption");
    empty_note.note = "";
    ChangeRecord numbering_hint = rec("numbering_note", "壬项", "自动编号(numPr)", "未修改（编号无法可靠转为文字）");
    numbering_hint.note = "此段使用 Word 自动编号，请手动改为文字。";
    ChangeRecord body_with_note = rec("body", "研究方法如下。", "标题样式 heading 2");
    body_with_note.note = headings_fix::DEMOTED_HEADING_NOTE;
    ChangeRecord demoted_unnamed = rec("body");
    demoted_unnamed.note = headings_fix::DEMOTED_HEADING_NOTE;
    // Without a school's body rule the comment names the general one, not a template.
    ChangeRecord general = rec("body");
    general.general_rule = true;
    ChangeRecord general_demoted = body_with_note;
    general_demoted.general_rule = true;
    // A record that names what its paragraph shows changed says it.
    ChangeRecord shown_body = rec("body", "x");
    shown_body.old_look = "首行缩进1.75字符";
    shown_body.new_look = "首行缩进2字符";
    ChangeRecord kept_heading = rec("heading", "1 绪论");
    kept_heading.new_look = "字体黑体";
    ChangeRecord look = rec("look", "研究背景", "字号16pt", "字号14pt");
    look.note = "字号16pt→14pt / 两端对齐→左对齐";
    struct Case {
        const char* label;
        ChangeRecord r;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"heading, all values", rec("heading", "1 绪论", "Normal", "Heading1", "标题1"),
         "标题样式：Normal → 标题1，套样式后可生成目录"},
        {"heading, no old, no new_name", rec("heading", "", "", "Heading2", ""),
         "标题样式：（无样式） → Heading2，套样式后可生成目录"},
        {"heading, nothing", rec("heading"), "标题样式：（无样式） → ，套样式后可生成目录"},
        {"body", rec("body", "x", "a", "b", "c"), "正文格式：按模板统一字体/字号/缩进/行距"},
        {"body naming what changed", shown_body, "正文格式：按模板改为 首行缩进2字符"},
        {"heading kept in its style", kept_heading, "标题格式：字体黑体"},
        {"body by the general rule", general, "正文格式：按通用论文格式统一字体/字号/缩进/行距"},
        {"demoted by the general rule", general_demoted,
         "标题降为正文：原标题样式 heading 2，文本读作正文而非标题，已改为正文并按通用论文格式统一字体/字号/缩进/行距"},
        {"look", look, "格式变化：本段在修正稿中的显示有变（字号16pt→14pt / 两端对齐→左对齐）"},
        {"page break", rec("page_break", "第二章 方法", "分页符 1 处、空段 2 个", "分页符已去除，空段已隐藏（本段另起一页）"),
         "分页：分页符已去除，空段已隐藏（本段另起一页）；段前原有分页符 1 处、空段 2 个，只用于分页，不再单独占一页"},
        {"body with its demotion note", body_with_note,
         "标题降为正文：原标题样式 heading 2，文本读作正文而非标题，已改为正文并按模板统一字体/字号/缩进/行距"},
        {"demotion without the style it left", demoted_unnamed,
         "标题降为正文：原标题样式，文本读作正文而非标题，已改为正文并按模板统一字体/字号/缩进/行距"},
        {"image", rec("image", "", "", "浮动→内嵌", "浮动→内嵌；居中"), "图片处理：浮动→内嵌；居中"},
        {"image, new only", rec("image", "", "", "缩放"), "图片处理：缩放"},
        {"image, nothing", rec("image"), "图片处理："},
        {"reference", rec("reference", "", "", "悬挂缩进2字符"), "参考文献条目：悬挂缩进2字符"},
        {"reference_heading", rec("reference_heading", "", "", "x", "黑体 / 三号"), "参考文献标题：黑体 / 三号"},
        {"numbering", rec("numbering"), "自动编号已转为正文（移除 numPr，保留文字）"},
        {"numbering_note shows its note", numbering_hint, "此段使用 Word 自动编号，请手动改为文字。"},
        {"numbering_note without a note", rec("numbering_note"), generic},
        {"punctuation 3", punct3, "标点修正：半角→全角（3处）"},
        {"punctuation without count", rec("punctuation"), "标点修正：半角→全角（0处）"},
        {"table_caption", rec("table_caption"), caption},
        {"figure_caption", rec("figure_caption"), caption},
        {"table_note", rec("table_note"), caption},
        {"figure_note", rec("figure_note"), caption},
        {"suspected caption with note", noted, "自定义提示"},
        {"suspected caption, empty note", empty_note, suspected},
        {"suspected caption, no note", rec("suspected_caption"), suspected},
        {"appendix_note", rec("appendix_note"),
         "附录：已按模板修正标题格式。附录正文格式各异（数据表/图片/问卷等），软件不自动修改，请对照学校要求自行处理。"},
        {"keywords_note", rec("keywords_note"),
         "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置（一般标签加粗、具体关键词内容不加粗）。"},
        {"structural_title", rec("structural_title", "摘要", "", "x", "y"), generic},
        {"structural", rec("structural"), generic},
        {"margin", rec("margin", "上边距", "2.54cm", "2.5cm", "2.5cm"), generic},
        {"empty kind", rec(""), generic},
        {"unknown kind", rec("Heading"), generic},
    };
    for (const Case& c : cases) EXPECT_EQ(headings_fix::detail::comment_text_for_change(c.r), c.want) << c.label;
}

// ---- Fixtures with comments ------------------------------------------------------------------

const std::string COMMENTS_NS = "xmlns:w=\"" QORV_W_URI "\"";

std::string comment_xml(const std::string& id, const std::string& author, const std::string& text) {
    std::string a = author.empty() && id == "noauthor" ? "" : " w:author=\"" + author + "\"";
    return "<w:comment w:id=\"" + id + "\"" + a + " w:initials=\"X\"><w:p><w:r><w:t>" + text +
           "</w:t></w:r></w:p></w:comment>";
}

std::string comments_part(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments " + COMMENTS_NS + ">" + inner +
           "</w:comments>";
}

// A paragraph with the three anchors of each id, the way the comment marker writes them.
std::string anchored_para(const std::string& text, const std::vector<std::string>& ids) {
    std::string s = "<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr>";
    for (const auto& id : ids) s += "<w:commentRangeStart w:id=\"" + id + "\"/>";
    s += "<w:r><w:t>" + text + "</w:t></w:r>";
    for (const auto& id : ids)
        s += "<w:commentRangeEnd w:id=\"" + id + "\"/><w:r><w:rPr><w:rStyle w:val=\"CommentReference\"/></w:rPr>"
             "<w:commentReference w:id=\"" + id + "\"/></w:r>";
    return s + "</w:p>";
}

struct Doc {
    std::string dir;
    std::string path;
    docxutils::DocumentHandle h;
};

Doc make_doc(const std::string& tag, const std::string& body, const std::string* comments) {
    Doc d;
    d.dir = corpus::temp_dir(tag);
    fixture::Entries extra;
    if (comments) extra.push_back({"word/comments.xml", *comments});
    d.path = fixture::make_docx(d.dir + "/in.docx", fixture::minimal_package(body, extra));
    d.h = docxutils::load(d.path);
    return d;
}

// id -> number of anchors (range starts, range ends, references) anywhere in the tree.
std::map<std::string, int> anchors(Element& root) {
    std::map<std::string, int> out;
    for (Element* e : root.iter()) {
        if (e->tag == WR + "commentRangeStart" || e->tag == WR + "commentRangeEnd" ||
            e->tag == WR + "commentReference")
            ++out[e->get_or(WR + "id")];
    }
    return out;
}

// (id, author, text) of every comment of a comments part text.
std::multiset<std::tuple<std::string, std::string, std::string>> comment_set(const std::string& part) {
    auto root = xml::parse(part);
    std::multiset<std::tuple<std::string, std::string, std::string>> out;
    for (Element* c : root->findall(WR + "comment"))
        out.insert({c->get_or(WR + "id"), c->get_or(WR + "author"), c->itertext_of(wn::t)});
    return out;
}

// ---- Removing the system's earlier comments ---------------------------------------------------

TEST(FixStripComments, RemovesOnlyTheSystemsAuthorsAndKeepsSharedIds) {
    // 1, 2: the system's (change and hint); 3, 4: look-alike authors; 5: a supervisor; 6: an id
    // the system shares with a supervisor; 7: two system comments of one id; 9: no author.
    const std::string comments = comments_part(
        comment_xml("1", "稿匠", "标题样式：a → b") + comment_xml("2", "稿匠·提示", "题注格式：按模板修正") +
        comment_xml("3", "稿匠X", "x") + comment_xml("4", "稿匠 ", "y") + comment_xml("5", "张老师", "请改") +
        comment_xml("6", "稿匠", "正文格式") + comment_xml("6", "导师", "此处有误") + comment_xml("7", "稿匠", "a") +
        comment_xml("7", "稿匠·提示", "b") + comment_xml("noauthor", "", "z") + comment_xml("8", "稿匠", "c"));
    const std::string body =
        anchored_para("第一段", {"1", "5"}) + anchored_para("第二段", {"2", "3", "4"}) + anchored_para("第三段", {"6"}) +
        anchored_para("第四段", {"7"}) +
        // A system range mark inside a hyperlink and one between paragraphs stay (not a
        // paragraph's direct child); its reference mark goes.
        "<w:commentRangeStart w:id=\"8\"/><w:p><w:hyperlink><w:commentRangeStart w:id=\"8\"/><w:r><w:t>链接</w:t></w:r>"
        "</w:hyperlink><w:r><w:commentReference w:id=\"8\"/></w:r></w:p>"
        // Table paragraphs are handled like any other.
        "<w:tbl><w:tr><w:tc>" + anchored_para("单元格", {"1"}) + "</w:tc></w:tr></w:tbl>";
    Doc d = make_doc("strip_authors", body, &comments);
    PartReplacements repl;
    EXPECT_EQ(headings_fix::detail::strip_our_comments(*d.h.package, *d.h.root, repl), 5);  // 1, 2, 6, 7, 8

    ASSERT_TRUE(repl.has("word/comments.xml"));
    EXPECT_EQ(repl.items.size(), 1u);
    using T = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(comment_set(*repl.get("word/comments.xml")),
              (std::multiset<T>{{"3", "稿匠X", "x"}, {"4", "稿匠 ", "y"}, {"5", "张老师", "请改"},
                                {"6", "导师", "此处有误"}, {"noauthor", "", "z"}}));

    auto a = anchors(*d.h.root);
    EXPECT_EQ(a.count("1"), 0u);
    EXPECT_EQ(a.count("2"), 0u);
    EXPECT_EQ(a.count("7"), 0u);
    EXPECT_EQ(a["3"], 3);
    EXPECT_EQ(a["4"], 3);
    EXPECT_EQ(a["5"], 3);
    EXPECT_EQ(a["6"], 3);  // the supervisor's comment keeps its anchors
    EXPECT_EQ(a["8"], 2);  // the two range starts that are no paragraph's children
    // Each removed reference leaves its run behind with only its run properties.
    Element* first = d.h.root->find(wn::body)->child(0);
    std::size_t runs = first->findall(wn::r).size();
    EXPECT_EQ(runs, 3u);
    // The comments part is the only thing the step stores; the text itself is unchanged.
    EXPECT_EQ(first->itertext_of(wn::t), "第一段");
    fs::remove_all(d.dir);
}

TEST(FixStripComments, NothingOfTheSystemsChangesNothing) {
    const std::string others = comments_part(comment_xml("0", "张老师", "a") + comment_xml("1", "稿匠2", "b"));
    const std::string broken = "<w:comments " + COMMENTS_NS + "><w:comment w:id=\"0\" w:author=\"稿匠\">";
    const std::string body = anchored_para("段落", {"0", "1"});
    struct Case {
        const char* label;
        const std::string* comments;
    };
    for (const Case& c : {Case{"other authors only", &others}, Case{"malformed part", &broken},
                          Case{"no comments part", nullptr}}) {
        SCOPED_TRACE(c.label);
        Doc d = make_doc("strip_none", body, c.comments);
        const std::string before = xml::serialize(*d.h.root);
        PartReplacements repl;
        EXPECT_EQ(headings_fix::detail::strip_our_comments(*d.h.package, *d.h.root, repl), 0);
        EXPECT_TRUE(repl.empty());
        EXPECT_EQ(xml::serialize(*d.h.root), before);
        fs::remove_all(d.dir);
    }
}

TEST(FixStripComments, AuthorTestAndOwnBaseAuthor) {
    struct Case {
        std::string comment_author;
        std::optional<std::string> base;
        bool ours;
    };
    const std::vector<Case> cases = {
        {"稿匠", std::nullopt, true},      {"稿匠·提示", std::nullopt, true}, {"稿匠·", std::nullopt, true},
        {"稿匠提示", std::nullopt, false}, {"稿匠 ", std::nullopt, false},    {" 稿匠", std::nullopt, false},
        {"", std::nullopt, false},         {"稿匠.提示", std::nullopt, false}, {"稿匠", std::string(""), true},
        {"校对器", std::string("校对器"), true}, {"校对器·提示", std::string("校对器"), true},
        {"稿匠", std::string("校对器"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headings_fix::detail::is_our_author(c.comment_author, c.base), c.ours)
            << c.comment_author << " / " << c.base.value_or("(none)");

    const std::string comments = comments_part(comment_xml("0", "校对器", "a") + comment_xml("1", "稿匠", "b"));
    Doc d = make_doc("strip_base", anchored_para("段落", {"0", "1"}), &comments);
    PartReplacements repl;
    EXPECT_EQ(headings_fix::detail::strip_our_comments(*d.h.package, *d.h.root, repl, std::string("校对器")), 1);
    using T = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(comment_set(*repl.get("word/comments.xml")), (std::multiset<T>{{"1", "稿匠", "b"}}));
    fs::remove_all(d.dir);
}

// ---- Attaching change comments ------------------------------------------------------------------

std::vector<Element*> body_paras(Element& root) { return root.find(wn::body)->findall(wn::p); }

std::string plain_paras(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<w:p><w:pPr><w:jc w:val=\"left\"/></w:pPr><w:r><w:t>段" + std::to_string(i) + "</w:t></w:r></w:p>";
    return s;
}

TEST(FixApplyComments, NewPartIdsFromZeroInRecordOrder) {
    Doc d = make_doc("apply_new", plain_paras(3), nullptr);
    auto ps = body_paras(*d.h.root);
    ChangeList changes = {rec("body"), rec("margin", "上边距"), rec("heading", "", "", "Heading1", "标题1"),
                          rec("table_note")};
    changes[0].para = ps[0];
    changes[2].para = ps[1];
    changes[3].para = ps[2];
    PartReplacements repl;
    EXPECT_EQ(headings_fix::detail::apply_comments(*d.h.package, *d.h.root, changes, repl), 3);
    std::set<std::string> names;
    for (const auto& [n, t] : repl.items) names.insert(n);
    EXPECT_EQ(names, (std::set<std::string>{"word/comments.xml", "[Content_Types].xml", "word/_rels/document.xml.rels"}));
    auto root = xml::parse(*repl.get("word/comments.xml"));
    auto cs = root->findall(WR + "comment");
    ASSERT_EQ(cs.size(), 3u);
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> want = {
        {"0", "稿匠", "GJ", "正文格式：按模板统一字体/字号/缩进/行距"},
        {"1", "稿匠", "GJ", "标题样式：（无样式） → 标题1，套样式后可生成目录"},
        {"2", "稿匠·提示", "TS", "题注格式：按模板修正"},
    };
    for (std::size_t i = 0; i < cs.size(); ++i) {
        EXPECT_EQ(cs[i]->get_or(WR + "id"), std::get<0>(want[i]));
        EXPECT_EQ(cs[i]->get_or(WR + "author"), std::get<1>(want[i]));
        EXPECT_EQ(cs[i]->get_or(WR + "initials"), std::get<2>(want[i]));
        EXPECT_EQ(cs[i]->itertext_of(wn::t), std::get<3>(want[i]));
    }
    auto a = anchors(*d.h.root);
    EXPECT_EQ(a, (std::map<std::string, int>{{"0", 3}, {"1", 3}, {"2", 3}}));
    // The range start follows the paragraph properties.
    EXPECT_EQ(ps[0]->child(1)->tag, WR + "commentRangeStart");
    fs::remove_all(d.dir);
}

TEST(FixApplyComments, IdsContinueAboveTheSourcesHighest) {
    struct Case {
        const char* label;
        std::string comments;
        std::string first_id;
    };
    std::string zero_to_seven;
    for (int i = 0; i < 8; ++i) zero_to_seven += comment_xml(std::to_string(i), i >= 5 ? "稿匠" : "张老师", "c");
    const std::vector<Case> cases = {
        {"0..7, the system's 5..7 removed first", comments_part(zero_to_seven), "8"},
        {"a non-integer id is passed over", comments_part(comment_xml("abc", "张老师", "a") + comment_xml("4", "张老师", "b")), "5"},
        {"an empty part", comments_part(""), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Doc d = make_doc("apply_ids", plain_paras(1), &c.comments);
        PartReplacements repl;
        headings_fix::detail::strip_our_comments(*d.h.package, *d.h.root, repl);
        ChangeList changes = {rec("body")};
        changes[0].para = body_paras(*d.h.root)[0];
        EXPECT_EQ(headings_fix::detail::apply_comments(*d.h.package, *d.h.root, changes, repl), 1);
        auto root = xml::parse(*repl.get("word/comments.xml"));
        auto cs = root->findall(WR + "comment");
        ASSERT_FALSE(cs.empty());
        EXPECT_EQ(cs.back()->get_or(WR + "id"), c.first_id);
        // The removed system comments did not come back.
        for (const Element* e : cs)
            if (e != cs.back()) { EXPECT_NE(e->get_or(WR + "author"), "稿匠"); }
        fs::remove_all(d.dir);
    }
}

TEST(FixApplyComments, HintsAreNotRepeatedOverAnotherAuthorsSameText) {
    const std::string comments = comments_part(comment_xml("3", "张老师", "题注格式：按模板修正") +
                                               comment_xml("4", "张老师", "别的意见"));
    Doc d = make_doc("apply_hints", anchored_para("表1 注", {"3"}) + anchored_para("图1 注", {"4"}) + plain_paras(1),
                     &comments);
    auto ps = body_paras(*d.h.root);
    ChangeList changes = {rec("table_note"), rec("figure_note"), rec("suspected_caption", "", "", "", "", 0.6),
                          rec("suspected_caption", "", "", "", "", 0.6), rec("table_caption")};
    changes[0].para = ps[0];  // same text by another author: skipped
    changes[1].para = ps[1];  // another author's different text: added
    changes[2].para = ps[2];  // two equal hints in one run on one paragraph: both added
    changes[3].para = ps[2];
    changes[4].para = ps[0];  // a change comment is never skipped
    PartReplacements repl;
    EXPECT_EQ(headings_fix::detail::apply_comments(*d.h.package, *d.h.root, changes, repl), 4);
    auto root = xml::parse(*repl.get("word/comments.xml"));
    std::vector<std::pair<std::string, std::string>> got;
    for (Element* c : root->findall(WR + "comment")) got.push_back({c->get_or(WR + "id"), c->get_or(WR + "author")});
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"3", "张老师"}, {"4", "张老师"}, {"5", "稿匠·提示"}, {"6", "稿匠·提示"}, {"7", "稿匠·提示"},
                       {"8", "稿匠"}}));
    // Several comments on one paragraph: each new range start goes right after the paragraph
    // properties, the ends and references follow in record order.
    std::vector<std::string> order;
    for (const auto& ch : ps[2]->children())
        if (ch->tag == WR + "commentRangeStart") order.push_back("s" + ch->get_or(WR + "id"));
        else if (ch->tag == WR + "commentRangeEnd") order.push_back("e" + ch->get_or(WR + "id"));
    EXPECT_EQ(order, (std::vector<std::string>{"s7", "s6", "e6", "e7"}));
    // The existing texts of a paragraph are those of the source part's comments it references.
    EXPECT_EQ(headings_fix::detail::existing_comment_texts(*d.h.package, *ps[0]),
              (std::set<std::string>{"题注格式：按模板修正"}));
    fs::remove_all(d.dir);
}

// A supervisor's comment that shares its id with an earlier hint of the system keeps the id's
// anchors; the earlier hint's text, gone with it, does not stop the new hint.
TEST(FixApplyComments, SharedIdWithAnEarlierHint) {
    const std::string comments = comments_part(comment_xml("2", "稿匠·提示", "题注格式：按模板修正") +
                                               comment_xml("2", "导师", "注释太长"));
    Doc d = make_doc("apply_shared", anchored_para("表1 注", {"2"}), &comments);
    PartReplacements repl;
    EXPECT_EQ(headings_fix::detail::strip_our_comments(*d.h.package, *d.h.root, repl), 1);
    Element* p = body_paras(*d.h.root)[0];
    EXPECT_EQ(headings_fix::detail::existing_comment_texts(*d.h.package, *p), (std::set<std::string>{"注释太长"}));
    ChangeList changes = {rec("table_note")};
    changes[0].para = p;
    EXPECT_EQ(headings_fix::detail::apply_comments(*d.h.package, *d.h.root, changes, repl), 1);
    using T = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(comment_set(*repl.get("word/comments.xml")),
              (std::multiset<T>{{"2", "导师", "注释太长"}, {"3", "稿匠·提示", "题注格式：按模板修正"}}));
    EXPECT_EQ(anchors(*d.h.root), (std::map<std::string, int>{{"2", 3}, {"3", 3}}));
    fs::remove_all(d.dir);
}

TEST(FixApplyComments, NoParagraphNoComments) {
    const std::string broken = "<w:comments " + COMMENTS_NS + ">";
    Doc d = make_doc("apply_margins", plain_paras(1), &broken);
    ChangeList changes = {rec("margin", "上边距"), rec("margin", "左边距")};
    PartReplacements repl;
    // With nothing to comment the (malformed) part is not even read.
    EXPECT_EQ(headings_fix::detail::apply_comments(*d.h.package, *d.h.root, changes, repl), 0);
    EXPECT_TRUE(repl.empty());
    // With something to comment a malformed source part fails the step.
    changes.push_back(rec("body"));
    changes.back().para = body_paras(*d.h.root)[0];
    EXPECT_THROW(headings_fix::detail::apply_comments(*d.h.package, *d.h.root, changes, repl), ParseError);
    fs::remove_all(d.dir);
}

// Two correction runs over a thesis with a supervisor's comments, written out each time: the
// second run's copy carries exactly one set of the system's comments and every other
// author's comment with its anchors.
TEST(FixApplyComments, SecondRunReplacesTheFirstRunsComments) {
    const std::string comments =
        comments_part(comment_xml("0", "张老师", "请补充") + comment_xml("1", "张老师", "题注格式：按模板修正"));
    Doc d = make_doc("apply_rerun", anchored_para("第一章", {"0"}) + anchored_para("表1 注", {"1"}) + plain_paras(2),
                     &comments);
    std::string src = d.path;
    std::set<std::tuple<std::string, std::string, std::string>> first_run;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        docxutils::DocumentHandle h = docxutils::load(src);
        auto ps = body_paras(*h.root);
        ChangeList changes = {rec("heading", "", "", "Heading1", "标题1"), rec("table_note"), rec("body"),
                              rec("punctuation")};
        changes[0].para = ps[0];
        changes[1].para = ps[1];
        changes[2].para = ps[2];
        changes[3].para = ps[3];
        changes[3].count = 2;
        PartReplacements repl;
        headings_fix::detail::strip_our_comments(*h.package, *h.root, repl);
        EXPECT_EQ(headings_fix::detail::apply_comments(*h.package, *h.root, changes, repl), 3);
        repl.set("word/document.xml", docxutils::to_doc_xml(*h.root));
        const std::string dst = d.dir + "/run" + std::to_string(run) + ".docx";
        docxutils::write_docx_files(src, dst, repl);

        docxutils::DocumentHandle out = docxutils::load(dst);
        auto part = out.package->read("word/comments.xml");
        ASSERT_TRUE(part);
        auto root = xml::parse(*part);
        int ours = 0;
        std::map<std::string, int> a = anchors(*out.root);
        for (Element* c : root->findall(WR + "comment")) {
            const std::string id = c->get_or(WR + "id");
            EXPECT_EQ(a[id], 3) << id;
            if (headings_fix::detail::is_our_author(c->get_or(WR + "author"))) ++ours;
        }
        EXPECT_EQ(ours, 3);
        EXPECT_EQ(a.size(), 5u);  // two of the supervisor's, three of this run's
        // The supervisor's comments, with their anchors on their own paragraphs.
        EXPECT_EQ(comment_set(*part).count({"0", "张老师", "请补充"}), 1u);
        EXPECT_EQ(comment_set(*part).count({"1", "张老师", "题注格式：按模板修正"}), 1u);
        auto ops = body_paras(*out.root);
        EXPECT_EQ(ops[0]->find(WR + "commentRangeStart") != nullptr, true);
        src = dst;
    }
    fs::remove_all(d.dir);
}

// ---- Change list ------------------------------------------------------------------------------

TEST(FixChangeList, LabelsAndLevels) {
    const std::vector<std::pair<int, std::string>> levels = {{0, "正文"}, {1, "一级"}, {2, "二级"}, {3, "三级"},
                                                             {4, "标题"}, {-1, "标题"}, {9, "标题"}};
    for (const auto& [n, want] : levels) EXPECT_EQ(headings_fix::detail::lvl(n), want) << n;
    const std::vector<std::tuple<std::string, int, std::string>> kinds = {
        {"margin", 0, "页边距"},          {"image", 0, "图片"},           {"punctuation", 0, "标点修正"},
        {"reference", 0, "参考文献条目"}, {"reference_heading", 0, "参考文献标题"},
        {"numbering", 0, "自动编号转正文"}, {"table_caption", 0, "题注"}, {"figure_caption", 0, "题注"},
        {"table_note", 0, "表/图注"},     {"figure_note", 0, "表/图注"},  {"structural_title", 0, "结构页标题"},
        {"structural", 0, "结构页正文"},  {"heading", 1, "一级"},         {"heading", 3, "三级"},
        {"heading", 4, "标题"},           {"body", 0, "正文"},            {"keywords_note", 0, "正文"},
        {"appendix_note", 0, "正文"},     {"suspected_caption", 0, "正文"}, {"", 2, "二级"},
    };
    for (const auto& [kind, level, want] : kinds)
        EXPECT_EQ(headings_fix::detail::type_label(rec(kind, "", "", "", "", 0.9, level)), want) << kind << " " << level;
}

headings_fix::StyleInfo template_info() {
    headings_fix::StyleInfo si;
    si.used_styles = {"2", "3", "a5"};
    si.template_exact = true;
    si.has_outline = true;
    si.tmpl_name = "nju_undergrad_template.docx";
    si.already_ok = 2;
    si.comment_count = 9;
    return si;
}

// Records of every kind, as a template-mode run over a thesis makes them.
void rich_result(ChangeList& applied, ChangeList& low_conf) {
    applied.push_back(rec("image", "[图片]", "浮动", "内嵌", "浮动→内嵌；缩放至版心宽度；居中"));
    applied.push_back(rec("heading", "第1章 绪论", "Normal", "2", "标题 1", 0.95, 1));
    applied.push_back(rec("heading", "1.1 研究背景", "（无样式）", "3", "标题 2", 0.9, 2));
    applied.push_back(rec("heading", "1.1.1.1 细节", "（无样式）", "4", "标题 3", 0.85, 4));
    ChangeRecord body = rec("body", "随着信息技术的发展，……", "字体宋体 / 字号12pt / 无缩进", "字体宋体 / 字号小四 / 首行缩进2字符",
                            "字体宋体 / 字号小四 / 首行缩进2字符", 1.0);
    applied.push_back(body);
    applied.push_back(rec("table_caption", "表1 实验数据", "（无显式格式）", "题注", "题注"));
    applied.push_back(rec("figure_note", "注：数据来源 <调查> & 统计", "（无显式格式）", "表/图注", "表/图注"));
    applied.push_back(rec("keywords_note", "关键词：排版；格式", "", "", ""));
    applied.push_back(rec("structural_title", "摘  要", "（无显式格式）", "黑体 / 三号", "黑体 / 三号"));
    applied.push_back(rec("reference_heading", "参考文献", "（无显式格式）", "黑体 / 三号", "黑体 / 三号", 0.95));
    applied.push_back(rec("reference", "[1] 张三. 论文排版[J]. 2020.", "（无显式格式）", "悬挂缩进", "悬挂缩进", 0.95));
    applied.push_back(rec("margin", "上边距", "2.54cm", "2.5cm", "2.5cm", 1.0));
    applied.push_back(rec("margin", "左边距", "3.17cm（默认）", "3cm", "3cm", 1.0));
    ChangeRecord p1 = rec("punctuation", "他说,好的", "半角", "全角", "逗号 ×1");
    p1.count = 1;
    p1.para_index = 0;
    applied.push_back(p1);
    ChangeRecord p2 = rec("punctuation", "例如:甲;乙", "半角", "全角", "冒号 ×1；分号 ×1");
    p2.count = 2;
    p2.para_index = 41;
    applied.push_back(p2);
    ChangeRecord p3 = rec("punctuation", "无位置", "半角", "全角", "全角");
    p3.count = 4;
    applied.push_back(p3);
    applied.push_back(rec("numbering", "（1）第一项", "numPr", "正文", "正文", 0.95));
    ChangeRecord sc = rec("suspected_caption", "资料来源：国家统计局", "", "", "", 0.6);
    sc.note = "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认";
    low_conf.push_back(sc);
}

std::string golden(const std::string& name) {
    return fileio::read_all(std::string(QORV_SOURCE_DIR) + "/tests/golden/" + name);
}

TEST(FixChangeList, GoldenTemplateRun) {
    ChangeList applied, low_conf;
    rich_result(applied, low_conf);
    const format_checker::Issues manual = {{Severity::high, "表格未使用三线表：表1"}, {Severity::mid, "封面页格式需手动核对"},
                                           {Severity::low, "目录需在 Word 中更新域"}};
    std::string got = headings_fix::detail::render(applied, low_conf, 3, template_info(), "/tmp/out dir/论文_修正版.docx", manual);
    EXPECT_EQ(got, golden("change_list_template.md"));
}

TEST(FixChangeList, GoldenGenericEmptyRun) {
    headings_fix::StyleInfo si;
    si.tmpl_name = "通用 Heading 样式";
    std::string got = headings_fix::detail::render({}, {}, 0, si, "out.docx");
    EXPECT_EQ(got, golden("change_list_generic_empty.md"));
}

TEST(FixChangeList, Edges) {
    // Template mode with outline levels and nothing changed: the empty-list block, no comment
    // line, a bare table; the style-id line only with style ids.
    headings_fix::StyleInfo si = template_info();
    si.comment_count = 0;
    si.already_ok = 0;
    const std::string empty = headings_fix::detail::render({}, {}, 0, si, "a/b/c.docx", {});
    EXPECT_EQ(empty,
              "# 标题样式套用报告\n\n模式：【按学校模板真实样式】（nju_undergrad_template.docx）\n"
              "已写出新文档：c.docx（Word 现可一键插入目录）\n套用的模板样式 ID：2, 3, a5\n\n"
              "## 逐条修改清单（共 0 条记录、0 处：标题 0 / 正文 0 / 页边距 0）\n"
              "> 另有 0 处标题经核对已符合学校样式，无需改动。\n"
              "⚠ 未检测到需要修正的段落（修改清单为空）。\n"
              "  可能原因：① 论文已符合学校模板格式，确实无需改动；\n"
              "  ② 未能识别论文的章标题/正文区（标题无编号或写法特殊，已尝试兜底处理）；\n"
              "  ③ 学校模板画像为空（未提取到明确的格式要求）。\n"
              "  若确认论文需要修正，请把本报告连同论文文件发给客服定位。\n\n"
              "| # | 类型 | 修改前 | 修改后 | 内容摘要 | 置信度 |\n|---|------|--------|--------|----------|--------|");
    si.used_styles.clear();
    EXPECT_EQ(headings_fix::detail::render({}, {}, 0, si, "c.docx").find("套用的模板样式 ID"), std::string::npos);

    // One punctuation record of 5 marks and three headings: 4 records, 8 places.
    ChangeList applied = {rec("heading", "1", "", "H", "H", 0.95, 1), rec("heading", "2", "", "H", "H", 0.95, 2),
                          rec("heading", "3", "", "H", "H", 0.95, 3), rec("punctuation", "文本", "a", "b", "b")};
    applied[3].count = 5;
    applied[3].para_index = 7;
    const std::string four = headings_fix::detail::render(applied, {}, 0, si, "c.docx");
    EXPECT_NE(four.find("## 逐条修改清单（共 4 条记录、8 处：标题 3 / 正文 0 / 标点修正 5 / 页边距 0）"), std::string::npos);
    EXPECT_NE(four.find("| 4 | 标点修正 | a | b | [第7段] 文本 | 高 |"), std::string::npos);
    EXPECT_EQ(four.find("待手动处理"), std::string::npos);
    EXPECT_EQ(four.find("已跳过"), std::string::npos);
    EXPECT_EQ(four.find("⚠ 未检测到"), std::string::npos);
    EXPECT_EQ(four.substr(four.size() - 1), "|");  // no line feed after the last line

    // Confidence thresholds and the order of applied and low-confidence records.
    ChangeList a2 = {rec("body", "x", "o", "n", "n", 0.85), rec("body", "y", "o", "n", "m", 0.9)};
    ChangeList l2 = {rec("suspected_caption", "z", "", "", "", 0.6)};
    const std::string conf = headings_fix::detail::render(a2, l2, 0, si, "c.docx");
    EXPECT_NE(conf.find("## 逐条修改清单（共 2 条记录、2 处"), std::string::npos);
    EXPECT_NE(conf.find("| 1 | 正文 | o | n | x | 低（建议复核） |\n| 2 | 正文 | o | n（m） | y | 高 |\n\n"), std::string::npos);
    // A suspected caption changes nothing: it is a hint, listed apart from the changes.
    EXPECT_NE(conf.find("## 请人工核对（共 1 处，本工具未改动，文中以「稿匠·提示」批注标出）"), std::string::npos);
    EXPECT_NE(conf.find("| 1 | 正文 | 此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认 | z |"), std::string::npos);

    // A run that made only hints, as a second run over a corrected copy does: no change listed.
    const ChangeList hints = {rec("keywords_note", "关键词：甲；乙", "", "", "", 0.9),
                              rec("appendix_note", "附录A", "", "", "", 0.9)};
    const std::string again = headings_fix::detail::render(hints, {}, 0, si, "c.docx");
    EXPECT_NE(again.find("## 逐条修改清单（共 0 条记录、0 处："), std::string::npos);
    EXPECT_NE(again.find("⚠ 未检测到需要修正的段落（修改清单为空）。"), std::string::npos);
    EXPECT_EQ(again.find("| 1 | 正文 |  |  |"), std::string::npos);
    EXPECT_NE(again.find("## 请人工核对（共 2 处"), std::string::npos);
}

// ---- Two commenting runs over every corpus thesis ----------------------------------------------

// Records on real paragraphs: change comments and hints, several on some paragraphs, and on
// the paragraphs that already carry a supervisor's comment.
ChangeList records_on(Element& root) {
    ChangeList out;
    const char* kinds[] = {"body", "heading", "table_note", "suspected_caption", "punctuation", "reference"};
    int k = 0;
    for (Element* p : root.iter(wn::p)) {
        bool commented = p->find_deep(WR + "commentReference") != nullptr;
        if (!commented && (headings_fix::detail::text_of(*p).empty() || k >= 60)) continue;
        ChangeRecord r = rec(kinds[k % 6], "", "", "Heading1", "标题1");
        r.count = 2;
        r.para = p;
        out.push_back(r);
        if (commented) {
            // A hint whose text a supervisor might have written, and a second change.
            ChangeRecord h = rec("figure_note");
            h.para = p;
            out.push_back(h);
        }
        ++k;
    }
    return out;
}

struct CommentedCopy {
    std::string source, first, second;
    std::int64_t first_added = 0, stripped = 0, second_added = 0;
};

class CommentCorpus {
public:
    static const CommentCorpus& get() {
        static CommentCorpus c;
        return c;
    }
    ~CommentCorpus() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string dir;
    std::vector<CommentedCopy> copies;

private:
    static std::int64_t run(const std::string& src, const std::string& dst, std::int64_t* stripped,
                            std::int64_t* added) {
        docxutils::DocumentHandle h = docxutils::load(src);
        PartReplacements repl;
        *stripped = headings_fix::detail::strip_our_comments(*h.package, *h.root, repl);
        *added = headings_fix::detail::apply_comments(*h.package, *h.root, records_on(*h.root), repl);
        repl.set("word/document.xml", docxutils::to_doc_xml(*h.root));
        docxutils::write_docx_files(src, dst, repl);
        return *added;
    }
    CommentCorpus() {
        dir = corpus::temp_dir("comment_corpus");
        int i = 0;
        for (const std::string& thesis : corpus::theses()) {
            CommentedCopy c;
            c.source = thesis;
            c.first = dir + "/" + std::to_string(i) + "_first.docx";
            c.second = dir + "/" + std::to_string(i++) + "_second.docx";
            std::int64_t none = 0;
            run(thesis, c.first, &none, &c.first_added);
            run(c.first, c.second, &c.stripped, &c.second_added);
            copies.push_back(c);
        }
    }
};

std::map<std::string, std::tuple<std::string, std::string>> comments_by_id(const zipio::Archive& z) {
    std::map<std::string, std::tuple<std::string, std::string>> out;
    auto root = docxutils::detail::read_zip_xml(z, "word/comments.xml");
    if (!root) return out;
    for (Element* c : root->findall(WR + "comment"))
        out[c->get_or(WR + "id")] = {c->get_or(WR + "author"), c->itertext_of(wn::t)};
    return out;
}

TEST(FixCommentsCorpus, OtherAuthorsSurviveASecondRun) {
    const auto& corpus_copies = CommentCorpus::get().copies;
    ASSERT_FALSE(corpus_copies.empty());
    int supervised = 0;
    const proc::Budget tools(proc::CORPUS_LOOP_SECONDS);
    for (const auto& c : corpus_copies) {
        SCOPED_TRACE(c.source);
        docxutils::DocumentHandle src = docxutils::load(c.source);
        docxutils::DocumentHandle out = docxutils::load(c.second);
        auto before = comments_by_id(*src.package);
        auto after = comments_by_id(*out.package);
        auto a_src = anchors(*src.root);
        auto a_out = anchors(*out.root);
        if (!before.empty()) ++supervised;
        // Every comment of the source (none is the system's) is there with its author, text
        // and the same anchors.
        for (const auto& [id, v] : before) {
            ASSERT_TRUE(after.count(id)) << id;
            EXPECT_EQ(after[id], v) << id;
            EXPECT_EQ(a_out[id], a_src[id]) << id;
        }
        // The second run removed every comment of the first and added its own, each with a
        // range start, a range end and a reference.
        EXPECT_GT(c.first_added, 0);
        EXPECT_EQ(c.stripped, c.first_added);
        EXPECT_EQ(c.second_added, c.first_added);
        std::int64_t ours = 0;
        for (const auto& [id, v] : after) {
            if (!headings_fix::detail::is_our_author(std::get<0>(v))) continue;
            ++ours;
            EXPECT_EQ(a_out[id], 3) << id;
        }
        EXPECT_EQ(ours, c.second_added);
        EXPECT_EQ(after.size(), before.size() + static_cast<std::size_t>(c.second_added));
        // Only the anchors of existing comments are in the copy.
        for (const auto& [id, n] : a_out) EXPECT_TRUE(after.count(id) || a_src.count(id)) << id;

        if (proc::on_path("python3")) {
            const std::string tool = std::string(QORV_SCHEMA_DIR) + "/../tools/fidelity.py";
            proc::Result f = proc::run({"python3", tool, c.source, c.second}, tools.left());
            EXPECT_EQ(f.exit_code, 0) << f.output;
        }
    }
    EXPECT_GE(supervised, 2);  // the corpus holds theses with a supervisor's comments
}

// The same measure as the shared schema tool, for the two parts the comment steps rewrite,
// each distinct part validated once: the second run's copy adds no schema error to the
// source's.
TEST(SchemaFixComments, CommentedCopiesAddNoErrors) {
    if (!proc::on_path("xmllint") || !proc::on_path("python3")) GTEST_SKIP() << "xmllint or python3 missing";
    const std::string wml = QORV_SCHEMA_DIR "/transitional-xmllint/wml.xsd";
    const auto& cc = CommentCorpus::get();
    struct Pair {
        std::string label;
        std::size_t src, copy;
        bool src_has;  // a source without comments has no errors of its own there
    };
    schema::Batch lint(cc.dir + "/lint");
    std::vector<Pair> pairs;
    for (const auto& c : cc.copies)
        for (const char* part : {"word/document.xml", "word/comments.xml"})
            pairs.push_back({c.source + " " + part, lint.add_part(c.source, part, wml, true),
                             lint.add_part(c.second, part, wml, true), zipio::Archive(c.source).has(part)});
    ASSERT_EQ(lint.run(), "");
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.label);
        const schema::Messages& mine = lint.messages(p.copy);
        ASSERT_FALSE(mine.count("(no such part)"));
        for (const auto& msg : schema::new_messages(p.src_has ? lint.messages(p.src) : schema::Messages{}, mine))
            ADD_FAILURE() << "new schema error: " << msg;
    }
}

}  // namespace
}  // namespace test_fix_comments
