// How a thesis numbers its chapters, and what that says of a list item. In a thesis whose
// chapters are «第N章», «N 标题» with «N.N» sections, or headings in a level-1 heading style
// whose number (if any) Word generates, a paragraph that opens with a list label («1、»,
// «（1）», «1）», «1.», «一、») is an item of a list inside a chapter, never a chapter: «1. 数据导入»
// inside section 4.3. A thesis whose only heading pattern is «一、», «1、» or «1.» keeps those
// as its chapters. Checker and correction
// gather the same evidence, so that they agree on what is a chapter.
#pragma once
#include <string>
#include <string_view>

namespace qorv::docxutils {

// A list label at the start of a text: «1、», «（1）», «(1)», «1）», «1)», «1.» (a full stop
// that no digit follows), «一、» (any digits).
bool opens_with_list_label(std::string_view text);

// Any label a list writes at the start of an item, as Word shows it and as the correction
// writes it out where it removes the numbering: the labels above, and letters, Roman numerals
// and Chinese numerals in brackets or before «)», «.», «、» («a)», «A.», «ii)», «（一）»), circled
// numbers («①»). A letter or numeral before a full stop is one only where no Latin letter
// follows («e.g.» is none).
bool opens_with_item_label(std::string_view text);

// How a typed chapter number stands before its title: «第3章 …» (labelled), «3大学生…»
// (runs into its title), «3 大学生…» (a blank between), «3.大学生…», «3. 大学生…», «3．…»
// (a point), «3、…» (a list comma); none where no number opens the text.
enum class ChapterLabelForm { none, labelled, run_in, spaced, point, list_comma, english };
ChapterLabelForm chapter_label_form(std::string_view text);
// A typed chapter's title without the number and the separator before it and without a note
// in brackets («3. 影响因素：» gives «影响因素：»); the text itself where no number opens it.
std::string chapter_title_of(std::string_view text);

// The chapter forms seen so far.
struct ChapterForms {
    bool labelled = false;       // «第一章 绪论», «第3章»
    bool single_number = false;  // «1  绪论»: a number, white space, the title
    bool dotted = false;         // «1.1 研究背景»
    bool styled = false;         // a level-1 heading style on a title without any number
};

// Adds what one paragraph of the body flow shows: `text` its stripped text, `level1_style`
// whether it carries a level-1 heading style.
void note_chapter_form(ChapterForms& forms, std::string_view text, bool level1_style);

// Whether the chapters are numbered apart from list labels, so that a list-labelled
// paragraph is no level-1 heading.
bool list_items_are_no_chapters(const ChapterForms& forms);

}  // namespace qorv::docxutils
