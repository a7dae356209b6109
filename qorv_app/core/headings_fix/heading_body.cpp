// The main pass: every paragraph once, in document order, as a contents line (counted, left
// alone), a heading (its heading style and format), a suspected caption (recorded, left
// alone), body text (the body format; a heading style on body text removed first) or none.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/tables.hpp"

namespace qorv::headings_fix {

namespace {

std::string disp_name(const FixRun& run, int lvl, const std::string& target) {
    auto it = run.disp.find(lvl);
    if (it != run.disp.end() && !it->second.second.empty()) return it->second.second;
    return target;
}

// The size in half-points that the reader sees on the paragraph's first text run: the run's
// own w:sz, else what its character style, its paragraph style and the defaults give; none
// when that is not certain.
std::optional<std::int64_t> shown_size(const FixRun& run, const Element& p) {
    for (const Element* r : detail::runs_of(p)) {
        if (!detail::is_text_run(*r)) continue;
        const Element* rpr = r->find(wn::rPr);
        if (auto own = docxutils::child_val(rpr, wn::sz)) return num::parse_int(*own);
        const auto inherited = docxutils::inherited_run_props(run.styles_map, detail::cur_style_id(p),
                                                              docxutils::child_val(rpr, wn::rStyle));
        if (!inherited) return std::nullopt;
        const std::optional<std::string> sz = js::text_at(*inherited, "sz");
        return sz ? num::parse_int(*sz) : std::nullopt;
    }
    return std::nullopt;
}

// A minimal paragraph style «heading N» for a heading whose target the thesis does not
// define: without it Word shows the heading as body text and builds no contents. It keeps
// the size its first heading showed (`sz`): a size the heading had from its old style goes
// with that style, and a style at body size would set the level below the thesis's own
// larger styles of deeper levels.
std::string minimal_heading_def(const FixRun& run, const std::string& sid, int lvl, std::optional<std::int64_t> sz) {
    std::string based;
    for (const auto& [id, e] : run.styles_map.entries)
        if (id && e.type == "paragraph" && e.is_default) {
            based = *id;
            break;
        }
    std::string x = "<w:style xmlns:w=\"" + docxutils::W + "\" w:type=\"paragraph\" w:styleId=\"" + sid +
                    "\"><w:name w:val=\"heading " + std::to_string(lvl) + "\"/>";
    if (!based.empty()) x += "<w:basedOn w:val=\"" + based + "\"/><w:next w:val=\"" + based + "\"/>";
    x += "<w:uiPriority w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:outlineLvl w:val=\"" +
         std::to_string(std::min(lvl, 9) - 1) + "\"/></w:pPr>";
    if (sz && *sz > 0) {
        const std::string v = std::to_string(*sz);
        x += "<w:rPr><w:sz w:val=\"" + v + "\"/><w:szCs w:val=\"" + v + "\"/></w:rPr>";
    }
    return x + "</w:style>";
}

// The thesis's default paragraph style, the one a demoted heading falls back to.
std::string default_para_style(const FixRun& run) {
    for (const auto& [id, e] : run.styles_map.entries)
        if (id && !id->empty() && e.type == "paragraph" && e.is_default) return *id;
    return "Normal";
}

// «修改前» of a demoted heading: the heading style it carried, by name where the thesis names it.
std::string demoted_from(const FixRun& run, const std::optional<std::string>& sid) {
    if (!sid) return "标题样式";
    const docxutils::StyleEntry* e = run.styles_map.find(std::string_view(*sid));
    return "标题样式 " + (e && e->name && !e->name->empty() ? *e->name : *sid);
}

// A paragraph that the navigation pane lists as a heading: an outline level of its own or
// from its style. Its author made it a heading whatever the style is called (chapters in a
// «Title» style whose «第N章» Word generates): body formatting would shrink it to body text.
bool has_outline_level(const FixRun& run, const Element& p) {
    if (const Element* ppr = p.find(wn::pPr); ppr && ppr->find(wn::outlineLvl)) {
        const std::optional<int> v = docxutils::outline_level_of(ppr);
        return v && *v < 9;
    }
    std::optional<std::string> sid = detail::cur_style_id(p);
    if (!sid) sid = default_para_style(run);
    return docxutils::style_outline_level(run.styles_map, *sid).has_value();
}

// Whether a paragraph of style `sid` is numbered in the copy: by the definition the copy will
// carry for `sid` (a template's or a minimal one), else by the thesis's own style chain.
bool style_numbers(const FixRun& run, const std::string& sid) {
    const std::string* def = run.need_defs.get(sid);
    if (!def || def->empty()) def = run.minimal_defs.get(sid);
    if (def && !def->empty()) {
        const auto style = detail::parse_style(*def);
        if (const auto own = docxutils::numpr_of(style->find(wn::pPr)); own && own->num_id)
            return *own->num_id != "0" && run.numbering.abstract_of(*own->num_id);
        const std::optional<std::string> based = docxutils::child_val(style.get(), wn::basedOn);
        return based && docxutils::list_place(run.styles_map, run.numbering, based, std::nullopt).has_value();
    }
    return docxutils::list_place(run.styles_map, run.numbering, sid, std::nullopt).has_value();
}

// A heading the author numbered through its style keeps its label when it moves to another
// style: the list place goes onto the paragraph itself. One that showed no label gains none
// from its new style.
void keep_numbering(const FixRun& run, Element& p, const std::optional<docxutils::ListPlace>& before,
                    const std::string& target) {
    Element* ppr = p.find(wn::pPr);
    if (!ppr) return;
    if (const auto own = docxutils::numpr_of(ppr); own && own->num_id) return;
    std::unique_ptr<Element> np;
    if (before) {
        np = ppr->make(wn::numPr);
        np->append(wn::ilvl)->set(wn::val, std::to_string(before->ilvl));
        np->append(wn::numId)->set(wn::val, before->num_id);
    } else if (style_numbers(run, target)) {
        np = ppr->make(wn::numPr);
        np->append(wn::numId)->set(wn::val, "0");
    } else {
        return;
    }
    if (Element* old = ppr->find(wn::numPr)) ppr->remove(old);
    detail::place_in_sequence(*ppr, std::move(np), detail::PPR_SEQUENCE);
}

bool valid_style_id(const std::string& sid) {
    if (sid.empty()) return false;
    for (char c : sid)
        if (c == '"' || c == '<' || c == '>' || c == '&') return false;
    return true;
}

}  // namespace

void heading_body_pass(FixRun& run) {
    std::optional<std::string> body_summary;  // the same for every body paragraph: made once
    // The body alignment is for running text. A caption line that stands where the caption
    // search does not look (under its table, under a row of sub-figure labels) keeps its own.
    std::optional<FormatSpec> caption_line_spec;
    if (js::truthy_at(run.body_spec, "align")) {
        caption_line_spec = run.body_spec;
        caption_line_spec->erase("align");
    }
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
        Element& p = *run.paras_list[i];
        const auto idx = static_cast<std::int64_t>(i);
        // 1. Tables, text boxes and fallback copies are no body flow.
        if (run.obj_ps.count(&p)) continue;
        // 2-3. Contents lines.
        std::string t = stripped_text(p);
        if (docxutils::is_toc_residue(t) || detail::is_toc_style(detail::cur_style_id(p), run.styles_map, run.heading_sids) ||
            detail::para_has_toc_field(p)) {
            ++run.skipped_residue;
            continue;
        }
        // 4-5. Heading condition: the level its style gives it, else its typed number.
        const docxutils::LevelReading reading = run.reading_of(p, t);
        const bool by_style = reading.source == docxutils::LevelSource::styled;
        bool heading = reading.level && *reading.level >= 1 && *reading.level <= 4 && !run.demote_chapter.count(i) &&
                       run.first_chap && idx >= *run.first_chap && (!run.ref_start || idx < *run.ref_start);
        if (heading) {
            const int lvl = *reading.level;
            // 6. Heading branch.
            std::optional<std::string> cur = detail::cur_style_id(p);
            auto sf = run.style_for.find(lvl);
            std::string target_raw = sf != run.style_for.end() ? sf->second : run.style_for.at(3);
            // A level without a style of its own borrows the level-3 one; the thesis's own style
            // of that level («heading 4») comes first, so the heading keeps its outline level.
            // Without a template, a heading its author styled keeps the style that makes it one:
            // it serves this level in this thesis, whatever its name says.
            std::optional<std::string> own =
                by_style && !run.template_exact && cur ? cur
                : sf == run.style_for.end()            ? detail::thesis_heading_style(run.styles_map, lvl)
                                                       : std::nullopt;
            std::string target =
                own ? *own
                    : detail::resolve_heading_style(target_raw, &run.styles_map, lvl, run.injected_ids).value_or(target_raw);
            if (!run.injected_ids.count(target) && !run.styles_map.find(std::string_view(target)) &&
                !run.minimal_defs.has(target) && valid_style_id(target))
                run.minimal_defs.set(target, minimal_heading_def(run, target, lvl, shown_size(run, p)));
            // The list place Word shows, before anything moves it.
            const std::optional<docxutils::ListPlace> place =
                by_style ? docxutils::list_place(run.styles_map, run.numbering, cur, docxutils::numpr_of(p.find(wn::pPr)))
                         : std::nullopt;
            const std::string lvl_text = std::to_string(lvl);
            FormatSpec hspec = run.lvl_spec(lvl_text, "h" + lvl_text);
            bool have_spec = js::truthy(hspec);
            if (!have_spec && !run.template_exact) {
                hspec = detail::GENERIC_HEADING;
                have_spec = true;
            } else if (!have_spec) {
                const std::string* def = run.need_defs.get(target);
                if (def && !def->empty()) {
                    if (auto hs = detail::style_xml_to_hspec(*def)) {
                        hspec = *hs;
                        have_spec = js::truthy(hspec);
                    }
                }
            }
            bool changed = false;
            if (have_spec) {
                if (detail::heading_needs_fix(p, hspec, target, &run.copy_styles)) {
                    detail::format_runs(p, hspec);
                    detail::set_para_format(p, hspec, target);
                    changed = true;
                }
            } else if (cur != target) {
                detail::set_style(p, target);
                detail::set_para_format(p, Json::object(), target);
                changed = true;
            }
            if (changed && by_style && cur != target) keep_numbering(run, p, place, target);
            run.heading_ps.insert(&p);
            if (changed)
                run.changes.push_back(make_record("heading", first_chars(t, 60), lvl, cur.value_or("（无/自定义样式）"),
                                                  target, disp_name(run, lvl, target), reading.confidence, &p));
            else
                ++run.already_ok;
            continue;
        }
        // 7. Body branch.
        const bool in_body = run.in_body(idx);
        // A heading style on a sentence: the reading demotes it where the style gives a level;
        // a heading style without one is judged by the text alone.
        const bool misstyled =
            detail::is_heading_para(p, run.styles_map, run.heading_sids) &&
            (run.style_levels.count(&p) ? reading.source == docxutils::LevelSource::demoted
                                        : docxutils::detail::looks_like_body_despite_heading_style(t));
        const std::optional<std::string> before_demotion = detail::cur_style_id(p);
        if (misstyled && in_body) detail::set_style(p, default_para_style(run));
        if (!in_body || docxutils::is_structural_title(t) || run.cap_targets.count(&p) ||
            detail::is_toc_style(detail::cur_style_id(p), run.styles_map, StyleIdSet{}) || detail::has_image(&p))
            continue;
        // A heading the author styled whose number Word generates (so the text carries none)
        // is still a heading: body formatting would strip its look. An empty paragraph holds
        // no text to format.
        if ((!misstyled && (detail::is_heading_para(p, run.styles_map, run.heading_sids) || has_outline_level(run, p))) ||
            t.empty())
            continue;
        if (run.suspected_small.count(&p)) {
            auto sz = detail::para_font_size_half_pt(p).value_or(0);
            std::int64_t body = run.body_sz.is_number() ? static_cast<std::int64_t>(run.body_sz.get<double>()) : 0;
            std::string old = sz ? "原格式保留（字号" + std::to_string(sz / 2) + "pt）" : "原格式保留";
            ChangeRecord r = make_record("suspected_caption", first_chars(t, 50), 0, old, "未修改（疑似题注/来源说明）",
                                         "疑似题注/来源说明，已保留原格式", 0.6, &p);
            r.note = "此段字号（" + std::to_string(sz / 2) + "pt）小于正文（" + std::to_string(body / 2) +
                     "pt），且紧邻表格或图片，可能是题注或数据来源说明。已保留原格式，请确认是否需要按题注/来源说明格式调整。";
            run.changes.push_back(std::move(r));
            continue;
        }
        const FormatSpec& spec =
            caption_line_spec && docxutils::reads_as_caption(t) ? *caption_line_spec : run.body_spec;
        if (misstyled || detail::para_needs_fix(p, spec, &run.copy_styles)) {
            // A demoted heading is said as such: its record names the heading style it left.
            std::string old = misstyled ? demoted_from(run, before_demotion) : detail::current_fmt(p, spec);
            detail::format_runs(p, spec);
            detail::set_para_format(p, spec);
            if (!body_summary) body_summary = detail::fmt_summary(run.body_spec);
            ChangeRecord r = make_record("body", first_chars(t, 50), 0, old, *body_summary, *body_summary, 1.0, &p);
            if (misstyled) r.note = DEMOTED_HEADING_NOTE;
            run.changes.push_back(std::move(r));
        }
    }
}

}  // namespace qorv::headings_fix
