/*
 * Builds the Tk side of the GUI through a Tcl interpreter: fonts, theme, scrolling areas, wrapped
 * labels, tooltips, message boxes, and the help and about windows. What must last between calls
 * sits in one UiState per interpreter, reached through state(). Callbacks are registered through a
 * WidgetScope, which ties commands and timers to a widget and drops them when it is destroyed.
 * Both windows follow one path: raise_open, else open_fitted, then scroll_frame for the content
 * and closable for the button row. init_fonts has to run before apply_scale, which resizes just
 * the fonts recorded there.
 */
#include "qorv_app/gui/widgets.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "qorv_app/core/common/text.hpp"

extern char** environ;

namespace qorv::gui {

using tcl::list;
using tcl::Obj;

namespace detail {

namespace fs = std::filesystem;

// ---- per-interpreter state ----------------------------------------------------------------

namespace {

// Lives as long as its interpreter: state() creates it on first use and Tcl frees it through
// free_state when the interpreter is deleted.
struct UiState {
    std::vector<std::pair<std::string, int>> fonts;  // name, base size, in table order
    // Holds the clamped factor that apply_scale last used, so window sizes from geo() grow in step
    // with the fonts.
    double cur_scale = 1.0;
    // When empty, open_external falls back to xdg_open.
    Opener opener;
    std::map<std::string, std::string> tips;  // widget -> its tooltip text
    // When set, screen_size returns this pair instead of asking Tk.
    std::optional<std::pair<long long, long long>> screen;  // a test's screen size
};

// Has the signature Tcl requires of an assoc-data delete procedure; it is the sole place that
// deletes a UiState.
void free_state(ClientData cd, Tcl_Interp*) { delete static_cast<UiState*>(cd); }

// Looks the state up under a fixed key in the interpreter's assoc data and creates it on a miss.
// The object does not move, so the reference stays usable until the interpreter is deleted.
UiState& state(tcl::Interp& ip) {
    static const char* KEY = "qorv::ui";
    auto* st = static_cast<UiState*>(Tcl_GetAssocData(ip.raw(), KEY, nullptr));
    if (!st) {
        st = new UiState;
        Tcl_SetAssocData(ip.raw(), KEY, &free_state, st);
    }
    return *st;
}

// Treats a Tcl error as "no such widget", so late timers and handlers can ask about a window, or a
// whole application, that is already gone without having to catch anything themselves.
bool exists(tcl::Interp& ip, const std::string& w) {
    try {
        return ip.str("winfo", "exists", w) == "1";
    } catch (const tcl::TclError&) {
        return false;
    }
}

}  // namespace

// ---- WidgetScope --------------------------------------------------------------------------

struct WidgetScope::State {
    // Not owned: the interpreter has to outlive every callback that holds this state.
    tcl::Interp* ip;
    std::string widget;
    // Names of the Tcl commands to delete with the widget, the destroy handler's own among them.
    std::vector<std::string> commands;
    // Ids returned by Tcl's "after". Those of timers that have fired stay in the list, as
    // cancelling an unknown id does nothing in Tcl.
    std::vector<std::string> timers;
    bool gone = false;
};

// The WidgetScope object may be a short-lived local, as it is in scroll_frame and set_tooltip. The
// destroy handler registered here holds a shared pointer to the state, so the lists of commands
// and timers survive until the widget goes, and what is added later through the same scope is
// cleaned up too.
WidgetScope::WidgetScope(tcl::Interp& ip, const std::string& widget) : st_(std::make_shared<State>()) {
    st_->ip = &ip;
    st_->widget = widget;
    auto keep = st_;  // the scope lives as long as its widget's destroy handler
    std::string cmd = ip.command([keep](tcl::CallContext& c) {
        // A toplevel's bindings also see the destruction of every child: act on its own only.
        if (c.arg(0) != keep->widget || keep->gone) return;
        keep->gone = true;
        for (const auto& t : keep->timers) keep->ip->try_eval({"after", "cancel", t});
        // Deletion is deferred because the list includes the command running right now, and other
        // <Destroy> handlers made through this scope, such as the one in set_tooltip, may still be
        // due for the same event.
        for (const auto& n : keep->commands) keep->ip->delete_command_later(n);
        keep->commands.clear();
    });
    st_->commands.push_back(cmd);
    ip.bind(widget, "<Destroy>", cmd, {"%W"}, true);
}

const std::string& WidgetScope::widget() const { return st_->widget; }

// Registers the callback with the interpreter and records its name, so that it is deleted with the
// widget. The returned name is what goes into a bind or "after" script.
std::string WidgetScope::command(tcl::Callback fn) {
    std::string name = st_->ip->command(std::move(fn));
    st_->commands.push_back(name);
    return name;
}

std::string WidgetScope::action(std::function<void()> fn) { return command([fn = std::move(fn)](tcl::CallContext&) { fn(); }); }

// One-shot timer. Its id is recorded so that closing the widget first cancels it; otherwise the
// script would call a command that has been deleted.
void WidgetScope::after(int ms, std::function<void()> fn) {
    std::string name = action(std::move(fn));
    st_->timers.push_back(st_->ip->str("after", ms, tcl::Interp::script(name)));
}

// ---- fonts --------------------------------------------------------------------------------

std::set<std::string> installed_families(tcl::Interp& ip) {
    std::set<std::string> out;
    for (const auto& f : ip.to_list(ip.call("font", "families"))) out.insert(f.str());
    return out;
}

// Creates the named fonts of FONT_BASE at their base size, picking for each a family according to
// the platform and what is installed. Tk refuses to create a font name that exists already, so
// this is meant to run once per interpreter, before any widget uses the names.
void init_fonts(tcl::Interp& ip) {
    const auto installed = installed_families(ip);
    const std::string os = os_name();
    auto& st = state(ip);
    st.fonts.clear();
    for (const auto& row : FONT_BASE) {
        std::vector<Obj> words = {"font", "create", row.name, "-family", resolve_family(row.family, os, installed),
                                  "-size", row.size};
        // A row without a weight leaves the option out, which gives Tk's default, normal.
        if (row.weight) {
            words.emplace_back("-weight");
            words.emplace_back(row.weight);
        }
        ip.eval(words);
        st.fonts.emplace_back(row.name, row.size);
    }
}

// Sizes are computed from the recorded base sizes and not from the current ones, so repeated
// resizes add up no rounding error. Widgets that use the named fonts are redrawn by Tk itself once
// a font is reconfigured.
void apply_scale(tcl::Interp& ip, double factor) {
    auto& st = state(ip);
    const double f = clamp_scale(factor);
    st.cur_scale = f;
    for (const auto& [name, base] : st.fonts) ip.call("font", "configure", name, "-size", scaled_size(base, f));
}

double cur_scale(tcl::Interp& ip) { return state(ip).cur_scale; }

std::string geo(tcl::Interp& ip, int w, int h) { return detail::geo(w, h, cur_scale(ip)); }

// Turns the root window's present width into a font scale. last_scale belongs to the caller and is
// both read and written: resize_factor compares against it and yields a value just when the fonts
// should change, so an empty result leaves everything as it is. A root that is already destroyed
// is ignored.
void on_resize(tcl::Interp& ip, const std::string& root, std::optional<double>& last_scale) {
    long long width = 0;
    try {
        width = ip.integer("winfo", "width", root);
    } catch (const tcl::TclError&) {
        return;
    }
    if (auto f = resize_factor(width, last_scale)) {
        last_scale = *f;
        apply_scale(ip, *f);
    }
}

// ---- theme and icon -----------------------------------------------------------------------

void build_style(tcl::Interp& ip) {
    // The theme is chosen first because ttk keeps style settings per theme: the settings below
    // would otherwise land in the theme being left. If the switch fails, they apply to whichever
    // theme is current.
    ip.try_eval({"ttk::style", "theme", "use", "clam"});
    ip.call("ttk::style", "configure", "TButton", "-font", F_BODY, "-padding", list(12, 6), "-background", "#eae3d3",
            "-foreground", INK);
    // A map lists state and value in pairs and ttk takes the first that matches; in other states
    // the configured value above holds.
    ip.call("ttk::style", "map", "TButton", "-background", list("active", "#ded6c2", "disabled", "#f0ece1"));
    ip.call("ttk::style", "configure", "Primary.TButton", "-font", F_BTN, "-padding", list(12, 10), "-background",
            CINNABAR, "-foreground", "white");
    ip.call("ttk::style", "map", "Primary.TButton", "-background", list("active", CINNABAR_D, "disabled", "#c8a79f"),
            "-foreground", list("disabled", "#f5e9e6"));
    ip.call("ttk::style", "configure", "Ghost.TButton", "-font", F_SMALL, "-padding", list(8, 5), "-background", PANEL,
            "-foreground", ACCENT);
    ip.call("ttk::style", "map", "Ghost.TButton", "-background", list("active", "#efe9db", "disabled", "#f4f0e6"));
}

// An icon is mere decoration, so a missing file returns quietly and any failure is swallowed. With
// as_default, the image also applies to toplevels created later.
void apply_app_icon(tcl::Interp& ip, const std::string& win, const std::string& icon_path, bool as_default) {
    try {
        std::error_code ec;
        if (!fs::is_regular_file(icon_path, ec)) return;
        std::string img = ip.str("image", "create", "photo", "-file", icon_path);
        ip.call("wm", "iconphoto", win, img);
        if (as_default) ip.call("wm", "iconphoto", win, "-default", img);
        // The image is a named Tk image: it stays as long as the interpreter (the windows).
    } catch (...) {
        // Tk's default icon stays.
    }
}

// ---- scroll frame, wrapping, link ---------------------------------------------------------

std::string scroll_frame(tcl::Interp& ip, const std::string& parent, const std::string& bg) {
    const std::string cv = ip.child_path(parent, "cv");
    const std::string sb = ip.child_path(parent, "sb");
    ip.call("canvas", cv, "-bg", bg, "-highlightthickness", 0);
    ip.call("ttk::scrollbar", sb, "-orient", "vertical", "-command", list(cv, "yview"));
    ip.call(cv, "configure", "-yscrollcommand", list(sb, "set"));
    const std::string inner = cv + ".inner";
    ip.call("frame", inner, "-bg", bg);
    // A canvas scrolls its items and not its child widgets, so the frame is embedded as a window
    // item. The item id is kept for setting its width later.
    const std::string item = ip.str(cv, "create", "window", 0, 0, "-window", inner, "-anchor", "nw");
    ip.call("grid", cv, "-row", 0, "-column", 0, "-sticky", "nsew");
    ip.call("grid", sb, "-row", 0, "-column", 1, "-sticky", "ns");
    ip.call("grid", "rowconfigure", parent, 0, "-weight", 1);
    ip.call("grid", "columnconfigure", parent, 0, "-weight", 1);

    // Bound to the canvas, so that every handler and timer below ends with it.
    WidgetScope scope(ip, cv);
    auto sync = [&ip, cv] {
        // Pending layout is finished first, so that bbox measures the frame at its new size and
        // not the one before.
        ip.try_eval({"update", "idletasks"});
        // A timer may outlive a window that was closed at once: then there is nothing to fit.
        if (!exists(ip, cv)) return;
        ip.call(cv, "configure", "-scrollregion", ip.call(cv, "bbox", "all"));
    };
    std::string sync_cmd = scope.action(sync);
    ip.bind(inner, "<Configure>", sync_cmd);
    // Keeps the inner frame exactly as wide as the canvas, so that content scrolls vertically
    // alone. The new width gives the inner frame a <Configure> event of its own, on which labels
    // set up by auto_wrap break their text again; this changes the height, and sync then updates
    // the scroll region.
    std::string on_cv = scope.command([&ip, cv, item, sync](tcl::CallContext&) {
        if (!exists(ip, cv)) return;
        ip.call(cv, "itemconfigure", item, "-width", ip.integer("winfo", "width", cv));
        sync();
    });
    ip.bind(cv, "<Configure>", on_cv, {"%w"});
    // Arguments are the button number and the wheel delta. X reports the wheel as buttons 4 and 5,
    // three units up or down; <MouseWheel> sends button 0 and a signed delta.
    std::string wheel = scope.command([&ip, cv](tcl::CallContext& c) {
        long long button = c.arg_int(0);
        long long step;
        if (button == 4) {
            step = -3;
        } else if (button == 5) {
            step = 3;
        } else {
            long long d = c.arg_int(1);
            // Small deltas, as from fine-grained wheels, still move three units by their sign.
            // From 120 on, whole notches count: 240 gives -6, and -180 gives 3 because -180 / 120
            // truncates to -1.
            step = d > 0 ? -3 : 3;
            if (std::llabs(d) >= 120) step = -3 * (d / 120);  // C++ division truncates toward zero
        }
        ip.call(cv, "yview", "scroll", step, "units");
    });
    wheel_scrolls(ip, scope, cv, inner, wheel);
    // The frame is still empty when this function returns. These two later passes fit the scroll
    // region again once the caller has filled it and the window has been laid out.
    scope.after(150, sync);
    scope.after(500, sync);
    return inner;
}

void wheel_scrolls(tcl::Interp& ip, WidgetScope& scope, const std::string& canvas, const std::string& inner,
                   const std::string& wheel_cmd) {
    // One binding tag for the whole area, put first among the tags of every widget in it and
    // ending the event there: a combobox under the pointer would otherwise take the wheel
    // for a change of its choice.
    const std::string tag = ip.unique_name("wheel");
    for (const auto& [event, fields] : {std::pair<const char*, std::vector<std::string>>{"<MouseWheel>", {"0", "%D"}},
                                        {"<Button-4>", {"4", "0"}},
                                        {"<Button-5>", {"5", "0"}}})
        ip.call("bind", tag, event, tcl::Interp::script(wheel_cmd, fields) + "\nbreak");
    // Widgets added to the area later are tagged when it changes size, as it does then.
    auto tag_all = [&ip, tag, canvas, inner] {
        std::vector<std::string> todo = {canvas};
        while (!todo.empty()) {
            const std::string w = todo.back();
            todo.pop_back();
            if (!exists(ip, w)) continue;
            const std::vector<Obj> tags = ip.to_list(ip.call("bindtags", w));
            if (tags.empty() || tags.front().str() != tag) {
                std::vector<Obj> now = {Obj(tag)};
                now.insert(now.end(), tags.begin(), tags.end());
                ip.call("bindtags", w, Obj(now));
            }
            for (const auto& c : ip.to_list(ip.call("winfo", "children", w))) todo.push_back(c.str());
        }
    };
    ip.bind(inner, "<Configure>", scope.action(tag_all), {}, true);
    // Tags the canvas and the inner frame at once, without waiting for the first size change.
    tag_all();
    // The tag's bindings go with the area.
    ip.bind(canvas, "<Destroy>", scope.command([&ip, tag, canvas](tcl::CallContext& c) {
        if (c.arg(0) != canvas) return;
        // Binding an empty script removes the binding in Tk.
        for (const char* event : {"<MouseWheel>", "<Button-4>", "<Button-5>"}) ip.try_eval({"bind", tag, event, ""});
    }), {"%W"}, true);
}

std::pair<long long, long long> screen_size(tcl::Interp& ip, const std::string& win) {
    if (const auto& s = state(ip).screen) return *s;
    return {ip.integer("winfo", "screenwidth", win), ip.integer("winfo", "screenheight", win)};
}

// Passing no value goes back to the real screen size.
void set_screen_size(tcl::Interp& ip, std::optional<std::pair<long long, long long>> size) {
    state(ip).screen = size;
}

// Keeps a label's text broken to fit its container. The unbroken text is captured once and each
// new width starts from it; reading it back from the label later would return the line breaks of
// the previous width as well. Returns the label's path, so that calls can be chained into packing.
std::string auto_wrap(tcl::Interp& ip, const std::string& lbl, const std::string& container, int padx, int extra) {
    const std::string original = ip.str(lbl, "cget", "-text");
    // A wraplength may be given in units such as "3i"; winfo pixels turns it into a whole number
    // of pixels. Zero means no wrapping so far, and the text then waits for the container's first
    // usable width.
    const long long initial = ip.integer("winfo", "pixels", lbl, ip.call(lbl, "cget", "-wraplength"));
    if (initial > 0) set_wrapped_text(ip, lbl, original, initial);
    // The handler is bound on the container, so it lives as long as the container does; a
    // label that is gone by then is skipped.
    WidgetScope scope(ip, container);
    // Shared because the handler has to update it between calls; it starts at the width already
    // applied.
    auto last = std::make_shared<long long>(initial);
    // The container's width as it is now: X delivers the configure events of a quick
    // sequence of resizes late, so the width an event carries may already be stale.
    std::string fit = scope.command([&ip, lbl, container, padx, extra, original, last](tcl::CallContext&) {
        long long width = 0;
        try {
            width = ip.integer("winfo", "width", container);
        } catch (const tcl::TclError&) {
            return;
        }
        long long w = width - 2LL * padx - extra;
        // A container not yet laid out reports a width of 1, which gives a negative result here,
        // so widths up to 80 are ignored. An unchanged width is skipped too: setting the text can
        // resize the container and fire this handler again. Example: width 805 with padx 40 and
        // extra 0 gives 725.
        if (w <= 80 || w == *last || !exists(ip, lbl)) return;
        *last = w;
        set_wrapped_text(ip, lbl, original, w);
    });
    ip.bind(container, "<Configure>", fit, {"%w"}, true);
    return lbl;
}

// The returned function measures a piece of text in pixels by asking Tk each time. It keeps a
// reference to the interpreter and must not outlive it.
layout::Measure font_measure(tcl::Interp& ip, const Obj& font) {
    return [&ip, font](std::string_view ch) { return ip.real("font", "measure", font, std::string(ch)); };
}

// Replaces the label's text with a copy that has line breaks put in for the given pixel width. The
// font is read from the label, so it must be configured before this call. Setting -wraplength to
// the same width keeps Tk's own limit in line with the breaks chosen here.
void set_wrapped_text(tcl::Interp& ip, const std::string& lbl, const std::string& text, long long width) {
    const Obj font = ip.call(lbl, "cget", "-font");
    ip.call(lbl, "configure", "-text", layout::wrap(text, static_cast<double>(width), font_measure(ip, font)),
            "-wraplength", width);
}

// Breaks the text in advance at the width the dialog will use and returns the name of the button
// pressed, as tk_messageBox reports it.
std::string message_box(tcl::Interp& ip, const std::string& parent, const std::string& icon, const std::string& type,
                        const std::string& title, const std::string& text) {
    // The box's message label: TkCaptionFont, wrapped at 3 inches (the toolkit's defaults).
    std::string shown = text;
    try {
        // Three inches depend on the display's scaling: at 96 pixels per inch this is 288.
        const double width = ip.real("winfo", "pixels", parent, "3i");
        shown = layout::wrap(text, width, font_measure(ip, Obj("TkCaptionFont")));
    } catch (const tcl::TclError&) {
        // Unbroken: the toolkit's own wrapping then applies.
    }
    return ip.str("tk_messageBox", "-parent", parent, "-icon", icon, "-type", type, "-title", title, "-message",
                  shown);
}

std::string tooltip_window(const std::string& widget) { return widget + ".tip"; }

// The first call for a widget binds the handlers; later calls replace just the text, which is
// looked up at the moment the tooltip shows. An empty text therefore switches the tooltip off
// without unbinding anything. An entry in tips means that the handlers are bound.
void set_tooltip(tcl::Interp& ip, const std::string& widget, const std::string& text) {
    auto& st = state(ip);
    const bool bound = st.tips.count(widget) != 0;
    st.tips[widget] = text;
    if (bound) return;
    WidgetScope scope(ip, widget);
    auto pending = std::make_shared<std::string>();  // the timer of a tooltip about to show
    const std::string tip = tooltip_window(widget);
    // Cancels a tooltip that is waiting and removes one that is showing. Either may be absent, so
    // it can be called at any moment.
    auto hide = [&ip, pending, tip] {
        if (!pending->empty()) ip.try_eval({"after", "cancel", *pending});
        pending->clear();
        if (exists(ip, tip)) ip.call("destroy", tip);
    };
    std::string show = scope.action([&ip, widget, pending, tip] {
        // The timer has fired, so its id is forgotten before any early return.
        pending->clear();
        auto& tips = state(ip).tips;
        auto it = tips.find(widget);
        if (it == tips.end() || it->second.empty() || !exists(ip, widget) || exists(ip, tip)) return;
        ip.call("toplevel", tip, "-bg", LINE);
        // Keeps the window manager from adding a title bar and border to the tooltip.
        ip.call("wm", "overrideredirect", tip, 1);
        const std::string l = tip + ".l";
        ip.call("label", l, "-bg", "#fffdf5", "-fg", INK, "-font", F_FOOT, "-justify", "left", "-padx", 6, "-pady", 3);
        set_wrapped_text(ip, l, it->second, 560);
        ip.call("pack", l, "-padx", 1, "-pady", 1);
        // Placed 12 pixels right of the pointer and 4 below the widget: a widget at y 100 with
        // height 30 gets its tooltip at y 134.
        const long long x = ip.integer("winfo", "pointerx", widget) + 12;
        const long long y = ip.integer("winfo", "rooty", widget) + ip.integer("winfo", "height", widget) + 4;
        ip.call("wm", "geometry", tip, "+" + std::to_string(x) + "+" + std::to_string(y));
    });
    // Hiding first cancels an older timer, so two enter events in a row leave just one pending.
    // The timer is made directly and not with scope.after, because its id is needed here to cancel
    // it when the pointer leaves within the 500 ms.
    std::string enter = scope.action([&ip, pending, show, hide] {
        hide();
        *pending = ip.str("after", 500, tcl::Interp::script(show));
    });
    std::string leave = scope.action(hide);
    std::string gone = scope.command([&ip, widget, hide](tcl::CallContext& c) {
        if (c.arg(0) != widget) return;
        hide();
        // Erasing the entry lets a new widget created under the same path get its handlers bound
        // again.
        state(ip).tips.erase(widget);
    });
    ip.bind(widget, "<Enter>", enter, {}, true);
    ip.bind(widget, "<Leave>", leave, {}, true);
    ip.bind(widget, "<ButtonPress>", leave, {}, true);
    ip.bind(widget, "<Destroy>", gone, {"%W"}, true);
}

// Returns the label without placing it; the caller packs or grids it, as show_about does. A click
// goes through open_external and so respects a set opener.
std::string site_label(tcl::Interp& ip, const std::string& parent, const std::string& text, const std::string& bg) {
    const std::string l = ip.child_path(parent, "link");
    ip.call("label", l, "-text", text, "-bg", bg, "-fg", "#185FA5", "-font", F_SMALL, "-cursor", "hand2");
    WidgetScope scope(ip, l);
    ip.bind(l, "<Button-1>", scope.action([&ip] { open_external(ip, OFFICIAL_SITE); }));
    ip.bind(l, "<Enter>", scope.action([&ip, l] { ip.call(l, "configure", "-fg", "#0c447c"); }));
    ip.bind(l, "<Leave>", scope.action([&ip, l] { ip.call(l, "configure", "-fg", "#185FA5"); }));
    return l;
}

// An empty function restores the default, xdg_open.
void set_opener(tcl::Interp& ip, Opener fn) { state(ip).opener = std::move(fn); }

// With an opener set, the result is true whatever the opener did, as it returns nothing; otherwise
// it tells whether the program could be started.
bool open_external(tcl::Interp& ip, const std::string& target) {
    auto& st = state(ip);
    if (st.opener) {
        st.opener(target);
        return true;
    }
    return xdg_open(target);
}

// Starts xdg-open, found through PATH, without a shell, so the target arrives as one argument with
// spaces and special characters intact. True means that the process was started, not that the
// target was opened.
bool xdg_open(const std::string& target) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child gets /dev/null for its input, output and errors, so a launched program neither
    // reads from this one's terminal nor writes to it.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::string prog = "xdg-open";
    std::vector<char*> args = {prog.data(), const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    // Reaped in the background, so that no zombie stays and the window never waits.
    std::thread([pid] {
        int st = 0;
        while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

// ---- desktop shortcut ---------------------------------------------------------------------

bool is_packaged_exe_name(const std::string& file_name) {
    std::string n;
    try {
        n = text::lower(file_name);
    } catch (...) {
        return false;
    }
    return text::ends_with(n, ".exe") && !text::starts_with(n, DEV_HOST_EXE);
}

bool is_frozen_exe() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, an empty name is passed, which lacks the ".exe" ending and so
    // gives false.
    return is_packaged_exe_name(ec ? std::string() : exe.filename().string());
}

// HOME=/home/u gives "/home/u/Desktop"; without HOME the result is the relative path "Desktop".
std::string desktop_dir() {
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : "") / "Desktop").string();
}

std::string desktop_shortcut_path() { return (fs::path(desktop_dir()) / (std::string(APP_SHORTCUT_NAME) + ".lnk")).string(); }

// A path that cannot be checked counts as no shortcut, and nothing is thrown to the caller.
bool desktop_shortcut_exists() {
    try {
        std::error_code ec;
        return fs::is_regular_file(desktop_shortcut_path(), ec);
    } catch (...) {
        return false;
    }
}

// Returns false on both paths. With silent set, neither the hint nor the error box appears.
bool create_desktop_shortcut(tcl::Interp& ip, const std::string& root, bool silent) {
    try {
        // Only the packaged Windows program could make a link, through the Windows Script
        // Host; that branch is not part of this build, so every platform here gets the hint.
        if (!silent)
            ip.call("tk_messageBox", "-parent", root, "-icon", "info", "-type", "ok", "-title", "桌面快捷方式",
                    "-message", "仅 Windows 正式版支持自动创建；\n可手动：右键主程序 → 发送到 → 桌面快捷方式。");
        return false;
    } catch (const std::exception& e) {
        if (!silent)
            ip.try_eval({"tk_messageBox", "-parent", root, "-icon", "error", "-type", "ok", "-title", "创建失败",
                         "-message",
                         std::string("自动创建失败：") + e.what() + "\n\n请手动：右键主程序 → 发送到 → 桌面快捷方式。"});
        return false;
    }
}

void maybe_auto_shortcut(tcl::Interp&, const std::string&) {
    // Only the packaged Windows program makes a shortcut by itself.
}

}  // namespace detail

// ---- help window --------------------------------------------------------------------------

namespace {

struct Item {
    const char* title;
    const char* body;
};

// These titles carry their numbers in the text, so adding or moving a step means renumbering by
// hand.
const Item USAGE[] = {
    {"1. 导入论文", "在主界面「文件选择」中，先选择论文文件（.docx / .doc）。导入后软件进入向导模式，引领你完成后续各步。"},
    {"2. 导入学校模板",
     "仍在「文件选择」处，选择学校下发的格式要求文件（Word 模板或格式规范文档均可）。模板若带批注更佳：批注常写明具体要求，如「一级标题用黑体小二、居中」；软件以批注说明为先，故带批注者修正最贴近学校要求。"},
    {"3. 生成模板画像", "软件读取模板中的格式要求，生成「模板画像」——字体、字号、行距、页边距、标题层级等要素。"},
    {"4. 逐步确认", "软件分步呈现各项设定（标题层级、字体字号、页边距、缩进、行距、参考文献、三线表），逐一过目、确认即可。"},
    {"5. 生成报告", "确认完毕后，软件依模板修正论文，并生成报告，注明改动之处与未能确定之处。"},
};

// Titles have no number here: show_help counts the entries as it lays them out, so the
// Windows-only one leaves no gap on other platforms.
const Item FAQ[] = {
    {"什么是「模板驱动」？没有模板可用吗？",
     "可用。未上传模板时，软件以通用规范（通用毕业论文格式）兜底；各校要求不一，上传本校模板，修正方更贴合。"},
    {"什么样的模板最好？一定要带批注吗？",
     "非必带，但带批注的学校官方模板效果最佳。软件定格式时，批注说明优先于样式定义：批注有明确要求则遵批注，无批注则读样式定义，样式亦无则以通用规范兜底。"},
    {"论文安全吗？会上传吗？", "请放心。所有修正均在本机完成，论文不联网、不上传任何服务器，亦不收集论文内容。"},
#ifdef _WIN32
    // A question only the Windows program meets.
    {"打开软件时 Windows 弹出“已保护你的电脑 / 已拦截”提示？",
     "处理方式：在拦截框点击【详细信息】→ 再点击【仍要运行】即可正常打开。"},
#endif
};

}  // namespace

namespace {

// The window at its path below `parent`, brought to the front when it is open already; false
// when there is none yet.
bool raise_open(tcl::Interp& ip, const std::string& top) {
    if (!detail::exists(ip, top)) return false;
    // Each step is tried on its own, so one that fails does not stop the others, and the caller
    // still learns that the window exists and builds no second one.
    ip.try_eval({"wm", "deiconify", top});
    ip.try_eval({"raise", top});
    ip.try_eval({"focus", top});
    return true;
}

// A window of its designed size where the screen has room for it whole, its title bar and
// the desktop's panel included; over the parent, moved back onto the screen.
void open_fitted(tcl::Interp& ip, const std::string& top, const std::string& parent, const std::string& title, int w,
                 int h, int min_w, int min_h) {
    ip.call("toplevel", top);
    ip.call("wm", "title", top, title);
    ip.call(top, "configure", "-bg", PAPER);
    const auto [sw, sh] = detail::screen_size(ip, top);
    // The wished position is 60 pixels right of and 20 below the parent's corner; place_on_screen
    // settles the final position and size.
    const detail::Placement at = detail::place_on_screen(w, h, ip.integer("winfo", "rootx", parent) + 60,
                                                         ip.integer("winfo", "rooty", parent) + 20, sw, sh);
    ip.call("wm", "geometry", top,
            std::to_string(at.w) + "x" + std::to_string(at.h) + "+" + std::to_string(at.x) + "+" + std::to_string(at.y));
    ip.call("wm", "resizable", top, 1, 1);
    // The minimum is capped at the size actually given, so a window made smaller for a small
    // screen is not forced back up: a minimum of 680 with a given width of 600 becomes 600.
    ip.call("wm", "minsize", top, std::min(min_w, at.w), std::min(min_h, at.h));
}

// A close button under the scrolling content and Escape anywhere in the window: a desktop
// without a window manager gives the window no title bar to close it by.
void closable(tcl::Interp& ip, const std::string& top) {
    const std::string bar = top + ".bar";
    ip.call("frame", bar, "-bg", PAPER);
    // Row 1 lies below the canvas and scrollbar that scroll_frame puts in row 0, and spans both
    // their columns. Row 0 alone has a weight, so extra height goes to the content and the bar
    // keeps its own.
    ip.call("grid", bar, "-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "ew");
    ip.call("ttk::button", bar + ".close", "-text", "关闭", "-command", list("destroy", top));
    ip.call("pack", bar + ".close", "-side", "right", "-padx", 16, "-pady", 10);
    // Tk puts a toplevel's path among the binding tags of the widgets inside it, so this one
    // binding also serves while a child has the focus.
    ip.bind(top, "<Escape>", "destroy", {top});
    ip.try_eval({"focus", top});
}

// The root's path is "." itself, so it is dropped to give ".help" and not "..help"; a parent
// ".main" gives ".main.help". The fixed path is what lets raise_open find a window opened earlier.
std::string single_path(const std::string& parent, const char* name) {
    return (parent == "." ? std::string() : parent) + "." + name;
}

}  // namespace

// At most one help window exists per parent: a second call just raises the first. The content is
// packed from top to bottom in the order of the calls below, so moving a call moves its part on
// the page.
void show_help(tcl::Interp& ip, const std::string& parent) {
    const std::string top = single_path(parent, "help");
    if (raise_open(ip, top)) return;
    open_fitted(ip, top, parent, "使用帮助 · 稿匠", 805, 680, 680, 560);
    const std::string inner = detail::scroll_frame(ip, top, PAPER);
    const int PADX = 40;
    const int WRAP = 660;

    // Text starts wrapped at WRAP and then follows the width of the inner frame. PADX has to match
    // the padding used when the label is packed, or the lines would come out too wide or too
    // narrow for the space left.
    auto albl = [&](const std::string& text, const char* fg, const Obj& font) {
        std::string l = ip.child_path(inner, "l");
        ip.call("label", l, "-text", text, "-fg", fg, "-font", font, "-bg", PAPER, "-justify", "left", "-anchor", "w",
                "-wraplength", WRAP);
        return detail::auto_wrap(ip, l, inner, PADX, 0);
    };
    auto rule = [&](const Obj& pady) {
        std::string f = ip.child_path(inner, "rule");
        ip.call("frame", f, "-bg", LINE, "-height", 1);
        ip.call("pack", f, "-fill", "x", "-padx", PADX, "-pady", pady);
    };
    auto section = [&](const std::string& title) {
        std::string l = ip.child_path(inner, "sec");
        ip.call("label", l, "-text", title, "-font", F_HDR, "-fg", ACCENT, "-bg", PAPER, "-anchor", "w");
        ip.call("pack", l, "-fill", "x", "-padx", PADX, "-pady", list(14, 4));
        rule(list(0, 4));
    };
    auto item = [&](const std::string& title, const std::string& body) {
        std::string t = albl(title, INK, list("KaiTi", 12, "bold"));
        ip.call("pack", t, "-fill", "x", "-padx", PADX, "-pady", list(8, 1));
        std::string b = albl(body, BODY, Obj(F_SUBTITLE));
        ip.call("pack", b, "-fill", "x", "-padx", PADX, "-pady", list(0, 4));
    };

    std::string title = ip.child_path(inner, "title");
    ip.call("label", title, "-text", "使 用 帮 助", "-font", F_TITLE, "-fg", INK, "-bg", PAPER);
    ip.call("pack", title, "-padx", PADX, "-pady", list(22, 4));
    std::string sub = ip.child_path(inner, "sub");
    ip.call("label", sub, "-text", "将学校模板告知软件，导入论文后依向导循序而行，格式自可妥帖。", "-font", F_BODY, "-fg",
            BODY, "-bg", PAPER, "-justify", "center");
    ip.call("pack", sub, "-padx", PADX, "-pady", list(0, 12));
    rule(list(0, 8));
    section("一、怎么用");
    for (const auto& it : USAGE) item(it.title, it.body);
    section("二、常见问题");
    int n = 0;
    for (const auto& it : FAQ) item("Q" + std::to_string(++n) + " · " + it.title, it.body);
    // An empty label whose padding keeps some room below the last answer.
    std::string end = ip.child_path(inner, "end");
    ip.call("label", end, "-text", "", "-bg", PAPER);
    ip.call("pack", end, "-pady", list(0, 18));
    closable(ip, top);
}

// ---- about window -------------------------------------------------------------------------

void show_about(tcl::Interp& ip, const std::string& parent, const std::string& version) {
    const std::string top = single_path(parent, "about");
    if (raise_open(ip, top)) return;
    open_fitted(ip, top, parent, "关于 · 稿匠", 565, 680, 520, 560);
    const std::string inner = detail::scroll_frame(ip, top, PAPER);
    const int PADX = 44;

    auto plain = [&](const std::string& text, const char* font, const char* fg, const Obj& pady) {
        std::string l = ip.child_path(inner, "l");
        ip.call("label", l, "-text", text, "-bg", PAPER, "-fg", fg, "-font", font);
        ip.call("pack", l, "-padx", PADX, "-pady", pady);
    };
    // Centred text that follows the window's width, starting at 420 pixels. With nowrap the label
    // gets neither a wrap length nor a resize handler and stays on one line, as the slogan does.
    auto wlbl = [&](const std::string& text, const char* fg, const char* font, const Obj& pady, bool nowrap = false) {
        std::string l = ip.child_path(inner, "w");
        ip.call("label", l, "-text", text, "-bg", PAPER, "-fg", fg, "-font", font, "-justify", "center");
        if (!nowrap) {
            ip.call(l, "configure", "-wraplength", 420);
            detail::auto_wrap(ip, l, inner, PADX);
        }
        ip.call("pack", l, "-padx", PADX, "-pady", pady);
        return l;
    };
    auto rule = [&](const Obj& pady) {
        std::string f = ip.child_path(inner, "rule");
        ip.call("frame", f, "-bg", LINE, "-height", 1);
        ip.call("pack", f, "-fill", "x", "-padx", PADX, "-pady", pady);
    };

    plain("稿 匠", F_TITLE, INK, list(24, 2));
    plain("版本 v" + version, F_SUBTITLE, MUTED, list(0, 12));
    rule(list(0, 14));
    wlbl("以学校模板为准绳，为论文格式把脉。", INK, F_HDR, list(0, 8), true);
    wlbl("标题层级、字体字号、页边距、行距，参考文献与三线表，逐一对照，改至合乎规范。", BODY, F_BODY, list(0, 14));
    rule(list(0, 14));
    std::string link = detail::site_label(ip, inner, "访问稿匠官网 gaojiang.app，获取更新与使用说明", PAPER);
    ip.call("pack", link, "-padx", PADX, "-pady", list(0, 6));
    rule(list(0, 14));
    wlbl("关于本软件", ACCENT, F_HDR, list(0, 8));
    wlbl("论文安全 · 所有修正均在本机完成，论文不联网、不上传、不被收集。", BODY, F_SMALL, list(0, 4));
    wlbl("模板驱动 · 格式要求取自学校模板，批注说明为先，样式定义次之。", BODY, F_SMALL, list(0, 12));
    closable(ip, top);
}

}  // namespace qorv::gui
