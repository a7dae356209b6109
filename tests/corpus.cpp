/*
 * Lists the .docx and .dotx files directly inside two folders under QORV_CORPUS_DIR, joins the two
 * lists, and gives tests plain names and temporary folders to work with.
 */
#include "tests/corpus.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

namespace fs = std::filesystem;

namespace corpus {

namespace {

std::vector<std::string> list(const std::string& sub) {
    std::vector<std::string> out;
    fs::path dir = fs::path(QORV_CORPUS_DIR) / sub;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range, so the caller gets
    // an empty list.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".docx" || ext == ".dotx")) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::vector<std::string> templates() { return list("templates"); }
std::vector<std::string> theses() { return list("theses"); }

std::vector<std::string> docx_files() {
    auto a = templates();
    auto b = theses();
    // The joined list needs no second sort: "templates" comes before "theses".
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string case_name(const std::string& path) {
    std::string name = fs::path(path).stem().string();
    // Works on bytes: a Chinese character of three UTF-8 bytes becomes three underscores.
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) c = '_';
    return name;
}

std::string temp_dir(const std::string& tag) {
    static std::atomic<int> n{0};
    fs::path d = fs::temp_directory_path() /
                 ("qorv_test_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    // Process ids are reused, so a folder left by an earlier run may hold this name.
    fs::remove_all(d);
    fs::create_directories(d);
    return d.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
}

}  // namespace corpus
