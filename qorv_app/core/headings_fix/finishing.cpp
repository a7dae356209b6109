// The last phase: margins, punctuation and numbering, the split by confidence, the
// system's earlier comments replaced by one per change, the document and styles parts
// serialised, and the corrected package written whole.
#include <algorithm>
#include <exception>
#include <iostream>
#include <typeinfo>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/headings_fix/change_comments.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/margins.hpp"

namespace qorv::headings_fix {

namespace {

void skip_notice(const char* prefix, const std::exception& e) {
    std::cerr << prefix << typeid(e).name() << "(" << e.what() << ")\n" << e.what() << "\n";
}

}  // namespace

FixResult fix_finish(FixRun& run) {
    Element& root = *run.doc.root;
    const bool holds_text = std::any_of(run.paras_list.begin(), run.paras_list.end(),
                                        [](const Element* p) { return !text::strip(detail::text_of(*p)).empty(); });
    // 1. Page margins. A document without text was not read: its pages are not corrected
    // either, and the change list says that nothing was.
    if (run.has_profile() && holds_text) {
        try {
            auto [changed, list] = detail::fix_sect_margins(root, run.profile, run.paras_list, run.first_chap, run.ref_list,
                                                      run.reference_list_end());
            (void)changed;
            for (const auto& m : list)
                run.changes.push_back(make_record("margin", m.side + "边距", 0, m.old, m.new_, m.new_, 1.0, nullptr));
        } catch (const std::exception& e) {
            skip_notice("[页边距处理跳过] ", e);
        }
    }
    // 2-3. Punctuation and numbering: prose of the body flow only.
    for (auto& r : detail::punctuation_pass(root, run.first_chap, run.ref_start, run.obj_ps, run.cap_targets, run.styles_map,
                                            run.heading_sids, &run.heading_ps))
        run.changes.push_back(std::move(r));
    {
        std::unique_ptr<Element> numbering;
        if (run.doc.package->has("word/numbering.xml")) numbering = docxutils::detail::read_zip_xml(*run.doc.package, "word/numbering.xml");
        for (auto& r : detail::remove_numbering_pass(root, run.first_chap, run.ref_start, run.obj_ps, run.cap_targets,
                                                     run.styles_map, run.heading_sids, numbering.get(), run.styles_root.get(),
                                                     &run.heading_ps, &run.list_indents))
            run.changes.push_back(std::move(r));
    }
    // 4. Split.
    FixResult res;
    for (const auto& r : run.changes) (r.conf >= APPLIED_CONF ? res.applied : res.low_conf).push_back(r);
    // 5. Comments.
    std::int64_t comment_count = 0;
    if (run.add_comments) {
        detail::strip_our_comments(*run.doc.package, root, run.replacements, run.author);
        comment_count = detail::apply_comments(*run.doc.package, root, run.changes, run.replacements, run.author);
    }
    // 6. Document part.
    run.replacements.set("word/document.xml", docxutils::to_doc_xml(root));
    // 7. Style definitions: the template's, and minimal ones where a heading style is missing.
    StyleDefs defs = run.need_defs;
    for (const auto& [id, x] : run.minimal_defs.items)
        if (!defs.has(id)) defs.set(id, x);
    if (!defs.empty()) {
        try {
            run.replacements.set("word/styles.xml", detail::inject_style_defs(run.src, defs));
        } catch (const std::exception& e) {
            skip_notice("[样式定义注入跳过] ", e);
        }
    }
    // 8. Outline levels.
    bool has_outline = false;
    for (const auto& [id, x] : defs.items)
        if (text::contains(x, "outlineLvl")) has_outline = true;
    // 9. Write.
    docxutils::write_docx_files(run.src, run.dst, run.replacements);
    // 10. Comment check.
    if (run.add_comments && comment_count > 0) {
        try {
            zipio::Archive out(run.dst);
            if (!out.has("word/comments.xml"))
                std::cerr << "[警告] 批注(" << comment_count << "条)未写入输出文件！\n";
        } catch (const std::exception&) {
        }
    }
    // 11. Result.
    res.skipped_residue = run.skipped_residue;
    StyleInfo& si = res.style_info;
    for (const auto& [id, x] : defs.items) si.used_styles.push_back(id);
    std::sort(si.used_styles.begin(), si.used_styles.end());
    si.template_exact = run.template_exact;
    si.has_outline = has_outline;
    si.tmpl_name = run.tmpl_name;
    si.already_ok = run.already_ok;
    si.comment_count = comment_count;
    si.has_text = holds_text;
    return res;
}

}  // namespace qorv::headings_fix
