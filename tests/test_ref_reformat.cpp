// The reference reformatter's pure half: reading the list from paragraph records, parsing one
// entry, the text cleaners, rendering in the GB/T 7714 pattern and the reference report.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_ref_reformat {

using namespace qorv;
using namespace qorv::ref_reformat;
using docxutils::ParagraphRecord;

namespace {

ParagraphRecord para(std::string text, std::optional<std::string> style = std::nullopt, bool in_table = false) {
    ParagraphRecord p;
    p.text = std::move(text);
    p.style = std::move(style);
    p.in_table = in_table;
    return p;
}

std::vector<ParagraphRecord> paras(const std::vector<std::string>& texts) {
    std::vector<ParagraphRecord> out;
    for (const auto& t : texts) out.push_back(para(t));
    return out;
}

using Entries = std::vector<ReferenceEntry>;

}  // namespace

// ---- Extraction ----------------------------------------------------------------------------

TEST(RefExtract, EntriesContinuationsAndSkippedParagraphs) {
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        Entries want;
    };
    const std::vector<Case> cases = {
        {"one entry", {"参考文献", "[3] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4."},
         {{3, "张三. 题名[J]. 期刊, 2020, 1(2): 3-4."}}},
        {"continuation", {"参考文献", "[4] 李四. 很长的题名", "[J]. 期刊, 2019."}, {{4, "李四. 很长的题名 [J]. 期刊, 2019."}}},
        {"empty mark then continuation", {"参考文献", "[7]", "续行"}, {{7, " 续行"}}},
        {"empty paragraphs are skipped", {"参考文献", "[1] a", "", "  ", "[2] b"}, {{1, "a"}, {2, "b"}}},
        {"note before the first entry is dropped", {"参考文献", "（按引用顺序排列）", "[1] a"}, {{1, "a"}}},
        {"entry sharing the title's paragraph is lost", {"参考文献 [1] 张三. 题名[J]. 期刊, 2020.", "[2] b"}, {{2, "b"}}},
        {"paragraphs before the title are ignored", {"[9] 正文里的方括号", "参考文献", "[1] a"}, {{1, "a"}}},
        {"later sections end the list", {"参考文献", "[1] a", "致谢", "[2] b"}, {{1, "a"}}},
        {"appendix with a letter", {"参考文献", "[1] a", "附录A 程序清单", "[2] b"}, {{1, "a"}}},
        {"numbered conclusion", {"参考文献", "[1] a", "五、结论", "[2] b"}, {{1, "a"}}},
        {"English section word", {"参考文献", "[1] a", "Acknowledgements", "[2] b"}, {{1, "a"}}},
        {"a long paragraph opening an appendix ends it too",
         {"参考文献", "[1] a", "附录中给出了本文全部实验的原始数据与处理程序的完整清单和说明"}, {{1, "a"}}},
        {"a second Chinese title ends it", {"参考文献", "[1] a", "参考文献", "[2] b"}, {{1, "a"}}},
        {"English title ends the list", {"参考文献", "[1] a", "References", "[2] b"}, {{1, "a"}}},
        // A mark typed with a Chinese input method's brackets opens an entry as «[n]» does.
        {"full-width brackets open an entry, bare numbers stand on their own", {"参考文献", "[1] a", "［2］ b", "3. c"},
         {{1, "a"}, {2, "b"}}},
        {"full-width list", {"参考文献", "［1］ 张三. 题名[J]. 期刊, 2020.", "［ 2 ］李四. 书名[M]. 北京: 社, 2019."},
         {{1, "张三. 题名[J]. 期刊, 2020."}, {2, "李四. 书名[M]. 北京: 社, 2019."}}},
        {"bare numbers before the first entry are dropped", {"参考文献", "1. x", "[1] a"}, {{1, "a"}}},
        {"full-width digits", {"参考文献", "[１２] a"}, {{12, "a"}}},
        {"leading zeros", {"参考文献", "[007] a"}, {{7, "a"}}},
        {"white space before the mark", {"参考文献", "\u3000 [5]\ta  "}, {{5, "a"}}},
        {"line break inside the entry", {"参考文献", "[1] a\nb"}, {{1, "a\nb"}}},
        {"gaps and repeats stay", {"参考文献", "[3] a", "[3] b", "[1] c"}, {{3, "a"}, {3, "b"}, {1, "c"}}},
        {"a mark too long for a number is text", {"参考文献", "[1] a", "[99999999999999999999] b"},
         {{1, "a [99999999999999999999] b"}}},
        {"no title", {"[1] a", "[2] b"}, {}},
        // The title rule is the shared one: a contents line naming the list is not its title.
        {"contents line is not the title", {"参考文献 45", "致谢 47", "正文", "参考文献", "[1] a"}, {{1, "a"}}},
        {"contents line with leaders", {"参考文献……………45", "[1] 目录里的假条目", "参考文献", "[2] b"}, {{2, "b"}}},
        // A title with nothing under it does not swallow the search: a bilingual pair, or the
        // heading of a writing rule followed by its next section.
        {"bilingual title pair", {"参考文献", "References", "[1] a"}, {{1, "a"}}},
        // The list ends where the correction ends it, and a note after an entry that its full
        // stop already closed is no part of it.
        {"a closed entry takes no note", {"参考文献", "[6] 张三. 题名[J]. 期刊, 2020.", "注意有的引文可能没有自动标出时间。", "[7] b"},
         {{6, "张三. 题名[J]. 期刊, 2020."}, {7, "b"}}},
        {"closed by a full-width stop", {"参考文献", "[1] 主要责任者．书名［M］．出版年．", "｛注意：参考文献与注释的区别｝"},
         {{1, "主要责任者．书名［M］．出版年．"}}},
        {"closed by an ideographic stop", {"参考文献", "[1] 张三。题名。", "备注：正式论文删除此行"}, {{1, "张三。题名。"}}},
        {"a plain author's note", {"参考文献", "[1] a", "作者简介", "张三，男，1990年生"}, {{1, "a"}}},
        {"a declaration", {"参考文献", "[1] a", "原创性声明", "本人郑重声明"}, {{1, "a"}}},
        {"publications", {"参考文献", "[1] a", "攻读学士学位期间发表的论文", "[1] 我的论文"}, {{1, "a"}}},
        {"an afterword", {"参考文献", "[1] a", "后记", "三年时光"}, {{1, "a"}}},
        {"empty list, real list later", {"参考文献", "致谢", "正文", "参考文献", "[1] a"}, {{1, "a"}}},
        {"one list only", {"参考文献", "[1] a", "致谢", "参考文献", "[1] b"}, {{1, "a"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(extract_refs(paras(c.texts)), c.want);
    }
}

TEST(RefExtract, AnEntryIsNeverMergedIntoTheOneBefore) {
    // After an entry without its final full stop, what opens an item of its own stays out of
    // it: numbers typed by an input method or as a list, a note, a paragraph after an empty one.
    const std::string open_entry = "[2] 李四.题名二[M].北京:出版社,2019";
    const Entries alone = {{2, "李四.题名二[M].北京:出版社,2019"}};
    // An input method's brackets open an entry of their own.
    for (const std::string t : {"［3］王五.题名三[J].期刊,2020.", "［ 3 ］王五.题名三[J].期刊,2020.", "［３］王五.题名三[J].期刊,2020."}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(extract_refs(paras({"参考文献", open_entry, t})),
                  (Entries{alone.front(), {3, "王五.题名三[J].期刊,2020."}}));
    }
    const std::vector<std::string> own = {
        "(3) 王五.题名三[J].期刊,2020.",   "（3）王五.题名三[J].期刊,2020.",  "【3】王五.题名三[J].期刊,2020.",
        "〔3〕王五.题名三[J].期刊,2020.",   "3. 赵六.题名四[J].期刊,2020.",    "3．赵六.题名四[J].期刊,2020.",
        "3。赵六.题名四[J].期刊,2020.",    "12 . 赵六.题名四[J].期刊,2020.",
        "备注：参考文献不少于15篇，正式论文删除此行。", "注：正式论文删除此行", "注1：按引用顺序排列", "说明：以上为示例",
        "附注: 示例", "【注】示例", "（注：示例）", "Note: examples only",
    };
    for (const std::string& t : own) {
        SCOPED_TRACE(t);
        EXPECT_EQ(extract_refs(paras({"参考文献", open_entry, t})), alone);
    }
    // A paragraph after an empty one, whatever it holds.
    EXPECT_EQ(extract_refs(paras({"参考文献", open_entry, "", "备注：参考文献不少于15篇，正式论文删除此行。"})), alone);
    EXPECT_EQ(extract_refs(paras({"参考文献", open_entry, "  ", "[J]. 期刊, 2019."})), alone);
    // A paragraph that Word numbers.
    auto ps = paras({"参考文献", open_entry, "王五.题名三[J].期刊,2020."});
    std::vector<ParagraphContext> ctx(ps.size());
    ctx[2].word_numbered = true;
    EXPECT_EQ(extract_refs(ps, ctx), alone);
    ctx[2].word_numbered = false;
    EXPECT_EQ(extract_refs(ps, ctx), (Entries{{2, "李四.题名二[M].北京:出版社,2019王五.题名三[J].期刊,2020."}}));
    // What still continues an entry: the rest of its words, a year, a decimal number, a word
    // that only begins like a note. Chinese text runs on without a blank where it was broken.
    const std::vector<std::pair<std::string, std::string>> continued = {
        {"[J]. 期刊, 2019.", " [J]. 期刊, 2019."},
        {"2001.", " 2001."},
        {"3.5 GHz 处理器[J]. 刊, 2020.", " 3.5 GHz 处理器[J]. 刊, 2020."},
        {"注意力机制研究[J]. 刊, 2020.", "注意力机制研究[J]. 刊, 2020."},
        {"说明书的写法[M]. 北京: 社, 2020.", "说明书的写法[M]. 北京: 社, 2020."},
        {"（第2版）[M]. 北京: 社, 2020.", "（第2版）[M]. 北京: 社, 2020."},
    };
    for (const auto& [t, joined] : continued) {
        SCOPED_TRACE(t);
        EXPECT_EQ(extract_refs(paras({"参考文献", "[4] 李四. 基于", t})), (Entries{{4, "李四. 基于" + joined}}));
    }
    EXPECT_EQ(extract_refs(paras({"参考文献", "[4] Li S. Deep", "learning[J]. Nature, 2015."})),
              (Entries{{4, "Li S. Deep learning[J]. Nature, 2015."}}));
    // Where the line was broken at a hyphen, beside a full-width sign or between a number and
    // the word after it, the rest runs on without a blank; a sentence runs on where the entry
    // stops inside a part, or where it is a fragment.
    const std::vector<std::pair<std::vector<std::string>, std::string>> runs_on = {
        {{"[7] Wang L. China,1985-", "2000[J]. Journal, 2001."}, "Wang L. China,1985-2000[J]. Journal, 2001."},
        {{"[8] Li K. An inter-", "national study[J]. J, 2003."}, "Li K. An inter-national study[J]. J, 2003."},
        {{"[5] 局. 年鉴[M]. 北京：出版社，", "2014。"}, "局. 年鉴[M]. 北京：出版社，2014。"},
        {{"[3] 钱七. 书名[M]. 北京: 出版社, 2008", "年。"}, "钱七. 书名[M]. 北京: 出版社, 2008年。"},
        {{"[2] 局. 年鉴[M]. 北京：中国统", "计出版社。"}, "局. 年鉴[M]. 北京：中国统计出版社。"},
        {{"[2] 局. 年鉴[M]. 北京：", "中国统计出版社出版发行。"}, "局. 年鉴[M]. 北京：中国统计出版社出版发行。"},
    };
    for (const auto& [lines, raw] : runs_on) {
        SCOPED_TRACE(lines.back());
        std::vector<std::string> texts = {"参考文献"};
        texts.insert(texts.end(), lines.begin(), lines.end());
        const Entries got = extract_refs(paras(texts));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].raw, raw);
    }
    // After an entry that ends a part, a sentence of its own is a note, not its rest.
    EXPECT_EQ(extract_refs(paras({"参考文献", "[3] 王五. 书名[M]. 北京: 出版社, 2018: 12-15", "以上文献均按引用顺序排列。"})),
              (Entries{{3, "王五. 书名[M]. 北京: 出版社, 2018: 12-15"}}));
}

TEST(RefExtract, TablesArePassedOverAndHeadingStylesEndTheList) {
    // A table cell is no entry and no end, as in the correction: the list goes on after it.
    auto ps = paras({"参考文献", "[1] a", "[2] b", "[3] c"});
    ps[2].in_table = true;
    EXPECT_EQ(extract_refs(ps), (Entries{{1, "a"}, {3, "c"}}));

    ps = paras({"参考文献", "[1] a", "[2] b"});
    ps[2].style = "标题1";
    EXPECT_EQ(extract_refs(ps), (Entries{{1, "a"}}));
    ps[2].style = "标题 2";
    EXPECT_EQ(extract_refs(ps), (Entries{{1, "a"}}));
    ps[2].style = "正文";
    EXPECT_EQ(extract_refs(ps), (Entries{{1, "a"}, {2, "b"}}));

    // A list laid out in a table yields nothing.
    ps = paras({"参考文献", "[1] a"});
    ps[1].in_table = true;
    EXPECT_TRUE(extract_refs(ps).empty());

    // A heading by its style or outline level (the context) ends the list too.
    ps = paras({"参考文献", "[1] a", "补充材料", "[1] 我的论文"});
    std::vector<ParagraphContext> ctx(ps.size());
    EXPECT_EQ(extract_refs(ps, ctx), (Entries{{1, "a 补充材料"}, {1, "我的论文"}}));
    ctx[2].section_start = true;
    EXPECT_EQ(extract_refs(ps, ctx), (Entries{{1, "a"}}));

    // A heading paragraph right under the title belongs to it (a note in the title's style).
    ps = paras({"参考文献", "", "（10 ~ 20篇）", "[1] a", "作者简介", "[1] 我的论文"});
    ctx.assign(ps.size(), {});
    ctx[2].section_start = ctx[4].section_start = true;
    EXPECT_EQ(extract_refs(ps, ctx), (Entries{{1, "a"}}));
    // After a list numbered by Word (no marks), a later section's own "[n]" list is no entry.
    ps = paras({"参考文献", "Zhang S. A paper. 2019.", "攻读学位期间发表的论文", "[1] 我的论文[J]. 刊, 2020."});
    ctx.assign(ps.size(), {});
    ctx[2].section_start = true;
    EXPECT_TRUE(extract_refs(ps, ctx).empty());
}

namespace {

std::unique_ptr<xml::Element> parse_doc(const std::string& body) {
    return xml::parse("<w:document xmlns:w=\"" QORV_W_URI "\"><w:body>" + body + "</w:body></w:document>");
}

std::unique_ptr<xml::Element> parse_styles(const std::string& styles) {
    return xml::parse("<w:styles xmlns:w=\"" QORV_W_URI "\">" + styles + "</w:styles>");
}

std::string p_with(const std::string& ppr, const std::string& text) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

}  // namespace

TEST(RefExtract, SectionStartsFromStylesAndOutlineLevels) {
    auto styles = parse_styles(
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Outlined\"><w:name w:val=\"章名\"/>"
        "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Child\"><w:name w:val=\"章名子\"/><w:basedOn w:val=\"Outlined\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Loop1\"><w:basedOn w:val=\"Loop2\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Loop2\"><w:basedOn w:val=\"Loop1\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"BodyLvl\"><w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr></w:style>"
        "<w:style w:type=\"character\" w:styleId=\"HChar\"><w:name w:val=\"heading 1 Char\"/></w:style>");
    auto doc = parse_doc(p_with("<w:pStyle w:val=\"1\"/>", "声明") +                    // 0 named heading
                         p_with("<w:pStyle w:val=\"Outlined\"/>", "a") +               // 1 style's level
                         p_with("<w:pStyle w:val=\"Child\"/>", "b") +                  // 2 inherited level
                         p_with("<w:outlineLvl w:val=\"2\"/>", "c") +                 // 3 own level
                         p_with("<w:pStyle w:val=\"Outlined\"/><w:outlineLvl w:val=\"9\"/>", "d") +  // 4 own 9
                         p_with("<w:pStyle w:val=\"Loop1\"/>", "e") +                  // 5
                         p_with("<w:pStyle w:val=\"BodyLvl\"/>", "f") +                // 6
                         p_with("<w:pStyle w:val=\"HChar\"/>", "g") +                  // 7 not a paragraph style
                         p_with("<w:pStyle w:val=\"Heading2\"/>", "h") +               // 8 built-in id
                         p_with("", "i"));                                              // 9
    const auto ctx = paragraph_context(*doc, styles.get());
    ASSERT_EQ(ctx.size(), 10u);
    const std::vector<bool> want = {true, true, true, true, false, false, false, false, true, false};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(ctx[i].section_start, want[i]) << i;
    // Without a styles part only own levels and built-in ids count.
    const auto bare = paragraph_context(*doc, nullptr);
    EXPECT_FALSE(bare[0].section_start);
    EXPECT_TRUE(bare[3].section_start);
    EXPECT_TRUE(bare[8].section_start);
}

TEST(RefExtract, TextBoxParagraphsAreReadOnceThroughTheirParagraph) {
    auto doc = parse_doc(
        "<w:p><w:r><w:t>参考文献</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>[1] 张三. 题名[J]. </w:t></w:r><w:r><w:drawing><w:txbxContent>"
        "<w:p><w:r><w:t>框内</w:t></w:r></w:p></w:txbxContent></w:drawing></w:r></w:p>"
        "<w:p><w:r><w:t>[2] b</w:t></w:r></w:p>");
    const auto records = docxutils::paragraphs(*doc);
    const auto ctx = paragraph_context(*doc, nullptr);
    ASSERT_EQ(records.size(), 4u);
    ASSERT_EQ(ctx.size(), 4u);
    EXPECT_TRUE(ctx[1].holds_nested);
    EXPECT_TRUE(ctx[2].nested);
    const auto located = detail::locate_refs(records, ctx);
    ASSERT_EQ(located.size(), 2u);
    EXPECT_EQ(located[0].entry.raw, "张三. 题名[J]. 框内");
    EXPECT_TRUE(located[0].holds_nested);
    EXPECT_EQ(located[1].para, 3u);
    EXPECT_FALSE(located[1].holds_nested);
}

// ---- Parsing -------------------------------------------------------------------------------

TEST(RefParse, FieldsAndConfidence) {
    struct Case {
        const char* raw;
        ReferenceFields want;
        double conf;
    };
    const std::vector<Case> cases = {
        {"张三. 题名[J]. 期刊, 2020, 1(2): 3-4.", {"张三", "题名", "J", ". 期刊, 2020, 1(2): 3-4.", "2020", ""}, 1.0},
        {"李四，王五. 会议论文题目[C]//会议论文集. 北京: 出版社, 2018: 10-20.",
         {"李四，王五", "会议论文题目", "C", "会议论文集. 北京: 出版社, 2018: 10-20.", "2018", "//"}, 1.0},
        {"中华人民共和国国家标准[S]. 北京: 中国标准出版社, 2015.",
         {"", "中华人民共和国国家标准", "S", ". 北京: 中国标准出版社, 2015.", "2015", ""}, 0.9},
        {"zhang san. title[J]. journal, 2020.", {"", "zhang san. title", "J", ". journal, 2020.", "2020", ""}, 0.9},
        {"张三. 题名[j]. 期刊, 2020.", {"张三", "题名[j]. 期刊, 2020", "", "", "2020", ""}, 0.8},
        {"[J]. 期刊, 2020.", {"", "", "J", ". 期刊, 2020.", "2020", ""}, 0.8},
        {"钱七. 网页标题[EB/OL]. (2020-01-01)[2021-02-02].",
         {"钱七", "网页标题", "EB/OL", ". (2020-01-01)[2021-02-02].", "2020", ""}, 1.0},
        {"甲. 乙[DB/OL]. 2020.", {"甲", "乙[DB/OL]. 2020", "", "", "2020", ""}, 0.8},
        {"全角. 题名[J]. 期刊, ２０２０.", {"全角", "题名", "J", ". 期刊, ２０２０.", "", ""}, 1.0},
        {"张三。题名[J]。期刊，2020。", {"张三", "题名", "J", "。期刊，2020。", "2020", ""}, 1.0},
        {"王五. 标题. 出版社, 2001.", {"王五", "标题. 出版社, 2001", "", "", "2001", ""}, 0.8},
        {"无类型 条目", {"", "无类型 条目", "", "", "", ""}, 0.5},
        {"", {}, 0.5},
        {"吴十. 题名[C] // 文集. 出版地: 出版者, 2016.", {"吴十", "题名", "C", "文集. 出版地: 出版者, 2016.", "2016", "//"}, 1.0},
        {"吴十. 题名[C]. //文集. 2016", {"吴十", "题名", "C", ". //文集. 2016", "2016", ""}, 1.0},
        {"吴十. 题名[C]  //文集. 2016", {"吴十", "题名", "C", "文集. 2016", "2016", "//"}, 1.0},
        {"  张三 \n .  题名 [J] . 期刊 , 2020 .", {"张三", "题名", "J", ". 期刊 , 2020 .", "2020", ""}, 1.0},
        {"a.b[J]", {"", "a.b", "J", "", "", ""}, 0.75},
        {"张三. [J]. 期刊, 2020", {"", "张三.", "J", ". 期刊, 2020", "2020", ""}, 0.9},
        // A full stop followed by a comma or semicolon stays inside the author list.
        {"Cheng B., Xiao B., Wang J., et al. Higherhrnet: Scale-aware learning[A]. Proceedings of CVPR[C], 2020: 5386-5395",
         {"Cheng B., Xiao B., Wang J., et al", "Higherhrnet: Scale-aware learning[A]. Proceedings of CVPR", "C",
          ", 2020: 5386-5395", "2020", ""},
         1.0},
        {"Li A.; Wu B. Title[J]. Journal, 2019.", {"Li A.; Wu B", "Title", "J", ". Journal, 2019.", "2019", ""}, 1.0},
        // A stray full stop after a comma is no split point: the author list stays whole.
        {"Smith J,. Brown K. Title of paper[J]. Journal, 2020, 3(1): 1-9.",
         {"Smith J, Brown K", "Title of paper", "J", ". Journal, 2020, 3(1): 1-9.", "2020", ""}, 1.0},
        // Nor does a comma left at the end of the author list.
        {"Gill,. . Mastering English Literature [M]. 1985.", {"Gill", "Mastering English Literature", "M", ". 1985.", "1985", ""}, 1.0},
        {",. Title[J]. 2020.", {"", ", Title", "J", ". 2020.", "2020", ""}, 0.9},
        // Numbers and addresses keep their full stops.
        {"Python 3.11 documentation[EB/OL]. 2023.", {"", "Python 3.11 documentation", "EB/OL", ". 2023.", "2023", ""}, 0.9},
        {"www.Example.com. Home[EB/OL]. 2020.", {"www.Example.com", "Home", "EB/OL", ". 2020.", "2020", ""}, 1.0},
        // Initials written without blanks belong to the name they stand before.
        {"S.B.Kotsiantis. Supervised machine learning: a review of classification techniques.[J]. Informatica, 2007, 31(3):3-24.",
         {"S.B.Kotsiantis", "Supervised machine learning: a review of classification techniques", "J",
          ". Informatica, 2007, 31(3):3-24.", "2007", ""},
         1.0},
        {"Li M, J.R.Smith. Title[J]. X, 2020.", {"Li M, J.R.Smith", "Title", "J", ". X, 2020.", "2020", ""}, 1.0},
        // Initials written with a blank stay together too: the author list ends after the last.
        {"Tolkien J.R. R. The hobbit[M]. London: Allen, 1937.",
         {"Tolkien J.R. R", "The hobbit", "M", ". London: Allen, 1937.", "1937", ""}, 1.0},
        {"U.S. Department of Energy. Annual energy outlook[R]. Washington, 2019.",
         {"U.S", "Department of Energy. Annual energy outlook", "R", ". Washington, 2019.", "2019", ""}, 1.0},
        // A type mark in full-width brackets, as a Chinese input method types it.
        {"张三. 题名［J］. 期刊, 2020.", {"张三", "题名", "J", ". 期刊, 2020.", "2020", ""}, 1.0},
        {"钱七. 网页［EB/OL］//文集. 2020.", {"钱七", "网页", "EB/OL", "文集. 2020.", "2020", "//"}, 1.0},
        // A DOI or URL with CJK characters is one token: its full stops are no split point.
        {"DOI:10.1234/中文.Def 题名[J]. 刊, 2020.", {"", "DOI:10.1234/中文.Def 题名", "J", ". 刊, 2020.", "2020", ""}, 0.9},
        {"http://例子.中国/页面.html 说明[EB/OL]. 2020.",
         {"", "http://例子.中国/页面.html 说明", "EB/OL", ". 2020.", "2020", ""}, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        ParsedReference got = parse_ref(c.raw);
        EXPECT_EQ(got.fields.author, c.want.author);
        EXPECT_EQ(got.fields.title, c.want.title);
        EXPECT_EQ(got.fields.type, c.want.type);
        EXPECT_EQ(got.fields.source, c.want.source);
        EXPECT_EQ(got.fields.year, c.want.year);
        EXPECT_EQ(got.fields.joiner, c.want.joiner);
        EXPECT_DOUBLE_EQ(got.confidence, c.conf);
    }
    // Text that is not UTF-8 parses to nothing rather than failing.
    ParsedReference bad = parse_ref("\xff\xfe[J] 2020");
    EXPECT_EQ(bad.fields, ReferenceFields{});
    EXPECT_DOUBLE_EQ(bad.confidence, 0.5);
}

TEST(RefParse, Cleaners) {
    struct Case {
        const char* in;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {"北京: 出版社,. 2017", "北京: 出版社, 2017"},
             // An ideographic space is the author's: kept as one, never an ASCII blank.
             {"  a\n\n b\u3000\u00a0c  ", "a b\u3000c"},
             {"a \u3000\u3000b", "a\u3000b"},
             {"甲，。乙；..丙:.丁、 。戊", "甲，乙；丙:丁、戊"},
             {"Deza E;. .cn", "Deza E;cn"},
             {"期刊. 2020.", "期刊. 2020."},
             {"", ""},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(detail::clean(c.in), c.want);
    }
    for (const Case& c : std::vector<Case>{
             {"孙八 , 周九", "孙八, 周九"},
             {"张三,李四", "张三,李四"},
             {"A ;  B ；C，  D", "A; B；C， D"},
             {"甲 、 乙 : 丙", "甲 、 乙 : 丙"},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(detail::clean_author(c.in), c.want);
    }
}

TEST(RefParse, FallbackNormalisationKeepsTokensWhole) {
    struct Case {
        const char* in;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {"Smith J.A study", "Smith J. A study"},
             {"出版社.2017", "出版社. 2017"},
             {"题名。Abc", "题名。 Abc"},
             {"无类型 条目 10.1007/abc 2019", "无类型 条目 10.1007/abc 2019"},
             {"DOI:10.1109/TITS.2005.848362", "DOI:10.1109/TITS.2005.848362"},
             {"见 www.stats.gov.cn.2020", "见 www.stats.gov.cn.2020"},
             {"见 http://www.bamboosilk.org/Wssf/2003/Chen.Htm 2003", "见 http://www.bamboosilk.org/Wssf/2003/Chen.Htm 2003"},
             {"Python 3.11 手册", "Python 3.11 手册"},
             {"版本 v2.0.1 发布", "版本 v2.0.1 发布"},
             {"arXiv:1811.12004, 2018", "arXiv:1811.12004, 2018"},
             {"Node.js 实战.Beijing", "Node.js 实战. Beijing"},
             {"邮箱 Li.Wei@Example.com 联系", "邮箱 Li.Wei@Example.com 联系"},
             {"Fig.1 与 Vol.5", "Fig. 1 与 Vol. 5"},
             {"北京: 出版社,.2017", "北京: 出版社,2017"},
             // A URL or DOI runs to the next blank, CJK characters and all, or to a comma or full
             // stop that a blank or the end follows.
             {"数据安全法.http://www.npc.gov.cn/npc/c30834/数据安全法.shtml",
              "数据安全法. http://www.npc.gov.cn/npc/c30834/数据安全法.shtml"},
             {"例子. http://例子.中国/页面.html", "例子. http://例子.中国/页面.html"},
             {"见http://例子.中国/页面.html.Next 说明", "见http://例子.中国/页面.html.Next 说明"},
             {"见 http://a.cn/页面.html. Next.Step", "见 http://a.cn/页面.html. Next. Step"},
             {"DOI:10.1234/中文.Def", "DOI:10.1234/中文.Def"},
             {"号10.1000/数据.集, 2020.Ok", "号10.1000/数据.集, 2020. Ok"},
             // No blank inside initials written together before a name.
             {"S.B.Kotsiantis.Supervised learning", "S.B.Kotsiantis. Supervised learning"},
             {"Li M, J.R.Smith.Title", "Li M, J.R.Smith. Title"},
             {"U.S.Patent 5123 2019", "U.S.Patent 5123 2019"},
             {"Tolkien J.R. R.The hobbit", "Tolkien J.R. R. The hobbit"},
             {"见 U.S. Army 报告", "见 U.S. Army 报告"},
         }) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(detail::fallback_normalize(c.in), c.want);
    }
}

// ---- Rendering -----------------------------------------------------------------------------

namespace {

struct RenderCase {
    const char* paragraph;  // the entry paragraph as the thesis has it
    const char* want;       // its new text
    double conf;
    std::string_view warn;  // empty: no hint
};

// The hint of an entry set in the pattern whose publication part keeps the full-width signs
// `signs` («「，」「：」»); `changed`: its text changed.
std::string_view full_width_hint(const std::string& signs, bool changed = true) {
    static std::deque<std::string> kept;  // the hints outlive the tables that point at them
    kept.push_back(detail::full_width_hint(signs, changed));
    return kept.back();
}

// The hint of an entry set in the pattern whose publication part `source` stays as typed and
// is spaced otherwise than the standard's `standard`; `changed`: its text changed.
std::string_view parts_hint(const std::string& source, const std::string& standard, bool changed = true) {
    static std::deque<std::string> kept;
    kept.push_back(detail::parts_hint(source, standard, changed));
    return kept.back();
}

void expect_renders(const std::vector<RenderCase>& cases) {
    std::vector<ParagraphRecord> ps = {para("参考文献")};
    for (const RenderCase& c : cases) ps.push_back(para(c.paragraph));
    const std::vector<ReferenceEntry> refs = extract_refs(ps);
    ASSERT_EQ(refs.size(), cases.size());
    const std::vector<ReformatResult> got = reformat(refs);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].paragraph);
        EXPECT_EQ(got[i].num, refs[i].num);
        EXPECT_EQ(got[i].old, refs[i].raw);
        EXPECT_EQ(got[i].new_text, cases[i].want);
        EXPECT_DOUBLE_EQ(got[i].conf, cases[i].conf);
        if (cases[i].warn.empty())
            EXPECT_FALSE(got[i].warn.has_value());
        else
            EXPECT_EQ(got[i].warn.value_or(""), cases[i].warn);
        // Nothing but punctuation and blanks may change.
        EXPECT_EQ(detail::content_chars(detail::body_of(got[i].new_text)), detail::content_chars(refs[i].raw));
    }
}

}  // namespace

TEST(RefRenderTable, Journal) {
    expect_renders({
        {"[3] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4.", "[3] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4.", 1.0, ""},
        // A publication part spaced otherwise than the standard stays as typed, and the hint says
        // how the standard spaces it.
        {"[11]Author A.Title here[J].Journal,2020,5(1):1-2.", "[11] Author A. Title here[J]. Journal,2020,5(1):1-2.", 1.0,
         parts_hint("Journal,2020,5(1):1-2", "Journal, 2020, 5(1): 1-2")},
        // Full-width signs between the parts of the source are the author's to set: hinted.
        {"[7] 张三。题名[J]。期刊，2020。", "[7] 张三. 题名[J]. 期刊，2020.", 1.0, full_width_hint("「，」")},
        {"[11]  张三 .  题名 [J] . 期刊 , 2020 .", "[11] 张三. 题名[J]. 期刊 , 2020.", 1.0, parts_hint("期刊 , 2020", "期刊, 2020")},
        {"[2] 施永裕,林子铭.不同国家和地区的社会信息化程度[J]. 管理学报,2009,08:1019-1028.",
         "[2] 施永裕,林子铭. 不同国家和地区的社会信息化程度[J]. 管理学报,2009,08:1019-1028.", 1.0,
         parts_hint("管理学报,2009,08:1019-1028", "管理学报, 2009, 08: 1019-1028")},
        {"[5] 何龄修．读顾城《南明史》[J]．中国史研究，1998，(3)：167-173．",
         "[5] 何龄修．读顾城《南明史》[J]．中国史研究，1998，(3)：167-173．", 0.9, UNCERTAIN_HINT},
        {"[6] 某. 题名[J]．刊名，2001．", "[6] 某. 题名[J]. 刊名，2001.", 1.0, full_width_hint("「，」")},
    });
}

TEST(RefRenderTable, MonographAndStandard) {
    expect_renders({
        {"[9] 孙八 , 周九. 书名[M]. 北京: 出版社,. 2017.", "[9] 孙八, 周九. 书名[M]. 北京: 出版社, 2017.", 1.0, ""},
        {"[1] Gill, R. Mastering English Literature [M]. 2th ed. London: Macmillan, 1985: 42-45.",
         "[1] Gill, R. Mastering English Literature[M]. 2th ed. London: Macmillan, 1985: 42-45.", 1.0, ""},
        {"[6] 中华人民共和国国家标准[S]. 北京: 中国标准出版社, 2015.", "[6] 中华人民共和国国家标准[S]. 北京: 中国标准出版社, 2015.",
         0.9, UNCERTAIN_HINT},
        {"[7] GB/T16159-1996, 汉语拼音证词法基本规则[S]. 北京: 中国标准出版社, 1996.",
         "[7] GB/T16159-1996, 汉语拼音证词法基本规则[S]. 北京: 中国标准出版社, 1996.", 0.9, UNCERTAIN_HINT},
        {"[8] 全国委员会. 参考文献著录规则: GB/T 7714—2015[S]. 北京: 中国标准出版社, 2015: 3.",
         "[8] 全国委员会. 参考文献著录规则: GB/T 7714—2015[S]. 北京: 中国标准出版社, 2015: 3.", 1.0, ""},
    });
}

TEST(RefRenderTable, ContributionsInCollections) {
    expect_renders({
        {"[5] 李四，王五. 会议论文题目[C]//会议论文集. 北京: 出版社, 2018: 10-20.",
         "[5] 李四，王五. 会议论文题目[C]//会议论文集. 北京: 出版社, 2018: 10-20.", 1.0, ""},
        // No blank after «//», as the standard writes it, however the author spaced it.
        {"[12] 吴十. 题名[C] // 文集. 出版地: 出版者, 2016.", "[12] 吴十. 题名[C]//文集. 出版地: 出版者, 2016.", 1.0, ""},
        {"[13] 吴十. 题名[C]// 中国会议. 出版地: 出版者, 2016.", "[13] 吴十. 题名[C]//中国会议. 出版地: 出版者, 2016.", 1.0, ""},
        {"[14] 吴十. 题名[C]//　中国会议. 出版地: 出版者, 2016.", "[14] 吴十. 题名[C]//中国会议. 出版地: 出版者, 2016.", 1.0,
         ""},
        {"[4] 张三.题名[C]//文集.2019", "[4] 张三. 题名[C]//文集.2019.", 1.0, ""},
        {"[8] 吴十. 题名[C]//.", "[8] 吴十. 题名[C]//.", 1.0, MISSING_YEAR_HINT},
        {"[2] Dijkstra E W. A note on two problems[M]//Edsger Wybe Dijkstra: his life. 2022: 287-290.",
         "[2] Dijkstra E W. A note on two problems[M]//Edsger Wybe Dijkstra: his life. 2022: 287-290.", 1.0, ""},
        // What stood between the mark and the source is punctuation the pattern replaces.
        {"[1] Cheng B., Xiao B., et al. Higherhrnet[A]. Proceedings of CVPR[C], 2020: 5386-5395",
         "[1] Cheng B., Xiao B., et al. Higherhrnet[A]. Proceedings of CVPR[C]. 2020: 5386-5395.", 1.0, ""},
    });
}

TEST(RefRenderTable, ThesisReportPatentNewspaper) {
    expect_renders({
        {"[8] 李磊. 基于动态得分网络的时序行为提名与检测方法[D]: 华南理工大学, 2019",
         "[8] 李磊. 基于动态得分网络的时序行为提名与检测方法[D]. 华南理工大学, 2019.", 1.0, ""},
        {"[4] 张志祥. 间断动力系统的随机扰动[D]. 北京: 北京大学, 1998.", "[4] 张志祥. 间断动力系统的随机扰动[D]. 北京: 北京大学, 1998.",
         1.0, ""},
        {"[1] 张程远.信息化对企业竞争力的影响及其评价研究[D].中国海洋大学,2011.",
         "[1] 张程远. 信息化对企业竞争力的影响及其评价研究[D]. 中国海洋大学,2011.", 1.0,
         parts_hint("中国海洋大学,2011", "中国海洋大学, 2011")},
        {"[5] World Health Organization. Factors regulating the immune response[R]. Geneva: WHO, 1970.",
         "[5] World Health Organization. Factors regulating the immune response[R]. Geneva: WHO, 1970.", 1.0, ""},
        {"[6] 河北公司. 一种荒漠化地区生态植被综合培育种植方法:中国, 01129210.5[P]. 2001-10-24.",
         "[6] 河北公司. 一种荒漠化地区生态植被综合培育种植方法:中国, 01129210.5[P]. 2001-10-24.", 1.0, ""},
        {"[8] 毛侠. 情感工学破解“舒服之谜”[N]. 光明日报, 2004-04-17(B1).",
         "[8] 毛侠. 情感工学破解“舒服之谜”[N]. 光明日报, 2004-04-17(B1).", 1.0, ""},
    });
}

TEST(RefRenderTable, ElectronicResources) {
    expect_renders({
        {"[10] 钱七. 网页标题[EB/OL]. (2020-01-01)[2021-02-02].", "[10] 钱七. 网页标题[EB/OL]. (2020-01-01)[2021-02-02].", 1.0,
         ""},
        {"[1] Microsoft Corporation. Word 中的线性格式公式[EB/OL]. [2021-02-20]. https://support.microsoft.com/zh-cn/office/x",
         "[1] Microsoft Corporation. Word 中的线性格式公式[EB/OL]. [2021-02-20]. https://support.microsoft.com/zh-cn/office/x.",
         1.0, ""},
        {"[2] KIM S, LEWIS M E. Optimal vehicle routing[J/OL]. IEEE Trans, 2005, 6(2): 178-188. DOI:10.1109/TITS.2005.848362.",
         "[2] KIM S, LEWIS M E. Optimal vehicle routing[J/OL]. IEEE Trans, 2005, 6(2): 178-188. DOI:10.1109/TITS.2005.848362.",
         1.0, ""},
        {"[3] Microsoft Corporation. UnicodeMath Version 3.1[M/OL]. (2016-11-06)[2021-02-20]. http://www.unicode.org/a.pdf",
         "[3] Microsoft Corporation. UnicodeMath Version 3.1[M/OL]. (2016-11-06)[2021-02-20]. http://www.unicode.org/a.pdf.",
         1.0, ""},
    });
}

TEST(RefRenderTable, MissingYear) {
    expect_renders({
        {"[13] 郑. 题名[J]. 期刊名", "[13] 郑. 题名[J]. 期刊名.", 1.0, MISSING_YEAR_HINT},
        {"[14] 张三 李四. 题名[M]. 北京: 出版社.", "[14] 张三 李四. 题名[M]. 北京: 出版社.", 1.0, MISSING_YEAR_HINT},
        {"[3] 张三. 题名[J].", "[3] 张三. 题名[J].", 1.0, MISSING_YEAR_HINT},
        {"[１５] 全角. 题名[J]. 期刊, ２０２０.", "[15] 全角. 题名[J]. 期刊, ２０２０.", 1.0, MISSING_YEAR_HINT},
    });
}

TEST(RefRenderTable, HintsSayWhatTheEntryHolds) {
    expect_renders({
        // A year written before the type mark is the entry's year.
        {"[22] Kariniotakis G, Nogaret E, Stavrakakis G. A fuzzy logic and a neural network based wind power "
         "forecasting model; proceedings of the 1996 European Union Wind Energy Conference, EUWEC'96, F, 1996[C].",
         "[22] Kariniotakis G, Nogaret E, Stavrakakis G. A fuzzy logic and a neural network based wind power "
         "forecasting model; proceedings of the 1996 European Union Wind Energy Conference, EUWEC'96, F, 1996[C].",
         1.0, ""},
        {"[7] Bouabdallah S, Siegwart R. Backstepping control of a quadrotor UAV, 2009[C]. IEEE.",
         "[7] Bouabdallah S, Siegwart R. Backstepping control of a quadrotor UAV, 2009[C]. IEEE.", 1.0, ""},
        // A year inside the title is no publication year.
        {"[5] 张三. 2008年奥运会研究[J]. 体育科学.", "[5] 张三. 2008年奥运会研究[J]. 体育科学.", 1.0, MISSING_YEAR_HINT},
        // A publication part that stays as typed is never passed over in silence.
        {"[4] 王力. 古代汉语[M]. 北京:中华书局,2000:29.", "[4] 王力. 古代汉语[M]. 北京:中华书局,2000:29.", 1.0,
         parts_hint("北京:中华书局,2000:29", "北京: 中华书局, 2000: 29", false)},
        {"[6] 李四. 题名[J]. 学报 , 2010 ,3(2) :1-5 ; 6-7. DOI:10.1000/a.b",
         "[6] 李四. 题名[J]. 学报 , 2010 ,3(2) :1-5 ; 6-7. DOI:10.1000/a.b.", 1.0,
         parts_hint("学报 , 2010 ,3(2) :1-5 ; 6-7. DOI:10.1000/a.b", "学报, 2010, 3(2): 1-5; 6-7. DOI:10.1000/a.b")},
        // A colon after the mark is the mark's: the author is «Smith J».
        {"[1]: Smith J. A study of control[J]. Journal, 2020, 5(1): 1-2.",
         "[1] Smith J. A study of control[J]. Journal, 2020, 5(1): 1-2.", 1.0, ""},
        {"[2]：李四. 题名[J]. 学报, 2010, 3(2): 1-5.", "[2] 李四. 题名[J]. 学报, 2010, 3(2): 1-5.", 1.0, ""},
    });
}

TEST(RefYears, TheCheckCountsTheEntriesTheReformatterTellsOfAMissingYear) {
    const std::vector<std::string> texts = {
        "参考文献",
        "[1] Kariniotakis G. A fuzzy logic model, EUWEC'96, F, 1996[C].",
        "[2] Bouabdallah S. Control of a quadrotor UAV, 2009[C]. IEEE.",
        "[3] 张三. 2008年奥运会研究[J]. 体育科学.",
        "[4] 李四. 题名[J]. 学报, 2010, 3(2): 1-5.",
        "[5] 王五. 书名[M]. 北京: 出版社.",
        "[6] 赵六. 20世纪的研究[J]. 学报, 2019a: 3.",
        "[7] 钱七. 网页[EB/OL]. (2020-01-01)[2021-02-02].",
    };
    const std::vector<ParagraphRecord> ps = paras(texts);
    std::size_t hinted = 0;
    for (const ReformatResult& r : reformat(extract_refs(ps)))
        if (r.warn && *r.warn == MISSING_YEAR_HINT) ++hinted;
    EXPECT_EQ(hinted, 2u);  // [3] and [5]
    const format_checker::Issues issues = format_checker::check_references(ps);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, "有 " + std::to_string(hinted) + "/7 条参考文献未检测到出版年（GB/T 7714 通常需含年份）");
}

TEST(RefRenderTable, FallbackAndSafeNormalisation) {
    expect_renders({
        {"[2] 王五. 标题. 出版社, 2001.", "[2] 王五. 标题. 出版社, 2001.", 0.8, UNCERTAIN_HINT},
        {"[10] 无类型 条目 10.1007/abc 2019", "[10] 无类型 条目 10.1007/abc 2019", 0.65, UNCERTAIN_HINT},
        {"[18] 赵均宇．略论辛亥革命前后的章太炎．光明日报，1977-03-24（4）．",
         "[18] 赵均宇．略论辛亥革命前后的章太炎．光明日报，1977-03-24（4）．", 0.65, UNCERTAIN_HINT},
        {"[3] QUEST MOBILE, 2024年中国移动互联网秋季大报告. https://www.questmobile.com.cn/research/report/1",
         "[3] QUEST MOBILE, 2024年中国移动互联网秋季大报告. https://www.questmobile.com.cn/research/report/1", 0.65,
         UNCERTAIN_HINT},
        {"[4] 国家统计局.统计公报.www.stats.gov.cn,2020", "[4] 国家统计局.统计公报. www.stats.gov.cn,2020", 0.8,
         UNCERTAIN_HINT},
        {"[5] 手册.Python 3.11 文档", "[5] 手册. Python 3.11 文档", 0.65, UNCERTAIN_HINT},
        {"[7]", "[7] ", 0.5, UNCERTAIN_HINT},
        // An author ending in an initial before a title that opens with one: «W。», «J.» and
        // «S.» could each end the author, so the entry is left as typed.
        {"[6] Zhang W。J.-S. Bach and the fugue[J]. Music, 2020, 1: 3-4.",
         "[6] Zhang W。J.-S. Bach and the fugue[J]. Music, 2020, 1: 3-4.", 1.0, SPLIT_UNSURE_HINT},
        {"[9] 陈剑. 上博简解释[EB/OL]. 简帛研究网站，http://www.bamboosilk.org/Wssf/2003/chenjian03.htm．2003-01-18.",
         "[9] 陈剑. 上博简解释[EB/OL]. 简帛研究网站，http://www.bamboosilk.org/Wssf/2003/chenjian03.htm．2003-01-18.", 1.0,
         full_width_hint("「，」「．」", false)},
    });
    EXPECT_TRUE(reformat({}).empty());
}

TEST(RefRenderTable, InitialsFullWidthMarksAndStrayBrackets) {
    expect_renders({
        // Initials stay as written.
        {"[1] U.S. Department of Energy. Annual energy outlook[R]. Washington, 2019.",
         "[1] U.S. Department of Energy. Annual energy outlook[R]. Washington, 2019.", 1.0, ""},
        {"[2] Tolkien J.R. R. The hobbit[M]. London: Allen, 1937.", "[2] Tolkien J.R. R. The hobbit[M]. London: Allen, 1937.", 1.0,
         ""},
        // An initial closed by a Chinese input method's full stop stays as typed.
        {"[11] U.S．Department of Energy. Annual report[R]. Washington: DOE, 2010.",
         "[11] U.S．Department of Energy. Annual report[R]. Washington: DOE, 2010.", 1.0, ""},
        {"[12] 美国U.S．专利局．专利说明．2010", "[12] 美国U.S．专利局．专利说明．2010", 0.65, UNCERTAIN_HINT},
        // An ideographic space is the author's spacing, no ASCII blank.
        {"[13] 张三　李四. 题名[J]. 期刊, 2020, 1(2): 3-4.", "[13] 张三　李四. 题名[J]. 期刊, 2020, 1(2): 3-4.", 1.0, ""},
        {"[14] 王五.　标题　研究[J].　期刊, 2021.", "[14] 王五. 标题　研究[J]. 期刊, 2021.", 1.0, ""},
        // A full-width type mark is read and written as the standard's.
        {"[3] 张三. 题名［J］. 期刊, 2020.", "[3] 张三. 题名[J]. 期刊, 2020.", 1.0, ""},
        {"[4] 李四. 网页［EB/OL］. (2020-01-01)［2021-02-02］.", "[4] 李四. 网页[EB/OL]. (2020-01-01)［2021-02-02］.", 1.0, ""},
        // Brackets that do not pair up make an entry doubtful.
        {"[5] 张三. 题名[J]]. 期刊, 2020.", "[5] 张三. 题名[J]]. 期刊, 2020.", 1.0, UNCERTAIN_HINT},
        {"[6] 王五. 题名[J]. 期刊, 2020, 3(2: 1-5.", "[6] 王五. 题名[J]. 期刊, 2020, 3(2: 1-5.", 1.0, UNCERTAIN_HINT},
        {"[7] 孙八. 《题名[J]. 期刊, 2020.", "[7] 孙八. 《题名[J]. 期刊, 2020.", 1.0, UNCERTAIN_HINT},
        {"[8] 周九. 题名)[J]. 期刊, 2020.", "[8] 周九. 题名)[J]. 期刊, 2020.", 1.0, UNCERTAIN_HINT},
        // Brackets of one kind pair whatever their width.
        {"[9] 赵六. 题名[J]. 期刊, 2020, 3（2): 1-5.", "[9] 赵六. 题名[J]. 期刊, 2020, 3（2): 1-5.", 1.0, ""},
        {"[10] 吴十. 读《南明史》［J］. 期刊, 2020, 【增刊】: 1.", "[10] 吴十. 读《南明史》[J]. 期刊, 2020, 【增刊】: 1.", 1.0, ""},
    });
}

// Entries that already follow the standard (its own examples) come out as they went in.
// What the reading cannot take apart with confidence is left as typed with a hint that says
// why; what it sets never ends in «,.» or «:.».
TEST(RefRenderTable, MisreadEntriesStayAsTypedAndNoSeparatorStandsBeforeTheFullStop) {
    const std::string two = std::string(TWO_ENTRIES_HINT) + "[14]" + std::string(TWO_ENTRIES_TAIL);
    expect_renders({
        // The name and the title could part at either full stop.
        {"[1] Charles A.Bell.深入浅出MySQL[M].北京：人民邮电出版社,2010.",
         "[1] Charles A.Bell.深入浅出MySQL[M].北京：人民邮电出版社,2010.", 1.0, SPLIT_UNSURE_HINT},
        {"[2] 王珊.萨师煊.数据库系统概论[M].北京：高等教育出版社,2006.", "[2] 王珊.萨师煊.数据库系统概论[M].北京：高等教育出版社,2006.",
         1.0, SPLIT_UNSURE_HINT},
        // Where the first one already reads «author. title», the others do not matter.
        {"[3] Li M. Title.Subtitle[J]. Journal, 2020, 1: 2-3.", "[3] Li M. Title.Subtitle[J]. Journal, 2020, 1: 2-3.", 1.0, ""},
        // Nor does one after a bracketed code: the title has begun before it.
        {"[9] 荣宏庆.企业信息化探索[A].Proceedings of X[C]. 2012: 1-3.",
         "[9] 荣宏庆. 企业信息化探索[A].Proceedings of X[C]. 2012: 1-3.", 1.0, ""},
        // Separators left at the end go before the pattern's full stop.
        {"[4] Smith J. Control of the rotor[D]., 2011:", "[4] Smith J. Control of the rotor[D]. 2011.", 1.0, ""},
        {"[5] 李四. 题名[J]. 学报, 1995,", "[5] 李四. 题名[J]. 学报, 1995.", 1.0, ""},
        {"[6] 王五. 书名[M]. 北京: 出版社, 2002,.", "[6] 王五. 书名[M]. 北京: 出版社, 2002.", 1.0, ""},
        {"[7] 赵六. 书名[M]. 北京: 出版社:", "[7] 赵六. 书名[M]. 北京: 出版社.", 1.0, MISSING_YEAR_HINT},
        // Two entries typed into one paragraph.
        {"[13] 张三. 书名[M]. 北京: 出版社, 2001. [14] 李四. 书名二[M]. 上海: 出版社, 2002.",
         "[13] 张三. 书名[M]. 北京: 出版社, 2001. [14] 李四. 书名二[M]. 上海: 出版社, 2002.", 1.0, two},
        // A bracketed number that is no next entry is part of the text.
        {"[8] 钱七. 题名[J]. 刊, 2020, [3]: 1-2.", "[8] 钱七. 题名[J]. 刊, 2020, [3]: 1-2.", 1.0, ""},
    });
}

TEST(RefRenderTable, StandardExamplesRenderToThemselves) {
    const std::vector<std::string> examples = {
        "[1] 陈登原. 国史旧闻: 第1卷[M]. 北京: 中华书局, 2000: 29.",
        "[2] 余敏. 出版集团研究[M]. 北京: 中国书籍出版社, 2001: 179-193.",
        "[3] O'BRIEN J A. Introduction to information systems[M]. 7th ed. Burr Ridge, Ill.: Irwin, 1994.",
        "[4] 汪昂. 增补本草备要[M]. 石印本. 上海: 同文书局, 1912.",
        "[5] 袁训来, 陈哲, 肖书海, 等. 蓝田生物群: 一个认识多细胞生物起源和早期演化的新窗口[J]. 科学通报, 2012, 55(34): 3219.",
        "[6] KANAMORI H. Shaking without quaking[J]. Science, 1998, 279(5359): 2063.",
        "[7] 中国力学学会. 第3届全国实验流体力学学术会议论文集[C]. 天津: [出版者不详], 1990.",
        "[8] 雷光春. 综合湿地管理: 综合湿地管理国际研讨会论文集[C]. 北京: 海洋出版社, 2012.",
        "[9] 白书农. 植物开花研究[M]//李承森. 植物科学进展. 北京: 高等教育出版社, 1998: 146-163.",
        "[10] 马欢. 人类活动影响下海河流域典型区水循环变化分析[D]. 北京: 清华大学, 2011: 27.",
        "[11] CALMS R B. Infrared spectroscopic studies on solid oxygen[D]. Berkeley: University of California, 1965.",
        "[12] 中国科学技术信息研究所. 科学技术报告编写规则[R]. 北京: 中国标准出版社, 2007.",
        "[13] 全国信息与文献标准化技术委员会. 信息与文献 参考文献著录规则: GB/T 7714—2015[S]. 北京: 中国标准出版社, 2015: 3.",
        "[14] 国家标准局信息分类编码研究所. GB/T 2659—1986 世界各国和地区名称代码[S]//全国文献工作标准化技术委员会. "
        "文献工作国家标准汇编: 3. 北京: 中国标准出版社, 1988: 59-92.",
        "[15] 邓一刚. 全智能节电器: 200610171314.3[P]. 2006-12-13.",
        "[16] 丁文祥. 数字革命与竞争国际化[N]. 中国青年报, 2000-11-20(15).",
        "[17] 李强. 化解医患矛盾需釜底抽薪[EB/OL]. (2012-05-03)[2013-03-25]. "
        "http://wenku.baidu.com/view/47e4f206b52acfc789ebc92f.html.",
        "[18] 李炳穆. 韩国图书馆法[J/OL]. 图书情报工作, 2008, 52(6): 6-12[2013-10-25]. http://www.docin.com/p-400265742.html.",
        "[19] 赵耀东. 新时代的工业工程师[M/OL]. 台北: 天下文化出版社, 1998[1998-09-26]. "
        "http://www.ie.nthu.edu.tw/info/ie.newie.htm.",
        "[20] 牛志明, 斯温兰德, 雷光春. 综合湿地管理国际研讨会论文集[C]. 北京: 海洋出版社, 2012.",
        "[21] 刘加林. 多维Fourier分析[J]. 数学学报, 1996, 39(4): 556-562. DOI:10.12386/A1996sxxb0061.",
    };
    std::vector<ParagraphRecord> ps = {para("参考文献")};
    for (const auto& e : examples) ps.push_back(para(e));
    const auto results = reformat(extract_refs(ps));
    ASSERT_EQ(results.size(), examples.size());
    for (std::size_t i = 0; i < examples.size(); ++i) {
        SCOPED_TRACE(examples[i]);
        EXPECT_EQ(results[i].new_text, examples[i]);
        EXPECT_FALSE(results[i].warn.has_value());
        EXPECT_DOUBLE_EQ(results[i].conf, 1.0);
        // And rendering the rendered text again changes nothing at all.
        std::vector<ParagraphRecord> again = {para("参考文献"), para(results[i].new_text)};
        const auto twice = reformat(extract_refs(again));
        ASSERT_EQ(twice.size(), 1u);
        EXPECT_EQ(twice[0].new_text, results[i].new_text);
    }
}

// ---- The report ----------------------------------------------------------------------------

TEST(RefReport, LayoutByteForByte) {
    EXPECT_EQ(detail::render({}), "# 参考文献重排报告（GB/T 7714）\n");

    std::vector<ReformatResult> results(3);
    results[0] = {3, "张三. 题名[J]. 期刊, 2020, 1(2): 3-4.", "[3] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4.", 1.0, std::nullopt};
    results[1] = {13, "郑. 题名[J]. 期刊名", "[13] 郑. 题名[J]. 期刊名.", 1.0, std::string(MISSING_YEAR_HINT)};
    results[2] = {2, "王五. 标题. 出版社, 2001.", "[2] 王五. 标题. 出版社, 2001.", 0.65, std::string("")};
    const std::string want =
        "# 参考文献重排报告（GB/T 7714）\n"
        "\n"
        "✅ [3] (置信度 1.0)\n"
        "   原：张三. 题名[J]. 期刊, 2020, 1(2): 3-4.\n"
        "   新：[3] 张三. 题名[J]. 期刊, 2020, 1(2): 3-4.\n"
        "\n"
        "\u26a0 [13] (置信度 1.0)\n"
        "   原：郑. 题名[J]. 期刊名\n"
        "   新：[13] 郑. 题名[J]. 期刊名.\n"
        "   提示：此条缺出版年份，请人工核对补全（引擎不编造年份）（已挂 Word 批注，正文未写入该文字）\n"
        "\n"
        "✅ [2] (置信度 0.65)\n"
        "   原：王五. 标题. 出版社, 2001.\n"
        "   新：[2] 王五. 标题. 出版社, 2001.\n";
    EXPECT_EQ(detail::render(results), want);
}

TEST(RefReport, CutsAndConfidences) {
    std::string old60, new70;
    for (int i = 0; i < 60; ++i) old60 += "文";
    for (int i = 0; i < 70; ++i) new70 += "新";
    std::vector<ReformatResult> r(2);
    r[0] = {1, old60, new70, 0.5, std::nullopt};
    r[1] = {2, old60 + "多", new70 + "多", 0.8, std::string(UNCERTAIN_HINT)};
    const std::string got = detail::render(r);
    const std::string want = "# 参考文献重排报告（GB/T 7714）\n\n"
                             "✅ [1] (置信度 0.5)\n   原：" + old60 + "\n   新：" + new70 + "\n\n"
                             "\u26a0 [2] (置信度 0.8)\n   原：" + old60 + "\n   新：" + new70 + "\n"
                             "   提示：" + std::string(UNCERTAIN_HINT) + "（已挂 Word 批注，正文未写入该文字）\n";
    EXPECT_EQ(got, want);

    // The numbers come from the marks as values: leading zeros go, full-width digits become ASCII.
    const auto results = reformat(extract_refs(paras({"参考文献", "[007] 张三. 题名[J]. 期刊, 2020.", "[１５] 李四. 书[M]. 2001."})));
    const std::string report = detail::render(results);
    EXPECT_NE(report.find("✅ [7] (置信度 1.0)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("✅ [15] (置信度 1.0)\n   原：李四. 书[M]. 2001.\n   新：[15] 李四. 书[M]. 2001.\n"),
              std::string::npos)
        << report;
}
}  // namespace test_ref_reformat
