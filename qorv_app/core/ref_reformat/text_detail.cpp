// Token-aware full stops and white-space collapsing for the reference texts.
#include "qorv_app/core/ref_reformat/text_detail.hpp"

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::ref_reformat::detail {

namespace {

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool ascii_alnum(char c) { return ascii_digit(c) || ascii_lower(c) || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string collapse_ws(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending = false;
    bool ideographic = false;  // the run holds an ideographic space: the author's, kept as one
    for (char32_t c : text::decode(s)) {
        if (text::is_space(c)) {
            pending = !out.empty();
            ideographic = ideographic || c == U'\u3000';
            continue;
        }
        if (pending) text::append(out, ideographic ? U'\u3000' : U' ');
        pending = ideographic = false;
        text::append(out, c);
    }
    return out;
}

Spans protected_spans(std::string_view s) {
    // A URL or DOI runs to the next blank, or to a comma or full stop that a blank or the end
    // follows: its characters may be CJK ones («…/c30834/数据安全法.shtml»).
    static const std::string run = "(?:[^\\s,.]|[,.](?!\\s|$))+";
    static const rx::Regex url("(?:(?<![A-Za-z0-9+.\\-])[A-Za-z][A-Za-z0-9+.\\-]*://|(?<![A-Za-z0-9])[Ww][Ww][Ww]\\.)" + run);
    static const rx::Regex doi("(?:(?<![A-Za-z0-9])[Dd][Oo][Ii]\\s*[:：]\\s*)?(?<![0-9.])10\\.\\d{3,9}/" + run);
    static const rx::Regex mail("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)+");
    static const rx::Regex host(
        "\\b[A-Za-z0-9][A-Za-z0-9\\-]*(?:\\.[A-Za-z0-9][A-Za-z0-9\\-]*)*"
        "\\.(?:com|cn|org|net|edu|gov|int|mil|io|info|biz|ac|uk|de|jp|fr|hk|tw|ru|eu|us|ca|au)\\b(?:/[!-~]*)?");
    Spans out;
    for (const rx::Regex* re : {&url, &doi, &mail, &host})
        for (const rx::Match& m : rx::finditer(*re, s)) {
            // Punctuation that closes the token belongs to the sentence around it.
            std::size_t end = m.end();
            while (end > m.start() && std::string_view(".,;:!?)]}'\"").find(s[end - 1]) != std::string_view::npos)
                --end;
            out.emplace_back(m.start(), end);
        }
    return out;
}

namespace {

bool ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool ascii_alpha(char c) { return ascii_lower(c) || ascii_upper(c); }

// The length of the full stop at byte `at` that closes an initial: «.», or «．» as a Chinese
// input method types it («U.S．»); 0 when none stands there.
std::size_t initial_stop(std::string_view s, std::size_t at) {
    if (at < s.size() && s[at] == '.') return 1;
    static constexpr std::string_view wide_stop = "．";
    return s.substr(at, wide_stop.size()) == wide_stop ? wide_stop.size() : 0;
}

// A full stop between initials written without blanks before a name («S.B.Kotsiantis»,
// «J.Smith»), where the name begins: at the start of the text or after a list separator.
bool in_initials(std::string_view s, std::size_t at) {
    if (at == 0 || !ascii_upper(s[at - 1]) || (at >= 2 && ascii_alpha(s[at - 2]))) return false;
    std::size_t first = at - 1;  // the first initial of the run
    while (first >= 2 && s[first - 1] == '.' && ascii_upper(s[first - 2]) && (first == 2 || !ascii_alpha(s[first - 3])))
        first -= 2;
    std::size_t j = at + 1;
    while (j + 1 < s.size() && ascii_upper(s[j]) && initial_stop(s, j + 1)) j += 1 + initial_stop(s, j + 1);
    if (!(j + 1 < s.size() && ascii_upper(s[j]) && ascii_lower(s[j + 1]))) return false;
    std::size_t b = first;
    while (b > 0 && s[b - 1] == ' ') --b;
    if (b == 0) return true;
    static constexpr std::string_view separators[] = {",", ";", "&", "，", "、", "；"};
    for (std::string_view sep : separators)
        if (b >= sep.size() && s.substr(b - sep.size(), sep.size()) == sep) return true;
    return false;
}

// A full stop between two initials, written with or without a blank between them («U.S.»,
// «J.R. R.»): a single capital before it, and after it, blanks aside, another single capital
// with its full stop.
bool between_initials(std::string_view s, std::size_t at) {
    if (at == 0 || !ascii_upper(s[at - 1]) || (at >= 2 && ascii_alpha(s[at - 2]))) return false;
    std::size_t j = at + 1;
    while (j < s.size() && s[j] == ' ') ++j;
    return j + 1 < s.size() && ascii_upper(s[j]) && initial_stop(s, j + 1) > 0;
}

}  // namespace

bool dot_is_protected(std::string_view s, std::size_t at, const Spans& spans) {
    if (at >= s.size() || s[at] != '.') return false;  // "。" never belongs to a token
    for (const auto& [a, b] : spans)
        if (at >= a && at < b) return true;
    const char before = at > 0 ? s[at - 1] : ' ';
    const char after = at + 1 < s.size() ? s[at + 1] : ' ';
    if (ascii_digit(before) && ascii_digit(after)) return true;
    if (in_initials(s, at) || between_initials(s, at)) return true;
    return ascii_alnum(before) && ascii_lower(after);
}

bool stray_brackets(std::string_view s) {
    static constexpr std::u32string_view opening = U"(（[［【〔{｛《〈";
    static constexpr std::u32string_view closing = U")）]］】〕}｝》〉";
    // The kind of each position: the two widths of a kind stand side by side.
    static constexpr int kind[] = {0, 0, 1, 1, 2, 3, 4, 4, 5, 6};
    std::vector<int> open;
    for (char32_t c : text::decode(s)) {
        if (const std::size_t o = opening.find(c); o != std::u32string_view::npos) {
            open.push_back(kind[o]);
        } else if (const std::size_t k = closing.find(c); k != std::u32string_view::npos) {
            if (open.empty() || open.back() != kind[k]) return true;
            open.pop_back();
        }
    }
    return !open.empty();
}

std::vector<std::size_t> author_splits(std::string_view head) {
    static const rx::Regex stop("(?<![,，、;；:：])[.。](?=\\s*[^a-z\\s.。,，;；])");
    const Spans keep = protected_spans(head);
    std::vector<std::size_t> out;
    for (const rx::Match& m : rx::finditer(stop, head))
        if (!dot_is_protected(head, m.start(), keep)) out.push_back(m.start());
    return out;
}

std::optional<std::size_t> author_split(std::string_view head) {
    const std::vector<std::size_t> all = author_splits(head);
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace qorv::ref_reformat::detail
