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
    for (char32_t c : text::decode(s)) {
        if (text::is_space(c)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        text::append(out, c);
    }
    return out;
}

Spans protected_spans(std::string_view s) {
    // URL characters are printable ASCII; a CJK sign or a blank ends the token.
    static const rx::Regex url("(?:\\b[A-Za-z][A-Za-z0-9+.\\-]*://|\\b[Ww][Ww][Ww]\\.)[!-~]+");
    static const rx::Regex doi("\\b(?:[Dd][Oo][Ii]\\s*[:：]\\s*)?10\\.\\d{3,9}/[!-~]+");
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

bool dot_is_protected(std::string_view s, std::size_t at, const Spans& spans) {
    if (at >= s.size() || s[at] != '.') return false;  // "。" never belongs to a token
    for (const auto& [a, b] : spans)
        if (at >= a && at < b) return true;
    const char before = at > 0 ? s[at - 1] : ' ';
    const char after = at + 1 < s.size() ? s[at + 1] : ' ';
    if (ascii_digit(before) && ascii_digit(after)) return true;
    return ascii_alnum(before) && ascii_lower(after);
}

std::optional<std::size_t> author_split(std::string_view head) {
    static const rx::Regex stop("(?<![,，、;；:：])[.。](?=\\s*[^a-z\\s.。,，;；])");
    const Spans keep = protected_spans(head);
    for (const rx::Match& m : rx::finditer(stop, head))
        if (!dot_is_protected(head, m.start(), keep)) return m.start();
    return std::nullopt;
}

}  // namespace qorv::ref_reformat::detail
