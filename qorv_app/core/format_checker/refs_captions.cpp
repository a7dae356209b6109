// The numbered reference list after its title (gaps, entries without a year) and the count
// of chapter-numbered table captions against the number of tables.
#include <algorithm>

#include "qorv_app/core/common/decimal.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

namespace {

constexpr std::size_t REF_WINDOW = 199;  // paragraphs read after the title
constexpr std::size_t MAX_LISTED_GAPS = 10;

}  // namespace

Issues check_references(const Paragraphs& paras) {
    static const rx::Regex chapter_stop("^第[0-9一二三四五六七八九十]+章");
    static const rx::Regex entry_number("\\[(\\d+)\\]");
    static const rx::Regex year("(19|20)\\d{2}");

    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    if (!ref_start) return {};

    // Entry numbers stay exact decimal text: «[99999999999]» is a number a thesis may hold.
    std::vector<std::string> nums;
    std::int64_t total = 0, no_year = 0;
    const std::size_t last = std::min(paras.size(), *ref_start + 1 + REF_WINDOW);
    for (std::size_t i = *ref_start + 1; i < last; ++i) {
        const std::string t = text::strip(paras[i].text);
        if (t.empty()) continue;
        // The list ends at the next chapter or part (致谢, 附录…): an appendix's own «[1]»
        // is none of its entries.
        if (rx::match(chapter_stop, t) || (docxutils::is_structural_title(t) && !rx::search(entry_number, t))) break;
        auto m = rx::search(entry_number, t);
        if (!m) continue;
        nums.push_back(dec::canon(m->str(1)));
        total += 1;
        if (!rx::search(year, t)) no_year += 1;
    }
    if (nums.empty()) return {};

    const std::vector<std::string> gaps = dec::missing_numbers(std::move(nums), MAX_LISTED_GAPS).listed;

    Issues issues;
    if (!gaps.empty()) issues.push_back({Severity::mid, "参考文献编号不连续，缺 [n]：[" + text::join(gaps, ", ") + "]"});
    if (no_year > 0)
        issues.push_back({Severity::low, "有 " + num::to_text(no_year) + "/" + num::to_text(total) +
                                       " 条参考文献未检测到出版年（GB/T 7714 通常需含年份）"});
    return issues;
}

Issues check_captions(const Paragraphs& paras, const std::vector<TableBordersRecord>& tables) {
    static const rx::Regex caption("表\\s*[0-9一二三四五六七八九十]+\\s*[-\\.]\\s*[0-9一二三四五六七八九十]+");
    std::size_t tab = 0;
    for (const ParagraphRecord& p : paras)
        if (text::contains(p.text, "表") && rx::test(caption, p.text)) tab += 1;
    if (tab >= tables.size()) return {};
    return {{Severity::low, "检测到 " + std::to_string(tables.size()) + " 个表格，但仅 " + std::to_string(tab) +
                          " 处\"表X-X\"题注，部分表可能缺题注或未按章编号。"}};
}

}  // namespace qorv::format_checker
