// Uniformity without a template: custom heading styles, mixed fonts and sizes, missing
// first-line indents, unbalanced page margins. Each works on entries of the statistics only.
#include <cmath>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

using num::to_text;

Issues check_heading_styles(const Stats& stats) {
    const std::int64_t total = stats.heading_builtin + stats.heading_custom;
    if (total <= 0 || stats.heading_custom <= 0) return {};
    return {{Severity::mid, "检测到 " + to_text(total) + " 处文本层级标题，其中 " + to_text(stats.heading_custom) +
                          " 处使用「自定义样式」、仅 " + to_text(stats.heading_builtin) +
                          " 处使用 Word 内置 Heading 样式 → 文档大概率无法直接自动生成目录，一键修正会为"
                          "标题套用标题样式。",
             Mender::correction}};
}

Issues check_fonts(const CountMap& font_c) {
    if (font_c.size() < 3) return {};
    std::vector<std::string> listed;
    for (const auto& [name, n] : font_c.top_by_count(6)) listed.push_back(name + "(" + to_text(n) + ")");
    return {{Severity::mid, "中文字体疑似随意混用：检测到 " + to_text(static_cast<std::int64_t>(font_c.size())) + " 种（" +
                          text::join(listed, "、") + "）。中文正文通常应统一（如正文宋体、英文 Times New Roman），标题可用黑体。",
             Mender::correction}};
}

// The levels a thesis sets apart by size are the student's: no pass makes the count smaller.
Issues check_sizes(const CountMap& sz_c) {
    // A size that is no whole number of half-points («10.5», «12pt») cannot be shown in
    // points; it is left out rather than ending the whole diagnosis. One size written two
    // ways («21», «+21») is one size.
    CountMap sizes;
    for (const auto& [key, n] : sz_c.entries())
        if (const std::optional<std::int64_t> half = num::parse_int(key)) sizes.add(to_text(*half), n);
    if (sizes.size() <= 3) return {};
    std::vector<std::string> listed;
    for (const auto& entry : sizes.top_by_count(6))
        listed.push_back(num::half_points_text(*num::parse_int(entry.first)) + "pt");
    return {{Severity::low, "字号种类较多（" + to_text(static_cast<std::int64_t>(sizes.size())) + " 种：" +
                          text::join(listed, "、") + "），正文与标题应明显分层（如正文小四/12pt、一级标题小二/18pt）。"}};
}

Issues check_indent(std::int64_t body_total, std::int64_t body_no_indent) {
    // The correction gives the body its first-line indent.
    if (body_total >= 5 && body_no_indent == body_total)
        return {{Severity::mid, "正文段落（共 " + to_text(body_total) +
                              " 段）均未设置首行缩进，中文正文通常需首行缩进 2 字符（firstLineChars=200）。",
                 Mender::correction}};
    if (body_total >= 10 && static_cast<double>(body_no_indent) > static_cast<double>(body_total) * 0.9)
        return {{Severity::mid, "绝大多数正文段落（" + to_text(body_no_indent) + "/" + to_text(body_total) +
                              "）未设置首行缩进，中文正文通常需首行缩进 2 字符。",
                 Mender::correction}};
    return {};
}

namespace detail {

std::optional<double> margin_cm(const std::optional<std::string>& v) {
    if (!v) return std::nullopt;
    const std::optional<std::int64_t> twips = num::parse_int(*v);
    if (!twips) return std::nullopt;
    return num::round_half_even(static_cast<double>(*twips) / 1440.0 * 2.54, 2);
}

}  // namespace detail

// Without a rule for the margins no pass sets them: what this finds is the student's.
Issues check_margins(const PageMargins& margins) {
    if (!margins.is_object() || margins.empty()) return {};
    auto side = [&](std::string_view k) { return detail::margin_cm(js::text_at(margins, k)); };
    const auto top = side("top"), bottom = side("bottom"), left = side("left"), right = side("right");
    Issues out;
    if (top && bottom && std::fabs(*top - *bottom) >= 0.5)
        out.push_back({Severity::mid, "页边距上下不对称（上 " + num::repr(*top) + "cm / 下 " + num::repr(*bottom) +
                                    "cm），多数学校要求上下一致（常见 2.5–3cm）。"});
    if (left && right && std::fabs(*left - *right) >= 0.5)
        out.push_back({Severity::mid, "页边距左右不对称（左 " + num::repr(*left) + "cm / 右 " + num::repr(*right) +
                                    "cm），通常要求左右一致。"});
    return out;
}

}  // namespace qorv::format_checker
