// The main pass: every paragraph once, in document order, as a contents line (counted, left
// alone), a heading (its heading style and format), a suspected caption (recorded, left
// alone), body text (the body format; a heading style on body text removed first) or none.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/tables.hpp"

namespace qorv::headings_fix {

namespace {

const std::string DEMOTED_NOTE = "原套标题样式，文本特征为正文，已降级";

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
// the size its first heading showed (`sz`): the heading's runs give up their own sizes to
// the style, and a style at body size would set the level below the thesis's own larger
// styles of deeper levels.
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

// A paragraph that the navigation pane lists as a heading: an outline level of its own or
// from its style. Its author made it a heading whatever the style is called (chapters in a
// «Title» style whose «第N章» Word generates): body formatting would shrink it to body text.
bool has_outline_level(const FixRun& run, const Element& p) {
    if (const Element* ppr = p.find(wn::pPr))
        if (const Element* o = ppr->find(wn::outlineLvl)) {
            auto v = num::parse_int(text::strip(o->get_or(wn::val)));
            return v && *v >= 0 && *v < 9;
        }
    std::optional<std::string> sid = detail::cur_style_id(p);
    if (!sid) sid = default_para_style(run);
    return docxutils::style_outline_level(run.styles_map, *sid).has_value();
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
        // 4-5. Heading condition.
        auto guess = run.heading_of(t);
        bool heading = guess.level && *guess.level >= 1 && *guess.level <= 4 && !run.demote_chapter.count(i) &&
                       run.first_chap && idx >= *run.first_chap && (!run.ref_start || idx < *run.ref_start) &&
                       !docxutils::detail::looks_like_body_despite_heading_style(t);
        if (heading) {
            const int lvl = *guess.level;
            // 6. Heading branch.
            auto sf = run.style_for.find(lvl);
            std::string target_raw = sf != run.style_for.end() ? sf->second : run.style_for.at(3);
            // A level without a style of its own borrows the level-3 one; the thesis's own style
            // of that level («heading 4») comes first, so the heading keeps its outline level.
            std::optional<std::string> own =
                sf == run.style_for.end() ? detail::thesis_heading_style(run.styles_map, lvl) : std::nullopt;
            std::string target =
                own ? *own
                    : detail::resolve_heading_style(target_raw, &run.styles_map, lvl, run.injected_ids).value_or(target_raw);
            if (!run.injected_ids.count(target) && !run.styles_map.find(std::string_view(target)) &&
                !run.minimal_defs.has(target) && valid_style_id(target))
                run.minimal_defs.set(target, minimal_heading_def(run, target, lvl, shown_size(run, p)));
            std::optional<std::string> cur = detail::cur_style_id(p);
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
                if (detail::heading_needs_fix(p, hspec, target)) {
                    detail::format_runs(p, hspec);
                    detail::set_para_format(p, hspec, target);
                    changed = true;
                }
            } else if (cur != target) {
                detail::set_style(p, target);
                detail::set_para_format(p, Json::object(), target);
                changed = true;
            }
            if (changed)
                run.changes.push_back(make_record("heading", first_chars(t, 60), lvl, cur.value_or("（无/自定义样式）"),
                                                  target, disp_name(run, lvl, target), guess.confidence, &p));
            else
                ++run.already_ok;
            continue;
        }
        // 7. Body branch.
        const bool in_body = run.in_body(idx);
        const bool misstyled = detail::is_heading_para(p, run.styles_map, run.heading_sids) &&
                               docxutils::detail::looks_like_body_despite_heading_style(t);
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
        if (misstyled || detail::para_needs_fix(p, spec)) {
            std::string old = detail::current_fmt(p, spec);
            detail::format_runs(p, spec);
            detail::set_para_format(p, spec);
            if (!body_summary) body_summary = detail::fmt_summary(run.body_spec);
            ChangeRecord r = make_record("body", first_chars(t, 50), 0, old, *body_summary, *body_summary, 1.0, &p);
            if (misstyled) r.note = DEMOTED_NOTE;
            run.changes.push_back(std::move(r));
        }
    }
}

}  // namespace qorv::headings_fix
