// Half-width punctuation touching Chinese text, before the reference list: one count per
// paragraph and a short quotation of the first finding of the first five.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

Issues check_punct(const Paragraphs& paras) {
    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    const std::size_t end = ref_start.value_or(paras.size());

    static const rx::Regex list_label(
        "^\\s*(?:\\((?:[0-9]{1,3}|[A-Za-z]|[ivxlcdm]{1,6}|[IVXLCDM]{1,6})\\)|"
        "(?:[0-9]{1,3}(?:\\.[0-9]{1,3})*|[A-Za-z]|[ivxlcdm]{1,6}|[IVXLCDM]{1,6})[.)])");
    static constexpr text::AsciiSet marks(HALF_PUNCT_BYTES);
    std::int64_t count = 0;
    std::vector<std::string> examples;
    for (std::size_t i = 0; i < end; ++i) {
        const std::string& t = paras[i].text;
        if (!marks.any_in(t) || !text::has_cjk(t)) continue;
        const std::u32string cps = text::decode(t);
        const std::size_t n = cps.size();
        // A list label opening the paragraph («1.», «(2)», «A.», «1.2.») numbers it; its marks
        // are no punctuation of the prose, and a label Word generated stands before a tab
        // that the text does not show.
        std::size_t from = 0;
        if (const auto m = rx::match(list_label, t)) from = text::decode(m->str()).size();
        for (std::size_t k = from; k < n; ++k) {
            if (HALF_PUNCT.find(cps[k]) == std::u32string_view::npos) continue;
            const bool before = k > 0 && text::is_cjk(cps[k - 1]);
            const bool after = k + 1 < n && text::is_cjk(cps[k + 1]);
            if (!before && !after) continue;
            count += 1;
            if (examples.size() < 5) {
                const std::size_t from = k >= 8 ? k - 8 : 0;
                const std::size_t to = std::min(n, k + 8);
                std::u32string ex = cps.substr(from, to - from);
                for (char32_t& c : ex)
                    if (c == U'\n') c = U' ';
                examples.push_back(text::encode(ex));
            }
            break;
        }
    }
    if (count == 0) return {};
    return {{Severity::mid, "中文正文检测到 " + num::to_text(count) + " 处半角标点（应为全角 ，。；：！？（））。示例：" +
                          text::join(examples, " │ ")}};
}

}  // namespace qorv::format_checker
