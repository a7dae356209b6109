// Rendering entries in the GB/T 7714 pattern, and the reference report.
#include <optional>
#include <string>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/core/ref_reformat/text_detail.hpp"

namespace qorv::ref_reformat {

namespace {

// What separated the type mark from the source ("[D]: 出版者", "[C], 2020", "[J]．刊名"),
// and the entry's own final full stop: the pattern sets its own punctuation there.
constexpr std::string_view SOURCE_LEAD = ".。．,，:：;； 　";
constexpr std::string_view SOURCE_TRAIL = ".。． 　";

// The entry's text in the pattern (its mark aside), when its fields read clearly: author, type
// mark and brackets that pair up. Brackets that do not pair up («题名[J]].», «3(2: 1-5») are a
// slip the pattern would only cover up.
std::optional<std::string> pattern_body(const ReferenceFields& f, std::string_view raw) {
    if (f.author.empty() || f.type.empty() || detail::stray_brackets(raw)) return std::nullopt;
    const std::string joiner = text::strip(f.joiner);
    std::string source = text::strip(f.source);
    source = text::rstrip_chars(text::lstrip_chars(source, SOURCE_LEAD), SOURCE_TRAIL);
    std::string t = f.author + ". " + f.title + "[" + f.type + "]" + joiner;
    // A contribution runs into its collection: «[C]//文集», as the standard writes it.
    if (!source.empty()) t += (joiner.empty() ? ". " : "") + source;
    t += ".";
    return t;
}

ReformatResult render_one(const ReferenceEntry& e) {
    ParsedReference parsed = parse_ref(e.raw);
    const ReferenceFields& f = parsed.fields;
    ReformatResult r;
    r.num = e.num;
    r.old = e.raw;
    r.conf = parsed.confidence;
    const std::string mark = "[" + std::to_string(e.num) + "] ";
    std::optional<std::string> body = pattern_body(f, e.raw);
    // The pattern's own full stops can read as a different split of the same words (an author
    // ending in an initial before a title opening with one, «W. J.»). An entry that does not
    // read back as itself is not read surely enough to be set in the pattern: it is tidied and
    // left for the author to check.
    if (body && pattern_body(parse_ref(*body).fields, *body) != body) body.reset();
    if (body) {
        r.new_text = mark + *body;
        // The year is never made up: a missing one is left for the author to supply.
        if (f.year.empty()) r.warn = std::string(MISSING_YEAR_HINT);
    } else {
        r.new_text = mark + detail::fallback_normalize(e.raw);
        r.warn = std::string(UNCERTAIN_HINT);
    }
    return r;
}

}  // namespace

std::vector<ReformatResult> reformat(const std::vector<ReferenceEntry>& refs) {
    std::vector<ReformatResult> out;
    out.reserve(refs.size());
    for (const ReferenceEntry& e : refs) out.push_back(render_one(e));
    return out;
}

namespace detail {

std::string render(const std::vector<ReformatResult>& results, const std::vector<SkippedItem>& skipped) {
    std::vector<std::string> lines = {std::string(REPORT_TITLE), ""};
    for (const ReformatResult& r : results) {
        const bool warned = r.warn && !r.warn->empty();
        lines.push_back(std::string(warned ? "⚠" : "✅") + " [" + std::to_string(r.num) + "] (置信度 " +
                        num::repr(r.conf) + ")");
        lines.push_back("   原：" + text::slice(r.old, 0, 60));
        lines.push_back("   新：" + text::slice(r.new_text, 0, 70));
        if (warned) lines.push_back("   提示：" + *r.warn + "（已挂 Word 批注，正文未写入该文字）");
        lines.push_back("");
    }
    for (const SkippedItem& item : skipped)
        lines.push_back("⚠ 未重排：" + text::slice(item.text, 0, 60) +
                        std::string(item.by_word ? SKIPPED_BY_WORD : SKIPPED_TYPED));
    if (!skipped.empty()) lines.push_back("");
    return text::join(lines, "\n");
}

}  // namespace detail

}  // namespace qorv::ref_reformat
