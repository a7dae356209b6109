// Small print next to tables and images: short lines that an author set below the body
// size near an object, which body formatting would otherwise enlarge.
#include <algorithm>
#include <cstdlib>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/reading/structure.hpp"

namespace qorv::reading {

namespace detail {

ParagraphSet find_small_text_near_objects(Element& root, const Json& body_sz_half_pt,
                                          const CaptionTargetMap& cap_targets,
                                          std::optional<std::int64_t> first_chap,
                                          std::optional<std::int64_t> ref_start, const ParagraphSet& tbl_ps,
                                          const docxutils::StyleTable& styles_map,
                                          const StyleIdSet& heading_sids) {
    ParagraphSet suspected;
    const double b = docxutils::req::lenient_double(body_sz_half_pt, 0.0);
    if (b == 0.0) return suspected;

    const BodyFlow flow = detail::body_flow(root);

    // Paragraph numbers: every w:p under root in document order, wanted only for bounds.
    std::unordered_map<const Element*, std::int64_t> para_idx;
    if (first_chap || ref_start) {
        std::int64_t i = 0;
        xml::visit(static_cast<const Element&>(root), [&](const Element& e) {
            if (e.tag == wn::p) para_idx.emplace(&e, i++);
            return xml::Visit::descend;
        });
    }

    std::vector<std::size_t> obj_positions;
    for (std::size_t j = 0; j < flow.size(); ++j) {
        if (flow[j].kind == "tbl" || (flow[j].kind == "p" && detail::has_image(flow[j].element)))
            obj_positions.push_back(j);
    }

    for (std::size_t j = 0; j < flow.size(); ++j) {
        if (flow[j].kind != "p") continue;
        // Nearness first: it passes over nearly every paragraph at once. The object positions
        // are ascending: the first one at or after j - 2 decides.
        const auto op = std::lower_bound(obj_positions.begin(), obj_positions.end(), j < 2 ? 0 : j - 2);
        if (op == obj_positions.end() || *op > j + 2) continue;
        const Element* p = flow[j].element;
        if (cap_targets.count(p)) continue;
        if (first_chap || ref_start) {
            const std::int64_t idx = para_idx.at(p);
            if (first_chap && !(idx > *first_chap)) continue;
            if (ref_start && !(idx < *ref_start)) continue;
        }
        if (tbl_ps.count(p)) continue;
        if (detail::has_image(p)) continue;
        if (detail::is_toc_style(detail::cur_style_id(*p), styles_map, heading_sids)) continue;
        if (detail::para_has_toc_field(*p)) continue;
        const std::string txt = text::strip(detail::text_of(*p));
        if (docxutils::is_structural_title(txt)) continue;
        const std::optional<std::int64_t> psz = detail::para_font_size_half_pt(*p);
        if (!psz) continue;
        if (!(static_cast<double>(*psz) < b - 1.0)) continue;
        if (text::length(txt) > 80) continue;
        suspected.insert(p);
    }
    return suspected;
}

}  // namespace detail

}  // namespace qorv::reading
