// The window test harness: one virtual X display (Xvfb, started by the test program itself on
// a free display number) and one Tk interpreter for the whole run, plus helpers that drive
// windows like a user and save screenshots of them.
#pragma once
#include <functional>
#include <string>

#include "qorv_app/gui/tcl.hpp"

namespace guitest {

// The Tk interpreter of this run (created on the virtual display).
qorv::gui::tcl::Interp& interp();
// The same interpreter with the program's named fonts and widget styles, made once, as at the
// program's start.
qorv::gui::tcl::Interp& styled_interp();
// The display name, such as ":57".
const std::string& display();

// Processes events for `ms` milliseconds (timers, redraws, geometry).
void pump(int ms = 50);
// Runs `fn` from the event loop after `ms` milliseconds: the way to drive a modal dialog that
// blocks its caller in a wait of its own. An exception thrown by `fn` is recorded and
// reported by take_failure().
void after(int ms, std::function<void()> fn);
// Runs `fn` from the event loop once a top-level window titled `title` is shown and laid out
// (polled every 50 ms, for at most 20 s; then the failure is recorded and every window of that
// title is destroyed, so that a dialog waiting for it returns).
void when_shown(const std::string& title, std::function<void()> fn);
// The first failure message recorded by an `after` action since the last call, or "".
std::string take_failure();

// Saves a PNG of the top-level window `win` alone into the build folder's screenshots/ as
// NAME.png and returns its path; throws std::runtime_error when no file results.
std::string screenshot(const std::string& win, const std::string& name);

// Descendants of `win` (itself excluded), depth first, in stacking order.
std::vector<std::string> descendants(const std::string& win);
// The first descendant of class `cls` (such as "Button", "TButton", "Entry") whose option
// `option` (such as "-text") equals `value`; "" when none.
std::string find_widget(const std::string& win, const std::string& cls, const std::string& option,
                        const std::string& value);

// The confirmation dialog `top`'s summary as a reader takes it: without the line breaks added
// to fit its box. A blank where such a break fell went with it, so look for a line of the
// summary through shown_in.
std::string summary_shown(const std::string& top);
// Whether `want` stands in `shown`, blanks aside.
bool shown_in(const std::string& shown, const std::string& want);

}  // namespace guitest
