// The desktop program's building blocks on Tk: the scalable named fonts, the button styles
// and window icon, scrollable frames, wrapping and link labels, the help and about windows,
// and the desktop-shortcut request. Everything here runs on the thread that owns the
// interpreter (the event-loop thread).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/gui/tcl.hpp"
#include "qorv_app/gui/values/text_layout.hpp"
#include "qorv_app/gui/values/theme.hpp"

namespace qorv::gui {

namespace tcl = qorv::gui::tcl;

// Opens the help window over `parent`, sized to fit the screen; while one is open, a second
// call brings it to the front instead of opening another.
void show_help(tcl::Interp& ip, const std::string& parent);
// The same for the about window; it shows `version`.
void show_about(tcl::Interp& ip, const std::string& parent, const std::string& version);

// The shortcut's name on the desktop and the marker of the automatic creation (Windows).
inline constexpr const char* APP_SHORTCUT_NAME = "稿匠";
inline constexpr const char* SHORTCUT_FLAG_TAG = "QuillSmith";

namespace detail {

// Callbacks and timers that belong to one widget: when the widget is destroyed its pending
// timers are cancelled and its commands are removed (after the current event, so that a
// command that destroys its own window finishes first).
class WidgetScope {
public:
    WidgetScope(tcl::Interp& ip, const std::string& widget);
    const std::string& widget() const;
    std::string command(tcl::Callback fn);
    std::string action(std::function<void()> fn);
    // A one-shot timer; its command is removed once it has run.
    void after(int ms, std::function<void()> fn);

private:
    struct State;
    std::shared_ptr<State> st_;
};

// ---- fonts --------------------------------------------------------------------------------

// Creates the twelve named fonts (once, before any widget), with families resolved against
// the families installed on the display.
void init_fonts(tcl::Interp& ip);
// The families Tk reports for the display.
std::set<std::string> installed_families(tcl::Interp& ip);
// Clamps the factor, keeps it as the current scale and resizes every named font.
void apply_scale(tcl::Interp& ip, double factor);
// The scale in force (1.0 until the first rescale).
double cur_scale(tcl::Interp& ip);
// "%dx%d" for a dialog designed as w x h at the current scale.
std::string geo(tcl::Interp& ip, int w, int h);
// The root's "<Configure>" handler: reads the root's width and rescales when the factor
// moved by 0.02 or more since `last_scale` (which it updates).
void on_resize(tcl::Interp& ip, const std::string& root, std::optional<double>& last_scale);

// ---- theme and icon -----------------------------------------------------------------------

// Selects the "clam" theme (when present) and configures the three button styles.
void build_style(tcl::Interp& ip);
// Gives `win` the icon at `icon_path` (and every later toplevel with `as_default`); a missing
// or unreadable icon is ignored silently.
void apply_app_icon(tcl::Interp& ip, const std::string& win, const std::string& icon_path, bool as_default = false);

// ---- scroll frame, wrapping, link ---------------------------------------------------------

// A vertically scrolling area gridded into `parent` (which holds nothing packed); returns the
// inner frame that receives the content.
std::string scroll_frame(tcl::Interp& ip, const std::string& parent, const std::string& bg = PAPER);
// The mouse wheel over `canvas` or any widget inside `inner` (those added later too) runs
// `wheel_cmd` with the words (button, delta): button 4 or 5 for X11's wheel, else 0 and the
// event's delta. The event ends there, so that no widget under the pointer takes the wheel
// for itself.
void wheel_scrolls(tcl::Interp& ip, WidgetScope& scope, const std::string& canvas, const std::string& inner,
                   const std::string& wheel_cmd);
// The screen's width and height as the windows are placed on it (a test may set another).
std::pair<long long, long long> screen_size(tcl::Interp& ip, const std::string& win);
void set_screen_size(tcl::Interp& ip, std::optional<std::pair<long long, long long>> size);
// Makes the label's wrap length follow the container's width less 2*padx+extra, its text
// broken into lines as Chinese text wraps (see set_wrapped_text); returns lbl. The text the
// label holds now is the one that is broken each time.
std::string auto_wrap(tcl::Interp& ip, const std::string& lbl, const std::string& container, int padx,
                      int extra = 0);

// The toolkit's measure of one font (a named font or a description) as a layout measure.
layout::Measure font_measure(tcl::Interp& ip, const tcl::Obj& font);
// Sets the label's text to `text` broken into lines no wider than `width` pixels in the
// label's font (between Chinese characters, marks kept with their neighbours) and its wrap
// length to `width`: the toolkit itself breaks only at blanks, and here finds nothing left
// to break.
void set_wrapped_text(tcl::Interp& ip, const std::string& lbl, const std::string& text, long long width);
// The toolkit's message box over `parent` with its message broken the same way for the box's
// own font and width; returns the name of the button pressed ("ok", "yes", "no").
std::string message_box(tcl::Interp& ip, const std::string& parent, const std::string& icon,
                        const std::string& type, const std::string& title, const std::string& text);

// Shows `text` in a small window under the pointer while it rests on `widget` (the full path
// of a shortened file name); an empty text shows nothing. A later call replaces the text.
void set_tooltip(tcl::Interp& ip, const std::string& widget, const std::string& text);
// The tooltip window of `widget` (it exists only while shown).
std::string tooltip_window(const std::string& widget);
// A link label (not placed) that opens OFFICIAL_SITE in the desktop's browser.
std::string site_label(tcl::Interp& ip, const std::string& parent, const std::string& text = OFFICIAL_SITE_TEXT,
                       const std::string& bg = PAPER);

// How a web address or a folder is opened: by default `xdg-open` with an argument list (no
// shell), never waited for. Tests replace it for an interpreter. False when no opener could
// be started (none installed), so that the caller can say so.
using Opener = std::function<void(const std::string&)>;
void set_opener(tcl::Interp& ip, Opener fn);
bool open_external(tcl::Interp& ip, const std::string& target);
// Starts `xdg-open target` detached; false when it could not be started.
bool xdg_open(const std::string& target);

// ---- desktop shortcut ---------------------------------------------------------------------

// The name prefix of the development build's executable, which never counts as packaged.
inline constexpr const char* DEV_HOST_EXE = "gaojiang-dev";
// Whether an executable's file name is that of the packaged Windows program: it ends in
// ".exe" (any letter case) and is not the development build.
bool is_packaged_exe_name(const std::string& file_name);
// The running executable's file name judged so ("" when unknown gives false).
bool is_frozen_exe();
std::string desktop_dir();
std::string desktop_shortcut_path();
bool desktop_shortcut_exists();
// Only the packaged Windows program makes a shortcut; elsewhere a request that is not silent
// explains how to make one by hand. Returns whether a shortcut was made.
bool create_desktop_shortcut(tcl::Interp& ip, const std::string& root, bool silent = false);
// The automatic step after start-up: nothing outside the packaged Windows program.
void maybe_auto_shortcut(tcl::Interp& ip, const std::string& root);

}  // namespace detail
}  // namespace qorv::gui
