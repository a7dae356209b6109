// Start-up of the desktop window and its event loop.
#include <tk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "qorv_app/engine/engine.hpp"
#include "qorv_app/gui/app.hpp"
#include "qorv_app/gui/widgets.hpp"

namespace qorv::gui {

int run_desktop(const std::function<void(tcl::Interp&, App&)>& prelude) {
    std::unique_ptr<tcl::Interp> ip;
    try {
        ip = tcl::Interp::create(true);
    } catch (const std::exception& e) {
        const char* d = std::getenv("DISPLAY");
        std::cerr << "稿匠：无法打开图形显示（DISPLAY=" << (d ? d : "") << "）：" << e.what() << "\n";
        return 1;
    }
    bool worker_left = false;
    std::string profiles;
    try {
        ip->call("wm", "withdraw", ".");
        detail::init_fonts(*ip);
        detail::apply_app_icon(*ip, ".", icon_path(), true);
        ip->call("wm", "deiconify", ".");
        App app(*ip, ".");
        if (prelude) prelude(*ip, app);
        Tk_MainLoop();
        worker_left = app.running();
        if (worker_left) profiles = app.profile_folder_made();
    } catch (const std::exception& e) {
        std::cerr << "稿匠：启动失败：" << e.what() << "\n";
        return 1;
    }
    if (worker_left) {
        // A step still running does not keep the program: end now, without unwinding what
        // the worker may still be using. A conversion it started goes first, with its folder.
        engine::stop_conversions();
        if (!profiles.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::u8path(profiles), ec);
        }
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

}  // namespace qorv::gui
