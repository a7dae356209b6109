// The rules of the levels and kinds of paragraph (see rules.hpp).
#include "qorv_app/core/reading/rules.hpp"

#include <cstdint>
#include <memory>
#include <optional>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/wml.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/headings_fix/tables.hpp"
#include "qorv_app/core/headings_fix/template_styles.hpp"

namespace qorv::reading {

namespace {

// The member `key` of `obj` when set; an empty object when unset; a set value of another kind
// is a malformed profile.
const Json& sub_object(const Json& obj, const std::string& key, const std::string& where) {
    static const Json empty = Json::object();
    const Json* v = obj.is_object() ? js::get(obj, key) : nullptr;
    if (!v || !js::truthy(*v)) return empty;
    if (!v->is_object())
        throw ValueError("格式画像中的 " + where + " 应为对象，实为" + docxutils::req::kind_name(*v) + "：" + js::dump(*v, -1));
    return *v;
}

Rule level_rule(const Json& profile, const std::string& key, const std::string& cat) {
    const Json& levels = sub_object(profile, "levels", "levels");
    const Json& own = sub_object(levels, key, "levels." + key);
    const Json& spec = sub_object(profile, "spec", "spec");
    const Json& cats = sub_object(spec, "cats", "spec.cats");
    const Json& stated = sub_object(cats, cat, "spec.cats." + cat);
    // The level's own entry where it holds anything, else the comments'; the two are never
    // merged.
    Rule r;
    if (!own.empty())
        r.spec = own;
    else if (!stated.empty())
        r.spec = stated;
    else
        return r;
    r.source = js::truthy_at(profile, "manual") ? RuleSource::manual
               : !stated.empty()                ? RuleSource::comments
                                                : RuleSource::template_style;
    // A profile that records where each level's rule comes from says so.
    if (r.source != RuleSource::manual)
        if (const Json* sources = js::get(profile, "sources"); sources && sources->is_object())
            if (const std::optional<std::string> from = js::text_at(*sources, key)) {
                if (*from == "comments") r.source = RuleSource::comments;
                if (*from == "text") r.source = RuleSource::template_text;
                if (*from == "sample") r.source = RuleSource::template_sample;
                if (*from == "style") r.source = RuleSource::template_style;
            }
    return r;
}

// A whole number of twentieths (twips, hundredths) as the spec's number: an integer where it
// is one, else the decimal.
Json spec_number(std::int64_t v, double per) {
    const double x = static_cast<double>(v) / per;
    if (x == static_cast<double>(static_cast<std::int64_t>(x))) return static_cast<std::int64_t>(x);
    return x;
}

// What the school's heading style states of its spacing before and after and its line spacing
// shows on every heading the correction sets in it: part of the level's rule where the rule
// leaves it open.
void add_style_spacing(FormatSpec& spec, const std::optional<std::string>& style_xml) {
    if (!style_xml || style_xml->empty()) return;
    std::unique_ptr<xml::Element> style;
    try {
        style = xml::parse(*style_xml);
    } catch (const Error&) {
        return;
    }
    const xml::Element* ppr = style ? style->find(wn::pPr) : nullptr;
    const xml::Element* spacing = ppr ? ppr->find(wn::spacing) : nullptr;
    if (spacing == nullptr) return;
    auto int_attr = [&](const std::string& a) -> std::optional<std::int64_t> {
        const std::string* v = spacing->get(a);
        return v ? num::parse_int(text::strip(*v)) : std::nullopt;
    };
    auto side = [&](const char* pt_key, const char* lines_key, const std::string& twips, const std::string& lines) {
        if (js::get(spec, pt_key) || js::get(spec, lines_key)) return;
        if (const auto l = int_attr(lines); l && *l > 0)
            spec[lines_key] = spec_number(*l, 100.0);
        else if (const auto t = int_attr(twips))
            spec[pt_key] = spec_number(*t, 20.0);
    };
    side("before_pt", "before_lines", wn::before, wn::beforeLines);
    side("after_pt", "after_lines", wn::after, wn::afterLines);
    if (!js::get(spec, "line_rule") && !js::get(spec, "line_val"))
        if (const auto line = int_attr(wn::line); line && *line > 0) {
            const std::string rule = spacing->get_or(wn::lineRule, "auto");
            if (rule == "auto") {
                spec["line_rule"] = "auto";
                spec["line_val"] = *line;
            } else if (rule == "exact" || rule == "atLeast") {
                spec["line_rule"] = rule;
                spec["line_val"] = spec_number(*line, 20.0);
            }
        }
}

}  // namespace

Rule heading_rule(const Json& profile, int level) {
    const std::string key = std::to_string(level);
    Rule r = level_rule(profile, key, "h" + key);
    // What the school's heading style of the level shows, where the requirement leaves it open:
    // the correction sets the heading in that style.
    const Json& styles = sub_object(profile, "headingStyles", "headingStyles");
    // A profile that names no heading style leaves a level it states nothing of to the
    // general rule, as the correction formats it.
    if (styles.empty() && r.empty()) return {headings_fix::detail::GENERIC_HEADING, RuleSource::general};
    const Json* entry = js::get(styles, key);
    // A fourth level the profile says nothing of is set in the third level's style, and so
    // shows the third level's rule.
    if (level == 4 && r.empty() && (!entry || !entry->is_object())) return heading_rule(profile, 3);
    if (!entry || !entry->is_object()) return r;
    const std::optional<std::string> style_xml = js::text_at(*entry, "xml");
    if (!r.empty()) {
        add_style_spacing(r.spec, style_xml);
        return r;
    }
    // A level the profile states nothing of shows what its style states.
    const std::optional<FormatSpec> shown = headings_fix::detail::style_xml_to_hspec(style_xml);
    if (!shown) return r;
    r.spec = *shown;
    add_style_spacing(r.spec, style_xml);
    r.source = js::truthy_at(profile, "manual") ? RuleSource::manual : RuleSource::template_style;
    return r;
}

Rule body_rule(const Json& profile) {
    Rule r = level_rule(profile, "body", "body");
    // A profile that states nothing of the body leaves it to the general rule.
    if (r.empty()) return {headings_fix::detail::GENERIC_BODY, RuleSource::general};
    return r;
}

}  // namespace qorv::reading
