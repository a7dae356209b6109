// Drives the main window as a user would: the file dialogs answer the test's paths (the one
// seam: tk_getOpenFile and tk_getSaveFile are replaced by commands that answer from a queue),
// and a robot on the event loop answers every other window that appears (the toolkit's own
// message boxes, the confirmation and manual dialogs, the completion messages) by pressing
// its buttons.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qorv_app/gui/app.hpp"
#include "tests/gui/gui_env.hpp"

namespace apptest {

namespace tcl = qorv::gui::tcl;

// The fonts and styles exist once per interpreter, as at the program's start.
tcl::Interp& ui();

// One window the robot saw and answered.
struct Seen {
    std::string title;
    std::string message;  // the message of a message box; "" for other windows
    std::string pressed;  // the button text (or the message-box button name) pressed
};

class Driver {
public:
    Driver();
    ~Driver();

    // Paths the next file dialogs return ("" = cancelled), in order.
    std::deque<std::string> open_answers, save_answers;
    // The options of each save dialog opened (option name -> value).
    std::vector<std::map<std::string, std::string>> save_calls;

    // How the robot answers a window by its title: returns the text of the button to press
    // (a ttk or classic button), or "" to leave the window open. Message boxes are pressed
    // with "ok" or, for questions, `yes_no_answer`.
    std::map<std::string, std::function<std::string(const std::string& win)>> rules;
    std::string yes_no_answer = "yes";
    // Titles of windows the robot leaves alone, message boxes included: the test answers them.
    std::set<std::string> hold;
    std::vector<Seen> seen;
    // Titles seen so far (message boxes included).
    std::vector<std::string> titles() const;
    bool saw(const std::string& title) const;

    // Screenshot of the first window with this title, taken when the robot first sees it.
    std::map<std::string, std::string> shoot_on_sight;

private:
    void tick();
    std::string open_cmd_, save_cmd_, tick_cmd_;
    bool stopped_ = false;
    std::vector<std::string> answered_;
};

// Processes events until pred() holds or `ms` pass; returns pred().
bool wait_until(const std::function<bool()>& pred, int ms);

// The App built into a new toplevel of the test interpreter.
std::unique_ptr<qorv::gui::App> make_app();

// SHA-1 of a file's bytes, for "unchanged" checks.
std::string file_digest(const std::string& path);

// A fresh folder under /tmp, removed with the object.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
};

}  // namespace apptest
