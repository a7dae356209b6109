// Reading the values of a format spec: numbers in whatever form their producer gave them,
// alignment words, line rules, centimetres and the Latin font; and the targets that the
// writers write and the tests expect.
#include <cmath>
#include <unordered_map>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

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

}  // namespace

namespace detail {

Json num(const Json& v, const Json& def) {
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

double num_f(const Json& v, double def) {
    const Json r = detail::num(v, Json(def));
    if (r.is_boolean()) return r.get<bool>() ? 1.0 : 0.0;
    return r.get<double>();
}

std::string num_str(const Json& v, std::string_view suffix, const Json& def) {
    const Json r = detail::num(v, def);
    std::string out;
    if (r.is_boolean())
        out = num::fmt_g(r.get<bool>() ? 1.0 : 0.0);
    else if (r.is_number())
        out = num::fmt_g(r.get<double>());
    else
        out = text_form(r);
    out += suffix;
    return out;
}

std::string align(const Json& val) {
    static const std::unordered_map<std::string, std::string> table = {
        {"center", "center"}, {"居中", "center"}, {"both", "both"},   {"两端", "both"},
        {"justify", "both"},  {"left", "left"},   {"左", "left"},     {"right", "right"},
        {"右", "right"},
    };
    if (val.is_string()) {
        auto it = table.find(val.get<std::string>());
        if (it != table.end()) return it->second;
    }
    return "both";
}

LineSpacing line(const FormatSpec& spec) {
    const Json* rule = js::get(spec, "line_rule");
    const Json* raw = js::get(spec, "line_val");
    const Json value = raw ? detail::num(*raw, Json()) : Json();
    if (value.is_null()) return {};
    const double v = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
    auto points = [&](const char* r) -> LineSpacing {
        const auto pt = detail::whole(v);
        if (!pt) return {};
        const auto twips = detail::whole(static_cast<double>(*pt) * 20.0);
        if (!twips) return {};
        return {r, *twips};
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
        const auto n = detail::whole(v);
        if (!n) return {};
        return {"auto", *n};
    }
    if (r == "single") return {"auto", 240};
    return {};
}

std::optional<std::int64_t> cm_to_twips(const Json& cm) {
    double x = 0.0;
    if (cm.is_boolean()) {
        x = cm.get<bool>() ? 1.0 : 0.0;
    } else if (cm.is_number()) {
        x = cm.get<double>();
    } else if (cm.is_string()) {
        const auto d = num::parse_float(cm.get_ref<const std::string&>());
        if (!d) return std::nullopt;
        x = *d;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(x)) return std::nullopt;
    return detail::rounded(x * 1440.0 / 2.54);
}

std::string eff_en(const FormatSpec& spec) {
    if (const auto raw = js::text_at(spec, "en_font"); raw && !raw->empty() && !docxutils::is_cjk_font(*raw))
        return *raw;
    return docxutils::DEFAULT_EN_FONT;
}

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

std::optional<std::int64_t> doc_int(const Element* e, const std::string& attr) {
    if (e == nullptr) return std::nullopt;
    const std::string* v = e->get(attr);
    if (v == nullptr) return std::nullopt;
    return num::parse_int(*v);
}

bool given(const FormatSpec& spec, const char* key) { return js::present(spec, key); }

bool stated(const FormatSpec& spec, const char* key) { return js::truthy_at(spec, key); }

RunTarget run_target(const FormatSpec& spec) {
    RunTarget t;
    if (js::nonempty_text(spec, "zh_font")) t.east_asia = js::text_at(spec, "zh_font");
    const bool en = stated(spec, "en_font");
    t.bold = stated(spec, "bold");
    const bool sz = stated(spec, "sz");
    t.rewrite = t.east_asia.has_value() || en || t.bold || sz;
    t.latin = detail::eff_en(spec);
    if (sz) {
        const auto n = whole(detail::num_f(*js::get(spec, "sz"), 0.0));
        if (n && *n > 0) t.size = n;
    }
    return t;
}

std::vector<std::pair<std::string, std::string>> IndTarget::attrs() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (cm_given && hanging_twips) {
        out.emplace_back(wn::left, num::to_text(*hanging_twips));
        out.emplace_back(wn::hanging, num::to_text(*hanging_twips));
    }
    if (chars_given && hanging_chars) {
        out.emplace_back(wn::leftChars, num::to_text(*hanging_chars));
        out.emplace_back(wn::hangingChars, num::to_text(*hanging_chars));
    }
    if (first_line) {
        if (first_line_chars) out.emplace_back(wn::firstLineChars, num::to_text(*first_line_chars));
        if (first_line_twips) out.emplace_back(wn::firstLine, num::to_text(*first_line_twips));
    }
    return out;
}

ParaTarget para_target(const FormatSpec& spec) {
    ParaTarget t;
    if (stated(spec, "align")) t.jc = detail::align(*js::get(spec, "align"));

    IndTarget& ind = t.ind;
    const Json* type = js::get(spec, "indent_type");
    const bool type_none = type && type->is_string() && type->get_ref<const std::string&>() == "none";
    const Json* chars = js::get(spec, "indent_chars");
    const bool chars_stated = stated(spec, "indent_chars");
    ind.cm_given = given(spec, "hanging_cm");
    ind.chars_given = given(spec, "hanging_chars");
    ind.indent_spec = ind.cm_given || ind.chars_given || (chars_stated && !type_none);
    ind.force_none = type_none || (chars && chars->is_number() && chars->get<double>() == 0.0);
    if (ind.cm_given) ind.hanging_twips = rounded(detail::num_f(*js::get(spec, "hanging_cm"), 0.0) * 567.0);
    if (ind.chars_given) ind.hanging_chars = rounded(detail::num_f(*js::get(spec, "hanging_chars"), 0.0) * 100.0);
    ind.first_line = !ind.cm_given && !ind.chars_given && chars_stated && !type_none;
    if (ind.first_line) {
        const double n = detail::num_f(*chars, 0.0);
        ind.first_line_chars = whole(n * 100.0);
        ind.first_line_twips = whole(n * 240.0);
    }

    t.line = detail::line(spec);
    auto points_to_twips = [&](const char* key) -> std::optional<std::int64_t> {
        if (!given(spec, key)) return std::nullopt;
        const auto pt = whole(detail::num_f(*js::get(spec, key), 0.0));
        if (!pt) return std::nullopt;
        return whole(static_cast<double>(*pt) * 20.0);
    };
    t.before = points_to_twips("before_pt");
    t.after = points_to_twips("after_pt");
    t.page_break = stated(spec, "page_break_before");
    return t;
}

bool has_comment_ref(const Element& run) { return run.find(wn::commentReference) != nullptr; }

bool has_note_ref(const Element& run) {
    for (const auto& c : run.children()) {
        if (c->tag == wn::footnoteReference || c->tag == wn::endnoteReference || c->tag == wn::footnoteRef)
            return true;
    }
    return false;
}

std::string run_text(const Element& run) { return text::strip(run.itertext_of(docxutils::tag::t)); }

bool is_text_run(const Element& run) {
    return !has_comment_ref(run) && !has_note_ref(run) && !run_text(run).empty();
}

std::vector<const Element*> runs_of(const Element& p) {
    std::vector<const Element*> out;
    p.walk([&](const Element& e) {
        if (&e != &p && e.tag == docxutils::tag::r) out.push_back(&e);
    });
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
