// Page margins of the thesis's pages after its cover, set to the margins that the profile
// requires: the template's comments', else the template's own body-section page setup.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <cstddef>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"

namespace qorv::headings_fix {

// One changed page side: label 上/下/左/右, the old value («2.54cm», or «（默认）» when the
// side had none; where the sections it changed in held different values, each followed by
// those sections: «3.80cm（第2–11节）、3.40cm（第12节）») and the new value («2.50cm»), and
// the sections it was set in, numbered from 1 as Word numbers them.
struct MarginChange {
    std::string side;
    std::string old;
    std::string new_;
    std::vector<std::size_t> sections;
    friend bool operator==(const MarginChange&, const MarginChange&) = default;
};

// Section numbers (from 1, ascending) as a record names them: «第12节», «第2–12节», «第2、5–7节».
std::string sections_words(const std::vector<std::size_t>& numbers);

namespace detail {

// The section properties that govern pages, in document order (docxutils::section_properties).
std::vector<xml::Element*> section_props(xml::Element& root);

// Sets the sides that the profile requires (docxutils::required_margins) in the sections
// `which` (positions in section_props, as reading::ThesisReading::margin_sections gives them:
// the sections the check compares). A side Word shows as required (docxutils::shown_alike)
// is as required and stays. A section without w:pgMar gets a complete one (sides the profile
// leaves open taken from another section, else A4 defaults). Each side that changed anywhere
// is reported once, in the order top, bottom, left, right, with the sections it changed in.
// Returns (any change, changes). Throws ValueError when a side to compare does not read as an
// integer, or when spec is no object; sides already set stay set.
std::pair<bool, std::vector<MarginChange>> fix_sect_margins(xml::Element& root, const Json* profile,
                                                            const std::vector<std::size_t>& which);

}  // namespace detail

}  // namespace qorv::headings_fix
