// The format profile of a template end to end: extraction from small built templates against
// golden profiles, the command line (printing, -o, usage, failures as a process), and every
// template of the corpus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/proc_util.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_profile_extract {

using namespace qorv;
namespace fp = qorv::format_profile;
namespace fs = std::filesystem;

namespace {

const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";

// ---- Template builders -----------------------------------------------------------------

std::string style(const std::string& type, const std::string& id, const std::string& name,
                  const std::string& inner = "", bool is_default = false) {
    return "<w:style w:type=\"" + type + "\"" + (is_default ? " w:default=\"1\"" : "") + " w:styleId=\"" + id +
           "\"><w:name w:val=\"" + name + "\"/>" + inner + "</w:style>";
}

std::string styles_xml(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles " + WNS + ">" + inner +
           "</w:styles>";
}

std::string comments_xml(const std::vector<std::string>& texts) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:comments " + WNS + ">";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        s += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"教务处\"><w:p><w:r><w:t>" + texts[i] +
             "</w:t></w:r></w:p></w:comment>";
    }
    return s + "</w:comments>";
}

// A paragraph in style `sid` ("" for none) with optional pPr markup and run properties.
std::string para(const std::string& text, const std::string& sid = "", const std::string& ppr = "",
                 const std::string& rpr = "") {
    std::string p = "<w:p>";
    if (!sid.empty() || !ppr.empty()) {
        p += "<w:pPr>";
        if (!sid.empty()) p += "<w:pStyle w:val=\"" + sid + "\"/>";
        p += ppr + "</w:pPr>";
    }
    p += "<w:r>";
    if (!rpr.empty()) p += "<w:rPr>" + rpr + "</w:rPr>";
    return p + "<w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

const std::string RED = "<w:color w:val=\"FF0000\"/>";

// A template that exercises every part of the extraction: duplicate style ids, a linked
// character style, body-named character and table styles after the normal style, contents
// entries in a contents style, a contents line naming the reference list before the list
// itself, comments with requirements, structural pages with hint paragraphs, a three-line
// table and a reference list of more than 8 entries.
fixture::Entries rich_template() {
    const std::string styles = styles_xml(
        style("paragraph", "Normal", "Normal",
              "<w:pPr><w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/><w:spacing w:line=\"360\" "
              "w:lineRule=\"auto\"/></w:pPr><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" "
              "w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"24\"/></w:rPr>",
              true) +
        style("paragraph", "Heading1", "heading 1",
              "<w:basedOn w:val=\"Normal\"/><w:pPr><w:jc w:val=\"center\"/><w:spacing w:before=\"480\" "
              "w:after=\"360\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/></w:rPr>") +
        // First definition of Heading2: word processors use it, the later one of the same id is dead.
        style("paragraph", "Heading2", "heading 2", "<w:rPr><w:sz w:val=\"99\"/></w:rPr>") +
        style("paragraph", "TOC1", "toc 1", "<w:pPr><w:ind w:firstLineChars=\"0\"/></w:pPr>") +
        style("paragraph", "BodyText", "Body Text", "<w:rPr><w:sz w:val=\"21\"/></w:rPr>") +
        style("paragraph", "Heading2", "heading 2",
              "<w:pPr><w:jc w:val=\"left\"/><w:spacing w:line=\"400\" w:lineRule=\"exact\"/></w:pPr>"
              "<w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"黑体\" w:hAnsi=\"Arial\"/><w:sz w:val=\"28\"/></w:rPr>") +
        // Linked character style of the level-1 heading, later in the table.
        style("character", "Heading1Char", "标题 1 字符", "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr>") +
        style("character", "DefaultParagraphFont", "Default Paragraph Font", "", true) +
        style("table", "TableNormal", "Normal Table", "", true) +
        style("paragraph", "Caption", "caption", "<w:pPr><w:jc w:val=\"center\"/></w:pPr>"));

    std::string body;
    body += para("目录", "", "<w:jc w:val=\"center\"/>");
    // Contents entries outnumber the real level-1 headings; their style must not count.
    body += para("第1章 绪论", "TOC1") + para("第2章 方法", "TOC1") + para("第3章 结果", "TOC1");
    body += para("参考文献12", "TOC1");
    // A sentence that begins with the word is no title either.
    body += para("参考文献按引用的先后顺序编号，列于正文之后，格式见后文的说明。");
    // Enough empty paragraphs that a search starting at the contents line would not reach
    // the reference list.
    for (int i = 0; i < 60; ++i) body += "<w:p/>";
    body += para("摘 要", "", "<w:jc w:val=\"center\"/>", "<w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"30\"/>");
    body += para("（此处为填写说明，正式提交时删除）", "", "", RED);
    body += para("本文研究模板的格式要求。", "", "<w:ind w:firstLineChars=\"200\"/>", "<w:sz w:val=\"24\"/>");
    body += para("Abstract", "", "<w:jc w:val=\"center\"/>",
                 "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:b/><w:sz w:val=\"30\"/>");
    body += para("This thesis studies template formats.", "Normal", "<w:jc w:val=\"both\"/>");
    body += para("第1章 绪论", "Heading1");
    body += para("1.1 研究背景", "Heading2");
    body += para("1.1.1 细节", "Normal");
    body += para("正文段落。", "Normal");
    body += para("1.2 研究意义", "Heading2");
    body += para("第2章 方法", "Heading1");
    body += para("2.1 方法概述", "Caption");
    body += para("2.1.1 步骤", "Normal");
    body +=
        "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"12\"/><w:left w:val=\"none\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"12\"/><w:right w:val=\"none\"/><w:insideH w:val=\"single\"/>"
        "<w:insideV w:val=\"none\"/></w:tblBorders></w:tblPr><w:tr><w:tc>" +
        para("表格内容") + "</w:tc></w:tr></w:tbl>";
    body += para("参考文献", "Heading1");
    body += para("（按引用顺序著录）");
    for (int i = 1; i <= 11; ++i) {
        std::string lead = i == 3 ? "　 " : "";  // leading ideographic and ASCII spaces are trimmed
        std::string entry = lead + "[" + std::to_string(i) + "] 作者" + std::to_string(i) + ". 题名[J]. 刊名, 2020.";
        if (i == 2) entry = "［2］ 全角括号不算编号.";
        if (i == 4) entry = "4. 无括号不算编号.";
        body += para(entry, "", "<w:ind w:hangingChars=\"200\" w:hanging=\"420\"/>", "<w:sz w:val=\"21\"/>");
    }
    body += para("致谢", "Heading1");
    body += para("感谢导师。", "", "", "<w:rFonts w:eastAsia=\"楷体\"/>");
    body +=
        "<w:sectPr><w:pgMar w:top=\"1701\" w:right=\"1417\" w:bottom=\"1418\" w:left=\"1701\" w:header=\"851\" "
        "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>";

    return fixture::minimal_package(
        body, {{"word/styles.xml", styles},
               {"word/comments.xml", comments_xml({
                                         "一级标题：黑体三号，居中，大纲级别1级",
                                         "三级标题：黑体小四号",
                                         "正文：宋体小四号，首行缩进2字符，行距固定值20磅",
                                         "页边距：上—3 cm，下—2.5 cm",
                                         "摘要内容：宋体小四号",
                                         "请注意本页说明",
                                     })}});
}

// No styles part, no comments, no tables, no section properties, no reference list: headings
// in a style id that the (missing) style table does not define.
fixture::Entries bare_template() {
    std::string body = para("第1章 引言", "Heading1") + para("第2章 结论", "Heading1") + para("一些文字。") +
                       para("1.1 小节", "MyHeading");
    return fixture::minimal_package(body);
}

struct GoldenCase {
    const char* name;  // golden file tests/golden/<name>.json, template <name>.docx
    fixture::Entries (*make)();
};

const GoldenCase GOLDEN_CASES[] = {
    {"profile_rich", rich_template},
    {"profile_bare", bare_template},
};

std::string golden_path(const std::string& name) {
    return std::string(QORV_SOURCE_DIR) + "/tests/golden/" + name + ".json";
}

std::string run_main(const std::vector<std::string>& argv, int& status) {
    std::ostringstream out;
    status = fp::main(argv, out);
    return out.str();
}

// Where the command-line programs are built: beside the test binary.
std::string program_path(const std::string& name) {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / name).string();
}

bool dir_is_empty_but(const std::string& dir, const std::string& keep) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename() != keep) return false;
    }
    return true;
}

// The numbered lines of the 60 paragraphs from the first paragraph whose whole text is a
// bare reference-list title, at most 8: an outside view of where the samples must come from.
Json numbered_lines_after_bare_title(const std::string& tpl) {
    static const std::regex numbered(R"(^\[[0-9]+\])");
    const docxutils::DocumentHandle doc = docxutils::load(tpl);
    std::vector<std::string> texts;
    for (const xml::Element* e : fp::detail::template_paragraphs(*doc.root)) texts.push_back(fp::detail::para_text(*e));
    Json out = Json::array();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string t;
        for (char ch : texts[i])
            if (ch != ' ' && ch != '\t') t += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (t != "参考文献" && t != "references") continue;
        for (std::size_t j = i; j < std::min(texts.size(), i + 60) && out.size() < 8; ++j) {
            std::string line = text::strip(texts[j]);
            if (std::regex_search(line, numbered)) out.push_back(line);
        }
        // A title with no entry after it (a line of a table of shortcuts) is not the list's.
        if (!out.empty()) break;
    }
    return out;
}

}  // namespace

// ---- Golden profiles of built templates ------------------------------------------------

// Set QORV_UPDATE_GOLDEN=1 to rewrite the golden files from the current output (then check
// every changed value by hand before keeping them).
TEST(ProfileExtract, BuiltTemplatesMatchTheirGoldenProfiles) {
    const bool update = std::getenv("QORV_UPDATE_GOLDEN") != nullptr;
    const std::string dir = corpus::temp_dir("extract_golden");
    for (const GoldenCase& c : GOLDEN_CASES) {
        SCOPED_TRACE(c.name);
        const std::string tpl = fixture::make_docx(dir + "/" + c.name + ".docx", c.make());
        const std::string out = dir + "/" + c.name + ".json";
        int status = -1;
        const std::string printed = run_main({"format-profile", tpl, "-o", out}, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(printed, "已写出格式画像 -> " + out + "\n");
        const std::string text = fileio::read_all(out);
        if (update) {
            fs::create_directories(fs::path(golden_path(c.name)).parent_path());
            std::ofstream(golden_path(c.name), std::ios::binary) << text;
            continue;
        }
        EXPECT_EQ(text, fileio::read_all(golden_path(c.name)));
    }
    fs::remove_all(dir);
}

// A profile file that an earlier version wrote (scu_software's template, before sizes written
// with digits, the body style by use and font lists were read) is read as written: nothing is
// dropped or warned about, and the readers see its values as they were.
TEST(ProfileLoad, AProfileWrittenBeforeReadsAsItDid) {
    const std::string path = golden_path("profile_written_before");
    testing::internal::CaptureStderr();
    const Json got = fp::load_profile_file(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(got, js::parse(fileio::read_all(path)));
    EXPECT_EQ(got["body"]["styleId"], "1");
    EXPECT_EQ(got["levels"]["1"]["sz"], 44);
    EXPECT_EQ(got["headingStyles"]["1"]["size"], "44");
    EXPECT_EQ(got["page"]["top"], "1418");
    const std::string summary = fp::profile_summary_block(&got);
    EXPECT_NE(summary.find("- 一级标题 L1：样式 `2` ｜ 中文字体 黑体 ｜ 英文字体 Times New Roman ｜ 字号 二号 ｜ 对齐 居中"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("- 正文：中文字体 宋体 ｜ 英文字体 Times New Roman ｜ 字号 五号"), std::string::npos) << summary;
    EXPECT_NE(summary.find("- 页边距：上 2.50cm"), std::string::npos) << summary;
}

// The properties the golden files pin down, stated once more so that a regenerated golden
// file cannot silently lose them.
TEST(ProfileExtract, RichTemplateKeyFacts) {
    const std::string dir = corpus::temp_dir("extract_rich");
    const std::string tpl = fixture::make_docx(dir + "/rich.docx", rich_template());
    const Json p = fp::extract(tpl);

    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    EXPECT_EQ(keys, std::vector<std::string>(fp::PROFILE_KEYS.begin(), fp::PROFILE_KEYS.end()));

    // Body: the default paragraph style, not the later body-named character or table style.
    EXPECT_EQ(p["body"]["styleId"], "Normal");
    EXPECT_EQ(p["levels"]["body"]["zh_font"], "宋体");
    // The comment's fixed line spacing wins over the style's auto spacing.
    EXPECT_EQ(p["levels"]["body"]["line_rule"], "exact");
    EXPECT_EQ(p["levels"]["body"]["line_val"], 20);

    // The linked character style replaces the paragraph style of level 1; of a duplicate id
    // the first definition is the one read, as in Word, for the summary and the anchor alike.
    EXPECT_EQ(p["headings"]["1"]["styleId"], "Heading1Char");
    EXPECT_EQ(p["headings"]["2"]["size"], "99");
    EXPECT_EQ(p["levels"]["2"]["sz"], 99);
    EXPECT_FALSE(p["levels"]["2"].contains("line_rule"));

    // Anchors: contents entries do not vote; level 3 sits in the normal style and gets none.
    EXPECT_EQ(p["headingStyles"]["1"]["styleId"], "Heading1");
    EXPECT_EQ(p["headingStyles"]["2"]["styleId"], "Heading2");
    EXPECT_FALSE(p["headingStyles"].contains("3"));
    EXPECT_EQ(p["headingStyles"]["1"]["size"], "三号");
    EXPECT_EQ(p["headingStyles"]["1"]["outline_level"], 1);
    EXPECT_EQ(p["levels"]["3"], p["spec"]["cats"]["h3"]);

    // The real list, not the contents line: entries 1, 3 (trimmed), 5..10.
    const Json& refs = p["refExample"];
    ASSERT_EQ(refs.size(), 8u);
    EXPECT_EQ(refs[0], "[1] 作者1. 题名[J]. 刊名, 2020.");
    EXPECT_EQ(refs[1], "[3] 作者3. 题名[J]. 刊名, 2020.");
    EXPECT_EQ(refs[7], "[10] 作者10. 题名[J]. 刊名, 2020.");
    EXPECT_EQ(p["spec"]["cats"]["reference"]["indent_type"], "hanging");
    EXPECT_EQ(p["spec"]["cats"]["reference_heading"]["sz"], 32);  // the Heading1 title, not the contents style

    EXPECT_EQ(p["tables"]["threeLine"], true);
    EXPECT_EQ(p["comment_count"], 6);
    fs::remove_all(dir);
}

TEST(ProfileExtract, PageIsTheBodysPageSetupNotTheCoversOwn) {
    // A cover of its own section with other margins (as the sysu template has): the pages from
    // the first chapter on are the template's page setup, which a thesis is checked and
    // corrected against.
    const std::string dir = corpus::temp_dir("extract_page");
    const std::string body =
        "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/>"
        "</w:sectPr></w:pPr><w:r><w:t>本科生毕业论文</w:t></w:r></w:p>" +
        para("第1章 绪论", "Heading1") + para("正文。") +
        "<w:sectPr><w:pgMar w:top=\"1418\" w:right=\"1701\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"851\"/>"
        "</w:sectPr>";
    const Json p = fp::extract(fixture::make_docx(dir + "/t.docx", fixture::minimal_package(body)));
    EXPECT_EQ(js::dump(p["page"], -1), R"({"top": "1418", "bottom": "1134", "left": "1701", "right": "1701", "header": "851"})");
    // A back page of its own last section with narrower margins: still the body's section.
    const std::string back =
        "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/>"
        "</w:sectPr></w:pPr><w:r><w:t>本科生毕业论文</w:t></w:r></w:p>" +
        para("第1章 绪论", "Heading1") + para("正文。") +
        "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1418\" w:right=\"1701\" w:bottom=\"1134\" w:left=\"1701\"/>"
        "</w:sectPr></w:pPr><w:r><w:t>正文。</w:t></w:r></w:p>" +
        para("封底") +
        "<w:sectPr><w:pgMar w:top=\"850\" w:right=\"850\" w:bottom=\"850\" w:left=\"850\"/></w:sectPr>";
    const Json pb = fp::extract(fixture::make_docx(dir + "/b.docx", fixture::minimal_package(back)));
    EXPECT_EQ(pb["page"]["left"], "1701");
    const std::string sysu = std::string(QORV_CORPUS_DIR) + "/templates/sysu_undergrad_template.docx";
    if (fs::exists(sysu)) { EXPECT_EQ(fp::extract(sysu)["page"]["left"], "1701"); }
    fs::remove_all(dir);
}

// ---- The body style ---------------------------------------------------------------------

TEST(ProfileExtract, BodyStyleIsTheNormalParagraphStyle) {
    struct S {
        const char* id;
        const char* name;
        const char* type;
        bool is_default;
    };
    struct Case {
        const char* what;
        std::vector<S> styles;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"default paragraph style wins over earlier and later body names",
         {{"BodyText", "Body Text", "paragraph", false},
          {"a", "Normal", "paragraph", true},
          {"a0", "Default Paragraph Font", "character", true},
          {"a1", "Normal Table", "table", true}},
         1},
        {"without a default: the first body-named paragraph style",
         {{"a0", "Default Paragraph Font", "character", false},
          {"x", "正文文本", "paragraph", false},
          {"y", "Normal", "paragraph", false}},
         1},
        {"a missing type counts as paragraph", {{"n", "Normal", "", false}}, 0},
        {"character, table and numbering styles never qualify",
         {{"a0", "Default Paragraph Font", "character", true},
          {"a1", "Normal Table", "table", true},
          {"a2", "Normal List", "numbering", true}},
         std::nullopt},
        {"a default paragraph style with any name", {{"Caption", "caption", "paragraph", false}, {"z", "我的样式", "paragraph", true}}, 1},
        {"no style", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        docxutils::StyleTable t;
        for (const S& s : c.styles) {
            docxutils::StyleEntry e;
            e.name = s.name;
            e.type = s.type;
            e.is_default = s.is_default;
            t.entries.emplace_back(std::string(s.id), std::move(e));
        }
        EXPECT_EQ(fp::detail::body_style_index(t), c.expected);
    }
}

TEST(ProfileExtract, BodyIsTheStyleTheBodyTextUses) {
    // As SUSTech's template: Normal (the default) shows 等线 五号, while the body text sits in a
    // style of its own based on it; that style's values come along its chain and the defaults.
    const std::string styles = styles_xml(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr>"
        "</w:rPrDefault></w:docDefaults>" +
        style("paragraph", "a", "Normal", "<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"等线\"/></w:rPr>",
              true) +
        style("paragraph", "a0", "论文正文",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:ind "
              "w:firstLineChars=\"200\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr>") +
        style("paragraph", "b0", "说明", "<w:basedOn w:val=\"a\"/><w:rPr><w:sz w:val=\"18\"/></w:rPr>") +
        style("paragraph", "TOC1", "toc 1") + style("paragraph", "1", "heading 1", "<w:basedOn w:val=\"a\"/>") +
        style("paragraph", "2", "heading 2", "<w:basedOn w:val=\"a\"/>"));
    auto table = [](const std::string& cell_style, int cells) {
        std::string t = "<w:tbl><w:tr>";
        for (int i = 0; i < cells; ++i) t += "<w:tc>" + para("格" + std::to_string(i), cell_style) + "</w:tc>";
        return t + "</w:tr></w:tbl>";
    };
    // The front matter, the headings, the captions, the tables and the reference list are no
    // body text: the normal style they use does not count.
    auto frame = [&](const std::string& body_text) {
        std::string b = para("目录") + para("层级展示\t1", "TOC1") + para("参考文献\t5", "TOC1");
        for (int i = 0; i < 4; ++i) b += para("声明页的说明文字。");
        b += para("层级展示", "1") + para("小节", "2") + body_text + para("图 1 一张图片") + table("a", 6);
        b += para("参考文献");
        for (int i = 1; i <= 5; ++i) b += para("[" + std::to_string(i) + "] 作者. 题名[J]. 刊名, 2020.");
        return b;
    };
    struct Case {
        const char* what;
        std::string body_text;
        const char* body_style;
    };
    const Case cases[] = {
        {"most body paragraphs in their own style", para("正文一。", "a0") + para("正文二。", "a0") + para("正文三。"),
         "a0"},
        {"no majority: the default style stays", para("正文一。", "a0") + para("正文二。") + para("说明。", "b0"), "a"},
        {"the body text in the default style", para("正文一。") + para("正文二。", "a0") + para("正文三。"), "a"},
        {"a style only in tables is no body", para("正文一。") + table("a0", 9), "a"},
    };
    const std::string dir = corpus::temp_dir("extract_body_use");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tpl = fixture::make_docx(
            dir + "/t.docx", fixture::minimal_package(frame(c.body_text), {{"word/styles.xml", styles}}));
        const Json p = fp::extract(tpl);
        EXPECT_EQ(p["body"]["styleId"], c.body_style);
        if (std::string(c.body_style) == "a0") {
            EXPECT_EQ(p["body"]["name"], "论文正文");
            EXPECT_EQ(p["levels"]["body"], js::parse(R"({"zh_font":"宋体","sz":24,"align":"both","indent_type":"first",
                                                       "indent_chars":2,"line_rule":"auto","line_val":360})"));
        } else {
            EXPECT_EQ(p["levels"]["body"], js::parse(R"({"zh_font":"等线","sz":21,"align":"both"})"));
        }
    }
    // Without a chapter there is no body text to go by: the name rule decides.
    const std::string none = fixture::make_docx(
        dir + "/none.docx", fixture::minimal_package(para("正文一。", "a0") + para("正文二。", "a0"),
                                                     {{"word/styles.xml", styles}}));
    EXPECT_EQ(fp::extract(none)["body"]["styleId"], "a");
    fs::remove_all(dir);
}

TEST(ProfileExtract, TheBodyIsWhatTheBodyTextShowsNotAListOrTheDefaults) {
    // Normal states nothing: Word's defaults show 等线 五号. A list style holds numbered items,
    // and the body style «正文缩进» takes its 2-character indent from its base, writing only a
    // first line of 0 twips itself.
    const std::string styles = styles_xml(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"等线\"/><w:sz w:val=\"21\"/></w:rPr>"
        "</w:rPrDefault></w:docDefaults>" +
        style("paragraph", "a", "Normal", "", true) +
        style("paragraph", "1", "heading 1", "<w:basedOn w:val=\"a\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
        style("paragraph", "a9", "List Paragraph",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:ind w:firstLineChars=\"0\" w:left=\"420\"/></w:pPr>") +
        style("paragraph", "b0", "正文基础", "<w:basedOn w:val=\"a\"/><w:pPr><w:ind w:firstLineChars=\"200\"/></w:pPr>") +
        style("paragraph", "b1", "正文缩进", "<w:basedOn w:val=\"b0\"/><w:pPr><w:ind w:firstLine=\"0\"/></w:pPr>"));
    const std::string numbering =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering " + WNS +
        "><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
        "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "</w:numbering>";
    const std::string list_item_ppr = "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>";
    const std::string refs = para("参考文献") + para("[1] 作者. 题名[J]. 刊名, 2020.");
    const std::string dir = corpus::temp_dir("extract_body_shown");

    // One body paragraph, set directly in 宋体 小四 at exactly 20 points, as scu_undergrad's.
    const std::string one = fixture::make_docx(
        dir + "/one.docx",
        fixture::minimal_package(para("1 绪论", "1") +
                                     para("正文正文正文。", "", "<w:spacing w:line=\"400\" w:lineRule=\"exact\"/>",
                                          "<w:rFonts w:ascii=\"宋体\" w:eastAsia=\"宋体\" w:hAnsi=\"宋体\"/><w:sz w:val=\"24\"/>") +
                                     refs,
                                 {{"word/styles.xml", styles}}));
    const Json p1 = fp::extract(one);
    EXPECT_EQ(p1["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(p1["levels"]["body"]["sz"], 24);
    EXPECT_EQ(p1["levels"]["body"]["line_rule"], "exact");
    EXPECT_EQ(p1["levels"]["body"]["line_val"], 20);
    EXPECT_EQ(p1["body"]["font"], "宋体");
    EXPECT_EQ(p1["body"]["size"], "24");

    // More list items than body paragraphs: the body is still the body text's style, with the
    // indent its chain shows; so is the abstract's sample in it.
    std::string body = para("摘要") + para("本文研究了一种方法。", "b1") + para("1 绪论", "1");
    for (int i = 0; i < 3; ++i) body += para("列表项" + std::to_string(i), "a9", list_item_ppr);
    body += para("正文一。", "b1") + para("正文二。", "b1") + refs;
    const std::string listed = fixture::make_docx(
        dir + "/listed.docx",
        fixture::minimal_package(body, {{"word/styles.xml", styles}, {"word/numbering.xml", numbering}}));
    const Json p2 = fp::extract(listed);
    EXPECT_EQ(p2["body"]["styleId"], "b1");
    EXPECT_EQ(p2["body"]["firstLineChars"], "200");
    EXPECT_EQ(p2["levels"]["body"]["indent_type"], "first");
    EXPECT_EQ(p2["levels"]["body"]["indent_chars"], 2);
    EXPECT_EQ(p2["spec"]["cats"]["abstract"]["indent_chars"], 2);
    fs::remove_all(dir);
}

TEST(ProfileExtract, WhatMostParagraphsOfARoleShowOutranksTheirStyle) {
    // As scu_software's template: body text in 小四 set directly over a 五号 normal style,
    // chapter titles without the spacing their style gives; a comment states level 2's size,
    // which the level's own paragraphs break, and the comment holds.
    const std::string styles = styles_xml(
        style("paragraph", "a", "Normal",
              "<w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr>",
              true) +
        style("paragraph", "1", "heading 1",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:spacing w:before=\"340\" w:after=\"330\" w:line=\"578\" "
              "w:lineRule=\"auto\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>") +
        style("paragraph", "2", "heading 2",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:spacing w:line=\"416\" w:lineRule=\"auto\"/><w:outlineLvl "
              "w:val=\"1\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>"));
    const std::string plain_spacing = "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"360\" w:lineRule=\"auto\"/>";
    const std::string small4 = "<w:sz w:val=\"24\"/>";
    std::string body = para("1 绪论", "1", plain_spacing) + para("1.1 背景", "2", plain_spacing, "<w:sz w:val=\"24\"/>");
    for (int i = 0; i < 3; ++i) body += para("正文" + std::to_string(i) + "。", "", "", small4);
    // One paragraph of four with an indent is no rule of the body.
    body += para("说明。", "", "<w:ind w:firstLineChars=\"200\"/>");
    body += para("2 方法", "1", plain_spacing) + para("2.1 数据", "2", plain_spacing, "<w:sz w:val=\"24\"/>");
    body += para("参考文献") + para("[1] 作者. 题名[J]. 刊名, 2020.");
    const std::string dir = corpus::temp_dir("extract_shown_roles");
    const std::string tpl = fixture::make_docx(
        dir + "/t.docx",
        fixture::minimal_package(body, {{"word/styles.xml", styles},
                                        {"word/comments.xml", comments_xml({"2级标题：4号宋体加粗，居中。"})}}));
    const Json lv = fp::extract(tpl)["levels"];
    EXPECT_EQ(lv["body"], js::parse(R"({"zh_font":"宋体","sz":24,"align":"both"})"));
    const Json& h1 = lv["1"];
    EXPECT_EQ(h1["sz"], 32);
    EXPECT_EQ(h1["before_pt"], 0);
    EXPECT_EQ(h1["after_pt"], 0);
    EXPECT_EQ(h1["line_rule"], "auto");
    EXPECT_EQ(h1["line_val"], 360);
    const Json& h2 = lv["2"];
    EXPECT_EQ(h2["sz"], 28);  // the comment's, not the 24 its paragraphs show
    EXPECT_EQ(h2["align"], "center");
    EXPECT_EQ(h2["line_val"], 360);
    fs::remove_all(dir);
}

TEST(ProfileExtract, ALevelWithoutAStyleOfItsOwnHoldsWhatItsHeadingsShow) {
    const std::string base_styles =
        style("paragraph", "a", "Normal", "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"24\"/></w:rPr>", true) +
        style("paragraph", "1", "heading 1",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"44\"/></w:rPr>");
    // The size, font and alignment a level holds (null where it holds none).
    auto look = [](const Json& level) {
        Json out = Json::object();
        for (const char* k : {"sz", "zh_font", "align"}) {
            const Json* v = js::get(level, k);
            out[k] = v != nullptr ? *v : Json();
        }
        return out;
    };
    const std::string dir = corpus::temp_dir("extract_unstyled_level");
    std::string text;
    for (int i = 0; i < 3; ++i) text += para("正文" + std::to_string(i) + "。");
    const std::string refs = para("参考文献") + para("[1] 作者. 题名[J]. 刊名, 2020.");
    {
        // As buaa_checkbox's template: its chapters sit in a style of another name, based on
        // heading 1, that names no level; they show 黑体 16 pt centred.
        const std::string styles = styles_xml(
            base_styles + style("paragraph", "phdchapter", "phd_chapter",
                                "<w:basedOn w:val=\"1\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr>"
                                "<w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr>"));
        const std::string tpl = fixture::make_docx(
            dir + "/custom.docx",
            fixture::minimal_package(para("绪论", "phdchapter") + text + para("方法", "phdchapter") + text + refs,
                                     {{"word/styles.xml", styles}}));
        const Json p = fp::extract(tpl);
        EXPECT_FALSE(js::present(p["headingStyles"], "1"));
        EXPECT_EQ(look(p["levels"]["1"]), js::parse(R"({"sz":32,"zh_font":"黑体","align":"center"})"));
    }
    {
        // As bupt's template: its first chapter lists a thesis's parts, «参考文献» among them
        // in running text; the chapters after that line speak for level 1 too.
        const std::string parts = para("论文由以下部分组成：") + para("参考文献") + para("附录") + para("致谢");
        const std::string h = "<w:jc w:val=\"center\"/>";
        const std::string hr = "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/>";
        const std::string tpl = fixture::make_docx(
            dir + "/parts.docx",
            fixture::minimal_package(para("绪论", "1", h, hr) + parts + text + para("方法", "1", h, hr) + text +
                                         para("结果", "1", h, hr) + text + refs,
                                     {{"word/styles.xml", styles_xml(base_styles)}}));
        const Json p = fp::extract(tpl);
        EXPECT_EQ(look(p["levels"]["1"]), js::parse(R"({"sz":32,"zh_font":"黑体","align":"center"})"));
    }
    fs::remove_all(dir);
}

TEST(ProfileExtract, AFontListGivesItsFirstFont) {
    // A template converted from .doc: its styles, runs and theme name font lists.
    const std::string styles = styles_xml(
        style("paragraph", "Normal", "Normal",
              "<w:rPr><w:rFonts w:ascii=\"Times New Roman;Times\" w:eastAsia=\"宋体;SimSun\" "
              "w:hAnsi=\"Times New Roman;Times\"/><w:sz w:val=\"24\"/></w:rPr>",
              true) +
        style("paragraph", "Heading1", "heading 1",
              "<w:basedOn w:val=\"Normal\"/><w:rPr><w:rFonts w:eastAsia=\"黑体;SimHei\"/><w:sz w:val=\"32\"/></w:rPr>"));
    const std::string body =
        para("摘要", "", "<w:jc w:val=\"center\"/>", "<w:rFonts w:eastAsia=\"黑体;SimHei\"/><w:sz w:val=\"32\"/>") +
        para("本文研究模板。", "", "", "<w:rFonts w:eastAsia=\"楷体_GB2312;楷体\"/>") + para("第1章 绪论", "Heading1") +
        para("正文。") + para("第2章 方法", "Heading1");
    const std::string dir = corpus::temp_dir("extract_font_list");
    const std::string tpl =
        fixture::make_docx(dir + "/t.docx", fixture::minimal_package(body, {{"word/styles.xml", styles}}));
    const Json p = fp::extract(tpl);
    EXPECT_EQ(p["body"]["font"], "宋体");
    EXPECT_EQ(p["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(p["levels"]["body"]["en_font"], "Times New Roman");
    EXPECT_EQ(p["headingStyles"]["1"]["font"], "黑体");
    EXPECT_EQ(p["levels"]["1"]["zh_font"], "黑体");
    EXPECT_EQ(p["spec"]["cats"]["abstract_title"]["zh_font"], "黑体");
    EXPECT_EQ(p["spec"]["cats"]["abstract"]["zh_font"], "楷体_GB2312");
    // No requirement names a font list (the anchor's style definition stays as written).
    Json reqs = p;
    for (auto& [k, a] : reqs["headingStyles"].items()) a.erase("xml");
    EXPECT_EQ(js::dump(reqs, -1).find(";Sim"), std::string::npos);
    fs::remove_all(dir);
}

TEST(ProfileExtract, CommentsWithDigitSizesGiveEachLevelItsRule) {
    // A template whose heading styles say one thing and whose comments, written with digits and
    // naming their levels «1级标题», say the school's rule; the comment on the line under the
    // title names the title only as where that line stands.
    const std::string styles = styles_xml(
        style("paragraph", "a", "Normal", "<w:rPr><w:rFonts w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr>", true) +
        style("paragraph", "1", "heading 1",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:sz w:val=\"44\"/></w:rPr>") +
        style("paragraph", "2", "heading 2",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>") +
        style("paragraph", "3", "heading 3",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>"));
    const std::string body = para("基于模板的论文题目", "", "<w:jc w:val=\"center\"/>") + para("专业：软件工程") +
                             para("1 绪论", "1") + para("1.1 背景", "2") + para("1.1.1 细节", "3") + para("正文。");
    const std::string dir = corpus::temp_dir("extract_digit_sizes");
    const std::string tpl = fixture::make_docx(
        dir + "/t.docx", fixture::minimal_package(
                             body, {{"word/styles.xml", styles},
                                    {"word/comments.xml",
                                     comments_xml({"论文题目排式用小2号字，字体选用标宋（或黑体），居中排。",
                                                   "楷体，4号字，居中，排在论文题目正下方，与题目之间空1行。",
                                                   "1级标题  小3号 标宋黑体。标题与上下文字之间空一行，居中。",
                                                   "2级标题：4号宋体加粗标题与上文之间空一行，居中。",
                                                   "3级标题：小4号楷体标题与上文之间空13磅，居左。"})}}));
    const Json p = fp::extract(tpl);
    const Json& lv = p["levels"];
    struct Want {
        const char* level;
        int sz;
        const char* zh_font;
        const char* align;
    };
    for (const Want& w : {Want{"1", 30, "黑体", "center"}, Want{"2", 28, "宋体", "center"}, Want{"3", 24, "楷体", "left"}}) {
        SCOPED_TRACE(w.level);
        EXPECT_EQ(lv[w.level]["sz"], w.sz);
        EXPECT_EQ(lv[w.level]["zh_font"], w.zh_font);
        EXPECT_EQ(lv[w.level]["align"], w.align);
    }
    EXPECT_EQ(lv["2"]["bold"], true);
    const Json& title = p["spec"]["cats"]["title"];
    EXPECT_EQ(title["sz"], 36);
    EXPECT_EQ(title["align"], "center");
    EXPECT_FALSE(title.contains("zh_font")) << title.dump();
    fs::remove_all(dir);
}

// ---- Heading anchors and structural samples -----------------------------------------------

TEST(ProfileExtract, AnchorTiesGoToTheStyleCountedFirst) {
    const std::string styles = styles_xml(style("paragraph", "A", "标题一") + style("paragraph", "B", "标题一乙"));
    const std::string body = para("1.1 甲", "B") + para("第1章 一", "A") + para("1.2 乙", "A") +
                             para("第2章 二", "B") + para("1.3 丙", "B") + para("1.4 丁", "A");
    const std::string dir = corpus::temp_dir("extract_tie");
    const std::string tpl = fixture::make_docx(dir, fixture::minimal_package(body, {{"word/styles.xml", styles}}));
    const Json hs = fp::detail::heading_style_map(tpl, docxutils::load_styles(tpl), docxutils::load(tpl));
    EXPECT_EQ(hs["1"]["styleId"], "A");  // one vote each; A's came first
    EXPECT_EQ(hs["2"]["styleId"], "B");  // two votes each; B's came first
    EXPECT_EQ(hs["2"]["xml"].get<std::string>().rfind("<w:style", 0), 0u);
    fs::remove_all(dir);
}

// Templates number their headings automatically, so the text of a heading often carries no
// number: its style's name then says the level. Font and size are those the style shows.
TEST(ProfileExtract, AnchorsFromHeadingStyleNamesWhenTheTextHasNoNumbering) {
    const std::string theme =
        "<a:theme xmlns:a=\"" QORV_A_URI "\"><a:themeElements><a:fontScheme name=\"x\"><a:majorFont><a:latin "
        "typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:font script=\"Hans\" typeface=\"黑体\"/></a:majorFont>"
        "<a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"宋体\"/></a:minorFont></a:fontScheme>"
        "</a:themeElements></a:theme>";
    const std::string styles = styles_xml(
        "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsiaTheme=\"minorEastAsia\"/><w:sz w:val=\"21\"/>"
        "</w:rPr></w:rPrDefault></w:docDefaults>" +
        style("paragraph", "a", "Normal", "", true) +
        style("paragraph", "1", "heading 1",
              "<w:basedOn w:val=\"a\"/><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"32\"/></w:rPr>") +
        style("paragraph", "2", "标题 2", "<w:basedOn w:val=\"1\"/><w:rPr><w:sz w:val=\"28\"/></w:rPr>") +
        style("paragraph", "3", "3级标题", "<w:basedOn w:val=\"a\"/>") +
        style("paragraph", "4", "Heading 4", "<w:rPr><w:rFonts w:eastAsiaTheme=\"majorEastAsia\"/></w:rPr>") +
        style("paragraph", "10", "标题 1 字符") + style("paragraph", "TOC1", "toc 1") +
        // A chapter style by its outline level alone, and a body style that states none.
        style("paragraph", "1-", "1-章", "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:sz w:val=\"32\"/></w:rPr>") +
        style("paragraph", "b", "正文段落", "<w:pPr><w:outlineLvl w:val=\"9\"/></w:pPr>"));
    struct Case {
        const char* what;
        std::string body;
        const char* anchors;  // level -> styleId, font, size
    };
    const Case cases[] = {
        {"names alone give the levels",
         para("绪论", "1") + para("研究背景", "2") + para("研究方法", "3") + para("正文段落", "a") + para("结论", "1"),
         R"({"1":["1","黑体","32"],"2":["2","黑体","28"],"3":["3","宋体","21"]})"},
        {"numbering wins where both speak; level 4 numbering and empty headings never count",
         para("第1章 绪论", "1") + para("1.1 背景", "1") + para("1.2 意义", "1") + para("研究现状", "2") +
             para("1.1.1.1 深层", "3") + para("", "3") + para("　", "3"),
         R"({"1":["1","黑体","32"],"2":["1","黑体","32"]})"},
        {"a linked character style's name, a contents style and a level-4 name do not count",
         para("绪论", "10") + para("绪论", "TOC1") + para("细节", "4") + para("无样式"), "{}"},
        {"an outline level makes a heading style of any name; a body style none",
         para("学位论文模板", "1-") + para("正文", "a") + para("参考文献排版", "1-") + para("1.1 背景", "b") +
             para("1.2 意义", "b"),
         R"({"1":["1-","宋体","32"]})"},
    };
    const std::string dir = corpus::temp_dir("extract_named");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tpl = fixture::make_docx(
            dir, fixture::minimal_package(c.body, {{"word/styles.xml", styles}, {"word/theme/theme1.xml", theme}}));
        const Json hs = fp::detail::heading_style_map(tpl, docxutils::load_styles(tpl), docxutils::load(tpl));
        Json got = Json::object();
        for (const auto& [k, a] : hs.items()) got[k] = Json::array({a["styleId"], a["font"], a["size"]});
        EXPECT_EQ(got.dump(), c.anchors);
    }
    fs::remove_all(dir);
}

// Only what the level reading takes for a heading votes: a chapter title's own words (a text
// box anchored in it, a callout of the rule, is none of them), no sentence that opens with a
// chapter's number and no list item; one template's body lines outvoted its chapter style.
TEST(ProfileExtract, AnchorsCountOnlyTheHeadingsTheLevelReadingFinds) {
    const std::string styles = styles_xml(
        style("paragraph", "1", "Normal", "", true) +
        style("paragraph", "2", "heading 1", "<w:basedOn w:val=\"1\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
        style("paragraph", "42", "我的标题1", "<w:basedOn w:val=\"2\"/>") + style("paragraph", "28", "论文正文"));
    const std::string boxed =
        "<w:p><w:pPr><w:pStyle w:val=\"42\"/></w:pPr><w:r><w:pict><w:txbxContent><w:p><w:r><w:t>论文一级标题：黑体，"
        "小二号</w:t></w:r></w:p></w:txbxContent></w:pict></w:r><w:r><w:t>第1章 绪论</w:t></w:r></w:p>";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"a text box in the chapter title", boxed},
        {"sentences that open with a chapter's number",
         para("第1章 绪论", "42") + para("第1章 绪论，介绍研究的背景。", "28") + para("第2章 方法，介绍模型。", "28")},
        {"list items", para("第1章 绪论", "42") + para("1.文献是期刊时，书写格式为：", "28") +
                           para("2.文献是图书时，书写格式为：", "28")},
    };
    const std::string dir = corpus::temp_dir("extract_votes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string tpl = fixture::make_docx(dir, fixture::minimal_package(c.body, {{"word/styles.xml", styles}}));
        const Json hs = fp::detail::heading_style_map(tpl, docxutils::load_styles(tpl), docxutils::load(tpl));
        EXPECT_EQ(hs.contains("1") ? hs["1"]["styleId"] : Json(), "42");
    }
    fs::remove_all(dir);
}

TEST(ProfileExtract, StructuralSamplesFillOnlyWhatCommentsLeftOut) {
    const std::string body =
        para("摘要", "", "<w:jc w:val=\"center\"/>") +
        para("Abstract", "", "<w:jc w:val=\"center\"/>", "<w:b/>") +
        // After the English abstract a keywords title counts as English keywords; the body
        // scans of both titles pass over it, the heading and the hint.
        para("关键词", "", "<w:jc w:val=\"left\"/>") + para("1.1 标题", "") +
        para("（提示）", "", "", RED) + para("关键词正文", "", "", "<w:sz w:val=\"21\"/>") +
        para("参考文献要求说明：本段以参考文献开头但超过二十四个字符不是标题", "", "<w:jc w:val=\"right\"/>") +
        para("参考文献", "", "<w:jc w:val=\"center\"/>") + para("说明文字") + para("第3章 不是条目") +
        para("[1] 不会被取到", "", "", "<w:sz w:val=\"18\"/>");
    auto root = xml::parse(fixture::document_xml(body));
    Json cats = Json::parse(R"({"abstract": {"zh_font": "宋体"}, "en_abstract": {}})");
    fp::detail::extract_structural_dual_specs(*root, cats);
    EXPECT_EQ(cats.dump(),
              Json::parse(R"({"abstract": {"zh_font": "宋体"},
                 "en_abstract": {"sz": 21},
                 "abstract_title": {"align": "center"},
                 "en_abstract_title": {"bold": true, "align": "center"},
                 "en_keywords_title": {"align": "left"},
                 "en_keywords": {"sz": 21},
                 "reference_heading": {"align": "center"}})")
                  .dump());
}

// ---- The command line -------------------------------------------------------------------

TEST(ProfileMain, UsageWithTooFewArguments) {
    int status = -1;
    EXPECT_EQ(run_main({"format-profile"}, status), "用法: format-profile 模板.docx [-o profile.json]\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run_main({}, status), "用法: format-profile 模板.docx [-o profile.json]\n");
    EXPECT_EQ(status, 1);
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(run_main({"format-profile", help}, status), "用法: format-profile 模板.docx [-o profile.json]\n");
        EXPECT_EQ(status, 0);
    }
}

TEST(ProfileMain, PrintsOrWritesTheJson) {
    const std::string dir = corpus::temp_dir("extract_main");
    const std::string tpl = fixture::make_docx(dir + "/模板.docx", rich_template());
    const std::string expected = js::dump(fp::extract(tpl), 2);
    ASSERT_EQ(expected.back(), '}');
    EXPECT_NE(expected.find("\"source\": \"模板.docx\""), std::string::npos);  // not escaped
    EXPECT_NE(expected.find("\n  \"headings\": {\n    \"1\": {"), std::string::npos);

    int status = -1;
    EXPECT_EQ(run_main({"format-profile", tpl}, status), expected + "\n");
    EXPECT_EQ(status, 0);
    // An empty value after -o prints too, and writes nothing.
    EXPECT_EQ(run_main({"format-profile", tpl, "extra", "-o", ""}, status), expected + "\n");
    EXPECT_TRUE(dir_is_empty_but(dir, "模板.docx"));

    // The first -o wins; the file holds the text without a final line feed.
    const std::string out = dir + "/画像.json";
    EXPECT_EQ(run_main({"format-profile", tpl, "-o", out, "-o", dir + "/other.json"}, status),
              "已写出格式画像 -> " + out + "\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileio::read_all(out), expected);
    EXPECT_FALSE(fs::exists(dir + "/other.json"));
    fs::remove_all(dir);
}

TEST(ProfileMain, FailuresRaiseAndWriteNothing) {
    const std::string dir = corpus::temp_dir("extract_fail");
    const std::string out = dir + "/p.json";
    fixture::Entries broken = fixture::minimal_package("");
    broken[2].second = "<w:document " + WNS + "><w:body><w:p></w:body></w:document>";
    fixture::Entries no_document = fixture::minimal_package("");
    no_document.erase(no_document.begin() + 2);
    {
        std::ofstream(dir + "/not_a_zip.docx") << "plain text, not an archive";
    }
    struct Case {
        std::string tpl;
        const char* what;
    };
    const std::vector<Case> cases = {
        {dir + "/not_a_zip.docx", "not a ZIP"},
        {fixture::make_docx(dir + "/no_document.docx", no_document), "no document part"},
        {fixture::make_docx(dir + "/broken.docx", broken), "broken XML"},
        {dir + "/missing.docx", "no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream printed;
        EXPECT_THROW(fp::main({"format-profile", c.tpl, "-o", out}, printed), Error);
        EXPECT_EQ(printed.str(), "");
        EXPECT_FALSE(fs::exists(out));
    }
    // "-o" as the last element stops before anything is read.
    std::ostringstream printed;
    EXPECT_THROW(fp::main({"format-profile", cases[0].tpl, "-o"}, printed), ValueError);
    fs::remove_all(dir);
}

TEST(ProfileMain, ProgramReportsBadTemplatesOnStandardError) {
    const std::string prog = program_path("format-profile");
    ASSERT_TRUE(fs::exists(prog)) << "format-profile is not built beside the tests: " << prog;
    const std::string dir = corpus::temp_dir("extract_prog");
    fixture::Entries broken = fixture::minimal_package("");
    broken[2].second = "<w:document " + WNS + "><w:body><w:p></w:body></w:document>";
    fixture::Entries no_document = fixture::minimal_package("");
    no_document.erase(no_document.begin() + 2);
    {
        std::ofstream(dir + "/not_a_zip.docx") << "plain text, not an archive";
    }
    const std::string bad[] = {
        dir + "/not_a_zip.docx",
        fixture::make_docx(dir + "/no_document.docx", no_document),
        fixture::make_docx(dir + "/broken.docx", broken),
    };
    const std::string out = dir + "/p.json";
    for (const std::string& tpl : bad) {
        SCOPED_TRACE(tpl);
        const proc::Result r = proc::run({prog, tpl, "-o", out}, 60);
        ASSERT_TRUE(r.started);
        EXPECT_NE(r.exit_code, 0);
        EXPECT_EQ(r.output.rfind("错误：", 0), 0u) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_FALSE(fs::exists(out));
    }
    // Usage as a process: status 1, the usage line on standard output.
    const proc::Result u = proc::run({prog}, 60);
    EXPECT_EQ(u.exit_code, 1);
    EXPECT_EQ(u.output, "用法: format-profile 模板.docx [-o profile.json]\n");
    // A good template as a process: the JSON and one line feed.
    const std::string good = fixture::make_docx(dir + "/good.docx", bare_template());
    const proc::Result g = proc::run({prog, good}, 60);
    EXPECT_EQ(g.exit_code, 0);
    EXPECT_EQ(g.output, js::dump(fp::extract(good), 2) + "\n");
    fs::remove_all(dir);
}

// ---- Every corpus template -----------------------------------------------------------------

// What each corpus template shows for its headings and body text: the heading levels that got
// an anchor, the style its body text uses, and the body's Chinese font, size, first-line
// indent and line spacing ("-" for absent), much of it inherited from the style's chain, the
// document defaults and the theme.
struct CorpusFacts {
    const char* file;
    const char* anchored;
    const char* body_style;
    const char* zh_font;
    const char* sz;
    const char* indent;
    const char* line;
};
const CorpusFacts CORPUS_FACTS[] = {
    {"buaa_grad_template_checkboxstudio.docx", "-/-/-", "Normal", "宋体", "24", "2", "auto/360"},
    {"buaa_grad_template_commented.docx", "1/2/3", "Normal", "宋体", "24", "2", "auto/360"},
    {"bupt_master_template_v3.docx", "1/2/3", "正文-缩进", "宋体", "24", "2", "exact/20"},
    {"hust_undergrad_template_miracleyoo.docx", "1/2/3", "Normal", "宋体", "24", "1.75", "auto/360"},
    {"neu_software_algorithm_template_2019.docx", "1/2/3", "Normal", "宋体", "24", "2", "exact/23"},
    // Its text box «论文正文：» and its own words state «行距固定值23磅», over its samples' 1.5 lines.
    {"neu_software_layout_sample_inline_requirements.docx", "1/2/3", "论文正文", "宋体", "24", "2", "exact/23"},
    {"nju_undergrad_template.docx", "1/2/-", "Normal", "宋体", "24", "2", "auto/360"},
    {"npu_undergrad_template.docx", "1/2/3", "00论文正文", "宋体", "24", "2", "auto/300"},
    {"scu_cs_undergrad_reference_2022.docx", "1/2/3", "Normal", "宋体", "24", "2", "exact/20"},
    {"scu_software_undergrad_template_commented.docx", "1/2/3", "Normal", "宋体", "24", "2", "exact/20"},
    {"scu_undergrad_template.docx", "1/2/3", "Normal", "宋体", "24", "-", "exact/20"},
    {"sustech_undergrad_template.docx", "1/2/3", "论文正文", "宋体", "24", "2", "auto/360"},
    {"sysu_undergrad_template.docx", "1/2/3", "论文正文段落", "宋体", "24", "2", "auto/360"},
};

// What two corpus templates show and say, read as they are meant.
TEST(ProfileExtract, CorpusNamedReadings) {
    const std::string dir = std::string(QORV_CORPUS_DIR) + "/templates/";
    // SUSTech's body text uses «论文正文»: 宋体 小四, 1.5 lines, a 2-character indent.
    const Json sustech = fp::extract(dir + "sustech_undergrad_template.docx");
    EXPECT_EQ(sustech["body"]["name"], "论文正文");
    EXPECT_EQ(sustech["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(sustech["levels"]["body"]["sz"], 24);
    EXPECT_EQ(sustech["levels"]["body"]["line_rule"], "auto");
    EXPECT_EQ(sustech["levels"]["body"]["line_val"], 360);
    EXPECT_EQ(sustech["levels"]["body"]["indent_chars"], 2);
    // scu_undergrad's one body sample: 宋体 小四 at exactly 20 points, over a Normal that shows
    // Word's 等线 五号.
    const Json scu_u = fp::extract(dir + "scu_undergrad_template.docx");
    EXPECT_EQ(scu_u["levels"]["body"]["zh_font"], "宋体");
    EXPECT_EQ(scu_u["levels"]["body"]["sz"], 24);
    EXPECT_EQ(scu_u["levels"]["body"]["line_rule"], "exact");
    EXPECT_EQ(scu_u["levels"]["body"]["line_val"], 20);
    // scu_software's comments «1级标题 小3号 标宋黑体…居中», «2级标题：4号宋体加粗…居中»,
    // «3级标题：小4号楷体…居左»; the comment on the line under the title is not the title's.
    const Json scu = fp::extract(dir + "scu_software_undergrad_template_commented.docx");
    const Json& lv = scu["levels"];
    EXPECT_EQ(lv["1"]["sz"], 30);
    EXPECT_EQ(lv["1"]["zh_font"], "黑体");
    EXPECT_EQ(lv["1"]["align"], "center");
    EXPECT_EQ(lv["2"]["sz"], 28);
    EXPECT_EQ(lv["2"]["align"], "center");
    EXPECT_EQ(lv["3"]["sz"], 24);
    EXPECT_EQ(lv["3"]["zh_font"], "楷体");
    EXPECT_EQ(lv["3"]["align"], "left");
    // Its headings' numbers («1.1») show the Chinese font their Latin slots name, over the
    // level-2 style's Arial: no Latin font of their own. Most body paragraphs that hold Latin
    // text show it so too («C++», «Word» in 宋体), but the template's table of rules states
    // «正文 | 中文：宋体小四 | 英文：Times New Roman小四»: the body's rule is what it states.
    for (const char* k : {"1", "2", "3"}) {
        EXPECT_EQ(lv[k].value("en_as_zh", false), true) << k;
        EXPECT_FALSE(lv[k].contains("en_font")) << k;
    }
    EXPECT_FALSE(lv["body"].contains("en_as_zh"));
    EXPECT_EQ(lv["body"]["en_font"], "Times New Roman");
    EXPECT_EQ(scu["sources"]["body"], "text");
    EXPECT_EQ(scu["headingStyles"]["3"]["size"], "小四");
    EXPECT_FALSE(scu["spec"]["cats"]["title"].contains("zh_font"));
    EXPECT_EQ(scu["spec"]["cats"]["title"]["sz"], 36);
    // The comment on the abstract («…选用5号楷体字») is no rule of the body.
    EXPECT_EQ(scu["spec"]["cats"]["body"]["sz"], 24);
    EXPECT_EQ(scu["spec"]["cats"]["body"]["zh_font"], "宋体");
    // scu_cs: its «1.1.1» lines stand in «heading 1» (outline level 0), its chapters in
    // «heading 6»; each level holds what its own headings show: chapters 小三 centred, the
    // «1.1.1» lines in 楷体.
    const Json cs = fp::extract(dir + "scu_cs_undergrad_reference_2022.docx");
    EXPECT_EQ(cs["headingStyles"]["1"]["name"], "heading 6");
    EXPECT_EQ(cs["headingStyles"]["3"]["name"], "heading 1");
    EXPECT_EQ(cs["levels"]["1"]["sz"], 30);
    EXPECT_EQ(cs["levels"]["1"]["align"], "center");
    EXPECT_EQ(cs["levels"]["3"]["zh_font"], "楷体");
}

TEST(ProfileExtract, CorpusTemplates) {
    const std::vector<std::string> templates = corpus::templates();
    ASSERT_FALSE(templates.empty());
    auto plain = [](const Json& m, const char* key) { return m.contains(key) ? js::plain(m[key]) : std::string("-"); };
    std::cout << "template | headingStyles 1/2/3 | refExample\n";
    for (const std::string& tpl : templates) {
        SCOPED_TRACE(tpl);
        int status = -1;
        const std::string printed = run_main({"format-profile", tpl}, status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(printed.back(), '\n');
        const Json p = js::parse(printed);

        // levels.body is the definition of the style the body text uses (else of the normal
        // paragraph style), with what most body paragraphs show in its place, under the body
        // comment.
        const docxutils::StyleTable styles = docxutils::load_styles(tpl);
        const docxutils::NumberingTable numbering = docxutils::load_numbering(tpl);
        std::optional<std::size_t> bi =
            fp::detail::body_text_style_index(*docxutils::load(tpl).root, styles, &numbering);
        if (!bi) bi = fp::detail::body_style_index(styles);
        ASSERT_TRUE(bi.has_value());
        const auto& [bid, bentry] = styles.entries[*bi];
        EXPECT_EQ(bentry.type, "paragraph");
        EXPECT_EQ(p["body"]["styleId"], *bid);
        const Json cats = p["spec"]["cats"];
        // The body style as the template shows it: its chain, the defaults and the theme. Its
        // Latin font is held against the body's Latin text besides (CorpusNamedReadings).
        auto without_latin = [](Json spec) {
            js::erase(spec, "en_font");
            js::erase(spec, "en_as_zh");
            return spec;
        };
        EXPECT_EQ(without_latin(p["levels"]["body"]),
                  without_latin(fp::detail::merge_specs(
                      fp::detail::with_shown(fp::detail::style_spec(styles, bentry),
                                             fp::detail::shown_role_specs(*docxutils::load(tpl).root, styles, &numbering)
                                                 .value("body", Json::object())),
                      cats.value("body", Json::object()))));

        // Samples come from the real list, which every corpus template titles with the bare
        // word: the contents line naming it (with its page number) comes earlier and must not
        // be where the search starts, nor a bare title that no entry follows.
        EXPECT_EQ(p["refExample"], numbered_lines_after_bare_title(tpl));
        const std::string summary = fp::profile_summary_block(&p);
        EXPECT_EQ(summary.rfind("### 学校模板画像摘要（来源：`" + fs::path(tpl).filename().string() + "`）", 0), 0u);

        const Json& hs = p["headingStyles"];
        const std::string anchored = std::string(hs.contains("1") ? "1" : "-") + "/" + (hs.contains("2") ? "2" : "-") +
                                     "/" + (hs.contains("3") ? "3" : "-");
        const Json& b = p["levels"]["body"];
        const std::string file = fs::path(tpl).filename().string();
        const CorpusFacts* facts = nullptr;
        for (const CorpusFacts& f : CORPUS_FACTS)
            if (file == f.file) facts = &f;
        if (facts != nullptr) {
            EXPECT_EQ(anchored, facts->anchored);
            EXPECT_EQ(js::plain(p["body"]["name"]), facts->body_style);
            EXPECT_EQ(plain(b, "zh_font"), facts->zh_font);
            EXPECT_EQ(plain(b, "sz"), facts->sz);
            EXPECT_EQ(plain(b, "indent_chars"), facts->indent);
            EXPECT_EQ(plain(b, "line_rule") + "/" + plain(b, "line_val"), facts->line);
        }
        std::cout << fs::path(tpl).filename().string() << " | " << (hs.contains("1") ? "1" : "-") << "/"
                  << (hs.contains("2") ? "2" : "-") << "/" << (hs.contains("3") ? "3" : "-") << " | "
                  << p["refExample"].size() << "\n";
    }
}

// A heading's weight and alignment are part of its look even where no style states them:
// chapter titles that no style sets bold or aligns show regular and flush left, and the level
// says so, so that a flipped bold or a centred section is found. A level whose titles are
// partly bold states no weight. A list of symbols in the chapter style before the first
// chapter is a page of its own: no chapter, no sample of the level, and the body's page setup
// is that of the chapters' section.
TEST(ProfileExtract, HeadingLevelsStateTheWeightAndAlignmentTheirTitlesShow) {
    const std::string styles = styles_xml(
        style("paragraph", "a", "Normal", "", true) +
        style("paragraph", "1", "heading 1", "<w:basedOn w:val=\"a\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
        style("paragraph", "2", "heading 2",
              "<w:basedOn w:val=\"a\"/><w:pPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/></w:rPr>") +
        style("paragraph", "3", "heading 3", "<w:basedOn w:val=\"a\"/><w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>"));
    const std::string mixed = "<w:p><w:pPr><w:pStyle w:val=\"3\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>1.1.1</w:t></w:r>"
                              "<w:r><w:t xml:space=\"preserve\"> 部分加粗</w:t></w:r></w:p>";
    const std::string front_section =
        "<w:p><w:pPr><w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/></w:sectPr></w:pPr></w:p>";
    const std::string body =
        para("目  录") + para("第1章 绪论\t1", "TOC1") + para("主要符号对照表", "1", "<w:jc w:val=\"center\"/>", "<w:b/>") +
        para("x 输入向量") + front_section + para("第1章 绪论", "1") + para("正文的文字。") + para("1.1 背景", "2") +
        para("正文的文字。") + mixed + para("1.2 模型", "2") + para("正文的文字。") + mixed +
        para("参考文献") + para("[1] 作者. 题名[J]. 刊名, 2020.") +
        "<w:sectPr><w:pgMar w:top=\"1701\" w:bottom=\"1418\" w:left=\"1418\" w:right=\"1418\"/></w:sectPr>";
    const std::string dir = corpus::temp_dir("extract_weight");
    const Json p = fp::extract(
        fixture::make_docx(dir + "/t.docx", fixture::minimal_package(body, {{"word/styles.xml", styles}})));
    const Json& levels = p["levels"];
    EXPECT_EQ(levels["1"].value("bold", true), false);
    EXPECT_EQ(levels["1"].value("align", ""), "left");
    EXPECT_EQ(levels["2"].value("bold", false), true);
    EXPECT_EQ(levels["2"].value("align", ""), "center");
    EXPECT_FALSE(levels["3"].contains("bold")) << levels["3"].dump();
    EXPECT_EQ(p["page"], (Json{{"top", "1701"}, {"bottom", "1418"}, {"left", "1418"}, {"right", "1418"}}));
    // Checked against its own profile, the template's titles are what it asks; its contents
    // pages, set otherwise than its chapters, are held to the page rule of every page after
    // the cover.
    const format_checker::CheckResult r = format_checker::detail::diagnose(dir + "/t.docx", p);
    std::vector<std::string> margins;
    for (const format_checker::Issue& i : r.all_issues) {
        if (text::starts_with(i.message, "页边距")) margins.push_back(i.message);
        else EXPECT_EQ(i.message.find("模板"), std::string::npos) << i.message;
    }
    EXPECT_EQ(margins, (std::vector<std::string>{"页边距上边应为 3.0cm（模板页面设置），当前约 2.54cm，不符。",
                                                 "页边距下边应为 2.5cm（模板页面设置），当前约 2.54cm，不符。",
                                                 "页边距左边应为 2.5cm（模板页面设置），当前约 3.17cm，不符。",
                                                 "页边距右边应为 2.5cm（模板页面设置），当前约 3.17cm，不符。"}));
    fs::remove_all(dir);
}

// As NPU's template: its level-2 and level-3 samples stand in styles of their own at outline
// levels 1 and 2, and some read «第一章二级标题», words that say a chapter. The levels their
// styles give them name those styles; a title in a heading-named style of its own for the
// front and back matter («摘要», «参考文献») names none.
TEST(ProfileExtract, HeadingStylesByTheLevelTheirStyleGives) {
    const std::string styles = styles_xml(
        style("paragraph", "a", "Normal", "", true) +
        style("paragraph", "1", "heading 1", "<w:basedOn w:val=\"a\"/><w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
        style("paragraph", "s2", "二级标题",
              "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/></w:rPr>") +
        style("paragraph", "s3", "三级标题", "<w:pPr><w:outlineLvl w:val=\"2\"/></w:pPr>") +
        style("paragraph", "nt", "无章节标题", "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>"));
    const std::string body = para("摘 要", "nt") + para("摘要的文字。") + para("绪论", "1") +
                             para("第一章二级标题", "s2") + para("正文。") + para("数学公式", "s3") +
                             para("第一章三级标题2", "s3") + para("我是第二章", "1") + para("第二章二级标题", "s2") +
                             para("图排版", "s3") + para("参考文献", "nt") + para("[1] 作者. 题名[J]. 刊名, 2020.") +
                             para("致 谢", "nt");
    const std::string dir = corpus::temp_dir("extract_styled_levels");
    const Json p = fp::extract(
        fixture::make_docx(dir + "/t.docx", fixture::minimal_package(body, {{"word/styles.xml", styles}})));
    auto anchored = [&](const char* lvl) {
        const Json& hs = p["headingStyles"];
        return hs.contains(lvl) ? js::plain(hs[lvl]["styleId"]) : std::string("-");
    };
    EXPECT_EQ(anchored("1"), "1");
    EXPECT_EQ(anchored("2"), "s2");
    EXPECT_EQ(anchored("3"), "s3");
    EXPECT_EQ(p["levels"]["2"].value("zh_font", ""), "黑体");
    EXPECT_EQ(p["levels"]["2"].value("sz", 0), 28);
    fs::remove_all(dir);
}
}  // namespace test_profile_extract
