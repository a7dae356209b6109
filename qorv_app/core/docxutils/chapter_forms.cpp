#include "qorv_app/core/docxutils/chapter_forms.hpp"

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"

#include <optional>
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

bool opens_with_list_label(std::string_view text) {
    static const rx::Regex label("^(?:\\d+\\s*、|[（(]\\s*\\d+\\s*[）)]|\\d+\\s*[）)]|\\d+\\.(?!\\d)|[一二三四五六七八九十百千]+、)");
    return rx::match(label, text::strip(text)).has_value();
}

bool opens_with_item_label(std::string_view text) {
    static const rx::Regex label(
        "^(?:[（(]\\s*(?:[A-Za-z]|[一二三四五六七八九十百千]+|[ivxlcdmIVXLCDM]+)\\s*[）)]"
        "|(?:[A-Za-z]|[ivxlcdm]+|[IVXLCDM]+)\\s*(?:[）)、]|\\.(?![A-Za-z]))"
        "|[\\u2460-\\u2473])");
    return opens_with_list_label(text) || rx::match(label, text::strip(text)).has_value();
}

ChapterLabelForm chapter_label_form(std::string_view text) {
    static const rx::Regex labelled(std::string("^") + std::string(CHAPTER_ORDINAL) + "[章篇编]");
    static const rx::Regex number("^\\d{1,3}(?![\\d.．]\\d)");
    const std::string t = text::strip(text);
    if (rx::match(labelled, t)) return ChapterLabelForm::labelled;
    if (english_chapter_number(t)) return ChapterLabelForm::english;
    const std::optional<rx::Match> m = rx::match(number, t);
    if (!m) return ChapterLabelForm::none;
    const std::string rest = t.substr(m->str(0).size());
    if (rest.empty()) return ChapterLabelForm::none;
    if (text::starts_with(rest, ".") || text::starts_with(rest, "．")) return ChapterLabelForm::point;
    if (text::starts_with(rest, "、")) return ChapterLabelForm::list_comma;
    const std::optional<char32_t> c = text::at(rest, 0);
    if (c && text::is_space(*c)) return ChapterLabelForm::spaced;
    return ChapterLabelForm::run_in;
}

std::string chapter_title_of(std::string_view text) {
    static const rx::Regex label(std::string("^(?:") + std::string(CHAPTER_ORDINAL) +
                                 "[章篇编]|\\d{1,3}(?![\\d.．]\\d))[\\s\\x{3000}.．、:：]*");
    static const rx::Regex bracketed("[（(][^（）()]*[）)]");
    const std::string t = text::strip(text);
    const std::optional<rx::Match> m = rx::match(label, t);
    const std::string title = text::strip(rx::sub(bracketed, "", m ? t.substr(m->str(0).size()) : t));
    return title.empty() ? t : title;
}

void note_chapter_form(ChapterForms& forms, std::string_view text, bool level1_style) {
    static const rx::Regex labelled(std::string("^") + std::string(CHAPTER_ORDINAL) + "[章篇编]");
    static const rx::Regex single("^\\d{1,3}\\s+\\S");
    static const rx::Regex dotted("^\\d{1,3}\\.\\d");
    const std::string t = text::strip(text);
    if (t.empty()) return;
    const HeadingGuess g = detect_heading(t);
    const bool body = detail::looks_like_body_despite_heading_style(t);
    if (g.level && !body) {
        if (*g.level == 1 && rx::match(labelled, t)) forms.labelled = true;
        if (*g.level == 1 && rx::match(single, t)) forms.single_number = true;
        if (*g.level >= 2 && rx::match(dotted, t)) forms.dotted = true;
    }
    // «Chapter 1 Introduction» labels its chapters as «第1章» does.
    if (!g.level && reads_as_english_chapter_title(t)) forms.labelled = true;
    // A styled title that carries no number of its own: Word numbers it, or nothing does.
    if (level1_style && !g.level && !opens_with_list_label(t) && !is_structural_title(t) &&
        !detail::looks_like_body_in_applied_heading_style(t))
        forms.styled = true;
}

bool list_items_are_no_chapters(const ChapterForms& forms) {
    return forms.labelled || (forms.single_number && forms.dotted) || forms.styled;
}

}  // namespace qorv::docxutils
