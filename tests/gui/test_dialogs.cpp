// The two format-requirement dialogs under a real Tk, driven like a user: typing into rows,
// picking choices, ticking boxes and pressing the buttons, then checking what they return.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/gui/dialogs.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/values/typed.hpp"
#include "qorv_app/gui/widgets.hpp"
#include "tests/corpus.hpp"
#include "tests/gui/gui_env.hpp"

using qorv::Json;
namespace g = qorv::gui;
namespace d = qorv::gui::detail;
namespace tcl = qorv::gui::tcl;
namespace fs = std::filesystem;

namespace {

std::string dialog(tcl::Interp& ip, const std::string& title) {
    for (const auto& w : ip.to_list(ip.call("winfo", "children", ".")))
        if (ip.str("winfo", "toplevel", w) == w.str() && ip.str("wm", "title", w) == title) return w.str();
    throw std::runtime_error("no window " + title);
}

// The control in column 1 of a form row.
std::string control_at(tcl::Interp& ip, const std::string& form, int row) {
    auto s = ip.to_list(ip.call("grid", "slaves", form, "-row", row, "-column", 1));
    if (s.empty()) throw std::runtime_error("no control in row " + std::to_string(row));
    return s.front().str();
}
int edit_row(const std::string& label) {
    for (std::size_t i = 0; i < g::EDIT_FIELDS().size(); ++i)
        if (g::EDIT_FIELDS()[i].label == label) return static_cast<int>(i);
    throw std::runtime_error(label);
}
int form_row(const std::string& key) {
    const auto& rows = d::MANUAL_FORM();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == key) return static_cast<int>(i);
    throw std::runtime_error(key);
}
// Types into an entry as a user would: select all, replace.
void type_into(tcl::Interp& ip, const std::string& entry, const std::string& text) {
    ip.call("focus", entry);
    ip.call(entry, "delete", 0, "end");
    ip.call(entry, "insert", 0, text);
}
void press(tcl::Interp& ip, const std::string& win, const std::string& caption) {
    std::string b = guitest::find_widget(win, "TButton", "-text", caption);
    if (b.empty()) throw std::runtime_error("no button " + caption);
    ip.call(b, "invoke");
}
void pick(tcl::Interp& ip, const std::string& combo, const std::string& choice) {
    auto values = ip.to_list(ip.call(combo, "cget", "-values"));
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].str() == choice) {
            ip.call(combo, "current", static_cast<long>(i));
            ip.call("event", "generate", combo, "<<ComboboxSelected>>");
            return;
        }
    throw std::runtime_error("no choice " + choice);
}

// Answers the toolkit's message box over `parent` once it shows (it waits inside the call that
// opened it): its message goes to *message, a screenshot is taken, then OK is pressed. A box
// that does not come is reported; one that stays is closed so that its caller returns.
void answer_box(tcl::Interp& ip, const std::string& parent, std::string* message, const std::string& shot,
                int tries = 200) {
    guitest::after(50, [&ip, parent, message, shot, tries] {
        const std::string box = parent + ".__tk__messagebox";
        if (ip.str("winfo", "exists", box) == "1" && ip.str("winfo", "viewable", box) == "1") {
            guitest::pump(100);
            *message = ip.str(box + ".msg", "cget", "-text");
            guitest::screenshot(box, shot);
            ip.call(box + ".ok", "invoke");
        } else if (tries > 0) {
            answer_box(ip, parent, message, shot, tries - 1);
        } else {
            throw std::runtime_error("no message box over " + parent);
        }
    });
}

const std::string CONFIRM_TITLE = "学校模板要求 · 请确认";
const std::string MANUAL_TITLE = "手动填写格式要求";

}  // namespace

TEST(GuiConfirmDialog, CorpusTemplateOneRowCorrectedAndConfirmed) {
    auto& ip = guitest::styled_interp();
    const Json profile =
        qorv::format_profile::extract(std::string(QORV_CORPUS_DIR) + "/templates/scu_software_undergrad_template_commented.docx");
    std::string note, note_fg, summary, align_shown, ref_text, ref_fg, geometry, size_shown;
    bool whole_summary_reachable = false;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        geometry = ip.str("wm", "geometry", top);
        const std::string form = top + ".area.cv.form";
        note = ip.str(top + ".note.l", "cget", "-text");
        note_fg = ip.str(top + ".note.l", "cget", "-fg");
        // The whole summary can be seen: the box is as tall as its lines, or it scrolls.
        const std::string txt = top + ".sum.t";
        const long long shown_lines = ip.integer(txt, "count", "-displaylines", "1.0", "end");
        whole_summary_reachable = shown_lines <= ip.integer(txt, "cget", "-height") ||
                                  ip.integer("winfo", "ismapped", top + ".sum.sb") == 1;
        size_shown = ip.str(control_at(ip, form, edit_row("正文字号")), "get");
        summary = guitest::summary_shown(top);
        align_shown = ip.str(control_at(ip, form, edit_row("一级标题对齐")), "get");
        const std::string ref = control_at(ip, form, edit_row("参考文献格式"));
        ref_text = ip.str(ref, "get");
        ref_fg = ip.str(ref, "cget", "-disabledforeground");
        type_into(ip, control_at(ip, form, edit_row("正文字号")), "五号");
        guitest::screenshot(top, "confirm_dialog_corpus_template");
        press(ip, top, "确认，使用此要求");
    });
    auto [ok, edits] = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(edits, (std::vector<g::ProfileEdit>{{{"levels", "body", "sz"}, "21"}}));
    EXPECT_EQ(note, "已读取学校模板批注 44 条 —— 以下要求以【批注】为准（最权威）。");
    EXPECT_EQ(note_fg, "#3f6b35");
    std::string joined;
    for (const auto& l : d::profile_summary(profile)) joined += (joined.empty() ? "" : "\n") + l;
    // A line broken at a blank shows the blank as the break.
    auto without_blanks = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    EXPECT_EQ(without_blanks(summary), without_blanks(joined));
    EXPECT_TRUE(whole_summary_reachable);
    // Its body text is set in 小四 over a 五号 style: the body is what the text shows, by the
    // size name the summary uses too.
    EXPECT_EQ(size_shown, "小四");
    EXPECT_EQ(align_shown, "居中");
    EXPECT_EQ(ref_text, "已提取");
    EXPECT_EQ(ref_fg, g::OKC);
    EXPECT_EQ(geometry.substr(0, geometry.find('+')), "620x620");
    EXPECT_THROW(dialog(ip, CONFIRM_TITLE), std::runtime_error);  // the window is gone
}

TEST(GuiConfirmDialog, DeclinedOrClosedGivesNothing) {
    auto& ip = guitest::styled_interp();
    const Json profile = Json::parse(R"({"levels":{"body":{"zh_font":"宋体"}}})");
    std::string note_fg, ref_text;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        note_fg = ip.str(top + ".note.l", "cget", "-fg");
        ref_text = ip.str(control_at(ip, top + ".area.cv.form", edit_row("参考文献格式")), "get");
        type_into(ip, control_at(ip, top + ".area.cv.form", 0), "黑体");
        guitest::screenshot(top, "confirm_dialog_no_comments");
        press(ip, top, "放弃（不使用画像）");
    });
    auto declined = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_FALSE(declined.first);
    EXPECT_TRUE(declined.second.empty());
    EXPECT_EQ(note_fg, "#9e3b30");
    EXPECT_EQ(ref_text, "未提取（按通用规范检查）");

    // Closed through the window manager (the window destroyed): the same answer.
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        type_into(ip, control_at(ip, top + ".area.cv.form", 0), "黑体");
        ip.call("destroy", top);
    });
    auto closed = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_FALSE(closed.first);
    EXPECT_TRUE(closed.second.empty());

    // Unchanged rows confirm with no edits.
    guitest::when_shown(CONFIRM_TITLE, [&] { press(ip, dialog(ip, CONFIRM_TITLE), "确认，使用此要求"); });
    auto same = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_TRUE(same.first);
    EXPECT_TRUE(same.second.empty());
}

TEST(GuiConfirmDialog, ScriptLikeValuesAreShownAsText) {
    auto& ip = guitest::styled_interp();
    // Run where a file named x lies: a value that ran as a command would remove it.
    const std::string dir = corpus::temp_dir("gui_inject");
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    { std::ofstream("x") << "keep"; }
    const Json profile = Json::parse(R"J({"comment_count": 2,
        "levels":{"body":{"zh_font":"[exec rm x]"},"1":{"zh_font":"{","align":"$x"}},
        "spec":{"title":"[exec rm x] { $env(HOME)"}})J");
    std::string shown0, shown4, align_shown, summary;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        const std::string form = top + ".area.cv.form";
        shown0 = ip.str(control_at(ip, form, 0), "get");
        shown4 = ip.str(control_at(ip, form, edit_row("一级标题字体")), "get");
        align_shown = ip.str(control_at(ip, form, edit_row("一级标题对齐")), "get");
        summary = ip.str(top + ".sum.t", "get", "1.0", "end-1c");
        type_into(ip, control_at(ip, form, edit_row("二级标题字体")), "[exec rm x]");
        guitest::screenshot(top, "confirm_dialog_script_like_values");
        press(ip, top, "确认，使用此要求");
    });
    auto [ok, edits] = g::profile_confirm_dialog(ip, ".", profile);
    guitest::pump(100);
    EXPECT_TRUE(fs::exists("x"));
    fs::current_path(old);
    EXPECT_EQ(shown0, "[exec rm x]");
    EXPECT_EQ(shown4, "{");
    EXPECT_EQ(align_shown, "$x");
    EXPECT_NE(summary.find("· 一级标题：字体 {，英文 Times New Roman(默认)，对齐 $x"), std::string::npos) << summary;
    EXPECT_NE(summary.find("· 论文题目：[exec rm x] { $env(HOME)"), std::string::npos) << summary;
    EXPECT_TRUE(ok);
    EXPECT_EQ(edits, (std::vector<g::ProfileEdit>{{{"levels", "2", "zh_font"}, "[exec rm x]"}}));
    fs::remove_all(dir);
}

TEST(GuiConfirmDialog, BadCommentCountFailsWithoutAWindowLeft) {
    auto& ip = guitest::styled_interp();
    EXPECT_THROW(g::profile_confirm_dialog(ip, ".", Json::parse(R"({"comment_count":"abc"})")), std::exception);
    EXPECT_THROW(dialog(ip, CONFIRM_TITLE), std::runtime_error);
    EXPECT_EQ(ip.str("grab", "current"), "");
}

TEST(GuiManualDialog, ANegativeNumberIsRefusedAndTheFormStaysOpen) {
    auto& ip = guitest::styled_interp();
    std::string message;
    bool open_after_refusal = false;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        const std::string form = top + ".body.cv.form";
        const std::string before = control_at(ip, form, form_row("1_before"));
        type_into(ip, before, "-0.5");
        // The refusal's message box: read it, then close it as the user would.
        guitest::after(300, [&ip, top, &message] {
            const std::string box = top + ".__tk__messagebox";
            if (ip.str("winfo", "exists", box) != "1") return;
            message = ip.str(box + ".msg", "cget", "-text");
            guitest::screenshot(box, "manual_dialog_negative_refused");
            ip.call(box + ".ok", "invoke");
        });
        press(ip, top, "确定，使用此格式");
        open_after_refusal = ip.str("winfo", "exists", top) == "1";
        type_into(ip, before, "0.5");
        press(ip, top, "确定，使用此格式");
    });
    auto [ok, values] = g::manual_profile_dialog(ip, ".", Json::object(), false);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_TRUE(open_after_refusal);
    EXPECT_NE(message.find("「① 一级标题」中的「段前间距」不能为负数"), std::string::npos) << message;
    ASSERT_TRUE(ok);
    EXPECT_EQ(values["1_before"], "0.5");
}

TEST(GuiManualDialog, FilledConfirmedRememberedAndRestored) {
    auto& ip = guitest::styled_interp();
    const std::string home = corpus::temp_dir("gui_manual_home");
    const std::string cfg = d::manual_config_path(home);
    std::string shown_global, geometry;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        geometry = ip.str("wm", "geometry", top);
        const std::string form = top + ".body.cv.form";
        shown_global = ip.str(control_at(ip, form, form_row("global_en_font")), "get");
        auto c = [&](const char* key) { return control_at(ip, form, form_row(key)); };
        ip.call(c("1_zh_font"), "set", "黑体");
        pick(ip, c("1_size"), "小二");
        pick(ip, c("1_align"), "居中");
        ip.call(c("1_bold"), "invoke");
        pick(ip, c("body_line_type"), "固定值(磅)");
        type_into(ip, c("body_line_val"), " 20 ");
        type_into(ip, c("body_indent"), "2");
        pick(ip, c("body_size"), "小四");
        type_into(ip, c("page_top"), "2.5");
        type_into(ip, c("ref_t_zh_font"), "宋体");
        ip.call(top + ".bar.remember", "invoke");
        guitest::screenshot(top, "manual_dialog_filled");
        press(ip, top, "确定，使用此格式");
    });
    auto [ok, values] = g::manual_profile_dialog(ip, ".", Json::object(), false);
    EXPECT_EQ(guitest::take_failure(), "");
    ASSERT_TRUE(ok);
    EXPECT_EQ(shown_global, "Times New Roman");
    EXPECT_EQ(geometry.substr(0, geometry.find('+')), "960x780");
    EXPECT_EQ(values.dump(),
              R"({"global_en_font":"Times New Roman","1_zh_font":"黑体","1_size":"小二","1_align":"居中","1_bold":true,)"
              R"J("body_size":"小四","body_line_type":"固定值(磅)","body_line_val":"20","body_indent":"2",)J"
              R"("ref_t_zh_font":"宋体","page_top":"2.5","_remember":true})");

    // What the main window does with a remembered confirmation: the file appears.
    Json form_values = values;
    const bool remember = form_values["_remember"].get<bool>();
    form_values.erase("_remember");
    ASSERT_TRUE(remember);
    d::save_manual_config(cfg, form_values, [](const std::string& n) { ADD_FAILURE() << n; });
    ASSERT_TRUE(fs::is_regular_file(cfg));
    const Json prof = d::build_manual_profile(form_values);
    EXPECT_EQ(prof["levels"]["body"]["line_rule"], "exact");
    EXPECT_EQ(prof["spec"]["page"]["top_cm"], 2.5);

    // The next construction restores the form from the file.
    auto restored = d::load_manual_config(cfg);
    ASSERT_TRUE(restored);
    std::map<std::string, std::string> shown;
    std::string bold, remember_box;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        const std::string form = top + ".body.cv.form";
        for (const char* k : {"1_zh_font", "1_size", "1_align", "body_line_val", "page_top", "ref_t_zh_font", "2_zh_font"})
            shown[k] = ip.str(control_at(ip, form, form_row(k)), "get");
        bold = ip.get_var(ip.str(control_at(ip, form, form_row("1_bold")), "cget", "-variable"));
        remember_box = ip.get_var(ip.str(top + ".bar.remember", "cget", "-variable"));
        guitest::screenshot(top, "manual_dialog_restored");
        press(ip, top, "取消");
    });
    auto again = g::manual_profile_dialog(ip, ".", (*restored)["values"], true);
    EXPECT_FALSE(again.first);
    EXPECT_EQ(again.second, Json::object());
    EXPECT_EQ(shown["1_zh_font"], "黑体");
    EXPECT_EQ(shown["1_size"], "小二");
    EXPECT_EQ(shown["1_align"], "居中");
    EXPECT_EQ(shown["body_line_val"], "20");
    EXPECT_EQ(shown["page_top"], "2.5");
    EXPECT_EQ(shown["ref_t_zh_font"], "宋体");
    EXPECT_EQ(shown["2_zh_font"], "");
    EXPECT_EQ(bold, "1");
    EXPECT_EQ(remember_box, "1");
    fs::remove_all(home);
}

TEST(GuiManualDialog, ReferenceDefaultHidesDetailRows) {
    auto& ip = guitest::styled_interp();
    const Json init = Json::parse(R"({"ref_use_default": true, "ref_i_zh_font": "宋体", "page_top": 2.5, "global_en_font": ""})");
    const Json caller_copy = init;
    int hidden = -1, shown_again = -1, page_row_hidden = -1;
    std::string page_top, global, margin_y_hidden, margin_y_shown;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        const std::string form = top + ".body.cv.form";
        auto gridded = [&] { return static_cast<int>(ip.to_list(ip.call("grid", "slaves", form)).size()); };
        hidden = gridded();
        page_top = ip.str(control_at(ip, form, form_row("page_top")), "get");
        global = ip.str(control_at(ip, form, form_row("global_en_font")), "get");
        page_row_hidden = static_cast<int>(ip.to_list(ip.call("grid", "slaves", form, "-row", form_row("ref_i_zh_font"))).size());
        ip.update_idletasks();
        margin_y_hidden = ip.str("winfo", "y", control_at(ip, form, form_row("page_top")));
        // Scrolled to the reference section for the picture.
        const double y_ref = ip.real("winfo", "y", control_at(ip, form, form_row("ref_use_default")));
        ip.call(top + ".body.cv", "yview", "moveto", (y_ref - 80) / ip.real("winfo", "height", form));
        guitest::screenshot(top, "manual_dialog_reference_default");
        ip.call(control_at(ip, form, form_row("ref_use_default")), "invoke");  // untick
        ip.update_idletasks();
        shown_again = gridded();
        margin_y_shown = ip.str("winfo", "y", control_at(ip, form, form_row("page_top")));
        ip.call(control_at(ip, form, form_row("ref_use_default")), "invoke");  // tick again
        press(ip, top, "确定，使用此格式");
    });
    auto [ok, values] = g::manual_profile_dialog(ip, ".", init, false);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_EQ(shown_again - hidden, 34);
    EXPECT_EQ(page_row_hidden, 0);
    EXPECT_LT(std::stoi(margin_y_hidden), std::stoi(margin_y_shown));
    EXPECT_EQ(page_top, "2.5");
    EXPECT_EQ(global, "Times New Roman");
    EXPECT_TRUE(ok);
    EXPECT_EQ(values.dump(), R"({"global_en_font":"Times New Roman","ref_use_default":true,"page_top":"2.5","_remember":false})");
    EXPECT_EQ(init, caller_copy);
}

TEST(GuiManualDialog, ButtonsStayInAShortWindow) {
    auto& ip = guitest::styled_interp();
    bool mapped = false;
    long long bar_bottom = 0, height = 0, rows_height = 0;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        // What the form can have on a 1366x768 screen once the title bar and the panel are off.
        ip.call("wm", "geometry", top, "960x560");
        ip.update_idletasks();
        guitest::pump(100);
        mapped = ip.integer("winfo", "ismapped", top + ".bar.ok") == 1;
        bar_bottom = ip.integer("winfo", "y", top + ".bar") + ip.integer("winfo", "height", top + ".bar");
        height = ip.integer("winfo", "height", top);
        rows_height = ip.integer("winfo", "height", top + ".body");
        guitest::screenshot(top, "manual_dialog_short_window");
        press(ip, top, "取消");
    });
    auto [ok, values] = g::manual_profile_dialog(ip, ".", Json(nullptr), false);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(mapped) << "the confirm button is shown";
    EXPECT_LE(bar_bottom, height) << "the button bar lies inside the window";
    EXPECT_GT(rows_height, 100) << "the rows keep room to scroll in";
}

TEST(GuiManualDialog, CancelAndWheel) {
    auto& ip = guitest::styled_interp();
    double moved_up = 0, moved_down = 0, over_label = 0, over_combo = 0;
    std::string combo_after;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        const std::string cv = top + ".body.cv";
        const std::string form = cv + ".form";
        auto top_fraction = [&] { return ip.real("lindex", ip.call(cv, "yview"), 0); };
        ip.call(cv, "yview", "moveto", 0.4);
        double a = top_fraction();
        ip.call("event", "generate", cv, "<MouseWheel>", "-delta", 1000, "-x", 5, "-y", 5);
        moved_up = top_fraction() - a;
        a = top_fraction();
        ip.call("event", "generate", form, "<Button-5>", "-x", 1, "-y", 1);
        moved_down = top_fraction() - a;
        a = top_fraction();
        ip.call("event", "generate", top + ".body.cv.form.l2", "<Button-5>", "-x", 1, "-y", 1);
        over_label = top_fraction() - a;
        // Over a choice list the wheel scrolls the form too and leaves the choice as it was.
        const std::string size = control_at(ip, form, form_row("1_size"));
        pick(ip, size, "小二");
        a = top_fraction();
        ip.call("event", "generate", size, "<Button-5>", "-x", 2, "-y", 2);
        over_combo = top_fraction() - a;
        combo_after = ip.str(size, "get");
        pick(ip, size, "小二");  // the value collected below is not in question here
        type_into(ip, control_at(ip, form, form_row("page_left")), "3");
        ip.call(top + ".bar.remember", "invoke");
        press(ip, top, "取消");
    });
    auto [ok, values] = g::manual_profile_dialog(ip, ".", Json(nullptr), false);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(values, Json::object());
    // Every wheel event moves 3 units whatever its delta, wherever the pointer is in the form.
    EXPECT_LT(moved_up, 0);
    EXPECT_NEAR(moved_down, -moved_up, 0.002);  // units are whole pixels
    EXPECT_NEAR(over_label, moved_down, 0.002);
    EXPECT_NEAR(over_combo, moved_down, 0.002);
    EXPECT_EQ(combo_after, "小二");
}

TEST(GuiConfirmDialog, ExactSpacingBelowSixPointsIsRefusedWithAMessage) {
    auto& ip = guitest::styled_interp();
    const Json profile = Json::parse(R"({"comment_count":1,"levels":{"body":{"line_rule":"exact","line_val":20}}})");
    const int r = edit_row("正文行距(磅)");
    std::string label, shown, message, still_open;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        const std::string form = top + ".area.cv.form";
        label = ip.str(ip.to_list(ip.call("grid", "slaves", form, "-row", r, "-column", 0)).front(), "cget", "-text");
        shown = ip.str(control_at(ip, form, r), "get");
        type_into(ip, control_at(ip, form, r), "0.5");
        answer_box(ip, top, &message, "confirm_dialog_spacing_refused");
        press(ip, top, "确认，使用此要求");  // the message box waits inside
        still_open = ip.str("winfo", "exists", top);
        type_into(ip, control_at(ip, form, r), "1.5倍");
        press(ip, top, "确认，使用此要求");
    });
    auto [ok, edits] = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_EQ(label, "正文行距(磅)");
    EXPECT_EQ(shown, "20");
    std::string flat;  // the message without the breaks and blanks of its lines
    for (char c : message)
        if (c != '\n' && c != ' ') flat += c;
    EXPECT_NE(flat.find("「正文行距」按磅计的行距不能小于6磅，现为「0.5」"), std::string::npos) << message;
    EXPECT_EQ(still_open, "1") << "a refused value keeps the dialog open";
    EXPECT_TRUE(ok);
    EXPECT_EQ(edits, (std::vector<g::ProfileEdit>{{{"levels", "body", "line_val"}, "360"},
                                                  {{"levels", "body", "line_rule"}, "auto"}}));
}

TEST(GuiConfirmDialog, WhatARowCannotReadIsRefusedAndTheDialogStaysOpen) {
    // «12磅», «2字符» and «3cm» typed into their rows were taken without a word, and the copy
    // kept the template's values.
    auto& ip = guitest::styled_interp();
    const Json profile = Json::parse(R"({"comment_count":1,"levels":{"body":{"line_rule":"auto","line_val":360,"sz":21},
                                         "1":{"sz":36}},"spec":{"page":{"top_cm":2.5}}})");
    std::string message, still_open, shown_size;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        const std::string form = top + ".area.cv.form";
        shown_size = ip.str(control_at(ip, form, edit_row("一级标题字号")), "get");
        type_into(ip, control_at(ip, form, edit_row("正文字号")), "12磅");
        type_into(ip, control_at(ip, form, edit_row("正文行距(磅)")), "2行");
        type_into(ip, control_at(ip, form, edit_row("首行缩进(字符)")), "2字符");
        type_into(ip, control_at(ip, form, edit_row("页边距 上(厘米)")), "3cm");
        type_into(ip, control_at(ip, form, edit_row("一级标题字号")), "大四");
        answer_box(ip, top, &message, "confirm_dialog_unreadable_refused");
        press(ip, top, "确认，使用此要求");  // the message box waits inside
        still_open = ip.str("winfo", "exists", top);
        type_into(ip, control_at(ip, form, edit_row("一级标题字号")), "二号");
        press(ip, top, "确认，使用此要求");
    });
    auto [ok, edits] = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_EQ(shown_size, "小二");
    std::string flat;  // the message without the breaks the box adds
    for (char c : message)
        if (c != '\n') flat += c;
    EXPECT_NE(flat.find("「一级标题字号」填写的「大四」无法识别"), std::string::npos) << message;
    EXPECT_NE(flat.find("字号名（如 小四、五号）或磅值"), std::string::npos) << message;
    EXPECT_EQ(still_open, "1") << "a refused text keeps the dialog open";
    EXPECT_TRUE(ok);
    EXPECT_EQ(edits, (std::vector<g::ProfileEdit>{{{"levels", "body", "sz"}, "24"},
                                                  {{"levels", "body", "line_val"}, "480"},
                                                  {{"levels", "body", "line_rule"}, "auto"},
                                                  {{"levels", "body", "indent_chars"}, "2"},
                                                  {{"levels", "body", "indent_type"}, "first"},
                                                  {{"levels", "1", "sz"}, "44"},
                                                  {{"spec", "page", "top_cm"}, "3"}}));
}

TEST(GuiConfirmDialog, TheSummaryShowsWhatTheCorrectionApplies) {
    // A first-line indent of 0 characters took the indent off every body paragraph while the
    // summary the student confirmed did not mention it; the titles that keep their own
    // requirements were not named either.
    auto& ip = guitest::styled_interp();
    const Json profile = Json::parse(R"({"comment_count":0,"levels":{
        "body":{"zh_font":"宋体","sz":24,"align":"both","indent_type":"first","indent_chars":0},
        "1":{"zh_font":"黑体","sz":36},"reference_heading":{"sz":36},"ack_title":{"sz":36},"ack":{"sz":24}}})");
    std::string summary;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        summary = guitest::summary_shown(top);
        guitest::screenshot(top, "confirm_dialog_summary_indent_zero");
        press(ip, top, "放弃（不使用画像）");
    });
    g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_TRUE(guitest::shown_in(summary, "· 正文：字体 宋体，英文 Times New Roman(默认)，字号 小四，对齐 两端对齐，首行缩进 0 字符"))
        << summary;
    EXPECT_TRUE(guitest::shown_in(summary, "· 参考文献、致谢的标题按各自的标题要求排版，修改一级标题不会改变它们")) << summary;
}

TEST(GuiManualDialog, WhatAFieldCannotReadIsRefusedAndTheFormStaysOpen) {
    // «2.5厘米» as a margin and «2字符» as the indent were taken and left out of the profile.
    auto& ip = guitest::styled_interp();
    std::string message;
    bool open_after_refusal = false;
    guitest::when_shown(MANUAL_TITLE, [&] {
        const std::string top = dialog(ip, MANUAL_TITLE);
        const std::string form = top + ".body.cv.form";
        type_into(ip, control_at(ip, form, form_row("page_top")), "2.5厘米");
        type_into(ip, control_at(ip, form, form_row("1_before")), "0.5行");
        const std::string indent = control_at(ip, form, form_row("body_indent"));
        type_into(ip, indent, "两个字符");
        answer_box(ip, top, &message, "manual_dialog_unreadable_refused");
        press(ip, top, "确定，使用此格式");
        open_after_refusal = ip.str("winfo", "exists", top) == "1";
        type_into(ip, indent, "2字符");
        press(ip, top, "确定，使用此格式");
    });
    auto [ok, values] = g::manual_profile_dialog(ip, ".", Json::object(), false);
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_TRUE(open_after_refusal);
    std::string flat;
    for (char c : message)
        if (c != '\n') flat += c;
    EXPECT_NE(flat.find("「正文」中的「首行缩进」填写的「两个字符」无法识别"), std::string::npos) << message;
    EXPECT_NE(flat.find("字符数（如 2 或 2字符）"), std::string::npos) << message;
    ASSERT_TRUE(ok);
    const Json prof = d::build_manual_profile(values);
    EXPECT_EQ(prof["spec"]["page"]["top_cm"], 2.5);
    EXPECT_EQ(prof["levels"]["body"]["indent_chars"], 2.0);
    EXPECT_EQ(prof["levels"]["1"]["before_lines"], 0.5);
}

TEST(GuiConfirmDialog, HalfALineTypedAsLineSpacingIsRefusedWithTheRowsUnits) {
    // «0.5行» in the body's line spacing was taken without a word as 0.5 倍 (line_val 120), a
    // spacing no school asks for: the student meant the space before or after a paragraph.
    auto& ip = guitest::styled_interp();
    const Json profile = Json::parse(R"({"comment_count":1,"levels":{"body":{"line_rule":"auto","line_val":360}}})");
    std::string message, still_open;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        const std::string row = control_at(ip, top + ".area.cv.form", edit_row("正文行距(磅)"));
        type_into(ip, row, "0.5行");
        answer_box(ip, top, &message, "confirm_dialog_half_line_refused");
        press(ip, top, "确认，使用此要求");  // the message box waits inside
        still_open = ip.str("winfo", "exists", top);
        guitest::screenshot(top, "confirm_dialog_half_line_still_open");
        type_into(ip, row, "1.5行");  // one and a half lines is how a student says 1.5 倍
        press(ip, top, "确认，使用此要求");
    });
    auto [ok, edits] = g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    auto flat = [](const std::string& t) {  // without the breaks and blanks the box lays out
        std::string f;
        for (char c : t)
            if (c != '\n' && c != ' ') f += c;
        return f;
    };
    EXPECT_NE(flat(message).find("「正文行距」填写的「0.5行」无法识别"), std::string::npos) << message;
    EXPECT_NE(flat(message).find(flat(d::TAKES_LINE)), std::string::npos) << message;
    EXPECT_EQ(still_open, "1");
    EXPECT_TRUE(ok);
    EXPECT_EQ(edits, (std::vector<g::ProfileEdit>{{{"levels", "body", "line_val"}, "360"},
                                                  {{"levels", "body", "line_rule"}, "auto"}}));
}

TEST(GuiConfirmDialog, TheSummaryShowsValuesAsWordShowsThem) {
    // The review said «行距 1.5 倍», «字号 12.5» and showed the template's bottom margin where
    // the comments asked for another.
    auto& ip = guitest::styled_interp();
    const Json profile = Json::parse(R"({"comment_count":1,
        "levels":{"body":{"zh_font":"宋体","sz":25,"line_rule":"auto","line_val":360},
                  "1":{"sz":32,"align":"center","line_rule":"exact","line_val":20}},
        "spec":{"page":{"bottom_cm":2.5}},
        "page":{"top":"1440","bottom":"1440","left":"1800","right":"1800"}})");
    std::string summary;
    guitest::when_shown(CONFIRM_TITLE, [&] {
        const std::string top = dialog(ip, CONFIRM_TITLE);
        summary = guitest::summary_shown(top);
        guitest::screenshot(top, "confirm_dialog_summary_as_word_shows");
        press(ip, top, "放弃（不使用画像）");
    });
    g::profile_confirm_dialog(ip, ".", profile);
    EXPECT_EQ(guitest::take_failure(), "");
    for (const char* want : {"· 页边距：上 2.54 下 2.5 左 3.17 右 3.17（厘米）",
                             "· 正文：字体 宋体，英文 Times New Roman(默认)，字号 12.5 磅，行距 1.5 倍行距",
                             "· 一级标题：英文 Times New Roman(默认)，字号 三号，对齐 居中，行距 固定值 20 磅"})
        EXPECT_TRUE(guitest::shown_in(summary, want)) << want << "\n" << summary;
}
