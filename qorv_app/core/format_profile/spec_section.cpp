// The profile's record of what the template's comments require; it ranks above the
// template's style definitions, so it is kept apart from the merged levels.
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

SpecSection assemble(std::int64_t count, const Json& page, const Json& cats) {
    SpecSection spec = Json::object();
    spec["authoritative_source"] = SPEC_AUTHORITATIVE_SOURCE;
    spec["comment_count"] = count;
    spec["note"] = SPEC_NOTE;
    spec["page"] = page;
    spec["cats"] = cats;
    // Every category key is written, null when the comments named no such category.
    for (std::string_view k : SPEC_CATEGORY_KEYS) {
        const Json* v = js::get(cats, k);
        spec[std::string(k)] = v != nullptr ? *v : Json(nullptr);
    }
    return spec;
}

const Json& cats_or_empty(const Json* cats) {
    static const Json empty = Json::object();
    return (cats != nullptr && !cats->is_null()) ? *cats : empty;
}

}  // namespace

namespace detail {

SpecSection build_spec(const CommentSpecs& comment_specs) {
    return assemble(comment_specs.count, comment_specs.page, cats_or_empty(&comment_specs.cats));
}

SpecSection build_spec(const Json& comment_specs) {
    const Json* cats = js::get(comment_specs, "cats");
    const Json* page = js::get(comment_specs, "page");
    const Json* count = js::get(comment_specs, "count");
    std::int64_t n = (count != nullptr && count->is_number_integer()) ? count->get<std::int64_t>() : 0;
    return assemble(n, page != nullptr ? *page : Json(nullptr), cats_or_empty(cats));
}

}  // namespace detail

}  // namespace qorv::format_profile
