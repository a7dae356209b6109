// Chapter-like lines that stand close together (第三章, 第二节 ...) are a typed table of
// contents, a list or an outline, not headings. Checker and fixer share this one rule so
// that they agree on which such lines to leave alone.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

// 第, one or more of 一..十 百 千 or decimal digits (any script), then 章 篇 编 or 节, at the
// very start; what follows is not looked at.
inline constexpr std::string_view CHAP_CAND = "^第[一二三四五六七八九十百千\\d]+[章篇编节]";
// Largest index distance at which two chapter candidates demote each other.
inline constexpr std::size_t K_CLUSTER = 3;

// Whether a paragraph text (stripped here) begins like a chapter title. A sentence («第6章
// 结论。本章总结全文…», detail::reads_as_sentence) does not: a thesis's outline of its
// chapters in prose must not demote the real chapter titles near it.
bool is_chapter_candidate(std::string_view text);

// One paragraph as the search for the front matter's end sees it: its text (a contents line's
// too), whether it is a line of a table of contents (by its style or field), whether it lies
// outside the body flow (a text box, a fallback copy).
struct FrontMatterParagraph {
    std::string text;
    bool contents_line = false;
    bool passed_over = false;
};

// Where the search for the first chapter begins: after the table of contents when the thesis
// has one (its first run of contents lines, by style, field or a page number at the end,
// under a «目录» title or not) — at the line after it that holds the first numbered chapter
// the contents list («1 前言 15»: the forms bound between contents and thesis number their
// own sections) where there is such a line —, else after its abstract titles (the first
// Chinese and the first English one), else at 0. Only the positions before `stop` (the reference-list title)
// count. A task book's or declaration's numbered lines before the abstract or the contents
// («4、本设计（论文）各部分内容…») are then no chapter; a body heading or list item «目录» is
// no contents.
std::size_t chapter_search_start(std::size_t count, std::size_t stop,
                                 const std::function<FrontMatterParagraph(std::size_t)>& at);

// The same search, with the table of contents it found: the first and last of its lines
// (none where the thesis has no contents). A contents typed by hand under its «目录» title,
// whose lines neither a style nor a field marks and not all of which end in a page number
// («第1章 绪论», «摘要Ⅰ», «3.4.1光电传感器选型13»), ends where the body repeats one of its
// titles: its lines are contents, and the body begins at the repeat.
struct FrontMatterEnd {
    std::size_t start = 0;
    std::optional<std::pair<std::size_t, std::size_t>> contents;
};
FrontMatterEnd front_matter_end(std::size_t count, std::size_t stop,
                                const std::function<FrontMatterParagraph(std::size_t)>& at);

// Indices of the chapter candidates that have another candidate within K_CLUSTER indices.
// Every record counts and takes one index: table cells, text boxes, empty paragraphs.
std::set<std::size_t> demoted_chapter_indices(const std::vector<ParagraphRecord>& paras);
// The same over bare texts, for callers that keep their own paragraph lists.
std::set<std::size_t> demoted_chapter_indices(const std::vector<std::string>& texts);

}  // namespace qorv::docxutils
