// A style definition (or a sample paragraph's overlaid properties) read as a FormatSpec.
// Templates that state their rules in comments often carry half-filled styles, so every
// value is converted on its own: one unreadable number must not cost the other keys.
#include <cstdint>
#include <optional>
#include <string>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

using js::empty_object;

// The sub-map `key` of m; null or absent gives the empty map, anything else is a caller fault.
const Json& sub_map(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr || v->is_null()) return empty_object();
    if (!v->is_object()) throw Error("样式属性 " + std::string(key) + " 不是映射");
    return *v;
}

// Present, not null and not the empty text (a written zero is non-empty).
bool nonempty(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr || v->is_null()) return false;
    if (v->is_string()) return !v->get_ref<const std::string&>().empty();
    return true;
}

bool present(const Json& m, std::string_view key) { return js::present(m, key); }

// Guarded conversion to a whole number: integer text, or a JSON integer; anything else fails.
std::optional<std::int64_t> to_int(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr) return std::nullopt;
    if (v->is_string()) return num::parse_int(v->get_ref<const std::string&>());
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> text_of(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    const auto& s = v->get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    return s;
}

}  // namespace

namespace detail {

FormatSpec style_spec(const Json& info) {
    FormatSpec spec = Json::object();
    if (info.is_null()) return spec;
    if (!info.is_object()) throw Error("样式信息不是映射");
    const Json& rpr = sub_map(info, "rPr");
    const Json& ppr = sub_map(info, "pPr");

    // Fonts: a style that names a font only in the Latin slot gives it as the Chinese one too.
    if (auto f = text_of(rpr, "eastAsia")) {
        spec["zh_font"] = *f;
    } else if (auto a = text_of(rpr, "ascii")) {
        spec["zh_font"] = *a;
    }
    // A non-empty hAnsi decides alone: an East Asian font there means no Latin font.
    std::optional<std::string> en;
    if (auto h = text_of(rpr, "hAnsi")) {
        en = docxutils::normalize_en_font(*h);
    } else if (auto a = text_of(rpr, "ascii")) {
        en = docxutils::normalize_en_font(*a);
    }
    if (en && !en->empty()) spec["en_font"] = *en;

    if (nonempty(rpr, "sz")) {
        if (auto v = to_int(rpr, "sz")) spec["sz"] = *v;
    }
    if (present(rpr, "bold")) spec["bold"] = js::truthy(*js::get(rpr, "bold"));

    // Word 2010 writes «start» and «end» for left and right.
    if (auto jc = text_of(ppr, "jc")) spec["align"] = *jc == "start" ? "left" : *jc == "end" ? "right" : *jc;

    // The indent the properties show: characters unless they are zero, else the twips beside
    // them, read in characters of the size the same properties give.
    const docxutils::ShownIndent ind = docxutils::shown_indent(ppr);
    if (ind.kind == docxutils::ShownIndent::Kind::hanging) {
        spec["indent_type"] = "hanging";
        if (auto v = to_int(ppr, ind.key))
            spec[ind.in_chars ? "hanging_chars" : "hanging_cm"] = static_cast<double>(*v) / (ind.in_chars ? 100.0 : 567.0);
    } else if (ind.kind == docxutils::ShownIndent::Kind::first_line) {
        spec["indent_type"] = "first";
        const std::optional<std::int64_t> sz = nonempty(rpr, "sz") ? to_int(rpr, "sz") : std::nullopt;
        // Characters as written count whole ones; twips give what they show, a part of a
        // character included (420 twips at 12 pt are 1.75), so that the template passes its
        // own check.
        if (auto c = docxutils::first_line_chars100(ppr, sz)) {
            if (ind.in_chars || *c % 100 == 0)
                spec["indent_chars"] = num::floordiv(*c, std::int64_t{100});
            else
                spec["indent_chars"] = static_cast<double>(*c) / 100.0;
        }
    }

    if (present(ppr, "line")) {
        if (auto v = to_int(ppr, "line")) {
            const Json* rule = js::get(ppr, "lineRule");
            std::string r = (rule != nullptr && rule->is_string()) ? rule->get<std::string>() : std::string();
            if (r == "exact" || r == "atLeast") {
                spec["line_rule"] = r;
                spec["line_val"] = num::floordiv(*v, std::int64_t{20});
            } else {
                spec["line_rule"] = "auto";
                spec["line_val"] = *v;
            }
        }
    }
    // Points as Word shows them: 397 twips are 19.85 points, not 19.
    auto points = [](std::int64_t twips) -> Json {
        if (twips % 20 == 0) return twips / 20;
        return static_cast<double>(twips) / 20.0;
    };
    if (present(ppr, "before")) {
        if (auto v = to_int(ppr, "before")) spec["before_pt"] = points(*v);
    }
    if (present(ppr, "after")) {
        if (auto v = to_int(ppr, "after")) spec["after_pt"] = points(*v);
    }
    // Spacing in lines, which outranks the points where it is not zero, stays in lines.
    for (const auto& [key, spec_key] : {std::pair{"beforeLines", "before_lines"}, std::pair{"afterLines", "after_lines"}}) {
        if (auto v = to_int(ppr, key); v && *v != 0) spec[spec_key] = static_cast<double>(*v) / 100.0;
    }
    return spec;
}

FormatSpec style_spec(const StyleEntry& entry) {
    Json info = Json::object();
    info["rPr"] = entry.rPr;
    info["pPr"] = entry.pPr;
    return detail::style_spec(info);
}

FormatSpec style_spec(const StyleEntry* entry) {
    if (entry == nullptr) return Json::object();
    return detail::style_spec(*entry);
}

}  // namespace detail

namespace {

FormatSpec spec_of(const docxutils::ResolvedProps& shown) {
    Json info = Json::object();
    info["rPr"] = shown.rPr;
    info["pPr"] = shown.pPr;
    return detail::style_spec(info);
}

}  // namespace

namespace detail {

FormatSpec style_spec(const StyleTable& styles, const StyleEntry& entry) {
    return spec_of(docxutils::resolve_style(styles, entry));
}

FormatSpec style_spec(const StyleTable& styles, std::string_view sid) {
    return spec_of(docxutils::resolve_style(styles, sid));
}

}  // namespace detail

}  // namespace qorv::format_profile
