// The look of the desktop program as plain values: theme colours, the named-font table and
// the arithmetic of font scaling, dialog sizes and button widths. No Tk here.
#pragma once
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qorv::gui {

inline constexpr const char* PAPER = "#f6f2ea";
inline constexpr const char* PANEL = "#fdfbf6";
inline constexpr const char* INK = "#222222";
inline constexpr const char* BODY = "#444444";
inline constexpr const char* MUTED = "#666666";
inline constexpr const char* LINE = "#e0d9c8";
inline constexpr const char* ACCENT = "#46586f";
inline constexpr const char* CINNABAR = "#9e4233";
inline constexpr const char* CINNABAR_D = "#8a382b";
inline constexpr const char* OKC = "#5f7d5c";
inline constexpr const char* ERRC = "#a0402f";
inline constexpr const char* RUN = ACCENT;

// Tk names of the twelve named fonts; the widgets are given these names, so that a change of
// a font's size reaches every widget that uses it.
inline constexpr const char* F_TITLE = "F_TITLE";
inline constexpr const char* F_HDR = "F_HDR";
inline constexpr const char* F_BODY = "F_BODY";
inline constexpr const char* F_SMALL = "F_SMALL";
inline constexpr const char* F_SMALL_B = "F_SMALL_B";
inline constexpr const char* F_BTN = "F_BTN";
inline constexpr const char* F_STAT = "F_STAT";
inline constexpr const char* F_SUBTITLE = "F_SUBTITLE";
inline constexpr const char* F_CARD_HDR = "F_CARD_HDR";
inline constexpr const char* F_FOOT = "F_FOOT";
inline constexpr const char* F_DIALOG_TITLE = "F_DIALOG_TITLE";
inline constexpr const char* F_ICON = "F_ICON";

// Where the link labels lead, and their default text.
inline constexpr const char* OFFICIAL_SITE = "https://gaojiang.app";
inline constexpr const char* OFFICIAL_SITE_TEXT = "官网：gaojiang.app";

// Root width in pixels at which every font has its base size.
inline constexpr int BASE_W = 900;

namespace detail {

struct FontRow {
    const char* name;
    const char* family;
    int size;            // points
    const char* weight;  // "bold", or nullptr for Tk's default
};

// The named fonts, in the order they are created.
inline constexpr std::array<FontRow, 12> FONT_BASE = {{
    {F_TITLE, "KaiTi", 20, "bold"},
    {F_HDR, "KaiTi", 13, "bold"},
    {F_BODY, "Microsoft YaHei", 12, "normal"},
    {F_SMALL, "Microsoft YaHei", 10, "normal"},
    {F_SMALL_B, "Microsoft YaHei", 10, "bold"},
    {F_BTN, "Microsoft YaHei", 12, "bold"},
    {F_STAT, "KaiTi", 12, "normal"},
    {F_SUBTITLE, "Microsoft YaHei", 11, "normal"},
    {F_CARD_HDR, "KaiTi", 13, "bold"},
    {F_FOOT, "Microsoft YaHei", 10, "normal"},
    {F_DIALOG_TITLE, "KaiTi", 14, "bold"},
    {F_ICON, "KaiTi", 12, "bold"},
}};

// The family used for a preferred family: itself when installed, else the platform's
// substitute when that is installed, else itself (Tk then picks a face). `os` is "Linux",
// "Darwin", "Windows", ...; membership is tested on the whole, case-sensitive name.
std::string resolve_family(std::string_view fam, std::string_view os,
                           const std::set<std::string>& installed);
// The name of the running operating system in the form resolve_family expects.
std::string os_name();

// The scale factor clamped to [0.8, 1.0].
double clamp_scale(double factor);
// A named font's size at factor f (already clamped): round(base * f), half to even, never
// below 9 points.
int scaled_size(int base, double f);
// The resize rule: the factor to pass on for a root width, or nullopt when the event changes
// nothing (width below 60, or a factor within 0.02 of the last one passed on).
std::optional<double> resize_factor(long long width, std::optional<double> last);
// "%dx%d" for a dialog designed as w x h at scale s: max(420, trunc(w*s)) by max(380, trunc(h*s)).
std::string geo(int w, int h, double s);
// Where a dialog of w x h goes when its owner window is at (x, y) on a screen of
// screen_w x screen_h: never larger than the screen leaves room for (a title bar above, a panel
// below), and moved back so that it stays whole on the screen.
struct Placement {
    int w, h;
    long long x, y;
};
Placement place_on_screen(int w, int h, long long x, long long y, long long screen_w, long long screen_h);
// The width in Latin character cells of a button that shows `text` in full: CJK and other
// double-width code points count 2, everything else 1; at least 6.
int btn_display_width(std::string_view text, int pad = 2);

}  // namespace detail
}  // namespace qorv::gui
