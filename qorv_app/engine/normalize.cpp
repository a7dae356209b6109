// Input normalisation: a .docx passes through, a legacy .doc/.wps (or anything carrying the
// OLE2 signature) is converted by LibreOffice headless into a conversion folder of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/engine/engine.hpp"
#include "qorv_app/engine/process.hpp"

namespace qorv::engine {

namespace fs = std::filesystem;

const std::string LEGACY_FORMAT_MESSAGE =
    "检测到旧格式文件（.doc / .wps），自动转换未成功。\n"
    "已尝试：LibreOffice（未安装）、本机 Word/WPS（转换结果异常，产物不是合法 .docx）。\n"
    "解决办法（任选其一）：\n"
    "① 安装免费的 LibreOffice（推荐，装好后本软件会自动转换）；\n"
    "② 用 Word 或 WPS 打开该文件，手动执行「另存为 → Word 文档(.docx)」后再用本软件处理。";

namespace {

constexpr unsigned char OLE2_MAGIC[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t MESSAGE_CHARS = 600;

// The conversion folders made since the last clean-up: the engine's only shared state. Once
// the program ends its conversions, no folder is made any more.
std::mutex conv_mutex;
std::vector<std::string> conv_list;
bool conv_stopped = false;
// Held while a folder taken off the list is being removed: the end of the program waits for
// a removal under way, which would otherwise be cut off half-way.
std::mutex removing_mutex;

void remove_newest_first(std::vector<std::string> dirs) {
    while (!dirs.empty()) {
        try {
            std::error_code ec;
            fs::remove_all(fs::u8path(dirs.back()), ec);
        } catch (...) {
        }
        dirs.pop_back();
    }
}

bool executable_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// A file: URL for LibreOffice's -env: option; everything outside the unreserved set and "/" is
// percent-encoded, so that no character of the path can change the option's meaning.
std::string file_url(const std::string& abs_path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : abs_path) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string temp_root() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    if (ec || p.empty()) return "/tmp";
    return p.string();
}

std::string make_temp_dir(const std::string& prefix) {
    return detail::make_temp_dir_in(temp_root(), prefix);
}

namespace detail {

std::string make_temp_dir_in(const std::string& parent, const std::string& prefix) {
    std::string tmpl = (fs::u8path(parent) / (prefix + "XXXXXX")).string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name nobody could predict.
    if (!::mkdtemp(buf.data()))
        throw WriteError("无法创建临时文件夹：" + tmpl + "（" + fileio::errno_text(errno) + "）");
    return std::string(buf.data());
}

const std::vector<std::string> SOFFICE_FIXED_LOCATIONS = {"/usr/bin/libreoffice", "/usr/bin/soffice",
                                                          "/snap/bin/libreoffice", "/opt/libreoffice/program/soffice"};

std::optional<std::string> find_soffice_in(const std::string& path_env, const std::vector<std::string>& fixed) {
    for (const char* name : {"soffice", "libreoffice"}) {
        for (const std::string& dir : text::split(path_env, ":")) {
            // Empty and relative entries would mean the current folder, where anyone's download
            // could be called "soffice".
            if (dir.empty() || dir[0] != '/') continue;
            fs::path cand = fs::path(dir) / name;
            if (executable_file(cand)) return cand.string();
        }
    }
    for (const std::string& loc : fixed) {
        std::error_code ec;
        if (fs::is_regular_file(fs::u8path(loc), ec)) return loc;
    }
    return std::nullopt;
}

std::string extension_of(const std::string& path) {
    std::string name = path;
    std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::size_t first = name.find_first_not_of('.');
    if (first == std::string::npos) return "";
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < first) return "";
    const std::string ext = name.substr(dot);
    return text::valid_utf8(ext) ? text::lower(ext) : ext;
}

bool looks_like_ole2(const std::string& path) {
    // Non-blocking: a FIFO put in place of the file must not hang the worker.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    unsigned char head[8];
    std::size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == sizeof head && std::memcmp(head, OLE2_MAGIC, sizeof head) == 0;
}

bool is_valid_docx(const std::string& path) {
    try {
        zipio::Archive z(path);
        const auto& names = z.names();
        return std::find(names.begin(), names.end(), "word/document.xml") != names.end();
    } catch (...) {
        return false;
    }
}

NormalizedInput convert_doc_via_ms_app(const std::string&, const std::string&) {
    // Converting through an installed Word or WPS needs Windows automation; this build has none.
    return {};
}

void track_conv_dir(const std::string& dir) {
    std::lock_guard<std::mutex> lock(conv_mutex);
    conv_list.push_back(dir);
}

std::vector<std::string> conv_dirs() {
    std::lock_guard<std::mutex> lock(conv_mutex);
    return conv_list;
}

ConvertOptions real_convert_options() {
    ConvertOptions o;
    o.find_soffice = [] { return engine::find_soffice(); };
    return o;
}

std::vector<std::string> import_filters(const std::string& path) {
    const bool wps = extension_of(path) == ".wps";
    // A compound document is a Word document of one of its versions, or (named .wps) a WPS or
    // Works one; without that signature only Works' own formats are left.
    if (looks_like_ole2(path)) {
        if (wps) return {"MS Word 97", "MS_Works"};
        return {"MS Word 97", "MS Word 95", "MS WinWord 6.0"};
    }
    if (wps) return {"MS_Works", "Mac_Works"};
    return {};
}

void check_legacy_signature(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(fs::u8path(path), ec);
    if (!ec && size == 0) throw Error("「" + path + "」是空文件（0 字节），不是 Word 或 WPS 文档，无法处理。");
    if (import_filters(path).empty())
        throw Error("「" + path +
                    "」不是 Word 97-2003 文档（.doc）：文件开头没有这种文档的标志，可能已损坏，或是别的文件改了扩展名。"
                    "请用 Word 或 WPS 打开它，另存为 .docx 后再处理。");
}

std::string convert_doc_to_docx(const std::string& path, const std::string& soffice, const ConvertOptions& opts) {
    std::string dir;
    {
        // Made and recorded in one step, so that the end of the program finds every folder.
        std::lock_guard<std::mutex> lock(conv_mutex);
        if (conv_stopped) throw Error("程序正在退出，未转换：" + path);
        dir = make_temp_dir_in(opts.temp_dir.empty() ? temp_root() : opts.temp_dir, CONV_DIR_PREFIX);
        conv_list.push_back(dir);
    }

    // A profile of its own: an office the user has open would otherwise take the request and
    // the conversion would yield nothing. It lives in the folder and goes with it, and so do
    // the temporary files LibreOffice makes (lu*.tmp), also when it is stopped half-way.
    const std::string profile = (fs::path(dir) / "lo_profile").string();
    const std::string lo_tmp = (fs::path(dir) / "lo_tmp").string();
    std::error_code mk_ec;
    fs::create_directory(fs::path(lo_tmp), mk_ec);
    const std::vector<std::string> env =
        mk_ec ? std::vector<std::string>{} : std::vector<std::string>{"TMPDIR=" + lo_tmp, "TMP=" + lo_tmp, "TEMP=" + lo_tmp};
    // An absolute input path: a name beginning with "-" or looking like a URL stays a file name.
    std::error_code ec;
    const std::string input = fs::absolute(fs::u8path(path), ec).string();
    // The import filter is named, never guessed: left to itself LibreOffice reads any bytes as
    // plain text and "converts" them. A filter that cannot read the file gives up at once; a
    // run that hangs ends the conversion at its time-out.
    for (const std::string& filter : import_filters(path)) {
        const std::vector<std::string> argv = {soffice,      "-env:UserInstallation=" + file_url(profile),
                                               "--headless", "--infilter=" + filter,
                                               "--convert-to", "docx",
                                               "--outdir",   dir,
                                               ec ? path : input};
        ProgramResult res;
        try {
            res = run_program(argv, opts.timeout, env);
        } catch (const std::exception& e) {
            throw Error(std::string("调用 LibreOffice 失败：") + e.what());
        }
        if (res.exit_status != 0) {
            std::string msg = text::strip(repair_utf8(res.err));
            if (msg.empty()) msg = text::strip(repair_utf8(res.out));
            if (text::length(msg) > MESSAGE_CHARS) msg = text::slice(msg, 0, static_cast<long>(MESSAGE_CHARS));
            throw Error("LibreOffice 转换失败：" + msg);
        }
        std::error_code list_ec;
        for (const auto& entry : fs::directory_iterator(fs::path(dir), list_ec)) {
            const std::string name = entry.path().filename().string();
            const std::string low = text::valid_utf8(name) ? text::lower(name) : name;
            if (!text::ends_with(low, ".docx")) continue;
            const std::string out = (fs::path(dir) / name).string();
            if (!is_valid_docx(out))
                throw Error("LibreOffice 转换「" + path + "」得到的不是有效的 .docx 文件，请确认文件未损坏。");
            return out;
        }
        // This filter could not read the file: the next one may.
    }
    throw Error("LibreOffice 未能把「" + path + "」读作 Word 或 WPS 文档，未生成 .docx 文件，请确认文件未损坏。");
}

NormalizedInput normalize_input(const std::string& path, const ConvertOptions& opts) {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(fs::u8path(path), ec)) throw FileError("文件不存在：" + path);
    const std::string ext = extension_of(path);
    if (ext == ".docx") return {path, std::nullopt};
    if (ext != ".doc" && ext != ".wps" && !looks_like_ole2(path)) return {path, std::nullopt};
    // A legacy file must be one before anything is converted.
    check_legacy_signature(path);

    const fs::path abs = fs::absolute(fs::u8path(path), ec);
    const std::string workdir = ec ? std::string(".") : abs.parent_path().string();
    const std::optional<std::string> soffice = opts.find_soffice ? opts.find_soffice() : std::nullopt;
    if (soffice) return {convert_doc_to_docx(path, *soffice, opts), LIBREOFFICE_NOTE};
    NormalizedInput hook = convert_doc_via_ms_app(path, workdir);
    if (!hook.docx_path.empty()) return hook;
    throw Error(LEGACY_FORMAT_MESSAGE);
}

}  // namespace detail

NormalizedInput normalize_input(const std::string& path) {
    return detail::normalize_input(path, detail::real_convert_options());
}

std::optional<std::string> find_soffice() {
    const char* p = std::getenv("PATH");
    return detail::find_soffice_in(p ? p : "", detail::SOFFICE_FIXED_LOCATIONS);
}

void cleanup_conv_dirs() {
    for (;;) {
        std::lock_guard<std::mutex> removing(removing_mutex);
        std::string dir;
        {
            std::lock_guard<std::mutex> lock(conv_mutex);
            if (conv_list.empty()) return;
            dir = conv_list.back();
            conv_list.pop_back();
        }
        remove_newest_first({dir});
    }
}

void stop_conversions() {
    detail::stop_all_programs();
    std::vector<std::string> dirs;
    {
        std::lock_guard<std::mutex> removing(removing_mutex);
        std::lock_guard<std::mutex> lock(conv_mutex);
        conv_stopped = true;
        dirs.swap(conv_list);
    }
    remove_newest_first(std::move(dirs));
}

}  // namespace qorv::engine
