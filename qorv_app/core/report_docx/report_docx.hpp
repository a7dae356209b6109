// The change report as a new, minimal word-processing package: a bold title, summary
// paragraphs, a blank paragraph and a bordered table with a bold header row. Every part is
// made from fixed text into which escaped texts and numbers are inserted.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorv::report_docx {

// Fonts of the document defaults.
inline const std::string EASTASIA = "宋体";
inline const std::string ASCII = "Calibri";

// One table column: header text and width in twentieths of a point (dxa).
using Column = std::pair<std::string, std::int64_t>;
// One table row: entry k belongs to column k.
using Row = std::vector<std::string>;

// Writes the package at `path` and returns `path`. The folder is created when missing. The
// file is written whole or not at all (built in memory, then a temporary file beside it is
// renamed into place), and never over one of `protected_paths` (the thesis, the corrected
// copy) or a folder: those throw qorv::WriteError before anything is written.
std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary, const std::vector<Column>& columns,
                                const std::vector<Row>& rows,
                                const std::vector<std::string>& protected_paths = {});

namespace detail {

// One w:p with one run; bold and a size in half-points (0: none) go into its w:rPr.
std::string para(std::string_view text, bool bold = false, std::int64_t size = 0);
// One w:tc of `width` dxa holding one paragraph with one run.
std::string cell(std::string_view text, std::int64_t width, bool bold = false);
// Text escaped for element content: & < > become entities, quotes stay. Characters that
// XML 1.0 cannot carry (C0 controls other than tab, line feed and carriage return) are
// dropped and invalid UTF-8 becomes U+FFFD, so that no text can make the file unreadable.
std::string esc(std::string_view s);
std::string esc(std::int64_t n);

// The seven parts in their order of writing: entry name and complete text.
std::vector<std::pair<std::string, std::string>> package_parts(const std::string& title,
                                                                 const std::vector<std::string>& summary,
                                                                 const std::vector<Column>& columns,
                                                                 const std::vector<Row>& rows);

}  // namespace detail

}  // namespace qorv::report_docx
