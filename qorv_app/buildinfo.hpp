// The program's version number.
#pragma once

namespace qorv::buildinfo {

inline constexpr const char* APP_VERSION = "1.3.134";

}  // namespace qorv::buildinfo
