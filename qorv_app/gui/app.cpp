/*
 * Builds the main window with Tk and drives the step wizard from it. Clicks and bindings reach App
 * through Tcl commands made by cmd; the wizard functions decide on states and texts, and App turns
 * their answers into widget options. What other threads may read lies in AppShared, under its
 * mutex or in atomics, and their results come back through Poster, which queues a callback for the
 * thread that owns the widgets. Temporary folders are made and recorded by AppShared. When the
 * window is destroyed, the poster closes, the folders are removed and a waiting worker is woken,
 * in that order.
 */
#include "qorv_app/gui/app.hpp"

#include <tk.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "qorv_app/assetpath.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/engine/engine.hpp"
#include "qorv_app/gui/dialogs.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/values/settings.hpp"
#include "qorv_app/gui/values/theme.hpp"
#include "qorv_app/gui/widgets.hpp"

namespace qorv::gui {

namespace fs = std::filesystem;
using tcl::Obj;
using wizard::FixPhase;

namespace detail {

// Follows symbolic links; a path that cannot be examined counts as no file, since the error code
// is not looked at.
bool is_file(const std::string& p) {
    if (p.empty()) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::u8path(p), ec);
}

// Text that strip refuses with an exception is used as it was typed.
std::string strip_typed(const std::string& s) {
    try {
        return text::strip(s);
    } catch (...) {
        return s;
    }
}

}  // namespace detail

// ---- Poster -------------------------------------------------------------------------------

struct Poster::Shared {
    // Guards closed, and is held while an event is queued.
    std::mutex m;
    // Goes from false to true once and never back; a queued event tests it again when it is
    // served.
    bool closed = false;
    // The thread that made the Poster; the posted callbacks run there.
    Tcl_ThreadId owner = nullptr;
};

namespace {

// What the template row says while no template is chosen.
constexpr const char* TEMPLATE_ROW_TEXT = "用于按学校要求检查 / 修正，更贴合要求";

struct PostEvent {
    Tcl_Event header;  // first, so that Tcl sees a Tcl_Event
    // Tcl frees an event as raw memory and runs no destructors, so the C++ objects hang on plain
    // pointers and the handler deletes them itself.
    std::function<void()>* fn;
    // Holds the shared state until the event has been served, even if the Poster is gone by then.
    std::shared_ptr<void>* keep;
};

}  // namespace

// The thread that constructs the Poster becomes the owner, so it has to be the one that runs the
// Tcl event loop.
Poster::Poster() : sh_(std::make_shared<Shared>()) { sh_->owner = Tcl_GetCurrentThread(); }

// Callable from another thread. The lock is held from the test to the queueing, so close cannot
// slip in between; after close the callback is dropped without a word.
void Poster::post(std::function<void()> fn) const {
    std::lock_guard<std::mutex> lock(sh_->m);
    if (sh_->closed) return;
    // Tcl releases a served event with ckfree, so the memory has to come from ckalloc, not from
    // new.
    auto* ev = static_cast<PostEvent*>(static_cast<void*>(ckalloc(sizeof(PostEvent))));
    ev->header.proc = [](Tcl_Event* e, int flags) -> int {
        // Like a zero-delay timer: served by the event loop (and the waits of modal windows),
        // never by an "update idletasks" inside another handler.
        if (!(flags & TCL_TIMER_EVENTS)) return 0;
        auto* pe = reinterpret_cast<PostEvent*>(e);
        // From here on both objects have an owner again and are deleted whether the callback runs,
        // throws or is skipped.
        std::unique_ptr<std::function<void()>> f(pe->fn);
        std::unique_ptr<std::shared_ptr<void>> keep(pe->keep);
        auto sh = std::static_pointer_cast<Poster::Shared>(*keep);
        bool closed;
        {
            // The lock ends before the callback is called: the callback may post again or close
            // the window, and both take this same mutex.
            std::lock_guard<std::mutex> lock(sh->m);
            closed = sh->closed;
        }
        if (!closed) {
            // A callback whose window was closed under it (while a message box of its own was
            // open, say) fails on the widgets that are gone: that is no fault to report.
            auto gone = [&] {
                std::lock_guard<std::mutex> lock(sh->m);
                return sh->closed;
            };
            // The handler is called from Tcl's C code, which no exception may pass through; so
            // each one ends here, at most as a line on the error stream.
            try {
                (*f)();
            } catch (const std::exception& x) {
                if (!gone()) std::cerr << "稿匠：界面回调出错：" << x.what() << "\n";
            } catch (...) {
                if (!gone()) std::cerr << "稿匠：界面回调出错\n";
            }
        }
        // Tells Tcl that the event is done and can be freed; the 0 above leaves it in the queue
        // for a later round.
        return 1;
    };
    ev->header.nextPtr = nullptr;
    ev->fn = new std::function<void()>(std::move(fn));
    ev->keep = new std::shared_ptr<void>(sh_);
    // Queued at the tail, so callbacks run in the order in which they were posted.
    Tcl_ThreadQueueEvent(sh_->owner, &ev->header, TCL_QUEUE_TAIL);
    // Wakes the owner if it is asleep waiting for events; without this the callback would wait for
    // the next event to come in.
    Tcl_ThreadAlert(sh_->owner);
}

// After this returns nothing more is queued, and events still waiting are dropped when their turn
// comes. A callback that is already running is not stopped.
void Poster::close() {
    std::lock_guard<std::mutex> lock(sh_->m);
    sh_->closed = true;
}

bool Poster::closed() const {
    std::lock_guard<std::mutex> lock(sh_->m);
    return sh_->closed;
}

// Returns a copy made under the lock, because another thread may replace the path at any moment.
std::string AppShared::get_profile_path() const {
    std::lock_guard<std::mutex> lock(m);
    return profile_path;
}

// Path and origin change under one lock, so a reader that holds it finds the two matching.
void AppShared::set_profile(const std::string& path, wizard::ProfileOrigin o) {
    std::lock_guard<std::mutex> lock(m);
    profile_path = path;
    origin = std::move(o);
}

std::string icon_path() {
    return assetpath::detail::normalise(assetpath::current_facts().package_dir + "/assets/icon.png");
}

// Lies in the window's own profile folder, and so throws like profile_folder once the window is
// closing.
std::string App::autoload_profile_path() { return sh_->profile_folder() + "/qorv_manual_profile_autoload.json"; }

namespace {

// Removes a folder with everything in it. It is renamed away first, so that a step still
// writing into it by its old name can put nothing there any more, and nothing is left.
void remove_tree(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    const fs::path p = fs::u8path(dir);
    // The link itself is looked at, so a dangling symbolic link still counts as something to
    // remove.
    if (!fs::exists(fs::symlink_status(p, ec))) return;
    std::string trash;
    try {
        // The new folder is made beside the old one, because a rename works only within one file
        // system.
        trash = engine::detail::make_temp_dir_in(p.parent_path().string(), "qorv_gone_");
    } catch (const std::exception&) {
    }
    if (!trash.empty()) {
        fs::rename(p, fs::u8path(trash), ec);  // over the new empty folder
        if (!ec) {
            fs::remove_all(fs::u8path(trash), ec);
            return;
        }
        // The rename failed: the empty folder made for it is removed, and the tree is deleted
        // where it stands, as it also is when that folder could not be made.
        fs::remove(fs::u8path(trash), ec);
    }
    fs::remove_all(p, ec);
}

}  // namespace

// Makes the folder at the first call and returns the same one afterwards. Once closing is set it
// throws, because a folder made after remove_all_folders has run would stay behind.
std::string AppShared::profile_folder() {
    std::lock_guard<std::mutex> lock(m);
    if (closing) throw Error("窗口已关闭");
    if (profiles_dir.empty()) profiles_dir = engine::make_temp_dir("qorv_profile_");
    return profiles_dir;
}

std::string AppShared::make_fix_folder() {
    // Made and recorded in one step, so that the window's end finds every folder.
    std::lock_guard<std::mutex> lock(m);
    if (closing) throw Error("窗口已关闭");
    std::string dir = engine::make_temp_dir("qorv_fix_");
    fix_dirs.push_back(dir);
    return dir;
}

// Works like make_fix_folder, but with a list of its own, which remove_all_folders empties when
// the window ends.
std::string AppShared::make_edit_folder() {
    std::lock_guard<std::mutex> lock(m);
    if (closing) throw Error("窗口已关闭");
    std::string dir = engine::make_temp_dir("qorv_profile_edit_");
    edit_dirs.push_back(dir);
    return dir;
}

// Removes one result folder. A path that is not in the list, such as one already removed, is left
// alone, so a second call does nothing.
void AppShared::remove_fix_folder(const std::string& dir) {
    // Taken before m here and in remove_all_folders, so the two cannot block each other. It is
    // held during the deletion, which makes remove_all_folders wait until a removal under way is
    // finished.
    std::lock_guard<std::mutex> busy(removing);
    {
        // Held only while the list changes; the deletion may take long, and others need m
        // meanwhile.
        std::lock_guard<std::mutex> lock(m);
        auto it = std::find(fix_dirs.begin(), fix_dirs.end(), dir);
        if (it == fix_dirs.end()) return;
        fix_dirs.erase(it);
    }
    remove_tree(dir);
}

void AppShared::remove_all_folders() {
    std::lock_guard<std::mutex> busy(removing);
    std::vector<std::string> dirs;
    {
        std::lock_guard<std::mutex> lock(m);
        // Set in the same locked step that takes the lists: a folder is either already recorded
        // and removed below, or its making is refused.
        closing = true;
        dirs.swap(fix_dirs);
        dirs.insert(dirs.end(), edit_dirs.begin(), edit_dirs.end());
        edit_dirs.clear();
        // The name is kept, so a second call meets it again; remove_tree then finds nothing there
        // and returns.
        if (!profiles_dir.empty()) dirs.push_back(profiles_dir);
    }
    for (const auto& d : dirs) remove_tree(d);
}

// Runs when the last holder of the shared state lets go, which can be later than the window's end.
// After an earlier clean-up there is normally nothing left to delete.
AppShared::~AppShared() { remove_all_folders(); }

// ---- small widget helpers -----------------------------------------------------------------

std::string App::mk(const std::string& cls, const std::string& parent, std::vector<Obj> opts,
                    const std::string& prefix) {
    // The path is also the widget's handle: Tk makes a command of that name, which conf calls
    // later.
    std::string path = ip_.child_path(parent, prefix);
    std::vector<Obj> words = {Obj(cls), Obj(path)};
    words.insert(words.end(), opts.begin(), opts.end());
    ip_.eval(words);
    return path;
}

void App::pack(const std::string& w, std::vector<Obj> opts) {
    std::vector<Obj> words = {Obj("pack"), Obj(w)};
    words.insert(words.end(), opts.begin(), opts.end());
    ip_.eval(words);
}

// Calls the widget's own command, so it fails once the widget has been destroyed. opts holds
// option names and values in turn.
void App::conf(const std::string& w, std::vector<Obj> opts) {
    std::vector<Obj> words = {Obj(w), Obj("configure")};
    words.insert(words.end(), opts.begin(), opts.end());
    ip_.eval(words);
}

// Turns a callable into a Tcl command and records its name, so that the destructor can delete it.
// The callables hold this, so they must not outlive the App.
std::string App::cmd(std::function<void()> fn) {
    std::string name = ip_.action(std::move(fn));
    commands_.push_back(name);
    return name;
}

// Tells whether the packer manages the widget, which becomes false after "pack forget". Unlike
// "winfo ismapped" it does not depend on the main window being visible.
bool App::packed(const std::string& w) { return ip_.str("winfo", "manager", w) == "pack"; }

std::string App::color_of(wizard::Tone t) const {
    switch (t) {
        case wizard::Tone::ok: return OKC;
        case wizard::Tone::run: return RUN;
        case wizard::Tone::err: return ERRC;
        case wizard::Tone::ink: return INK;
        case wizard::Tone::accent: return ACCENT;
        case wizard::Tone::muted: break;
    }
    // Serves the muted tone, and also a value that the switch does not list.
    return MUTED;
}

void App::info_box(const std::string& title, const std::string& text) {
    detail::message_box(ip_, root_, "info", "ok", title, text);
}

void App::error_box(const std::string& title, const std::string& text) {
    detail::message_box(ip_, root_, "error", "ok", title, text);
}

// Only the answer "yes" counts as consent.
bool App::yes_no(const std::string& title, const std::string& text) {
    return detail::message_box(ip_, root_, "question", "yesno", title, text) == "yes";
}

// Gives an empty string when the user cancels, which the callers test for.
std::string App::open_dialog(const std::string& title) {
    Obj types = tcl::list(tcl::list("Word 文档", tcl::list("*.docx", "*.doc", "*.wps")),
                          tcl::list("所有文件", tcl::list("*.*")));
    return ip_.str("tk_getOpenFile", "-title", title, "-filetypes", types);
}

std::string App::save_dialog(const std::string& title, const wizard::SaveSuggestion& s) {
    std::vector<Obj> words = {Obj("tk_getSaveFile"), Obj("-title"), Obj(title), Obj("-initialfile"),
                              Obj(s.initial_file)};
    // The folder is named only when one is known; otherwise the dialog chooses where to start.
    if (!s.initial_dir.empty()) {
        words.push_back(Obj("-initialdir"));
        words.push_back(Obj(s.initial_dir));
    }
    for (const char* o : {"-defaultextension", ".docx"}) words.push_back(Obj(o));
    words.push_back(Obj("-filetypes"));
    words.push_back(tcl::list(tcl::list("Word 文档", tcl::list("*.docx"))));
    return ip_.eval(words).str();
}

// ---- construction -------------------------------------------------------------------------

App::App(tcl::Interp& ip, const std::string& root) : ip_(ip), root_(root), sh_(std::make_shared<AppShared>()) {
    ip_.call("wm", "title", root_, "稿匠 · 桌面版");
    long long sw = ip_.integer("winfo", "screenwidth", root_);
    long long sh = ip_.integer("winfo", "screenheight", root_);
    // Takes a share of the screen with an upper limit. A 1920 x 1080 screen would give 1651 x 950
    // and is held at 1180 x 880; a 1280 x 800 screen gives 1100 x 704.
    int w = static_cast<int>(std::min(1180.0, std::trunc(static_cast<double>(sw) * 0.86)));
    int h = static_cast<int>(std::min(880.0, std::trunc(static_cast<double>(sh) * 0.88)));
    ip_.call("wm", "geometry", root_, std::to_string(w) + "x" + std::to_string(h));
    ip_.call("wm", "minsize", root_, 1040, 660);
    // The window works without its icon, so a failure here is ignored.
    try {
        if (detail::is_file(icon_path())) detail::apply_app_icon(ip_, root_, icon_path(), true);
    } catch (...) {
    }
    // A binding on the window also hears the size changes of the widgets inside it and so runs
    // often; fit_height therefore returns early when nothing changes for it.
    ip_.call("bind", root_, "<Configure>",
             tcl::Interp::script(cmd([this] {
                 detail::on_resize(ip_, root_, last_scale_);
                 fit_height();
             })));
    // The window is gone: later posts of a worker still running become no-ops, and a worker
    // waiting for the confirmation dialog is released.
    std::string on_destroy = ip_.command([this](tcl::CallContext& c) {
        // The destruction of a child widget is heard here too; the %W passed by the binding tells
        // it from the end of the window itself.
        if (c.arg(0) == root_) on_root_destroyed();
    });
    commands_.push_back(on_destroy);
    ip_.call("bind", root_, "<Destroy>", tcl::Interp::script(on_destroy, {"%W"}));
    // The object's address in the names keeps the Tcl variables of two windows apart.
    status_var_ = "::qorv_app_status" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    input_var_ = "::qorv_app_input_mode" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    profile_info_var_ = "::qorv_app_profile_info" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    ip_.set_var(status_var_, Obj("请按步骤操作"));
    ip_.set_var(input_var_, Obj("template"));
    // Variables and styles have to be ready before build_widgets, which refers to them.
    detail::build_style(ip_);
    build_widgets();
    // Comes last, because it switches the format source and so changes widgets that must already
    // exist.
    restore_manual_config();
}

App::~App() {
    // May have run before from the <Destroy> binding. Running again does no harm: the poster is
    // closed already, the lists of folders are empty and the flag is set.
    on_root_destroyed();
    for (const auto& c : commands_) ip_.delete_command(c);
    try {
        // The commands behind these bindings were deleted just above; if the bindings stayed, the
        // destroy below would call a name that no longer exists.
        ip_.call("bind", root_, "<Configure>", "");
        ip_.call("bind", root_, "<Destroy>", "");
        // The main window "." is left to whoever made it, since destroying it ends the whole Tk
        // application.
        if (root_ != "." && ip_.integer("winfo", "exists", root_)) ip_.call("destroy", root_);
    } catch (...) {
    }
}

void App::on_root_destroyed() {
    // Closed first, so that callbacks still in the queue are dropped and do not meet widgets that
    // are gone.
    sh_->poster.close();
    // Nothing the window made stays behind it: the results not saved are gone with it.
    sh_->remove_all_folders();
    {
        // The flag changes under the mutex of the condition, so a worker between its test and its
        // sleep cannot miss the wake-up that follows.
        std::lock_guard<std::mutex> lock(sh_->answer_m);
        sh_->window_gone = true;
    }
    sh_->answer_cv.notify_all();
}

std::string App::input_mode() const {
    std::lock_guard<std::mutex> lock(sh_->m);
    return sh_->input_mode;
}
bool App::manual_filled() const {
    std::lock_guard<std::mutex> lock(sh_->m);
    return sh_->manual_filled;
}
std::string App::manual_profile_path() const {
    std::lock_guard<std::mutex> lock(sh_->m);
    return sh_->manual_profile_path;
}

// Builds a snapshot for the wizard functions: the window's own state, overlaid with the parts that
// other threads may change. Changes to the snapshot do not flow back to st_ or AppShared.
wizard::State App::wizard_state() const {
    wizard::State s = st_;
    s.running = sh_->running.load();
    s.profile_confirmed = sh_->profile_confirmed.load();
    s.profile_abandoned = sh_->profile_abandoned.load();
    std::lock_guard<std::mutex> lock(sh_->m);
    s.input_mode = sh_->input_mode;
    s.manual_filled = sh_->manual_filled;
    s.template_path = sh_->template_path;
    return s;
}

void App::build_widgets() {
    const std::string r = root_;
    conf(r, {"-bg", PAPER});
    // Makes a label act as a link: a click runs fn, and the colour changes while the pointer is
    // over it.
    auto link = [&](const std::string& parent, const std::string& text, std::function<void()> fn) {
        std::string l = mk("label", parent,
                           {"-text", Obj(text), "-fg", ACCENT, "-bg", PAPER, "-font", tcl::list("KaiTi", 13),
                            "-cursor", "hand2"});
        ip_.call("bind", l, "<Button-1>", tcl::Interp::script(cmd(std::move(fn))));
        ip_.call("bind", l, "<Enter>", tcl::Interp::script(cmd([this, l] { conf(l, {"-fg", "#33465c"}); })));
        ip_.call("bind", l, "<Leave>", tcl::Interp::script(cmd([this, l] { conf(l, {"-fg", ACCENT}); })));
        return l;
    };
    std::string top = mk("frame", r, {"-bg", PAPER}, "top");
    pack(top, {"-side", "top", "-fill", "x", "-padx", 20, "-pady", tcl::list(10, 0)});
    // Registers two paddings for the same widget, the one it was just packed with and a tighter
    // one; fit_height switches between them when the window becomes low.
    spacing(top, tcl::list(10, 0), tcl::list(4, 0));
    pack(mk("label", top, {"-text", "", "-bg", PAPER}), {"-side", "left", "-expand", 1});
    pack(link(top, "帮 助", [this] { show_help(ip_, root_); }), {"-side", "right"});
    pack(mk("label", top, {"-text", "｜", "-fg", "#c9c0ae", "-bg", PAPER, "-font", tcl::list("Microsoft YaHei", 12)}),
         {"-side", "right", "-padx", tcl::list(0, 8)});
    pack(link(top, "关 于", [this] { show_about(ip_, root_, wizard::APP_VERSION); }),
         {"-side", "right", "-padx", tcl::list(0, 8)});

    std::string header = mk("frame", r, {"-bg", PAPER}, "header");
    pack(header, {"-side", "top", "-fill", "x", "-padx", 20, "-pady", tcl::list(16, 8)});
    spacing(header, tcl::list(16, 8), tcl::list(2, 2));
    pack(mk("label", header, {"-text", "稿 匠", "-fg", INK, "-bg", PAPER, "-font", F_TITLE}), {});
    std::string subtitle = mk("label", header,
                              {"-text", "PAPERWRIGHT · 高校论文格式规范引擎", "-fg", "#8b8378", "-bg", PAPER, "-font", F_SUBTITLE});
    pack(subtitle, {"-pady", tcl::list(5, 0)});
    spacing(subtitle, tcl::list(5, 0), tcl::list(0, 0));
    pack(mk("frame", r, {"-bg", CINNABAR, "-height", 2}, "rule"), {"-side", "top", "-fill", "x", "-padx", 20});

    // The bottom parts are packed before the card area, which takes what is left: a window
    // too low for everything shrinks the cards, never the status bar or the footer.
    std::string footer = mk("frame", r, {"-bg", PAPER}, "footer");
    pack(footer, {"-side", "bottom", "-fill", "x", "-pady", tcl::list(0, 18)});
    spacing(footer, tcl::list(0, 18), tcl::list(0, 6));
    pack(mk("label", footer,
            {"-text", "稿匠 · 桌面版 — 本机处理，文件不会上传任何服务器", "-fg", MUTED, "-bg", PAPER, "-font", F_FOOT}),
         {});
    std::string row = mk("frame", footer, {"-bg", PAPER});
    pack(row, {"-pady", tcl::list(3, 0)});
    pack(mk("label", row, {"-text", wizard::FOOTER_CONTACT_TEXT, "-fg", MUTED, "-bg", PAPER, "-font", F_FOOT}),
         {"-side", "left"});
    pack(detail::site_label(ip_, row), {"-side", "left", "-padx", tcl::list(6, 0)});
    pack(mk("frame", r, {"-bg", LINE, "-height", 1}, "srule"), {"-side", "bottom", "-fill", "x", "-padx", 20});
    std::string bar = mk("frame", r, {"-bg", PANEL}, "bar");
    pack(bar, {"-side", "bottom", "-fill", "x", "-padx", 20, "-pady", tcl::list(6, 6)});
    spacing(bar, tcl::list(6, 6), tcl::list(3, 3));
    bar_dot_ = mk("label", bar, {"-text", "●", "-fg", OKC, "-bg", PANEL, "-font", F_FOOT});
    pack(bar_dot_, {"-side", "left", "-padx", tcl::list(0, 6)});
    bar_left_ = mk("label", bar, {"-text", "稿匠 · 桌面版", "-fg", MUTED, "-bg", PANEL, "-font", F_FOOT});
    pack(bar_left_, {"-side", "left"});
    bar_right_ = mk("label", bar, {"-text", "请按步骤操作", "-fg", MUTED, "-bg", PANEL, "-font", F_FOOT});
    pack(bar_right_, {"-side", "right"});

    std::string cards = mk("frame", r, {"-bg", PAPER}, "cards");
    pack(cards, {"-side", "top", "-fill", "both", "-expand", 1, "-padx", 20, "-pady", 14});
    spacing(cards, Obj(14), tcl::list(8, 6));
    // The shared uniform group keeps both columns equally wide whatever they contain, and neither
    // falls below 470 pixels.
    for (int c : {0, 1})
        ip_.call("grid", "columnconfigure", cards, c, "-weight", 1, "-uniform", "half", "-minsize", 470);
    ip_.call("grid", "rowconfigure", cards, 0, "-weight", 1);
    std::string left = mk("frame", cards, {"-bg", PAPER}, "left");
    std::string right = mk("frame", cards, {"-bg", PAPER}, "right");
    ip_.call("grid", left, "-row", 0, "-column", 0, "-sticky", "nsew", "-padx", tcl::list(0, 12));
    ip_.call("grid", right, "-row", 0, "-column", 1, "-sticky", "nsew");
    // The left card must be built first: build_right ends in refresh_wizard, which also sets the
    // template status labels that build_left makes.
    build_left(left);
    build_right(right);

    set_bar("idle");
}

// Builds one row with icon, title, button and description. Returns the outer frame, by which the
// caller hides or spaces the row, and the description label, which later shows the chosen file's
// name.
std::pair<std::string, std::string> App::file_row(const std::string& parent, const std::string& icon,
                                                  const std::string& title, const std::string& mark,
                                                  const std::string& mark_color, const std::string& desc,
                                                  const std::string& btn_text, std::function<void()> fn) {
    const char* W = "#ffffff";
    // A frame draws its ring in -highlightcolor (black by default) while a widget inside it has
    // the focus, as the button has after a click: the ring keeps the row's own colour.
    std::string outer = mk("frame", parent,
                           {"-bg", W, "-highlightthickness", 1, "-highlightbackground", "#e3dccb", "-highlightcolor",
                            "#e3dccb"},
                           "row");
    pack(outer, {"-fill", "x", "-padx", 14, "-pady", 6});
    std::string inner = mk("frame", outer, {"-bg", W});
    pack(inner, {"-fill", "x", "-padx", 10, "-pady", 8});
    pack(mk("label", inner,
            {"-text", Obj(icon), "-font", F_ICON, "-fg", CINNABAR, "-bg", W, "-padx", 7, "-pady", 4,
             "-highlightthickness", 1, "-highlightbackground", CINNABAR, "-highlightcolor", CINNABAR}),
         {"-side", "left", "-padx", tcl::list(0, 8)});
    // The button is packed before the text block, so that it keeps its width and the block
    // takes what is left (a file name is shortened to fit there, see show_file_name).
    pack(mk("ttk::button", inner, {"-text", Obj(btn_text), "-style", "Ghost.TButton", "-command", cmd(std::move(fn))},
            "pick"),
         {"-side", "right"});
    std::string block = mk("frame", inner, {"-bg", W}, "block");
    pack(block, {"-side", "left", "-fill", "x", "-expand", 1});
    std::string line = mk("frame", block, {"-bg", W});
    pack(line, {"-fill", "x"});
    pack(mk("label", line, {"-text", Obj(title), "-font", F_SUBTITLE, "-fg", INK, "-bg", W}), {"-side", "left"});
    pack(mk("label", line, {"-text", Obj(" " + mark), "-font", F_FOOT, "-fg", Obj(mark_color), "-bg", W}),
         {"-side", "left"});
    std::string d = mk("label", block, {"-text", Obj(desc), "-font", F_FOOT, "-fg", MUTED, "-bg", W}, "name");
    pack(d, {"-anchor", "w"});
    // Bound to the block and not to the label, because the block's width is the room a name has; a
    // change of it shortens the name anew or shows more of it.
    ip_.call("bind", block, "<Configure>", tcl::Interp::script(cmd([this, d] { fit_file_name(d); })));
    return {outer, d};
}

void App::build_left(const std::string& parent) {
    std::string card = mk("frame", parent,
                          {"-bg", PANEL, "-highlightthickness", 1, "-highlightbackground", LINE, "-highlightcolor", LINE},
                          "card");
    pack(card, {"-fill", "both", "-expand", 1});
    std::string hdr = mk("frame", card, {"-bg", PANEL});
    pack(hdr, {"-fill", "x", "-padx", 14, "-pady", tcl::list(12, 6)});
    pack(mk("frame", hdr, {"-bg", ACCENT, "-width", 4, "-height", 15}), {"-side", "left", "-padx", tcl::list(0, 7)});
    pack(mk("label", hdr, {"-text", "文件选择", "-font", F_CARD_HDR, "-fg", INK, "-bg", PANEL}), {"-side", "left"});
    pack(mk("label", hdr, {"-text", "本机离线", "-font", F_FOOT, "-fg", ACCENT, "-bg", "#e8f0f6", "-padx", 8, "-pady", 2}),
         {"-side", "right"});

    auto thesis_row = file_row(card, "论", "待处理论文", "必选", CINNABAR, "Word 文档 .docx / .doc / .wps", "选择…",
                               [this] { pick_input(); });
    thesis_name_ = thesis_row.second;
    spacing(thesis_row.first, Obj(6), Obj(3));

    mode_frame_ = mk("frame", card, {"-bg", PANEL}, "mode");
    pack(mode_frame_, {"-fill", "x", "-padx", 14, "-pady", tcl::list(8, 0)});
    pack(mk("frame", mode_frame_, {"-bg", ACCENT, "-width", 4, "-height", 15}),
         {"-side", "left", "-padx", tcl::list(0, 7)});
    pack(mk("label", mode_frame_, {"-text", "格式来源", "-font", F_SMALL, "-fg", INK, "-bg", PANEL}), {"-side", "left"});
    // Both radio buttons share one command; which of them was chosen is read from input_var_.
    std::string mode_cmd = cmd([this] { set_input_mode(); });
    for (auto [text, value, padx] : {std::tuple{"使用学校模板", "template", tcl::list(10, 4)},
                                     std::tuple{"手动填写格式", "manual", tcl::list(4, 0)}}) {
        pack(mk("radiobutton", mode_frame_,
                {"-text", text, "-value", value, "-variable", Obj(input_var_), "-font", F_SMALL_B, "-fg", ACCENT,
                 "-bg", PANEL, "-activebackground", PANEL, "-activeforeground", ACCENT, "-highlightbackground", PANEL,
                 "-highlightcolor", ACCENT, "-command", mode_cmd}),
             {"-side", "left", "-padx", padx});
    }

    auto tb = file_row(card, "模", "学校模板", "可选", MUTED, TEMPLATE_ROW_TEXT, "选择…",
                       [this] { pick_template(); });
    template_box_ = tb.first;
    template_name_ = tb.second;

    // Made here but not packed: template is the starting source, and set_input_mode puts this
    // frame in the place of the template row when the user changes over.
    manual_frame_ = mk("frame", card,
                       {"-bg", "#fdf3e7", "-highlightthickness", 1, "-highlightbackground", "#e6c794",
                        "-highlightcolor", "#e6c794"},
                       "manual");
    manual_btn_ = mk("button", manual_frame_,
                     {"-relief", "flat", "-text", "手动填写格式要求 ›", "-font", F_SMALL, "-fg", "#5a3d12", "-bg",
                      "#e3a93b", "-activeforeground", "#5a3d12", "-activebackground", "#f0bf5e", "-padx", 10, "-pady",
                      4, "-cursor", "hand2", "-highlightbackground", "#fdf3e7", "-highlightcolor", ACCENT,
                      "-command", cmd([this] { open_manual_dialog(); })});
    pack(manual_btn_, {"-side", "left", "-padx", 10, "-pady", 8});
    manual_status_ = mk("label", manual_frame_, {"-text", "", "-font", F_SMALL, "-fg", "#7a4e0e", "-bg", "#fdf3e7"});
    pack(manual_status_, {"-side", "left", "-padx", tcl::list(0, 10), "-pady", 8});

    tpl_info_ = mk("canvas", card, {"-bg", PANEL, "-highlightthickness", 0, "-height", 40}, "note");
    pack(tpl_info_, {"-fill", "x", "-padx", 14, "-pady", tcl::list(4, 2)});
    std::string body = mk("frame", tpl_info_, {"-bg", "#fdf3e7"});
    pack(mk("label", body,
            {"-text", "格式优先级：模板批注 ＞ 样式 ＞ 通用规范；无模板时手动填写", "-font", F_SMALL_B, "-fg",
             "#7a4e0e", "-bg", "#fdf3e7", "-justify", "left", "-anchor", "w"}),
         {"-fill", "x", "-padx", 14, "-pady", tcl::list(9, 9)});
    // The corners given here are placeholders, which redraw replaces. The smoothing turns the
    // polygon into a box with rounded corners.
    std::string rect = ip_.str(tpl_info_, "create", "polygon", 0, 0, 20, 20, "-smooth", 1, "-fill", "#fdf3e7",
                               "-outline", "#e6c794");
    std::string win = ip_.str(tpl_info_, "create", "window", 1, 1, "-anchor", "nw", "-window", body);
    auto redraw = [this, body, rect, win] {
        long long w = ip_.integer("winfo", "width", tpl_info_);
        // Before the first layout the canvas reports a width of 1, for which no box can be drawn.
        if (w <= 2) return;
        ip_.call(tpl_info_, "itemconfigure", win, "-width", w - 4);
        long long h = ip_.integer("winfo", "reqheight", body);
        // With a width of 400 and a text 40 high, the text window is 396 wide, the box reaches
        // from (1, 1) to (398, 42), and the canvas becomes 44 high.
        const double x1 = 1, y1 = 1, x2 = static_cast<double>(w - 2), y2 = static_cast<double>(h + 2), rr = 10;
        std::vector<Obj> words = {Obj(tpl_info_), Obj("coords"), Obj(rect)};
        // Each corner is listed with a neighbour 10 pixels away on both sides; smoothing bends the
        // line between these and leaves the long edges straight.
        for (double v : {x1 + rr, y1, x2 - rr, y1, x2, y1, x2, y1 + rr, x2, y2 - rr, x2, y2, x2 - rr, y2, x1 + rr, y2,
                         x1, y2, x1, y2 - rr, x1, y1 + rr, x1, y1})
            words.push_back(Obj(v));
        ip_.eval(words);
        conf(tpl_info_, {"-height", h + 4});
    };
    std::string redraw_cmd = cmd(redraw);
    ip_.call("bind", tpl_info_, "<Configure>", tcl::Interp::script(redraw_cmd));
    ip_.call("bind", body, "<Configure>", tcl::Interp::script(redraw_cmd));
    // Draws once more shortly after the start, when the layout has usually settled; later changes
    // of size come through the two bindings.
    ip_.call("after", 20, tcl::Interp::script(redraw_cmd));

    std::string trow = mk("frame", card, {"-bg", PANEL}, "tstat");
    pack(trow, {"-fill", "x", "-padx", 14, "-pady", tcl::list(10, 1)});
    spacing(trow, tcl::list(10, 1), tcl::list(4, 1));
    thesis_dot_ = mk("label", trow, {"-text", "○", "-font", F_FOOT, "-fg", MUTED, "-bg", PANEL});
    pack(thesis_dot_, {"-side", "left", "-padx", tcl::list(0, 6)});
    thesis_lbl_ = mk("label", trow, {"-text", "未选择论文", "-font", F_FOOT, "-fg", MUTED, "-bg", PANEL});
    pack(thesis_lbl_, {"-side", "left"});
    std::string prow = mk("frame", card, {"-bg", PANEL}, "pstat");
    pack(prow, {"-fill", "x", "-padx", 14, "-pady", tcl::list(1, 12)});
    spacing(prow, tcl::list(1, 12), tcl::list(1, 4));
    tpl_dot_ = mk("label", prow, {"-text", "○", "-font", F_FOOT, "-fg", MUTED, "-bg", PANEL});
    pack(tpl_dot_, {"-side", "left", "-padx", tcl::list(0, 6)});
    tpl_lbl_ = mk("label", prow, {"-text", "模板未选（可选）", "-font", F_FOOT, "-fg", MUTED, "-bg", PANEL});
    pack(tpl_lbl_, {"-side", "left"});

    // Also left unpacked: update_profile_box shows it only while the profile path names an
    // existing file.
    profile_box_ = mk("frame", card,
                      {"-bg", "#f0f3ec", "-highlightthickness", 1, "-highlightbackground", "#b7c6ae",
                       "-highlightcolor", "#b7c6ae"},
                      "pbox");
    pack(mk("label", profile_box_, {"-text", "●", "-font", F_FOOT, "-fg", OKC, "-bg", "#f0f3ec"}),
         {"-side", "left", "-padx", tcl::list(10, 4), "-pady", 6});
    ip_.set_var(profile_info_var_, Obj("已载入模板格式"));
    pack(mk("label", profile_box_,
            {"-textvariable", Obj(profile_info_var_), "-font", F_FOOT, "-fg", "#4c5f49", "-bg", "#f0f3ec"}),
         {"-side", "left", "-fill", "x", "-expand", 1});
    pack(mk("ttk::button", profile_box_,
            {"-text", "清除", "-width", 6, "-style", "Ghost.TButton", "-command", cmd([this] { clear_profile(); })}),
         {"-side", "right", "-padx", 8, "-pady", 3});
    // Refreshes the template status labels too, so it has to stay below the lines that make them.
    update_profile_box();
    pack(mk("label", card, {"-text", "壹 · 选择", "-font", F_FOOT, "-fg", "#b8b0a0", "-bg", PANEL}),
         {"-side", "bottom", "-pady", tcl::list(0, 8)});
}

void App::build_right(const std::string& parent) {
    std::string card = mk("frame", parent,
                          {"-bg", PANEL, "-highlightthickness", 1, "-highlightbackground", LINE, "-highlightcolor", LINE},
                          "card");
    pack(card, {"-fill", "both", "-expand", 1});
    std::string hdr = mk("frame", card, {"-bg", PANEL});
    pack(hdr, {"-fill", "x", "-padx", 14, "-pady", tcl::list(12, 4)});
    pack(mk("frame", hdr, {"-bg", ACCENT, "-width", 4, "-height", 15}), {"-side", "left", "-padx", tcl::list(0, 7)});
    pack(mk("label", hdr, {"-text", "处理步骤", "-font", F_CARD_HDR, "-fg", INK, "-bg", PANEL}), {"-side", "left"});
    step_counter_ = mk("label", hdr, {"-text", "1 / 3", "-font", F_FOOT, "-fg", MUTED, "-bg", PANEL});
    pack(step_counter_, {"-side", "right"});
    build_timeline(card);
    progress_ = mk("ttk::progressbar", card, {"-mode", "indeterminate"}, "progress");
    pack(progress_, {"-fill", "x", "-padx", 14, "-pady", tcl::list(4, 2)});
    // Leaves the bar hidden until apply_running shows it.
    ip_.call("pack", "forget", progress_);
    std::string srow = mk("frame", card, {"-bg", PANEL}, "status");
    pack(srow, {"-fill", "x"});
    status_dot_ = mk("label", srow, {"-text", "●", "-font", F_BODY, "-fg", MUTED, "-bg", PANEL});
    pack(status_dot_, {"-side", "left", "-padx", tcl::list(14, 6), "-pady", tcl::list(8, 4)});
    status_lbl_ = mk("label", srow,
                     {"-textvariable", Obj(status_var_), "-font", F_STAT, "-fg", INK, "-bg", PANEL, "-anchor", "w"});
    pack(status_lbl_, {"-side", "left", "-fill", "x", "-expand", 1, "-pady", tcl::list(8, 4)});
    std::string brow = mk("frame", card, {"-bg", PANEL}, "buttons");
    pack(brow, {"-fill", "x", "-padx", 14, "-pady", tcl::list(10, 14)});
    prev_btn_ = mk("ttk::button", brow, {"-text", "上一步", "-style", "TButton", "-command", cmd([this] { go_prev(); })},
                   "prev");
    pack(prev_btn_, {"-side", "left"});
    next_btn_ = mk("ttk::button", brow,
                   {"-text", "下一步", "-style", "Primary.TButton", "-command", cmd([this] { run_step(); })}, "next");
    pack(next_btn_, {"-side", "right"});
    pack(mk("label", card, {"-text", "贰 · 处理", "-font", F_FOOT, "-fg", "#b8b0a0", "-bg", PANEL}),
         {"-side", "bottom", "-pady", tcl::list(0, 8)});
    // Fills in marks, counter and button texts from the state, which needs the widgets of both
    // cards.
    refresh_wizard();
}

void App::build_timeline(const std::string& parent) {
    std::string tl = mk("frame", parent, {"-bg", PANEL}, "timeline");
    pack(tl, {"-fill", "x", "-padx", 14, "-pady", tcl::list(4, 2)});
    // The three vectors run in parallel, one entry for each step, and are started afresh together.
    step_circle_.clear();
    step_title_.clear();
    step_line_.clear();
    const auto& defs = wizard::step_defs();
    for (int i = 0; i < wizard::N_STEPS; ++i) {
        std::string row = mk("frame", tl, {"-bg", PANEL});
        pack(row, {"-fill", "x", "-pady", 2});
        std::string col = mk("frame", row, {"-bg", PANEL});
        pack(col, {"-side", "left", "-padx", tcl::list(0, 10)});
        std::string mark = mk("label", col,
                              {"-text", Obj(std::to_string(i + 1)), "-bg", "#ffffff", "-fg", "#8b8378", "-font", F_STAT,
                               "-width", 2, "-height", 1, "-relief", "flat", "-highlightthickness", 1,
                               "-highlightbackground", "#c9c1ae"},
                              "mark");
        pack(mark, {});
        // Stays empty for the last step, which has nothing below it to connect to. The empty
        // string is stored all the same, so that the indices match, and the users of step_line_
        // test for it.
        std::string conn;
        if (i < wizard::N_STEPS - 1) {
            conn = mk("frame", col, {"-width", 2, "-height", 22, "-bg", "#e3dccb"});
            pack(conn, {});
        }
        step_circle_.push_back(mark);
        step_line_.push_back(conn);
        std::string text = mk("frame", row, {"-bg", PANEL});
        pack(text, {"-side", "left", "-fill", "x", "-expand", 1});
        std::string title = mk("label", text, {"-text", defs[i].title, "-fg", MUTED, "-bg", PANEL, "-font", F_SUBTITLE});
        pack(title, {"-anchor", "w"});
        pack(mk("label", text, {"-text", defs[i].desc, "-fg", MUTED, "-bg", PANEL, "-font", F_SMALL}), {"-anchor", "w"});
        step_title_.push_back(title);
    }
}

void App::set_btn_text(const std::string& btn, const wizard::ButtonView& v) {
    std::vector<Obj> opts = {"-text", Obj(v.text), "-width", Obj(v.width)};
    // The commands are made once, at the first call. refresh_wizard comes here twice each time it
    // runs, and new commands would pile up in commands_ until the window ends.
    if (action_cmds_.empty()) {
        action_cmds_[wizard::Action::run_step] = cmd([this] { run_step(); });
        action_cmds_[wizard::Action::go_prev] = cmd([this] { go_prev(); });
        action_cmds_[wizard::Action::reset_wizard] = cmd([this] { reset_wizard(); });
        action_cmds_[wizard::Action::export_fix] = cmd([this] { export_fix(); });
    }
    auto it = action_cmds_.find(v.action);
    // An action without an entry in the map leaves the button's present command in place.
    if (it != action_cmds_.end()) {
        opts.push_back("-command");
        opts.push_back(Obj(it->second));
    }
    opts.push_back("-state");
    opts.push_back(v.enabled ? "normal" : "disabled");
    conf(btn, opts);
}

// Draws the steps, the counter and both buttons from the state alone, so a caller changes the
// state first and then calls this.
void App::refresh_wizard() {
    auto v = wizard::wizard_view(wizard_state());
    for (int i = 0; i < wizard::N_STEPS; ++i) {
        // These are the colours of a pending step; the cases below change only what differs.
        std::string text = std::to_string(i + 1), fg = "#8b8378", ring = "#c9c1ae", title = MUTED, conn = "#e3dccb";
        switch (v.marks[i]) {
            // A finished step also colours the line that leads on to the next one; the failed and
            // the current step leave that line pale.
            case wizard::MarkLook::done: text = "✔", fg = ring = conn = OKC, title = INK; break;
            case wizard::MarkLook::failed: text = "✕", fg = ring = ERRC, title = INK; break;
            case wizard::MarkLook::current: fg = ring = ACCENT, title = INK; break;
            case wizard::MarkLook::pending: break;
        }
        conf(step_circle_[i], {"-bg", "#ffffff", "-fg", Obj(fg), "-highlightbackground", Obj(ring), "-text", Obj(text)});
        conf(step_title_[i], {"-fg", Obj(title)});
        if (!step_line_[i].empty()) conf(step_line_[i], {"-bg", Obj(conn)});
    }
    conf(step_counter_, {"-text", Obj(v.counter)});
    set_btn_text(next_btn_, v.next);
    set_btn_text(prev_btn_, v.prev);
    refresh_template_status();
}

// Only records the pair. Both values are used as -pady, either a single number or a list of the
// space above and below.
void App::spacing(const std::string& w, Obj normal, Obj compact) {
    spacings_.push_back({w, std::move(normal), std::move(compact)});
}

void App::fit_height() {
    long long h = 0;
    try {
        h = ip_.integer("winfo", "height", root_);
    } catch (const tcl::TclError&) {
        return;
    }
    if (h <= 1) return;  // not shown yet
    const bool compact = h < COMPACT_BELOW;
    // New paddings can themselves cause size events; since only a crossing of the limit gets past
    // this line, the handler does not keep calling itself.
    if (compact_ == compact) return;
    compact_ = compact;
    for (const auto& sp : spacings_) ip_.call("pack", "configure", sp.widget, "-pady", compact ? sp.compact : sp.normal);
}

void App::refresh_template_status() {
    std::string tpl;
    {
        // Only the copy is made under the lock, so that other threads do not wait for the Tcl
        // calls below.
        std::lock_guard<std::mutex> lock(sh_->m);
        tpl = sh_->template_path;
    }
    if (tpl.empty()) {
        conf(tpl_dot_, {"-text", "○", "-fg", MUTED});
        conf(tpl_lbl_, {"-text", "模板未选（可选）", "-fg", MUTED});
    } else if (sh_->profile_abandoned.load()) {
        conf(tpl_dot_, {"-text", "○", "-fg", MUTED});
        conf(tpl_lbl_, {"-text", "模板已选择，但未采用其要求：按通用规范处理", "-fg", INK});
    } else {
        conf(tpl_dot_, {"-text", "✓", "-fg", OKC});
        conf(tpl_lbl_, {"-text", "模板已选择", "-fg", INK});
    }
}

// Keeps the full path for the tooltip and for later shortening, while the label shows the last
// component. An empty path brings the placeholder back.
void App::show_file_name(const std::string& label, const std::string& path, const std::string& placeholder) {
    if (path.empty()) {
        // Forgotten, so that a later resize does not write the old name over the placeholder.
        file_names_.erase(label);
        detail::set_tooltip(ip_, label, "");
        conf(label, {"-text", Obj(placeholder), "-fg", MUTED});
        return;
    }
    file_names_[label] = path;
    detail::set_tooltip(ip_, label, path);
    conf(label, {"-text", Obj(wizard::last_component(path)), "-fg", INK});
    fit_file_name(label);
}

void App::fit_file_name(const std::string& label) {
    // A label that shows its placeholder has no entry and keeps its text.
    auto it = file_names_.find(label);
    if (it == file_names_.end()) return;
    // The room is the text block's, which the row gives what its icon and button leave.
    long long room = ip_.integer("winfo", "width", ip_.str("winfo", "parent", label));
    if (room <= 1) return;  // not laid out yet: the block's first <Configure> comes back here
    // The label's own border, focus ring and padding are lost to the text on both sides: a block
    // 200 wide with a border of 1, no ring and a padding of 1 leaves 196.
    for (const char* o : {"-borderwidth", "-highlightthickness", "-padx"})
        room -= 2 * ip_.integer("winfo", "pixels", label, ip_.call(label, "cget", o));
    // Starts from the full name each time, not from the text shown, so a name cut short earlier
    // grows back when the window gets wider.
    const std::string name = wizard::last_component(it->second);
    const std::string shown =
        layout::elide_middle(name, static_cast<double>(room), detail::font_measure(ip_, Obj(F_FOOT)));
    // An unchanged text is not set again, which spares a needless new layout during a resize.
    if (ip_.str(label, "cget", "-text") != shown) conf(label, {"-text", Obj(shown)});
}

// ---- status -------------------------------------------------------------------------------

void App::set_status(const std::string& s, const std::string& color) {
    // Posted, so a worker may call this; text and colour are copied into the callback, and the
    // line changes when the event loop serves it.
    post([this, s, color] {
        ip_.set_var(status_var_, Obj(s));
        conf(status_lbl_, {"-fg", Obj(color)});
        conf(status_dot_, {"-fg", Obj(color)});
    });
}

// Changes its widgets at once, unlike set_status, and therefore belongs on the thread that owns
// them.
void App::set_bar(const std::string& state, const std::string& hint) {
    auto b = wizard::bar_view(state, hint);
    std::string c = color_of(b.tone);
    conf(bar_left_, {"-text", Obj(b.left), "-fg", Obj(c)});
    conf(bar_dot_, {"-fg", Obj(c)});
    conf(bar_right_, {"-text", Obj(b.right)});
}

// Changes only the look; the flag sh_->running is not touched here.
void App::set_running(bool on) {
    post([this, on] { apply_running(on); });
}

void App::apply_running(bool on) {
    {
        if (on) {
            pack(progress_, {"-fill", "x", "-padx", 14, "-pady", tcl::list(4, 2)});
            // The number is the time in milliseconds between two moves of the bar.
            ip_.call(progress_, "start", 12);
            conf(next_btn_, {"-state", "disabled"});
        } else {
            ip_.call(progress_, "stop");
            ip_.call("pack", "forget", progress_);
            conf(next_btn_, {"-state", "normal"});
        }
    }
}

// The bar changes immediately, while the status line follows through the event loop.
void App::apply_status(const wizard::StatusChange& c) {
    set_status(c.status, color_of(c.tone));
    set_bar(c.bar);
}

// ---- file choice and format source --------------------------------------------------------

void App::set_fix_out(std::optional<FixOut> out) {
    // The window owns the folder of its current result. It is removed when the result is dropped
    // or replaced, but not when the new result lies in the same folder.
    if (fix_out_ && (!out || out->folder != fix_out_->folder)) sh_->remove_fix_folder(fix_out_->folder);
    fix_out_ = std::move(out);
}

void App::pick_input() {
    std::string p = open_dialog("选择待处理论文");
    // A cancelled dialog changes nothing.
    if (p.empty()) return;
    // Results belong to the thesis they were made from: another thesis ends the finished phase.
    if (p != thesis_path_ && st_.fix_phase != FixPhase::idle) {
        // Choosing the same file again does not come here, so its finished result stays available.
        st_.fix_phase = FixPhase::idle;
        set_fix_out(std::nullopt);
    }
    thesis_path_ = p;
    show_file_name(thesis_name_, p);
    conf(thesis_dot_, {"-text", "✓", "-fg", OKC});
    conf(thesis_lbl_, {"-text", "论文已选择", "-fg", INK});
    refresh_wizard();
}

void App::pick_template() {
    std::string p = open_dialog("选择学校模板");
    if (p.empty()) return;
    {
        std::lock_guard<std::mutex> lock(sh_->m);
        sh_->template_path = p;
    }
    show_file_name(template_name_, p);
    // Refusal and confirmation belonged to the previous template; the new one has to be judged
    // afresh.
    sh_->profile_abandoned = false;
    sh_->profile_confirmed = false;
    refresh_wizard();
}

// Brings frames and shared state in line with input_var_. It runs as the command of the radio
// buttons and is also called directly by reset_wizard and restore_manual_config.
void App::set_input_mode() {
    std::string mode = ip_.get_var(input_var_);
    if (mode == "manual") {
        // The frames are moved only when they are not yet as wanted, so calling this again for the
        // same mode leaves the layout alone.
        if (packed(template_box_)) ip_.call("pack", "forget", template_box_);
        if (!packed(manual_frame_))
            pack(manual_frame_, {"-after", Obj(mode_frame_), "-fill", "x", "-padx", 14, "-pady", tcl::list(2, 6)});
        std::lock_guard<std::mutex> lock(sh_->m);
        sh_->input_mode = mode;
    } else {
        if (packed(manual_frame_)) ip_.call("pack", "forget", manual_frame_);
        if (!packed(template_box_))
            pack(template_box_, {"-after", Obj(mode_frame_), "-fill", "x", "-padx", 14, "-pady", tcl::list(2, 2)});
        if (!packed(tpl_info_))
            pack(tpl_info_, {"-after", Obj(template_box_), "-fill", "x", "-padx", 14, "-pady", tcl::list(4, 2)});
        // The lock ends with this branch, and it has to: refresh_manual_status below takes the
        // same mutex again.
        std::lock_guard<std::mutex> lock(sh_->m);
        sh_->input_mode = mode;
        // Going to the template drops the manual profile and the loaded path, but
        // manual_form_values_ stays, so the form opens with the earlier entries.
        sh_->manual_filled = false;
        sh_->manual_profile_path.clear();
        sh_->profile_path.clear();
        sh_->origin = {};
    }
    refresh_manual_status();
    refresh_wizard();
    update_profile_box();
}

void App::refresh_manual_status() {
    if (manual_filled())
        conf(manual_btn_, {"-text", "重新填写格式 ›", "-bg", "#f0e7d2", "-fg", "#6f5526", "-activebackground", "#e3dccb",
                           "-activeforeground", "#6f5526"});
    else
        conf(manual_btn_, {"-text", "手动填写格式要求 ›", "-bg", "#e3a93b", "-fg", "#5a3d12", "-activebackground",
                           "#f0bf5e", "-activeforeground", "#5a3d12"});
    conf(manual_status_, {"-text", manual_filled() ? "✓ 已填写手动格式（点此修改）" : ""});
}

void App::update_profile_box() {
    refresh_template_status();
    std::string p = detail::strip_typed(profile_path());
    // Both tests are needed: a box that is packed in a window not yet visible is not mapped.
    bool mapped = ip_.integer("winfo", "ismapped", profile_box_) != 0 || packed(profile_box_);
    if (!p.empty() && detail::is_file(p)) {
        bool manual = input_mode() == "manual" && manual_filled();
        ip_.set_var(profile_info_var_, Obj(manual ? "已填写手动格式" : "已载入模板格式"));
        // The text has already changed through its variable; a box that is showing keeps its
        // place.
        if (mapped) return;
        // Packing "-after" needs a neighbour that is itself packed, so the frame of the present
        // mode is used, and the mode row if neither is showing.
        std::string anchor = packed(manual_frame_) ? manual_frame_ : packed(template_box_) ? template_box_ : mode_frame_;
        pack(profile_box_, {"-after", Obj(anchor), "-fill", "x", "-padx", 14, "-pady", tcl::list(4, 8)});
    } else if (mapped) {
        ip_.call("pack", "forget", profile_box_);
    }
}

void App::clear_profile() {
    sh_->set_profile("", {});
    // In template mode the template goes with its requirements: kept, the next step would
    // only extract them again (a damaged template would block the check until another one
    // is chosen).
    if (input_mode() != "manual") {
        {
            std::lock_guard<std::mutex> lock(sh_->m);
            sh_->template_path.clear();
        }
        show_file_name(template_name_, "", TEMPLATE_ROW_TEXT);
        sh_->profile_abandoned = false;
        sh_->profile_confirmed = false;
        refresh_wizard();
    }
    // The path is empty now, so this hides the box.
    update_profile_box();
}

// ---- navigation ---------------------------------------------------------------------------

void App::on_step_done(int idx, const std::string& mode) {
    conf(step_circle_[idx], {"-bg", "#ffffff", "-fg", OKC, "-highlightbackground", OKC, "-text", "✔"});
    conf(step_title_[idx], {"-fg", INK});
    if (!step_line_[idx].empty()) conf(step_line_[idx], {"-bg", OKC});
    // The wizard function receives st_ before refresh_wizard draws from it, so the window shows
    // the state after the step.
    apply_status(wizard::on_step_done(st_, idx, mode));
    refresh_wizard();
}

void App::on_step_error(int idx, const std::string& mode, const std::string& err, bool fix_logged) {
    (void)idx;
    apply_status(wizard::on_step_error(st_, mode));
    // Redrawn before the message box opens, so the failed step can already be seen behind it.
    refresh_wizard();
    // The text for a failed fix names the log file only when an entry was really written; other
    // steps show their message as it is.
    if (mode == "fix")
        error_box("一键修正失败", wizard::fix_error_text(err, fix_logged ? std::optional<std::string>(engine::fix_error_log_path())
                                                                         : std::nullopt));
    else
        error_box("处理出错", err);
}

void App::go_prev() {
    // The wizard function decides on st_, so the flags that other threads may have changed are
    // copied into it first.
    st_.running = sh_->running.load();
    st_.profile_abandoned = sh_->profile_abandoned.load();
    auto c = wizard::go_prev(st_);
    // No value means that there is no way back from here; the shared flag and the display then
    // stay as they are.
    if (!c) return;
    // Going back may change the refusal flag, so it is returned to the shared state that
    // wizard_state reads.
    sh_->profile_abandoned = st_.profile_abandoned;
    apply_status(*c);
    refresh_wizard();
}

void App::reset_wizard() {
    // The new status is kept and shown at the end, after the widgets have been put back.
    auto c = wizard::reset(st_);
    sh_->profile_confirmed = false;
    sh_->profile_abandoned = false;
    check_report_saved_.reset();
    // Removes the folder of the current result as well, so a result that was not saved elsewhere
    // is gone.
    set_fix_out(std::nullopt);
    thesis_path_.clear();
    {
        // The block ends the lock before set_input_mode, which takes the same mutex.
        std::lock_guard<std::mutex> lock(sh_->m);
        sh_->template_path.clear();
        sh_->profile_path.clear();
        sh_->origin = {};
        sh_->manual_filled = false;
        sh_->manual_profile_path.clear();
    }
    // input_var_ was not changed, so the format source the user chose survives a reset. In manual
    // mode the form keeps its entries but has to be confirmed again.
    set_input_mode();
    show_file_name(thesis_name_, "", "Word 文档 .docx / .doc / .wps");
    show_file_name(template_name_, "", TEMPLATE_ROW_TEXT);
    conf(thesis_dot_, {"-text", "○", "-fg", MUTED});
    conf(thesis_lbl_, {"-text", "未选择论文", "-fg", MUTED});
    update_profile_box();  // and the template's status line
    apply_status(c);
    refresh_wizard();
}

// ---- modal message and folder -------------------------------------------------------------

std::optional<std::string> App::modal(const std::string& title, const std::string& text,
                                      const std::vector<std::pair<std::string, std::string>>& buttons) {
    // Shared with the button commands, which outlive this call for a moment. It stays empty when
    // the dialog is closed without a button.
    auto result = std::make_shared<std::optional<std::string>>();
    std::string win = ip_.child_path(root_ == "." ? "." : root_, "modal");
    ip_.call("toplevel", win);
    ip_.call("wm", "title", win, title);
    conf(win, {"-bg", PAPER});
    ip_.call("wm", "transient", win, root_);
    long long x = ip_.integer("winfo", "rootx", root_), y = ip_.integer("winfo", "rooty", root_);
    ip_.call("wm", "geometry", win, "+" + std::to_string(x + 140) + "+" + std::to_string(y + 120));
    std::string msg = mk("label", win, {"-fg", BODY, "-bg", PAPER, "-font", F_BODY, "-justify", "left"});
    detail::set_wrapped_text(ip_, msg, text, 480);
    pack(msg, {"-padx", 24, "-pady", tcl::list(20, 14)});
    std::string row = mk("frame", win, {"-bg", PAPER});
    pack(row, {"-pady", tcl::list(0, 18)});
    std::vector<std::string> made;
    for (const auto& [key, label] : buttons) {
        std::string k = key;
        std::string c = ip_.action([this, result, k, win] {
            *result = k;
            // The end of the window is what ends the wait below.
            ip_.call("destroy", win);
        });
        made.push_back(c);
        pack(mk("ttk::button", row,
                {"-text", Obj(label), "-style", key == "ok" ? "Primary.TButton" : "TButton", "-command", Obj(c)}),
             {"-side", "left", "-padx", 6});
    }
    ip_.call("update", "idletasks");
    try {
        ip_.call("grab", "set", win);
    } catch (...) {
        // The window is not viewable yet on some window managers; the wait still holds.
    }
    // Runs the event loop while it waits: posted callbacks are served meanwhile, so the state of
    // the App may have changed when this returns.
    ip_.call("tkwait", "window", win);
    // These commands serve this one dialog, so they are released with it and not kept in commands_
    // until the window ends.
    for (const auto& c : made) ip_.delete_command_later(c);
    return *result;
}

// Takes the path of a file and opens the folder it lies in: for "/home/u/a.docx" that is
// "/home/u". If no absolute path can be formed, the current folder is used.
void App::open_folder(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(fs::u8path(path), ec);
    std::string folder = ec ? std::string(".") : abs.parent_path().string();
    bool opened = false;
    try {
        opened = detail::open_external(ip_, folder);
    } catch (...) {
    }
    // Without a program to open it nothing would show: the student gets the path instead.
    if (!opened)
        info_box("无法打开文件夹", "本机没有可用来打开文件夹的程序（xdg-open），请在文件管理器中打开：\n\n" + folder);
}

// ---- the manual form ----------------------------------------------------------------------

void App::open_manual_dialog() {
    auto [ok, values] = manual_profile_dialog(ip_, root_, manual_form_values_, manual_remember_);
    // After a cancel the earlier values, the saved file and the profile in use stay as they were.
    if (!ok) return;
    bool remember = false;
    if (values.is_object()) {
        // The tick travels among the form's values; it is taken out so that it reaches neither the
        // saved file nor the profile. Anything but a true boolean counts as not ticked.
        if (const Json* r = js::get(values, "_remember")) remember = r->is_boolean() && r->get<bool>();
        js::erase(values, "_remember");
    }
    // Kept before the profile is written, so after a failure below the form opens again with what
    // was entered.
    manual_form_values_ = values;
    manual_remember_ = remember;
    const std::string cfg = detail::manual_config_path();
    if (remember)
        detail::save_manual_config(cfg, values, [this](const std::string& n) { debug(n); });
    else
        detail::delete_manual_config(cfg);
    Json profile = detail::build_manual_profile(values);
    try {
        use_manual_profile(wizard::manual_profile_path(sh_->profile_folder(), values), profile);
        // A confirmed form is used: it lifts an earlier refusal of a template's profile.
        sh_->profile_abandoned = false;
        post([this] { update_profile_box(); });
        post([this] { refresh_wizard(); });
        post([this] { refresh_manual_status(); });
    } catch (const std::exception& e) {
        debug(std::string("[手动画像构建失败] ") + e.what());
        error_box("构建失败", std::string("手动格式画像生成失败：") + e.what());
    }
}

// The profile of the manual form, written to `path`, becomes the confirmed profile of the
// next steps.
void App::use_manual_profile(const std::string& path, const Json& profile) {
    // Written before the state refers to it: if the write throws, the profile used so far stays in
    // force.
    fileio::write_atomic(path, js::dump(profile, 2));
    {
        // The path, the origin and the filled mark change together, so a reader under the lock
        // does not see half of the switch.
        std::lock_guard<std::mutex> lock(sh_->m);
        sh_->manual_profile_path = path;
        sh_->manual_filled = true;
        sh_->profile_path = path;
        sh_->origin = {wizard::ProfileOrigin::manual, ""};
    }
    // Set after the path, so that whoever finds the profile confirmed also finds the path that
    // goes with it.
    sh_->profile_confirmed = true;
}

// Brings back a remembered form at the start, as if the user had just confirmed it. With nothing
// stored the template mode stays.
void App::restore_manual_config() {
    auto content = detail::load_manual_config(detail::manual_config_path());
    if (!content || !js::truthy(*content)) return;
    try {
        Json values = Json::object();
        if (const Json* v = js::get(*content, "values")) {
            // A missing entry is taken as an empty form, but one of another type ends the restore
            // through the handler below.
            if (!v->is_object()) throw Error("values 不是对象");
            values = *v;
        }
        manual_form_values_ = values;
        manual_remember_ = true;
        // Setting the variable from code does not run the radio button's command, hence the direct
        // call that follows.
        ip_.set_var(input_var_, Obj("manual"));
        set_input_mode();
        Json profile = detail::build_manual_profile(manual_form_values_);
        use_manual_profile(autoload_profile_path(), profile);
    } catch (const std::exception& e) {
        // A stored form that cannot be used must not keep the window from opening, so it only
        // leaves a debug note.
        debug(std::string("[手动配置自动载入失败] ") + e.what());
    }
    // Done after success and failure alike, since the source may already have been switched to
    // manual when the error came.
    update_profile_box();
    refresh_wizard();
    refresh_manual_status();
}

}  // namespace qorv::gui
