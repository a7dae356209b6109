// The JSON check report: the statistics and the unsplit issue lists of one diagnosis, with the
// profile's comment count and heading-style summary when a profile is in force.
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/format_checker/reports.hpp"

namespace qorv::format_checker {

namespace {

Json count_map_object(const CountMap& c) {
    Json o = Json::object();
    for (const auto& [k, n] : c.entries()) o[k] = n;
    return o;
}

Json issue_array(const Issues& issues) {
    Json a = Json::array();
    for (const Issue& it : issues) {
        Json o = Json::object();
        o["severity"] = std::string(severity_text(it.severity));
        o["msg"] = it.message;
        a.push_back(std::move(o));
    }
    return a;
}

// Level "1".."3" -> {font, size, outline} of the profile's heading-style entry, values as read.
Json spec_headings(const Json& profile) {
    const Json* hs_at = js::get(profile, "headingStyles");
    const Json empty = Json::object();
    const Json& hs = (hs_at && js::truthy(*hs_at)) ? *hs_at : empty;
    if (!hs.is_object()) throw ValueError("格式画像的 headingStyles 不是对象");
    Json out = Json::object();
    for (const char* lvl : {"1", "2", "3"}) {
        const Json* entry = js::get(hs, lvl);
        if (entry && !entry->is_object())
            throw ValueError(std::string("格式画像 headingStyles 的第 ") + lvl + " 级不是对象");
        auto value = [&](const char* key) -> Json {
            const Json* v = entry ? js::get(*entry, key) : nullptr;
            return v ? *v : Json();
        };
        Json h = Json::object();
        h["font"] = value("font");
        h["size"] = value("size");
        h["outline"] = value("outline_level");
        out[lvl] = std::move(h);
    }
    return out;
}

}  // namespace

std::string render_json_report(const std::string& path, const Json& profile, const CheckResult& result) {
    const Stats& st = result.st;
    Json severity_counts = Json::object();
    for (const Issue& it : result.all_issues) {
        const std::string sev(severity_text(it.severity));
        Json* n = js::get(severity_counts, sev);
        if (n)
            *n = n->get<std::int64_t>() + 1;
        else
            severity_counts[sev] = 1;
    }

    Json rep = Json::object();
    if (!result.has_text) rep["warning"] = NO_TEXT_WARNING;
    rep["file"] = path;
    rep["table_count"] = st.tables.size();
    rep["image_count"] = st.media;
    rep["para_count"] = st.para_count;
    rep["margins"] = st.margins.is_object() ? st.margins : Json::object();
    rep["heading_builtin"] = st.heading_builtin;
    rep["heading_custom"] = st.heading_custom;
    rep["font_count"] = count_map_object(st.font_c);
    rep["sz_count"] = count_map_object(st.sz_c);
    rep["template_driven"] = !profile.is_null();
    rep["issues"] = issue_array(result.all_issues);
    rep["issue_count"] = result.all_issues.size();
    rep["severity_counts"] = std::move(severity_counts);
    rep["structural_pages"] = issue_array(result.struct_issues);
    if (profile_in_force(profile)) {
        const Json* cc = js::get(profile, "comment_count");
        rep["spec_comment_count"] = cc ? *cc : Json();
        rep["spec_headings"] = spec_headings(profile);
    }
    return js::dump(rep, 2);
}

}  // namespace qorv::format_checker
