// Reading requirement values: the numbers, centimetres, half-points, points, line spacings
// and truth values of a format spec or profile, and the whole numbers a document writes.
//
// The check and the correction read some values in two ways, and each keeps its own: the
// check's readings are strict (a value that cannot be used stops the check with a message,
// or is passed over where the check ignores unusable requirements), the correction's are
// lenient (a truth value counts as 0 or 1, text is reduced to its digits, and a result that
// no 32-bit attribute can hold reads as absent). Both readings of a value stand here side by
// side, named for the way they read, so that each stage keeps its behaviour and neither
// writes its own copy of the arithmetic.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::docxutils::req {

// ---- Truth values ------------------------------------------------------------------------

// Key present with a value that is not null.
bool given(const Json& spec, std::string_view key);
// Key present with a value that is not empty, zero, false or null.
bool stated(const Json& spec, std::string_view key);

// A spec that holds at least one key of the format vocabulary; any other value (null, a
// record of unrelated keys such as a reference style name) requires nothing. The correction
// formats a paragraph by a requirement only where it states one.
bool states_format(const Json& spec);

// An alignment word («center», «居中», «两端», a w:jc value) to the w:jc value it means, by exact
// key; anything else (null included) is "both".
std::string align_jc(const Json& val);

// The kind of a value as a message names it: «文本», «真假值», «数字», «列表», «对象» or
// «空值».
std::string kind_name(const Json& v);

// ---- Whole numbers written by a document ------------------------------------------------

// A document number as Word writes it: a decimal integer, surrounding white space and a
// sign allowed. A value in another form (24.5, 12pt) reads as absent.
std::optional<std::int64_t> doc_int(std::string_view text);
// The attribute `attr` of e read so; absent when e is null or has no such attribute.
std::optional<std::int64_t> doc_int(const xml::Element* e, const std::string& attr);
// A record value read so: only a text can hold one.
std::optional<std::int64_t> doc_int(const Json& v);

// ---- Lenient readings (the correction) ---------------------------------------------------

// Largest magnitude written into an attribute: Word reads these values as 32-bit integers.
// A spec value whose result lies beyond it is treated as absent, by writer and test alike.
constexpr double ATTR_LIMIT = 2147483647.0;

// x truncated toward zero, when x is finite and the result within ATTR_LIMIT.
std::optional<std::int64_t> whole(double x);
// x rounded half to even, under the same conditions.
std::optional<std::int64_t> rounded(double x);

// Tolerant number: a number (a truth value counts as an integer) unchanged; null gives
// `def`; any other value is reduced to its decimal digits, '.' and '-' and read as a number,
// an integer when whole («2字符» → 2, «1e3» → 13, «２» → 2). `def` when that fails, and
// also when the value is not finite (a 400-digit text, a NaN), so that no caller meets one.
Json lenient_number(const Json& v, const Json& def = Json(0));
// The same reading as a double (`def` when unreadable; a truth value is 1 or 0).
double lenient_double(const Json& v, double def = 0.0);
// "%g" of lenient_number(v, def) followed by suffix: 2 → "2", 18.333333 → "18.3333".
std::string lenient_number_text(const Json& v, std::string_view suffix = "", const Json& def = Json(0));

// Points to twips, rounded to the twip (half to even): 7.5 pt is 150, 19.85 pt 397.
std::optional<std::int64_t> points_to_twips_lenient(const Json& pt);
// Half-points: the value truncated to a whole number (a size may be given as 24.0 or «24»).
std::optional<std::int64_t> half_points_lenient(const Json& sz);
// Centimetres to twips, cm × 1440 / 2.54 rounded half to even: a number (a truth value
// counts as 1 or 0) or a text holding a plain number; none when the value is no finite
// number or the result lies beyond ATTR_LIMIT.
std::optional<std::int64_t> cm_to_twips_lenient(const Json& cm);

// ---- Strict readings (the check) ---------------------------------------------------------

// Centimetres to twips, ×1440/2.54 rounded half to even: a number or a text holding a plain
// number, a truth value being none; none for anything that is no finite number or does not
// fit 64 bits. Never throws: the check passes over a requirement it cannot read.
std::optional<std::int64_t> cm_to_twips(const Json& cm);

// A profile number used in arithmetic: a whole number kept exact, or a finite real.
using StrictNumber = std::variant<__int128, double>;
// Throws ValueError naming `key` for a value that is no number or not finite.
StrictNumber strict_number(const Json& v, const std::string& key);

// Half-points as a profile states them: an integer, or a text holding one; none otherwise.
std::optional<std::int64_t> half_points_strict(const Json& sz);

// ---- Line spacing ------------------------------------------------------------------------

// Line spacing in the document's units: twips with "exact"/"atLeast", or 240ths of a line
// with "auto". Both set or both empty.
struct LineSpacing {
    std::optional<std::int64_t> line;
    std::optional<std::string> rule;
    friend bool operator==(const LineSpacing&, const LineSpacing&) = default;
};

// The correction's reading of "line_rule"/"line_val": the value read leniently, points
// rounded to the twip and 240ths of a line truncated;
// no rule with a value other than 0 is "exact"; "single" is 240 auto, but only with a
// readable value. Empty for an unreadable value, an unknown rule, or a value too large for
// an attribute.
LineSpacing line_spacing_lenient(const Json& spec);
// The check's reading: the rule must be a text; "exact"/"atLeast" and "auto" need a set
// value, read strictly (points rounded to the twip as the correction writes them, 240ths of
// a line truncated, integer numerals read); "single" is 240 auto with
// or without a value. Empty for an unknown rule or a missing value; a value that is set but
// unusable (no number, not finite, too large) throws ValueError.
LineSpacing line_spacing_strict(const Json& spec);

}  // namespace qorv::docxutils::req
