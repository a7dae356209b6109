// What the check report promises: a finding under «（一）本工具可自动修正» is one a stage mends,
// and the check of the corrected copy lists nothing there; a finding no stage mends stands
// under «（二）». Punctuation by one rule: the check counts what the correction converts, in
// the paragraphs it converts, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_report_promise {

using namespace qorv;
namespace fc = qorv::format_checker;
namespace fs = std::filesystem;
using fixthesis::para;

namespace {

struct Dir {
    std::string path = corpus::temp_dir("promise");
    ~Dir() {
        if (!getenv("KEEP_FIX_TMP")) fs::remove_all(path);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

struct Sections {
    std::vector<std::string> automatic;  // the items under (一)
    std::vector<std::string> manual;     // the items under (二)
};

// The items of the two sections of the Markdown check report of `path` (no profile).
Sections sections_of(const std::string& path) {
    std::ostringstream os;
    fc::main({"format-checker", path}, os);
    Sections s;
    std::vector<std::string>* into = nullptr;
    std::istringstream in(os.str());
    for (std::string line; std::getline(in, line);) {
        if (text::starts_with(line, "### （一）")) into = &s.automatic;
        else if (text::starts_with(line, "### （二）")) into = &s.manual;
        else if (text::starts_with(line, "## ")) into = nullptr;
        else if (into && text::starts_with(line, "- ")) into->push_back(line);
    }
    return s;
}

bool any_holds(const std::vector<std::string>& items, const std::string& words) {
    for (const std::string& it : items)
        if (text::contains(it, words)) return true;
    return false;
}

std::string sized(const std::string& text, int half_points) {
    return para(text, "", "", "<w:sz w:val=\"" + std::to_string(half_points) + "\"/>");
}

// A package around `body` whose pages have the given margins (twips).
fixture::Entries with_margins(const std::string& body, int top, int bottom, int left, int right) {
    fixture::Entries e = fixture::minimal_package(
        body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"" + std::to_string(top) +
        "\" w:right=\"" + std::to_string(right) + "\" w:bottom=\"" + std::to_string(bottom) + "\" w:left=\"" +
        std::to_string(left) + "\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
    e.push_back({"word/styles.xml", fixthesis::styles_xml()});
    return e;
}

}  // namespace

// Numbering gaps, tables without captions, references without a year or a number, margins no
// rule sets and many sizes: no stage mends them, so the report leaves them to the student,
// and the check of the corrected copy promises nothing it did not keep.
TEST(ReportPromise, FindingsNoStageMendsAreTheStudents) {
    Dir d;
    const std::string body =
        para("第一章 绪论", "Heading1") + para("1.1 研究背景", "Heading2") + sized("本文研究了一种新的方法并给出了实验结果。", 20) +
        para("1.2 研究现状", "Heading2") + sized("国内外学者对此进行了大量研究工作并取得了进展。", 24) +
        para("1.4 本文结构", "Heading2") + sized("本文共分为五章内容分别介绍如下各部分。", 28) +
        fixthesis::table({para("数据")}) + sized("如上表所示的数据说明了方法的有效性。", 32) +
        sized("后续章节将进一步讨论方法的细节问题。", 36) + para("参考文献") +
        para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.") + para("[3] 李四. 格式规范[J]. 学报.");
    const std::string src = fixture::make_docx(d / "a.docx", with_margins(body, 1440, 2880, 1800, 1000));

    const Sections before = sections_of(src);
    struct Case {
        const char* what;
        const char* words;
    };
    const Case cases[] = {
        {"numbering gap", "编号疑似跳号"},     {"missing caption", "\"表X-X\"题注"},
        {"reference without a year", "未检测到出版年"}, {"reference number missing", "参考文献编号不连续"},
        {"top and bottom margins", "页边距上下不对称"}, {"left and right margins", "页边距左右不对称"},
        {"variety of sizes", "字号种类较多"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(any_holds(before.manual, c.words)) << c.what;
        EXPECT_FALSE(any_holds(before.automatic, c.words)) << c.what;
    }

    Json none;
    headings_fix::fix(src, d / "out.docx", none);
    const Sections after = sections_of(d / "out.docx");
    EXPECT_TRUE(after.automatic.empty()) << (after.automatic.empty() ? "" : after.automatic.front());
    EXPECT_TRUE(any_holds(after.manual, "编号疑似跳号"));
}

// Every kind of paragraph that may hold half-width marks beside Chinese text, in its place in a
// thesis: the check counts it exactly when the correction converts it.
TEST(ReportPromise, PunctuationIsCheckedAsItIsConverted) {
    enum Where { cover, abstract_page, contents, body, references, acknowledgements, appendix };
    struct Case {
        const char* what;
        Where where;
        std::string paragraph;
        std::string text;  // the words the case is known by
        bool converted;
    };
    const std::vector<Case> cases = {
        {"cover field", cover, para("题目:基于深度学习的研究"), "题目", false},
        {"abstract", abstract_page, para("本文研究了一种方法,并给出了结果。"), "本文研究了一种方法", true},
        {"contents line", contents, para("1.1 背景,意义 2", "TOC1"), "背景", false},
        {"body text", body, para("随着技术的发展,相关研究日益增多。"), "随着技术的发展", true},
        {"Chinese in parentheses", body, para("本章介绍系统的总体设计(包括三个模块)。"), "本章介绍系统", true},
        {"Latin in parentheses", body, para("本文采用卷积神经网络(Convolutional Neural Network)进行识别。"), "本文采用卷积", false},
        {"web address", body, para("相关资料可访问 https://a.cn/a(中) 获取。"), "相关资料可访问", false},
        {"program code", body, para("def main():") + para("    # 初始化,然后运行") + para("    x = run(a, b)") + para("    return x"),
         "初始化", false},
        {"formula", body, para("式中,E为能量,m为质量。"), "式中", false},
        {"reference entry", references, para("[2] 王五,赵六. 方法研究[J]. 学报, 2019, 3(2): 1-5."), "王五", false},
        {"acknowledgements", acknowledgements, para("感谢导师的指导,以及同学们的帮助。"), "感谢导师", true},
        {"appendix text", appendix, para("这里给出了公式的推导过程,供读者参考。"), "这里给出", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto at = [&](Where w) { return c.where == w ? c.paragraph : std::string(); };
        const std::string thesis =
            para("某某大学本科毕业论文") + at(cover) + para("摘要") + para("本文研究了一种新方法。") + at(abstract_page) +
            para("关键词：方法；实验") + para("目录") + para("第一章 绪论 1", "TOC1") + at(contents) +
            para("参考文献 5", "TOC1") + para("第一章 绪论", "Heading1") + para("本章介绍研究的背景和意义。") + at(body) +
            para("本章其余部分介绍研究的现状。") + para("国内外学者对此做了许多工作。") + para("第二章 方法", "Heading1") +
            para("本章介绍所用的方法。") + para("参考文献") +
            para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.") + at(references) + para("致谢") +
            para("感谢所有帮助过我的人。") + at(acknowledgements) + para("附录A") + para("这里给出补充材料。") + at(appendix);
        Dir d;
        const std::string src = fixture::make_docx(d / "a.docx", fixthesis::package(thesis));
        std::size_t counted = 0;
        for (const fc::Issue& it : fc::detail::diagnose(src, Json()).all_issues)
            if (text::starts_with(it.message, "中文正文检测到")) counted += 1;

        Json none;
        const headings_fix::FixResult r = headings_fix::fix(src, d / "out.docx", none);
        bool converted = false;
        for (const auto* list : {&r.applied, &r.low_conf})
            for (const auto& rec : *list)
                if (rec.kind == "punctuation" && text::contains(rec.text, c.text)) converted = true;
        EXPECT_EQ(converted, c.converted);
        EXPECT_EQ(counted, c.converted ? 1u : 0u);
        std::size_t left = 0;
        for (const fc::Issue& it : fc::detail::diagnose(d / "out.docx", Json()).all_issues)
            if (text::starts_with(it.message, "中文正文检测到")) left += 1;
        EXPECT_EQ(left, 0u);
    }
}

}  // namespace test_report_promise
