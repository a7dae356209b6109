// Whole-file reading and writing for tests, in binary mode.
#pragma once
#include <fstream>
#include <iterator>
#include <string>

namespace testfile {

// The bytes of the file; "" when it cannot be opened.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the file's content with `data`.
inline void spit(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

}  // namespace testfile
