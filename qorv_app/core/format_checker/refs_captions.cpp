// The numbered reference list under its title (gaps, entries without a year) and the count
// of chapter-numbered table captions against the number of tables.
#include <algorithm>

#include "qorv_app/core/common/decimal.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

namespace {

constexpr std::size_t MAX_LISTED_GAPS = 10;

}  // namespace

Issues check_references(const Paragraphs& paras) {
    const std::optional<std::size_t> ref_start = find_ref_list(paras);
    if (!ref_start) return {};
    // The whole list, as the correction and the reformatter read it: its entries open with
    // their «[n]», a line that continues one belongs to it, and a note that names an entry
    // («备注：文献[3]…») or the next part's text is none.
    const docxutils::ReferenceListReading list = docxutils::read_reference_list(
        *ref_start, paras.size(), [&](std::size_t j) { return docxutils::list_paragraph(paras[j]); });

    // Entry numbers stay exact decimal text: «[99999999999]» is a number a thesis may hold.
    std::vector<std::string> nums;
    std::vector<std::string> texts;  // each entry with its continuations
    bool in_entry = false;
    for (const docxutils::ListLine& line : list.lines) {
        const std::string t = text::strip(paras[line.at].text);
        if (line.role == docxutils::ListRole::entry) {
            if (const auto m = docxutils::entry_mark(t)) {
                nums.push_back(dec::canon(m->digits));
                texts.push_back(m->rest);
                in_entry = true;
                continue;
            }
        }
        if (line.role == docxutils::ListRole::continuation && in_entry) {
            texts.back() += " " + t;
            continue;
        }
        in_entry = false;
    }
    if (nums.empty()) return {};
    std::int64_t no_year = 0;
    // The year as the reformatter reads it, so that the two name the same entries.
    for (const std::string& t : texts)
        if (!docxutils::entry_year(t)) no_year += 1;
    const auto total = static_cast<std::int64_t>(nums.size());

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
