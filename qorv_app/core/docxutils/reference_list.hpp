// The reference list of a thesis: which title it stands under, where it ends, and what each of
// its paragraphs is. The profile, the checker, format-check, the correction (formatting,
// hanging-indent clean-up, margins) and the reference reformatter all read the list here, so
// that no stage formats, checks or rewrites as an entry what another leaves as the next
// section, and all of them count the same entries.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

// A paragraph that reads as a reference entry by its own words: it holds a document type code
// («[J]», «[M]», «［D］», «[EB/OL]» …) or a year followed by a page range («2019, 29(4): 12-18»).
// Such a paragraph is never the end of the list, whatever title words it holds («…版权声明
// 研究[J]…» is an entry of a list that Word numbers, not the declaration page).
bool looks_like_reference_entry(std::string_view text);

// Whether a non-empty paragraph after the list's title ends the list whatever follows it.
// `text` is its stripped text; `heading_style`: it carries a heading style; `after_text`: a
// paragraph with text stands between the title and it. It ends the list when it is no entry
// and is a structural title, an appendix («附录A»), a later section's short title («五、结论»,
// «谢  辞», «Achievements»), a title holding an end word (致谢, 谢辞, 攻读, 在学期间, 后记,
// 作者简介, 声明 …: a short line that does not open with a number, or one in a heading style),
// the next chapter's title («第 5 章 总结»), a figure or table caption («图1 系统结构»), or a
// heading-styled line after the list's first text. A heading-styled line right under the title (a note such as «（10 ~ 20篇）») belongs
// to it where an entry or a line of the list's follows; under a title that only such lines
// follow (an empty list, then the headings of an appendix) the list ends at the first of them.
bool ends_reference_list(std::string_view text, bool heading_style, bool after_text);

// One paragraph after the title, as the list reading sees it. A paragraph passed over (a table
// cell, a text box, a fallback copy) neither ends the list nor counts as its text.
struct ListParagraph {
    std::string text;
    bool heading_style = false;
    bool passed_over = false;
    // Centred, or bold in all its words, as it shows: a line set apart from the entries (a
    // title, a group label, a remark), never the rest of the entry before it.
    bool set_apart = false;
    // Word's list numbering gives it a number (its own numbering or its style's): it opens an
    // item of its own.
    bool numbered = false;
};

// Fills `set_apart` and `numbered` of `out` from what the paragraph of record `p` shows: its
// alignment and the weight of its words, its numbering, through its style chain where
// `styles` is given (its own properties alone otherwise).
void read_list_look(const ParagraphRecord& p, const StyleTable* styles, ListParagraph& out);
// The same for a paragraph element.
void read_list_look(const Element& p, const StyleTable* styles, ListParagraph& out);

// A paragraph record as the list reading sees it: a table cell or a text box passed over, a
// heading by its style or the level its style gives it, and the look that mark_style_kinds
// read (a record it never saw shows its own numbering only).
ListParagraph list_paragraph(const ParagraphRecord& p);

// What a paragraph with text inside the list is.
enum class ListRole {
    entry,         // opens with a typed number mark «[n]» or «［n］»
    item,          // an item of its own otherwise: numbered in another form («3.», «(3)»,
                   // «【3】»), numbered by Word, or unnumbered and reading as an entry
    continuation,  // the rest of the entry or item before it, which its full stop had not closed
    line,          // a line of its own: a note («备注：…», «（共计 2 篇）»), a group label, a remark
};

struct ListLine {
    std::size_t at = 0;
    ListRole role = ListRole::line;
    // It reads as an entry of a reference list: an «[n]» entry, an item numbered by Word that
    // is no sentence, or another item whose words are an entry's (a type code leading to its
    // source, a year with a page range); a rule of a writing guide numbered «（1）» is none.
    bool entry = false;
};

struct ReferenceListReading {
    // The paragraph that ends the list; nullopt when nothing ends it before `count`.
    std::optional<std::size_t> end;
    // The paragraphs with text between the title and the end, in order.
    std::vector<ListLine> lines;
    // Whether a line reads as an entry (ListLine::entry).
    bool holds_entries = false;
};

// Reads the list whose title stands at `title`, over the positions below `count`; `at`
// describes the paragraph at a position. Empty paragraphs are passed over, but a paragraph
// after one never continues the entry before it. A sentence («…。») continues an open entry
// only where the entry stops inside one of its parts («北京：中国统» + «计出版社。») or where it
// is a fragment of a few characters («…，2008» + «年。»); otherwise it is a note of its own. The list ends at a paragraph that
// ends_reference_list, and at a line of its own (a note, a remark, a paragraph set apart, one
// that reads as no continuation) that no entry or item follows before such an end: a group
// label or a note between entries stays inside.
ReferenceListReading read_reference_list(std::size_t title, std::size_t count,
                                         const std::function<ListParagraph(std::size_t)>& at);

// The position of the paragraph that ends the list whose title stands at `title` (the end of
// read_reference_list). nullopt when nothing ends the list.
std::optional<std::size_t> reference_list_end(std::size_t title, std::size_t count,
                                              const std::function<ListParagraph(std::size_t)>& at);

// Whether the list under the title at `title` holds nothing: the first paragraph with text
// after it ends the list (a line «参考文献» in a list of a thesis's parts, followed by
// «附录»), or no paragraph with text follows.
bool reference_list_is_empty(std::size_t title, std::size_t count,
                             const std::function<ListParagraph(std::size_t)>& at);

// The title of the document's reference list among the positions below `count` for which
// `is_title` holds (a caller's reference-list titles, is_reference_heading among its tests):
// the one the entries follow. The first title that names the list alone and holds entries;
// else the first one with a chapter or list label before it (reference_title_has_label)
// that holds entries; else the first title that names the list alone. A labelled line with
// no entry under it («5、主要参考资料» in a task book, «（五）参考文献» in a list of a
// thesis's parts) is no list. nullopt without such a title.
std::optional<std::size_t> find_reference_list(std::size_t count, const std::function<bool(std::size_t)>& is_title,
                                               const std::function<ListParagraph(std::size_t)>& at);

// The first reference-list title among the positions below `count` (`is_title` as for
// find_reference_list): where the thesis's back matter begins, the end of what the checks and
// the correction treat as its body. A title that names the list alone counts wherever it
// stands, a labelled one only where entries follow it. nullopt without such a title. The
// list itself may stand under a later title (find_reference_list): a line «参考文献» in a
// list of the thesis's parts comes first in a template.
std::optional<std::size_t> first_reference_title(std::size_t count, const std::function<bool(std::size_t)>& is_title,
                                                 const std::function<ListParagraph(std::size_t)>& at);

// Whether an entry's text already ends with its final full stop («.», «。», «．»): a
// paragraph after such an entry is no continuation of it.
bool entry_is_closed(std::string_view entry_text);

// Whether a paragraph's text opens an item of its own, so that it never continues the entry
// before it: a number of up to three digits in brackets of any form («［3］», «(3)», «【3】»),
// or followed by a full stop and text («3. 赵六…», «3．赵六…»; not a decimal number), or a
// note word with its colon or bracket («备注：», «注：», «说明：», «【注】», «Note:»).
bool opens_own_item(std::string_view text);

// The typed number mark that opens an entry: «[n]» or «［n］», white space allowed around the
// number and before the mark, and a colon after it part of the mark («[1]: Smith J…»). The
// digits (any decimal digits, as written) and the text after the mark and the white space
// that follows it; nullopt when the text opens otherwise.
struct EntryMark {
    std::string digits;
    std::string rest;
};
std::optional<EntryMark> entry_mark(std::string_view text);

// The publication year of an entry (its text after the mark), as the check and the
// reformatter read it: with a document type mark («[J]», «[C]», «［M］», «[EB/OL]»), the first
// year after the mark, else the year that ends the text right before it («…EUWEC'96, F,
// 1996[C].»); a year inside the title is none. Without a type mark, the first year anywhere.
// A year is 19xx or 20xx standing apart from other digits; nullopt where there is none.
std::optional<std::string> entry_year(std::string_view entry_text);

// Whether two texts joined into one entry need a blank between them: not where the first ends
// and the second begins with a CJK character or a full-width sign («识别与» + «目标检测»), not
// beside a full-width sign («，» + «2014»), not between a number and the Chinese word after it
// («2008» + «年»), and not after a hyphen that broke a word or a range («inter-» +
// «national», «1985-» + «2000»).
bool join_needs_blank(std::string_view before, std::string_view after);

}  // namespace qorv::docxutils
