// Image normalisation: floating drawings made inline so that text no longer wraps around or
// over them, drawings wider than the text area shrunk to it, and picture-only paragraphs
// centred with a line spacing that shows the whole picture.
#include "qorv_app/core/headings_fix/images.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/margins.hpp"
#include "qorv_app/core/headings_fix/template_styles.hpp"

namespace qorv::headings_fix {

using xml::Element;

namespace {

// A decimal integer attribute (white space and sign allowed); ValueError otherwise.
std::int64_t int_attr(const std::string& name, const std::string& value) {
    const std::optional<std::int64_t> n = num::parse_int(value);
    if (!n) throw ValueError("图片或页面尺寸不是整数：" + std::string(xml::split_name(name).second) + "=" + value);
    // Far beyond any page or picture; keeps the EMU arithmetic inside 64 bits.
    if (*n > 1'000'000'000'000 || *n < -1'000'000'000'000)
        throw ValueError("图片或页面尺寸超出范围：" + value);
    return *n;
}

// A profile margin in centimetres as EMU, or nullopt when not given (absent, null, "" or 0).
std::optional<std::int64_t> profile_margin_emu(const Json& page, const char* key) {
    const Json* v = js::get(page, key);
    if (v == nullptr || v->is_null()) return std::nullopt;
    double cm = 0.0;
    if (v->is_number()) {
        cm = v->get<double>();
        if (cm == 0.0) return std::nullopt;
    } else if (v->is_string()) {
        const std::string s = v->get<std::string>();
        if (s.empty()) return std::nullopt;
        const std::optional<double> f = num::parse_float(s);
        if (!f) throw ValueError("页边距不是数字：" + s);
        cm = *f;
    } else if (v->is_boolean()) {
        if (!v->get<bool>()) return std::nullopt;
        cm = 1.0;
    } else {
        throw ValueError("页边距不是数字");
    }
    if (!std::isfinite(cm) || std::abs(cm) > 1e9) throw ValueError("页边距超出范围");
    return num::round_to_int(cm * static_cast<double>(docxutils::EMU_PER_CM));
}

// The w:style elements of the styles part by id, its default paragraph style and its
// document-default paragraph properties.
struct StyleIndex {
    std::unordered_map<std::string, const Element*> by_id;
    const Element* default_para = nullptr;
    const Element* defaults_ppr = nullptr;
    // The same styles as records, for what a paragraph shows.
    docxutils::StyleTable table;

    explicit StyleIndex(const Element* styles_root) {
        if (styles_root == nullptr) return;
        table = docxutils::styles_of(*styles_root);
        for (const auto& c : styles_root->children()) {
            if (c->tag == wn::docDefaults) {
                if (const Element* d = c->find(wn::pPrDefault)) defaults_ppr = d->find(wn::pPr);
            } else if (c->tag == wn::style) {
                const std::string* id = c->get(wn::styleId);
                if (id == nullptr) continue;
                by_id.emplace(*id, c.get());  // the first definition of an id wins, as in Word
                const std::string* def = c->get(wn::default_);
                if (default_para == nullptr && c->get_or(wn::type) == "paragraph" && def != nullptr &&
                    (*def == "1" || *def == "true" || *def == "on"))
                    default_para = c.get();
            }
        }
    }
};

// The line rule that a w:spacing states: its lineRule, "auto" for a line without a rule, or
// nullopt when it states neither.
std::optional<std::string> stated_rule(const Element* ppr) {
    if (ppr == nullptr) return std::nullopt;
    const Element* sp = ppr->find(wn::spacing);
    if (sp == nullptr) return std::nullopt;
    if (const std::string* r = sp->get(wn::lineRule)) return *r;
    if (sp->has(wn::line)) return std::string("auto");
    return std::nullopt;
}

// The paragraph's effective line rule: its own, else its style chain's (followed no deeper
// than any reader follows one), else the document defaults'. "auto" when nothing states one.
std::string effective_rule(const Element& p, const StyleIndex& styles) {
    const Element* ppr = p.find(wn::pPr);
    if (auto r = stated_rule(ppr)) return *r;
    const Element* style = nullptr;
    const Element* ps = ppr != nullptr ? ppr->find(wn::pStyle) : nullptr;
    if (ps != nullptr) {
        auto it = styles.by_id.find(ps->get_or(wn::val));
        if (it != styles.by_id.end()) style = it->second;
    } else {
        style = styles.default_para;
    }
    for (std::size_t depth = 0; style != nullptr && depth < docxutils::MAX_STYLE_CHAIN; ++depth) {
        if (auto r = stated_rule(style->find(wn::pPr))) return *r;
        const Element* b = style->find(wn::basedOn);
        if (b == nullptr) break;
        auto it = styles.by_id.find(b->get_or(wn::val));
        style = it == styles.by_id.end() ? nullptr : it->second;
    }
    if (auto r = stated_rule(styles.defaults_ppr)) return *r;
    return "auto";
}

bool has_text(const Element& p) { return !text::strip(detail::text_of(p)).empty(); }

// The paragraph whose line the drawing stands on.
Element* own_paragraph(Element* e) {
    for (Element* a = e->parent(); a != nullptr; a = a->parent())
        if (a->tag == wn::p) return a;
    return nullptr;
}

// Whether words of the paragraph `p` stand both before and after the drawing `d` on its line
// (text boxes aside): made inline there, the picture would split them.
bool between_words(const Element& p, const Element& d) {
    std::string before, after;
    bool past = false;
    xml::visit(p, [&](const Element& e) {
        if (&e == &d) {
            past = true;
            return xml::Visit::skip;
        }
        if (&e != &p && docxutils::holds_other_paragraphs(e)) return xml::Visit::skip;
        if (e.tag == wn::t) (past ? after : before) += e.text.view();
        return xml::Visit::descend;
    });
    return !text::strip(before).empty() && !text::strip(after).empty();
}

// The width of an anchored drawing (its extent's cx); none where it states none.
std::optional<std::int64_t> anchored_width(const Element& d) {
    const Element* anchor = d.find(dml::wp_anchor);
    const Element* extent = anchor != nullptr ? anchor->find(dml::wp_extent) : nullptr;
    const std::string* cx = extent != nullptr ? extent->get("cx") : nullptr;
    return cx != nullptr ? num::parse_int(*cx) : std::nullopt;
}

// A floating picture placed at a spot of the page, text above and below it, anchored in its
// caption: once the text reflows, that spot is on another page than the caption or above
// another heading (a chart over «第一章 绪论»). It is placed at the top of its caption's
// paragraph instead, so that the caption follows it wherever the text goes.
bool place_with_caption(Element& d, const Element& para) {
    Element* anchor = d.find(dml::wp_anchor);
    if (anchor == nullptr || anchor->find(dml::wp_wrapTopAndBottom) == nullptr) return false;
    Element* v = anchor->find(dml::wp_positionV);
    if (v == nullptr) return false;
    const std::string from = v->get_or("relativeFrom");
    if (from == "paragraph" || from == "line") return false;
    if (!docxutils::reads_as_caption(text::strip(detail::text_of(para)))) return false;
    v->set("relativeFrom", "paragraph");
    while (v->size() > 0) v->remove(v->child(0));
    v->append(v->make(dml::wp_posOffset))->text = "0";
    return true;
}

// Whether the paragraph shows a first-line indent that is not zero, through its style chain
// and the defaults; one it states itself where the styles leave what it shows uncertain.
bool shows_first_line(const Element& p, const StyleIndex& styles) {
    const Element* ppr = p.find(wn::pPr);
    const docxutils::ParaPropsRecord own = docxutils::detail::ppr_to_dict(ppr);
    const std::optional<docxutils::ParaPropsRecord> shown =
        docxutils::shown_para_props(styles.table, detail::cur_style_id(p), own);
    const docxutils::ParaPropsRecord& rec = shown ? *shown : own;
    const docxutils::ShownIndent ind = docxutils::shown_indent(rec);
    if (ind.kind != docxutils::ShownIndent::Kind::first_line) return false;
    const Json* v = js::get(rec, ind.key);
    return !(v && v->is_string() && num::parse_int(v->get<std::string>()) == std::int64_t{0});
}

bool normalize_para(Element& p, const StyleIndex& styles) {
    if (has_text(p)) return false;
    bool changed = false;
    Element* ppr = p.find(wn::pPr);
    if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));

    if (Element* jc = ppr->find(wn::jc)) {
        const std::string* v = jc->get(wn::val);
        if (v == nullptr || *v != "center") {
            jc->set(wn::val, "center");
            changed = true;
        }
    } else {
        auto e = ppr->make(wn::jc);
        e->set(wn::val, "center");
        detail::place_in_sequence(*ppr, std::move(e), detail::PPR_SEQUENCE);
        changed = true;
    }

    // Exact spacing cuts a picture to the height of one line, whether the paragraph states
    // it or takes it from its style or the document defaults.
    Element* sp = ppr->find(wn::spacing);
    if (sp != nullptr && sp->get_or(wn::lineRule) == "exact") {
        sp->set(wn::lineRule, "auto");
        sp->set(wn::line, "240");
        changed = true;
    } else if (!stated_rule(ppr) && effective_rule(p, styles) == "exact") {
        if (sp == nullptr) sp = detail::place_in_sequence(*ppr, ppr->make(wn::spacing), detail::PPR_SEQUENCE);
        sp->set(wn::line, "240");
        sp->set(wn::lineRule, "auto");
        changed = true;
    }

    // No first-line indent: a centred picture so indented stands off the centre by half of
    // it. Its own goes; where its style would then give one (the body's two characters), a
    // zero of its own stands against it, as Word writes «firstLineChars="0" firstLine="0"».
    if (shows_first_line(p, styles)) {
        Element* ind = ppr->find(wn::ind);
        if (ind != nullptr)
            for (const std::string* a : {&wn::firstLine, &wn::firstLineChars}) ind->erase_attr(*a);
        if (shows_first_line(p, styles)) {
            if (ind == nullptr) ind = detail::place_in_sequence(*ppr, ppr->make(wn::ind), detail::PPR_SEQUENCE);
            ind->set(wn::firstLineChars, "0");
            ind->set(wn::firstLine, "0");
        }
        changed = true;
    }
    if (Element* ind = ppr->find(wn::ind)) {
        bool any_w = false;
        for (const auto& [name, value] : ind->attrs)
            if (xml::split_name(name).first == docxutils::W) any_w = true;
        if (!any_w) {
            ppr->remove(ind);
            changed = true;
        }
    }
    return changed;
}

// The paragraph right beside p in its parent (after it, or before it), or null.
Element* neighbour_paragraph(Element& p, bool after) {
    Element* parent = p.parent();
    if (parent == nullptr) return nullptr;
    const std::size_t at = parent->index_of(&p);
    if (after ? at + 1 >= parent->size() : at == 0) return nullptr;
    Element* n = parent->child(after ? at + 1 : at - 1);
    return n->tag == wn::p ? n : nullptr;
}

bool is_figure_caption(const Element& p, const CaptionTargetMap* captions) {
    if (captions)
        if (auto it = captions->find(&p); it != captions->end()) return it->second == FIGURE_CAPTION;
    return detail::is_figure_caption_text(text::strip(detail::text_of(p)));
}

// Sets w:keepNext on p; false when it keeps with the next paragraph already.
bool keep_with_next(Element& p) {
    Element* ppr = p.find(wn::pPr);
    if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));
    if (Element* k = ppr->find(wn::keepNext)) {
        const std::string* v = k->get(wn::val);
        if (!(v && (*v == "false" || *v == "0" || *v == "off"))) return false;
        k->erase_attr(wn::val);
        return true;
    }
    detail::place_in_sequence(*ppr, ppr->make(wn::keepNext), detail::PPR_SEQUENCE);
    return true;
}

// The picture-only paragraph p and the figure caption beside it on one page.
bool keep_caption_with(Element& p, const CaptionTargetMap* captions) {
    if (has_text(p)) return false;
    if (Element* below = neighbour_paragraph(p, true); below && is_figure_caption(*below, captions))
        return keep_with_next(p);
    if (Element* above = neighbour_paragraph(p, false); above && is_figure_caption(*above, captions))
        return keep_with_next(*above);
    return false;
}

}  // namespace

// ---- Drawing conversion and scaling ------------------------------------------------------------

namespace detail {

std::int64_t text_area_width_emu(Element& root, const Json* profile, const Element* sect) {
    std::optional<std::int64_t> width, left, right;
    if (profile != nullptr && profile->is_object() && !profile->empty()) {
        const Json* spec = js::get(*profile, "spec");
        const Json* page = (spec != nullptr && spec->is_object()) ? js::get(*spec, "page") : nullptr;
        if (page != nullptr && page->is_object()) {
            left = profile_margin_emu(*page, "left_cm");
            right = profile_margin_emu(*page, "right_cm");
        }
        // Sides the comments leave open: the template's page setup, which the correction
        // gives the body as well.
        for (const docxutils::RequiredMargin& r : docxutils::required_margins(*profile)) {
            if (r.from_comments) continue;
            const std::string_view key = r.side.key;
            if (key == "left" && !left) left = r.twips * docxutils::EMU_PER_TWIP;
            if (key == "right" && !right) right = r.twips * docxutils::EMU_PER_TWIP;
        }
    }
    std::vector<Element*> sections = detail::section_props(root);
    // The section's own values come first; what it lacks, the first section that states it gives.
    if (sect != nullptr) {
        const auto it = std::find(sections.begin(), sections.end(), sect);
        if (it != sections.end()) std::rotate(sections.begin(), it, it + 1);
    }
    for (Element* s : sections) {
        if (!width)
            if (const Element* sz = s->find(wn::pgSz))
                if (const std::string* w = sz->get(wn::w); w && !w->empty())
                    width = int_attr(wn::w, *w) * docxutils::EMU_PER_TWIP;
        if (const Element* mar = s->find(wn::pgMar)) {
            if (!left)
                if (const std::string* v = mar->get(wn::left); v && !v->empty())
                    left = int_attr(wn::left, *v) * docxutils::EMU_PER_TWIP;
            if (!right)
                if (const std::string* v = mar->get(wn::right); v && !v->empty())
                    right = int_attr(wn::right, *v) * docxutils::EMU_PER_TWIP;
        }
        if (width && left && right) break;
    }
    const std::int64_t least = docxutils::detail::DEFAULT_TEXT_WIDTH_EMU / 2;
    if (!width) return docxutils::detail::DEFAULT_TEXT_WIDTH_EMU;
    const std::int64_t dflt = 1800 * docxutils::EMU_PER_TWIP;
    const std::int64_t area = *width - left.value_or(dflt) - right.value_or(dflt);
    return area > least ? area : least;
}

std::unordered_map<const Element*, std::int64_t> paragraph_text_widths(Element& root, const Json* profile) {
    std::unordered_map<const Element*, std::int64_t> out;
    std::unordered_map<const Element*, std::int64_t> of_section;
    auto width_of = [&](const Element* sect) {
        auto it = of_section.find(sect);
        if (it == of_section.end()) it = of_section.emplace(sect, text_area_width_emu(root, profile, sect)).first;
        return it->second;
    };
    std::vector<Element*> sections = detail::section_props(root);
    // A paragraph belongs to the section whose break comes first at or after it: the body's
    // own w:sectPr (the last of them) for every paragraph after the last break.
    const Element* current = nullptr;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        if ((*it)->parent() != nullptr && (*it)->parent()->tag == wn::body) current = *it;
    const std::vector<Element*> paras = root.iter(wn::p);
    for (auto it = paras.rbegin(); it != paras.rend(); ++it) {
        if (const Element* ppr = (*it)->find(wn::pPr))
            if (const Element* own = ppr->find(wn::sectPr)) current = own;
        out.emplace(*it, width_of(current));
    }
    return out;
}

bool convert_anchor_to_inline(Element& drawing_el) {
    Element* anchor = drawing_el.find(dml::wp_anchor);
    if (anchor == nullptr) return false;
    auto inl = drawing_el.make(dml::wp_inline);
    for (const char* a : {"distT", "distB", "distL", "distR"}) inl->set(a, "0");
    std::vector<Element*> keep;
    for (const auto& c : anchor->children())
        if (c->tag == dml::wp_extent || c->tag == dml::wp_effectExtent || c->tag == dml::wp_docPr || c->tag == dml::wp_cNvGraphicFramePr ||
            c->tag == dml::a_graphic)
            keep.push_back(c.get());
    for (Element* c : keep) {
        std::unique_ptr<Element> moved = anchor->remove(c);
        moved->tail.clear();
        inl->append(std::move(moved));
    }
    drawing_el.remove(anchor);
    drawing_el.append(std::move(inl));
    return true;
}

bool scale_oversized_drawing(Element& drawing_el, std::int64_t max_width_emu, Element* container) {
    if (container == nullptr) {
        for (const auto& c : drawing_el.children())
            if (c->tag == dml::wp_inline || c->tag == dml::wp_anchor) {
                container = c.get();
                break;
            }
    }
    if (container == nullptr) return false;
    Element* extent = container->find(dml::wp_extent);
    if (extent == nullptr) return false;
    const std::string* cxs = extent->get("cx");
    const std::string* cys = extent->get("cy");
    if (cxs == nullptr || cys == nullptr || cxs->empty() || cys->empty()) return false;
    const std::int64_t cx = int_attr("cx", *cxs);
    const std::int64_t cy = int_attr("cy", *cys);
    if (cx <= max_width_emu || cx <= 0) return false;
    const double scale = static_cast<double>(max_width_emu) / static_cast<double>(cx);
    const std::int64_t new_w = max_width_emu;
    const std::int64_t new_h = static_cast<std::int64_t>(static_cast<double>(cy) * scale);
    extent->set("cx", std::to_string(new_w));
    extent->set("cy", std::to_string(new_h));
    if (Element* eff = container->find(dml::wp_effectExtent))
        for (const char* a : {"l", "t", "r", "b"}) eff->set(a, "0");
    if (Element* g = container->find(dml::a_graphic))
        for (Element* gd : g->findall(dml::a_graphicData))
            for (Element* pic : gd->findall(dml::pic_pic))
                for (Element* sp : pic->findall(dml::pic_spPr))
                    for (Element* xf : sp->findall(dml::a_xfrm))
                        for (Element* ext : xf->findall(dml::a_ext)) {
                            ext->set("cx", std::to_string(new_w));
                            ext->set("cy", std::to_string(new_h));
                        }
    return true;
}

}  // namespace detail

// ---- Image normalisation pass -----------------------------------------------------------------

namespace detail {

bool normalize_image_para_format(Element& p, const ImageStyles& styles) {
    const StyleIndex index(styles.styles_root);
    return normalize_para(p, index);
}

std::vector<ChangeRecord> normalize_images(Element& root, const Json* profile, const ParagraphSet* skip_paras,
                                           const ImageStyles& styles, ParagraphSet* dropped,
                                           const CaptionTargetMap* captions) {
    // Each picture is measured against the section it stands in: a cover's narrower text
    // is no bound for the body's figures.
    const auto widths = detail::paragraph_text_widths(root, profile);
    const StyleIndex index(styles.styles_root);
    std::vector<ChangeRecord> out;
    // A conversion drops the anchor's positioning children; should one of them hold a
    // paragraph or a drawing (a damaged document), the lists are taken afresh after it so
    // that nothing dropped is visited.
    std::vector<Element*> paras = root.iter(wn::p);
    for (std::size_t pi = 0; pi < paras.size(); ++pi) {
        Element* p = paras[pi];
        if (skip_paras != nullptr && skip_paras->count(p)) continue;
        if (!detail::has_image(p)) continue;
        std::vector<std::string> labels;
        bool converted = false;
        // Paragraphs inside this one (text boxes) follow it in the list.
        const std::vector<Element*> inner_then = p->iter(wn::p);
        const std::size_t inner_before = inner_then.size() - 1;
        std::vector<Element*> drawings = p->iter(wn::drawing);
        for (std::size_t di = 0; di < drawings.size(); ++di) {
            Element* d = drawings[di];
            Element* line_para = own_paragraph(d);
            // A drawing on a line of text with exact line spacing stays floating: inline, it
            // would be cut to the height of one line. Leaving it is no change, so no label.
            // So does one anchored between words (inline, it would stand inside the sentence or
            // caption it was anchored in: «图» | picture | «2 不同温度…»), and one narrower than
            // the text, whose line the words would share (a chart with «图 3 为…» beside it).
            // A picture as wide as the text takes a line of its own.
            const auto w = widths.find(p);
            const bool anchored = d->find(dml::wp_anchor) != nullptr && line_para != nullptr;
            const std::optional<std::int64_t> width = anchored ? anchored_width(*d) : std::nullopt;
            const bool keep_floating =
                anchored && has_text(*line_para) &&
                (effective_rule(*line_para, index) == "exact" || between_words(*line_para, *d) ||
                 (width && w != widths.end() && *width < w->second));
            if (!keep_floating && detail::convert_anchor_to_inline(*d)) {
                labels.push_back(IMG_TO_INLINE);
                converted = true;
                drawings = p->iter(wn::drawing);
                di = static_cast<std::size_t>(std::find(drawings.begin(), drawings.end(), d) - drawings.begin());
            }
            if (w != widths.end() && detail::scale_oversized_drawing(*d, w->second)) labels.push_back(IMG_SCALED);
            if (anchored && d->find(dml::wp_anchor) != nullptr && place_with_caption(*d, *line_para))
                labels.push_back(IMG_WITH_CAPTION);
        }
        if (converted) {
            // Only this paragraph's subtree changed: its inner paragraphs are taken afresh.
            const std::vector<Element*> inner = p->iter(wn::p);
            const auto from = paras.begin() + static_cast<std::ptrdiff_t>(pi) + 1;
            if (inner.size() - 1 == inner_before) {
                std::copy(inner.begin() + 1, inner.end(), from);
            } else {
                // Only addresses are compared: what was dropped is destroyed.
                if (dropped)
                    for (Element* q : inner_then)
                        if (std::find(inner.begin(), inner.end(), q) == inner.end()) dropped->insert(q);
                paras.erase(from, from + static_cast<std::ptrdiff_t>(inner_before));
                paras.insert(paras.begin() + static_cast<std::ptrdiff_t>(pi) + 1, inner.begin() + 1, inner.end());
            }
        }
        if (normalize_para(*p, index)) labels.push_back(IMG_PARA_FORMAT);
        if (converted && keep_caption_with(*p, captions)) labels.push_back(IMG_KEEP_CAPTION);
        if (labels.empty()) continue;
        ChangeRecord rec;
        rec.kind = "image";
        const std::string t = text::strip(detail::text_of(*p));
        rec.text = t.empty() ? "（图片段落）" : text::slice(t, 0, 40);
        rec.level = 0;
        rec.old = "原始图片格式";
        rec.new_ = text::join(labels, " / ");
        rec.new_name = rec.new_;
        rec.conf = 0.9;
        rec.para = p;
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
