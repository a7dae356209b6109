// Shared pieces of the benchmarks: the corpus document with the largest main part, and the
// bare inflate + Expat parse that the whole runs are measured against.
#pragma once
#include <expat.h>
#include <zip.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

// Files made for this run, removed when the program ends.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles() {
        std::error_code ec;
        for (const auto& p : paths) std::filesystem::remove(p, ec);
    }
};

inline std::string largest_corpus_docx(std::initializer_list<const char*> subdirs) {
    std::string best;
    std::uintmax_t best_size = 0;
    for (const char* sub : subdirs) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(QORV_CORPUS_DIR) / sub, ec)) {
            if (e.path().extension() != ".docx") continue;
            // Size of the main part, not of the package: images make packages big.
            int err = 0;
            zip_t* za = zip_open(e.path().c_str(), ZIP_RDONLY, &err);
            if (!za) continue;
            zip_stat_t st;
            if (zip_stat(za, "word/document.xml", 0, &st) == 0 && st.size > best_size) {
                best_size = st.size;
                best = e.path().string();
            }
            zip_discard(za);
        }
    }
    return best;
}

inline void bare_parse(const std::string& path) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
    zip_stat_t st;
    zip_stat(za, "word/document.xml", 0, &st);
    zip_file_t* f = zip_fopen(za, "word/document.xml", 0);
    std::string data(st.size, '\0');
    zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    zip_discard(za);
    XML_Parser p = XML_ParserCreateNS("UTF-8", '\x01');
    XML_Parse(p, data.data(), static_cast<int>(data.size()), XML_TRUE);
    XML_ParserFree(p);
}

}  // namespace bench
