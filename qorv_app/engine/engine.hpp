// The engine: the one road from the desktop window to the processing stages. It turns the
// user's file into a .docx the stages can read (converting legacy .doc/.wps with LibreOffice
// headless), runs each stage in-process with an argument list of its own and collects what the
// stage prints, writes Markdown reports as .docx, and keeps the fix error log.
//
// Every function may be called from a worker thread. The only shared state is the list of
// conversion folders (guarded by a mutex); the stages get their own argument vector and output
// stream, so nothing process-wide is swapped while a stage runs.
//
// Optional path arguments count as absent when empty.
#pragma once
#include <chrono>
#include <exception>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/text.hpp"

namespace qorv::engine {

// ---- Input normalisation and legacy conversion --------------------------------------

struct NormalizedInput {
    std::string docx_path;            // the input itself, unchanged, or the converted copy
    std::optional<std::string> note;  // none when the input passed through
};

inline const std::string LIBREOFFICE_NOTE = "已自动将旧格式转换为 .docx 后处理（LibreOffice，原文件未改动）";
// Five lines, no line feed at the end.
extern const std::string LEGACY_FORMAT_MESSAGE;
inline const std::string CONV_DIR_PREFIX = "qorv_conv_";
constexpr int CONVERT_TIMEOUT_SECONDS = 240;

// The path of a .docx the stages can read. A ".docx" name passes unopened; ".doc"/".wps" and any
// other name whose file begins with the OLE2 signature are converted into a new conversion
// folder, LibreOffice reading them with a named Word or WPS import filter. Throws
// qorv::FileError ("文件不存在：" + path) when path is no regular file and qorv::Error (naming
// the file) when a legacy input is empty or no Word document by its signature, or when a
// needed conversion fails, yields no valid .docx or is impossible. The user's file is only read.
NormalizedInput normalize_input(const std::string& path);

// The LibreOffice program: "soffice", then "libreoffice" on PATH (absolute entries only), then
// the usual install locations. Searched anew on every call.
std::optional<std::string> find_soffice();

// Removes every conversion folder made since the last clean-up, newest first. Never fails.
void cleanup_conv_dirs();

// For the end of the program while a step may still be converting: stops LibreOffice with
// everything it started, removes every conversion folder, and lets no conversion start any
// more. Never fails; returns within a few seconds.
void stop_conversions();

// A new empty folder in the system temporary directory, named prefix + a unique suffix,
// readable by its owner only. Throws qorv::WriteError.
std::string make_temp_dir(const std::string& prefix);

// The system temporary directory (TMPDIR, else /tmp).
std::string temp_root();

// ---- Stage runner -------------------------------------------------------------------

// format-checker on a normalised .docx; returns the Markdown check report as printed. With
// out_md the report is also written there (whole or not at all; never over the inputs).
std::string run_check(const std::string& path, const std::string& profile_path = {},
                      const std::string& out_md = {});

// headings-fix from src to dst: first with the change report (when report_docx is given), then
// without it. Each failed attempt is logged and what it wrote at dst and report_docx removed
// (a file it never touched stays); when every attempt fails the last failure is rethrown
// unchanged. With `logged`, it is set to whether the fix error log received an entry.
std::string run_fix_headings(const std::string& src, const std::string& dst, const std::string& profile_path = {},
                             const std::string& report_docx = {}, bool add_comments = true, bool* logged = nullptr);

// ref-reformat from src; dst exists afterwards only when the thesis has a reference list.
std::string run_reformat_refs(const std::string& src, const std::string& dst);

// format-profile on a normalised template; returns the JSON text as printed and writes the same
// text to out_json (whole or not at all; never over the template).
std::string run_build_profile(const std::string& template_path, const std::string& out_json);

// The fix error log: "qorv_fix_error.log" in the system temporary directory.
inline const std::string FIX_ERROR_LOG_NAME = "qorv_fix_error.log";
std::string fix_error_log_path();

// ---- Markdown report to .docx -------------------------------------------------------

// Writes md_text as a small .docx (headings, "• " bullets, plain paragraphs) at out_docx,
// through a temporary file beside it and a rename. `keep` names files that must never be
// replaced (the thesis, say): writing over one of them is a qorv::WriteError.
void md_to_docx(const std::string& md_text, const std::string& out_docx, const std::vector<std::string>& keep = {});

// ---- Seams for tests and the parts above --------------------------------------------

namespace detail {

// A stage's entry: argument vector (element 0 the command name) and the stream to print on.
using StageMain = std::function<int(const std::vector<std::string>&, std::ostream&)>;

// Runs a stage and returns what it printed. A return or a qorv::StageExit (any status) is
// completion; any other failure propagates unchanged and the printed text is dropped.
std::string run_module_main(const StageMain& stage, const std::vector<std::string>& argv);

struct FixAttempt {
    std::vector<std::string> argv;
    std::string label;
};
inline const std::string LABEL_WITH_REPORT = "模板+修改报告";
inline const std::string LABEL_WITHOUT_REPORT = "模板（无修改报告）";

std::vector<std::string> check_argv(const std::string& path, const std::string& profile_path);
std::vector<FixAttempt> fix_attempts(const std::string& src, const std::string& dst, const std::string& profile_path,
                                     const std::string& report_docx, bool add_comments);
std::vector<std::string> reformat_argv(const std::string& src, const std::string& dst);
std::vector<std::string> build_profile_argv(const std::string& template_path);

// Where the runners find their stages, their log and their standard error.
struct RunnerEnv {
    StageMain check, fix, reformat, profile;
    std::string log_path;
    std::ostream* err = nullptr;  // the notice of a logged failure
};
RunnerEnv real_env();

std::string run_check(const RunnerEnv& env, const std::string& path, const std::string& profile_path,
                      const std::string& out_md);
std::string run_fix_headings(const RunnerEnv& env, const std::string& src, const std::string& dst,
                             const std::string& profile_path, const std::string& report_docx, bool add_comments,
                             bool* logged = nullptr);
std::string run_reformat_refs(const RunnerEnv& env, const std::string& src, const std::string& dst);
std::string run_build_profile(const RunnerEnv& env, const std::string& template_path, const std::string& out_json);

// Appends one entry to the log at log_path (owner-only, never through a symbolic link) and the
// notice to err; returns whether the entry was written. Never fails; when the log cannot be
// opened or written, no notice either.
bool log_fix_error(const std::string& log_path, std::ostream& err, const std::string& src, const std::string& label,
                   std::exception_ptr failure);
// kind('message') of a failure, and its multi-line trace ending with a line feed.
std::string failure_repr(std::exception_ptr failure);
std::string failure_trace(std::exception_ptr failure);

// How a conversion runs: the LibreOffice finder, the folder for conversion folders, the time-out.
struct ConvertOptions {
    std::function<std::optional<std::string>()> find_soffice;
    std::string temp_dir;  // empty: the system temporary directory
    std::chrono::milliseconds timeout{std::chrono::seconds(CONVERT_TIMEOUT_SECONDS)};
};
ConvertOptions real_convert_options();

NormalizedInput normalize_input(const std::string& path, const ConvertOptions& opts);
std::string convert_doc_to_docx(const std::string& path, const std::string& soffice, const ConvertOptions& opts);
std::optional<std::string> find_soffice_in(const std::string& path_env, const std::vector<std::string>& fixed);
extern const std::vector<std::string> SOFFICE_FIXED_LOCATIONS;

// Lower-cased extension of the last path component; leading full stops do not count.
std::string extension_of(const std::string& path);
bool looks_like_ole2(const std::string& path);
// The LibreOffice import filters that may read a legacy file, in the order tried: Word's
// binary formats for a compound document, and for a ".wps" also Works' (WPS files are
// compound documents, Works files may be either); none for anything else.
std::vector<std::string> import_filters(const std::string& path);
// Throws qorv::Error, naming the file, when a legacy input is empty or lacks its signature.
void check_legacy_signature(const std::string& path);
bool is_valid_docx(const std::string& path);

// The Word/WPS automation hook; it exists only on Windows and answers nothing elsewhere.
NormalizedInput convert_doc_via_ms_app(const std::string& path, const std::string& workdir);

// make_temp_dir in a given parent folder.
std::string make_temp_dir_in(const std::string& parent, const std::string& prefix);

void track_conv_dir(const std::string& dir);
std::vector<std::string> conv_dirs();

using text::repair_utf8;
using text::xml_safe;
std::string esc(std::string_view t);
// The five parts of the report package, in writing order.
std::vector<std::pair<std::string, std::string>> md_package_parts(const std::string& md_text);

}  // namespace detail

}  // namespace qorv::engine
