// What a student types into a field of the two format dialogs: a font size, or a number with
// the unit it is meant in («1.5倍», «20磅», «0.5行», «2字符», «2.5cm»). One reader per kind
// of value, shared by the confirmation dialog and the manual form (and by the profile built
// from a remembered form), so that what a dialog accepts is what the copy gets. A field that
// cannot use the text says so with the units it takes; nothing typed is dropped unseen.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/docxutils/word_values.hpp"

namespace qorv::gui::detail {

// The units a number can be typed in. Millimetres are read as centimetres.
enum class Unit { points, lines, multiple, chars, cm };

// A number and the unit it was typed in.
struct Typed {
    double value;
    Unit unit;
};

// The text read as a finite number, optionally followed by a unit word: 磅, pt (points); 行
// (lines); 倍, 倍行距 (a multiple of single spacing); 字符, 个字符 (characters); cm, 厘米 and
// mm, 毫米 (centimetres). A bare number is in `bare`. White space around it and full-width
// digits are allowed, and a full-width full stop counts as the decimal point («２．５»).
// nullopt when the text is no such number or names a unit that is not among `units`.
std::optional<Typed> read_typed(std::string_view text, Unit bare, const std::vector<Unit>& units);

// A font size in points, as the core's size names and size reading take it («小四», «小四号»,
// «12», «10.5磅», «12pt»); nullopt for anything else.
std::optional<double> read_size(std::string_view text);

// The line spacing a text asks for: a multiple of single spacing («1.5倍», «1.5 倍行距», «1.5行»,
// «单倍行距», «双倍行距»), or points, exactly («20磅», «固定值 20 磅») or at least («最小值 18磅»).
// A bare number is in `bare` (points exactly, points at least, or a multiple). Lines under
// one («0.5行») are spacing before or after a paragraph, no line spacing: nullopt.
struct LineTyped {
    enum Rule { multiple, exact, at_least } rule;
    double value;  // the multiple, or points
};
std::optional<LineTyped> read_line_spacing(std::string_view text, LineTyped::Rule bare);

// The largest values Word's own dialogs take (the core's, which a profile is held to as
// well): a value above them would be written where Word cannot use it.
using docxutils::MAX_CHARS;
using docxutils::MAX_CM;
using docxutils::MAX_LINES;
using docxutils::MAX_POINTS;
using docxutils::MAX_SIZE_PT;
// Below this an exact or at-least line spacing puts the lines onto each other.
inline constexpr double MIN_LINE_PT = 6;

// What a refusal says a field takes, by what the field holds.
inline constexpr const char* TAKES_SIZE = "字号名（如 小四、五号）或磅值（如 12、10.5磅、12pt）";
inline constexpr const char* TAKES_LINE = "倍数（如 1.5倍、2倍行距）或磅值（如 20磅、固定值 20 磅、最小值 18 磅）";
inline constexpr const char* TAKES_LINE_POINTS = "磅值（如 20 或 20磅）";
inline constexpr const char* TAKES_SPACING = "磅值（如 6 或 6磅）或行数（如 0.5行）";
inline constexpr const char* TAKES_CHARS = "字符数（如 2 或 2字符）";
inline constexpr const char* TAKES_CM = "厘米数（如 2.5、2.5cm 或 25mm）";

// The refusal of a field named as the message names it («「正文字号」», «「正文」中的「首行缩进」»):
// «field填写的「typed」无法识别。此项可填：takes。»
std::string unreadable_text(const std::string& field, const std::string& typed, const std::string& takes);

}  // namespace qorv::gui::detail
