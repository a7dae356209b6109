// Reading a profile file that the user names: bounded in size, UTF-8, JSON. Every stage reads
// its profile through load_profile_file, so that a file one stage takes no other refuses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"

namespace qorv::format_profile {

// A profile is a few kilobytes; anything far larger is not one.
constexpr std::uint64_t MAX_PROFILE_BYTES = 16ull * 1024 * 1024;

// The text of a profile file, refused before it is read when larger than MAX_PROFILE_BYTES.
// A UTF-8 byte-order mark at the start (as some editors write one) is dropped.
// Throws FileError (unreadable), ValueError (too large) or DecodeError (not UTF-8).
std::string read_profile_text(const std::string& path);

// The range Word takes, for every size and length a profile's requirements hold, wherever a
// spec holds one: font sizes (sz, and a size text such as «-12pt»; above 0), spacing before
// and after, line spacing (in the unit of its rule; an exact or multiple spacing above 0),
// first-line and hanging indents (hanging tiers included), the page margins and header and
// footer distances of the comments, and the margins of the template's section (the profile's
// "page"). Never negative, never beyond docxutils/word_values.hpp's largest values: no
// document may carry such a value, so it is no usable requirement.
//
// A template that states one (format-profile) has it removed: one notice line per value,
// naming its key, in the profile's order.
std::vector<std::string> drop_unusable_lengths(Json& profile);
// A profile that holds one is refused whole: a ValueError of one line naming every such key
// and its value. No stage guesses what the rest of such a profile means.
void check_profile_ranges(const Json& profile);

// Whether every part of a profile is of the kind its readers take, so that every stage reads
// the same profile the same way: null (no profile), or an object whose sections (headings,
// headingStyles, body, levels, page, tables, refExample, spec, spec.page, spec.cats) are
// objects (a list where a list belongs) or null, whose requirement records are objects or
// null, and whose values are of their key's kind: texts, truth values, numbers, whole
// numbers or their digits where the key takes them, sizes that name a size, margins that
// are numbers. Null stands for «not given» everywhere. Throws ValueError naming the first
// part that is not, in one line.
void check_profile_kinds(const Json& profile);

// The profile of a profile file, as every stage and the desktop window read it: null means no
// profile; anything else has passed check_profile_kinds and check_profile_ranges.
// Throws FileError (unreadable), ValueError (too large, a part of the wrong kind or a value
// beyond Word's range, the file named), DecodeError (not UTF-8) or ParseError (not JSON).
Json load_profile_file(const std::string& path);

}  // namespace qorv::format_profile
