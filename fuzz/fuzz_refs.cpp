// Reference entry texts as students type them (seeded from the real entries table): the list
// reader, the entry parser, the cleaners, the renderer and the report. Whatever the text,
// rendering may only move punctuation and blanks, never a letter, digit or CJK character, and
// an entry rendered in the pattern renders to itself a second time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace {

using namespace qorv;
using namespace qorv::ref_reformat;

void same_chars(std::string_view before, std::string_view after, std::string_view what) {
    if (detail::content_chars(before) != detail::content_chars(after))
        fuzz::fault(what, std::string(before) + "\n->\n" + std::string(after));
}

docxutils::ParagraphRecord record(std::string text) {
    docxutils::ParagraphRecord p;
    p.text = std::move(text);
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!text::valid_utf8(input)) {
        // Never read from a document, but documented never to fail.
        (void)parse_ref(input);
        (void)detail::clean(input);
        (void)detail::fallback_normalize(input);
        return 0;
    }

    const ParsedReference parsed = parse_ref(input);
    if (parsed.confidence < 0.5 || parsed.confidence > 1.0) fuzz::fault("confidence out of range", input);
    const ReferenceFields& f = parsed.fields;
    if (!f.year.empty() && (text::length(f.year) != 4 || !(text::starts_with(f.year, "19") || text::starts_with(f.year, "20"))))
        fuzz::fault("year is no year", f.year);
    if (!f.joiner.empty() && f.joiner != "//") fuzz::fault("joiner", f.joiner);

    same_chars(input, detail::clean(input), "clean lost a character");
    same_chars(input, detail::clean_author(input), "clean_author lost a character");
    same_chars(input, detail::fallback_normalize(input), "fallback lost a character");

    // The input as the paragraphs of a reference list: each line one paragraph.
    std::vector<docxutils::ParagraphRecord> paras;
    paras.push_back(record("参考文献"));
    for (const std::string& line : text::split(std::string(input), "\n")) paras.push_back(record(line));
    std::vector<ReferenceEntry> refs = extract_refs(paras);
    // And the whole text as one entry, whatever it starts with.
    refs.push_back({1, std::string(input)});

    const std::vector<ReformatResult> results = reformat(refs);
    if (results.size() != refs.size()) fuzz::fault("results and entries differ in number");
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ReformatResult& r = results[i];
        const std::string mark = "[" + std::to_string(refs[i].num) + "] ";
        if (!text::starts_with(r.new_text, mark)) fuzz::fault("new text lacks its mark", r.new_text);
        same_chars(refs[i].raw, r.new_text.substr(mark.size()), "rendering lost or doubled a character");
        const bool pattern = !r.warn || *r.warn == MISSING_YEAR_HINT;
        if (pattern) {
            // Already in the pattern: rendering it again changes nothing.
            const std::vector<ReformatResult> again = reformat({{refs[i].num, detail::body_of(r.new_text)}});
            if (again.at(0).new_text != r.new_text)
                fuzz::fault("rendering is not stable", r.new_text + "\n->\n" + again.at(0).new_text);
        }
    }
    const std::string report = detail::render(results);
    if (!text::valid_utf8(report)) fuzz::fault("report is not UTF-8");
    return 0;
}
