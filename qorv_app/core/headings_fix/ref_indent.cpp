// The hanging indent of one reference entry, chosen by the digit count of its number.
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

namespace detail {

std::optional<int> ref_number_digits(std::string_view text) {
    const std::string t = text::lstrip(text);
    const auto m = rx::match(detail::REF_NUM_RE, t);
    if (!m || !m->matched(1)) return std::nullopt;
    return static_cast<int>(text::length(m->str(1)));
}

}  // namespace detail

namespace {

// A tier's "digits" equals the entry's digit count as a number (1 and 1.0 alike); a
// count given as text never matches.
bool tier_fits(const Json& tier, int digits) {
    const Json* d = js::get(tier, "digits");
    return d && d->is_number() && d->get<double>() == static_cast<double>(digits);
}

}  // namespace

namespace detail {

FormatSpec ref_entry_spec_for_text(std::string_view text, const FormatSpec& base_spec) {
    const Json* tiers = js::get(base_spec, "hanging_tiers");
    if (tiers == nullptr || !tiers->is_array() || tiers->empty()) return base_spec;

    const std::optional<int> digits = detail::ref_number_digits(text);
    const Json* chosen = &tiers->front();
    if (digits) {
        chosen = &tiers->back();
        for (const Json& tier : *tiers) {
            if (tier_fits(tier, *digits)) {
                chosen = &tier;
                break;
            }
        }
    }

    FormatSpec spec = base_spec;
    js::erase(spec, "hanging_cm");
    js::erase(spec, "hanging_chars");
    // A tier that is no map holds neither width: the entry then gets no hanging indent.
    if (js::present(*chosen, "chars")) {
        js::set(spec, "hanging_chars", *js::get(*chosen, "chars"));
    } else {
        const Json* cm = js::get(*chosen, "cm");
        js::set(spec, "hanging_cm", cm ? *cm : Json());
    }
    return spec;
}

}  // namespace detail

}  // namespace qorv::headings_fix
