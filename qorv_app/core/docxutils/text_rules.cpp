#include "qorv_app/core/docxutils/text_rules.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "qorv_app/core/common/decimal.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"

namespace qorv::docxutils {

namespace {

// Innermost bracketed group, either kind of parenthesis on either side.
const rx::Regex& bracket_re() {
    static const rx::Regex re("[（(][^（）()]*[）)]");
    return re;
}

// Citations in brackets («第三章（参见第四章）») must not count as a second label.
std::size_t count_outside_brackets(const rx::Regex& re, const std::string& t) {
    return rx::finditer(re, rx::sub(bracket_re(), "", t)).size();
}

// Strip, lower-case and drop every white-space character.
// Stripping is implied: every white space goes. With `limit`, only the first `limit` kept code
// points are normalised: enough to test a keyword prefix of a long paragraph cheaply.
std::string kw_normalize(std::string_view s, std::size_t limit = static_cast<std::size_t>(-1)) {
    std::string kept;
    kept.reserve(std::min(s.size(), limit * 4));
    std::size_t n = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        // Step code point by code point: a long paragraph is never decoded whole.
        utf8proc_int32_t c = 0;
        utf8proc_ssize_t len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                                static_cast<utf8proc_ssize_t>(s.size() - pos), &c);
        if (len <= 0) throw DecodeError("文本不是有效的 UTF-8");
        pos += static_cast<std::size_t>(len);
        if (text::is_space(static_cast<char32_t>(c))) continue;
        if (n++ == limit) break;
        kept.append(s.data() + pos - len, static_cast<std::size_t>(len));
    }
    return text::lower(kept);
}

// Longer than every keyword of the shared lists.
constexpr std::size_t KW_PREFIX = 32;

// What a text's first character rules out. The heading and contents patterns all open with
// «第», a Chinese numeral or a decimal digit (\d: any Unicode decimal digit), so a text that
// opens otherwise is spared the patterns that cannot match.
struct Opening {
    bool di = false;       // «第»
    bool numeral = false;  // 一 … 千
    bool digit = true;     // maybe a decimal digit
};

Opening opening_of(std::string_view t) {
    Opening o;
    const std::optional<char32_t> c = text::at(t, 0);
    if (!c) return o;
    o.di = *c == U'第';
    o.numeral = std::u32string_view(U"一二三四五六七八九十百千").find(*c) != std::u32string_view::npos;
    o.digit = text::may_be_digit(*c);
    return o;
}

// Reads a captured run of (possibly full-width) decimal digits.
std::int64_t digits_value(const std::string& s) { return num::parse_int(s).value_or(0); }

}  // namespace

// ---- Heading detection --------------------------------------------------------------

HeadingGuess detect_heading(std::string_view text) {
    const std::string t = text::strip(text);
    if (t.empty()) return {};

    static const rx::Regex chapter(std::string("^") + std::string(CHAPTER_ORDINAL) + "[章篇编]");
    static const rx::Regex chapter_punct(std::string("^") + std::string(CHAPTER_ORDINAL) + "[章篇编][、，；,]");
    static const rx::Regex chapter_any(std::string(CHAPTER_ORDINAL) + "[章篇编]");
    // Each pattern runs only where the first character can open it; reading that character
    // rejects a text that does not begin with valid UTF-8.
    const Opening open = opening_of(t);
    if (open.di && rx::match(chapter, t)) {
        if (rx::match(chapter_punct, t)) return {};
        if (count_outside_brackets(chapter_any, t) >= 2) return {};
        return {1, 0.95};
    }

    static const rx::Regex section(std::string("^") + std::string(CHAPTER_ORDINAL) + "节");
    static const rx::Regex section_punct(std::string("^") + std::string(CHAPTER_ORDINAL) + "节[、，；,]");
    static const rx::Regex section_any(std::string(CHAPTER_ORDINAL) + "节");
    if (open.di && rx::match(section, t)) {
        if (rx::match(section_punct, t)) return {};
        if (count_outside_brackets(section_any, t) >= 2) return {};
        return {2, 0.9};
    }

    static const rx::Regex enumeration("^[一二三四五六七八九十百千]+、");
    static const rx::Regex enumeration_any("[一二三四五六七八九十百千]+、");
    if (open.numeral && rx::match(enumeration, t)) {
        if (count_outside_brackets(enumeration_any, t) >= 2) return {};
        return {1, 0.85};
    }
    if (!open.digit) return {};

    static const rx::Regex dotted("^\\d{1,3}(?:\\.\\d{1,3})+");
    static const rx::Regex dotted_parts(
        "^(\\d{1,3})(?:\\.(\\d{1,3}))?(?:\\.(\\d{1,3}))?(?:\\.(\\d{1,3}))?");
    if (rx::match(dotted, t)) {
        const auto m = rx::match(dotted_parts, t);
        int count = 0;
        bool within = true;
        for (int g = 1; m && g <= 4; ++g) {
            const auto part = m->group(g);
            if (!part) continue;
            const std::int64_t v = digits_value(*part);
            within = within && (g == 1 ? v <= 50 : v <= 99);
            ++count;
        }
        // Past the limits it is a measurement or a decimal, and no single-number heading either.
        if (!within || count == 0) return {};
        return {count, 0.95};
    }

    // The date line of a cover or declaration page («20   年  月  日», «5 月 1 日») is no heading.
    static const rx::Regex date_line("^\\d{1,3}\\s*[年月日]");
    if (rx::match(date_line, t)) return {};
    static const rx::Regex single("^(\\d{1,3})(?=[\\s、：:（(\\t]|\\.(?!\\d))");
    if (rx::match(single, t)) return {1, 0.95};

    return {};
}

namespace detail {

namespace {

// `applied`: the author set the text in a heading style that gives it a level. A list-item
// opening («1.神经网络») or its length then says nothing by itself: only a sentence is body
// text.
bool body_despite_heading_style(std::string_view text, bool applied) {
    const std::string t = text::strip(text);
    if (t.empty()) return false;

    // Each pattern is anchored at the start: a text that opens otherwise is spared it.
    const Opening open = opening_of(t);
    static const rx::Regex label(std::string("^") + std::string(CHAPTER_ORDINAL) + "[章篇编节]\\s*");
    static const rx::Regex discourse(
        "(通过.{0,12}分析|得出|因此|从而|综上所述|本文认为|本文|笔者|可见|研究发现|我们(认为|发现))");
    if (open.di)
        if (const auto m = rx::match(label, t)) {
            const std::string_view tail = std::string_view(t).substr(m->end());
            // A label that a colon and a sentence follow («第五章：介绍…的设计。») describes
            // the chapter in an outline of the thesis; it titles none.
            if (reads_as_outline_line(t) && !reads_as_sentence(t)) return true;
            // A labelled sentence («第6章 结论。本章总结全文…») is an outline of the chapters
            // in prose, not a chapter title.
            if (!rx::search(discourse, tail)) return reads_as_sentence(t);
        }

    static const rx::Regex list_item("^\\d+\\.[^\\d\\s]");
    static const rx::Regex multi_level("^\\d+\\.\\d+");
    static const rx::Regex enumeration("^[一二三四五六七八九十百千]+、");
    if (open.digit && !applied && rx::match(list_item, t)) return true;
    // «4.1节是…» names a section in a sentence; «0.5<AUC» is a value: neither titles one.
    static const rx::Regex section_named("^\\d+(?:\\.\\d+)+\\s*[节章]|^0\\.");
    if (open.digit && rx::match(multi_level, t) && !rx::match(section_named, t)) return false;
    if (open.numeral && rx::match(enumeration, t)) return false;

    // The last code point, read from its lead byte rather than by decoding the whole text.
    std::size_t lead = t.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(t[lead]) & 0xC0) == 0x80) --lead;
    const auto last = text::at(std::string_view(t).substr(lead), 0);
    if (last && text::contains("。！？；.!?;", text::from_cp(*last))) {
        // A title the author set in a heading style may ask a question («实验一：……能节省多少资
        // 源？»); a question after a clause of prose is a sentence.
        const bool question = *last == U'？' || *last == U'?';
        if (!applied || !question) return true;
        for (std::string_view mark : {"。", "，", "；", ";", ",", "！"})
            if (text::contains(t, mark)) return true;
        return false;
    }
    if (text::length(t) <= TITLE_MAX_CHARS) return false;
    // Length alone demotes no title the author set in a heading style: a long chapter title
    // stays a chapter. A long one whose clauses a comma or semicolon joins is prose.
    return !applied || text::contains(t, "，") || text::contains(t, "；");
}

}  // namespace

bool looks_like_body_despite_heading_style(std::string_view text) { return body_despite_heading_style(text, false); }

bool looks_like_body_in_applied_heading_style(std::string_view text) { return body_despite_heading_style(text, true); }

bool looks_like_body_as_typed(std::string_view text) {
    // A numbered sentence («2.90 后大学生偏自主性，…。») titles nothing, whatever its number.
    if (reads_as_sentence(text::strip(text))) return true;
    // A note in brackets after a title, a template's rule for it among them («1 前言(黑体小三，
    // 居中，末尾不加标点)»), makes it no longer than its words.
    static const rx::Regex bracketed("[（(][^（）()]*[）)]");
    std::string stripped = text::strip(rx::sub(bracketed, "", text));
    if (stripped.empty()) stripped = text::strip(text);
    if (!looks_like_body_despite_heading_style(stripped)) return false;
    // An English title is counted in words, not characters: «1.1 Background of wind speed
    // forecasting» is a title of six words. A sentence's end, a list item's opening or a
    // Chinese word leaves it body text.
    static constexpr std::size_t ENGLISH_TITLE_MAX_WORDS = 16;
    static const rx::Regex sentence_end("[.!?;。！？；]$|^\\d+\\.[^\\d\\s]");
    if (text::has_cjk(stripped) || rx::test(sentence_end, stripped)) return true;
    static const rx::Regex space("\\s+");
    return rx::split(space, text::strip(stripped)).size() > ENGLISH_TITLE_MAX_WORDS;
}

bool reads_as_outline_line(std::string_view stripped) {
    if (reads_as_sentence(stripped)) return true;
    static const rx::Regex label_colon(std::string("^") + std::string(CHAPTER_ORDINAL) + "[章篇编节]\\s*[：:]");
    return text::ends_with(stripped, "。") && rx::match(label_colon, stripped).has_value();
}

bool reads_as_sentence(std::string_view stripped) {
    if (!text::ends_with(stripped, "。")) return false;
    if (text::length(stripped) > TITLE_MAX_CHARS) return true;
    const std::string_view before = stripped.substr(0, stripped.size() - std::string_view("。").size());
    return text::contains(before, "。") || text::contains(before, "，") || text::contains(before, "；");
}

}  // namespace detail

namespace {

// The value of a Chinese numeral text (一..十, 十 compounds); 0 for anything else.
std::int64_t chinese_numeral(std::string_view s) {
    auto table = [](std::string_view part, std::int64_t fallback) -> std::int64_t {
        static const std::vector<std::string> numerals = {"一", "二", "三", "四", "五",
                                                          "六", "七", "八", "九", "十"};
        for (std::size_t i = 0; i < numerals.size(); ++i)
            if (part == numerals[i]) return static_cast<std::int64_t>(i) + 1;
        return fallback;
    };

    if (s == "十") return 10;
    if (text::contains(s, "十")) {
        const auto parts = text::split(s, "十");
        const std::int64_t left = table(parts.at(0), 1);
        const std::int64_t right = parts.size() > 1 ? table(parts[1], 0) : 0;
        return 10 * left + right;
    }
    return table(s, 0);
}

}  // namespace

std::int64_t cn2int(std::string_view s) {
    if (text::all_digits(s)) return num::parse_int(s).value_or(0);
    return chinese_numeral(s);
}

std::optional<int> typed_chapter_number(std::string_view stripped) {
    static const rx::Regex labelled("^第\\s*([一二三四五六七八九十]+|\\d{1,4})\\s*[章篇]");
    static const rx::Regex numbered("^(\\d{1,4})(?:[.．]\\d|[\\s　、.．]|(?=\\p{Han}))");
    std::optional<rx::Match> m = rx::match(labelled, stripped);
    if (!m) m = rx::match(numbered, stripped);
    if (!m) return english_chapter_number(stripped);
    const std::int64_t n = cn2int(m->str(1));
    if (n <= 0) return std::nullopt;
    return static_cast<int>(n);
}

namespace {

// The value of an English numeral word or a Roman numeral of a chapter label (lower case);
// 0 for any other word.
int english_numeral(const std::string& w) {
    static const std::vector<std::string> cardinals = {"one", "two",   "three", "four",   "five",    "six",
                                                       "seven", "eight", "nine",  "ten",    "eleven",  "twelve"};
    static const std::vector<std::string> ordinals = {"first",   "second", "third", "fourth",  "fifth",    "sixth",
                                                      "seventh", "eighth", "ninth", "tenth", "eleventh", "twelfth"};
    for (std::size_t i = 0; i < cardinals.size(); ++i)
        if (w == cardinals[i] || w == ordinals[i]) return static_cast<int>(i) + 1;
    static const rx::Regex roman("^(x{0,3})(ix|iv|v?i{0,3})$");
    if (const auto m = rx::match(roman, w); m && !w.empty()) {
        static const std::vector<std::string> units = {"", "i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix"};
        const int tens = static_cast<int>(m->str(1).size());
        for (std::size_t u = 0; u < units.size(); ++u)
            if (units[u] == m->str(2)) return tens * 10 + static_cast<int>(u);
    }
    return 0;
}

}  // namespace

std::optional<int> english_chapter_number(std::string_view stripped) {
    // «Chapter 1», «CHAPTER IV», «Chapter Three»; «First chapter», «The second chapter».
    static const rx::Regex label("^(?i:chapter)\\s*(\\d{1,3}|[A-Za-z]+)(?=$|[\\s:：.,，、\\-–—])"
                                 "|^(?i:(?:the\\s+)?([A-Za-z]+)\\s+chapter)(?=$|[\\s:：.,，、\\-–—])");
    const std::string t = text::strip(stripped);
    // Every label opens with a Latin letter: most texts are spared the pattern.
    if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) return std::nullopt;
    const std::optional<rx::Match> m = rx::match(label, t);
    if (!m) return std::nullopt;
    const std::string word = m->group(1) ? m->str(1) : m->str(2);
    if (text::all_digits(word)) {
        const std::int64_t n = num::parse_int(word).value_or(0);
        return n > 0 ? std::optional<int>(static_cast<int>(n)) : std::nullopt;
    }
    // An ordinal opens «First chapter»; a numeral word or a Roman numeral follows «Chapter».
    const int n = english_numeral(text::lower(word));
    if (n == 0) return std::nullopt;
    if (m->group(2)) {
        static const rx::Regex ordinal("^(?i:first|second|third|fourth|fifth|sixth|seventh|eighth|ninth|tenth|eleventh|twelfth)$");
        if (!rx::match(ordinal, word)) return std::nullopt;
    }
    return n;
}

std::string cn2int_text(std::string_view s) {
    if (text::all_digits(s)) return dec::canon(s);
    return std::to_string(chinese_numeral(s));
}

// ---- Title and style-name predicates ------------------------------------------------

const std::vector<std::string> REFERENCE_KEYWORDS = {
    "参考文献", "参考资料", "引用文献", "references", "reference", "bibliography", "bibliographies"};

const std::vector<std::string> STRUCTURAL_KEYWORDS = {
    "结论",          "致谢",           "附录",           "参考文献",       "目录",
    "摘要",          "abstract",       "references",     "reference",      "bibliography",
    "conclusion",    "acknowledgement", "acknowledgments", "acknowledgment", "appendix",
    "appendices",    "contents",       "summary"};

const std::vector<std::string> BODY_STYLE_NAMES = {
    "正文",     "正文文本", "normal",   "body text",          "bodytext",
    "body",     "standard", "default paragraph font", "text body"};

namespace {

std::vector<std::string> normalize_all(const std::vector<std::string>& kws) {
    std::vector<std::string> out;
    out.reserve(kws.size());
    for (const auto& k : kws) out.push_back(kw_normalize(k));
    return out;
}

// A shared keyword list, normalised once (it is tested for every paragraph), with the first
// code point of each normalised keyword: a text whose first kept code point, lower-cased,
// is none of them starts with no keyword.
struct SharedList {
    std::vector<std::string> normalized;
    std::u32string initials;
};

SharedList shared_list(const std::vector<std::string>& kws) {
    SharedList out{normalize_all(kws), {}};
    for (const std::string& k : out.normalized)
        if (const auto c = text::at(k, 0); c && out.initials.find(*c) == std::u32string::npos) out.initials.push_back(*c);
    return out;
}

const SharedList* shared_normalized(const std::vector<std::string>& kws) {
    static const SharedList refs = shared_list(REFERENCE_KEYWORDS);
    static const SharedList structural = shared_list(STRUCTURAL_KEYWORDS);
    static const SharedList body = shared_list(BODY_STYLE_NAMES);
    if (&kws == &REFERENCE_KEYWORDS) return &refs;
    if (&kws == &STRUCTURAL_KEYWORDS) return &structural;
    if (&kws == &BODY_STYLE_NAMES) return &body;
    return nullptr;
}

// Whether the text may start with one of the list's keywords, judged on its first kept code
// point alone: what kw_normalize would keep first, lower-cased as text::lower does it. The
// two code points that lower-case by context (İ, Σ) are passed on to the full test.
bool may_hit(std::string_view s, const SharedList& list) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                                      static_cast<utf8proc_ssize_t>(s.size() - pos), &c);
        if (len <= 0) throw DecodeError("文本不是有效的 UTF-8");
        pos += static_cast<std::size_t>(len);
        if (text::is_space(static_cast<char32_t>(c))) continue;
        if (c == 0x130 || c == 0x3A3) return true;
        return list.initials.find(static_cast<char32_t>(utf8proc_tolower(c))) != std::u32string::npos;
    }
    return false;  // nothing kept: the normalised text is empty
}

bool kw_hit_normalized(const std::string& t, const std::vector<std::string>& normalized) {
    if (t.empty()) return false;
    for (const auto& k : normalized)
        if (text::starts_with(t, k)) return true;
    return false;
}

}  // namespace

namespace detail {

bool kw_hit(std::string_view text, const std::vector<std::string>& keywords) {
    if (const SharedList* shared = shared_normalized(keywords))
        return may_hit(text, *shared) && kw_hit_normalized(kw_normalize(text, KW_PREFIX), shared->normalized);
    return kw_hit_normalized(kw_normalize(text), normalize_all(keywords));
}

}  // namespace detail

namespace {

// What may stand before the keyword of a reference-list title, in a normalised text (lower
// case, no white space): a chapter or list label («第五章», «5», «5.», «六、», «（五）»), then
// a «【» or «主要» («【参考文献】», «主要参考文献»).
const rx::Regex& reference_title_label() {
    static const rx::Regex re("^(第[\\d一二三四五六七八九十百零〇]+章|\\d{1,2}[.．、]?|[一二三四五六七八九十]{1,3}[、.．]|"
                              "[（(][\\d一二三四五六七八九十]{1,3}[）)])?(?:【|主要)*");
    return re;
}

// The length in bytes of the label that opens a normalised text, and whether it holds a
// chapter or list label.
std::pair<std::size_t, bool> reference_label_of(const std::string& t) {
    const auto m = rx::match(reference_title_label(), t);
    if (!m) return {0, false};
    return {m->end(), m->matched(1)};
}

// A first character that may open such a label.
bool may_open_label(std::string_view s) {
    const std::string first = kw_normalize(s, 1);
    if (first.empty()) return false;
    const char32_t c = text::decode(first).front();
    return text::is_digit(c) || std::u32string_view(U"第一二三四五六七八九十（(【主").find(c) != std::u32string_view::npos;
}

}  // namespace

bool reference_title_has_label(std::string_view text) {
    if (!may_open_label(text)) return false;
    return reference_label_of(kw_normalize(text, KW_PREFIX)).second;
}

bool is_reference_heading(std::string_view text) {
    // A contents line «参考文献 …… 19» names the list but is not its title. White space is
    // already gone after normalising, so only leaders and the page number remain to test.
    static const rx::Regex page_tail("[.…·]*\\d+");
    const SharedList& list = *shared_normalized(REFERENCE_KEYWORDS);
    const std::vector<std::string>& keywords = list.normalized;
    // Most paragraphs fail on their first characters; only a hit needs the whole text.
    const bool labelled = may_open_label(text);
    if (!labelled && !may_hit(text, list)) return false;
    std::string head = kw_normalize(text, KW_PREFIX);
    const std::size_t label = labelled ? reference_label_of(head).first : 0;
    if (!kw_hit_normalized(head.substr(label), keywords)) return false;
    const std::string t = kw_normalize(text).substr(label);
    for (const auto& k : keywords) {
        if (text::starts_with(t, k) && rx::fullmatch(page_tail, std::string_view(t).substr(k.size())))
            return false;
    }
    // The title is the keyword alone, with marks, a note in brackets («参考文献（续）») or
    // its other-language name beside it. A text that goes on with other words is a chapter
    // about the list or a sentence («参考文献和致谢», «参考文献按引用顺序编号。»): were it
    // taken for the title, nothing after it would be checked as body text.
    static const rx::Regex title_tail = [&] {
        std::string names = "list|列表";  // «Reference List»
        for (const auto& k : keywords) names += "|" + k;
        return rx::Regex("[\\p{P}\\p{S}]*(?:[（(\\[【〔][^）)\\]】〕]*[）)\\]】〕]|(?:" + names + "))?[\\p{P}\\p{S}]*");
    }();
    // A title that shares its paragraph with the first entry («参考文献 [1] 张三. 题名[J]…»).
    static const rx::Regex entry_opening("[\\[［【(（]\\d{1,3}[\\]］】)）]");
    for (const auto& k : keywords) {
        if (!text::starts_with(t, k)) continue;
        const std::string_view tail = std::string_view(t).substr(k.size());
        if (rx::fullmatch(title_tail, tail) || (rx::match(entry_opening, tail) && looks_like_reference_entry(text)))
            return true;
    }
    return false;
}

bool is_structural_title(std::string_view text) {
    return detail::kw_hit(text, STRUCTURAL_KEYWORDS) || is_front_list_title(text) || is_form_page_title(text);
}

bool is_body_style_name(std::string_view name) { return detail::kw_hit(name, BODY_STYLE_NAMES); }

bool is_list_style_name(std::string_view name) {
    static const rx::Regex list("^\\s*list(?:\\s|\\d|paragraph|bullet|number|continue|$)|列表|列出段落", rx::IGNORECASE);
    return rx::test(list, name);
}

std::vector<std::string> heading_style_names(int level) {
    const std::string n = std::to_string(level);
    return {"heading " + n, "标题 " + n, "heading" + n, "标题" + n, n + "级标题"};
}

bool is_heading_style_name(std::string_view name, int level) {
    const std::string norm = text::lower(text::strip(name));
    if (norm.empty()) return false;
    const std::vector<std::string> names = heading_style_names(level);
    return std::find(names.begin(), names.end(), norm) != names.end();
}

namespace {

// The first code point of a valid text that is neither white space nor one of `marks`, or 0
// where none is (and for a text that is no valid UTF-8, which the full reading reports): what
// a title folded without its blanks and the marks around it opens with.
char32_t first_kept(std::string_view text, std::u32string_view marks) {
    if (!text::valid_utf8(text)) return 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text::next_code_point(text, i);
        if (!text::is_space(c) && marks.find(c) == std::u32string_view::npos) return c;
    }
    return 0;
}

}  // namespace

std::optional<StructuralTitleCategory> classify_structural_title(std::string_view text,
                                                                 bool seen_en_abstract) {
    // Every title below opens, folded, with one of these letters (upper-case Latin and the
    // Kelvin sign fold to «a» and «k»): most paragraphs are spared the folding.
    switch (first_kept(text, U"：:；;,.，。")) {
        case 0:
        case U'摘': case U'关': case U'英': case U'致': case U'附':
        case U'a': case U'A': case U'k': case U'K': case 0x212A:
            break;
        default:
            return std::nullopt;
    }
    static const rx::Regex ws("\\s+");
    const std::string t = text::strip_chars(
        text::lower(rx::sub(ws, "", text::strip(text))), "：:；;,.，。");

    if (text::starts_with(t, "摘要") && text::length(t) <= 8) return "abstract";
    if (t == "关键词" || t == "keywords") return seen_en_abstract ? "en_keywords" : "keywords";
    if (t == "英文摘要" || t == "abstract") return "en_abstract";
    if (t == "致谢" || t == "acknowledgements" || t == "acknowledgment" || t == "acknowledgments")
        return "ack";
    if (t == "附录" || t == "appendix" || t == "appendices") return "appendix";
    static const rx::Regex numbered_appendix("^附录[a-z0-9一二三四五六七八九十]");
    if (rx::match(numbered_appendix, t) && text::length(t) <= 10) return "appendix";
    return std::nullopt;
}

bool holds_letter(std::string_view text) {
    return text::any_code_point(text, [](char32_t c) { return text::is_alpha(c) || text::is_cjk(c); });
}

namespace {

// The line rule of reads_as_code for a stripped text that holds no CJK ideograph.
bool code_without_cjk(std::string_view t) {
    // A tag line, an author's stray blank after «<» included («< action name="a">»).
    static const rx::Regex tag_line("^<\\s?/?[A-Za-z!?][^<>]*>(.*>)?$");
    // An element opened with its attributes, whose tag the next line closes
    // («<el-input v-model="name"», «<img style="width: 50%"»).
    static const rx::Regex open_tag("^<[A-Za-z][\\w:.-]*\\s+[\\w:@.-]+\\s*=");
    static const rx::Regex comment_or_directive("^(//|/\\*|#(include|define|import)\\b)");
    // A line of closing and opening brackets with a brace among them («}», «},», «});»,
    // «}]»); an author who leaves out the block's lines writes «…» after it.
    static const rx::Regex brace_line("^[\\[\\]()]*[{}][{}\\[\\]();,]*(?:\\s*(?:…|⋯|\\.{3,})+)?$");
    if (rx::match(tag_line, t) || rx::match(open_tag, t) || rx::match(comment_or_directive, t) ||
        rx::match(brace_line, t))
        return true;
    // A statement ends in «;», «{» or «}» and holds code's marks before its end: «a = b;»,
    // «f(x) {», «std::cout << x;», «i++;». A sentence ending in a semicolon holds none; where
    // it holds a bracket, a space stands before it («the loop (see Fig. 2) ends;»), never a
    // name as before a call («sleep(10);»). A keyword statement or a single name closed by
    // «;» is one too («break;», «return;»).
    static const rx::Regex code_mark("[=(){}\\[\\]]|::|<<|->");
    static const rx::Regex statement_mark("[={}\\[\\]]|::|<<|->|\\w\\(|\\+\\+|--");
    static const rx::Regex keyword_statement(
        "^(?:return|throw|break|continue|var|let|const|import|package|goto|yield|await|delete)\\b|^[A-Za-z_$][\\w$.]*$");
    const char last = t.back();
    if (last != ';' && last != '{' && last != '}' && last != '[' && last != '(') return false;
    const std::string before_end = text::strip(t.substr(0, t.size() - 1));
    if (last == ';') return rx::test(statement_mark, before_end) || rx::test(keyword_statement, before_end);
    // No sentence ends in an opening brace: a block's header («try {», «} else {», «public
    // class User implements Serializable{»).
    static const rx::Regex latin_letter("[A-Za-z]");
    if (last == '{') return rx::test(latin_letter, before_end);
    if (last == '}') return rx::test(code_mark, before_end);
    // A list or a call opened at the end of a statement («const routes = [», «init(»).
    if (last == '[' || last == '(') return rx::test(code_mark, before_end) || text::ends_with(before_end, "=");
    return false;
}

}  // namespace

std::string without_literals(std::string_view text) {
    static const rx::Regex literal("\"[^\"]*\"|'[^'\\n]*'|`[^`]*`|“[^”]*”|‘[^’]*’");
    return rx::sub(literal, "\"\"", text);
}

bool reads_as_code(std::string_view text) {
    const std::string t = text::strip(text::repair_utf8(text));
    if (t.empty()) return false;
    if (!text::has_cjk(t)) return code_without_cjk(t);
    // A comment may be written in Chinese («sleep(10);  //连接延迟设定»): the code before
    // it decides. Each «//» or «/*» is tried, since one may stand in a string («"http://…"»).
    for (std::size_t k = t.find('/'); k != std::string::npos; k = t.find('/', k + 1)) {
        if (k + 1 >= t.size() || (t[k + 1] != '/' && t[k + 1] != '*')) continue;
        const std::string head = text::strip(std::string_view(t).substr(0, k));
        if (text::has_cjk(head)) return false;
        if (!head.empty() && code_without_cjk(head)) return true;
    }
    return false;
}

namespace {

// The statement forms of languages without braces or semicolons. An identifier may be
// Chinese where the language allows it (VBA: «Sub 图片居中()»).
CodeForm statement_form(const std::string& t) {
    static const rx::Regex line_forms(
        // VBA and Visual Basic
        "^(?:(?:Public|Private|Friend)\\s+)?(?:Static\\s+)?(?:Sub|Function|Property\\s+(?:Get|Let|Set))\\s+"
        "[\\p{L}_][\\p{L}\\p{N}_]*\\s*\\(.*\\)(?:\\s+As\\s+\\w+)?$"
        "|^End\\s+(?:Sub|Function|If|With|Select|Property|Type|Enum)$"
        "|^(?:Dim|ReDim|Const|Static|Private|Public)\\s+[\\p{L}_][\\p{L}\\p{N}_]*(?:\\s*\\([^()]*\\))?\\s+As\\s+(?:New\\s+)?[\\w.]+"
        "(?:\\s*(?:=.*|,.*))?$"
        "|^For\\s+Each\\s+[\\p{L}_][\\p{L}\\p{N}_]*\\s+In\\s+\\S+$"
        "|^For\\s+[\\p{L}_][\\p{L}\\p{N}_]*\\s*=\\s*\\S+\\s+To\\s+\\S+(?:\\s+Step\\s+\\S+)?$"
        "|^(?:If|ElseIf)\\s+.+\\s+Then$"
        "|^On\\s+Error\\s+(?:GoTo|Resume)\\b"
        // Python
        "|^(?:async\\s+)?def\\s+\\w+\\s*\\(.*\\)\\s*(?:->\\s*[^:]+)?:$"
        "|^class\\s+\\w+\\s*(?:\\(.*\\))?:$"
        "|^import\\s+[\\w.]+(?:\\s+as\\s+\\w+)?(?:\\s*,\\s*[\\w.]+(?:\\s+as\\s+\\w+)?)*$"
        "|^from\\s+[\\w.]+\\s+import\\s+(?:\\*|[\\w, ()]+)$"
        // SQL, its keywords in capitals; a client's commands
        "|^(?:SELECT\\s+.+\\s+FROM|INSERT\\s+INTO|UPDATE\\s+\\w+\\s+SET|DELETE\\s+FROM|CREATE\\s+(?:TABLE|VIEW|INDEX|DATABASE)"
        "|ALTER\\s+TABLE|DROP\\s+(?:TABLE|VIEW|DATABASE))\\b"
        "|^(?:[Ss]how|SHOW|[Uu]se|USE|[Dd]esc(?:ribe)?|DESC(?:RIBE)?)\\s+[\\w.]+\\s*[;；]$"
        // in any case where a terminator closes it, as no sentence is closed; a script run by name
        "|^(?i:select\\s+.+\\s+from|insert\\s+into|update\\s+\\w+\\s+set|delete\\s+from|"
        "create\\s+(?:table|view|index|database)|alter\\s+table|drop\\s+(?:table|view|database)|grant\\s+.+\\s+on)\\b.*[;；]$"
        "|^(?i:source)\\s+\\S.*\\.sql\\s*[;；]?$"
        // A declaration of Java, C# or C++ («private String key;», «int n;»)
        "|^(?:(?:public|private|protected|static|final|const|virtual|abstract|volatile|transient)\\s+)+"
        "[\\w<>\\[\\],.?]+(?:\\s*[*&])?\\s+\\w+\\s*(?:=.*)?;$"
        "|^(?:int|long|short|char|byte|float|double|boolean|bool|void|String|unsigned)(?:\\s*[*&\\[\\]]+)?\\s+\\w+"
        "(?:\\s*,\\s*\\w+)*\\s*(?:=.*)?;$"
        // A CSS declaration («width: 100%;»)
        "|^[a-z]+(?:-[a-z]+)*\\s*:\\s*[^;:]+;$"
        // A shell command after its prompt, an exported variable
        "|^[#$]\\s?(?:cd|ls|sudo|yum|apt(?:-get)?|pip3?|npm|git|tar|cp|mv|rm|mkdir|chmod|chown|echo|export|source|"
        "python3?|java|javac|mvn|gradle|docker|cat|wget|curl|make|ssh|scp|service|systemctl|scrapy|hadoop|hdfs|"
        "spark-\\w+|\\./)(?:\\s|$)"
        "|^export\\s+[A-Za-z_]\\w*=\\S");
    if (rx::match(line_forms, t)) return CodeForm::line;
    static const rx::Regex among_forms(
        // Block ends and single words of a block
        "^(?:Next(?:\\s+\\w+)?|Loop(?:\\s+(?:While|Until)\\s+.+)?|Do(?:\\s+(?:While|Until)\\s+.+)?|Wend|Else|"
        "Exit\\s+(?:Sub|Function|For|Do)|end|else|break|continue|pass|return\\b.*|End)$"
        // A lower-case keyword that opens a block with a colon, as no sentence opens
        "|^(?:if|elif|while|for|with|except)\\b.*:$|^(?:try|finally|else):$"
        // A With block, a Set statement, a VBA comment
        "|^With\\s+[\\w.]+$|^Set\\s+\\w+\\s*=\\s*.+$|^(?:'|REM\\s)"
        // An assignment, a call, a member statement with its arguments
        "|^[A-Za-z_][\\w]*(?:\\.[A-Za-z_]\\w*)*(?:\\[[^\\]]*\\])?\\s*(?:[-+*/]?=|:=|<-)(?!=)\\s*\\S"
        "|^[A-Za-z_][\\w.]*\\s*\\((?:[^()]|\\([^()]*\\))*\\)$"
        "|^\\.?[A-Za-z_]\\w*(?:\\.[A-Za-z_]\\w*)+(?:\\s+\\w+:=.*|\\s*=.+)?$"
        "|^\\.[A-Za-z_]\\w*\\s*=.+$"
        // Comment lines: #, % (MATLAB), -- (SQL), a line inside a block comment, markup's
        "|^(?:#|%|--)\\s*\\S|^\\*(?:/|\\s|$)|^<!--"
        // An annotation or decorator on a line of its own («@Override», «@RequestMapping("/a")»);
        // a key that opens an object literal («meta: {»)
        "|^@[A-Za-z_][\\w.]*(?:\\(.*\\))?$|^[A-Za-z_$][\\w$]*\\s*:\\s*[{\\[]$"
        // The single words of a block in the C family; an increment
        "|^(?:try|finally|do|default\\s*:|case\\s+[^:]+:)$|^[A-Za-z_$][\\w$.]*(?:\\+\\+|--)$"
        // A declaration with its type («User user = …», «Cache<K, V> cache = manager»), one of
        // JavaScript
        "|^(?:final\\s+)?[A-Za-z_][\\w.]*(?:<[^<>]*(?:<[^<>]*>[^<>]*)*>)?(?:\\[\\])*\\s+[A-Za-z_$][\\w$]*\\s*=(?!=)\\s*\\S"
        "|^(?:var|let|const)\\s+[A-Za-z_$][\\w$]*\\s*="
        // A call on a member or after a dot whose arguments go on below («log.info(a + b»,
        // «.getWriter()», «.print(»)
        "|^\\.?[A-Za-z_$][\\w$]*(?:\\.[A-Za-z_$][\\w$]*)+\\(.*$|^\\.[A-Za-z_$][\\w$]*\\(.*$"
        // A member of an object literal or of JSON, its key quoted or not, its value code or
        // a comma after it («"": wx.getStorageSync(""),», «url: ""», «title: (a)? "": "",»)
        "|^(?:\"\"|[A-Za-z_$][\\w$]*)\\s*:\\s*(?:\"\"|-?\\d|true\\b|false\\b|null\\b|[({\\[]|function\\b|[\\w$.]+\\(|"
        "[\\w$]+\\s*=>|[\\w$]+(?:\\.[\\w$]+)+).*$"
        "|^(?:\"\"|[A-Za-z_$][\\w$]*)\\s*:\\s*\\S.*,$|^\"\"\\s*:\\s*\\S"
        // The brackets that close a call after its last argument («"");», «]», «),»)
        "|^(?:\"\"\\s*)*[)\\]]+[;,)]*$"
        // Attributes that go on with an element opened above («class="" id="" />»)
        "|^(?:[\\w:@.-]+\\s*=\\s*\"\"\\s*)+/?>?$"
        // A column or a key of a table's definition in SQL («"" bigint(20) NOT NULL,»)
        "|^(?:\"\"|\\w+)\\s+(?i:bigint|int|integer|smallint|tinyint|mediumint|varchar|char|text|longtext|datetime|date|"
        "timestamp|decimal|numeric|float|double|boolean|blob|json)(?:\\s*\\(\\d+(?:\\s*,\\s*\\d+)?\\))?"
        "(?:\\s+(?i:not|null|default|unsigned|auto_increment|primary|comment)\\b.*)?,?$"
        "|^(?i:primary\\s+key|unique\\s+key|foreign\\s+key|constraint)\\b.*$");
    if (!rx::match(among_forms, t)) return CodeForm::none;
    // A web address reads like a member chain: no code.
    static const rx::Regex address("^(?:www\\.|https?:)|\\.(?:com|cn|org|net|edu|gov)(?:\\.cn)?/?$", rx::IGNORECASE);
    return rx::search(address, t) ? CodeForm::none : CodeForm::among_code;
}

// Where a comment begins in a line of code: «//», «/*», «'» (VBA), «#» (a shell or
// Python comment after code), «%» (MATLAB), «--» (SQL), «<!--» (markup), outside double
// quotes, or a line inside a block comment («* 获取用户信息»); npos for none.
std::size_t comment_start(std::string_view t) {
    if (t.size() > 0 && t[0] == '*' && (t.size() == 1 || t[1] == ' ' || t[1] == '/')) return 0;
    bool quoted = false;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        const char next = k + 1 < t.size() ? t[k + 1] : '\0';
        if ((c == '/' && (next == '/' || next == '*')) || c == '\'' || c == '#' || c == '%' || (c == '-' && next == '-') ||
            t.substr(k, 4) == "<!--")
            return k;
    }
    return std::string_view::npos;
}

}  // namespace

CodeForm code_form(std::string_view text) {
    // A line closed by a Chinese full stop is a sentence, unless it opens as a comment: most
    // of a thesis is spared the patterns below.
    {
        const std::string t = text::strip(text);
        if (text::ends_with(t, "。") && !(text::starts_with(t, "//") || text::starts_with(t, "/*") ||
                                          text::starts_with(t, "#") || text::starts_with(t, "'") ||
                                          text::starts_with(t, "--") || text::starts_with(t, "%") ||
                                          text::starts_with(t, "*") || text::starts_with(t, "<!--")))
            return CodeForm::none;
    }
    if (reads_as_code(text)) return CodeForm::line;
    std::string t = text::strip(text::repair_utf8(text));
    if (t.empty()) return CodeForm::none;
    // A line of a tree drawn in box-drawing characters («├── pos», «│   └── urlList.txt»):
    // a directory listing or a program's output, no sentence.
    static const rx::Regex tree("^[\\x{2500}-\\x{257F}]");
    if (rx::test(tree, t)) return CodeForm::line;
    // A Word field code as its dialog shows it («{ SEQ 类别 }», «{ REF 书签名 \h }»), whatever
    // words its arguments hold: a line that shows what to type, no sentence.
    static const rx::Regex field_code("^\\{\\s*[A-Z][A-Z]+(?:\\s[^{}]*)?\\}$");
    if (rx::match(field_code, t)) return CodeForm::line;
    // Words in a string or a comment may be Chinese; the code around them decides. An
    // author may leave out the rest of a statement («result.set()…»).
    const std::string bare = without_literals(t);
    auto judged = [](std::string_view code) {  // a text with no CJK ideograph
        static const rx::Regex elision_end("\\s*(?:…|⋯|\\.{3,})+$");
        const std::string c = text::strip(rx::sub(elision_end, "", code));
        if (c.empty()) return CodeForm::none;
        if (code_without_cjk(c)) return CodeForm::line;
        return statement_form(c);
    };
    if (text::has_cjk(bare)) {
        // Markup with Chinese words between its tags («<el-button …>提交</el-button>»).
        static const rx::Regex element_line("^<([A-Za-z][\\w:.-]*)(?:\\s[^<>]*)?>.*</\\1>$|^<[A-Za-z][\\w:.-]*\\s[^<>]*/>$");
        if (rx::match(element_line, bare)) return CodeForm::line;
        // A Chinese name in a VBA header; never a sentence that opens with a keyword.
        static const rx::Regex sentence_end("[。，；：！？]$");
        const CodeForm whole = rx::test(sentence_end, bare) ? CodeForm::none : statement_form(bare);
        if (whole == CodeForm::line) return whole;
        const std::size_t k = comment_start(bare);
        if (k == std::string_view::npos) return CodeForm::none;
        const std::string head = text::strip(std::string_view(bare).substr(0, k));
        if (head.empty()) return CodeForm::among_code;  // a comment line
        if (text::has_cjk(head)) return CodeForm::none;
        return judged(head);
    }
    if (const CodeForm whole = judged(bare); whole != CodeForm::none) return whole;
    // A statement with a comment after it («position: absolute; // 定位» without its words).
    const std::size_t k = comment_start(bare);
    if (k == std::string_view::npos || k == 0) return CodeForm::none;
    return judged(std::string_view(bare).substr(0, k));
}

bool reads_as_subfigure_caption(std::string_view text) {
    // The first label opens the line.
    if (const char32_t c = first_kept(text, U""); c != 0 && c != U'(' && c != U'（') return false;
    const std::string t = text::strip(text::repair_utf8(text));
    static const rx::Regex first("^[(（]\\s*[a-z]\\s*[)）]\\s*\\S");
    static const rx::Regex label("[(（]\\s*[a-z]\\s*[)）]");
    static const rx::Regex sentence_end("[。！？；]\\s*$|[.!?;]$");
    if (!rx::test(first, t) || rx::test(sentence_end, t)) return false;
    // Each part's title is a title, no longer; a longer one is a sentence of prose.
    for (const std::string& part : rx::split(label, t))
        if (text::length(text::strip(part)) > TITLE_MAX_CHARS) return false;
    return true;
}

bool explains_symbol(std::string_view text) {
    static const rx::Regex symbol_dash("^[^\\s，。；：、]{0,8}\\s*(?:——|—|－－|--)\\s*\\S");
    // A plain search finds the dash before any pattern runs.
    if (!text::contains(text, "—") && !text::contains(text, "－－") && !text::contains(text, "--")) return false;
    const std::string t = text::strip(text);
    if (t.empty() || text::length(t) > TITLE_MAX_CHARS * 2) return false;
    return rx::match(symbol_dash, t).has_value();
}

bool explains_formula(std::string_view text) {
    static const rx::Regex where("^\\s*(?:式\\s*中|where\\s)");
    return rx::test(where, text);
}

bool reads_as_formula_line(std::string_view text) {
    const std::string t = text::strip(text);
    // Both forms end in the number's closing bracket.
    if (!text::ends_with(t, ")") && !text::ends_with(t, "）")) return false;
    static const rx::Regex number_alone("^[（(]\\s*\\d{1,3}(?:\\s*[.．\\-－–]\\s*\\d{1,3}){0,2}\\s*[）)]$");
    if (rx::match(number_alone, t)) return true;
    static const rx::Regex numbered(
        "^(.+?)[\\s\\x{3000}]+[（(]\\s*\\d{1,3}(?:\\s*[.．\\-－–]\\s*\\d{1,3}){0,2}\\s*[）)]$");
    const auto m = rx::match(numbered, t);
    if (!m) return false;
    const std::string formula = m->group(1).value_or("");
    static const rx::Regex relation("[=＝≈≠≤≥<>≡∝]");
    static const rx::Regex sentence_mark("[。，；：！？]");
    if (!rx::test(relation, formula) || rx::test(sentence_mark, formula)) return false;
    std::size_t cjk = 0;
    for (char32_t c : text::decode(formula))
        if (text::is_cjk(c)) ++cjk;
    return cjk <= 2;
}

bool opens_with_english_caption_label(std::string_view text) {
    static const rx::Regex label("^\\s*(?:fig(?:ure)?|tab(?:le)?)\\.?\\s*\\d", rx::IGNORECASE);
    return rx::test(label, text);
}

bool ends_open(std::string_view text) {
    const std::u32string t = text::decode(text::strip(text));
    if (t.empty()) return false;
    const char32_t c = t.back();
    return text::is_cjk(c) || c == U'，' || c == U'、';
}

bool opens_with_typed_indent(std::string_view text) {
    static const rx::Regex typed("^(?:\\t|\\x{3000}| {2,})\\s*\\S");
    return rx::test(typed, text);
}

bool opens_object_note(std::string_view text) {
    static const rx::Regex note(
        "^\\s*[（(【\\[]?\\s*(?:注|注释|资料来源|数据来源|来源|notes?|sources?)\\s*\\d{0,2}\\s*[:：）)】\\]]",
        rx::IGNORECASE);
    return rx::test(note, text);
}

bool is_object_list_title(std::string_view text) {
    // The titles open with one of these, «L» folded to «l».
    switch (first_kept(text, U"")) {
        case 0:
        case U'插': case U'附': case U'图': case U'表': case U'l': case U'L':
            break;
        default:
            return false;
    }
    static const rx::Regex title("^(?:插图|附图|图表|表格|附表|图|表)(?:目录|清单|索引)$|^listof(?:figures|tables|illustrations)"
                                 "(?:and(?:figures|tables))?$");
    return rx::test(title, text::lower(text::remove_space(text)));
}

bool is_front_list_title(std::string_view text) {
    if (text.size() > 120) return false;  // no title: spare the patterns a paragraph
    if (is_object_list_title(text)) return true;
    static const rx::Regex title(
        "^(?:主要)?(?:符号|缩略语|缩略词|缩写词?|术语|名词术语)(?:[和与及、](?:符号|缩略语|缩略词|缩写词?|术语))?"
        "(?:对照表|说明|表|清单|列表|一览表?|注释表?|释义|及其(?:意义|含义|说明))$"
        "|^(?:listof(?:symbols|abbreviations|acronyms|terms)(?:and(?:symbols|abbreviations|acronyms))?|nomenclature|"
        "abbreviations|glossary)$");
    return rx::test(title, text::lower(text::remove_space(text)));
}

bool is_form_page_title(std::string_view text) {
    if (text.size() > 160) return false;  // no title: spare the patterns a paragraph
    const std::string t = text::remove_space(text);
    if (t.empty() || text::length(t) > 40 || detect_heading(t).level) return false;
    static const rx::Regex form(
        "(?:任务书|开题报告|中期检查表?|中期报告|评审意见|评阅意见|评阅教师评语|指导教师评语|指导教师意见|答辩记录|"
        "成绩评定表?|原创性声明|独创性声明|版权声明|授权书|授权说明|承诺书|诚信承诺)[）)]?$");
    return rx::test(form, t);
}

bool is_quote_or_note_style(std::string_view id, std::string_view name) {
    static const rx::Regex quote_note(
        "quote|blocktext|(?:^|[^a-z])note|引用|引文|文本块|注释|注解|附注|(?:图|表|图表)注|^注$");
    for (std::string_view s : {name, id})
        if (!s.empty() && rx::test(quote_note, text::lower(text::remove_space(s)))) return true;
    return false;
}

bool is_code_style_name(std::string_view id, std::string_view name) {
    // «Plain Text» is none: theses set their reference lists and signature lines in it.
    static const rx::Regex code("code|代码|源程序|程序清单|^htmlpreformatted$");
    for (std::string_view s : {name, id})
        if (!s.empty() && rx::test(code, text::lower(text::remove_space(s)))) return true;
    return false;
}

bool holds_latin_text(std::string_view text) {
    // The signs × and ÷ are a Chinese font's as much as a Latin one's (a template's «×××…»
    // holds a sample's place): no Latin text of their own.
    return text::any_code_point(text, [](char32_t c) {
        return !text::is_space(c) && c != U'×' && c != U'÷' && (c < 0x0250 || (c >= 0x0370 && c < 0x0530));
    });
}

bool is_toc_residue(std::string_view text) {
    static const rx::Regex tc_field("TC\\s");
    static const rx::Regex level_switch("\\\\l[\\s\"]");
    static const rx::Regex contents_line(
        "^(?:\\d+(?:\\.\\d+)*|" + std::string(CHAPTER_ORDINAL) + "[章篇节])\\s+[^\\d\\s].*?(?<!\\d)\\d{1,3}\\s*$");
    // A plain search finds the fixed letters before any pattern runs.
    if (text::contains(text, "TC") && rx::search(tc_field, text)) return true;
    if (text::contains(text, "\"Chapter") || text::contains(text, "Chapter ")) return true;
    if (text::contains(text, "\\l") && rx::search(level_switch, text)) return true;
    const std::string t = text::strip(text);
    const Opening open = opening_of(t);
    if (!open.di && !open.digit) return false;
    return rx::match(contents_line, t).has_value();
}

bool reads_as_contents_line(std::string_view text) {
    // A leader needs four marks at least: most paragraphs hold none, or a «……» of two. (The
    // repair below keeps every valid mark and makes none.)
    if (!(text::contains(text, "…") || text::contains(text, "...") || text::contains(text, "··") ||
          text::contains(text, "．．") || text::contains(text, "⋯")))
        return false;
    const std::string t = text::strip(text::repair_utf8(text));
    if (t.empty()) return false;
    // The leader ends the line, or a page number after it does.
    static const rx::Regex leader("((?:[.．…⋯·・‥][\\s\\x{3000}]*){4,})(\\d{1,4}|[IVXLCivxlc]{1,8}|[\\x{2160}-\\x{217F}]{1,4})?[\\s\\x{3000}]*$");
    const std::optional<rx::Match> m = rx::search(leader, t);
    if (!m) return false;
    // Without a page number, only a long leader makes a contents line: a sentence or a
    // placeholder that trails off («古人云....», «前端功能的设计……………») is none.
    static constexpr std::size_t UNPAGED_LEADER_MIN_MARKS = 10;
    if (!m->group(2) && text::length(text::remove_space(m->str(1))) < UNPAGED_LEADER_MIN_MARKS) return false;
    // What stands before the leader is a title: words of a letter at least, no sentence's
    // or clause's end («…如下几个：……»).
    const std::string title = text::strip(t.substr(0, m->start()));
    static const rx::Regex letter("[\\p{L}×]");
    static const rx::Regex clause_end("[。，；：,;:]$");
    return !title.empty() && rx::test(letter, title) && !text::contains(title, "。") && !rx::test(clause_end, title);
}

bool reads_as_english_chapter_title(std::string_view text) {
    const std::string t = text::strip(text);
    if (!english_chapter_number(t)) return false;
    // A page number after the title, a field's switch or a sentence's end: no title.
    static const rx::Regex paged("(?<![\\d.])\\d{1,3}\\s*$|[.;!?。；！？]$|\\\\[a-z]|\"");
    return !rx::test(paged, t);
}

bool is_contents_text(std::string_view text) {
    const std::string t = text::strip(text);
    if (is_toc_residue(t) && !reads_as_english_chapter_title(t)) return true;
    return reads_as_contents_line(t);
}

bool is_toc_style_name(std::string_view name) {
    static const rx::Regex toc_name("^toc\\b", rx::IGNORECASE);
    if (rx::test(toc_name, name)) return true;
    if (text::contains(name, "目录")) return true;
    return text::contains(text::lower(name), "table of contents");
}

bool is_toc_field_instruction(std::string_view instr) {
    // Other fields that merely contain the letters (a citation, an address with «protocol»)
    // do not count.
    static const rx::Regex toc("^\\s*TOC\\b", rx::IGNORECASE);
    static const rx::Regex pageref("^\\s*PAGEREF\\s+\"?_Toc", rx::IGNORECASE);
    static const rx::Regex hyperlink("^\\s*HYPERLINK\\b.*?\\\\l\\s*\"?_Toc", rx::IGNORECASE | rx::DOTALL);
    return rx::test(toc, instr) || rx::test(pageref, instr) || rx::test(hyperlink, instr);
}

namespace {
bool builtin_heading_id(std::string_view id) { return id == "Heading1" || id == "Heading2" || id == "Heading3"; }
}  // namespace

bool is_caption_title_name(std::string_view name) {
    static const rx::Regex caption_title("^\\s*(?:续|附)?[图表].*标题");
    return rx::test(caption_title, name);
}

bool reads_as_caption(std::string_view text) {
    static const rx::Regex label("^\\s*(?:(?:续\\s*)?[图表]|fig(?:ure)?\\.?|tab(?:le)?\\.?)\\s*\\d", rx::IGNORECASE);
    static const rx::Regex sentence_end("[。！？；.!?;]\\s*$");
    return rx::test(label, text) && !rx::test(sentence_end, text);
}

bool names_table_or_figure(std::string_view text) {
    const std::string t = text::strip(text);
    if (t.empty() || text::length(t) > TITLE_MAX_CHARS) return false;
    for (std::string_view end : {std::string_view("表"), std::string_view("图"), std::string_view("一览")})
        if (text::ends_with(t, end)) return true;
    return false;
}

bool is_heading_style(std::string_view id, std::string_view name) {
    static const rx::Regex heading_name("heading|标题", rx::IGNORECASE);
    if (rx::test(heading_name, name) && !is_caption_title_name(name)) return true;
    return builtin_heading_id(id);
}

bool is_numbered_heading_style(std::string_view id, std::string_view name) {
    return builtin_heading_id(id) || has_numbered_heading_name(name);
}

bool has_numbered_heading_name(std::string_view name) {
    static const rx::Regex numbered("标题\\s*\\d");
    return rx::test(numbered, name);
}

}  // namespace qorv::docxutils
