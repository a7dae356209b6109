#include "qorv_app/core/docxutils/punct.hpp"

#include <algorithm>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

namespace {

const rx::Regex& cjk_re() {
    static const rx::Regex re("[\\u3400-\\u9fff]");
    return re;
}

void count_one(PunctCounts& counts, std::string_view key, std::int64_t n = 1) {
    if (Json* v = js::get(counts, key)) {
        *v = v->get<std::int64_t>() + n;
    } else {
        js::set(counts, key, n);
    }
}

}  // namespace

const std::vector<std::pair<std::string, std::string>> PUNCT_LABELS = {
    {"comma", "半角逗号→全角逗号"},     {"semicolon", "半角分号→全角分号"},
    {"colon", "半角冒号→全角冒号"},     {"question", "半角问号→全角问号"},
    {"exclaim", "半角感叹号→全角感叹号"}, {"parenthesis", "半角括号→全角括号"},
};

namespace detail {

bool is_cjk(std::string_view ch) {
    return !ch.empty() && rx::match(cjk_re(), ch).has_value();
}

}  // namespace detail

bool has_convertible_mark(std::string_view text) noexcept {
    static constexpr text::AsciiSet marks(",;:?!()");
    return marks.any_in(text);
}

namespace {

bool ascii_alnum(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'); }
bool ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool scheme_char(char32_t c) { return ascii_alnum(c) || c == U'+' || c == U'.' || c == U'-'; }
bool single_mark(char32_t c) { return c == U',' || c == U';' || c == U':' || c == U'?' || c == U'!'; }
bool parenthesis(char32_t c) { return c == U'(' || c == U')'; }
// What a web address is written in: printable ASCII, no blank.
bool address_char(char32_t c) { return c > U' ' && c < 0x7F; }

// The positions that lie in a web address: from its scheme («https://») or «www.» on, as far
// as it runs in printable ASCII. A mark there belongs to the address.
std::vector<bool> web_addresses(const std::u32string& cps) {
    const std::size_t n = cps.size();
    std::vector<bool> in(n, false);
    auto run_from = [&](std::size_t from, std::size_t body) {
        std::size_t j = body;
        while (j < n && address_char(cps[j])) ++j;
        for (std::size_t k = from; k < j; ++k) in[k] = true;
        return j;
    };
    for (std::size_t i = 0; i < n;) {
        if (i + 3 <= n && cps[i] == U':' && cps[i + 1] == U'/' && cps[i + 2] == U'/') {
            std::size_t from = i;
            while (from > 0 && scheme_char(cps[from - 1])) --from;
            while (from < i && !ascii_letter(cps[from])) ++from;
            if (from < i) {
                i = run_from(from, i + 3);
                continue;
            }
        }
        if (i + 4 <= n && (i == 0 || !scheme_char(cps[i - 1])) && (cps[i] | 0x20) == U'w' && (cps[i + 1] | 0x20) == U'w' &&
            (cps[i + 2] | 0x20) == U'w' && cps[i + 3] == U'.') {
            i = run_from(i, i + 4);
            continue;
        }
        ++i;
    }
    return in;
}

}  // namespace

std::vector<std::size_t> convertible_marks(const std::u32string& cps) {
    std::vector<std::size_t> out;
    const std::size_t n = cps.size();
    if (std::none_of(cps.begin(), cps.end(), [](char32_t c) { return single_mark(c) || parenthesis(c); })) return out;
    const std::vector<bool> address = web_addresses(cps);

    // cjk_before[i]: number of CJK ideographs in positions [0, i), so that the inside of
    // each closed pair is tested in constant time.
    std::vector<std::size_t> cjk_before(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) cjk_before[i + 1] = cjk_before[i] + (text::is_cjk(cps[i]) ? 1 : 0);

    // A closing parenthesis takes the latest unpaired opening, whether or not that pair
    // qualifies; only pairs with a CJK ideograph inside are converted. Parentheses of a web
    // address take no part.
    std::vector<bool> paired(n, false);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < n; ++i) {
        if (address[i]) continue;
        if (cps[i] == U'(') {
            stack.push_back(i);
        } else if (cps[i] == U')' && !stack.empty()) {
            const std::size_t o = stack.back();
            stack.pop_back();
            if (cjk_before[i] - cjk_before[o + 1] > 0) paired[o] = paired[i] = true;
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        if (address[i]) continue;
        const char32_t c = cps[i];
        // No full-width mark is CJK, so the predecessor reads the same before and after it
        // was converted.
        const bool after_cjk = i > 0 && text::is_cjk(cps[i - 1]);
        if ((single_mark(c) && after_cjk) || (parenthesis(c) && paired[i])) out.push_back(i);
    }
    return out;
}

std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text) {
    PunctCounts counts = Json::object();
    if (!has_convertible_mark(text)) return {std::string(text), counts};
    std::u32string out = text::decode(text);
    for (std::size_t i : convertible_marks(out)) {
        switch (out[i]) {
            case U',': out[i] = U'，'; count_one(counts, "comma"); break;
            case U';': out[i] = U'；'; count_one(counts, "semicolon"); break;
            case U':': out[i] = U'：'; count_one(counts, "colon"); break;
            case U'?': out[i] = U'？'; count_one(counts, "question"); break;
            case U'!': out[i] = U'！'; count_one(counts, "exclaim"); break;
            case U'(': out[i] = U'（'; count_one(counts, "parenthesis"); break;
            case U')': out[i] = U'）'; count_one(counts, "parenthesis"); break;
            default: break;
        }
    }
    return {text::encode(out), counts};
}

PunctCounts replace_punct_in_paragraph(xml::Element& p) {
    // The rules read the paragraph's text as the reader sees it, across runs: a comma often
    // stands in a run of its own, after the ideograph that ends the run before. Each mark is
    // written back into the w:t that holds it, so every run keeps its properties.
    std::vector<xml::Element*> texts;
    std::string joined;
    for_own_text_elements(p, [&](xml::Element& t) {
        texts.push_back(&t);
        joined += t.text.view();
        return false;
    });
    auto [new_text, counts] = replace_punct_in_text(joined);
    if (counts.empty()) return counts;
    const std::u32string out = text::decode(new_text);
    std::size_t at = 0;
    for (xml::Element* t : texts) {
        const std::u32string own = text::decode(t->text.view());
        const std::u32string now = out.substr(at, own.size());
        at += own.size();
        if (now != own) t->text = text::encode(now);
    }
    return counts;
}

std::string punct_counts_summary(const PunctCounts& counts) {
    std::vector<std::string> items;
    for (const auto& [key, label] : PUNCT_LABELS) {
        const Json* v = js::get(counts, key);
        if (!v) continue;
        const std::int64_t n = v->is_number() ? v->get<std::int64_t>() : 0;
        items.push_back(label + " ×" + num::to_text(n));
    }
    return text::join(items, "；");
}

std::int64_t punct_total(const PunctCounts& counts) {
    if (!counts.is_object()) return 0;
    std::int64_t total = 0;
    for (const auto& [key, value] : counts.items())
        if (value.is_number()) total += value.get<std::int64_t>();
    return total;
}

}  // namespace qorv::docxutils
