// Constructors of the profile's small records.
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

TableRule make_table_rule(std::optional<bool> three_line) {
    TableRule rule = Json::object();
    if (!three_line) {
        rule["threeLine"] = nullptr;
        rule["note"] = TABLE_NOTE_NONE;
    } else {
        rule["threeLine"] = *three_line;
        rule["note"] = *three_line ? TABLE_NOTE_THREE_LINE : TABLE_NOTE_NOT_THREE_LINE;
    }
    return rule;
}

namespace {

// The member as text when it is a non-empty string, else "".
std::string text_or_empty(const Json& m, std::string_view key) {
    auto t = js::text_at(m, key);
    return t ? *t : std::string();
}

}  // namespace

StyleSummary make_style_summary(std::string_view style_id, const StyleEntry* entry, const StyleTable* styles) {
    static const Json empty = Json::object();
    Json shown_rpr;
    Json shown_ppr;
    if (entry != nullptr && styles != nullptr) {
        docxutils::ResolvedProps shown = docxutils::resolve_style(*styles, *entry);
        shown_rpr = std::move(shown.rPr);
        shown_ppr = std::move(shown.pPr);
    }
    const Json& rpr = shown_rpr.is_object() ? shown_rpr
                      : (entry != nullptr && entry->rPr.is_object()) ? entry->rPr
                                                                     : empty;
    const Json& own_ppr = (entry != nullptr && entry->pPr.is_object()) ? entry->pPr : empty;
    // The indent as the style shows it, one in characters its base gives included; the line
    // spacing as the style writes it.
    const Json& ind_ppr = shown_ppr.is_object() ? shown_ppr : own_ppr;
    std::string font = text_or_empty(rpr, "eastAsia");
    if (font.empty()) font = text_or_empty(rpr, "ascii");

    StyleSummary s = Json::object();
    s["styleId"] = style_id;
    s["name"] = (entry != nullptr && entry->name) ? *entry->name : std::string();
    s["font"] = font;
    s["size"] = text_or_empty(rpr, "sz");
    s["firstLineChars"] = text_or_empty(ind_ppr, "firstLineChars");
    s["line"] = text_or_empty(own_ppr, "line");
    return s;
}

void copy_missing_keys(Json& target, const FormatSpec& spec) {
    if (!spec.is_object()) return;
    for (const auto& [k, v] : spec.items()) {
        if (v.is_null()) continue;
        if (!target.contains(k)) target[k] = v;
    }
}

}  // namespace qorv::format_profile
