// The level reading: Word numbering, outline levels, heading styles and typed numbers.
#include "qorv_app/core/docxutils/levels.hpp"

#include <algorithm>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"

namespace qorv::docxutils {

namespace {

const std::string NUMBERING_PART = "word/numbering.xml";
constexpr int MAX_ILVL = 8;

std::optional<std::int64_t> int_attr(const Element* e, const std::string& name) {
    if (!e) return std::nullopt;
    const std::string* v = e->get(name);
    if (!v) return std::nullopt;
    return num::parse_int(text::strip(*v));
}

bool on(const Element* flag) {
    if (!flag) return false;
    const std::string* v = flag->get(wn::val);
    return !v || (*v != "0" && *v != "false" && *v != "off");
}

const StyleEntry* default_paragraph_style(const StyleTable& styles) {
    for (const auto& [id, e] : styles.entries)
        if (id && e.is_default && (e.type.empty() || e.type == "paragraph")) return &e;
    return nullptr;
}

std::optional<std::string> id_of(const StyleTable& styles, const StyleEntry* entry) {
    for (const auto& [id, e] : styles.entries)
        if (&e == entry) return id;
    return std::nullopt;
}

// A label that opens like a caption's: «图4-%1», «表%1.%2», «Figure %1».
bool caption_label(std::string_view lvl_text) {
    static const rx::Regex label("^\\s*(?:(?:续\\s*)?[图表]|fig(?:ure)?\\b|tab(?:le)?\\b)", rx::IGNORECASE);
    return rx::test(label, lvl_text);
}

// The level a list label shows where it says it plainly: «第%1章» a chapter, «%1.%2» a
// section, «%1.%2.%3» one level deeper for each number it nests. A single number («%1.»)
// says nothing: a simple list shows it as well as a list of chapters.
std::optional<int> label_level(std::string_view lvl_text) {
    static const rx::Regex chapter("^\\s*第\\s*%1\\s*[章篇编]");
    static const rx::Regex placeholder("%[1-9]");
    if (rx::match(chapter, lvl_text)) return 1;
    const std::size_t n = rx::finditer(placeholder, lvl_text).size();
    if (n >= 2) return static_cast<int>(n);
    return std::nullopt;
}

// The level a heading style's name states: «heading N», «标题 N» and the other forms of
// heading_style_names.
std::optional<int> name_level(std::string_view name) {
    for (int n = 1; n <= 9; ++n)
        if (is_heading_style_name(name, n)) return n;
    return std::nullopt;
}

}  // namespace

// ---- Word numbering -----------------------------------------------------------------------

const AbstractNumbering* NumberingTable::abstract_of(std::string_view num_id) const {
    auto n = nums.find(std::string(num_id));
    if (n == nums.end()) return nullptr;
    auto a = abstracts.find(n->second.abstract_id);
    return a == abstracts.end() ? nullptr : &a->second;
}

const NumberingLevel* NumberingTable::level(std::string_view num_id, int ilvl) const {
    const AbstractNumbering* a = abstract_of(num_id);
    if (!a) return nullptr;
    auto l = a->levels.find(ilvl);
    return l == a->levels.end() ? nullptr : &l->second;
}

NumberingTable read_numbering(const Element* numbering_root) {
    NumberingTable nb;
    if (!numbering_root) return nb;
    for (const Element* an : numbering_root->findall(wn::abstractNum)) {
        const std::string* id = an->get(wn::abstractNumId);
        if (!id) continue;
        AbstractNumbering a;
        a.linked = an->find(wn::numStyleLink) != nullptr || an->find(wn::styleLink) != nullptr;
        for (const Element* lvl : an->findall(wn::lvl)) {
            auto il = int_attr(lvl, wn::ilvl);
            if (!il || *il < 0 || *il > MAX_ILVL) continue;
            NumberingLevel L;
            if (auto s = int_attr(lvl->find(wn::start), wn::val)) L.start = *s;
            if (auto f = child_val(lvl, wn::numFmt)) L.fmt = *f;
            L.text = child_val(lvl, wn::lvlText);
            if (auto s = child_val(lvl, wn::suff)) L.suff = *s;
            L.restart_set = lvl->find(wn::lvlRestart) != nullptr;
            L.is_lgl = on(lvl->find(wn::isLgl));
            L.pstyle = child_val(lvl, wn::pStyle);
            const ParaPropsRecord ppr = detail::ppr_to_dict(lvl->find(wn::pPr));
            for (const auto& [k, v] : ppr.items())
                if (detail::is_indent_key(k)) L.ind[k] = v;
            L.left_ind = detail::left_indent_of(lvl->find(wn::pPr));
            a.levels[static_cast<int>(*il)] = std::move(L);
        }
        nb.abstracts[*id] = std::move(a);
    }
    for (const Element* n : numbering_root->findall(wn::num)) {
        const std::string* id = n->get(wn::numId);
        auto an = child_val(n, wn::abstractNumId);
        if (!id || !an) continue;
        NumberingInstance d;
        d.abstract_id = *an;
        for (const Element* ov : n->findall(wn::lvlOverride)) {
            auto il = int_attr(ov, wn::ilvl);
            if (!il) continue;
            if (auto s = int_attr(ov->find(wn::startOverride), wn::val)) d.start_override[static_cast<int>(*il)] = *s;
            if (ov->find(wn::lvl)) d.level_override = true;
        }
        nb.nums[*id] = std::move(d);
    }
    return nb;
}

NumberingTable load_numbering(const Archive& z) { return read_numbering(detail::read_zip_xml(z, NUMBERING_PART).get()); }

NumberingTable load_numbering(const std::string& path) {
    Archive z(path);
    return load_numbering(z);
}

std::optional<NumPr> numpr_of(const Element* ppr) {
    const Element* np = ppr ? ppr->find(wn::numPr) : nullptr;
    if (!np) return std::nullopt;
    NumPr out;
    out.num_id = child_val(np, wn::numId);
    if (auto il = int_attr(np->find(wn::ilvl), wn::val); il && *il >= 0 && *il <= MAX_ILVL)
        out.ilvl = static_cast<int>(*il);
    return out;
}

std::optional<int> outline_level_of(const Element* ppr) {
    const Element* o = ppr ? ppr->find(wn::outlineLvl) : nullptr;
    if (!o) return std::nullopt;
    if (auto v = num::parse_int(text::strip(o->get_or(wn::val))); v && *v >= 0 && *v <= 9) return static_cast<int>(*v);
    return std::nullopt;
}

std::optional<ListPlace> list_place(const StyleTable& styles, const NumberingTable& numbering,
                                    const std::optional<std::string>& style, const std::optional<NumPr>& own) {
    std::optional<std::string> num_id = own ? own->num_id : std::nullopt;
    // -1 until a list level is found: the paragraph's own, its style's, the level naming its style.
    int ilvl = own && own->ilvl ? *own->ilvl : -1;
    const StyleEntry* entry = style ? styles.find(*style) : default_paragraph_style(styles);
    std::optional<std::string> para_style = style ? style : id_of(styles, entry);
    std::optional<std::string> numbering_style;  // the style whose numPr numbers the paragraph
    // Word takes the list and the level each from the nearest style that states it: a style
    // based on a numbered one may state only its own level (w:ilvl without w:numId).
    if (entry && (!num_id || ilvl < 0))
        for (const StyleEntry* e : style_chain(styles, *entry)) {
            if (!e->num) continue;
            if (ilvl < 0 && e->num->ilvl) ilvl = *e->num->ilvl;
            if (!num_id && e->num->num_id) {
                num_id = e->num->num_id;
                numbering_style = id_of(styles, e);
            }
            if (num_id && ilvl >= 0) break;
        }
    if (!num_id || num_id->empty() || *num_id == "0") return std::nullopt;
    const AbstractNumbering* a = numbering.abstract_of(*num_id);
    if (!a) return std::nullopt;
    if (ilvl < 0)
        for (const auto& [k, lvl] : a->levels)
            if (lvl.pstyle && (*lvl.pstyle == para_style || *lvl.pstyle == numbering_style)) {
                ilvl = k;
                break;
            }
    return ListPlace{*num_id, ilvl < 0 ? 0 : ilvl};
}

// ---- Heading styles -----------------------------------------------------------------------

std::vector<std::pair<int, std::string>> profile_heading_style_names(const Json* profile) {
    std::vector<std::pair<int, std::string>> out;
    if (!profile || !profile->is_object()) return out;
    const Json* hs = js::get(*profile, "headingStyles");
    if (!hs || !hs->is_object()) return out;
    for (const auto& [key, entry] : hs->items()) {
        const auto lvl = num::parse_int(text::strip(key));
        if (!lvl || *lvl < 1 || *lvl > 9) continue;
        if (auto name = profile_style_name(entry)) out.emplace_back(static_cast<int>(*lvl), *name);
    }
    return out;
}

bool is_caption_style_name(std::string_view id, std::string_view name) {
    static const rx::Regex cap("caption|题注|subtitle|副标题", rx::IGNORECASE);
    return rx::test(cap, id) || rx::test(cap, name);
}

namespace {

// The paragraph style a paragraph shows (its w:pStyle, else the default paragraph style),
// with its id and name; no entry for a style that is unknown or of another kind.
struct ParaStyle {
    const StyleEntry* entry = nullptr;
    std::optional<std::string> sid;
    std::string name;
};

ParaStyle para_style(const StyleTable& styles, const std::optional<std::string>& style) {
    ParaStyle out;
    out.entry = style ? styles.find(*style) : default_paragraph_style(styles);
    if (out.entry && !out.entry->type.empty() && out.entry->type != "paragraph") out.entry = nullptr;
    out.sid = style ? style : id_of(styles, out.entry);
    out.name = out.entry && out.entry->name ? *out.entry->name : std::string();
    return out;
}

const StyleTable& styles_of(const LevelContext& ctx) {
    static const StyleTable no_styles;
    return ctx.styles ? *ctx.styles : no_styles;
}

const NumberingTable& numbering_of(const LevelContext& ctx) {
    static const NumberingTable no_numbering;
    return ctx.numbering ? *ctx.numbering : no_numbering;
}

}  // namespace

bool caption_by_style(const LevelContext& ctx, const std::optional<std::string>& style,
                      const std::optional<NumPr>& own_num) {
    const StyleTable& styles = styles_of(ctx);
    const NumberingTable& numbering = numbering_of(ctx);
    const ParaStyle ps = para_style(styles, style);
    if (ps.entry && (is_caption_style_name(ps.sid.value_or(""), ps.name) || is_caption_title_name(ps.name))) return true;
    const std::optional<ListPlace> place = list_place(styles, numbering, style, own_num);
    if (!place) return false;
    const NumberingLevel* lv = numbering.level(place->num_id, place->ilvl);
    return lv && lv->text && caption_label(*lv->text);
}

std::optional<StyleLevel> style_level(const LevelContext& ctx, const std::optional<std::string>& style,
                                      const std::optional<NumPr>& own_num, std::optional<int> own_outline) {
    const StyleTable& styles = styles_of(ctx);
    const NumberingTable& numbering = numbering_of(ctx);
    const ParaStyle ps = para_style(styles, style);
    const StyleEntry* entry = ps.entry;
    const std::optional<std::string>& sid = ps.sid;
    const std::string& name = ps.name;
    if (entry && (is_toc_style_name(name) || is_caption_style_name(sid.value_or(""), name) ||
                  is_caption_title_name(name)))
        return std::nullopt;

    // Word's outline level: the paragraph's own, else the first along the chain; 9 is body text.
    std::optional<int> outline = own_outline;
    if (!outline && entry)
        for (const StyleEntry* e : style_chain(styles, *entry))
            if (e->outline_level) {
                outline = e->outline_level;
                break;
            }
    if (outline && *outline >= 9) return std::nullopt;
    std::optional<int> by_name;
    if (entry && is_heading_style(sid.value_or(""), name)) by_name = name_level(name);
    std::optional<int> by_profile;
    if (entry)
        for (const auto& [lvl, pname] : ctx.profile_styles)
            if (same_style_name(name, pname)) {
                by_profile = lvl;
                break;
            }
    std::optional<int> level = outline ? std::optional<int>(*outline + 1) : by_name ? by_name : by_profile;
    if (!level) return std::nullopt;

    const std::optional<ListPlace> place = list_place(styles, numbering, style, own_num);
    if (!place) {
        StyleLevel out{*level, false};
        if (by_profile && *by_profile != *level) out.school_level = by_profile;
        return out;
    }
    const NumberingLevel* lv = numbering.level(place->num_id, place->ilvl);
    if (lv && lv->text && caption_label(*lv->text)) return std::nullopt;
    // A bullet shows no level; a list level above the style's is a simple list on a heading.
    // A label that says its level («第%1章», «%1.%2») is the level the reader sees, whatever
    // outline level the paragraph states besides.
    const bool shows_level = !lv || (lv->fmt != "bullet" && lv->fmt != "none");
    if (const std::optional<int> shown = shows_level && lv && lv->text ? label_level(*lv->text) : std::nullopt)
        level = *shown;
    else if (shows_level && place->ilvl + 1 >= *level)
        level = place->ilvl + 1;
    return StyleLevel{*level, true};
}

std::optional<int> numbering_level(const LevelContext& ctx, const std::optional<std::string>& style,
                                   const std::optional<NumPr>& own_num) {
    const StyleTable& styles = styles_of(ctx);
    const NumberingTable& numbering = numbering_of(ctx);
    const std::optional<ListPlace> place = list_place(styles, numbering, style, own_num);
    if (!place) return std::nullopt;
    const AbstractNumbering* a = numbering.abstract_of(place->num_id);
    const NumberingLevel* lv = numbering.level(place->num_id, place->ilvl);
    if (!a || !lv || !lv->text || lv->fmt == "bullet" || lv->fmt == "none" || caption_label(*lv->text))
        return std::nullopt;
    if (const std::optional<int> shown = label_level(*lv->text)) return shown;
    // A single number at the list's first level is a chapter's where the next level nests it.
    const auto next = a->levels.find(place->ilvl + 1);
    if (place->ilvl == 0 && next != a->levels.end() && next->second.text && label_level(*next->second.text) == 2)
        return 1;
    return std::nullopt;
}

std::optional<StyleLevel> style_level(const LevelContext& ctx, const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    return style_level(ctx, child_val(ppr, wn::pStyle), numpr_of(ppr), outline_level_of(ppr));
}

void mark_levels(std::vector<ParagraphRecord>& paras, const LevelContext& ctx) {
    for (ParagraphRecord& p : paras) {
        p.style_level = style_level(ctx, p.style, p.num, p.outline_level);
        p.caption_styled = caption_by_style(ctx, p.style, p.num);
    }
    std::vector<StyledLine> lines;
    lines.reserve(paras.size());
    for (const ParagraphRecord& p : paras)
        lines.push_back({p.text, p.style ? std::string_view(*p.style) : std::string_view(), p.style_level,
                         p.in_table || p.in_textbox || is_toc_paragraph(p)});
    const std::map<std::string, int> sections = section_style_levels(lines);
    if (sections.empty()) return;
    for (ParagraphRecord& p : paras)
        apply_section_style_levels(sections, p.style ? std::string_view(*p.style) : std::string_view(), p.style_level);
}

std::map<std::string, int> section_style_levels(const std::vector<StyledLine>& lines) {
    std::map<std::string, int> out;
    // The level a line reads at, the styles placed so far counted.
    auto level_of = [&](const StyledLine& l, const std::string& t) -> std::optional<int> {
        if (l.passed_over || t.empty()) return std::nullopt;
        std::optional<StyleLevel> sl = l.style_level;
        apply_section_style_levels(out, l.style, sl);
        LevelCues cues;
        cues.style_level = sl;
        return read_level(t, cues).level;
    };
    // The styles Word does not number, by their level, in the order they first hold a heading.
    std::vector<std::pair<int, std::string>> candidates;
    for (const StyledLine& l : lines) {
        if (l.passed_over || l.style.empty() || !l.style_level || l.style_level->numbered || l.style_level->school_level)
            continue;
        const std::pair<int, std::string> c{l.style_level->level, std::string(l.style)};
        if (std::find(candidates.begin(), candidates.end(), c) == candidates.end()) candidates.push_back(c);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [level, sid] : candidates) {
        // Its headings: each must carry a typed number of one level, deeper than the style's and
        // no deeper than the three levels a school's rules name («1.2.1.1» in the school's
        // level-3 style stays there).
        std::optional<int> typed;
        std::optional<std::size_t> first;
        bool all = true;
        for (std::size_t i = 0; i < lines.size() && all; ++i) {
            const StyledLine& l = lines[i];
            if (l.passed_over || l.style != sid || !l.style_level || l.style_level->numbered) continue;
            const std::string t = text::strip(l.text);
            if (t.empty() || is_structural_title(t) || is_reference_heading(t)) continue;
            if (read_level(t, {l.style_level}).source != LevelSource::styled) continue;
            const std::optional<int> n = detect_heading(t).level;
            if (!n || *n <= level || *n > 3 || (typed && *n != *typed)) all = false;
            typed = n;
            if (!first) first = i;
        }
        if (!all || !typed || !first) continue;
        // The level above its numbers stands in other styles before its first heading.
        bool above = false;
        for (std::size_t i = 0; i < *first && !above; ++i)
            if (lines[i].style != sid) above = level_of(lines[i], text::strip(lines[i].text)) == *typed - 1;
        if (above) out[sid] = *typed;
    }
    return out;
}

void apply_section_style_levels(const std::map<std::string, int>& levels, std::string_view style,
                                std::optional<StyleLevel>& style_level) {
    if (!style_level || style_level->numbered || style_level->school_level || style.empty()) return;
    const auto it = levels.find(std::string(style));
    if (it != levels.end() && it->second != style_level->level) style_level->school_level = it->second;
}

// ---- One paragraph ------------------------------------------------------------------------

LevelReading read_level(std::string_view stripped, const LevelCues& cues) {
    if (stripped.empty()) return {};
    if (cues.style_level) {
        if (detail::looks_like_body_in_applied_heading_style(stripped)) return {std::nullopt, LevelSource::demoted, 0.0};
        // The structural pages are formatted as such; one that Word numbers among the
        // chapters («第5章 结论») is a chapter.
        if (!cues.style_level->numbered && is_structural_title(stripped)) return {};
        return {styled_level(*cues.style_level, stripped), LevelSource::styled, STYLED_CONFIDENCE};
    }
    HeadingGuess g = detect_heading(stripped);
    // An English thesis labels its chapters in words («Chapter 1 Introduction», «First
    // chapter: …») as a Chinese one does with «第1章».
    if (!g.level && reads_as_english_chapter_title(stripped)) g = {1, 0.95};
    if (!g.level || detail::looks_like_body_as_typed(stripped)) return {};
    if (*g.level == 1 && cues.list_items_no_chapters && opens_with_list_label(stripped)) return {};
    if (cues.names_object) return {};
    return {g.level, LevelSource::typed, g.confidence};
}

int styled_level(const StyleLevel& by_style, std::string_view stripped) {
    if (by_style.school_level && detect_heading(stripped).level == by_style.school_level) return *by_style.school_level;
    return by_style.level;
}

// ---- Lines next to tables and figures -------------------------------------------------------

std::set<std::size_t> object_title_lines(const std::vector<FlowLine>& lines) {
    std::set<std::size_t> out;
    const std::size_t n = lines.size();
    auto blank = [&](std::size_t i) {
        const FlowLine& l = lines[i];
        return !l.in_table && !l.picture && text::strip(l.text).empty();
    };
    auto is_object = [&](std::size_t i) { return lines[i].in_table || lines[i].picture; };
    for (std::size_t i = 0; i < n; ++i) {
        const FlowLine& l = lines[i];
        if (l.in_table || l.passed_over || l.picture || !names_table_or_figure(l.text)) continue;
        std::size_t j = i;
        while (j > 0 && (blank(j - 1) || lines[j - 1].passed_over)) --j;
        const bool below = j > 0 && is_object(j - 1);
        std::size_t k = i + 1;
        while (k < n && (blank(k) || lines[k].passed_over)) ++k;
        const bool above = k < n && is_object(k);
        if (below || above) out.insert(i);
    }
    return out;
}

std::set<std::size_t> code_lines(const std::vector<FlowLine>& lines) {
    const std::size_t n = lines.size();
    std::vector<bool> code(n, false);
    auto flow = [&](std::size_t i) { return !lines[i].in_table && !lines[i].passed_over && !lines[i].picture; };
    std::vector<CodeForm> form(n, CodeForm::none);
    for (std::size_t i = 0; i < n; ++i) {
        if (flow(i)) form[i] = code_form(lines[i].text);
        // A line in a style kept for code reads as code among its kind.
        if (form[i] == CodeForm::none && flow(i) && !text::strip(lines[i].text).empty() &&
            is_code_style_name(lines[i].style, lines[i].style_name) &&
            !is_caption_style_name(lines[i].style, lines[i].style_name))
            form[i] = CodeForm::among_code;
        code[i] = form[i] == CodeForm::line;
    }
    auto blank = [&](std::size_t i) { return lines[i].passed_over || text::strip(lines[i].text).empty(); };
    // The nearest line of the flow before or after i, blank lines aside; n for none.
    auto next = [&](std::size_t i) {
        std::size_t k = i + 1;
        while (k < n && blank(k)) ++k;
        return k;
    };
    // A run of lines in one style that each read as code, alone or among code: code where one
    // of them is code alone, or where three or more stand together.
    constexpr std::size_t MIN_RUN = 3;
    for (std::size_t i = 0; i < n;) {
        if (!flow(i) || form[i] == CodeForm::none) {
            ++i;
            continue;
        }
        std::vector<std::size_t> run{i};
        for (std::size_t k = next(i); k < n && flow(k) && form[k] != CodeForm::none && lines[k].style == lines[i].style;
             k = next(k))
            run.push_back(k);
        const bool anchored = std::any_of(run.begin(), run.end(), [&](std::size_t k) { return code[k]; });
        if (anchored || run.size() >= MIN_RUN)
            for (std::size_t k : run) code[k] = true;
        i = run.back() + 1;
    }
    auto prev = [&](std::size_t i) {
        std::size_t k = i;
        while (k > 0 && blank(k - 1)) --k;
        return k > 0 ? k - 1 : n;
    };
    auto code_beside = [&](std::size_t i, std::size_t k) {
        return k < n && flow(k) && code[k] && lines[k].style == lines[i].style;
    };
    static const rx::Regex header("^[^\\p{Han}]*\\w\\s*\\([^\\p{Han}]*\\)$");
    static const rx::Regex elision("^(?:…|⋯|\\.{3,}|\\s)+$");
    for (std::size_t i = 0; i < n; ++i) {
        if (code[i] || !flow(i)) continue;
        const std::string t = text::strip(lines[i].text);
        const std::size_t k = next(i);
        if (rx::match(header, t) && code_beside(i, k) && text::starts_with(text::strip(lines[k].text), "{"))
            code[i] = true;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (code[i] || !flow(i)) continue;
        const std::string t = text::strip(lines[i].text);
        if (!t.empty() && rx::match(elision, t) && code_beside(i, prev(i)) && code_beside(i, next(i))) code[i] = true;
    }
    // A line between two lines of code of its block that reads as no prose: a name, an
    // address or a value alone («response», «jdbc:mysql://localhost:3306/db»), or an
    // element's words indented as the code around them («        授权登录» between «<button …>»
    // and «</button>»). No heading, caption or sentence stands there. Each line taken may
    // border the next, so the search goes on until it takes none.
    static const rx::Regex sentence_mark("[。，；！？]|[.!?]$");
    auto sandwiched = [&](std::size_t i) {
        const std::string t = text::strip(lines[i].text);
        if (t.empty() || !code_beside(i, prev(i)) || !code_beside(i, next(i))) return false;
        if (detect_heading(t).level || reads_as_caption(t) || rx::test(sentence_mark, t)) return false;
        if (!text::has_cjk(without_literals(t))) return true;
        return opens_with_typed_indent(lines[i].text) && text::length(t) <= TITLE_MAX_CHARS;
    };
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < n; ++i)
            if (!code[i] && flow(i) && sandwiched(i)) code[i] = grew = true;
    }
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < n; ++i)
        if (code[i]) out.insert(i);
    return out;
}

std::set<std::size_t> set_apart_lines(const std::vector<FlowLine>& lines) { return set_apart_lines(lines, code_lines(lines)); }

namespace {
// The most letters a line of a diagram's labels holds.
constexpr std::size_t DIAGRAM_LABEL_MAX_CHARS = 4;
}  // namespace

std::set<std::size_t> set_apart_lines(const std::vector<FlowLine>& lines, const std::set<std::size_t>& code) {
    std::set<std::size_t> out = code;
    // A line that names the table or figure beside it is its caption, where no caption label
    // makes it one already (those the caption rules format).
    for (std::size_t i : object_title_lines(lines))
        if (!reads_as_caption(lines[i].text)) out.insert(i);
    const std::size_t n = lines.size();
    auto blank = [&](std::size_t i) {
        const FlowLine& l = lines[i];
        return l.passed_over || (!l.in_table && !l.picture && text::strip(l.text).empty());
    };
    // The nearest line before or after i that is no blank line; n for none.
    auto prev = [&](std::size_t i) {
        std::size_t k = i;
        while (k > 0 && blank(k - 1)) --k;
        return k > 0 ? k - 1 : n;
    };
    auto next = [&](std::size_t i) {
        std::size_t k = i + 1;
        while (k < n && blank(k)) ++k;
        return k;
    };
    auto object = [&](std::size_t k) { return k < n && (lines[k].in_table || lines[k].picture); };
    auto caption = [&](std::size_t k) { return k < n && !lines[k].in_table && reads_as_caption(lines[k].text); };
    auto subfigure = [&](std::size_t k) {
        return k < n && !lines[k].in_table && reads_as_subfigure_caption(lines[k].text);
    };
    // A row of sub-figure labels names parts of the figure beside it; a lone «(a) …» among
    // the paragraphs is an item of a list.
    auto by_figure = [&](std::size_t i) {
        if (lines[i].picture) return true;
        std::size_t before = prev(i), after = next(i);
        while (before < n && subfigure(before) && !lines[before].picture) before = prev(before);
        while (after < n && subfigure(after) && !lines[after].picture) after = next(after);
        return object(before) || object(after) || caption(after);
    };
    // A figure's key: the parts its numbers name («1-太阳模拟器；2-单管及31个PCM容器；»), in
    // lines between the figure and its caption.
    static const rx::Regex key_items("^(?:\\d{1,3}(?:\\s*[，,、]\\s*\\d{1,3})*\\s*[-－—–]\\s*[^；;，,\\s][^；;]*?[；;。.]?\\s*){2,}$");
    auto figure_key = [&](std::size_t k) {
        return k < n && !lines[k].in_table && !lines[k].picture && rx::match(key_items, text::strip(lines[k].text));
    };
    auto keys_a_figure = [&](std::size_t i) {
        std::size_t before = prev(i), after = next(i);
        while (before < n && figure_key(before)) before = prev(before);
        while (after < n && figure_key(after)) after = next(after);
        return (before < n && lines[before].picture) || caption(after) || (after < n && lines[after].picture);
    };
    for (std::size_t i = 0; i < n; ++i) {
        const FlowLine& l = lines[i];
        if (l.in_table || l.passed_over || out.count(i)) continue;
        const std::string t = text::strip(l.text);
        if (t.empty()) continue;
        if (figure_key(i) && keys_a_figure(i)) {
            out.insert(i);
            continue;
        }
        // The English line under a caption gives that caption in English: a caption too,
        // whatever closes it.
        const bool english_twin = opens_with_english_caption_label(t) && caption(prev(i));
        // A few words under a picture or over a table, where a figure's and a table's title
        // stand, no sentence and no number, label it («登录界面», «“后台管理”子模块»).
        static const rx::Regex sentence_mark("[。，；：！？,;:!?]");
        const bool by_label = (prev(i) < n && lines[prev(i)].picture && !lines[prev(i)].in_table) ||
                              (next(i) < n && lines[next(i)].in_table);
        const bool label = by_label && text::length(t) <= PICTURE_LABEL_MAX_CHARS &&
                           !rx::search(sentence_mark, t) && !detect_heading(t).level && !reads_as_caption(t);
        // A line of a few letters or digits and no word, a diagram's labels set in lines of
        // their own over it (a relation's «11», «1n»): no running text.
        static const rx::Regex diagram_labels("^[A-Za-z0-9\\s]{1,6}$");
        const std::size_t label_chars = text::length(text::remove_space(t));
        const bool diagram = label_chars >= 2 && label_chars <= DIAGRAM_LABEL_MAX_CHARS &&
                             rx::match(diagram_labels, t) && !detect_heading(t).level;
        const bool set_apart =
            diagram || is_quote_or_note_style(l.style, l.style_name) || explains_formula(t) || is_object_list_title(t) ||
            reads_as_formula_line(t) || english_twin || label || (reads_as_subfigure_caption(t) && by_figure(i)) ||
            (opens_object_note(t) && (object(prev(i)) || caption(prev(i))));
        if (set_apart) out.insert(i);
    }
    // The lines that explain a formula's symbols one by one stand under the formula, its
    // «式中：», or another such line.
    for (std::size_t i = 0; i < n; ++i) {
        const FlowLine& l = lines[i];
        if (l.in_table || l.passed_over || out.count(i) || !explains_symbol(l.text)) continue;
        const std::size_t before = prev(i);
        if (before < n && (out.count(before) || lines[before].picture) && !lines[before].in_table) out.insert(i);
    }
    return out;
}

std::set<std::size_t> continuation_lines(const std::vector<FlowLine>& lines, const std::set<std::size_t>& set_apart) {
    std::set<std::size_t> out;
    const std::size_t n = lines.size();
    auto blank = [&](std::size_t i) {
        const FlowLine& l = lines[i];
        return l.passed_over || (!l.in_table && !l.picture && !l.formula && text::strip(l.text).empty());
    };
    for (std::size_t i = 1; i < n; ++i) {
        const FlowLine& l = lines[i];
        if (l.in_table || l.passed_over || set_apart.count(i)) continue;
        const std::string t = text::strip(l.text);
        if (t.empty() || opens_with_item_label(t) || detect_heading(t).level || reads_as_caption(t)) continue;
        // An indent typed in blanks or a tab starts a paragraph.
        if (const auto first = text::at(l.text, 0); first && text::is_space(*first)) continue;
        std::size_t k = i;
        while (k > 0 && blank(k - 1)) --k;
        if (k == 0) continue;
        const FlowLine& before = lines[k - 1];
        if (before.in_table) continue;
        if (before.picture || before.formula) {
            // A picture or formula shown in the middle of a sentence (no caption under it): the
            // sentence the line above left open goes on here.
            std::size_t j = k - 1;
            while (j > 0 && blank(j - 1)) --j;
            if (j == 0 || (before.picture && !text::strip(before.text).empty())) continue;
            const FlowLine& above = lines[j - 1];
            const std::string a = text::strip(above.text);
            if (!above.in_table && !above.picture && !set_apart.count(j - 1) && ends_open(a) && !detect_heading(a).level)
                out.insert(i);
            continue;
        }
        const std::string b = text::strip(before.text);
        // A display formula, or a running paragraph (a line's length at least) cut off in the
        // middle of a sentence, at a page's end or around a formula: the sentence goes on here.
        const bool formula = reads_as_formula_line(b);
        const bool cut = !set_apart.count(k - 1) && text::length(b) >= CONTINUED_PARAGRAPH_MIN_CHARS && ends_open(b) &&
                         !reads_as_caption(b) && !detect_heading(b).level;
        if (formula || cut) out.insert(i);
    }
    return out;
}

}  // namespace qorv::docxutils
