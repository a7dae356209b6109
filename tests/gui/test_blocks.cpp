// The building blocks under a real Tk on the virtual display: named fonts that follow the
// main window's width, button styles, the window icon, scroll frames, wrapping and link
// labels, the help and about windows and the desktop-shortcut request.
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "qorv_app/gui/widgets.hpp"
#include "tests/gui/gui_env.hpp"

namespace g = qorv::gui;
namespace d = qorv::gui::detail;
namespace tcl = qorv::gui::tcl;
namespace fs = std::filesystem;

namespace {

long long font_size(tcl::Interp& ip, const char* f) { return ip.integer("font", "configure", f, "-size"); }

std::vector<std::string> toplevels_named(tcl::Interp& ip, const std::string& title) {
    std::vector<std::string> out;
    for (const auto& w : ip.to_list(ip.call("winfo", "children", ".")))
        if (ip.str("winfo", "toplevel", w) == w.str() && ip.str("wm", "title", w) == title) out.push_back(w.str());
    return out;
}

const std::string ICON = std::string(QORV_SOURCE_DIR) + "/qorv_app/assets/icon.png";

}  // namespace

TEST(GuiFonts, TwelveNamedFontsWithResolvedFamilies) {
    auto& ip = guitest::styled_interp();
    for (const auto& row : d::FONT_BASE) {
        EXPECT_EQ(font_size(ip, row.name), row.size) << row.name;
        const std::string fam = ip.str("font", "configure", row.name, "-family");
        // The CJK faces of the setup stand in for the Windows families.
        if (std::string(row.family) == "KaiTi") EXPECT_EQ(fam, "Noto Serif CJK SC");
        else EXPECT_EQ(fam, "Noto Sans CJK SC");
    }
    EXPECT_EQ(ip.str("font", "configure", g::F_TITLE, "-weight"), "bold");
    EXPECT_EQ(ip.str("font", "configure", g::F_BODY, "-weight"), "normal");
}

TEST(GuiFonts, ScaleWithTheMainWindowWidth) {
    auto& ip = guitest::styled_interp();
    // A stand-in for the main window: the root with labels in named fonts, and the resize
    // handler bound to its "<Configure>" as the main window binds it.
    std::optional<double> last;
    std::string handler = ip.action([&] { d::on_resize(ip, ".", last); });
    ip.bind(".", "<Configure>", handler);
    std::string frame = ip.child_path(".", "fontdemo");
    ip.call("frame", frame, "-bg", g::PAPER);
    ip.call("pack", frame, "-fill", "both", "-expand", 1);
    for (const char* f : {g::F_TITLE, g::F_BODY, g::F_SMALL, g::F_FOOT}) {
        std::string l = ip.child_path(frame, "l");
        ip.call("label", l, "-text", std::string(f) + "：稿匠 论文格式把脉", "-font", f, "-bg", g::PAPER);
        ip.call("pack", l, "-anchor", "w");
    }
    ip.call("wm", "geometry", ".", "1000x700");
    guitest::pump(200);
    EXPECT_EQ(font_size(ip, g::F_TITLE), 20);
    const long long wide = ip.integer("font", "measure", g::F_TITLE, "稿匠论文格式");
    guitest::screenshot(".", "fonts_at_1000px");

    ip.call("wm", "geometry", ".", "720x700");
    guitest::pump(300);
    EXPECT_NEAR(d::cur_scale(ip), 0.8, 1e-9);
    EXPECT_EQ(font_size(ip, g::F_TITLE), 16);
    EXPECT_EQ(font_size(ip, g::F_FOOT), 9);
    EXPECT_EQ(font_size(ip, g::F_BODY), 10);
    EXPECT_EQ(d::geo(ip, 620, 620), "496x496");
    EXPECT_LT(ip.integer("font", "measure", g::F_TITLE, "稿匠论文格式"), wide);
    guitest::screenshot(".", "fonts_at_720px");

    // Small moves are ignored; widening restores the base sizes, never beyond them.
    ip.call("wm", "geometry", ".", "730x700");
    guitest::pump(200);
    EXPECT_DOUBLE_EQ(*last, 720.0 / 900);
    ip.call("wm", "geometry", ".", "1200x700");
    guitest::pump(300);
    EXPECT_EQ(font_size(ip, g::F_TITLE), 20);
    EXPECT_NEAR(*last, 1200.0 / 900, 1e-9);
    EXPECT_EQ(d::geo(ip, 960, 780), "960x780");

    ip.call("bind", ".", "<Configure>", "");
    ip.delete_command(handler);
    ip.call("destroy", frame);
    ip.call("wm", "geometry", ".", "1000x700");
    guitest::pump(100);
}

TEST(GuiTheme, ButtonStylesAndIcon) {
    auto& ip = guitest::styled_interp();
    EXPECT_EQ(ip.str("ttk::style", "theme", "use"), "clam");
    EXPECT_EQ(ip.str("ttk::style", "configure", "Primary.TButton", "-background"), g::CINNABAR);
    EXPECT_EQ(ip.str("ttk::style", "lookup", "Primary.TButton", "-background", "disabled"), "#c8a79f");
    EXPECT_EQ(ip.str("ttk::style", "lookup", "Primary.TButton", "-foreground", "disabled"), "#f5e9e6");
    EXPECT_EQ(ip.str("ttk::style", "lookup", "Primary.TButton", "-background", "active"), g::CINNABAR_D);
    EXPECT_EQ(ip.str("ttk::style", "lookup", "Ghost.TButton", "-foreground"), g::ACCENT);
    EXPECT_EQ(ip.str("ttk::style", "lookup", "TButton", "-font"), g::F_BODY);
    EXPECT_EQ(ip.str("ttk::style", "lookup", "Ghost.TButton", "-font"), g::F_SMALL);

    std::string t = ip.child_path(".", "buttons");
    ip.call("toplevel", t, "-bg", g::PAPER);
    ip.call("wm", "title", t, "按钮样式");
    int i = 0;
    for (auto [style, text, state] : {std::tuple{"TButton", "上一步", "!disabled"}, std::tuple{"Primary.TButton", "下一步", "!disabled"},
                                      std::tuple{"Primary.TButton", "下一步", "disabled"}, std::tuple{"Ghost.TButton", "选择…", "!disabled"}}) {
        std::string b = t + ".b" + std::to_string(++i);
        ip.call("ttk::button", b, "-text", text, "-style", style, "-width", d::btn_display_width(text));
        ip.call(b, "state", state);
        ip.call("pack", b, "-side", "left", "-padx", 8, "-pady", 12);
    }
    // The icon of our own making loads; a missing or broken icon is ignored silently.
    ASSERT_TRUE(fs::exists(ICON));
    auto photos = [&] { return ip.to_list(ip.call("image", "names")).size(); };
    const auto before = photos();
    d::apply_app_icon(ip, t, ICON);
    ASSERT_EQ(photos(), before + 1);
    std::string img;
    for (const auto& i : ip.to_list(ip.call("image", "names")))
        if (ip.str("image", "type", i) == "photo" && ip.str(i, "cget", "-file") == ICON) img = i.str();
    ASSERT_FALSE(img.empty());
    EXPECT_EQ(ip.str("image", "width", img), "256");
    const std::string broken = std::string(QORV_SCREENSHOT_DIR) + "/not_an_icon.png";
    fs::create_directories(QORV_SCREENSHOT_DIR);
    { std::ofstream(broken) << "no image"; }
    EXPECT_NO_THROW(d::apply_app_icon(ip, t, broken));
    EXPECT_NO_THROW(d::apply_app_icon(ip, t, "/nonexistent/icon.png", true));
    fs::remove(broken);
    guitest::screenshot(t, "button_styles");
    ip.call("destroy", t);
}

TEST(GuiScrollFrame, WheelWrapAndWidth) {
    auto& ip = guitest::styled_interp();
    std::string t = ip.child_path(".", "sf");
    ip.call("toplevel", t);
    ip.call("wm", "geometry", t, "500x300+20+20");
    std::string inner = d::scroll_frame(ip, t);
    std::vector<std::string> labels;
    for (int i = 0; i < 80; ++i) {
        std::string l = ip.child_path(inner, "l");
        ip.call("label", l, "-text", "第 " + std::to_string(i) + " 行：标题层级、字体字号、页边距、行距", "-bg", g::PAPER,
                "-wraplength", 420, "-justify", "left");
        if (i < 2) d::auto_wrap(ip, l, inner, 44);
        ip.call("pack", l, "-anchor", "w", "-padx", 44);
        labels.push_back(l);
    }
    guitest::pump(700);  // past both re-synchronisation timers
    const std::string cv = ip.str("winfo", "parent", inner);
    // The inner frame is exactly as wide as the canvas; labels wrap to it less 88 pixels.
    EXPECT_EQ(ip.integer("winfo", "width", inner), ip.integer("winfo", "width", cv));
    const long long w = ip.integer("winfo", "width", inner);
    EXPECT_EQ(ip.integer(labels[0], "cget", "-wraplength"), w - 88);
    EXPECT_EQ(ip.integer(labels[1], "cget", "-wraplength"), w - 88);
    EXPECT_EQ(ip.integer(labels[2], "cget", "-wraplength"), 420);
    EXPECT_FALSE(ip.str(cv, "cget", "-scrollregion").empty());

    auto top_fraction = [&] { return ip.real("lindex", ip.call(cv, "yview"), 0); };
    auto wheel = [&](const std::string& target, const std::string& ev, int delta) {
        ip.call(cv, "yview", "moveto", 0.5);
        const double before = top_fraction();
        if (ev == "<MouseWheel>") ip.call("event", "generate", target, ev, "-delta", delta, "-x", 5, "-y", 5);
        else ip.call("event", "generate", target, ev, "-x", 5, "-y", 5);
        ip.update_idletasks();
        return top_fraction() - before;
    };
    const double down3 = wheel(cv, "<Button-5>", 0);
    EXPECT_GT(down3, 0);
    EXPECT_NEAR(wheel(cv, "<Button-4>", 0), -down3, 1e-9);
    EXPECT_NEAR(wheel(cv, "<MouseWheel>", 120), -down3, 1e-9);
    EXPECT_NEAR(wheel(cv, "<MouseWheel>", -120), down3, 1e-9);
    EXPECT_NEAR(wheel(inner, "<MouseWheel>", 60), -down3, 1e-9);
    EXPECT_NEAR(wheel(cv, "<MouseWheel>", -130), down3, 1e-9);
    EXPECT_NEAR(wheel(cv, "<MouseWheel>", 250), -2 * down3, 1e-9);
    EXPECT_NEAR(wheel(cv, "<MouseWheel>", 360), -3 * down3, 1e-9);
    // Over a label inside the frame the wheel scrolls as well, those added later included.
    EXPECT_NEAR(wheel(labels[3], "<Button-5>", 0), down3, 1e-9);
    EXPECT_NEAR(wheel(labels[79], "<MouseWheel>", 120), -down3, 1e-9);
    // A wrapped label removed before its container resizes: the others still follow, quietly.
    ip.call("destroy", labels[1]);
    ip.call("wm", "geometry", t, "560x300");
    guitest::pump(300);
    EXPECT_EQ(ip.integer(labels[0], "cget", "-wraplength"), ip.integer("winfo", "width", inner) - 88);
    guitest::screenshot(t, "scroll_frame");
    // Closing at once, before the timers fire, leaves no background error.
    std::string t2 = ip.child_path(".", "sf");
    ip.call("toplevel", t2);
    d::scroll_frame(ip, t2);
    ip.call("destroy", t2);
    ip.call("destroy", t);
    guitest::pump(700);
}

TEST(GuiLinkLabel, OpensTheSiteAndChangesColour) {
    auto& ip = guitest::styled_interp();
    std::vector<std::string> opened;
    d::set_opener(ip, [&](const std::string& u) { opened.push_back(u); });
    std::string t = ip.child_path(".", "link");
    ip.call("toplevel", t, "-bg", g::PAPER);
    ip.call("wm", "geometry", t, "300x80+30+30");
    std::string l = d::site_label(ip, t);
    ip.call("pack", l, "-pady", 20);
    guitest::pump(100);
    EXPECT_EQ(ip.str(l, "cget", "-text"), g::OFFICIAL_SITE_TEXT);
    EXPECT_EQ(ip.str(l, "cget", "-bg"), g::PAPER);
    EXPECT_EQ(ip.str(l, "cget", "-cursor"), "hand2");
    ip.call("event", "generate", l, "<Enter>");
    EXPECT_EQ(ip.str(l, "cget", "-fg"), "#0c447c");
    ip.call("event", "generate", l, "<Button-1>", "-x", 3, "-y", 3);
    ip.update_idletasks();
    EXPECT_EQ(opened, (std::vector<std::string>{g::OFFICIAL_SITE}));
    EXPECT_EQ(ip.str(l, "cget", "-fg"), "#0c447c");
    ip.call("event", "generate", l, "<Leave>");
    EXPECT_EQ(ip.str(l, "cget", "-fg"), "#185FA5");
    guitest::screenshot(t, "link_label");
    ip.call("destroy", t);
    d::set_opener(ip, nullptr);
}

TEST(GuiHelpWindow, OpensOnceRewrapsAndCloses) {
    auto& ip = guitest::styled_interp();
    g::show_help(ip, ".");
    // A second click brings the open window to the front; it opens no other.
    g::show_help(ip, ".");
    guitest::pump(600);
    auto wins = toplevels_named(ip, "使用帮助 · 稿匠");
    ASSERT_EQ(wins.size(), 1u);
    const std::string w = wins[0];
    EXPECT_EQ(ip.str("wm", "minsize", w), "680 560");
    EXPECT_EQ(ip.str("winfo", "width", w), "805");
    EXPECT_EQ(ip.str("winfo", "height", w), "680");
    // Every item label: body texts in F_SUBTITLE, titles in the fixed KaiTi 12 bold.
    auto all = guitest::descendants(w);
    int bodies = 0, titles = 0;
    std::string first_body, last_body;
    for (const auto& x : all) {
        if (ip.str("winfo", "class", x) != "Label") continue;
        const std::string font = ip.str(x, "cget", "-font");
        if (font == g::F_SUBTITLE) {
            ++bodies;
            if (first_body.empty()) first_body = x;
            last_body = x;
        }
        if (font == "KaiTi 12 bold") ++titles;
    }
    EXPECT_EQ(bodies, 8);
    EXPECT_EQ(titles, 8);
    // The bodies break between Chinese characters, not only at blanks: every line as shown fits
    // the wrap length, and each but the last is filled to within a few characters of it.
    auto expect_filled = [&](const std::string& when) {
        const long long em = ip.integer("font", "measure", g::F_SUBTITLE, "中");
        for (const auto& x : all) {
            if (ip.str("winfo", "class", x) != "Label" || ip.str(x, "cget", "-font") != g::F_SUBTITLE) continue;
            const long long wrap = ip.integer(x, "cget", "-wraplength");
            const auto lines = ip.to_list(ip.call("split", ip.call(x, "cget", "-text"), "\n"));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const long long lw = ip.integer("font", "measure", g::F_SUBTITLE, lines[i]);
                EXPECT_LE(lw, wrap) << when << ": " << lines[i].str();
                if (i + 1 < lines.size()) {
                    EXPECT_GT(lw, wrap - 4 * em) << when << ": " << lines[i].str();
                }
            }
        }
    };
    expect_filled("805 wide");
    // A question about Windows, which this build does not run on, is not asked.
    EXPECT_TRUE(guitest::find_widget(w, "Label", "-text", "Q4 · 打开软件时 Windows 弹出“已保护你的电脑 / 已拦截”提示？").empty());
    EXPECT_FALSE(guitest::find_widget(w, "Label", "-text", "Q3 · 论文安全吗？会上传吗？").empty());
    EXPECT_FALSE(guitest::find_widget(w, "Label", "-text", "使 用 帮 助").empty());
    guitest::screenshot(w, "help_window");
    // At the minimum width every item label re-wraps, not only the last one.
    ip.call("wm", "geometry", w, "680x560");
    guitest::pump(400);
    const std::string inner = ip.str("winfo", "parent", first_body);
    const long long iw = ip.integer("winfo", "width", inner);
    EXPECT_EQ(ip.integer(first_body, "cget", "-wraplength"), iw - 80);
    EXPECT_EQ(ip.integer(last_body, "cget", "-wraplength"), iw - 80);
    expect_filled("680 wide");
    guitest::screenshot(w, "help_window_minimum_width");
    ip.call("wm", "geometry", w, "1100x680");
    guitest::pump(400);
    EXPECT_GT(ip.integer(first_body, "cget", "-wraplength"), 660);
    for (const auto& x : wins) ip.call("destroy", x);
    guitest::pump(100);
    EXPECT_TRUE(toplevels_named(ip, "使用帮助 · 稿匠").empty());
}

TEST(GuiHelpWindow, HelpAndAboutFitALaptopScreenAndScrollUnderThePointer) {
    // On a 1040x660 screen the bottom 20 pixels of both windows and the scrollbar's arrow
    // were off the screen; the wheel did nothing over the help text itself.
    auto& ip = guitest::styled_interp();
    d::set_screen_size(ip, std::pair<long long, long long>{1040, 660});
    struct Back {
        tcl::Interp& ip;
        ~Back() {
            for (const char* title : {"使用帮助 · 稿匠", "关于 · 稿匠"})
                for (const auto& w : toplevels_named(ip, title)) ip.try_eval({"destroy", w});
            d::set_screen_size(ip, std::nullopt);
        }
    } back{ip};
    g::show_help(ip, ".");
    g::show_about(ip, ".", "1.3.134");
    guitest::pump(700);
    for (const char* title : {"使用帮助 · 稿匠", "关于 · 稿匠"}) {
        SCOPED_TRACE(title);
        const auto wins = toplevels_named(ip, title);
        ASSERT_EQ(wins.size(), 1u);
        const std::string w = wins[0];
        const long long y = ip.integer("winfo", "rooty", w), h = ip.integer("winfo", "height", w);
        const long long x = ip.integer("winfo", "rootx", w), width = ip.integer("winfo", "width", w);
        // Whole on the screen with its title bar above and a desktop panel below.
        EXPECT_LE(y + h, 660 - 48) << ip.str("wm", "geometry", w);
        EXPECT_GE(y, 32);
        EXPECT_LE(x + width, 1040);
        const auto minsize = ip.to_list(ip.call("wm", "minsize", w));
        EXPECT_LE(ip.to_int(minsize[1]), h);
        guitest::screenshot(w, std::string(title == std::string("关于 · 稿匠") ? "about" : "help") + "_window_1040x660");
    }
    // The wheel over an item's text scrolls the help.
    const std::string help = toplevels_named(ip, "使用帮助 · 稿匠")[0];
    std::string body;
    for (const auto& x : guitest::descendants(help))
        if (ip.str("winfo", "class", x) == "Label" && ip.str(x, "cget", "-font") == g::F_SUBTITLE) body = x;
    ASSERT_FALSE(body.empty());
    std::string cv;
    for (const auto& x : ip.to_list(ip.call("winfo", "children", help)))
        if (ip.str("winfo", "class", x) == "Canvas") cv = x.str();
    ASSERT_FALSE(cv.empty());
    auto first = [&] { return ip.real("lindex", ip.call(cv, "yview"), 0); };
    ip.call(cv, "yview", "moveto", 0.3);
    const double before = first();
    ip.call("event", "generate", body, "<Button-5>", "-x", 3, "-y", 3);
    EXPECT_GT(first(), before);
}

TEST(GuiAboutWindow, ShowsVersionAndCloses) {
    auto& ip = guitest::styled_interp();
    std::vector<std::string> opened;
    d::set_opener(ip, [&](const std::string& u) { opened.push_back(u); });
    g::show_about(ip, ".", "1.3.134");
    guitest::pump(600);
    auto wins = toplevels_named(ip, "关于 · 稿匠");
    ASSERT_EQ(wins.size(), 1u);
    const std::string w = wins[0];
    EXPECT_EQ(ip.str("winfo", "width", w), "565");
    EXPECT_EQ(ip.str("wm", "minsize", w), "520 560");
    EXPECT_FALSE(guitest::find_widget(w, "Label", "-text", "版本 v1.3.134").empty());
    const std::string slogan = guitest::find_widget(w, "Label", "-text", "以学校模板为准绳，为论文格式把脉。");
    ASSERT_FALSE(slogan.empty());
    EXPECT_EQ(ip.integer(slogan, "cget", "-wraplength"), 0);
    const std::string point = guitest::find_widget(w, "Label", "-text", "关于本软件");
    const long long iw = ip.integer("winfo", "width", ip.str("winfo", "parent", point));
    EXPECT_EQ(ip.integer(point, "cget", "-wraplength"), iw - 88);
    // The link opens the site.
    std::string link;
    for (const auto& x : guitest::descendants(w))
        if (ip.str("winfo", "class", x) == "Label" && ip.str(x, "cget", "-cursor") == "hand2") link = x;
    ASSERT_FALSE(link.empty());
    ip.call("event", "generate", link, "<Button-1>", "-x", 2, "-y", 2);
    ip.update_idletasks();
    EXPECT_EQ(opened, (std::vector<std::string>{g::OFFICIAL_SITE}));
    guitest::screenshot(w, "about_window");
    ip.call("destroy", w);
    guitest::pump(100);
    EXPECT_TRUE(toplevels_named(ip, "关于 · 稿匠").empty());
    d::set_opener(ip, nullptr);
}

TEST(GuiDesktopShortcut, ElsewhereOnlyExplains) {
    auto& ip = guitest::styled_interp();
    EXPECT_FALSE(d::is_frozen_exe());
    EXPECT_TRUE(d::is_packaged_exe_name("稿匠.exe"));
    EXPECT_TRUE(d::is_packaged_exe_name("GAOJIANG.EXE"));
    EXPECT_FALSE(d::is_packaged_exe_name("gaojiang-dev.exe"));
    EXPECT_FALSE(d::is_packaged_exe_name("gaojiang"));
    EXPECT_FALSE(d::is_packaged_exe_name(""));
    EXPECT_EQ(d::desktop_shortcut_path(), d::desktop_dir() + "/稿匠.lnk");
    EXPECT_EQ(fs::path(d::desktop_dir()).filename(), "Desktop");
    EXPECT_FALSE(d::desktop_shortcut_exists());
    EXPECT_FALSE(d::create_desktop_shortcut(ip, ".", true));
    EXPECT_TRUE(toplevels_named(ip, "桌面快捷方式").empty());
    d::maybe_auto_shortcut(ip, ".");
    guitest::pump(50);
    EXPECT_TRUE(toplevels_named(ip, "桌面快捷方式").empty());
    // Not silent: the information box over the main window, answered like a user.
    std::string seen_text;
    guitest::when_shown("桌面快捷方式", [&] {
        auto boxes = toplevels_named(ip, "桌面快捷方式");
        if (boxes.empty()) throw std::runtime_error("no information box");
        for (const auto& x : guitest::descendants(boxes[0])) {
            std::string text;
            if (ip.try_eval({x, "cget", "-text"}) && (text = ip.str(x, "cget", "-text")).find("Windows") != std::string::npos)
                seen_text = text;
        }
        guitest::screenshot(boxes[0], "shortcut_info_box");
        for (const auto& x : guitest::descendants(boxes[0]))
            if (ip.str("winfo", "class", x) == "Button" || ip.str("winfo", "class", x) == "TButton") {
                ip.call(x, "invoke");
                return;
            }
    });
    EXPECT_FALSE(d::create_desktop_shortcut(ip, ".", false));
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_EQ(seen_text, "仅 Windows 正式版支持自动创建；\n可手动：右键主程序 → 发送到 → 桌面快捷方式。");
}

TEST(GuiHelpWindow, HelpAndAboutCloseByTheirButtonAndByEscape) {
    // Without a window manager neither window had anything to close it by.
    auto& ip = guitest::styled_interp();
    const std::pair<const char*, std::function<void()>> windows[] = {
        {"使用帮助 · 稿匠", [&] { g::show_help(ip, "."); }},
        {"关于 · 稿匠", [&] { g::show_about(ip, ".", "1.3.134"); }},
    };
    for (const auto& [title, open] : windows) {
        SCOPED_TRACE(title);
        open();
        guitest::pump(500);
        auto wins = toplevels_named(ip, title);
        ASSERT_EQ(wins.size(), 1u);
        const std::string close = guitest::find_widget(wins[0], "TButton", "-text", "关闭");
        ASSERT_FALSE(close.empty());
        EXPECT_EQ(ip.integer("winfo", "ismapped", close), 1);
        guitest::screenshot(wins[0], std::string(title == std::string("关于 · 稿匠") ? "about" : "help") + "_window_close_button");
        // A click on the button.
        const long long w = ip.integer("winfo", "width", close), h = ip.integer("winfo", "height", close);
        ip.call("event", "generate", close, "<Enter>", "-x", w / 2, "-y", h / 2);
        ip.call("event", "generate", close, "<ButtonPress-1>", "-x", w / 2, "-y", h / 2);
        ip.call("event", "generate", close, "<ButtonRelease-1>", "-x", w / 2, "-y", h / 2);
        guitest::pump(100);
        EXPECT_TRUE(toplevels_named(ip, title).empty());
        // Escape, wherever the focus is in the window.
        open();
        guitest::pump(500);
        wins = toplevels_named(ip, title);
        ASSERT_EQ(wins.size(), 1u);
        const std::string inner = guitest::descendants(wins[0]).back();
        ip.call("focus", "-force", inner);
        guitest::pump(50);
        ip.call("event", "generate", inner, "<Key-Escape>");
        guitest::pump(100);
        EXPECT_TRUE(toplevels_named(ip, title).empty());
    }
}
