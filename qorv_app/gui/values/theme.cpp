/*
 * Turns window, screen and text measurements into fonts, sizes and positions for the widgets. No
 * function keeps state, so the caller holds the last resize factor and hands it back. On a resize,
 * resize_factor yields a raw factor that must go through clamp_scale before scaled_size uses it:
 * 1800 pixels gives 2.0, clamped to 1.0.
 */
#include "qorv_app/gui/values/theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::gui::detail {

std::string resolve_family(std::string_view fam, std::string_view os,
                           const std::set<std::string>& installed) {
    if (installed.count(std::string(fam))) return std::string(fam);
    // Stays null on a system without a substitute, such as Windows, so the preferred name is
    // returned even when it is not installed.
    const char* sub = nullptr;
    if (fam == "KaiTi") {
        if (os == "Darwin") sub = "STKaiti";
        if (os == "Linux") sub = "Noto Serif CJK SC";
    } else {
        if (os == "Darwin") sub = "PingFang SC";
        if (os == "Linux") sub = "Noto Sans CJK SC";
    }
    if (sub && installed.count(sub)) return sub;
    return std::string(fam);
}

std::string os_name() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "Darwin";
#elif defined(__linux__)
    return "Linux";
#else
    return "Other";
#endif
}

double clamp_scale(double factor) { return std::max(0.8, std::min(1.0, factor)); }

int scaled_size(int base, double f) {
    // The floor matters for small fonts: 10 points at 0.8 would be 8 and becomes 9.
    return static_cast<int>(std::max<std::int64_t>(9, num::round_to_int(base * f)));
}

std::optional<double> resize_factor(long long width, std::optional<double> last) {
    if (width < 60) return std::nullopt;
    double factor = static_cast<double>(width) / BASE_W;
    // With a last factor of 1.0, 885 pixels (0.983) is ignored and 880 (0.978) passes.
    if (last && std::fabs(factor - *last) < 0.02) return std::nullopt;
    return factor;
}

std::string geo(int w, int h, double s) {
    int width = std::max(420, static_cast<int>(std::trunc(w * s)));
    int height = std::max(380, static_cast<int>(std::trunc(h * s)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%dx%d", width, height);
    return buf;
}

Placement place_on_screen(int w, int h, long long x, long long y, long long screen_w, long long screen_h) {
    constexpr long long side = 8, title = 32, panel = 48;
    Placement p{w, h, x, y};
    // Size is settled before position, since the limits below use p.w and p.h; the lower bound of
    // 1 keeps it positive on a tiny screen.
    p.w = static_cast<int>(std::max<long long>(1, std::min<long long>(w, screen_w - 2 * side)));
    p.h = static_cast<int>(std::max<long long>(1, std::min<long long>(h, screen_h - title - panel)));
    // The outer max wins if both limits conflict, keeping the left edge visible. A 600 wide dialog
    // at x 700 on a 1000 wide screen moves to 392.
    p.x = std::max(side, std::min(x, screen_w - side - p.w));
    p.y = std::max(title, std::min(y, screen_h - panel - p.h));
    return p;
}

namespace {

bool double_width(char32_t c) {
    static constexpr std::pair<char32_t, char32_t> ranges[] = {
        {0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE30, 0xFE6F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},   {0x20000, 0x3FFFD},
    };
    for (auto [lo, hi] : ranges)
        if (c >= lo && c <= hi) return true;
    return false;
}

}  // namespace

int btn_display_width(std::string_view text, int pad) {
    int w = 0;
    std::u32string cps;
    try {
        cps = text::decode(text);
    } catch (...) {
        // A caption that is not UTF-8 counts its bytes: wide enough, never a failure.
        w = static_cast<int>(text.size());
    }
    // After a failed decode cps is empty, so the byte count stands. "确定" gives 4, plus a pad of 2
    // is 6.
    for (char32_t c : cps) w += double_width(c) ? 2 : 1;
    return std::max(6, w + pad);
}

}  // namespace qorv::gui::detail
