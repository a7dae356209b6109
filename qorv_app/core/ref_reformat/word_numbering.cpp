// A reference list whose numbers are Word's own list numbering rather than typed «[n]» marks.
#include <unordered_set>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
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

std::vector<bool> numbered_paragraphs(const Element& root, const Element* styles_root) {
    std::unordered_set<std::string> numbered_styles;
    if (styles_root)
        for (const auto& s : styles_root->children())
            if (s->tag == wn::style && numbers(s->find(wn::pPr)))
                if (const std::string* id = s->get(wn::styleId)) numbered_styles.insert(*id);
    std::vector<bool> out;
    for (const Element* p : root.iter(wn::p)) {
        const Element* ppr = p->find(wn::pPr);
        bool numbered = numbers(ppr);
        if (!numbered && ppr && !(ppr->find(wn::numPr)))
            if (auto sid = docxutils::child_val(ppr, wn::pStyle)) numbered = numbered_styles.count(*sid) > 0;
        out.push_back(numbered);
    }
    return out;
}

bool numbered_by_word(const std::vector<docxutils::ParagraphRecord>& records,
                      const std::vector<ParagraphContext>& context) {
    if (context.size() != records.size()) return false;
    // The list reading itself decides where the list stands: a numbered paragraph reads as if
    // its number were typed. A title that is an item of Word's chapter list («第二章 参考文献»)
    // and the headings of later chapters keep their words, so that the title is still found
    // and the next section still ends the list.
    std::vector<docxutils::ParagraphRecord> typed = records;
    bool any = false;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (!context[i].word_numbered) continue;
        const std::string& t = typed[i].text;
        if (context[i].section_start || text::strip(t).empty() ||
            (text::valid_utf8(t) && docxutils::is_reference_heading(t)))
            continue;
        typed[i].text = "[1] " + t;
        any = true;
    }
    return any && !locate_refs(typed, context).empty();
}

}  // namespace qorv::ref_reformat::detail
