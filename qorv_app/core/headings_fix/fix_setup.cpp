// Loading the thesis, choosing the mode, preparing the template heading definitions and
// finding the first chapter heading and the reference-list title.
#include "qorv_app/core/headings_fix/fix_setup.hpp"

#include <algorithm>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/tables.hpp"

namespace qorv::headings_fix {

namespace {

using docxutils::MC_FALLBACK;

bool matches_chapter_pattern(const std::string& t) {
    static const rx::Regex pats[] = {
        rx::Regex(std::string("^") + std::string(docxutils::CHAPTER_ORDINAL) + "[章篇编]"),
        rx::Regex("^\\d+\\.\\d+"),
        rx::Regex("^\\d{1,3}[.\\s、：:（(\\t]"),
        rx::Regex("^[一二三四五六七八九十百千]+、"),
    };
    for (const auto& re : pats)
        if (rx::match(re, t)) return true;
    return false;
}

// Every w:p below root in document order, with the containers it lies in.
void collect_paragraphs(FixRun& run) {
    struct Frame {
        Element* e;
        int tbl, txbx, fb;
    };
    std::vector<Frame> stack{{run.doc.root.get(), 0, 0, 0}};
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        Element* e = f.e;
        int tbl = f.tbl + (e->tag == wn::tbl ? 1 : 0);
        int txbx = f.txbx + (e->tag == wn::txbxContent ? 1 : 0);
        int fb = f.fb + (e->tag == MC_FALLBACK ? 1 : 0);
        if (e->tag == wn::p) {
            run.paras_list.push_back(e);
            if (f.tbl) run.tbl_ps.insert(e);
            if (f.txbx) run.txbx_ps.insert(e);
            if (f.fb) run.fallback_ps.insert(e);
            if (f.tbl || f.txbx || f.fb) run.obj_ps.insert(e);
        }
        for (std::size_t i = e->size(); i-- > 0;) stack.push_back({e->child(i), tbl, txbx, fb});
    }
}

const Json& heading_styles_of(const Json* profile) {
    static const Json empty = Json::object();
    if (!profile || !js::truthy(*profile)) return empty;
    const Json* hs = js::get(*profile, "headingStyles");
    return hs ? *hs : empty;
}

std::optional<std::string> nonempty_text(const Json& v, std::string_view key) {
    if (!v.is_object()) return std::nullopt;
    auto t = js::text_at(v, key);
    if (t && !t->empty()) return t;
    return std::nullopt;
}

// The outline level as the profile holds it: an integer (or integral number); anything else
// states no level the document can hold, and the definition stays as it is.
std::string inject_outline_value(const std::string& def, const Json& level) {
    if (level.is_number_integer()) {
        auto v = level.get<std::int64_t>();
        if (v >= 0 && v <= 9) return inject_outline(def, static_cast<int>(v));
        return def;
    }
    if (level.is_number_float()) {
        double d = level.get<double>();
        if (d >= 0 && d <= 9 && d == static_cast<int>(d)) return inject_outline(def, static_cast<int>(d));
    }
    return def;
}

// A template's style definition with its children in the order the schema gives them
// (some word processors write w:qFormat before w:uiPriority); Word refuses nothing here, but
// the copy must not carry a schema error its thesis did not have.
std::string in_schema_order(const std::string& def) {
    static const std::vector<std::string> SEQ = {
        "name",      "aliases",        "basedOn",  "next",  "link",  "autoRedefine", "hidden",   "uiPriority",
        "semiHidden", "unhideWhenUsed", "qFormat",  "locked", "personal", "personalCompose", "personalReply",
        "rsid",      "pPr",            "rPr",      "tblPr", "trPr",  "tcPr",         "tblStylePr"};
    auto style = detail::parse_style(def);
    auto rank = [&](const Element* e) {
        auto [uri, local] = xml::split_name(e->tag);
        if (uri != docxutils::W) return SEQ.size();
        for (std::size_t i = 0; i < SEQ.size(); ++i)
            if (SEQ[i] == local) return i;
        return SEQ.size();
    };
    bool sorted = true;
    for (std::size_t i = 1; i < style->size(); ++i)
        if (rank(style->child(i - 1)) > rank(style->child(i))) sorted = false;
    if (sorted) return def;
    std::vector<std::unique_ptr<Element>> kids;
    while (style->size()) kids.push_back(style->remove(style->child(0)));
    std::stable_sort(kids.begin(), kids.end(), [&](const auto& a, const auto& b) { return rank(a.get()) < rank(b.get()); });
    for (auto& k : kids) style->append(std::move(k));
    return detail::style_text(*style);
}

}  // namespace

const FormatSpec* FixRun::requirement(const std::string& key) const {
    const Json* v = js::get(levels, key);
    return v && states_format(*v) ? v : nullptr;
}

bool FixRun::has_profile() const { return profile && js::truthy(*profile); }

bool FixRun::contents_line(const Element& p, const std::string& t) const {
    return docxutils::is_toc_residue(t) || detail::is_toc_style(detail::cur_style_id(p), styles_map, heading_sids) ||
           detail::para_has_toc_field(p);
}

const Element* FixRun::copy_style(const std::string& sid) const {
    if (auto it = copy_defs.find(sid); it != copy_defs.end()) return it->second.get();
    return styles_root ? docxutils::first_style(*styles_root, sid) : nullptr;
}

void FixRun::put_copy_definition(const std::string& sid, const std::string& def) {
    auto style = detail::parse_style(def);
    auto& entries = copy_styles.entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == sid; }),
                  entries.end());
    entries.emplace_back(sid, docxutils::style_entry(*style));
    copy_defs[sid] = std::move(style);
}

FormatSpec FixRun::lvl_spec(const std::string& key, const std::string& cat_key) const {
    if (const Json* v = js::get(levels, key); v && states_format(*v)) return *v;
    if (const Json* v = js::get(spec_cats, cat_key); v && states_format(*v)) return *v;
    return Json::object();
}

bool FixRun::in_body(std::int64_t idx) const {
    return first_chap && idx > *first_chap && (!ref_start || idx < *ref_start);
}

docxutils::HeadingGuess FixRun::heading_of(const std::string& stripped) const {
    docxutils::HeadingGuess g = docxutils::detect_heading(stripped);
    if (list_items_no_chapters && g.level == 1 && docxutils::opens_with_list_label(stripped)) return {};
    return g;
}

docxutils::LevelReading FixRun::reading_of(const Element& p, std::string_view stripped) const {
    docxutils::LevelCues cues;
    if (auto it = style_levels.find(&p); it != style_levels.end()) cues.style_level = it->second;
    cues.list_items_no_chapters = list_items_no_chapters;
    cues.names_object = object_titles.count(&p) > 0;
    return docxutils::read_level(stripped, cues);
}

bool FixRun::level1_styled(const Element& p) const {
    auto it = style_levels.find(&p);
    return it != style_levels.end() && it->second.level == 1;
}

std::string own_text(const Element& p) { return docxutils::own_text(p); }

std::string stripped_text(const Element& p) { return text::strip(own_text(p)); }

std::string first_chars(const std::string& s, long n) { return text::slice(s, 0, n); }

ChangeRecord make_record(std::string kind, std::string text, int level, std::string old, std::string new_,
                         std::string new_name, double conf, Element* para) {
    ChangeRecord r;
    r.kind = std::move(kind);
    r.text = std::move(text);
    r.level = level;
    r.old = std::move(old);
    r.new_ = std::move(new_);
    r.new_name = std::move(new_name);
    r.conf = conf;
    r.para = para;
    return r;
}

void plan_template_styles(FixRun& run, const detail::StyleUse* use) {
    if (!run.template_exact) return;
    const Json& hs = heading_styles_of(run.profile);
    run.plan = detail::plan_template_style_ids(*run.profile, run.styles_map, use, run.styles_root.get(), &run.numbering);
    run.style_for = detail::style_map_from_profile(*run.profile);
    for (auto& [lvl, sid] : run.style_for) sid = run.plan.id_of(sid);
    run.disp.clear();
    for (const auto& [k, v] : hs.items()) {
        auto lvl = num::parse_int(text::strip(k));
        if (!lvl || *lvl < -1000000 || *lvl > 1000000) throw ValueError("画像的 headingStyles 键不是整数：" + k);
        std::optional<std::string> sid = js::text_at(v, "styleId");
        std::string name = nonempty_text(v, "name").value_or(sid.value_or(""));
        if (sid) sid = run.plan.id_of(*sid);
        run.disp[static_cast<int>(*lvl)] = {sid, name};
    }
    for (int lvl = 1; lvl <= 3; ++lvl) {
        if (run.style_for.count(lvl)) continue;
        run.style_for[lvl] = STYLE_FOR.at(lvl);
        if (!run.disp.count(lvl)) run.disp[lvl] = {STYLE_FOR.at(lvl), DISP_GENERIC.at(lvl).second};
    }

    // The heading style ids as the copy holds them: a template id that the thesis uses for an
    // unrelated style is renamed, and the thesis's own style of that id is no heading.
    run.heading_sids.clear();
    for (const auto& [k, v] : hs.items()) {
        (void)k;
        if (auto sid = nonempty_text(v, "styleId")) run.heading_sids.insert(run.plan.id_of(*sid));
    }

    const Json* lv = js::get(*run.profile, "levels");
    const Json levels = lv && lv->is_object() ? *lv : Json::object();
    run.need_defs = StyleDefs{};
    run.injected_ids.clear();
    for (const auto& [k, v] : hs.items()) {
        auto sid = nonempty_text(v, "styleId");
        auto x = nonempty_text(v, "xml");
        if (!sid || !x) continue;
        std::string def = in_schema_order(*x);
        if (const Json* ol = js::get(v, "outline_level"); ol && !ol->is_null())
            def = inject_outline_value(def, *ol);
        else if (auto lvl = num::parse_int(text::strip(k)); lvl && *lvl >= 1 && *lvl <= 9)
            def = detail::outline_for_level(def, static_cast<int>(*lvl), run.plan.base_replaced.count(*sid) > 0);
        std::string level_key;
        if (const Json* l = js::get(v, "level"); l && !l->is_null())
            level_key = l->is_string() ? l->get<std::string>() : js::plain(*l);
        const Json* spec = js::get(levels, level_key);
        if (spec && spec->is_object()) {
            const Json* it = js::get(*spec, "indent_type");
            const Json* ic = js::get(*spec, "indent_chars");
            bool none = it && it->is_string() && it->get<std::string>() == "none";
            bool zero = ic && ic->is_number() && ic->get<double>() == 0.0;
            if (none || zero) def = detail::remove_indent_from_style_xml(def);
        }
        const std::string id = run.plan.id_of(*sid);
        def = detail::with_thesis_numbering(
            def, run.styles_root ? docxutils::first_style(*run.styles_root, id) : nullptr);
        run.need_defs.set(id, detail::rename_style_xml(def, run.plan));
    }
    for (const auto& [id, x] : run.need_defs.items)
        if (!x.empty()) run.injected_ids.insert(id);
}

void fix_setup(FixRun& run) {
    // 1. Profile and document.
    if (run.profile) docxutils::normalize_heading_styles(*run.profile);
    run.doc = docxutils::load(run.src);
    run.styles_map = docxutils::load_styles(run.src);
    run.styles_root = docxutils::detail::read_zip_xml(*run.doc.package, "word/styles.xml");
    const Json& hs = heading_styles_of(run.profile);
    if (!hs.is_object() && !hs.is_null()) throw ValueError("画像的 headingStyles 不是映射");
    std::vector<std::string> profile_sids;
    if (hs.is_object())
        for (const auto& [k, v] : hs.items()) {
            (void)k;
            if (!v.is_object()) throw ValueError("画像的 headingStyles 条目不是映射");
            if (auto sid = nonempty_text(v, "styleId")) profile_sids.push_back(*sid);
        }

    // 2. Mode.
    run.template_exact = hs.is_object() && !hs.empty();
    if (run.template_exact) {
        if (const Json* s = js::get(*run.profile, "source"); s && !s->is_null()) {
            std::string src_name = s->is_string() ? s->get<std::string>() : js::plain(*s);
            auto slash = src_name.rfind('/');
            run.tmpl_name = slash == std::string::npos ? src_name : src_name.substr(slash + 1);
        } else {
            run.tmpl_name = "学校模板";
        }
    } else {
        run.style_for = STYLE_FOR;
        for (const auto& [lvl, pair] : DISP_GENERIC) run.disp[lvl] = {pair.first, pair.second};
        run.tmpl_name = "通用 Heading 样式";
        for (const auto& sid : profile_sids) run.heading_sids.insert(sid);
    }
    // 3. Template style definitions, as far as they can be planned before the headings are known
    // (the level a thesis style sets reads its Word numbering).
    run.numbering = docxutils::load_numbering(*run.doc.package);
    plan_template_styles(run, nullptr);

    // 4-5. Counters, paragraphs and their containers.
    collect_paragraphs(run);

    // The level each paragraph's style gives it, read once from the thesis as it stands, and
    // the lines that name the table or figure next to them.
    {
        const docxutils::LevelContext ctx{&run.styles_map, &run.numbering,
                                          run.has_profile() ? docxutils::profile_heading_style_names(run.profile)
                                                            : std::vector<std::pair<int, std::string>>{}};
        std::vector<std::string> texts;
        texts.reserve(run.paras_list.size());
        for (const Element* p : run.paras_list) texts.push_back(own_text(*p));
        std::vector<std::string> styles, style_names;
        styles.reserve(run.paras_list.size());
        style_names.reserve(run.paras_list.size());
        for (const Element* p : run.paras_list) {
            styles.push_back(detail::cur_style_id(*p).value_or(""));
            const docxutils::StyleEntry* e = styles.back().empty() ? nullptr : run.styles_map.find(styles.back());
            style_names.push_back(e && e->name ? *e->name : "");
        }
        std::vector<docxutils::FlowLine> lines;
        lines.reserve(run.paras_list.size());
        for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
            const Element* p = run.paras_list[i];
            if (!run.obj_ps.count(p))
                if (auto sl = docxutils::style_level(ctx, *p)) run.style_levels.emplace(p, *sl);
            lines.push_back({texts[i], run.tbl_ps.count(p) > 0, run.txbx_ps.count(p) > 0 || run.fallback_ps.count(p) > 0,
                             detail::has_image(p), styles[i], style_names[i]});
        }
        for (std::size_t i : docxutils::object_title_lines(lines)) run.object_titles.insert(run.paras_list[i]);
        const std::set<std::size_t> set_apart = docxutils::set_apart_lines(lines);
        for (std::size_t i : set_apart) run.set_apart_ps.insert(run.paras_list[i]);
        for (std::size_t i : docxutils::continuation_lines(lines, set_apart)) run.continued_ps.insert(run.paras_list[i]);

        // A heading style that holds the sections under chapters set in another style serves
        // the level its numbers say, as every stage reads it.
        std::vector<std::optional<docxutils::StyleLevel>> levels(run.paras_list.size());
        std::vector<docxutils::StyledLine> styled;
        styled.reserve(run.paras_list.size());
        for (std::size_t i = 0; i < run.paras_list.size(); ++i) {
            const Element* p = run.paras_list[i];
            if (auto it = run.style_levels.find(p); it != run.style_levels.end()) levels[i] = it->second;
            styled.push_back({texts[i], styles[i], levels[i],
                              run.obj_ps.count(p) > 0 || run.contents_line(*p, text::strip(texts[i]))});
        }
        const std::map<std::string, int> sections = docxutils::section_style_levels(styled);
        for (std::size_t i = 0; i < run.paras_list.size() && !sections.empty(); ++i) {
            docxutils::apply_section_style_levels(sections, styles[i], levels[i]);
            if (levels[i]) run.style_levels[run.paras_list[i]] = *levels[i];
        }
    }

    // 6. Reference start: the first reference-list title that does not read as body text;
    // the list: the one its entries follow.
    const std::size_t n = run.paras_list.size();
    auto reference_title = [&](std::size_t i) {
        const Element& p = *run.paras_list[i];
        // A text box or a fallback copy is no landmark of the body flow.
        if (run.txbx_ps.count(&p) || run.fallback_ps.count(&p)) return false;
        std::string t = stripped_text(p);
        if (t.empty() || run.contents_line(p, t)) return false;
        return docxutils::is_reference_heading(t) && !docxutils::detail::looks_like_body_despite_heading_style(t);
    };
    auto list_paragraph = [&](std::size_t j) {
        return detail::list_paragraph(*run.paras_list[j], run.obj_ps, run.styles_map, run.heading_sids);
    };
    if (auto title = docxutils::first_reference_title(n, reference_title, list_paragraph))
        run.ref_start = static_cast<std::int64_t>(*title);
    if (auto title = docxutils::find_reference_list(n, reference_title, list_paragraph))
        run.ref_list = static_cast<std::int64_t>(*title);

    // The first chapter, searched for in the body: after the front matter (the contents, else
    // the abstract) and before the reference list; when nothing is found there, from the
    // start, and at last in the whole document.
    auto find_first_chapter = [&](std::size_t from, std::size_t to) -> std::optional<std::int64_t> {
        // The chapter test.
        for (std::size_t i = from; i < to; ++i) {
            const Element& p = *run.paras_list[i];
            if (run.txbx_ps.count(&p) || run.fallback_ps.count(&p)) continue;
            std::string t = stripped_text(p);
            if (t.empty() || run.contents_line(p, t)) continue;
            auto guess = run.heading_of(t);
            if (guess.level == 1 && matches_chapter_pattern(t) && !docxutils::detail::looks_like_body_despite_heading_style(t))
                return static_cast<std::int64_t>(i);
        }
        // A thesis whose chapter numbers Word generates has no number in its text: its first
        // chapter is the first paragraph of the body flow styled as a level-1 heading.
        for (std::size_t j = from; j < to; ++j) {
            const Element& p = *run.paras_list[j];
            if (run.obj_ps.count(&p)) continue;
            std::string t = stripped_text(p);
            if (t.empty() || run.contents_line(p, t) || docxutils::is_structural_title(t)) continue;
            if (run.level1_styled(p) && !docxutils::detail::looks_like_body_in_applied_heading_style(t))
                return static_cast<std::int64_t>(j);
        }
        // 7. Fallback for a thesis without a recognisable chapter heading.
        for (std::size_t j = from; j < to; ++j) {
            const Element& p = *run.paras_list[j];
            if (run.obj_ps.count(&p)) continue;
            std::string t = stripped_text(p);
            if (t.empty() || run.contents_line(p, t)) continue;
            if (docxutils::is_structural_title(t)) continue;
            auto guess = run.heading_of(t);
            if (guess.level || text::length(t) >= 20) return static_cast<std::int64_t>(j);
        }
        return std::nullopt;
    };
    const std::size_t body_end = run.ref_start ? static_cast<std::size_t>(*run.ref_start) : n;
    const std::size_t start = docxutils::chapter_search_start(n, body_end, [&](std::size_t i) {
        const Element& p = *run.paras_list[i];
        docxutils::FrontMatterParagraph f;
        // A table's cell (a template's table listing the parts of a thesis) is no title.
        f.passed_over = run.obj_ps.count(&p) > 0;
        if (f.passed_over) return f;
        f.contents_line = detail::is_toc_style(detail::cur_style_id(p), run.styles_map, run.heading_sids) ||
                          detail::para_has_toc_field(p);
        f.text = own_text(p);
        return f;
    });
    // How the chapters are numbered, read over the body flow after the front matter.
    docxutils::ChapterForms forms;
    for (std::size_t i = start; i < body_end && !docxutils::list_items_are_no_chapters(forms); ++i) {
        const Element& p = *run.paras_list[i];
        if (run.obj_ps.count(&p)) continue;
        std::string t = stripped_text(p);
        if (t.empty() || run.contents_line(p, t)) continue;
        docxutils::note_chapter_form(forms, t, run.level1_styled(p));
    }
    run.list_items_no_chapters = docxutils::list_items_are_no_chapters(forms);
    run.first_chap = find_first_chapter(start, body_end);
    if (!run.first_chap && start > 0) run.first_chap = find_first_chapter(0, body_end);
    if (!run.first_chap && body_end < n) run.first_chap = find_first_chapter(0, n);
}

}  // namespace qorv::headings_fix
