// Read-only questions about one paragraph element.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/reading/structure.hpp"

namespace qorv::reading {

namespace {

const std::string INSTR_TEXT = wn::instrText;
const std::string SZ = wn::sz;

// The name of a style id in the table; empty when the table, the entry or the name is missing.
std::string style_name(const docxutils::StyleTable& styles_map, const std::string& sid) {
    const docxutils::StyleEntry* e = styles_map.find(std::string_view(sid));
    return e && e->name ? *e->name : std::string();
}

bool in_heading_sids(const StyleIdSet& heading_sids, const std::string& sid) {
    return !heading_sids.empty() && heading_sids.count(sid) > 0;
}

}  // namespace

namespace detail {

std::optional<std::string> cur_style_id(const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
    const std::string* v = ps ? ps->get(wn::val) : nullptr;
    if (v == nullptr) return std::nullopt;
    return *v;
}

std::string text_of(const Element& p) { return p.itertext_of(wn::t); }

bool is_toc_style(const std::optional<std::string>& sid, const docxutils::StyleTable& styles_map,
                  const StyleIdSet& heading_sids) {
    if (!sid || sid->empty()) return false;
    if (in_heading_sids(heading_sids, *sid)) return false;
    return docxutils::is_toc_style_name(style_name(styles_map, *sid));
}

}  // namespace detail

namespace {

// Whether an element below `top` (or `top` itself, with `self`) passes `hit`; the walk stops at
// the first one. Every pass asks such questions of every paragraph, so no std::function here.
template <class Hit>
bool any_below(const Element& top, bool self, Hit hit) {
    return xml::visit(top, [&](const Element& e) {
        if (&e == &top && !self) return xml::Visit::descend;
        return hit(e) ? xml::Visit::stop : xml::Visit::descend;
    });
}

}  // namespace

namespace detail {

bool para_has_toc_field(const Element& p) {
    return any_below(p, true, [](const Element& e) {
        return e.tag == INSTR_TEXT && docxutils::is_toc_field_instruction(e.text);
    });
}

bool is_toc_para(const Element& p, const docxutils::StyleTable& styles_map, const StyleIdSet& heading_sids) {
    if (docxutils::is_toc_residue(text::strip(detail::text_of(p)))) return true;
    if (detail::is_toc_style(detail::cur_style_id(p), styles_map, heading_sids)) return true;
    return detail::para_has_toc_field(p);
}

bool is_heading_para(const Element& p, const docxutils::StyleTable& styles_map, const StyleIdSet& heading_sids) {
    const std::optional<std::string> sid = detail::cur_style_id(p);
    if (sid && !sid->empty() && in_heading_sids(heading_sids, *sid)) return true;
    if (!sid || sid->empty()) return false;
    return docxutils::is_heading_style(*sid, style_name(styles_map, *sid));
}

bool is_keywords_line(std::string_view text) {
    if (!text::valid_utf8(text)) return false;
    const std::string t = text::lower(text::remove_space(text));
    const std::size_t n = text::length(t);
    for (std::string_view label : {std::string_view("关键词："), std::string_view("keywords:")}) {
        if (text::starts_with(t, label) && n > text::length(label)) return true;
    }
    return false;
}

bool has_image(const Element* p) {
    if (p == nullptr) return false;
    // Properties hold no picture: their many small elements are passed over.
    return xml::visit(*p, [&](const Element& e) {
        if (&e == p) return xml::Visit::descend;
        if (e.tag == wn::rPr || e.tag == wn::pPr) return xml::Visit::skip;
        return docxutils::is_picture_element(e) ? xml::Visit::stop : xml::Visit::descend;
    });
}

std::optional<std::int64_t> para_font_size_half_pt(const Element& p) {
    // The first run below the paragraph whose size reads as a whole number decides.
    std::optional<std::int64_t> out;
    any_below(p, false, [&](const Element& e) {
        if (e.tag != wn::r) return false;
        const Element* rpr = e.find(wn::rPr);
        const Element* sz = rpr ? rpr->find(SZ) : nullptr;
        const std::string* v = sz ? sz->get(wn::val) : nullptr;
        if (v == nullptr || v->empty()) return false;
        out = num::parse_int(*v);
        return out.has_value();
    });
    return out;
}

}  // namespace detail

}  // namespace qorv::reading
