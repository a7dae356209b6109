// The paragraph property writer: alignment, indentation, spacing and page break as direct
// paragraph formatting, each child in its place in w:pPr.
#include <memory>
#include <unordered_map>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

using namespace detail;
namespace tag = docxutils::tag;

namespace {

// The child sequence of w:pPr in the WordprocessingML schema (paragraph properties with
// the closing run properties of the mark, section properties and the revision record).
const char* const PPR_SEQUENCE[] = {
    "pStyle",      "keepNext",        "keepLines",         "pageBreakBefore", "framePr",
    "widowControl", "numPr",          "suppressLineNumbers", "pBdr",          "shd",
    "tabs",        "suppressAutoHyphens", "kinsoku",       "wordWrap",        "overflowPunct",
    "topLinePunct", "autoSpaceDE",    "autoSpaceDN",       "bidi",            "adjustRightInd",
    "snapToGrid",  "spacing",         "ind",               "contextualSpacing", "mirrorIndents",
    "suppressOverlap", "jc",          "textDirection",     "textAlignment",   "textboxTightWrap",
    "outlineLvl",  "divId",           "cnfStyle",          "rPr",             "sectPr",
    "pPrChange",
};

// Position in the sequence, or -1 for a child the sequence does not name (another
// namespace, or a name it does not know).
int rank_of(const std::string& t) {
    static const std::unordered_map<std::string, int> ranks = [] {
        std::unordered_map<std::string, int> m;
        int i = 0;
        for (const char* local : PPR_SEQUENCE) m.emplace(docxutils::WR + local, i++);
        return m;
    }();
    auto it = ranks.find(t);
    return it == ranks.end() ? -1 : it->second;
}

// Inserts before the first child that the sequence puts later; unknown children are
// passed over, so nothing lands after the mark's run properties or the section properties.
void place(Element& ppr, std::unique_ptr<Element> child) {
    const int own = rank_of(child->tag);
    for (std::size_t i = 0; i < ppr.size(); ++i) {
        const int r = rank_of(ppr.child(i)->tag);
        if (r > own) {
            ppr.insert(i, std::move(child));
            return;
        }
    }
    ppr.append(std::move(child));
}

void remove_first(Element& ppr, const std::string& t) {
    if (Element* c = ppr.find(t)) ppr.remove(c);
}

Element& ensure_ppr(Element& p) {
    if (Element* ppr = p.find(tag::pPr)) return *ppr;
    return *p.insert(0, std::make_unique<Element>(tag::pPr));
}

void set_pstyle(Element& ppr, const std::string& style_val) {
    Element* ps = ppr.find(tag::pStyle);
    if (ps == nullptr) ps = ppr.insert(0, std::make_unique<Element>(tag::pStyle));
    ps->set(tag::val, style_val);
}

}  // namespace

void _set_para_format(Element& p, const FormatSpec& spec, const std::optional<std::string>& style_val) {
    Element& ppr = ensure_ppr(p);
    if (style_val) set_pstyle(ppr, *style_val);

    const ParaTarget t = para_target(spec);
    remove_first(ppr, wn::jc);
    remove_first(ppr, wn::spacing);
    if (t.ind.indent_spec || style_val || t.ind.force_none) remove_first(ppr, wn::ind);

    std::vector<std::unique_ptr<Element>> added;
    if (t.jc) {
        auto jc = std::make_unique<Element>(wn::jc);
        jc->set(tag::val, *t.jc);
        added.push_back(std::move(jc));
    }
    if (const auto attrs = t.ind.attrs(); !attrs.empty()) {
        auto ind = std::make_unique<Element>(wn::ind);
        ind->attrs = attrs;
        added.push_back(std::move(ind));
    }
    {
        auto sp = std::make_unique<Element>(wn::spacing);
        if (t.line.rule && t.line.line) {
            sp->set(wn::line, num::to_text(*t.line.line));
            sp->set(wn::lineRule, *t.line.rule);
        }
        if (t.before) sp->set(wn::before, num::to_text(*t.before));
        if (t.after) sp->set(wn::after, num::to_text(*t.after));
        if (!sp->attrs.empty()) added.push_back(std::move(sp));
    }
    if (t.page_break) {
        remove_first(ppr, wn::pageBreakBefore);
        added.push_back(std::make_unique<Element>(wn::pageBreakBefore));
    }
    for (auto& c : added) place(ppr, std::move(c));
}

void _set_style(Element& p, const std::string& style_val) { set_pstyle(ensure_ppr(p), style_val); }

}  // namespace qorv::headings_fix
