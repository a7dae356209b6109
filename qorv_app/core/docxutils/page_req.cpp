// Reading a page-margin comment («页边距：上—2.8 cm，下—2.5 cm…») into a PageSpec, and the
// margins a profile requires of a thesis.
#include "qorv_app/core/docxutils/page_req.hpp"

#include <cmath>
#include <cstdint>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"

namespace qorv::docxutils {

PageSpec parse_page_spec(std::string_view text) {
    struct Row {
        const char* key;
        rx::Regex re;
    };
    // Each row is searched on its own; the first match of its pattern counts.
    static const Row rows[] = {
        {"top_cm", rx::Regex("上[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"bottom_cm", rx::Regex("下[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"left_cm", rx::Regex("左[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"right_cm", rx::Regex("右[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"header_cm", rx::Regex("页眉[边距]?\\s*([\\d.]+)\\s*cm")},
        {"footer_cm", rx::Regex("页脚[边距]?\\s*([\\d.]+)\\s*cm")},
    };
    Json spec = Json::object();
    for (const auto& row : rows) {
        auto m = rx::search(row.re, text);
        if (!m) continue;
        // «1.2.3» or «.» is no number: only this margin is left out.
        if (auto v = num::parse_float(m->str(1))) spec[row.key] = *v;
    }
    return spec;
}

namespace {

const Json* object_at(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    const Json* v = js::get(obj, key);
    return v != nullptr && v->is_object() ? v : nullptr;
}

// A side in twips that a page can have: within what Word reads into a 32-bit attribute.
std::optional<std::int64_t> usable(std::optional<std::int64_t> tw) {
    if (!tw || std::fabs(static_cast<double>(*tw)) > req::ATTR_LIMIT) return std::nullopt;
    return tw;
}

// The template's own value: twips as the document writes them, or a whole number.
std::optional<std::int64_t> template_twips(const Json& v) {
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX) ? std::optional(v.get<std::int64_t>())
                                                                                : std::nullopt;
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return req::doc_int(v);
}

}  // namespace

std::vector<RequiredMargin> required_margins(const Json& profile) {
    std::vector<RequiredMargin> out;
    const Json* spec = object_at(profile, "spec");
    const Json* comments = spec != nullptr ? object_at(*spec, "page") : nullptr;
    const Json* setup = object_at(profile, "page");
    for (const MarginSide& side : MARGIN_SIDES) {
        if (comments != nullptr)
            if (const Json* v = js::get(*comments, side.cm_key))
                if (auto tw = usable(req::cm_to_twips(*v))) {
                    const bool by_student =
                        js::truthy_at(profile, "manual") || rule_source(*comments, side.cm_key) != RuleSource::template_rule;
                    out.push_back({side, *tw, *v, true, by_student});
                    continue;
                }
        if (setup != nullptr)
            if (const Json* v = js::get(*setup, side.key))
                if (auto tw = usable(template_twips(*v))) out.push_back({side, *tw, *v, false});
    }
    return out;
}

std::string_view margin_source_words(const RequiredMargin& m) {
    if (m.by_student) return "您填写的要求";
    return m.from_comments ? "批注要求" : "模板页面设置";
}

std::vector<MarginDifference> differing_margins(const std::vector<RequiredMargin>& want, const PageMargins& doc) {
    std::vector<MarginDifference> out;
    if (!doc.is_object()) return out;
    for (const RequiredMargin& w : want) {
        const Json* got_v = js::get(doc, w.side.key);
        if (got_v == nullptr || got_v->is_null()) continue;
        const std::optional<std::int64_t> got = req::doc_int(*got_v);
        if (!got)
            throw ValueError(std::string("论文页边距 ") + w.side.key + " 的值 «" + js::plain(*got_v) +
                             "» 不是整数，无法检查");
        if (!shown_alike(*got, w.twips)) out.push_back({w, *got});
    }
    return out;
}

PageMargins body_section_margins(const std::vector<PageMargins>& sections, const std::vector<ParagraphRecord>& paras,
                                 std::optional<std::size_t> body_start) {
    if (sections.empty()) return Json::object();
    std::size_t k = sections.size() - 1;
    if (body_start && *body_start < paras.size() && paras[*body_start].section < sections.size())
        k = paras[*body_start].section;
    return sections[k];
}

bool shown_alike(std::int64_t twips_a, std::int64_t twips_b) {
    return twips_a == twips_b || twips_to_cm(twips_a) == twips_to_cm(twips_b);
}

double twips_to_cm(std::int64_t twips) {
    return num::round_half_even(static_cast<double>(twips) / 1440.0 * 2.54, 2);
}

}  // namespace qorv::docxutils
