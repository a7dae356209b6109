// The generic format checks: the statistics of one thesis and every check that needs no
// template. Each check is a plain function over the paragraph records or the statistics and
// returns its findings as issues with fixed Chinese messages; it keeps no state, changes
// nothing and catches nothing. The check driver decides the order, sorting and report.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/reading/reading.hpp"

namespace qorv::format_checker {

using docxutils::ParagraphRecord;
using docxutils::PageMargins;
using docxutils::TableBordersRecord;
using Paragraphs = std::vector<ParagraphRecord>;

// ---- Issues -------------------------------------------------------------------------

// Severities, highest first: reports sort by this order.
enum class Severity { high, mid, low, info };
// The text reports show for a severity: "高", "中", "低", "info".
std::string_view severity_text(Severity severity);

// Which stage mends a finding, said by the check that makes it: the report lists a finding as
// corrected automatically only where a stage mends it.
enum class Mender : std::uint8_t {
    student,      // no stage: the student's to mend (what a finding promises unless told)
    correction,   // the one-click correction (headings-fix)
    reformatter,  // the reference reformatter (ref-reformat)
};

// One finding: its severity, the complete message shown to the user and the stage that mends
// it. The report lists it as corrected automatically when a stage mends it and its message
// names nothing the correction leaves (three-line tables, the cover, the appendix …).
struct Issue {
    Severity severity = Severity::info;
    std::string message;
    Mender mender = Mender::student;
    friend bool operator==(const Issue&, const Issue&) = default;
};
using Issues = std::vector<Issue>;

// The findings of one check, each said to be mended by `mender`.
Issues mended_by(Mender mender, Issues issues);

// ---- Statistics ---------------------------------------------------------------------

// Text -> positive count; keys stay in the order they were first counted.
class CountMap {
public:
    void add(const std::string& key, std::int64_t n = 1);
    // 0 for a key never counted.
    std::int64_t get(const std::string& key) const;
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<std::pair<std::string, std::int64_t>>& entries() const { return entries_; }
    // The first n entries by count, highest first; equal counts keep first-seen order.
    std::vector<std::pair<std::string, std::int64_t>> top_by_count(std::size_t n) const;
    friend bool operator==(const CountMap& a, const CountMap& b) { return a.entries_ == b.entries_; }

private:
    std::vector<std::pair<std::string, std::int64_t>> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

// Made once per document; every value as the document writes it (nothing inherited from
// styles, defaults or themes, attribute texts never converted).
struct Stats {
    CountMap font_c;       // East Asian font names set directly on runs
    CountMap sz_c;         // w:sz values set directly on runs (half-points, as written)
    // The same two over the running text as the reading gives it (the fonts of body text, the
    // sizes of body text and headings), less the runs whose direct value only repeats what
    // their styles already give them: such a run looks no different, so it mixes no font and
    // adds no size. What the font and size checks count.
    CountMap font_override_c;
    CountMap sz_override_c;
    CountMap firstline_c;  // first-line indent of every paragraph record, "None" when unset
    // Headings as the reading gives them: those on a heading style (an id that begins
    // "Heading", a heading style by name, or a style that makes them headings by its outline or
    // list level), and those with any other style, or none.
    std::int64_t heading_builtin = 0;
    std::int64_t heading_custom = 0;
    std::int64_t body_total = 0;       // body paragraphs
    std::int64_t body_no_indent = 0;   // body paragraphs that show no first-line indent
    // The margins of the pages that hold the body (of the first section that does, as the
    // reading gives them), else of the first section.
    PageMargins margins = Json::object();
    // The margins of every section, as docxutils::section_margins_list gives them.
    std::vector<PageMargins> sections;
    std::vector<TableBordersRecord> tables;
    std::int64_t media = 0;       // files under word/media/
    std::int64_t para_count = 0;  // paragraph records
};

// Position of the first reference-list title in paras, or none: where the back matter begins
// (docxutils::first_reference_title). Every record is tested, table cells and contents lines
// alike; a contents line naming the list is not its title.
std::optional<std::size_t> find_ref_start(const Paragraphs& paras);
// Position of the title the reference list's entries follow (docxutils::find_reference_list),
// or none.
std::optional<std::size_t> find_ref_list(const Paragraphs& paras);

// One walk over the runs below root, and the paragraphs as the one reading of the thesis gives
// them (`rd`, made of the same load of the same file); `styles` (when given) from its styles
// part. Without styles no direct value is taken for a repetition, and a body paragraph's
// first-line indent is its own. Reads only.
Stats collect_stats(const zipio::Archive& z, const xml::Element& root, const reading::ThesisReading& rd,
                    const docxutils::StyleTable* styles = nullptr);
// The same for records a caller read itself (reading::read_records reads them).
Stats collect_stats(const zipio::Archive& z, const xml::Element& root, const Paragraphs& paras,
                    const docxutils::StyleTable* styles = nullptr);

// ---- Heading numbering --------------------------------------------------------------

inline constexpr int GAP_MIN_SIBLINGS = 3;  // fewest distinct siblings examined
inline constexpr int GAP_MAX_SPAN = 30;     // widest sibling span examined
inline constexpr int GAP_MAX_MISSING = 2;   // most missing siblings still reported

// Missing chapters (第N章) between 1 and the highest, then small gaps among dotted siblings:
// the student's, since no pass numbers headings. With the thesis's reading (`rd`, over the same
// records), the lines it reads as contents or program code count for nothing: a typed contents
// lists the chapters once more.
Issues check_headings(const Paragraphs& paras, const reading::ThesisReading* rd = nullptr);

// A chapter numeral (ASCII or Unicode digits of any length, or 一..十 with 十 compounds) as
// canonical decimal digits; "0" for a text it cannot read. Chapter labels can carry more
// digits than any machine integer holds, so the value stays text (docxutils::cn2int_text).
std::string cn2int(std::string_view s);

namespace detail {

// Decimal forms joined by "、".
std::string fmt_nums(const std::vector<std::int64_t>& nums);

}  // namespace detail

// ---- Uniformity ---------------------------------------------------------------------

Issues check_heading_styles(const Stats& stats);
Issues check_fonts(const CountMap& font_c);
// Sizes that are no whole number («10.5», «12pt») are left out of the count and the list.
Issues check_sizes(const CountMap& sz_c);
Issues check_indent(std::int64_t body_total, std::int64_t body_no_indent);
Issues check_margins(const PageMargins& margins);

namespace detail {

// Twips text -> centimetres rounded to 2 places, or none when the text is no whole number.
std::optional<double> margin_cm(const std::optional<std::string>& v);

}  // namespace detail

// ---- Tables, punctuation, references, captions --------------------------------------

Issues check_three_line(const std::vector<TableBordersRecord>& tables);

// Half-width marks in the Chinese prose the reading finds (reading::punctuation_in_scope),
// each as the correction converts it (docxutils::convertible_marks): one count per paragraph.
Issues check_punct(const reading::ThesisReading& rd);

// The entries of the reference list, read over the whole list as every stage reads it
// (docxutils::read_reference_list): gaps in their numbering, entries without a year. Both
// are the student's: the reformatter neither numbers entries nor knows a missing year.
Issues check_references(const Paragraphs& paras);
// Fewer chapter-numbered table captions than tables: the student's, no pass writes a caption.
Issues check_captions(const Paragraphs& paras, const std::vector<TableBordersRecord>& tables);

// ---- Structural pages ---------------------------------------------------------------

namespace detail {

extern const std::vector<std::string> COVER_KEYWORDS;
extern const std::vector<std::string> DECLARATION_KEYWORDS;
extern const std::vector<std::string> ABSTRACT_KEYWORDS;
extern const std::vector<std::string> KEYWORDS_LABELS;
// (keywords, label) of each cover field, in report order.
extern const std::vector<std::pair<std::vector<std::string>, std::string>> COVER_FIELDS;

}  // namespace detail

// Notes on cover, abstract and keywords, declaration, heading styles, acknowledgements and
// appendix: six or seven items of severity "info" or "低", always in that order.
Issues check_structural_pages(const Paragraphs& paras, const Stats& stats);
// The same over the reading of the thesis: the cover, abstract and declaration are looked for
// in the pages before the body (the declaration after it too), wherever they stand.
Issues check_structural_pages(const reading::ThesisReading& rd, const Stats& stats);

}  // namespace qorv::format_checker
