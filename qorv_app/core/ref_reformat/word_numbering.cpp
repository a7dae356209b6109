// A reference list whose numbers are Word's own list numbering rather than typed «[n]» marks.
#include <unordered_set>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace qorv::ref_reformat::detail {

namespace {

// A numPr that numbers (numId 0 switches a style's numbering off).
bool numbers(const Element* ppr) {
    const Element* np = ppr ? ppr->find(wn::numPr) : nullptr;
    if (!np) return false;
    const std::optional<std::string> id = docxutils::child_val(np, wn::numId);
    return !id || text::strip(*id) != "0";
}

}  // namespace

bool numbered_by_word(const Element& root, const Element* styles_root,
                      const std::vector<docxutils::ParagraphRecord>& records,
                      const std::vector<ParagraphContext>& context) {
    std::unordered_set<std::string> numbered_styles;
    if (styles_root)
        for (const auto& s : styles_root->children())
            if (s->tag == wn::style && numbers(s->find(wn::pPr)))
                if (const std::string* id = s->get(wn::styleId)) numbered_styles.insert(*id);
    const std::vector<const Element*> elems = root.iter(wn::p);
    if (elems.size() != records.size()) return false;
    // The list reading itself decides where the list stands: a numbered paragraph reads as if
    // its number were typed.
    std::vector<docxutils::ParagraphRecord> typed = records;
    bool any = false;
    for (std::size_t i = 0; i < elems.size(); ++i) {
        const Element* ppr = elems[i]->find(wn::pPr);
        bool numbered = numbers(ppr);
        if (!numbered && ppr && !(ppr->find(wn::numPr)))
            if (auto sid = docxutils::child_val(ppr, wn::pStyle)) numbered = numbered_styles.count(*sid) > 0;
        if (!numbered || text::strip(typed[i].text).empty()) continue;
        typed[i].text = "[1] " + typed[i].text;
        any = true;
    }
    return any && !locate_refs(typed, context).empty();
}

}  // namespace qorv::ref_reformat::detail
