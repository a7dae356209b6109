// The whole correction (load, every pass, comments, writing the copy) beside a bare inflate +
// Expat parse of the same main part: on the largest corpus thesis and on generated theses of
// about 300 and 600 pages, with no profile. Target: at most six times the parse (counter
// x_parse), growing linearly with the document.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"

namespace fs = std::filesystem;

namespace {

// Files made for this run, removed when the program ends.
bench::TempFiles temp_files;

std::string temp_name(const std::string& tag) {
    std::string p = (fs::temp_directory_path() / ("qorv_bench_fix_" + std::to_string(::getpid()) + "_" + tag)).string();
    temp_files.paths.push_back(p);
    return p;
}

std::string run_xml(const std::string& t, const char* font = "宋体", const char* sz = "24") {
    return std::string("<w:r><w:rPr><w:rFonts w:eastAsia=\"") + font + "\"/><w:sz w:val=\"" + sz +
           "\"/></w:rPr><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
}
std::string para(const std::string& ppr, const std::string& runs) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr>" + runs + "</w:p>";
}

// A thesis of about `paragraphs` paragraphs (20 a page) as a student writes one: typed chapter
// and section numbers without heading styles, body text that needs formatting and holds some
// half-width punctuation, a table after every 40 paragraphs with its caption, list items with
// automatic numbering, and a reference list.
std::string generated_thesis(int paragraphs) {
    static std::map<int, std::string> made;
    if (auto it = made.find(paragraphs); it != made.end()) return it->second;
    std::string body = para("", run_xml("目录"));
    int chapter = 0, section = 0, tables = 0, n = 1;
    for (int i = 0; n < paragraphs - 40; ++i, ++n) {
        if (i % 300 == 0) {
            ++chapter;
            section = 0;
            body += para("", run_xml("第" + std::to_string(chapter) + "章 研究内容与方法", "黑体", "32"));
        } else if (i % 30 == 0) {
            body += para("", run_xml(std::to_string(chapter) + "." + std::to_string(++section) + " 实验设计", "黑体", "28"));
        } else if (i % 40 == 17) {
            ++tables;
            body += para("", run_xml("表" + std::to_string(chapter) + "-" + std::to_string(tables) + " 实验结果"));
            std::string rows;
            for (int r = 0; r < 3; ++r) {
                rows += "<w:tr>";
                for (int c = 0; c < 3; ++c) rows += "<w:tc>" + para("", run_xml("0." + std::to_string(r * 3 + c))) + "</w:tc>";
                rows += "</w:tr>";
            }
            body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid><w:gridCol/><w:gridCol/>"
                    "<w:gridCol/></w:tblGrid>" + rows + "</w:tbl>";
            n += 9;
        } else if (i % 50 == 21) {
            body += para("<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>", run_xml("列表项内容"));
        } else {
            const std::string comma = i % 25 == 3 ? "," : "，";
            body += para("", run_xml("本文研究了基于深度学习的图像分割方法" + comma) +
                                 run_xml("并在公开数据集上进行了实验（见文献），结果表明该方法具有较好的精度与鲁棒性。", "宋体", "21"));
        }
    }
    body += para("", run_xml("参考文献", "黑体", "32"));
    for (int i = 1; n < paragraphs; ++i, ++n)
        body += para("", run_xml("[" + std::to_string(i) + "] 张三, 李四. 图像分割方法研究[J]. 计算机学报, 2020, 43(5): 1-10."));
    static std::list<std::string> keep;  // libzip reads the buffers at zip_close; a list never moves them
    keep.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" QORV_W_URI
                   "\"><w:body>" + body + "<w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" "
                   "w:left=\"1800\" w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
    const std::string& doc = keep.back();
    keep.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"" QORV_W_URI
                   "\"><w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                   "</w:style></w:styles>");
    const std::string& styles = keep.back();
    keep.push_back("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"" QORV_W_URI
                   "\"><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt "
                   "w:val=\"decimal\"/><w:lvlText w:val=\"%1、\"/></w:lvl></w:abstractNum><w:num w:numId=\"1\">"
                   "<w:abstractNumId w:val=\"0\"/></w:num></w:numbering>");
    const std::string& numbering = keep.back();
    const std::string path = temp_name(std::to_string(paragraphs) + ".docx");
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(za, "word/document.xml", zip_source_buffer(za, doc.data(), doc.size(), 0), 0);
    zip_file_add(za, "word/styles.xml", zip_source_buffer(za, styles.data(), styles.size(), 0), 0);
    zip_file_add(za, "word/numbering.xml", zip_source_buffer(za, numbering.data(), numbering.size(), 0), 0);
    zip_close(za);
    made[paragraphs] = path;
    return path;
}

// Each correction is paired with a bare parse of the same part just before it (not timed), and
// the counter x_parse is the ratio of the two totals: on a shared machine the pairs meet the
// same load, so the ratio holds better than the two times measured apart.
void correct(benchmark::State& state, const std::string& src) {
    using clock = std::chrono::steady_clock;
    const std::string dst = temp_name("out.docx");
    clock::duration fixing{}, parsing{};
    for (auto _ : state) {
        state.PauseTiming();
        const auto p0 = clock::now();
        bench::bare_parse(src);
        parsing += clock::now() - p0;
        state.ResumeTiming();
        const auto f0 = clock::now();
        qorv::Json profile;
        auto r = qorv::headings_fix::fix(src, dst, profile);
        benchmark::DoNotOptimize(r);
        fixing += clock::now() - f0;
    }
    if (parsing.count() > 0)
        state.counters["x_parse"] = std::chrono::duration<double>(fixing) / std::chrono::duration<double>(parsing);
}

void BM_BareParse_Largest(benchmark::State& state) {
    const std::string path = bench::largest_corpus_docx({"theses"});
    for (auto _ : state) bench::bare_parse(path);
}
void BM_Fix_Largest(benchmark::State& state) { correct(state, bench::largest_corpus_docx({"theses"})); }

void BM_BareParse_Generated(benchmark::State& state) {
    const std::string path = generated_thesis(static_cast<int>(state.range(0)));
    for (auto _ : state) bench::bare_parse(path);
}
void BM_Fix_Generated(benchmark::State& state) { correct(state, generated_thesis(static_cast<int>(state.range(0)))); }

}  // namespace

BENCHMARK(BM_BareParse_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fix_Largest)->Unit(benchmark::kMillisecond);
// About 300 and 600 pages.
BENCHMARK(BM_BareParse_Generated)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fix_Generated)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);
