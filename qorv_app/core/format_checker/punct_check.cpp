// Half-width punctuation in Chinese prose, exactly what the correction converts: one count per
// paragraph and a short quotation of the first finding of the first five.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/punct.hpp"
#include "qorv_app/core/format_checker/checks.hpp"
#include "qorv_app/core/reading/prose.hpp"

namespace qorv::format_checker {

Issues check_punct(const reading::ThesisReading& rd) {
    std::int64_t count = 0;
    std::vector<std::string> examples;
    for (std::size_t i = 0; i < rd.paras.size(); ++i) {
        if (!reading::punctuation_in_scope(rd.roles[i])) continue;
        const ParagraphRecord& p = rd.paras[i];
        // The paragraph's words as the correction reads them, across its runs.
        const std::string t = p.element ? docxutils::own_text(*p.element) : p.text;
        if (!docxutils::has_convertible_mark(t) || !text::has_cjk(t)) continue;
        const std::u32string cps = text::decode(t);
        const std::vector<std::size_t> marks = docxutils::convertible_marks(cps);
        if (marks.empty()) continue;
        count += 1;
        if (examples.size() < 5) {
            const std::size_t k = marks.front();
            const std::size_t from = k >= 8 ? k - 8 : 0;
            const std::size_t to = std::min(cps.size(), k + 8);
            std::u32string ex = cps.substr(from, to - from);
            for (char32_t& c : ex)
                if (c == U'\n') c = U' ';
            examples.push_back(text::encode(ex));
        }
    }
    if (count == 0) return {};
    return {{Severity::mid,
             "中文正文检测到 " + num::to_text(count) + " 处半角标点（应为全角 ，。；：！？（））。示例：" + text::join(examples, " │ "),
             Mender::correction}};
}

}  // namespace qorv::format_checker
