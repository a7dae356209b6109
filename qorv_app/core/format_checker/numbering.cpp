// Heading numbering: missing chapters and small gaps among dotted sibling numbers, read
// from the paragraph texts alone.
#include <algorithm>
#include <map>
#include <set>

#include "qorv_app/core/common/decimal.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

namespace {

std::string join_ints(const std::vector<std::int64_t>& v, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += sep;
        out += std::to_string(v[i]);
    }
    return out;
}

}  // namespace

std::string cn2int(std::string_view s) { return docxutils::cn2int_text(s); }

namespace detail {

std::string fmt_nums(const std::vector<std::int64_t>& nums) { return join_ints(nums, "、"); }

}  // namespace detail

Issues check_headings(const Paragraphs& paras, const reading::ThesisReading* rd) {
    static const rx::Regex chapter("^第([0-9一二三四五六七八九十]+)章");
    static const rx::Regex dotted("^(\\d{1,3})(?:\\.(\\d{1,3}))?(?:\\.(\\d{1,3}))?(?:\\.(\\d{1,3}))?[\\s、.．]");

    std::vector<std::string> seen_chapters;
    std::vector<std::vector<std::int64_t>> numeric;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRecord& p = paras[i];
        const std::string t = text::strip(p.text);
        if (t.empty() || p.in_table || p.in_textbox || docxutils::is_toc_paragraph(p)) continue;
        if (rd && i < rd->roles.size() &&
            (rd->roles[i].role == reading::Role::contents || rd->roles[i].role == reading::Role::code))
            continue;
        // Both patterns are anchored: «第» opens the one, a decimal digit the other.
        if (text::starts_with(t, "第"))
            if (auto m = rx::match(chapter, t)) seen_chapters.push_back(cn2int(m->str(1)));
        if (!text::may_be_digit(*text::at(t, 0))) continue;
        if (auto m = rx::match(dotted, t)) {
            std::vector<std::int64_t> nums;
            for (int g = 1; g <= 4; ++g)
                if (auto s = m->group(g)) nums.push_back(num::parse_int(*s).value_or(0));
            numeric.push_back(std::move(nums));
        }
    }

    Issues issues;
    if (!seen_chapters.empty()) {
        // The span 1..maxc can be astronomically wide; only the count of missing numbers and
        // the five smallest of them are needed, and both follow from the few numbers present.
        const std::set<std::string, dec::Less> present(seen_chapters.begin(), seen_chapters.end());
        const std::string maxc = *present.rbegin();
        const std::int64_t present_in_span =
            static_cast<std::int64_t>(present.size()) - (present.count("0") ? 1 : 0);
        const std::string missing_count = dec::add(maxc, -present_in_span);

        std::vector<std::int64_t> first_missing;
        for (std::int64_t n = 1; first_missing.size() < 5; ++n) {
            const std::string ns = std::to_string(n);
            if (dec::cmp(ns, maxc) > 0) break;
            if (!present.count(ns)) first_missing.push_back(n);
        }

        if (missing_count == "1" || missing_count == "2") {
            for (std::int64_t n : first_missing)
                issues.push_back({Severity::high, "缺少第" + std::to_string(n) + "章标题（检测到章节跨度 1–" + maxc + " 但有缺）"});
        } else if (missing_count != "0") {
            issues.push_back({Severity::mid, "章节编号疑似不连续：1–" + maxc + " 中缺 " + missing_count + " 章（" +
                                           detail::fmt_nums(first_missing) + "等），请人工核对目录。"});
        }
    }

    // Parent numbers -> last numbers seen under it, parents in order of first appearance.
    std::vector<std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>>> by_parent;
    std::map<std::vector<std::int64_t>, std::size_t> parent_pos;
    for (const auto& nums : numeric) {
        if (nums.size() < 2) continue;
        std::vector<std::int64_t> parent(nums.begin(), nums.end() - 1);
        auto [it, fresh] = parent_pos.emplace(parent, by_parent.size());
        if (fresh) by_parent.emplace_back(std::move(parent), std::vector<std::int64_t>{});
        by_parent[it->second].second.push_back(nums.back());
    }

    for (const auto& [parent, kids] : by_parent) {
        const std::set<std::int64_t> ks(kids.begin(), kids.end());
        if (static_cast<int>(ks.size()) < GAP_MIN_SIBLINGS) continue;
        const std::int64_t lo = *ks.begin(), hi = *ks.rbegin();
        if (hi - lo + 1 > GAP_MAX_SPAN) continue;
        std::vector<std::int64_t> gaps;
        for (std::int64_t n = lo; n <= hi; ++n)
            if (!ks.count(n)) gaps.push_back(n);
        if (gaps.empty() || static_cast<int>(gaps.size()) > GAP_MAX_MISSING) continue;

        const std::string p_txt = join_ints(parent, ".");
        std::vector<std::string> miss;
        for (std::int64_t g : gaps) miss.push_back(p_txt + "." + std::to_string(g));
        issues.push_back({Severity::low, "编号疑似跳号：" + p_txt + " 下从 " + p_txt + "." + std::to_string(lo) + " 到 " +
                                       p_txt + "." + std::to_string(hi) + "，未见 " + text::join(miss, "、") +
                                       "（若该层本就如此请忽略）。"});
    }
    return issues;
}

}  // namespace qorv::format_checker
