// Writing rendered entries back into a copy of a thesis, and the ref-reformat command line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/lo_batch.hpp"
#include "tests/markup.hpp"
#include "tests/opened_doc.hpp"
#include "tests/proc_util.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_ref_writeback {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::ref_reformat;
using docxutils::WR;
using markup::bookmark_text;
using markup::markup_of;

namespace {

const std::string W_NS = QORV_W_URI;

std::string r(const std::string& text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
std::string p(const std::string& inner) { return "<w:p>" + inner + "</w:p>"; }
std::string tp(const std::string& text) { return p(r(text)); }

std::string comments_part(int n, const std::string& author = "导师") {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments xmlns:w=\"" + W_NS + "\">";
    for (int i = 0; i < n; ++i)
        s += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"" + author + "\" w:initials=\"DS\"><w:p><w:r><w:t>意见" +
             std::to_string(i) + "</w:t></w:r></w:p></w:comment>";
    return s + "</w:comments>";
}

std::string styles_part(const std::string& styles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" + W_NS + "\">" + styles +
           "</w:styles>";
}

using testfile::slurp;

// The hint of an entry set in the pattern, its text changed, whose publication part `part`
// keeps a spacing the standard does not print; `standard`: the part as the standard spaces it.
std::string parts_note(const std::string& part, const std::string& standard) {
    return detail::parts_hint(part, standard, true);
}

using opened::Doc;
using opened::open_doc;

struct CommentSeen {
    std::string id, author, initials, text;
};

std::vector<CommentSeen> comments_of(const zipio::Archive& z) {
    std::vector<CommentSeen> out;
    auto root = docxutils::detail::read_zip_xml(z, "word/comments.xml");
    if (!root) return out;
    for (auto* c : root->findall(WR + "comment"))
        out.push_back({c->get_or(WR + "id"), c->get_or(WR + "author"), c->get_or(WR + "initials"),
                       c->itertext_of(wn::t)});
    return out;
}

// Ids of the comments anchored in a paragraph (range start, range end and reference all present).
std::vector<std::string> anchors_in(const xml::Element& para) {
    std::vector<std::string> starts, ends, refs;
    para.walk([&](const xml::Element& e) {
        if (e.tag == WR + "commentRangeStart") starts.push_back(e.get_or(WR + "id"));
        if (e.tag == WR + "commentRangeEnd") ends.push_back(e.get_or(WR + "id"));
        if (e.tag == WR + "commentReference") refs.push_back(e.get_or(WR + "id"));
    });
    std::vector<std::string> out;
    for (const auto& s : starts)
        if (std::count(ends.begin(), ends.end(), s) && std::count(refs.begin(), refs.end(), s)) out.push_back(s);
    std::sort(out.begin(), out.end());
    return out;
}

int count_tag(const xml::Element& e, const std::string& local) {
    int n = 0;
    e.walk([&](const xml::Element& x) {
        if (x.tag == WR + local) ++n;
    });
    return n;
}

// Runs the command as the engine would, returning what it printed.
std::string run_main(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::vector<std::string> argv = {"ref-reformat"};
    argv.insert(argv.end(), args.begin(), args.end());
    ref_reformat::main(argv, out);
    return out.str();
}

}  // namespace

// The fixture stays outside the anonymous namespace: its tests derive from it.
class RefWriteBack : public ::testing::Test {
protected:
    void SetUp() override { dir = corpus::temp_dir("ref_writeback"); }
    void TearDown() override { fs::remove_all(dir); }

    std::string make(const std::string& body, const fixture::Entries& extra = {}) {
        return fixture::make_docx(dir, fixture::minimal_package(body, extra));
    }
    // Renders the document's list and writes the copy; returns its path.
    std::string reformat_copy(const std::string& src, std::vector<ReformatResult>* out_results = nullptr) {
        Doc d = open_doc(src);
        auto styles = docxutils::detail::read_zip_xml(*d.z, "word/styles.xml");
        auto results = reformat(extract_refs(docxutils::paragraphs(*d.root), paragraph_context(*d.root, styles.get())));
        const std::string dst = dir + "/copy-" + std::to_string(n_++) + ".docx";
        detail::replace_in_docx(src, dst, results);
        if (out_results) *out_results = results;
        return dst;
    }

    std::string dir;
    int n_ = 0;
};

TEST_F(RefWriteBack, ChangedEntriesAreRewrittenAndEveryChangeOrDoubtIsCommented) {
    const std::string unchanged_entry = p(r("[1] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4, 10") +
                                          "<w:r><w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr><w:t>3</w:t></w:r>" + r("."));
    const std::string body = tp("绪论正文") + tp("参考文献") + unchanged_entry + p(r("[2] 张三.题名") + r("[J].期刊,2020.")) +
                             tp("[3] 王五. 标题. 出版社, 2001.") + tp("[4]李四.书名[M].北京:出版社,2001.") + tp("致谢") +
                             tp("[5] 致谢里的方括号.");
    const std::string src = make(body, {{"word/comments.xml", comments_part(5)}});
    const std::string before_bytes = slurp(src);
    const std::string dst = reformat_copy(src);
    EXPECT_EQ(slurp(src), before_bytes) << "the source is never changed";

    Doc a = open_doc(src), b = open_doc(dst);
    ASSERT_EQ(a.ps.size(), b.ps.size());
    EXPECT_EQ(b.texts[3], "[2] 张三. 题名[J]. 期刊,2020.");
    EXPECT_EQ(b.texts[5], "[4] 李四. 书名[M]. 北京:出版社,2001.");
    // Untouched: the clean entry (its superscript too), the doubtful one, everything outside.
    for (std::size_t i : {0u, 1u, 2u, 4u, 6u, 7u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.texts[i], a.texts[i]);
    }
    for (std::size_t i : {0u, 1u, 2u, 6u, 7u}) EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i])) << i;
    EXPECT_EQ(count_tag(*b.ps[2], "vertAlign"), 1);

    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 8u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cs[i].author, "导师");
        EXPECT_EQ(cs[i].text, "意见" + std::to_string(i));
    }
    EXPECT_EQ(cs[5].id, "5");
    // The comments say what was done and what is left to look at.
    EXPECT_EQ(cs[5].text, parts_note("期刊,2020", "期刊, 2020"));
    EXPECT_EQ(cs[6].id, "6");
    EXPECT_EQ(cs[6].text, UNCERTAIN_HINT);
    EXPECT_EQ(cs[7].id, "7");
    EXPECT_EQ(cs[7].text, parts_note("北京:出版社,2001", "北京: 出版社, 2001"));
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(cs[i].author, "稿匠·提示");
        EXPECT_EQ(cs[i].initials, "TS");
    }
    EXPECT_EQ(anchors_in(*b.ps[3]), std::vector<std::string>{"5"});
    EXPECT_EQ(anchors_in(*b.ps[4]), std::vector<std::string>{"6"});
    EXPECT_EQ(anchors_in(*b.ps[5]), std::vector<std::string>{"7"});
    EXPECT_TRUE(anchors_in(*b.ps[2]).empty());
}

namespace {

// The texts that elements of one kind hold, in document order.
std::vector<std::string> texts_in(const xml::Element& root, const std::string& local) {
    std::vector<std::string> out;
    root.walk([&](const xml::Element& e) {
        if (e.tag == WR + local) out.push_back(e.itertext_of(wn::t));
    });
    return out;
}

std::string fld(const std::string& type) { return "<w:r><w:fldChar w:fldCharType=\"" + type + "\"/></w:r>"; }
std::string instr(const std::string& code) { return "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>"; }
std::string hlink(const std::string& id, const std::string& text) {
    return "<w:hyperlink r:id=\"" + id + "\"><w:r><w:rPr><w:rStyle w:val=\"a7\"/></w:rPr><w:t>" + text +
           "</w:t></w:r></w:hyperlink>";
}

}  // namespace

TEST_F(RefWriteBack, AnEntrySpreadOverRunsKeepsThemAndWhatTheyHold) {
    // One entry spread over every kind of plain text holder, with a comment of another author,
    // a tracked insertion and deletion, a footnote reference and a drawing among its runs.
    const std::string entry =
        "<w:p><w:pPr><w:ind w:hanging=\"420\"/></w:pPr>"
        "<w:commentRangeStart w:id=\"0\"/>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>[1]</w:t><w:tab/></w:r>"
        "<w:r><w:t>张三.题名</w:t><w:t>[J].期刊,</w:t></w:r>"
        "<w:ins w:id=\"9\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\"><w:r><w:t>2020</w:t></w:r></w:ins>"
        "<w:r><w:t>.DOI:10.1007/abc.</w:t></w:r>"
        "<w:del w:id=\"8\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\"><w:r><w:delText>删去</w:delText></w:r></w:del>"
        "<w:r><w:footnoteReference w:id=\"1\"/></w:r>"
        "<w:r><w:drawing/></w:r>"
        "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r>"
        "</w:p>";
    const std::string src = make(tp("参考文献") + entry, {{"word/comments.xml", comments_part(1)}});
    std::vector<ReformatResult> results;
    const std::string dst = reformat_copy(src, &results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].old, "张三.题名[J].期刊,2020.DOI:10.1007/abc.");
    EXPECT_EQ(results[0].new_text, "[1] 张三. 题名[J]. 期刊,2020.DOI:10.1007/abc.");

    Doc b = open_doc(dst);
    const xml::Element& e = *b.ps[1];
    // The new text is laid over the runs: the bold number and the tab after it stay (the tab
    // stands where the new text has its blank), the insertion keeps its year.
    EXPECT_EQ(b.texts[1], "[1]张三. 题名[J]. 期刊,2020.DOI:10.1007/abc.");
    EXPECT_EQ(count_tag(e, "b"), 1);
    EXPECT_EQ(count_tag(e, "tab"), 1);
    EXPECT_EQ(texts_in(e, "ins"), std::vector<std::string>{"2020"});
    EXPECT_EQ(count_tag(e, "footnoteReference"), 1);
    EXPECT_EQ(count_tag(e, "drawing"), 1);
    EXPECT_EQ(count_tag(e, "delText"), 1);
    EXPECT_EQ(count_tag(e, "pPr"), 1);
    // The other author's comment keeps its anchor; ours is added beside it.
    EXPECT_EQ(anchors_in(e), (std::vector<std::string>{"0", "1"}));
    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0].author, "导师");
    EXPECT_EQ(cs[1].text, parts_note("期刊,2020.DOI:10.1007/abc", "期刊, 2020.DOI:10.1007/abc"));
}


TEST_F(RefWriteBack, FieldsBookmarksAndLinksOfAnEntrySurviveItsRewrite) {
    // The body cites entry 1 through a cross-reference to the bookmark around its number, as
    // Word's own numbering of references does; the numbers are SEQ fields, the DOI and the URL
    // hyperlinks, one of them on a line of its own.
    const std::string body =
        p(r("正文见") + fld("begin") + instr(" REF _Ref1 \\h ") + fld("separate") + r("[1") + fld("end") + r("]。")) +
        tp("参考文献") +
        p("<w:bookmarkStart w:id=\"1\" w:name=\"_Ref1\"/>" + r("[") +
          "<w:fldSimple w:instr=\" SEQ Ref \\* ARABIC \"><w:r><w:t>1</w:t></w:r></w:fldSimple>"
          "<w:bookmarkEnd w:id=\"1\"/>" +
          r("]张三.题名[J].期刊,2020,1(2):3-4.DOI:") + hlink("rId8", "10.1000/abc.def")) +
        p("<w:bookmarkStart w:id=\"2\" w:name=\"_Ref2\"/>" + r("[") + fld("begin") + instr(" SEQ Ref ") +
          fld("separate") + r("2") + fld("end") + "<w:bookmarkEnd w:id=\"2\"/>" + r("]李四.书名[M].") +
          "<w:ins w:id=\"7\" w:author=\"x\" w:date=\"2020-01-01T00:00:00Z\">" + r("北京:出版社,") + "</w:ins>" +
          r("2019.")) +
        tp("[3]王五.网页[EB/OL].(2020-01-01)[2021-02-02]") + p(hlink("rId9", "https://例子.中国/页面.html")) +
        tp("[4]赵六.题名[J].刊,2021.") + tp("致谢");
    const std::string src = make(body);
    std::vector<ReformatResult> results;
    const std::string dst = reformat_copy(src, &results);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].new_text, "[1] 张三. 题名[J]. 期刊,2020,1(2):3-4.DOI:10.1000/abc.def.");
    EXPECT_EQ(results[1].new_text, "[2] 李四. 书名[M]. 北京:出版社,2019.");
    EXPECT_EQ(results[2].new_text, "[3] 王五. 网页[EB/OL]. (2020-01-01)[2021-02-02] https://例子.中国/页面.html.");
    EXPECT_EQ(results[3].new_text, "[4] 赵六. 题名[J]. 刊,2021.");

    Doc a = open_doc(src), b = open_doc(dst);
    // Every entry reads as its new text; the URL's line joins its entry, link and all.
    ASSERT_EQ(b.ps.size(), a.ps.size() - 1);
    EXPECT_EQ(b.texts[2], results[0].new_text);
    EXPECT_EQ(b.texts[3], results[1].new_text);
    EXPECT_EQ(b.texts[4], results[2].new_text);
    EXPECT_EQ(b.texts[5], results[3].new_text);
    // The fields, their results, the links and the bookmarks are those of the source, and the
    // bookmark the body cites still holds only the number.
    EXPECT_EQ(markup_of(*b.root), markup_of(*a.root));
    EXPECT_EQ(markup_of(*b.root).links, (std::vector<std::string>{"10.1000/abc.def", "https://例子.中国/页面.html"}));
    EXPECT_EQ(bookmark_text(*b.root, "_Ref1"), "[1");
    EXPECT_EQ(bookmark_text(*b.root, "_Ref2"), "[2");
    EXPECT_EQ(xml::serialize(*b.ps[0]), xml::serialize(*a.ps[0]));
    EXPECT_EQ(texts_in(*b.ps[3], "ins"), std::vector<std::string>{"北京:出版社,"});
    // The full stop after a link stands outside it, in a run without the link's style.
    const xml::Element* stop = nullptr;
    b.ps[2]->walk([&](const xml::Element& e) {
        if (e.tag == wn::t && e.text == ".") stop = e.parent();
    });
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(stop->parent(), b.ps[2]);
    EXPECT_EQ(count_tag(*stop, "rStyle"), 0);
    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0].text, parts_note("期刊,2020,1(2):3-4.DOI:10.1000/abc.def", "期刊, 2020, 1(2): 3-4.DOI:10.1000/abc.def"));
    EXPECT_EQ(cs[1].text, parts_note("北京:出版社,2019", "北京: 出版社, 2019"));
    EXPECT_EQ(cs[2].text, std::string(detail::CLEAN_NOTE) + "；本条原分 2 段，已合为一段");
    EXPECT_EQ(cs[3].text, parts_note("刊,2021", "刊, 2021"));
    // A second run finds every entry clean and changes nothing.
    std::vector<ReformatResult> again;
    const std::string twice = reformat_copy(dst, &again);
    for (const auto& res : again) EXPECT_EQ(detail::body_of(res.new_text), res.old) << res.new_text;
    Doc c = open_doc(twice);
    for (std::size_t i = 0; i < b.ps.size(); ++i) EXPECT_EQ(xml::serialize(*c.ps[i]), xml::serialize(*b.ps[i])) << i;
}

TEST_F(RefWriteBack, AnEntryThatCannotBeRewrittenAroundItsFieldsStaysAndIsCommented) {
    // Entries 1 and 2 lie in a citation manager's field that holds the whole list (refreshing
    // it would undo any rewrite); entry 3 would need a blank inside its link.
    const std::string body = tp("参考文献") +
                             p(fld("begin") + instr(" ADDIN EN.REFLIST ") + fld("separate") + r("[1]张三.题名[J].期刊,2020.")) +
                             p(r("[2]李四.书名[M].北京:出版社") + fld("end")) +
                             p(r("[3] ") + hlink("rId8", "王五.题名") + r("[J].刊,2020.")) + tp("[4]赵六.题名[J].刊,2021.");
    const std::string src = make(body);
    const std::string dst = dir + "/kept.docx";
    const std::string printed = run_main({src, "-o", dst});
    Doc a = open_doc(src), b = open_doc(dst);
    for (std::size_t i : {1u, 2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(b.texts[i], a.texts[i]);
    }
    EXPECT_EQ(markup_of(*b.root), markup_of(*a.root));
    EXPECT_EQ(b.texts[4], "[4] 赵六. 题名[J]. 刊,2021.");
    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_EQ(cs[0].text, std::string(KEPT_HINT) + "；建议写法：[1] 张三. 题名[J]. 期刊,2020.");
    EXPECT_EQ(cs[1].text, std::string(KEPT_HINT) + "；建议写法：[2] 李四. 书名[M]. 北京:出版社.；" +
                              std::string(MISSING_YEAR_HINT));
    EXPECT_EQ(cs[2].text, std::string(KEPT_HINT) + "；建议写法：[3] 王五. 题名[J]. 刊,2020.");
    EXPECT_EQ(cs[3].text, parts_note("刊,2021", "刊, 2021"));
    EXPECT_EQ(anchors_in(*b.ps[1]), std::vector<std::string>{"0"});
    // The report says what the copy holds: the kept entries as they stand, with the hint.
    EXPECT_NE(printed.find("\u26a0 [1] (置信度 1.0)\n   原：张三.题名[J].期刊,2020.\n   新：[1] 张三.题名[J].期刊,2020.\n   提示：" +
                           std::string(KEPT_HINT)),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("\u26a0 [4]"), std::string::npos) << printed;
}

TEST_F(RefWriteBack, AContinuedEntryBecomesOneParagraph) {
    const std::string src = make(tp("参考文献") + tp("[4] 李四.很长的题名") + tp("[J].期刊,2019.") + tp("[5] 王五. 书[M]. 北京: 社,") +
                                 tp("2001.") + tp("[6] 赵六. 基于深度学习的图像识别与") +
                                 p("<w:r><w:rPr><w:i/></w:rPr><w:t>目标检测</w:t></w:r>" + r("[J]. 刊, 2020")) + tp("致谢") +
                                 tp("谢谢"));
    const std::string dst = reformat_copy(src);
    Doc a = open_doc(src), b = open_doc(dst);
    // The continuation's runs join the entry's paragraph: no empty paragraph is left.
    ASSERT_EQ(b.ps.size(), a.ps.size() - 3);
    EXPECT_EQ(b.texts[1], "[4] 李四. 很长的题名[J]. 期刊,2019.");
    // An entry whose continuations already read as its clean text becomes one paragraph too,
    // as the report says.
    EXPECT_EQ(b.texts[2], "[5] 王五. 书[M]. 北京: 社, 2001.");
    // No blank comes into Chinese text where the entry was broken; each character keeps its run.
    EXPECT_EQ(b.texts[3], "[6] 赵六. 基于深度学习的图像识别与目标检测[J]. 刊, 2020.");
    EXPECT_EQ(count_tag(*b.ps[3], "i"), 1);
    for (std::size_t i : {4u, 5u}) EXPECT_EQ(b.texts[i], a.texts[i + 3]);
    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[1].text, std::string(detail::CLEAN_NOTE) + "；本条原分 2 段，已合为一段");
}

TEST_F(RefWriteBack, SubscriptsAndSuperscriptsKeepTheirPlaceInARewrittenEntry) {
    auto shifted = [](const std::string& how, const std::string& t) {
        return "<w:r><w:rPr><w:i/><w:vertAlign w:val=\"" + how + "\"/></w:rPr><w:t>" + t + "</w:t></w:r>";
    };
    // The characters set as scripts in the copy, as (text, position) pairs in document order.
    auto scripts = [](const xml::Element& p) {
        std::vector<std::pair<std::string, std::string>> out;
        p.walk([&](const xml::Element& e) {
            if (e.tag != wn::r) return;
            const xml::Element* rpr = e.find(wn::rPr);
            const xml::Element* va = rpr ? rpr->find(wn::vertAlign) : nullptr;
            if (va && va->get_or(wn::val) != "baseline") out.emplace_back(e.itertext_of(wn::t), va->get_or(wn::val));
        });
        return out;
    };
    using Scripts = std::vector<std::pair<std::string, std::string>>;
    const std::string src = make(
        tp("参考文献") + p(r("[1]Zhang S.Deep learning of H") + shifted("subscript", "2") + r("O structure[J].Journal,2020.")) +
        p(r("[2]钱七.面积为12 m") + shifted("superscript", "2") + r("的测量[J].刊,2020:1-5,10") + shifted("superscript", "-3")) +
        p(r("[3]孙八.Ca") + shifted("superscript", "2+") + shifted("subscript", "x") + r("信号[J].刊,2021.")));
    std::vector<ReformatResult> results;
    const std::string dst = reformat_copy(src, &results);
    Doc b = open_doc(dst);
    EXPECT_EQ(b.texts[1], "[1] Zhang S. Deep learning of H2O structure[J]. Journal,2020.");
    EXPECT_EQ(b.texts[2], "[2] 钱七. 面积为12 m2的测量[J]. 刊,2020:1-5,10-3.");
    EXPECT_EQ(b.texts[3], "[3] 孙八. Ca2+x信号[J]. 刊,2021.");
    EXPECT_EQ(scripts(*b.ps[1]), (Scripts{{"2", "subscript"}}));
    // The full stop added after a superscript at the end is no superscript.
    EXPECT_EQ(scripts(*b.ps[2]), (Scripts{{"2", "superscript"}, {"-3", "superscript"}}));
    EXPECT_EQ(scripts(*b.ps[3]), (Scripts{{"2+", "superscript"}, {"x", "subscript"}}));
    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[0].text, parts_note("Journal,2020", "Journal, 2020"));
    EXPECT_EQ(cs[1].text, parts_note("刊,2020:1-5,10-3", "刊, 2020: 1-5, 10-3"));
    EXPECT_EQ(cs[2].text, parts_note("刊,2021", "刊, 2021"));
}

TEST_F(RefWriteBack, EntriesTypedOtherwiseAndNotesAreNeverMergedIntoTheEntryBefore) {
    // After an entry without its final full stop: an entry in full-width brackets, one typed as
    // a list, one that Word numbers, and a template's note after an empty paragraph.
    const std::string numbered = "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"3\"/></w:numPr></w:pPr>" +
                                 r("孙七.题名五[J].期刊,2021.") + "</w:p>";
    const std::string src = make(tp("参考文献") + tp("[1] 张三. 题名一[J]. 期刊, 2020.") + tp("[2] 李四.题名二[M].北京:出版社,2019") +
                                 tp("［3］王五.题名三[J].期刊,2020.") + tp("[4] 钱八.题名[M].北京:社,2018") + tp("3. 赵六.题名四[J].期刊,2020.") +
                                 tp("[5] 周九.题名[M].北京:社,2017") + numbered + tp("[6] 吴十.题名[M].北京:社,2016") + tp("") +
                                 tp("备注：参考文献不少于15篇，正式论文删除此行。") + tp("(8) 郑一.题名[J].期刊,2015.") + tp("致谢"));
    const std::string dst = dir + "/own.docx";
    const std::string printed = run_main({src, "-o", dst});
    Doc a = open_doc(src), b = open_doc(dst);
    ASSERT_EQ(b.ps.size(), a.ps.size());
    EXPECT_EQ(b.texts[2], "[2] 李四. 题名二[M]. 北京:出版社,2019.");
    // The input method's brackets open an entry of its own, rendered as «[n]».
    EXPECT_EQ(b.texts[3], "[3] 王五. 题名三[J]. 期刊,2020.");
    EXPECT_EQ(b.texts[4], "[4] 钱八. 题名[M]. 北京:社,2018.");
    EXPECT_EQ(b.texts[6], "[5] 周九. 题名[M]. 北京:社,2017.");
    EXPECT_EQ(b.texts[8], "[6] 吴十. 题名[M]. 北京:社,2016.");
    // Each of the others keeps its own paragraph, its words and its number.
    for (std::size_t i : {0u, 1u, 5u, 7u, 9u, 10u, 11u, 12u})
        EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i])) << i;
    EXPECT_NE(printed.find("   原：李四.题名二[M].北京:出版社,2019\n"), std::string::npos) << printed;
    // What is numbered otherwise is named in the report, one line each; the note is none.
    EXPECT_NE(printed.find("⚠ 未重排：3. 赵六.题名四[J].期刊,2020." + std::string(SKIPPED_TYPED) + "\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("⚠ 未重排：孙七.题名五[J].期刊,2021." + std::string(SKIPPED_BY_WORD) + "\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("⚠ 未重排：(8) 郑一.题名[J].期刊,2015." + std::string(SKIPPED_TYPED) + "\n"), std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("备注"), std::string::npos) << printed;
}

TEST_F(RefWriteBack, ARewrittenEntryKeepsWhatEachCharacterShows) {
    // An entry of many runs: a tab after its number, Latin text in Times New Roman, an italic
    // journal name, a bold volume. The rewrite adds blanks and the final full stop, and every
    // kept character stays in its run.
    const std::string tnr = "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/>";
    auto run = [](const std::string& rpr, const std::string& t) {
        return "<w:r>" + (rpr.empty() ? std::string() : "<w:rPr>" + rpr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" + t +
               "</w:t></w:r>";
    };
    const std::string entry = "<w:r><w:t>[1]</w:t><w:tab/></w:r>" + run("", "张三.") + run(tnr, "Deep learning") + run("", "[J].") +
                              run(tnr + "<w:i/>", "Nature") + run(tnr, ",2015,") + run(tnr + "<w:b/>", "521") + run(tnr, "(7553):436-444");
    const std::string second = "<w:r><w:t>[2]</w:t><w:tab/></w:r>" + run("", "李四.题名[M].北京:出版社,2019");
    const std::string src = make(tp("参考文献") + p(entry) + p(second));
    const std::string dst = reformat_copy(src);
    Doc b = open_doc(dst);
    EXPECT_EQ(b.texts[1], "[1]张三. Deep learning[J]. Nature,2015,521(7553):436-444.");
    EXPECT_EQ(b.texts[2], "[2]李四. 题名[M]. 北京:出版社,2019.");
    // What each character shows: the run's Latin font, italic, bold.
    auto looks = [](const xml::Element& para) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const xml::Element* rn : para.findall(wn::r)) {
            const xml::Element* rpr = rn->find(wn::rPr);
            const xml::Element* f = rpr ? rpr->find(wn::rFonts) : nullptr;
            const std::string look = (f ? f->get_or(wn::ascii) : "") + (rpr && rpr->find(wn::i) ? "/i" : "") +
                                     (rpr && rpr->find(wn::b) ? "/b" : "");
            const std::string t = rn->itertext_of(wn::t);
            if (!t.empty()) out.emplace_back(t, look);
        }
        return out;
    };
    using Looks = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(looks(*b.ps[1]), (Looks{{"[1]", ""}, {"张三. ", ""}, {"Deep learning", "Times New Roman"}, {"[J]. ", ""},
                                      {"Nature", "Times New Roman/i"}, {",2015,", "Times New Roman"},
                                      {"521", "Times New Roman/b"}, {"(7553):436-444.", "Times New Roman"}}));
    // Both tabs after the numbers stay tabs.
    EXPECT_EQ(count_tag(*b.ps[1], "tab"), 1);
    EXPECT_EQ(count_tag(*b.ps[2], "tab"), 1);
}

TEST_F(RefWriteBack, ASecondRunOverItsCopyAddsNoComment) {
    // Rewritten, doubtful and clean entries beside another author's comment: over its own copy
    // the reformatter replaces its earlier comments and keeps the other author's.
    const std::string src = make(tp("参考文献") + tp("[1] 张三.题名[J].期刊,2020.") + tp("[2] 王五. 标题. 出版社, 2001.") +
                                     tp("[3] 李四. 题名[J]. 期刊") + tp("[4] 赵六. 题名[J]. 期刊, 2020.") + tp("致谢"),
                                 {{"word/comments.xml", comments_part(2)}});
    const std::string once = dir + "/once.docx", twice = dir + "/twice.docx", thrice = dir + "/thrice.docx";
    run_main({src, "-o", once});
    run_main({once, "-o", twice});
    run_main({twice, "-o", thrice});
    auto texts = [](const std::vector<CommentSeen>& cs) {
        std::vector<std::string> out;
        for (const auto& c : cs) out.push_back(c.author + ":" + c.text);
        std::sort(out.begin(), out.end());
        return out;
    };
    Doc a = open_doc(once), b = open_doc(twice), c = open_doc(thrice);
    const auto first = comments_of(*a.z);
    EXPECT_EQ(first.size(), 5u);  // the two others', a tidied entry, two hints
    EXPECT_EQ(texts(comments_of(*b.z)), texts(first));
    EXPECT_EQ(texts(comments_of(*c.z)), texts(first));
    // Each comment keeps one anchor on its entry, and the text of the copy stays.
    EXPECT_EQ(b.texts, a.texts);
    for (std::size_t i = 1; i <= 3; ++i) EXPECT_EQ(anchors_in(*b.ps[i]).size(), 1u) << i;
    EXPECT_TRUE(anchors_in(*b.ps[4]).empty());
}

// Entries wrapped by hand, typed with slips the reading cannot take apart, or marked
// otherwise: each as the report says, the copy holds, with a comment that says what was done.
TEST_F(RefWriteBack, WrappedAndMisreadEntriesAreJoinedOrLeftAsTypedAsTheReportSays) {
    const std::string section = "<w:p><w:pPr><w:sectPr/></w:pPr>" + r("[6] 赵六. 书名[M]. 北京: 社,") + "</w:p>";
    const std::string joined = "；本条原分 2 段，已合为一段";
    const std::string wide_hint = detail::full_width_hint("「，」「：」", true);
    struct Case {
        const char* what;
        std::string list;                // the paragraphs between the title and «致谢»
        std::vector<std::string> copy;   // the texts of those paragraphs in the copy
        std::string comment;             // the comment on the entry
        bool warned;                     // the report marks it ⚠
    };
    const std::vector<Case> cases = {
        {"broken inside a word, its rest a sentence",
         tp("[2] 安徽省统计局. 安徽统计年鉴(1999-2013) [M]. 北京：中国统") + tp("计出版社。"),
         {"[2] 安徽省统计局. 安徽统计年鉴(1999-2013)[M]. 北京：中国统计出版社."}, std::string(MISSING_YEAR_HINT) + joined, true},
        {"the year's last character on the next line", tp("[3] 钱七. 书名[M]. 北京: 出版社, 2008") + tp("年。"),
         {"[3] 钱七. 书名[M]. 北京: 出版社, 2008年."}, std::string(detail::CLEAN_NOTE) + joined, false},
        {"joined where nothing else changes", tp("[4] 王五. 书[M]. 北京: 社,") + tp("2001."), {"[4] 王五. 书[M]. 北京: 社, 2001."},
         std::string(detail::CLEAN_NOTE) + joined, false},
        {"no blank after a full-width comma", tp("[5] 国家统计局. 中国统计年鉴[M]. 北京：中国统计出版社，") + tp("2014。"),
         {"[5] 国家统计局. 中国统计年鉴[M]. 北京：中国统计出版社，2014."}, wide_hint + joined, true},
        {"no blank after a hyphen", tp("[7] Wang L. China,1985-") + tp("2000[J]. Journal, 2001, 3: 1-2."),
         {"[7] Wang L. China,1985-2000[J]. Journal, 2001, 3: 1-2."}, std::string(detail::CLEAN_NOTE) + joined, false},
        {"a word broken at its hyphen", tp("[8] Li K. An inter-") + tp("national study[J]. Journal, 2003, 5: 3-4."),
         {"[8] Li K. An inter-national study[J]. Journal, 2003, 5: 3-4."}, std::string(detail::CLEAN_NOTE) + joined, false},
        {"a section break between the lines: left as typed and named", section + tp("2001."),
         {"[6] 赵六. 书名[M]. 北京: 社,", "2001."},
         std::string(UNJOINED_HINT) + "2" + std::string(UNJOINED_TAIL), true},
        {"a name the reading cannot part from the title", tp("[1] Charles A.Bell.深入浅出MySQL[M].北京：人民邮电出版社,2010."),
         {"[1] Charles A.Bell.深入浅出MySQL[M].北京：人民邮电出版社,2010."}, std::string(SPLIT_UNSURE_HINT), true},
        {"two authors parted by a full stop", tp("[9] 王珊.萨师煊.数据库系统概论[M].北京：高等教育出版社,2006."),
         {"[9] 王珊.萨师煊.数据库系统概论[M].北京：高等教育出版社,2006."}, std::string(SPLIT_UNSURE_HINT), true},
        {"two entries in one paragraph", tp("[13] 张三. 书名[M]. 北京: 出版社, 2001. [14] 李四. 书名二[M]. 上海: 出版社, 2002."),
         {"[13] 张三. 书名[M]. 北京: 出版社, 2001. [14] 李四. 书名二[M]. 上海: 出版社, 2002."},
         std::string(TWO_ENTRIES_HINT) + "[14]" + std::string(TWO_ENTRIES_TAIL), true},
        {"a colon left at the end", tp("[10] Smith J. Control of the rotor[D]., 2011:"),
         {"[10] Smith J. Control of the rotor[D]. 2011."}, std::string(detail::CLEAN_NOTE) + "；末尾多余的「:」已去掉", false},
        {"the publication part as typed", tp("[11] Author A.Title here[J].Journal,2020,5(1):1-2."),
         {"[11] Author A. Title here[J]. Journal,2020,5(1):1-2."},
         parts_note("Journal,2020,5(1):1-2", "Journal, 2020, 5(1): 1-2"), true},
        // A colon after the mark is the mark's, never part of the author («: Smith J»).
        {"a colon after the mark", tp("[2]: Smith J. A study of control[J]. Journal, 2020, 5(1): 1-2."),
         {"[2] Smith J. A study of control[J]. Journal, 2020, 5(1): 1-2."}, std::string(detail::CLEAN_NOTE), false},
        // A publication part left as typed is said so, also where nothing else changed.
        {"the publication part as typed, nothing else to set", tp("[5] 王力. 古代汉语[M]. 北京:中华书局,2000:29."),
         {"[5] 王力. 古代汉语[M]. 北京:中华书局,2000:29."},
         detail::parts_hint("北京:中华书局,2000:29", "北京: 中华书局, 2000: 29", false), true},
        {"a full-width mark, clean otherwise", tp("［3］李四. 题名[J]. 学报, 2010, 3(2): 1-5."),
         {"[3] 李四. 题名[J]. 学报, 2010, 3(2): 1-5."}, std::string(detail::CLEAN_NOTE), false},
        {"a full-width mark with a blank after it", tp("［4］ 李四. 题名[J]. 学报, 2010, 3(2): 1-5."),
         {"[4] 李四. 题名[J]. 学报, 2010, 3(2): 1-5."}, std::string(detail::CLEAN_NOTE), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = make(tp("绪论") + tp("参考文献") + c.list + tp("致谢") + tp("感谢。"));
        const std::string dst = dir + "/case-" + std::to_string(n_++) + ".docx";
        const std::string printed = run_main({src, "-o", dst});
        Doc a = open_doc(src), b = open_doc(dst);
        if (b.ps.size() != 2 + c.copy.size() + 2) {
            ADD_FAILURE() << b.ps.size() << " paragraphs\n" << printed;
            continue;
        }
        for (std::size_t i = 0; i < c.copy.size(); ++i) EXPECT_EQ(b.texts[2 + i], c.copy[i]);
        for (std::size_t i : {0u, 1u}) EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i]));
        EXPECT_EQ(b.texts[b.ps.size() - 2], "致谢");
        const auto cs = comments_of(*b.z);
        if (cs.size() != 1u) {
            ADD_FAILURE() << cs.size() << " comments\n" << printed;
            continue;
        }
        EXPECT_EQ(cs[0].text, c.comment);
        EXPECT_EQ(anchors_in(*b.ps[2]).size(), 1u);
        // The report names the list and says what the copy holds.
        EXPECT_NE(printed.find("参考文献区：「参考文献」，共 1 条\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find(std::string(c.warned ? "\u26a0 [" : "✅ [")), std::string::npos) << printed;
        if (c.copy.size() == 1) {
            EXPECT_NE(printed.find("   新：" + text::slice(c.copy[0], 0, 70) + "\n"), std::string::npos) << printed;
        }
        // A second run finds nothing more to do and leaves the comment as it was.
        const std::string again = dir + "/again-" + std::to_string(n_++) + ".docx";
        run_main({dst, "-o", again});
        Doc d = open_doc(again);
        EXPECT_EQ(d.texts, b.texts);
        const auto cs2 = comments_of(*d.z);
        ASSERT_EQ(cs2.size(), 1u);
        if (!c.warned) {
            EXPECT_EQ(cs2[0].text, c.comment);
        }
    }
}

// A list laid out in a table is named as one, and left as it stands.
TEST_F(RefWriteBack, AListInATableIsNamedAndLeftAlone) {
    const std::string cell = [](const std::string& t) {
        return "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>[1]</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>" + t +
               "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    }("张三.题名[J].期刊,2020.");
    const std::string src = make(tp("绪论") + tp("参考文献") + cell + tp("致谢"));
    const std::string out = dir + "/never.docx";
    EXPECT_EQ(run_main({src, "-o", out}), std::string(TABLE_LIST) + "\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(RefWriteBack, SectionsAfterTheListAndContentsLinesAreNeverTouched) {
    // Word's Chinese templates give heading styles the ids 1..9.
    const std::string styles = styles_part("<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>");
    const std::string heading = "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr>" + r("作者简介") + "</w:p>";
    const std::string src = make(tp("参考文献 45") + tp("[1] 目录里的.假条目") + tp("正文") + tp("参考文献") +
                                     tp("[1] 马逖.题名[D].浙江大学,2019") + heading + tp("本人.生于1990年") + tp("[2] 张.后记[J].刊,2020."),
                                 {{"word/styles.xml", styles}});
    const std::string dst = reformat_copy(src);
    Doc a = open_doc(src), b = open_doc(dst);
    EXPECT_EQ(b.texts[4], "[1] 马逖. 题名[D]. 浙江大学,2019.");
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 7u}) EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i])) << i;
    EXPECT_EQ(comments_of(*b.z).size(), 1u);
}

TEST_F(RefWriteBack, ResultsArePairedByPosition) {
    const std::string src = make(tp("参考文献") + tp("[1] 甲.题[J].刊,2020.") + tp("[2] 乙.题[J].刊,2020.") + tp("[3] 丙.题[J].刊,2020."));
    Doc a = open_doc(src);
    auto results = reformat(extract_refs(docxutils::paragraphs(*a.root)));
    ASSERT_EQ(results.size(), 3u);

    // Fewer results than entries: the later entries stay as they are.
    const std::string short_dst = dir + "/short.docx";
    detail::replace_in_docx(src, short_dst, {results[0]});
    Doc b = open_doc(short_dst);
    EXPECT_EQ(b.texts[1], "[1] 甲. 题[J]. 刊,2020.");
    EXPECT_EQ(b.texts[2], a.texts[2]);
    EXPECT_EQ(b.texts[3], a.texts[3]);
    EXPECT_EQ(comments_of(*b.z).size(), 1u);

    // More results than entries: the extra ones are not written anywhere.
    results.push_back(results[0]);
    const std::string long_dst = dir + "/long.docx";
    detail::replace_in_docx(src, long_dst, results);
    Doc c = open_doc(long_dst);
    EXPECT_EQ(c.texts[3], "[3] 丙. 题[J]. 刊,2020.");
    EXPECT_EQ(comments_of(*c.z).size(), 3u);

    // An empty warning counts as none.
    results = reformat(extract_refs(docxutils::paragraphs(*a.root)));
    results[0].new_text = "[1] " + results[0].old;
    results[0].warn = std::string();
    const std::string same_dst = dir + "/same.docx";
    detail::replace_in_docx(src, same_dst, {results[0]});
    Doc d = open_doc(same_dst);
    EXPECT_EQ(xml::serialize(*d.ps[1]), xml::serialize(*a.ps[1]));
    EXPECT_FALSE(d.z->has("word/comments.xml"));
}

TEST_F(RefWriteBack, WithoutAListTheDocumentIsOnlySerialisedAgain) {
    const std::string src = make(tp("正文") + tp("[1] 没有标题的条目.题[J].刊,2020."));
    const std::string dst = dir + "/none.docx";
    detail::replace_in_docx(src, dst, {});
    Doc a = open_doc(src), b = open_doc(dst);
    EXPECT_EQ(b.texts, a.texts);
    EXPECT_FALSE(b.z->has("word/comments.xml"));
    for (std::size_t i = 0; i < a.ps.size(); ++i) EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i]));
}

TEST_F(RefWriteBack, EntriesHoldingATextBoxAreOnlyCommented) {
    const std::string entry = "<w:p>" + r("[1] 张三.题名[J].") +
                              "<w:r><w:drawing><w:txbxContent><w:p>" + r("框内") + "</w:p></w:txbxContent></w:drawing></w:r></w:p>";
    const std::string src = make(tp("参考文献") + entry + tp("[2] 无年份.题[J].刊"));
    const std::string dst = reformat_copy(src);
    Doc a = open_doc(src), b = open_doc(dst);
    EXPECT_EQ(b.texts[1], a.texts[1]);
    EXPECT_EQ(b.texts[2], "框内");
    EXPECT_EQ(b.texts[3], "[2] 无年份. 题[J]. 刊.");
    const auto cs = comments_of(*b.z);
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(cs[0].text, MISSING_YEAR_HINT);
    EXPECT_EQ(anchors_in(*b.ps[1]), std::vector<std::string>{"0"});
}

TEST(RefSetParaText, WhereTheTextGoes) {
    auto doc = xml::parse("<w:document xmlns:w=\"" + W_NS + "\"><w:body>"
                          "<w:p><w:pPr/></w:p>"
                          "<w:p><w:hyperlink><w:r><w:t>链</w:t></w:r></w:hyperlink><w:r><w:t>尾</w:t></w:r></w:p>"
                          "<w:p><w:ins><w:r><w:t>插</w:t></w:r></w:ins><w:r><w:rPr><w:i/></w:rPr><w:t>原</w:t></w:r></w:p>"
                          "<w:p><w:r><w:tab/></w:r><w:r><w:sym w:char=\"F0B7\"/></w:r></w:p>"
                          "</w:body></w:document>");
    auto ps = doc->iter(wn::p);
    for (auto* e : ps) detail::set_para_text(*e, "[1] 新");
    for (auto* e : ps) EXPECT_EQ(e->itertext_of(wn::t), "[1] 新");
    // No text anywhere: a new run at the end.
    EXPECT_EQ(ps[0]->size(), 2u);
    EXPECT_EQ(ps[0]->child(1)->tag, wn::r);
    // The first text run, inside the hyperlink; the emptied run goes.
    EXPECT_EQ(count_tag(*ps[1], "r"), 1);
    EXPECT_EQ(count_tag(*ps[1], "hyperlink"), 1);
    // A run of its own standing is preferred to a tracked insertion.
    EXPECT_EQ(count_tag(*ps[2], "i"), 1);
    EXPECT_EQ(count_tag(*ps[2], "ins"), 1);
    EXPECT_EQ(count_tag(*ps[2], "r"), 1);
    // Tabs go; a symbol stays.
    EXPECT_EQ(count_tag(*ps[3], "tab"), 0);
    EXPECT_EQ(count_tag(*ps[3], "sym"), 1);
}

// ---- The command line ----------------------------------------------------------------------

TEST_F(RefWriteBack, CommandLineForms) {
    const std::string src = make(tp("参考文献") + tp("[1] 张三.题名[J].期刊,2020.") + tp("[2] 无年份.题[J].刊"));
    const std::string report =
        "# 参考文献重排报告（GB/T 7714）\n\n"
        "参考文献区：「参考文献」，共 2 条\n\n"
        "\u26a0 [1] (置信度 1.0)\n   原：张三.题名[J].期刊,2020.\n   新：[1] 张三. 题名[J]. 期刊,2020.\n"
        "   提示：此条已统一作者、题名与文献类型标志前后的标点与空格；出版项「期刊,2020」保持原样，请对照 GB/T 7714 "
        "核对其中的标点与空格（标准写法：「期刊, 2020」）（已挂 Word 批注，正文未写入该文字）\n\n"
        "\u26a0 [2] (置信度 1.0)\n   原：无年份.题[J].刊\n   新：[2] 无年份. 题[J]. 刊.\n"
        "   提示：此条缺出版年份，请人工核对补全（引擎不编造年份）（已挂 Word 批注，正文未写入该文字）\n\n";

    // Only the command name: the usage text and an orderly stop with status 1.
    {
        std::ostringstream out;
        try {
            ref_reformat::main({"ref-reformat"}, out);
            ADD_FAILURE() << "no stop";
        } catch (const StageExit& e) {
            EXPECT_EQ(e.status, 1);
        }
        EXPECT_EQ(out.str(), "用法: ref-reformat 输入.docx [-o 输出.docx]\n");
    }
    // Asked for help: the usage, status 0, no file of that name looked for.
    for (const char* help : {"--help", "-h"}) {
        std::ostringstream out;
        EXPECT_EQ(ref_reformat::main({"ref-reformat", help}, out), 0);
        EXPECT_EQ(out.str(), "用法: ref-reformat 输入.docx [-o 输出.docx]\n");
    }
    // Without -o: the report only, and no file.
    auto files = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
    const auto before = files();
    EXPECT_EQ(run_main({src}), report);
    EXPECT_EQ(files(), before);
    // With -o: the report, then the copy and its confirmation.
    const std::string out1 = dir + "/out1.docx";
    EXPECT_EQ(run_main({src, "-o", out1}), report + "\n已写出重排后文档 -> " + out1 + "\n");
    EXPECT_TRUE(fs::exists(out1));
    // Options anywhere after the source; the first -o counts; others are ignored.
    const std::string out2 = dir + "/out2.docx", out3 = dir + "/out3.docx";
    EXPECT_EQ(run_main({src, "--verbose", "-o", out2, "-o", out3}), report + "\n已写出重排后文档 -> " + out2 + "\n");
    EXPECT_TRUE(fs::exists(out2));
    EXPECT_FALSE(fs::exists(out3));
    // An empty output path: the report, nothing written, no confirmation.
    EXPECT_EQ(run_main({src, "-o", ""}), report);
    // -o last: a failure before the document is read (a missing source does not matter).
    EXPECT_THROW(run_main({dir + "/missing.docx", "-o"}), ValueError);
    // Element 1 is always the source, even when it is "-o".
    EXPECT_THROW(run_main({"-o", out3, src}), FileError);
    EXPECT_FALSE(fs::exists(out3));
    // A missing or broken source fails without printing anything.
    std::ostringstream quiet;
    EXPECT_THROW(ref_reformat::main({"ref-reformat", dir + "/missing.docx", "-o", out3}, quiet), FileError);
    EXPECT_EQ(quiet.str(), "");
    const std::string broken = dir + "/broken.docx";
    std::ofstream(broken) << "not a zip";
    EXPECT_THROW(ref_reformat::main({"ref-reformat", broken, "-o", out3}, quiet), BadZipError);
    EXPECT_EQ(quiet.str(), "");
    EXPECT_FALSE(fs::exists(out3));
}

TEST_F(RefWriteBack, CommandLineWithoutAListWritesNothing) {
    const std::string src = make(tp("正文") + tp("致谢"));
    const std::string out = dir + "/never.docx";
    EXPECT_EQ(run_main({src, "-o", out}), "未检测到参考文献区。\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(run_main({src}), "未检测到参考文献区。\n");
}

TEST_F(RefWriteBack, AListNumberedByWordIsNamedInOneLineAndLeftAlone) {
    auto numbered = [](const std::string& text, const std::string& num_id = "3") {
        return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + num_id + "\"/></w:numPr></w:pPr>" + r(text) +
               "</w:p>";
    };
    auto styled = [](const std::string& text) { return "<w:p><w:pPr><w:pStyle w:val=\"RefList\"/></w:pPr>" + r(text) + "</w:p>"; };
    // Word's chapter list: a heading style that its numbering numbers («第二章»).
    auto chapter = [](const std::string& text) { return "<w:p><w:pPr><w:pStyle w:val=\"1\"/></w:pPr>" + r(text) + "</w:p>"; };
    const std::string styles = styles_part(
        "<w:style w:type=\"paragraph\" w:styleId=\"RefList\"><w:name w:val=\"参考文献列表\"/>"
        "<w:pPr><w:numPr><w:numId w:val=\"5\"/></w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/>"
        "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>");
    const std::string word_line = std::string(WORD_NUMBERED) + "\n", none = std::string(NO_LIST) + "\n";
    struct Case {
        const char* name;
        std::string body;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"numbers of the paragraphs", tp("参考文献") + numbered("张三.题名[J].刊,2020.") + numbered("李四.书名[M].北京:社,2019.") + tp("致谢"),
         word_line},
        {"numbers of the paragraph style", tp("参考文献") + tp("") + styled("张三.题名[J].刊,2020.") + tp("致谢"), word_line},
        {"a title in Word's chapter list",
         chapter("绪论") + tp("正文") + chapter("参考文献") + numbered("张三.题名[J].刊,2020.") + numbered("李四.书名[M].北京:社,2019.") +
             chapter("致谢"),
         word_line},
        {"a title numbered on its own", numbered("参考文献", "7") + styled("张三.题名[J].刊,2020.") + tp("致谢"), word_line},
        {"numbering switched off", tp("参考文献") + numbered("张三.题名[J].刊,2020.", "0") + tp("致谢"), none},
        {"numbered paragraphs elsewhere only", numbered("第一点") + tp("参考文献") + tp("张三.题名[J].刊,2020.") + tp("致谢") + numbered("后记"),
         none},
        {"no title", numbered("张三.题名[J].刊,2020."), none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = make(c.body, {{"word/styles.xml", styles}});
        const std::string out = dir + "/numbered_copy.docx";
        std::ostringstream printed;
        EXPECT_EQ(ref_reformat::main({"ref-reformat", src, "-o", out}, printed), 0);
        EXPECT_EQ(printed.str(), c.printed);
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(RefWriteBack, CommandLineNeverWritesOverTheSource) {
    const std::string src = make(tp("参考文献") + tp("[1] 张三.题名[J].期刊,2020."));
    const std::string before = slurp(src);
    const std::string link = dir + "/link.docx", hard = dir + "/hard.docx";
    fs::create_symlink(src, link);
    fs::create_hard_link(src, hard);
    const std::string dotted = (fs::path(src).parent_path() / "." / fs::path(src).filename()).string();
    for (const std::string& target : {src, dotted, link, hard}) {
        SCOPED_TRACE(target);
        std::ostringstream out;
        EXPECT_THROW(ref_reformat::main({"ref-reformat", src, "-o", target}, out), WriteError);
        EXPECT_EQ(out.str(), "") << "refused before any work";
        EXPECT_EQ(slurp(src), before);
    }
    // Also when the copy is written through the link's name as the source.
    std::ostringstream out;
    EXPECT_THROW(ref_reformat::main({"ref-reformat", link, "-o", src}, out), WriteError);
    EXPECT_EQ(slurp(src), before);
}

TEST_F(RefWriteBack, AFailedWriteLeavesNoFileBehind) {
    const std::string src = make(tp("参考文献") + tp("[1] 张三.题名[J].期刊,2020."));
    const std::string out = dir + "/no_such_folder/copy.docx";
    std::ostringstream printed;
    EXPECT_THROW(ref_reformat::main({"ref-reformat", src, "-o", out}, printed), WriteError);
    // The report came first; no confirmation follows a failure.
    EXPECT_NE(printed.str().find("# 参考文献重排报告"), std::string::npos);
    EXPECT_EQ(printed.str().find("已写出"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
    // An existing destination is replaced whole.
    const std::string old = dir + "/old.docx";
    std::ofstream(old) << "old";
    run_main({src, "-o", old});
    Doc b = open_doc(old);
    EXPECT_EQ(b.texts[1], "[1] 张三. 题名[J]. 期刊,2020.");
}

TEST_F(RefWriteBack, TwoThreadsAtOnceGiveWhatOneGives) {
    const std::string src = make(tp("参考文献") + tp("[1] 张三.题名[J].期刊,2020.") + tp("[2] 无年份.题[J].刊") +
                                 tp("[3] 王五. 标题. 出版社, 2001."));
    const std::string alone = run_main({src, "-o", dir + "/alone.docx"});
    ASSERT_NE(open_doc(dir + "/alone.docx").texts, open_doc(src).texts);
    std::vector<std::string> printed(4);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] { printed[k] = run_main({src, "-o", dir + "/t" + std::to_string(k) + ".docx"}); });
    for (auto& t : threads) t.join();
    const auto texts = open_doc(dir + "/alone.docx").texts;
    for (int k = 0; k < 4; ++k) {
        const std::string out = dir + "/t" + std::to_string(k) + ".docx";
        EXPECT_EQ(printed[k], text::replace_all(alone, dir + "/alone.docx", out));
        EXPECT_EQ(open_doc(out).texts, texts);
    }
}

// ---- Lists inside content controls, as LibreOffice shows them ------------------------------

TEST(LibreOfficeRefContentControl, EveryEntryAndEveryCommentOfAListInAContentControlShows) {
    // Citation managers wrap the bibliography in a block content control; LibreOffice reads the
    // control's first paragraph in a way of its own. Each list below has entries to rewrite.
    const corpus::TempDir dir("lo_ref_sdt");
    auto sdt = [](const std::string& pr, const std::string& inner) {
        return "<w:sdt><w:sdtPr>" + pr + "</w:sdtPr><w:sdtContent>" + inner + "</w:sdtContent></w:sdt>";
    };
    const std::string tagged = "<w:alias w:val=\"Bibliography\"/><w:tag w:val=\"CITATION_BIBLIOGRAPHY\"/><w:id w:val=\"7\"/>";
    const std::string entries = tp("[1] 张三.题名一[J].期刊,2020.") + tp("[2] 李四.题名二[M].北京:出版社,2019.") +
                                tp("[3]王五.题名三[J].期刊,2021.") + tp("[4]赵六.题名四[J].期刊,2022.");
    struct Case {
        std::string name, body;
        std::size_t entries;
    };
    const std::vector<Case> cases = {
        {"tagged", tp("绪论") + tp("参考文献") + sdt(tagged, entries) + tp("致谢"), 4},
        {"bare", tp("绪论") + tp("参考文献") + sdt("<w:id w:val=\"8\"/>", entries) + tp("致谢"), 4},
        {"title_inside", tp("绪论") + sdt(tagged, tp("参考文献") + entries), 4},
        {"one_per_entry", tp("参考文献") + sdt(tagged, tp("[1] 张三.题名一[J].期刊,2020.")) +
                              sdt(tagged, tp("[2] 李四.题名二[M].北京:出版社,2019.")) + tp("致谢"), 2},
        {"nothing_after", tp("参考文献") + sdt(tagged, tp("[1] 张三.题名一[J].期刊,2020.")), 1},
    };
    std::vector<std::string> copies;
    std::vector<std::vector<std::string>> want;  // the lines each copy should show
    for (const Case& c : cases) {
        const std::string src = fixture::make_docx(dir / (c.name + ".docx"), fixture::minimal_package(c.body));
        const std::string dst = dir / (c.name + "_copy.docx");
        std::ostringstream printed;
        ref_reformat::main({"ref-reformat", src, "-o", dst}, printed);
        Doc b = open_doc(dst);
        std::vector<std::string> lines;
        for (const std::string& t : b.texts)
            if (!t.empty()) lines.push_back(t);
        ASSERT_EQ(comments_of(*b.z).size(), c.entries) << c.name << "\n" << printed.str();
        copies.push_back(dst);
        want.push_back(lines);
    }
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const auto txt = lo::convert(copies, "txt:Text (encoded):UTF8", dir / "txt", lo::time_limit(copies.size()), 0);
    ASSERT_EQ(lo::failures(txt), "");
    const auto odt = lo::convert(copies, "odt", dir / "odt", lo::time_limit(copies.size()), 0);
    ASSERT_EQ(lo::failures(odt), "");
    for (std::size_t k = 0; k < copies.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        // Every paragraph shows its words, the first entry of the control included.
        std::vector<std::string> shown;
        for (std::string l : text::splitlines(slurp(txt[k].output))) {
            if (text::starts_with(l, "\xEF\xBB\xBF")) l = l.substr(3);
            if (!text::strip(l).empty()) shown.push_back(l);
        }
        EXPECT_EQ(shown, want[k]);
        // And every comment keeps its words.
        zipio::Archive z(odt[k].output);
        const std::string content = z.read("content.xml").value_or("");
        std::size_t notes = 0;
        for (std::size_t at = 0; (at = content.find(std::string(PARTS_HINT_MIDDLE), at)) != std::string::npos; ++at) ++notes;
        EXPECT_EQ(notes, cases[k].entries);
    }
}
}  // namespace test_ref_writeback
