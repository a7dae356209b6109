#include "tests/gui/gui_env.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qorv_app/gui/widgets.hpp"
#include "tests/proc_util.hpp"

namespace guitest {

namespace tcl = qorv::gui::tcl;

namespace {

std::unique_ptr<tcl::Interp> g_interp;
std::string g_display;
std::string g_failure;
pid_t g_xvfb = -1;

// Starts Xvfb with -displayfd, which picks a free display number itself and writes it to the
// given descriptor once the server accepts connections.
bool start_xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd_text, "-screen", "0", "1280x900x24",
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The server ends with this test program, whatever way that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    g_xvfb = pid;
    std::string num;
    char c = 0;
    for (;;) {
        ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || c == '\n') break;
        num.push_back(c);
    }
    ::close(fds[0]);
    if (num.empty()) return false;
    g_display = ":" + num;
    return true;
}

void stop_xvfb() {
    if (g_xvfb > 0) {
        ::kill(g_xvfb, SIGTERM);
        int st = 0;
        ::waitpid(g_xvfb, &st, 0);
        g_xvfb = -1;
    }
}

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!start_xvfb()) {
            std::cerr << "qorv_gui_tests: Xvfb could not be started\n";
            std::exit(1);
        }
        ::setenv("DISPLAY", g_display.c_str(), 1);
        g_interp = tcl::Interp::create(true);
        g_interp->set_background_error_sink([](const std::string& msg) {
            ADD_FAILURE() << "Tcl background error: " << msg;
        });
        // The root window stands in for the main window: dialogs are transient for it and
        // would stay hidden with a withdrawn master.
        g_interp->call("wm", "geometry", ".", "1000x700+0+0");
        g_interp->update();
    }
    void TearDown() override {
        g_interp.reset();
        stop_xvfb();
    }
};

}  // namespace

tcl::Interp& interp() { return *g_interp; }

tcl::Interp& styled_interp() {
    auto& ip = interp();
    bool have = false;
    for (const auto& f : ip.to_list(ip.call("font", "names")))
        if (f.str() == "F_TITLE") have = true;
    if (!have) {
        qorv::gui::detail::init_fonts(ip);
        qorv::gui::detail::build_style(ip);
    }
    return ip;
}
const std::string& display() { return g_display; }

void pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

void after(int ms, std::function<void()> fn) {
    auto& ip = interp();
    auto name = std::make_shared<std::string>();
    *name = ip.action([fn = std::move(fn), name, &ip] {
        try {
            fn();
        } catch (const std::exception& e) {
            if (g_failure.empty()) g_failure = e.what();
        }
        ip.delete_command_later(*name);
    });
    ip.call("after", ms, tcl::Interp::script(*name));
}

namespace {

// Top-level windows of that title anywhere in the tree (a dialog's parent may itself be a
// window below the root).
std::vector<std::string> shown_windows(const std::string& title) {
    auto& ip = interp();
    std::vector<std::string> out;
    for (const auto& w : descendants("."))
        if (ip.str("winfo", "toplevel", w) == w && ip.str("wm", "title", w) == title) out.push_back(w);
    return out;
}

void poll_shown(const std::string& title, std::function<void()> fn, int tries_left) {
    auto& ip = interp();
    auto wins = shown_windows(title);
    if (!wins.empty() && ip.str("winfo", "viewable", wins.front()) == "1") {
        ip.update();
        pump(100);  // the dialogs' own start-up timers (scroll to top) run first
        fn();
        return;
    }
    if (tries_left <= 0) {
        if (g_failure.empty()) g_failure = "window not shown: " + title;
        for (const auto& w : wins) ip.try_eval({"destroy", w});
        return;
    }
    after(50, [title, fn, tries_left] { poll_shown(title, fn, tries_left - 1); });
}

}  // namespace

void when_shown(const std::string& title, std::function<void()> fn) {
    after(50, [title, fn] { poll_shown(title, fn, 400); });
}

std::string take_failure() {
    std::string f;
    f.swap(g_failure);
    return f;
}

std::string screenshot(const std::string& win, const std::string& name) {
    auto& ip = interp();
    ip.call("raise", win);
    ip.update();
    pump(150);
    std::string id = ip.str("wm", "frame", win);
    std::filesystem::create_directories(QORV_SCREENSHOT_DIR);
    std::string path = std::string(QORV_SCREENSHOT_DIR) + "/" + name + ".png";
    std::filesystem::remove(path);
    auto res = proc::run({"import", "-display", g_display, "-window", id, path}, 60);
    if (res.exit_code != 0 || !std::filesystem::exists(path))
        throw std::runtime_error("screenshot failed: " + res.output);
    return path;
}

std::vector<std::string> descendants(const std::string& win) {
    auto& ip = interp();
    std::vector<std::string> out;
    for (const auto& c : ip.to_list(ip.call("winfo", "children", win))) {
        out.push_back(c.str());
        auto sub = descendants(c.str());
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

std::string find_widget(const std::string& win, const std::string& cls, const std::string& option,
                        const std::string& value) {
    auto& ip = interp();
    for (const auto& w : descendants(win)) {
        if (ip.str("winfo", "class", w) != cls) continue;
        std::string v;
        try {
            v = ip.str(w, "cget", option);
        } catch (const tcl::TclError&) {
            continue;
        }
        if (v == value) return w;
    }
    return {};
}

std::string summary_shown(const std::string& top) {
    auto& ip = interp();
    const std::string txt = top + ".sum.t";
    ip.call(txt, "tag", "configure", "soft", "-elide", 1);
    std::string shown = ip.str(txt, "get", "-displaychars", "1.0", "end-1c");
    ip.call(txt, "tag", "configure", "soft", "-elide", 0);
    return shown;
}

bool shown_in(const std::string& shown, const std::string& want) {
    auto without_blanks = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    return without_blanks(shown).find(without_blanks(want)) != std::string::npos;
}

}  // namespace guitest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new guitest::GuiEnvironment);
    return RUN_ALL_TESTS();
}
