// Line breaking and shortening of texts for the windows, as plain functions over a measure of
// character widths (the toolkit's font measure in the windows, a fixed table in tests).
//
// The toolkit wraps labels and messages only at blanks, which suits Latin text and not
// Chinese: here a line may break between any two Chinese characters, a closing mark (，。；）
// and the like) stays with the character before it, an opening mark (（《“) with the one
// after it, and a run of Latin letters, digits or path characters is broken only when it is
// longer than a whole line.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qorv::gui::layout {

// The width of a text of one code point (UTF-8), in any unit (pixels in the windows).
using Measure = std::function<double(std::string_view)>;

// The lines of `text` no wider than `width`: its own line breaks are kept, blanks at a break
// are dropped. A unit that cannot be broken and is wider than a line is broken by character;
// every line holds at least one character. Text that is no UTF-8 comes back as one line.
std::vector<std::string> wrap_lines(std::string_view text, double width, const Measure& measure);
// The same lines joined by "\n".
std::string wrap(std::string_view text, double width, const Measure& measure);

// `text` when it fits into `width`, else its beginning and end around "…" as long as they fit
// (the end one character longer when the count is odd, so that an extension stays).
std::string elide_middle(std::string_view text, double width, const Measure& measure);

}  // namespace qorv::gui::layout
