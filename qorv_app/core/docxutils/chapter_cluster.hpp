// Chapter-like lines that stand close together (第三章, 第二节 ...) are a typed table of
// contents, a list or an outline, not headings. Checker and fixer share this one rule so
// that they agree on which such lines to leave alone.
#pragma once
#include <cstddef>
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

// Whether a paragraph text (stripped here) begins like a chapter title.
bool is_chapter_candidate(std::string_view text);

// Indices of the chapter candidates that have another candidate within K_CLUSTER indices.
// Every record counts and takes one index: table cells, text boxes, empty paragraphs.
std::set<std::size_t> demoted_chapter_indices(const std::vector<ParagraphRecord>& paras);
// The same over bare texts, for callers that keep their own paragraph lists.
std::set<std::size_t> demoted_chapter_indices(const std::vector<std::string>& texts);

}  // namespace qorv::docxutils
