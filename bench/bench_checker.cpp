// The whole in-process format-checker run (load, statistics, every check, Markdown report)
// beside a bare inflate + Expat parse of the same main part: on the largest corpus thesis and
// on generated theses of about 300 and 600 pages, with and without a profile. The check
// should cost at most three times the parse and grow linearly with the document.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"

namespace fs = std::filesystem;

namespace {

// Files made for this run, removed when the program ends.
bench::TempFiles temp_files;

std::string run_xml(const std::string& t, const char* font = "宋体", const char* sz = "24") {
    return std::string("<w:r><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:eastAsia=\"") + font +
           "\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"" + sz + "\"/></w:rPr><w:t xml:space=\"preserve\">" + t +
           "</w:t></w:r>";
}

std::string para(const std::string& ppr, const std::string& runs) {
    return "<w:p><w:pPr>" + ppr + "</w:pPr>" + runs + "</w:p>";
}

std::string inline_image(int id) {
    const std::string n = std::to_string(id);
    return "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing><wp:inline><wp:extent cx=\"3600000\" "
           "cy=\"2400000\"/><wp:docPr id=\"" +
           n + "\" name=\"图片" + n +
           "\"/><a:graphic><a:graphicData uri=\"" QORV_PIC_URI "\"><pic:pic><pic:blipFill><a:blip r:embed=\"rIdImg" + n +
           "\"/></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"3600000\" cy=\"2400000\"/>"
           "</a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// A thesis of about `paragraphs` paragraphs (20 a page): chapters and sections in heading
// styles, body text of three runs, a three-row table after every 40 paragraphs and an image
// after every 60, each with its caption, some half-width punctuation, and a reference list.
std::string generated_thesis(int paragraphs) {
    static std::map<int, std::string> made;
    if (auto it = made.find(paragraphs); it != made.end()) return it->second;
    const std::string body_ppr =
        "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"360\" w:lineRule=\"auto\"/><w:ind w:firstLineChars=\"200\"/>"
        "<w:jc w:val=\"both\"/>";
    std::string body;
    body.reserve(static_cast<std::size_t>(paragraphs) * 900);
    // `i` numbers the blocks, `n` counts the paragraphs they hold (a table holds nine).
    int chapter = 0, section = 0, tables = 0, images = 0, n = 0;
    for (int i = 0; n < paragraphs - 40; ++i, ++n) {
        if (i % 300 == 0) {
            ++chapter;
            section = 0;
            body += para("<w:pStyle w:val=\"Heading1\"/><w:jc w:val=\"center\"/>",
                         run_xml("第" + std::to_string(chapter) + "章 研究内容与方法", "黑体", "32"));
        } else if (i % 30 == 0) {
            body += para("<w:pStyle w:val=\"Heading2\"/>",
                         run_xml(std::to_string(chapter) + "." + std::to_string(++section) + " 实验设计", "黑体", "28"));
        } else if (i % 40 == 17) {
            ++tables;
            body += para("<w:jc w:val=\"center\"/>",
                         run_xml("表" + std::to_string(chapter) + "-" + std::to_string(tables) + " 实验结果", "宋体", "21"));
            std::string rows;
            for (int r = 0; r < 3; ++r) {
                rows += "<w:tr>";
                for (int c = 0; c < 3; ++c)
                    rows += "<w:tc>" + para("<w:jc w:val=\"center\"/>", run_xml("数值" + std::to_string(r * 3 + c), "宋体", "21")) +
                            "</w:tc>";
                rows += "</w:tr>";
            }
            body += "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\"/><w:bottom w:val=\"single\"/>"
                    "<w:insideH w:val=\"single\"/></w:tblBorders></w:tblPr>" +
                    rows + "</w:tbl>";
            n += 9;
        } else if (i % 60 == 43) {
            body += inline_image(++images);
            body += para("<w:jc w:val=\"center\"/>",
                         run_xml("图" + std::to_string(chapter) + "-" + std::to_string(images) + " 系统结构", "宋体", "21"));
            ++n;
        } else {
            const std::string comma = i % 25 == 3 ? "," : "，";
            body += para(body_ppr, run_xml("本文研究了基于深度学习的图像分割方法" + comma) +
                                       run_xml("并在公开数据集上进行了实验（见文献）", "宋体", "24") +
                                       run_xml("，结果表明该方法具有较好的精度与鲁棒性。"));
        }
    }
    body += para("<w:jc w:val=\"center\"/>", run_xml("参考文献", "黑体", "32"));
    for (int i = 1; n < paragraphs; ++i, ++n)
        body += para("", run_xml("[" + std::to_string(i) + "] 张三, 李四. 图像分割方法研究[J]. 计算机学报, 2020, 43(5): 1-10."));
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" QORV_W_URI
                      "\" xmlns:wp=\"" QORV_WP_URI "\" xmlns:a=\"" QORV_A_URI "\" xmlns:pic=\"" QORV_PIC_URI
                      "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
                      body +
                      "<w:sectPr><w:pgMar w:top=\"1440\" w:bottom=\"1440\" w:left=\"1800\" w:right=\"1800\" "
                      "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";

    std::string path = (fs::temp_directory_path() / ("qorv_bench_checker_" + std::to_string(::getpid()) + "_" +
                                                     std::to_string(paragraphs) + ".docx"))
                           .string();
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    static std::vector<std::string> keep;  // libzip reads the buffers at zip_close
    keep.push_back(std::move(doc));
    zip_file_add(za, "word/document.xml", zip_source_buffer(za, keep.back().data(), keep.back().size(), 0), 0);
    static const std::string image(2048, '\x7f');
    for (int i = 1; i <= images; ++i)
        zip_file_add(za, ("word/media/image" + std::to_string(i) + ".png").c_str(),
                     zip_source_buffer(za, image.data(), image.size(), 0), 0);
    zip_close(za);
    temp_files.paths.push_back(path);
    made[paragraphs] = path;
    return path;
}

// A profile whose requirements every heading and body paragraph of the generated thesis meets,
// so that the template pass walks everything and reports little.
std::string profile_file() {
    static std::string path;
    if (!path.empty()) return path;
    path = (fs::temp_directory_path() / ("qorv_bench_checker_" + std::to_string(::getpid()) + "_profile.json")).string();
    temp_files.paths.push_back(path);
    std::ofstream(path) << R"({"source": "bench.docx", "comment_count": 4,
  "headingStyles": {"1": {"styleId": "Heading1", "name": "heading 1"}, "2": {"styleId": "Heading2", "name": "heading 2"}},
  "levels": {"1": {"zh_font": "黑体", "sz": 32, "align": "center"}, "2": {"zh_font": "黑体", "sz": 28},
             "body": {"zh_font": "宋体", "sz": 24, "indent_chars": 2, "line_rule": "auto", "line_val": 360, "before_pt": 0, "after_pt": 0}},
  "spec": {"page": {"top_cm": 2.54, "bottom_cm": 2.54, "left_cm": 3.17, "right_cm": 3.17}, "cats": {}}})";
    return path;
}

void check(const std::string& path, const std::string& profile) {
    std::vector<std::string> argv = {"format-checker", path};
    if (!profile.empty()) argv.insert(argv.end(), {"--profile", profile});
    std::ostringstream out;
    qorv::format_checker::main(argv, out);
    benchmark::DoNotOptimize(out.str().size());
}

void BM_CheckerBareParse_Largest(benchmark::State& s) {
    std::string p = bench::largest_corpus_docx({"theses"});
    if (p.empty()) return s.SkipWithError("no corpus thesis");
    s.SetLabel(fs::path(p).filename().string());
    for (auto _ : s) bench::bare_parse(p);
}
void BM_Checker_Largest(benchmark::State& s) {
    std::string p = bench::largest_corpus_docx({"theses"});
    if (p.empty()) return s.SkipWithError("no corpus thesis");
    s.SetLabel(fs::path(p).filename().string());
    for (auto _ : s) check(p, "");
}
void BM_CheckerBareParse_Generated(benchmark::State& s) {
    std::string p = generated_thesis(static_cast<int>(s.range(0)));
    for (auto _ : s) bench::bare_parse(p);
}
void BM_Checker_Generated(benchmark::State& s) {
    std::string p = generated_thesis(static_cast<int>(s.range(0)));
    for (auto _ : s) check(p, "");
}
void BM_CheckerProfile_Generated(benchmark::State& s) {
    std::string p = generated_thesis(static_cast<int>(s.range(0)));
    std::string prof = profile_file();
    for (auto _ : s) check(p, prof);
}

}  // namespace

BENCHMARK(BM_CheckerBareParse_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checker_Largest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckerBareParse_Generated)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checker_Generated)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckerProfile_Generated)->Arg(6000)->Arg(12000)->Unit(benchmark::kMillisecond);
