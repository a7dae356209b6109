// One correction run: set-up, pre-pass, the formatting passes in their fixed order, and
// the finishing phase that writes the copy.
#include "qorv_app/core/headings_fix/fix.hpp"

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"

namespace qorv::headings_fix {

FixResult fix(const std::string& src, const std::string& dst, Json& profile, bool add_comments,
              const std::optional<std::string>& author) {
    // The thesis is never written over, whatever the spelling of the two paths.
    fileio::refuse_overwrite(dst, {src});
    FixRun run;
    run.src = src;
    run.dst = dst;
    run.profile = &profile;
    run.add_comments = add_comments;
    run.author = author;
    fix_setup(run);
    fix_prepass(run);
    settle_heading_styles(run);
    heading_body_pass(run);
    captions_pass(run);
    footnotes_pass(run);
    structural_pages_pass(run);
    references_pass(run);
    return fix_finish(run);
}

}  // namespace qorv::headings_fix
