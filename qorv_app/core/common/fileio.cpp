#include "qorv_app/core/common/fileio.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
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

namespace {

// The place a path names: its final links followed (dangling ones included) and the rest made
// canonical as far as it exists.
fs::path resolved(const std::string& path) {
    std::error_code ec;
    fs::path cur = fs::absolute(fs::u8path(path), ec);
    if (ec) return fs::u8path(path).lexically_normal();
    for (int hop = 0; hop < 40; ++hop) {  // the kernel's own limit on a chain of links
        std::error_code e1, e2;
        const fs::path dir = fs::weakly_canonical(cur.parent_path(), e1);
        if (!e1) cur = dir / cur.filename();
        if (!fs::is_symlink(fs::symlink_status(cur, e2)) || e2) break;
        const fs::path target = fs::read_symlink(cur, e2);
        if (e2) break;
        cur = target.is_absolute() ? target : cur.parent_path() / target;
    }
    fs::path out = fs::weakly_canonical(cur, ec);
    return ec ? cur.lexically_normal() : out;
}

}  // namespace

bool same_target(const std::string& a, const std::string& b) {
    if (same_file(a, b)) return true;
    return resolved(a) == resolved(b);
}

void refuse_special_destination(const std::string& dst) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::u8path(dst), ec);  // follows links
    if (ec || !fs::exists(st) || fs::is_regular_file(st)) return;
    if (fs::is_directory(st)) throw WriteError("输出路径是文件夹，不是文件：" + dst);
    throw WriteError("输出路径不是普通文件（设备、管道等），不会写入：" + dst);
}

void refuse_overwrite(const std::string& dst, const std::vector<std::string>& protected_paths) {
    for (const auto& p : protected_paths)
        if (same_file(dst, p)) throw WriteError("输出文件不能与输入文件相同（不会改动您的原文件）：" + dst);
    refuse_special_destination(dst);
}

namespace {

// ---- Removal on SIGINT, SIGTERM and SIGHUP -------------------------------------------------
//
// The handler may run on any thread at any moment, so it reads only this fixed table, each
// entry published by an atomic state, and calls only async-signal-safe functions.

constexpr int SLOTS = 64;
constexpr std::size_t SLOT_PATH = 4096;
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 to be removed on a signal
    char path[SLOT_PATH];
};
Slot g_slots[SLOTS];
struct sigaction g_previous[3];

void remove_listed_files() {
    for (Slot& s : g_slots)
        if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.path);
}

void on_stop_signal(int sig, siginfo_t* info, void* context) {
    const int saved = errno;
    remove_listed_files();
    for (int i = 0; i < 3; ++i) {
        if (STOP_SIGNALS[i] != sig) continue;
        const struct sigaction& prev = g_previous[i];
        if (prev.sa_flags & SA_SIGINFO) {
            if (prev.sa_sigaction) prev.sa_sigaction(sig, info, context);
        } else if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
            prev.sa_handler(sig);
        } else {
            // The default action, as if nobody had been listening: the process ends by the
            // signal once this handler returns.
            ::sigaction(sig, &prev, nullptr);
            ::raise(sig);
        }
    }
    errno = saved;
}

// Puts the handler in for each stop signal whose action is neither it nor "ignore", keeping
// the action found for the handler to pass the signal on to. Asked on every listing, so that
// a disposition set after the first one (by a test, or by a library) is honoured too.
void install_stop_handlers() {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    for (int i = 0; i < 3; ++i) {
        struct sigaction now{};
        if (::sigaction(STOP_SIGNALS[i], nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_stop_signal) continue;
        if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;  // stays ignored
        g_previous[i] = now;  // read by the handler only once it is in, below
        struct sigaction mine{};
        mine.sa_sigaction = on_stop_signal;
        mine.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&mine.sa_mask);
        for (int other : STOP_SIGNALS) sigaddset(&mine.sa_mask, other);
        ::sigaction(STOP_SIGNALS[i], &mine, nullptr);
    }
}

// The entry now holding `path`, or -1 when the table is full or the path too long (the file
// is then removed on every ordinary end, only not on a signal).
int list_for_removal(const std::string& path) {
    if (path.size() >= SLOT_PATH) return -1;
    install_stop_handlers();
    for (int i = 0; i < SLOTS; ++i) {
        int free_state = 0;
        if (!g_slots[i].state.compare_exchange_strong(free_state, 1, std::memory_order_acq_rel)) continue;
        std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
        g_slots[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void unlist(int slot) {
    if (slot >= 0) g_slots[slot].state.store(0, std::memory_order_release);
}

}  // namespace

TempFile::TempFile(const std::string& destination) : destination_(destination) {
    static std::atomic<unsigned> counter{0};
    const fs::path p = fs::u8path(destination);
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::random_device rd;
    for (int attempt = 0;; ++attempt) {
        const std::string name = "." + p.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
                                 std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
        path_ = (dir / name).string();
        // Listed before it exists, so that no moment is left in which a signal would leave it.
        slot_ = list_for_removal(path_);
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        const int e = errno;
        unlist(slot_);
        slot_ = -1;
        if (e != EEXIST || attempt >= 100)
            throw WriteError("无法创建输出文件：" + destination + "（" + errno_text(e) + "）");
    }
}

TempFile::~TempFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    unlist(slot_);
}

void TempFile::commit() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        throw WriteError("写入输出文件失败：" + destination_ + "（" + errno_text(e) + "）");
    }
    if (std::rename(path_.c_str(), destination_.c_str()) != 0) {
        const int e = errno;
        throw WriteError("无法写出输出文件：" + destination_ + "（" + errno_text(e) + "）");
    }
    path_.clear();
    unlist(slot_);
    slot_ = -1;
}

void write_atomic(const std::string& path, std::string_view data) {
    refuse_special_destination(path);
    TempFile tmp(path);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(tmp.fd(), data.data() + done, data.size() - done);
        if (n < 0) {
            const int e = errno;
            if (e == EINTR) continue;
            throw WriteError("写入输出文件失败：" + path + "（" + errno_text(e) + "）");
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(tmp.fd()) != 0) {
        const int e = errno;
        throw WriteError("写入输出文件失败：" + path + "（" + errno_text(e) + "）");
    }
    tmp.commit();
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
