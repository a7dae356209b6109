// A stand-in for the desktop program that the window tests start as a process of its own: the
// real start-up and event loop (qorv::gui::run_desktop) with a prelude that drives the window,
// so that the exit of the whole process can be observed.
//
//   qorv_app_child close-now
//   qorv_app_child close-during-step THESIS        (a step is running when the window closes)
//   qorv_app_child close-during-confirm THESIS TEMPLATE   (the worker waits for the dialog)
#include <iostream>
#include <string>

#include "qorv_app/gui/app.hpp"

namespace tcl = qorv::gui::tcl;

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
            // step ① under the general rules, then step ② (a legacy thesis is converted first)
            app.run_step();
            std::string next = ip.action([&app, &ip, destroy] {
                if (app.running() || app.step_index() != 1) {
                    ip.call("after", 100, "::qorv_child_next");
                    return;
                }
                app.run_step();
                std::cout << "step2 started" << std::endl;
                // Soon enough that the conversion and check of the legacy thesis (about 1.5 s
                // on an idle machine) are still running.
                ip.call("after", 300, tcl::Interp::script(destroy));
            }, "::qorv_child_next");
            ip.call("after", 200, tcl::Interp::script(next));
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
