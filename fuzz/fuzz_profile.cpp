// Profile extraction on fuzzed template parts (document, styles, comments separated by SEP):
// format_profile::extract, then the profile written as JSON, read back and written again
// (a profile the program writes must be one it can read), and the profile summary block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qorv;
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& path = fuzz::scratch_path("profile");
    fuzz::write_package(path, parts[0], parts[1], parts[2]);
    Json profile;
    try {
        profile = format_profile::extract(path);
    } catch (const qorv::Error&) {
        return 0;
    }
    const std::string text = fuzz::dump_checked(profile, "extracted profile");
    Json again;
    try {
        again = js::parse(text);
    } catch (const qorv::Error& e) {
        fuzz::fault("written profile does not read back", std::string(e.what()) + "\n" + text.substr(0, 2000));
    }
    if (js::dump(again) != text) fuzz::fault("profile changes when read back", text.substr(0, 2000));
    try {
        (void)format_profile::profile_summary_block(&profile);
    } catch (const qorv::Error&) {
    }
    return 0;
}
