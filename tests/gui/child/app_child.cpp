// A stand-in for the desktop program that the window tests start as a process of its own: the
// real start-up and event loop (qorv::gui::run_desktop) with a prelude that drives the window,
// so that the exit of the whole process can be observed.
//
//   qorv_app_child close-now
//   qorv_app_child close-during-step THESIS.doc    (closed while LibreOffice converts the thesis)
//   qorv_app_child close-during-confirm THESIS TEMPLATE   (the worker waits for the dialog)
//   qorv_app_child close-during-message THESIS     (closed while the step's error box is open)
#include <dirent.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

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
            app.run_step();
            ip.action([&app, &ip, destroy] {
                const std::string dir = converting_in();
                if (!dir.empty()) {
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
