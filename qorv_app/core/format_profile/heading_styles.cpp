// Which template styles are heading styles, and of which level.
#include <string>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace detail {

std::optional<int> style_level(std::string_view sid, std::string_view name) {
    static const rx::Regex re("(?:标题|Heading)\\s*(\\d)", rx::IGNORECASE);
    for (std::string_view s : {sid, name}) {
        auto m = rx::search(re, s);
        if (!m) continue;
        // A full-width digit gives the level it shows.
        std::u32string d = text::decode(m->str(1));
        if (!d.empty()) return text::digit_value(d.front());
    }
    return std::nullopt;
}

bool is_heading_style_id(std::string_view sid, const StyleEntry* info) {
    static const rx::Regex named("heading|标题", rx::IGNORECASE);
    if (info != nullptr && info->name && rx::test(named, *info->name)) return true;
    // Built-in ids: the fallback for a style whose name says nothing.
    return sid == "Heading1" || sid == "Heading2" || sid == "Heading3";
}

}  // namespace detail

}  // namespace qorv::format_profile
