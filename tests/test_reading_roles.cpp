// What a paragraph is, as the reading decides it once for the check and the correction: program
// code is code (never body text, its words never changed), contents lines are contents, an
// English thesis's chapters are chapters, and a thesis that types its chapters by hand has
// every one of them read alike.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/docxutils/wml.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/school_profile.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_reading_roles {

using namespace qorv;
using fixthesis::para;
using Strings = std::vector<std::string>;

namespace {

const std::string PROSE = "随着技术的发展，相关研究日益增多，本文对此进行了较为系统的探讨与分析。";
const std::string REFS = para("参考文献") + para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.");

Json school() { return fixthesis::school_profile(); }

// Text for a w:t: the markup's own characters escaped.
std::string esc(const std::string& t) {
    std::string out;
    for (char c : t) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// The role the reading gives each paragraph with words, by its stripped text: «H<level>», «B»
// or the role's word.
std::map<std::string, std::string> roles(const std::string& path, const Json& profile) {
    const docxutils::DocumentHandle doc = docxutils::load(path);
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    const docxutils::NumberingTable nb = docxutils::load_numbering(*doc.package);
    const reading::ThesisReading rd =
        reading::read_thesis(*doc.root, {&styles, &nb, js::truthy(profile) ? &profile : nullptr});
    std::map<std::string, std::string> out;
    for (std::size_t i = 0; i < rd.paras.size(); ++i) {
        const std::string t = text::strip(rd.paras[i].text);
        if (t.empty()) continue;
        const reading::ParagraphReading& r = rd.roles[i];
        out[t] = r.role == reading::Role::heading ? "H" + std::to_string(r.level)
                 : r.role == reading::Role::body  ? std::string("B")
                                                  : std::string(reading::role_word(r.role));
    }
    return out;
}

// Every paragraph's serialised markup by its stripped text, table cells included.
std::map<std::string, std::string> markup(const std::string& path) {
    const docxutils::DocumentHandle doc = docxutils::load(path);
    std::map<std::string, std::string> out;
    for (const xml::Element* p : doc.root->iter(wn::p)) {
        const std::string t = text::strip(p->itertext_of(wn::t));
        if (!t.empty()) out[t] = xml::serialize(*p);
    }
    return out;
}

// The paragraphs that the check's findings on headings and body text quote («正文「…」»).
Strings quoted(const format_checker::Issues& issues) {
    static const rx::Regex q("^(?:一级标题|二级标题|三级标题|四级标题|正文|标题)「(.*?)」");
    Strings out;
    for (const auto& i : issues)
        if (const auto m = rx::match(q, i.message)) out.push_back(text::remove_space(std::string(*m->group(1))));
    return out;
}

bool names(const Strings& quotes, const std::string& line) {
    const std::string start = text::slice(text::remove_space(line), 0, 8);
    for (const std::string& q : quotes)
        if (text::starts_with(q, start)) return true;
    return false;
}

}  // namespace

// A thesis's program code as students set it: Java with Chinese string literals and comments,
// markup with Chinese words between its tags, a shell session, a call of JavaScript over an
// object literal; in the body's own style, in 宋体 at the body's size, in a shaded paragraph
// and in a table cell. The reading gives every line its role; neither the check nor the
// correction holds any of them to the body's rule, and no pass changes a character of them.
// The prose around them is checked and mended as ever.
TEST(ReadingRoles, ProgramCodeIsNeverBodyTextNorChanged) {
    const Strings code = {
        "public class UserService {",
        "    // 获取用户信息",
        "    public User find(String id) {",
        "        log.error(\"引擎激活失败\" + activeCode);",
        "        User user = userDao.selectBean(\" where id = '\" + id",
        "                context.getContentResolver(),",
        "        return user;",
        "    }",
        "} finally {",
        "}",
        "<div class=\"login\">",
        "    <el-input v-model=\"form.name\" placeholder=\"账号\"",
        "              class=\"form-control\" type=\"text\">",
        "    <button type=\"submit\">",
        "        提交登录",
        "    </button>",
        "</div>",
        "$ cd /usr/local/app",
        "# yum install nginx",
        "$ ./start.sh --port 8080",
        "wx.request({",
        "    url: '../home/home',",
        "    data: { \"name\": \"张三\" },",
        "    success: function(res) {",
        "        console.log('发送成功', obj);",
        "    }",
        "});",
    };
    const std::string song = "<w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/>";
    const std::string shaded = "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"E7E6E6\"/>";
    std::string body = para("第一章 绪论", "Heading1") + para(PROSE) + para("关键代码如下,其中注释说明了各步骤:");
    for (std::size_t k = 0; k < code.size(); ++k)
        body += para(esc(code[k]), "", k % 3 == 0 ? shaded : "", song);
    const std::string cell_code = "String sql = \"select * from 用户表\";";
    body += para(PROSE) + fixthesis::table({para(esc(cell_code), "", "", song)}) + para(PROSE) + REFS;
    // An appendix after the list holds its listing too, a comment with a half-width colon in it.
    const Strings appendix = {"function k = intent(x)", "%返回属于哪种意图:-1,0,1", "k = sign(x);", "end"};
    body += para("附录") + para("附录中给出了主要程序,供参考:");
    for (const std::string& line : appendix) body += para(esc(line), "", "", song);

    corpus::TempDir dir{"reading_roles_code"};
    const std::string src = fixture::make_docx(dir / "code.docx", fixthesis::package(body));
    const std::map<std::string, std::string> before = markup(src);
    for (const Json& profile : {Json(), school()}) {
        SCOPED_TRACE(js::truthy(profile) ? "a profile" : "no profile");
        const std::map<std::string, std::string> rs = roles(src, profile);
        for (const std::string& line : code) EXPECT_EQ(rs.at(text::strip(line)), "程序代码") << line;
        EXPECT_EQ(rs.at(PROSE), "B");

        const Strings q = quoted(format_checker::detail::diagnose(src, profile).all_issues);
        EXPECT_TRUE(names(q, PROSE) || !js::truthy(profile));
        for (const std::string& line : code) EXPECT_FALSE(names(q, line)) << "checked as text: " << line;

        Json p = profile;
        const std::string copy = dir / (js::truthy(profile) ? "school.docx" : "general.docx");
        const headings_fix::FixResult fixed = headings_fix::fix(src, copy, p);
        for (const auto* recs : {&fixed.applied, &fixed.low_conf})
            for (const auto& r : *recs)
                for (const std::string& line : code)
                    EXPECT_FALSE(text::starts_with(text::remove_space(r.text), text::slice(text::remove_space(line), 0, 8)))
                        << r.kind << ": " << line;
        // Neither words, punctuation nor look: each code paragraph as it was.
        const std::map<std::string, std::string> after = markup(copy);
        for (const std::string& line : code) {
            ASSERT_TRUE(after.count(text::strip(line))) << "text changed: " << line;
            EXPECT_EQ(after.at(text::strip(line)), before.at(text::strip(line))) << line;
        }
        EXPECT_EQ(after.at(cell_code), before.at(cell_code));
        for (const std::string& line : {appendix[1], appendix[2]}) {
            EXPECT_EQ(rs.at(line), "程序代码") << line;
            ASSERT_TRUE(after.count(line)) << "text changed: " << line;
            EXPECT_EQ(after.at(line), before.at(line)) << line;
        }
        // The prose around the code keeps being mended: its half-width marks made full-width.
        EXPECT_TRUE(after.count("关键代码如下，其中注释说明了各步骤："));
    }
}

// A line read with its literals emptied, a block header that ends in a brace, a keyword
// statement, markup opened over lines, members of an object literal or JSON, declarations, a
// table's definition in SQL: code on its own (line) or beside code (among); prose that looks
// like it stays prose.
TEST(ReadingRoles, CodeFormsOfCommonLanguages) {
    using F = docxutils::CodeForm;
    const std::vector<std::pair<const char*, F>> cases = {
        {"log.error(\"引擎激活失败\" + activeCode);", F::line},
        {"console.log('发送成功', obj);", F::line},
        {"log.info(“请求的URL：” + url);", F::line},
        {"var arrr = ['年', '个月', '星期'];", F::line},
        {"throw new DisabledAccountException(“用户不存在”);", F::line},
        {"public class Jifen implements Serializable{", F::line},
        {"try {", F::line},
        {"} else {", F::line},
        {"break;", F::line},
        {"notice.viewCount++;", F::line},
        {"},", F::line},
        {"});", F::line},
        {"const dynamicRouter = [", F::line},
        {"<el-input v-model=\"formLogin.loginName\" placeholder=\"账号\"></el-input>", F::line},
        {"<img style=\"display: inline\" v-bind:src=\"imgUrl\"", F::line},
        {"< action name=\"method\" class=\"manageAction\">", F::line},
        {"\"keyword1\": { //订单编号", F::line},
        {"result.set()… // 表中对应属性设置", F::among_code},
        {"<!-- 配置sessionFactory -->", F::among_code},
        {" * 获取用户信息", F::among_code},
        {"context.getContentResolver(),", F::among_code},
        {".getWriter()", F::among_code},
        {"User user = userDao.selectBean(\" where username = '\" + username", F::among_code},
        {"Cache<Object, Object> cache = cacheManager", F::among_code},
        {"url: '../home/home'", F::among_code},
        {"title: (that.data.isLiked)? '收藏成功': '取消收藏',", F::among_code},
        {"\"touser\": wx.getStorageSync(\"openid\"),", F::among_code},
        {"`id` bigint(20) NOT NULL auto_increment,", F::among_code},
        {"PRIMARY KEY  (`id`)", F::among_code},
        {"\"<script>alert('用户名或者密码错误');</script>\");", F::among_code},
        {"class=\"form-control\" id=\"focusedInput\" type=\"text\">", F::among_code},
        // Prose, English or Chinese, with quotes, brackets and colons.
        {"Ajax 即“Asynchronous JavaScript And XML”（异步 JavaScript 和 XML），是一种技术。", F::none},
        {"canIUse值取自wx.canIUse('button.open-type.getUserInfo')的返回值，作用是判断按钮是否可用。", F::none},
        {"操作系统：Windows10 x64、JDK1.8、Node.js 10。", F::none},
        {"Note: see the table below;", F::none},
        {"He said \"stop\" and left.", F::none},
        {"Source: survey", F::none},
        {"The text is short", F::none},
        {"Token配置", F::none},
    };
    for (const auto& [t, want] : cases) EXPECT_EQ(docxutils::code_form(t), want) << "«" << t << "»";
    EXPECT_TRUE(docxutils::is_code_style_name("Code", "HTML Code"));
    EXPECT_TRUE(docxutils::is_code_style_name("a9", "代码"));
    EXPECT_FALSE(docxutils::is_code_style_name("a8", "Plain Text"));
    EXPECT_FALSE(docxutils::is_code_style_name("Normal", "Normal"));
    EXPECT_FALSE(docxutils::is_code_style_name("a5", "正文文本"));
}

// Contents lines typed by hand are contents: a template's, with its rules in brackets, its
// leaders and page numbers, lines of marks that leave some out, and a title that carries its
// rule; the samples after them are the chapters. The numbering check no longer reads the
// contents as chapters with one missing.
TEST(ReadingRoles, TypedContentsLinesAreContents) {
    const Strings contents = {
        "摘要（宋体小四）………………………………………………..…….….……………..  .",
        "ABSTRACT（Times New Roman小四）…………….……………………..……………II",
        "1 前言（宋体小四）……….…………………………………………….….………1",
        "1.1 （宋体小四）×××……×××..........................………….………1",
        "2 ×××……×××......................……..….…………………………3",
        "2.2.1（宋体小四） ×××……×××…               ……………...4",
        "2.2.2（宋体小四） ×××……×××…………………………….……...5",
        "∶",
        "4 ×××……………………………………………………...…………9",
        "第1章绪论（宋体小四）……………………………………1",
        "第5章结论（宋体小四）......................………..…..….………12",
        "参考文献（宋体小四）......................…………………..….……13",
        "致谢（宋体小四）......................……………………………..……14",
    };
    std::string body = para("某某大学毕业论文") + para("摘    要（黑体小三，居中）") + para(PROSE) +
                       para("目    录（黑体小三，中间空四格，居中，段后1行，1.5倍行距）");
    for (const std::string& c : contents) body += para(c);
    body += para("1 前言(黑体小三，1.5倍行距，段后1行，新起一页，居中，独占行，末尾不加标点)") + para(PROSE) +
            para("1.1 ××××(黑体四号，1.5倍行距，段前0.5行，独占行，左侧顶格书写)") + para(PROSE) +
            para("2 ××××(黑体小三，1.5倍行距，段后1行，新起一页，居中，独占行，末尾不加标点)") + para(PROSE) + REFS;
    corpus::TempDir dir{"reading_roles_contents"};
    const std::string src = fixture::make_docx(dir / "contents.docx", fixthesis::package(body));
    const std::map<std::string, std::string> rs = roles(src, school());
    for (const std::string& c : contents) EXPECT_EQ(rs.at(text::strip(c)), "目录") << c;
    EXPECT_EQ(rs.at("1 前言(黑体小三，1.5倍行距，段后1行，新起一页，居中，独占行，末尾不加标点)"), "H1");
    EXPECT_EQ(rs.at("1.1 ××××(黑体四号，1.5倍行距，段前0.5行，独占行，左侧顶格书写)"), "H2");
    EXPECT_EQ(rs.at("2 ××××(黑体小三，1.5倍行距，段后1行，新起一页，居中，独占行，末尾不加标点)"), "H1");
    for (const Json& profile : {Json(), school()}) {
        const format_checker::Issues issues = format_checker::detail::diagnose(src, profile).all_issues;
        const Strings q = quoted(issues);
        for (const std::string& c : contents) EXPECT_FALSE(names(q, c)) << c;
        for (const auto& i : issues)
            EXPECT_FALSE(text::starts_with(i.message, "缺少第") || text::starts_with(i.message, "章节编号疑似不连续"))
                << i.message;
    }

    // The predicate alone: a leader of four marks or more before a page number, of ten or
    // more where none follows.
    for (const char* yes : {"第1章 绪论……………………1", "1.1 研究背景..........3", "摘要····················Ⅰ",
                            "Chapter 2 Method ........ 7", "致谢……………………………"})
        EXPECT_TRUE(docxutils::reads_as_contents_line(yes)) << yes;
    for (const char* no : {"他说……", "结果如下……等等", "……………", "本文的方法……………如下。", "1.1 研究背景",
                           "古人云....", "本系统的主要包括前端功能的设计……………", "设计目标有如下几个：…………………",
                           "[8] ………………"})
        EXPECT_FALSE(docxutils::reads_as_contents_line(no)) << no;
}

// An English thesis: its contents typed without page numbers, its chapters «First chapter: …»
// in 黑体 16 pt bold or «Chapter 2 …», its sections with English titles longer than a Chinese
// title. They read as a Chinese thesis's do: contents, chapters, sections.
TEST(ReadingRoles, AnEnglishThesisReadsAsAChineseOne) {
    const std::string bold16 = "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>";
    const Strings contents = {"Chapter 1 Introduction", "1.1 Background of wind speed forecasting in coastal areas",
                              "1.2 Objectives", "Chapter 2 Method", "2.1 Data and preprocessing", "References"};
    std::string body = para("Abstract") + para("This thesis studies wind speed forecasting with neural networks.") +
                       para("CONTENTS");
    for (const std::string& c : contents) body += para(c);
    body += para("First chapter: Introduction", "", "", bold16) +
            para("1.1 Background of wind speed forecasting in coastal areas") +
            para("Wind speed forecasting matters to the grid, and many methods have been proposed for it.") +
            para("1.2 Objectives") + para("This thesis aims at a better forecast of the wind speed in coastal areas.") +
            para("Chapter 2 Method", "", "", bold16) + para("2.1 Data and preprocessing") +
            para("The data come from ten stations, and they are cleaned before use.") + para("References") +
            para("[1] Smith J. Wind[M]. London: Wiley, 2020.");
    corpus::TempDir dir{"reading_roles_english"};
    const std::string src = fixture::make_docx(dir / "english.docx", fixthesis::package(body));
    for (const Json& profile : {Json(), school()}) {
        const std::map<std::string, std::string> rs = roles(src, profile);
        // The body's titles repeat the contents' titles: the map holds the later, the body's.
        EXPECT_EQ(rs.at("First chapter: Introduction"), "H1");
        EXPECT_EQ(rs.at("Chapter 2 Method"), "H1");
        EXPECT_EQ(rs.at("1.1 Background of wind speed forecasting in coastal areas"), "H2");
        EXPECT_EQ(rs.at("2.1 Data and preprocessing"), "H2");
        EXPECT_EQ(rs.at("The data come from ten stations, and they are cleaned before use."), "B");
        const docxutils::DocumentHandle doc = docxutils::load(src);
        const docxutils::StyleTable styles = docxutils::load_styles(src);
        const reading::ThesisReading rd = reading::read_thesis(*doc.root, {&styles, nullptr, nullptr});
        for (std::size_t i = 0; i < rd.paras.size(); ++i)
            if (rd.first_chap && i < *rd.first_chap && text::strip(rd.paras[i].text) == "1.2 Objectives")
                EXPECT_EQ(rd.roles[i].role, reading::Role::contents);
        ASSERT_TRUE(rd.first_chap);
        EXPECT_EQ(text::strip(rd.paras[*rd.first_chap].text), "First chapter: Introduction");
    }
    const std::vector<std::pair<const char*, std::optional<int>>> labels = {
        {"Chapter 1 Introduction", 1}, {"CHAPTER 3 RESULTS", 3}, {"Chapter Four: Discussion", 4},
        {"Chapter IV Experiments", 4}, {"First chapter: Introduction", 1}, {"The second chapter Method", 2},
        {"Chapters of the thesis", std::nullopt}, {"Chapter review", std::nullopt}, {"1 Introduction", std::nullopt}};
    for (const auto& [t, n] : labels) EXPECT_EQ(docxutils::english_chapter_number(t), n) << t;
    // Its own title is no field's remnant; a contents line naming it with its page is one.
    EXPECT_FALSE(docxutils::is_contents_text("Chapter 1 Introduction"));
    EXPECT_TRUE(docxutils::is_contents_text("Chapter 1 Introduction 1"));
    EXPECT_TRUE(docxutils::is_contents_text("TC \"Chapter 1\" \\l 1"));
}

// Chapters typed by hand: the thesis numbers them all alike, and the reading holds every one
// of them a chapter, with its sections, where their shapes are those of list items («2.研究
// 方法») or their number runs into the title («3大学生…»). Lines of the same shape that are no
// chapters stay what they are: an item of a list inside a section, an item over the chapter
// of its number, a list that runs up to the next chapter's number.
TEST(ReadingRoles, ChaptersTypedByHandAllOrNone) {
    const std::string bold = "<w:b/><w:sz w:val=\"32\"/>";
    auto chapter = [&](const std::string& t) { return para(t, "", "", bold); };
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::pair<std::string, std::string>> expect;
    };
    const std::vector<Case> cases = {
        {"chapters «N.» with sections, two without, an item list inside a section",
         chapter("1.绪论") + para("1.1 研究背景") + para(PROSE) + chapter("2.研究方法") + para("2.1 问卷设计") +
             para(PROSE) + para("1.人口变化情况") + para(PROSE) + para("2.人口面临的问题") + para(PROSE) +
             chapter("3.数据分析") + para("3.1 描述统计") + para(PROSE) + chapter("4. 影响因素：") +
             para("4.1 经济因素") + para(PROSE) + chapter("5.结语") + para(PROSE) + chapter("6.展望") + para(PROSE) + REFS,
         {{"1.绪论", "H1"}, {"1.1 研究背景", "H2"}, {"2.研究方法", "H1"}, {"2.1 问卷设计", "H2"},
          {"1.人口变化情况", "B"}, {"2.人口面临的问题", "B"}, {"3.数据分析", "H1"}, {"3.1 描述统计", "H2"},
          {"4. 影响因素：", "H1"}, {"4.1 经济因素", "H2"}, {"5.结语", "H1"}, {"6.展望", "H1"}}},
        {"numbers that run into their titles, then one with a point",
         chapter("1 绪论") + para("1.1 研究背景") + para(PROSE) + chapter("2 理论") + para("2.1 概念") + para(PROSE) +
             chapter("3大学生自助旅游需求实证分析") + para("3.1研究设计") + para(PROSE) +
             chapter("4大学生自助旅游需求分析结果") + para("4.1大学生对自助游的认识") + para(PROSE) +
             chapter("5.大学生自助旅游市场开发对策分析") + para("5.1设计个性旅游产品，满足大学生个性需求") + para(PROSE) +
             para("2.90 后大学生偏自主性，自助游受到热捧，自助游可以在旅游中选择自己的出行时间和路线，灵活度比较大。") + REFS,
         {{"3大学生自助旅游需求实证分析", "H1"}, {"4大学生自助旅游需求分析结果", "H1"},
          {"5.大学生自助旅游市场开发对策分析", "H1"}, {"5.1设计个性旅游产品，满足大学生个性需求", "H2"},
          {"2.90 后大学生偏自主性，自助游受到热捧，自助游可以在旅游中选择自己的出行时间和路线，灵活度比较大。", "B"}}},
        {"an item over the chapter of its number",
         chapter("1.绪论") + para("1.1 研究背景") + para(PROSE) + para("1.数据来源") + para(PROSE) + para("2.数据处理") +
             para(PROSE) + chapter("2.研究方法") + para("2.1 问卷设计") + para(PROSE) + REFS,
         {{"2.数据处理", "B"}, {"2.研究方法", "H1"}, {"2.1 问卷设计", "H2"}}},
        {"a list running up to the next number, set as the prose is",
         chapter("1.绪论") + para("1.1 研究背景") + para(PROSE) + chapter("2.方法") + para("2.1 设计") + para(PROSE) +
             para("1.问卷") + para("2.访谈") + para("3.观察") + para(PROSE) + REFS,
         {{"1.问卷", "B"}, {"2.访谈", "B"}, {"3.观察", "B"}}},
    };
    corpus::TempDir dir{"reading_roles_chapters"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string src = fixture::make_docx(dir / "chapters.docx",
                                                   fixthesis::package(para("摘要") + para(PROSE) + c.body));
        for (const Json& profile : {Json(), school()}) {
            const std::map<std::string, std::string> rs = roles(src, profile);
            for (const auto& [t, want] : c.expect) EXPECT_EQ(rs.at(t), want) << t;
        }
        // The copy shows every chapter and section in the outline at its level.
        Json p = school();
        headings_fix::fix(src, dir / "chapters.copy.docx", p);
        const docxutils::DocumentHandle copy = docxutils::load(dir / "chapters.copy.docx");
        std::map<std::string, std::string> styles;
        for (const xml::Element* e : copy.root->iter(wn::p)) {
            const xml::Element* ppr = e->find(wn::pPr);
            const xml::Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
            styles[text::strip(e->itertext_of(wn::t))] = ps ? ps->get_or(wn::val) : "";
        }
        for (const auto& [t, want] : c.expect)
            EXPECT_EQ(styles.at(t), want[0] == 'H' ? "Heading" + want.substr(1) : styles.at(t)) << t;
    }
}


// A template read as a thesis, as a school hands it out: sample titles typed by hand that
// carry their rule in brackets over placeholders, lines of rules of their own, a guide in
// square brackets over several paragraphs, body samples of placeholders whose only Latin
// words are in the rule, and a diagram's labels. The rules are instructions and the samples
// their parts; the check quotes no instruction and the correction leaves each as it was.
TEST(ReadingRoles, ATemplatesStatedRulesAreInstructionsAndItsSamplesItsParts) {
    const std::string hei3 = "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"30\"/>";
    const std::string hei4 = "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"28\"/>";
    const std::string song = "<w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/>";
    const std::string body_ppr = "<w:spacing w:line=\"300\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\"/><w:jc w:val=\"both\"/>";
    const std::string small = "<w:sz w:val=\"21\"/>";
    const std::string samp = "××××××××××××××××××××××××××××××××××××××××××××××××××××××××××××……";
    const std::string chap = "1 前言(黑体小三，加粗，居中)";
    const std::string sect = "1.1 ××××(黑体四号，加粗，左对齐)";
    const std::string sect2 = "1.2 ××××(黑体四号，加粗，左对齐)";
    const std::string rule_alone = "（正文宋体小四，首行缩进2字符，1.25倍行距，两端对齐）";
    const std::string rule_line = "正文：宋体，小四，1.25倍行距";
    const std::string body1 = samp + "（正文：宋体，小四（英文、数字：Times New Roman），1.25倍行距）";
    const Strings guide = {"[附：毕业论文正文格式要求：", "1．正文：段落起始空两个字符，宋体，小四，1.25倍行距。",
                           "2．量和单位必须采用国家标准。", "3．图、表、公式等前后与正文之间各有一行的间距；", "阅后删除。]"};
    std::string body = para(chap, "", "<w:jc w:val=\"center\"/>", hei3) + para(rule_alone, "", "", small) +
                       para(body1, "", body_ppr, song) + para(rule_line, "", "", small) + para(samp, "", body_ppr, song) +
                       para(sect, "", "<w:jc w:val=\"left\"/>", hei4) + para(samp, "", body_ppr, song);
    for (const std::string& g : guide) body += para(g, "", "", small);
    body += para(sect2, "", "<w:jc w:val=\"left\"/>", hei4) + para(samp + "。", "", body_ppr, song) +
            para("1n", "", "<w:jc w:val=\"left\"/>", small) + para(samp + "！", "", body_ppr, song) + REFS;

    corpus::TempDir dir{"reading_roles_template"};
    const std::string src = fixture::make_docx(dir / "template.docx", fixthesis::package(body));
    const std::map<std::string, std::string> rs = roles(src, Json());
    EXPECT_EQ(rs.at(chap), "H1");
    EXPECT_EQ(rs.at(sect), "H2");
    EXPECT_EQ(rs.at(text::strip(body1)), "B");
    for (const std::string& line : {rule_alone, rule_line}) EXPECT_EQ(rs.at(line), "说明文字") << line;
    for (const std::string& line : guide) EXPECT_EQ(rs.at(text::strip(line)), "说明文字") << line;
    EXPECT_NE(rs.at("1n"), "B");

    // Held against its own profile: the rules are the school's, the samples show them.
    const Json profile = format_profile::extract(src);
    const Strings q = quoted(format_checker::detail::diagnose(src, profile).all_issues);
    for (const std::string& line : {rule_alone, rule_line}) EXPECT_FALSE(names(q, line)) << "checked: " << line;
    for (const std::string& line : guide) EXPECT_FALSE(names(q, line)) << "checked: " << line;
    EXPECT_FALSE(names(q, "1n"));
    // Nothing else but the general advice that typed titles take a heading style.
    for (const auto& i : format_checker::detail::diagnose(src, profile).all_issues)
        if (!text::contains(i.message, "未使用标题样式")) ADD_FAILURE() << i.message;

    Json p = profile;
    const std::map<std::string, std::string> before = markup(src);
    headings_fix::fix(src, dir / "copy.docx", p);
    const std::map<std::string, std::string> after = markup(dir / "copy.docx");
    for (const std::string& line : {rule_alone, rule_line}) EXPECT_EQ(after.at(line), before.at(line)) << line;
    for (const std::string& line : guide) EXPECT_EQ(after.at(text::strip(line)), before.at(text::strip(line))) << line;
}

}  // namespace test_reading_roles
