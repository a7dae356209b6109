// Captions and the notes of tables and figures formatted to the profile's requirement of
// their category; footnote paragraphs to the footnote requirement.
#include <exception>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"

namespace qorv::headings_fix {

void captions_pass(FixRun& run) {
    if (!run.has_profile()) return;
    const Landmarks lm = run.landmarks();
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
        Element& p = *run.paras_list[i];
        if (run.obj_ps.count(&p)) continue;
        auto it = run.cap_targets.find(&p);
        if (it == run.cap_targets.end()) continue;
        const FormatSpec* spec = run.rules.caption(it->second.category);
        if (!spec) continue;
        if (!lm.in_body(static_cast<std::int64_t>(i))) continue;
        std::string t = stripped_text(p);
        const std::string& kind = it->second.kind;
        if ((kind == "figure_caption" || kind == "figure_note") && text::length(t) > 60) continue;
        if (!detail::para_needs_fix(p, *spec) || detail::has_image(&p)) continue;
        std::string old = detail::current_fmt(p, *spec, &run.styles_map, &run.numbering);
        detail::format_runs(p, *spec);
        detail::set_para_format(p, *spec);
        std::string summary = detail::fmt_summary(*spec);
        run.changes.push_back(make_record(kind, first_chars(t, 50), 0, old, summary, summary, 0.9, &p));
    }
}

void footnotes_pass(FixRun& run) {
    if (!run.has_profile()) return;
    if (!run.rules.footnote) return;
    const FormatSpec* spec = &*run.rules.footnote;
    const auto names = run.doc.package->names();
    bool has_part = false;
    for (const auto& n : names)
        if (n == "word/footnotes.xml") has_part = true;
    if (!has_part) return;
    try {
        auto root = docxutils::detail::read_zip_xml(*run.doc.package, "word/footnotes.xml");
        if (!root) return;
        const std::string FOOTNOTE = wn::footnote;
        const std::string TYPE = wn::type;
        bool changed = false;
        for (Element* fn : root->findall(FOOTNOTE)) {
            // Separators and continuation notices carry a w:type and no style: they stay.
            const std::string* type = fn->get(TYPE);
            if (type && *type != "normal") continue;
            for (Element* p : fn->iter(wn::p)) {
                auto sid = detail::cur_style_id(*p);
                if (sid && (*sid == "FootnoteTextSeparator" || *sid == "FootnoteContinuationSeparator")) continue;
                if (detail::para_needs_fix(*p, *spec) && !detail::has_image(p)) {
                    detail::format_runs(*p, *spec);
                    detail::set_para_format(*p, *spec);
                    changed = true;
                }
            }
        }
        if (changed) run.replacements.set("word/footnotes.xml", docxutils::to_doc_xml(*root));
    } catch (const std::exception&) {
        // Best effort: the footnotes stay as they are.
    }
}

}  // namespace qorv::headings_fix
