// Which template styles are heading styles, and of which level.
#include <string>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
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
    const std::string_view name = info != nullptr && info->name ? std::string_view(*info->name) : std::string_view();
    return docxutils::is_heading_style(sid, name);
}

}  // namespace detail

}  // namespace qorv::format_profile
