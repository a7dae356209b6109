// The run script's branch without a display, on the programs of this build: the check report,
// then the correction's change list, and the last three lines name the profile, the corrected
// copy and the change report, side by side, each a file that its reader opens.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_run_script {

namespace fs = std::filesystem;
using namespace qorv;

namespace {

// An environment variable set for the length of a test.
struct EnvSwap {
    std::string name, old;
    bool had;
    EnvSwap(std::string n, const std::string& value) : name(std::move(n)) {
        const char* v = std::getenv(name.c_str());
        had = v != nullptr;
        old = had ? v : "";
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~EnvSwap() { had ? ::setenv(name.c_str(), old.c_str(), 1) : ::unsetenv(name.c_str()); }
};

}  // namespace

TEST(LibreOfficeRunScript, HeadlessJobCorrectsTheSampleAndNamesItsThreeFiles) {
    const std::string dir = corpus::temp_dir("run_script");
    const std::string build = fs::read_symlink("/proc/self/exe").parent_path().string();
    proc::Result res;
    {
        EnvSwap bin("BUILD_DIR", build), tmp("TMPDIR", dir);
        res = proc::run({"bash", QORV_SOURCE_DIR "/scripts/headless.sh"}, 120);
    }
    ASSERT_TRUE(res.started && !res.timed_out) << res.output;
    ASSERT_EQ(res.exit_code, 0) << res.output;

    // The check report, then the change list of the correction.
    const std::size_t check = res.output.find("# 论文格式校验报告：sample_thesis.docx");
    const std::size_t changes = res.output.find("# 标题样式套用报告");
    EXPECT_NE(check, std::string::npos) << res.output;
    ASSERT_NE(changes, std::string::npos) << res.output;
    EXPECT_LT(check, changes);
    EXPECT_NE(res.output.find("## 逐条修改清单", changes), std::string::npos);

    const auto lines = text::splitlines(res.output);
    ASSERT_GE(lines.size(), 3u);
    std::vector<std::string> named;
    const char* const labels[] = {"profile:", "corrected copy:", "change report:"};
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string& line = lines[lines.size() - 3 + k];
        ASSERT_TRUE(text::starts_with(line, labels[k])) << line;
        named.push_back(text::strip(line.substr(std::string(labels[k]).size())));
        EXPECT_TRUE(fs::is_regular_file(named.back())) << line;
        EXPECT_EQ(fs::path(named.back()).parent_path(), fs::path(named.front()).parent_path()) << "beside the profile";
        EXPECT_EQ(fs::path(named.back()).parent_path().parent_path(), fs::path(dir));
    }
    EXPECT_TRUE(js::parse(testfile::slurp(named[0])).is_object());
    EXPECT_EQ(fs::path(named[1]).filename().string(), "sample_thesis_已修正.docx");
    EXPECT_EQ(fs::path(named[2]).filename().string(), "sample_thesis_修改报告.docx");

    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const auto opened = lo::convert({named[1], named[2]}, "txt:Text (encoded):UTF8", dir + "/txt", lo::time_limit(2), 0);
    ASSERT_EQ(lo::failures(opened), "");
    EXPECT_NE(testfile::slurp(opened[0].output).find("第1章 绪论"), std::string::npos);
    EXPECT_NE(testfile::slurp(opened[1].output).find("第1章 绪论"), std::string::npos);
    fs::remove_all(dir);
}
}  // namespace test_run_script
