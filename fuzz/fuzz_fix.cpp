// The whole correction on a fuzzed thesis: input = profile JSON, SEP, word/document.xml, SEP,
// word/styles.xml (a plain styles part when empty). The thesis is corrected with no profile
// and with the profile (when it reads); a run may refuse hostile input with a clear error,
// but a copy it writes must re-read, and correcting that copy again must succeed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"

namespace {

using namespace qorv;

constexpr std::string_view PLAIN_STYLES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:style w:type=\"paragraph\" "
    "w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style></w:styles>";

void correct_and_recorrect(const std::string& src, const std::string& dst, const std::string& again,
                           const Json& profile) {
    Json p1 = profile;
    try {
        (void)headings_fix::fix(src, dst, p1);
    } catch (const qorv::Error&) {
        return;  // refused: a clear error, nothing more to check
    }
    // The copy re-reads as a package ...
    try {
        (void)docxutils::load(dst);
        (void)docxutils::load_styles(dst);
    } catch (const qorv::Error& e) {
        fuzz::fault("corrected copy does not re-read", e.what());
    }
    // ... and a second correction of it must not fail.
    Json p2 = profile;
    try {
        (void)headings_fix::fix(dst, again, p2);
    } catch (const qorv::Error& e) {
        fuzz::fault("second correction failed", e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& profile_path = fuzz::scratch_path("fix-profile.json");
    const std::string& src = fuzz::scratch_path("fix-src.docx");
    const std::string& dst = fuzz::scratch_path("fix-dst.docx");
    const std::string& again = fuzz::scratch_path("fix-again.docx");
    fuzz::write_bytes(profile_path, parts[0]);
    fuzz::write_package(src, parts[1], parts[2].empty() ? PLAIN_STYLES : parts[2], {});

    correct_and_recorrect(src, dst, again, Json());
    Json profile;
    try {
        profile = format_profile::load_profile_file(profile_path);
    } catch (const qorv::Error&) {
        return 0;
    }
    if (profile.is_object()) correct_and_recorrect(src, dst, again, profile);
    return 0;
}
