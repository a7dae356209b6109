// Template heading styles: the level-to-id map, resolving an id in the thesis, ids of their
// own for definitions whose template id the thesis uses otherwise, outline level and indent
// of a definition, injection into the styles part, and a definition read as a format spec.
#include "qorv_app/core/headings_fix/template_styles.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::headings_fix {

using xml::Element;

namespace {

// Children of w:style in the schema's order (CT_Style).
const std::vector<std::string_view> STYLE_SEQUENCE = {
    "name",   "aliases", "basedOn",  "next",     "link",           "autoRedefine", "hidden",
    "uiPriority", "semiHidden", "unhideWhenUsed", "qFormat", "locked", "personal",
    "personalCompose", "personalReply", "rsid", "pPr", "rPr", "tblPr", "trPr", "tcPr", "tblStylePr",
};

// The tab stops of a paragraph's properties.
const std::string TABS = "{" QORV_W_URI "}tabs";

std::string norm_name(std::string_view name) { return text::lower(text::strip(name)); }

// A thesis style name as the table holds it (a style without w:name: its id).
std::string table_name(const docxutils::StyleEntry& e) { return e.name.value_or(""); }

}  // namespace

// ---- StyleDefs ----------------------------------------------------------------------------

void StyleDefs::set(const std::string& id, std::string xml_text) {
    for (auto& [k, v] : items)
        if (k == id) {
            v = std::move(xml_text);
            return;
        }
    items.emplace_back(id, std::move(xml_text));
}

const std::string* StyleDefs::get(const std::string& id) const {
    for (const auto& [k, v] : items)
        if (k == id) return &v;
    return nullptr;
}

// ---- detail ----------------------------------------------------------------------------------

namespace detail {

std::unique_ptr<Element> parse_style(const std::string& xml_snippet) {
    auto root = xml::parse(xml_snippet);
    if (root->tag != wn::style) throw ParseError("样式定义不是 w:style 元素");
    return root;
}

bool is_heading_style_name(std::string_view name) {
    const std::string n = norm_name(name);
    for (const char* prefix : {"heading", "标题"}) {
        if (!text::starts_with(n, prefix)) continue;
        std::string rest = text::strip(n.substr(std::string(prefix).size()));
        if (!rest.empty() && text::all_digits(rest)) return true;
    }
    return text::ends_with(n, "级标题") && text::all_digits(n.substr(0, n.size() - std::string("级标题").size())) &&
           n.size() > std::string("级标题").size();
}

std::string style_text(const Element& style) {
    return xml::serialize(style, docxutils::package_prefixes());
}

}  // namespace detail

// ---- Heading style map and resolution ---------------------------------------------------------

namespace detail {

HeadingStyleMap style_map_from_profile(const Json& profile) {
    HeadingStyleMap out;
    const Json* hs = js::get(profile, "headingStyles");
    if (hs == nullptr || !hs->is_object()) return out;
    for (const auto& [key, entry] : hs->items()) {
        if (!entry.is_object()) throw ValueError("headingStyles 的条目不是对象：" + key);
        const std::optional<std::string> sid = js::text_at(entry, "styleId");
        if (!sid || sid->empty()) continue;
        const std::optional<std::int64_t> lvl = num::parse_int(key);
        if (!lvl || *lvl < INT32_MIN || *lvl > INT32_MAX) throw ValueError("headingStyles 的级别不是整数：" + key);
        out[static_cast<int>(*lvl)] = *sid;
    }
    return out;
}

std::optional<std::string> resolve_heading_style(const std::optional<std::string>& target,
                                                 const docxutils::StyleTable* styles_map, int lvl,
                                                 const StyleIdSet& kept) {
    if (!target || target->empty()) return target;
    if (kept.count(*target)) return target;
    if (styles_map == nullptr || styles_map->find(std::string_view(*target)) != nullptr) return target;
    return thesis_heading_style(*styles_map, lvl).value_or(*target);
}

std::optional<int> style_sets_level(const docxutils::StyleTable& styles_map, const docxutils::NumberingTable* numbering,
                                    const std::string& id) {
    const docxutils::LevelContext ctx{&styles_map, numbering, {}};
    const std::optional<docxutils::StyleLevel> sl = docxutils::style_level(ctx, id, std::nullopt, std::nullopt);
    return sl ? std::optional<int>(sl->level) : std::nullopt;
}

std::optional<std::string> thesis_heading_style(const docxutils::StyleTable& styles_map, int lvl,
                                                 const docxutils::NumberingTable* numbering) {
    // A «heading 1» numbered at list level 1 shows «1.1»: it sets the thesis's sections.
    for (const auto& [id, entry] : styles_map.entries)
        if (id && docxutils::is_heading_style_name(table_name(entry), lvl) &&
            style_sets_level(styles_map, numbering, *id).value_or(lvl) == lvl)
            return *id;
    return std::nullopt;
}

}  // namespace detail

// ---- Template style ids --------------------------------------------------------------------------

std::string TemplateStylePlan::id_of(const std::string& template_id) const {
    auto it = id_for.find(template_id);
    return it == id_for.end() ? template_id : it->second;
}

namespace detail {

TemplateStylePlan plan_template_style_ids(const Json& profile, const docxutils::StyleTable& styles_map,
                                          const StyleUse* use, const Element* styles_root,
                                          const docxutils::NumberingTable* numbering) {
    TemplateStylePlan plan;
    const Json* hs = js::get(profile, "headingStyles");
    if (hs == nullptr || !hs->is_object()) return plan;
    std::set<std::string> taken;  // ids given to earlier definitions of this plan
    std::vector<std::pair<std::string, std::optional<std::string>>> named;  // template id, its name
    // A thesis style that holds the name of one of the template's heading styles.
    std::vector<std::string> template_names;
    for (const auto& [key, entry] : hs->items())
        if (auto n = docxutils::profile_style_name(entry)) template_names.push_back(*n);
    auto is_template_style = [&](const std::string& id) {
        const docxutils::StyleEntry* e = styles_map.find(std::string_view(id));
        if (e == nullptr) return false;
        for (const std::string& n : template_names)
            if (docxutils::names_template_style(table_name(*e), n)) return true;
        return false;
    };
    for (const auto& [key, entry] : hs->items()) {
        if (!entry.is_object()) continue;
        const std::optional<std::string> sid = js::text_at(entry, "styleId");
        if (!sid || sid->empty() || plan.id_for.count(*sid)) continue;
        const std::optional<std::string> name = docxutils::profile_style_name(entry);
        const auto lvl = num::parse_int(text::strip(key));
        // The thesis's style of an id is the template's definition itself (a thesis written in
        // the template): it stays the template's style whatever it carries.
        const std::string raw = js::text_at(entry, "xml").value_or("");
        auto is_definition = [&](const std::string& id) {
            if (styles_root == nullptr || raw.empty()) return false;
            const Element* own = docxutils::first_style(*styles_root, id);
            if (own == nullptr) return false;
            try {
                return detail::style_text(*detail::parse_style(detail::style_text(*own))) ==
                       detail::style_text(*detail::parse_style(raw));
            } catch (const Error&) {
                return false;
            }
        };
        // An id is usable when the thesis lacks it, or gives it the template's style: a style of
        // the template's name (or the name an earlier correction gave its definition) that sets
        // headings of this level (a style of no level sets none of another) and carries no
        // paragraph that the correction does not take for a heading of this level.
        auto usable = [&](const std::string& id) {
            if (taken.count(id)) return false;
            const docxutils::StyleEntry* e = styles_map.find(std::string_view(id));
            if (e == nullptr) return true;
            if (is_definition(id)) return true;
            if (!name || !docxutils::names_template_style(table_name(*e), *name)) return false;
            if (lvl) {
                const std::optional<int> serves = style_sets_level(styles_map, numbering, id);
                if (serves && *serves != *lvl) return false;
            }
            if (use == nullptr) return true;
            auto u = use->find(id);
            if (u == use->end()) return true;
            for (const auto& [l, own] : u->second) {
                if (lvl && l == *lvl) continue;
                // A template heading style based on this one (the template's heading 2 on its
                // heading 1) inherits from the template's definition in the copy as it does in
                // the template.
                if (own != id && is_template_style(own)) continue;
                return false;
            }
            return true;
        };
        // The template's definition under the copy name an earlier correction gave it is taken
        // first: the thesis's style of the template's id stayed then, and stays now.
        std::optional<std::string> earlier;
        for (int k = 1; name && !earlier; ++k) {
            const std::string id = "GJ" + *sid + (k == 1 ? "" : "_" + std::to_string(k));
            const docxutils::StyleEntry* e = styles_map.find(std::string_view(id));
            if (e == nullptr) break;
            if (docxutils::same_style_name(table_name(*e), docxutils::template_style_copy_name(*name)) && usable(id))
                earlier = id;
        }
        std::string chosen = earlier.value_or(*sid);
        if (!usable(chosen)) {
            chosen = "GJ" + *sid;
            for (int k = 2; !usable(chosen); ++k) chosen = "GJ" + *sid + "_" + std::to_string(k);
        }
        taken.insert(chosen);
        plan.id_for[*sid] = chosen;
        if (chosen != *sid) plan.fresh.insert(chosen);
        named.emplace_back(*sid, name);
    }
    // One name, one style: a definition whose name a thesis style keeps (one it does not
    // replace) or an earlier definition took, takes the copy name of it.
    std::set<std::string> names_held;
    std::set<std::string> replaced;
    for (const auto& [from, to] : plan.id_for) replaced.insert(to);
    for (const auto& [id, e] : styles_map.entries)
        if (!id || !replaced.count(*id)) names_held.insert(text::lower(text::strip(table_name(e))));
    for (const auto& [sid, name] : named) {
        if (!name) continue;
        std::string chosen = *name;
        if (names_held.count(text::lower(text::strip(chosen)))) {
            const std::string copy = docxutils::template_style_copy_name(*name);
            chosen = copy;
            for (int k = 2; names_held.count(text::lower(text::strip(chosen))); ++k) chosen = copy + std::to_string(k);
        }
        names_held.insert(text::lower(text::strip(chosen)));
        if (chosen != *name) plan.name_for[sid] = chosen;
    }
    // References from the definitions to a thesis heading style that is not planned.
    std::optional<std::string> default_para;
    for (const auto& [id, e] : styles_map.entries)
        if (id && e.type == "paragraph" && e.is_default) {
            default_para = *id;
            break;
        }
    std::vector<std::pair<std::string, std::string>> kept_bases;  // template style id, its base
    for (const auto& [key, entry] : hs->items()) {
        if (!entry.is_object()) continue;
        const std::string x = js::text_at(entry, "xml").value_or("");
        if (x.empty()) continue;
        std::unique_ptr<Element> style;
        try {
            style = xml::parse(x);
        } catch (const Error&) {
            continue;  // the set-up reports a definition that does not parse
        }
        for (const Element* e : style->findall(wn::next)) {
            const std::string v = e->get_or(wn::val);
            if (v.empty() || plan.id_for.count(v)) continue;
            const docxutils::StyleEntry* target = styles_map.find(std::string_view(v));
            if (target != nullptr && detail::is_heading_style_name(table_name(*target)))
                plan.retarget[v] = default_para == v ? std::nullopt : default_para;
        }
        // The base keeps its id only where the thesis's style of that id is the template's base
        // style: a paragraph style of the same name, and no heading style of another level
        // (whose numbering and page break the heading would inherit): a «我的标题3» on the
        // thesis's «标题3» that sets level 3 takes its fonts from there as in the template. A
        // base whose name the profile does not record cannot be shown to be that style.
        const std::optional<std::string> base_name = js::text_at(entry, "basedOnName");
        const std::optional<std::int64_t> entry_level = num::parse_int(text::strip(key));
        for (const Element* e : style->findall(wn::basedOn)) {
            const std::string v = e->get_or(wn::val);
            if (v.empty() || plan.id_for.count(v)) continue;
            const docxutils::StyleEntry* target = styles_map.find(std::string_view(v));
            auto heading_of_this_level = [&] {
                if (!detail::is_heading_style_name(table_name(*target))) return true;
                const std::optional<int> serves = style_sets_level(styles_map, numbering, v);
                return entry_level && serves && *serves == *entry_level;
            };
            const bool same = !plan.rebase.count(v) && target != nullptr &&
                              (target->type.empty() || target->type == "paragraph") && base_name &&
                              docxutils::same_style_name(table_name(*target), *base_name) && heading_of_this_level();
            const std::optional<std::string> sid = js::text_at(entry, "styleId");
            if (same) {
                if (sid) kept_bases.emplace_back(*sid, v);
                continue;
            }
            if (sid) plan.base_replaced.insert(*sid);
            if (default_para != v) plan.rebase[v] = default_para;
        }
    }
    // A base is rebased for every definition: one that a later definition rebased is replaced
    // for the earlier ones that would have kept it too.
    for (const auto& [sid, v] : kept_bases)
        if (plan.rebase.count(v)) plan.base_replaced.insert(sid);
    return plan;
}

std::string rename_style_xml(const std::string& xml_snippet, const TemplateStylePlan& plan) {
    auto style = detail::parse_style(xml_snippet);
    if (const std::string* id = style->get(wn::styleId)) {
        const std::string template_id = *id;
        style->set(wn::styleId, plan.id_of(template_id));
        if (auto n = plan.name_for.find(template_id); n != plan.name_for.end())
            if (Element* name = style->find(wn::name)) name->set(wn::val, n->second);
    }
    for (const std::string* ref : {&wn::basedOn, &wn::next, &wn::link})
        for (Element* e : style->findall(*ref)) {
            const std::string* v = e->get(wn::val);
            if (v == nullptr) continue;
            if (plan.id_for.count(*v)) {
                e->set(wn::val, plan.id_of(*v));
                continue;
            }
            if (ref == &wn::link) continue;
            const auto& table = ref == &wn::basedOn ? plan.rebase : plan.retarget;
            auto it = table.find(*v);
            if (it == table.end()) continue;
            if (it->second) e->set(wn::val, *it->second);
            else style->remove(e);
        }
    return detail::style_text(*style);
}

}  // namespace detail

// ---- A definition with what its base chain gives ---------------------------------------------------

namespace {

std::unique_ptr<Element> copy_tree(Element& into, const Element& from) {
    auto e = into.make(from.tag);
    e->attrs = from.attrs;
    for (const auto& c : from.children()) e->append(copy_tree(*e, *c));
    return e;
}

// Attributes that one level states together: a level that states any of a group gives all of
// it (the first-line or hanging indent, a line with its rule, a font slot with its theme).
const std::vector<std::vector<std::string_view>> ATTR_GROUPS = {
    {"firstLine", "firstLineChars", "hanging", "hangingChars"},
    {"line", "lineRule"},
    {"ascii", "asciiTheme"},
    {"hAnsi", "hAnsiTheme"},
    {"eastAsia", "eastAsiaTheme"},
    {"cs", "cstheme"},
};

// The base's attributes that `own` does not state go into it, group by group.
void take_attrs(Element& own, const Element& base) {
    auto group_of = [](std::string_view local) -> const std::vector<std::string_view>* {
        for (const auto& g : ATTR_GROUPS)
            if (std::find(g.begin(), g.end(), local) != g.end()) return &g;
        return nullptr;
    };
    auto states = [&](std::string_view local) {
        for (const auto& [k, v] : own.attrs) {
            (void)v;
            if (k.local() == local) return true;
        }
        return false;
    };
    std::vector<std::pair<std::string, std::string>> add;
    for (const auto& [k, v] : base.attrs) {
        if (own.get(k.view()) != nullptr) continue;
        const std::string local(k.local());
        if (const auto* g = group_of(local)) {
            bool stated = false;
            for (std::string_view m : *g) stated = stated || states(m);
            if (stated) continue;
        }
        add.emplace_back(k.str(), v);
    }
    for (const auto& [k, v] : add) own.set(k, v);
}

// Properties a base lends that the copy cannot use: the template's lists and the tab stops
// that place their labels, and revision marks.
bool lent(std::string_view local) {
    return local != "numPr" && local != "tabs" && local != "pStyle" && local != "rStyle" && local != "pPrChange" &&
           local != "rPrChange" && local != "sectPr";
}

}  // namespace

namespace detail {

void lend_props(Element& into, const Element& base, const std::string& tag, const std::vector<std::string_view>& seq) {
    const Element* from = base.find(tag);
    if (from == nullptr) return;
    Element* own = into.find(tag);
    for (const auto& c : from->children()) {
        const auto [uri, local] = xml::split_name(c->tag);
        if (uri != docxutils::W || !lent(local)) continue;
        if (own == nullptr) own = detail::place_in_sequence(into, into.make(tag), STYLE_SEQUENCE);
        if (Element* mine = own->find(c->tag)) {
            // Properties of several attributes inherit each attribute on its own.
            if (local == "rFonts" || local == "spacing" || local == "ind" || local == "lang") take_attrs(*mine, *c);
            continue;
        }
        detail::place_in_sequence(*own, copy_tree(*own, *c), seq);
    }
}

std::string with_base_chain(const std::string& xml_snippet, const Json& chain, std::string_view stop_name) {
    if (!chain.is_array() || chain.empty()) return xml_snippet;
    auto style = detail::parse_style(xml_snippet);
    for (const Json& link : chain) {
        if (!link.is_object()) break;
        const std::optional<std::string> name = js::text_at(link, "name");
        const std::optional<std::string> x = js::text_at(link, "xml");
        if (!x || x->empty() || (name && docxutils::same_style_name(*name, stop_name))) break;
        std::unique_ptr<Element> base;
        try {
            base = detail::parse_style(*x);
        } catch (const Error&) {
            break;
        }
        lend_props(*style, *base, wn::pPr, detail::PPR_SEQUENCE);
        lend_props(*style, *base, wn::rPr, detail::RPR_SEQUENCE);
    }
    return detail::style_text(*style);
}

}  // namespace detail

// ---- Template heading style definitions ----------------------------------------------------------

std::string inject_outline(const std::string& xml_snippet, int level) {
    auto style = detail::parse_style(xml_snippet);
    if (level < 0 || level > 9) return detail::style_text(*style);
    Element* ppr = style->find(wn::pPr);
    if (ppr == nullptr) ppr = detail::place_in_sequence(*style, std::make_unique<Element>(wn::pPr), STYLE_SEQUENCE);
    for (Element* o : ppr->findall(wn::outlineLvl)) ppr->remove(o);
    auto lvl = std::make_unique<Element>(wn::outlineLvl);
    lvl->set(wn::val, std::to_string(level == 0 ? 9 : level - 1));
    detail::place_in_sequence(*ppr, std::move(lvl), detail::PPR_SEQUENCE);
    return detail::style_text(*style);
}

namespace detail {

std::string with_thesis_numbering(const std::string& xml_snippet, const Element* replaced) {
    auto style = detail::parse_style(xml_snippet);
    const Element* keep = nullptr;
    const Element* keep_tabs = nullptr;
    if (replaced != nullptr)
        if (const Element* ppr = replaced->find(wn::pPr)) {
            keep = ppr->find(wn::numPr);
            if (keep != nullptr) keep_tabs = ppr->find(TABS);
        }
    Element* ppr = style->find(wn::pPr);
    Element* own = ppr != nullptr ? ppr->find(wn::numPr) : nullptr;
    Element* own_tabs = ppr != nullptr ? ppr->find(TABS) : nullptr;
    if (own == nullptr && keep == nullptr && own_tabs == nullptr) return xml_snippet;
    if (own != nullptr) ppr->remove(own);
    if (own_tabs != nullptr) ppr->remove(own_tabs);
    if (keep != nullptr) {
        if (ppr == nullptr) ppr = detail::place_in_sequence(*style, std::make_unique<Element>(wn::pPr), STYLE_SEQUENCE);
        for (const Element* from : {keep, keep_tabs}) {
            if (from == nullptr) continue;
            auto copy = std::make_unique<Element>(from->tag);
            for (const auto& c : from->children()) copy->append(c->tag)->attrs = c->attrs;
            detail::place_in_sequence(*ppr, std::move(copy), detail::PPR_SEQUENCE);
        }
    }
    return detail::style_text(*style);
}

std::string outline_for_level(const std::string& xml_snippet, int level, bool base_replaced, bool renamed) {
    auto style = detail::parse_style(xml_snippet);
    std::optional<std::int64_t> stated;
    if (const Element* ppr = style->find(wn::pPr))
        if (const Element* o = ppr->find(wn::outlineLvl)) stated = num::parse_int(text::strip(o->get_or(wn::val)));
    if (!stated && !renamed)
        if (const Element* n = style->find(wn::name))
            for (int k = 1; k <= 9 && !stated; ++k)
                if (docxutils::is_heading_style_name(n->get_or(wn::val), k)) stated = k - 1;
    if (stated ? *stated == level - 1 : !base_replaced && !renamed) return xml_snippet;
    return inject_outline(xml_snippet, level);
}

std::string remove_indent_from_style_xml(const std::string& xml_snippet) {
    auto style = detail::parse_style(xml_snippet);
    if (Element* ppr = style->find(wn::pPr))
        if (Element* ind = ppr->find(wn::ind)) {
            // An indent that states none in every form already is what the level asks, and it
            // is what cancels the base style's: removed, the heading would take the body's
            // first-line indent from Normal.
            bool states_none = true;
            for (const auto* key : {&wn::firstLine, &wn::firstLineChars, &wn::hanging, &wn::hangingChars})
                if (const std::string* v = ind->get(*key)) {
                    const std::optional<std::int64_t> n = num::parse_int(text::strip(*v));
                    if (!n || *n != 0) states_none = false;
                }
            if (!states_none || (!ind->get(wn::firstLine) && !ind->get(wn::firstLineChars) && !ind->get(wn::hanging) &&
                                 !ind->get(wn::hangingChars))) {
                // Its left and right indents stay: they hold a numbered title where the style
                // puts it, against the indent of the list's level.
                for (const auto* key : {&wn::firstLine, &wn::firstLineChars, &wn::hanging, &wn::hangingChars})
                    ind->erase_attr(*key);
                if (ind->attrs.empty()) ppr->remove(ind);
            }
        }
    return detail::style_text(*style);
}

void inject_style_defs_into(Element& styles_root, const StyleDefs& need_defs) {
    // Every definition of an injected id goes: a second definition of the same id would
    // otherwise stand ahead of the template's and shadow it.
    std::set<std::string> ids;
    for (const auto& [id, x] : need_defs.items) ids.insert(id);
    std::vector<Element*> doomed;
    for (const auto& c : styles_root.children())
        if (c->tag == wn::style)
            if (const std::string* id = c->get(wn::styleId))
                if (ids.count(*id)) doomed.push_back(c.get());
    for (Element* e : doomed) styles_root.remove(e);
    for (const auto& [id, x] : need_defs.items) {
        if (x.empty()) continue;
        styles_root.append(detail::parse_style(x));
    }
}

std::string inject_style_defs(const std::string& src, const StyleDefs& need_defs) {
    std::unique_ptr<Element> root;
    {
        zipio::Archive z(src);
        root = docxutils::detail::read_zip_xml(z, "word/styles.xml");
    }
    if (!root) throw MissingEntryError("文档缺少 word/styles.xml");
    detail::inject_style_defs_into(*root, need_defs);
    return docxutils::to_doc_xml(*root);
}

}  // namespace detail

}  // namespace qorv::headings_fix
