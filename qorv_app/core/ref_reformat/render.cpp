// Rendering entries in the GB/T 7714 pattern, the comments that say what was done, and the
// reference report.
#include <optional>
#include <string>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/core/ref_reformat/text_detail.hpp"

namespace qorv::ref_reformat {

namespace {

// What separated the type mark from the source ("[D]: 出版者", "[C], 2020", "[J]．刊名"),
// and the entry's own final full stop: the pattern sets its own punctuation there.
constexpr std::string_view SOURCE_LEAD = ".。．,，:：;； 　";
constexpr std::string_view SOURCE_TRAIL = ".。． 　";
// Separators left at the end of the source («1995,», «2011:», «出版社,.»): the pattern's one
// full stop stands there instead, so that no «,.» or «:.» is written.
constexpr std::u32string_view END_SEPARATORS = U",，:：;；、";
// Full-width signs between the parts of a publication part («北京：出版社，2020»).
constexpr std::u32string_view FULL_WIDTH_SIGNS = U"，：；．";

struct PatternSource {
    std::string text;
    std::string dropped;  // the separators taken off its end, each once, in the order met
};

// The source as the pattern sets it: the lead punctuation, the final full stop and separators
// left before it taken off.
PatternSource pattern_source(const ReferenceFields& f) {
    PatternSource out;
    std::u32string t = text::decode(text::lstrip_chars(text::strip(f.source), SOURCE_LEAD));
    static const std::u32string trail = text::decode(SOURCE_TRAIL);
    for (;;) {
        while (!t.empty() && trail.find(t.back()) != std::u32string::npos) t.pop_back();
        if (t.empty() || END_SEPARATORS.find(t.back()) == std::u32string_view::npos) break;
        if (text::decode(out.dropped).find(t.back()) == std::u32string::npos) {
            std::string c;
            text::append(c, t.back());
            out.dropped = c + out.dropped;
        }
        t.pop_back();
    }
    out.text = text::encode(t);
    return out;
}

// The entry's text in the pattern (its mark aside), when its fields read clearly: author, type
// mark and brackets that pair up. Brackets that do not pair up («题名[J]].», «3(2: 1-5») are a
// slip the pattern would only cover up.
std::optional<std::string> pattern_body(const ReferenceFields& f, std::string_view raw) {
    if (f.author.empty() || f.type.empty() || detail::stray_brackets(raw)) return std::nullopt;
    const std::string joiner = text::strip(f.joiner);
    const std::string source = pattern_source(f).text;
    std::string t = f.author + ". " + f.title + "[" + f.type + "]" + joiner;
    // A contribution runs into its collection: «[C]//文集», as the standard writes it.
    if (!source.empty()) t += (joiner.empty() ? ". " : "") + source;
    t += ".";
    return t;
}

// The marks of further entries typed into the same paragraph («… 2001. [14] 李四…»): the next
// numbers in order, each after white space or a full stop and followed by text.
std::vector<std::string> further_entries(std::string_view raw, std::int64_t num) {
    static const rx::Regex mark("(?:^|(?<=[\\s.。．;；]))[\\[［]\\s*(\\d{1,4})\\s*[\\]］](?=\\s*\\S)");
    std::vector<std::string> out;
    std::int64_t want = num + 1;
    for (const rx::Match& m : rx::finditer(mark, raw)) {
        const std::optional<std::int64_t> n = detail::mark_number(m.str(1));
        if (!n || *n != want) continue;
        out.push_back("[" + std::to_string(*n) + "]");
        ++want;
    }
    return out;
}

// The full-width signs of FULL_WIDTH_SIGNS in a text, each once, in the order of that list.
std::vector<char32_t> full_width_signs(std::string_view s) {
    const std::u32string t = text::decode(s);
    std::vector<char32_t> out;
    for (char32_t c : FULL_WIDTH_SIGNS)
        if (t.find(c) != std::u32string::npos) out.push_back(c);
    return out;
}

std::string quoted_signs(const std::vector<char32_t>& signs) {
    std::string out;
    for (char32_t c : signs) {
        out += "「";
        text::append(out, c);
        out += "」";
    }
    return out;
}

// Whether a publication part is spaced as the standard prints it: each comma, colon and
// semicolon outside a link or a DOI right after the word before it and followed by one
// blank, and no full-width sign between its parts.
bool printed_as_standard(std::string_view source) {
    if (!full_width_signs(source).empty()) return false;
    const detail::Spans keep = detail::protected_spans(source);
    auto kept = [&](std::size_t at) {
        for (const auto& [a, b] : keep)
            if (at >= a && at < b) return true;
        return false;
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if ((c != ',' && c != ':' && c != ';') || kept(i)) continue;
        if (i > 0 && source[i - 1] == ' ') return false;
        if (i + 1 < source.size() && (source[i + 1] != ' ' || (i + 2 < source.size() && source[i + 2] == ' ')))
            return false;
    }
    return true;
}

// The publication part spaced as the standard prints it: no blank before a comma, colon or
// semicolon outside a link or a DOI, and one after it.
std::string standard_spacing(std::string_view source) {
    const detail::Spans keep = detail::protected_spans(source);
    auto kept = [&](std::size_t at) {
        for (const auto& [a, b] : keep)
            if (at >= a && at < b) return true;
        return false;
    };
    std::string out;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if ((c != ',' && c != ':' && c != ';') || kept(i)) {
            out += c;
            continue;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += c;
        std::size_t j = i + 1;
        while (j < source.size() && source[j] == ' ') ++j;
        if (j < source.size()) out += ' ';
        i = j - 1;
    }
    return out;
}

ReformatResult as_typed(const ReferenceEntry& e, const ParsedReference& parsed, std::string hint) {
    ReformatResult r;
    r.num = e.num;
    r.old = e.raw;
    r.conf = parsed.confidence;
    r.new_text = "[" + std::to_string(e.num) + "] " + e.raw;
    r.warn = std::move(hint);
    r.as_typed = true;
    return r;
}

ReformatResult render_one(const ReferenceEntry& e) {
    ParsedReference parsed = parse_ref(e.raw);
    const ReferenceFields& f = parsed.fields;
    // Two entries in one paragraph cannot be set as one.
    if (const std::vector<std::string> more = further_entries(e.raw, e.num); !more.empty())
        return as_typed(e, parsed, std::string(TWO_ENTRIES_HINT) + text::join(more, "、") + std::string(TWO_ENTRIES_TAIL));
    ReformatResult r;
    r.num = e.num;
    r.old = e.raw;
    r.conf = parsed.confidence;
    const std::string mark = "[" + std::to_string(e.num) + "] ";
    std::optional<std::string> body = pattern_body(f, e.raw);
    // An author taken at one full stop of several is a guess: setting it would put a blank
    // inside a name («Charles A. Bell.») and leave the real break as it was.
    if (body && parsed.split_unsure) return as_typed(e, parsed, std::string(SPLIT_UNSURE_HINT));
    // The pattern's own full stops can read as a different split of the same words (an author
    // ending in an initial before a title opening with one, «W. J.»). An entry that does not
    // read back as itself is not read surely enough to be set in the pattern: it is tidied and
    // left for the author to check.
    if (body && pattern_body(parse_ref(*body).fields, *body) != body) body.reset();
    if (body) {
        r.new_text = mark + *body;
        const std::string source = pattern_source(f).text;
        const std::vector<char32_t> wide = full_width_signs(source);
        // The year is never made up: a missing one is left for the author to supply.
        if (f.year.empty())
            r.warn = std::string(MISSING_YEAR_HINT);
        else if (!wide.empty())
            r.warn = detail::full_width_hint(quoted_signs(wide), *body != e.raw);
        // The pattern sets the parts before the publication part; that part stays as typed,
        // and where it is not spaced as the standard prints it, the author is told so.
        else if (!printed_as_standard(source))
            r.warn = detail::parts_hint(source, standard_spacing(source), *body != e.raw);
    } else {
        r.new_text = mark + detail::fallback_normalize(e.raw);
        r.warn = std::string(UNCERTAIN_HINT);
    }
    return r;
}

}  // namespace

std::vector<ReformatResult> reformat(const std::vector<ReferenceEntry>& refs) {
    std::vector<ReformatResult> out;
    out.reserve(refs.size());
    for (const ReferenceEntry& e : refs) out.push_back(render_one(e));
    return out;
}

namespace detail {

std::string comment_for(const ReformatResult& r, std::size_t paragraphs) {
    std::string note;
    if (r.warn && !r.warn->empty()) {
        note = *r.warn;
    } else {
        const std::string source = pattern_source(parse_ref(body_of(r.new_text)).fields).text;
        note = printed_as_standard(source) ? std::string(CLEAN_NOTE)
                                           : std::string(PARTS_NOTE) + source + std::string(PARTS_NOTE_TAIL);
    }
    if (r.as_typed) return note;
    if (paragraphs > 1) note += std::string(JOINED_NOTE) + std::to_string(paragraphs) + std::string(JOINED_TAIL);
    // What the pattern took off the entry's end, where it set the entry in the pattern.
    const bool in_pattern = !r.warn || *r.warn == MISSING_YEAR_HINT || is_full_width_hint(*r.warn) || is_parts_hint(*r.warn);
    const ParsedReference old = parse_ref(r.old);
    if (in_pattern && !old.fields.author.empty() && !old.fields.type.empty()) {
        const std::string dropped = pattern_source(old.fields).dropped;
        if (!dropped.empty()) note += std::string(END_MARK_NOTE) + dropped + std::string(END_MARK_TAIL);
    }
    return note;
}

std::string full_width_hint(const std::string& signs, bool changed) {
    return (changed ? std::string(SEPARATORS_SET) + "；" : std::string("此条")) + std::string(FULL_WIDTH_HINT) + signs +
           std::string(FULL_WIDTH_TAIL);
}

std::string parts_hint(const std::string& source, const std::string& standard, bool changed) {
    return (changed ? std::string(SEPARATORS_SET) + "；" : std::string("此条")) + std::string(PARTS_HINT) + source +
           std::string(PARTS_HINT_MIDDLE) + standard + std::string(PARTS_HINT_TAIL);
}

bool is_parts_hint(std::string_view hint) {
    return text::contains(hint, PARTS_HINT) && text::contains(hint, PARTS_HINT_MIDDLE) &&
           text::ends_with(hint, PARTS_HINT_TAIL) &&
           (text::starts_with(hint, "此条") || text::starts_with(hint, std::string(SEPARATORS_SET) + "；"));
}

bool is_full_width_hint(std::string_view hint) {
    return text::starts_with(hint, "此条") && text::contains(hint, FULL_WIDTH_HINT) && text::contains(hint, FULL_WIDTH_TAIL);
}

bool own_comment(std::string_view text, bool* done) {
    for (std::string_view t : {CLEAN_NOTE, PARTS_NOTE}) {
        if (!text::starts_with(text, t)) continue;
        if (done) *done = true;
        return true;
    }
    if (done) *done = false;
    for (std::string_view t : {MISSING_YEAR_HINT, UNCERTAIN_HINT, KEPT_HINT, SPLIT_UNSURE_HINT, TWO_ENTRIES_HINT,
                               UNJOINED_HINT})
        if (text::starts_with(text, t)) return true;
    return is_full_width_hint(text) || is_parts_hint(text);
}

std::string render(const std::vector<ReformatResult>& results, const std::vector<SkippedItem>& skipped,
                   const std::string& list_title) {
    std::vector<std::string> lines = {std::string(REPORT_TITLE), ""};
    if (!list_title.empty() && !results.empty()) {
        std::string summary = std::string(LIST_SUMMARY) + text::slice(list_title, 0, 30) + "」，共 " +
                              std::to_string(results.size()) + " 条";
        if (!skipped.empty()) summary += "，另有 " + std::to_string(skipped.size()) + " 条未重排";
        lines.push_back(summary);
        lines.push_back("");
    }
    for (const ReformatResult& r : results) {
        const bool warned = r.warn && !r.warn->empty();
        lines.push_back(std::string(warned ? "⚠" : "✅") + " [" + std::to_string(r.num) + "] (置信度 " +
                        num::repr(r.conf) + ")");
        lines.push_back("   原：" + text::slice(r.old, 0, 60));
        lines.push_back("   新：" + text::slice(r.new_text, 0, 70));
        if (warned) lines.push_back("   提示：" + *r.warn + "（已挂 Word 批注，正文未写入该文字）");
        lines.push_back("");
    }
    for (const SkippedItem& item : skipped)
        lines.push_back("⚠ 未重排：" + text::slice(item.text, 0, 60) +
                        std::string(item.by_word ? SKIPPED_BY_WORD : SKIPPED_TYPED));
    if (!skipped.empty()) lines.push_back("");
    return text::join(lines, "\n");
}

}  // namespace detail

}  // namespace qorv::ref_reformat
