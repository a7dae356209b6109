// Assembling the format profile of a school template: style summaries, heading anchors with
// the comments' overrides, the merged requirements per level and category, the table rule,
// sample reference entries and the comment-driven spec section. The template is only read.
#include <algorithm>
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
#include "qorv_app/core/format_profile/stage.hpp"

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

// A chapter title: numbered as a chapter, or standing at level 1 by its style, outline level
// or list level (templates let Word number their chapters, so the text often holds no number).
bool opens_chapter(const docxutils::ParagraphRecord& p, const std::string& t) {
    // A page of the front or back matter in the chapter style («主要符号对照表») opens none.
    if (docxutils::is_structural_title(t)) return false;
    if (docxutils::detect_heading(t).level == 1 && !docxutils::detail::looks_like_body_despite_heading_style(t))
        return true;
    return p.style_level && p.style_level->level == 1;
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
    std::vector<std::size_t> heading[3];
};

TemplateRoles template_roles(const Element& root, const StyleTable& styles,
                             const docxutils::NumberingTable* numbering, const Json* anchors = nullptr) {
    TemplateRoles roles;
    std::vector<docxutils::ParagraphRecord>& paras = roles.paras;
    paras = docxutils::paragraphs(root, docxutils::TextBoxes::once);
    docxutils::mark_style_kinds(paras, styles);
    Json own = Json::object();
    if (anchors) own["headingStyles"] = *anchors;
    docxutils::mark_levels(paras, {&styles, numbering, docxutils::profile_heading_style_names(&own)});
    const std::size_t n = paras.size();
    auto outside_flow = [&](std::size_t i) { return paras[i].in_table || paras[i].in_textbox; };

    // Where the back matter begins: the first reference-list title, as the checks and the
    // correction read it. A line of running text with an empty list under it names the list
    // among the thesis's parts: the chapters after it still speak for their levels.
    auto list_paragraph = [&](std::size_t j) { return docxutils::list_paragraph(paras[j]); };
    auto is_title = [&](std::size_t i) {
        const std::string t = text::strip(paras[i].text);
        if (outside_flow(i) || docxutils::is_toc_paragraph(paras[i])) return false;
        if (text::length(t) > MAX_REFERENCE_TITLE_CHARS || !docxutils::is_reference_heading(t)) return false;
        return paras[i].heading_style || paras[i].style_level || !docxutils::reference_list_is_empty(i, n, list_paragraph);
    };
    const std::size_t ref = docxutils::first_reference_title(n, is_title, list_paragraph).value_or(n);
    const std::size_t start = docxutils::chapter_search_start(n, ref, [&](std::size_t i) {
        docxutils::FrontMatterParagraph f;
        f.passed_over = outside_flow(i);
        f.contents_line = paras[i].toc_field || paras[i].toc_style;
        if (!f.passed_over) f.text = paras[i].text;
        return f;
    });
    auto first_chapter = [&](std::size_t from) -> std::optional<std::size_t> {
        for (std::size_t i = from; i < ref; ++i) {
            const std::string t = text::strip(paras[i].text);
            if (t.empty() || outside_flow(i) || docxutils::is_toc_paragraph(paras[i])) continue;
            if (opens_chapter(paras[i], t)) return i;
        }
        return std::nullopt;
    };
    std::optional<std::size_t> chapter = first_chapter(start);
    if (!chapter && start > 0) chapter = first_chapter(0);
    if (!chapter) return roles;

    // An item Word numbers, or one in a list style.
    auto list_item = [&](const docxutils::ParagraphRecord& p) {
        if (p.style_name && docxutils::is_list_style_name(*p.style_name)) return true;
        if (p.style && docxutils::is_list_style_name(*p.style)) return true;
        return numbering && docxutils::list_place(styles, *numbering, p.style, p.num).has_value();
    };
    std::vector<std::size_t> list_items;

    for (std::size_t i = *chapter; i < ref; ++i) {
        const docxutils::ParagraphRecord& p = paras[i];
        const std::string t = text::strip(p.text);
        if (t.empty() || outside_flow(i) || docxutils::is_toc_paragraph(p)) continue;
        const std::optional<int> typed = docxutils::detect_heading(t).level;
        if (p.heading_style || p.style_level || typed) {
            // The title of a page of its own shows that page's rule, not its level's.
            if (docxutils::is_structural_title(t)) continue;
            // A heading speaks for its level only where its style gives it that level and its
            // typed number, if any, agrees: a numbered line alone may be a list item.
            const std::optional<int> lvl =
                p.style_level ? std::optional<int>(docxutils::styled_level(*p.style_level, t)) : std::nullopt;
            if (lvl && *lvl >= 1 && *lvl <= 3 && (!typed || typed == lvl)) roles.heading[*lvl - 1].push_back(i);
            continue;
        }
        if (i == *chapter || docxutils::reads_as_caption(t) || docxutils::is_structural_title(t)) continue;
        (list_item(p) ? list_items : roles.body).push_back(i);
    }
    // List items are no body text where the template shows body text beside them.
    if (roles.body.empty()) roles.body = std::move(list_items);
    return roles;
}

// The groups of profile keys that one reading of a paragraph gives together.
const std::vector<std::vector<std::string>>& shown_key_groups() {
    static const std::vector<std::vector<std::string>> groups = {
        {"zh_font"}, {"en_font", "en_as_zh"}, {"sz"}, {"bold"}, {"align"}, {"line_rule", "line_val"},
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
    for (int lvl = 1; lvl <= 3; ++lvl)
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
    // The template's page setup of its body: the last section, which governs the pages from
    // the first chapter on; a cover or declaration may be a section of its own with margins
    // that no chapter is given.
    Json page = docxutils::body_section_margins(docxutils::section_margins_list(root), {}, std::nullopt);
    TableRule tables = table_rule(docxutils::tables(root));
    Json ref_example = reference_examples(root, styles);

    CommentSpecs comment_specs = docxutils::extract_comment_specs(docxutils::comments(path));
    if (!comment_specs.cats.is_object()) comment_specs.cats = Json::object();
    // The samples only fill what the comments left out; they must be in before the spec
    // section and the levels are built from the categories.
    detail::extract_structural_dual_specs(root, comment_specs.cats, &styles);
    SpecSection spec = detail::build_spec(comment_specs);
    const Json& cats = comment_specs.cats;

    Json anchors = detail::heading_style_map(path, styles, docxutils::load(path));
    apply_comment_overrides(anchors, cats);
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
    return profile;
}

}  // namespace qorv::format_profile
