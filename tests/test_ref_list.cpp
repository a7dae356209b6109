// The reference list as every stage reads it: under which title it stands (every form a
// student types), where it ends, and what follows it, seen through ref-reformat, headings-fix
// with a profile, format-checker and format-profile on small documents.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/punct.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "tests/change_records.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/opened_doc.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_ref_list {

using namespace qorv;
using fixthesis::para;

namespace {

const std::string ENTRY_1 = "[1] 张三, 李四. 题名研究[J]. 计算机学报, 2019, 42(3): 12-18.";
const std::string ENTRY_3 = "[3] 王五. 书名[M]. 北京: 清华大学出版社, 2018: 12-15";  // no final full stop
const std::string CENTRED = "<w:jc w:val=\"center\"/>";
const std::string BOLD = "<w:b/>";

std::string printed_by_reformat(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::vector<std::string> argv = {"ref-reformat"};
    argv.insert(argv.end(), args.begin(), args.end());
    ref_reformat::main(argv, out);
    return out.str();
}

// A profile that formats the list: entries hang, the title is centred.
Json list_profile() {
    return js::parse(R"({"levels": {"reference": {"align": "left", "indent_type": "hanging", "hanging_cm": 0.74},
                                     "reference_heading": {"align": "center"}}})");
}

using Paragraphs = opened::Doc;
Paragraphs paragraphs_of(const std::string& path) { return opened::open_doc(path); }

bool hangs(const xml::Element& p) {
    const xml::Element* ppr = p.find(wn::pPr);
    const xml::Element* ind = ppr ? ppr->find(wn::ind) : nullptr;
    return ind && (ind->has(wn::hanging) || ind->has(wn::hangingChars));
}

bool any_issue(const format_checker::CheckResult& r, const std::string& part) {
    for (const auto& i : r.all_issues)
        if (text::contains(i.message, part)) return true;
    return false;
}

}  // namespace

TEST(RefListTitles, EveryTitleFormIsTheListForEveryStage) {
    // The title as students type it; the two chapters about the list stay chapters.
    const std::vector<std::pair<std::string, bool>> forms = {
        {"参考文献", true},        {"第五章 参考文献", true}, {"第6章 参考文献", true}, {"第 5 章 参考文献", true},
        {"5 参考文献", true},      {"5. 参考文献", true},     {"六、参考文献", true},   {"（五）参考文献", true},
        {"主要参考文献", true},    {"【参考文献】", true},    {"参考文献和致谢", false}, {"参考文献综述", false},
    };
    corpus::TempDir dir("ref_titles");
    int n = 0;
    for (const auto& [title, is_list] : forms) {
        SCOPED_TRACE(title);
        const std::string src = fixture::make_docx(
            dir / ("t" + std::to_string(n++) + ".docx"),
            fixthesis::package(para("第一章 绪论", "Heading1") + para("本文研究一种方法，引用文献[1]。") + para(title) +
                               para(ENTRY_1) + para(ENTRY_3) + para("致谢", "", CENTRED) + para("感谢导师的指导。")));
        // ref-reformat finds the list and renders both entries.
        const std::string printed = printed_by_reformat({src});
        EXPECT_EQ(printed.find(std::string(ref_reformat::NO_LIST)) == std::string::npos, is_list) << printed;
        if (is_list) {
            EXPECT_NE(printed.find("[1] (置信度"), std::string::npos) << printed;
            EXPECT_NE(printed.find("[3] (置信度"), std::string::npos) << printed;
        }
        // headings-fix formats the entries as entries, not as body text.
        Json profile = list_profile();
        const headings_fix::FixResult fixed = headings_fix::fix(src, dir / "fixed.docx", profile);
        EXPECT_EQ(changetest::find_rec(fixed, "reference", "[1]") != nullptr, is_list);
        EXPECT_EQ(changetest::find_rec(fixed, "reference", "[3]") != nullptr, is_list);
        if (is_list) {
            EXPECT_EQ(changetest::find_rec(fixed, "body", "[3]"), nullptr);
            const Paragraphs copy = paragraphs_of(dir / "fixed.docx");
            EXPECT_TRUE(hangs(*copy.ps[3]) && hangs(*copy.ps[4]));
            EXPECT_EQ(copy.texts[4], ENTRY_3) << "no punctuation of the entry is made full-width";
        }
        // format-checker reads them as entries (the gap at [2]) and not as body punctuation.
        const auto checked = format_checker::detail::diagnose(src, Json());
        EXPECT_EQ(any_issue(checked, "缺 [n]：[2]"), is_list);
        EXPECT_EQ(any_issue(checked, "中文正文检测到"), !is_list);
    }
}

TEST(RefListEnds, WhatFollowsTheListStandsAsItWas) {
    // After an entry (open: without its final full stop; closed: with it) comes a paragraph
    // of the thesis going on, then a paragraph of text.
    struct Case {
        const char* what;
        std::string paragraph;
        bool closed;
    };
    const std::vector<Case> cases = {
        {"dots", para("……"), false},
        {"a count in brackets", para("（共计 2 篇）"), false},
        {"a template's size note", para("( 宋体小4)"), false},
        {"a sentence", para("以上文献均已在正文中按引用顺序标注。"), false},
        {"谢辞, centred and bold", para("谢辞", "", CENTRED, BOLD), false},
        {"谢辞 with blanks", para("谢  辞"), false},
        {"谢辞 after a closed entry", para("谢辞", "", CENTRED, BOLD), true},
        {"achievements", para("在学期间取得的科研成果"), false},
        {"achievements in English", para("Achievements"), false},
        {"a caption", para("图1 系统结构"), false},
        {"a centred line", para("本科生毕业论文（设计）", "", CENTRED), false},
        {"a bold line", para("个人情况说明", "", "", BOLD), false},
        {"a heading", para("后续部分", "Heading1"), false},
    };
    const std::string after = "正文之后的一段文字，不是参考文献。";
    corpus::TempDir dir("ref_ends");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string entry = c.closed ? ENTRY_3 + "." : ENTRY_3;
        const std::string src = fixture::make_docx(
            dir / ("e" + std::to_string(n++) + ".docx"),
            fixthesis::package(para("第一章 绪论", "Heading1") + para("正文。") + para("参考文献") + para(ENTRY_1) +
                               para(entry) + c.paragraph + para(after)));
        const Paragraphs a = paragraphs_of(src);
        // The reformatted copy: the entry ends where it did, the paragraphs after it stay.
        const std::string dst = dir / "copy.docx";
        printed_by_reformat({src, "-o", dst});
        const Paragraphs b = paragraphs_of(dst);
        ASSERT_EQ(b.ps.size(), a.ps.size());
        EXPECT_EQ(b.texts[4], ENTRY_3 + ".");
        for (std::size_t i : {5u, 6u}) EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i])) << i;
        // The correction with a profile formats the entries, and neither paragraph after them.
        Json profile = list_profile();
        const headings_fix::FixResult fixed = headings_fix::fix(src, dir / "fixed.docx", profile);
        EXPECT_NE(changetest::find_rec(fixed, "reference", "[3]"), nullptr);
        const std::string words = a.texts[5];
        EXPECT_EQ(changetest::find_rec(fixed, "reference", words), nullptr);
        EXPECT_EQ(changetest::find_rec(fixed, "reference", after), nullptr);
        const Paragraphs f = paragraphs_of(dir / "fixed.docx");
        EXPECT_FALSE(hangs(*f.ps[5]) || hangs(*f.ps[6]));
        // Its words stand; as prose after the list, its punctuation is made full-width.
        EXPECT_EQ(f.texts[5], docxutils::replace_punct_in_text(words).first);
    }
}

TEST(RefListEnds, LabelsAndNotesBetweenEntriesStayInTheList) {
    // A bold group label, a line of dots and a note between entries are lines of the list:
    // the entries after them are still read, and none of them joins an entry.
    corpus::TempDir dir("ref_inside");
    const std::string src = fixture::make_docx(
        dir / "in.docx", fixthesis::package(para("参考文献") + para("中文文献", "", "", BOLD) + para(ENTRY_1) +
                                            para(ENTRY_3) + para("……") + para("English references", "", CENTRED) +
                                            para("[4] Smith J. Title[J]. Journal, 2020, 3(1): 1-9.") + para("致谢")));
    const std::string printed = printed_by_reformat({src, "-o", dir / "copy.docx"});
    for (const char* n : {"[1] (", "[3] (", "[4] ("}) EXPECT_NE(printed.find(n), std::string::npos) << n << printed;
    const Paragraphs a = paragraphs_of(src), b = paragraphs_of(dir / "copy.docx");
    ASSERT_EQ(b.ps.size(), a.ps.size());
    EXPECT_EQ(b.texts[3], ENTRY_3 + ".");
    for (std::size_t i : {1u, 4u, 5u}) EXPECT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i])) << i;
    const auto checked = format_checker::detail::diagnose(src, Json());
    EXPECT_TRUE(any_issue(checked, "缺 [n]：[2]"));
}

TEST(ProfileReferenceTitle, TheTitleTheEntriesFollowGivesItsFormat) {
    // The template's writing guide names the list in a heading of body size; the list itself
    // stands under a centred title of its own, later.
    corpus::TempDir dir("ref_profile");
    const std::string small = "<w:sz w:val=\"24\"/>";
    const std::string big = "<w:b/><w:sz w:val=\"32\"/>";
    const std::string src = fixture::make_docx(
        dir / "template.docx",
        fixthesis::package(para("第一章 撰写说明", "Heading1") + para("参考文献", "", "<w:jc w:val=\"left\"/>", small) +
                           para("参考文献按 GB/T 7714 著录，普通图书标为[M]，期刊文章标为[J]。", "", "", small) +
                           para("（五）参考文献", "", "", small) + para("引用的文献列于文末。", "", "", small) +
                           para("第二章 正文", "Heading1") + para("正文示例。") + para("参考文献", "", CENTRED, big) +
                           para(ENTRY_1, "", "", small) + para(ENTRY_3 + ".", "", "", small) + para("致谢", "", CENTRED, big)));
    const Json p = format_profile::extract(src);
    const Json& title = p["spec"]["cats"]["reference_heading"];
    EXPECT_EQ(title["sz"], 32) << title.dump();
    EXPECT_EQ(title["align"], "center") << title.dump();
    ASSERT_EQ(p["refExample"].size(), 2u);
    EXPECT_EQ(p["refExample"][0], ENTRY_1);
}
}  // namespace test_ref_list
