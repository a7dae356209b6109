// Page margins of the sections that hold the thesis body, set to the margins that the profile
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
// side had none) and the new value («2.50cm»).
struct MarginChange {
    std::string side;
    std::string old;
    std::string new_;
    friend bool operator==(const MarginChange&, const MarginChange&) = default;
};

namespace detail {

// The section properties that govern pages, in document order (docxutils::section_properties).
std::vector<xml::Element*> section_props(xml::Element& root);

// Sets the sides that the profile requires (docxutils::required_margins) in every section
// that holds a paragraph of the body, from the first chapter heading (paras_list[first_chap])
// to the last entry of the reference list (the end of the document when there is no
// reference list); with first_chap unknown, in the last section. Front-matter sections keep
// their margins. A profile built from the manual form ("manual") sets them in every section.
// A section without w:pgMar
// gets a complete one (sides the profile leaves open taken from another section, else A4
// defaults). Each side that changed anywhere is reported once, in the order top, bottom, left, right, with the old value of
// the first section where it changed. Returns (any change, changes).
// Throws ValueError when a side to compare does not read as an integer, or when spec is no
// object; sides already set stay set.
// ref_end: the position of the paragraph that ends the reference list, as the correction
// finds it (FixRun::reference_list_end; nullopt: nothing ends it).
// `which`: the sections to set (positions in section_props), as the reading gives them
// (ThesisReading::margin_sections); the range above decides where it is null. A side within
// docxutils::MARGIN_TOL_TWIPS of the requirement is as required and stays.
std::pair<bool, std::vector<MarginChange>> fix_sect_margins(xml::Element& root, const Json* profile,
                                                            const std::vector<xml::Element*>& paras_list,
                                                            std::optional<std::int64_t> first_chap,
                                                            std::optional<std::int64_t> ref_start,
                                                            std::optional<std::int64_t> ref_end,
                                                            const std::vector<std::size_t>* which = nullptr);

}  // namespace detail

}  // namespace qorv::headings_fix
