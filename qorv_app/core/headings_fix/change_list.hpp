// The change list: the Markdown text report of one correction run (mode, written file,
// changes counted by kind, one table row per change record, the issues left to the user).
// The command line prints it; the change report shows the same records in a Word table and
// takes its kind labels and counts from here.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"

namespace qorv::headings_fix {

namespace detail {

// Level label: 0 «正文», 1 «一级», 2 «二级», 3 «三级», anything else «标题».
std::string lvl(std::int64_t n);
// The «类型» label of a record in both reports: by kind, else the level label of its level.
std::string type_label(const ChangeRecord& r);

}  // namespace detail

// Records counted by kind over applied followed by low_conf.
struct ChangeCounts {
    std::int64_t headings = 0, body = 0, margins = 0, images = 0;
    std::int64_t punct_marks = 0;  // sum of the punctuation records' counts
    std::int64_t ref_entries = 0, ref_titles = 0, numbering = 0;
    std::int64_t captions = 0;     // captions and the notes of tables and figures
    std::int64_t looks = 0;        // paragraphs shown otherwise by a changed style definition
    std::int64_t page_breaks = 0;  // page breaks removed before a heading that starts a page
    std::int64_t records = 0;
    std::int64_t places = 0;       // every record counts 1, a punctuation record its marks
};

namespace detail {

ChangeCounts count_changes(const std::vector<const ChangeRecord*>& all);

// What the rules the run applied are called after «按»: «「x.docx」批注与样式», «「x.docx」模板样式»,
// «您填写的要求», «通用规则».
std::string rules_words(const StyleInfo& si);
// What a heading left unchanged conforms to: «学校样式», «您填写的要求», «通用规则».
std::string conforming_words(const StyleInfo& si);

}  // namespace detail

// The counts by kind as «标题 3 / 正文 5 / 图片 1 / 页边距 0»: headings, body and margins
// always, the other kinds only when not zero, each count followed by `unit` (the change
// report writes « 处»).
std::string count_parts(const ChangeCounts& n, std::string_view unit = "");

namespace detail {

// The changes: applied followed by low_conf, each in its own order, without the records that
// change nothing (`is_check_hint`).
std::vector<const ChangeRecord*> all_records(const ChangeList& applied, const ChangeList& low_conf);
// The records that change nothing, in the same order.
std::vector<const ChangeRecord*> hint_records(const ChangeList& applied, const ChangeList& low_conf);
// «修改前»: old, followed by old_look.
std::string old_text(const ChangeRecord& r);
// «修改后»: new, followed by new_name in full-width parentheses when the two differ, then by
// new_look.
std::string new_text(const ChangeRecord& r);
// «内容摘要»: the text, a punctuation record's prefixed with its 0-based paragraph index.
std::string content_text(const ChangeRecord& r);
// «置信度»: «高» from HIGH_CONF up, else «低（建议复核）».
std::string conf_text(const ChangeRecord& r);

// The change list, lines joined by line feeds, no final line feed. `dst` is the corrected
// document (only its file name is shown); an empty `manual_items` means none. Reads only.
std::string render(const ChangeList& applied, const ChangeList& low_conf, std::int64_t skipped_residue,
                   const StyleInfo& style_info, const std::string& dst,
                   const format_checker::Issues& manual_items = {});

}  // namespace detail

}  // namespace qorv::headings_fix
