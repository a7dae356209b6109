// Profiles edited by hand or written by older versions may give a heading level a bare style
// id; readers downstream take each level's entry as a map.
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

Json& normalize_heading_styles(Json& profile) {
    if (!profile.is_object()) return profile;
    auto hs = profile.find("headingStyles");
    if (hs == profile.end() || !hs->is_object()) return profile;
    // Wrapping in place keeps the levels' order and leaves every non-string value as it was.
    for (Json& value : *hs)
        if (value.is_string()) value = Json{{"styleId", value.get<std::string>()}};
    return profile;
}

std::optional<std::string> profile_style_name(const Json& entry) {
    if (!entry.is_object()) return std::nullopt;
    if (const std::optional<std::string> x = js::text_at(entry, "xml"); x && !x->empty()) {
        try {
            const auto style = xml::parse(*x);
            if (const xml::Element* n = style->find(WR + "name"))
                if (const std::string* v = n->get(WR + "val"); v && !text::strip(*v).empty()) return *v;
        } catch (const Error&) {
            // a definition that does not parse names nothing; the entry's own name may
        }
    }
    const std::optional<std::string> name = js::text_at(entry, "name");
    if (name && !text::strip(*name).empty()) return name;
    return std::nullopt;
}

bool same_style_name(std::string_view a, std::string_view b) {
    const std::string x = text::lower(text::strip(a));
    return !x.empty() && x == text::lower(text::strip(b));
}

std::string template_style_copy_name(std::string_view template_name) {
    return text::strip(template_name) + "（学校模板）";
}

bool names_template_style(std::string_view style_name, std::string_view template_name) {
    return same_style_name(style_name, template_name) ||
           same_style_name(style_name, template_style_copy_name(template_name));
}

}  // namespace qorv::docxutils
