// The harness itself: a window with Chinese text appears on the virtual display and its
// screenshot is a real PNG of that window's size.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/gui/gui_env.hpp"

namespace tcl = qorv::gui::tcl;

TEST(GuiHarness, ScreenshotOfOneWindow) {
    auto& ip = guitest::interp();
    std::string t = ip.child_path(".", "harness");
    ip.call("toplevel", t);
    ip.call("wm", "geometry", t, "320x120+40+40");
    std::string l = t + ".l";
    ip.call("label", l, "-text", "稿匠 [exec rm x] {", "-font", tcl::list("Noto Sans CJK SC", 16));
    ip.call("pack", l, "-expand", 1, "-fill", "both");
    guitest::pump(100);
    // The text is shown as written: nothing of it ran as script.
    EXPECT_EQ(ip.str(l, "cget", "-text"), "稿匠 [exec rm x] {");
    std::string png = guitest::screenshot(t, "harness");
    std::ifstream f(png, std::ios::binary);
    char sig[8] = {};
    f.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
    ip.call("destroy", t);
}

TEST(GuiHarness, CommandCallbackGetsWordsAsText) {
    auto& ip = guitest::interp();
    std::vector<std::string> got;
    std::string cmd = ip.command([&](tcl::CallContext& c) {
        for (int i = 0; i < c.argc(); ++i) got.push_back(c.arg(i));
        c.set_result(tcl::Obj(c.argc()));
    });
    EXPECT_EQ(ip.integer(cmd, "$HOME", "[exec true]", "a b {"), 3);
    EXPECT_EQ(got, (std::vector<std::string>{"$HOME", "[exec true]", "a b {"}));
    ip.delete_command(cmd);
}
