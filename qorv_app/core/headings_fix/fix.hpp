// The correction of one thesis: a corrected copy with heading styles, body text, captions,
// structural pages, reference list, images, margins, punctuation and numbering put right,
// and a Word comment on every change.
#pragma once
#include <optional>
#include <string>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/headings_fix/change_record.hpp"

namespace qorv::headings_fix {

// Corrects `src` into a new file `dst` (never over `src`). `profile` is a format profile or
// null (general rules); its heading styles are normalised in place. With add_comments false
// no comment is added and the document's existing comments stay. `author` names the comment
// author (the system's own name by default). Writes `dst` whole or not at all; any failure
// before the write leaves no file.
FixResult fix(const std::string& src, const std::string& dst, Json& profile, bool add_comments = true,
              const std::optional<std::string>& author = std::nullopt);

}  // namespace qorv::headings_fix
