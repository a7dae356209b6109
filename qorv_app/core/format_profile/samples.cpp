// Reading the template's own sample paragraphs: their direct formatting over their style's
// definition, the coloured instruction paragraphs that are never samples, and the merge by
// which comment requirements take precedence over what the styles say.
#include <string>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

using docxutils::WR;

const std::string A_VAL = WR + "val";

std::string_view local_name(const Element& e) { return xml::split_name(e.tag).second; }

// Attribute `name` (a WordprocessingML local name) into m[key] when non-empty.
void take(Json& m, const Element& e, const std::string& attr, const char* key) {
    const std::string* v = e.get(attr);
    if (v != nullptr && !v->empty()) m[key] = *v;
}

bool has_nonempty(const Element& e, const std::string& attr) {
    const std::string* v = e.get(attr);
    return v != nullptr && !v->empty();
}

void read_ind(Json& ppr, const Element& ind) {
    static const std::string hanging_chars = WR + "hangingChars", left_chars = WR + "leftChars",
                             hanging = WR + "hanging", left = WR + "left",
                             first_chars = WR + "firstLineChars", first = WR + "firstLine";
    // One branch only, chosen by its lead attribute.
    if (has_nonempty(ind, hanging_chars)) {
        take(ppr, ind, hanging_chars, "hangingChars");
        take(ppr, ind, left_chars, "leftChars");
    } else if (has_nonempty(ind, hanging)) {
        take(ppr, ind, hanging, "hanging");
        take(ppr, ind, left, "left");
    } else if (has_nonempty(ind, first_chars)) {
        take(ppr, ind, first_chars, "firstLineChars");
    } else if (has_nonempty(ind, first)) {
        take(ppr, ind, first, "firstLine");
    }
}

void read_spacing(Json& ppr, const Element& sp) {
    static const std::string line = WR + "line", before = WR + "before", after = WR + "after",
                             rule = WR + "lineRule";
    take(ppr, sp, line, "line");
    take(ppr, sp, before, "before");
    take(ppr, sp, after, "after");
    take(ppr, sp, rule, "lineRule");
}

Json read_run_props(const Element& rpr) {
    static const std::string east = WR + "eastAsia", ascii = WR + "ascii", hansi = WR + "hAnsi";
    Json m = Json::object();
    for (const auto& c : rpr.children()) {
        std::string_view ln = local_name(*c);
        if (ln == "rFonts") {
            take(m, *c, east, "eastAsia");
            take(m, *c, ascii, "ascii");
            take(m, *c, hansi, "hAnsi");
        } else if (ln == "sz") {
            take(m, *c, A_VAL, "sz");
        } else if (ln == "b") {
            const std::string* v = c->get(A_VAL);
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
    for (const auto& c : p.children()) {
        std::string_view ln = local_name(*c);
        if (ln == "pPr") {
            for (const auto& pc : c->children()) {
                std::string_view pl = local_name(*pc);
                if (pl == "jc") {
                    take(para, *pc, A_VAL, "jc");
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
                    break;
                }
            }
        }
    }
    return {std::move(run), std::move(para)};
}

FormatSpec para_xml_spec(const Element& p, const StyleTable* styles) {
    auto [direct_run, direct_para] = detail::para_direct_fmt(p);
    static const Json empty = Json::object();
    const Json* base_run = &empty;
    const Json* base_para = &empty;
    if (styles != nullptr && !styles->empty()) {
        const Element* ppr = p.find(docxutils::tag::pPr);
        const Element* ps = ppr != nullptr ? ppr->find(docxutils::tag::pStyle) : nullptr;
        const std::string* sid = ps != nullptr ? ps->get(A_VAL) : nullptr;
        if (sid != nullptr && !sid->empty()) {
            // Only the style's own definition: no basedOn chain, no document defaults.
            if (const StyleEntry* entry = styles->find(std::string_view(*sid))) {
                base_run = &object_or_empty(entry->rPr);
                base_para = &object_or_empty(entry->pPr);
            }
        }
    }
    Json info = Json::object();
    info["rPr"] = overlay(*base_run, direct_run);
    info["pPr"] = overlay(*base_para, direct_para);
    return detail::style_spec(info);
}

bool is_hint_para(const Element& p) {
    static const std::string color = WR + "color";
    bool hint = false;
    p.walk([&](const Element& e) {
        if (hint || e.tag != docxutils::tag::r) return;
        const Element* rpr = e.find(docxutils::tag::rPr);
        const Element* c = rpr != nullptr ? rpr->find(color) : nullptr;
        if (c == nullptr) return;
        std::string v = text::lower(c->get_or(A_VAL));
        if (v != "auto" && v != "000000" && v != "00000000" && v != "ffffff") hint = true;
    });
    return hint;
}

FormatSpec merge_specs(const FormatSpec& base, const FormatSpec& override_spec) {
    if (!base.is_null() && !base.is_object()) throw Error("格式要求不是映射");
    if (!override_spec.is_null() && !override_spec.is_object()) throw Error("格式要求不是映射");
    return overlay(base, override_spec.is_null() ? Json::object() : override_spec);
}

std::string para_text(const Element& p) { return p.itertext_of(docxutils::tag::t); }

std::vector<const Element*> template_paragraphs(const Element& root) {
    std::vector<const Element*> out;
    root.walk([&](const Element& e) {
        if (e.tag == docxutils::tag::p) out.push_back(&e);
    });
    return out;
}

std::optional<std::size_t> reference_start(const std::vector<std::string>& paragraph_texts) {
    for (std::size_t i = 0; i < paragraph_texts.size(); ++i) {
        if (docxutils::is_reference_heading(paragraph_texts[i])) return i;
    }
    return std::nullopt;
}

}  // namespace detail

}  // namespace qorv::format_profile
