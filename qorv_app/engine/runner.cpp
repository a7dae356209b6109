// Running the stages in-process, and the fix error log.
#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <typeinfo>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/engine/engine.hpp"

namespace qorv::engine {

namespace fs = std::filesystem;

namespace detail {

// Runs one stage to its end and returns what it printed. StageExit counts as completion whatever
// its status; another exception passes through to the caller and the buffered text is lost with
// it. That difference is how run_fix_headings tells a failed attempt from a finished one.
std::string run_module_main(const StageMain& stage, const std::vector<std::string>& argv) {
    // The stage prints into a buffer of its own: nothing process-wide changes hands.
    std::ostringstream buffer;
    try {
        stage(argv, buffer);
    } catch (const StageExit&) {
        // An orderly stop with any status is completion; the text printed so far is the result.
    }
    return buffer.str();
}

// The first element stands where a program name would. An empty profile path leaves the option out
// altogether: ("a.docx", "") gives {"format_checker", "a.docx"}, while ("a.docx", "p.json") gives
// four elements ending in "--profile", "p.json".
std::vector<std::string> check_argv(const std::string& path, const std::string& profile_path) {
    std::vector<std::string> v = {"format_checker", path};
    if (!profile_path.empty()) v.insert(v.end(), {"--profile", profile_path});
    return v;
}

// Lists the attempts in the order they are to be tried. With a report path there are two, which
// differ in "--report" and the label; without one there is a single attempt. The list is never
// empty, and run_fix_headings relies on that when it rethrows the last failure.
std::vector<FixAttempt> fix_attempts(const std::string& src, const std::string& dst, const std::string& profile_path,
                                     const std::string& report_docx, bool add_comments) {
    std::vector<std::string> base = {"headings-fix", src, dst};
    if (!profile_path.empty()) base.insert(base.end(), {"--profile", profile_path});
    if (!add_comments) base.push_back("--no-comments");
    std::vector<FixAttempt> out;
    if (!report_docx.empty()) {
        // Extends a copy, because base must stay without "--report" for the second attempt.
        std::vector<std::string> with = base;
        with.insert(with.end(), {"--report", report_docx});
        out.push_back({with, LABEL_WITH_REPORT});
    }
    out.push_back({base, LABEL_WITHOUT_REPORT});
    return out;
}

std::vector<std::string> reformat_argv(const std::string& src, const std::string& dst) {
    return {"ref-reformat", src, "-o", dst};
}

std::vector<std::string> build_profile_argv(const std::string& template_path) {
    return {"format-profile", template_path};
}

// Binds the four stages, the log path and the error stream that the public functions below run
// with. The functions in detail take these as a parameter, so they can also run with other stages
// or another log. The stream is only pointed at, not owned.
RunnerEnv real_env() {
    RunnerEnv env;
    env.check = [](const std::vector<std::string>& a, std::ostream& o) { return format_checker::main(a, o); };
    env.fix = [](const std::vector<std::string>& a, std::ostream& o) { return headings_fix::main(a, o); };
    env.reformat = [](const std::vector<std::string>& a, std::ostream& o) { return ref_reformat::main(a, o); };
    env.profile = [](const std::vector<std::string>& a, std::ostream& o) { return format_profile::main(a, o); };
    env.log_path = fix_error_log_path();
    env.err = &std::cerr;
    return env;
}

namespace {

// What stands at a path before an attempt: nothing, or a file of this identity and state.
struct FileMark {
    // While this is false the other fields keep their zeros, so the marks of two absent files
    // compare equal.
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
};

// Uses lstat, so a symbolic link is marked as itself and not as its target. An empty path, or one
// that lstat cannot read, gives the mark of an absent file.
FileMark mark_of(const std::string& path) {
    FileMark m;
    struct stat st{};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return m;
    m = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return m;
}

// Device and inode reveal a file that was replaced by another one; size and the time to the
// nanosecond reveal one that was rewritten in place under the same inode.
bool same_mark(const FileMark& a, const FileMark& b) {
    return a.present == b.present && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

// Removes a file that a failed attempt wrote (one that was not there before it, or that it
// replaced or rewrote), unless it is one of the inputs. A file the attempt never touched, the
// user's own say, stays.
void remove_leftover(const std::string& path, const FileMark& before, const std::vector<std::string>& inputs) {
    if (path.empty()) return;
    const FileMark now = mark_of(path);
    if (!now.present || same_mark(now, before)) return;
    // An output path may lead to the source or the profile; deleting it then would destroy the
    // user's own document. The profile path may be empty and is skipped in that case.
    for (const auto& in : inputs)
        if (!in.empty() && fileio::same_file(path, in)) return;
    std::error_code ec;
    // The link itself is looked at, not its target: a leftover link is removed, while folders,
    // pipes and devices stay.
    const fs::file_status st = fs::symlink_status(fs::u8path(path), ec);
    if (ec || !(fs::is_regular_file(st) || fs::is_symlink(st))) return;
    // The error code is ignored on purpose: a file that cannot be removed must not take the place
    // of the failure that run_fix_headings is about to report.
    fs::remove(fs::u8path(path), ec);
}

std::string demangled(const std::type_info* ti) {
    if (!ti) return "unknown";
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. When it
    // fails, the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(ti->name(), nullptr, nullptr, &status), std::free);
    std::string full = (status == 0 && name) ? name.get() : ti->name();
    return full;
}

// The failure's kind and message, and the kinds and messages of the failures nested in it.
void describe(std::exception_ptr failure, std::vector<std::pair<std::string, std::string>>& chain) {
    // Bounds the recursion: entries are added while the chain holds 0 to 16 of them, so it ends at
    // 17 at the latest.
    if (!failure || chain.size() > 16) return;
    try {
        // An exception_ptr can only be looked into by throwing it again; the type query in the
        // handlers refers to the exception being handled at that moment.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        chain.emplace_back(demangled(abi::__cxa_current_exception_type()), e.what());
        try {
            // Does nothing when e carries no nested exception. Otherwise the inner one is thrown,
            // caught just below and described in turn, which puts the outermost failure first in
            // the chain.
            std::rethrow_if_nested(e);
        } catch (...) {
            describe(std::current_exception(), chain);
        }
    } catch (const StageExit& e) {
        chain.emplace_back("qorv::StageExit", "status " + std::to_string(e.status));
    } catch (...) {
        chain.emplace_back(demangled(abi::__cxa_current_exception_type()), "");
    }
}

std::string short_kind(const std::string& full) {
    // "qorv::ParseError" reads as "ParseError"; template arguments keep their own colons.
    std::size_t lt = full.find('<');
    // The search runs backwards from the first '<', so colons inside template arguments are not
    // found. For "a::Box<b::C>" the '<' is at 6, the match is at 1, and "Box<b::C>" remains.
    std::size_t cut = full.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    return cut == std::string::npos ? full : full.substr(cut + 2);
}

// A single write may take only part of the data, so the loop goes on from where the last one
// ended. An interrupted call is repeated; after another error the part already written stays in
// the file.
bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// One line for the outermost failure alone, such as ParseError('message'); failure_trace gives the
// whole chain.
std::string failure_repr(std::exception_ptr failure) {
    std::vector<std::pair<std::string, std::string>> chain;
    describe(failure, chain);
    if (chain.empty()) return "unknown('')";
    return short_kind(chain.front().first) + "('" + chain.front().second + "')";
}

std::string failure_trace(std::exception_ptr failure) {
    std::vector<std::pair<std::string, std::string>> chain;
    describe(failure, chain);
    std::string out = "失败经过（最外层在前）：\n";
    for (std::size_t i = 0; i < chain.size(); ++i)
        out += std::string(i == 0 ? "  " : "  由此引起：") + chain[i].first + ": " + chain[i].second + "\n";
    if (chain.empty()) out += "  unknown\n";
    return out;
}

// Appends one entry for a failed attempt and returns true only when it was written in full and the
// file closed without an error. Only then is the user told on err where the log is.
bool log_fix_error(const std::string& log_path, std::ostream& err, const std::string& src, const std::string& label,
                   std::exception_ptr failure) {
    try {
        // A fixed name in a shared folder: never follow a planted link, never block on a FIFO,
        // and write only to our own regular file with no other name (a hard link planted to
        // someone else's file would be written through), readable by us alone.
        int fd = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) return false;
        struct stat st{};
        // The checks go through the open descriptor, so they concern the very file that is
        // written, even if the name is given to another file meanwhile. The fchmod is needed
        // because the mode passed to open applies only to a newly created file.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1 ||
            ::fchmod(fd, 0600) != 0) {
            ::close(fd);
            return false;
        }
        char when[64] = {0};
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        ::localtime_r(&now, &tm);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        const std::string trace = failure_trace(failure);
        std::string entry = std::string(60, '=') + "\n";
        entry += "时间: " + std::string(when) + "\n";
        entry += "输入: " + src + "\n";
        entry += "尝试模式: " + label + "\n";
        entry += "异常: " + failure_repr(failure) + "\n";
        entry += trace;
        entry += "\n";
        const bool ok = write_all(fd, entry);
        // Closed even after a failed write, so that the descriptor is released; an error from
        // close counts as a failure, since some file systems report a lost write only there.
        const bool closed = ::close(fd) == 0;
        if (!ok || !closed) return false;
        err << "[一键修正异常·已记录到 " << log_path << "]\n" << trace << "\n";
        err.flush();
        return true;
    } catch (...) {
        // The log is a help for the user, never a new failure.
    }
    return false;
}

std::string run_check(const RunnerEnv& env, const std::string& path, const std::string& profile_path,
                      const std::string& out_md) {
    // Tested before the stage runs, so that a report aimed at the thesis or the profile is refused
    // before any work is done.
    if (!out_md.empty()) fileio::refuse_overwrite(out_md, {path, profile_path});
    const std::string report = run_module_main(env.check, check_argv(path, profile_path));
    // Written only after the stage has ended, so a failing check leaves an earlier report as it
    // was.
    if (!out_md.empty()) fileio::write_atomic(out_md, report);
    return report;
}

// Tries the attempts in order and returns the text of the first that finishes. Each failure is
// logged and its leftovers are removed before the next attempt starts; when none finishes, the
// last failure goes to the caller.
std::string run_fix_headings(const RunnerEnv& env, const std::string& src, const std::string& dst,
                             const std::string& profile_path, const std::string& report_docx, bool add_comments,
                             bool* logged) {
    if (logged) *logged = false;
    std::exception_ptr last;
    for (const FixAttempt& attempt : fix_attempts(src, dst, profile_path, report_docx, add_comments)) {
        // Taken anew for each attempt, so that the second is compared with what the clean-up after
        // the first left behind.
        const FileMark dst_before = mark_of(dst), report_before = mark_of(report_docx);
        try {
            return run_module_main(env.fix, attempt.argv);
        } catch (...) {
            last = std::current_exception();
        }
        // The flag turns true as soon as one failure was logged, and stays so even when a later
        // attempt succeeds.
        if (env.err && log_fix_error(env.log_path, *env.err, src, attempt.label, last) && logged) *logged = true;
        // A half-written copy or change report must not look like a result.
        remove_leftover(dst, dst_before, {src, profile_path});
        remove_leftover(report_docx, report_before, {src, profile_path});
    }
    // Reached only after each attempt has thrown, so last is set.
    std::rethrow_exception(last);
}

std::string run_reformat_refs(const RunnerEnv& env, const std::string& src, const std::string& dst) {
    return run_module_main(env.reformat, reformat_argv(src, dst));
}

std::string run_build_profile(const RunnerEnv& env, const std::string& template_path, const std::string& out_json) {
    // The output path is required here, unlike in run_check; the template is guarded before the
    // stage runs, and the file is written only once the whole text exists.
    fileio::refuse_overwrite(out_json, {template_path});
    const std::string text = run_module_main(env.profile, build_profile_argv(template_path));
    fileio::write_atomic(out_json, text);
    return text;
}

}  // namespace detail

std::string fix_error_log_path() { return (fs::u8path(temp_root()) / FIX_ERROR_LOG_NAME).string(); }

std::string run_check(const std::string& path, const std::string& profile_path, const std::string& out_md) {
    return detail::run_check(detail::real_env(), path, profile_path, out_md);
}

std::string run_fix_headings(const std::string& src, const std::string& dst, const std::string& profile_path,
                             const std::string& report_docx, bool add_comments, bool* logged) {
    return detail::run_fix_headings(detail::real_env(), src, dst, profile_path, report_docx, add_comments, logged);
}

std::string run_reformat_refs(const std::string& src, const std::string& dst) {
    return detail::run_reformat_refs(detail::real_env(), src, dst);
}

std::string run_build_profile(const std::string& template_path, const std::string& out_json) {
    return detail::run_build_profile(detail::real_env(), template_path, out_json);
}

}  // namespace qorv::engine
