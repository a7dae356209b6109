// Locale-independent number reading and writing with the exact semantics that the
// text rules assume (strict integers, floor division, half-to-even rounding, "%g").
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qorv::num {

// Strict integer: optional white space, optional sign, Unicode decimal digits (single '_'
// between digits allowed), optional white space. «10.5», «12pt», «» and values outside
// int64 are no integer.
std::optional<std::int64_t> parse_int(std::string_view s);
// Float as a decimal or exponent text, or inf/infinity/nan in any case, with the same
// white-space and digit rules; nullopt when the text is no number.
std::optional<double> parse_float(std::string_view s);

// Division by zero (and floordiv(INT64_MIN, -1)) throws qorv::ValueError.
std::int64_t floordiv(std::int64_t a, std::int64_t b);
std::int64_t floormod(std::int64_t a, std::int64_t b);
double floordiv(double a, double b);
// Floored modulo for floats: the result takes the sign of b.
double floormod(double a, double b);
// x rounded to ndigits decimal places, half to even on the exact binary value.
double round_half_even(double x, int ndigits = 0);
// round(x) to an integer (half to even).
std::int64_t round_to_int(double x);

// printf forms, always with '.' as decimal point.
std::string fmt_g(double x);                 // "%g"
std::string fmt_fixed(double x, int digits); // "%.Nf"
// Shortest text that reads back to the same double, keeping ".0" for whole values
// (2.0 -> "2.0", 0.1 -> "0.1", 1e22 -> "1e+22", inf -> "inf").
std::string repr(double x);
std::string to_text(std::int64_t v);
// A size in half-points as the points it shows, exactly, a half written as such: 24 is
// «12», 21 is «10.5», 13 is «6.5», -5 is «-2.5». Every place that shows a size in points
// writes it through here: half-points cut down to whole points name another size.
std::string half_points_text(std::int64_t half_points);

}  // namespace qorv::num
