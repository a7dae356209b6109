#include "qorv_app/gui/values/profile_fields.hpp"

#include <cctype>
#include <cmath>
#include <initializer_list>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"
#include "qorv_app/gui/values/typed.hpp"

namespace qorv::gui {

namespace {

KeyPath P(std::string_view dotted) {
    KeyPath out;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = dotted.find('.', start);
        out.emplace_back(dotted.substr(start, dot == std::string_view::npos ? dotted.npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

EditField row(const char* label, const char* kind, std::initializer_list<const char*> paths) {
    EditField f{label, {}, kind};
    for (const char* p : paths) f.candidates.push_back(P(p));
    return f;
}

}  // namespace

const std::vector<EditField>& EDIT_FIELDS() {
    static const std::vector<EditField> rows = {
        row("正文字体", "text", {"levels.body.zh_font", "spec.body.zh_font", "spec.body.font", "body.font"}),
        row("正文字号", "text", {"levels.body.sz", "levels.body.size", "spec.body.sz", "spec.body.size"}),
        row("正文行距(磅)", "text", {"levels.body.line_val", "spec.body.line_val", "body.line_val", "body.line"}),
        row("首行缩进(字符)", "text",
            {"levels.body.indent_chars", "spec.body.indent_chars", "body.indent_chars", "body.firstLineChars"}),
        row("一级标题字体", "text", {"levels.1.zh_font", "spec.h1.zh_font", "spec.h1.font", "headings.1.font"}),
        row("一级标题字号", "text", {"levels.1.sz", "levels.1.size", "spec.h1.sz", "spec.h1.size"}),
        row("一级标题对齐", "align", {"levels.1.align", "spec.h1.align"}),
        row("二级标题字体", "text", {"levels.2.zh_font", "spec.h2.zh_font", "spec.h2.font", "headings.2.font"}),
        row("二级标题字号", "text", {"levels.2.sz", "levels.2.size", "spec.h2.sz", "spec.h2.size"}),
        row("三级标题字体", "text", {"levels.3.zh_font", "spec.h3.zh_font", "spec.h3.font", "headings.3.font"}),
        row("三级标题字号", "text", {"levels.3.sz", "levels.3.size", "spec.h3.sz", "spec.h3.size"}),
        row("页边距 上(厘米)", "text", {"spec.page.top_cm", "page.top"}),
        row("页边距 下(厘米)", "text", {"spec.page.bottom_cm", "page.bottom"}),
        row("页边距 左(厘米)", "text", {"spec.page.left_cm", "page.left"}),
        row("页边距 右(厘米)", "text", {"spec.page.right_cm", "page.right"}),
        row("参考文献格式", "ref", {"levels.reference", "spec.reference", "refExample", "reference"}),
        row("摘要标题字体", "text",
            {"levels.abstract_title.zh_font", "spec.abstract_title.zh_font", "levels.abstract.zh_font"}),
        row("摘要标题字号", "text",
            {"levels.abstract_title.sz", "levels.abstract_title.size", "spec.abstract_title.sz", "levels.abstract.sz"}),
        row("摘要正文字体", "text", {"levels.abstract.zh_font", "spec.abstract.zh_font"}),
        row("摘要正文字号", "text", {"levels.abstract.sz", "levels.abstract.size", "spec.abstract.sz"}),
        row("摘要正文行距(磅)", "text", {"levels.abstract.line_val", "spec.abstract.line_val"}),
        row("致谢标题字体", "text", {"levels.ack_title.zh_font", "spec.ack_title.zh_font", "levels.ack.zh_font"}),
        row("致谢标题字号", "text",
            {"levels.ack_title.sz", "levels.ack_title.size", "spec.ack_title.sz", "levels.ack.sz"}),
        row("致谢正文字体", "text", {"levels.ack.zh_font", "spec.ack.zh_font"}),
        row("附录标题字体", "text",
            {"levels.appendix_title.zh_font", "spec.appendix_title.zh_font", "levels.appendix.zh_font"}),
        row("附录标题字号", "text",
            {"levels.appendix_title.sz", "levels.appendix_title.size", "spec.appendix_title.sz", "levels.appendix.sz"}),
    };
    return rows;
}

const std::vector<std::pair<std::string, std::string>>& ALIGN_DISPLAY() {
    // The four choices of the dialog, named as the core names alignments everywhere.
    static const std::vector<std::pair<std::string, std::string>> t = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const char* code : {"center", "left", "right", "both"}) out.emplace_back(code, docxutils::align_words(code));
        return out;
    }();
    return t;
}

std::optional<std::string> align_display(std::string_view code) {
    for (const auto& [c, n] : ALIGN_DISPLAY())
        if (c == code) return n;
    return std::nullopt;
}

std::optional<std::string> align_code(std::string_view name) {
    for (const auto& [c, n] : ALIGN_DISPLAY())
        if (n == name) return c;
    return std::nullopt;
}

namespace detail {

const std::vector<std::pair<std::string, double>>& CN_SIZE_PT() {
    // The core's table of size names: the dialogs name sizes as the checks and the correction do.
    static const std::vector<std::pair<std::string, double>> t = [] {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& row : docxutils::SIZE_MAP) out.emplace_back(std::string(row.name), row.points);
        return out;
    }();
    return t;
}

std::optional<std::string> margin_twips_key(const KeyPath& path) {
    if (path.size() != 3 || path[0] != "spec" || path[1] != "page") return std::nullopt;
    for (const char* edge : {"top", "bottom", "left", "right"})
        if (path[2] == std::string(edge) + "_cm") return std::string(edge);
    return std::nullopt;
}

bool is_num_field(std::string_view k) {
    for (const char* n : {"indent_chars", "line_val", "line_val_max", "top_cm", "bottom_cm", "left_cm", "right_cm", "before_pt",
                          "after_pt", "hanging_cm"})
        if (k == n) return true;
    return false;
}

std::optional<double> read_number(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        try {
            return num::parse_float(v.get_ref<const std::string&>());
        } catch (...) {
            return std::nullopt;  // not UTF-8
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> whole_part(double d) {
    // Outside ±2^63 (and for inf/nan) there is no whole number to show or store.
    if (!std::isfinite(d) || !(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(d));
}

const Json* deep_get(const Json& d, const KeyPath& path) {
    const Json* c = &d;
    for (const auto& k : path) {
        if (!c->is_object()) return nullptr;
        c = js::get(*c, k);
        if (!c) return nullptr;
    }
    return c->is_null() ? nullptr : c;
}

void deep_set(Json& d, const KeyPath& path, Json value) {
    if (path.empty()) return;
    if (!d.is_object()) d = Json::object();
    Json* c = &d;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        Json* m = js::get(*c, path[i]);
        if (!m || !m->is_object()) {
            js::set(*c, path[i], Json::object());
            m = js::get(*c, path[i]);
        }
        c = m;
    }
    js::set(*c, path.back(), std::move(value));
}

std::string size_text(std::int64_t hp) {
    for (const auto& row : docxutils::SIZE_MAP)
        if (row.half_points == hp) return std::string(row.name);
    return half_points_text(hp);
}

namespace {

// The first candidate whose value counts as present (neither none nor the empty text).
std::pair<const KeyPath*, const Json*> shown_candidate(const Json& profile, const std::vector<KeyPath>& candidates) {
    if (!profile.is_object()) return {nullptr, nullptr};
    for (const auto& path : candidates) {
        const Json* v = deep_get(profile, path);
        if (!v || (v->is_string() && v->get_ref<const std::string&>().empty())) continue;
        return {&path, v};
    }
    return {nullptr, nullptr};
}

LineUnit unit_of_rule(const Json* rule) {
    if (!rule || !rule->is_string()) return LineUnit::points;
    const std::string& r = rule->get_ref<const std::string&>();
    if (r == "auto" || r == "single") return LineUnit::multiple;
    if (r == "atLeast") return LineUnit::at_least;
    return LineUnit::points;
}

// The rule stated beside the value at `path`.
LineUnit unit_beside(const Json& profile, const KeyPath& path) {
    if (path.empty()) return LineUnit::points;
    KeyPath rule(path.begin(), path.end() - 1);
    rule.push_back("line_rule");
    return unit_of_rule(deep_get(profile, rule));
}

KeyPath beside_key(const KeyPath& path, const char* key) {
    KeyPath out(path.begin(), path.end() - 1);
    out.push_back(key);
    return out;
}

bool is_line_path(const KeyPath& path) {
    return (!path.empty() && path.back() == "line_val") || path == KeyPath{"body", "line"};
}

// A multiple of single spacing with at most two decimals: 1.5, 1, 1.25.
std::optional<std::string> multiple_text(std::optional<double> lines240) {
    if (!lines240 || !std::isfinite(*lines240 / 240.0)) return std::nullopt;
    std::string t = num::fmt_fixed(*lines240 / 240.0, 2);
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
    return t == "-0" ? "0" : t;
}

// The number of a line spacing in its unit; `raw_twips` for the body style's raw line value,
// whose points are its twentieths truncated.
std::string line_number_text(const Json& v, LineUnit unit, bool raw_twips) {
    const auto n = read_number(v);
    if (unit == LineUnit::multiple) return multiple_text(n).value_or(js::plain(v));
    if (!raw_twips) return js::plain(v);
    auto w = n ? whole_part(*n / 20.0) : std::nullopt;
    return w ? num::to_text(*w) : js::plain(v);
}

}  // namespace

LineUnit line_unit(const Json& profile, const std::vector<KeyPath>& candidates) {
    auto [path, v] = shown_candidate(profile, candidates);
    if (path) return unit_beside(profile, *path);
    return candidates.empty() || !profile.is_object() ? LineUnit::points : unit_beside(profile, candidates.front());
}

bool is_line_row(const EditField& f) { return !f.candidates.empty() && f.candidates.front().back() == "line_val"; }

std::string shown_label(const EditField& f, LineUnit unit) {
    if (!is_line_row(f) || !text::ends_with(f.label, "(磅)")) return f.label;
    const std::string base = f.label.substr(0, f.label.size() - std::string("(磅)").size());
    switch (unit) {
        case LineUnit::multiple: return base + "(倍)";
        case LineUnit::at_least: return base + "(最小值，磅)";
        case LineUnit::points: break;
    }
    return f.label;
}

std::string field_value(const Json& profile, const std::vector<KeyPath>& candidates) {
    auto [shown, value] = shown_candidate(profile, candidates);
    if (!shown) return {};
    {
        const KeyPath& path = *shown;
        const Json* v = value;
        const std::string s = js::plain(*v);
        const auto n = read_number(*v);
        if (!path.empty() && path.back() == "sz") {
            auto w = n ? whole_part(*n) : std::nullopt;
            return w ? size_text(*w) : s;
        }
        if (is_line_path(path)) {
            const LineUnit unit = unit_beside(profile, path);
            std::string shown_text = line_number_text(*v, unit, path.back() == "line");
            // A range the requirement states: «18~22», «1.25~1.5».
            if (path.back() == "line_val")
                if (const Json* max = deep_get(profile, beside_key(path, "line_val_max")); max && !max->is_null())
                    shown_text += "~" + line_number_text(*max, unit, false);
            return shown_text;
        }
        if (path.size() == 2 && path[0] == "page" &&
            (path[1] == "top" || path[1] == "bottom" || path[1] == "left" || path[1] == "right")) {
            if (!n || !std::isfinite(*n / TWIPS_PER_CM)) return s;
            return num::fmt_fixed(*n / TWIPS_PER_CM, 2);
        }
        return s;
    }
}

std::optional<double> cn_size_to_pt(const std::optional<std::string>& text) { return read_size(text.value_or("")); }

// ---- summary ------------------------------------------------------------------------------

namespace {

const Json EMPTY = Json::object();

const Json& member(const Json& m, std::string_view key) {
    if (!m.is_object()) return EMPTY;
    const Json* v = js::get(m, key);
    return v ? *v : EMPTY;
}
bool present(const Json& m, std::string_view key) {
    const Json* v = m.is_object() ? js::get(m, key) : nullptr;
    return v && !v->is_null();
}
bool nonempty(const Json& m, std::string_view key) {
    const Json* v = m.is_object() ? js::get(m, key) : nullptr;
    return v && js::truthy(*v);
}
// The map itself when non-empty, else an empty map.
const Json& nonempty_or_empty(const Json& m, std::string_view key) {
    return nonempty(m, key) ? member(m, key) : EMPTY;
}
const Json* first_nonempty(std::initializer_list<const Json*> records) {
    for (const Json* r : records)
        if (r && js::truthy(*r)) return r;
    return nullptr;
}
const Json* first_nonempty_key(const Json& rec, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (nonempty(rec, k)) return &member(rec, k);
    return nullptr;
}

std::string join(const std::vector<std::string>& items) { return text::join(items, "，"); }

void font_items(const Json& rec, const char* zh_label, std::vector<std::string>& items) {
    if (const Json* f = first_nonempty_key(rec, {"zh_font", "font"})) items.push_back(zh_label + js::plain(*f));
    if (nonempty(rec, "en_font"))
        items.push_back("英文 " + js::plain(member(rec, "en_font")));
    else if (js::truthy_at(rec, "en_as_zh"))
        items.push_back("英文 同中文字体");
    else
        items.push_back("英文 Times New Roman(默认)");
}

// The size by its name or in points, as the correction writes it (docxutils/word_values.hpp);
// a size text that names no size as it stands.
void size_item(const Json& rec, std::vector<std::string>& items) {
    if (auto words = docxutils::size_words(rec)) {
        items.push_back("字号 " + *words);
    } else if (nonempty(rec, "size")) {
        items.push_back("字号 " + js::plain(member(rec, "size")));
    }
}

// A number as Word's fields show it, followed by its unit: «2 字符», «0.5 行»; anything else in
// its plain form.
std::string amount(const Json& v, std::string (*words)(double)) {
    const auto n = read_number(v);
    return n && std::isfinite(*n) && !v.is_boolean() ? words(*n) : js::plain(v);
}

void align_item(const Json& rec, std::vector<std::string>& items) {
    if (!nonempty(rec, "align")) return;
    const Json& a = member(rec, "align");
    items.push_back("对齐 " + (a.is_string() ? docxutils::align_words(a.get_ref<const std::string&>()) : js::plain(a)));
}

// Bold where it is asked for, and «不加粗» where the requirement takes it away.
void bold_item(const Json& rec, std::vector<std::string>& items) {
    if (nonempty(rec, "bold")) {
        items.push_back("加粗");
    } else if (const Json* b = rec.is_object() ? js::get(rec, "bold") : nullptr; b && b->is_boolean()) {
        items.push_back("不加粗");
    }
}

// The indent the correction writes: none, a hanging one, or a first-line one, a first-line
// indent of 0 characters included (it takes away the indent the text had).
void indent_item(const Json& rec, std::vector<std::string>& items) {
    const Json* type = rec.is_object() ? js::get(rec, "indent_type") : nullptr;
    if (type && type->is_string() && type->get_ref<const std::string&>() == "none") {
        items.push_back("首行不缩进");
        return;
    }
    const bool hanging_chars = present(rec, "hanging_chars"), hanging_cm = present(rec, "hanging_cm");
    if (hanging_chars) items.push_back("悬挂缩进 " + amount(member(rec, "hanging_chars"), docxutils::chars_words));
    if (hanging_cm) items.push_back("悬挂缩进 " + amount(member(rec, "hanging_cm"), docxutils::cm_words));
    if (hanging_chars || hanging_cm) return;
    if (present(rec, "indent_chars")) {
        const Json& v = member(rec, "indent_chars");
        if (!v.is_boolean() && (v.is_number() || nonempty(rec, "indent_chars")))
            items.push_back("首行缩进 " + amount(v, docxutils::chars_words));
    } else if (nonempty(rec, "firstLineChars")) {
        // A template style's own value, in hundredths of a character.
        const Json& v = member(rec, "firstLineChars");
        const auto n = read_number(v);
        items.push_back("首行缩进 " + (n && std::isfinite(*n) ? docxutils::chars_words(*n / 100.0) : js::plain(v) + " 字符"));
    }
}

// By its rule, as Word's paragraph dialog shows it: «1.5 倍行距», «固定值 20 磅»; a template
// style's raw line value in the unit of its rule (240ths of a line where it states none, as
// Word reads it).
void line_item(const Json& rec, std::vector<std::string>& items) {
    if (present(rec, "line_val")) {
        const Json& v = member(rec, "line_val");
        if (!js::truthy(v)) return;
        const auto words = docxutils::line_range_words(rec);
        items.push_back("行距 " + (words ? *words : js::plain(v)));
    } else if (nonempty(rec, "line")) {
        const std::optional<std::int64_t> w = docxutils::req::doc_int(Json(js::plain(member(rec, "line"))));
        const Json& rule = member(rec, "line_rule");
        if (w && *w != 0)
            items.push_back("行距 " + docxutils::line_words(*w, rule.is_string() && js::truthy(rule)
                                                                   ? rule.get_ref<const std::string&>()
                                                                   : std::string("auto")));
    }
}

// Spacing before and after: in lines where the requirement gives lines (they decide what
// Word shows), else in points, 0 included.
void spacing_items(const Json& rec, std::vector<std::string>& items) {
    for (const auto& [lines_key, pt_key, label] :
         {std::tuple{"before_lines", "before_pt", "段前 "}, std::tuple{"after_lines", "after_pt", "段后 "}}) {
        if (nonempty(rec, lines_key))
            items.push_back(label + amount(member(rec, lines_key), docxutils::lines_words));
        else if (present(rec, pt_key) && !member(rec, pt_key).is_boolean())
            items.push_back(label + amount(member(rec, pt_key), docxutils::points_words));
    }
}

// Everything of a body or heading requirement that the correction applies, in one order.
std::vector<std::string> format_items(const Json& rec) {
    std::vector<std::string> items;
    font_items(rec, "字体 ", items);
    size_item(rec, items);
    align_item(rec, items);
    bold_item(rec, items);
    indent_item(rec, items);
    line_item(rec, items);
    spacing_items(rec, items);
    return items;
}

}  // namespace

std::vector<std::string> profile_summary(const Json& profile) {
    std::vector<std::string> lines;
    const Json& spec = nonempty_or_empty(profile, "spec");
    const Json& levels = nonempty_or_empty(profile, "levels");

    // Margins: those the check and the correction hold the thesis to, side by side (the
    // student's or the comments' as written, else the template's section in centimetres).
    {
        const std::vector<docxutils::RequiredMargin> want = docxutils::required_margins(profile);
        if (!want.empty()) {
            std::vector<std::string> cm;
            for (const docxutils::MarginSide& side : docxutils::MARGIN_SIDES) {
                std::string v = "未注明";
                for (const docxutils::RequiredMargin& m : want)
                    if (std::string_view(m.side.key) == side.key)
                        v = m.from_comments ? js::plain(m.stated)
                                            : num::fmt_fixed(static_cast<double>(m.twips) / TWIPS_PER_CM, 2);
                cm.push_back(std::string(side.label) + " " + v);
            }
            lines.push_back("· 页边距：" + text::join(cm, " ") + "（厘米）");
        } else if (nonempty(spec, "page") || nonempty(profile, "page")) {
            lines.push_back("· 页边距：已提取");
        }
    }

    // Body text.
    if (const Json* body = first_nonempty({&member(levels, "body"), &member(spec, "body"), &member(profile, "body")}))
        lines.push_back("· 正文：" + join(format_items(*body)));

    // Headings.
    const Json& headings = member(profile, "headings");
    static const std::array<std::array<const char*, 3>, 3> LEVELS = {{
        {"1", "h1", "一级标题"}, {"2", "h2", "二级标题"}, {"3", "h3", "三级标题"}}};
    for (const auto& [lv, sk, label] : LEVELS) {
        const Json* h = first_nonempty({&member(levels, lv), &member(spec, sk), &member(headings, lv)});
        if (!h) continue;
        lines.push_back(std::string("· ") + label + "：" + join(format_items(*h)));
    }
    // The titles that the correction sets by requirements of their own, whatever a level-1
    // heading is asked for: a change to 一级标题 does not reach them.
    {
        static const std::array<std::tuple<const char*, const char*, const char*>, 5> TITLES = {{
            {"abstract_title", "abstract", "摘要"},
            {"en_abstract_title", "en_abstract", "Abstract"},
            {"reference_heading", nullptr, "参考文献"},
            {"ack_title", "ack", "致谢"},
            {"appendix_title", "appendix", "附录"},
        }};
        std::vector<std::string> own, editable;
        for (const auto& [title_key, page_key, name] : TITLES) {
            // A page's title is set only together with the page under it.
            if (!docxutils::req::states_format(member(levels, title_key)) ||
                (page_key && !docxutils::req::states_format(member(levels, page_key))))
                continue;
            own.push_back(name);
            if (std::string(title_key) != "reference_heading" && std::string(title_key) != "en_abstract_title")
                editable.push_back(name);
        }
        if (!own.empty())
            lines.push_back("· " + text::join(own, "、") + "的标题按各自的标题要求排版，修改一级标题不会改变它们" +
                            (editable.empty() ? std::string() : "（" + text::join(editable, "、") + "标题可在下方单独修改）") +
                            "。");
    }

    // Further parts of a thesis.
    static const std::array<std::pair<const char*, const char*>, 8> CATS = {{
        {"abstract", "摘要"}, {"keywords", "关键词"}, {"toc", "目录"}, {"reference", "参考文献"},
        {"title", "论文题目"}, {"table", "表格"}, {"figure", "插图"}, {"footnote", "脚注"}}};
    for (const auto& [key, label] : CATS) {
        const Json* v = first_nonempty({&member(levels, key), &member(spec, key)});
        if (!v) continue;
        if (v->is_object()) {
            std::vector<std::string> items;
            font_items(*v, "中文字体 ", items);
            lines.push_back(std::string("· ") + label + "：" + join(items));
        } else if (v->is_string()) {
            std::string t;
            try {
                t = text::strip(v->get_ref<const std::string&>());
                if (!t.empty()) lines.push_back(std::string("· ") + label + "：" + text::slice(t, 0, 40));
            } catch (...) {
                // A text that is not UTF-8 shows nothing.
            }
        }
    }

    if (lines.empty()) lines.push_back("（未从模板提取到明确的格式要求，将按通用规范处理。）");
    return lines;
}

// ---- confirm edits ------------------------------------------------------------------------

namespace {

// What one row of a confirmed dialog yields: its edits, or why it cannot be used.
struct RowOutcome {
    std::vector<ProfileEdit> edits;
    std::optional<std::string> refusal;
};

// The row's label without the unit in parentheses, for a message.
std::string bare_label(const std::string& label) {
    const auto k = label.find('(');
    return k == std::string::npos ? label : label.substr(0, k);
}

KeyPath beside(const KeyPath& p, const char* key) {
    KeyPath out(p.begin(), p.end() - 1);
    out.push_back(key);
    return out;
}

// A number as an edit stores it: whole numbers without a fraction.
std::string number_text(double v) {
    if (auto w = whole_part(v); w && static_cast<double>(*w) == v) return num::to_text(*w);
    return num::repr(v);
}

RowOutcome line_row(const RowState& r, const KeyPath& p, const std::string& t, const std::string& label);

// A range typed as two spacings joined by «~» («18~22», «1.25~1.5倍»): each read as one, the
// lower one the value, the upper one its bound; both in one unit.
std::optional<RowOutcome> line_range_row(const RowState& r, const KeyPath& p, const std::string& t, const std::string& label) {
    std::size_t at = t.find("~");
    std::size_t width = 1;
    if (at == std::string::npos) at = t.find("～"), width = std::string("～").size();
    if (at == std::string::npos) return std::nullopt;
    std::string lo = text::strip(t.substr(0, at)), hi = text::strip(t.substr(at + width));
    // A unit written once, after the upper bound, holds for both.
    if (num::parse_float(lo) && !num::parse_float(hi)) {
        std::size_t k = 0;
        while (k < hi.size() && (std::isdigit(static_cast<unsigned char>(hi[k])) || hi[k] == '.')) ++k;
        lo += hi.substr(k);
    }
    RowOutcome a = line_row(r, p, lo, label), b = line_row(r, p, hi, label);
    if (a.refusal) return a;
    if (b.refusal) return b;
    RowOutcome out;
    const bool same_rule = a.edits.size() == 2 && b.edits.size() == 2 && a.edits[1].value == b.edits[1].value;
    const auto low = read_number(Json(a.edits[0].value)), high = read_number(Json(b.edits[0].value));
    if (!same_rule || !low || !high || *high < *low) {
        out.refusal = "「" + label + "」的范围须由小到大、单位一致（如 18~22 或 1.25~1.5倍），现为「" + t + "」。";
        return out;
    }
    out.edits = {a.edits[0], a.edits[1], {beside(p, "line_val_max"), b.edits[0].value}};
    return out;
}

RowOutcome line_row(const RowState& r, const KeyPath& p, const std::string& t, const std::string& label) {
    if (std::optional<RowOutcome> range = line_range_row(r, p, t, label)) return *range;
    RowOutcome out;
    const LineTyped::Rule bare = r.line_unit == LineUnit::multiple   ? LineTyped::multiple
                                 : r.line_unit == LineUnit::at_least ? LineTyped::at_least
                                                                     : LineTyped::exact;
    const auto v = read_line_spacing(t, bare);
    if (!v) {
        out.refusal = unreadable_text("「" + label + "」", t, TAKES_LINE);
        return out;
    }
    if (v->rule == LineTyped::multiple) {
        const double lines240 = std::nearbyint(v->value * 240.0);
        if (!std::isfinite(lines240) || lines240 < 1 || v->value > MAX_LINES || !whole_part(lines240)) {
            out.refusal = "「" + label + "」填写的是行距倍数（如 1.5 表示 1.5 倍行距），须为大于 0、不大于 " +
                          num::fmt_g(MAX_LINES) + " 的数，现为「" + t + "」。";
            return out;
        }
        out.edits = {{p, num::to_text(*whole_part(lines240))}, {beside(p, "line_rule"), "auto"}};
        return out;
    }
    if (v->value < MIN_LINE_PT) {
        out.refusal = "「" + label + "」按磅计的行距不能小于 " + num::fmt_g(MIN_LINE_PT) + " 磅，现为「" + t +
                      "」：行与行会挤在一起。\n如要按倍数设置，请填写如「1.5倍」。";
        return out;
    }
    if (v->value > MAX_POINTS) {
        out.refusal = "「" + label + "」按磅计的行距不能大于 " + num::fmt_g(MAX_POINTS) + " 磅，现为「" + t + "」。";
        return out;
    }
    out.edits = {{p, number_text(v->value)}, {beside(p, "line_rule"), v->rule == LineTyped::at_least ? "atLeast" : "exact"}};
    return out;
}

RowOutcome size_row_outcome(const KeyPath& p, const std::string& t, const std::string& label) {
    RowOutcome out;
    const auto pt = read_size(t);
    if (!pt) {
        out.refusal = unreadable_text("「" + label + "」", t, TAKES_SIZE);
        return out;
    }
    // Half-points: the nearest whole number, a half going to the even one.
    const double hp = std::nearbyint(2 * *pt);
    if (*pt <= 0 || hp < 1 || *pt > MAX_SIZE_PT) {
        out.refusal = "「" + label + "」的字号须大于 0、不大于 " + num::fmt_g(MAX_SIZE_PT) + " 磅，现为「" + t + "」。";
        return out;
    }
    out.edits.push_back({p, num::to_text(*whole_part(hp))});
    return out;
}

// A number in the row's unit: characters for an indent, centimetres for a margin, points for
// the rest; never below 0.
RowOutcome amount_row(const KeyPath& p, const std::string& t, const std::string& label) {
    RowOutcome out;
    const std::string& k = p.back();
    Unit unit = Unit::points;
    const char* takes = "数字（如 6）";
    double max = MAX_POINTS;
    if (k == "indent_chars") {
        unit = Unit::chars, takes = TAKES_CHARS, max = MAX_CHARS;
    } else if (k == "hanging_cm" || margin_twips_key(p) || text::ends_with(k, "_cm")) {
        unit = Unit::cm, takes = TAKES_CM, max = MAX_CM;
    }
    const auto v = read_typed(t, unit, {unit});
    if (!v) {
        out.refusal = unreadable_text("「" + label + "」", t, takes);
        return out;
    }
    if (v->value < 0 || v->value > max) {
        out.refusal = "「" + label + "」须在 0 到 " + num::fmt_g(max) + " 之间，现为「" + t + "」。";
        return out;
    }
    // A plain number stays as typed (2.50 stays 2.50); one with its unit is stored as the number.
    const bool plain = num::parse_float(t).has_value();
    out.edits.push_back({p, plain ? t : number_text(v->value)});
    if (k == "indent_chars") out.edits.push_back({beside(p, "indent_type"), "first"});
    return out;
}

RowOutcome row_outcome(const RowState& r) {
    RowOutcome out;
    if (r.kind == "ref" || r.candidates.empty()) return out;
    std::string t;
    try {
        t = text::strip(r.text);
    } catch (...) {
        out.refusal = "「" + bare_label(r.label) + "」填写的文字无法读取，请重新输入。";
        return out;
    }
    if (t.empty() || t == r.init_text) return out;
    const KeyPath& p = r.candidates.front();
    if (r.kind == "align") {
        out.edits.push_back({p, align_code(t).value_or(t)});
        return out;
    }
    const std::string label = bare_label(r.label.empty() ? std::string("此项") : r.label);
    const std::string& k = p.back();
    if (k == "sz") return size_row_outcome(p, t, label);
    if (k == "line_val") return line_row(r, p, t, label.empty() ? "行距" : label);
    if (is_num_field(k)) return amount_row(p, t, label);
    out.edits.push_back({p, t});
    return out;
}

}  // namespace

std::vector<ProfileEdit> confirm_edits(const std::vector<RowState>& rows) {
    std::vector<ProfileEdit> edits;
    for (const auto& r : rows) {
        auto o = row_outcome(r);
        if (!o.refusal) edits.insert(edits.end(), o.edits.begin(), o.edits.end());
    }
    return edits;
}

std::optional<std::string> confirm_refusal(const std::vector<RowState>& rows) {
    for (const auto& r : rows)
        if (auto o = row_outcome(r); o.refusal) return o.refusal;
    return std::nullopt;
}

}  // namespace detail

}  // namespace qorv::gui
