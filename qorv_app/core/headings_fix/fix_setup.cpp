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
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

namespace {

using docxutils::MC_FALLBACK;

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

bool FixRun::has_profile() const { return profile && js::truthy(*profile); }

bool FixRun::contents_line(const Element& p) const {
    const reading::ParagraphReading* r = reading.of(p);
    return r && r->role == reading::Role::contents;
}

const reading::ParagraphReading* FixRun::role_of(const Element& p) const { return reading.of(p); }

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

bool Landmarks::in_body(std::int64_t idx) const {
    return first_chap && idx > *first_chap && (!ref_start || idx < *ref_start);
}

Landmarks FixRun::landmarks() const {
    auto at = [&](const std::optional<std::size_t>& k) -> std::optional<std::int64_t> {
        if (!k) return std::nullopt;
        for (std::size_t j = *k; j < reading.paras.size(); ++j) {
            const auto it = std::find(paras_list.begin(), paras_list.end(), reading.paras[j].element);
            if (it != paras_list.end()) return static_cast<std::int64_t>(it - paras_list.begin());
        }
        return std::nullopt;
    };
    return {at(reading.first_chap), at(reading.ref_start), at(reading.ref_list)};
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
    // The style a rebased definition stands on in the copy: the thesis's default paragraph style.
    std::string default_name;
    for (const auto& [id, e] : run.styles_map.entries)
        if (id && e.type == "paragraph" && e.is_default) {
            default_name = e.name.value_or(*id);
            break;
        }
    for (const auto& [k, v] : hs.items()) {
        auto sid = nonempty_text(v, "styleId");
        auto x = nonempty_text(v, "xml");
        if (!sid || !x) continue;
        std::string def = in_schema_order(*x);
        const bool rebased = run.plan.base_replaced.count(*sid) > 0;
        // On another base than in the template, it carries what its template bases gave it.
        if (rebased)
            if (const Json* chain = js::get(v, "baseChain")) def = detail::with_base_chain(def, *chain, default_name);
        if (const Json* ol = js::get(v, "outline_level"); ol && !ol->is_null())
            def = inject_outline_value(def, *ol);
        else if (auto lvl = num::parse_int(text::strip(k)); lvl && *lvl >= 1 && *lvl <= 9)
            def = detail::outline_for_level(def, static_cast<int>(*lvl), rebased, run.plan.name_for.count(*sid) > 0);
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
    run.styles_root = docxutils::detail::read_zip_xml(*run.doc.package, "word/styles.xml");
    // The styles part is read once: its table and the tree the copy's definitions go into.
    run.styles_map = run.styles_root ? docxutils::styles_of(*run.styles_root, *run.doc.package) : docxutils::StyleTable{};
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

    // The one reading of the thesis, made once from the thesis as it stands; the landmarks and
    // every paragraph's kind come from it.
    run.reading = reading::read_thesis(*run.doc.root, {&run.styles_map, &run.numbering, run.has_profile() ? run.profile : nullptr});
}

}  // namespace qorv::headings_fix
