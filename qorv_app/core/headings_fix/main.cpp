// The headings-fix command line: one correction of a thesis, the change list printed after
// the profile's summary block, and on request the change report .docx.
#include <exception>
#include <iostream>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/report_docx/change_report.hpp"

namespace qorv::headings_fix {

namespace detail {

const std::string USAGE =
    "用法: headings-fix 输入.docx 输出.docx [--profile 模板画像.json] [--report 修改明细.docx] [--no-comments]";

std::optional<std::string> option_value(const std::vector<std::string>& argv, const std::string& name) {
    for (std::size_t i = 0; i < argv.size(); ++i)
        if (argv[i] == name) {
            if (i + 1 >= argv.size()) throw ValueError("选项 " + name + " 后缺少路径");
            return argv[i + 1];
        }
    return std::nullopt;
}

}  // namespace detail

int main(const std::vector<std::string>& argv, std::ostream& out) {
    if (argv.size() < 3) {
        out << detail::USAGE << "\n";
        throw StageExit{1};
    }
    const std::string& src = argv[1];
    const std::string& dst = argv[2];
    bool add_comments = true;
    for (const auto& a : argv)
        if (a == "--no-comments") add_comments = false;
    const std::optional<std::string> profile_path = detail::option_value(argv, "--profile");
    const std::optional<std::string> report_path = detail::option_value(argv, "--report");

    // Nothing the user gave is ever written over, and a destination is a regular file or
    // nothing; all of it is refused before any work.
    using fileio::same_target;
    if (same_target(dst, src)) throw WriteError("输出文件不能与源文件相同（不会改动您的原文件）：" + dst);
    if (profile_path && same_target(dst, *profile_path))
        throw WriteError("输出文件不能与画像文件相同：" + dst);
    if (report_path && !report_path->empty()) {
        for (const auto* other : {&src, &dst})
            if (same_target(*report_path, *other))
                throw WriteError("修改明细报告不能写在论文或修正稿上：" + *report_path);
        if (profile_path && same_target(*report_path, *profile_path))
            throw WriteError("修改明细报告不能写在画像文件上：" + *report_path);
    }
    fileio::refuse_special_destination(dst);
    if (report_path && !report_path->empty()) fileio::refuse_special_destination(*report_path);

    Json profile = profile_path ? format_profile::load_profile_file(*profile_path) : Json();

    FixResult res = fix(src, dst, profile, add_comments);

    const format_checker::Issues manual = res.manual ? *res.manual : format_checker::collect_manual_items(dst, profile);
    std::string text = detail::render(res.applied, res.low_conf, res.skipped_residue, res.style_info, dst, manual);
    if (profile.is_object() && !profile.empty()) {
        try {
            text = format_profile::profile_summary_block(&profile) + text;
        } catch (const std::exception&) {
            // The summary block is a courtesy; the change list stands without it.
        }
    }
    out << text << "\n";
    if (report_path && !report_path->empty()) {
        std::vector<std::string> protect = {src, dst};
        if (profile_path) protect.push_back(*profile_path);
        detail::build_change_docx(res.applied, res.low_conf, res.skipped_residue, res.style_info, *report_path, manual,
                                  protect);
        out << "\n[已生成修改明细报告] " << *report_path << "\n";
    }
    return 0;
}

}  // namespace qorv::headings_fix
