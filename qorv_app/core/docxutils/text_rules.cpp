#include "qorv_app/core/docxutils/text_rules.hpp"

#include <utf8proc.h>

#include <algorithm>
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

    static const rx::Regex chapter("^第[一二三四五六七八九十百千\\d]+[章篇编]");
    static const rx::Regex chapter_punct("^第[一二三四五六七八九十百千\\d]+[章篇编][、，；,]");
    static const rx::Regex chapter_any("第[一二三四五六七八九十百千\\d]+[章篇编]");
    // Each pattern runs only where the first character can open it; reading that character
    // rejects a text that does not begin with valid UTF-8.
    const Opening open = opening_of(t);
    if (open.di && rx::match(chapter, t)) {
        if (rx::match(chapter_punct, t)) return {};
        if (count_outside_brackets(chapter_any, t) >= 2) return {};
        return {1, 0.95};
    }

    static const rx::Regex section("^第[一二三四五六七八九十百千\\d]+节");
    static const rx::Regex section_punct("^第[一二三四五六七八九十百千\\d]+节[、，；,]");
    static const rx::Regex section_any("第[一二三四五六七八九十百千\\d]+节");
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
    static const rx::Regex label("^第[一二三四五六七八九十百千\\d]+[章篇编节]\\s*");
    static const rx::Regex discourse(
        "(通过.{0,12}分析|得出|因此|从而|综上所述|本文认为|本文|笔者|可见|研究发现|我们(认为|发现))");
    if (open.di)
        if (const auto m = rx::match(label, t)) {
            const std::string_view tail = std::string_view(t).substr(m->end());
            // A labelled sentence («第6章 结论。本章总结全文…») is an outline of the chapters
            // in prose, not a chapter title.
            if (!rx::search(discourse, tail)) return reads_as_sentence(t);
        }

    static const rx::Regex list_item("^\\d+\\.[^\\d\\s]");
    static const rx::Regex multi_level("^\\d+\\.\\d+");
    static const rx::Regex enumeration("^[一二三四五六七八九十百千]+、");
    if (open.digit && !applied && rx::match(list_item, t)) return true;
    if (open.digit && rx::match(multi_level, t)) return false;
    if (open.numeral && rx::match(enumeration, t)) return false;

    // The last code point, read from its lead byte rather than by decoding the whole text.
    std::size_t lead = t.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(t[lead]) & 0xC0) == 0x80) --lead;
    const auto last = text::at(std::string_view(t).substr(lead), 0);
    if (last && text::contains("。！？；.!?;", text::from_cp(*last))) return true;
    if (text::length(t) <= TITLE_MAX_CHARS) return false;
    // Length alone demotes no title the author set in a heading style: a long chapter title
    // stays a chapter. A long one whose clauses a comma or semicolon joins is prose.
    return !applied || text::contains(t, "，") || text::contains(t, "；");
}

}  // namespace

bool looks_like_body_despite_heading_style(std::string_view text) { return body_despite_heading_style(text, false); }

bool looks_like_body_in_applied_heading_style(std::string_view text) { return body_despite_heading_style(text, true); }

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

bool is_reference_heading(std::string_view text) {
    // A contents line «参考文献 …… 19» names the list but is not its title. White space is
    // already gone after normalising, so only leaders and the page number remain to test.
    static const rx::Regex page_tail("[.…·]*\\d+");
    const SharedList& list = *shared_normalized(REFERENCE_KEYWORDS);
    const std::vector<std::string>& keywords = list.normalized;
    // Most paragraphs fail on their first characters; only a hit needs the whole text.
    if (!may_hit(text, list) || !kw_hit_normalized(kw_normalize(text, KW_PREFIX), keywords)) return false;
    const std::string t = kw_normalize(text);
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

bool is_structural_title(std::string_view text) { return detail::kw_hit(text, STRUCTURAL_KEYWORDS); }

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

std::optional<StructuralTitleCategory> classify_structural_title(std::string_view text,
                                                                 bool seen_en_abstract) {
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
    for (char32_t c : text::decode(text::repair_utf8(text)))
        if (text::is_alpha(c) || text::is_cjk(c)) return true;
    return false;
}

namespace {

// The line rule of reads_as_code for a stripped text that holds no CJK ideograph.
bool code_without_cjk(std::string_view t) {
    static const rx::Regex tag_line("^</?[A-Za-z!?][^<>]*>(.*>)?$");
    static const rx::Regex comment_or_directive("^(//|/\\*|#(include|define|import)\\b)");
    // A lone brace; an author who leaves out the block's lines writes «…» after it.
    static const rx::Regex brace_line("^[{}][;)]*(?:\\s*(?:…|⋯|\\.{3,})+)?$");
    if (rx::match(tag_line, t) || rx::match(comment_or_directive, t) || rx::match(brace_line, t)) return true;
    // A statement ends in «;», «{» or «}» and holds code's marks before its end: «a = b;»,
    // «f(x) {», «std::cout << x;». A sentence ending in a semicolon holds none; where it holds
    // a bracket, a space stands before it («the loop (see Fig. 2) ends;»), never a name as
    // before a call («sleep(10);»).
    static const rx::Regex code_mark("[=(){}\\[\\]]|::|<<|->");
    static const rx::Regex statement_mark("[={}\\[\\]]|::|<<|->|\\w\\(");
    const char last = t.back();
    const std::string_view before_end = t.substr(0, t.size() - 1);
    if (last == ';') return rx::test(statement_mark, before_end);
    return (last == '{' || last == '}') && rx::test(code_mark, before_end);
}

}  // namespace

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

bool holds_latin_text(std::string_view text) {
    for (char32_t c : text::decode(text::repair_utf8(text)))
        if (!text::is_space(c) && (c < 0x0250 || (c >= 0x0370 && c < 0x0530))) return true;
    return false;
}

bool is_toc_residue(std::string_view text) {
    static const rx::Regex tc_field("TC\\s");
    static const rx::Regex level_switch("\\\\l[\\s\"]");
    static const rx::Regex contents_line(
        "^(?:\\d+(?:\\.\\d+)*|第[一二三四五六七八九十百千\\d]+[章篇节])\\s+[^\\d\\s].*?(?<!\\d)\\d{1,3}\\s*$");
    // A plain search finds the fixed letters before any pattern runs.
    if (text::contains(text, "TC") && rx::search(tc_field, text)) return true;
    if (text::contains(text, "\"Chapter") || text::contains(text, "Chapter ")) return true;
    if (text::contains(text, "\\l") && rx::search(level_switch, text)) return true;
    const std::string t = text::strip(text);
    const Opening open = opening_of(t);
    if (!open.di && !open.digit) return false;
    return rx::match(contents_line, t).has_value();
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
