// The Word comments of a correction run: the system's comments of an earlier run are taken
// out first, then every change that names a paragraph gets one comment on it. Comments of
// other authors (the thesis author, a supervisor, the school template) are never touched.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"

namespace qorv::headings_fix {

// Author of the hint comments (paragraphs left for the user to check) and its initials.
inline const std::string HINT_COMMENT_AUTHOR = "稿匠·提示";
inline const std::string HINT_COMMENT_INITIALS = "TS";

namespace detail {

// Whether a comment author is the system's: the base author (`author` when given and not
// empty, else the default change-comment author) or the base author followed by "·" and a
// suffix. An empty author is never the system's.
bool is_our_author(const std::string& comment_author, const std::optional<std::string>& author = std::nullopt);

// Removes the system's comments from the source's comments part (read from `z`, not from
// `replacements`) and stores the result in `replacements`; removes their range marks (direct
// children of a paragraph) and reference marks from the tree. A comment of another author
// stays, and so do the anchors of an id that such a comment shares with one of the system's.
// Returns the number of distinct ids of system comments; 0 (nothing changed) when there are
// none or the part is missing, unreadable or not well-formed.
std::int64_t strip_our_comments(const zipio::Archive& z, xml::Element& root,
                                docxutils::PartReplacements& replacements,
                                const std::optional<std::string>& author = std::nullopt);

// Anchors one comment per record that has a paragraph, in record order, with ids above the
// highest id of the source's comments part; hint kinds go out under HINT_COMMENT_AUTHOR and
// are skipped where the paragraph already carries another author's comment of the same text.
// Stores the comments part (and its registration) in `replacements` unless nothing is
// commented. `author` is the base author of the removal (it only tells which existing
// comments are the system's; the new ones carry the fixed authors). Returns the
// number of comments added. A source comments part that is not well-formed fails here.
std::int64_t apply_comments(const zipio::Archive& z, xml::Element& root, const std::vector<ChangeRecord>& changes,
                            docxutils::PartReplacements& replacements,
                            const std::optional<std::string>& author = std::nullopt);

// Texts of the source's comments whose ids are referenced inside paragraph `p`; empty when
// the paragraph has no reference or the part cannot be read. The system's own comments (see
// is_our_author) do not count: they are removed before new ones are attached, also where
// they share an id with another author's comment. Reads only.
std::set<std::string> existing_comment_texts(const zipio::Archive& z, const xml::Element& p,
                                             const std::optional<std::string>& author = std::nullopt);

}  // namespace detail

}  // namespace qorv::headings_fix
