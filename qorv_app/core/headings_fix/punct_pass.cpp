// Half-width punctuation in Chinese prose made full-width, read across the runs of each
// paragraph: the paragraphs the reading gives as prose (reading::punctuation_in_scope), each
// mark as docxutils::convertible_marks decides, as the check counts them.
#include "qorv_app/core/docxutils/punct.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/reading/prose.hpp"

namespace qorv::headings_fix {

namespace detail {

ChangeList punctuation_pass(Element& root, const reading::ThesisReading& reading) {
    ChangeList out;
    const std::vector<Element*> paras = root.iter(wn::p);
    for (std::size_t i = 0; i < paras.size(); ++i) {
        Element& p = *paras[i];
        // A paragraph without any of the marks has nothing to convert: most prose.
        if (!for_own_texts(p, [](std::string_view t) { return docxutils::has_convertible_mark(t); })) continue;
        const reading::ParagraphReading* r = reading.of(p);
        if (!r || !reading::punctuation_in_scope(*r)) continue;
        docxutils::PunctCounts counts = docxutils::replace_punct_in_paragraph(p);
        if (!js::truthy(counts)) continue;
        const std::int64_t total = docxutils::punct_total(counts);
        const std::string summary = docxutils::punct_counts_summary(counts);
        ChangeRecord rec =
            make_record("punctuation", first_chars(stripped_text(p), 40), 0, "半角标点", summary, summary, 0.9, &p);
        rec.count = total;
        rec.counts = counts;
        rec.para_index = static_cast<std::int64_t>(i);
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
