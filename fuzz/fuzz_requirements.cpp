// The requirement language of template comments on arbitrary text: one comment into a
// FormatSpec, a page comment into a PageSpec, the category of a comment, the reference-list
// split, and the fold of many comments into one CommentSpecs; the shared text rules ride
// along. Valid UTF-8 must never fail (these readers are documented as never failing on
// wording); invalid UTF-8 may only be refused with a qorv::Error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/punct.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace {

using namespace qorv;

// strict: the text is valid UTF-8, so everything made from it must be too.
void run_all(std::string_view text, bool strict) {
    namespace dx = docxutils;
    auto utf8 = [&](std::string_view s, const char* what) {
        if (strict && !text::valid_utf8(s)) fuzz::fault("result is not UTF-8", what);
    };
    auto record = [&](const Json& j, const char* what) {
        if (strict) fuzz::dump_checked(j, what);
    };
    record(dx::parse_comment_spec(text), "FormatSpec");
    record(dx::parse_page_spec(text), "PageSpec");
    utf8(dx::categorize_comment(text), "category");
    const dx::ReferenceSplit split = dx::split_reference_comment(text);
    utf8(split.content_part, "reference split content");
    if (split.heading_part) utf8(*split.heading_part, "reference split heading");

    // The whole text as one comment, and each line as one more.
    std::vector<dx::CommentRecord> comments;
    comments.push_back({std::string("0"), "fuzz", std::string(text)});
    for (std::string& line : text::splitlines(text)) comments.push_back({std::nullopt, "", std::move(line)});
    const dx::CommentSpecs specs = dx::extract_comment_specs(comments);
    if (specs.count != static_cast<std::int64_t>(comments.size())) fuzz::fault("comment count is wrong");
    record(dx::to_json(specs), "CommentSpecs");

    (void)dx::detect_heading(text);
    (void)dx::detail::looks_like_body_despite_heading_style(text);
    (void)dx::cn2int(text);
    (void)dx::is_reference_heading(text);
    (void)dx::is_structural_title(text);
    (void)dx::is_body_style_name(text);
    (void)dx::classify_structural_title(text, text.size() % 2 == 0);
    (void)dx::is_toc_residue(text);
    const auto [replaced, counts] = dx::replace_punct_in_text(text);
    utf8(replaced, "punctuation replacement");
    (void)dx::punct_counts_summary(counts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (qorv::text::valid_utf8(text)) {
        run_all(text, true);  // any exception escapes and is a fault
        return 0;
    }
    try {
        run_all(text, false);
    } catch (const qorv::Error&) {
        // Refusing text that is not UTF-8 is correct.
    }
    return 0;
}
