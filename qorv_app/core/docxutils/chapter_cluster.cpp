#include "qorv_app/core/docxutils/chapter_cluster.hpp"

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::docxutils {

namespace {

template <typename TextAt>
std::set<std::size_t> demote(std::size_t n, TextAt text_at) {
    std::vector<std::size_t> chap_idx;
    for (std::size_t i = 0; i < n; ++i)
        if (is_chapter_candidate(text_at(i))) chap_idx.push_back(i);
    // Candidates are ascending, so a close neighbour of any candidate is an adjacent one.
    std::set<std::size_t> out;
    for (std::size_t k = 0; k + 1 < chap_idx.size(); ++k) {
        if (chap_idx[k + 1] - chap_idx[k] <= K_CLUSTER) {
            out.insert(chap_idx[k]);
            out.insert(chap_idx[k + 1]);
        }
    }
    return out;
}

}  // namespace

bool is_chapter_candidate(std::string_view text) {
    static const rx::Regex re(CHAP_CAND);
    const std::string t = text::strip(text);
    // The pattern opens with «第»: most paragraphs are spared it.
    return text::starts_with(t, "第") && rx::match(re, t).has_value();
}

std::set<std::size_t> demoted_chapter_indices(const std::vector<ParagraphRecord>& paras) {
    return demote(paras.size(), [&](std::size_t i) -> std::string_view { return paras[i].text; });
}

std::set<std::size_t> demoted_chapter_indices(const std::vector<std::string>& texts) {
    return demote(texts.size(), [&](std::size_t i) -> std::string_view { return texts[i]; });
}

}  // namespace qorv::docxutils
