#include "qorv_app/core/reading/prose.hpp"

namespace qorv::reading {

bool punctuation_in_scope(const ParagraphReading& r) { return r.role == Role::body || r.role == Role::page_text; }

}  // namespace qorv::reading
