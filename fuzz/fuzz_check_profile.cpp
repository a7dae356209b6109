// The check with a fuzzed profile file: input = profile JSON, SEP, thesis word/document.xml.
// The profile goes through the file reader with its size cap, the checker's and the template
// diagnosis's command lines (Markdown and JSON reports), the profile summary block and the
// JSON writer; deep nesting and extreme numbers must end in a clear error, never a crash.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

namespace {

using namespace qorv;

template <typename Fn>
void guarded(Fn&& fn) {
    try {
        fn();
    } catch (const qorv::Error&) {
    } catch (const qorv::StageExit&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string& profile_path = fuzz::scratch_path("check-profile.json");
    const std::string& doc_path = fuzz::scratch_path("check-profile.docx");
    fuzz::write_bytes(profile_path, parts[0]);
    fuzz::write_package(doc_path, parts[1], {}, {});

    Json profile;
    try {
        profile = format_profile::load_profile_file(profile_path);
    } catch (const qorv::Error&) {
        return 0;
    }
    guarded([&] { (void)js::dump(profile); });
    guarded([&] { (void)format_profile::profile_summary_block(&profile); });
    Json normalised = profile;
    docxutils::normalize_heading_styles(normalised);
    guarded([&] {
        std::ostringstream out;
        (void)format_checker::main({"format-checker", doc_path, "--profile", profile_path}, out);
    });
    guarded([&] {
        std::ostringstream out;
        (void)format_checker::main({"format-checker", doc_path, "--json", "--profile", profile_path}, out);
    });
    guarded([&] {
        std::ostringstream out;
        (void)format_check::main({"format-check", doc_path, profile_path}, out);
    });
    (void)format_checker::collect_manual_items(doc_path, normalised);
    return 0;
}
