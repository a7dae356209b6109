// Reading the template's own sample paragraphs: their direct formatting over their style's
// definition, the coloured instruction paragraphs that are never samples, and the merge by
// which comment requirements take precedence over what the styles say.
#include <string>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

std::string_view local_name(const Element& e) { return xml::split_name(e.tag).second; }

// Attribute `name` (a WordprocessingML local name) into m[key] when non-empty.
void take(Json& m, const Element& e, const std::string& attr, const char* key) {
    const std::string* v = e.get(attr);
    if (v != nullptr && !v->empty()) m[key] = *v;
}

// A font attribute into m[key], as the font it names, when non-empty.
void take_font(Json& m, const Element& e, const std::string& attr, const char* key) {
    const std::string* v = e.get(attr);
    if (v == nullptr) return;
    std::string name = docxutils::font_name(*v);
    if (!name.empty()) m[key] = std::move(name);
}

bool has_nonempty(const Element& e, const std::string& attr) {
    const std::string* v = e.get(attr);
    return v != nullptr && !v->empty();
}

// An attribute in characters that reads as zero: no indent value, so the twips beside it
// are read too (docxutils/shown.hpp).
bool zero_chars(const Element& e, const std::string& attr) {
    const std::string* v = e.get(attr);
    return v != nullptr && docxutils::req::doc_int(std::string_view(*v)) == 0;
}

void read_ind(Json& ppr, const Element& ind) {
    // One branch, chosen by its lead attribute; a lead in characters that is zero lets the
    // next branch speak as well.
    if (has_nonempty(ind, wn::hangingChars)) {
        take(ppr, ind, wn::hangingChars, "hangingChars");
        take(ppr, ind, wn::leftChars, "leftChars");
        if (!zero_chars(ind, wn::hangingChars)) return;
    }
    if (has_nonempty(ind, wn::hanging)) {
        take(ppr, ind, wn::hanging, "hanging");
        take(ppr, ind, wn::left, "left");
        return;
    }
    if (has_nonempty(ind, wn::firstLineChars)) {
        take(ppr, ind, wn::firstLineChars, "firstLineChars");
        if (!zero_chars(ind, wn::firstLineChars)) return;
    }
    if (has_nonempty(ind, wn::firstLine)) take(ppr, ind, wn::firstLine, "firstLine");
}

void read_spacing(Json& ppr, const Element& sp) {
    take(ppr, sp, wn::line, "line");
    take(ppr, sp, wn::before, "before");
    take(ppr, sp, wn::after, "after");
    take(ppr, sp, wn::lineRule, "lineRule");
    take(ppr, sp, wn::beforeLines, "beforeLines");
    take(ppr, sp, wn::afterLines, "afterLines");
}

Json read_run_props(const Element& rpr) {
    Json m = Json::object();
    for (const auto& c : rpr.children()) {
        std::string_view ln = local_name(*c);
        if (ln == "rFonts") {
            take_font(m, *c, wn::eastAsia, "eastAsia");
            take_font(m, *c, wn::ascii, "ascii");
            take_font(m, *c, wn::hAnsi, "hAnsi");
        } else if (ln == "sz") {
            take(m, *c, wn::val, "sz");
        } else if (ln == "b") {
            const std::string* v = c->get(wn::val);
            m["bold"] = !(v != nullptr && (*v == "0" || *v == "false" || *v == "off"));
        }
    }
    return m;
}

// A copy of base with every non-null value of over written in.
Json overlay(const Json& base, const Json& over) {
    Json out = base.is_object() ? base : Json::object();
    for (const auto& [k, v] : over.items()) {
        if (!v.is_null()) out[k] = v;
    }
    return out;
}

const Json& object_or_empty(const Json& j) {
    static const Json empty = Json::object();
    return j.is_object() ? j : empty;
}

}  // namespace

namespace detail {

std::pair<Json, Json> para_direct_fmt(const Element& p) {
    Json run = Json::object();
    Json para = Json::object();
    // The East Asian font of a run whose words hold no CJK character (an entry's «[1]», a
    // Latin title) is shown by none of them; the first run holding CJK text tells the
    // paragraph's, or nothing does.
    const Element* run_from = nullptr;
    const Element* first_cjk_run = nullptr;
    auto words = [](const Element& r) { return r.itertext_of(wn::t); };
    for (const auto& c : p.children()) {
        if (local_name(*c) == "r" && !first_cjk_run && text::has_cjk(words(*c))) first_cjk_run = c.get();
        std::string_view ln = local_name(*c);
        if (ln == "pPr") {
            for (const auto& pc : c->children()) {
                std::string_view pl = local_name(*pc);
                if (pl == "jc") {
                    take(para, *pc, wn::val, "jc");
                } else if (pl == "ind") {
                    read_ind(para, *pc);
                } else if (pl == "spacing") {
                    read_spacing(para, *pc);
                }
            }
        } else if (ln == "r" && run.empty()) {
            // The first run whose properties say anything speaks for the paragraph; runs in
            // hyperlinks and other wrappers are not direct children and never do.
            for (const auto& rc : c->children()) {
                if (local_name(*rc) == "rPr") {
                    run = read_run_props(*rc);
                    run_from = c.get();
                    break;
                }
            }
        }
    }
    if (run_from && js::present(run, "eastAsia")) {
        const std::string own = words(*run_from);
        if (!own.empty() && !text::has_cjk(own)) {
            const Element* rpr = first_cjk_run ? first_cjk_run->find(wn::rPr) : nullptr;
            const Element* fonts = rpr ? rpr->find(wn::rFonts) : nullptr;
            Json cjk = Json::object();
            if (fonts) take_font(cjk, *fonts, wn::eastAsia, "eastAsia");
            if (js::present(cjk, "eastAsia"))
                run["eastAsia"] = cjk["eastAsia"];
            else
                js::erase(run, "eastAsia");
        }
    }
    return {std::move(run), std::move(para)};
}

FormatSpec para_xml_spec(const Element& p, const StyleTable* styles, bool chain_indent) {
    auto [direct_run, direct_para] = detail::para_direct_fmt(p);
    static const Json empty = Json::object();
    const Json* base_run = &empty;
    Json base_para = Json::object();
    if (styles != nullptr && !styles->empty()) {
        const Element* ppr = p.find(wn::pPr);
        const Element* ps = ppr != nullptr ? ppr->find(wn::pStyle) : nullptr;
        const std::string* sid = ps != nullptr ? ps->get(wn::val) : nullptr;
        if (sid != nullptr && !sid->empty()) {
            // The style's own definition, no document defaults; for running text its indent
            // as the style shows it, an indent in characters its base gives included.
            if (const StyleEntry* entry = styles->find(std::string_view(*sid))) {
                base_run = &object_or_empty(entry->rPr);
                base_para = object_or_empty(entry->pPr);
                if (chain_indent) {
                    const Json chain = docxutils::resolve_style(*styles, *entry).pPr;
                    for (std::string_view k : docxutils::detail::INDENT_KEYS) {
                        js::erase(base_para, k);
                        if (const Json* v = js::get(chain, k)) base_para[std::string(k)] = *v;
                    }
                }
            }
        }
    }
    Json info = Json::object();
    info["rPr"] = overlay(*base_run, direct_run);
    info["pPr"] = overlay(base_para, direct_para);
    return detail::style_spec(info);
}

bool is_hint_para(const Element& p) {
    bool hint = false;
    p.walk([&](const Element& e) {
        if (hint || e.tag != wn::r) return;
        const Element* rpr = e.find(wn::rPr);
        const Element* c = rpr != nullptr ? rpr->find(wn::color) : nullptr;
        if (c == nullptr) return;
        std::string v = text::lower(c->get_or(wn::val));
        if (v != "auto" && v != "000000" && v != "00000000" && v != "ffffff") hint = true;
    });
    return hint;
}

FormatSpec merge_specs(const FormatSpec& base, const FormatSpec& override_spec) {
    if (!base.is_null() && !base.is_object()) throw Error("格式要求不是映射");
    if (!override_spec.is_null() && !override_spec.is_object()) throw Error("格式要求不是映射");
    const Json& over = override_spec.is_null() ? Json::object() : override_spec;
    Json out = overlay(base, over);
    // Spacing in lines outranks the points beside it: an override that states the points
    // alone supersedes the base's lines too.
    for (const auto& [pt, lines] : {std::pair{"before_pt", "before_lines"}, std::pair{"after_pt", "after_lines"}})
        if (docxutils::req::given(over, pt) && !docxutils::req::given(over, lines)) js::erase(out, lines);
    // A line spacing comes whole from one source: «单倍行距» over a style's 1.5 lines is single
    // spacing, not a single rule with the style's 360.
    if (docxutils::req::given(over, "line_rule") && !docxutils::req::given(over, "line_val")) js::erase(out, "line_val");
    // A Latin font stated is the Latin text's own, not the Chinese font's.
    if (docxutils::req::given(over, "en_font")) js::erase(out, "en_as_zh");
    // A single value over a range is that value alone.
    if ((docxutils::req::given(over, "line_rule") || docxutils::req::given(over, "line_val")) &&
        !docxutils::req::given(over, "line_val_max"))
        js::erase(out, "line_val_max");
    return out;
}

std::string para_text(const Element& p) { return p.itertext_of(wn::t); }

std::vector<const Element*> template_paragraphs(const Element& root) {
    std::vector<const Element*> out;
    root.walk([&](const Element& e) {
        if (e.tag == wn::p) out.push_back(&e);
    });
    return out;
}

std::optional<std::size_t> reference_start(const std::vector<std::string>& paragraph_texts) {
    for (std::size_t i = 0; i < paragraph_texts.size(); ++i) {
        if (docxutils::is_reference_heading(paragraph_texts[i])) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> reference_list_title(const Element& root, const StyleTable* styles) {
    std::vector<docxutils::ParagraphRecord> records = docxutils::paragraphs(root);
    // A title that carries its rule («参考文献（黑体小三，居中…）») is the title.
    for (docxutils::ParagraphRecord& p : records) p.text = docxutils::sample_words(p.text);
    if (styles) docxutils::mark_style_kinds(records, *styles);
    auto is_title = [&](std::size_t i) {
        const std::string t = text::strip(records[i].text);
        return !t.empty() && text::valid_utf8(t) && text::length(t) <= MAX_REFERENCE_TITLE_CHARS &&
               docxutils::is_reference_heading(t);
    };
    return docxutils::find_reference_list(records.size(), is_title,
                                          [&](std::size_t j) { return docxutils::list_paragraph(records[j]); });
}

}  // namespace detail

}  // namespace qorv::format_profile
