#include "qorv_app/core/docxutils/punct.hpp"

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

std::pair<std::string, PunctCounts> replace_punct_in_text(std::string_view text) {
    PunctCounts counts = Json::object();
    if (!has_convertible_mark(text)) return {std::string(text), counts};

    // Code points are tested with text::is_cjk, the same U+3400..U+9FFF set as is_cjk,
    // so that a long paragraph needs no regex call per character.
    const std::u32string cps = text::decode(text);
    const std::size_t n = cps.size();

    // cjk_before[i]: number of CJK ideographs in positions [0, i), so that the inside of
    // each closed pair is tested in constant time.
    std::vector<std::size_t> cjk_before(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) cjk_before[i + 1] = cjk_before[i] + (text::is_cjk(cps[i]) ? 1 : 0);

    // A closing parenthesis takes the latest unpaired opening, whether or not that pair
    // qualifies; only pairs with a CJK ideograph inside are converted.
    std::vector<bool> open_at(n, false), close_at(n, false);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < n; ++i) {
        if (cps[i] == U'(') {
            stack.push_back(i);
        } else if (cps[i] == U')' && !stack.empty()) {
            const std::size_t o = stack.back();
            stack.pop_back();
            if (cjk_before[i] - cjk_before[o + 1] > 0) {
                open_at[o] = true;
                close_at[i] = true;
            }
        }
    }

    std::u32string out = cps;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t c = cps[i];
        // No full-width mark is CJK, so looking at the original or the rewritten predecessor
        // gives the same answer.
        const bool after_cjk = i > 0 && text::is_cjk(cps[i - 1]);
        if (after_cjk) {
            switch (c) {
                case U',': out[i] = U'，'; count_one(counts, "comma"); continue;
                case U';': out[i] = U'；'; count_one(counts, "semicolon"); continue;
                case U':': out[i] = U'：'; count_one(counts, "colon"); continue;
                case U'?': out[i] = U'？'; count_one(counts, "question"); continue;
                case U'!': out[i] = U'！'; count_one(counts, "exclaim"); continue;
                default: break;
            }
        }
        if (c == U'(' && open_at[i]) {
            out[i] = U'（';
            count_one(counts, "parenthesis");
        } else if (c == U')' && close_at[i]) {
            out[i] = U'）';
            count_one(counts, "parenthesis");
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
