// The text of the Word comment that explains one change in the corrected document's margin.
#pragma once
#include <string>

#include "qorv_app/core/headings_fix/change_record.hpp"

namespace qorv::headings_fix {

namespace detail {

// One short Chinese text chosen by the record's kind, a few with the record's values filled
// in. Pure; every record the fixer makes has one (unknown kinds get a generic text).
std::string comment_text_for_change(const ChangeRecord& c);

}  // namespace detail

}  // namespace qorv::headings_fix
