// Reading a profile file that the user names: bounded in size, UTF-8, JSON.
#pragma once
#include <cstdint>
#include <string>

#include "qorv_app/core/common/json.hpp"

namespace qorv::format_profile {

// A profile is a few kilobytes; anything far larger is not one.
constexpr std::uint64_t MAX_PROFILE_BYTES = 16ull * 1024 * 1024;

// The text of a profile file, refused before it is read when larger than MAX_PROFILE_BYTES.
// Throws FileError (unreadable), ValueError (too large) or DecodeError (not UTF-8).
std::string read_profile_text(const std::string& path);

// Throws FileError (unreadable), ValueError (too large), DecodeError (not UTF-8) or
// ParseError (not JSON).
Json load_profile_file(const std::string& path);

}  // namespace qorv::format_profile
