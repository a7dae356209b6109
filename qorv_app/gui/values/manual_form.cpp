/*
 * Turns a hand-filled format form into a profile. One flat JSON object ties the steps together:
 * its keys, a section prefix plus a field name such as "body_size", are laid down in
 * build_manual_form, filled by collect_manual_values, checked by manual_form_refusal and read by
 * build_manual_profile. A missing key is read as a blank field or an unticked box. The profile
 * builder silently leaves out a value it cannot read, so the refusal check has to come first if
 * the user is to hear of it. The last functions keep the same flat values in a settings file.
 */
#include "qorv_app/gui/values/manual_form.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/gui/values/profile_fields.hpp"
#include "qorv_app/gui/values/typed.hpp"

namespace qorv::gui::detail {

namespace fs = std::filesystem;

const std::vector<std::string>& MANUAL_ZH_FONTS() {
    static const std::vector<std::string> v = {"宋体", "黑体", "仿宋", "楷体", "微软雅黑"};
    return v;
}
const std::vector<std::string>& MANUAL_EN_FONTS() {
    static const std::vector<std::string> v = {"Times New Roman", "Arial", "Calibri"};
    return v;
}
const std::vector<std::string>& MANUAL_SIZES() {
    // Built on the first call and then kept, in the order CN_SIZE_PT iterates. Only names are
    // offered; m_sz later turns the chosen name back into points.
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        for (const auto& [name, pt] : CN_SIZE_PT()) out.push_back(name);
        return out;
    }();
    return v;
}
const std::vector<std::string>& MANUAL_ALIGNS() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> out;
        for (const auto& [code, name] : ALIGN_DISPLAY()) out.push_back(name);
        return out;
    }();
    return v;
}
const std::vector<std::string>& MANUAL_LINE_TYPES() {
    // m_line and takes_points recognise these by their opening characters («单倍», «1.5», «2倍»,
    // «固定», «最小»), so a changed wording must keep them or be changed there too.
    static const std::vector<std::string> v = {"单倍行距", "1.5倍行距", "2倍行距", "固定值(磅)", "最小值(磅)"};
    return v;
}

// Rows come out in display order. A section row has only a label, and manual_form_refusal relies
// on it standing before its fields to name the section in a message.
std::vector<FormRow> build_manual_form() {
    std::vector<FormRow> rows;
    auto sec = [&](const char* n) { rows.push_back({n, std::nullopt, std::nullopt, std::nullopt}); };
    auto field = [&](const std::string& label, const std::string& key, const std::string& kind,
                     const std::string& hint) { rows.push_back({label, key, kind, hint}); };
    // These two choose only the example shown in a hint; they set no default value.
    enum class Zh { hei, song };
    enum class Sz { xiaoer, xiaosi };
    auto item = [&](const std::string& prefix, const std::string& k, Zh zh, Sz sz) {
        static const std::vector<std::pair<std::string, std::string>> LABELS = {
            {"zh_font", "中文字体"}, {"en_font", "英文字体"}, {"size", "字号"}, {"align", "对齐方式"},
            {"bold", "加粗"}, {"before", "段前间距"}, {"after", "段后间距"}, {"line_type", "行距类型"},
            {"line_val", "行距值"}, {"indent", "首行缩进"}};
        std::string label, hint;
        for (const auto& [kk, l] : LABELS)
            if (kk == k) label = l;
        if (k == "zh_font") hint = zh == Zh::hei ? "中文如 黑体" : "中文如 宋体";
        else if (k == "en_font") hint = "英文如 Times New Roman";
        else if (k == "size") hint = sz == Sz::xiaoer ? "如 小二" : "如 小四";
        else if (k == "bold") hint = "是否加粗";
        else if (k == "before" || k == "after") hint = "单位：磅；按行填如 0.5行";
        else if (k == "line_val") hint = "固定/最小值时填磅";
        else if (k == "indent") hint = "单位：字符";
        // The key is the prefix plus the field name, and the kind is the field name alone: "1_"
        // and "zh_font" give key "1_zh_font" of kind "zh_font".
        field(label, prefix + k, k, hint);
    };
    // Each list must match what build_manual_profile reads for that section. A field added only
    // here would be shown and collected but never reach the profile.
    const std::vector<std::string> heading_items = {"zh_font", "en_font", "size",      "align",   "bold",
                                                    "before",  "after",   "line_type", "line_val"};
    const std::vector<std::string> body_items = {"zh_font", "en_font", "size", "align", "line_type", "line_val", "indent"};
    const std::vector<std::string> title_items = {"zh_font", "en_font", "size"};
    const std::vector<std::string> text_items = {"zh_font", "en_font", "size", "line_type", "line_val"};

    sec("全局默认（留空=通用规范）");
    field("英文字体（默认 Times New Roman）", "global_en_font", "en_font",
          "所有类目的英文/拉丁字体默认取值；某类目单独填了则覆盖此项");
    const std::pair<const char*, const char*> levels[] = {{"1", "① 一级标题"}, {"2", "② 二级标题"}, {"3", "③ 三级标题"}};
    for (const auto& [lv, title] : levels) {
        sec(title);
        for (const auto& k : heading_items) item(std::string(lv) + "_", k, Zh::hei, Sz::xiaoer);
    }
    sec("正文");
    for (const auto& k : body_items) item("body_", k, Zh::song, Sz::xiaosi);
    sec("摘要·标题");
    for (const auto& k : title_items) item("abs_t_", k, Zh::hei, Sz::xiaoer);
    sec("摘要·正文");
    for (const auto& k : text_items) item("abs_", k, Zh::song, Sz::xiaosi);
    sec("参考文献（引用格式默认 GB/T 7714 顺序编码制）");
    field("引用默认格式（GB/T 7714）", "ref_use_default", "ref_default", "勾选则下方参考文献项无需填写");
    sec("参考文献·标题");
    for (const auto& k : title_items) item("ref_t_", k, Zh::hei, Sz::xiaosi);
    sec("参考文献·条目");
    for (const auto& k : text_items) item("ref_i_", k, Zh::song, Sz::xiaosi);
    const char* tiers[] = {"1-9 条·悬挂缩进", "10-99 条·悬挂缩进", "100-999 条·悬挂缩进"};
    // The number in the key is the count of digits in the entry's number: 2 covers entries 10 to
    // 99. build_manual_profile stores it as "digits".
    for (int d = 1; d <= 3; ++d) field(tiers[d - 1], "ref_i_hanging_" + std::to_string(d), "num", "单位：字符");
    sec("页面边距（留空用通用规范 2.5 厘米）");
    const std::pair<const char*, const char*> edges[] = {{"top", "上"}, {"bottom", "下"}, {"left", "左"}, {"right", "右"}};
    // These share the kind "num" with the hanging indents; in manual_form_refusal only the "page_"
    // prefix tells centimetres from characters.
    for (const auto& [e, l] : edges) field(l, std::string("page_") + e, "num", "厘米");
    return rows;
}

const std::vector<FormRow>& MANUAL_FORM() {
    static const std::vector<FormRow> rows = build_manual_form();
    return rows;
}

// Kinds not named here, such as spacing, indents and margins, are plain text.
// collect_manual_values depends on the "bool" tag to read a tick instead of text.
std::string control_tag(const std::string& kind) {
    if (kind == "zh_font" || kind == "en_font") return "combo_edit";
    if (kind == "size" || kind == "align" || kind == "line_type") return "combo";
    if (kind == "bold" || kind == "ref_default") return "bool";
    return "text";
}

namespace {

bool is_ref_detail_key(const std::string& k) {
    return text::starts_with(k, "ref_t_") || text::starts_with(k, "ref_i_");
}

std::string strip_or_empty(const std::string& s) {
    try {
        return text::strip(s);
    } catch (...) {
        return {};
    }
}

}  // namespace

Json collect_manual_values(const std::vector<ControlState>& controls) {
    // A first pass finds the tick, because reference controls may stand before it in the list.
    bool use_def = false;
    for (const auto& c : controls)
        if (c.key == "ref_use_default") use_def = c.ticked;
    Json vals = Json::object();
    for (const auto& c : controls) {
        if (use_def && is_ref_detail_key(c.key)) continue;
        if (c.tag == "bool") {
            // An unticked box is left out rather than stored as false; `ticked` reads the missing
            // key as no.
            if (c.ticked) js::set(vals, c.key, true);
            continue;
        }
        std::string t = strip_or_empty(c.text);
        if (!t.empty()) js::set(vals, c.key, t);
    }
    return vals;
}

// ---- profile builder ----------------------------------------------------------------------

namespace {

// A field's text when filled: a non-empty text, or a number (as a damaged settings file may
// hold one) in its plain form.
std::optional<std::string> filled_text(const Json& v, const std::string& key) {
    const Json* x = v.is_object() ? js::get(v, key) : nullptr;
    if (!x) return std::nullopt;
    if (x->is_string() && !x->get_ref<const std::string&>().empty()) return x->get<std::string>();
    if (x->is_number()) return js::plain(*x);
    return std::nullopt;
}

bool ticked(const Json& v, const std::string& key) {
    const Json* x = v.is_object() ? js::get(v, key) : nullptr;
    // Only a real JSON true counts; the text "true" or the number 1 does not.
    return x && x->is_boolean() && x->get<bool>();
}

// A number field's value in its unit (see typed.hpp), or nullopt.
std::optional<Typed> m_typed(const std::optional<std::string>& x, Unit unit, const std::vector<Unit>& units) {
    if (!x) return std::nullopt;
    return read_typed(*x, unit, units);
}
std::optional<double> m_in(const std::optional<std::string>& x, Unit unit) {
    auto t = m_typed(x, unit, {unit});
    return t ? std::optional<double>(t->value) : std::nullopt;
}

struct SizePair {
    std::optional<std::int64_t> half_points;
    std::string text;
};
SizePair m_sz(const std::optional<std::string>& name) {
    if (!name) return {};
    const std::optional<double> p = read_size(*name);
    if (!p) return {};
    // Word measures font size in half-points: 10.5 points become 21, and 12 become 24. The typed
    // name is kept beside the number.
    auto w = whole_part(*p * 2);
    if (!w) return {};
    return {w, *name};
}

struct LinePair {
    std::optional<std::string> rule;
    Json val;
};
// What `val` measures depends on the rule. For "single" and "auto" it counts 240ths of a line, so
// 1.5 lines are 360 and 2 lines are 480; for "exact" and "atLeast" it is points as typed.
LinePair m_line(const std::optional<std::string>& rule, const std::optional<std::string>& val) {
    if (!rule) return {};
    const std::string& r = *rule;
    if (text::starts_with(r, "单倍")) return {"single", 240};
    if (text::starts_with(r, "1.5")) return {"auto", 360};
    if (text::starts_with(r, "2倍")) return {"auto", 480};
    if (text::starts_with(r, "固定") || text::starts_with(r, "最小")) {
        auto p = m_in(val, Unit::points);
        // A fixed or minimum type without a readable value gives no rule at all, so neither half
        // reaches the profile.
        if (!p) return {};
        return {text::starts_with(r, "固定") ? "exact" : "atLeast", *p};
    }
    return {};
}

// Each method carries one field, or one linked pair, from the flat values into a section's object.
// A blank or unreadable field writes nothing, apart from the font fallback in `en`. `v` is held by
// reference and must outlive the Builder; `g` is the form-wide Latin font.
struct Builder {
    const Json& v;
    std::optional<std::string> g;

    void zh(Json& spec, const std::string& p) const {
        if (auto t = filled_text(v, p + "zh_font")) js::set(spec, "zh_font", *t);
    }
    void en(Json& spec, const std::string& p) const {
        auto e = filled_text(v, p + "en_font");
        // The section's own font wins over the form-wide one. Once that one is set, each section
        // passed through here gets a font and is no longer empty, so it appears in the profile
        // even with all its own fields blank.
        if (!e) e = g;
        if (e) js::set(spec, "en_font", *e);
    }
    void size(Json& spec, const std::string& p) const {
        auto s = m_sz(filled_text(v, p + "size"));
        // Zero is treated as no size. "sz" and "size" are written together, so neither is set here
        // without the other.
        if (s.half_points && *s.half_points != 0) {
            js::set(spec, "sz", *s.half_points);
            js::set(spec, "size", s.text);
        }
    }
    void align(Json& spec, const std::string& p) const {
        if (auto t = filled_text(v, p + "align"))
            if (auto a = align_code(*t)) js::set(spec, "align", *a);
    }
    void line(Json& spec, const std::string& p) const {
        auto l = m_line(filled_text(v, p + "line_type"), filled_text(v, p + "line_val"));
        if (l.rule) {
            js::set(spec, "line_rule", *l.rule);
            js::set(spec, "line_val", l.val);
        }
    }
    void number(Json& spec, const std::string& field, const char* key, Unit unit) const {
        if (auto n = m_in(filled_text(v, field), unit)) js::set(spec, key, *n);
    }
    // Space before or after: points, or lines where the text says «行» (no lines at all is
    // no space, as 0 points say).
    void spacing(Json& spec, const std::string& field, const char* pt_key, const char* lines_key) const {
        const auto t = m_typed(filled_text(v, field), Unit::points, {Unit::points, Unit::lines});
        if (!t) return;
        // For a "before" field, 0.5 lines sets before_lines to 0.5 and 6 points sets before_pt to
        // 6; one field never sets both keys.
        if (t->unit == Unit::lines && t->value != 0)
            js::set(spec, lines_key, t->value);
        else
            js::set(spec, pt_key, t->value);
    }
};

Json gb7714() {
    Json r = Json::object();
    js::set(r, "style", "gb7714");
    js::set(r, "format", "sequential");
    return r;
}

}  // namespace

// Fills `levels` section by section, then adds the heading styles, the margins and the marks of
// origin. A section in which nothing usable was filled is left out of `levels`, except
// "reference", which is present in every case.
Json build_manual_profile(const Json& v) {
    Builder b{v, filled_text(v, "global_en_font")};
    Json levels = Json::object();
    for (const char* lv : {"1", "2", "3"}) {
        const std::string p = std::string(lv) + "_";
        Json s = Json::object();
        b.zh(s, p);
        b.en(s, p);
        b.size(s, p);
        b.align(s, p);
        // An unticked box leaves the key out; it does not say that bold is off.
        if (ticked(v, p + "bold")) js::set(s, "bold", true);
        b.spacing(s, p + "before", "before_pt", "before_lines");
        b.spacing(s, p + "after", "after_pt", "after_lines");
        b.line(s, p);
        if (!s.empty()) js::set(levels, lv, s);
    }
    {
        Json s = Json::object();
        b.zh(s, "body_");
        b.en(s, "body_");
        b.size(s, "body_");
        b.align(s, "body_");
        b.line(s, "body_");
        if (auto n = m_in(filled_text(v, "body_indent"), Unit::chars)) {
            js::set(s, "indent_chars", *n);
            js::set(s, "indent_type", "first");
        }
        if (!s.empty()) js::set(levels, "body", s);
    }
    {
        Json s = Json::object();
        b.zh(s, "abs_t_");
        b.en(s, "abs_t_");
        b.size(s, "abs_t_");
        if (!s.empty()) js::set(levels, "abstract_title", s);
    }
    {
        Json s = Json::object();
        b.zh(s, "abs_");
        b.en(s, "abs_");
        b.size(s, "abs_");
        b.line(s, "abs_");
        if (!s.empty()) js::set(levels, "abstract", s);
    }
    if (ticked(v, "ref_use_default")) {
        js::set(levels, "reference", gb7714());
    } else {
        Json h = Json::object();
        b.zh(h, "ref_t_");
        b.en(h, "ref_t_");
        b.size(h, "ref_t_");
        if (!h.empty()) js::set(levels, "reference_heading", h);
        Json r = Json::object();
        b.zh(r, "ref_i_");
        b.en(r, "ref_i_");
        b.size(r, "ref_i_");
        b.line(r, "ref_i_");
        Json tiers = Json::array();
        for (int d = 1; d <= 3; ++d) {
            // Only filled tiers are listed. Filling just the second one with 3 gives a single
            // entry with digits 2 and chars 3.
            if (auto n = m_in(filled_text(v, "ref_i_hanging_" + std::to_string(d)), Unit::chars)) {
                Json t = Json::object();
                js::set(t, "digits", d);
                js::set(t, "chars", *n);
                tiers.push_back(t);
            }
        }
        if (!tiers.empty()) {
            js::set(r, "hanging_tiers", tiers);
            js::set(r, "indent_type", "hanging");
        }
        // Whether or not entry details were filled, the citation style and order are written; the
        // details only add to them.
        if (r.empty()) {
            r = gb7714();
        } else {
            js::set(r, "style", "gb7714");
            js::set(r, "format", "sequential");
        }
        js::set(levels, "reference", r);
    }
    Json hs = Json::object();
    for (int n = 1; n <= 3; ++n) {
        Json e = Json::object();
        js::set(e, "styleId", "Heading" + std::to_string(n));
        js::set(e, "name", "标题 " + std::to_string(n));
        js::set(hs, std::to_string(n), e);
    }
    // Every edge: the form says that an edge left blank is the general rules' 2.5 cm.
    Json page = Json::object();
    for (const auto& [field, key] : {std::pair{"page_top", "top_cm"}, std::pair{"page_bottom", "bottom_cm"},
                                     std::pair{"page_left", "left_cm"}, std::pair{"page_right", "right_cm"}}) {
        b.number(page, field, key, Unit::cm);
        // A blank or unreadable edge leaves the key absent and gets the default; a typed 0 is
        // present and so stays 0.
        if (!js::get(page, key)) js::set(page, key, BLANK_MARGIN_CM);
    }

    // Every requirement here is the student's: the findings say so, not «模板».
    for (auto& [key, record] : levels.items())
        if (record.is_object()) js::set(record, docxutils::FROM_FORM_KEY, true);

    Json prof = Json::object();
    js::set(prof, "source", "手动填写格式");
    js::set(prof, "manual", true);
    js::set(prof, "comment_count", 0);
    js::set(prof, "headingStyles", hs);
    js::set(prof, "levels", levels);
    if (!page.empty()) {
        Json spec = Json::object();
        js::set(spec, "page", page);
        js::set(prof, "spec", spec);
    }
    return prof;
}

namespace {

// `unit` and `units` go to read_typed as they do in Builder, so that the check and the build read
// the same text alike. `takes` is the wording for an unreadable value, and `max` is the highest
// value still accepted.
struct NumberKind {
    const char* kind;
    Unit unit;
    std::vector<Unit> units;
    const char* takes;
    double max;
};
// The kind "num" is not in this table, because its unit depends on the key; manual_form_refusal
// picks that entry itself.
const NumberKind NUMBER_KINDS[] = {
    {"before", Unit::points, {Unit::points, Unit::lines}, TAKES_SPACING, MAX_POINTS},
    {"after", Unit::points, {Unit::points, Unit::lines}, TAKES_SPACING, MAX_POINTS},
    {"line_val", Unit::points, {Unit::points}, TAKES_LINE_POINTS, MAX_POINTS},
    {"indent", Unit::chars, {Unit::chars}, TAKES_CHARS, MAX_CHARS},
};

// The line types that take a value in points.
bool takes_points(const std::string& line_type) {
    return text::starts_with(line_type, "固定") || text::starts_with(line_type, "最小");
}

}  // namespace

// Walks the form in display order and returns the message for the first problem, or nullopt when
// none is found. Blank fields pass, apart from a line value that the chosen type needs.
std::optional<std::string> manual_form_refusal(const Json& values) {
    std::string section;
    for (const FormRow& row : MANUAL_FORM()) {
        // Section rows carry no key; the label is kept for messages about the fields that follow.
        if (!row.key) {
            section = row.label;
            continue;
        }
        const std::string& key = *row.key;
        const std::string& kind = *row.kind;
        const std::string field = "「" + section + "」中的「" + row.label + "」";
        const std::optional<std::string> typed = filled_text(values, key);
        // The line spacing's two fields are read together: a value the type does not use, or a
        // type without its value, would be left out of the copy.
        if (kind == "line_val") {
            // Cutting the 8 characters of "line_val" from "body_line_val" leaves "body_", which
            // leads to "body_line_type".
            const std::string prefix = key.substr(0, key.size() - std::string("line_val").size());
            const std::optional<std::string> type = filled_text(values, prefix + "line_type");
            if (type && takes_points(*type) && !typed)
                return "「" + section + "」的行距类型为「" + *type + "」，但「" + row.label + "」未填写。\n\n请填写" +
                       TAKES_LINE_POINTS + "。";
            if (typed && !type)
                return field + "填写了「" + *typed + "」，但未选择「行距类型」。\n\n请选择行距类型（固定值或最小值时才填行距值），或清空此项。";
            if (typed && !takes_points(*type))
                return field + "只在行距类型为「固定值(磅)」或「最小值(磅)」时使用，当前行距类型为「" + *type +
                       "」。\n\n请清空此项，或改选行距类型。";
        }
        if (!typed) continue;
        if (kind == "size") {
            if (!read_size(*typed)) return unreadable_text(field, *typed, TAKES_SIZE);
            continue;
        }
        if (kind == "align") {
            if (!align_code(*typed)) return field + "填写的「" + *typed + "」不是可选的对齐方式，请从列表中选择。";
            continue;
        }
        if (kind == "line_type") {
            // The "20" only lets a fixed or minimum type pass m_line, so that the type name alone
            // is judged here; the real value is checked at the line_val row.
            if (!m_line(*typed, "20").rule) return field + "填写的「" + *typed + "」不是可选的行距类型，请从列表中选择。";
            continue;
        }
        const NumberKind* nk = nullptr;
        // Both are declared outside the choice below because `nk` may point to one of them until
        // the end of the loop body.
        NumberKind margin{"num", Unit::cm, {Unit::cm}, TAKES_CM, MAX_CM};
        NumberKind tier{"num", Unit::chars, {Unit::chars}, TAKES_CHARS, MAX_CHARS};
        for (const NumberKind& k : NUMBER_KINDS)
            if (kind == k.kind) nk = &k;
        if (kind == "num") nk = text::starts_with(key, "page_") ? &margin : &tier;
        if (!nk) continue;
        const auto v = read_typed(*typed, nk->unit, nk->units);
        if (!v) return unreadable_text(field, *typed, nk->takes);
        if (v->value < 0)
            return field + "不能为负数（填写的是 " + *typed + "）。\n\n请改为零或正数，或留空按通用规范处理。";
        if (kind == "line_val" && v->value < MIN_LINE_PT)
            return field + "按磅计的行距不能小于 " + num::fmt_g(MIN_LINE_PT) + " 磅（填写的是 " + *typed +
                   "）：行与行会挤在一起。\n\n如要按倍数设置，请在「行距类型」中选择 1.5倍行距 或 2倍行距。";
        if (v->value > nk->max)
            return field + "不能大于 " + num::fmt_g(nk->max) + "（填写的是 " + *typed + "）。";
    }
    return std::nullopt;
}

// ---- the remembered form ------------------------------------------------------------------

std::string manual_config_path(const std::string& home) {
    return (fs::path(home) / SETTINGS_DIR_NAME / "manual_profile.json").string();
}

std::string manual_config_path() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return manual_config_path(home);
}

std::string manual_config_text(const Json& values) {
    Json vals = values.is_object() ? values : Json::object();
    // The "_remember" entry is taken out of the copied values, as the flag is stored once at the
    // top, beside "values". The caller's object stays unchanged.
    js::erase(vals, "_remember");
    Json obj = Json::object();
    js::set(obj, "values", vals);
    js::set(obj, "remember", true);
    return js::dump(obj, -1);
}

// Saving is best effort: a standard exception is caught and passed to `note`, if there is one, so
// the caller carries on.
void save_manual_config(const std::string& path, const Json& values,
                        const std::function<void(const std::string&)>& note) {
    try {
        const fs::path file = fs::path(path);
        const fs::path dir = file.parent_path();
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            if (!dir.parent_path().empty()) fs::create_directories(dir.parent_path());
            // The settings folder is the user's own: nobody else may list or plant files in it.
            if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
                throw WriteError("无法创建设置文件夹：" + dir.string() + "（" + fileio::errno_text(errno) + "）");
            // EEXIST is let through because another process may have made the folder meanwhile,
            // but it also arises when a plain file has that name; this second look tells them
            // apart.
            if (!fs::is_directory(dir, ec)) throw WriteError("设置文件夹不可用：" + dir.string());
        }
        // Written beside and renamed over: never half a file, never through a planted link.
        fileio::write_atomic(path, manual_config_text(values));
    } catch (const std::exception& e) {
        if (note) note(std::string("[手动配置保存失败] ") + e.what());
    }
}

// Every failure gives nullopt, so a missing, unreadable or damaged file simply means no remembered
// form.
std::optional<Json> load_manual_config(const std::string& path) {
    try {
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(path), ec)) return std::nullopt;
        const std::string data = fileio::read_all(path);
        if (!text::valid_utf8(data)) return std::nullopt;
        Json j = js::parse(data);
        if (!j.is_object()) return std::nullopt;
        // A file without "values" is still returned, so the caller must not count on that key.
        if (const Json* v = js::get(j, "values"); v && !v->is_object()) return std::nullopt;
        return j;
    } catch (...) {
        return std::nullopt;
    }
}

void delete_manual_config(const std::string& path) {
    std::error_code ec;
    const fs::path file = fs::path(path);
    // Only a regular file is removed, and with `ec` neither a missing file nor a failed removal
    // throws.
    if (fs::is_regular_file(file, ec)) fs::remove(file, ec);
}

}  // namespace qorv::gui::detail
