#include "qorv_app/core/headings_fix/comment_texts.hpp"

#include <string_view>

namespace qorv::headings_fix {

namespace {

// The display form of what was applied: new_name, else new, else nothing.
const std::string& applied_text(const ChangeRecord& c) { return !c.new_name.empty() ? c.new_name : c.new_; }

bool is_caption_kind(std::string_view k) {
    return k == "table_caption" || k == "figure_caption" || k == "table_note" || k == "figure_note";
}

}  // namespace

namespace detail {

std::string comment_text_for_change(const ChangeRecord& c) {
    const std::string_view k = c.kind;
    // A heading kept in its style: what it shows changed.
    if (k == "heading" && c.new_.empty() && ((c.note && !c.note->empty()) || !c.new_look.empty()))
        return "标题格式：" + (c.note && !c.note->empty() ? *c.note : c.new_look);
    if (k == "heading")
        return "标题样式：" + (c.old.empty() ? std::string("（无样式）") : c.old) + " → " + applied_text(c) +
               (c.note && !c.note->empty() ? "（" + *c.note + "）" : std::string()) + "，套样式后可生成目录";
    // Without a school's body rule the general one applies, and the comment says which.
    const std::string rule = c.general_rule ? "按通用论文格式" : "按模板";
    if (k == "body" && c.note == DEMOTED_HEADING_NOTE)
        return "标题降为正文：原" + (c.old.empty() ? std::string("标题样式") : c.old) +
               "，文本读作正文而非标题，已改为正文并" + rule + "统一字体/字号/缩进/行距";
    if (c.note == DEMOTED_LINE_NOTE)
        return "标题样式移除：原" + (c.old.empty() ? std::string("标题样式") : c.old) +
               "，此段不是标题，已改为正文样式，原有格式保留，不再列入目录与导航窗格";
    if (k == "body") {
        // What the paragraph shows changed, where the record names it.
        return "正文格式：" + rule + (c.new_look.empty() ? std::string("统一字体/字号/缩进/行距") : "改为 " + c.new_look);
    }
    if (k == "image") return "图片处理：" + applied_text(c);
    if (k == "page_break")
        return "分页：" + c.new_ + "；段前原有" + c.old + "，只用于分页，不再单独占一页";
    if (k == "look") return "格式变化：本段在修正稿中的显示有变（" + c.note.value_or("") + "）";
    if (k == "reference") return "参考文献条目：" + applied_text(c);
    if (k == "reference_heading") return "参考文献标题：" + applied_text(c);
    if (k == "numbering") return "自动编号已转为正文（移除 numPr，保留文字）";
    if (k == "punctuation") return "标点修正：半角→全角（" + std::to_string(c.count.value_or(0)) + "处）";
    if (is_caption_kind(k)) return "题注格式：按模板修正";
    // A hint that says itself what to do carries its text in the record.
    if (k == "numbering_note" && c.note && !c.note->empty()) return *c.note;
    if (k == "suspected_caption") {
        if (c.note && !c.note->empty()) return *c.note;
        return "此段紧邻表格/图片且字号较小，可能是题注或来源说明，已保留原格式，请确认";
    }
    if (k == "appendix_note")
        return "附录：已按模板修正标题格式。附录正文格式各异（数据表/图片/问卷等），软件不自动修改，"
               "请对照学校要求自行处理。";
    if (k == "keywords_note")
        return "关键词：此行格式未自动修改。请对照学校模板核对\"关键词：\"标签的加粗设置"
               "（一般标签加粗、具体关键词内容不加粗）。";
    return "格式修正：按模板调整";
}

}  // namespace detail

}  // namespace qorv::headings_fix
