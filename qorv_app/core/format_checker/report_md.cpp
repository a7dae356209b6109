// The Markdown check report: mode, counts, the two issue sections, the current formatting
// statistics and the structural-page notes. The same text becomes the Word check report, so it
// uses only headings, "- " lists, bold, code marks, quotes and rules.
#include <exception>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

namespace qorv::format_checker {

std::string_view sev_icon(Severity severity) {
    for (const auto& [sev, icon] : SEV_ICON)
        if (sev == severity) return icon;
    return {};
}

namespace {

std::string n(std::int64_t v) { return num::to_text(v); }
std::string n(std::size_t v) { return std::to_string(v); }

std::string item_line(const Issue& it) {
    return "- " + std::string(sev_icon(it.severity)) + " **[" + std::string(severity_text(it.severity)) + "]** " + it.message;
}

std::int64_t count_of(const Issues& issues, Severity severity) {
    std::int64_t c = 0;
    for (const Issue& it : issues) c += it.severity == severity;
    return c;
}

std::string base_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The summary block of the profile, trailing white space removed; none when it fails.
std::optional<std::string> summary_block(const Json& profile) {
    try {
        return text::rstrip(format_profile::profile_summary_block(&profile));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string cm(const Json& twips) {
    std::optional<std::int64_t> v = twips.is_string() ? num::parse_int(twips.get<std::string>()) : std::nullopt;
    if (twips.is_number_integer()) v = twips.get<std::int64_t>();
    if (!v) return js::plain(twips);
    return num::repr(num::round_half_even(static_cast<double>(*v) / 1440 * 2.54, 2)) + "cm";
}

std::string render_markdown_report(const std::string& path, const Json& profile, const CheckResult& result) {
    const Issues& all = result.all_issues;
    const Stats& st = result.st;
    std::vector<std::string> L;

    L.push_back("# 论文格式校验报告：" + base_name(path));
    L.push_back("");
    // With nothing read, no section may say that all is well.
    const std::string not_checked = "⚠️ 未检查（文档中没有含文字的段落）。";
    if (!result.has_text) {
        L.push_back("> ⚠️ " + NO_TEXT_WARNING);
        L.push_back("");
    }
    // What the reading could not find is said, and nothing is claimed of it.
    const bool read_whole = result.has_text && result.body_found && result.chapter_found;
    if (result.has_text && !result.body_found) {
        L.push_back("> ⚠️ 未识别到正文：文档中没有可识别的章节标题或正文段落，标题与正文格式未检查。");
        L.push_back("");
    } else if (result.has_text && !result.chapter_found) {
        L.push_back("> ⚠️ 未识别到章标题（如「第1章 …」或套用一级标题样式的标题）：正文自第一个标题或正文段落读起，"
                    "所列问题按此范围核对；请为章标题套用标题样式后复检。");
        L.push_back("");
    }
    if (profile_in_force(profile)) {
        if (std::optional<std::string> block = summary_block(profile)) {
            L.push_back(*block);
            L.push_back("");
        }
        const Json* source = js::get(profile, "source");
        const Json* comments = js::get(profile, "comment_count");
        if (js::truthy_at(profile, "manual")) {
            // The requirements the student typed into the form: no template, no comments.
            L.push_back("> ✅ 本报告为【手动格式诊断】——依据您在「手动填写格式要求」中填写的各项要求逐项核对");
            L.push_back("> （未使用学校模板；未填写的项按通用规范检查）。");
            L.push_back(read_whole ? "> 以下\"与要求不符\"项即为需整改点；未列出的维度表示已符合您填写的要求。"
                                   : "> 以下\"与要求不符\"项即为需整改点。");
        } else {
            // The levels the profile gives no rule: named, and never said to conform.
            std::vector<std::string> unruled;
            try {
                const char* const names[] = {"一级标题", "二级标题", "三级标题", "正文"};
                const char* const keys[] = {"1", "2", "3", "body"};
                for (int i = 0; i < 4; ++i) {
                    const std::string_view from = format_profile::level_source_words(profile, keys[i]);
                    if (from.empty() || from == "通用规则")
                        unruled.push_back(std::string(names[i]) + (from.empty() ? "（未核对）" : "（按通用规则核对）"));
                }
            } catch (const std::exception&) {
            }
            const std::string count = comments ? js::plain(*comments) : "0";
            const bool by_comments = format_profile::comments_gave_rules(profile);
            if (by_comments) {
                L.push_back("> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板**批注**中的权威规范逐项核对");
                L.push_back("> （模板 `" + (source ? js::plain(*source) : "") + "` 共提取批注 " + count +
                            " 条；用户要求以批注写明为准）。");
            } else {
                // What the template states in its text and shows in its samples and styles.
                L.push_back("> ✅ 本报告为【模板驱动诊断】——依据您上传的学校模板中的说明文字、示例与样式逐项核对");
                const bool counted = comments && comments->is_number() && !comments->is_boolean() && comments->get<double>() > 0;
                L.push_back("> （模板 `" + (source ? js::plain(*source) : "") + "` " +
                            (counted ? "含批注 " + count + " 条，批注未写明格式要求" : std::string("无批注")) +
                            "；各项要求来源见上方摘要）。");
            }
            const std::string differ = by_comments ? "与批注不符" : "与模板不符";
            if (!unruled.empty())
                L.push_back("> 模板未给出要求的部分：" + text::join(unruled, "、") + "，未按模板要求核对。");
            L.push_back(read_whole ? "> 以下\"" + differ + "\"项即为需整改点；未列出的维度表示已符合模板要求" +
                                         (unruled.empty() ? "。" : "（上述未给出要求的部分除外）。")
                                   : "> 以下\"" + differ + "\"项即为需整改点。");
        }
    } else {
        L.push_back("> ⚠️ 本报告为【通用规范体检】——未提供学校/单位格式模板，仅按学术通用红线检查。");
        L.push_back("> 学校特有的**精确数值**（如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）");
        L.push_back("> 需【上传模板】做\"模板驱动诊断\"才能逐项核对，否则可能漏报。建议补传模板复检。");
    }
    L.push_back("");
    L.push_back("- 正文段落：**" + n(st.para_count) + "** ｜ 可选表格：**" + n(st.tables.size()) + "** ｜ 图片：**" +
                n(st.media) + "** ｜ 检出问题：**" + n(all.size()) + "**");
    if (!all.empty())
        L.push_back("- 严重程度分布：🔴高危 **" + n(count_of(all, Severity::high)) + "** · 🟡中危 **" +
                    n(count_of(all, Severity::mid)) + "** · 🟢低危 **" + n(count_of(all, Severity::low)) + "**");
    L.push_back("");

    const SplitIssues split = detail::split_issues(all);
    L.push_back("## 一、问题清单（按严重度）");
    L.push_back("");
    L.push_back("> 本工具自动处理：标题样式、正文格式、题注、半角标点、页边距、参考文献重排（GB/T 7714）；"
                "暂不自动处理：表格三线化、结构页（封面/声明/目录/附录），需对照模板手动调整。");
    L.push_back("");
    L.push_back("### （一）本工具可自动修正（一键修正会处理；仅做检查时尚未改动，请先执行一键修正）");
    L.push_back("");
    if (split.auto_fixable.empty())
        L.push_back(read_whole ? "✅ 无（相关维度已符合模板要求）。" : result.has_text ? "✅ 无。" : not_checked);
    for (const Issue& it : split.auto_fixable) L.push_back(item_line(it));
    L.push_back("");
    L.push_back("### （二）需手动处理（本工具暂不自动修正，建议对照模板）");
    L.push_back("");
    if (split.manual.empty()) L.push_back(result.has_text ? "✅ 无。" : not_checked);
    for (const Issue& it : split.manual) L.push_back(item_line(it));
    L.push_back("");

    L.push_back("## 二、当前格式画像（统计，供参考/复检）");
    L.push_back("");
    if (!st.font_c.empty()) {
        std::vector<std::string> parts;
        for (const auto& [name, c] : st.font_c.top_by_count(8)) parts.push_back("`" + name + "`×" + n(c));
        L.push_back("- 中文字体分布：" + text::join(parts, "、"));
    } else {
        L.push_back("- 中文字体：未提取到显式设置（可能继承自样式默认值）。");
    }
    if (!st.sz_c.empty()) {
        std::vector<std::string> parts;
        for (const auto& [key, c] : st.sz_c.top_by_count(8)) {
            // A measure such as «10.5pt» is legal in w:sz; it is shown as written, never a failure.
            std::optional<std::int64_t> half_points = num::parse_int(key);
            if (half_points)
                parts.push_back(num::half_points_text(*half_points) + "pt(sz=" + key + ")×" + n(c));
            else
                parts.push_back("sz=" + key + "×" + n(c));
        }
        L.push_back("- 字号分布：" + text::join(parts, "、"));
    }
    if (!st.firstline_c.empty()) {
        std::vector<std::string> parts;
        for (const auto& [key, c] : st.firstline_c.top_by_count(6)) parts.push_back("firstLineChars=" + key + "×" + n(c));
        L.push_back("- 首行缩进：" + text::join(parts, "、"));
    }
    if (st.margins.is_object() && !st.margins.empty()) {
        std::vector<std::string> parts;
        for (const auto& [name, v] : st.margins.items()) parts.push_back(name + "=" + cm(v));
        L.push_back("- 页边距：" + text::join(parts, " ｜ "));
    } else {
        L.push_back("- 页边距：未提取到。");
    }
    L.push_back("- 标题样式：内置 Heading **" + n(st.heading_builtin) + "** 处 / 自定义样式 **" + n(st.heading_custom) +
                "** 处（影响一键出目录）");
    L.push_back("");

    L.push_back("## 三、结构页检查（只读诊断，不自动修改）");
    L.push_back("");
    for (const Issue& it : result.struct_issues) L.push_back(item_line(it));
    L.push_back("");
    L.push_back("> 📌 结构页（封面/摘要/声明/目录）各校差异大，建议对照学校模板手动确认，技能暂不自动修正。");
    L.push_back("");
    L.push_back("---");
    L.push_back("> 报告由 稿匠 · 格式校验脚本生成（仅诊断不修改文档）。");
    if (all.empty()) {
        L.push_back(read_whole ? "> ✨ 格式已达标，无需修正。"
                    : result.has_text ? "> ⚠️ 未发现问题，但正文未能完整识别（见文首提示），不能据此认定格式已达标。"
                                      : "> " + not_checked);
    } else {
        if (!split.manual.empty())
            L.push_back("> 💡 （二）\"需手动处理\"项为表格三线化、结构页（封面/声明/目录/附录）等本工具暂不自动修正的类别，"
                        "可对照学校模板手动调整。");
        if (!split.auto_fixable.empty())
            L.push_back("> ℹ️ （一）\"可自动修正\"项（标题样式、正文格式、题注、半角标点、页边距、参考文献重排）"
                        "已在一键修正中处理；若仍列出，说明本次未覆盖，可再次修正或反馈。");
    }
    return text::join(L, "\n");
}

}  // namespace qorv::format_checker
