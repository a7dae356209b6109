#include "qorv_app/gui/values/typed.hpp"

#include <algorithm>
#include <cmath>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::gui::detail {

namespace {

// A Chinese input method in full-width mode types «２．５»: its full stop is the decimal point.
std::string with_ascii_point(const std::string& s) {
    const std::string_view wide = "．";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (std::string_view(s).substr(i, wide.size()) == wide) {
            out += '.';
            i += wide.size();
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::optional<std::string> stripped(std::string_view text) {
    try {
        return text::strip(text);
    } catch (...) {
        return std::nullopt;  // not UTF-8
    }
}

struct UnitWord {
    const char* word;
    Unit unit;
    double factor;  // to the unit's own measure (mm to cm)
};

// Longer words first: «倍行距» before «倍», «个字符» before «字符».
const UnitWord UNIT_WORDS[] = {
    {"倍行距", Unit::multiple, 1}, {"个字符", Unit::chars, 1}, {"字符", Unit::chars, 1}, {"厘米", Unit::cm, 1},
    {"毫米", Unit::cm, 0.1},       {"磅", Unit::points, 1},    {"倍", Unit::multiple, 1}, {"行", Unit::lines, 1},
    {"pt", Unit::points, 1},       {"cm", Unit::cm, 1},        {"mm", Unit::cm, 0.1},
};

bool ends_with_word(const std::string& t, const char* word) {
    const std::string w = word;
    if (t.size() < w.size()) return false;
    std::string tail = t.substr(t.size() - w.size());
    // Latin unit words in any case («PT», «Cm»).
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    return tail == w;
}

}  // namespace

std::optional<Typed> read_typed(std::string_view text, Unit bare, const std::vector<Unit>& units) {
    const auto t = stripped(text);
    if (!t || t->empty()) return std::nullopt;
    std::string number = *t;
    Unit unit = bare;
    double factor = 1;
    for (const UnitWord& u : UNIT_WORDS) {
        if (!ends_with_word(number, u.word)) continue;
        number = text::rstrip(number.substr(0, number.size() - std::string(u.word).size()));
        unit = u.unit;
        factor = u.factor;
        if (std::find(units.begin(), units.end(), unit) == units.end()) return std::nullopt;
        break;
    }
    const std::optional<double> v = num::parse_float(with_ascii_point(number));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return Typed{*v * factor, unit};
}

std::optional<double> read_size(std::string_view text) {
    const auto t = stripped(text);
    if (!t) return std::nullopt;
    try {
        return docxutils::size_points(with_ascii_point(*t));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<LineTyped> read_line_spacing(std::string_view text, LineTyped::Rule bare) {
    const auto t = stripped(text);
    if (!t || t->empty()) return std::nullopt;
    for (const char* w : {"单倍行距", "单倍"})
        if (*t == w) return LineTyped{LineTyped::multiple, 1};
    for (const char* w : {"双倍行距", "双倍"})
        if (*t == w) return LineTyped{LineTyped::multiple, 2};
    // A rule named before the number decides it.
    std::optional<LineTyped::Rule> named;
    std::string rest = *t;
    static const std::pair<const char*, LineTyped::Rule> PREFIXES[] = {
        {"固定值", LineTyped::exact},     {"固定", LineTyped::exact},     {"最小值", LineTyped::at_least},
        {"最小", LineTyped::at_least},    {"至少", LineTyped::at_least},  {"多倍行距", LineTyped::multiple},
        {"多倍", LineTyped::multiple},
    };
    for (const auto& [word, rule] : PREFIXES) {
        if (!text::starts_with(rest, word)) continue;
        rest = text::strip(rest.substr(std::string(word).size()));
        for (const char* colon : {"：", ":"})
            if (text::starts_with(rest, colon)) rest = text::strip(rest.substr(std::string(colon).size()));
        named = rule;
        break;
    }
    const LineTyped::Rule rule_of_bare = named.value_or(bare);
    const Unit bare_unit = rule_of_bare == LineTyped::multiple ? Unit::multiple : Unit::points;
    const auto v = read_typed(rest, bare_unit, {Unit::points, Unit::multiple, Unit::lines});
    if (!v) return std::nullopt;
    // «1.5行» is how a student says 1.5 倍; under one line «行» is the unit of the space before
    // or after a paragraph («0.5行»), typed into the wrong field: no school asks for lines
    // squeezed onto each other.
    if (v->unit == Unit::lines && v->value < 1) return std::nullopt;
    const bool in_lines = v->unit == Unit::multiple || v->unit == Unit::lines;
    if (named) {
        // «固定值 1.5倍» asks for two things at once.
        if ((*named == LineTyped::multiple) != in_lines) return std::nullopt;
        return LineTyped{*named, v->value};
    }
    if (in_lines) return LineTyped{LineTyped::multiple, v->value};
    // Points typed where a multiple is shown are exact points; at-least stays at-least.
    return LineTyped{bare == LineTyped::at_least ? LineTyped::at_least : LineTyped::exact, v->value};
}

std::string unreadable_text(const std::string& field, const std::string& typed, const std::string& takes) {
    return field + "填写的「" + typed + "」无法识别。\n此项可填：" + takes + "。";
}

}  // namespace qorv::gui::detail
