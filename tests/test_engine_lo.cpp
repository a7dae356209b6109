// The engine with the real LibreOffice: legacy .doc inputs converted (also while an office of
// the same user is running), and check reports written as .docx opened, rendered and validated.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/engine/engine.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

extern char** environ;

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_engine_lo {

namespace fs = std::filesystem;
using namespace qorv;

namespace {

using testfile::slurp;
using testfile::spit;

std::vector<std::string> legacy_files() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(QORV_CORPUS_DIR) / "legacy"))
        if (e.is_regular_file()) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = slurp(e.path().string());
    return out;
}

std::string no_space(const std::string& s) {
    std::string out;
    for (char32_t c : text::decode(s))
        if (!text::is_space(c)) text::append(out, c);
    return out;
}

// One office listening headless under a given home (its default profile), in a process group
// of its own; stopped with that group.
struct Listener {
    pid_t pid = -1;
    explicit Listener(const std::string& home) {
        std::vector<std::string> env_store = {"HOME=" + home};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0) env_store.push_back(*e);
        std::vector<char*> envp;
        for (auto& s : env_store) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv = {"soffice", "--headless", "--norestore", "--nologo",
                                         "--accept=pipe,name=qorv_engine_test_" + std::to_string(::getpid()) + ";urp;"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawnp(&pid, "soffice", &fa, &attr, args.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
    }
    bool running() const {
        if (pid <= 0) return false;
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    ~Listener() {
        if (pid <= 0) return;
        ::kill(-pid, SIGKILL);
        int st;
        ::waitpid(pid, &st, 0);
    }
};

}  // namespace

// The fixture stays outside the anonymous namespace: its tests derive from it.
// Conversion folders go whatever the test's outcome.
class LibreOfficeEngine : public ::testing::Test {
protected:
    void SetUp() override { engine::cleanup_conv_dirs(); }
    void TearDown() override { engine::cleanup_conv_dirs(); }
};

TEST_F(LibreOfficeEngine, LegacyCorpusConvertsAndIsChecked) {
    if (!engine::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    engine::cleanup_conv_dirs();
    const auto files = legacy_files();
    ASSERT_EQ(files.size(), 2u);
    const fs::path legacy = fs::path(files.front()).parent_path();
    const auto before = snapshot(legacy);

    std::vector<std::string> folders;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        const auto start = std::chrono::steady_clock::now();
        engine::NormalizedInput got = engine::normalize_input(f);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout << "[ converted ] " << fs::path(f).filename().string() << " in " << secs << " s -> "
                  << got.docx_path << "\n";
        EXPECT_EQ(got.note, std::optional<std::string>(engine::LIBREOFFICE_NOTE));
        const fs::path folder = fs::path(got.docx_path).parent_path();
        EXPECT_EQ(folder.parent_path(), fs::path(engine::temp_root()));
        EXPECT_TRUE(text::starts_with(folder.filename().string(), "qorv_conv_"));
        EXPECT_TRUE(text::ends_with(text::lower(got.docx_path), ".docx"));
        EXPECT_TRUE(engine::detail::is_valid_docx(got.docx_path));
        folders.push_back(folder.string());

        // The checker reads the converted document.
        const std::string report = engine::run_check(got.docx_path);
        EXPECT_TRUE(text::starts_with(report, "#")) << report.substr(0, 200);
        EXPECT_GT(report.size(), 200u);
    }
    EXPECT_EQ(engine::detail::conv_dirs(), folders);
    // The originals, and their folder, byte for byte as before.
    EXPECT_EQ(snapshot(legacy), before);

    engine::cleanup_conv_dirs();
    for (const auto& d : folders) EXPECT_FALSE(fs::exists(d)) << d;
    EXPECT_TRUE(engine::detail::conv_dirs().empty());
}

TEST_F(LibreOfficeEngine, FilesThatAreNoLegacyDocumentsGiveAClearError) {
    if (!engine::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string dir = corpus::temp_dir("lo_not_legacy");
    std::string random;
    for (int i = 0; i < 3000; ++i) random += static_cast<char>((i * 7919 + 13) % 251);
    const std::string ole2_head("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    struct Case {
        const char* name;
        std::string content;
        bool refused_before;  // by its signature, before LibreOffice runs
    };
    // Left to its type detection, LibreOffice reads every one of these as plain text.
    const std::vector<Case> cases = {
        {"random.doc", random, true},
        {"empty.doc", "", true},
        {"zero_byte_wps.doc", "", true},
        {"random.wps", random, false},
        {"text.wps", "plain text\n", false},
        {"compound_junk.doc", ole2_head + random, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        spit(path, c.content);
        try {
            engine::NormalizedInput got = engine::normalize_input(path);
            ADD_FAILURE() << "converted to " << got.docx_path;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("「" + path + "」"), std::string::npos) << e.what();
        }
        EXPECT_EQ(slurp(path), c.content);
        const auto made = engine::detail::conv_dirs();
        EXPECT_EQ(made.empty(), c.refused_before);
        engine::cleanup_conv_dirs();
        for (const auto& d : made) EXPECT_FALSE(fs::exists(d)) << d;
    }
    fs::remove_all(dir);
}

TEST_F(LibreOfficeEngine, ConversionWhileTheUsersOfficeIsRunning) {
    if (!engine::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    engine::cleanup_conv_dirs();
    const std::string dir = corpus::temp_dir("lo_listener");
    const std::string home = dir + "/home";
    fs::create_directories(home);
    Listener office(home);
    ASSERT_TRUE(office.running()) << "soffice could not be started";
    // Up once its profile is written; waited for as long as a batch may take to start.
    const fs::path marker = fs::path(home) / ".config/libreoffice/4/user/registrymodifications.xcu";
    const auto up_by = std::chrono::steady_clock::now() + std::chrono::seconds(lo::time_limit(1));
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < up_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(marker)) << "the listener did not come up";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(office.running());

    // The conversion runs as the same user with the same home as the running office.
    const char* old_home = std::getenv("HOME");
    const std::string keep_home = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    const std::string input = legacy_files().back();
    engine::NormalizedInput got;
    try {
        got = engine::normalize_input(input);
    } catch (...) {
        old_home ? ::setenv("HOME", keep_home.c_str(), 1) : ::unsetenv("HOME");
        throw;
    }
    old_home ? ::setenv("HOME", keep_home.c_str(), 1) : ::unsetenv("HOME");

    EXPECT_TRUE(engine::detail::is_valid_docx(got.docx_path)) << got.docx_path;
    EXPECT_EQ(engine::run_check(got.docx_path).substr(0, 1), "#");
    // The user's office was left alone: it did not take the request, and it still runs.
    EXPECT_TRUE(office.running());
    engine::cleanup_conv_dirs();
    EXPECT_FALSE(fs::exists(fs::path(got.docx_path).parent_path()));
    fs::remove_all(dir);
}

namespace {

struct Report {
    std::string thesis, md, docx;
};

// The check report of every corpus thesis, written as .docx.
std::vector<Report> write_reports(const std::string& dir) {
    std::vector<Report> out;
    int k = 0;
    for (const auto& t : corpus::theses()) {
        Report r{t, engine::run_check(t), dir + "/report_" + std::to_string(k++) + ".docx"};
        engine::md_to_docx(r.md, r.docx, {t});
        out.push_back(r);
    }
    return out;
}

}  // namespace

TEST(LibreOfficeEngineReport, CheckReportsOpenAndShowHeadingsAndBullets) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    if (!proc::on_path("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    const std::string dir = corpus::temp_dir("lo_reports");
    const auto reports = write_reports(dir);
    ASSERT_FALSE(reports.empty());

    std::vector<std::string> files;
    for (const auto& r : reports) files.push_back(r.docx);
    const int timeout = lo::time_limit(files.size());
    const auto pdfs = lo::convert(files, "pdf", dir + "/pdf", timeout, 0);
    const auto htmls = lo::convert(files, "html", dir + "/html", timeout, 0);
    ASSERT_EQ(lo::failures(pdfs) + lo::failures(htmls), "");

    const proc::Budget tools(300);
    for (const auto& r : reports) {
        SCOPED_TRACE(r.thesis);
        const std::string stem = fs::path(r.docx).stem().string();
        const std::string pdf = dir + "/pdf/" + stem + ".pdf";
        ASSERT_TRUE(fs::exists(pdf));
        proc::Result txt = proc::run({"pdftotext", "-raw", "-enc", "UTF-8", pdf, dir + "/pdf/" + stem + ".txt"}, tools.left());
        ASSERT_EQ(txt.exit_code, 0) << txt.output;
        const std::string shown = no_space(slurp(dir + "/pdf/" + stem + ".txt"));

        // Every non-blank line of the Markdown shows, in order, without its marks; list lines
        // with their bullet.
        std::size_t at = 0, headings = 0, bullets = 0;
        for (const auto& raw : text::splitlines(r.md)) {
            std::string line = text::strip(raw);
            if (line.empty()) continue;
            for (const char* mark : {"### ", "## ", "# "}) {
                if (text::starts_with(line, mark)) {
                    line = line.substr(std::string(mark).size());
                    ++headings;
                    break;
                }
            }
            if (text::starts_with(line, "- ") || text::starts_with(line, "* ")) {
                line = "•" + line.substr(2);
                ++bullets;
            }
            line = no_space(text::replace_all(text::replace_all(line, "**", ""), "`", ""));
            if (line.empty()) continue;
            const std::size_t found = shown.find(line, at);
            ASSERT_NE(found, std::string::npos) << "not shown after offset " << at << ": " << line;
            at = found + line.size();
        }
        EXPECT_GT(headings, 0u);
        EXPECT_GT(bullets, 0u);

        // LibreOffice takes the heading styles as headings: the HTML export has them as such.
        const std::string html = slurp(dir + "/html/" + stem + ".html");
        std::size_t h_tags = 0;
        for (const char* tag : {"<h1", "<h2", "<h3"}) {
            for (std::size_t p = html.find(tag); p != std::string::npos; p = html.find(tag, p + 1)) ++h_tags;
        }
        EXPECT_EQ(h_tags, headings);
    }
    fs::remove_all(dir);
}

TEST(SchemaEngineReport, CheckReportsAreSchemaClean) {
    if (!proc::on_path("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    const std::string schemas = QORV_SCHEMA_DIR;
    const std::string dir = corpus::temp_dir("schema_reports");
    // Hostile text too: controls, broken UTF-8 and markup characters in a "file name".
    engine::md_to_docx(std::string("# 报告 \x01\x02\x1f<&>\"\n- 文件：a\x07\xff.docx\n\x0b\x0c") + "## \u2028x",
                       dir + "/hostile.docx");
    auto reports = write_reports(dir);
    reports.push_back({"hostile text", "", dir + "/hostile.docx"});
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", schemas + "/transitional-xmllint/wml.xsd"},
        {"word/styles.xml", schemas + "/transitional-xmllint/wml.xsd"},
        {"[Content_Types].xml", schemas + "/opc/opc-contentTypes.xsd"},
        {"_rels/.rels", schemas + "/opc/opc-relationships.xsd"},
        {"word/_rels/document.xml.rels", schemas + "/opc/opc-relationships.xsd"},
    };
    schema::Batch lint(dir + "/lint");
    std::vector<std::pair<std::string, std::size_t>> handles;
    for (const auto& r : reports)
        for (const auto& [part, xsd] : parts)
            handles.emplace_back(r.thesis + " " + part, lint.add_part(r.docx, part, xsd, false));
    ASSERT_EQ(lint.run(), "");
    for (const auto& [label, h] : handles)
        for (const auto& msg : lint.messages(h)) ADD_FAILURE() << label << ": " << msg;
    fs::remove_all(dir);
}
}  // namespace test_engine_lo
