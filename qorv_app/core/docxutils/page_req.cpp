// Reading a page-margin comment («页边距：上—2.8 cm，下—2.5 cm…») into a PageSpec.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::docxutils {

PageSpec parse_page_spec(std::string_view text) {
    struct Row {
        const char* key;
        rx::Regex re;
    };
    // Each row is searched on its own; the first match of its pattern counts.
    static const Row rows[] = {
        {"top_cm", rx::Regex("上[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"bottom_cm", rx::Regex("下[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"left_cm", rx::Regex("左[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"right_cm", rx::Regex("右[—\\-~]?\\s*([\\d.]+)\\s*cm")},
        {"header_cm", rx::Regex("页眉[边距]?\\s*([\\d.]+)\\s*cm")},
        {"footer_cm", rx::Regex("页脚[边距]?\\s*([\\d.]+)\\s*cm")},
    };
    Json spec = Json::object();
    for (const auto& row : rows) {
        auto m = rx::search(row.re, text);
        if (!m) continue;
        // «1.2.3» or «.» is no number: only this margin is left out.
        if (auto v = num::parse_float(m->str(1))) spec[row.key] = *v;
    }
    return spec;
}

}  // namespace qorv::docxutils
