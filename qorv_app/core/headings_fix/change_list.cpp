#include "qorv_app/core/headings_fix/change_list.hpp"

#include <filesystem>

#include "qorv_app/core/headings_fix/change_comments.hpp"
#include "qorv_app/core/headings_fix/comment_texts.hpp"

namespace qorv::headings_fix {

namespace detail {

std::string lvl(std::int64_t n) {
    switch (n) {
        case 0: return "正文";
        case 1: return "一级";
        case 2: return "二级";
        case 3: return "三级";
        default: return "标题";
    }
}

std::string type_label(const ChangeRecord& r) {
    const std::string& k = r.kind;
    if (k == "margin") return "页边距";
    if (k == "image") return "图片";
    if (k == "punctuation") return "标点修正";
    if (k == "reference") return "参考文献条目";
    if (k == "reference_heading") return "参考文献标题";
    if (k == "numbering") return "自动编号转正文";
    if (k == "table_caption" || k == "figure_caption") return "题注";
    if (k == "table_note" || k == "figure_note") return "表/图注";
    if (k == "structural_title") return "结构页标题";
    if (k == "structural") return "结构页正文";
    if (k == "page_break") return "分页";
    return detail::lvl(r.level);
}

namespace {

std::vector<const ChangeRecord*> records_where(const ChangeList& applied, const ChangeList& low_conf, bool hints) {
    std::vector<const ChangeRecord*> out;
    for (const ChangeList* list : {&applied, &low_conf})
        for (const ChangeRecord& r : *list)
            if (is_check_hint(r.kind) == hints) out.push_back(&r);
    return out;
}

}  // namespace

std::vector<const ChangeRecord*> all_records(const ChangeList& applied, const ChangeList& low_conf) {
    return records_where(applied, low_conf, false);
}

std::vector<const ChangeRecord*> hint_records(const ChangeList& applied, const ChangeList& low_conf) {
    return records_where(applied, low_conf, true);
}

ChangeCounts count_changes(const std::vector<const ChangeRecord*>& all) {
    ChangeCounts n;
    for (const ChangeRecord* r : all) {
        const std::string& k = r->kind;
        if (k == "heading") ++n.headings;
        else if (k == "body") ++n.body;
        else if (k == "margin") ++n.margins;
        else if (k == "image") ++n.images;
        else if (k == "punctuation") n.punct_marks += r->count.value_or(0);
        else if (k == "reference") ++n.ref_entries;
        else if (k == "reference_heading") ++n.ref_titles;
        else if (k == "numbering") ++n.numbering;
        else if (k == "table_caption" || k == "figure_caption" || k == "table_note" || k == "figure_note")
            ++n.captions;
        else if (k == "look") ++n.looks;
        else if (k == "page_break") ++n.page_breaks;
        ++n.records;
        n.places += r->count.value_or(1);
    }
    return n;
}

namespace {

std::string followed_by(std::string text, const std::string& more) {
    if (more.empty()) return text;
    return text.empty() ? more : text + " / " + more;
}

}  // namespace

std::string old_text(const ChangeRecord& r) { return followed_by(r.old, r.old_look); }

std::string new_text(const ChangeRecord& r) {
    if (r.new_name != r.new_) return followed_by(r.new_ + "（" + r.new_name + "）", r.new_look);
    return followed_by(r.new_, r.new_look);
}

std::string content_text(const ChangeRecord& r) {
    if (r.kind == "punctuation" && r.para_index) return "[第" + std::to_string(*r.para_index) + "段] " + r.text;
    return r.text;
}

std::string conf_text(const ChangeRecord& r) { return r.conf >= HIGH_CONF ? "高" : "低（建议复核）"; }

}  // namespace detail

std::string count_parts(const ChangeCounts& n, std::string_view unit) {
    const std::string u(unit);
    std::string parts = "标题 " + std::to_string(n.headings) + u + " / 正文 " + std::to_string(n.body) + u;
    const std::pair<const char*, std::int64_t> optional_kinds[] = {
        {"图片", n.images},  {"参考文献标题", n.ref_titles}, {"参考文献条目", n.ref_entries},
        {"题注", n.captions}, {"自动编号转正文", n.numbering}, {"标点修正", n.punct_marks},
        {"格式变化", n.looks}, {"分页", n.page_breaks},
    };
    for (const auto& [label, v] : optional_kinds)
        if (v != 0) parts += std::string(" / ") + label + " " + std::to_string(v) + u;
    return parts + " / 页边距 " + std::to_string(n.margins) + u;
}

StyleInfo::Rules rules_of(const Json* profile) {
    using R = StyleInfo::Rules;
    if (!profile || !profile->is_object() || profile->empty()) return R::general;
    const Json* hs = js::get(*profile, "headingStyles");
    const Json* levels = js::get(*profile, "levels");
    const bool states = (hs && hs->is_object() && !hs->empty()) || (levels && levels->is_object() && !levels->empty());
    if (!states) return R::general;
    if (js::truthy_at(*profile, "manual")) return R::form;
    // A profile that records its rules' sources says whether its comments gave any.
    if (const Json* sources = js::get(*profile, "sources"); sources && sources->is_object()) {
        bool comments = false;
        for (const auto& [key, from] : sources->items()) comments = comments || from == Json("comments");
        if (!comments) return R::template_styles;
    }
    const Json* n = js::get(*profile, "comment_count");
    return n && n->is_number() && !n->is_boolean() && n->get<double>() > 0 ? R::template_comments : R::template_styles;
}

namespace detail {

std::string rules_words(const StyleInfo& si) {
    const std::string& name = si.rules_name.empty() ? si.tmpl_name : si.rules_name;
    switch (si.rules) {
        case StyleInfo::Rules::template_styles: return "「" + name + "」模板样式";
        case StyleInfo::Rules::form: return "您填写的要求";
        case StyleInfo::Rules::general: return "通用规则";
        case StyleInfo::Rules::template_comments: break;
    }
    return "「" + name + "」批注与样式";
}

std::string conforming_words(const StyleInfo& si) {
    switch (si.rules) {
        case StyleInfo::Rules::form: return "您填写的要求";
        case StyleInfo::Rules::general: return "通用规则";
        case StyleInfo::Rules::template_comments:
        case StyleInfo::Rules::template_styles: break;
    }
    return "学校样式";
}

std::string render(const ChangeList& applied, const ChangeList& low_conf, std::int64_t skipped_residue,
                   const StyleInfo& style_info, const std::string& dst, const format_checker::Issues& manual_items) {
    const std::vector<const ChangeRecord*> all = detail::all_records(applied, low_conf);
    const ChangeCounts n = detail::count_changes(all);
    const StyleInfo& si = style_info;
    std::vector<std::string> L;

    L.push_back("# 标题样式套用报告");
    L.push_back("");
    L.push_back(std::string("模式：") + (si.template_exact ? "【按学校模板真实样式】" : "【通用 Heading 样式】") + "（" +
                si.tmpl_name + "）");
    const std::string file_name = std::filesystem::path(dst).filename().string();
    if (si.has_outline) {
        L.push_back("已写出新文档：" + file_name + "（Word 现可一键插入目录）");
    } else {
        L.push_back("已写出新文档：" + file_name);
        if (school_styles_lack_outline(si))
            L.push_back(
                "⚠ 提示：所套用的学校标题样式未含 Word 大纲级别（outlineLvl），Word 可能无法据此自动生成目录。"
                "如需一键出目录，请改用内置 Heading 样式或手动建目录。");
    }
    if (si.template_exact && !si.used_styles.empty()) {
        std::string ids;
        for (const std::string& s : si.used_styles) ids += (ids.empty() ? "" : ", ") + s;
        L.push_back("套用的模板样式 ID：" + ids);
    }
    L.push_back("");

    L.push_back("## 逐条修改清单（共 " + std::to_string(n.records) + " 条记录、" + std::to_string(n.places) + " 处：" +
                count_parts(n) + "）");
    L.push_back("> 另有 " + std::to_string(si.already_ok) + " 处标题经核对已符合" + conforming_words(si) + "，无需改动。");
    if (all.empty() && !si.has_text) {
        L.push_back("⚠ 文档中没有任何含文字的段落，未作任何修正，这不能说明论文已符合学校模板格式。");
        L.push_back("  请确认所选文件是完整的论文（正文不是扫描图片或嵌入对象）。");
    } else if (all.empty()) {
        L.push_back("⚠ 未检测到需要修正的段落（修改清单为空）。");
        L.push_back("  可能原因：① 论文已符合学校模板格式，确实无需改动；");
        L.push_back("  ② 未能识别论文的章标题/正文区（标题无编号或写法特殊，已尝试兜底处理）；");
        L.push_back("  ③ 学校模板画像为空（未提取到明确的格式要求）。");
        L.push_back("  若确认论文需要修正，请把本报告连同论文文件发给客服定位。");
    }
    if (si.comment_count != 0)
        L.push_back("> 已在文档中添加 " + std::to_string(si.comment_count) +
                    " 条 Word 批注，说明每处修改（可在 Word 中「删除所有批注」清理）。");
    if (si.contents_refresh)
        L.push_back("> 目录页码会随修改变动：已设置为在 Word 中打开时更新域，Word 询问是否更新时请选「是」，目录即按新页码刷新"
                    "（WPS 或 LibreOffice 中请右键目录选「更新域/更新目录」）。");
    L.push_back("");
    L.push_back("| # | 类型 | 修改前 | 修改后 | 内容摘要 | 置信度 |");
    L.push_back("|---|------|--------|--------|----------|--------|");
    std::size_t i = 0;
    for (const ChangeRecord* r : all)
        L.push_back("| " + std::to_string(++i) + " | " + detail::type_label(*r) + " | " + detail::old_text(*r) + " | " +
                    detail::new_text(*r) + " | " + detail::content_text(*r) + " | " + detail::conf_text(*r) + " |");
    const std::vector<const ChangeRecord*> hints = detail::hint_records(applied, low_conf);
    if (!hints.empty()) {
        L.push_back("");
        L.push_back("## 请人工核对（共 " + std::to_string(hints.size()) + " 处，本工具未改动，文中以「" + HINT_COMMENT_AUTHOR +
                    "」批注标出）");
        L.push_back("");
        L.push_back("| # | 类型 | 说明 | 内容摘要 |");
        L.push_back("|---|------|------|----------|");
        std::size_t h = 0;
        for (const ChangeRecord* r : hints)
            L.push_back("| " + std::to_string(++h) + " | " + detail::type_label(*r) + " | " + detail::comment_text_for_change(*r) + " | " +
                        detail::content_text(*r) + " |");
    }
    if (skipped_residue != 0) {
        L.push_back("");
        L.push_back("## 已跳过 " + std::to_string(skipped_residue) + " 处目录域/书签残留（脏数据，未套样式）");
    }
    if (!manual_items.empty()) {
        L.push_back("");
        L.push_back("## 待手动处理（本工具暂不自动修正，共 " + std::to_string(manual_items.size()) + " 项）");
        L.push_back("");
        L.push_back("> 以下项本工具暂不自动修正，请对照学校模板手动调整；与「格式校验报告」的（二）需手动处理项一一对应。");
        L.push_back("");
        for (const auto& it : manual_items) L.push_back("- **[" + std::string(format_checker::severity_text(it.severity)) + "]** " + it.message);
    }

    std::string out;
    for (std::size_t k = 0; k < L.size(); ++k) {
        if (k) out += '\n';
        out += L[k];
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
