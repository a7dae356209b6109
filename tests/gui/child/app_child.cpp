// A stand-in for the desktop program that the window tests start as a process of its own: the
// real start-up and event loop (qorv::gui::run_desktop) with a prelude that drives the window,
// so that the exit of the whole process can be observed.
//
//   qorv_app_child close-now
//   qorv_app_child close-during-step THESIS.doc    (closed while LibreOffice converts the thesis)
//   qorv_app_child close-during-confirm THESIS TEMPLATE   (the worker waits for the dialog)
//   qorv_app_child close-during-message THESIS     (closed while the step's error box is open)
//   qorv_app_child close-during-fix THESIS   (closed while the correction writes its results)
//   qorv_app_child close-after-fix THESIS    (closed with the results of a correction not saved)
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "qorv_app/engine/engine.hpp"
#include "qorv_app/gui/app.hpp"

namespace tcl = qorv::gui::tcl;

namespace {

// The conversion folder of a LibreOffice that is running now (its command line names the
// folder), or "".
std::string converting_in() {
    for (const std::string& dir : qorv::engine::detail::conv_dirs()) {
        DIR* d = ::opendir("/proc");
        if (!d) return "";
        bool found = false;
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
            const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (cmd.find(dir + "/") != std::string::npos) found = true;
        }
        ::closedir(d);
        if (found) return dir;
    }
    return "";
}

// The paths of the sockets that the processes whose command line names `text` hold (the
// kernel's table of local sockets gives the path of each socket's inode).
std::vector<std::string> sockets_of_processes_naming(const std::string& text) {
    std::vector<std::string> inodes;
    DIR* d = ::opendir("/proc");
    if (!d) return {};
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string base = std::string("/proc/") + e->d_name;
        std::ifstream in(base + "/cmdline", std::ios::binary);
        const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (cmd.find(text) == std::string::npos) continue;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (!fds) continue;
        while (dirent* f = ::readdir(fds)) {
            char buf[64];
            const ssize_t n = ::readlink((base + "/fd/" + f->d_name).c_str(), buf, sizeof buf - 1);
            if (n <= 0) continue;
            const std::string link(buf, static_cast<std::size_t>(n));
            if (link.rfind("socket:[", 0) == 0) inodes.push_back(link.substr(8, link.size() - 9));
        }
        ::closedir(fds);
    }
    ::closedir(d);
    std::vector<std::string> paths;
    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line)) {
        std::vector<std::string> words;
        std::string w;
        for (char c : line) {
            if (c == ' ' && words.size() < 7) {
                if (!w.empty()) words.push_back(w);
                w.clear();
            } else {
                w += c;
            }
        }
        if (!w.empty()) words.push_back(w);
        if (words.size() == 8 && words[7].rfind("/", 0) == 0)
            for (const auto& i : inodes)
                if (words[6] == i) paths.push_back(words[7]);
    }
    return paths;
}

// Whether LibreOffice has made a temporary file of its own (lu*.tmp) yet, in the temporary
// folder or in the conversion folder `dir`.
bool temporary_file_made(const std::string& dir) {
    const char* t = std::getenv("TMPDIR");
    for (const std::string& where : {std::string(t ? t : "/tmp"), dir, dir + "/lo_tmp"}) {
        DIR* d = ::opendir(where.c_str());
        if (!d) continue;
        bool found = false;
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n.rfind("lu", 0) == 0 && n.size() > 6 && n.compare(n.size() - 4, 4, ".tmp") == 0) found = true;
        }
        ::closedir(d);
        if (found) return true;
    }
    return false;
}

// Presses the button `label` of every window titled `title` that shows, for the rest of
// the run (a message the steps wait on).
void keep_pressing(tcl::Interp& ip, const std::string& title, const std::string& label) {
    auto cmd = std::make_shared<std::string>();
    *cmd = ip.action([&ip, title, label, cmd] {
        // The buttons of the window, wherever they sit in it.
        std::vector<std::string> all = {"."};
        for (std::size_t i = 0; i < all.size(); ++i)
            for (const auto& c : ip.to_list(ip.call("winfo", "children", all[i]))) all.push_back(c.str());
        for (const auto& w : all) {
            if (ip.str("winfo", "class", w) != "TButton" || ip.str(w, "cget", "-text") != label) continue;
            const std::string top = ip.str("winfo", "toplevel", w);
            if (ip.str("wm", "title", top) == title && ip.integer("winfo", "ismapped", top)) {
                ip.call(w, "invoke");
                break;
            }
        }
        ip.call("after", 100, tcl::Interp::script(*cmd));
    });
    ip.call("after", 100, tcl::Interp::script(*cmd));
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "close-now";
    std::string thesis = argc > 2 ? argv[2] : "";
    std::string tpl = argc > 3 ? argv[3] : "";
    return qorv::gui::run_desktop([&](tcl::Interp& ip, qorv::gui::App& app) {
        // The file dialog answers the given paths, in order.
        auto answers = std::make_shared<std::vector<std::string>>();
        if (!thesis.empty()) answers->push_back(thesis);
        if (!tpl.empty()) answers->push_back(tpl);
        ip.command(
            [answers](tcl::CallContext& c) {
                std::string a;
                if (!answers->empty()) {
                    a = answers->front();
                    answers->erase(answers->begin());
                }
                c.set_result(tcl::Obj(a));
            },
            "::tk_getOpenFile");
        std::string destroy = ip.action([&ip, &app] {
            std::cout << "closing running=" << (app.running() ? 1 : 0) << std::endl;
            ip.call("destroy", ".");
        });
        if (mode == "close-now") {
            ip.call("after", 500, tcl::Interp::script(destroy));
            return;
        }
        app.pick_input();
        if (!tpl.empty()) app.pick_template();
        if (mode == "close-during-step") {
            // step ① under the general rules, then step ② (a legacy thesis is converted first);
            // the window closes as soon as LibreOffice is seen converting it.
            // It waits until LibreOffice is well under way: its pipe is bound (the socket a
            // stopped office cannot remove itself) and, for a few seconds at most, until it
            // has made a temporary file. Should the step end first, no report is saved.
            ip.command([](tcl::CallContext& c) { c.set_result(tcl::Obj("")); }, "::tk_getSaveFile");
            keep_pressing(ip, "检查报告未保存", "不保存，继续");
            app.run_step();
            auto waited = std::make_shared<int>(0);
            auto since_pipe = std::make_shared<int>(-1);
            ip.action([&app, &ip, destroy, waited, since_pipe] {
                const std::string dir = converting_in();
                const auto pipes = dir.empty() ? std::vector<std::string>{} : sockets_of_processes_naming(dir + "/");
                if (!pipes.empty() && *since_pipe < 0) *since_pipe = 0;
                const bool ready = !pipes.empty() && (temporary_file_made(dir) || ++*since_pipe > 150);
                if (!dir.empty() && (ready || ++*waited > 1500)) {
                    for (const auto& p : pipes) std::cout << "pipe " << p << std::endl;
                    if (temporary_file_made(dir)) std::cout << "temporary file made" << std::endl;
                    std::cout << "closing during conversion in " << dir << std::endl;
                    ip.call("after", 0, tcl::Interp::script(destroy));
                } else if (app.step_index() == 1 && !app.running()) {
                    std::cout << "step ended before the conversion was seen" << std::endl;
                    ip.call("after", 0, tcl::Interp::script(destroy));
                } else {
                    ip.call("after", 20, "::qorv_child_watch");
                }
            }, "::qorv_child_watch");
            std::string next = ip.action([&app, &ip] {
                if (app.running() || app.step_index() != 1) {
                    ip.call("after", 100, "::qorv_child_next");
                    return;
                }
                app.run_step();
                std::cout << "step2 started" << std::endl;
                ip.call("after", 20, "::qorv_child_watch");
            }, "::qorv_child_next");
            ip.call("after", 200, tcl::Interp::script(next));
            return;
        }
        if (mode == "close-during-fix" || mode == "close-after-fix") {
            // Steps ① and ② under the general rules (the report is not saved), then the
            // correction; the window closes while it writes its results, or once they wait
            // for the export.
            ip.command([](tcl::CallContext& c) { c.set_result(tcl::Obj("")); }, "::tk_getSaveFile");
            keep_pressing(ip, "检查报告未保存", "不保存，继续");
            const bool during = mode == "close-during-fix";
            ip.action([&app, &ip, destroy, during] {
                const auto folders = app.fix_folders();
                const bool now = during ? app.running() && !folders.empty()
                                        : !app.running() && app.fix_phase() == qorv::gui::wizard::FixPhase::fixed;
                if (now) {
                    for (const auto& f : folders) std::cout << "fix folder " << f << std::endl;
                    ip.call("after", 0, tcl::Interp::script(destroy));
                    return;
                }
                ip.call("after", during ? 5 : 50, "::qorv_child_watch");
            }, "::qorv_child_watch");
            // Each step once, when the one before has ended (a message of step ② may still
            // wait while nothing runs).
            auto started = std::make_shared<int>(0);
            ip.action([&app, &ip, started] {
                if (app.running() || app.step_index() != *started) {
                    ip.call("after", 100, "::qorv_child_next");
                    return;
                }
                app.run_step();
                ++*started;
                if (*started < 3) {
                    ip.call("after", 100, "::qorv_child_next");
                    return;
                }
                std::cout << "step3 started" << std::endl;
                ip.call("after", 5, "::qorv_child_watch");
            }, "::qorv_child_next");
            ip.call("after", 200, "::qorv_child_next");
            return;
        }
        if (mode == "close-during-message") {
            // step ① under the general rules, then step ② fails on the damaged thesis; the
            // window closes while the error box waits for its button.
            app.run_step();
            ip.action([&ip, destroy] {
                if (ip.integer("winfo", "exists", ".__tk__messagebox")) {
                    std::cout << "closing during the message" << std::endl;
                    ip.call("after", 200, tcl::Interp::script(destroy));
                    return;
                }
                ip.call("after", 20, "::qorv_child_watch");
            }, "::qorv_child_watch");
            ip.action([&app, &ip] {
                if (app.running() || app.step_index() != 1) {
                    ip.call("after", 100, "::qorv_child_next");
                    return;
                }
                app.run_step();
                ip.call("after", 20, "::qorv_child_watch");
            }, "::qorv_child_next");
            ip.call("after", 200, "::qorv_child_next");
            return;
        }
        // close-during-confirm: step ① extracts, step ② waits on the confirmation dialog
        app.run_step();
        ip.action([&app, &ip, destroy] {
            if (app.running() || app.step_index() != 1) {
                ip.call("after", 100, "::qorv_child_next");
                return;
            }
            app.run_step();
            std::cout << "step2 started" << std::endl;
            ip.call("after", 3000, tcl::Interp::script(destroy));
        }, "::qorv_child_next");
        ip.call("after", 200, "::qorv_child_next");
    });
}
