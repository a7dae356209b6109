// Whole-file reading and writing that never leaves a half-written file and never overwrites
// the user's own input.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qorv::fileio {

// True when both paths name one existing file (another spelling or a link counts).
bool same_file(const std::string& a, const std::string& b);
// Throws qorv::WriteError when `dst` is one of `protected_paths` (compared as files).
void refuse_overwrite(const std::string& dst, const std::vector<std::string>& protected_paths);
// A new, unused file name in the folder of `path` (the file is not created).
std::string temp_path_beside(const std::string& path);
// Writes `data` to a temporary file beside `path`, then renames it into place: on failure
// no file is left and an existing `path` is untouched. Throws qorv::WriteError.
void write_atomic(const std::string& path, std::string_view data);
// Whole file; throws qorv::FileError.
std::string read_all(const std::string& path);
// The system's text for an errno value; unlike std::strerror safe on any thread.
std::string errno_text(int err);

}  // namespace qorv::fileio
