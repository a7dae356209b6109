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
#include <string_view>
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
    // It shows words; the look of a picture's paragraph is that of its line alone.
    bool words = true;
    std::string jc = "left";  // «start»/«end» read as «left»/«right»
    bool one_line = false;    // its words fit on one line: justified shows as flush left
    // The first-line (positive) or hanging (negative) indent in hundredths of a character
    // of its size.
    std::int64_t indent = 0;
    // The left indent (docxutils::shown_left_indent).
    bool left_chars = false;  // hundredths of a character, else twips
    std::int64_t left = 0;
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
    // The outline level the navigation pane shows it at (0 for the first); none for body text.
    std::optional<int> outline;
};

// The look of paragraph p over `styles` (with `numbering`, a list item's indent as Word lays
// it out).
ParagraphLook paragraph_look(const xml::Element& p, const docxutils::StyleTable& styles,
                             const docxutils::NumberingTable& numbering);

// The properties of a look a reader can see change, in the order records name them.
enum class LookProperty { east_asia, latin, size, bold, align, indent, left, before, after, line, page_break, outline };

// One property a reader sees changed: which, its name («字号», empty where the value names
// itself, as «加粗» does) and its value before and after («小四», «五号»).
struct LookChange {
    LookProperty what;
    std::string name, before, after;
};
// How two looks are compared. `seen`: as a reader sees the page, with the tolerances the
// checks use, a justified line of one line as flush left. `stated`: every value that Word's
// dialogs show otherwise, what a record names.
enum class LookCompare { seen, stated };
// What changed between two known looks, in a fixed order; empty when there is no difference.
std::vector<LookChange> look_changes(const ParagraphLook& before, const ParagraphLook& after,
                                     LookCompare how = LookCompare::seen);
// The changes as «字号三号→四号 / 两端对齐→左对齐».
std::string look_changes_text(const std::vector<LookChange>& changes);

// Whether a record's «修改前» or «修改后» text names the property: one of its parts (joined by
// « / ») is a value of it as the records write one («字体宋体», «西文字体Times New Roman»,
// «字号小四», «加粗», «居中», «首行缩进2字符», «左缩进1字符», «段前0.5行», «1.5倍行距», «固定值20磅»,
// «大纲级别1级»), or, for the page, says where the page starts.
bool names_property(std::string_view column, LookProperty what);

}  // namespace qorv::headings_fix
