// Notes on the structural pages (cover, abstract and keywords, declaration, heading styles,
// acknowledgements, appendix). Layouts differ by school, so nothing here is above "低".
#include <utf8proc.h>

#include <algorithm>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

namespace detail {

const std::vector<std::string> COVER_KEYWORDS = {"毕业论文", "学位论文", "分类号", "密级", "UDC", "学校代码"};
const std::vector<std::string> DECLARATION_KEYWORDS = {"原创性声明", "学位论文版权使用授权书", "版权使用授权",
                                                        "学术诚信声明", "原创声明"};
const std::vector<std::string> ABSTRACT_KEYWORDS = {"摘要", "摘 要", "ABSTRACT", "Abstract"};
const std::vector<std::string> KEYWORDS_LABELS = {"关键词", "Key Words", "Keywords", "KEY WORDS", "关键字"};
const std::vector<std::pair<std::vector<std::string>, std::string>> COVER_FIELDS = {
    {{"大学", "学院", "学校", "单位", "研究院"}, "学校/单位名"},
    {{"论文题目", "题目", "题名"}, "论文题目"},
    {{"作者姓名", "姓名", "作者", "研究生姓名"}, "作者姓名"},
    {{"指导教师", "导师", "导师姓名", "指导老师"}, "导师姓名"},
    {{"专业", "学科", "学科专业", "专业学位"}, "专业/学科"},
    {{"日期", "年", "月"}, "日期"},
};

}  // namespace detail

namespace {

// The longest line that is taken as a declaration's title.
constexpr std::size_t DECLARATION_TITLE_MAX = 40;
constexpr std::size_t LOOK_AHEAD = 14;
constexpr std::size_t MIN_ABSTRACT_LEN = 100;

bool contains_any(std::string_view t, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return text::contains(t, w); });
}

bool starts_with_any(std::string_view t, const std::vector<std::string>& words) {
    return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return text::starts_with(t, w); });
}

// A title as compared: no white space anywhere, lower case, no colon or semicolon at the ends.
std::string title_norm(std::string_view s) { return text::strip_chars(text::lower(text::remove_space(s)), "：:；;"); }

// Whether title_norm(s) may be as short as `most` code points: it keeps every code point that
// is neither white space nor one of the end marks (lower-casing never shortens one), so a text
// with more of them than that is no short title. Stops counting past `most`.
bool may_be_short_title(std::string_view s, std::size_t most) {
    static const std::u32string end_marks = U"：:；;";
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.size();) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                                    static_cast<utf8proc_ssize_t>(s.size() - i), &c);
        if (n <= 0) return true;  // the full test reports the fault
        i += static_cast<std::size_t>(n);
        const auto cp = static_cast<char32_t>(c);
        if (text::is_space(cp) || end_marks.find(cp) != std::u32string::npos) continue;
        if (++kept > most) return false;
    }
    return true;
}

}  // namespace

Issues check_structural_pages(const Paragraphs& paras, const Stats& stats) {
    return check_structural_pages(reading::read_records(paras, {}), stats);
}

Issues check_structural_pages(const reading::ThesisReading& rd, const Stats& stats) {
    const Paragraphs& paras = rd.paras;
    Issues out;
    // The cover, the abstract and the declaration stand before the body: the pages the reading
    // gives as front matter, however many paragraphs they take (a cover laid out in a table
    // counts), else the whole document.
    const std::size_t front_end = rd.first_chap.value_or(paras.size());
    std::vector<std::string> scan_texts;
    for (std::size_t i = 0; i < front_end; ++i) scan_texts.push_back(text::strip(paras[i].text));

    // Cover.
    const bool has_cover = std::any_of(scan_texts.begin(), scan_texts.end(),
                                       [](const std::string& t) { return contains_any(t, detail::COVER_KEYWORDS); });
    if (!has_cover) {
        out.push_back({Severity::info, "未在正文之前检测到典型封面关键词（毕业论文/分类号/密级/UDC/学校代码等），若文档确实含封面请忽略此提示。"});
    } else {
        std::vector<std::string> missing_fields;
        for (const auto& field : detail::COVER_FIELDS) {
            // Named references, not a structured binding: lambdas capture them in every compiler.
            const auto& keys = field.first;
            const auto& label = field.second;
            const bool present = std::any_of(scan_texts.begin(), scan_texts.end(),
                                             [&](const std::string& t) { return contains_any(t, keys); });
            if (!present) missing_fields.push_back(label);
        }
        if (!missing_fields.empty())
            out.push_back({Severity::low, "封面区域可能缺少：" + text::join(missing_fields, "、") +
                                        "（结构页各校差异大，建议对照学校模板确认）。"});
        else
            out.push_back({Severity::info, "封面要素（学校/题目/作者/导师/专业/日期）基本齐全。"});
    }

    // Abstract and keywords.
    std::optional<std::size_t> abstract_idx;
    for (std::size_t i = 0; i < scan_texts.size(); ++i)
        if (!scan_texts[i].empty() && starts_with_any(scan_texts[i], detail::ABSTRACT_KEYWORDS)) {
            abstract_idx = i;
            break;
        }
    if (!abstract_idx) {
        out.push_back({Severity::info, "未在正文之前检测到「摘要/Abstract」标题。"});
    } else {
        const std::size_t from = *abstract_idx + 1;
        const std::size_t to = std::min(scan_texts.size(), from + LOOK_AHEAD);
        bool has_keywords = false;
        std::string body;
        for (std::size_t i = from; i < to; ++i) {
            const std::string& t = scan_texts[i];
            if (contains_any(t, detail::KEYWORDS_LABELS)) {
                has_keywords = true;
                continue;
            }
            if (text::starts_with(t, "ABSTRACT") || text::starts_with(t, "Abstract")) continue;
            body += t;
        }
        if (!has_keywords)
            out.push_back({Severity::low, "摘要区域未检测到「关键词/Key Words」标记，中文摘要通常需附3–5个关键词。"});
        const std::size_t abstract_len = text::length(text::remove_space(body));
        const std::string len_txt = std::to_string(abstract_len);
        if (abstract_len < MIN_ABSTRACT_LEN)
            out.push_back({Severity::low, "摘要正文较短（约 " + len_txt + " 字，<100字），多数学校要求中文摘要 300–500 字以上。"});
        else if (has_keywords)
            out.push_back({Severity::info, "摘要区域检测到关键词，摘要正文约 " + len_txt + " 字。"});
    }

    // Declaration: its page stands before the body or after it, wherever the school binds it;
    // its title is a short line.
    const bool has_declaration = std::any_of(paras.begin(), paras.end(), [](const ParagraphRecord& p) {
        return may_be_short_title(p.text, DECLARATION_TITLE_MAX) && contains_any(p.text, detail::DECLARATION_KEYWORDS);
    });
    if (has_declaration)
        out.push_back({Severity::info, "检测到声明页（原创性声明/版权授权书）。"});
    else
        out.push_back({Severity::low, "未检测到「原创性声明/学位论文版权使用授权书」，多数学校要求论文包含学术诚信声明页。"});

    // Heading styles: headings recognised by their text count too, styled or not.
    const std::int64_t heading_styled = stats.heading_builtin + stats.heading_custom;
    if (heading_styled == 0)
        out.push_back({Severity::low, "未检测到使用 Word 标题样式（Heading1/2/3）的段落，Word 可能无法自动生成目录。一键修正会为"
                                "标题套用标题样式。"});
    else
        out.push_back({Severity::info, "检测到 " + num::to_text(heading_styled) + " 处使用标题样式的段落，Word 可据此生成目录。"});

    // Acknowledgements and appendix, anywhere in the document.
    static const std::vector<std::string> ack_titles = {"致谢", "acknowledgements", "acknowledgment", "acknowledgments"};
    static const std::vector<std::string> appx_titles = {"附录", "appendix", "appendices"};
    static const rx::Regex appx_pattern("^附录[a-z0-9一二三四五六七八九十]?$");
    static const rx::Regex appx_titled(
        "^附\\s*录\\s*(?:[A-Za-z0-9一二三四五六七八九十]{1,2}(?:\\s+|\\s*[：:．.、]\\s*)|[：:．.、]\\s*)\\S");
    // The longest of the titles above and of those the pattern admits (three code points).
    static const std::size_t longest_title = [&] {
        std::size_t n = 3;
        for (const auto* list : {&ack_titles, &appx_titles})
            for (const std::string& t : *list) n = std::max(n, text::length(t));
        return n;
    }();
    bool ack_hit = false, appx_hit = false;
    for (const ParagraphRecord& p : paras) {
        if (!may_be_short_title(p.text, longest_title)) continue;
        const std::string t = title_norm(p.text);
        if (!ack_hit && std::find(ack_titles.begin(), ack_titles.end(), t) != ack_titles.end()) ack_hit = true;
        if (!appx_hit && (std::find(appx_titles.begin(), appx_titles.end(), t) != appx_titles.end() ||
                          rx::fullmatch(appx_pattern, t)))
            appx_hit = true;
        if (ack_hit && appx_hit) break;
    }
    // An appendix titled with its label and its subject («附录A 程序», «附录：核心代码»), no
    // sentence that names it.
    if (!appx_hit)
        for (const ParagraphRecord& p : paras) {
            if (!may_be_short_title(p.text, docxutils::TITLE_MAX_CHARS)) continue;
            const std::string t = text::strip(p.text);
            if (rx::match(appx_titled, t) && !docxutils::detail::reads_as_sentence(t) && !text::ends_with(t, "。")) {
                appx_hit = true;
                break;
            }
        }
    if (ack_hit)
        out.push_back({Severity::info, "检测到「致谢」页（修正工具可按学校模板套用其格式）。"});
    else
        out.push_back({Severity::low, "未检测到「致谢」页（部分学校要求论文含致谢，请按学校要求确认）。"});
    if (appx_hit)
        out.push_back({Severity::info, "检测到「附录」页（修正工具可按学校模板套用其格式）。"});
    else
        out.push_back({Severity::low, "未检测到「附录」页（若论文含附录，修正工具可按学校模板套用格式）。"});
    return out;
}

}  // namespace qorv::format_checker
