// The change report of a correction run: title, summary paragraphs counting the changes by
// kind, and one table row per change record followed by one per issue left to the user,
// written as a .docx.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"
#include "qorv_app/core/report_docx/report_docx.hpp"

namespace qorv::headings_fix {

inline const std::string CHANGE_REPORT_TITLE = "论文格式修改明细（标题与正文）";

// The report's summary paragraphs, columns and rows as the writer takes them.
struct ChangeReportContent {
    std::vector<std::string> summary;
    std::vector<report_docx::Column> columns;
    std::vector<report_docx::Row> rows;
};

namespace detail {

ChangeReportContent change_report_content(const ChangeList& applied, const ChangeList& low_conf,
                                          std::int64_t skipped_residue, const StyleInfo& style_info,
                                          const format_checker::Issues& manual_items = {});

// Writes the change report at `dst_docx` and returns it. Nothing is written when building
// the content fails; the writer refuses `protected_paths` (pass the thesis and the
// corrected copy) and writes the file whole or not at all.
std::string build_change_docx(const ChangeList& applied, const ChangeList& low_conf, std::int64_t skipped_residue,
                              const StyleInfo& style_info, const std::string& dst_docx,
                              const format_checker::Issues& manual_items = {},
                              const std::vector<std::string>& protected_paths = {});

}  // namespace detail

}  // namespace qorv::headings_fix
