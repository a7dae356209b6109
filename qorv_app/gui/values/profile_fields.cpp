#include "qorv_app/gui/values/profile_fields.hpp"

#include <cmath>
#include <initializer_list>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"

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
    static const std::vector<std::pair<std::string, std::string>> t = {
        {"center", "居中"}, {"left", "左对齐"}, {"right", "右对齐"}, {"both", "两端对齐"}};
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
    static const std::vector<std::pair<std::string, double>> t = {
        {"初号", 42}, {"小初", 36}, {"一号", 26}, {"小一", 24}, {"二号", 22},  {"小二", 18},
        {"三号", 16}, {"小三", 15}, {"四号", 14}, {"小四", 12}, {"五号", 10.5}, {"小五", 9},
        {"六号", 7.5}, {"小六", 6.5}, {"七号", 5.5}, {"八号", 5},
    };
    return t;
}

std::optional<std::string> margin_twips_key(const KeyPath& path) {
    if (path.size() != 3 || path[0] != "spec" || path[1] != "page") return std::nullopt;
    for (const char* edge : {"top", "bottom", "left", "right"})
        if (path[2] == std::string(edge) + "_cm") return std::string(edge);
    return std::nullopt;
}

bool is_num_field(std::string_view k) {
    for (const char* n : {"indent_chars", "line_val", "top_cm", "bottom_cm", "left_cm", "right_cm", "before_pt",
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

// "1.5 倍", "20 磅", "最小值 20 磅".
std::string line_words(const std::string& number, LineUnit unit) {
    switch (unit) {
        case LineUnit::multiple: return number + " 倍";
        case LineUnit::at_least: return "最小值 " + number + " 磅";
        case LineUnit::points: break;
    }
    return number + " 磅";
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
            return w ? half_points_text(*w) : s;
        }
        if (is_line_path(path)) return line_number_text(*v, unit_beside(profile, path), path.back() == "line");
        if (path.size() == 2 && path[0] == "page" &&
            (path[1] == "top" || path[1] == "bottom" || path[1] == "left" || path[1] == "right")) {
            if (!n || !std::isfinite(*n / TWIPS_PER_CM)) return s;
            return num::fmt_fixed(*n / TWIPS_PER_CM, 2);
        }
        return s;
    }
}

std::optional<double> cn_size_to_pt(const std::optional<std::string>& text) {
    std::string s;
    try {
        s = text::strip(text.value_or(""));
    } catch (...) {
        return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    if (auto n = num::parse_float(s)) return *n;
    for (const auto& [name, pt] : CN_SIZE_PT())
        if (s == name) return pt;
    for (const char* small : {"小初", "小一", "小二", "小三", "小四", "小五", "小六", "小七"}) {
        if (s.find(small) == std::string::npos) continue;
        for (const auto& [name, pt] : CN_SIZE_PT())
            if (name == small) return pt;
        return std::nullopt;
    }
    for (const auto& [name, pt] : CN_SIZE_PT())
        if (s.find(name) != std::string::npos) return pt;
    return std::nullopt;
}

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

// Spacing in lines, where the requirement gives it: «段前 0.8 行», «段后 0.5 行».
void lines_items(const Json& rec, std::vector<std::string>& items) {
    for (const auto& [key, label] : {std::pair{"before_lines", "段前 "}, std::pair{"after_lines", "段后 "}}) {
        if (!nonempty(rec, key)) continue;
        const Json& v = member(rec, key);
        const auto n = read_number(v);
        items.push_back(label + (n && std::isfinite(*n) ? num::fmt_g(*n) : js::plain(v)) + " 行");
    }
}

void size_item(const Json& rec, std::vector<std::string>& items) {
    if (nonempty(rec, "size")) {
        items.push_back("字号 " + js::plain(member(rec, "size")));
    } else if (nonempty(rec, "sz")) {
        auto n = read_number(member(rec, "sz"));
        auto w = n ? whole_part(*n) : std::nullopt;
        if (w) items.push_back("字号 " + half_points_text(*w));
    }
}

}  // namespace

std::vector<std::string> profile_summary(const Json& profile) {
    std::vector<std::string> lines;
    const Json& spec = nonempty_or_empty(profile, "spec");
    const Json& levels = nonempty_or_empty(profile, "levels");

    // Margins: the comments' margins only when they give a top margin, else the section's.
    const Json* rec = &nonempty_or_empty(spec, "page");
    if (!nonempty(*rec, "top_cm") && !nonempty(*rec, "top")) rec = &nonempty_or_empty(profile, "page");
    if (present(*rec, "top_cm")) {
        auto edge = [&](const char* k) { return present(*rec, k) ? js::plain(member(*rec, k)) : std::string("未注明"); };
        lines.push_back("· 页边距：上 " + edge("top_cm") + " 下 " + edge("bottom_cm") + " 左 " + edge("left_cm") +
                        " 右 " + edge("right_cm") + "（厘米）");
    } else if (present(*rec, "top")) {
        std::vector<std::string> cm;
        for (const char* k : {"top", "bottom", "left", "right"}) {
            auto n = present(*rec, k) ? read_number(member(*rec, k)) : std::nullopt;
            const Json& v = member(*rec, k);
            if (!n || v.is_boolean()) break;
            cm.push_back(num::fmt_fixed(*n / TWIPS_PER_CM, 2));
        }
        if (cm.size() == 4)
            lines.push_back("· 页边距：上 " + cm[0] + " 下 " + cm[1] + " 左 " + cm[2] + " 右 " + cm[3] + "（厘米）");
        else
            lines.push_back("· 页边距：已提取");
    }

    // Body text.
    if (const Json* body = first_nonempty({&member(levels, "body"), &member(spec, "body"), &member(profile, "body")})) {
        std::vector<std::string> items;
        font_items(*body, "字体 ", items);
        size_item(*body, items);
        if (const Json* ind = first_nonempty_key(*body, {"indent_chars", "firstLineChars"}))
            items.push_back("首行缩进 " + js::plain(*ind) + " 字符");
        // In the unit of its rule: an automatic spacing as a multiple, the others in points.
        const LineUnit unit = unit_of_rule(body->is_object() ? js::get(*body, "line_rule") : nullptr);
        if (present(*body, "line_val")) {
            const Json& v = member(*body, "line_val");
            if (js::truthy(v)) items.push_back("行距 " + line_words(line_number_text(v, unit, false), unit));
        } else if (nonempty(*body, "line")) {
            auto n = read_number(member(*body, "line"));
            auto w = n ? whole_part(*n / 20.0) : std::nullopt;
            if (unit == LineUnit::multiple) {
                if (auto m = multiple_text(n); m && n && *n != 0) items.push_back("行距 " + line_words(*m, unit));
            } else if (w && *w != 0) {
                items.push_back("行距 " + line_words(num::to_text(*w), unit));
            }
        }
        lines_items(*body, items);
        lines.push_back("· 正文：" + join(items));
    }

    // Headings.
    const Json& headings = member(profile, "headings");
    static const std::array<std::array<const char*, 3>, 3> LEVELS = {{
        {"1", "h1", "一级标题"}, {"2", "h2", "二级标题"}, {"3", "h3", "三级标题"}}};
    for (const auto& [lv, sk, label] : LEVELS) {
        const Json* h = first_nonempty({&member(levels, lv), &member(spec, sk), &member(headings, lv)});
        if (!h) continue;
        std::vector<std::string> items;
        font_items(*h, "字体 ", items);
        size_item(*h, items);
        if (nonempty(*h, "align")) {
            const Json& a = member(*h, "align");
            auto name = a.is_string() ? align_display(a.get_ref<const std::string&>()) : std::nullopt;
            items.push_back("对齐 " + (name ? *name : js::plain(a)));
        }
        if (nonempty(*h, "bold")) items.push_back("加粗");
        lines_items(*h, items);
        lines.push_back(std::string("· ") + label + "：" + join(items));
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

// A typed line spacing: its number text and the unit it names itself, if any.
std::pair<std::string, std::optional<LineUnit>> split_line_unit(const std::string& t) {
    for (const char* suffix : {"倍行距", "倍"})
        if (text::ends_with(t, suffix)) return {text::strip(t.substr(0, t.size() - std::string(suffix).size())), LineUnit::multiple};
    const std::string low = text::lower(t);
    for (const char* suffix : {"磅", "pt"})
        if (text::ends_with(low, suffix)) return {text::strip(t.substr(0, t.size() - std::string(suffix).size())), LineUnit::points};
    return {t, std::nullopt};
}

RowOutcome line_row(const RowState& r, const KeyPath& p, const std::string& t) {
    RowOutcome out;
    auto [number, named] = split_line_unit(t);
    LineUnit unit = r.line_unit;
    if (named == LineUnit::multiple) unit = LineUnit::multiple;
    if (named == LineUnit::points && unit == LineUnit::multiple) unit = LineUnit::points;
    const auto n = num::parse_float(number);
    if (!n) return out;  // no number: the row keeps its extracted value
    KeyPath rule(p.begin(), p.end() - 1);
    rule.push_back("line_rule");
    const std::string label = bare_label(r.label.empty() ? std::string("行距") : r.label);
    if (unit == LineUnit::multiple) {
        const double lines240 = std::nearbyint(*n * 240.0);
        if (!std::isfinite(lines240) || lines240 < 1 || !whole_part(lines240)) {
            out.refusal = "「" + label + "」填写的是行距倍数（如 1.5 表示 1.5 倍行距），须为大于 0 的数，现为「" + t + "」。";
            return out;
        }
        out.edits = {{p, num::to_text(*whole_part(lines240))}, {rule, "auto"}};
        return out;
    }
    if (!std::isfinite(*n) || *n < 6) {
        out.refusal = "「" + label + "」按磅计的行距不能小于 6 磅，现为「" + t +
                      "」：行与行会挤在一起。\n如要按倍数设置，请填写如「1.5倍」。";
        return out;
    }
    out.edits = {{p, number}, {rule, unit == LineUnit::at_least ? "atLeast" : "exact"}};
    return out;
}

RowOutcome row_outcome(const RowState& r) {
    RowOutcome out;
    if (r.kind == "ref" || r.candidates.empty()) return out;
    std::string t;
    try {
        t = text::strip(r.text);
    } catch (...) {
        return out;
    }
    if (t.empty() || t == r.init_text) return out;
    const KeyPath& p = r.candidates.front();
    if (r.kind == "align") {
        out.edits.push_back({p, align_code(t).value_or(t)});
        return out;
    }
    const std::string& k = p.back();
    if (k == "sz") {
        auto pt = cn_size_to_pt(t);
        if (!pt || !std::isfinite(2 * *pt)) return out;
        const double hp = std::nearbyint(2 * *pt);  // half to even (default rounding mode)
        auto w = whole_part(hp);
        if (!w) return out;  // too large for a whole number of half-points
        out.edits.push_back({p, num::to_text(*w)});
    } else if (k == "line_val") {
        return line_row(r, p, t);
    } else if (is_num_field(k)) {
        if (!num::parse_float(t)) return out;
        out.edits.push_back({p, t});
        if (k == "indent_chars") {
            KeyPath base(p.begin(), p.end() - 1);
            base.push_back("indent_type");
            out.edits.push_back({base, "first"});
        }
    } else {
        out.edits.push_back({p, t});
    }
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
