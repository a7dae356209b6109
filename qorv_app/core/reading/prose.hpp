// Which paragraphs are Chinese prose whose punctuation is made full-width: one answer, which
// the check counts by and the correction converts by, so that what the one names the other
// mends and nothing else.
#pragma once
#include "qorv_app/core/reading/reading.hpp"

namespace qorv::reading {

// The running text of the body and of the pages around it (abstract, conclusion,
// acknowledgements, appendix), as the reading gives it. Never the cover, contents lines,
// headings, captions, program code, formulas, tables or the reference list.
bool punctuation_in_scope(const ParagraphReading& r);

}  // namespace qorv::reading
