// The desktop program as a process: no display, no toolkit, closing by the window manager,
// and closing while a step runs or waits for the confirmation dialog.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "qorv_app/engine/engine.hpp"
#include "tests/gui/gui_env.hpp"
#include "tests/proc_util.hpp"

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

const std::string CORPUS = QORV_CORPUS_DIR;
// A started program is stopped only when it hangs, before the test runner's time-out, so that
// a hang shows with what the program printed: after the engine's own limit for a legacy
// conversion (one may be under way when the window closes) and a minute more.
constexpr int CHILD_SECONDS = qorv::engine::CONVERT_TIMEOUT_SECONDS + 60;
// A wait for a window or for the end of a process: a guard, polled every 50 ms.
constexpr int POLLS_OF_50_MS = 1200;

std::string bin(const std::string& name) { return fs::read_symlink("/proc/self/exe").parent_path().string() + "/" + name; }

// The X windows of Tk's top-level windows (class hint "Tk") below w.
void tk_windows(Display* dpy, Window w, std::vector<Window>& out) {
    XClassHint hint{};
    if (XGetClassHint(dpy, w, &hint)) {
        if (hint.res_class && std::string(hint.res_class) == "Tk") out.push_back(w);
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    Window root_ret, parent_ret, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, w, &root_ret, &parent_ret, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) tk_windows(dpy, kids[i], out);
        if (kids) XFree(kids);
    }
}

// A Tk top-level window that is not among `before`, or 0.
Window new_tk_window(Display* dpy, const std::vector<Window>& before) {
    std::vector<Window> now;
    tk_windows(dpy, DefaultRootWindow(dpy), now);
    for (Window w : now)
        if (std::find(before.begin(), before.end(), w) == before.end()) return w;
    return 0;
}

// What a window manager's close button sends: WM_PROTOCOLS / WM_DELETE_WINDOW.
void send_delete(Display* dpy, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

// The bytes of a file, to tell that it is unchanged.
std::string digest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(AppProgram, WithoutADisplayItSaysSoAndEndsWithStatusOne) {
    auto r = proc::run({"env", "-u", "DISPLAY", bin("gaojiang")}, CHILD_SECONDS);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("无法打开图形显示"), std::string::npos) << r.output;
    r = proc::run({"env", "DISPLAY=:4999", bin("gaojiang")}, CHILD_SECONDS);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("无法打开图形显示"), std::string::npos) << r.output;
}

TEST(AppProgram, WithoutTheToolkitItSaysSoAndEndsWithStatusOne) {
    // The same entry, built to look for a toolkit library that no machine has.
    auto r = proc::run({"env", "DISPLAY=" + guitest::display(), bin("gaojiang_notk_test")}, CHILD_SECONDS);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("缺少图形界面组件库（Tcl/Tk）"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("dlopen"), std::string::npos);
}

TEST(AppProgram, ClosedByTheWindowManagerItEndsWithStatusZero) {
    Display* dpy = XOpenDisplay(guitest::display().c_str());
    ASSERT_NE(dpy, nullptr);
    std::vector<Window> before;
    tk_windows(dpy, DefaultRootWindow(dpy), before);
    std::string exe = bin("gaojiang");
    std::string disp = "DISPLAY=" + guitest::display();
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string home = "HOME=/tmp";
        char* argv[] = {exe.data(), const_cast<char*>("--ignored"), const_cast<char*>("arguments"), nullptr};
        char* envp[] = {disp.data(), home.data(), nullptr};
        ::execve(exe.c_str(), argv, envp);
        ::_exit(127);
    }
    Window w = 0;
    for (int i = 0; i < POLLS_OF_50_MS && !w; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        w = new_tk_window(dpy, before);
    }
    ASSERT_NE(w, 0u) << "the main window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    send_delete(dpy, w);
    int st = 0;
    bool ended = false;
    for (int i = 0; i < POLLS_OF_50_MS && !ended; ++i) {
        ended = ::waitpid(pid, &st, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
    }
    XCloseDisplay(dpy);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

// Processes whose command line names `text` (LibreOffice names its conversion folder).
std::vector<std::string> processes_naming(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || pid[0] < '0' || pid[0] > '9') continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmd.find(text) == std::string::npos) continue;
        std::ifstream st(e.path() / "stat");
        std::string stat((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') continue;
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        out.push_back(pid + ": " + cmd);
    }
    return out;
}

TEST(AppProgram, ClosedWhileAStepRunsItEndsAtOnceWithStatusZero) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    // The child closes its window as soon as LibreOffice is seen converting the thesis, in a
    // temporary folder of the test's own.
    char tmpl[] = "/tmp/qorv_close_tmp_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl;
    const std::string legacy = CORPUS + "/legacy/sjtu_undergrad_template_20210517.doc";
    const std::string sum = digest(legacy);
    auto t0 = std::chrono::steady_clock::now();
    auto r = proc::run({"env", "DISPLAY=" + guitest::display(), "HOME=/tmp", "TMPDIR=" + tmp, bin("qorv_app_child"),
                        "close-during-step", legacy},
                       CHILD_SECONDS);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("step2 started"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("closing running=1"), std::string::npos) << r.output;
    EXPECT_LT(s, 60.0);
    const std::string mark = "closing during conversion in ";
    const auto at = r.output.find(mark);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string folder = r.output.substr(at + mark.size(), r.output.find('\n', at) - at - mark.size());
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp));
    // LibreOffice went with the program, and so did its folder (the converted copy, its profile).
    EXPECT_EQ(processes_naming(folder + "/"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder)) << folder;
    // Closed while the office was well under way: neither its temporary files (lu*.tmp in the
    // temporary folder) nor its pipe (a socket in /tmp whatever TMPDIR says) stay.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    std::size_t pipes = 0;
    for (std::size_t at_pipe = r.output.find("pipe "); at_pipe != std::string::npos;
         at_pipe = r.output.find("pipe ", at_pipe + 1)) {
        const std::string path = r.output.substr(at_pipe + 5, r.output.find('\n', at_pipe) - at_pipe - 5);
        ++pipes;
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    std::cout << "[ measure  ] sockets of LibreOffice seen before the close: " << pipes << ", its temporary files "
              << (r.output.find("temporary file made") != std::string::npos ? "made" : "not made yet") << "\n";
    EXPECT_EQ(digest(legacy), sum);
    fs::remove_all(tmp);
}

TEST(AppProgram, ClosedDuringOrAfterTheCorrectionItLeavesNoFolder) {
    // A correction's folder stayed in the temporary folder when the window closed while the
    // correction wrote its results, and when its results had not been saved yet.
    const std::string thesis = CORPUS + "/theses/swjtu_undergrad_2025_draft_body_only.docx";
    const std::string sum = digest(thesis);
    for (const char* mode : {"close-during-fix", "close-after-fix"}) {
        SCOPED_TRACE(mode);
        char tmpl[] = "/tmp/qorv_close_fix_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        const std::string tmp = tmpl;
        auto r = proc::run({"env", "DISPLAY=" + guitest::display(), "HOME=/tmp", "TMPDIR=" + tmp, bin("qorv_app_child"),
                            mode, thesis},
                           CHILD_SECONDS);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find("step3 started"), std::string::npos) << r.output;
        const std::string mark = "fix folder ";
        const auto at = r.output.find(mark);
        ASSERT_NE(at, std::string::npos) << r.output;
        const std::string folder = r.output.substr(at + mark.size(), r.output.find('\n', at) - at - mark.size());
        EXPECT_EQ(fs::path(folder).parent_path(), fs::path(tmp));
        EXPECT_FALSE(fs::exists(folder)) << folder;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{});
        EXPECT_EQ(digest(thesis), sum);
        fs::remove_all(tmp);
    }
}

TEST(AppProgram, ClosedWhileAMessageWaitsItEndsQuietly) {
    // The window closes while the error box of a failed step is open: the callback that showed
    // it finds its widgets gone, which is no fault to report.
    char tmpl[] = "/tmp/qorv_close_msg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/坏的论文.docx") << "this is no zip archive";
    auto r = proc::run({"env", "DISPLAY=" + guitest::display(), "HOME=/tmp", bin("qorv_app_child"),
                        "close-during-message", dir + "/坏的论文.docx"},
                       CHILD_SECONDS);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("closing during the message"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("界面回调出错"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("application has been destroyed"), std::string::npos) << r.output;
    fs::remove_all(dir);
}

TEST(AppProgram, ClosedWhileTheConfirmationWaitsItEndsWithStatusZero) {
    char tmpl[] = "/tmp/qorv_close_confirm_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string tmp = tmpl;
    auto r = proc::run({"env", "DISPLAY=" + guitest::display(), "HOME=/tmp", "TMPDIR=" + tmp, bin("qorv_app_child"),
                        "close-during-confirm", CORPUS + "/theses/swjtu_undergrad_2025_draft_body_only.docx",
                        CORPUS + "/templates/neu_software_algorithm_template_2019.docx"},
                       CHILD_SECONDS);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("closing running=1"), std::string::npos) << r.output;
    // The extracted profile's folder goes with the program although the step never ended.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
    fs::remove_all(tmp);
}

TEST(AppProgram, ClosedNormallyItEndsWithStatusZero) {
    auto r = proc::run({"env", "DISPLAY=" + guitest::display(), "HOME=/tmp", bin("qorv_app_child"), "close-now"}, CHILD_SECONDS);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}
