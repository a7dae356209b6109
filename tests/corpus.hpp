// The real documents beside the repository, for tests that must run over all of them.
#pragma once
#include <string>
#include <vector>

namespace corpus {

// Every .docx/.dotx under templates/ and theses/, sorted.
std::vector<std::string> docx_files();
std::vector<std::string> templates();
std::vector<std::string> theses();
// A test's name for a corpus file: its stem, each character but letters and digits as '_'.
std::string case_name(const std::string& path);
// A fresh temporary folder for one test (removed by the caller or left in /tmp).
std::string temp_dir(const std::string& tag);

// A temp_dir removed with the object; `dir / "name"` is a path inside it.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& tag) : path(temp_dir(tag)) {}
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

}  // namespace corpus
