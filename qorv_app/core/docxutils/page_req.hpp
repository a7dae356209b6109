// The page margins that a profile requires, and the sides on which a document differs from
// them. The check, the template diagnosis and the correction all take both from here, so
// that the margins the reports name are the margins the correction sets.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

// One side of the page: its key in PageMargins, its key in a PageSpec and its label.
struct MarginSide {
    const char* key;
    const char* cm_key;
    const char* label;
};
inline constexpr std::array<MarginSide, 4> MARGIN_SIDES{{
    {"top", "top_cm", "上"}, {"bottom", "bottom_cm", "下"}, {"left", "left_cm", "左"}, {"right", "right_cm", "右"}}};

// Whether two margins in twips are one margin as Word's page setup shows it, in centimetres
// to two decimals (1417 and 1418 are both 2.50 cm; 1440 is 2.54 cm, 1800 is 3.17 cm). A
// side the check passes is so alike the one required, and the correction leaves it: what a
// student typed is what Word then shows.
bool shown_alike(std::int64_t twips_a, std::int64_t twips_b);

// One required side.
struct RequiredMargin {
    MarginSide side;
    std::int64_t twips;
    // The value as the profile holds it: centimetres from the comments, twips text from the
    // template's page setup.
    Json stated;
    // Stated by the template's comments (spec.page); else the template's own page setup.
    bool from_comments = false;
    // Set by the student rather than by the template: in the manual form, or over the
    // template's value in the review dialog (both stand in spec.page).
    bool by_student = false;
};

// The words a finding names a required side's source by: «您填写的要求», «批注要求» or
// «模板页面设置».
std::string_view margin_source_words(const RequiredMargin& m);

// The margins a profile requires, in the order top, bottom, left, right: for each side the
// comments' value (spec.page, centimetres) where they state one that reads as a number, else
// the template's own body-section page setup (the profile's page, twips). A side that
// neither gives is left out; so is every side of anything that is no object.
std::vector<RequiredMargin> required_margins(const Json& profile);

// A required side and the document's value, in twips.
struct MarginDifference {
    RequiredMargin want;
    std::int64_t got;
};

// The sides on which `doc` (PageMargins: attribute texts in twips) differs from `want` as Word
// shows them (shown_alike), in the order of `want`. A side the document does not state is
// not compared. Throws ValueError for a document side that is no whole number.
std::vector<MarginDifference> differing_margins(const std::vector<RequiredMargin>& want, const PageMargins& doc);

// The margins of the pages that hold the body: of the section that holds paras[body_start]
// (the first chapter heading), else of the last section; `sections` as
// section_margins_list() gives them, `paras` from the same document. Empty when there is no
// section.
PageMargins body_section_margins(const std::vector<PageMargins>& sections, const std::vector<ParagraphRecord>& paras,
                                 std::optional<std::size_t> body_start);

// A length in twips as centimetres with two decimals, as the reports show margins: 1418 is
// 2.5, 1800 is 3.17.
double twips_to_cm(std::int64_t twips);

}  // namespace qorv::docxutils
