// Reading the reference list out of the paragraph records, and parsing one entry into the
// fields of a GB/T 7714 reference.
#include <algorithm>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/core/ref_reformat/text_detail.hpp"

namespace qorv::ref_reformat {

namespace {

// A style id that names a Chinese heading style ("标题1", "标题 2").
bool heading_style_id(const std::optional<std::string>& style) {
    return style && docxutils::has_numbered_heading_name(*style);
}

const rx::Regex& entry_start_re() {
    static const rx::Regex re("^\\[(\\d+)\\]\\s*(.*)", rx::DOTALL);
    return re;
}

}  // namespace

namespace detail {

std::optional<std::int64_t> mark_number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char32_t c : text::decode(digits)) {
        const int d = text::digit_value(c);
        if (d < 0) return std::nullopt;
        // A number too long for the mark is no mark: the paragraph reads as plain text.
        if (v > (INT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::string body_of(std::string_view entry_text) {
    static const rx::Regex mark("^\\s*\\[\\d+\\]\\s*");
    if (!text::valid_utf8(entry_text)) return std::string(entry_text);
    return text::strip(rx::sub(mark, "", entry_text, 1));
}

std::u32string content_chars(std::string_view s) {
    std::u32string out;
    if (!text::valid_utf8(s)) return out;
    for (char32_t c : text::decode(s))
        if (text::is_alpha(c) || text::is_digit(c) || text::is_cjk(c)) out.push_back(c);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<LocatedEntry> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const std::vector<ParagraphContext>& context) {
    auto ctx = [&](std::size_t i) { return i < context.size() ? context[i] : ParagraphContext{}; };
    // A text box's paragraph: its words already stand in the enclosing paragraph. A table
    // cell is no entry, and the list goes on after the table.
    auto passed_over = [&](std::size_t i) {
        return ctx(i).nested || paras[i].in_table || !text::valid_utf8(paras[i].text);
    };
    auto is_title = [&](std::size_t i) {
        return !ctx(i).nested && text::valid_utf8(paras[i].text) && docxutils::is_reference_heading(paras[i].text);
    };
    std::vector<LocatedEntry> out;
    std::size_t from = 0;
    while (true) {
        std::size_t title = from;
        while (title < paras.size() && !is_title(title)) ++title;
        if (title >= paras.size()) break;
        // The list ends where the correction ends it.
        const std::optional<std::size_t> end = docxutils::reference_list_end(title, paras.size(), [&](std::size_t j) {
            docxutils::ListParagraph p;
            p.passed_over = passed_over(j);
            if (p.passed_over) return p;
            p.text = paras[j].text;
            p.heading_style = ctx(j).section_start || heading_style_id(paras[j].style);
            return p;
        });
        const std::size_t stop = end.value_or(paras.size());
        bool after_empty = false;
        for (std::size_t i = title + 1; i < stop; ++i) {
            if (passed_over(i)) continue;
            const std::string t = text::strip(paras[i].text);
            if (t.empty()) {
                after_empty = true;
                continue;
            }
            const bool own_paragraph = after_empty || ctx(i).word_numbered || docxutils::opens_own_item(t);
            after_empty = false;
            if (auto m = rx::match(entry_start_re(), t)) {
                if (std::optional<std::int64_t> num = mark_number(m->str(1))) {
                    LocatedEntry e;
                    e.entry.num = *num;
                    e.entry.raw = text::strip(m->str(2));
                    e.para = i;
                    e.holds_nested = ctx(i).holds_nested;
                    out.push_back(std::move(e));
                    continue;
                }
            }
            // Text before the first entry is dropped; so is a note after an entry that its
            // final full stop already closed, and a paragraph that stands on its own: one
            // after an empty paragraph, one Word numbers, one that opens with a number of
            // another form than «[n]» or with a note word. Taken into the entry before, its
            // words would be moved out of their own paragraph.
            if (out.empty() || own_paragraph || docxutils::entry_is_closed(out.back().entry.raw)) continue;
            LocatedEntry& last = out.back();
            last.entry.raw += " ";
            last.entry.raw += t;
            last.continuations.push_back(i);
            last.holds_nested = last.holds_nested || ctx(i).holds_nested;
        }
        // A title with no entry under it (a bilingual title pair, the heading of a writing
        // rule, a list numbered by Word): look for the list further on, from the paragraph
        // that ended this one.
        if (!out.empty() || !end) break;
        from = *end;
    }
    return out;
}

std::string clean(std::string_view s) {
    if (s.empty()) return {};
    if (!text::valid_utf8(s)) return std::string(s);
    // Full stops after the mark go however they are spaced («,. .»), so that cleaning
    // clean text changes nothing.
    static const rx::Regex stop_after_mark("([,，、;；:：])(?:\\s*[.。])+");
    std::string t = collapse_ws(s);
    t = rx::sub(stop_after_mark, "\\1", t);
    return text::strip(t);
}

std::string clean_author(std::string_view author) {
    static const rx::Regex before("\\s+([,，;；])");
    static const rx::Regex after("([,，;；])\\s+");
    std::string t = clean(author);
    if (!text::valid_utf8(t)) return t;
    t = rx::sub(before, "\\1", t);
    t = rx::sub(after, "\\1 ", t);
    return text::strip(t);
}

std::string fallback_normalize(std::string_view raw) {
    std::string t = clean(raw);
    if (!text::valid_utf8(t)) return t;
    static const rx::Regex stop_then_word("[.。](?=[A-Za-z0-9])");
    const Spans keep = protected_spans(t);
    std::string out;
    std::size_t last = 0;
    for (const rx::Match& m : rx::finditer(stop_then_word, t)) {
        if (dot_is_protected(t, m.start(), keep)) continue;
        out.append(t, last, m.end() - last);
        out += ' ';
        last = m.end();
    }
    out.append(t, last, std::string::npos);
    return text::strip(out);
}

}  // namespace detail

std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                         const std::vector<ParagraphContext>& context) {
    std::vector<ReferenceEntry> out;
    for (detail::LocatedEntry& e : detail::locate_refs(paras, context)) out.push_back(std::move(e.entry));
    return out;
}

std::vector<ReferenceEntry> extract_refs(const std::vector<docxutils::ParagraphRecord>& paras) {
    return extract_refs(paras, {});
}

ParsedReference parse_ref(std::string_view raw) {
    ParsedReference out;
    if (!text::valid_utf8(raw)) return out;
    ReferenceFields& f = out.fields;
    double conf = 0.5;
    const std::string t = detail::collapse_ws(raw);

    // The mark's brackets as a Chinese input method types them («［J］») read as «[J]».
    static const rx::Regex type_mark("[\\[［]((?:J|M|C|D|N|R|S|P|G|Z|K|EB)(?:/[A-Z]{1,3})*)[\\]］][ ]*(//)?");
    static const rx::Regex year_re("(?:19|20)\\d{2}");

    std::string head = t, tail;
    bool marked = false;
    if (auto m = rx::search(type_mark, t)) {
        marked = true;
        f.type = m->str(1);
        f.joiner = m->matched(2) ? "//" : "";
        conf += 0.15;
        head = text::strip(std::string_view(t).substr(0, m->start()));
        tail = text::strip(std::string_view(t).substr(m->end()));
    }
    if (auto y = rx::search(year_re, marked ? tail : t)) {
        f.year = y->str();
        conf += 0.15;
    }
    if (!head.empty()) {
        if (std::optional<std::size_t> at = detail::author_split(head)) {
            const std::string a = text::strip(std::string_view(head).substr(0, *at));
            // Both full stops are three bytes or one; skip the one found.
            const std::size_t stop_len = head[*at] == '.' ? 1 : 3;
            std::string ti = text::strip(std::string_view(head).substr(*at + stop_len));
            // A comma or colon left at the end of the author list would stand before the
            // pattern's full stop («Gill,. Title»).
            std::string author = text::rstrip_chars(detail::clean_author(a), ",，;；:：、 ");
            if (!author.empty() && !ti.empty()) {
                f.author = std::move(author);
                f.title = text::rstrip_chars(ti, ".。 ");
                conf += 0.15;
            } else if (author.empty() && !a.empty() && !ti.empty()) {
                // Only punctuation before the full stop: no author, the head is the title.
                f.title = detail::clean(head);
            }
        } else {
            f.title = detail::clean(head);
        }
    }
    if (!tail.empty()) f.source = detail::clean(tail);
    if (!f.author.empty() && !f.title.empty() && !f.type.empty())
        conf = std::min(conf + 0.2, 1.0);
    else if (!f.title.empty() && !f.type.empty())
        conf = std::min(conf + 0.1, 1.0);
    out.confidence = num::round_half_even(conf, 2);
    return out;
}

}  // namespace qorv::ref_reformat
