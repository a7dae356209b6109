// The check reports of the format-checker stage: JSON and Markdown texts of one diagnosis.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/format_checker/driver.hpp"

namespace qorv::format_checker {

// Icon printed before a report item, by severity ("info" carries U+FE0F).
inline const std::vector<std::pair<Severity, std::string>> SEV_ICON = {
    {Severity::high, "🔴"}, {Severity::mid, "🟡"}, {Severity::low, "🟢"}, {Severity::info, "ℹ️"}};
// The icon of a severity.
std::string_view sev_icon(Severity severity);

// Heads both reports of a thesis in which no paragraph holds text (JSON member "warning").
inline const std::string NO_TEXT_WARNING =
    "文档中没有任何含文字的段落，本报告未检查到正文内容，不能说明格式已达标。请确认所选文件是完整的论文"
    "（正文不是扫描图片或嵌入对象）后重新检查。";

// The JSON report text (indent 2, no final line feed). `path` is shown unchanged; `profile`
// is the normalised profile or null (null: "template_driven" false). Throws when a non-empty
// "headingStyles" or one of its entries is not an object.
std::string render_json_report(const std::string& path, const Json& profile, const CheckResult& result);

// The Markdown check report, lines joined by line feeds, no final line feed. A run size that is
// no whole number of half-points is listed as written. The profile summary block is left
// out when it cannot be produced.
std::string render_markdown_report(const std::string& path, const Json& profile, const CheckResult& result);

// A margin in twips as shown in the report: centimetres rounded to 2 places with "cm"
// ("1800" -> "3.17cm", "0" -> "0.0cm"); a value that is no integer text comes back unchanged.
std::string cm(const Json& twips);

}  // namespace qorv::format_checker
