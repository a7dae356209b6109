// The main window: file selection on the left, the three-step wizard on the right, a status
// bar below. Each step runs on a worker thread; the worker hands every result to the event
// loop through one first-in-first-out queue (Poster) and never touches a widget.
#pragma once
#include <tcl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/gui/tcl.hpp"
#include "qorv_app/gui/values/profile_fields.hpp"
#include "qorv_app/gui/values/wizard.hpp"

namespace qorv::gui {

// Hands callbacks from any thread to the event-loop thread, in the order posted, as events of
// the toolkit's thread-safe queue. Once closed (the window is gone) posts are dropped and
// callbacks still queued are skipped.
class Poster {
public:
    Poster();  // owned by the calling thread (the event loop's)
    void post(std::function<void()> fn) const;
    void close();
    bool closed() const;

private:
    struct Shared;
    std::shared_ptr<Shared> sh_;
};

// State that the worker reads and the event loop writes, and the worker's way back.
struct AppShared {
    Poster poster;
    wizard::NoteList notes;
    std::atomic<bool> running{false};
    std::atomic<bool> profile_confirmed{false};
    std::atomic<bool> profile_abandoned{false};

    // Guarded by m: the manual form's results and the profile in force.
    mutable std::mutex m;
    std::string input_mode = "template";
    std::string template_path;
    std::string profile_path;
    wizard::ProfileOrigin origin;
    std::string manual_profile_path;
    bool manual_filled = false;
    std::string profiles_dir;

    // The confirmation dialog's answer travels through this; a closed window releases the wait.
    std::mutex answer_m;
    std::condition_variable answer_cv;
    bool window_gone = false;

    // The correction folders this window made whose results can still be saved, or are still
    // being made. Each goes as soon as its results can no longer be saved (another correction,
    // a failed one, another thesis, a new start, the export), and all go with the window.
    std::vector<std::string> fix_dirs;
    // The folders that hold a confirmed profile which could not be written back; they go
    // with the window.
    std::vector<std::string> edit_dirs;
    // Set when the window is gone: every folder it made is removed and no new one is made.
    bool closing = false;
    // Held while a folder taken off the list is being removed, so that the window's end waits
    // for a removal under way rather than leaving it half done.
    std::mutex removing;

    // The window's own folder for the profiles it writes (made new and owner-only at first
    // use, so that nobody else can plant or read a file there), removed with the window.
    // Throws once the window is closing.
    std::string profile_folder();
    // A new correction folder ("qorv_fix_..."), recorded; throws once the window is closing.
    std::string make_fix_folder();
    // A new folder for a confirmed profile's copy ("qorv_profile_edit_..."), recorded; throws
    // once the window is closing.
    std::string make_edit_folder();
    // Removes a recorded correction folder (others are left alone).
    void remove_fix_folder(const std::string& dir);
    // The window is gone: removes the profile folder, every correction folder and every
    // folder of a profile's copy.
    void remove_all_folders();
    ~AppShared();

    void debug(std::string text) { notes.add(std::move(text)); }
    void post(std::function<void()> fn) const { poster.post(std::move(fn)); }
    std::string get_profile_path() const;
    void set_profile(const std::string& path, wizard::ProfileOrigin origin);
};

// The results of one correction, with the thesis they were made from.
struct FixOut {
    std::string src;     // the thesis as the user chose it
    std::string folder;  // the correction's own temporary folder
    std::string dst;
    std::optional<std::string> chk, rep;
};

class App {
public:
    App(tcl::Interp& ip, const std::string& root = ".");
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // ---- what tests and the start-up read ----
    tcl::Interp& interp() { return ip_; }
    const std::string& root() const { return root_; }
    bool running() const { return sh_->running.load(); }
    // The window's profile folder, "" while none was made.
    std::string profile_folder_made() const {
        std::lock_guard<std::mutex> lock(sh_->m);
        return sh_->profiles_dir;
    }
    // The correction folders the window holds now.
    std::vector<std::string> fix_folders() const {
        std::lock_guard<std::mutex> lock(sh_->m);
        return sh_->fix_dirs;
    }
    int step_index() const { return st_.step_index; }
    wizard::FixPhase fix_phase() const { return st_.fix_phase; }
    bool errored() const { return st_.errored; }
    std::string thesis_path() const { return thesis_path_; }
    std::string profile_path() const { return sh_->get_profile_path(); }
    std::string input_mode() const;
    bool manual_filled() const;
    std::string manual_profile_path() const;
    bool profile_confirmed() const { return sh_->profile_confirmed.load(); }
    bool profile_abandoned() const { return sh_->profile_abandoned.load(); }
    std::optional<std::string> check_report_saved() const { return check_report_saved_; }
    const std::optional<FixOut>& fix_out() const { return fix_out_; }
    std::vector<std::string> notes() const { return sh_->notes.snapshot(); }
    const Json& manual_form_values() const { return manual_form_values_; }
    // Widget paths by role, for tests.
    std::string next_button() const { return next_btn_; }
    std::string prev_button() const { return prev_btn_; }
    std::string manual_button() const { return manual_btn_; }
    std::string profile_box() const { return profile_box_; }
    std::string status_label() const { return status_lbl_; }
    std::vector<std::string> step_marks() const { return step_circle_; }
    // The description labels of the thesis and the template row.
    std::pair<std::string, std::string> file_name_labels() const { return {thesis_name_, template_name_}; }
    // The status bar's dot, left text and right text; the template's status line.
    std::vector<std::string> status_bar() const { return {bar_dot_, bar_left_, bar_right_}; }
    std::string template_status_label() const { return tpl_lbl_; }

    // ---- the window's operations (event-loop thread) ----
    void pick_input();
    void pick_template();
    void set_input_mode();
    void refresh_manual_status();
    void update_profile_box();
    void clear_profile();
    void refresh_wizard();
    void run_step();
    void go_prev();
    void reset_wizard();
    void export_fix();
    void open_manual_dialog();
    void open_folder(const std::string& path);
    // Modal message with keyed buttons; the key pressed, or nullopt when closed.
    std::optional<std::string> modal(const std::string& title, const std::string& text,
                                     const std::vector<std::pair<std::string, std::string>>& buttons);

    void set_status(const std::string& s, const std::string& color);
    void set_bar(const std::string& state, const std::string& hint = {});
    // Posts the show or hide of the running step's progress (apply_running does it).
    void set_running(bool on);
    void apply_running(bool on);
    void debug(const std::string& text) { sh_->debug(text); }
    void post(std::function<void()> fn) { sh_->post(std::move(fn)); }

    // The manual profile file written at start from a remembered form.
    std::string autoload_profile_path();

private:
    friend struct Worker;
    void build_widgets();
    void build_left(const std::string& parent);
    std::pair<std::string, std::string> file_row(const std::string& parent, const std::string& icon,
                                                 const std::string& title, const std::string& mark,
                                                 const std::string& mark_color, const std::string& desc,
                                                 const std::string& btn_text, std::function<void()> cmd);
    void build_right(const std::string& parent);
    void build_timeline(const std::string& parent);
    void set_btn_text(const std::string& btn, const wizard::ButtonView& view);
    // A file row's description label shows the chosen file's name, shortened in the middle to
    // the room the row leaves it, with the full path as its tooltip; an empty path puts
    // `placeholder` back.
    void show_file_name(const std::string& label, const std::string& path, const std::string& placeholder = {});
    void fit_file_name(const std::string& label);
    // The template's status line: not chosen, chosen, or chosen but its requirements declined
    // (the general rules apply).
    void refresh_template_status();
    // Below a window height of COMPACT_BELOW the vertical gaps of the window shrink, so that the
    // cards keep room for all their rows down to the minimum height (1040 x 660).
    static constexpr long long COMPACT_BELOW = 760;
    void spacing(const std::string& w, tcl::Obj normal, tcl::Obj compact);
    void fit_height();
    struct Spacing {
        std::string widget;
        tcl::Obj normal, compact;
    };
    std::vector<Spacing> spacings_;
    std::optional<bool> compact_;
    void restore_manual_config();
    void use_manual_profile(const std::string& path, const Json& profile);
    void on_step_done(int idx, const std::string& mode);
    // `fix_logged`: the correction's failure was written to the fix error log.
    void on_step_error(int idx, const std::string& mode, const std::string& err, bool fix_logged = false);
    void apply_status(const wizard::StatusChange& c);
    // `rules`: whose rules the check followed, named by the completion message.
    void save_check_report(const std::string& report, int idx, const std::string& src,
                           wizard::RulesFrom rules = wizard::RulesFrom::school);
    void show_check_done(const std::string& out_md, wizard::RulesFrom rules = wizard::RulesFrom::school);
    void show_fix_done(const std::string& dst, const std::optional<std::string>& chk,
                       const std::optional<std::string>& rep);
    void on_root_destroyed();
    // The results the export saves; the folder of the results they replace goes.
    void set_fix_out(std::optional<FixOut> out);
    wizard::State wizard_state() const;
    std::string save_dialog(const std::string& title, const wizard::SaveSuggestion& s);
    std::string open_dialog(const std::string& title);
    void info_box(const std::string& title, const std::string& text);
    void error_box(const std::string& title, const std::string& text);
    bool yes_no(const std::string& title, const std::string& text);
    std::string color_of(wizard::Tone t) const;
    bool packed(const std::string& w);
    std::string mk(const std::string& cls, const std::string& parent, std::vector<tcl::Obj> opts,
                   const std::string& prefix = "w");
    void pack(const std::string& w, std::vector<tcl::Obj> opts);
    void conf(const std::string& w, std::vector<tcl::Obj> opts);
    std::string cmd(std::function<void()> fn);

    tcl::Interp& ip_;
    std::string root_;
    std::shared_ptr<AppShared> sh_;
    wizard::State st_;  // the wizard state the display shows (event loop only)
    std::optional<double> last_scale_;
    std::string thesis_path_;
    std::optional<std::string> check_report_saved_;
    std::optional<FixOut> fix_out_;
    Json manual_form_values_ = Json::object();
    bool manual_remember_ = false;
    std::vector<std::string> commands_;
    std::map<std::string, std::string> file_names_;  // description label -> full path shown
    std::map<wizard::Action, std::string> action_cmds_;
    std::string status_var_, input_var_, profile_info_var_;

    // widgets
    std::string thesis_name_, mode_frame_, template_box_, template_name_, manual_frame_, manual_btn_,
        manual_status_, tpl_info_, thesis_dot_, thesis_lbl_, tpl_dot_, tpl_lbl_, profile_box_;
    std::string step_counter_, progress_, status_dot_, status_lbl_, prev_btn_, next_btn_;
    std::vector<std::string> step_circle_, step_title_, step_line_;
    std::string bar_dot_, bar_left_, bar_right_;
};

// Start-up of the window on a new interpreter: root hidden, named fonts, icon, root shown, the
// main window, the event loop until the window is closed. `prelude` (tests only) runs after
// the window is built, before the loop. Returns the exit status; a display that cannot be
// opened is told on standard error (status 1). When a step is still running after the window
// closed, the process ends here with status 0 without waiting for it.
int run_desktop(const std::function<void(tcl::Interp&, App&)>& prelude = {});

// The window icon's fixed path: the package folder's assets/icon.png.
std::string icon_path();

namespace detail {
// A path that names an existing regular file (false for the empty text and on any error).
bool is_file(const std::string& path);
// A typed path without white space at either end; a text that is no UTF-8 is kept as typed.
std::string strip_typed(const std::string& s);
}  // namespace detail

}  // namespace qorv::gui
