// Three-line tables: only the lines such a table must not have are reported (left and right
// outer borders, inside verticals). A missing rule is not, since it often comes from a table
// style that the border record does not resolve.
#include <algorithm>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

Issues check_three_line(const std::vector<TableBordersRecord>& tables) {
    std::vector<std::int64_t> bad;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableBordersRecord& t = tables[i];
        // A table without own borders cannot be judged, but it keeps its ordinal number.
        if (!t.is_object() || t.empty()) continue;
        if (t.contains("left") || t.contains("right") || t.contains("insideV"))
            bad.push_back(static_cast<std::int64_t>(i + 1));
    }
    if (bad.empty()) return {};
    const std::int64_t n = static_cast<std::int64_t>(bad.size());
    std::vector<std::int64_t> shown(bad.begin(), bad.begin() + std::min<std::size_t>(bad.size(), 8));
    const std::string more = n > 8 ? " 等 " + num::to_text(n) + " 个" : "";
    return {{Severity::mid, "共 " + num::to_text(n) + " 个表格含左右边线或竖线（非标准三线表特征，表 " + detail::fmt_nums(shown) + more +
                          "）；三线表应仅含顶线/底线/栏目线三条横线，无左右边线、无竖线。"}};
}

}  // namespace qorv::format_checker
