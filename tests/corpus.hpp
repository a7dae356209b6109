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

}  // namespace corpus
