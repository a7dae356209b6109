// The rules of the levels and kinds of paragraph (see rules.hpp).
#include "qorv_app/core/reading/rules.hpp"

#include <cstdint>
#include <memory>
#include <optional>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/wml.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/reading/tables.hpp"

namespace qorv::reading {

namespace detail {

std::optional<FormatSpec> style_xml_to_hspec(const std::optional<std::string>& xml_str) {
    if (!xml_str || xml_str->empty()) return std::nullopt;
    std::unique_ptr<xml::Element> style;
    try {
        style = xml::parse(*xml_str);
    } catch (const Error&) {
        return std::nullopt;
    }
    FormatSpec spec = FormatSpec::object();
    if (const xml::Element* rpr = style->find(wn::rPr)) {
        if (const xml::Element* f = rpr->find(wn::rFonts)) {
            const std::string ea = docxutils::font_name(f->get_or(wn::eastAsia));
            if (!ea.empty()) spec["zh_font"] = ea;
            std::string latin = docxutils::font_name(f->get_or(wn::ascii));
            if (latin.empty()) latin = docxutils::font_name(f->get_or(wn::hAnsi));
            if (!latin.empty())
                if (auto en = docxutils::normalize_en_font(latin); en && !en->empty()) spec["en_font"] = *en;
        }
        if (const xml::Element* sz = rpr->find(wn::sz)) {
            const std::string v = sz->get_or(wn::val);
            if (!v.empty())
                if (auto n = num::parse_int(v)) spec["sz"] = *n;
        }
        if (const xml::Element* b = rpr->find(wn::b)) {
            const std::string* v = b->get(wn::val);
            if (v == nullptr || (*v != "false" && *v != "0" && *v != "off")) spec["bold"] = true;
        }
    }
    if (const xml::Element* ppr = style->find(wn::pPr))
        if (const xml::Element* jc = ppr->find(wn::jc)) {
            const std::string v = jc->get_or(wn::val);
            if (!v.empty()) spec["align"] = docxutils::req::align_jc(Json(v));
        }
    if (spec.empty()) return std::nullopt;
    return spec;
}

}  // namespace detail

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
    if (styles.empty() && r.empty()) return {detail::GENERIC_HEADING, RuleSource::general};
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
    const std::optional<FormatSpec> shown = detail::style_xml_to_hspec(style_xml);
    if (!shown) return r;
    r.spec = *shown;
    add_style_spacing(r.spec, style_xml);
    r.source = js::truthy_at(profile, "manual") ? RuleSource::manual : RuleSource::template_style;
    return r;
}

Rule body_rule(const Json& profile) {
    Rule r = level_rule(profile, "body", "body");
    // A profile that states nothing of the body leaves it to the general rule.
    if (r.empty()) return {detail::GENERIC_BODY, RuleSource::general};
    return r;
}

const std::vector<std::string> STRUCTURAL_PAGES = {"abstract", "keywords", "en_abstract", "en_keywords", "ack", "appendix"};

const FormatSpec* Rules::caption(std::string_view category) const {
    const std::optional<FormatSpec>* r = category == "table"        ? &table_caption
                                         : category == "figure"     ? &figure_caption
                                         : category == "table_note" ? &table_note
                                         : category == "figure_note" ? &figure_note
                                                                     : nullptr;
    return r && *r ? &**r : nullptr;
}

const PageRules* Rules::page(std::string_view category) const {
    const auto it = pages.find(category);
    return it == pages.end() ? nullptr : &it->second;
}

Rules resolve_rules(const Json* profile) {
    static const Json none = Json::object();
    const Json& p = profile && js::truthy(*profile) ? *profile : none;
    Rules out;
    for (int level = 1; level <= 4; ++level) out.heading[static_cast<std::size_t>(level)] = heading_rule(p, level);
    out.body = body_rule(p);
    if (const Json* sz = js::get(out.body.spec, "sz"); sz && !sz->is_null())
        out.body_size = sz->is_number() ? sz->get<double>() : docxutils::req::lenient_double(*sz, 0.0);
    const Json* levels = js::get(p, "levels");
    out.levels_stated = levels && js::truthy(*levels);
    // A kind's requirement where the level entry states a format (a key of the format vocabulary).
    auto stated = [&](const std::string& key) -> std::optional<FormatSpec> {
        const Json* v = levels && levels->is_object() ? js::get(*levels, key) : nullptr;
        if (v && docxutils::req::states_format(*v)) return *v;
        return std::nullopt;
    };
    out.table_caption = stated("table");
    out.figure_caption = stated("figure");
    out.table_note = stated("table_note");
    out.figure_note = stated("figure_note");
    out.footnote = stated("footnote");
    out.reference_title = stated("reference_heading");
    out.reference_entry = stated("reference");
    for (const std::string& c : STRUCTURAL_PAGES)
        if (PageRules pr{stated(c + "_title"), stated(c)}; pr.title || pr.text) out.pages.emplace(c, std::move(pr));
    return out;
}

}  // namespace qorv::reading
