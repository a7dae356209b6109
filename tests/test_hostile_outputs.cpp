// Hostile and careless destinations: a destination that is no plain file, two destinations
// that name one file through a link not yet resolvable, and a write stopped by a signal.
// Every writer refuses before any work, and nothing is left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/engine/engine.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_hostile_outputs {

namespace {

using namespace qorv;
namespace fs = std::filesystem;

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The kind of node at a path, links not followed at the end: "fifo", "char", "dir", "link",
// "file" or "none".
std::string node_kind(const std::string& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISCHR(st.st_mode)) return "char";
    if (S_ISDIR(st.st_mode)) return "dir";
    if (S_ISLNK(st.st_mode)) return "link";
    return "file";
}

TEST(HostileDestination, NodesThatAreNoPlainFileAreRefusedByEveryWriterBeforeAnyWork) {
    // A device, a FIFO or a /proc/self/fd link given as the destination was replaced by a
    // regular file (as root this destroys the device node).
    const std::string dir = corpus::temp_dir("hostile-dst");
    const std::string thesis = fixture::make_docx(dir + "/t.docx", fixthesis::package(fixthesis::small_thesis_body()));
    const std::string profile = dir + "/p.json";
    testfile::spit(profile, "{}");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);

    struct Node {
        const char* what;
        std::string path;
        std::string kind;  // what must still be there afterwards
    };
    std::vector<Node> nodes;
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    nodes.push_back({"a FIFO", dir + "/fifo", "fifo"});
    fs::create_symlink(dir + "/fifo", dir + "/to_fifo");
    nodes.push_back({"a link to a FIFO", dir + "/to_fifo", "link"});
    if (::mknod((dir + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)  // only where we may
        nodes.push_back({"a character device", dir + "/null", "char"});
    nodes.push_back({"a pipe's /proc/self/fd link", "/proc/self/fd/" + std::to_string(fds[1]), "link"});
    fs::create_directory(dir + "/folder");
    nodes.push_back({"a folder", dir + "/folder", "dir"});

    using Writer = std::function<void(const std::string& dst, std::ostream& out)>;
    const std::vector<std::pair<const char*, Writer>> writers = {
        {"format-profile -o", [&](auto& d, auto& o) { format_profile::main({"format-profile", thesis, "-o", d}, o); }},
        {"format-checker -o", [&](auto& d, auto& o) { format_checker::main({"format-checker", thesis, "-o", d}, o); }},
        {"format-check -o", [&](auto& d, auto& o) { format_check::main({"format-check", thesis, profile, "-o", d}, o); }},
        {"headings-fix copy", [&](auto& d, auto& o) { headings_fix::main({"headings-fix", thesis, d}, o); }},
        {"headings-fix --report",
         [&](auto& d, auto& o) { headings_fix::main({"headings-fix", thesis, dir + "/copy.docx", "--report", d}, o); }},
        {"ref-reformat -o", [&](auto& d, auto& o) { ref_reformat::main({"ref-reformat", thesis, "-o", d}, o); }},
        {"check report .docx", [&](auto& d, auto&) { engine::md_to_docx("# 报告", d); }},
        {"whole-file write", [&](auto& d, auto&) { fileio::write_atomic(d, "x"); }},
        {"package writer", [&](auto& d, auto&) { docxutils::write_docx_files(thesis, d, {}); }},
    };
    const std::set<std::string> before = listing(dir);
    for (const Node& n : nodes) {
        for (const auto& [name, write] : writers) {
            SCOPED_TRACE(std::string(n.what) + " / " + name);
            std::ostringstream out;
            EXPECT_THROW(write(n.path, out), WriteError);
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(node_kind(n.path), n.kind);
        }
    }
    EXPECT_EQ(node_kind(dir + "/fifo"), "fifo");
    EXPECT_EQ(listing(dir), before) << "no copy, no report and no temporary file";

    // A link to a plain file is a plain destination.
    testfile::spit(dir + "/old.md", "old");
    fs::create_symlink(dir + "/old.md", dir + "/to_file.md");
    std::ostringstream out;
    format_checker::main({"format-checker", thesis, "-o", dir + "/to_file.md"}, out);
    EXPECT_NE(testfile::slurp(dir + "/to_file.md"), "old");
    ::close(fds[0]);
    ::close(fds[1]);
    fs::remove_all(dir);
}

TEST(HostileDestination, DestinationsNamingOneFileThroughADanglingLinkAreRefusedFirst) {
    // With the change report a dangling link to the copy, the copy was written and then the
    // report refused: the comparison up front resolved only links to files that existed.
    const std::string dir = corpus::temp_dir("hostile-dangling");
    const std::string thesis = fixture::make_docx(dir + "/t.docx", fixthesis::package(fixthesis::small_thesis_body()));
    fs::create_directory(dir + "/real");
    fs::create_directory_symlink(dir + "/real", dir + "/linked");
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string copy, report;
    };
    const Case cases[] = {
        {"the report a link to the copy", [&] { fs::create_symlink(dir + "/new.docx", dir + "/link.docx"); },
         dir + "/new.docx", dir + "/link.docx"},
        {"the copy a link to the report", [&] { fs::create_symlink("rep.docx", dir + "/link.docx"); },
         dir + "/link.docx", dir + "/rep.docx"},
        {"two links in a row",
         [&] {
             fs::create_symlink(dir + "/new.docx", dir + "/l2.docx");
             fs::create_symlink(dir + "/l2.docx", dir + "/link.docx");
         },
         dir + "/new.docx", dir + "/link.docx"},
        {"a relative link reached through a linked folder",
         [&] { fs::create_symlink("../new.docx", dir + "/real/link.docx"); }, dir + "/new.docx",
         dir + "/linked/link.docx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = listing(dir);
        c.plant();
        const std::set<std::string> planted = listing(dir);
        std::ostringstream out;
        EXPECT_THROW(headings_fix::main({"headings-fix", thesis, c.copy, "--report", c.report}, out), WriteError);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(listing(dir), planted) << "nothing written";
        for (const std::string& name : planted)
            if (!before.count(name)) fs::remove(dir + "/" + name);
        if (fs::is_symlink(dir + "/real/link.docx")) fs::remove(dir + "/real/link.docx");
    }
    // Two different places are still two destinations.
    std::ostringstream out;
    headings_fix::main({"headings-fix", thesis, dir + "/new.docx", "--report", dir + "/linked/rep.docx"}, out);
    EXPECT_TRUE(fs::is_regular_file(dir + "/new.docx"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/real/rep.docx"));
    fs::remove_all(dir);
}

// ---- A write stopped by a signal -------------------------------------------------------

// Text that deflates slowly enough for a signal to land while it is written.
std::string slow_text(std::size_t n) {
    std::string s(n, ' ');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 24) % 26);
    }
    return s;
}

// Starts a package write into dir/out.docx in a child process, stops it with `sig` as soon
// as its temporary file holds data, and returns the child's wait status.
int stopped_write(const std::string& src, const std::string& dir, int sig, const std::string& big) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(sig, SIG_DFL);  // whatever the test runner set
        docxutils::PartReplacements r;
        r.set("word/document.xml", big);
        try {
            docxutils::write_docx_files(src, dir + "/out.docx", r);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < until) {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::error_code ec;
            if (e.path().filename().string().rfind(".out.docx.tmp", 0) == 0 && fs::file_size(e.path(), ec) > 0 && !ec)
                seen = true;
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, sig);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

TEST(HostileWrite, StopSignalsDuringAPackageWriteLeaveNoTemporaryFile) {
    // SIGINT, SIGTERM and SIGHUP left a hidden ".out.docx.tmp…" of the copy's size beside it.
    const std::string dir = corpus::temp_dir("hostile-signal");
    const std::string src = fixture::make_docx(dir + "/src.docx", fixthesis::package(fixthesis::small_thesis_body()));
    const std::string big = slow_text(96u << 20);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const int status = stopped_write(src, dir, sig, big);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the signal came, status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(listing(dir), std::set<std::string>{"src.docx"});
    }
    // SIGKILL cannot be caught: its leftover stays, and the next write into the folder passes
    // it by, as it passes by anything else under such a name.
    const int status = stopped_write(src, dir, SIGKILL, big);
    ASSERT_TRUE(WIFSIGNALED(status));
    testfile::spit(dir + "/.out.docx.tmp1_0_1", "planted");
    const std::set<std::string> leftovers = listing(dir);
    ASSERT_GT(leftovers.size(), 2u);
    docxutils::write_docx_files(src, dir + "/out.docx", {});
    std::set<std::string> want = leftovers;
    want.insert("out.docx");
    EXPECT_EQ(listing(dir), want);
    EXPECT_EQ(testfile::slurp(dir + "/.out.docx.tmp1_0_1"), "planted");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace test_hostile_outputs
