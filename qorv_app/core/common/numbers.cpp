// Number reading and writing that does not depend on the C locale and follows the
// integer/float rules of the text rules exactly (see numbers.hpp).
#include "qorv_app/core/common/numbers.hpp"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <system_error>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::num {

namespace {

// The text without surrounding white space and with every decimal digit as its ASCII
// form; nullopt when anything else outside ASCII remains (or the text is not UTF-8).
std::optional<std::string> ascii_form(std::string_view s) {
    if (!text::valid_utf8(s)) return std::nullopt;
    const std::u32string u = text::decode(s);
    std::size_t b = 0;
    std::size_t e = u.size();
    while (b < e && text::is_space(u[b])) ++b;
    while (e > b && text::is_space(u[e - 1])) --e;
    std::string out;
    out.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) {
        const char32_t c = u[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (const int d = text::digit_value(c); d >= 0) {
            out += static_cast<char>('0' + d);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Reads digit ('_'? digit)* from t at i into out (without the underscores).
bool read_digits(const std::string& t, std::size_t& i, std::string& out) {
    if (i >= t.size() || !is_ascii_digit(t[i])) return false;
    while (i < t.size()) {
        if (is_ascii_digit(t[i])) {
            out += t[i++];
        } else if (t[i] == '_' && i + 1 < t.size() && is_ascii_digit(t[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    return true;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// strtod in the "C" locale: used where from_chars reports a range error, because it
// still yields the IEEE result (±inf on overflow, 0 or a subnormal on underflow).
double strtod_c(const std::string& t) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(t.c_str(), nullptr, c_locale);
}

double read_double(const std::string& t) {
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec == std::errc::result_out_of_range) return strtod_c(t);
    return v;
}

std::string to_chars_str(double x, std::chars_format fmt, int precision) {
    std::string buf(static_cast<std::size_t>(400 + (precision > 0 ? precision : 0)), '\0');
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x, fmt, precision);
    buf.resize(static_cast<std::size_t>(r.ptr - buf.data()));
    return buf;
}

std::string non_finite(double x) {
    if (std::isnan(x)) return "nan";
    return x < 0 ? "-inf" : "inf";
}

// Rounds the non-negative whole number `digits` (decimal, no leading zeros unless "0")
// to a multiple of 10^k, half to even; `sticky` tells that a fraction below the digits
// was cut off. Returns decimal text.
std::string round_digits(std::string digits, std::size_t k, bool sticky) {
    if (digits == "0") return "0";
    if (k > digits.size()) return "0";
    const std::size_t keep = digits.size() - k;
    const char first = digits[keep < digits.size() ? keep : 0];
    bool rest_nonzero = sticky;
    for (std::size_t i = keep + 1; i < digits.size(); ++i) rest_nonzero |= digits[i] != '0';
    std::string head = digits.substr(0, keep);
    bool up = false;
    if (first > '5') {
        up = true;
    } else if (first == '5') {
        const bool odd = !head.empty() && ((head.back() - '0') % 2 == 1);
        up = rest_nonzero || odd;
    }
    if (head.empty()) head = "0";
    if (up) {
        std::size_t i = head.size();
        while (i > 0 && head[i - 1] == '9') head[--i] = '0';
        if (i == 0) {
            head.insert(head.begin(), '1');
        } else {
            ++head[i - 1];
        }
    }
    if (head == "0") return "0";
    return head + std::string(k, '0');
}

}  // namespace

std::optional<std::int64_t> parse_int(std::string_view s) {
    const auto t = ascii_form(s);
    if (!t) return std::nullopt;
    std::size_t i = 0;
    bool neg = false;
    if (i < t->size() && ((*t)[i] == '+' || (*t)[i] == '-')) neg = (*t)[i++] == '-';
    std::string digits;
    if (!read_digits(*t, i, digits) || i != t->size()) return std::nullopt;
    // Magnitude limit: 2^63 for negative values, 2^63 - 1 for positive ones.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (neg ? 1u : 0u);
    std::uint64_t v = 0;
    for (char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (limit - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    if (neg) return v == 0 ? 0 : static_cast<std::int64_t>(0 - v);
    return static_cast<std::int64_t>(v);
}

std::optional<double> parse_float(std::string_view s) {
    const auto t = ascii_form(s);
    if (!t) return std::nullopt;
    std::size_t i = 0;
    bool neg = false;
    if (i < t->size() && ((*t)[i] == '+' || (*t)[i] == '-')) neg = (*t)[i++] == '-';
    const std::string_view rest = std::string_view(*t).substr(i);
    if (equals_nocase(rest, "inf") || equals_nocase(rest, "infinity")) {
        return neg ? -std::numeric_limits<double>::infinity()
                   : std::numeric_limits<double>::infinity();
    }
    if (equals_nocase(rest, "nan")) {
        return neg ? -std::numeric_limits<double>::quiet_NaN()
                   : std::numeric_limits<double>::quiet_NaN();
    }
    std::string clean;
    const bool int_part = read_digits(*t, i, clean);
    bool frac_part = false;
    if (i < t->size() && (*t)[i] == '.') {
        clean += (*t)[i++];
        frac_part = read_digits(*t, i, clean);
    }
    if (!int_part && !frac_part) return std::nullopt;
    if (i < t->size() && ((*t)[i] == 'e' || (*t)[i] == 'E')) {
        clean += 'e';
        ++i;
        if (i < t->size() && ((*t)[i] == '+' || (*t)[i] == '-')) clean += (*t)[i++];
        if (!read_digits(*t, i, clean)) return std::nullopt;
    }
    if (i != t->size()) return std::nullopt;
    const double v = read_double(clean);
    return neg ? -v : v;
}

std::int64_t floordiv(std::int64_t a, std::int64_t b) {
    if (b == 0) throw ValueError("整数除以零");
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
        throw ValueError("整数除法溢出");
    }
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

std::int64_t floormod(std::int64_t a, std::int64_t b) {
    if (b == 0) throw ValueError("整数除以零");
    if (b == -1) return 0;
    std::int64_t m = a % b;
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

double floordiv(double a, double b) {
    if (b == 0.0) throw ValueError("浮点数除以零");
    // Floor division of floats: derive the quotient from fmod so that it agrees with
    // floormod(a, b), then fix the rounding of the exact quotient.
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) div -= 1.0;
    }
    if (div != 0.0) {
        double fl = std::floor(div);
        if (div - fl > 0.5) fl += 1.0;
        return fl;
    }
    return std::copysign(0.0, a / b);
}

double floormod(double a, double b) {
    if (b == 0.0) throw ValueError("浮点数除以零");
    double mod = std::fmod(a, b);
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

double round_half_even(double x, int ndigits) {
    // Beyond these digit counts the result is x itself, or a zero of x's sign.
    constexpr int kMaxDigits = 323;
    constexpr int kMinDigits = -308;
    if (!std::isfinite(x) || ndigits > kMaxDigits) return x;
    if (ndigits < kMinDigits) return 0.0 * x;
    if (ndigits == 0) return std::nearbyint(x);
    double r = 0.0;
    if (ndigits > 0) {
        // to_chars rounds the exact binary value correctly, ties to even.
        r = read_double(to_chars_str(x, std::chars_format::fixed, ndigits));
    } else {
        const double whole = std::trunc(x);
        const bool sticky = whole != x;
        std::string digits = to_chars_str(std::fabs(whole), std::chars_format::fixed, 0);
        r = read_double(round_digits(digits, static_cast<std::size_t>(-ndigits), sticky));
        r = std::copysign(r, x);
    }
    if (std::isinf(r)) throw ValueError("舍入后的数值太大");
    return r;
}

std::int64_t round_to_int(double x) {
    if (!std::isfinite(x)) throw ValueError("无法把 " + repr(x) + " 舍入为整数");
    const double r = std::nearbyint(x);
    if (r >= 9223372036854775808.0 || r < -9223372036854775808.0) {
        throw ValueError("整数超出范围：" + repr(x));
    }
    return static_cast<std::int64_t>(r);
}

std::string fmt_g(double x) {
    if (!std::isfinite(x)) return non_finite(x);
    return to_chars_str(x, std::chars_format::general, 6);
}

std::string fmt_fixed(double x, int digits) {
    if (!std::isfinite(x)) return non_finite(x);
    return to_chars_str(x, std::chars_format::fixed, digits < 0 ? 0 : digits);
}

std::string repr(double x) {
    if (!std::isfinite(x)) return non_finite(x);
    // Shortest round-trip digits, laid out in exponent form when the decimal exponent is
    // below -4 or at least 16, else in fixed form (with ".0" for whole values).
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t epos = sci.find('e');
    std::string_view mant = sci.substr(0, epos);
    int exp = 0;
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exp);
    std::string out;
    if (!mant.empty() && mant[0] == '-') {
        out += '-';
        mant.remove_prefix(1);
    }
    std::string digits;
    for (char c : mant) {
        if (c != '.') digits += c;
    }
    if (exp < -4 || exp >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        char ebuf[16];
        std::snprintf(ebuf, sizeof ebuf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
        out += ebuf;
    } else if (exp < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
    } else {
        const auto int_len = static_cast<std::size_t>(exp) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    }
    return out;
}

std::string to_text(std::int64_t v) { return std::to_string(v); }

std::string half_points_text(std::int64_t hp) {
    // Unsigned, so that the magnitude of the most negative value is no overflow.
    const std::uint64_t mag = hp < 0 ? 0 - static_cast<std::uint64_t>(hp) : static_cast<std::uint64_t>(hp);
    return std::string(hp < 0 ? "-" : "") + std::to_string(mag / 2) + (mag % 2 ? ".5" : "");
}

}  // namespace qorv::num
