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
    static const rx::Regex mark("^\\s*[\\[［]\\s*\\d+\\s*[\\]］]\\s*");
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

namespace {

// The reading of read_list; with `cells` true, table cells count as paragraphs of the list.
docxutils::ReferenceListReading read_list_lines(const std::vector<docxutils::ParagraphRecord>& paras,
                                                const std::vector<ParagraphContext>& context, bool cells,
                                                std::optional<std::size_t>& title);

}  // namespace

ListReading read_list(const std::vector<docxutils::ParagraphRecord>& paras, const std::vector<ParagraphContext>& context) {
    auto ctx = [&](std::size_t i) { return i < context.size() ? context[i] : ParagraphContext{}; };
    ListReading out;
    std::optional<std::size_t> title;
    const docxutils::ReferenceListReading reading = read_list_lines(paras, context, false, title);
    if (!title) return out;
    out.title = text::strip(paras[*title].text);
    // Continuations join only an «[n]» entry; those of an item in another form stay with it.
    bool joining = false;
    for (const docxutils::ListLine& line : reading.lines) {
        const std::string t = text::strip(paras[line.at].text);
        if (line.role == docxutils::ListRole::entry) {
            const std::optional<docxutils::EntryMark> m = docxutils::entry_mark(t);
            const std::optional<std::int64_t> num = m ? mark_number(m->digits) : std::nullopt;
            if (num) {
                LocatedEntry e;
                e.entry.num = *num;
                e.entry.raw = text::strip(m->rest);
                e.para = line.at;
                e.holds_nested = ctx(line.at).holds_nested;
                // A colon after the mark is part of it, and a rewrite leaves it out.
                static const rx::Regex ascii_mark("^\\s*\\[[0-9]+\\](?!\\s*[:：])");
                e.mark_typed_otherwise = !rx::match(ascii_mark, t);
                out.located.push_back(std::move(e));
                joining = true;
                continue;
            }
            // A mark too long for a number is plain text: the rest of an open entry.
            if (!joining || out.located.empty() || docxutils::entry_is_closed(out.located.back().entry.raw)) continue;
        } else if (line.role != docxutils::ListRole::continuation) {
            joining = false;
            if (line.role == docxutils::ListRole::item && line.entry)
                out.skipped.push_back({line.at, t, ctx(line.at).word_numbered});
            continue;
        }
        if (!joining || out.located.empty()) continue;
        LocatedEntry& last = out.located.back();
        // A blank where Latin words meet, none inside Chinese text («识别与» + «目标检测»).
        if (last.entry.raw.empty() || docxutils::join_needs_blank(last.entry.raw, t)) last.entry.raw += " ";
        last.entry.raw += t;
        last.continuations.push_back(line.at);
        last.holds_nested = last.holds_nested || ctx(line.at).holds_nested;
    }
    // Items in another form count only beside «[n]» entries: a list that Word numbers
    // throughout is named as such.
    if (out.located.empty()) out.skipped.clear();
    return out;
}

bool list_in_table(const std::vector<docxutils::ParagraphRecord>& records, const std::vector<ParagraphContext>& context) {
    std::optional<std::size_t> title;
    const docxutils::ReferenceListReading reading = read_list_lines(records, context, true, title);
    for (const docxutils::ListLine& line : reading.lines)
        if (line.entry && records[line.at].in_table) return true;
    return false;
}

namespace {

docxutils::ReferenceListReading read_list_lines(const std::vector<docxutils::ParagraphRecord>& paras,
                                                const std::vector<ParagraphContext>& context, bool cells,
                                                std::optional<std::size_t>& title) {
    auto ctx = [&](std::size_t i) { return i < context.size() ? context[i] : ParagraphContext{}; };
    // A text box's paragraph: its words already stand in the enclosing paragraph. A table
    // cell is no entry, and the list goes on after the table.
    auto passed_over = [&](std::size_t i) {
        return ctx(i).nested || (paras[i].in_table && !cells) || !text::valid_utf8(paras[i].text);
    };
    auto is_title = [&](std::size_t i) {
        return !ctx(i).nested && text::valid_utf8(paras[i].text) && docxutils::is_reference_heading(paras[i].text);
    };
    auto at = [&](std::size_t j) {
        docxutils::ListParagraph p;
        p.passed_over = passed_over(j);
        if (p.passed_over) return p;
        p.text = paras[j].text;
        p.heading_style = ctx(j).section_start || heading_style_id(paras[j].style);
        p.set_apart = ctx(j).set_apart;
        p.numbered = ctx(j).word_numbered;
        return p;
    };
    // The list the entries follow, read where the correction reads it.
    title = docxutils::find_reference_list(paras.size(), is_title, at);
    if (!title) return {};
    return docxutils::read_reference_list(*title, paras.size(), at);
}

}  // namespace

std::vector<LocatedEntry> locate_refs(const std::vector<docxutils::ParagraphRecord>& paras,
                                      const std::vector<ParagraphContext>& context) {
    return read_list(paras, context).located;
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
    // The year as the check reads it: after the type mark, or ending the text before it.
    if (auto y = docxutils::entry_year(t)) {
        f.year = *y;
        conf += 0.15;
    }
    if (!head.empty()) {
        std::vector<std::size_t> splits = detail::author_splits(head);
        // A full stop after a bracketed code («题名[A]. 文集») stands after the title: the
        // author ended before it.
        const std::size_t bracket = std::min(head.find('['), head.find("［"));
        if (splits.size() > 1)
            splits.erase(std::remove_if(splits.begin() + 1, splits.end(), [&](std::size_t at) { return at > bracket; }),
                         splits.end());
        if (!splits.empty()) {
            const std::size_t* at = &splits.front();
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
                // Where the head already reads «author. title» at the first full stop, setting
                // the pattern changes nothing there whatever the other stops are.
                const bool spaced = stop_len == 1 && *at + 1 < head.size() && head[*at + 1] == ' ';
                out.split_unsure = splits.size() > 1 && !spaced;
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
