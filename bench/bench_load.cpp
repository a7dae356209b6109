// Loading a package and building its paragraph records, beside a bare inflate + Expat parse
// of the same bytes: the element tree and the records should cost at most 1.3 times the parse.
// (Peak memory of a whole check: bench/peak_rss.sh.)
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bench/bench_util.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace fs = std::filesystem;

namespace {

// A thesis of about 2,000 paragraphs: headings, body text with several runs, a few tables.
std::string generated_thesis() {
    static std::string path;
    if (!path.empty()) return path;
    std::string body;
    const std::string run =
        "<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"宋体\" w:hAnsi=\"Times New Roman\"/>"
        "<w:sz w:val=\"24\"/></w:rPr><w:t>本文研究了基于深度学习的图像分割方法，并在公开数据集上进行了实验，</w:t></w:r>";
    for (int i = 0; i < 2000; ++i) {
        if (i % 50 == 0) {
            body += "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>第" + std::to_string(i / 50 + 1) +
                    "章 绪论</w:t></w:r></w:p>";
        } else if (i % 97 == 0) {
            body += "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:bottom w:val=\"single\"/>"
                    "</w:tblBorders></w:tblPr><w:tr><w:tc><w:p><w:r><w:t>单元格</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
        } else {
            body += "<w:p><w:pPr><w:spacing w:line=\"360\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\"/>"
                    "<w:jc w:val=\"both\"/></w:pPr>" +
                    run + run + run + "</w:p>";
        }
    }
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" QORV_W_URI
                      "\"><w:body>" +
                      body + "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\"/>"
                             "</w:sectPr></w:body></w:document>";
    path = (fs::temp_directory_path() / ("qorv_bench_" + std::to_string(::getpid()) + ".docx")).string();
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static std::string keep;
    keep = doc;
    zip_source_t* src = zip_source_buffer(za, keep.data(), keep.size(), 0);
    zip_file_add(za, "word/document.xml", src, 0);
    zip_close(za);
    return path;
}

void load_and_records(const std::string& path) {
    auto h = qorv::docxutils::load(path);
    auto paras = qorv::docxutils::paragraphs(*h.root);
    benchmark::DoNotOptimize(paras.data());
}

void BM_BareParse_Largest(benchmark::State& s) {
    std::string p = bench::largest_corpus_docx({"templates", "theses"});
    for (auto _ : s) bench::bare_parse(p);
}
void BM_LoadRecords_Largest(benchmark::State& s) {
    std::string p = bench::largest_corpus_docx({"templates", "theses"});
    s.SetLabel(fs::path(p).filename().string());
    for (auto _ : s) load_and_records(p);
}
void BM_BareParse_Generated2000(benchmark::State& s) {
    std::string p = generated_thesis();
    for (auto _ : s) bench::bare_parse(p);
}
void BM_LoadRecords_Generated2000(benchmark::State& s) {
    std::string p = generated_thesis();
    for (auto _ : s) load_and_records(p);
}

}  // namespace

BENCHMARK(BM_BareParse_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRecords_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParse_Generated2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRecords_Generated2000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
