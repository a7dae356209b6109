// The printed change list of whole corrections of two small theses, generic and template
// mode, byte for byte; and their change reports open in LibreOffice.
// QORV_UPDATE_GOLDEN=1 rewrites the golden files from the current output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "tests/corpus.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_golden {

namespace fs = std::filesystem;
using namespace qorv;
using fixthesis::para;

namespace {

// A template profile as the extraction writes one: heading styles with their definitions,
// level requirements and the margins of the comments.
std::string template_profile_json() {
    const std::string w = fixthesis::W_NS;
    Json p = Json::object();
    p["source"] = "golden_template.docx";
    // Each xml value declares the w prefix itself, since a style stored as a separate fragment
    // can't be parsed without the namespace binding. Level 1 also carries outline_level and
    // outline_from_comment while level 2 leaves them out, so one profile covers both forms.
    p["headingStyles"] = {
        {"1",
         {{"styleId", "GH1"},
          {"name", "论文一级标题"},
          {"level", 1},
          {"xml", "<w:style xmlns:w=\"" + w +
                      "\" w:type=\"paragraph\" w:styleId=\"GH1\"><w:name w:val=\"论文一级标题\"/><w:pPr>"
                      "<w:jc w:val=\"center\"/></w:pPr><w:rPr><w:rFonts w:eastAsia=\"黑体\"/><w:b/><w:sz w:val=\"32\"/>"
                      "</w:rPr></w:style>"},
          {"outline_level", 1},
          {"outline_from_comment", true}}},
        {"2",
         {{"styleId", "GH2"},
          {"name", "论文二级标题"},
          {"level", 2},
          {"xml", "<w:style xmlns:w=\"" + w +
                      "\" w:type=\"paragraph\" w:styleId=\"GH2\"><w:name w:val=\"论文二级标题\"/><w:rPr>"
                      "<w:rFonts w:eastAsia=\"黑体\"/><w:sz w:val=\"28\"/></w:rPr></w:style>"}}}};
    // The sz values count half-points, as in WordprocessingML: 24 is 12 pt, the size called 小四,
    // and 21 is 10.5 pt, called 五号. Keep sz and size in step when changing either.
    p["levels"] = {{"body", {{"zh_font", "宋体"}, {"sz", 24}, {"size", "小四"}, {"indent_chars", 2},
                             {"indent_type", "first"}, {"line_rule", "exact"}, {"line_val", 400}}},
                   {"table", {{"zh_font", "黑体"}, {"sz", 21}, {"size", "五号"}, {"align", "center"}}},
                   {"abstract", {{"zh_font", "宋体"}, {"sz", 24}, {"size", "小四"}}},
                   {"abstract_title", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}}},
                   {"reference_heading", {{"zh_font", "黑体"}, {"sz", 32}, {"align", "center"}}},
                   {"reference", {{"zh_font", "宋体"}, {"sz", 21}, {"hanging_chars", 2}}}};
    p["spec"] = {{"page", {{"top_cm", 3.0}, {"bottom_cm", 2.5}, {"left_cm", 3.0}, {"right_cm", 2.5}}}};
    return js::dump(p);
}

// Owns the temporary directory that holds the input, the profile and the outputs. The destructor
// deletes it all, so results must be read while the object is alive.
struct Golden {
    std::string dir = corpus::temp_dir("fix_golden");
    ~Golden() { fs::remove_all(dir); }
    // The printed text of one correction of the small thesis.
    std::string run(bool tmpl, const std::string& report = "") {
        // The input is written again on each call, so a second run starts from the same thesis.
        // The output is named by mode, which lets a generic and a template run on one object leave
        // both documents side by side.
        const std::string src = fixture::make_docx(dir + "/thesis.docx", fixthesis::package(fixthesis::small_thesis_body()));
        std::vector<std::string> argv = {"headings-fix", src, dir + "/" + (tmpl ? "template" : "generic") + ".docx"};
        if (tmpl) {
            // The stream is a temporary destroyed at the end of this statement, so the profile is
            // flushed and closed before the correction is called.
            std::ofstream(dir + "/profile.json") << template_profile_json();
            argv.push_back("--profile");
            argv.push_back(dir + "/profile.json");
        }
        if (!report.empty()) {
            argv.push_back("--report");
            argv.push_back(report);
        }
        std::ostringstream out;
        headings_fix::main(argv, out);
        return out.str();
    }
};

void expect_golden(const std::string& got, const std::string& name) {
    const std::string path = std::string(QORV_SOURCE_DIR) + "/tests/golden/" + name;
    // Only the presence of the variable counts: even QORV_UPDATE_GOLDEN=0 rewrites the file. The
    // write precedes the read below, so in that mode the comparison is against the text just
    // written.
    if (std::getenv("QORV_UPDATE_GOLDEN")) fileio::write_atomic(path, got);
    EXPECT_EQ(got, fileio::read_all(path));
}

}  // namespace

TEST(FixGolden, GenericModeChangeList) {
    Golden g;
    expect_golden(g.run(false), "fix_generic.md");
}

TEST(FixGolden, TemplateModeChangeList) {
    Golden g;
    expect_golden(g.run(true), "fix_template.md");
}

TEST(LibreOfficeFixGolden, ChangeReportsOpen) {
    // The check comes before Golden is built, so a skipped run creates no directory.
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    Golden g;
    // The returned text is dropped here; the calls are made for the files they leave in g.dir.
    g.run(false, g.dir + "/report_generic.docx");
    g.run(true, g.dir + "/report_template.docx");
    std::vector<std::string> files;
    // The last two names are the corrected theses that run() wrote, so they are opened along with
    // the reports.
    for (const char* n : {"report_generic", "report_template", "generic", "template"})
        files.push_back(g.dir + "/" + n + ".docx");
    const auto opened = lo::convert(files, "pdf", g.dir + "/pdf", lo::time_limit(files.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    // file_size throws when the path doesn't exist, so sizes are read only for converted entries.
    // The 500-byte floor rejects a PDF that is empty or a mere stub.
    for (const auto& o : opened)
        if (o.status == lo::Status::converted) { EXPECT_GT(fs::file_size(o.output), 500u) << o.input; }
}
}  // namespace test_fix_golden
