// The reference list: its title and entries formatted to the profile (each entry with the
// hanging indent of its number's digit count), and left-over hanging indents after the list
// removed. Formatting and clean-up stop at one end of the list, found once.
//
// A hanging indent after the list is a left-over only in running text. One that hangs a
// number or a label of the paragraph's own (a line of code or an item that Word numbers, a
// list of the author's papers typed «[1] …», a «3.» item) lays that paragraph out and stays.
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

namespace detail {

docxutils::ListParagraph list_paragraph(const Element& p, const ParagraphSet& tbl_ps,
                                        const docxutils::StyleTable& styles_map, const StyleIdSet& heading_sids) {
    docxutils::ListParagraph out;
    out.passed_over = tbl_ps.count(&p) > 0;
    if (out.passed_over) return out;
    out.text = own_text(p);
    out.heading_style = detail::is_heading_para(p, styles_map, heading_sids);
    docxutils::read_list_look(p, &styles_map, out);
    return out;
}

std::optional<std::int64_t> reference_list_end(const std::vector<Element*>& paras_list, std::int64_t ref_start,
                                               const ParagraphSet& tbl_ps,
                                               const docxutils::StyleTable& styles_map,
                                               const StyleIdSet& heading_sids) {
    const auto end = docxutils::reference_list_end(
        static_cast<std::size_t>(ref_start), paras_list.size(),
        [&](std::size_t j) { return list_paragraph(*paras_list[j], tbl_ps, styles_map, heading_sids); });
    if (!end) return std::nullopt;
    return static_cast<std::int64_t>(*end);
}

}  // namespace detail

namespace {

// Whether the hanging indent of paragraph `p` after the list hangs a number or label of its
// own, as the list reading reads one (`lp`: the paragraph as it sees it).
bool hangs_own_label(const docxutils::ListParagraph& lp) {
    const std::string t = text::strip(lp.text);
    return lp.numbered || docxutils::entry_mark(t) || docxutils::opens_own_item(t) ||
           docxutils::looks_like_reference_entry(t);
}

}  // namespace

std::optional<std::int64_t> FixRun::reference_list_end() const {
    const std::optional<std::int64_t> ref_list = landmarks().ref_list;
    if (!ref_list) return std::nullopt;
    return detail::reference_list_end(paras_list, *ref_list, obj_ps, styles_map, heading_sids);
}

void references_pass(FixRun& run) {
    const std::optional<std::int64_t> ref_list = run.landmarks().ref_list;
    if (!run.has_profile() || !ref_list) return;
    const FormatSpec* title_spec = run.rules.reference_title ? &*run.rules.reference_title : nullptr;
    const FormatSpec* entry_spec = run.rules.reference_entry ? &*run.rules.reference_entry : nullptr;
    const auto n = static_cast<std::int64_t>(run.paras_list.size());
    const std::optional<std::int64_t> end = run.reference_list_end();
    const std::int64_t stop = end ? *end : n;

    for (std::int64_t j = *ref_list; j < stop; ++j) {
        Element& p = *run.paras_list[static_cast<std::size_t>(j)];
        if (run.obj_ps.count(&p)) continue;
        std::string t = stripped_text(p);
        if (t.empty()) continue;
        if (detail::is_toc_style(detail::cur_style_id(p), run.styles_map, run.heading_sids) || detail::para_has_toc_field(p) ||
            detail::has_image(&p))
            continue;
        if (j == *ref_list) {
            if (title_spec && detail::para_needs_fix(p, *title_spec)) {
                std::string old = detail::current_fmt(p, *title_spec, &run.styles_map, &run.numbering);
                detail::format_runs(p, *title_spec);
                detail::set_para_format(p, *title_spec);
                std::string s = detail::fmt_summary(*title_spec);
                run.changes.push_back(make_record("reference_heading", first_chars(t, 50), 0, old, s, s, 0.95, &p));
            }
            continue;
        }
        if (!entry_spec) continue;
        FormatSpec own = detail::ref_entry_spec_for_text(t, *entry_spec);
        if (detail::para_needs_fix(p, own)) {
            std::string old = detail::current_fmt(p, own, &run.styles_map, &run.numbering);
            detail::format_runs(p, own);
            detail::set_para_format(p, own);
            std::string s = detail::fmt_summary(own);
            run.changes.push_back(make_record("reference", first_chars(t, 50), 0, old, s, s, 0.95, &p));
        }
    }

    if (!end) return;
    const std::string IND = wn::ind;
    const std::string HANGING = wn::hanging;
    for (std::int64_t j = *end; j < n; ++j) {
        Element& p = *run.paras_list[static_cast<std::size_t>(j)];
        if (run.obj_ps.count(&p)) continue;
        Element* ppr = p.find(wn::pPr);
        Element* ind = ppr ? ppr->find(IND) : nullptr;
        if (!ind || !ind->has(HANGING)) continue;
        if (hangs_own_label(detail::list_paragraph(p, run.obj_ps, run.styles_map, run.heading_sids))) continue;
        ppr->remove(ind);
        run.changes.push_back(make_record("reference", first_chars(stripped_text(p), 50), 0, "悬挂缩进（v1.3.4遗留）",
                                          "已清除悬挂缩进", "已清除悬挂缩进", 0.9, &p));
    }
}

}  // namespace qorv::headings_fix
