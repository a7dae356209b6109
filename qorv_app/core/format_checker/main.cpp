// The format-checker command line: arguments, the optional profile, one diagnosis, one report.
#include <exception>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/format_profile/load.hpp"

namespace qorv::format_checker {

const std::string USAGE = R"USAGE(
文档格式自动校验脚本（纯标准库，零第三方依赖，复用 docxutils 单一真源）

用法：
  format-checker 论文.docx
  format-checker 论文.docx --json        # 输出 JSON，便于平台展示/计费
  format-checker 论文.docx -o report.md  # 报告写文件（仅 Markdown 报告；与 --json 同用时只打印 JSON，不写文件）

【通用规范体检】——不依赖学校模板，按学术通用红线检查。
  注意：通用检查只能覆盖"各校普遍要求"的规则（全角标点、标题层级、目录能力、
  三线表、文献格式、字体/字号/缩进/页边距的明显异常）。学校特有的精确数值
  （如上边距必须 2.5cm、正文必须宋体小四、行距固定 20 磅、指定标题字号）
  需【上传模板】做"模板驱动诊断"才能逐项核对。无模板时本报告对"学校特有
  规则"存在漏报可能，建议补传模板复检。

检查维度（10 项）：
  1. 章节标题层级与编号连续性（第N章 / 1.1 / 1.1.1 缺章、跳号）
  2. 标题样式与"一键出目录"能力（内置 Heading vs 自定义样式）
  3. 三线表规范（仅 顶/底/栏目 三条横线）
  4. 中文字体分布（≥3 种疑似随意混用）
  5. 字号分布（正文与标题是否明显分层）
  6. 首行缩进（中文正文通常 2 字符 = firstLineChars 200）
  7. 页边距（上下/左右对称）
  8. 中文半角标点（排除参考文献区，降低误报）
  9. 参考文献 [n] 连续性 + GB/T 7714 出版年
 10. 图/表题编号与表格数匹配

)USAGE";

namespace {

bool has_flag(const std::vector<std::string>& argv, const std::string& flag) {
    for (const auto& a : argv)
        if (a == flag) return true;
    return false;
}

// The element after the first occurrence of `flag`; none when the flag is absent.
std::optional<std::string> flag_value(const std::vector<std::string>& argv, const std::string& flag) {
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] != flag) continue;
        if (i + 1 >= argv.size()) throw ValueError(flag + " 之后缺少文件路径");
        return argv[i + 1];
    }
    return std::nullopt;
}

}  // namespace

int main(const std::vector<std::string>& argv, std::ostream& out) {
    // `--help` in the thesis's place asks for the same text: no thesis is named that way.
    if (argv.size() < 2 || argv[1] == "--help") {
        out << USAGE;
        return 1;
    }
    const std::string& path = argv[1];
    const bool json_out = has_flag(argv, "--json");
    const std::optional<std::string> report_path = flag_value(argv, "-o");
    const std::optional<std::string> profile_path = flag_value(argv, "--profile");

    // Refused before any work: a report must never replace the user's thesis or profile.
    const bool to_file = !json_out && report_path && !report_path->empty();
    if (to_file) {
        std::vector<std::string> inputs = {path};
        if (profile_path) inputs.push_back(*profile_path);
        fileio::refuse_overwrite(*report_path, inputs);
    }

    Json profile = profile_path ? format_profile::load_profile_file(*profile_path) : Json();
    docxutils::normalize_heading_styles(profile);
    const CheckResult result = detail::diagnose(path, profile);

    if (json_out) {
        out << render_json_report(path, profile, result) << "\n";
        return 0;
    }
    const std::string report = render_markdown_report(path, profile, result);
    if (to_file) {
        fileio::write_atomic(*report_path, report);
        out << "已写入 " << *report_path << "\n";
    } else {
        out << report << "\n";
    }
    return 0;
}

}  // namespace qorv::format_checker
