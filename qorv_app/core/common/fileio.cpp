#include "qorv_app/core/common/fileio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "qorv_app/core/common/errors.hpp"

namespace qorv::fileio {

namespace fs = std::filesystem;

namespace {

// strerror_r comes in two kinds: the GNU one returns its text (not always in buf), the POSIX one
// fills buf and returns 0.
[[maybe_unused]] std::string strerror_result(const char* text, const char*) { return text; }
[[maybe_unused]] std::string strerror_result(int rc, const char* buf) {
    return rc == 0 ? std::string(buf) : std::string();
}

}  // namespace

std::string errno_text(int err) {
    char buf[256] = {0};
    std::string text = strerror_result(::strerror_r(err, buf, sizeof buf), buf);
    return text.empty() ? "错误 " + std::to_string(err) : text;
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (!fs::exists(fs::u8path(a), ec) || !fs::exists(fs::u8path(b), ec)) return false;
    bool eq = fs::equivalent(fs::u8path(a), fs::u8path(b), ec);
    return !ec && eq;
}

void refuse_overwrite(const std::string& dst, const std::vector<std::string>& protected_paths) {
    for (const auto& p : protected_paths)
        if (same_file(dst, p)) throw WriteError("输出文件不能与输入文件相同（不会改动您的原文件）：" + dst);
}

std::string temp_path_beside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    fs::path p = fs::u8path(path);
    fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::random_device rd;
    for (;;) {
        std::string name = "." + p.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                           std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
        fs::path cand = dir / name;
        std::error_code ec;
        if (!fs::exists(cand, ec)) return cand.string();
    }
}

void write_atomic(const std::string& path, std::string_view data) {
    std::string tmp = temp_path_beside(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw WriteError("无法创建输出文件：" + path + "（" + errno_text(errno) + "）");
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw WriteError("写入输出文件失败：" + path + "（" + errno_text(e) + "）");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw WriteError("写入输出文件失败：" + path + "（" + errno_text(e) + "）");
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw WriteError("无法写出输出文件：" + path + "（" + errno_text(e) + "）");
    }
}

std::string read_all(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(path), ec)) throw FileError("文件不存在或无法访问：" + path);
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) throw FileError("无法读取文件：" + path);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FileError("读取文件失败：" + path);
    return out;
}

}  // namespace qorv::fileio
