// format-check: thesis against a profile's style-level entries, as both documents write
// them, its body pages against the profile's required margins, and the Markdown diagnosis
// report.
#include "qorv_app/core/format_check/format_check.hpp"

#include "qorv_app/core/reading/reading.hpp"

#include <algorithm>

#include "qorv_app/core/common/decimal.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/format_profile/load.hpp"

namespace qorv::format_check {

namespace {

using js::empty_object;

// A profile entry that must be an object when present.
const Json& entry_object(const Json& profile, std::string_view key) {
    const Json* v = js::get(profile, key);
    if (!v) return empty_object();
    if (!v->is_object()) throw ValueError("格式画像中的 " + std::string(key) + " 应为对象：" + js::dump(*v, -1));
    return *v;
}

bool truthy_at(const Json& j, std::string_view key) { return js::truthy_at(j, key); }

// The numbering item: the missing numbers between the smallest and the largest mark, at
// most MAX_MISSING_LISTED of them spelt out.
std::optional<DiagnosisItem> numbering_item(std::vector<std::string> nums) {
    const dec::MissingNumbers missing = dec::missing_numbers(std::move(nums), MAX_MISSING_LISTED);
    if (missing.count == "0") return std::nullopt;
    std::string msg = "参考文献编号不连续，缺 [" + text::join(missing.listed, ", ") + "]";
    const std::string more = dec::sub(missing.count, std::to_string(missing.listed.size()));
    if (more != "0") msg += "，另有 " + more + " 个未列出";
    return DiagnosisItem{Severity::mid, "参考文献", msg, "ref-reformat 重排并补连续编号"};
}

// A style id that names a numbered heading style (the id stands for the name as well).
bool styled(const std::optional<std::string>& style) {
    return style && docxutils::is_numbered_heading_style(*style, *style);
}

}  // namespace

namespace detail {

std::string lvl_name(int lvl) {
    switch (lvl) {
        case 1: return "一级标题";
        case 2: return "二级标题";
        case 3: return "三级标题";
        default: return "标题";
    }
}

DiagnosisItems check_refs(const std::vector<docxutils::ParagraphRecord>& paras) {
    // The reference list as the checker finds its title and the correction and the
    // reformatter find its end: a citation mark in a sentence before it («…研究报告[10]。») or
    // an appendix after it begins no entry. Table cells and text boxes hold none.
    const std::optional<std::size_t> title = format_checker::find_ref_start(paras);
    if (!title) return {};
    const std::size_t end =
        docxutils::reference_list_end(*title, paras.size(), [&](std::size_t j) {
            return docxutils::list_paragraph(paras[j]);
        }).value_or(paras.size());
    // An entry broken over two paragraphs is one entry, as the reformatter reads it: a
    // paragraph goes on with the entry before it unless an empty paragraph stands between,
    // that entry already ends with its full stop, or it opens an item of its own.
    static const rx::Regex opening_mark("^\\s*\\[\\d+\\]");
    std::string seg = paras[*title].text;
    std::string last_line;
    bool entries_begun = false, after_empty = false;
    for (std::size_t i = *title + 1; i < end; ++i) {
        if (docxutils::list_paragraph(paras[i]).passed_over) continue;
        const std::string t = text::strip(paras[i].text);
        if (t.empty()) {
            after_empty = true;
            continue;
        }
        const bool continues = entries_begun && !after_empty && !docxutils::opens_own_item(t) &&
                               !rx::test(opening_mark, t) && !docxutils::entry_is_closed(last_line);
        seg += (continues ? " " : "\n") + paras[i].text;
        last_line = continues ? last_line + " " + t : t;
        entries_begun = entries_begun || rx::test(opening_mark, t);
        after_empty = false;
    }

    static const rx::Regex mark("\\[(\\d+)\\]");
    static const rx::Regex year("(19|20)\\d{2}");
    static const rx::Regex type_mark("\\[[JMDCN]\\]");
    const std::vector<rx::Match> marks = rx::finditer(mark, seg);

    std::vector<std::string> nums;
    for (const auto& m : marks) nums.push_back(dec::canon(m.str(1)));

    DiagnosisItems items;
    if (auto item = numbering_item(nums)) items.push_back(*item);

    for (std::size_t k = 0; k < marks.size(); ++k) {
        const std::size_t start = marks[k].start();
        std::size_t end = seg.find('\n', marks[k].end());
        if (end == std::string::npos) end = seg.size();
        if (k + 1 < marks.size()) end = std::min(end, marks[k + 1].start());
        const std::string entry = seg.substr(start, end - start);
        const std::string excerpt = text::slice(text::strip(entry), 0, 30);
        if (!rx::test(year, entry))
            items.push_back({Severity::low, "参考文献", "条目缺出版年：「" + excerpt + "」", "ref-reformat 补全并规范"});
        if (!rx::test(type_mark, entry))
            items.push_back({Severity::low, "参考文献", "条目缺文献类型标记 [J]/[M] 等：「" + excerpt + "」",
                             "ref-reformat 按 GB/T 7714 标注类型"});
    }
    return items;
}

}  // namespace detail

DiagnosisItems check(const std::string& client_path, const Json& profile) {
    if (!profile.is_object()) throw ValueError("格式画像应为 JSON 对象：" + js::dump(profile, -1));
    const docxutils::DocumentHandle doc = docxutils::load(client_path);
    // The thesis as the checker and the correction read it: text boxes once, in their own
    // paragraphs; a heading by its style, outline level or Word numbering (no number typed in
    // its text) at the level every stage reads it; contents lines by their style too.
    const docxutils::StyleTable styles = docxutils::load_styles(client_path);
    const docxutils::NumberingTable numbering = docxutils::load_numbering(*doc.package);
    // Which paragraph is a heading of which level and which is body text, as the checker and
    // the correction read them: the one reading of the thesis.
    const reading::ThesisReading rd = reading::read_thesis(*doc.root, {&styles, &numbering, &profile});
    const std::vector<docxutils::ParagraphRecord>& paras = rd.paras;
    DiagnosisItems items;
    // Nothing read is nothing checked: never let an empty finding list read as an all-clear.
    if (!docxutils::holds_text(paras))
        items.push_back({Severity::high, "正文", format_checker::NO_TEXT_WARNING, "确认所选文件后重新检查"});

    // Headings: numbered paragraphs without a heading style, then styled ones against the
    // template's heading style of their level. A text without a letter («0.00») is none.
    const Json& headings = entry_object(profile, "headings");
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const reading::ParagraphReading& role = rd.roles[i];
        if (role.role != reading::Role::heading) continue;
        const docxutils::LevelReading& level = role.reading;
        if (!level.level) continue;
        const docxutils::ParagraphRecord& p = paras[i];
        const std::string t = text::strip(p.text);
        if (!docxutils::holds_letter(t)) continue;
        const bool style_made = level.source == docxutils::LevelSource::styled;
        const int lvl = *level.level;
        if (!style_made && !styled(p.style)) {
            std::string msg = "疑似" + detail::lvl_name(lvl) + "未套标题样式：「" + text::slice(t, 0, 24) + "」";
            if (level.confidence < 0.9)
                msg += "（置信度 " + num::to_text(static_cast<std::int64_t>(std::trunc(level.confidence * 100))) + "%）";
            items.push_back({Severity::high, "标题层级", msg,
                             "headings-fix 自动套 Heading" + std::to_string(lvl) + " 样式，使 Word 可一键生成目录"});
            continue;
        }
        const Json* req = js::get(headings, std::to_string(lvl));
        if (!req || !js::truthy(*req)) continue;
        if (!req->is_object())
            throw ValueError("格式画像中的 headings." + std::to_string(lvl) + " 应为对象：" + js::dump(*req, -1));
        const Json& rpr = p.rpr.is_object() ? p.rpr : empty_object();
        std::vector<std::string> diffs;
        if (truthy_at(*req, "size") && truthy_at(rpr, "sz") && *js::get(*req, "size") != *js::get(rpr, "sz"))
            diffs.push_back("字号 " + js::plain(*js::get(rpr, "sz")) + "≠模板 " + js::plain(*js::get(*req, "size")));
        if (truthy_at(*req, "font") && truthy_at(rpr, "eastAsia") && *js::get(*req, "font") != *js::get(rpr, "eastAsia"))
            diffs.push_back("中文字体 " + js::plain(*js::get(rpr, "eastAsia")) + "≠模板 " + js::plain(*js::get(*req, "font")));
        // Bold as the checker reads it: what the heading's words show over their styles.
        if (const std::optional<bool> bold = docxutils::required_bold(*req))
            if (const std::optional<docxutils::ShownWeight> w = docxutils::shown_weight(styles, p)) {
                const docxutils::ShownWeight want = *bold ? docxutils::ShownWeight::bold : docxutils::ShownWeight::regular;
                if (*w != want)
                    diffs.push_back("字形 " + std::string(docxutils::weight_word(*w)) + "≠模板 " +
                                    std::string(docxutils::weight_word(want)));
            }
        if (!diffs.empty())
            items.push_back({Severity::mid, "标题样式", detail::lvl_name(lvl) + "「" + text::slice(t, 0, 20) + "」与模板不符：" + text::join(diffs, "；"),
                             "按模板标题样式修正字体/字号"});
    }

    // Body text size: the first three unstyled body paragraphs whose first run differs.
    const Json* body_v = js::get(profile, "body");
    if (body_v && !body_v->is_null() && !body_v->is_object())
        throw ValueError("格式画像中的 body 应为对象：" + js::dump(*body_v, -1));
    const Json& body = body_v && body_v->is_object() ? *body_v : empty_object();
    if (truthy_at(body, "size")) {
        const Json& want = *js::get(body, "size");
        int count = 0;
        for (std::size_t i = 0; i < paras.size() && count < 3; ++i) {
            const docxutils::ParagraphRecord& p = paras[i];
            if (rd.roles[i].role != reading::Role::body) continue;
            if (p.style && !p.style->empty() && *p.style != "Normal") continue;
            const Json& rpr = p.rpr.is_object() ? p.rpr : empty_object();
            if (!truthy_at(rpr, "sz")) continue;
            if (*js::get(rpr, "sz") != want) {
                items.push_back({Severity::mid, "正文", "正文段落字号 " + js::plain(*js::get(rpr, "sz")) + "≠模板 " + js::plain(want),
                                 "按模板正文样式批量修正"});
                ++count;
            }
        }
    }

    // Page margins: the pages of the thesis body against the margins the profile requires,
    // the same sides that the checker names and the correction sets.
    entry_object(profile, "page");
    // Every section the correction sets, the first that is off on a side named.
    const std::vector<docxutils::PageMargins> sections = docxutils::section_margins_list(*doc.root);
    const std::vector<docxutils::RequiredMargin> required = docxutils::required_margins(profile);
    for (const docxutils::RequiredMargin& want : required) {
        bool off = false;
        std::optional<docxutils::PageMargins> body;
        for (std::size_t k : rd.margin_sections(profile, sections.size())) {
            const std::vector<docxutils::MarginDifference> ds = docxutils::differing_margins({want}, sections[k]);
            if (ds.empty()) continue;
            off = true;
            body = sections[k];
            break;
        }
        if (!off) continue;
        const std::string want_text = want.from_comments
                                          ? std::to_string(want.twips) + "（" + std::string(docxutils::margin_source_words(want)) +
                                                " " + js::plain(want.stated) + "cm）"
                                          : js::plain(want.stated);
        items.push_back({Severity::mid, "页边距",
                         std::string("页边距 ") + want.side.key + ": 实际 " + js::plain(*js::get(*body, want.side.key)) +
                             " ≠ 模板 " + want_text,
                         "按模板页边距调整"});
    }

    // Tables, only when the template's rule is exactly true.
    const Json& rule = entry_object(profile, "tables");
    const Json* three = js::get(rule, "threeLine");
    if (three && three->is_boolean() && three->get<bool>()) {
        const auto tbls = docxutils::tables(*doc.root);
        for (std::size_t k = 0; k < tbls.size(); ++k) {
            bool lines = false;
            for (const char* edge : {"insideV", "left", "right"}) {
                const Json* e = js::get(tbls[k], edge);
                if (e && !e->is_null() && *e != Json("none")) lines = true;
            }
            if (lines)
                items.push_back({Severity::mid, "表格", "表 " + std::to_string(k + 1) + " 含竖线/左右边线，非标准三线表",
                                 "按三线表规范（仅顶/底/栏目线，无竖线）重设边框"});
        }
    }

    DiagnosisItems refs = detail::check_refs(paras);
    items.insert(items.end(), refs.begin(), refs.end());
    return items;
}

namespace detail {

std::string render(DiagnosisItems& issues, const std::string& client_path) {
    const std::size_t slash = client_path.rfind('/');
    const std::string name = slash == std::string::npos ? client_path : client_path.substr(slash + 1);
    std::vector<std::string> lines = {"# 格式诊断报告（对照学校模板）", "", "论文：" + name, ""};
    if (issues.empty()) {
        lines.push_back("✅ 未发现明显格式规范问题。");
        return text::join(lines, "\n");
    }
    std::stable_sort(issues.begin(), issues.end(),
                     [](const DiagnosisItem& a, const DiagnosisItem& b) { return a.sev < b.sev; });
    lines.push_back("共 " + std::to_string(issues.size()) + " 项问题：");
    lines.push_back("");
    for (std::size_t n = 0; n < issues.size(); ++n) {
        const DiagnosisItem& it = issues[n];
        lines.push_back("**" + std::to_string(n + 1) + ". [" + std::string(format_checker::severity_text(it.sev)) + "] " + it.cat + "** — " + it.msg);
        lines.push_back("   → 修正：" + it.fix);
        lines.push_back("");
    }
    return text::join(lines, "\n");
}

}  // namespace detail

int main(const std::vector<std::string>& argv, std::ostream& out) {
    if (argv.size() < 3) {
        out << "用法: format-check 客户论文.docx profile.json [-o 报告.md]\n";
        return 1;
    }
    const std::string& client_path = argv[1];
    const std::string& profile_path = argv[2];
    std::optional<std::string> report_path;
    const auto o = std::find(argv.begin(), argv.end(), "-o");
    if (o != argv.end()) {
        if (o + 1 == argv.end()) throw ValueError("-o 之后缺少报告文件路径");
        report_path = *(o + 1);
    }
    // The thesis and the profile are the user's own files: refuse before doing anything.
    if (report_path && !report_path->empty()) fileio::refuse_overwrite(*report_path, {client_path, profile_path});

    // A file holding null is no profile, as for every stage: nothing of a template to compare.
    Json profile = format_profile::load_profile_file(profile_path);
    if (profile.is_null()) profile = Json::object();

    DiagnosisItems issues = check(client_path, profile);
    const std::string report = detail::render(issues, client_path);
    out << report << "\n";
    if (report_path && !report_path->empty()) {
        out.flush();
        fileio::write_atomic(*report_path, report);
        out << "\n已写出报告 -> " << *report_path << "\n";
    }
    return 0;
}

}  // namespace qorv::format_check
