// The Markdown summary block of a profile.
#include <gtest/gtest.h>

#include "qorv_app/core/format_profile/stage.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_profile_summary {

using qorv::Json;
using qorv::format_profile::profile_summary_block;

TEST(ProfileSummary, NoProfileOrEmptyGivesTheTwoWarningLines) {
    const std::string expect =
        "⚠️ **未使用学校模板画像**：本次按【通用规范】处理。\n"
        "> 如需按学校模板驱动，请在第①步选择学校模板并重新提取。\n";
    EXPECT_EQ(profile_summary_block(nullptr), expect);
    Json empty = Json::object();
    EXPECT_EQ(profile_summary_block(&empty), expect);
}

TEST(ProfileSummary, OnlyACommentCountGivesEveryDefault) {
    Json p = Json::parse(R"({"comment_count": 0})");
    EXPECT_EQ(profile_summary_block(&p),
              "### 学校模板画像摘要（来源：`（未知）`）\n"
              "> 批注 0 条 ｜ 标题样式 0 级 ｜ per-level 要素 0 组\n"
              "- 一级标题 L1：样式（未提取） ｜ 中文字体 — ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 —\n"
              "- 二级标题 L2：样式（未提取） ｜ 中文字体 — ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 —\n"
              "- 三级标题 L3：样式（未提取） ｜ 中文字体 — ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 —\n"
              "- 正文：中文字体 — ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 — ｜ 首行缩进 — ｜ 行距 —\n"
              "- 要求来源：一级标题 模板未给出要求（按通用规则核对） ｜ 二级标题 模板未给出要求（按通用规则核对） ｜ "
              "三级标题 模板未给出要求（按通用规则核对） ｜ 正文 模板未给出要求（按通用规则核对）\n"
              "- 参考文献格式：未提取\n"
              "\n"
              "⚠️ **该模板未提取到格式要求**（无标准标题样式，且批注未写明要求）。\n"
              "> 本次修正/检查将退化为【通用规范】，可能无法满足学校精确要求。\n"
              "> 建议：① 确认模板是 Word 文档且内含标题样式或批注；② 换用学校官方模板文件重试。\n");
}

TEST(ProfileSummary, LevelsStylesMarginsAndReferences) {
    Json p = Json::parse(R"({
      "source": "模板.docx", "comment_count": 3,
      "headingStyles": {"1": {"styleId": "Heading1", "font": "黑体", "size": "32"},
                        "2": {"styleId": "2", "font": "", "size": ""}},
      "levels": {"1": {"size": "小三", "sz": 30, "align": "center"},
                 "2": {"sz": 30, "align": "both", "en_font": "Arial"},
                 "3": {"sz": 21}, "body": {"zh_font": "宋体", "sz": 24, "indent_chars": 0,
                 "firstLineChars": "200", "line_val": 1.5}},
      "page": {"top": "1701", "bottom": "1418", "left": "1701", "right": "1417"},
      "refExample": [], "spec": {"reference": {"sz": 21}}
    })");
    std::string s = profile_summary_block(&p);
    EXPECT_EQ(s,
              "### 学校模板画像摘要（来源：`模板.docx`）\n"
              "> 批注 3 条 ｜ 标题样式 2 级 ｜ per-level 要素 4 组\n"
              "- 一级标题 L1：样式 `Heading1` ｜ 中文字体 黑体 ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 小三 ｜ "
              "对齐 居中\n"
              "- 二级标题 L2：样式 `2` ｜ 中文字体 — ｜ 英文字体 Arial ｜ 字号 小三 ｜ 对齐 两端对齐\n"
              "- 三级标题 L3：样式（未提取） ｜ 中文字体 — ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 五号\n"
              // As the correction applies them: an indent of 0 takes the indent away (the style's
              // own 200 hundredths of a character are not applied); a line value without a rule
              // is exact points (1.5, to the twip: 30).
              "- 正文：中文字体 宋体 ｜ 英文字体 Times New Roman（默认，模板未指定） ｜ 字号 小四 ｜ 首行缩进 0 字符 ｜ "
              "行距 固定值 1.5 磅\n"
              // An older profile records no sources: its levels' rules are its styles', the
              // comments (counted, none kept apart for a level) having stated none.
              "- 要求来源：一级标题 模板样式 ｜ 二级标题 模板样式 ｜ 三级标题 模板样式 ｜ 正文 模板样式\n"
              "- 页边距：上 3.00cm ｜ 下 2.50cm ｜ 左 3.00cm ｜ 右 2.50cm\n"
              "- 参考文献格式：已提取（0 条例）\n"
              "\n"
              "⚠️ 该模板的 3 条批注**未写明格式要求**：以下要素来自模板样式定义，可能与学校要求有出入。\n");
}

TEST(ProfileSummary, SizeDisplay) {
    // As Word names a size: by its Chinese name where it has one, else in points. A level's sz
    // is half-points whatever its value (18 is 小五, not 18 points); a size text is a name or
    // points; a template style's own size is half-points above 20, points up to 20.
    struct Case {
        const char* key;  // in levels "1", or "style" for headingStyles "1" size
        Json v;
        std::string shown;
    } cases[] = {{"sz", 24, "小四"},          {"sz", "24", "小四"},         {"sz", 21, "五号"},
                 {"sz", 25, "12.5 磅"},       {"sz", 30, "小三"},           {"sz", 32, "三号"},
                 {"sz", 18, "小五"},          {"sz", 20, "10 磅"},          {"size", "小三", "小三"},
                 {"size", "小三号", "小三"},  {"size", "15pt", "小三"},     {"size", "13磅", "13 磅"},
                 {"size", "大", "大"},        {"style", "32", "三号"},      {"style", "10.5", "五号"}};
    for (const auto& c : cases) {
        Json p = {{"comment_count", 1}};
        if (std::string(c.key) == "style")
            p["headingStyles"] = {{"1", {{"styleId", "H1"}, {"size", c.v}}}};
        else
            p["levels"] = {{"1", {{c.key, c.v}}}};
        std::string s = profile_summary_block(&p);
        EXPECT_NE(s.find("｜ 字号 " + c.shown + "\n"), std::string::npos) << c.v.dump() << "\n" << s;
    }
}

TEST(ProfileSummary, NoCommentsWarningWhenStylesWereFound) {
    Json p = Json::parse(R"({"levels": {"1": {}, "2": {}, "3": {}, "body": {}}})");
    std::string s = profile_summary_block(&p);
    EXPECT_NE(s.find("\n\n⚠️ 该模板**未检测到批注**：以下要素来自模板样式定义，可能与学校要求有出入。\n"
                     "> 学校批注是最权威的格式要求；如学校有含批注的官方模板，请更换后重新提取。\n"),
              std::string::npos)
        << s;
    EXPECT_EQ(s.back(), '\n');
}
TEST(ProfileSummary, EachLevelNamesWhereItsRuleComesFromAndARangeReadsAsARange) {
    Json p = Json::parse(R"({
      "source": "模板.docx", "comment_count": 2,
      "headingStyles": {"1": {"styleId": "H1"}},
      "levels": {"1": {"sz": 30}, "2": {"sz": 28}, "3": {}, 
                 "body": {"sz": 24, "line_rule": "exact", "line_val": 18, "line_val_max": 22}},
      "spec": {"cats": {"h1": {"sz": 30}}},
      "sources": {"1": "comments", "2": "sample", "body": "text"}
    })");
    std::string s = profile_summary_block(&p);
    EXPECT_NE(s.find("｜ 行距 固定值 18~22 磅\n"), std::string::npos) << s;
    EXPECT_NE(s.find("- 要求来源：一级标题 学校批注 ｜ 二级标题 模板示例 ｜ 三级标题 模板未给出要求（未核对） ｜ "
                     "正文 模板中的说明文字\n"),
              std::string::npos)
        << s;
    // Comments that gave a rule: no warning.
    EXPECT_EQ(s.find("⚠️"), std::string::npos) << s;

    // A range of multiples; the comments, counted, gave none of the rules.
    p["levels"]["body"] = Json::parse(R"({"sz": 24, "line_rule": "auto", "line_val": 300, "line_val_max": 360})");
    p["sources"]["1"] = "text";
    p["sources"]["3"] = "style";
    s = profile_summary_block(&p);
    EXPECT_NE(s.find("｜ 行距 1.25~1.5 倍行距\n"), std::string::npos) << s;
    EXPECT_NE(s.find("- 要求来源：一级标题 模板中的说明文字 ｜ 二级标题 模板示例 ｜ 三级标题 模板未给出要求（未核对） ｜ "
                     "正文 模板中的说明文字\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("\n\n⚠️ 该模板的 2 条批注**未写明格式要求**：以下要素来自模板中的说明文字与模板示例，"
                     "可能与学校要求有出入。\n"),
              std::string::npos)
        << s;
    // No comments at all: the warning names what the rules come from instead.
    p["comment_count"] = 0;
    s = profile_summary_block(&p);
    EXPECT_NE(s.find("⚠️ 该模板**未检测到批注**：以下要素来自模板中的说明文字与模板示例，可能与学校要求有出入。\n"),
              std::string::npos)
        << s;
}

}  // namespace test_profile_summary
