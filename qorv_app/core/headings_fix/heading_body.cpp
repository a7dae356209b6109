// The main pass: every paragraph once, in document order, as a contents line (counted, left
// alone), a heading (its heading style and format), a suspected caption (recorded, left
// alone), body text (the body format; a heading style on body text removed first) or none.
#include <algorithm>
#include <set>
#include <string_view>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/look.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/headings_fix/template_styles.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/reading/rules.hpp"

namespace qorv::headings_fix {

namespace {

// The profile the rules are resolved from: the run's, else one that states nothing, which
// resolves to the general rules.
const Json& rules_profile(const FixRun& run) { return run.has_profile() ? *run.profile : js::empty_object(); }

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
std::string minimal_heading_def(const FixRun& run, const std::string& sid, const std::string& name, int lvl,
                                std::optional<std::int64_t> sz) {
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
    auto style = detail::parse_style(x + "</w:style>");
    style->find(wn::name)->set(wn::val, name);
    return detail::style_text(*style);
}

// The outline level a paragraph style gives, as the check reads it.
std::optional<int> style_outline(const docxutils::StyleTable& styles, const std::string& style) {
    return format_checker::detail::style_outline(styles, style);
}

// Whether the heading shows another outline level than its own in `style`: its own
// w:outlineLvl where it states one (a WPS chapter at 9, body text; a chapter in a list at a
// section's 1), else the style's (a custom style that numbers chapters and states none): Word
// would put it elsewhere in its outline, or leave it out.
bool outline_off(const Element& p, int lvl, const docxutils::StyleTable& styles, const std::string& style) {
    const Element* ppr = p.find(wn::pPr);
    if (const Element* o = ppr != nullptr ? ppr->find(wn::outlineLvl) : nullptr) {
        const std::optional<std::int64_t> v = num::parse_int(text::strip(o->get_or(wn::val)));
        return !v || *v != lvl - 1;
    }
    return style_outline(styles, style) != std::optional<int>(lvl - 1);
}

// The heading's outline level is its level: the style's where the style gives it, else its
// own, set to that level.
void settle_outline(Element& p, int lvl, const docxutils::StyleTable& styles, const std::string& style) {
    Element* ppr = p.find(wn::pPr);
    if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));
    Element* own = ppr->find(wn::outlineLvl);
    if (style_outline(styles, style) == std::optional<int>(lvl - 1)) {
        if (own != nullptr) ppr->remove(own);
        return;
    }
    if (own == nullptr) own = detail::place_in_sequence(*ppr, ppr->make(wn::outlineLvl), detail::PPR_SEQUENCE);
    own->set(wn::val, std::to_string(lvl - 1));
}

// The thesis's default paragraph style, the one a demoted heading falls back to.
std::string default_para_style(const FixRun& run) {
    for (const auto& [id, e] : run.styles_map.entries)
        if (id && !id->empty() && e.type == "paragraph" && e.is_default) return *id;
    return "Normal";
}

// The definitions of style `sid` and of its w:basedOn chain, nearest first, as `style_of`
// gives them, up to (not with) the style `stop`; a loop, an id without a definition or a
// chain of more than 64 ends it.
template <class StyleOf>
std::vector<const Element*> style_definitions(const std::optional<std::string>& sid, StyleOf&& style_of,
                                              const std::string& stop = "") {
    std::vector<const Element*> out;
    std::set<std::string> seen;
    for (std::optional<std::string> id = sid; id && !id->empty() && *id != stop && seen.insert(*id).second && seen.size() <= 64;) {
        const Element* st = style_of(*id);
        if (st == nullptr) break;
        out.push_back(st);
        id = docxutils::child_val(st, wn::basedOn);
    }
    return out;
}

// A line that is neither heading nor body text (a caption, a note) set in a heading style
// by mistake leaves that style for `to` and keeps the look it showed: what the style and its
// bases up to `to` stated becomes its own (the style's numbering aside), except the outline
// level, which put it among the headings. A run in a character style of its own keeps that.
void keep_style_look(const FixRun& run, Element& p, const std::optional<std::string>& sid, const std::string& to) {
    if (!sid || !run.styles_root || *sid == to) return;
    const std::vector<const Element*> chain = style_definitions(
        sid, [&](const std::string& id) { return docxutils::first_style(*run.styles_root, id); }, to);
    if (chain.empty()) return;
    Element* ppr = p.find(wn::pPr);
    if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));
    const bool own_outline = ppr->find(wn::outlineLvl) != nullptr;
    std::vector<Element*> runs;
    xml::visit(p, [&](Element& e) {
        if (&e != &p && (e.tag == wn::pPr || e.tag == wn::rPr || docxutils::holds_other_paragraphs(e))) return xml::Visit::skip;
        if (&e != &p && e.tag == wn::r) runs.push_back(&e);
        return xml::Visit::descend;
    });
    for (const Element* style : chain) {
        detail::lend_props(p, *style, wn::pPr, detail::PPR_SEQUENCE);
        for (Element* r : runs) {
            Element* rpr = r->find(wn::rPr);
            if (rpr != nullptr && rpr->find(wn::rStyle)) continue;
            if (rpr == nullptr) rpr = r->insert(0, r->make(wn::rPr));
            detail::lend_props(*r, *style, wn::rPr, detail::RPR_SEQUENCE);
        }
    }
    if (!own_outline)
        if (Element* o = ppr->find(wn::outlineLvl)) ppr->remove(o);
    for (Element* r : runs)
        if (Element* rpr = r->find(wn::rPr); rpr && rpr->size() == 0) r->remove(rpr);
}

// «修改前» of a demoted heading: the heading style it carried, by name where the thesis names it.
std::string demoted_from(const FixRun& run, const std::optional<std::string>& sid) {
    if (!sid) return "标题样式";
    const docxutils::StyleEntry* e = run.styles_map.find(std::string_view(*sid));
    return "标题样式 " + (e && e->name && !e->name->empty() ? *e->name : *sid);
}

bool valid_style_id(const std::string& sid) {
    if (sid.empty()) return false;
    for (char c : sid)
        if (c == '"' || c == '<' || c == '>' || c == '&') return false;
    return true;
}

// ---- What a heading shows of its alignment, spacing and numbering ------------------------------

// The attributes of w:spacing that say one side's spacing; the first place that states any
// of them decides the side.
const std::string* const BEFORE_ATTRS[] = {&wn::before, &wn::beforeLines, &wn::beforeAutospacing};
const std::string* const AFTER_ATTRS[] = {&wn::after, &wn::afterLines, &wn::afterAutospacing};

using Attrs = std::vector<std::pair<std::string, std::string>>;

// The attributes of w:ind that say the first-line or hanging indent; the first place that
// states any of them decides it.
const std::string* const INDENT_ATTRS[] = {&wn::firstLine, &wn::firstLineChars, &wn::hanging, &wn::hangingChars};

struct Look {
    std::string jc;               // "" when nothing states one
    Attrs before, after;          // the deciding attributes, empty when nothing states them
    Attrs line;                   // w:line and w:lineRule where something states the line
    Attrs ind;                    // likewise
    std::optional<docxutils::ListPlace> num;  // the list place it numbers at (none: no label)
};

Attrs side_of(const Element* spacing, const std::string* const (&attrs)[3]) {
    Attrs out;
    if (spacing)
        for (const std::string* a : attrs)
            if (const std::string* v = spacing->get(*a)) out.emplace_back(*a, *v);
    return out;
}

// The look of paragraph p set in style `sid`, as `style_of` defines styles: its own
// properties, then the style's w:basedOn chain, then the document defaults. The indent of
// the list level it is numbered at (`level_ind`, null for none) comes between its own and
// its style's, as Word lays a list item out.
template <class StyleOf>
Look look_of(const Element& p, const std::optional<std::string>& sid, StyleOf&& style_of, const Element* styles_root,
             const Json* level_ind) {
    std::vector<const Element*> levels;  // w:pPr elements, nearest first
    levels.push_back(p.find(wn::pPr));
    for (const Element* st : style_definitions(sid, style_of)) levels.push_back(st->find(wn::pPr));
    if (styles_root)
        if (const Element* dd = styles_root->find(wn::docDefaults))
            if (const Element* pd = dd->find(wn::pPrDefault)) levels.push_back(pd->find(wn::pPr));
    Look look;
    bool jc_done = false, before_done = false, after_done = false, ind_done = false, line_done = false;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        if (k == 1 && !ind_done && level_ind)
            for (const std::string* a : INDENT_ATTRS)
                if (const std::optional<std::string> v = js::text_at(*level_ind, xml::split_name(*a).second)) {
                    look.ind.emplace_back(*a, *v);
                    ind_done = true;
                }
        const Element* ppr = levels[k];
        if (ppr == nullptr) continue;
        if (!ind_done)
            if (const Element* ind = ppr->find(wn::ind))
                for (const std::string* a : INDENT_ATTRS)
                    if (const std::string* v = ind->get(*a)) {
                        look.ind.emplace_back(*a, *v);
                        ind_done = true;
                    }
        if (!jc_done)
            if (const Element* jc = ppr->find(wn::jc)) {
                look.jc = jc->get_or(wn::val);
                jc_done = true;
            }
        const Element* spacing = ppr->find(wn::spacing);
        if (!before_done)
            if (Attrs a = side_of(spacing, BEFORE_ATTRS); !a.empty()) {
                look.before = std::move(a);
                before_done = true;
            }
        if (!after_done)
            if (Attrs a = side_of(spacing, AFTER_ATTRS); !a.empty()) {
                look.after = std::move(a);
                after_done = true;
            }
        if (!line_done && spacing && spacing->has(wn::line)) {
            look.line.emplace_back(wn::line, spacing->get_or(wn::line));
            look.line.emplace_back(wn::lineRule, spacing->get_or(wn::lineRule, "auto"));
            line_done = true;
        }
    }
    // An indent of zero in every form is none.
    if (std::all_of(look.ind.begin(), look.ind.end(), [](const auto& a) { return num::parse_int(a.second) == 0; }))
        look.ind.clear();
    if (look.jc == "start") look.jc = "left";
    if (look.jc.empty()) look.jc = "left";
    return look;
}

// What the heading showed in the thesis (its style there) and shows in the copy set in
// `target` (the copy's definitions).
// The indent of the list level at `place`, or null.
const Json* level_indent(const FixRun& run, const std::optional<docxutils::ListPlace>& place) {
    if (!place) return nullptr;
    const docxutils::NumberingLevel* lvl = run.numbering.level(place->num_id, place->ilvl);
    return lvl && !lvl->ind.empty() ? &lvl->ind : nullptr;
}

Look thesis_look(const FixRun& run, const Element& p) {
    const std::optional<std::string> own = detail::cur_style_id(p);
    const auto num = docxutils::list_place(run.styles_map, run.numbering, own, docxutils::numpr_of(p.find(wn::pPr)));
    Look look = look_of(
        p, own ? own : std::optional<std::string>(default_para_style(run)),
        [&](const std::string& id) { return run.styles_root ? docxutils::first_style(*run.styles_root, id) : nullptr; },
        run.styles_root.get(), level_indent(run, num));
    look.num = num;
    return look;
}
Look copy_look(const FixRun& run, const Element& p, const std::string& target) {
    const auto num = docxutils::list_place(run.copy_styles, run.numbering, target, docxutils::numpr_of(p.find(wn::pPr)));
    Look look = look_of(p, target, [&](const std::string& id) { return run.copy_style(id); }, run.styles_root.get(),
                        level_indent(run, num));
    look.num = num;
    return look;
}

// What of its look a heading keeps: what neither its rule nor, in template mode, the school's
// definition it is set in names. Its numbering always: the label it showed is part of its text.
struct Kept {
    bool jc = true, before = true, after = true, ind = true, line = true;
};
// `school_def`: the school's definition of `target` states what it shows, as part of the rule.
Kept kept_of(const FixRun& run, const FormatSpec& hspec, const std::string& target, bool school_def = true) {
    Kept k;
    const detail::ParaTarget written = detail::para_target(hspec);
    k.jc = !written.jc;
    k.before = !written.before;
    k.after = !written.after;
    k.line = !(written.line.rule && written.line.line);
    // An indent the rule names, or none it asks for, is the rule's; so is the one the school's
    // definition states. One the copy's style only inherits from a thesis style it is based on
    // (the thesis's body style with its two characters) is neither.
    k.ind = !written.ind.indent_spec && !written.ind.force_none;
    if (school_def && run.template_exact && run.need_defs.has(target))
        if (const Element* def = run.copy_style(target))
            if (const Element* ppr = def->find(wn::pPr)) {
                if (ppr->find(wn::jc)) k.jc = false;
                if (const Element* ind = ppr->find(wn::ind))
                    for (const std::string* a : INDENT_ATTRS)
                        if (ind->has(*a)) k.ind = false;
                const Element* spacing = ppr->find(wn::spacing);
                if (!side_of(spacing, BEFORE_ATTRS).empty()) k.before = false;
                if (!side_of(spacing, AFTER_ATTRS).empty()) k.after = false;
                if (spacing && spacing->has(wn::line)) k.line = false;
            }
    return k;
}

bool look_differs(const Look& want, const Look& now, const Kept& kept) {
    return (kept.jc && want.jc != now.jc) || (kept.before && want.before != now.before) ||
           (kept.after && want.after != now.after) || (kept.ind && want.ind != now.ind) ||
           (kept.line && want.line != now.line) || want.num != now.num;
}

// Writes into p's own properties what it takes to show `want` where the copy shows `now`, for
// the parts `kept` keeps.
void keep_look(Element& p, const Look& want, const Look& now, const Kept& kept) {
    auto ppr = [&]() -> Element& {
        if (Element* e = p.find(wn::pPr)) return *e;
        return *p.insert(0, p.make(wn::pPr));
    };
    if (kept.jc && want.jc != now.jc) {
        Element& pp = ppr();
        if (Element* jc = pp.find(wn::jc)) pp.remove(jc);
        auto jc = pp.make(wn::jc);
        jc->set(wn::val, want.jc);
        detail::place_in_sequence(pp, std::move(jc), detail::PPR_SEQUENCE);
    }
    auto side = [&](bool keep, const Attrs& w, const Attrs& n, const std::string* const (&attrs)[3]) {
        if (!keep || w == n) return;
        Element& pp = ppr();
        Element* spacing = pp.find(wn::spacing);
        if (spacing == nullptr) spacing = detail::place_in_sequence(pp, pp.make(wn::spacing), detail::PPR_SEQUENCE);
        for (const std::string* a : attrs) spacing->erase_attr(*a);
        if (w.empty()) {
            // Nothing stated it in the thesis: it showed none, which lines the copy's style
            // states would hide.
            spacing->set(*attrs[0], "0");
            for (const auto& [a, v] : n)
                if (a != *attrs[0]) spacing->set(a, "0");
        } else {
            for (const auto& [a, v] : w) spacing->set(a, v);
        }
    };
    side(kept.before, want.before, now.before, BEFORE_ATTRS);
    side(kept.after, want.after, now.after, AFTER_ATTRS);
    // The line spacing it showed; single where nothing stated one, which a style the copy
    // sets it in would otherwise change.
    if (kept.line && want.line != now.line) {
        Element& pp = ppr();
        Element* spacing = pp.find(wn::spacing);
        if (spacing == nullptr) spacing = detail::place_in_sequence(pp, pp.make(wn::spacing), detail::PPR_SEQUENCE);
        if (want.line.empty()) {
            spacing->set(wn::line, "240");
            spacing->set(wn::lineRule, "auto");
        } else {
            for (const auto& [a, v] : want.line) spacing->set(a, v);
        }
    }
    if (kept.ind && want.ind != now.ind) {
        Element& pp = ppr();
        Element* ind = pp.find(wn::ind);
        if (ind == nullptr) ind = detail::place_in_sequence(pp, pp.make(wn::ind), detail::PPR_SEQUENCE);
        for (const std::string* a : INDENT_ATTRS) ind->erase_attr(*a);
        if (want.ind.empty()) {
            // It showed no indent: zero in both forms hides what the copy's style would give.
            ind->set(wn::firstLineChars, "0");
            ind->set(wn::firstLine, "0");
        } else {
            for (const auto& [a, v] : want.ind) ind->set(a, v);
        }
    }
    // The label it showed, or none where the copy's style would add one.
    if (want.num != now.num) {
        Element& pp = ppr();
        if (Element* np = pp.find(wn::numPr)) pp.remove(np);
        auto np = pp.make(wn::numPr);
        if (want.num) np->append(wn::ilvl)->set(wn::val, std::to_string(want.num->ilvl));
        np->append(wn::numId)->set(wn::val, want.num ? want.num->num_id : "0");
        detail::place_in_sequence(pp, std::move(np), detail::PPR_SEQUENCE);
    }
}

// A name for a heading style the correction makes that no other style of the copy holds
// (two styles of one name are one to a word processor): `name`, else a name marked as the
// correction's.
std::string free_style_name(const FixRun& run, const std::string& name, const std::string& replaced_id) {
    auto held = [&](const std::string& n) {
        for (const auto& [id, e] : run.copy_styles.entries)
            if (id != replaced_id && docxutils::same_style_name(e.name.value_or(""), n)) return true;
        return false;
    };
    if (!held(name)) return name;
    const std::string copy = name + "（稿匠）";
    std::string out = copy;
    for (int k = 2; held(out); ++k) out = copy + std::to_string(k);
    return out;
}

// The keys of a body requirement that state its indent.
const char* const INDENT_SPEC_KEYS[] = {"indent_type", "indent_chars", "hanging_chars", "hanging_cm"};

// A heading's Latin letters keep their font where its rule names none: the check asks a
// heading's Latin font only where the rule states one.
FormatSpec heading_writes(FormatSpec spec) {
    if (!detail::stated(spec, "en_font")) spec["en_as_zh"] = true;
    return spec;
}

// The part of `spec` the check's findings of a paragraph name: what the check passes stays
// as the paragraph shows it.
// `runs_whole`: the run properties of the whole rule all the same (a heading that takes another
// style: what its old style gave its words goes with that style).
FormatSpec named_part(const FormatSpec& spec, const std::vector<format_checker::Issue>& findings,
                      bool runs_whole = false) {
    std::set<std::string_view> named;
    for (const format_checker::Issue& f : findings)
        if (const auto g = format_checker::finding_group(f)) named.insert(*g);
    if (runs_whole) named.insert({"zh_font", "en_font", "sz", "bold"});
    FormatSpec out = spec;
    for (const std::string_view group : format_checker::finding_groups()) {
        if (named.count(group)) continue;
        for (const std::string& k : format_checker::group_keys(group)) out.erase(k);
    }
    // A Latin font no finding names stays as the paragraph shows it; one named is the rule's,
    // else the one the correction writes by default, also where no other part is written.
    if (!named.count("en_font"))
        out["en_as_zh"] = true;
    else if (!detail::stated(out, "en_font"))
        out["en_font"] = detail::eff_en(spec);
    return out;
}

// Adds to `findings` those the check makes of paragraph `rec` (as `styles` show it) once the
// run size `written` states is in: an indent stated in twips reads in characters at the size
// the words show, so one right at the old size may be off at the new. True where one was added.
bool add_findings_at_written_size(const FixRun& run, const reading::ParagraphReading& role,
                                  const docxutils::ParagraphRecord& rec, const docxutils::StyleTable& styles,
                                  const FormatSpec& written, std::vector<format_checker::Issue>& findings) {
    const std::optional<std::int64_t> size = detail::run_target(written).size;
    if (!size) return false;
    std::set<std::string_view> named;
    for (const format_checker::Issue& f : findings)
        if (const auto g = format_checker::finding_group(f)) named.insert(*g);
    docxutils::ParagraphRecord at_size = rec;
    at_size.text_rpr["sz"] = std::to_string(*size);
    bool added = false;
    for (format_checker::Issue& f :
         format_checker::paragraph_findings(rules_profile(run), run.rules, role, at_size, &styles, &run.numbering))
        if (const auto g = format_checker::finding_group(f); g && !named.count(*g)) {
            named.insert(*g);
            findings.push_back(std::move(f));
            added = true;
        }
    return added;
}

// Paragraph p set in `target` shows a first-line indent that is not zero, as the copy's styles
// give it attribute by attribute.
bool shows_first_line_indent(const FixRun& run, const Element& p, const std::string& target) {
    const Element* ppr = p.find(wn::pPr);
    try {
        const std::optional<docxutils::ParaPropsRecord> shown = docxutils::shown_para_props(
            run.copy_styles, run.numbering, target, docxutils::detail::ppr_to_dict(ppr), docxutils::numpr_of(ppr));
        if (!shown) return false;
        const docxutils::ShownIndent ind = docxutils::shown_indent(*shown);
        if (ind.kind != docxutils::ShownIndent::Kind::first_line) return false;
        const Json* v = js::get(*shown, ind.key);
        const std::optional<std::int64_t> n = v ? docxutils::req::doc_int(*v) : std::nullopt;
        return !n || *n != 0;
    } catch (const ParseError&) {
        return false;  // a style chain too long to follow shows nothing for certain
    }
}

// No first-line indent, in both forms: zero in characters hides what a style states in them.
void write_no_first_line_indent(Element& p) {
    Element& ppr = *p.find(wn::pPr);
    Element* ind = ppr.find(wn::ind);
    if (ind == nullptr) ind = detail::place_in_sequence(ppr, ppr.make(wn::ind), detail::PPR_SEQUENCE);
    ind->erase_attr(wn::hanging);
    ind->erase_attr(wn::hangingChars);
    ind->set(wn::firstLineChars, "0");
    ind->set(wn::firstLine, "0");
}

}  // namespace

std::optional<FormatSpec> spec_keeping_own_indent(const FixRun& run, const Element& p, const FormatSpec& spec) {
    // A paragraph that goes on with the sentence before it starts no paragraph: an indent
    // written there would break the sentence in two. One indented by typed blanks would show
    // two indents.
    const reading::ParagraphReading* role = run.role_of(p);
    if (!(role && role->unindented_ok) && !docxutils::opens_with_typed_indent(own_text(p))) return std::nullopt;
    if (paragraph_look(p, run.styles_map, run.numbering).indent != 0) return std::nullopt;
    FormatSpec out = spec;
    for (const char* k : INDENT_SPEC_KEYS) out.erase(k);
    return out;
}

namespace {

// The indent of a list item whose label hangs, as the copy's styles and the thesis's
// numbering show it; none for any other paragraph.
std::optional<docxutils::ParaPropsRecord> hanging_list_indent(const FixRun& run, const Element& p, const std::string& t) {
    const Element* ppr = p.find(wn::pPr);
    const std::optional<std::string> style = detail::cur_style_id(p);
    const std::optional<docxutils::NumPr> own_num = docxutils::numpr_of(ppr);
    try {
        std::optional<docxutils::ParaPropsRecord> shown =
            docxutils::shown_para_props(run.copy_styles, run.numbering, style, docxutils::detail::ppr_to_dict(ppr), own_num);
        if (!shown || !docxutils::hanging_list_item(run.copy_styles, run.numbering, style, own_num, *shown, t))
            return std::nullopt;
        docxutils::ParaPropsRecord ind = Json::object();
        for (const auto& [k, v] : shown->items())
            if (docxutils::detail::is_indent_key(k)) ind[k] = v;
        return ind;
    } catch (const ParseError&) {
        return std::nullopt;  // a style chain too long to follow shows nothing for certain
    }
}

}  // namespace

void settle_heading_styles(FixRun& run) {
    const std::size_t n = run.paras_list.size();
    run.heading_at.assign(n, docxutils::LevelReading{});
    for (std::size_t i = 0; i < n; ++i) {
        const reading::ParagraphReading* r = run.role_of(*run.paras_list[i]);
        if (!r || r->role != reading::Role::heading) continue;
        run.heading_at[i] = r->reading;
        run.heading_at[i].level = r->level;
    }
    // Which paragraphs each style carries, through the styles based on it too.
    std::map<const docxutils::StyleEntry*, std::string> id_of;
    for (const auto& [id, e] : run.styles_map.entries)
        if (id) id_of.emplace(&e, *id);
    const std::string fallback = default_para_style(run);
    run.style_use.clear();
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<std::string> own = detail::cur_style_id(*run.paras_list[i]);
        const docxutils::StyleEntry* e = run.styles_map.find(own.value_or(fallback));
        if (e == nullptr) continue;
        const int level = run.heading_at[i].level.value_or(0);
        std::vector<const docxutils::StyleEntry*> chain;
        try {
            chain = docxutils::style_chain(run.styles_map, *e);
        } catch (const ParseError&) {
            chain = {e};
        }
        const std::string& own_id = id_of.count(e) ? id_of.at(e) : fallback;
        for (const docxutils::StyleEntry* c : chain)
            if (auto it = id_of.find(c); it != id_of.end()) run.style_use[it->second].insert({level, own_id});
    }
    plan_template_styles(run, &run.style_use);
    run.copy_styles = run.styles_map;
    run.copy_defs.clear();
    for (const auto& [id, x] : run.need_defs.items)
        if (!x.empty()) run.put_copy_definition(id, x);
}

void heading_body_pass(FixRun& run) {
    std::optional<std::string> body_summary;  // the same for every body paragraph: made once
    for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
        Element& p = *run.paras_list[i];
        // 1. Tables, text boxes and fallback copies are no body flow.
        const reading::ParagraphReading* role = run.role_of(p);
        if (run.obj_ps.count(&p) || !role) continue;
        // 2-3. Contents lines.
        std::string t = stripped_text(p);
        if (role->role == reading::Role::contents) {
            ++run.skipped_residue;
            continue;
        }
        // 4-5. Heading condition, as the settling read it.
        const docxutils::LevelReading reading = run.heading_at[i];
        const bool by_style = reading.source == docxutils::LevelSource::styled;
        if (reading.level) {
            const int lvl = *reading.level;
            // 6. Heading branch.
            std::optional<std::string> cur = detail::cur_style_id(p);
            auto sf = run.style_for.find(lvl);
            std::string target_raw = sf != run.style_for.end() ? sf->second : run.style_for.at(3);
            std::string target;
            // A heading whose style stands for another level (a section set in the chapter
            // style) shows that level's look: none of it is its own.
            const docxutils::StyleLevel* own_level = run.reading.style_level_in_flow(p);
            const bool other_level = own_level && own_level->level != lvl;
            if (by_style && !run.template_exact && cur && !other_level) {
                // Without a template, a heading its author styled keeps the style that makes it
                // one: it serves this level in this thesis, whatever its name says.
                target = *cur;
            } else {
                // A level without a style of its own borrows the level-3 one; the thesis's own
                // style of that level («heading 4») comes first, so the heading keeps its outline level.
                std::optional<std::string> own =
                    sf == run.style_for.end() ? detail::thesis_heading_style(run.styles_map, lvl, &run.numbering) : std::nullopt;
                target = own ? *own
                             : detail::resolve_heading_style(target_raw, &run.styles_map, lvl, run.injected_ids)
                                   .value_or(target_raw);
            }
            // A target the copy does not define gets a minimal heading style; so does a thesis
            // heading style of this level that no paragraph uses (a word processor's default,
            // whose colour and size the thesis never showed).
            const bool defined = run.styles_map.find(std::string_view(target)) != nullptr;
            const bool unused_own = defined && !run.injected_ids.count(target) && !run.style_use.count(target) &&
                                    detail::style_sets_level(run.styles_map, &run.numbering, target) == lvl;
            if (!run.injected_ids.count(target) && (!defined || unused_own) && !run.minimal_defs.has(target) &&
                valid_style_id(target)) {
                const docxutils::StyleEntry* replaced = run.styles_map.find(std::string_view(target));
                const std::string name = replaced && replaced->name && !replaced->name->empty()
                                             ? *replaced->name
                                             : free_style_name(run, "heading " + std::to_string(lvl), target);
                // A heading is never set below the body text it heads: a size it showed from a
                // small default style goes up to the body's.
                std::optional<std::int64_t> sz = shown_size(run, p);
                if (sz && run.rules.body_size) sz = std::max(*sz, static_cast<std::int64_t>(*run.rules.body_size));
                const std::string def = minimal_heading_def(run, target, name, lvl, sz);
                run.minimal_defs.set(target, def);
                run.put_copy_definition(target, def);
            }
            const std::string lvl_text = std::to_string(lvl);
            FormatSpec hspec = FormatSpec::object();
            bool have_spec = false;
            // The school's rule for this level, from its profile, rather than the generic one.
            bool school_rule = false;
            // With a profile the heading is formatted where the check finds it off its level's
            // rule or out of its style, and only there: the one rule of the level, as the check
            // holds it.
            // Without a profile the rule is the general one, resolved as a profile's is.
            // A style of the same id the school's definition takes the place of is another style too.
            const bool restyled = cur != target || (run.template_exact && run.need_defs.has(target));
            std::optional<bool> found;
            std::vector<format_checker::Issue> findings;
            // The paragraph as the check reads it, as the copy shows it, and the styles of that.
            std::optional<docxutils::ParagraphRecord> as_copy;
            const docxutils::StyleTable* as_copy_styles = &run.styles_map;
            {
                const reading::Rule& rule = run.rules.heading[static_cast<std::size_t>(lvl)];
                hspec = rule.spec;
                have_spec = !hspec.empty();
                school_rule = rule.source != reading::RuleSource::general;
                const auto k = run.reading.index.find(&p);
                if (k != run.reading.index.end()) {
                    const docxutils::ParagraphRecord& rec = run.reading.paras[k->second];
                    findings = format_checker::paragraph_findings(rules_profile(run), run.rules, *role, rec,
                                                                  &run.styles_map, &run.numbering);
                    as_copy = rec;
                    // Set in another style, it shows what that style gives it in the copy: the
                    // parts of the rule the copy would show off are named there, whatever the
                    // thesis showed (a spacing the old style gave that the new one does not).
                    if (restyled) {
                        docxutils::ParagraphRecord in_copy = rec;
                        in_copy.style = target;
                        const docxutils::StyleEntry* e = run.copy_styles.find(std::string_view(target));
                        in_copy.style_name = e ? e->name : std::nullopt;
                        in_copy.heading_style = true;
                        for (format_checker::Issue& f :
                             format_checker::paragraph_findings(rules_profile(run), run.rules, *role, in_copy,
                                                                &run.copy_styles, &run.numbering))
                            if (format_checker::finding_group(f)) findings.push_back(std::move(f));
                        as_copy = std::move(in_copy);
                        as_copy_styles = &run.copy_styles;
                    }
                    found = !findings.empty();
                }
            }
            // What is written: the parts of the rule the check finds off, and where the heading
            // takes another style the rule's run properties too (what its old style gave its
            // words goes with that style). What the check passes stays as the heading shows it.
            FormatSpec written = !have_spec ? FormatSpec::object()
                                 : found    ? heading_writes(named_part(hspec, findings, restyled))
                                            : heading_writes(hspec);
            if (have_spec && found && as_copy &&
                add_findings_at_written_size(run, *role, *as_copy, *as_copy_styles, written, findings))
                written = heading_writes(named_part(hspec, findings, restyled));
            // What the heading showed stays where its rule does not name it: a centred title
            // stays centred, its spacing and its numbering label stay.
            const Look before = thesis_look(run, p);
            Kept kept = kept_of(run, written, target, !found);
            if (other_level) kept.jc = kept.before = kept.after = kept.line = false;
            bool changed = false;
            // A level without a style of its own borrows another's outline level with it.
            const bool stray_outline = sf != run.style_for.end() && lvl >= 1 && lvl <= 9 &&
                                       outline_off(p, lvl, run.copy_styles, target);
            const bool needs = stray_outline ? true
                               : found ? *found || cur != target
                               : have_spec
                                   ? detail::heading_needs_fix(p, hspec, target, school_rule ? &run.copy_styles : nullptr) ||
                                         look_differs(before, copy_look(run, p, target), kept)
                                   : cur != target || look_differs(before, copy_look(run, p, target), kept);
            if (needs) {
                if (have_spec) {
                    detail::format_runs(p, written);
                    detail::set_para_format(p, written, target);
                    // No indent, as the rule asks, shows none in the copy only where its style
                    // gives none: zero hides the one the style would give.
                    // Read as the check reads it, each attribute through the style chain: a
                    // style's «firstLine 0» hides no «firstLineChars» its base style states.
                    if (detail::para_target(written).ind.force_none && shows_first_line_indent(run, p, target))
                        write_no_first_line_indent(p);
                } else {
                    detail::set_style(p, target);
                }
                // What the paragraph states against its new style goes: the heading is one in
                // Word's outline.
                if (stray_outline) settle_outline(p, lvl, run.copy_styles, target);
                changed = true;
            }
            // What the rule does not name keeps the look the heading showed, also where nothing
            // else was written.
            if (!changed && found && look_differs(before, copy_look(run, p, target), kept))
                keep_look(p, before, copy_look(run, p, target), kept);
            // A heading whose look changes is no heading that already conforms, also where
            // nothing was written into it: the school's style took its style's place.
            if (!changed)
                if (auto src = run.source_looks.find(&p); src != run.source_looks.end())
                    changed = !look_changes(src->second, paragraph_look(p, run.copy_styles, run.numbering)).empty();
            run.heading_ps.insert(&p);
            if (changed) {
                keep_look(p, before, copy_look(run, p, target), kept);
                ChangeRecord r = make_record("heading", first_chars(t, 60), lvl, cur.value_or("（无/自定义样式）"), target,
                                             disp_name(run, lvl, target), reading.confidence, &p);
                // Kept in its style, it changes by that style's new definition: the comment says how.
                if (cur == target)
                    if (auto src = run.source_looks.find(&p); src != run.source_looks.end())
                        if (auto what = look_changes(src->second, paragraph_look(p, run.copy_styles, run.numbering));
                            !what.empty())
                            r.note = look_changes_text(what);
                run.changes.push_back(std::move(r));
            } else {
                ++run.already_ok;
            }
            continue;
        }
        // 7. Body branch: what the reading gives as body text, and the lines beside it that
        // keep their own look (captions, code, formulas, notes, pictures, small print …).
        // A minor heading keeps its Word numbering too: written out as text, «1.» would read
        // as body text to the next correction.
        // A heading style on a sentence: the body's style comes back first, whatever the line
        // is (a caption, a note, running text); a line that is not running text keeps its look.
        const bool misstyled = role->misstyled;
        const std::optional<std::string> before_demotion = detail::cur_style_id(p);
        if (misstyled) {
            if (role->role != reading::Role::body) keep_style_look(run, p, before_demotion, default_para_style(run));
            detail::set_style(p, default_para_style(run));
            if (role->role != reading::Role::body) {
                std::string kind = "look";
                if (role->role == reading::Role::caption) {
                    const auto cap = run.cap_targets.find(&p);
                    kind = cap != run.cap_targets.end() ? cap->second.kind
                           : detail::is_table_caption_text(t) ? "table_caption"
                                                               : "figure_caption";
                }
                const std::string now = "正文样式（原有格式保留）";
                ChangeRecord r = make_record(kind, first_chars(t, 50), 0, demoted_from(run, before_demotion), now, now, 1.0, &p);
                r.note = DEMOTED_LINE_NOTE;
                run.changes.push_back(std::move(r));
            }
        }
        if (role->role == reading::Role::minor_heading) {
            run.heading_ps.insert(&p);
            continue;
        }
        if (role->role == reading::Role::small_print) {
            auto sz = detail::para_font_size_half_pt(p).value_or(0);
            std::int64_t body = run.rules.body_size ? static_cast<std::int64_t>(*run.rules.body_size) : 0;
            std::string old = sz ? "原格式保留（字号" + num::half_points_text(sz) + "pt）" : "原格式保留";
            ChangeRecord r = make_record("suspected_caption", first_chars(t, 50), 0, old, "未修改（疑似题注/来源说明）",
                                         "疑似题注/来源说明，已保留原格式", 0.6, &p);
            r.note = "此段字号（" + num::half_points_text(sz) + "pt）小于正文（" + num::half_points_text(body) +
                     "pt），且紧邻表格或图片，可能是题注或数据来源说明。已保留原格式，请确认是否需要按题注/来源说明格式调整。";
            run.changes.push_back(std::move(r));
            continue;
        }
        if (role->role != reading::Role::body) continue;
        const FormatSpec* spec = &run.rules.body.spec;
        // A list item whose label hangs keeps its list's indent: the body's first-line indent
        // written over it would pull the label into the first line. Its alignment is the
        // list's too.
        std::optional<FormatSpec> list_spec;
        if (auto ind = hanging_list_indent(run, p, t)) {
            run.list_indents[&p] = std::move(*ind);
            list_spec = *spec;
            for (const char* k : INDENT_SPEC_KEYS) list_spec->erase(k);
            list_spec->erase("align");
            spec = &*list_spec;
        } else if ((list_spec = spec_keeping_own_indent(run, p, *spec))) {
            spec = &*list_spec;
        }
        // With a profile the paragraph is formatted where the check finds it off the body's
        // rule, and only there.
        // Without a profile the rule is the general one, resolved as a profile's is. A demoted
        // heading takes the whole rule: what its heading style gave goes with that style.
        bool needs_fix = misstyled;
        FormatSpec written = *spec;
        if (!needs_fix) {
            const auto k = run.reading.index.find(&p);
            if (k != run.reading.index.end()) {
                const docxutils::ParagraphRecord& rec = run.reading.paras[k->second];
                std::vector<format_checker::Issue> findings = format_checker::paragraph_findings(
                    rules_profile(run), run.rules, *role, rec, &run.styles_map, &run.numbering);
                needs_fix = !findings.empty();
                written = named_part(*spec, findings);
                if (needs_fix && add_findings_at_written_size(run, *role, rec, run.styles_map, written, findings))
                    written = named_part(*spec, findings);
            } else {
                needs_fix = detail::para_needs_fix(p, *spec, &run.copy_styles);
            }
        }
        if (needs_fix) {
            // A demoted heading is said as such: its record names the heading style it left.
            std::string old = misstyled ? demoted_from(run, before_demotion) : detail::current_fmt(p, *spec, &run.styles_map, &run.numbering);
            detail::format_runs(p, written);
            detail::set_para_format(p, written);
            if (!body_summary) body_summary = detail::fmt_summary(run.rules.body.spec);
            const std::string summary = list_spec ? detail::fmt_summary(*list_spec) : *body_summary;
            ChangeRecord r = make_record("body", first_chars(t, 50), 0, old, summary, summary, 1.0, &p);
            if (misstyled) r.note = DEMOTED_HEADING_NOTE;
            r.general_rule = run.rules.body.source == reading::RuleSource::general;
            run.changes.push_back(std::move(r));
        }
    }
}

}  // namespace qorv::headings_fix
