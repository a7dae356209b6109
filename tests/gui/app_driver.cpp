/*
 * Drives the real window code in tests by answering its dialogs. The driver replaces Tk's file
 * dialogs with commands that return queued answers, and a timer looks through the open windows,
 * presses a button in each one it can answer and records it. A test fills the queues and rules
 * first, triggers an action, then runs the event loop through wait_until, because the timer fires
 * only while events are processed. The destructor stops the timer and restores Tk's own dialogs.
 */
#include "tests/gui/app_driver.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/gui/values/wizard.hpp"
#include "qorv_app/gui/widgets.hpp"

namespace apptest {

namespace fs = std::filesystem;
namespace d = qorv::gui::detail;

tcl::Interp& ui() { return guitest::styled_interp(); }

Driver::Driver() {
    auto& ip = ui();
    // The dialogs' replacements, as commands under the same names (the original procedures are
    // put back at the end).
    for (const char* n : {"tk_getOpenFile", "tk_getSaveFile"}) {
        std::string saved = std::string("::qorv_test_orig_") + n;
        // The original is moved aside only if no saved copy exists; otherwise the current command
        // could be a replacement, and saving it would lose the original.
        if (ip.integer("llength", ip.call("info", "commands", saved)) == 0 &&
            ip.integer("llength", ip.call("info", "commands", std::string("::") + n)) > 0)
            ip.call("rename", std::string("::") + n, saved);
    }
    open_cmd_ = ip.command(
        [this](tcl::CallContext& c) {
            (void)c;
            std::string a;
            // Each call uses up one answer. With none queued the result is empty, which is how
            // Tk's dialogs report a cancel.
            if (!open_answers.empty()) {
                a = open_answers.front();
                open_answers.pop_front();
            }
            c.set_result(tcl::Obj(a));
        },
        "::tk_getOpenFile");
    save_cmd_ = ip.command(
        [this](tcl::CallContext& c) {
            std::map<std::string, std::string> opts;
            // Arguments come as option and value pairs; a last word without a value is left out.
            for (int i = 0; i + 1 < c.argc(); i += 2) opts[c.arg(i)] = c.arg(i + 1);
            save_calls.push_back(opts);
            std::string a;
            if (!save_answers.empty()) {
                a = save_answers.front();
                save_answers.pop_front();
            }
            c.set_result(tcl::Obj(a));
        },
        "::tk_getSaveFile");
    tick_cmd_ = ip.action([this] { tick(); });
    // A Tk timer fires once, so each tick sets the next one at its end.
    ip.call("after", 100, tcl::Interp::script(tick_cmd_));
}

Driver::~Driver() {
    auto& ip = guitest::interp();
    stopped_ = true;
    // Tk finds the pending timer by its script, which must be the same text that was scheduled.
    ip.call("after", "cancel", tcl::Interp::script(tick_cmd_));
    ip.delete_command_later(tick_cmd_);
    // The replacements go before the originals return, since Tcl's rename refuses a name still in
    // use.
    ip.delete_command(open_cmd_);
    ip.delete_command(save_cmd_);
    for (const char* n : {"tk_getOpenFile", "tk_getSaveFile"}) {
        std::string saved = std::string("::qorv_test_orig_") + n;
        if (ip.integer("llength", ip.call("info", "commands", saved)) > 0)
            ip.call("rename", saved, std::string("::") + n);
    }
}

// Lists answered windows in the order they were answered, with repeats. A held window, or one no
// rule matches, does not appear.
std::vector<std::string> Driver::titles() const {
    std::vector<std::string> t;
    for (const auto& s : seen) t.push_back(s.title);
    return t;
}

bool Driver::saw(const std::string& title) const {
    for (const auto& s : seen)
        if (s.title == title) return true;
    return false;
}

void Driver::tick() {
    if (stopped_) return;
    auto& ip = guitest::interp();
    for (const auto& w : guitest::descendants(".")) {
        // Keeps only toplevels: any other widget reports a different path as its toplevel.
        if (ip.str("winfo", "toplevel", w) != w) continue;
        // A window not yet on the screen is left for a later tick.
        if (!ip.integer("winfo", "ismapped", w)) continue;
        // A path can come back for a new window (the toolkit's message box does): windows are
        // told apart by their X window.
        const std::string key = w + "#" + ip.str("winfo", "id", w);
        bool done = false;
        for (const auto& a : answered_) done = done || a == key;
        if (done) continue;
        std::string title = ip.str("wm", "title", w);
        // A held window is not marked as answered, so it is dealt with at the next tick after its
        // title leaves the set.
        if (hold.count(title)) continue;
        auto shot = shoot_on_sight.find(title);
        if (shot != shoot_on_sight.end()) {
            // A failed screenshot does not stop the driving. The request is erased either way, so
            // it is tried once.
            try {
                guitest::screenshot(w, shot->second);
            } catch (...) {
            }
            shoot_on_sight.erase(shot);
        }
        // The toolkit's own message box: its message label and its named buttons.
        if (ip.str("winfo", "class", w) == "Dialog" && ip.integer("winfo", "exists", w + ".msg")) {
            std::string msg = ip.str(w + ".msg", "cget", "-text");
            // yes_no_answer is used as part of the widget path, so it must be a button's name such
            // as "yes" or "no". A box with neither an ok nor a yes button is recorded but left
            // open.
            std::string btn = ip.integer("winfo", "exists", w + ".ok")    ? "ok"
                              : ip.integer("winfo", "exists", w + ".yes") ? yes_no_answer
                                                                           : "";
            answered_.push_back(key);
            seen.push_back({title, msg, btn});
            if (!btn.empty()) ip.call(w + "." + btn, "invoke");
            break;  // the box's window is gone; look again at the next tick
        }
        auto rule = rules.find(title);
        if (rule == rules.end()) continue;
        // The rule receives the window's path and returns the label of the button to press. An
        // empty label, or one no button carries yet, leaves the window unmarked, so the rule is
        // asked again at the next tick.
        std::string label = rule->second(w);
        if (label.empty()) continue;
        // Themed buttons are tried first, then classic Tk ones.
        std::string b = guitest::find_widget(w, "TButton", "-text", label);
        if (b.empty()) b = guitest::find_widget(w, "Button", "-text", label);
        if (b.empty()) continue;
        // Recorded before the press, so that code run by the button's command already finds the
        // window in the list.
        answered_.push_back(key);
        seen.push_back({title, "", label});
        ip.call(b, "invoke");
        // The path list predates the press and may name destroyed widgets, so one tick answers at
        // most one window.
        break;
    }
    if (!stopped_) ip.call("after", 100, tcl::Interp::script(tick_cmd_));
}

bool wait_until(const std::function<bool()>& pred, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        // The condition is asked once more at the deadline, since the check before it may have
        // taken time. A condition already true returns without running any events.
        if (std::chrono::steady_clock::now() > end) return pred();
        guitest::pump(20);
    }
    return true;
}

std::unique_ptr<qorv::gui::App> make_app() {
    auto& ip = ui();
    // The app gets a toplevel of its own, because destroying Tk's root window would take every
    // other window with it.
    std::string top = ip.child_path(".", "app");
    ip.call("toplevel", top);
    ip.call("wm", "geometry", top, "+0+0");
    auto app = std::make_unique<qorv::gui::App>(ip, top);
    // Runs the event loop briefly so that the window can be mapped and laid out before the test
    // looks at it.
    guitest::pump(300);
    return app;
}

std::string file_digest(const std::string& path) {
    return qorv::gui::wizard::sha1_hex(qorv::fileio::read_all(path));
}

TempDir::TempDir() {
    // mkdtemp writes the final name over the six X characters, so this must be a writable array.
    char t[] = "/tmp/qorv_apptest_XXXXXX";
    path = ::mkdtemp(t);
}

TempDir::~TempDir() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace apptest
