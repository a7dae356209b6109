// What a reader sees of a paragraph, as one record that two documents can be compared by:
// alignment, first-line or hanging indent, spacing before and after, line spacing, the size,
// fonts and weight of its first words, and whether it starts a page. Read over the thesis's
// styles before the correction and over the copy's styles after it, the two records say
// whether the paragraph's look changed, also where nothing was written into the paragraph
// itself (a school's style that took the place of the thesis's style of the same id, or of
// the style it is based on). Every paragraph whose look changes carries a record.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {
struct NumberingTable;
}

namespace qorv::headings_fix {

struct ParagraphLook {
    // False where the styles leave the answer uncertain (an id they do not define): such a
    // look is compared with nothing.
    bool known = false;
    std::string jc = "left";  // «start»/«end» read as «left»/«right»
    bool one_line = false;    // its words fit on one line: justified shows as flush left
    // The first-line (positive) or hanging (negative) indent in hundredths of a character
    // of its size.
    std::int64_t indent = 0;
    struct Space {
        bool lines = false;  // hundredths of a line, else twips
        std::int64_t value = 0;
        friend bool operator==(const Space&, const Space&) = default;
    };
    Space before, after;
    std::string line_rule = "auto";
    std::int64_t line = 240;
    std::optional<std::int64_t> sz;     // half-points
    std::string east_asia;
    std::optional<std::string> latin;   // only where the paragraph holds Latin text
    bool bold = false;
    bool page_break_before = false;
};

// The look of paragraph p over `styles` (with `numbering`, a list item's indent as Word lays
// it out).
ParagraphLook paragraph_look(const xml::Element& p, const docxutils::StyleTable& styles,
                             const docxutils::NumberingTable& numbering);

// One property a reader sees changed: its name («字号», empty where the value names itself,
// as «加粗» does) and its value before and after («16pt», «14pt»).
struct LookChange {
    std::string name, before, after;
};
// What changed between two known looks, in a fixed order; empty when the reader sees no
// difference (tolerances as the checks use them).
std::vector<LookChange> look_changes(const ParagraphLook& before, const ParagraphLook& after);
// The changes as «字号16pt→14pt / 两端对齐→左对齐».
std::string look_changes_text(const std::vector<LookChange>& changes);

}  // namespace qorv::headings_fix
