// Abstract, keywords, English abstract, acknowledgements and appendix: each page found by
// its title, the title formatted to its title requirement and the paragraphs under it to
// the body requirement; keyword lines and appendix titles carry hint records.
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"

namespace qorv::headings_fix {

namespace {

bool is_front(const std::string& cat) {
    return cat == "abstract" || cat == "keywords" || cat == "en_abstract" || cat == "en_keywords";
}

struct TitleAt {
    std::int64_t i;
    std::string category;
    FormatSpec body;
    Element* p;
};

}  // namespace

void structural_pages_pass(FixRun& run) {
    if (!run.has_profile() || !run.rules.levels_stated) return;
    const Landmarks lm = run.landmarks();
    // 2. Body requirements.
    auto spec_of = [&](const std::string& c) -> const FormatSpec* {
        const reading::PageRules* page = run.rules.page(c);
        return page && page->text ? &*page->text : nullptr;
    };
    bool any_text = false;
    for (const auto& [c, page] : run.rules.pages) any_text = any_text || page.text.has_value();
    // 3. Keyword-line hints.
    if (run.add_comments)
        for (Element* p : run.paras_list) {
            if (run.obj_ps.count(p)) continue;
            std::string t = stripped_text(*p);
            if (!t.empty() && detail::is_keywords_line(t))
                run.changes.push_back(make_record("keywords_note", first_chars(t, 50), 0, "", "", "", 0.9, p));
        }
    // 4.
    if (!any_text) return;
    // 5. Title scan.
    bool seen_en_abstract = false;
    std::vector<TitleAt> titles;
    const auto n = static_cast<std::int64_t>(run.paras_list.size());
    for (std::int64_t i = 0; i < n; ++i) {
        Element* p = run.paras_list[static_cast<std::size_t>(i)];
        if (run.obj_ps.count(p)) continue;
        if (detail::is_toc_style(detail::cur_style_id(*p), run.styles_map, StyleIdSet{}) || detail::para_has_toc_field(*p)) continue;
        std::string t = stripped_text(*p);
        if (t.empty()) continue;
        auto cat = docxutils::classify_structural_title(t, seen_en_abstract);
        if (!cat) continue;
        if (*cat == "en_abstract") seen_en_abstract = true;
        const FormatSpec* body = spec_of(*cat);
        if (!body) continue;
        if (is_front(*cat)) {
            if (lm.first_chap && i >= *lm.first_chap) continue;
        } else if (lm.ref_start && i <= *lm.ref_start) {
            continue;
        }
        titles.push_back({i, *cat, *body, p});
    }
    // 7. Titles and bodies.
    for (std::size_t k = 0; k < titles.size(); ++k) {
        const TitleAt& ti = titles[k];
        const reading::PageRules* page = run.rules.page(ti.category);
        if (const FormatSpec* ts = page && page->title ? &*page->title : nullptr) {
            if (detail::para_needs_fix(*ti.p, *ts)) {
                std::string old = detail::current_fmt(*ti.p, *ts, &run.styles_map, &run.numbering);
                detail::format_runs(*ti.p, *ts);
                detail::set_para_format(*ti.p, *ts);
                std::string s = detail::fmt_summary(*ts);
                run.changes.push_back(
                    make_record("structural_title", first_chars(stripped_text(*ti.p), 50), 0, old, s, s, 0.9, ti.p));
            }
        }
        if (ti.category == "appendix") {
            run.changes.push_back(
                make_record("appendix_note", first_chars(stripped_text(*ti.p), 50), 0, "", "", "", 0.9, ti.p));
            continue;
        }
        if (ti.category == "keywords" || ti.category == "en_keywords") continue;
        std::optional<std::int64_t> next;
        if (k + 1 < titles.size()) next = titles[k + 1].i;
        std::int64_t end;
        if (is_front(ti.category)) {
            end = next ? *next : lm.first_chap ? *lm.first_chap : n;
            if (lm.first_chap && end > *lm.first_chap) end = *lm.first_chap;
        } else {
            end = next ? *next : n;
        }
        for (std::int64_t j = ti.i + 1; j < end; ++j) {
            Element* p = run.paras_list[static_cast<std::size_t>(j)];
            if (run.obj_ps.count(p)) continue;
            if (detail::is_toc_style(detail::cur_style_id(*p), run.styles_map, StyleIdSet{}) || detail::para_has_toc_field(*p)) continue;
            std::string t = stripped_text(*p);
            if (t.empty() || detail::has_image(p)) continue;
            auto g = docxutils::detect_heading(t);
            const reading::ParagraphReading* role = run.role_of(*p);
            // A heading its author styled ends the page as a numbered one does; so does the
            // title of the next page the reading finds («附录：翻译文献»).
            if ((g.level && *g.level >= 1 && *g.level <= 6) || docxutils::is_reference_heading(t) ||
                docxutils::classify_structural_title(t) || detail::is_keywords_line(t) ||
                (role && (role->reading.source == docxutils::LevelSource::styled || role->role == reading::Role::page_title)))
                break;
            const std::optional<FormatSpec> own_indent = spec_keeping_own_indent(run, *p, ti.body);
            const FormatSpec& body = own_indent ? *own_indent : ti.body;
            if (detail::para_needs_fix(*p, body)) {
                std::string old = detail::current_fmt(*p, body, &run.styles_map, &run.numbering);
                detail::format_runs(*p, body);
                detail::set_para_format(*p, body);
                std::string s = detail::fmt_summary(body);
                run.changes.push_back(make_record("structural", first_chars(t, 50), 0, old, s, s, 0.9, p));
            }
        }
    }
}

}  // namespace qorv::headings_fix
