// Profiles edited by hand or written by older versions may give a heading level a bare style
// id; readers downstream take each level's entry as a map.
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

}  // namespace qorv::docxutils
