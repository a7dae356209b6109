// Rules a template states in its own text: which bracketed parts of a line instruct, and the
// words of a sample once its instructions and placeholders are set aside.
#include <algorithm>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::docxutils {

int requirement_kinds(const FormatSpec& spec) {
    if (!spec.is_object()) return 0;
    static const std::vector<std::vector<std::string_view>> kinds = {
        {"zh_font"}, {"en_font"}, {"sz", "size"}, {"bold"}, {"align"},
        {"indent_type", "indent_chars", "hanging_cm", "hanging_chars", "hanging_tiers"},
        {"before_pt", "before_lines"}, {"after_pt", "after_lines"}, {"line_rule", "line_val"},
        {"page_break_before"}};
    int n = 0;
    for (const auto& keys : kinds)
        if (std::any_of(keys.begin(), keys.end(), [&](std::string_view k) { return spec.contains(std::string(k)); }))
            ++n;
    return n;
}

namespace {

bool opening(char32_t c) { return c == U'(' || c == U'（'; }
bool closing(char32_t c) { return c == U')' || c == U'）'; }

// Words in brackets that instruct: a requirement, the part they are about, a format they
// share, or the template's own word for such a note.
bool instructs(std::string_view inner) {
    if (requirement_kinds(parse_comment_spec(inner)) >= 1) return true;
    if (same_as_category(inner)) return true;
    static const rx::Regex note("说明性文字|阅后删除|需在论文中删除|一级标题|二级标题|三级标题|正文内容");
    return rx::test(note, inner);
}

// A list label or note mark that opens a line of rules («1．», «⒉», «⑴», «[附：», «注：»).
const rx::Regex& leading_label() {
    static const rx::Regex label(
        "^\\s*(?:[\\[［【]?附[：:]|注[：:]|\\d{1,2}\\s*[．.、)）](?!\\d)|[（(]\\d{1,2}[）)]|[⒈-⒛⑴-⒇①-⑳])\\s*");
    return label;
}

// Whether what is left of a line holds any word: letters, ideographs or digits.
bool has_words(std::string_view s) {
    for (char32_t c : text::decode(s))
        if (text::is_alnum(c) || text::is_cjk(c)) return true;
    return false;
}

std::string without_spans(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
    std::string out;
    std::size_t at = 0;
    for (const auto& [open, close] : spans) {
        out.append(text.substr(at, open - at));
        out.push_back(' ');
        at = close + 1;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> instruction_spans(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t depth = 0, open = 0, open_width = 0, pos = 0;
    for (char32_t c : text::decode(text)) {
        const std::size_t width = text::encode(std::u32string_view(&c, 1)).size();
        if (opening(c)) {
            if (depth++ == 0) {
                open = pos;
                open_width = width;
            }
        } else if (closing(c) && depth > 0) {
            if (--depth == 0 && instructs(text.substr(open + open_width, pos - open - open_width)))
                out.emplace_back(open, pos + width - 1);
        }
        pos += width;
    }
    return out;
}

namespace {

// Runs of the marks a template holds a sample's place with.
const rx::Regex& placeholder() {
    static const rx::Regex marks("[×✕☆★□■○●△▲◇◆＊*]{2,}|[Xx]{3,}|[ＸＸｘ]{2,}");
    return marks;
}

}  // namespace

bool is_rule_line(std::string_view text) {
    const auto spans = instruction_spans(text);
    // A sample's placeholders are its words.
    const std::string rest =
        rx::sub(placeholder(), "示例", rx::sub(leading_label(), "", without_spans(text, spans), 1));
    if (!spans.empty() && !has_words(rest)) return true;
    // A sentence that leads in to what follows («…设置首行缩进2字符，效果如下：») tells of a
    // sample to come, and is none.
    const std::string end = text::rstrip(rest);
    if (text::ends_with(end, "：") || text::ends_with(end, ":")) return false;
    // Words outside the brackets that state a rule of their own make the line one: a sample's
    // words state none («1 前言», «×××……×××»).
    return requirement_kinds(parse_comment_spec(rest)) >= RULE_MIN_KINDS;
}

namespace {

// The longest note in brackets, in paragraphs: a guide's list of rules, not a chapter.
constexpr std::size_t MAX_BLOCK_LINES = 40;

bool opens_square(char32_t c) { return c == U'[' || c == U'［' || c == U'【'; }
bool closes_square(char32_t c) { return c == U']' || c == U'］' || c == U'】'; }

// How far a line leaves square brackets open: +1 for one it opens and leaves, -1 for one it
// closes that it did not open.
int square_balance(std::string_view text) {
    int depth = 0, unopened = 0;
    for (char32_t c : text::decode(text)) {
        if (opens_square(c)) ++depth;
        else if (closes_square(c)) {
            if (depth > 0) --depth;
            else ++unopened;
        }
    }
    return depth - unopened;
}

}  // namespace

std::vector<std::size_t> instruction_blocks(const std::vector<std::string_view>& texts) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string first = text::strip(texts[i]);
        const std::u32string opened = text::decode(first);
        // A note opens in words («[附：», «【说明»), not as a list of values does.
        if (opened.size() < 2 || !opens_square(opened.front()) || !text::is_cjk(opened[1]) || square_balance(first) <= 0)
            continue;
        std::string inner = first;
        std::optional<std::size_t> last;
        std::size_t lines = 1;
        for (std::size_t j = i + 1; j < texts.size() && lines < MAX_BLOCK_LINES; ++j) {
            if (text::strip(texts[j]).empty()) continue;
            ++lines;
            inner += "\n";
            inner.append(texts[j]);
            const int b = square_balance(texts[j]);
            if (b > 0) break;  // another note opens before this one closes: no block
            if (b < 0) {
                last = j;
                break;
            }
        }
        if (!last || !instructs(inner)) continue;
        for (std::size_t k = i; k <= *last; ++k) out.push_back(k);
        i = *last;
    }
    return out;
}

std::string sample_words(std::string_view text) {
    if (is_rule_line(text)) return "";
    const std::string rest = without_spans(text, instruction_spans(text));
    return text::rstrip(rx::sub(placeholder(), "示例", rest));
}

std::string without_asides(std::string_view rule) {
    // To the end of its sentence: the advice after a condition is the condition's.
    static const rx::Regex aside("(?:^|[，,])\\s*(?:如果|假如|若|如遇|如需|否则)[^。；;）)】]*");
    return rx::sub(aside, "", rule);
}

std::vector<std::string> rule_clauses(std::string_view text) {
    static const rx::Regex sep("[；;。\\n]");
    std::vector<std::string> out;
    for (const std::string& part : rx::split(sep, text)) {
        std::string c = text::strip(part);
        if (!c.empty()) out.push_back(std::move(c));
    }
    return out;
}

}  // namespace qorv::docxutils
