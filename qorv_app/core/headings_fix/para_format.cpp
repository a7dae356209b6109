// The paragraph property writer: alignment, indentation, spacing and page break as direct
// paragraph formatting, each child in its place in w:pPr.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

namespace detail {

Element* place_in_sequence(Element& parent, std::unique_ptr<Element> child,
                           const std::vector<std::string_view>& sequence) {
    auto rank = [&](const std::string& tag) -> int {
        auto [uri, local] = xml::split_name(tag);
        if (uri != docxutils::W) return -1;
        for (std::size_t i = 0; i < sequence.size(); ++i)
            if (sequence[i] == local) return static_cast<int>(i);
        return -1;
    };
    const int own = rank(child->tag);
    for (std::size_t i = 0; i < parent.size(); ++i)
        if (rank(parent.child(i)->tag) > own) return parent.insert(i, std::move(child));
    return parent.append(std::move(child));
}

}  // namespace detail

using namespace detail;

namespace {

// The schema's child order, so nothing lands after the mark's run properties or the section
// properties.
void place(Element& ppr, std::unique_ptr<Element> child) {
    place_in_sequence(ppr, std::move(child), PPR_SEQUENCE);
}

void remove_first(Element& ppr, const std::string& t) {
    if (Element* c = ppr.find(t)) ppr.remove(c);
}

Element& ensure_ppr(Element& p) {
    if (Element* ppr = p.find(wn::pPr)) return *ppr;
    return *p.insert(0, p.make(wn::pPr));
}

void set_pstyle(Element& ppr, const std::string& style_val) {
    Element* ps = ppr.find(wn::pStyle);
    if (ps == nullptr) ps = ppr.insert(0, ppr.make(wn::pStyle));
    ps->set(wn::val, style_val);
}

}  // namespace

namespace detail {

void set_para_format(Element& p, const FormatSpec& spec, const std::optional<std::string>& style_val) {
    Element& ppr = ensure_ppr(p);
    if (style_val) set_pstyle(ppr, *style_val);

    const ParaTarget t = para_target(spec);
    // What the paragraph states of its own is what the reader sees (a centred line, its
    // «段前0磅»): it goes only where the spec states another value, also where a style is
    // applied; taking it away would let the style's value show, which no rule asked for.
    if (t.jc) remove_first(ppr, wn::jc);
    Element* own_spacing = ppr.find(wn::spacing);
    std::vector<std::pair<std::string, std::string>> kept_spacing;
    if (own_spacing) {
        const bool line = t.line.rule && t.line.line;
        const bool before = t.before || t.before_lines;
        const bool after = t.after || t.after_lines;
        for (const xml::Attr& at : own_spacing->attrs) {
            const std::string& a = at.first.str();
            if (line && (a == wn::line || a == wn::lineRule)) continue;
            if (before && (a == wn::before || a == wn::beforeLines || a == wn::beforeAutospacing)) continue;
            if (after && (a == wn::after || a == wn::afterLines || a == wn::afterAutospacing)) continue;
            kept_spacing.emplace_back(a, at.second);
        }
    }
    if (own_spacing) ppr.remove(own_spacing);
    if (t.ind.indent_spec || t.ind.force_none) remove_first(ppr, wn::ind);

    std::vector<std::unique_ptr<Element>> added;
    if (t.jc) {
        auto jc = ppr.make(wn::jc);
        jc->set(wn::val, *t.jc);
        added.push_back(std::move(jc));
    }
    if (const auto attrs = t.ind.attrs(); !attrs.empty()) {
        auto ind = ppr.make(wn::ind);
        ind->attrs = attrs;
        added.push_back(std::move(ind));
    }
    {
        auto sp = ppr.make(wn::spacing);
        sp->attrs = kept_spacing;
        if (t.line.rule && t.line.line) {
            sp->set(wn::line, num::to_text(*t.line.line));
            sp->set(wn::lineRule, *t.line.rule);
        }
        if (t.before) sp->set(wn::before, num::to_text(*t.before));
        if (t.before_lines) sp->set(wn::beforeLines, num::to_text(*t.before_lines));
        if (t.after) sp->set(wn::after, num::to_text(*t.after));
        if (t.after_lines) sp->set(wn::afterLines, num::to_text(*t.after_lines));
        if (!sp->attrs.empty()) added.push_back(std::move(sp));
    }
    if (t.page_break) {
        remove_first(ppr, wn::pageBreakBefore);
        added.push_back(ppr.make(wn::pageBreakBefore));
    }
    for (auto& c : added) place(ppr, std::move(c));
}

void set_style(Element& p, const std::string& style_val) { set_pstyle(ensure_ppr(p), style_val); }

}  // namespace detail

}  // namespace qorv::headings_fix
