/*
 * Turns the records of a correction run into the Chinese summary paragraphs and six-column table
 * of the change report, then passes them to the .docx writer. The records are first gathered from
 * the applied and low-confidence lists and counted, and these counts with the style information
 * decide which summary lines appear. The table rows follow in three groups: changes, hints and
 * issues left to the user. No state is kept between calls, and the content is complete before the
 * writer sees it.
 */
#include "qorv_app/core/report_docx/change_report.hpp"

#include "qorv_app/core/headings_fix/change_list.hpp"
#include "qorv_app/core/headings_fix/comment_texts.hpp"

namespace qorv::headings_fix {

namespace detail {

ChangeReportContent change_report_content(const ChangeList& applied, const ChangeList& low_conf,
                                          std::int64_t skipped_residue, const StyleInfo& style_info,
                                          const format_checker::Issues& manual_items) {
    // Pointers, not copies: the records they lead to must stay alive until the rows are built.
    const std::vector<const ChangeRecord*> all = detail::all_records(applied, low_conf);
    const ChangeCounts n = detail::count_changes(all);
    const StyleInfo& si = style_info;
    ChangeReportContent out;
    auto& S = out.summary;

    S.push_back(std::string("修改模式：") + (si.template_exact ? "按学校模板真实样式" : "通用 Heading 样式") + "（" +
                si.tmpl_name + "）");
    // Style names are listed only in template mode and when there are some; the separator is left
    // out before the first, so A and B give "A, B".
    if (si.template_exact && !si.used_styles.empty()) {
        std::string ids;
        for (const std::string& s : si.used_styles) ids += (ids.empty() ? "" : ", ") + s;
        S.push_back("套用样式：" + ids);
    }
    std::string totals = "共修改 " + std::to_string(n.places) + " 处（" + std::to_string(n.records) + " 条记录：" +
                         count_parts(n, " 处") +
                         "）：按" + detail::rules_words(si) + "统一字体、字号、首行缩进、行距与页边距";
    // The clauses for images, numbering and punctuation are appended to the same paragraph, each
    // only when its count is not zero.
    if (n.images != 0) totals += "，并归一化图片布局（浮动→内嵌/超宽缩放/居中/去固定行距）";
    if (n.numbering != 0) totals += "，并将正文自动编号转为普通文本";
    if (n.punct_marks != 0) totals += "，并自动修正中文半角标点（半角逗号/分号/冒号/问号/感叹号/括号→全角）";
    S.push_back(std::move(totals));
    S.push_back("另有 " + std::to_string(si.already_ok) + " 处标题经核对已符合" + detail::conforming_words(si) + "，无需改动。");
    S.push_back("已跳过目录域/书签残留 " + std::to_string(skipped_residue) + " 处（脏数据，未改动，不影响正文）");
    if (si.comment_count != 0)
        S.push_back("已在文档中添加 " + std::to_string(si.comment_count) +
                    " 条 Word 批注，说明每处修改；可在 Word 中「审阅→删除→删除所有批注」一键清理。");
    // At most one of the two outline notes is written; when neither condition holds the report is
    // silent on the matter.
    if (si.has_outline)
        S.push_back("✅ 所套样式含 Word 大纲级别，Word 可据此一键生成目录。");
    else if (headings_fix::school_styles_lack_outline(si))
        S.push_back("⚠ 提示：所套用的学校标题样式未含 Word 大纲级别，Word 可能无法据此自动生成目录；"
                    "如需一键出目录请告知，我可改用「套样式+补大纲级别」方案。");
    if (!manual_items.empty())
        S.push_back("另有 " + std::to_string(manual_items.size()) +
                    " 项本工具暂不自动修正（表格三线化、结构页等），已列于表格末尾「待手动处理」行，需对照学校模板手动调整。");

    // Widths are in dxa and add up to 9060, or 453 points. Each row below must give its six texts
    // in this order, because the writer matches them by position.
    out.columns = {{"序号", 700}, {"类型", 1000}, {"修改前", 2100}, {"修改后", 2100}, {"内容摘要", 2260}, {"置信度", 900}};
    // One counter runs through all three loops, so 3 changes, 1 hint and 2 issues are numbered 1
    // to 3, 4, and 5 to 6.
    std::size_t i = 0;
    for (const ChangeRecord* r : all)
        out.rows.push_back({std::to_string(++i), detail::type_label(*r), detail::old_text(*r), detail::new_text(*r),
                            detail::content_text(*r), detail::conf_text(*r)});
    // A hint has no old or new text to show; its advice goes after the content excerpt instead.
    for (const ChangeRecord* r : detail::hint_records(applied, low_conf))
        out.rows.push_back({std::to_string(++i), detail::type_label(*r), "—", "未改动（请人工核对）",
                            detail::content_text(*r) + "：" + detail::comment_text_for_change(*r), detail::conf_text(*r)});
    for (const auto& it : manual_items)
        out.rows.push_back({std::to_string(++i), "待手动处理", "—", "需对照模板手动处理", it.message, std::string(format_checker::severity_text(it.severity))});
    return out;
}

std::string build_change_docx(const ChangeList& applied, const ChangeList& low_conf, std::int64_t skipped_residue,
                              const StyleInfo& style_info, const std::string& dst_docx,
                              const format_checker::Issues& manual_items,
                              const std::vector<std::string>& protected_paths) {
    ChangeReportContent c = detail::change_report_content(applied, low_conf, skipped_residue, style_info, manual_items);
    report_docx::write_change_report(dst_docx, CHANGE_REPORT_TITLE, c.summary, c.columns, c.rows, protected_paths);
    return dst_docx;
}

}  // namespace detail

}  // namespace qorv::headings_fix
