#include "tests/proc_util.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace proc {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

}  // namespace

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        std::filesystem::path cand = std::filesystem::path(dir.empty() ? "." : dir) / program;
        if (::access(cand.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(cand)) return true;
        start = end + 1;
    }
    return false;
}

Result run(const std::vector<std::string>& argv, int timeout_seconds) {
    Result res;
    if (argv.empty()) return res;
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return res;
    Fd rd{pipefd[0]}, wr{pipefd[1]};

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, wr.fd, 1);
    posix_spawn_file_actions_adddup2(&fa, wr.fd, 2);
    // Its own process group, so that a time-out can end the helpers it starts as well.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    wr.reset();
    if (rc != 0) return res;
    res.started = true;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    char buf[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            res.timed_out = true;
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd p{rd.fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        ssize_t got = ::read(rd.fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // every writer has closed: the program is done (or detached)
        res.output.append(buf, static_cast<std::size_t>(got));
    }
    int status = 0;
    if (!res.timed_out) {
        // The output is closed but the program may still be ending; it gets the rest of the time.
        for (;;) {
            pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) break;
            if (w < 0 && errno != EINTR) return res;
            if (std::chrono::steady_clock::now() >= deadline) {
                res.timed_out = true;
                ::kill(-pid, SIGKILL);
                break;
            }
            ::usleep(20000);
        }
    }
    if (res.timed_out) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return res;
    }
    res.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return res;
}

Budget::Budget(int seconds) : end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}

int Budget::left() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    return ms <= 0 ? 0 : static_cast<int>((ms + 999) / 1000);
}

}  // namespace proc
