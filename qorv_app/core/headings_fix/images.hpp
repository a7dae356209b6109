// Pictures of the thesis: floating drawings made inline, drawings wider than the text area
// shrunk to it, and picture-only paragraphs centred, without first-line indent and with a
// line spacing that shows the picture whole.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

// Record labels of the steps applied to a picture paragraph.
inline const std::string IMG_TO_INLINE = "浮动→内嵌";
inline const std::string IMG_SCALED = "超宽缩放";
inline const std::string IMG_PARA_FORMAT = "段落格式归一化";
inline const std::string IMG_KEEP_CAPTION = "与图题同页";
inline const std::string IMG_WITH_CAPTION = "随图题定位";

// ---- Drawing conversion and scaling ------------------------------------------------------

namespace detail {

// Page width less left and right margin in EMU (margins from profile spec.page where given,
// else from `sect` where it states them (a section of root, or null), else from the first
// section that states them, else 1800 twips); the page width alike; 5277600 without a page
// width; never below 2638800. Throws ValueError for a value that is not a number.
std::int64_t text_area_width_emu(xml::Element& root, const Json* profile, const xml::Element* sect = nullptr);
// Every paragraph of root (at any depth) with the text_area_width_emu of the section that
// holds it: the one whose break comes first at or after it.
std::unordered_map<const xml::Element*, std::int64_t> paragraph_text_widths(xml::Element& root, const Json* profile);
// Turns the drawing's first wp:anchor into a wp:inline (extent, effect extent, docPr,
// frame properties and graphic kept in order). False when there is no anchor.
bool convert_anchor_to_inline(xml::Element& drawing_el);
// Shrinks a drawing wider than max_width_emu to that width, height in proportion (rounded
// down), effect extent zeroed, the picture's own a:ext alike. container: the drawing's
// wp:inline or wp:anchor, or null for the first of them. Throws ValueError for an extent
// that is not an integer.
bool scale_oversized_drawing(xml::Element& drawing_el, std::int64_t max_width_emu,
                             xml::Element* container = nullptr);

}  // namespace detail

// ---- Image normalisation pass --------------------------------------------------------------

// Context for reading a paragraph's effective line spacing: the styles part's root
// (w:styles) or null. The paragraph's style chain and the document defaults are read there.
struct ImageStyles {
    const xml::Element* styles_root = nullptr;
};

namespace detail {

// Picture-only paragraph (no text but white space): centred, with no first-line indent shown
// (its own removed, an w:ind left empty going, and a zero of its own written where its style
// chain or the defaults give one; a zero it states stays), and exact line spacing (its own, or from its style chain or the
// document defaults when it states none) made single. False for a paragraph with text.
bool normalize_image_para_format(xml::Element& p, const ImageStyles& styles = {});

// Every picture paragraph at any depth outside skip_paras, in document order: each drawing
// made inline (a drawing in a paragraph with text and exact effective line spacing stays
// floating, where an inline picture would be cut to one line: no change, no label) and
// shrunk to the text-area width, then the paragraph format normalised. One "image" record
// per changed paragraph. Throws what the steps throw; earlier changes stay. A conversion drops
// the anchor's positioning children; in a damaged document one may hold paragraphs, which
// are then gone from the tree: their addresses are added to `dropped` (when given).
// A picture made inline takes its height in the text, and may push the figure caption beside
// it onto the next page: a picture-only paragraph whose caption (a figure caption of
// `captions`, or a line that reads as one) stands right under it is kept with it (w:keepNext),
// one whose caption stands right above it keeps the caption with it.
std::vector<ChangeRecord> normalize_images(xml::Element& root, const Json* profile,
                                           const ParagraphSet* skip_paras = nullptr,
                                           const ImageStyles& styles = {}, ParagraphSet* dropped = nullptr,
                                           const CaptionTargetMap* captions = nullptr);

}  // namespace detail

}  // namespace qorv::headings_fix
