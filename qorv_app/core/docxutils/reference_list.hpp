// Where a thesis's reference list ends. The correction (formatting, hanging-indent clean-up,
// margins) and the reference reformatter read the list up to the same paragraph, so that no
// stage formats or rewrites as an entry what another leaves as the next section.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

// A paragraph that reads as a reference entry by its own words: it holds a document type code
// («[J]», «[M]», «［D］», «[EB/OL]» …) or a year followed by a page range («2019, 29(4): 12-18»).
// Such a paragraph is never the end of the list, whatever title words it holds («…版权声明
// 研究[J]…» is an entry of a list that Word numbers, not the declaration page).
bool looks_like_reference_entry(std::string_view text);

// Whether a non-empty paragraph after the list's title ends the list. `text` is its stripped
// text; `heading_style`: it carries a heading style; `after_text`: a paragraph with text
// stands between the title and it. It ends the list when it is no entry and is a structural
// title, an appendix («附录A»), a later section's short title («五、结论»), a title holding an
// end word (致谢, 攻读, 后记, 作者简介, 声明 …: a short line that does not open with a number,
// or one in a heading style), or a heading-styled line after the list's first text. A
// heading-styled line right under the title (a note such as «（10 ~ 20篇）») belongs to it.
bool ends_reference_list(std::string_view text, bool heading_style, bool after_text);

// One paragraph after the title, as the end search sees it. A paragraph passed over (a table
// cell, a text box, a fallback copy) neither ends the list nor counts as its text.
struct ListParagraph {
    std::string text;
    bool heading_style = false;
    bool passed_over = false;
};

// A paragraph record (its style kinds marked, mark_style_kinds) as the end search sees it: a
// table cell or a text box is passed over; a heading style is read from its style.
ListParagraph list_paragraph(const ParagraphRecord& p);

// The position of the paragraph that ends the list whose title stands at `title`, among the
// positions below `count`; `at` describes the paragraph at a position. Empty paragraphs are
// passed over. nullopt when nothing ends the list.
std::optional<std::size_t> reference_list_end(std::size_t title, std::size_t count,
                                              const std::function<ListParagraph(std::size_t)>& at);

// Whether the list under the title at `title` holds nothing: the first paragraph with text
// after it ends the list (a line «参考文献» in a list of a thesis's parts, followed by
// «附录»), or no paragraph with text follows.
bool reference_list_is_empty(std::size_t title, std::size_t count,
                             const std::function<ListParagraph(std::size_t)>& at);

// Whether an entry's text already ends with its final full stop («.», «。», «．»): a
// paragraph after such an entry is no continuation of it.
bool entry_is_closed(std::string_view entry_text);

// Whether a paragraph's text opens an item of its own, so that it never continues the entry
// before it: a number of up to three digits in brackets of any form («［3］», «(3)», «【3】»),
// or followed by a full stop and text («3. 赵六…», «3．赵六…»; not a decimal number), or a
// note word with its colon or bracket («备注：», «注：», «说明：», «【注】», «Note:»).
bool opens_own_item(std::string_view text);

}  // namespace qorv::docxutils
