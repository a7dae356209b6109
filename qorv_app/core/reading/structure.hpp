// Thesis structure recognition: read-only questions about single paragraphs (table of
// contents, heading style, keyword line, image, explicit size), the order of the blocks in
// the document body, the captions and notes of tables and figures, and small print next
// to tables and images. Nothing here changes the tree; the returned containers hold
// pointers into the caller's tree, which must outlive them.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::reading {

using xml::Element;

// Style ids that the profile names as heading styles (empty without a profile).
using StyleIdSet = std::set<std::string>;

// ---- Paragraph predicates --------------------------------------------------------------

namespace detail {

// w:val of the paragraph's own w:pPr/w:pStyle; nullopt when any of the three is missing.
std::optional<std::string> cur_style_id(const Element& p);
// All w:t texts below the paragraph, joined (text boxes, hyperlinks, insertions included).
std::string text_of(const Element& p);
// A table-of-contents style by its name («toc 1», «TOC Heading», «目录…»); never a style
// whose id is a heading style of the profile.
bool is_toc_style(const std::optional<std::string>& sid, const docxutils::StyleTable& styles_map,
                  const StyleIdSet& heading_sids);
// A w:instrText below the paragraph holds a contents field instruction: a TOC field, or a
// HYPERLINK or PAGEREF to a «_Toc» bookmark.
bool para_has_toc_field(const Element& p);
// A table-of-contents paragraph: residue text, a contents style or a contents field.
bool is_toc_para(const Element& p, const docxutils::StyleTable& styles_map, const StyleIdSet& heading_sids);
// Carries a heading style (decided by its style alone, never by its text).
bool is_heading_para(const Element& p, const docxutils::StyleTable& styles_map, const StyleIdSet& heading_sids);
// «关键词：» or «keywords:» followed by the keywords on the same line.
bool is_keywords_line(std::string_view text);
// Holds an image: w:drawing, w:pict, or any namespaced imagedata/shape element (VML).
// False for a null paragraph.
bool has_image(const Element* p);
// The first run font size that reads as a whole number (half-points), or nullopt.
std::optional<std::int64_t> para_font_size_half_pt(const Element& p);

}  // namespace detail

// ---- Body flow and caption targets -------------------------------------------------------

// One direct child of w:body: kind "p", "tbl" or "other".
struct BodyFlowItem {
    std::string kind;
    Element* element = nullptr;
};
using BodyFlow = std::vector<BodyFlowItem>;

namespace detail {

// The blocks that stand directly in w:body, in order; empty without a w:body.
BodyFlow body_flow(Element& root);

}  // namespace detail

// (category key of the profile's levels map, kind of the change record).
struct CaptionTarget {
    std::string category;
    std::string kind;
    friend bool operator==(const CaptionTarget&, const CaptionTarget&) = default;
};
extern const CaptionTarget TABLE_CAPTION;   // ("table", "table_caption")
extern const CaptionTarget FIGURE_CAPTION;  // ("figure", "figure_caption")
extern const CaptionTarget TABLE_NOTE;      // ("table_note", "table_note")
extern const CaptionTarget FIGURE_NOTE;     // ("figure_note", "figure_note")

// Body paragraph (by identity) to its caption target.
using CaptionTargetMap = std::unordered_map<const Element*, CaptionTarget>;

namespace detail {

// Captions above tables, English twin and continued captions and notes below them; figure
// captions below image paragraphs, with their twin captions and notes.
CaptionTargetMap caption_targets(Element& root);
bool is_table_caption_text(std::string_view text);
bool is_figure_caption_text(std::string_view text);
// What the paragraph after a table (is_table) or after a figure caption is, if anything.
std::optional<CaptionTarget> classify_after_caption(std::string_view text, bool is_table);

}  // namespace detail

// ---- Small text near tables and figures ---------------------------------------------------

using ParagraphSet = std::unordered_set<const Element*>;

namespace detail {

// Body paragraphs within two body-flow positions of a table or an image paragraph whose
// first explicit size is at least 2 half-points below the body size and whose text is at
// most 80 characters, inside the body region (paragraph numbers first_chap < n < ref_start),
// that are no caption target, contents paragraph, structural title or image paragraph.
// body_sz_half_pt: a number or numeric text; null, 0 or unreadable gives an empty set.
ParagraphSet find_small_text_near_objects(Element& root, const Json& body_sz_half_pt,
                                          const CaptionTargetMap& cap_targets,
                                          std::optional<std::int64_t> first_chap,
                                          std::optional<std::int64_t> ref_start, const ParagraphSet& tbl_ps,
                                          const docxutils::StyleTable& styles_map,
                                          const StyleIdSet& heading_sids);

}  // namespace detail

}  // namespace qorv::reading
