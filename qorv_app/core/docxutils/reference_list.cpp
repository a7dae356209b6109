#include "qorv_app/core/docxutils/reference_list.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

namespace {

const std::vector<std::string> END_WORDS = {"附录", "致谢", "谢辞",     "攻读",     "在学期间", "在读期间",
                                            "后记", "个人简历", "作者简介", "个人简介", "声明"};
// A title after the list is short; an entry whose title happens to hold an end word is long
// and starts with its number.
constexpr std::size_t END_TITLE_MAX_CHARS = 40;
// A later section's title with its ordinal («五、结论», «第6章 致谢») is shorter still.
constexpr std::size_t SECTION_TITLE_MAX_CHARS = 24;
// A caption names its figure or table in a line.
constexpr std::size_t CAPTION_MAX_CHARS = 60;

bool holds_end_word(const std::string& compact) {
    for (const auto& w : END_WORDS)
        if (text::contains(compact, w)) return true;
    // «本科期间的主要工作和成果», «攻读学位期间取得的研究成果»: what the author did while studying.
    static const rx::Regex achievements("期间.{0,16}(?:成果|论文|论著|专利|获奖)");
    return rx::test(achievements, compact);
}

// An optional ordinal, then the word of a section that follows the list.
bool later_section_title(const std::string& compact) {
    static const rx::Regex re(
        "^(?:第?[0-9一二三四五六七八九十百]+[\\.、\\s]*)?"
        "(?:结论|致谢|谢辞|附录|目录|摘要|abstract|conclusion|acknowledg|appendix|reference|bibliograph|achievement|"
        "publication|curriculumvitae|resume)",
        rx::IGNORECASE);
    return !compact.empty() && text::length(compact) <= SECTION_TITLE_MAX_CHARS && rx::test(re, compact);
}

// «图1 系统结构», «表 2-1 参数», «续表3», «Fig. 2 …», «Table 1 …»: a figure's or a table's
// caption, never part of a reference.
bool is_caption(std::string_view t) {
    static const rx::Regex zh("^(?:续|附)?[图表]\\s*\\d+(?:\\s*[-.．－–—]\\s*\\d+)*(?:\\s|[:：、.．]|[^\\d\\s.．:：、\\]］)）])");
    static const rx::Regex en("^(?:fig(?:ure)?\\.?|tab(?:le)?\\.?)\\s*\\d+(?:[-.]\\d+)*(?:\\s|[:.]|$)", rx::IGNORECASE);
    if (text::length(t) > CAPTION_MAX_CHARS) return false;
    return rx::match(zh, t) || rx::match(en, t);
}

const rx::Regex& numbered_opening() {
    static const rx::Regex re(
        "^\\s*(?:[\\[［(（【〔〖{｛<＜〈《]\\s*\\d{1,3}\\s*[\\]］)）】〕〗}｝>＞〉》]"
        "|\\d{1,3}\\s*[.．。](?![\\d.．。])\\s*\\S)");
    return re;
}

const rx::Regex& note_opening() {
    static const rx::Regex re("^\\s*[（(【\\[［〔]?\\s*(?:备注|附注|注释|注意|说明|提示|注|notes?)\\s*\\d{0,2}\\s*"
                              "[:：）)】\\]］〕]",
                              rx::IGNORECASE);
    return re;
}

// A sentence of running text: it ends as a sentence ends, and nothing in it reads as a
// reference's (no document type code, no year).
bool plain_sentence(std::string_view t) {
    static const rx::Regex ends_as_sentence("[。！？!?]\\s*$");
    static const rx::Regex year("(?<![0-9])(?:19|20)[0-9]{2}(?![0-9])");
    return rx::test(ends_as_sentence, t) && !looks_like_reference_entry(t) && !rx::test(year, t);
}

// Words of a reference without its mark: a type code or a page range after a year, or a year
// in a line that is no sentence («Smith J. (2019). Title. Journal, 3(2), 1-9.»).
bool reads_as_reference(std::string_view t) {
    static const rx::Regex year("(?<![0-9])(?:19|20)[0-9]{2}(?![0-9])");
    static constexpr std::size_t MIN_CHARS = 15;
    if (looks_like_reference_entry(t)) return true;
    return text::length(t) >= MIN_CHARS && rx::test(year, t) && !plain_sentence(t);
}

// Only signs and blanks inside a pair of brackets: «（共计 2 篇）», «( 宋体小4)», «【示例】».
bool wholly_bracketed(std::string_view t) {
    static const rx::Regex re("^[（(【〔\\[［{｛<《〈].*[）)】〕\\]］}｝>》〉]$", rx::DOTALL);
    return rx::match(re, t).has_value();
}

bool holds_letter_or_digit(std::string_view t) {
    for (char32_t c : text::decode(t))
        if (text::is_alpha(c) || text::is_digit(c) || text::is_cjk(c)) return true;
    return false;
}

// The rest of a line broken by hand is short: «计出版社。», «年。».
constexpr std::size_t FRAGMENT_MAX_CHARS = 6;

// An open entry whose text stops inside one of its parts: after a separator («北京：»,
// «2019,») or on a Chinese character («北京：中国统»). A sentence after it is its rest.
bool cut_inside_part(std::string_view entry_text) {
    const std::u32string t = text::decode(text::rstrip(entry_text));
    if (t.empty()) return false;
    static constexpr std::u32string_view separators = U",，:：;；、";
    return separators.find(t.back()) != std::u32string_view::npos || text::is_cjk(t.back());
}

// Whether paragraph `p` (stripped text `t`) reads as the rest of the entry before it, whose
// text so far ends the way `cut` says (cut_inside_part). A sentence is the rest only of an
// entry cut inside a part, or where it is a fragment too short to be a note of its own.
bool continues_entry(std::string_view t, const ListParagraph& p, bool cut) {
    if (p.numbered || p.set_apart || p.heading_style) return false;
    if (opens_own_item(t) || !holds_letter_or_digit(t) || wholly_bracketed(t)) return false;
    return !plain_sentence(t) || cut || text::length(t) <= FRAGMENT_MAX_CHARS;
}

// A paragraph that opens an item of the list, whatever its form.
bool opens_any_item(std::string_view t, const ListParagraph& p) {
    return entry_mark(t) || p.numbered || rx::match(numbered_opening(), t) || reads_as_reference(t);
}

ListRole role_of(std::string_view t, const ListParagraph& p, bool open, bool cut) {
    if (entry_mark(t)) return ListRole::entry;
    if (open && continues_entry(t, p, cut)) return ListRole::continuation;
    if (p.numbered || rx::match(numbered_opening(), t) || reads_as_reference(t)) return ListRole::item;
    return ListRole::line;
}

// GB/T 7714's type codes, optionally with a carrier («/OL»), in half- or full-width brackets.
constexpr std::string_view TYPE_CODE = "[\\[［]\\s*(?:M|C|G|N|J|D|R|S|P|A|Z|K|DB|CP|EB)(?:\\s*/\\s*[A-Z]{1,3})*\\s*[\\]］]";

// A year, then after it a page range introduced by a colon or «p.»/«pp.».
const rx::Regex& year_pages() {
    static const rx::Regex re("(?:19|20)[0-9]{2}.*?(?:[:：]|\\bpp?\\.)\\s*[0-9]+\\s*[-–—~～]\\s*[0-9]+", rx::DOTALL);
    return re;
}

// The marks of an entry as a reference list writes them: a type code followed by the full
// stop, colon or «//» that leads to the source («题名[J]. 刊名», «[C]//文集», «[D]: 出版地»), or
// a year with a page range. Running text that names the codes lists them («图书[M]、期刊[J]。»).
bool entry_words(std::string_view t) {
    static const rx::Regex code_then_stop(std::string(TYPE_CODE) + "\\s*(?:[.．。:：]\\s*[^\\s.．。]|//)");
    return rx::test(code_then_stop, t) || rx::test(year_pages(), t);
}

// Whether a line of role `role` is an entry of a reference list. An item numbered by Word may
// be a rule of a writing guide, which reads as a sentence; an item in another form is an
// entry where its words are an entry's.
bool is_entry_line(ListRole role, std::string_view t, const ListParagraph& p) {
    static const rx::Regex ends_as_sentence("[。！？!?]\\s*$");
    if (role == ListRole::entry) return true;
    if (role != ListRole::item || rx::match(note_opening(), t)) return false;
    if (entry_words(t)) return true;
    return p.numbered && !rx::test(ends_as_sentence, t);
}

// The wide characters of Chinese text: ideographs, CJK and full-width signs.
bool wide(char32_t c) {
    return text::is_cjk(c) || (c >= 0x2E80 && c <= 0x303F) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           (c >= 0x2018 && c <= 0x201F) || c == 0x2026 || c == 0x2014;
}

// The signs of Chinese text: CJK and full-width punctuation.
bool full_width_sign(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
           (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
}

}  // namespace

bool looks_like_reference_entry(std::string_view text) {
    static const rx::Regex type_code{std::string(TYPE_CODE)};
    return rx::test(type_code, text) || rx::test(year_pages(), text);
}

bool ends_reference_list(std::string_view text, bool heading_style, bool after_text) {
    if (looks_like_reference_entry(text)) return false;
    static const rx::Regex appendix("^附录[A-Za-z0-9]");
    static const rx::Regex numbered("^[\\[（(［]?\\s*\\d");
    // Another title of the list (a second list, its other-language title) stands on its own.
    if (is_structural_title(text) || rx::match(appendix, text) || is_reference_heading(text)) return true;
    const std::string compact = text::remove_space(text);
    // The next chapter's title: «第5章 总结», «第 6 章».
    static const rx::Regex chapter("^第\\s*[\\d一二三四五六七八九十百零〇]+\\s*章");
    if (later_section_title(compact) || is_caption(text)) return true;
    if (rx::match(chapter, text) && text::length(text) <= END_TITLE_MAX_CHARS) return true;
    if (holds_end_word(compact)) {
        if (heading_style) return true;
        if (text::length(text) <= END_TITLE_MAX_CHARS && !rx::match(numbered, text)) return true;
    }
    return heading_style && after_text;
}

void read_list_look(const ParagraphRecord& p, const StyleTable* styles, ListParagraph& out) {
    std::optional<ParaPropsRecord> ppr;
    std::optional<RunPropsRecord> rpr;
    if (styles && !styles->empty()) {
        try {
            ppr = shown_para_props(*styles, p.style, p.pPr);
            rpr = shown_run_props(*styles, p.style, p.text_run_style, p.text_rpr, p.text_run_themes);
        } catch (const ParseError&) {
            // A style chain too long to follow: the paragraph's own properties speak.
        }
    }
    const Json& jc_from = ppr ? *ppr : p.pPr;
    const Json& bold_from = rpr ? *rpr : p.text_rpr;
    const Json* jc = js::get(jc_from, "jc");
    const Json* bold = js::get(bold_from, "bold");
    const bool centred = jc && jc->is_string() && jc->get<std::string>() == "center";
    const bool all_bold = bold && bold->is_boolean() && bold->get<bool>() && p.text_runs_alike;
    out.set_apart = centred || all_bold;

    // The paragraph's own numbering, else its style's; list 0 switches numbering off.
    std::optional<std::string> num_id = p.num ? p.num->num_id : std::nullopt;
    if (!num_id && styles) {
        const StyleEntry* entry = p.style ? styles->find(*p.style) : nullptr;
        if (entry) {
            try {
                for (const StyleEntry* e : style_chain(*styles, *entry))
                    if (e->num && e->num->num_id) {
                        num_id = e->num->num_id;
                        break;
                    }
            } catch (const ParseError&) {
            }
        }
    }
    out.numbered = num_id && !text::strip(*num_id).empty() && text::strip(*num_id) != "0";
}

void read_list_look(const Element& p, const StyleTable* styles, ListParagraph& out) {
    const std::vector<ParagraphRecord> own = paragraphs(p, TextBoxes::once);
    if (!own.empty()) read_list_look(own.front(), styles, out);
}

ListParagraph list_paragraph(const ParagraphRecord& p) {
    ListParagraph out;
    out.passed_over = p.in_table || p.in_textbox;
    if (out.passed_over) return out;
    out.text = p.text;
    out.heading_style = p.heading_style || p.style_level.has_value();
    out.set_apart = p.set_apart;
    const bool own_numbering = p.num && p.num->num_id && text::strip(*p.num->num_id) != "0" &&
                               !text::strip(*p.num->num_id).empty();
    out.numbered = p.list_numbered || own_numbering;
    return out;
}

ReferenceListReading read_reference_list(std::size_t title, std::size_t count,
                                         const std::function<ListParagraph(std::size_t)>& at) {
    ReferenceListReading out;
    // Each paragraph is described once: a line's look-ahead reads on, and the walk later
    // reaches the same paragraphs. A deque, so that a paragraph described while another's
    // description is in use leaves that one where it is.
    std::deque<std::optional<ListParagraph>> seen;
    auto get = [&](std::size_t j) -> const ListParagraph& {
        const std::size_t k = j - title - 1;
        if (k >= seen.size()) seen.resize(k + 1);
        if (!seen[k]) {
            seen[k] = at(j);
            // A paragraph whose text is no UTF-8 cannot be read: it is passed over.
            if (!seen[k]->passed_over && !text::valid_utf8(seen[k]->text)) seen[k]->passed_over = true;
        }
        return *seen[k];
    };
    // The nearest item found by a look-ahead: lines before it stay inside the list.
    std::optional<std::size_t> item_ahead;
    auto item_follows = [&](std::size_t j) {
        if (item_ahead && *item_ahead > j) return true;
        for (std::size_t k = j + 1; k < count; ++k) {
            const ListParagraph& q = get(k);
            if (q.passed_over) continue;
            const std::string t = text::strip(q.text);
            if (t.empty()) continue;
            if (ends_reference_list(t, q.heading_style, true)) return false;
            if (opens_any_item(t, q)) {
                item_ahead = k;
                return true;
            }
        }
        return false;
    };

    bool after_text = false, after_empty = false;
    bool open = false;  // the last entry or item still lacks its final full stop
    bool cut = false;   // and its text so far stops inside one of its parts
    for (std::size_t j = title + 1; j < count; ++j) {
        const ListParagraph& p = get(j);
        if (p.passed_over) continue;
        const std::string t = text::strip(p.text);
        if (t.empty()) {
            after_empty = true;
            continue;
        }
        if (ends_reference_list(t, p.heading_style, after_text)) {
            out.end = j;
            break;
        }
        const ListRole role = role_of(t, p, open && !after_empty, cut);
        // A heading-styled line right under the title belongs to it where the list goes on
        // (see below); any other line of its own ends the list unless the list goes on after it.
        const bool under_title = p.heading_style && !after_text;
        if (role == ListRole::line && !under_title && !item_follows(j)) {
            out.end = j;
            break;
        }
        out.lines.push_back({j, role, is_entry_line(role, t, p)});
        if (out.lines.back().entry) out.holds_entries = true;
        open = role != ListRole::line && !entry_is_closed(t);
        cut = open && cut_inside_part(t);
        after_empty = false;
        if (!p.heading_style) after_text = true;
    }
    // Heading-styled lines under the title that nothing of the list follows (an empty list,
    // then the headings of what comes after it) are no notes of the list: it ends at the first.
    const bool only_lines = std::all_of(out.lines.begin(), out.lines.end(),
                                        [](const ListLine& l) { return l.role == ListRole::line; });
    if (!after_text && !out.lines.empty() && only_lines) {
        out.end = out.lines.front().at;
        out.lines.clear();
    }
    return out;
}

std::optional<std::size_t> reference_list_end(std::size_t title, std::size_t count,
                                              const std::function<ListParagraph(std::size_t)>& at) {
    return read_reference_list(title, count, at).end;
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

std::optional<std::size_t> find_reference_list(std::size_t count, const std::function<bool(std::size_t)>& is_title,
                                               const std::function<ListParagraph(std::size_t)>& at) {
    std::optional<std::size_t> first_plain, labelled_with_entries;
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_title(i)) continue;
        const std::string t = at(i).text;
        const bool labelled = !text::valid_utf8(t) || reference_title_has_label(t);
        if (!labelled && !first_plain) first_plain = i;
        if (labelled && labelled_with_entries) continue;
        if (!read_reference_list(i, count, at).holds_entries) continue;
        if (!labelled) return i;
        labelled_with_entries = i;
    }
    return labelled_with_entries ? labelled_with_entries : first_plain;
}

std::optional<std::size_t> first_reference_title(std::size_t count, const std::function<bool(std::size_t)>& is_title,
                                                 const std::function<ListParagraph(std::size_t)>& at) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_title(i)) continue;
        const std::string t = at(i).text;
        if (text::valid_utf8(t) && !reference_title_has_label(t)) return i;
        if (read_reference_list(i, count, at).holds_entries) return i;
    }
    return std::nullopt;
}

bool entry_is_closed(std::string_view entry_text) {
    const std::string t = text::rstrip(entry_text);
    return text::ends_with(t, ".") || text::ends_with(t, "。") || text::ends_with(t, "．");
}

bool opens_own_item(std::string_view text) {
    return rx::test(numbered_opening(), text) || rx::test(note_opening(), text);
}

std::optional<EntryMark> entry_mark(std::string_view text) {
    static const rx::Regex re("^\\s*[\\[［]\\s*(\\d+)\\s*[\\]］]\\s*(?:[:：]\\s*)?(.*)", rx::DOTALL);
    if (!text::valid_utf8(text)) return std::nullopt;
    auto m = rx::match(re, text);
    if (!m) return std::nullopt;
    return EntryMark{m->str(1), m->str(2)};
}

std::optional<std::string> entry_year(std::string_view entry_text) {
    if (!text::valid_utf8(entry_text)) return std::nullopt;
    static const rx::Regex type_mark("[\\[［](?:J|M|C|D|N|R|S|P|G|Z|K|EB)(?:/[A-Z]{1,3})*[\\]］]");
    static const rx::Regex year("(?<![0-9])(?:19|20)[0-9]{2}(?![0-9])");
    // A year the head ends in: after a separator or a blank, with at most a letter that tells
    // two works of one year apart («2009a») and a full stop or comma after it.
    static const rx::Regex year_at_end("(?:^|(?<=[\\s,，.。．;；:：]))((?:19|20)[0-9]{2})[a-z]?\\s*[.,，。．]?\\s*$");
    const auto mark = rx::search(type_mark, entry_text);
    if (!mark) {
        if (auto y = rx::search(year, entry_text)) return y->str();
        return std::nullopt;
    }
    if (auto y = rx::search(year, entry_text.substr(mark->end()))) return y->str();
    if (auto y = rx::search(year_at_end, entry_text.substr(0, mark->start()))) return y->str(1);
    return std::nullopt;
}

bool join_needs_blank(std::string_view before, std::string_view after) {
    const std::u32string a = text::decode(text::rstrip(before));
    const std::u32string b = text::decode(text::lstrip(after));
    if (a.empty() || b.empty()) return false;
    // A word or a range broken at its hyphen goes on right after it («1985-» + «2000»,
    // «inter-» + «national»).
    static constexpr std::u32string_view hyphens = U"-‐‑–";
    if (hyphens.find(a.back()) != std::u32string_view::npos) return false;
    // Nor beside a full-width sign, which brings its own space («，» + «2014»), nor between a
    // number and the Chinese word after it («2008» + «年。», «12» + «页»).
    if (full_width_sign(a.back()) || full_width_sign(b.front())) return false;
    if (a.back() >= U'0' && a.back() <= U'9' && text::is_cjk(b.front())) return false;
    return !(wide(a.back()) && wide(b.front()));
}

}  // namespace qorv::docxutils
