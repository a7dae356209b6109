// The whole check on fuzzed thesis parts (document, styles, comments separated by SEP): the
// diagnosis without a profile (generic checks) and with a fixed real profile (template-driven
// checks), both reports, the split of the issues, the fixer's list of manual items, and the
// older template diagnosis against the same profile.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

namespace {

using namespace qorv;

// A profile extracted from a real commented template, normalised as the checker's command
// line normalises it; a small hand-made one when the documents are not beside the sources.
const Json& fixed_profile() {
    static const Json profile = [] {
        const std::string tpl = QORV_CORPUS_DIR "/templates/scu_software_undergrad_template_commented.docx";
        Json p;
        std::error_code ec;
        if (std::filesystem::exists(tpl, ec)) {
            p = format_profile::extract(tpl);
        } else {
            p = js::parse(R"({"headingStyles": {"1": "Heading1"},
                "levels": {"1": {"zh_font": "黑体", "sz": 32, "bold": true, "align": "center"},
                           "body": {"zh_font": "宋体", "sz": 24, "indent_chars": 2, "line_rule": "exact", "line_val": 20}},
                "spec": {"page": {"top_cm": 2.5, "bottom_cm": 2.5, "left_cm": 3.0, "right_cm": 2.5}, "cats": {}}})");
        }
        docxutils::normalize_heading_styles(p);
        return p;
    }();
    return profile;
}

template <typename Fn>
void guarded(Fn&& fn) {
    try {
        fn();
    } catch (const qorv::Error&) {
    }
}

void diagnose_and_report(const std::string& path, const Json& profile) {
    guarded([&] {
        format_checker::CheckResult r = format_checker::detail::diagnose(path, profile);
        (void)format_checker::detail::split_issues(r.all_issues);
        guarded([&] { (void)format_checker::render_json_report(path, profile, r); });
        guarded([&] { (void)format_checker::render_markdown_report(path, profile, r); });
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)fixed_profile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& path = fuzz::scratch_path("check");
    fuzz::write_package(path, parts[0], parts[1], parts[2]);
    diagnose_and_report(path, Json());
    diagnose_and_report(path, fixed_profile());
    // Documented never to throw.
    (void)format_checker::collect_manual_items(path, fixed_profile());
    guarded([&] {
        format_check::DiagnosisItems items = format_check::check(path, fixed_profile());
        (void)format_check::detail::render(items, path);
    });
    return 0;
}
