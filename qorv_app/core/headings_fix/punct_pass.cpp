// Half-width punctuation in the prose of the body region made full-width, read across the
// runs of each paragraph; headings, captions, contents material, tables and images are no prose.
#include "qorv_app/core/docxutils/punct.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"

namespace qorv::headings_fix {

namespace detail {

ChangeList punctuation_pass(Element& root, std::optional<std::int64_t> first_chap,
                            std::optional<std::int64_t> ref_start, const ParagraphSet& tbl_ps,
                            const CaptionTargetMap& cap_targets, const docxutils::StyleTable& styles_map,
                            const StyleIdSet& heading_sids, const ParagraphSet* headings,
                            const reading::ThesisReading* reading) {
    ChangeList out;
    const std::vector<Element*> paras = root.iter(wn::p);
    for (std::size_t i = 0; i < paras.size(); ++i) {
        Element& p = *paras[i];
        const auto idx = static_cast<std::int64_t>(i);
        // The tests are questions only, so the cheap ones go first.
        if (!first_chap || idx <= *first_chap || (ref_start && idx >= *ref_start)) continue;
        // A paragraph without any of the marks has nothing to convert: most prose.
        if (!for_own_texts(p, [](std::string_view t) { return docxutils::has_convertible_mark(t); })) continue;
        if (tbl_ps.count(&p) || cap_targets.count(&p) || (headings && headings->count(&p)) || detail::has_image(&p)) continue;
        // The prose of the body as the reading gives it.
        if (reading) {
            const reading::ParagraphReading* r = reading->of(p);
            if (!r || r->role != reading::Role::body) continue;
        }
        std::string t = stripped_text(p);
        if (docxutils::is_toc_residue(t) || detail::para_has_toc_field(p) ||
            detail::is_toc_style(detail::cur_style_id(p), styles_map, heading_sids) || docxutils::is_structural_title(t) ||
            docxutils::detect_heading(t).level)
            continue;
        docxutils::PunctCounts counts = docxutils::replace_punct_in_paragraph(p);
        if (!js::truthy(counts)) continue;
        const std::int64_t total = docxutils::punct_total(counts);
        const std::string summary = docxutils::punct_counts_summary(counts);
        ChangeRecord r =
            make_record("punctuation", first_chars(stripped_text(p), 40), 0, "半角标点", summary, summary, 0.9, &p);
        r.count = total;
        r.counts = counts;
        r.para_index = idx;
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
