// The engine: stage runner, fix error log, input normalisation with stand-in converters, and
// the Markdown report package.
#include <gtest/gtest.h>
#include <zip.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/engine/engine.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_engine {

namespace fs = std::filesystem;
using namespace qorv;
using engine::detail::StageMain;

namespace {

using testfile::slurp;
using testfile::spit;

// The explicit length 31 is the 8 signature bytes plus the 23 characters of text after them. It
// has to change together with the text, since a larger count would read past the literal. Other
// tests cut this string with substr(0, 7) to get a file that is one byte short of the signature.
const std::string OLE2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" "rest of a compound file", 31);

// Whether the process of this pid (text) has ended, waiting up to 60 s; a zombie waiting for
// its new parent counts as ended.
bool gone(const std::string& pid_text) {
    // std::stoi stops at the first character that is no digit, so the newline that a shell's echo
    // puts after the pid does no harm. Empty text throws, so callers make sure the pid file has
    // been written before they come here.
    const pid_t pid = std::stoi(pid_text);
    // 1200 rounds with a pause of 50 ms give the 60 s.
    for (int i = 0; i < 1200; ++i) {
        // Signal 0 delivers nothing and merely asks whether the pid can be signalled. A zombie
        // still answers it, which is why the process state is read as well.
        if (::kill(pid, 0) != 0) return true;
        std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
        // The stat line has the form "pid (name) state ...". The name may itself hold blanks and
        // parentheses, so the search runs from the right for the last ")", and the state letter
        // stands two characters after it.
        auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
        ::usleep(50000);
    }
    // Still running after the whole wait. The callers take this as a process that the engine
    // failed to stop.
    return false;
}

// Writes a shell script that can be started directly as a program: the "#!/bin/sh" line selects
// the interpreter, and the mode is set to read, write and execute for the owner. The path comes
// back so that the call can stand where a program path is expected.
std::string make_script(const std::string& path, const std::string& body) {
    spit(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// The entries of a log: the text between lines of 60 "=".
std::vector<std::string> log_entries(const std::string& log) {
    // The separator stands before an entry, so splitting a log that starts with one gives an empty
    // first piece, which is dropped. Text in front of the first separator would count as an entry
    // of its own.
    const std::string sep = std::string(60, '=') + "\n";
    std::vector<std::string> out;
    for (const auto& piece : text::split(log, sep))
        if (!piece.empty()) out.push_back(piece);
    return out;
}

struct Recorder {
    std::vector<std::vector<std::string>> calls;
    // The function holds a pointer to this recorder but its own copies of the text and the status.
    // The recorder therefore has to outlive the environment that the function is stored in, while
    // one recorder can serve several stages at once.
    StageMain stage(std::string print, int status = 0) {
        return [this, print, status](const std::vector<std::string>& argv, std::ostream& out) {
            calls.push_back(argv);
            out << print;
            return status;
        };
    }
};

// Starts from the real environment and redirects the error log and the notices, so a stage that a
// test does not replace is the real one. The stream is kept by address and must live as long as
// the returned environment is used.
engine::detail::RunnerEnv test_env(const std::string& log, std::ostream& err) {
    engine::detail::RunnerEnv env = engine::detail::real_env();
    env.log_path = log;
    env.err = &err;
    return env;
}

}  // namespace

// ---- Running a stage ----------------------------------------------------------------

TEST(EngineRunner, OrderlyStopIsCompletionOtherFailuresPropagate) {
    // The failure field decides how a case is checked: null means the run must complete with
    // exactly `text`, anything else means a ParseError with that message must come out and `text`
    // is not looked at.
    struct Case {
        const char* name;
        StageMain stage;
        std::string text;      // the result, when no failure is expected
        const char* failure;   // the message of the failure that must reach the caller
    };
    // A returned status of 1 and a thrown StageExit both count as completion, and what was printed
    // before is the result. With ParseError the printed "half" is lost, because the failure takes
    // the place of a result. The lambdas that end in a throw spell out `-> int`, as their return
    // type would otherwise be deduced as void and not fit a stage.
    const std::vector<Case> cases = {
        {"prints and returns", [](auto&, std::ostream& o) { o << "x\n"; return 0; }, "x\n", nullptr},
        {"usage, status 1", [](auto&, std::ostream& o) { o << "用法: x\n"; return 1; }, "用法: x\n", nullptr},
        {"stop with 0", [](auto&, std::ostream& o) -> int { o << "x"; throw StageExit{0}; }, "x", nullptr},
        {"stop with 1", [](auto&, std::ostream& o) -> int { o << "usage\n"; throw StageExit{1}; }, "usage\n", nullptr},
        {"stop with 2", [](auto&, std::ostream&) -> int { throw StageExit{2}; }, "", nullptr},
        {"prints, then fails", [](auto&, std::ostream& o) -> int { o << "half"; throw ParseError("broken"); }, "",
         "broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Remembered to show that a run leaves the process-wide std::cout with the buffer it had,
        // on the normal path as well as after a failure.
        std::streambuf* before = std::cout.rdbuf();
        if (c.failure) {
            try {
                engine::detail::run_module_main(c.stage, {"x"});
                ADD_FAILURE() << "no failure";
            } catch (const ParseError& e) {  // the same kind, unchanged
                EXPECT_STREQ(e.what(), c.failure);
            }
        } else {
            EXPECT_EQ(engine::detail::run_module_main(c.stage, {"x"}), c.text);
        }
        EXPECT_EQ(std::cout.rdbuf(), before);
    }
    // Failures that are no std::exception pass unchanged too.
    EXPECT_THROW(engine::detail::run_module_main([](auto&, std::ostream&) -> int { throw 7; }, {"x"}), int);
}

TEST(EngineRunner, ArgumentVectorsOfEveryRunner) {
    using V = std::vector<std::string>;
    std::ostringstream err;
    const std::string dir = corpus::temp_dir("engine_argv");
    Recorder rec;
    auto env = test_env(dir + "/log", err);
    env.check = rec.stage("report\n");
    env.reformat = rec.stage("未检测到参考文献区。\n");
    env.profile = rec.stage("{}\n");
    // Failing on purpose makes run_fix_headings go through its whole list of attempts. With a
    // report path that is two calls, the second without "--report"; without a report path there is
    // one. A stage that succeeded would show the first call alone.
    env.fix = [&](const V& argv, std::ostream&) -> int {
        rec.calls.push_back(argv);
        throw Error("fails so that every attempt shows");
    };

    // `expected` lists the argument vectors of all calls in order, so a missing, additional or
    // swapped attempt shows up as a difference.
    struct Case {
        const char* name;
        std::function<void()> run;
        std::vector<V> expected;
    };
    const std::string json = dir + "/p.json";
    const std::vector<Case> cases = {
        {"check, no profile", [&] { engine::detail::run_check(env, "t.docx", "", ""); }, {{"format_checker", "t.docx"}}},
        {"check, profile", [&] { engine::detail::run_check(env, "t.docx", "p.json", ""); },
         {{"format_checker", "t.docx", "--profile", "p.json"}}},
        {"fix, plain", [&] { EXPECT_THROW(engine::detail::run_fix_headings(env, "s", "d", "", "", true), Error); },
         {{"headings-fix", "s", "d"}}},
        {"fix, profile and report",
         [&] { EXPECT_THROW(engine::detail::run_fix_headings(env, "s", "d", "p", "r", true), Error); },
         {{"headings-fix", "s", "d", "--profile", "p", "--report", "r"}, {"headings-fix", "s", "d", "--profile", "p"}}},
        {"fix, report, no comments",
         [&] { EXPECT_THROW(engine::detail::run_fix_headings(env, "s", "d", "", "r", false), Error); },
         {{"headings-fix", "s", "d", "--no-comments", "--report", "r"}, {"headings-fix", "s", "d", "--no-comments"}}},
        {"fix, all three",
         [&] { EXPECT_THROW(engine::detail::run_fix_headings(env, "s", "d", "p", "r", false), Error); },
         {{"headings-fix", "s", "d", "--profile", "p", "--no-comments", "--report", "r"},
          {"headings-fix", "s", "d", "--profile", "p", "--no-comments"}}},
        {"fix, profile, no comments, no report",
         [&] { EXPECT_THROW(engine::detail::run_fix_headings(env, "s", "d", "p", "", false), Error); },
         {{"headings-fix", "s", "d", "--profile", "p", "--no-comments"}}},
        {"reformat", [&] { engine::detail::run_reformat_refs(env, "s", "d"); }, {{"ref-reformat", "s", "-o", "d"}}},
        {"profile, never -o", [&] { engine::detail::run_build_profile(env, "t.docx", json); },
         {{"format-profile", "t.docx"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by the cases, so calls left from the previous one would be
        // compared again here.
        rec.calls.clear();
        c.run();
        EXPECT_EQ(rec.calls, c.expected);
    }
    // The labels go with the attempts in this order.
    auto attempts = engine::detail::fix_attempts("s", "d", "", "r", true);
    // An ASSERT rather than an EXPECT, because the lines below index both elements.
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].label, "模板+修改报告");
    EXPECT_EQ(attempts[1].label, "模板（无修改报告）");
    fs::remove_all(dir);
}

// Follows the text from the stage to the output file. The runner returns what the stage printed
// and writes the same text to the path given, once the stage has completed; the sections vary the
// text, the way the stage ends and the path.
TEST(EngineRunner, OutputFilesOfCheckAndProfile) {
    std::ostringstream err;
    const std::string dir = corpus::temp_dir("engine_out");
    auto env = test_env(dir + "/log", err);
    Recorder rec;

    // The report file is replaced by exactly the returned text.
    spit(dir + "/old.md", "an older, longer report\n\n\n");
    // Shorter than the text already in old.md, so any remainder of the earlier report would show
    // in the comparison below.
    env.check = rec.stage("# 报告\n- 一条\n");
    EXPECT_EQ(engine::detail::run_check(env, "t.docx", "", dir + "/old.md"), "# 报告\n- 一条\n");
    EXPECT_EQ(slurp(dir + "/old.md"), "# 报告\n- 一条\n");

    // Nothing printed: an empty profile file and an empty result; a usage text is kept as is.
    env.profile = rec.stage("");
    EXPECT_EQ(engine::detail::run_build_profile(env, "t.docx", dir + "/p.json"), "");
    // Existence is checked apart from the size: an empty profile file has to be made, which is a
    // different result from no file at all.
    ASSERT_TRUE(fs::exists(dir + "/p.json"));
    EXPECT_EQ(fs::file_size(dir + "/p.json"), 0u);
    // Status 1 is still a completed run, so the usage text goes both to the caller and into the
    // profile file, although it is no JSON.
    env.profile = rec.stage("用法: format-profile 模板.docx [-o profile.json]\n", 1);
    EXPECT_EQ(engine::detail::run_build_profile(env, "t.docx", dir + "/p.json"),
              "用法: format-profile 模板.docx [-o profile.json]\n");
    EXPECT_EQ(slurp(dir + "/p.json"), "用法: format-profile 模板.docx [-o profile.json]\n");

    // A failing stage writes no file.
    env.profile = [](auto&, std::ostream& o) -> int { o << "{"; throw Error("bad template"); };
    EXPECT_THROW(engine::detail::run_build_profile(env, "t.docx", dir + "/none.json"), Error);
    EXPECT_FALSE(fs::exists(dir + "/none.json"));

    // Never over the inputs: the thesis and the template stay as they were.
    spit(dir + "/thesis.docx", "THESIS");
    env.check = rec.stage("report\n");
    // The stage itself would succeed here. The WriteError comes from the output path being the
    // same file as the input, and the comparison after both calls shows that its content was not
    // touched.
    EXPECT_THROW(engine::detail::run_check(env, dir + "/thesis.docx", "", dir + "/thesis.docx"), WriteError);
    env.profile = rec.stage("{}\n");
    EXPECT_THROW(engine::detail::run_build_profile(env, dir + "/thesis.docx", dir + "/thesis.docx"), WriteError);
    EXPECT_EQ(slurp(dir + "/thesis.docx"), "THESIS");

    // A failure to write propagates.
    EXPECT_THROW(engine::detail::run_check(env, "t.docx", "", dir + "/no/such/folder/r.md"), WriteError);
    fs::remove_all(dir);
}

// Drives run_fix_headings with a stage whose attempts fail as the case says, then checks four
// things together: the returned text or failure, the log entries, the notices on the error stream,
// and the files left on disk. The source must keep its content in all cases.
TEST(EngineRunner, FixAttemptsAndTheirLogEntries) {
    const std::string dir = corpus::temp_dir("engine_fix");
    const std::string src = dir + "/src.docx", dst = dir + "/out/dst.docx", rep = dir + "/out/report.docx";
    fs::create_directories(dir + "/out");
    spit(src, "SOURCE");

    // attempt_fails has one value per attempt that should run, so its size is also the expected
    // number of calls. `labels` covers just the failed attempts, as a successful one adds nothing
    // to the log.
    struct Case {
        const char* name;
        bool with_report;
        std::vector<bool> attempt_fails;     // per attempt that runs
        std::vector<std::string> labels;     // log entries expected, in order
        std::string result;                  // returned text, or the failure's message
        bool fails;
    };
    const std::vector<Case> cases = {
        {"one attempt fails", false, {true}, {"模板（无修改报告）"}, "attempt 1 failed", true},
        {"first fails, second succeeds", true, {true, false}, {"模板+修改报告"}, "changes of attempt 2\n", false},
        {"both fail", true, {true, true}, {"模板+修改报告", "模板（无修改报告）"}, "attempt 2 failed", true},
        {"first succeeds", true, {false}, {}, "changes of attempt 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = dir + "/fix.log";
        // The log, the copy and the report are removed before a case starts. Otherwise entries
        // would add up across cases and the checks for missing files would see those of the case
        // before.
        fs::remove(log);
        fs::remove(dst);
        fs::remove(rep);
        std::ostringstream err;
        auto env = test_env(log, err);
        int n = 0;
        // n counts the attempts from 1 and is used in the file contents, the printed text and the
        // failure message, so the checks further down can tell which attempt a result came from.
        // It is captured by reference and read after the run.
        env.fix = [&](const std::vector<std::string>& argv, std::ostream& out) -> int {
            ++n;
            // Each attempt writes the copy, and with "--report" part of its change report.
            spit(argv[2], "copy of attempt " + std::to_string(n));
            // The path follows directly after "--report". The text written there stands for a
            // report cut off by a failure, which must not survive the attempt.
            auto r = std::find(argv.begin(), argv.end(), "--report");
            if (r != argv.end()) spit(*(r + 1), "PK partial");
            // at() answers an attempt beyond the listed ones with an exception instead of reading
            // outside the vector. Attempt n belongs to element n - 1.
            if (c.attempt_fails.at(n - 1)) {
                out << "text that is lost\n";
                throw WriteError("attempt " + std::to_string(n) + " failed");
            }
            out << "changes of attempt " << n << "\n";
            return 0;
        };
        // Takes either the returned text or the message of the failure, so both outcomes can be
        // compared with the one field `result`.
        std::string got;
        bool failed = false;
        try {
            got = engine::detail::run_fix_headings(env, src, dst, "", c.with_report ? rep : "", true);
        } catch (const WriteError& e) {  // the last failure, unchanged
            failed = true;
            got = e.what();
        }
        EXPECT_EQ(failed, c.fails);
        // In the case where the second attempt succeeds this is "changes of attempt 2": the line
        // printed by the first attempt before it failed must not be mixed in.
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(n, static_cast<int>(c.attempt_fails.size()));

        const auto entries = log_entries(fs::exists(log) ? slurp(log) : "");
        // Must hold before the loop, which uses the same index for the entries and the labels.
        ASSERT_EQ(entries.size(), c.labels.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto lines = text::split(entries[i], "\n");
            // Four header lines, at least one line of trace, and the two empty pieces that the
            // closing "\n\n" leaves after splitting make seven. The header lines are indexed
            // below, so a shorter entry ends the test here.
            ASSERT_GE(lines.size(), 7u);
            // Checks the form of the time stamp and not its value, which differs from run to run.
            EXPECT_TRUE(std::regex_match(lines[0], std::regex("时间: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")));
            EXPECT_EQ(lines[1], "输入: " + src);
            EXPECT_EQ(lines[2], "尝试模式: " + c.labels[i]);
            // Failed attempts are logged in the order they ran, starting with the first, so entry
            // i belongs to attempt i + 1.
            EXPECT_EQ(lines[3], "异常: WriteError('attempt " + std::to_string(i + 1) + " failed')");
            // A multi-line trace, then an empty line.
            EXPECT_TRUE(text::ends_with(entries[i], "\n\n"));
            EXPECT_NE(entries[i].find("qorv::WriteError: attempt " + std::to_string(i + 1) + " failed"), std::string::npos);
        }
        // One notice per logged attempt, naming the log.
        std::size_t notices = 0, pos = 0;
        // Moving pos one past the start of a match keeps find from returning the same notice for
        // good. The loop ends when no further notice follows.
        const std::string notice = "[一键修正异常·已记录到 " + log + "]\n";
        while ((pos = err.str().find(notice, pos)) != std::string::npos) ++notices, ++pos;
        EXPECT_EQ(notices, c.labels.size());
        if (fs::exists(log)) {
            // Readable and writable for the owner and nobody else. Masking with perms::all leaves
            // the special mode bits out of the comparison.
            EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        }

        // Nothing that looks like a result after a failure; the successful attempt's copy stays.
        if (c.fails) {
            EXPECT_FALSE(fs::exists(dst));
            EXPECT_FALSE(fs::exists(rep));
        } else {
            EXPECT_EQ(slurp(dst), "copy of attempt " + std::to_string(n));
            // The report stays only if the first attempt succeeded and was asked for one. When the
            // second attempt succeeds, the partial report of the first has to be gone, although
            // the run as a whole is a success.
            EXPECT_EQ(fs::exists(rep), n == 1 && c.with_report);
        }
        EXPECT_EQ(slurp(src), "SOURCE");
    }
    fs::remove_all(dir);
}

// After a failed correction the runner clears away what the attempts wrote, yet files that were at
// those paths before and were not touched have to stay. The cases let the first attempt change
// neither file, the copy, or the report, and the second attempt fails without writing.
TEST(EngineRunner, AFailedAttemptRemovesOnlyWhatItWrote) {
    const std::string dir = corpus::temp_dir("engine_fix_own");
    const std::string src = dir + "/src.docx", dst = dir + "/dst.docx", rep = dir + "/report.docx";
    spit(src, "SOURCE");
    // The two writing cases use different ways on purpose: fileio::write_atomic for the copy and a
    // plain rewrite through spit for the report. The runner has to notice a change made in either
    // way.
    enum Writes { nothing, copy_replaced, report_in_place };
    struct Case {
        const char* name;
        Writes first;                 // what the first attempt writes before it fails
        bool dst_left, rep_left;      // the user's files still there afterwards
    };
    // Read a row as: what was written, then whether the copy and the report survive. With
    // copy_replaced the copy goes and the user's report stays; with report_in_place it is the
    // other way round.
    const std::vector<Case> cases = {
        {"nothing written", nothing, true, true},
        {"the copy written anew, then a failure", copy_replaced, false, true},
        {"the report rewritten in place, then a failure", report_in_place, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the user's own at both paths before the correction.
        spit(dst, "USER DST");
        spit(rep, "USER REPORT");
        std::ostringstream err;
        auto env = test_env(dir + "/fix.log", err);
        int n = 0;
        env.fix = [&](const std::vector<std::string>& argv, std::ostream&) -> int {
            ++n;
            // Writes happen in the first attempt alone. The second one then shows that a further
            // failure does not take away a file that no attempt has changed.
            if (n == 1 && c.first == copy_replaced) fileio::write_atomic(argv[2], "half copy");
            if (n == 1 && c.first == report_in_place) spit(rep, "PK partial");
            throw WriteError("attempt " + std::to_string(n) + " failed");
        };
        EXPECT_THROW(engine::detail::run_fix_headings(env, src, dst, "", rep, true), WriteError);
        // A report path is given, so the attempt with a report is followed by one without it.
        EXPECT_EQ(n, 2);
        EXPECT_EQ(fs::exists(dst), c.dst_left);
        if (c.dst_left) { EXPECT_EQ(slurp(dst), "USER DST"); }
        EXPECT_EQ(fs::exists(rep), c.rep_left);
        if (c.rep_left) { EXPECT_EQ(slurp(rep), "USER REPORT"); }
        EXPECT_EQ(slurp(src), "SOURCE");
    }
    fs::remove_all(dir);
}

// The log is a convenience, so trouble with its path must not damage other files, block the
// program or hide the failure being logged. The first part calls log_fix_error on paths that are
// no plain file; the second goes through run_fix_headings and follows the `logged` flag that tells
// the caller whether an entry exists.
TEST(EngineRunner, FixLogNeverTurnsAgainstItsUser) {
    const std::string dir = corpus::temp_dir("engine_log");
    // make_exception_ptr gives the logger a failure to describe without anything being thrown in
    // the test. The same pointer is used again for all the direct calls.
    auto fail = std::make_exception_ptr(Error("boom"));
    struct Case {
        const char* name;
        // Builds the odd path when its case runs and hands it back. The lambdas capture the
        // temporary folder by reference and are called while this test is still running.
        std::function<std::string()> prepare;  // returns the log path
    };
    const std::vector<Case> cases = {
        {"link to a victim file",
         [&] {
             spit(dir + "/victim", "precious");
             fs::create_symlink(dir + "/victim", dir + "/link.log");
             return dir + "/link.log";
         }},
        {"dangling link", [&] {
             fs::create_symlink(dir + "/created_through_link", dir + "/dangling.log");
             return dir + "/dangling.log";
         }},
        {"a FIFO", [&] {
             ::mkfifo((dir + "/fifo.log").c_str(), 0600);
             return dir + "/fifo.log";
         }},
        {"a folder", [&] {
             fs::create_directories(dir + "/folder.log");
             return dir + "/folder.log";
         }},
        {"folder that is missing", [&] { return dir + "/missing/fix.log"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = c.prepare();
        std::ostringstream err;
        const auto start = std::chrono::steady_clock::now();
        engine::detail::log_fix_error(log, err, "in.docx", "模板（无修改报告）", fail);
        // Not stuck opening it (a FIFO without a reader blocks for good).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_EQ(err.str(), "");  // skipped silently: no notice either
    }
    // Checked after all the cases: neither the existing target of a link nor the missing one may
    // have been written or created by way of the link.
    EXPECT_EQ(slurp(dir + "/victim"), "precious");
    EXPECT_FALSE(fs::exists(dir + "/created_through_link"));

    // With the log unusable the attempts still run and the failure still arrives; the caller
    // learns that no log holds it, so that no message names one.
    std::ostringstream err;
    auto env = test_env(dir + "/missing/fix.log", err);
    int runs = 0;
    env.fix = [&](auto&, std::ostream&) -> int {
        ++runs;
        throw Error("no luck");
    };
    // Starts as true so that the later false can only come from the call having set it.
    bool logged = true;
    EXPECT_THROW(engine::detail::run_fix_headings(env, "s", dir + "/d.docx", "", dir + "/r.docx", true, &logged), Error);
    // An unusable log changes nothing in the sequence: the attempt with a report and the one
    // without it both run before the failure reaches the caller.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(err.str(), "");
    EXPECT_FALSE(logged);
    // The direct call reports the same thing through its return value, false when no entry could
    // be written.
    EXPECT_FALSE(engine::detail::log_fix_error(dir + "/folder.log", err, "in.docx", "模板+修改报告", fail));
    // A log that can be written is, and the caller hears so; a success logs nothing.
    env.log_path = dir + "/fix.log";
    EXPECT_THROW(engine::detail::run_fix_headings(env, "s", dir + "/d.docx", "", "", true, &logged), Error);
    EXPECT_TRUE(logged);
    EXPECT_TRUE(fs::is_regular_file(dir + "/fix.log"));
    env.fix = [](auto&, std::ostream& o) -> int {
        o << "ok";
        return 0;
    };
    // `logged` is still true from the failed run above, so this also shows that a successful run
    // sets the flag back.
    EXPECT_EQ(engine::detail::run_fix_headings(env, "s", dir + "/d.docx", "", "", true, &logged), "ok");
    EXPECT_FALSE(logged);

    // An existing log only grows.
    spit(dir + "/grow.log", "earlier entry\n");
    // The old text has to stay in front, with the 60 "=" line of the new entry directly after it.
    engine::detail::log_fix_error(dir + "/grow.log", err, "in.docx", "模板+修改报告", fail);
    EXPECT_TRUE(text::starts_with(slurp(dir + "/grow.log"), "earlier entry\n" + std::string(60, '=') + "\n"));
    EXPECT_EQ(engine::detail::failure_repr(fail), "Error('boom')");
    fs::remove_all(dir);
}

TEST(EngineRunner, FixLogIsTheUsersAlone) {
    // An existing log kept its mode 0644, and a hard link planted at its name was written
    // through to the file it shares.
    const std::string dir = corpus::temp_dir("engine_log_owner");
    auto fail = std::make_exception_ptr(Error("boom"));
    const std::string log = dir + "/fix.log";
    const std::string marker = "尝试模式: 模板+修改报告";
    // Adds one entry and returns the notice, so an empty string tells that the logger skipped the
    // file. The stream is a fresh one per call and cannot carry an earlier notice over.
    auto write_entry = [&] {
        std::ostringstream err;
        engine::detail::log_fix_error(log, err, "in.docx", "模板+修改报告", fail);
        return err.str();
    };
    // `written` says whether an entry is expected. Where it is false, the file must keep its
    // content and no notice may appear.
    struct Case {
        const char* what;
        std::function<bool()> plant;  // false: cannot be planted here
        bool written;
    };
    const std::vector<Case> cases = {
        {"a new log", [] { return true; }, true},
        {"an existing log readable by all",
         [&] {
             spit(log, "earlier\n");
             // Readable by all before the entry is added. The mode check below then shows that the
             // logger narrows an existing file to 0600 and does not just create new ones that way.
             fs::permissions(log, fs::perms(0644));
             return true;
         },
         true},
        {"a hard link to another file",
         [&] {
             spit(dir + "/victim", "precious");
             // Both names now lead to the same file content, so anything appended to the log would
             // appear in the victim as well.
             fs::create_hard_link(dir + "/victim", log);
             return true;
         },
         false},
        {"a file of another user",
         [&] {
             spit(log, "theirs");
             // Changing the owner needs root. For any other user the lambda returns false, and the
             // loop skips the case instead of failing it.
             return ::geteuid() == 0 && ::chown(log.c_str(), 65534, 65534) == 0;  // needs root
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the name alone. After the hard link case the victim's content lives on under
        // its own name and can be checked at the end.
        fs::remove(log);
        if (!c.plant()) continue;
        const std::string before = slurp(log);
        const std::string notice = write_entry();
        struct stat st{};
        // lstat looks at the name itself and would not follow a link put in its place.
        ASSERT_EQ(::lstat(log.c_str(), &st), 0);
        if (c.written) {
            EXPECT_NE(slurp(log).find(marker), std::string::npos);
            EXPECT_TRUE(text::starts_with(slurp(log), before));
            // The mask 07777 includes the special bits, so the mode has to be 0600 with nothing
            // added.
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            EXPECT_NE(notice, "");
        } else {
            EXPECT_EQ(slurp(log), before);
            EXPECT_EQ(notice, "");
        }
    }
    EXPECT_EQ(slurp(dir + "/victim"), "precious");
    fs::remove_all(dir);
}

TEST(EngineRunner, RealStagesThroughTheRunner) {
    const std::string dir = corpus::temp_dir("engine_real");
    std::ostringstream err;
    auto env = test_env(dir + "/fix.log", err);
    const auto theses = corpus::theses();
    const auto templates = corpus::templates();
    ASSERT_FALSE(theses.empty());
    ASSERT_FALSE(templates.empty());

    // The checker's report, also written to a file.
    const std::string report = engine::detail::run_check(env, theses.front(), "", dir + "/r.md");
    EXPECT_TRUE(text::starts_with(report, "#"));
    EXPECT_TRUE(text::ends_with(report, "\n"));
    EXPECT_EQ(slurp(dir + "/r.md"), report);

    // The profile's JSON parses and is what the file holds; checking with it works.
    const std::string json = engine::detail::run_build_profile(env, templates.front(), dir + "/p.json");
    EXPECT_NO_THROW(js::parse(json));
    EXPECT_EQ(slurp(dir + "/p.json"), json);
    // Feeds the profile file just written back into the checker. The report has to differ from the
    // one made without a profile, which shows that the option reaches the checker and has an
    // effect.
    const std::string with_profile = engine::detail::run_check(env, theses.front(), dir + "/p.json", "");
    EXPECT_NE(with_profile, report);

    // Too few arguments: the usage text, no failure.
    EXPECT_NE(engine::detail::run_module_main(env.check, {"format_checker"}).find("format-checker"), std::string::npos);
    EXPECT_EQ(engine::detail::run_module_main(env.profile, {"format-profile"}),
              "用法: format-profile 模板.docx [-o profile.json]\n");

    // A source that is no package fails both attempts of the fixer, each logged.
    spit(dir + "/broken.docx", "not a zip");
    EXPECT_ANY_THROW(engine::detail::run_fix_headings(env, dir + "/broken.docx", dir + "/out.docx", "",
                                                      dir + "/report.docx", true));
    // The entries carry both labels in order, so the first attempt asked for a report and the
    // second did not. Neither attempt may leave an output file, as the source could not be opened
    // as a package.
    const auto entries = log_entries(slurp(dir + "/fix.log"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries[0].find("尝试模式: 模板+修改报告\n"), std::string::npos);
    EXPECT_NE(entries[1].find("尝试模式: 模板（无修改报告）\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "/out.docx"));
    EXPECT_FALSE(fs::exists(dir + "/report.docx"));
    fs::remove_all(dir);
}

TEST(EngineRunner, RealReformatterThroughTheRunner) {
    const std::string dir = corpus::temp_dir("engine_real_refs");
    std::ostringstream err;
    auto env = test_env(dir + "/fix.log", err);
    // A document without a reference list: the report says so and no copy is written.
    const std::string plain = fixture::make_docx(
        dir + "/plain.docx", fixture::minimal_package("<w:p><w:r><w:t>正文一段。</w:t></w:r></w:p>"));
    // Having no reference list is a normal result and no failure: the message is returned as the
    // text, and the destination is simply not created.
    EXPECT_EQ(engine::detail::run_reformat_refs(env, plain, dir + "/refs.docx"), "未检测到参考文献区。\n");
    EXPECT_FALSE(fs::exists(dir + "/refs.docx"));

    // The theses with a reference list get their copy, named at the end of the printed report.
    int copies = 0, k = 0;
    for (const auto& thesis : corpus::theses()) {
        SCOPED_TRACE(thesis);
        const std::string dst = dir + "/refs_" + std::to_string(k++) + ".docx";
        const std::string text = engine::detail::run_reformat_refs(env, thesis, dst);
        // No list, or one whose entries Word numbers itself: nothing to write.
        if (text == "未检测到参考文献区。\n" || text == std::string(ref_reformat::WORD_NUMBERED) + "\n") {
            EXPECT_FALSE(fs::exists(dst));
            continue;
        }
        ++copies;
        EXPECT_TRUE(text::ends_with(text, "\n已写出重排后文档 -> " + dst + "\n")) << text.substr(text.size() > 300 ? text.size() - 300 : 0);
        EXPECT_TRUE(engine::detail::is_valid_docx(dst));
    }
    // Without this the loop would also pass if each thesis took the early exit and no copy had
    // been checked.
    EXPECT_GT(copies, 0);
    fs::remove_all(dir);
}

// The whole correction on a real thesis: the returned change list, the corrected copy and the
// separate report must agree, and the reformatter must then accept the corrected copy as its
// input.
TEST(EngineRunner, RealFixerWhenPresent) {
    const std::string dir = corpus::temp_dir("engine_real_fix");
    std::ostringstream err;
    auto env = test_env(dir + "/fix.log", err);
    const std::string thesis = corpus::theses().front();
    const std::string changes =
        engine::detail::run_fix_headings(env, thesis, dir + "/fixed.docx", "", dir + "/report.docx", true);
    // A log file would mean that an attempt had failed. Its absence shows that the first attempt,
    // the one with the report, succeeded.
    EXPECT_FALSE(fs::exists(dir + "/fix.log"));
    EXPECT_TRUE(engine::detail::is_valid_docx(dir + "/fixed.docx"));
    EXPECT_TRUE(engine::detail::is_valid_docx(dir + "/report.docx"));
    // The real correction ran: its change list, and a copy that differs from the thesis.
    EXPECT_TRUE(text::starts_with(changes, "# 标题样式套用报告\n")) << changes.substr(0, 200);
    EXPECT_NE(changes.find("\n[已生成修改明细报告] " + dir + "/report.docx\n"), std::string::npos);
    EXPECT_NE(slurp(dir + "/fixed.docx"), slurp(thesis));

    // The real reformatter over the corrected copy, as the wizard runs it next.
    const std::string refs = engine::detail::run_reformat_refs(env, dir + "/fixed.docx", dir + "/refs.docx");
    // Both messages mean that nothing was written, so the copy is checked only where the
    // reformatter had a list to work on.
    if (refs != "未检测到参考文献区。\n" && refs != std::string(ref_reformat::WORD_NUMBERED) + "\n") {
        EXPECT_TRUE(text::starts_with(refs, "# 参考文献重排报告（GB/T 7714）\n")) << refs.substr(0, 200);
        EXPECT_TRUE(text::ends_with(refs, "\n已写出重排后文档 -> " + dir + "/refs.docx\n"));
        EXPECT_TRUE(engine::detail::is_valid_docx(dir + "/refs.docx"));
    }
    fs::remove_all(dir);
}

TEST(EngineRunner, StagesOnTwoThreadsKeepTheirOwnOutput) {
    // The desktop window's worker and the event loop may both reach the engine: each run prints
    // into its own buffer, and the folder list takes every record.
    auto stage = [](const std::vector<std::string>& argv, std::ostream& out) {
        // 2000 lines per thread make an overlap of the two runs likely. If they shared one buffer,
        // lines of "A" and "B" would mix and the exact comparison below would fail.
        for (int i = 0; i < 2000; ++i) out << argv[1] << i << "\n";
        return 0;
    };
    std::string a, b;
    std::thread ta([&] { a = engine::detail::run_module_main(stage, {"x", "A"}); });
    std::thread tb([&] { b = engine::detail::run_module_main(stage, {"x", "B"}); });
    std::vector<std::thread> trackers;
    // Empties the process-wide list before the trackers start, so the count at the end is exactly
    // their 4 times 100 entries.
    engine::cleanup_conv_dirs();
    for (int t = 0; t < 4; ++t)
        trackers.emplace_back([t] {
            // Thread and loop number together make each path different. None of the folders
            // exists, so the later clean-up has just the records to drop.
            for (int i = 0; i < 100; ++i)
                engine::detail::track_conv_dir("/nonexistent/qorv_conv_" + std::to_string(t) + "_" + std::to_string(i));
        });
    ta.join();
    tb.join();
    for (auto& t : trackers) t.join();
    std::string want_a, want_b;
    for (int i = 0; i < 2000; ++i) want_a += "A" + std::to_string(i) + "\n", want_b += "B" + std::to_string(i) + "\n";
    EXPECT_EQ(a, want_a);
    EXPECT_EQ(b, want_b);
    // Read after all threads are joined. A count below 400 would mean that records were lost when
    // two threads added at the same moment.
    EXPECT_EQ(engine::detail::conv_dirs().size(), 400u);
    engine::cleanup_conv_dirs();
    EXPECT_TRUE(engine::detail::conv_dirs().empty());
}

// ---- Input normalisation -------------------------------------------------------------

TEST(EngineNormalize, ExtensionAndSignatureDecisions) {
    // Decides for a table of names and contents whether normalize_input passes the file through,
    // wants a conversion or refuses it. No converter can be found here, so a case that needs one
    // shows itself by the legacy-format message, and no case gets as far as starting a program.
    const std::string dir = corpus::temp_dir("engine_norm");
    const std::string zip = slurp(fixture::make_docx(dir + "/z.zip", fixture::minimal_package("")));
    // Pass returns the path unchanged and without a note. Convert means the legacy-format message
    // appears. Refused is a message naming the file, because its bytes do not fit the extension.
    // Missing is a FileError.
    enum Outcome { Pass, Convert, Refused, Missing };
    struct Case {
        std::string name;     // relative to dir; "/" makes a subfolder
        std::string content;  // "" with is_dir makes a folder
        bool is_dir;
        Outcome outcome;
    };
    // Two steps decide. The extension comes first: .docx passes unopened, while .doc and .wps lead
    // to a conversion or a refusal. For other names the signature counts. So "a/.doc" with plain
    // text has no extension and passes, but "b/.doc" with the compound signature is to be
    // converted; "seven.bin", one byte short of the signature, passes.
    const std::vector<Case> cases = {
        {"Thesis.DOCX", zip, false, Pass},
        {"thesis.docx", zip, false, Pass},
        {"protected.docx", OLE2, false, Pass},  // a .docx is never opened
        {"junk.Docx", "not even a zip", false, Pass},
        {"old.DOC", OLE2, false, Convert},      // the name decides, the signature must agree
        {"zip.doc", zip, false, Refused},
        {"short.doc", "ab", false, Refused},
        {"random.doc", std::string("\x8f\x01\xfe") + '\0' + " bytes of no format", false, Refused},
        {"empty.doc", "", false, Refused},       // a 0-byte file, whatever it was meant to be
        {"empty.wps", "", false, Refused},
        {"old.Wps", OLE2, false, Convert},      // WPS writes compound documents
        {"works.wps", "not a compound file", false, Convert},  // Works for DOS may be read
        {"a/.doc", "plain text", false, Pass},  // a leading full stop is no extension
        {"b/.doc", OLE2, false, Convert},
        {"c/..doc", OLE2, false, Convert},
        {"noext", "plain text", false, Pass},
        {"noext_ole2", OLE2, false, Convert},
        {"paper.rtf", "{\\rtf1}", false, Pass},
        {"paper2.rtf", OLE2, false, Convert},
        {"short.txt", "abc", false, Pass},
        {"seven.bin", OLE2.substr(0, 7), false, Pass},
        {"thesis.docx.bak", zip, false, Pass},
        {"thesis2.docx.bak", OLE2, false, Convert},
        {"d.dir/noext", "plain text", false, Pass},  // the folder's full stop does not count
        {"folder.doc", "", true, Missing},
        {"missing.doc", "", false, Missing},
    };
    // The finder returns nothing, as on a computer without LibreOffice, which ends each case that
    // needs a conversion with the same known message.
    engine::detail::ConvertOptions no_office;
    no_office.find_soffice = [] { return std::optional<std::string>(); };
    no_office.temp_dir = dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        // Some names contain a subfolder, such as "d.dir/noext", which has to exist before the
        // file can be written.
        fs::create_directories(fs::path(path).parent_path());
        if (c.is_dir)
            fs::create_directories(path);
        else if (c.outcome != Missing)
            spit(path, c.content);
        try {
            engine::NormalizedInput got = engine::detail::normalize_input(path, no_office);
            // Reached when nothing was thrown, so this is also the line that fails for a case in
            // which a refusal or a conversion was expected.
            EXPECT_EQ(c.outcome, Pass);
            EXPECT_EQ(got.docx_path, path);
            EXPECT_FALSE(got.note.has_value());
        } catch (const FileError& e) {
            // Covers the missing file and the folder "folder.doc" alike: something that is no file
            // gets the same message as nothing at all.
            EXPECT_EQ(c.outcome, Missing);
            EXPECT_EQ(std::string(e.what()), "文件不存在：" + path);
        } catch (const Error& e) {
            // Refused by its signature, naming the file; or conversion needed, no LibreOffice,
            // and no Windows hook here.
            if (c.outcome == Refused) {
                EXPECT_TRUE(text::starts_with(e.what(), "「" + path + "」")) << e.what();
                EXPECT_NE(std::string(e.what()).find(c.content.empty() ? "空文件" : "不是 Word 97-2003 文档"), std::string::npos)
                    << e.what();
            } else {
                EXPECT_EQ(c.outcome, Convert);
                EXPECT_EQ(std::string(e.what()), engine::LEGACY_FORMAT_MESSAGE);
            }
        }
    }
    // A relative path passes through as written.
    const fs::path keep = fs::current_path();
    // The working folder belongs to the whole process, so it is set back right after the one call
    // that needs it. The file thesis.docx is left from the table above.
    fs::current_path(dir);
    EXPECT_EQ(engine::detail::normalize_input("thesis.docx", no_office).docx_path, "thesis.docx");
    fs::current_path(keep);
    // No conversion folder was made by any of this.
    EXPECT_TRUE(engine::detail::conv_dirs().empty());
    // Four line breaks make five lines. The full wording is compared in
    // NoOfficeAnywhereGivesTheLegacyMessage.
    EXPECT_EQ(std::count(engine::LEGACY_FORMAT_MESSAGE.begin(), engine::LEGACY_FORMAT_MESSAGE.end(), '\n'), 4);
    fs::remove_all(dir);
}

TEST(EngineNormalize, SignatureExtensionAndPackageTests) {
    const std::string dir = corpus::temp_dir("engine_sig");
    struct Ext {
        const char* path;
        const char* ext;
    };
    // The extension comes back in lower case with its full stop. Full stops at the start of the
    // name do not open one, so "..doc" has none but ".a.DOC" gives ".doc"; a stop at the very end
    // gives "." alone; and of "x.tar.Gz" just the last part counts.
    for (const auto& c : std::vector<Ext>{{"a/b.DOCX", ".docx"}, {".doc", ""}, {"..doc", ""}, {"x.tar.Gz", ".gz"},
                                          {"dir.d/file", ""}, {"file.", "."}, {"noext", ""}, {".a.DOC", ".doc"}})
        EXPECT_EQ(engine::detail::extension_of(c.path), c.ext) << c.path;

    spit(dir + "/ole", OLE2);
    // Seven bytes that all agree are still no signature, because the test needs the full eight.
    spit(dir + "/short", OLE2.substr(0, 7));
    ::mkfifo((dir + "/fifo").c_str(), 0600);
    EXPECT_TRUE(engine::detail::looks_like_ole2(dir + "/ole"));
    EXPECT_FALSE(engine::detail::looks_like_ole2(dir + "/short"));
    EXPECT_FALSE(engine::detail::looks_like_ole2(dir + "/missing"));
    EXPECT_FALSE(engine::detail::looks_like_ole2(dir + "/fifo"));  // and does not hang
    EXPECT_FALSE(engine::detail::looks_like_ole2(dir));

    const std::string good = fixture::make_docx(dir + "/good.docx", fixture::minimal_package(""));
    const std::string wrong_case =
        fixture::make_docx(dir + "/case.docx", {{"Word/Document.xml", fixture::document_xml("")}});
    const std::string other = fixture::make_docx(dir + "/other.docx", {{"content.xml", "<x/>"}});
    EXPECT_TRUE(engine::detail::is_valid_docx(good));
    // Part names in the package are compared with their case: "Word/Document.xml" does not stand
    // in for "word/document.xml". A readable zip with other content and a file that is no zip fail
    // as well.
    EXPECT_FALSE(engine::detail::is_valid_docx(wrong_case));
    EXPECT_FALSE(engine::detail::is_valid_docx(other));
    EXPECT_FALSE(engine::detail::is_valid_docx(dir + "/ole"));
    EXPECT_FALSE(engine::detail::is_valid_docx(dir + "/missing.docx"));

    // The Windows hook answers nothing on this platform and makes no file.
    auto before = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    engine::NormalizedInput hook = engine::detail::convert_doc_via_ms_app(dir + "/ole", dir);
    EXPECT_TRUE(hook.docx_path.empty());
    EXPECT_FALSE(hook.note.has_value());
    // The number of entries in the folder is the same as before the call, so no file or conversion
    // folder was added.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), before);
    fs::remove_all(dir);
}

// Builds small program folders and checks the order of the search: first "soffice" in all folders
// of the path list, then "libreoffice" in all of them, and after that the fixed locations in their
// given order.
TEST(EngineNormalize, FindSofficeOrder) {
    const std::string dir = corpus::temp_dir("engine_find");
    // Makes a file that can be executed, together with its folder, and returns its path. `plain`
    // below does the same for a file without the execute permission.
    auto exe = [&](const std::string& p) {
        fs::create_directories(fs::path(p).parent_path());
        make_script(p, "exit 0\n");
        return p;
    };
    auto plain = [&](const std::string& p) {
        fs::create_directories(fs::path(p).parent_path());
        spit(p, "");
        fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
        return p;
    };
    // Folder a holds just libreoffice, b holds both names, c has a soffice that cannot be
    // executed, and d has a folder called soffice. With "a:b" the answer is b/soffice, since the
    // program name ranks above the order of the folders.
    const std::string a = dir + "/a", b = dir + "/b", c = dir + "/c", d = dir + "/d";
    exe(a + "/libreoffice");
    exe(b + "/soffice");
    exe(b + "/libreoffice");
    plain(c + "/soffice");                 // not executable
    fs::create_directories(d + "/soffice");  // a folder
    // Not executable on purpose. The fixed locations are tested for existence, unlike the entries
    // of the path list.
    const std::string fixed1 = plain(dir + "/fixed/libreoffice"), fixed2 = plain(dir + "/fixed/soffice");
    const std::string missing = dir + "/fixed/none";

    struct Case {
        const char* name;
        std::string path_env;
        std::vector<std::string> fixed;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"soffice before libreoffice, whatever the folder order", a + ":" + b, {fixed1}, b + "/soffice"},
        {"libreoffice when soffice is missing", a, {fixed1}, a + "/libreoffice"},
        {"not executable and folders are skipped", c + ":" + d + ":" + a, {}, a + "/libreoffice"},
        {"relative and empty entries are skipped", "::.:b", {fixed1}, fixed1},
        {"first fixed location that exists", "", {missing, fixed1, fixed2}, fixed1},
        {"the second only without the first", "/nonexistent", {missing, fixed2}, fixed2},
        {"a fixed location need not be executable", "", {fixed2}, fixed2},
        {"nothing", d, {missing}, std::nullopt},
    };
    const fs::path keep = fs::current_path();
    fs::current_path(dir);  // so that "b" would resolve if relative entries were used
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(engine::detail::find_soffice_in(cs.path_env, cs.fixed), cs.expected);
    }
    // Set back before the temporary folder is removed, so the process does not stay in a folder
    // that no longer exists.
    fs::current_path(keep);
    // The order matters because the first location that exists is taken.
    EXPECT_EQ(engine::detail::SOFFICE_FIXED_LOCATIONS,
              (std::vector<std::string>{"/usr/bin/libreoffice", "/usr/bin/soffice", "/snap/bin/libreoffice",
                                        "/opt/libreoffice/program/soffice"}));
    fs::remove_all(dir);
}

// ---- Conversion with stand-in converters ----------------------------------------------

class EngineConvert : public ::testing::Test {
protected:
    void SetUp() override {
        engine::cleanup_conv_dirs();
        dir = corpus::temp_dir("engine_conv");
        fs::create_directories(dir + "/tmp");
        opts.temp_dir = dir + "/tmp";
        opts.timeout = std::chrono::seconds(30);
        spit(dir + "/old.doc", OLE2);
    }
    // Conversion folders go first, through the engine's own clean-up, which also leaves the shared
    // list empty for the tests that follow. Then the rest of the test's folder is removed.
    void TearDown() override {
        engine::cleanup_conv_dirs();
        fs::remove_all(dir);
    }
    // A second call overwrites the script at the same path, so a test can use one converter at a
    // time.
    std::string converter(const std::string& body) { return make_script(dir + "/fake_soffice", body); }
    // A converter that never ends, with a child that would outlive it; their pids are written
    // to pid.main and pid.child.
    std::string never_ending_converter() {
        // The script writes its own pid, starts a long sleep in the background, writes that pid
        // too and then loops. pid.child is written last, so a complete line in it means that
        // pid.main is there as well.
        return converter("echo $$ > \"" + dir + "/pid.main\"\n"
                         "sleep 1000 &\n"
                         "echo $! > \"" + dir + "/pid.child\"\n"
                         "while :; do sleep 1; done\n");
    }
    // Converts old.doc with the given program and returns the failure's message. A conversion that
    // succeeds gives "(no failure)", which no expected message equals, so the comparison in the
    // caller fails instead of passing by mistake.
    std::string message_of(const std::string& soffice) {
        try {
            engine::detail::convert_doc_to_docx(dir + "/old.doc", soffice, opts);
        } catch (const Error& e) {
            return e.what();
        }
        return "(no failure)";
    }
    std::string dir;
    engine::detail::ConvertOptions opts;
};

TEST_F(EngineConvert, ArgumentListFolderAndNote) {
    // The stand-in records its arguments and writes its result under an upper-case name.
    const std::string made = fixture::make_docx(dir + "/made.docx", fixture::minimal_package(""));
    // The script writes one argument per line, which keeps a name with blanks in one piece. It
    // finds the output folder as the argument after "--outdir" and copies a ready package there as
    // X.DOCX, so the engine has to find its result by a search that ignores case.
    const std::string soffice = converter(
        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + dir + "/args\"\n"
        "out=''; prev=''\n"
        "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
        "cp \"" + made + "\" \"$out/X.DOCX\"\n");
    opts.find_soffice = [&] { return std::optional<std::string>(soffice); };
    const std::string input = dir + "/-name with space.doc";
    spit(input, OLE2);
    const fs::path keep = fs::current_path();
    // Makes the relative name valid. The argument list checked below must hold the absolute path
    // nevertheless.
    fs::current_path(dir);
    engine::NormalizedInput got = engine::detail::normalize_input("-name with space.doc", opts);
    fs::current_path(keep);

    EXPECT_EQ(got.note, std::optional<std::string>("已自动将旧格式转换为 .docx 后处理（LibreOffice，原文件未改动）"));
    const fs::path folder = fs::path(got.docx_path).parent_path();
    // The folder lies directly in the chosen temporary folder, carries the engine's prefix, is
    // open to its owner alone and is recorded for the clean-up. Its name differs per run, so the
    // expected arguments below are built from the folder found here.
    EXPECT_EQ(folder.parent_path(), fs::path(opts.temp_dir));
    EXPECT_TRUE(text::starts_with(folder.filename().string(), "qorv_conv_"));
    EXPECT_EQ(fs::path(got.docx_path).filename(), "X.DOCX");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(engine::detail::conv_dirs(), std::vector<std::string>{folder.string()});

    // The last line ends with a newline; without rstrip the split would give an additional empty
    // argument.
    const auto args = text::split(text::rstrip(slurp(dir + "/args")), "\n");
    const std::vector<std::string> expected = {
        "-env:UserInstallation=file://" + folder.string() + "/lo_profile",
        "--headless",
        "--infilter=MS Word 97",  // named, so that no other bytes pass as text
        "--convert-to",
        "docx",
        "--outdir",
        folder.string(),
        input,  // absolute: a leading "-" stays part of a file name
    };
    EXPECT_EQ(args, expected);
    EXPECT_EQ(slurp(input), OLE2);

    // Clean-up removes the folder; a second call and a folder already gone are no error.
    engine::cleanup_conv_dirs();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(engine::detail::conv_dirs().empty());
    // Records a folder that was never made, to show that the clean-up takes it off the list like
    // any other.
    engine::detail::track_conv_dir(dir + "/gone_already");
    engine::cleanup_conv_dirs();
    engine::cleanup_conv_dirs();
    EXPECT_TRUE(engine::detail::conv_dirs().empty());
}

// Each script fails in its own way, and the message has to match in full. Standard error is
// preferred over standard output, blanks around the text are trimmed and the text is cut to 600
// characters. A program that cannot be started at all gets a different message from one that ran
// and failed.
TEST_F(EngineConvert, FailuresOfTheConverter) {
    // 2000 characters are printed and the first 600 are expected back.
    const std::string long_err(2000, 'e');
    // The script prints this text three times, 1800 characters that take three bytes each in
    // UTF-8. Exactly 600 characters must remain; a limit counted in bytes would keep 200 of them.
    std::string six_hundred_wide;
    for (int i = 0; i < 600; ++i) six_hundred_wide += "错";
    struct Case {
        const char* name;
        std::string body;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"status 1, nothing printed", "exit 1\n", "LibreOffice 转换失败："},
        {"standard error first, trimmed", "echo '  out  '; echo '  err text  ' >&2; exit 2\n",
         "LibreOffice 转换失败：err text"},
        {"standard output when standard error is empty", "echo '  out text '; exit 3\n", "LibreOffice 转换失败：out text"},
        {"600 characters at most", "printf '%s' '" + long_err + "' >&2; exit 1\n", "LibreOffice 转换失败：" + long_err.substr(0, 600)},
        {"characters, not bytes", "for i in 1 2 3; do printf '%s' '" + six_hundred_wide + "' >&2; done; exit 1\n",
         "LibreOffice 转换失败：" + six_hundred_wide},
        {"killed by a signal", "kill -9 $$\n", "LibreOffice 转换失败："},
        {"status 0 without a .docx, whatever filter", "exit 0\n",
         "LibreOffice 未能把「" + dir + "/old.doc」读作 Word 或 WPS 文档，未生成 .docx 文件，请确认文件未损坏。"},
        {"a .docx that is none", "for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                                 "printf 'PK' > \"$out/x.docx\"\n",
         "LibreOffice 转换「" + dir + "/old.doc」得到的不是有效的 .docx 文件，请确认文件未损坏。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(message_of(converter(c.body)), c.message);
    }
    // The wording after the prefix depends on the system, so just the beginning is compared.
    const std::string cannot = message_of(dir + "/no_such_program");
    EXPECT_TRUE(text::starts_with(cannot, "调用 LibreOffice 失败：")) << cannot;
    // Every attempt made and recorded its folder; the clean-up takes them all.
    const auto dirs = engine::detail::conv_dirs();
    // One more than the cases, because the folder is made before the program is started and the
    // missing program got one as well. A case in which several filters are tried still has a
    // single folder.
    EXPECT_EQ(dirs.size(), cases.size() + 1);
    for (const auto& d : dirs) EXPECT_TRUE(fs::is_directory(d)) << d;
    engine::cleanup_conv_dirs();
    for (const auto& d : dirs) EXPECT_FALSE(fs::exists(d)) << d;
    EXPECT_TRUE(fs::is_empty(opts.temp_dir));
}

// Checks which import filters are tried for which kind of input, and that the first one to give a
// result ends the search. The kind is told by the extension together with the signature.
TEST_F(EngineConvert, ImportFiltersAreTriedInTurn) {
    // The stand-in reads the file only with the filter named in `works`, and records each try.
    const std::string made = fixture::make_docx(dir + "/made.docx", fixture::minimal_package(""));
    // Each run adds its filter name to the file "tries". grep -x looks there for `works` as a
    // whole line, so a package is copied from the moment the wanted filter has been tried. Status
    // 0 without a result is what makes the engine go on to the next filter.
    auto converter_for = [&](const std::string& works) {
        return converter("for a in \"$@\"; do case $a in --infilter=*) echo \"${a#--infilter=}\" >> \"" + dir +
                         "/tries\";; esac; [ \"$prev\" = --outdir ] && out=$a; prev=$a; done\n"
                         "grep -qx '" + works + "' \"" + dir + "/tries\" && cp \"" + made + "\" \"$out/out.docx\"\n"
                         "exit 0\n");
    };
    struct Case {
        const char* name;
        std::string content;
        const char* ext;
        std::string works;
        std::vector<std::string> tried;
    };
    // A compound .doc goes through the Word filters from the newest format to the oldest. A
    // compound .wps starts with "MS Word 97" and then turns to Works. A .wps without the signature
    // skips the Word filters, so its list begins with "MS_Works".
    const std::vector<Case> cases = {
        {"Word 97", OLE2, ".doc", "MS Word 97", {"MS Word 97"}},
        {"Word 6", OLE2, ".doc", "MS WinWord 6.0", {"MS Word 97", "MS Word 95", "MS WinWord 6.0"}},
        {"Works inside a compound file", OLE2, ".wps", "MS_Works", {"MS Word 97", "MS_Works"}},
        {"Works for DOS", "works bytes", ".wps", "MS_Works", {"MS_Works"}},
        {"Works for the Mac", "mac bytes", ".wps", "Mac_Works", {"MS_Works", "Mac_Works"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The script searches the whole file, so a filter name left from the previous case could
        // let a conversion succeed too early.
        fs::remove(dir + "/tries");
        const std::string input = dir + "/in" + c.ext;
        spit(input, c.content);
        const std::string got = engine::detail::convert_doc_to_docx(input, converter_for(c.works), opts);
        EXPECT_TRUE(engine::detail::is_valid_docx(got));
        EXPECT_EQ(text::split(text::rstrip(slurp(dir + "/tries")), "\n"), c.tried);
    }
}

// The time-out has to end the whole group of processes. The background sleep inherits the
// converter's output, so stopping the shell alone could leave the engine waiting on it.
TEST_F(EngineConvert, TimeOutStopsTheConverterAndItsChildren) {
    const std::string soffice = never_ending_converter();
    // Not a whole number of seconds, so the message also has to show the fraction as "2.5".
    opts.timeout = std::chrono::milliseconds(2500);
    const auto start = std::chrono::steady_clock::now();
    const std::string msg = message_of(soffice);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(text::starts_with(msg, "调用 LibreOffice 失败：")) << msg;
    EXPECT_NE(msg.find("2.5 秒"), std::string::npos) << msg;
    // Not left waiting for the child that would sleep on for 1000 s.
    EXPECT_LT(took, std::chrono::seconds(60));

    // Without this file the pid text would be empty and its conversion to a number would throw,
    // which would say less than a failed assertion.
    ASSERT_TRUE(fs::exists(dir + "/pid.child"));
    EXPECT_TRUE(gone(slurp(dir + "/pid.main")));
    EXPECT_TRUE(gone(slurp(dir + "/pid.child")));
}

TEST_F(EngineConvert, AStoppedConverterLeavesNothingBehind) {
    // LibreOffice stopped half-way left its lu*.tmp in the temporary folder and its pipe, a
    // socket in /tmp, after the program was closed during a conversion. The stand-in makes
    // both (the socket by a helper, as the office's own process does) and ends, leaving the
    // helper running: what a program leaves behind is stopped as one stopped half-way is.
    fs::create_directories(dir + "/pipes");
    // Lies in a folder of the test instead of /tmp, so the test cannot meet the socket of an
    // office that is really running.
    const std::string sock = dir + "/pipes/OSL_PIPE_0_SingleOfficeIPC_test";
    // Binds the socket, creates the flag file given as its second argument and then sleeps. The
    // flag comes after bind and listen, so whoever sees it knows that the socket is there.
    spit(dir + "/bind.py",
         "import socket, sys, time\n"
         "s = socket.socket(socket.AF_UNIX)\n"
         "s.bind(sys.argv[1])\n"
         "s.listen(1)\n"
         "open(sys.argv[2], 'w').close()\n"
         "time.sleep(1000)\n");
    // Leaves a folder in $TMPDIR, notes which path $TMPDIR has, starts the helper in the
    // background and waits for its flag. It then ends with status 0, so the engine sees a normal
    // end while the helper still runs.
    const std::string soffice = converter("mkdir \"$TMPDIR/lu1234x.tmp\"\n"
                                          "echo \"$TMPDIR\" > \"" + dir + "/tmpdir\"\n"
                                          "python3 \"" + dir + "/bind.py\" \"" + sock + "\" \"" + dir + "/bound\" &\n"
                                          "while [ ! -e \"" + dir + "/bound\" ]; do sleep 0.1; done\n"
                                          "exit 0\n");
    // A second socket with the same name prefix in the same folder, held open by the test process
    // itself. It shows that the removal goes by who holds the socket and not by its name.
    const std::string mine = dir + "/pipes/OSL_PIPE_0_SingleOfficeIPC_mine";
    const int mine_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly smaller, because the copy below also takes the terminating zero byte into the fixed
    // array.
    ASSERT_LT(mine.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, mine.c_str(), mine.size() + 1);
    ASSERT_EQ(::bind(mine_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(mine_fd, 1);
    const std::string msg = message_of(soffice);
    EXPECT_NE(msg.find("未生成 .docx 文件"), std::string::npos) << msg;
    ASSERT_TRUE(fs::exists(dir + "/bound"));
    // symlink_status looks at the name itself and does not try to follow it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sock))) << "the socket of the stopped converter is removed";
    // Its temporary files went to a folder inside the conversion folder, which goes with it.
    const auto folders = engine::detail::conv_dirs();
    ASSERT_EQ(folders.size(), 1u);
    // The converter's $TMPDIR is the folder lo_tmp inside the conversion folder, so the clean-up
    // of the one takes the other along.
    EXPECT_EQ(text::strip(slurp(dir + "/tmpdir")), folders[0] + "/lo_tmp");
    engine::cleanup_conv_dirs();
    EXPECT_TRUE(fs::is_empty(opts.temp_dir));
    // A socket that another program holds beside it stays.
    EXPECT_TRUE(fs::exists(fs::symlink_status(mine)));
    ::close(mine_fd);
}

TEST_F(EngineConvert, TheEndOfTheProgramStopsAConversionAndRemovesItsFolder) {
    // The end of the program comes while a worker waits for the converter. The stop is for
    // good, so it runs in a process of its own.
    const std::string soffice = never_ending_converter();
    // Much longer than the 60 s allowed below, so a conversion that ends by its own time-out
    // cannot be taken for one ended by stop_conversions.
    opts.timeout = std::chrono::seconds(120);
    // Everything up to the last _exit runs in the child, because after stop_conversions the
    // process can convert nothing any more and later tests would suffer. The child reports by its
    // exit status: 0 for success, 10 if the conversion did not get going, and 11 to 17 for the
    // separate checks.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fault = 0;
        // Written by the worker and read after it has been joined, so the two threads do not use
        // it at the same time.
        std::string message;
        std::thread worker([&] {
            try {
                engine::detail::convert_doc_to_docx(dir + "/old.doc", soffice, opts);
            } catch (const Error& e) {
                message = e.what();
            }
        });
        // The shell makes the file before it writes the number: wait for the whole line.
        const auto written = [&] {
            const std::string pid = slurp(dir + "/pid.child");
            return !pid.empty() && pid.back() == '\n';
        };
        // 2400 rounds of 25 ms wait up to 60 s for the converter to be fully running.
        for (int i = 0; i < 2400 && !written(); ++i) ::usleep(25000);
        // Copied before the stop, since the list is empty afterwards and the paths are still
        // needed to see whether the folders are gone.
        const auto folders = engine::detail::conv_dirs();
        if (folders.size() != 1 || !written()) {
            // Nothing to stop safely: end the worker's wait and report.
            engine::stop_conversions();
            // The worker has to be ended before the child leaves this block, as a std::thread
            // destroyed while it can still be joined ends the program.
            worker.join();
            ::_exit(10);
        }
        const auto start = std::chrono::steady_clock::now();
        engine::stop_conversions();
        // At once, not at the conversion's own time-out of 120 s.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) fault = 11;
        // Skipped when the stop was already too slow, so that fault 11 is not overwritten and no
        // further waiting is added.
        if (!fault && !(gone(slurp(dir + "/pid.main")) && gone(slurp(dir + "/pid.child")))) fault = 12;
        for (const auto& f : folders)
            if (fs::exists(f)) fault = 13;
        if (!engine::detail::conv_dirs().empty()) fault = 14;
        worker.join();  // the conversion ends as a failure at once
        // An empty message means that the conversion returned as if it had succeeded, although it
        // was stopped.
        if (message.empty()) fault = 15;
        // No conversion starts any more, and no folder is made for one.
        try {
            engine::detail::convert_doc_to_docx(dir + "/old.doc", soffice, opts);
            fault = 16;
        } catch (const Error&) {
        }
        if (!fs::is_empty(opts.temp_dir)) fault = 17;
        ::_exit(fault);
    }
    int st = 0;
    // The child leaves with _exit, which skips destructors and exit handlers, so the test's folder
    // is removed by the parent alone. WIFEXITED comes before the status is read, because a child
    // ended by a signal has no exit status.
    ASSERT_EQ(::waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0) << "see the fault numbers in the test";
}

TEST_F(EngineConvert, NoOfficeAnywhereGivesTheLegacyMessage) {
    opts.find_soffice = [] { return std::optional<std::string>(); };
    try {
        engine::detail::normalize_input(dir + "/old.doc", opts);
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        // The full text as the user sees it, written out here so that a change to the constant
        // does not go unnoticed; the tests above compare with the constant itself.
        EXPECT_EQ(std::string(e.what()),
                  "检测到旧格式文件（.doc / .wps），自动转换未成功。\n"
                  "已尝试：LibreOffice（未安装）、本机 Word/WPS（转换结果异常，产物不是合法 .docx）。\n"
                  "解决办法（任选其一）：\n"
                  "① 安装免费的 LibreOffice（推荐，装好后本软件会自动转换）；\n"
                  "② 用 Word 或 WPS 打开该文件，手动执行「另存为 → Word 文档(.docx)」后再用本软件处理。");
    }
    // The missing converter is noticed before a conversion folder is made.
    EXPECT_TRUE(fs::is_empty(opts.temp_dir));
}

// ---- Markdown report to .docx -----------------------------------------------------------

namespace {

// One paragraph reduced to what the Markdown conversion decides: its style and its visible text.
// The defaulted comparison lets whole lists be compared at once.
struct Para {
    std::string style;  // "" for a plain paragraph
    std::string text;
    bool operator==(const Para&) const = default;
};

// Reads the written part back through the same paragraph reader that serves theses, so the
// expected lists describe what a reader of the document gets and not the exact XML.
std::vector<Para> paragraphs_of(const std::string& document_xml) {
    auto root = xml::parse(document_xml);
    std::vector<Para> out;
    for (const auto& rec : docxutils::paragraphs(*root)) out.push_back({rec.style.value_or(""), rec.text});
    return out;
}

// Builds the parts in memory and picks the main one. If it were missing, the empty text would fail
// to parse in paragraphs_of.
std::string document_of(const std::string& md) {
    for (const auto& [name, data] : engine::detail::md_package_parts(md))
        if (name == "word/document.xml") return data;
    return "";
}

}  // namespace

// One row per rule for turning a Markdown line into a paragraph. Blank lines give nothing, one to
// three "#" followed by a blank give a heading, "- " and "* " give a bullet, and other lines stay
// plain text.
TEST(EngineMdDocx, LineForms) {
    struct Case {
        const char* name;
        std::string md;
        std::vector<Para> expected;
    };
    // The order of the steps shows in some rows. "*`*" holds no "**" when bold marks are removed;
    // dropping the backquote then leaves "**" as text. In the last row the byte \xff becomes
    // U+FFFD, the non-character after "end " is dropped, and the blank now at the end is trimmed.
    // The row with a zero byte needs explicit lengths, as the text would otherwise end there.
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"blank lines only", "\n   \n\t\n\u3000\n", {}},
        {"headings, blanks around", "  # 一  \n\t## Two \n   ### 三\u3000", {{"Heading1", "一"}, {"Heading2", "Two"}, {"Heading3", "三"}}},
        {"blanks after the marker stay", "#   Spaced", {{"Heading1", "  Spaced"}}},
        {"no headings", "#### four\n##\n#x\n#", {{"", "#### four"}, {"", "##"}, {"", "#x"}, {"", "#"}}},
        {"list with bold", "- **粗体** 条目", {{"", "• 粗体 条目"}}},
        {"star list", "  * item", {{"", "• item"}}},
        {"dash without blank", "-x", {{"", "-x"}}},
        {"quote and rule", "> 引用\n---", {{"", "> 引用"}, {"", "---"}}},
        {"backquotes anywhere", "a `code` b``", {{"", "a code b"}}},
        {"bold before backquotes", "*`*", {{"", "**"}}},
        {"only bold marks", "**", {{"", ""}}},
        {"heading with marks", "### **H** `x`", {{"Heading3", "H x"}}},
        {"escapes", "a & <b> \"c\" 'd'", {{"", "a & <b> \"c\" 'd'"}}},
        {"every line boundary", "a\vb\fc\x1c" "d\x1d" "e\x1e" "f\u0085g\u2028h\u2029i\r\nj\rk",
         {{"", "a"}, {"", "b"}, {"", "c"}, {"", "d"}, {"", "e"}, {"", "f"}, {"", "g"}, {"", "h"}, {"", "i"}, {"", "j"}, {"", "k"}}},
        {"controls XML forbids", std::string("x\x01y\x1fz\x08w", 7) + std::string("\0v", 2) + "\tt",
         {{"", "xyzwv\tt"}}},
        {"control before a heading marker", "\x02# 标题", {{"Heading1", "标题"}}},
        {"broken UTF-8 and non-characters", "bad \xff end \xEF\xBF\xBE", {{"", "bad \xEF\xBF\xBD end"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paragraphs_of(document_of(c.md)), c.expected);
    }
    // The escapes as written into the part; an apostrophe stays.
    const std::string doc = document_of("a & <b> \"c\" 'd'");
    // Compares the raw XML, since parsing would turn the escapes back. xml:space="preserve" keeps
    // blanks at the edges of the text, as in the row "   Spaced" above.
    EXPECT_NE(doc.find("<w:t xml:space=\"preserve\">a &amp; &lt;b&gt; &quot;c&quot; 'd'</w:t>"), std::string::npos);
    EXPECT_EQ(engine::detail::esc("&<>\"'"), "&amp;&lt;&gt;&quot;'");
    // A body of section properties only.
    EXPECT_NE(document_of("\n\n").find("<w:body><w:sectPr>"), std::string::npos);
    // Both kinds of line end must give the same part, byte for byte; a carriage return left in the
    // text would make them differ.
    EXPECT_EQ(document_of("# a\r\n- b\r\n"), document_of("# a\n- b\n"));
}

// Writes the package to disk and reads it back as a zip, as XML and as a loaded document. After
// that come the refused destinations, which must leave neither a changed file nor a temporary one.
TEST(EngineMdDocx, PackageOnDisk) {
    const std::string dir = corpus::temp_dir("engine_md");
    const std::string out = dir + "/report.docx";
    engine::md_to_docx("# 第一份\n", out);
    // Written to the same path again: an ordinary earlier report may be replaced, and the
    // paragraphs read below must come from this second text alone.
    engine::md_to_docx("# 第二份\n- 条目\n", out);
    {
        // The block closes the archive before the file is opened again by docxutils::load.
        zipio::Archive z(out);
        // The order is part of the check, with [Content_Types].xml as the first entry.
        EXPECT_EQ(z.names(), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                                      "word/styles.xml", "word/_rels/document.xml.rels"}));
        for (const auto& name : z.names()) {
            const std::string data = *z.read(name);
            EXPECT_TRUE(text::starts_with(data, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"))
                << name;
            EXPECT_NO_THROW(xml::parse(data)) << name;
            zip_stat_t st;
            zip_stat(z.handle(), name.c_str(), 0, &st);
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << name;
        }
        EXPECT_TRUE(engine::detail::is_valid_docx(out));
    }
    // The package loads like any thesis and holds only the second text.
    auto h = docxutils::load(out);
    auto paras = docxutils::paragraphs(*h.root);
    ASSERT_EQ(paras.size(), 2u);
    EXPECT_EQ(paras[0].text, "第二份");
    EXPECT_EQ(paras[1].text, "• 条目");

    // Never over a protected file; a missing folder or a folder at the name is an error that
    // leaves nothing behind.
    spit(dir + "/thesis.docx", "THESIS");
    // The third argument lists files that must not be overwritten. The destination is one of them,
    // so the call throws before the file is changed.
    EXPECT_THROW(engine::md_to_docx("# x", dir + "/thesis.docx", {dir + "/thesis.docx"}), WriteError);
    EXPECT_EQ(slurp(dir + "/thesis.docx"), "THESIS");
    EXPECT_THROW(engine::md_to_docx("# x", dir + "/missing/r.docx"), WriteError);
    fs::create_directories(dir + "/taken.docx");
    EXPECT_THROW(engine::md_to_docx("# x", dir + "/taken.docx"), WriteError);
    // The order of a directory listing is not fixed, so the names are sorted before the
    // comparison. A temporary file left by one of the failed calls would show up as an additional
    // name.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"report.docx", "taken.docx", "thesis.docx"}));
    fs::remove_all(dir);
}

TEST(EngineMdDocx, AnyBytesGiveWellFormedParts) {
    // Reports carry file names and document text: whatever bytes they hold, every part parses.
    std::mt19937 rng(20261215);
    // Pieces that matter to the line rules or to XML: markers, characters to be escaped, several
    // kinds of line boundary, and byte sequences that are not allowed, such as non-characters, an
    // encoded surrogate, an overlong form and "]]>".
    const std::vector<std::string> pieces = {"# ", "## ", "### ", "- ", "* ", "**", "`", "&", "<", ">", "\"", "'",
                                             "\r\n", "\n", "\r", "\v", "\f", "\x1c", "\u2028", "\u3000", "标题",
                                             "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xED\xA0\x80", "\xC0\xAF", "]]>"};
    for (int round = 0; round < 3000; ++round) {
        std::string md;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i) {
            // About half of the up to 39 steps add a known piece and the rest one random byte, so
            // markers meet broken UTF-8 and control characters, zero bytes included.
            if (rng() % 2)
                md += pieces[rng() % pieces.size()];
            else
                md += static_cast<char>(rng() % 256);
        }
        for (const auto& [name, data] : engine::detail::md_package_parts(md)) {
            // ASSERT stops at the first bad input; with 3000 rounds, going on could repeat the
            // same failure many times over.
            ASSERT_NO_THROW(xml::parse(data)) << name << " of input #" << round;
            ASSERT_TRUE(text::valid_utf8(data));
        }
    }
}
}  // namespace test_engine
