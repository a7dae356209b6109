// What the passes decide with, prepared before anything is formatted: the level lookup, the
// body format, the chapter-like lines that must not become headings, the caption targets,
// the cover, the small print next to tables and figures; and the image normalisation.
#include <exception>
#include <iostream>
#include <typeinfo>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/headings_fix/images.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/reading/rules.hpp"

namespace qorv::headings_fix {

namespace {

// Paragraphs that left the tree (a damaged anchor's children, dropped by the image pass) leave
// the run's bookkeeping too: the later passes walk the tree, so positions must count only
// what is still in it (the landmarks are the reading's: one that went moves on, Landmarks).
void forget_paragraphs(FixRun& run, const ParagraphSet& gone) {
    std::vector<std::size_t> new_index(run.paras_list.size() + 1);
    std::vector<Element*> kept;
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
        new_index[i] = kept.size();
        if (!gone.count(run.paras_list[i])) kept.push_back(run.paras_list[i]);
    }
    new_index[run.paras_list.size()] = kept.size();
    std::set<std::size_t> demote;
    for (std::size_t i : run.demote_chapter)
        if (!gone.count(run.paras_list[i])) demote.insert(new_index[i]);
    run.demote_chapter = std::move(demote);
    for (ParagraphSet* set : {&run.tbl_ps, &run.txbx_ps, &run.fallback_ps, &run.obj_ps, &run.cover_paras})
        for (const Element* p : gone) set->erase(p);
    for (const Element* p : gone) run.source_looks.erase(p);
    for (const Element* p : gone) run.cap_targets.erase(p);
    run.paras_list = std::move(kept);
}

}  // namespace

void fix_prepass(FixRun& run) {
    // 1-2. The rules of every level and kind, as the check holds them.
    run.rules = reading::resolve_rules(run.has_profile() ? run.profile : nullptr);

    // 3. Chapter clusters: the same rule the checker applies, over every paragraph.
    std::vector<std::string> texts;
    texts.reserve(run.paras_list.size());
    for (const Element* p : run.paras_list) texts.push_back(detail::text_of(*p));
    run.demote_chapter = docxutils::demoted_chapter_indices(texts);

    // 4. Caption targets.
    run.cap_targets = detail::caption_targets(*run.doc.root);

    // 5. Cover.
    if (const std::optional<std::int64_t> first_chap = run.landmarks().first_chap)
        for (std::int64_t i = 0; i <= *first_chap && i < static_cast<std::int64_t>(run.paras_list.size()); ++i)
            run.cover_paras.insert(run.paras_list[static_cast<std::size_t>(i)]);

    // 6. What each paragraph shows before anything is changed, pictures' lines among them.
    run.source_looks.clear();
    for (const Element* p : run.paras_list)
        if (!run.txbx_ps.count(p) && !run.fallback_ps.count(p))
            if (ParagraphLook look = paragraph_look(*p, run.styles_map, run.numbering); look.known)
                run.source_looks.emplace(p, std::move(look));

    // 7. Images, best effort. Fallback copies are never touched.
    ParagraphSet skip = run.cover_paras;
    skip.insert(run.fallback_ps.begin(), run.fallback_ps.end());
    skip.insert(run.txbx_ps.begin(), run.txbx_ps.end());
    ParagraphSet dropped;
    try {
        ChangeList imgs = detail::normalize_images(*run.doc.root, run.has_profile() ? run.profile : nullptr, &skip,
                                                   ImageStyles{run.styles_root.get()}, &dropped, &run.cap_targets);
        for (auto& r : imgs) run.changes.push_back(std::move(r));
    } catch (const std::exception& e) {
        std::cerr << "[图片归一化跳过] " << typeid(e).name() << ": " << e.what() << "\n(no trace)\n";
    }
    if (!dropped.empty()) forget_paragraphs(run, dropped);

    // 9. Suspected small text.
    const Landmarks lm = run.landmarks();
    const Json body_sz = run.rules.body_size ? Json(*run.rules.body_size) : Json();
    run.suspected_small = detail::find_small_text_near_objects(*run.doc.root, body_sz, run.cap_targets, lm.first_chap,
                                                               lm.ref_start, run.tbl_ps, run.styles_map, run.heading_sids);
}

}  // namespace qorv::headings_fix
