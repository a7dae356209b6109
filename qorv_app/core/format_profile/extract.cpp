// Assembling the format profile of a school template: style summaries, heading anchors with
// the comments' overrides, the merged requirements per level and category, the table rule,
// sample reference entries and the comment-driven spec section. The template is only read.
#include <algorithm>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/reading/reading.hpp"

namespace qorv::format_profile {

namespace {

// How far past the reference-list title samples are sought, and how many are kept.
constexpr std::size_t REF_WINDOW_PARAGRAPHS = 60;
constexpr std::size_t REF_EXAMPLES_MAX = 8;

// Present, not null and not the empty text.
bool nonempty(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr || v->is_null()) return false;
    return !(v->is_string() && v->get_ref<const std::string&>().empty());
}

const Json& object_or_empty(const Json* v) {
    static const Json empty = Json::object();
    return (v != nullptr && v->is_object()) ? *v : empty;
}

// Heading summaries per level: the last qualifying style of a level wins, whatever its type
// (a linked character style later in the table replaces its paragraph style).
Json heading_summaries(const StyleTable& styles) {
    Json headings = Json::object();
    for (const auto& [id, info] : styles.entries) {
        const std::string sid = id.value_or("");
        const std::string nm = info.name.value_or("");
        if (!docxutils::is_numbered_heading_style(sid, nm)) continue;
        const std::optional<int> lvl = detail::style_level(sid, nm);
        if (!lvl || *lvl < 1 || *lvl > 3) continue;
        StyleSummary s = make_style_summary(sid, &info, &styles);
        if (!id) s["styleId"] = nullptr;
        headings[std::to_string(*lvl)] = std::move(s);
    }
    return headings;
}

TableRule table_rule(const std::vector<docxutils::TableBordersRecord>& tbls) {
    if (tbls.empty()) return make_table_rule(std::nullopt);
    const Json& b = tbls.front();
    auto drawn = [&](std::string_view edge) {
        const Json* v = js::get(b, edge);
        return v != nullptr && !v->is_null() && !(v->is_string() && v->get_ref<const std::string&>() == "none");
    };
    const bool vertical = drawn("insideV") || drawn("left") || drawn("right");
    return make_table_rule(!vertical && drawn("top") && drawn("bottom"));
}

// The numbered entries that follow the template's reference-list title.
Json reference_examples(const Element& root, const StyleTable& styles) {
    static const rx::Regex numbered("^\\[\\d+\\]");
    std::vector<std::string> texts;
    for (const Element* p : detail::template_paragraphs(root)) texts.push_back(detail::para_text(*p));
    Json out = Json::array();
    // Instruction sentences that merely begin with the word («参考文献按引用顺序编号……»)
    // are no title, nor is a heading of the writing guide with no entries under it.
    const std::optional<std::size_t> start = detail::reference_list_title(root, &styles);
    if (!start) return out;
    const std::size_t stop = std::min(texts.size(), *start + REF_WINDOW_PARAGRAPHS);
    std::vector<std::string> window(texts.begin() + static_cast<std::ptrdiff_t>(*start),
                                    texts.begin() + static_cast<std::ptrdiff_t>(stop));
    // A paragraph may hold several entries separated by line breaks in its text.
    for (const std::string& line : text::splitlines(text::join(window, "\n"))) {
        std::string t = text::strip(line);
        if (!rx::match(numbered, t)) continue;
        out.push_back(std::move(t));
        if (out.size() == REF_EXAMPLES_MAX) break;
    }
    return out;
}

// Comment requirements override what the anchor's own style says about size and font.
void apply_comment_overrides(Json& anchors, const Json& cats) {
    static const char* const cat_keys[] = {"h1", "h2", "h3"};
    for (int lvl = 1; lvl <= 3; ++lvl) {
        Json* a = js::get(anchors, std::to_string(lvl));
        if (a == nullptr) continue;
        const Json* cspec = js::get(cats, cat_keys[lvl - 1]);
        if (cspec == nullptr || !js::truthy(*cspec)) continue;
        if (nonempty(*cspec, "size")) {
            (*a)["size"] = *js::get(*cspec, "size");
            (*a)["from_comment"] = true;
        }
        if (nonempty(*cspec, "zh_font")) {
            (*a)["font"] = *js::get(*cspec, "zh_font");
            (*a)["from_comment"] = true;
        }
        if (js::present(*cspec, "outline_level")) {
            (*a)["outline_level"] = *js::get(*cspec, "outline_level");
            (*a)["outline_from_comment"] = true;
        }
    }
}

// What the style shows, inherited values included.
FormatSpec style_spec_of(const StyleTable& styles, std::string_view sid) { return detail::style_spec(styles, sid); }

Json merged_levels(const StyleTable& styles, const Json& anchors, const Json* body, const Json& cats,
                   const Json& shown) {
    static const char* const cat_keys[] = {"h1", "h2", "h3"};
    Json levels = Json::object();
    for (int lvl = 1; lvl <= 3; ++lvl) {
        const std::string key = std::to_string(lvl);
        // A level holds what most of its headings show, over its own style where the template
        // gives it one: a template that sets its chapter titles in another style or by their
        // own run properties shows its rule in them alone.
        FormatSpec base = Json::object();
        const Json* a = js::get(anchors, key);
        const std::optional<std::string> sid = a != nullptr ? js::text_at(*a, "styleId") : std::nullopt;
        if (sid) base = style_spec_of(styles, *sid);
        base = detail::with_shown(base, object_or_empty(js::get(shown, key)));
        levels[key] = detail::merge_specs(base, object_or_empty(js::get(cats, cat_keys[lvl - 1])));
    }
    // Level 4 has no style of the profile's own: where the template sets its level-4 headings
    // in a style, they show its rule, which is no level-3 heading's.
    if (const Json* h4 = js::get(shown, "4"); h4 && h4->is_object() && !h4->empty()) levels["4"] = *h4;
    std::string body_sid = "Normal";
    if (body != nullptr && js::nonempty_text(*body, "styleId")) body_sid = *js::text_at(*body, "styleId");
    levels["body"] = detail::merge_specs(detail::with_shown(style_spec_of(styles, body_sid), object_or_empty(js::get(shown, "body"))),
                                         object_or_empty(js::get(cats, "body")));
    for (const auto& [k, v] : cats.items()) {
        if (k == "body" || k == "1" || k == "2" || k == "3") continue;
        levels[k] = v;
    }
    return levels;
}

// A style without w:type is a paragraph style, as Word reads it.
bool paragraph_style(const StyleEntry& e) { return e.type.empty() || e.type == "paragraph"; }

std::optional<std::size_t> index_of(const StyleTable& styles, std::string_view sid) {
    for (std::size_t i = 0; i < styles.entries.size(); ++i)
        if (styles.entries[i].first && *styles.entries[i].first == sid) return i;
    return std::nullopt;
}

std::optional<std::size_t> default_paragraph_style(const StyleTable& styles) {
    for (std::size_t i = 0; i < styles.entries.size(); ++i) {
        const StyleEntry& e = styles.entries[i].second;
        if (paragraph_style(e) && e.is_default) return i;
    }
    return std::nullopt;
}

}  // namespace

namespace detail {

std::optional<std::size_t> body_style_index(const StyleTable& styles) {
    if (const std::optional<std::size_t> d = default_paragraph_style(styles)) return d;
    for (std::size_t i = 0; i < styles.entries.size(); ++i) {
        const auto& [id, e] = styles.entries[i];
        if (!paragraph_style(e)) continue;
        if (docxutils::is_body_style_name(id.value_or("")) || docxutils::is_body_style_name(e.name.value_or("")))
            return i;
    }
    return std::nullopt;
}

namespace {

// The template's paragraphs from its first chapter to its reference-list title, sorted by
// role: its body text and its headings of levels 1 to 3 (indices into `paras`).
struct TemplateRoles {
    std::vector<docxutils::ParagraphRecord> paras;
    std::vector<std::size_t> body;
    std::vector<std::size_t> heading[4];
};

// An item Word numbers, or one in a list style: no sample of the body text.
bool list_item_of(const StyleTable& styles, const docxutils::NumberingTable* numbering, const docxutils::ParagraphRecord& p) {
    if (p.style_name && docxutils::is_list_style_name(*p.style_name)) return true;
    if (p.style && docxutils::is_list_style_name(*p.style)) return true;
    return numbering && docxutils::list_place(styles, *numbering, p.style, p.num).has_value();
}

// A title typed in the body's own look shows nothing of its level: typed titles are samples
// only where one of them sets itself apart (a size, a font, a weight or an alignment of its
// own).
bool typed_titles_speak(const std::vector<docxutils::ParagraphRecord>& paras, const std::vector<std::size_t>& typed) {
    return std::any_of(typed.begin(), typed.end(), [&](std::size_t i) {
        const docxutils::ParagraphRecord& p = paras[i];
        for (const char* k : {"eastAsia", "sz", "bold"})
            if (js::present(p.rpr, k)) return true;
        return p.set_apart || js::present(p.pPr, "jc");
    });
}

TemplateRoles template_roles(const Element& root, const StyleTable& styles,
                             const docxutils::NumberingTable* numbering, const Json* anchors = nullptr) {
    // The template read as every stage reads a thesis, with its own heading styles, over the
    // words of its samples: what the reading gives as a heading of a level or as body text
    // speaks for that level's rule; a line of rules it states is no sample of anything.
    Json own = Json::object();
    if (anchors) own["headingStyles"] = *anchors;
    reading::ThesisReading rd = read_template(root, styles, numbering, &own).rd;
    auto list_item = [&](const docxutils::ParagraphRecord& p) { return list_item_of(styles, numbering, p); };
    TemplateRoles roles;
    std::vector<std::size_t> list_items;
    std::vector<std::size_t> typed[4];
    for (std::size_t i = 0; i < rd.paras.size(); ++i) {
        const reading::ParagraphReading& r = rd.roles[i];
        if (r.part != reading::Part::body) continue;
        if (r.role == reading::Role::heading) {
            // A heading speaks for its level where its style sets it there: a numbered line in
            // the body's style may be a list item or a sample of nothing. Where no style sets
            // any heading of the level, the titles typed by hand at it are its samples.
            if (r.level >= 1 && r.level <= 4) {
                if (r.reading.source == docxutils::LevelSource::styled)
                    roles.heading[r.level - 1].push_back(i);
                else if (r.reading.source == docxutils::LevelSource::typed)
                    typed[r.level - 1].push_back(i);
            }
        } else if (r.role == reading::Role::body && (!rd.first_chap || i != *rd.first_chap)) {
            (list_item(rd.paras[i]) ? list_items : roles.body).push_back(i);
        }
    }
    for (int l = 0; l < 4; ++l)
        if (roles.heading[l].empty() && typed_titles_speak(rd.paras, typed[l])) roles.heading[l] = std::move(typed[l]);
    // List items are no body text where the template shows body text beside them.
    if (roles.body.empty()) roles.body = std::move(list_items);
    roles.paras = std::move(rd.paras);
    return roles;
}

// The groups of profile keys that one reading of a paragraph gives together.
const std::vector<std::vector<std::string>>& shown_key_groups() {
    static const std::vector<std::vector<std::string>> groups = {
        {"zh_font"}, {"en_font", "en_as_zh"}, {"sz"}, {"bold"}, {"align"}, {"line_rule", "line_val", "line_val_max"},
        {"before_pt", "before_lines"}, {"after_pt", "after_lines"},
        {"indent_type", "indent_chars", "hanging_chars", "hanging_cm"}};
    return groups;
}

// For each key group, the values that more than half of the paragraphs show, where at least
// two of them do (or the one paragraph there is does) and they state the group at all.
// `headings`: the paragraphs are headings of one level, whose weight and alignment are part
// of their look even where no style states them: words that no style sets bold show
// regular, a paragraph that no style aligns shows flush left.
FormatSpec majority_shown(const TemplateRoles& roles, const std::vector<std::size_t>& which, const StyleTable& styles,
                          bool headings = false) {
    std::vector<FormatSpec> shown;
    for (std::size_t i : which) {
        const std::optional<docxutils::ResolvedProps> r = docxutils::shown_props(styles, roles.paras[i]);
        if (!r) continue;
        Json info = Json::object();
        info["rPr"] = r->rPr;
        info["pPr"] = r->pPr;
        FormatSpec spec = detail::style_spec(info);
        if (headings) {
            // The weight of all its words, not of the first run alone; a title partly bold
            // states none.
            const std::optional<docxutils::ShownWeight> w = docxutils::shown_weight(styles, roles.paras[i]);
            if (w && *w != docxutils::ShownWeight::mixed)
                spec["bold"] = *w == docxutils::ShownWeight::bold;
            else
                js::erase(spec, "bold");
            if (!js::present(spec, "align")) spec["align"] = "left";
        }
        // Latin text («1.1», «SQL») set in the Chinese font the Latin slot names shows that
        // font: no Latin font of its own, and none to impose.
        if (!js::present(spec, "en_font") && docxutils::holds_latin_text(roles.paras[i].text)) {
            std::optional<std::string> latin = js::text_at(r->rPr, "hAnsi");
            if (!latin || latin->empty()) latin = js::text_at(r->rPr, "ascii");
            if (latin && docxutils::is_cjk_font(*latin)) spec["en_as_zh"] = true;
        }
        shown.push_back(std::move(spec));
    }
    FormatSpec out = Json::object();
    for (const auto& group : shown_key_groups()) {
        std::vector<std::pair<Json, std::size_t>> votes;
        for (const FormatSpec& s : shown) {
            Json part = Json::object();
            for (const std::string& k : group)
                if (const Json* v = js::get(s, k)) part[k] = *v;
            auto it = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == part; });
            if (it == votes.end())
                votes.emplace_back(std::move(part), 1);
            else
                ++it->second;
        }
        for (const auto& [part, count] : votes)
            if (!part.empty() && (count >= 2 || shown.size() == 1) && 2 * count > shown.size())
                for (const auto& [k, v] : part.items()) out[k] = v;
    }
    return out;
}

}  // namespace

std::optional<std::size_t> body_text_style_index(const Element& root, const StyleTable& styles,
                                                 const docxutils::NumberingTable* numbering) {
    const TemplateRoles roles = template_roles(root, styles, numbering);
    // A paragraph without a style of its own (or naming none the table defines) shows the
    // default paragraph style.
    const std::optional<std::size_t> fallback = default_paragraph_style(styles);
    std::vector<std::pair<std::size_t, std::size_t>> votes;  // style index, paragraphs
    std::size_t total = 0;
    for (std::size_t i : roles.body) {
        const docxutils::ParagraphRecord& p = roles.paras[i];
        std::optional<std::size_t> sid = p.style ? index_of(styles, *p.style) : std::nullopt;
        if (sid && !paragraph_style(styles.entries[*sid].second)) sid.reset();
        if (!sid) sid = fallback;
        if (!sid) continue;
        ++total;
        auto it = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == *sid; });
        if (it == votes.end())
            votes.emplace_back(*sid, 1);
        else
            ++it->second;
    }
    for (const auto& [sid, count] : votes)
        if (2 * count > total) return sid;
    return std::nullopt;
}

Json shown_role_specs(const Element& root, const StyleTable& styles, const docxutils::NumberingTable* numbering,
                      const Json* anchors) {
    const TemplateRoles roles = template_roles(root, styles, numbering, anchors);
    Json out = Json::object();
    if (FormatSpec b = majority_shown(roles, roles.body, styles); !b.empty()) out["body"] = std::move(b);
    for (int lvl = 1; lvl <= 4; ++lvl)
        if (FormatSpec h = majority_shown(roles, roles.heading[lvl - 1], styles, true); !h.empty())
            out[std::to_string(lvl)] = std::move(h);
    return out;
}

FormatSpec with_shown(const FormatSpec& base, const FormatSpec& shown) {
    FormatSpec out = base.is_object() ? base : Json::object();
    if (!shown.is_object()) return out;
    for (const auto& group : shown_key_groups()) {
        if (std::none_of(group.begin(), group.end(), [&](const std::string& k) { return js::present(shown, k); }))
            continue;
        // Keys keep their places: a profile whose paragraphs show their style reads as before.
        for (const std::string& k : group) {
            if (const Json* v = js::get(shown, k))
                out[k] = *v;
            else
                js::erase(out, k);
        }
    }
    return out;
}

}  // namespace detail

namespace {

// The profile held against its own template: a rule the template's own paragraphs of a level
// mostly break is misread from them (a style their text does not show, a sample that is no
// paragraph of the level). Such a part takes what those paragraphs show where most of them
// agree, and stays where they agree on nothing; a part a comment states stands, whatever the
// template's text does.
void hold_against_template(Json& profile, const Element& root, const StyleTable& styles,
                           const docxutils::NumberingTable& numbering, const Json& cats) {
    static const char* const CAT_OF[] = {"body", "h1", "h2", "h3", "h4"};
    // Twice at most: a part taken from the paragraphs is itself met by most of them.
    for (int pass = 0; pass < 2; ++pass) {
        reading::ThesisReading rd = detail::read_template(root, styles, &numbering, &profile).rd;
        const reading::Rules rules = reading::resolve_rules(&profile);
        detail::TemplateRoles roles;
        std::map<std::string, std::map<std::string_view, std::size_t>> broken;  // level -> group -> paragraphs
        // Typed titles speak for a level only where no style sets a heading of it, as their
        // samples do (template_roles); they are counted apart until that is known.
        std::map<std::string, std::map<std::string_view, std::size_t>> broken_typed;
        std::vector<std::size_t> typed[4];
        for (std::size_t i = 0; i < rd.paras.size(); ++i) {
            const reading::ParagraphReading& r = rd.roles[i];
            if (r.part != reading::Part::body) continue;
            std::string key;
            bool by_hand = false;
            if (r.role == reading::Role::heading && r.level >= 1 && r.level <= 4 &&
                r.reading.source == docxutils::LevelSource::styled) {
                key = std::to_string(r.level);
                roles.heading[r.level - 1].push_back(i);
            } else if (r.role == reading::Role::heading && r.level >= 1 && r.level <= 4 &&
                       r.reading.source == docxutils::LevelSource::typed) {
                key = std::to_string(r.level);
                typed[r.level - 1].push_back(i);
                by_hand = true;
            } else if (r.role == reading::Role::body && !detail::list_item_of(styles, &numbering, rd.paras[i])) {
                key = "body";
                roles.body.push_back(i);
            } else {
                continue;
            }
            std::set<std::string_view> groups;
            for (const format_checker::Issue& f : format_checker::paragraph_findings(profile, rules, r, rd.paras[i], &styles, &numbering))
                if (const auto g = format_checker::finding_group(f)) groups.insert(*g);
            for (std::string_view g : groups) ++(by_hand ? broken_typed : broken)[key][g];
        }
        for (int l = 0; l < 4; ++l) {
            if (!roles.heading[l].empty() || !detail::typed_titles_speak(rd.paras, typed[l])) continue;
            roles.heading[l] = std::move(typed[l]);
            const std::string key = std::to_string(l + 1);
            if (const auto bt = broken_typed.find(key); bt != broken_typed.end()) broken[key] = bt->second;
        }
        roles.paras = std::move(rd.paras);
        bool changed = false;
        Json& levels = profile["levels"];
        for (int k = 0; k < 5; ++k) {
            const std::string key = k == 0 ? "body" : std::to_string(k);
            const std::vector<std::size_t>& members = k == 0 ? roles.body : roles.heading[k - 1];
            const auto b = broken.find(key);
            if (b == broken.end() || members.empty() || !levels.is_object() || !js::get(levels, key)) continue;
            const Json& stated = object_or_empty(js::get(cats, CAT_OF[k]));
            // A Latin font shows only in Latin text: the paragraphs that hold none say nothing of it.
            std::vector<std::size_t> latin;
            for (std::size_t i : members)
                if (docxutils::holds_latin_text(roles.paras[i].text)) latin.push_back(i);
            std::optional<FormatSpec> shown, shown_latin;
            for (const auto& [group, count] : b->second) {
                const bool latin_group = group == "en_font";
                if (2 * count <= (latin_group ? latin.size() : members.size())) continue;
                const std::vector<std::string>& keys = format_checker::group_keys(group);
                if (std::any_of(keys.begin(), keys.end(), [&](const std::string& kk) { return js::present(stated, kk); }))
                    continue;
                if (latin_group && !shown_latin) shown_latin = detail::majority_shown(roles, latin, styles, k != 0);
                if (!latin_group && !shown) shown = detail::majority_shown(roles, members, styles, k != 0);
                const FormatSpec* from = latin_group ? &*shown_latin : &*shown;
                // Where they show no value of their own that most of them agree on, the
                // template says nothing better than the rule.
                if (std::none_of(keys.begin(), keys.end(), [&](const std::string& kk) { return js::present(*from, kk); }))
                    continue;
                Json& rule = levels[key];
                for (const std::string& kk : keys) js::erase(rule, kk);
                for (const std::string& kk : keys)
                    if (const Json* v = js::get(*from, kk)) rule[kk] = *v;
                changed = true;
            }
        }
        if (!changed) break;
    }
}

// The key of `levels` a category's rule stands under: "1" to "3" for the heading levels.
std::string level_key(const std::string& cat) {
    if (cat == "h1") return "1";
    if (cat == "h2") return "2";
    if (cat == "h3") return "3";
    return cat;
}

// Where each rule of `levels` comes from, by the highest-ranking source that gave it a key:
// the comments, the template's own text, its samples, its styles. A rule with no key has no
// source.
Json rule_sources(const Json& levels, const Json& commented, const Json& stated, const std::set<std::string>& shared,
                  const Json& sampled, const Json& shown) {
    Json out = Json::object();
    for (const auto& [key, rule] : levels.items()) {
        // The levels' own keys speak for them; their categories' copies need no word.
        if (!rule.is_object() || rule.empty() || key == "h1" || key == "h2" || key == "h3") continue;
        const std::string cat = key == "1" || key == "2" || key == "3" ? "h" + key : key;
        auto holds = [&](const Json& m) { return js::truthy_at(m, cat); };
        const bool level = key == "1" || key == "2" || key == "3" || key == "4" || key == "body";
        std::string source = "style";
        if (holds(commented))
            source = "comments";
        else if (holds(stated) || shared.count(cat))
            source = "text";
        else if (level ? js::truthy_at(shown, key) : holds(sampled))
            source = "sample";
        out[key] = source;
    }
    return out;
}

}  // namespace

Json extract(const std::string& path) {
    const StyleTable styles = docxutils::load_styles(path);
    Json headings = heading_summaries(styles);
    const docxutils::DocumentHandle doc = docxutils::load(path);
    const Element& root = *doc.root;

    // The body is the style the template's body text uses; a template that formats its body
    // text in a style of its own leaves the default style to what is not body text.
    Json body = nullptr;
    const docxutils::NumberingTable numbering = docxutils::load_numbering(path);
    std::optional<std::size_t> bi = detail::body_text_style_index(root, styles, &numbering);
    if (!bi) bi = detail::body_style_index(styles);
    if (bi) {
        const auto& [id, info] = styles.entries[*bi];
        body = make_style_summary(id.value_or(""), &info, &styles);
    }
    // The template's page setup of its body: the section that holds its first chapter, as the
    // one reading finds it (else the last); a cover, a declaration or a back page may be a
    // section of its own with margins that no chapter is given.
    Json page;
    {
        const reading::ThesisReading rd = detail::read_template(root, styles, &numbering).rd;
        page = docxutils::body_section_margins(docxutils::section_margins_list(root), rd.paras, rd.first_chap);
    }
    TableRule tables = table_rule(docxutils::tables(root));
    Json ref_example = reference_examples(root, styles);

    CommentSpecs comment_specs = docxutils::extract_comment_specs(docxutils::comments(path));
    if (!comment_specs.cats.is_object()) comment_specs.cats = Json::object();
    const Json commented = comment_specs.cats;
    // The samples only fill what the comments left out; they must be in before the spec
    // section and the levels are built from the categories.
    detail::extract_structural_dual_specs(root, comment_specs.cats, &styles);
    const Json sampled = comment_specs.cats;

    Json anchors = detail::heading_style_map(path, styles, docxutils::load(path));
    apply_comment_overrides(anchors, commented);
    // What the template states in its own text ranks with its comments, under them where
    // both state a key, and over its samples and styles.
    Json own = Json::object();
    own["headingStyles"] = anchors;
    const detail::StatedRules stated = detail::stated_rules(detail::read_template(root, styles, &numbering, &own));
    for (const auto& [cat, rule] : stated.cats.items()) {
        Json& c = comment_specs.cats[cat];
        if (const Json* comment = js::get(commented, cat); comment && js::truthy(*comment))
            c = detail::merge_specs(rule, *comment);
        else
            c = detail::merge_specs(js::truthy(c) ? c : Json::object(), rule);
    }
    const Json& cats = comment_specs.cats;
    SpecSection spec = detail::build_spec(comment_specs);

    // Where no comment states a key, a level holds what the template's own paragraphs of it
    // show, where most of them agree: a school that sets its body text or its headings over
    // a style of other values shows its rule in them, not in the style.
    const Json shown = detail::shown_role_specs(root, styles, &numbering, &anchors);
    Json levels = merged_levels(styles, anchors, body.is_null() ? nullptr : &body, cats, shown);
    // The body summary names the body rule's face and size where the body text shows them
    // (a comment's over them).
    if (const Json* b = js::get(shown, "body"); b && body.is_object()) {
        const Json& rule = levels["body"];
        if (js::present(*b, "zh_font"))
            if (const std::optional<std::string> f = js::text_at(rule, "zh_font")) body["font"] = *f;
        if (const Json* sz = js::get(rule, "sz"); js::present(*b, "sz") && sz && sz->is_number_integer())
            body["size"] = js::plain(*sz);
    }

    // The summaries and anchors also carry the merged requirements, without giving up the
    // values they hold already (a summary's raw size, a comment's size and font).
    for (const auto& [k, ls] : levels.items()) {
        if (k == "body") {
            if (body.is_object()) copy_missing_keys(body, ls);
            continue;
        }
        if (Json* h = js::get(headings, k)) copy_missing_keys(*h, ls);
        if (Json* a = js::get(anchors, k)) copy_missing_keys(*a, ls);
    }

    FormatProfile profile = Json::object();
    {
        // The levels as the template's own paragraphs hold them.
        Json held = Json::object();
        held["headingStyles"] = anchors;
        held["levels"] = levels;
        held["spec"] = spec;
        hold_against_template(held, root, styles, numbering, cats);
        levels = held["levels"];
    }
    // A part whose format the template says is another's takes that part's rule, under what
    // it states of its own and what a comment states of it.
    std::set<std::string> shared;
    for (const auto& [cat, other] : stated.same_as) {
        const Json* from = js::get(levels, level_key(other));
        if (!from || !js::truthy(*from)) continue;
        FormatSpec rule = detail::merge_specs(*from, object_or_empty(js::get(stated.cats, cat)));
        if (const Json* comment = js::get(commented, cat); comment && js::truthy(*comment))
            rule = detail::merge_specs(rule, *comment);
        comment_specs.cats[cat] = rule;
        levels[level_key(cat)] = rule;
        shared.insert(cat);
    }
    if (!shared.empty()) spec = detail::build_spec(comment_specs);
    Json sources = rule_sources(levels, commented, stated.cats, shared, sampled, shown);
    profile["source"] = std::filesystem::path(path).filename().string();
    profile["headings"] = std::move(headings);
    profile["headingStyles"] = std::move(anchors);
    profile["body"] = std::move(body);
    profile["levels"] = std::move(levels);
    profile["page"] = std::move(page);
    profile["tables"] = std::move(tables);
    profile["refExample"] = std::move(ref_example);
    profile["spec"] = std::move(spec);
    profile["comment_count"] = comment_specs.count;
    profile["sources"] = std::move(sources);
    return profile;
}

}  // namespace qorv::format_profile
