#include "qorv_app/core/docxutils/reference_list.hpp"

#include <vector>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

namespace {

const std::vector<std::string> END_WORDS = {"附录", "致谢", "攻读", "后记", "个人简历", "作者简介", "声明"};
// A title after the list is short; an entry whose title happens to hold an end word is long
// and starts with its number.
constexpr std::size_t END_TITLE_MAX_CHARS = 40;
// A later section's title with its ordinal («五、结论», «第6章 致谢») is shorter still.
constexpr std::size_t SECTION_TITLE_MAX_CHARS = 24;

bool holds_end_word(const std::string& compact) {
    for (const auto& w : END_WORDS)
        if (text::contains(compact, w)) return true;
    return false;
}

// An optional ordinal, then the word of a section that follows the list.
bool later_section_title(const std::string& compact) {
    static const rx::Regex re(
        "^(?:第?[0-9一二三四五六七八九十百]+[\\.、\\s]*)?"
        "(?:结论|致谢|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|bibliograph)",
        rx::IGNORECASE);
    return !compact.empty() && text::length(compact) <= SECTION_TITLE_MAX_CHARS && rx::test(re, compact);
}

}  // namespace

bool looks_like_reference_entry(std::string_view text) {
    // GB/T 7714's codes, optionally with a carrier («/OL»), in half- or full-width brackets.
    static const rx::Regex type_code(
        "[\\[［]\\s*(?:M|C|G|N|J|D|R|S|P|A|Z|K|DB|CP|EB)(?:\\s*/\\s*[A-Z]{1,3})*\\s*[\\]］]");
    // A year, then after it a page range introduced by a colon or «p.»/«pp.».
    static const rx::Regex year_pages(
        "(?:19|20)[0-9]{2}.*?(?:[:：]|\\bpp?\\.)\\s*[0-9]+\\s*[-–—~～]\\s*[0-9]+", rx::DOTALL);
    return rx::test(type_code, text) || rx::test(year_pages, text);
}

bool ends_reference_list(std::string_view text, bool heading_style, bool after_text) {
    if (looks_like_reference_entry(text)) return false;
    static const rx::Regex appendix("^附录[A-Za-z0-9]");
    static const rx::Regex numbered("^[\\[（(［]?\\s*\\d");
    if (is_structural_title(text) || rx::match(appendix, text)) return true;
    const std::string compact = text::remove_space(text);
    if (later_section_title(compact)) return true;
    if (holds_end_word(compact)) {
        if (heading_style) return true;
        if (text::length(text) <= END_TITLE_MAX_CHARS && !rx::match(numbered, text)) return true;
    }
    return heading_style && after_text;
}

ListParagraph list_paragraph(const ParagraphRecord& p) {
    ListParagraph l;
    l.passed_over = p.in_table || p.in_textbox;
    if (!l.passed_over) {
        l.text = p.text;
        l.heading_style = p.heading_style;
    }
    return l;
}

std::optional<std::size_t> reference_list_end(std::size_t title, std::size_t count,
                                              const std::function<ListParagraph(std::size_t)>& at) {
    bool after_text = false;
    for (std::size_t j = title + 1; j < count; ++j) {
        const ListParagraph p = at(j);
        if (p.passed_over) continue;
        const std::string t = text::strip(p.text);
        if (t.empty()) continue;
        if (ends_reference_list(t, p.heading_style, after_text)) return j;
        // A heading-styled line that gets here stands right under the title: part of it.
        if (!p.heading_style) after_text = true;
    }
    return std::nullopt;
}

bool reference_list_is_empty(std::size_t title, std::size_t count,
                             const std::function<ListParagraph(std::size_t)>& at) {
    for (std::size_t j = title + 1; j < count; ++j) {
        const ListParagraph p = at(j);
        if (p.passed_over || text::strip(p.text).empty()) continue;
        return ends_reference_list(text::strip(p.text), p.heading_style, false);
    }
    return true;
}

bool entry_is_closed(std::string_view entry_text) {
    const std::string t = text::rstrip(entry_text);
    return text::ends_with(t, ".") || text::ends_with(t, "。") || text::ends_with(t, "．");
}

bool opens_own_item(std::string_view text) {
    static const rx::Regex numbered(
        "^\\s*(?:[\\[［(（【〔〖{｛<＜〈《]\\s*\\d{1,3}\\s*[\\]］)）】〕〗}｝>＞〉》]"
        "|\\d{1,3}\\s*[.．。](?![\\d.．。])\\s*\\S)");
    static const rx::Regex note("^\\s*[（(【\\[［〔]?\\s*(?:备注|附注|注释|注意|说明|提示|注|notes?)\\s*\\d{0,2}\\s*"
                                "[:：）)】\\]］〕]",
                                rx::IGNORECASE);
    return rx::test(numbered, text) || rx::test(note, text);
}

}  // namespace qorv::docxutils
