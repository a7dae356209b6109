// The desktop program's entry. The window code and the toolkit are loaded at run time: where
// Tcl/Tk is missing the user is told so (status 1) instead of seeing a loader error. The
// program takes no command-line arguments.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>

namespace {

#ifndef QORV_TOOLKIT_LIBS
#define QORV_TOOLKIT_LIBS "libtcl8.6.so", "libtk8.6.so"
#endif

const char* const TOOLKIT_LIBS[] = {QORV_TOOLKIT_LIBS};

const char* const FATAL_MESSAGE =
    "稿匠无法启动：当前环境缺少图形界面组件库（Tcl/Tk）。\n"
    "\n"
    "请从官方安装程序重新安装提供该组件的运行环境，并勾选 Tcl/Tk 组件；\n"
    "或者下载本程序为 Windows、macOS 或 Linux 正式发布的版本。";

// The folder of this executable (the program folder).
std::string here() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<std::size_t>(n));
    auto k = p.rfind('/');
    return k == std::string::npos ? "." : (k == 0 ? "/" : p.substr(0, k));
}

// No message box without the toolkit on this platform: standard error is the route.
void show_error_win(const std::string& msg) { std::cerr << msg << "\n"; }

}  // namespace

int main() {
    for (const char* lib : TOOLKIT_LIBS) {
        if (!::dlopen(lib, RTLD_NOW | RTLD_GLOBAL)) {
            show_error_win(FATAL_MESSAGE);
            return 1;
        }
    }
    const std::string module = here() + "/qorv_app/libqorv_desktop.so";
    void* h = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = ::dlerror();
        std::cerr << "稿匠：无法载入界面模块 " << module << "：" << (e ? e : "") << "\n";
        return 1;
    }
    auto entry = reinterpret_cast<int (*)()>(::dlsym(h, "qorv_desktop_main"));
    if (!entry) {
        std::cerr << "稿匠：界面模块不完整：" << module << "\n";
        return 1;
    }
    return entry();
}
