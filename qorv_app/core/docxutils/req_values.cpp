// The lenient and the strict readings of requirement values, and document whole numbers.
#include "qorv_app/core/docxutils/req_values.hpp"

#include <climits>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::docxutils::req {

namespace {

constexpr double INT64_BOUND = 9223372036854775808.0;  // 2^63

// The text form of a value that is neither a number nor null.
std::string text_form(const Json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// Keeps decimal digits (any script), '.' and '-'.
std::string number_chars(const std::string& s) {
    std::string out;
    for (char32_t c : text::decode(s)) {
        if (c == U'.' || c == U'-' || text::is_digit(c)) text::append(out, c);
    }
    return out;
}

// Centimetres as a double: a number, or a text holding a plain number; a truth value as 1 or
// 0 only with `truth_values`. None for anything else.
std::optional<double> cm_value(const Json& cm, bool truth_values) {
    if (cm.is_boolean()) {
        if (!truth_values) return std::nullopt;
        return cm.get<bool>() ? 1.0 : 0.0;
    }
    if (cm.is_number()) return cm.get<double>();
    if (cm.is_string()) return num::parse_float(cm.get_ref<const std::string&>());
    return std::nullopt;
}

double as_double(const Json& n) { return n.is_boolean() ? (n.get<bool>() ? 1.0 : 0.0) : n.get<double>(); }

// Points to twips, rounded to the twip: 19.85 pt is 397, never 380.
std::optional<std::int64_t> points_twips(double v) { return rounded(v * 20.0); }

// The "integer of" a line value: reals truncated toward zero, integer numerals read.
std::int64_t line_integer(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) throw ValueError("格式画像中的 line_val 过大：" + js::plain(v));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || d >= INT64_BOUND || d < -INT64_BOUND)
            throw ValueError("格式画像中的 line_val 不是可用的数值：" + js::plain(v));
        return static_cast<std::int64_t>(d);
    }
    if (v.is_string()) {
        if (auto n = num::parse_int(v.get_ref<const std::string&>())) return *n;
        throw ValueError("格式画像中的 line_val «" + v.get_ref<const std::string&>() + "» 不是整数");
    }
    throw ValueError("格式画像中的 line_val 应为数值，实为" + kind_name(v) + "：" + js::plain(v));
}

std::int64_t times20(std::int64_t v) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(v, std::int64_t{20}, &out))
        throw ValueError("格式画像中的 line_val 过大：" + num::to_text(v));
    return out;
}

// A line value in points as twips, to the twip: whole numbers and their numerals exactly,
// reals rounded (19.85 pt is 397).
std::int64_t line_twips(const Json& v) {
    if (v.is_number_float()) {
        const double d = num::round_half_even(v.get<double>() * 20.0);
        if (!std::isfinite(d) || d >= INT64_BOUND || d < -INT64_BOUND)
            throw ValueError("格式画像中的 line_val 不是可用的数值：" + js::plain(v));
        return static_cast<std::int64_t>(d);
    }
    return times20(line_integer(v));
}

}  // namespace

// ---- Truth values ------------------------------------------------------------------------

bool given(const Json& spec, std::string_view key) { return js::present(spec, key); }

bool stated(const Json& spec, std::string_view key) { return js::truthy_at(spec, key); }

bool states_format(const Json& spec) {
    static const char* const KEYS[] = {"zh_font",     "en_font",      "sz",          "size",          "bold",
                                       "align",       "indent_type",  "indent_chars", "hanging_chars", "hanging_cm",
                                       "hanging_tiers", "line_rule",  "line_val",    "before_pt",     "after_pt",
                                       "before_lines",  "after_lines",  "outline_level", "page_break_before"};
    if (!spec.is_object()) return false;
    for (const char* k : KEYS)
        if (const Json* v = js::get(spec, k); v && !v->is_null()) return true;
    return false;
}

std::string align_jc(const Json& val) {
    static const std::unordered_map<std::string, std::string> table = {
        {"center", "center"}, {"居中", "center"}, {"both", "both"},   {"两端", "both"},
        {"justify", "both"},  {"left", "left"},   {"左", "left"},     {"right", "right"},
        {"右", "right"},     {"start", "left"},  {"end", "right"},
        {"distribute", "distribute"},
    };
    if (val.is_string()) {
        auto it = table.find(val.get<std::string>());
        if (it != table.end()) return it->second;
    }
    return "both";
}

std::string kind_name(const Json& v) {
    if (v.is_string()) return "文本";
    if (v.is_boolean()) return "真假值";
    if (v.is_number()) return "数字";
    if (v.is_array()) return "列表";
    if (v.is_object()) return "对象";
    if (v.is_null()) return "空值";
    return "值";
}

// ---- Whole numbers written by a document ------------------------------------------------

std::optional<std::int64_t> doc_int(std::string_view text) { return num::parse_int(text); }

std::optional<std::int64_t> doc_int(const xml::Element* e, const std::string& attr) {
    if (e == nullptr) return std::nullopt;
    const std::string* v = e->get(attr);
    if (v == nullptr) return std::nullopt;
    return num::parse_int(*v);
}

std::optional<std::int64_t> doc_int(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return num::parse_int(v.get_ref<const std::string&>());
}

// ---- Lenient readings --------------------------------------------------------------------

std::optional<std::int64_t> whole(double x) {
    if (!std::isfinite(x)) return std::nullopt;
    const double t = std::trunc(x);
    if (std::fabs(t) > ATTR_LIMIT) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> rounded(double x) {
    if (!std::isfinite(x) || std::fabs(x) > ATTR_LIMIT) return std::nullopt;
    const double r = num::round_half_even(x);
    if (std::fabs(r) > ATTR_LIMIT) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

Json lenient_number(const Json& v, const Json& def) {
    if (v.is_boolean()) return v;
    if (v.is_number()) {
        if (v.is_number_float() && !std::isfinite(v.get<double>())) return def;
        return v;
    }
    if (v.is_null()) return def;
    const std::string s = text_form(v);
    if (!text::valid_utf8(s)) return def;
    const std::optional<double> d = num::parse_float(number_chars(s));
    if (!d || !std::isfinite(*d)) return def;
    if (*d == std::trunc(*d) && *d > -INT64_BOUND && *d < INT64_BOUND)
        return Json(static_cast<std::int64_t>(*d));
    return Json(*d);
}

double lenient_double(const Json& v, double def) { return as_double(lenient_number(v, Json(def))); }

std::string lenient_number_text(const Json& v, std::string_view suffix, const Json& def) {
    const Json r = lenient_number(v, def);
    std::string out;
    if (r.is_boolean() || r.is_number())
        out = num::fmt_g(as_double(r));
    else
        out = text_form(r);
    out += suffix;
    return out;
}

std::optional<std::int64_t> points_to_twips_lenient(const Json& pt) { return points_twips(lenient_double(pt, 0.0)); }

std::optional<std::int64_t> half_points_lenient(const Json& sz) { return whole(lenient_double(sz, 0.0)); }

std::optional<std::int64_t> cm_to_twips_lenient(const Json& cm) {
    const std::optional<double> x = cm_value(cm, true);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return rounded(*x * 1440.0 / 2.54);
}

// ---- Strict readings ---------------------------------------------------------------------

std::optional<std::int64_t> cm_to_twips(const Json& cm) {
    const std::optional<double> d = cm_value(cm, false);
    if (!d) return std::nullopt;
    const double tw = *d * 1440.0 / 2.54;
    if (!std::isfinite(tw)) return std::nullopt;
    const double r = num::round_half_even(tw);
    // A margin past any machine integer is no usable requirement either.
    if (r >= INT64_BOUND || r < -INT64_BOUND) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

StrictNumber strict_number(const Json& v, const std::string& key) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return static_cast<__int128>(v.get<std::int64_t>());
    if (v.is_number_unsigned()) return static_cast<__int128>(v.get<std::uint64_t>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) throw ValueError("格式画像中的 " + key + " 不是有限数值：" + num::repr(d));
        return d;
    }
    throw ValueError("格式画像中的 " + key + " 应为数值，实为" + kind_name(v) + "：" + js::plain(v));
}

std::optional<std::int64_t> half_points_strict(const Json& sz) {
    // A whole number read from a profile file is unsigned: it names a size as well.
    if (sz.is_number_unsigned()) {
        const auto u = sz.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::optional(static_cast<std::int64_t>(u))
                   : std::nullopt;
    }
    if (sz.is_number_integer()) return sz.get<std::int64_t>();
    if (sz.is_string()) return num::parse_int(sz.get_ref<const std::string&>());
    return std::nullopt;
}

// ---- Line spacing ------------------------------------------------------------------------

LineSpacing line_spacing_lenient(const Json& spec) {
    const Json* rule = js::get(spec, "line_rule");
    const Json* raw = js::get(spec, "line_val");
    const Json value = raw ? lenient_number(*raw, Json()) : Json();
    if (value.is_null()) return {};
    const double v = as_double(value);
    auto points = [&](const char* r) -> LineSpacing {
        const auto twips = points_twips(v);
        if (!twips) return {};
        return {*twips, r};
    };
    if (rule == nullptr || rule->is_null()) {
        if (v != 0.0) return points("exact");
        return {};
    }
    if (!rule->is_string()) return {};
    const std::string& r = rule->get_ref<const std::string&>();
    if (r == "exact") return points("exact");
    if (r == "atLeast") return points("atLeast");
    if (r == "auto") {
        const auto n = whole(v);
        if (!n) return {};
        return {*n, "auto"};
    }
    if (r == "single") return {240, "auto"};
    return {};
}

LineSpacing line_spacing_strict(const Json& spec) {
    const Json* rule = js::get(spec, "line_rule");
    if (!rule || !rule->is_string()) return {};
    const std::string& r = rule->get_ref<const std::string&>();
    const bool val_set = stated(spec, "line_val");
    if ((r == "exact" || r == "atLeast") && val_set) return {line_twips(*js::get(spec, "line_val")), r};
    if (r == "auto" && val_set) return {line_integer(*js::get(spec, "line_val")), std::string("auto")};
    if (r == "single") return {240, std::string("auto")};
    return {};
}

}  // namespace qorv::docxutils::req
