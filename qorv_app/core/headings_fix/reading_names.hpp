// What the correction uses of the reading's structure questions and fixed vocabulary, named in
// its own namespace: the reading decides what a paragraph is, the passes ask it.
#pragma once
#include "qorv_app/core/reading/structure.hpp"
#include "qorv_app/core/reading/tables.hpp"

namespace qorv::headings_fix {

using reading::BodyFlow;
using reading::BodyFlowItem;
using reading::CaptionTarget;
using reading::CaptionTargetMap;
using reading::DISP_GENERIC;
using reading::FIGURE_CAPTION;
using reading::FIGURE_NOTE;
using reading::ParagraphSet;
using reading::STYLE_FOR;
using reading::StyleIdSet;
using reading::TABLE_CAPTION;
using reading::TABLE_NOTE;

namespace detail {

using reading::detail::body_flow;
using reading::detail::CAP_FIGURE_RE;
using reading::detail::CAP_TABLE_RE;
using reading::detail::caption_targets;
using reading::detail::classify_after_caption;
using reading::detail::cur_style_id;
using reading::detail::EN_FIG_START_RE;
using reading::detail::EN_TBL_START_RE;
using reading::detail::find_small_text_near_objects;
using reading::detail::GENERIC_BODY;
using reading::detail::GENERIC_HEADING;
using reading::detail::has_image;
using reading::detail::is_figure_caption_text;
using reading::detail::is_heading_para;
using reading::detail::is_keywords_line;
using reading::detail::is_table_caption_text;
using reading::detail::is_toc_para;
using reading::detail::is_toc_style;
using reading::detail::NOTE_KEYWORDS;
using reading::detail::para_font_size_half_pt;
using reading::detail::para_has_toc_field;
using reading::detail::REF_NUM_RE;
using reading::detail::text_of;

}  // namespace detail

}  // namespace qorv::headings_fix
