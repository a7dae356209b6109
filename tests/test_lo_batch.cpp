// The batched LibreOffice conversion of the tests: each input gets its own output or its own
// reason, across batches, equal names, broken files, stale outputs, time-outs and a missing
// LibreOffice.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_lo_batch {

namespace fs = std::filesystem;

namespace {

std::string paragraph_docx(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    return fixture::make_docx(path, fixture::minimal_package("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"));
}

// PATH set for the length of a test.
struct PathSwap {
    std::string old;
    explicit PathSwap(const std::string& path) {
        const char* p = std::getenv("PATH");
        old = p ? p : "";
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathSwap() { ::setenv("PATH", old.c_str(), 1); }
};

}  // namespace

TEST(LibreOfficeBatch, EachInputGetsItsOwnOutputOrReason) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const std::string dir = corpus::temp_dir("lo_batch");
    const std::string a = paragraph_docx(dir + "/a/x.docx", "第一份甲文");
    const std::string b = paragraph_docx(dir + "/b/x.docx", "第二份乙文");
    const std::string c = paragraph_docx(dir + "/c/x.docx", "第三份丙文");
    const std::string whole = testfile::slurp(a);
    const std::string broken = dir + "/broken.docx";
    testfile::spit(broken, whole.substr(0, whole.size() / 2));
    const std::string out = dir + "/out";
    fs::create_directories(out);
    testfile::spit(out + "/broken.txt", "an earlier run's output");

    // Batches of two: the equal names fall into different starts, and the broken file into the
    // second one with a good file.
    const auto res = lo::convert({a, b, broken, c, dir + "/missing.docx"}, "txt:Text (encoded):UTF8", out, lo::time_limit(2), 2);
    ASSERT_EQ(res.size(), 5u);
    const std::map<std::string, std::string> want = {
        {a, out + "/x.txt"}, {b, out + "/x~2.txt"}, {c, out + "/x~3.txt"}};
    const std::map<std::string, std::string> text = {{a, "第一份甲文"}, {b, "第二份乙文"}, {c, "第三份丙文"}};
    for (const auto& r : res) {
        SCOPED_TRACE(r.input);
        if (want.count(r.input)) {
            ASSERT_EQ(r.status, lo::Status::converted) << r.why;
            EXPECT_EQ(r.output, want.at(r.input));
            EXPECT_NE(testfile::slurp(r.output).find(text.at(r.input)), std::string::npos);
        }
    }
    EXPECT_EQ(res[2].status, lo::Status::not_converted);
    EXPECT_NE(res[2].why.find("could not open or convert"), std::string::npos) << res[2].why;
    EXPECT_FALSE(fs::exists(out + "/broken.txt")) << "a stale output was left to pass for this run's";
    EXPECT_EQ(res[4].status, lo::Status::not_converted);
    EXPECT_EQ(res[4].why, "there is no such file");
    const std::string msg = lo::failures(res);
    EXPECT_NE(msg.find(broken + ": "), std::string::npos) << msg;
    EXPECT_NE(msg.find(dir + "/missing.docx: "), std::string::npos) << msg;
    EXPECT_EQ(msg.find(a + ":"), std::string::npos) << msg;
    // The private profiles and links are gone; the sources are untouched.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().rfind(".lo-batch", 0), std::string::npos) << e.path();
    EXPECT_EQ(testfile::slurp(a), whole);
    fs::remove_all(dir);
}

// A stand-in soffice that writes the outputs of its first `written` inputs and then hangs or
// crashes: the results tell a time-out from a crash from a missing program, and never count a
// file that may be half-written.
TEST(LoBatch, CutShortStartsSayWhatHappenedToEachFile) {
    struct Case {
        const char* name;
        const char* after;  // what the stand-in does after writing
        bool install;       // false: no soffice on PATH
        int limit;          // the batch's time-out: only the stand-in that hangs reaches it
        std::vector<lo::Status> want;
        const char* said;
    };
    using S = lo::Status;
    // The hanging one gets long enough to write its two files on a busy machine first.
    const std::vector<Case> cases = {
        {"hangs", "sleep 600", true, 10, {S::converted, S::timed_out, S::timed_out}, "LibreOffice timed out"},
        {"crashes", "kill -SEGV $$", true, 300, {S::converted, S::not_converted, S::not_converted}, "crashed"},
        {"finishes", "exit 0", true, 300, {S::converted, S::converted, S::not_converted}, "could not open or convert"},
        {"missing", "", false, 300, {S::not_started, S::not_started, S::not_started}, "could not be started"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const std::string dir = corpus::temp_dir("lo_batch_fake");
        const std::string bin = dir + "/bin";
        fs::create_directories(bin);
        if (cs.install) {
            // Writes <outdir>/<stem>.txt for the first two inputs, then does `after`.
            testfile::spit(bin + "/soffice",
                           "#!/bin/bash\n"
                           "while [ \"$1\" != --outdir ]; do shift; done; out=$2; shift 2; n=0\n"
                           "for f in \"$@\"; do n=$((n+1)); [ $n -le 2 ] || break\n"
                           "  b=$(basename \"$f\"); echo text > \"$out/${b%.*}.txt\"; done\n" +
                               std::string(cs.after) + "\n");
            ::chmod((bin + "/soffice").c_str(), 0755);
        }
        std::vector<std::string> inputs;
        for (const char* n : {"p", "q", "r"}) inputs.push_back(paragraph_docx(dir + "/" + n + ".docx", n));
        std::vector<lo::Converted> res;
        {
            PathSwap path(cs.install ? bin + ":/usr/bin:/bin" : bin);
            res = lo::convert(inputs, "txt:Text (encoded):UTF8", dir + "/out", cs.limit);
        }
        ASSERT_EQ(res.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(res[i].status, cs.want[i]) << i << ": " << res[i].why;
            if (cs.want[i] == S::converted) {
                EXPECT_TRUE(fs::exists(res[i].output)) << i;
            } else {
                EXPECT_EQ(res[i].output, "") << i;
                EXPECT_NE(res[i].why.find(cs.said), std::string::npos) << i << ": " << res[i].why;
            }
        }
        // A file that was being written when the start was cut short is not left behind.
        if (cs.want[1] != S::converted) {
            EXPECT_FALSE(fs::exists(dir + "/out/q.txt"));
        }
        fs::remove_all(dir);
    }
}
}  // namespace test_lo_batch
