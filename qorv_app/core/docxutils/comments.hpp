// Word comments: registering the comments part in a package and anchoring comments on
// paragraphs.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/writer.hpp"

namespace qorv::docxutils {

inline const std::string COMMENTS_CT =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
inline const std::string COMMENTS_REL =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

inline const std::string DEFAULT_COMMENT_AUTHOR = "稿匠";
inline const std::string DEFAULT_COMMENT_INITIALS = "GJ";

std::unique_ptr<Element> ensure_comments_part(const Archive& z, PartReplacements& replacements);
std::int64_t max_comment_id(const Archive& z);

namespace detail {

std::unique_ptr<Element> ensure_comments_xml(const Archive& z);
void ensure_content_types_comments(Element& ct_root);
std::optional<std::string> ensure_doc_rels_comments(Element& rels_root);

}  // namespace detail

// Anchors a comment on the whole paragraph (its range from the paragraph's start to its end,
// the reference after it) and appends the comment to comments_root. The first paragraph of a
// block content control keeps the range; its reference opens the next paragraph, where
// LibreOffice reads it without losing the first paragraph's words.
void add_comment_marker(Element& para_elem, const std::string& comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);
void add_comment_marker(Element& para_elem, std::int64_t comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);

// Takes the comments whose ids are in `ids` out of comments_root, and their anchors (range
// marks and references, a reference's run with it where it holds nothing else) out of the
// document tree. An id that a comment left in the part still carries keeps its anchors.
void remove_comments(Element& doc_root, Element& comments_root, const std::set<std::string>& ids);

}  // namespace qorv::docxutils
