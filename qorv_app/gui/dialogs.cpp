#include "qorv_app/gui/dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/values/theme.hpp"
#include "qorv_app/gui/widgets.hpp"

namespace qorv::gui {

using tcl::list;
using tcl::Obj;

namespace {

// Text variables of one dialog: made in the ::qorv namespace, removed when the dialog returns.
struct Vars {
    tcl::Interp& ip;
    std::vector<std::string> names;
    explicit Vars(tcl::Interp& i) : ip(i) {}
    ~Vars() {
        for (const auto& n : names) ip.try_eval({"unset", "-nocomplain", n});
    }
    std::string make(const Obj& value) {
        std::string n = ip.unique_name("var");
        ip.set_var(n, value);
        names.push_back(n);
        return n;
    }
};

// The window, position and grab shared by both dialogs.
void open_modal(tcl::Interp& ip, const std::string& top, const std::string& root, const std::string& title, int w,
                int h, int dx, int dy) {
    ip.call("toplevel", top);
    ip.call("wm", "title", top, title);
    ip.call(top, "configure", "-bg", PAPER);
    ip.call("wm", "transient", top, root);
    long long rx = ip.integer("winfo", "rootx", root);
    long long ry = ip.integer("winfo", "rooty", root);
    // The designed size at the window's scale, then cut to what a laptop screen can show whole.
    const std::string designed = detail::geo(ip, w, h);
    const std::size_t cross = designed.find('x');
    const auto [sw, sh] = detail::screen_size(ip, top);
    const detail::Placement at = detail::place_on_screen(std::stoi(designed.substr(0, cross)),
                                                         std::stoi(designed.substr(cross + 1)), rx + dx, ry + dy, sw, sh);
    ip.call("wm", "geometry", top,
            std::to_string(at.w) + "x" + std::to_string(at.h) + "+" + std::to_string(at.x) + "+" + std::to_string(at.y));
    // A local grab; a window that is not yet viewable is waited for once.
    if (!ip.try_eval({"grab", "set", top})) {
        ip.try_eval({"tkwait", "visibility", top});
        ip.try_eval({"grab", "set", top});
    }
}

// The canvas with its scrollbar and the inner frame of a dialog's rows.
struct Scroller {
    std::string canvas, form;
};
Scroller scroller(tcl::Interp& ip, detail::WidgetScope& scope, const std::string& area,
                  const std::function<long long(long long button, long long delta)>& step) {
    Scroller s;
    s.canvas = area + ".cv";
    std::string sb = area + ".sb";
    ip.call("canvas", s.canvas, "-bg", PAPER, "-highlightthickness", 0);
    ip.call("ttk::scrollbar", sb, "-orient", "vertical", "-command", list(s.canvas, "yview"));
    ip.call(s.canvas, "configure", "-yscrollcommand", list(sb, "set"));
    ip.call("pack", s.canvas, "-side", "left", "-fill", "both", "-expand", 1);
    ip.call("pack", sb, "-side", "right", "-fill", "y");
    s.form = s.canvas + ".form";
    ip.call("frame", s.form, "-bg", PAPER);
    ip.call(s.canvas, "create", "window", 0, 0, "-window", s.form, "-anchor", "nw");
    const std::string cv = s.canvas;
    ip.bind(s.form, "<Configure>", scope.action([&ip, cv] {
        ip.call(cv, "configure", "-scrollregion", ip.call(cv, "bbox", "all"));
    }));
    std::string wheel = scope.command([&ip, cv, step](tcl::CallContext& c) {
        ip.call(cv, "yview", "scroll", step(c.arg_int(0), c.arg_int(1)), "units");
    });
    detail::wheel_scrolls(ip, scope, s.canvas, s.form, wheel);
    scope.after(10, [&ip, cv] { ip.call(cv, "yview", "moveto", 0); });
    return s;
}

// comment_count as an integer: nothing, null, zero or an empty value is 0; a value that is no
// whole number stops the dialog (the caller then takes the profile as declined).
long long comment_count(const Json& profile) {
    const Json* v = profile.is_object() ? js::get(profile, "comment_count") : nullptr;
    if (!v || !js::truthy(*v)) return 0;
    if (v->is_boolean()) return 1;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) {
        if (auto w = detail::whole_part(v->get<double>())) return *w;
    } else if (v->is_string()) {
        if (auto n = num::parse_int(v->get_ref<const std::string&>())) return *n;
    }
    throw ValueError("批注数不是整数：" + js::plain(*v));
}

// The summary's lines at most this many at a time; more scroll.
constexpr int SUMMARY_MAX_LINES = 8;

// Fills the read-only summary box with `content` broken into lines that fit its width as
// Chinese text wraps (the box's own character wrapping would put a "，" at the start of a
// line), the box as tall as those lines up to SUMMARY_MAX_LINES, the scrollbar shown only
// when there are more. Each line break added here carries the tag "soft"; the box is filled
// again whenever its width changes.
void show_summary(tcl::Interp& ip, detail::WidgetScope& scope, const std::string& txt, const std::string& sb,
                  const std::string& content) {
    auto last = std::make_shared<long long>(-1);
    auto fill = [&ip, txt, sb, content, last] {
        if (ip.str("winfo", "exists", txt) != "1") return;
        long long inset = 0;
        for (const char* o : {"-borderwidth", "-highlightthickness", "-padx"})
            inset += ip.integer("winfo", "pixels", txt, ip.call(txt, "cget", o));
        const long long width = ip.integer("winfo", "width", txt) - 2 * inset;
        if (width <= 20 || width == *last) return;
        *last = width;
        const auto measure = detail::font_measure(ip, ip.call(txt, "cget", "-font"));
        ip.call(txt, "configure", "-state", "normal");
        ip.call(txt, "delete", "1.0", "end");
        int count = 0;
        bool first = true;
        for (const auto& line : text::split(content, "\n")) {
            bool first_part = true;
            for (const auto& part : layout::wrap_lines(line, static_cast<double>(width), measure)) {
                if (!first) ip.call(txt, "insert", "end", "\n", first_part ? "" : "soft");
                ip.call(txt, "insert", "end", part);
                first = first_part = false;
                ++count;
            }
        }
        ip.call(txt, "configure", "-state", "disabled", "-height", std::min(count, SUMMARY_MAX_LINES));
        if (count > SUMMARY_MAX_LINES)
            ip.call("grid", sb, "-row", 0, "-column", 1, "-sticky", "ns");
        else
            ip.call("grid", "remove", sb);
    };
    // Before the window is laid out the text goes in unbroken, with the box's own wrapping.
    ip.call(txt, "insert", "1.0", content);
    ip.call(txt, "configure", "-state", "disabled", "-height",
            std::min(static_cast<int>(text::split(content, "\n").size()), SUMMARY_MAX_LINES));
    ip.bind(txt, "<Configure>", scope.action(fill));
}

void destroy_quietly(tcl::Interp& ip, const std::string& w) {
    ip.try_eval({"grab", "release", w});
    ip.try_eval({"destroy", w});
}

}  // namespace

// ---- confirmation dialog ------------------------------------------------------------------

std::pair<bool, std::vector<ProfileEdit>> profile_confirm_dialog(tcl::Interp& ip, const std::string& root,
                                                                 const Json& profile) {
    struct Row {
        std::vector<KeyPath> candidates;
        std::string var;
        std::string kind;
        std::string init_text;
        std::string label;
        detail::LineUnit unit;
    };
    struct Result {
        bool ok = false;
        std::vector<ProfileEdit> edits;
    };
    auto result = std::make_shared<Result>();
    auto rows = std::make_shared<std::vector<Row>>();
    Vars vars(ip);
    const std::string top = ip.child_path(root, "confirm");
    try {
        open_modal(ip, top, root, "学校模板要求 · 请确认", 620, 620, 90, 30);
        detail::WidgetScope scope(ip, top);

        std::string h1 = top + ".title";
        ip.call("label", h1, "-text", "已提取出学校模板的格式要求", "-font", F_DIALOG_TITLE, "-fg", INK, "-bg", PAPER);
        ip.call("pack", h1, "-pady", list(14, 2));
        std::string h2 = top + ".sub";
        ip.call("label", h2, "-text", "请核对是否与学校规定一致；如有不准，可直接修改后确认。", "-font", F_SMALL, "-fg",
                MUTED, "-bg", PAPER);
        ip.call("pack", h2, "-pady", list(0, 6));

        const long long n = comment_count(profile);
        std::string note = top + ".note";
        std::string note_text, note_fg;
        if (n > 0 && !format_profile::comments_gave_rules(profile)) {
            // Comments that state no format rule are counted, and said to give none.
            ip.call("frame", note, "-bg", "#fbeae8", "-highlightthickness", 1, "-highlightbackground", "#e0b4ae",
                    "-highlightcolor", "#e0b4ae");
            note_text = "已读取学校模板批注 " + std::to_string(n) +
                        " 条，但批注未写明格式要求：以下要求来自模板中的说明文字、示例与样式定义 / 通用规范，"
                        "可能与学校规定有出入，请仔细核对后再确认。";
            note_fg = "#9e3b30";
        } else if (n > 0) {
            ip.call("frame", note, "-bg", "#eef4ea", "-highlightthickness", 1, "-highlightbackground", "#b9cdaa",
                    "-highlightcolor", "#b9cdaa");
            note_text = "已读取学校模板批注 " + std::to_string(n) + " 条 —— 以下要求以【批注】为准（最权威）。";
            note_fg = "#3f6b35";
        } else {
            ip.call("frame", note, "-bg", "#fbeae8", "-highlightthickness", 1, "-highlightbackground", "#e0b4ae",
                    "-highlightcolor", "#e0b4ae");
            note_text =
                "该模板【未检测到批注】。学校批注是最权威的格式要求；无批注时以下要求来自模板中的说明文字、示例与"
                "样式定义 / 通用规范，可能与学校规定有出入，请仔细核对后再确认。";
            note_fg = "#9e3b30";
        }
        ip.call("pack", note, "-fill", "x", "-padx", 16, "-pady", list(0, 6));
        std::string note_l = note + ".l";
        ip.call("label", note_l, "-text", note_text, "-bg", ip.call(note, "cget", "-bg"), "-fg", note_fg, "-font",
                F_SMALL, "-justify", "left", "-anchor", "w", "-wraplength", 560);
        ip.call("pack", note_l, "-fill", "x", "-padx", 10, "-pady", 6);
        detail::auto_wrap(ip, note_l, note, 10);

        std::string sum = top + ".sum";
        ip.call("frame", sum, "-bg", PANEL, "-highlightthickness", 1, "-highlightbackground", LINE, "-highlightcolor",
                LINE);
        ip.call("pack", sum, "-fill", "x", "-padx", 16, "-pady", 3);
        std::string txt = sum + ".t";
        ip.call("text", txt, "-height", 6, "-wrap", "char", "-bg", "#fbf8f1", "-fg", INK, "-font", F_SMALL, "-relief",
                "flat", "-padx", 10, "-pady", 6, "-width", 1);
        std::string sum_sb = sum + ".sb";
        ip.call("ttk::scrollbar", sum_sb, "-orient", "vertical", "-command", list(txt, "yview"));
        ip.call(txt, "configure", "-yscrollcommand", list(sum_sb, "set"));
        ip.call("grid", txt, "-row", 0, "-column", 0, "-sticky", "ew");
        ip.call("grid", "columnconfigure", sum, 0, "-weight", 1);
        std::string lines;
        for (const auto& l : detail::profile_summary(profile)) lines += (lines.empty() ? "" : "\n") + l;
        show_summary(ip, scope, txt, sum_sb, lines);

        std::string eh = top + ".edithdr";
        ip.call("label", eh, "-text", "如需修正，直接修改下列项目（留空表示保持提取结果）", "-font", F_SMALL, "-fg", ACCENT,
                "-bg", PAPER);
        ip.call("pack", eh, "-anchor", "w", "-padx", 18, "-pady", list(8, 2));

        std::string area = top + ".area";
        ip.call("frame", area, "-bg", PAPER);
        auto area_pack = [&] {
            ip.call("pack", area, "-fill", "both", "-expand", 1, "-padx", list(18, 0), "-pady", 3);
        };
        area_pack();
        Scroller sc = scroller(ip, scope, area, [](long long button, long long d) -> long long {
            if (button == 4) return -3;
            if (button == 5) return 3;
            long long step = d > 0 ? -3 : 3;
            if (std::llabs(d) >= 120) step = -(d / 120) * 3;
            return step;
        });

        const auto& fields = EDIT_FIELDS();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            const int r = static_cast<int>(i);
            std::string lab = sc.form + ".l" + std::to_string(i);
            const detail::LineUnit unit = detail::line_unit(profile, f.candidates);
            ip.call("label", lab, "-text", detail::shown_label(f, unit), "-font", F_SMALL, "-fg", INK, "-bg", PAPER);
            ip.call("grid", lab, "-row", r, "-column", 0, "-sticky", "e", "-padx", list(0, 10), "-pady", 3);
            const std::string cur = detail::field_value(profile, f.candidates);
            std::string w = sc.form + ".v" + std::to_string(i);
            std::string var, kind;
            if (f.kind == "align") {
                var = vars.make(Obj(align_display(cur).value_or(cur)));
                std::vector<Obj> names;
                for (const auto& [code, name] : ALIGN_DISPLAY()) names.emplace_back(name);
                ip.call("ttk::combobox", w, "-textvariable", var, "-state", "readonly", "-width", 20, "-font", F_SMALL,
                        "-values", Obj(names));
                kind = "align";
            } else if (f.kind == "ref") {
                const bool has_ref = !cur.empty();
                var = vars.make(Obj(has_ref ? "已提取" : "未提取（按通用规范检查）"));
                ip.call("entry", w, "-textvariable", var, "-width", 28, "-font", F_SMALL, "-relief", "flat", "-bd", 0,
                        "-bg", PAPER, "-disabledbackground", PAPER, "-state", "disabled", "-disabledforeground",
                        has_ref ? OKC : MUTED);
                kind = "ref";
            } else {
                var = vars.make(Obj(cur));
                ip.call("entry", w, "-textvariable", var, "-width", 22, "-font", F_SMALL, "-relief", "solid", "-bd", 1);
                kind = "text";
            }
            ip.call("grid", w, "-row", r, "-column", 1, "-sticky", "w", "-pady", 3);
            rows->push_back({f.candidates, var, kind, ip.get_var(var), f.label, unit});
        }

        auto on_confirm = [&ip, rows, result, top] {
            std::vector<detail::RowState> states;
            for (const auto& r : *rows)
                states.push_back({r.candidates, ip.get_var(r.var), r.kind, r.init_text, r.label, r.unit});
            // A value that would spoil the thesis is refused here, with the reason; the dialog
            // stays open for the correction.
            if (auto why = detail::confirm_refusal(states)) {
                detail::message_box(ip, top, "warning", "ok", "请修改后再确认", *why);
                return;
            }
            auto edits = detail::confirm_edits(states);
            result->ok = true;
            result->edits = std::move(edits);
            ip.call("destroy", top);
        };
        auto on_cancel = [&ip, result, top] {
            result->ok = false;
            ip.call("destroy", top);
        };

        std::string bar = top + ".bar";
        ip.call("frame", bar, "-bg", PAPER);
        ip.call("pack", bar, "-side", "bottom", "-fill", "x", "-pady", 10);
        // Packed again after the bar: a window too small for both shrinks the rows, not the bar.
        ip.call("pack", "forget", area);
        area_pack();
        std::string ok = bar + ".ok";
        ip.call("ttk::button", ok, "-text", "确认，使用此要求", "-style", "Primary.TButton", "-command",
                tcl::Interp::script(scope.action(on_confirm)));
        ip.call("pack", ok, "-side", "left", "-padx", 6);
        std::string no = bar + ".cancel";
        ip.call("ttk::button", no, "-text", "放弃（不使用画像）", "-command", tcl::Interp::script(scope.action(on_cancel)));
        ip.call("pack", no, "-side", "left", "-padx", 6);
    } catch (...) {
        destroy_quietly(ip, top);
        throw;
    }
    ip.call("tkwait", "window", top);
    return {result->ok, result->edits};
}

// ---- manual format dialog -----------------------------------------------------------------

std::pair<bool, Json> manual_profile_dialog(tcl::Interp& ip, const std::string& root, const Json& init_in,
                                            bool remember) {
    struct Control {
        std::string key, var, tag;
    };
    struct Result {
        bool ok = false;
        Json values = Json::object();
    };
    auto result = std::make_shared<Result>();
    auto controls = std::make_shared<std::vector<Control>>();
    Vars vars(ip);

    Json init = init_in.is_object() ? init_in : Json::object();
    {
        const Json* g = js::get(init, "global_en_font");
        if (!g || g->is_null() || (g->is_string() && g->get_ref<const std::string&>().empty()))
            js::set(init, "global_en_font", "Times New Roman");
    }
    auto cur_text = [&](const std::string& key) -> std::string {
        const Json* v = js::get(init, key);
        if (!v || v->is_null()) return {};
        return js::plain(*v);
    };
    auto cur_bool = [&](const std::string& key) {
        const Json* v = js::get(init, key);
        return v && js::truthy(*v);
    };

    const std::string top = ip.child_path(root, "manual");
    std::string rem_var;
    try {
        open_modal(ip, top, root, "手动填写格式要求", 960, 780, 40, 20);
        detail::WidgetScope scope(ip, top);

        std::string t1 = top + ".title";
        ip.call("label", t1, "-text", "没有学校模板？手动录入格式要求", "-bg", PAPER, "-fg", INK, "-font", F_DIALOG_TITLE);
        ip.call("pack", t1, "-side", "top", "-pady", list(12, 2));
        std::string t2 = top + ".note";
        ip.call("label", t2, "-text", "留空的项按通用规范处理；字体可下拉选择，也可直接输入特殊字体。", "-bg", PAPER, "-fg",
                MUTED, "-font", F_SMALL);
        ip.call("pack", t2, "-pady", list(0, 4));
        std::string body = top + ".body";
        ip.call("frame", body, "-bg", PAPER);
        ip.call("pack", body, "-fill", "both", "-expand", 1, "-padx", 16, "-pady", 2);
        Scroller sc = scroller(ip, scope, body, [](long long button, long long d) -> long long {
            if (button == 4) return -3;
            if (button == 5) return 3;
            return d > 0 ? -3 : 3;
        });
        const std::string form = sc.form;
        ip.call("grid", "columnconfigure", form, 2, "-minsize", 200);

        auto ref_detail = std::make_shared<std::vector<std::string>>();
        bool in_ref_detail = false;
        std::string ref_def_var;
        int row = 0;
        int n = 0;
        auto choices = [](const std::vector<std::string>& v) {
            std::vector<Obj> out;
            for (const auto& s : v) out.emplace_back(s);
            return Obj(out);
        };
        for (const auto& fr : detail::MANUAL_FORM()) {
            std::vector<std::string> row_widgets;
            if (!fr.key) {
                std::string h = form + ".h" + std::to_string(++n);
                ip.call("label", h, "-text", fr.label, "-bg", "#eef1ea", "-fg", "#3f5a35", "-font", F_SMALL_B, "-anchor",
                        "w");
                ip.call("grid", h, "-row", row, "-column", 0, "-columnspan", 3, "-sticky", "ew", "-padx", 4, "-pady",
                        list(8, 3));
                row_widgets.push_back(h);
                if (fr.label.find("参考文献·标题") != std::string::npos) in_ref_detail = true;
                else if (fr.label.find("页面边距") != std::string::npos) in_ref_detail = false;
            } else {
                const std::string& key = *fr.key;
                const std::string& kind = *fr.kind;
                std::string lab = form + ".l" + std::to_string(++n);
                ip.call("label", lab, "-text", fr.label, "-bg", PAPER, "-fg", INK, "-font", F_SMALL);
                ip.call("grid", lab, "-row", row, "-column", 0, "-sticky", "e", "-padx", list(0, 8), "-pady", 3);
                row_widgets.push_back(lab);
                std::string c = form + ".c" + std::to_string(n);
                const std::string tag = detail::control_tag(kind);
                std::string var;
                if (kind == "ref_default" || kind == "bold") {
                    var = vars.make(Obj(cur_bool(key) ? 1 : 0));
                    std::vector<Obj> w = {"checkbutton", c, "-variable", var, "-bg", PAPER, "-activebackground", PAPER,
                                          "-highlightthickness", 0};
                    if (kind == "ref_default") {
                        w.insert(w.end(), {"-text", "使用 GB/T 7714 默认格式（下方参考文献项无需填写）", "-font", F_SMALL});
                        ref_def_var = var;
                    }
                    ip.eval(w);
                } else if (tag == "combo_edit") {
                    var = vars.make(Obj(cur_text(key)));
                    ip.call("ttk::combobox", c, "-textvariable", var, "-width", 20, "-font", F_SMALL, "-values",
                            choices(kind == "zh_font" ? detail::MANUAL_ZH_FONTS() : detail::MANUAL_EN_FONTS()));
                } else if (tag == "combo") {
                    var = vars.make(Obj(cur_text(key)));
                    const auto& list_ = kind == "size"    ? detail::MANUAL_SIZES()
                                        : kind == "align" ? detail::MANUAL_ALIGNS()
                                                          : detail::MANUAL_LINE_TYPES();
                    ip.call("ttk::combobox", c, "-textvariable", var, "-state", "readonly", "-width", 12, "-font",
                            F_SMALL, "-values", choices(list_));
                } else {
                    var = vars.make(Obj(cur_text(key)));
                    ip.call("entry", c, "-textvariable", var, "-width", 12, "-font", F_SMALL, "-relief", "solid", "-bd",
                            1);
                }
                ip.call("grid", c, "-row", row, "-column", 1, "-sticky", "w", "-pady", 3);
                controls->push_back({key, var, tag});
                if (kind != "ref_default") {
                    if (fr.hint && !fr.hint->empty()) {
                        std::string h = form + ".n" + std::to_string(n);
                        ip.call("label", h, "-text", *fr.hint, "-bg", PAPER, "-fg", "#9a9486", "-font", F_FOOT,
                                "-wraplength", 200, "-justify", "left");
                        ip.call("grid", h, "-row", row, "-column", 2, "-sticky", "w", "-padx", list(6, 0), "-pady", 3);
                        row_widgets.push_back(h);
                    }
                    row_widgets.push_back(c);
                }
                if (kind == "ref_default") row_widgets.clear();
            }
            if (in_ref_detail) ref_detail->insert(ref_detail->end(), row_widgets.begin(), row_widgets.end());
            ++row;
        }

        if (!ref_def_var.empty() && !ref_detail->empty()) {
            auto apply_ref_state = [&ip, ref_def_var, ref_detail, form] {
                bool hide = ip.to_bool(Obj(ip.get_var(ref_def_var)));
                for (const auto& w : *ref_detail) {
                    if (hide) ip.call("grid", "remove", w);
                    else ip.call("grid", w);
                }
                ip.call("event", "generate", form, "<Configure>");
            };
            std::string cmd = scope.action(apply_ref_state);
            ip.call("trace", "add", "variable", ref_def_var, "write", cmd);
            apply_ref_state();
        }

        std::string bar = top + ".bar";
        ip.call("frame", bar, "-bg", PAPER);
        // Before the rows in the packing order: a short window shrinks the rows, never the buttons.
        ip.call("pack", bar, "-side", "bottom", "-fill", "x", "-pady", 10, "-padx", 16, "-before", body);
        rem_var = vars.make(Obj(remember ? 1 : 0));
        std::string rem = bar + ".remember";
        ip.call("checkbutton", rem, "-text", "记住此手动配置", "-variable", rem_var, "-bg", PAPER, "-activebackground",
                PAPER, "-font", F_SMALL);
        ip.call("pack", rem, "-side", "left", "-padx", 4);

        auto on_confirm = [&ip, controls, result, top] {
            std::vector<detail::ControlState> states;
            for (const auto& c : *controls) {
                detail::ControlState s{c.key, c.tag, false, {}};
                if (c.tag == "bool") s.ticked = ip.to_bool(Obj(ip.get_var(c.var)));
                else s.text = ip.get_var(c.var);
                states.push_back(std::move(s));
            }
            Json values = detail::collect_manual_values(states);
            if (const auto why = detail::manual_form_refusal(values)) {
                // The form stays open for the correction.
                ip.call("tk_messageBox", "-parent", top, "-icon", "warning", "-type", "ok", "-title", "格式要求有误",
                        "-message", *why);
                return;
            }
            result->values = std::move(values);
            result->ok = true;
            ip.call("destroy", top);
        };
        auto wrap_confirm = [&ip, on_confirm, result, rem_var] {
            // The box's variable outlives the window: read after it is gone.
            on_confirm();
            if (result->ok) js::set(result->values, "_remember", ip.to_bool(Obj(ip.get_var(rem_var))));
        };
        auto on_cancel = [&ip, result, top] {
            result->ok = false;
            ip.call("destroy", top);
        };
        std::string ok = bar + ".ok";
        ip.call("ttk::button", ok, "-text", "确定，使用此格式", "-style", "Primary.TButton", "-command",
                tcl::Interp::script(scope.action(wrap_confirm)));
        ip.call("pack", ok, "-side", "right", "-padx", 6);
        std::string no = bar + ".cancel";
        ip.call("ttk::button", no, "-text", "取消", "-style", "TButton", "-command",
                tcl::Interp::script(scope.action(on_cancel)));
        ip.call("pack", no, "-side", "right", "-padx", 6);
    } catch (...) {
        destroy_quietly(ip, top);
        throw;
    }
    ip.call("tkwait", "window", top);
    if (!result->ok) return {false, Json::object()};
    return {true, result->values};
}

}  // namespace qorv::gui
