// One change made by the heading fixer, and the result of a correction run. Each pass
// appends its records to one list in the order it makes them; the reports and the comment
// step read them afterwards.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"

namespace qorv::headings_fix {

struct ChangeRecord {
    // What was changed: "image", "heading", "suspected_caption", "body", "table_caption",
    // "figure_caption", "table_note", "figure_note", "keywords_note", "structural_title",
    // "appendix_note", "structural", "reference_heading", "reference", "margin",
    // "punctuation" or "numbering".
    std::string kind;
    std::string text;       // excerpt of the paragraph's text, or a label
    int level = 0;          // detected heading level 1 to 4 for "heading"; else 0
    std::string old;        // shown as «修改前»
    std::string new_;       // what was applied (the record key "new")
    std::string new_name;   // display form of new_
    double conf = 0.0;      // 0 to 1
    // Punctuation records only.
    std::optional<std::int64_t> count;
    Json counts;            // docxutils::PunctCounts; null when absent
    std::optional<std::int64_t> para_index;
    // The changed paragraph; null for page-margin records.
    xml::Element* _para = nullptr;
    // "body" and "suspected_caption" only.
    std::optional<std::string> note;
};

}  // namespace qorv::headings_fix
