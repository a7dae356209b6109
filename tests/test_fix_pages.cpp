// The pages of the corrected copy: what stands before a heading that starts a page makes no
// blank page, and the contents are refreshed when Word opens the copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_pages {

using namespace qorv;
using namespace qorv::headings_fix;
using changetest::find_rec;
using fixthesis::para;
using qorv::xml::Element;

namespace {

struct Dir : corpus::TempDir {
    Dir() : corpus::TempDir("fixpages") {}
};

const char* const PROSE = "随着技术的发展，相关研究日益增多，本文对此进行了探讨。";
const std::string PAGE_BREAK = "<w:r><w:br w:type=\"page\"/></w:r>";
const std::string EMPTY = "<w:p/>";
const std::string BREAK_PARA = "<w:p>" + PAGE_BREAK + "</w:p>";
const std::string SECTION_PARA = "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:pPr></w:p>";

// A profile whose chapters start a page.
Json chapter_starts_page() {
    return js::parse(R"({"levels": {"1": {"zh_font": "黑体", "page_break_before": true}}})");
}

// The paragraphs of the copy's body as «text» for paragraphs of words and markers for the
// others: «[br]» an empty paragraph holding a page break or starting a page itself, «[h]» a
// hidden empty paragraph, «[sect]» a section break («[sect|h]» with its mark hidden), «[]» an empty paragraph, «[pic]» a
// picture; «|br» after the words of a paragraph that holds a page break, «^» before those of
// one that starts a page by its own properties.
std::string shape(const std::string& path) {
    auto doc = docxutils::load(path);
    std::vector<std::string> out;
    const Element* body = doc.root->find(wn::body);
    for (const auto& c : body->children()) {
        if (c->tag != wn::p) continue;
        const std::string t = text::strip(detail::text_of(*c));
        const Element* ppr = c->find(wn::pPr);
        const Element* pbb = ppr ? ppr->find(wn::pageBreakBefore) : nullptr;
        const bool starts = pbb && pbb->get_or(wn::val) != "0";
        const bool br = !c->iter(wn::br).empty();
        if (!t.empty()) {
            out.push_back((starts ? "^" : "") + t + (br ? "|br" : ""));
            continue;
        }
        const Element* mark = ppr ? ppr->find(wn::rPr) : nullptr;
        if (ppr && ppr->find(wn::sectPr)) out.push_back(br ? "[sect|br]" : mark && mark->find(wn::vanish) ? "[sect|h]" : "[sect]");
        else if (!c->iter(wn::drawing).empty()) out.push_back("[pic]");
        else if (br || starts) out.push_back("[br]");
        else if (mark && mark->find(wn::vanish)) out.push_back("[h]");
        else out.push_back("[]");
    }
    return text::join(out, " ");
}

// A record with «修改前» `old` where one is wanted, none where `old` is null.
void expect_record(const ChangeRecord* rec, const char* old) {
    if (old == nullptr) {
        EXPECT_EQ(rec, nullptr);
        return;
    }
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->old, old);
}

}  // namespace

TEST(FixPageBreaks, WhatStandsBeforeAHeadingThatStartsAPageMakesNoPageOfItsOwn) {
    const std::string picture =
        "<w:p><w:r><w:drawing><wp:inline xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
        "<wp:extent cx=\"100\" cy=\"100\"/><wp:docPr id=\"1\" name=\"p\"/></wp:inline></w:drawing></w:r></w:p>";
    const std::string own_break_before = "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>";
    struct Case {
        const char* what;
        std::string between;  // what stands between the prose of chapter 1 and chapter 2
        std::string want;     // the shape of the copy between them
        const char* old;      // the record's «修改前»; nullptr: no record
        bool starts = true;   // chapter 2 starts its page itself
    };
    const Case cases[] = {
        {"a break paragraph and an empty one after it", BREAK_PARA + EMPTY, "[h] [h]", "分页符 1 处、空段 2 个"},
        {"two breaks", BREAK_PARA + EMPTY + BREAK_PARA + EMPTY, "[h] [h] [h] [h]", "分页符 2 处、空段 4 个"},
        {"a break after the last words", "<w:p><w:r><w:t>全章完。</w:t></w:r>" + PAGE_BREAK + "</w:p>" + EMPTY, "全章完。 [h]",
         "分页符 1 处、空段 1 个"},
        {"an empty paragraph that starts a page itself", own_break_before, "[h]", "分页符 1 处、空段 1 个"},
        {"empty paragraphs that push the chapter to the next page", EMPTY + EMPTY + EMPTY, "[h] [h] [h]", "空段 3 个"},
        // Hidden, empty paragraphs still hold the start of the section's first page: the
        // section starts the page, the chapter does not start another. The empty paragraph
        // that holds the section break keeps it, its mark hidden: shown, it takes a line,
        // which at the foot of a full page would make a page of its own.
        {"empty paragraphs on a section's first page", SECTION_PARA + EMPTY, "[sect|h] [h]",
         "空段 1 个、分节符所在空段 1 个、分节符后的另起一页", false},
        {"a break before the section break", BREAK_PARA + SECTION_PARA + EMPTY, "[h] [sect|h] [h]",
         "分页符 1 处、空段 2 个、分节符所在空段 1 个、分节符后的另起一页", false},
        {"a section break in the last paragraph of words", "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>本章小结。</w:t></w:r></w:p>" + EMPTY,
         "本章小结。 [h]", "空段 1 个、分节符后的另起一页", false},
        {"a continuous section break starts no page", "<w:p><w:pPr><w:sectPr><w:type w:val=\"continuous\"/></w:sectPr></w:pPr></w:p>" + EMPTY,
         "[sect|h] [h]", "空段 1 个、分节符所在空段 1 个"},
        {"a page that holds a picture stays", BREAK_PARA + picture, "[br] [pic]", nullptr},
        // The page holds words; the break paragraph right before them goes onto them.
        {"a page that holds words stays", BREAK_PARA + para("补充说明。"), "[h] ^补充说明。", nullptr},
        {"a section break alone: nothing to take", SECTION_PARA, "[sect]", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string body = para("第一章 绪论") + para(PROSE) + para(PROSE) + c.between + para("第二章 方法") + para(PROSE);
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(body));
        Json profile = chapter_starts_page();
        const FixResult r = fix(src, d / "b.docx", profile);
        const std::string want =
            std::string("^第一章 绪论 ") + PROSE + " " + PROSE + " " + c.want + (c.starts ? " ^" : " ") + "第二章 方法 " + PROSE;
        EXPECT_EQ(shape(d / "b.docx"), want);
        expect_record(find_rec(r, "page_break", "第二章"), c.old);
        // What the first correction leaves, the second leaves too.
        Json again = chapter_starts_page();
        const FixResult r2 = fix(d / "b.docx", d / "c.docx", again);
        EXPECT_EQ(find_rec(r2, "page_break", ""), nullptr);
        EXPECT_EQ(shape(d / "c.docx"), want);
    }
}

TEST(FixPageBreaks, AHeadingAfterAManualBreakStartsItsPageItself) {
    struct Case {
        const char* what;
        std::string body;
        std::string want;
    };
    const std::string chapter1 = para("第一章 绪论") + para(PROSE) + para(PROSE);
    const Case cases[] = {
        {"the break goes onto the heading", chapter1 + BREAK_PARA + EMPTY + para("第二章 方法") + para(PROSE),
         std::string("第一章 绪论 ") + PROSE + " " + PROSE + " [h] [h] ^第二章 方法 " + PROSE},
        // Without a break the empty paragraphs are the author's space; before body text a
        // break is the author's too.
        {"empty paragraphs alone stay", chapter1 + EMPTY + EMPTY + para("第二章 方法") + para(PROSE),
         std::string("第一章 绪论 ") + PROSE + " " + PROSE + " [] [] 第二章 方法 " + PROSE},
        {"a break before body text stays", chapter1 + BREAK_PARA + EMPTY + para("补充说明。") + para("第二章 方法") + para(PROSE),
         std::string("第一章 绪论 ") + PROSE + " " + PROSE + " [br] [] 补充说明。 第二章 方法 " + PROSE},
        // A break held in an empty paragraph right before body text, after a full page: pushed
        // onto a page of its own by a correction that lengthens the text, it would leave that
        // page blank. The words start the page themselves; nothing is added.
        {"a break paragraph right before body text goes onto the words",
         chapter1 + BREAK_PARA + para("补充说明。") + para("第二章 方法") + para(PROSE),
         std::string("第一章 绪论 ") + PROSE + " " + PROSE + " [h] ^补充说明。 第二章 方法 " + PROSE},
        {"a break after the last words goes onto the words after it",
         chapter1 + "<w:p><w:r><w:t>全章完。</w:t></w:r>" + PAGE_BREAK + "</w:p>" + para("补充说明。") + para("第二章 方法") + para(PROSE),
         std::string("第一章 绪论 ") + PROSE + " " + PROSE + " 全章完。 ^补充说明。 第二章 方法 " + PROSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(c.body));
        Json none;
        fix(src, d / "b.docx", none);
        EXPECT_EQ(shape(d / "b.docx"), c.want);
        // What the first correction leaves, the second leaves too.
        Json again;
        const FixResult r2 = fix(d / "b.docx", d / "c.docx", again);
        EXPECT_EQ(find_rec(r2, "page_break", ""), nullptr);
        EXPECT_EQ(shape(d / "c.docx"), c.want);
    }
}
// The empty paragraphs at the document's end take a page of their own where the text above
// reaches the foot of the last page: they go, and a bookmark of theirs moves up.
TEST(FixPageBreaks, TheEmptyParagraphsClosingTheDocumentGo) {
    const std::string table = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const std::string bookmarked = "<w:p><w:bookmarkStart w:id=\"0\" w:name=\"_GoBack\"/><w:bookmarkEnd w:id=\"0\"/></w:p>";
    const std::string chapter = para("第一章 绪论") + para(PROSE);
    struct Case {
        const char* what;
        std::string tail;  // what closes the document after the chapter
        std::string want;  // the shape of that tail in the copy
        const char* old;   // the record's «修改前»; nullptr: no record
    };
    const Case cases[] = {
        {"one empty paragraph", para("致谢。") + EMPTY, "致谢。", "文末空段 1 个"},
        {"several, one with a bookmark", para("致谢。") + EMPTY + bookmarked + EMPTY, "致谢。", "文末空段 3 个"},
        {"after a table one stays", table + EMPTY, "[]", nullptr},
        {"a section break stays", para("致谢。") + SECTION_PARA + EMPTY, "致谢。 [sect] []", nullptr},
        {"none to take", para("致谢。"), "致谢。", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(chapter + c.tail));
        Json none;
        const FixResult r = fix(src, d / "b.docx", none);
        EXPECT_EQ(shape(d / "b.docx"), std::string("第一章 绪论 ") + PROSE + " " + c.want);
        expect_record(find_rec(r, "page_break", ""), c.old);
        const std::string xml = zipio::Archive(d / "b.docx").read("word/document.xml").value_or("");
        if (text::contains(c.tail, "_GoBack")) {
            EXPECT_TRUE(text::contains(xml, "_GoBack"));
        }
        // What the first correction leaves, the second leaves too.
        Json again;
        const FixResult r2 = fix(d / "b.docx", d / "c.docx", again);
        EXPECT_EQ(find_rec(r2, "page_break", ""), nullptr);
    }
}

// An empty paragraph that holds a field's end (a citation manager's bibliography, the
// contents) or the end of a bookmark begun before it is no empty one: it is neither taken out
// at the document's end nor hidden before a chapter, and every field and bookmark of the copy
// is the source's.
TEST(FixPageBreaks, AParagraphHoldingAFieldOrBookmarkEndIsNoEmptyOne) {
    const std::string begin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    const std::string sep = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
    const std::string end_para = "<w:p><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    auto instr = [](const std::string& code) { return "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>"; };
    auto run = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
    const std::string reflist = para("参考文献") + "<w:p>" + begin + instr(" ADDIN EN.REFLIST ") + sep +
                                run("[1] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4.") + "</w:p>" +
                                para("[2] 李四. 书名[M]. 北京: 出版社, 2019.");
    const std::string chapter = para("第一章 绪论") + para(PROSE);
    struct Case {
        const char* what;
        std::string body;
        std::string want;  // the shape of the copy
        const char* old;   // the record's «修改前» on the chapter or the last words; nullptr: none
        bool profile;      // with a profile whose chapters start a page
    };
    const Case cases[] = {
        {"a bibliography field ending the document", chapter + reflist + end_para,
         std::string("第一章 绪论 ") + PROSE + " 参考文献 [1] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4. [2] 李四. 书名[M]. 北京: 出版社, 2019. []",
         nullptr, false},
        {"and empty paragraphs after it", chapter + reflist + end_para + EMPTY + EMPTY,
         std::string("第一章 绪论 ") + PROSE + " 参考文献 [1] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4. [2] 李四. 书名[M]. 北京: 出版社, 2019. [] [] []",
         nullptr, false},
        {"a bookmark that ends there", chapter + "<w:p><w:bookmarkStart w:id=\"3\" w:name=\"_Ref9\"/>" + run("致谢。") +
                                           "</w:p><w:p><w:bookmarkEnd w:id=\"3\"/></w:p>",
         std::string("第一章 绪论 ") + PROSE + " 致谢。 []", nullptr, false},
        // A field ends in the empty paragraph before the next chapter: it stays in sight, the
        // break after it goes.
        {"a field's end before a chapter",
         chapter + "<w:p>" + run("本章小结见第") + begin + instr(" PAGE ") + sep + run("3") + "</w:p>" + end_para + BREAK_PARA +
             para("第二章 方法") + para(PROSE),
         std::string("^第一章 绪论 ") + PROSE + " 本章小结见第3 [] [h] ^第二章 方法 " + PROSE, "分页符 1 处、空段 1 个", true},
    };
    auto count = [](const std::string& xml, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = xml.find(what, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(c.body));
        Json profile = c.profile ? chapter_starts_page() : Json();
        const FixResult r = fix(src, d / "b.docx", profile);
        EXPECT_EQ(shape(d / "b.docx"), c.want);
        expect_record(find_rec(r, "page_break", ""), c.old);
        const std::string a = zipio::Archive(src).read("word/document.xml").value_or("");
        const std::string b = zipio::Archive(d / "b.docx").read("word/document.xml").value_or("");
        for (const char* what : {"fldCharType=\"begin\"", "fldCharType=\"end\"", "bookmarkStart", "bookmarkEnd"})
            EXPECT_EQ(count(b, what), count(a, what)) << what;
    }
}

TEST(FixContents, WordIsToldToRefreshTheContentsWhenItOpensTheCopy) {
    const std::string toc =
        "<w:p><w:pPr><w:pStyle w:val=\"TOC1\"/></w:pPr><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText xml:space=\"preserve\"> TOC \\o \"1-3\" \\h \\z \\u </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>第一章 绪论 1</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    const std::string settings_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:settings xmlns:w=\"" +
                                      fixthesis::W_NS + "\"><w:zoom w:percent=\"100\"/>";
    struct Case {
        const char* what;
        bool contents;
        std::string settings_inner;  // between w:zoom and the end; "" with no settings part
        bool want_refresh;
        const char* want_settings;   // the children of w:settings in the copy; nullptr: part unchanged
    };
    const Case cases[] = {
        {"contents field, settings without the flag", true, "<w:compat/><w:rsids/>", true, "zoom,updateFields,compat,rsids"},
        {"the flag switched off", true, "<w:updateFields w:val=\"false\"/><w:compat/>", true, "zoom,updateFields,compat"},
        {"the flag already on", true, "<w:updateFields w:val=\"true\"/>", true, nullptr},
        {"no contents field", false, "<w:compat/>", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        const std::string body = (c.contents ? toc : para("目录")) + para("第一章 绪论") + para(PROSE);
        const std::string settings = settings_head + c.settings_inner + "</w:settings>";
        const std::string src =
            fixture::make_docx(d / "a.docx", fixthesis::package(body, fixthesis::styles_xml(), {{"word/settings.xml", settings}}));
        Json none;
        const FixResult r = fix(src, d / "b.docx", none);
        EXPECT_EQ(r.style_info.contents_refresh, c.want_refresh);
        zipio::Archive z(d / "b.docx");
        const std::string out = z.read("word/settings.xml").value_or("");
        if (c.want_settings) {
            auto root = xml::parse(out);
            std::vector<std::string> names;
            for (const auto& e : root->children()) names.emplace_back(xml::split_name(e->tag).second);
            EXPECT_EQ(text::join(names, ","), c.want_settings);
            EXPECT_EQ(root->find(wn::updateFields)->get_or(wn::val), "true");
        } else {
            EXPECT_EQ(out, settings);
        }
        // The change list says so once.
        const std::string list = detail::render(r.applied, r.low_conf, r.skipped_residue, r.style_info, d / "b.docx");
        std::size_t n = 0;
        for (std::size_t at = list.find("打开时更新域"); at != std::string::npos; at = list.find("打开时更新域", at + 1)) ++n;
        EXPECT_EQ(n, c.want_refresh ? 1u : 0u);
    }
}
}  // namespace test_fix_pages
