// What a paragraph shows: its own properties over its styles and the document defaults.
#include "qorv_app/core/docxutils/shown.hpp"

#include <utf8proc.h>

#include <initializer_list>
#include <vector>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

namespace {

const Json& object_or_empty(const Json& j) {
    static const Json empty = Json::object();
    return j.is_object() ? j : empty;
}

// Present and neither null nor the empty text.
const std::string* written(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr || !v->is_string()) return nullptr;
    const std::string& s = v->get_ref<const std::string&>();
    return s.empty() ? nullptr : &s;
}

bool reads_zero(const std::string& s) { return req::doc_int(std::string_view(s)) == 0; }

std::optional<ResolvedProps> shown(const StyleTable& styles, const std::optional<std::string>& para_style,
                                   const std::optional<std::string>& char_style, const Json& own_rpr,
                                   const Json& own_themes, const Json& own_ppr) {
    std::vector<detail::PropLevel> levels{{object_or_empty(own_rpr), object_or_empty(own_ppr), object_or_empty(own_themes)}};
    if (!detail::inherited_levels(styles, para_style, char_style, levels)) return std::nullopt;
    return detail::resolve_levels(levels, styles.defaults.theme);
}

// The first-line or hanging indent of the pPr records `levels` (nearest first), each form
// from the nearest record that states it: the indent keys of a ParaPropsRecord.
Json indent_over(const std::vector<const Json*>& levels) {
    const Json* chars = nullptr;  // the nearest record with an indent in characters
    const Json* twips = nullptr;  // the nearest record with one in twips
    for (const Json* m : levels) {
        if (!chars && (written(*m, "hangingChars") || written(*m, "firstLineChars"))) chars = m;
        if (!twips && (written(*m, "hanging") || written(*m, "firstLine"))) twips = m;
    }
    Json out = Json::object();
    auto take = [&](const Json& from, std::initializer_list<std::string_view> keys) {
        for (std::string_view k : keys)
            if (const std::string* v = written(from, k)) out[std::string(k)] = *v;
    };
    if (chars) {
        const std::string* hc = written(*chars, "hangingChars");
        const std::string* fc = written(*chars, "firstLineChars");
        if (hc && !reads_zero(*hc)) {
            take(*chars, {"hangingChars", "leftChars"});
            return out;
        }
        if (fc && !reads_zero(*fc)) {
            take(*chars, {"firstLineChars"});
            return out;
        }
    }
    if (twips) {
        if (written(*twips, "hanging"))
            take(*twips, {"hanging", "left"});
        else
            take(*twips, {"firstLine"});
        return out;
    }
    if (chars) take(*chars, {"firstLineChars", "hangingChars"});  // a zero alone: no indent
    return out;
}

}  // namespace

std::optional<RunPropsRecord> shown_run_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                              const std::optional<std::string>& char_style, const RunPropsRecord& own,
                                              const Json& own_themes) {
    auto r = shown(styles, para_style, char_style, own, own_themes, Json::object());
    if (!r) return std::nullopt;
    return std::move(r->rPr);
}

std::optional<RunPropsRecord> shown_run_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                              const xml::Element& run) {
    const xml::Element* rpr = run.find(wn::rPr);
    return shown_run_props(styles, para_style, child_val(rpr, wn::rStyle), detail::rpr_to_dict(rpr),
                           detail::rfonts_themes(rpr));
}

std::optional<ParaPropsRecord> shown_para_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                                const ParaPropsRecord& own) {
    // A character style lends no paragraph properties: only the paragraph's chain counts.
    auto r = shown(styles, para_style, std::nullopt, Json::object(), Json::object(), own);
    if (!r) return std::nullopt;
    return std::move(r->pPr);
}

std::optional<ParaPropsRecord> shown_para_props(const StyleTable& styles, const NumberingTable& numbering,
                                                const std::optional<std::string>& para_style, const ParaPropsRecord& own,
                                                const std::optional<NumPr>& own_num) {
    std::optional<ParaPropsRecord> base = shown_para_props(styles, para_style, own);
    if (!base) return base;
    const std::optional<ListPlace> place = list_place(styles, numbering, para_style, own_num);
    if (!place) return base;
    // A level replaced in the list itself (w:lvlOverride) is not read: its indent is not known.
    if (auto n = numbering.nums.find(place->num_id); n == numbering.nums.end() || n->second.level_override) return base;
    const NumberingLevel* lv = numbering.level(place->num_id, place->ilvl);
    if (!lv || lv->ind.empty()) return base;
    std::vector<detail::PropLevel> chain;
    if (!detail::inherited_levels(styles, para_style, std::nullopt, chain)) return base;
    std::vector<const Json*> levels{&object_or_empty(own)};
    for (const detail::PropLevel& l : chain) levels.push_back(&l.pPr);
    const bool direct = own_num && own_num->num_id && !own_num->num_id->empty();
    // The defaults come last in the chain: a list numbered by its style lays its indent
    // over them only.
    levels.insert(direct ? levels.begin() + 1 : levels.end() - 1, &lv->ind);
    Json out = indent_over(levels);
    for (auto& [k, v] : base->items())
        if (!detail::is_indent_key(k)) out[k] = v;
    return out;
}

std::optional<ShownLeft> shown_left_indent(const StyleTable& styles, const NumberingTable& numbering,
                                           const std::optional<std::string>& para_style, const xml::Element* own_ppr) {
    auto paragraph_kind = [](const StyleEntry& e) { return e.type.empty() || e.type == "paragraph"; };
    const StyleEntry* para = nullptr;
    if (para_style) {
        para = styles.find(*para_style);
        if (para == nullptr || !paragraph_kind(*para)) return std::nullopt;
    } else {
        for (const auto& [id, e] : styles.entries)
            if (id && paragraph_kind(e) && e.is_default) {
                para = &e;
                break;
            }
    }
    const Json own = detail::left_indent_of(own_ppr);
    std::vector<const Json*> levels{&own};
    if (para != nullptr)
        for (const StyleEntry* s : style_chain(styles, *para)) levels.push_back(&s->left_ind);
    levels.push_back(&styles.defaults.left_ind);
    const std::optional<NumPr> own_num = numpr_of(own_ppr);
    if (const std::optional<ListPlace> place = list_place(styles, numbering, para_style, own_num)) {
        auto n = numbering.nums.find(place->num_id);
        if (n != numbering.nums.end() && !n->second.level_override)
            if (const NumberingLevel* lv = numbering.level(place->num_id, place->ilvl)) {
                const bool direct = own_num && own_num->num_id && !own_num->num_id->empty();
                levels.insert(direct ? levels.begin() + 1 : levels.end() - 1, &lv->left_ind);
            }
    }
    const std::string* chars = nullptr;
    const std::string* twips = nullptr;
    for (const Json* m : levels) {
        if (!chars) chars = written(*m, "leftChars");
        if (!twips) twips = written(*m, "left");
    }
    if (chars && !reads_zero(*chars)) return ShownLeft{true, req::doc_int(std::string_view(*chars)).value_or(0)};
    if (twips) return ShownLeft{false, req::doc_int(std::string_view(*twips)).value_or(0)};
    return ShownLeft{chars != nullptr, 0};
}

std::optional<bool> page_break_before_of(const xml::Element* ppr) {
    const xml::Element* e = ppr ? ppr->find(wn::pageBreakBefore) : nullptr;
    if (e == nullptr) return std::nullopt;
    const std::string* v = e->get(wn::val);
    return !(v && (*v == "false" || *v == "0" || *v == "off"));
}

bool shows_page_break_before(const StyleTable& styles, const std::optional<std::string>& para_style,
                             const xml::Element* own_ppr) {
    if (auto own = page_break_before_of(own_ppr)) return *own;
    const StyleEntry* e = nullptr;
    if (para_style) {
        e = styles.find(*para_style);
    } else {
        for (const auto& [id, entry] : styles.entries)
            if (entry.type == "paragraph" && entry.is_default) {
                e = &entry;
                break;
            }
    }
    if (e == nullptr) return false;
    try {
        for (const StyleEntry* s : style_chain(styles, *e))
            if (s->page_break_before) return *s->page_break_before;
    } catch (const ParseError&) {
        return false;  // a chain too long to follow states nothing for certain
    }
    return false;
}

bool hanging_list_item(const StyleTable& styles, const NumberingTable& numbering,
                       const std::optional<std::string>& para_style, const std::optional<NumPr>& own_num,
                       const ParaPropsRecord& shown_ppr, std::string_view text) {
    return shown_indent(shown_ppr).kind == ShownIndent::Kind::hanging &&
           (opens_with_item_label(text) || list_place(styles, numbering, para_style, own_num).has_value());
}

namespace {

bool bold_in(const std::optional<RunPropsRecord>& r) {
    const Json* b = r ? js::get(*r, "bold") : nullptr;
    return b && b->is_boolean() && b->get<bool>();
}

// `shown`: what the first run of words shows; `by_style`: what its paragraph's style alone
// gives a run.
bool minor_heading_of(std::string_view text, bool word_numbered, const std::optional<RunPropsRecord>& shown,
                      const std::optional<RunPropsRecord>& by_style, bool runs_alike,
                      const std::optional<std::string>& body_east_asia) {
    const std::string t = text::strip(text);
    if (!shown || !by_style || !runs_alike || !holds_letter(t) || text::length(t) > TITLE_MAX_CHARS) return false;
    static const rx::Regex sentence_mark("[。；：，！？;:,!?]|\\.$");
    static const rx::Regex bracketed("^(?:[（(]\\s*\\d{1,2}\\s*[）)]|\\d{1,2}\\s*[）)])");
    // A label typed as a list's («1.», «2、») heads a clause only in a heading's face: in
    // another face it is an item set off.
    static const rx::Regex typed_label("^\\d{1,2}\\s*[.．、](?!\\d)");
    const bool typed = !word_numbered && !rx::match(bracketed, t) && rx::match(typed_label, t);
    if (rx::test(sentence_mark, t) || !(word_numbered || typed || rx::match(bracketed, t))) return false;
    // The face is the runs' own, over what the paragraph's style gives the text around it: a
    // thesis whose every paragraph shows a wrong font sets no line apart by it.
    if (bold_in(shown) && !bold_in(by_style)) return true;
    const std::optional<std::string> ea = js::text_at(*shown, "eastAsia");
    if (typed && !(ea && text::contains(*ea, "黑"))) return false;
    return body_east_asia && ea && !ea->empty() && *ea != *body_east_asia && ea != js::text_at(*by_style, "eastAsia");
}

}  // namespace

bool minor_heading(const StyleTable& styles, const NumberingTable& numbering, const ParagraphRecord& p,
                   const std::optional<std::string>& body_east_asia) {
    // A line longer than a title, or whose runs differ, is none: most paragraphs are spared the styles.
    if (!p.text_runs_alike || text::length(text::strip(p.text)) > TITLE_MAX_CHARS) return false;
    return minor_heading_of(p.text, list_place(styles, numbering, p.style, p.num).has_value(),
                            shown_run_props(styles, p.style, p.text_run_style, p.text_rpr, p.text_run_themes),
                            shown_run_props(styles, p.style, std::nullopt, Json::object()), p.text_runs_alike,
                            body_east_asia);
}

bool minor_heading(const StyleTable& styles, const NumberingTable& numbering, const xml::Element& p,
                   const std::optional<std::string>& body_east_asia) {
    const Element* ppr = p.find(wn::pPr);
    const std::optional<std::string> style = child_val(ppr, wn::pStyle);
    const TextRuns runs = text_runs(p);
    std::optional<RunPropsRecord> shown;
    if (runs.main) shown = shown_run_props(styles, style, *runs.main);
    return minor_heading_of(own_text(p), list_place(styles, numbering, style, numpr_of(ppr)).has_value(), shown,
                            shown_run_props(styles, style, std::nullopt, Json::object()), runs.alike, body_east_asia);
}

std::optional<ShownWeight> shown_weight(const StyleTable& styles, const ParagraphRecord& p) {
    bool any_bold = false, any_regular = false;
    for (const RunWeight& w : p.text_run_weights) {
        RunPropsRecord own = Json::object();
        if (w.bold) own["bold"] = *w.bold;
        const std::optional<RunPropsRecord> shown = shown_run_props(styles, p.style, w.char_style, own);
        if (!shown) return std::nullopt;
        (bold_in(shown) ? any_bold : any_regular) = true;
    }
    if (!any_bold && !any_regular) return std::nullopt;
    return any_bold && any_regular ? ShownWeight::mixed : any_bold ? ShownWeight::bold : ShownWeight::regular;
}

std::optional<bool> required_bold(const Json& spec) {
    const Json* b = spec.is_object() ? js::get(spec, "bold") : nullptr;
    if (!b || b->is_null()) return std::nullopt;
    return js::truthy(*b);
}

std::string_view weight_word(ShownWeight w) {
    switch (w) {
        case ShownWeight::bold: return "加粗";
        case ShownWeight::mixed: return "部分加粗";
        case ShownWeight::regular: break;
    }
    return "常规";
}

std::optional<ResolvedProps> shown_props(const StyleTable& styles, const NumberingTable& numbering,
                                         const ParagraphRecord& p) {
    auto run = shown_run_props(styles, p.style, p.text_run_style, p.text_rpr, p.text_run_themes);
    auto para = shown_para_props(styles, numbering, p.style, p.pPr, p.num);
    if (!run || !para) return std::nullopt;
    return ResolvedProps{std::move(*run), std::move(*para)};
}

std::optional<ResolvedProps> shown_props(const StyleTable& styles, const ParagraphRecord& p) {
    // The run's character style adds run properties only; the paragraph's own chain gives
    // the paragraph properties, as for shown_para_props.
    auto run = shown_run_props(styles, p.style, p.text_run_style, p.text_rpr, p.text_run_themes);
    auto para = shown_para_props(styles, p.style, p.pPr);
    if (!run || !para) return std::nullopt;
    return ResolvedProps{std::move(*run), std::move(*para)};
}

ShownIndent shown_indent(const ParaPropsRecord& ppr) {
    using Kind = ShownIndent::Kind;
    const std::string* hc = written(ppr, "hangingChars");
    const std::string* fc = written(ppr, "firstLineChars");
    if (hc && !reads_zero(*hc)) return {Kind::hanging, true, "hangingChars"};
    if (written(ppr, "hanging")) return {Kind::hanging, false, "hanging"};
    if (fc && !reads_zero(*fc)) return {Kind::first_line, true, "firstLineChars"};
    if (written(ppr, "firstLine")) return {Kind::first_line, false, "firstLine"};
    // A zero in characters alone: no indent, said in characters.
    if (fc) return {Kind::first_line, true, "firstLineChars"};
    if (hc) return {Kind::hanging, true, "hangingChars"};
    return {};
}

std::optional<std::int64_t> first_line_chars100(const ParaPropsRecord& ppr, std::optional<std::int64_t> sz) {
    const ShownIndent ind = shown_indent(ppr);
    if (ind.kind != ShownIndent::Kind::first_line) return std::nullopt;
    const std::optional<std::int64_t> v = req::doc_int(std::string_view(*written(ppr, ind.key)));
    if (!v) return std::nullopt;
    if (ind.in_chars) return *v;
    return twips_to_chars100(*v, sz);
}

std::optional<std::int64_t> twips_to_chars100(std::int64_t twips, std::optional<std::int64_t> sz) {
    // A character is as wide as the font is high: sz half-points are sz × 10 twips.
    const std::int64_t per_char = sz && *sz > 0 && *sz < 100000 ? *sz * 10 : 240;
    return req::rounded(static_cast<double>(twips) * 100.0 / static_cast<double>(per_char));
}

std::optional<ShownSpace> shown_space(const ParaPropsRecord& ppr, bool before) {
    const std::string_view lines_key = before ? "beforeLines" : "afterLines";
    const std::string_view twips_key = before ? "before" : "after";
    if (const std::string* l = written(ppr, lines_key)) {
        const std::optional<std::int64_t> v = req::doc_int(std::string_view(*l));
        if (v && *v != 0) return ShownSpace{lines_key, true};
    }
    if (const Json* t = js::get(ppr, twips_key); t && !t->is_null()) return ShownSpace{twips_key, false};
    return std::nullopt;
}

bool fits_one_line(std::string_view text, std::optional<std::int64_t> sz, const ParaPropsRecord& ppr) {
    if (!sz || *sz <= 0 || *sz > 1000) return false;
    const double em = static_cast<double>(*sz) * 10.0;  // twips
    double width = 0;
    for (char32_t c : text::decode(text)) {
        if (c == U'\t')
            width += 2 * em;
        else if (const int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(c)); w >= 2)
            width += em;
        else if (w == 1)
            width += 0.6 * em;
    }
    // The indents that narrow the first line; a hanging one widens it and is left out.
    if (const std::string* lc = written(ppr, "leftChars"); lc && !reads_zero(*lc))
        width += static_cast<double>(req::doc_int(std::string_view(*lc)).value_or(0)) * em / 100.0;
    else if (const std::string* l = written(ppr, "left"))
        width += static_cast<double>(req::doc_int(std::string_view(*l)).value_or(0));
    if (const std::optional<std::int64_t> first = first_line_chars100(ppr, sz); first && *first > 0)
        width += static_cast<double>(*first) * em / 100.0;
    return width <= static_cast<double>(NARROWEST_LINE_TWIPS);
}

bool shows_alignment(std::string_view want, std::string_view got, bool one_line) {
    auto norm = [](std::string_view v) -> std::string_view {
        if (v == "start") return "left";
        if (v == "end") return "right";
        return v;
    };
    want = norm(want);
    got = norm(got);
    if (want == got) return true;
    return one_line && ((want == "left" && got == "both") || (want == "both" && got == "left"));
}

std::string lines_text(std::int64_t hundredths) { return num::repr(static_cast<double>(hundredths) / 100.0); }

}  // namespace qorv::docxutils
