#include "qorv_app/engine/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "qorv_app/core/common/fileio.hpp"

extern char** environ;

namespace qorv::engine::detail {

namespace {

// Collected output beyond this is dropped: only the first few hundred characters are ever shown.
constexpr std::size_t OUTPUT_CAP = 1 << 20;

// The programs running now, by the id of their process group (their own pid). A pid leaves
// the list before it is reaped, so a stop never signals a group whose id was reused.
std::mutex running_mutex;
std::vector<pid_t> running_groups;
bool stopping = false;

void forget(pid_t pid) {
    std::lock_guard<std::mutex> lock(running_mutex);
    running_groups.erase(std::remove(running_groups.begin(), running_groups.end(), pid), running_groups.end());
}

// Whether a process of the group is still alive (not a zombie).
bool group_alive(pid_t pgid) {
    DIR* d = ::opendir("/proc");
    if (!d) return false;
    bool alive = false;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string stat;
        try {
            stat = fileio::read_all(std::string("/proc/") + e->d_name + "/stat");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == pgid && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(d);
    return alive;
}

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct SpawnSetup {
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    SpawnSetup() {
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_init(&attr);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
    }
};

bool leader_ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT keeps it a zombie: its pid, and so the group id, cannot be reused before we kill.
    int rc;
    do {
        rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    // ECHILD: the host ignores SIGCHLD and the system reaped it already.
    if (rc < 0) return errno == ECHILD;
    return info.si_pid == pid;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Reads what is there without blocking; false once the stream is closed.
bool drain(int fd, std::string& into) {
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (into.size() < OUTPUT_CAP) into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    if (argv.empty()) throw ProgramFailure("没有要运行的程序");
    int p_out[2], p_err[2];
    if (::pipe2(p_out, O_CLOEXEC | O_NONBLOCK) != 0) throw ProgramFailure(std::string("无法创建管道：") + fileio::errno_text(errno));
    Fd out_r(p_out[0]), out_w(p_out[1]);
    if (::pipe2(p_err, O_CLOEXEC | O_NONBLOCK) != 0) throw ProgramFailure(std::string("无法创建管道：") + fileio::errno_text(errno));
    Fd err_r(p_err[0]), err_w(p_err[1]);
    // The child's ends block as usual.
    ::fcntl(out_w.fd, F_SETFL, 0);
    ::fcntl(err_w.fd, F_SETFL, 0);

    SpawnSetup s;
    posix_spawn_file_actions_addopen(&s.fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&s.fa, out_w.fd, 1);
    posix_spawn_file_actions_adddup2(&s.fa, err_w.fd, 2);
    // Descriptors of the host program (the window's, say) stay out of the child.
    posix_spawn_file_actions_addclosefrom_np(&s.fa, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &defaults);
    posix_spawnattr_setpgroup(&s.attr, 0);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc;
    {
        // Started and listed in one step, so that a stop either prevents it or sees it.
        std::lock_guard<std::mutex> lock(running_mutex);
        if (stopping) throw ProgramFailure("程序正在退出，未启动 " + argv[0]);
        rc = ::posix_spawn(&pid, args[0], &s.fa, &s.attr, args.data(), environ);
        if (rc == 0) running_groups.push_back(pid);
    }
    out_w.reset();
    err_w.reset();
    if (rc != 0) throw ProgramFailure("无法启动 " + argv[0] + "（" + fileio::errno_text(rc) + "）");

    ProgramResult res;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + timeout;
    bool out_open = true, err_open = true, group_killed = false;
    std::chrono::steady_clock::time_point killed_at{};
    for (;;) {
        pollfd fds[2];
        nfds_t n = 0;
        if (out_open) fds[n++] = {out_r.fd, POLLIN, 0};
        if (err_open) fds[n++] = {err_r.fd, POLLIN, 0};
        if (n > 0) {
            int pr = ::poll(fds, n, 50);
            if (pr < 0 && errno != EINTR) ::usleep(20000);
        } else {
            ::usleep(20000);
        }
        if (out_open) out_open = drain(out_r.fd, res.out);
        if (err_open) err_open = drain(err_r.fd, res.err);

        const bool ended = leader_ended(pid);
        if (ended && !group_killed) {
            // Anything the program left behind in its group would hold the folder or the output.
            ::kill(-pid, SIGKILL);
            group_killed = true;
            killed_at = std::chrono::steady_clock::now();
        }
        if (ended && !out_open && !err_open) break;
        // Output held open by a process that left the group: stop waiting for it.
        if (ended && std::chrono::steady_clock::now() - killed_at > std::chrono::seconds(2)) break;
        if (!ended && std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            forget(pid);
            reap(pid);
            const auto secs = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count() / 1000.0;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", secs);
            throw ProgramFailure(argv[0] + " 运行超过 " + buf + " 秒仍未结束，已将其连同子进程一并停止");
        }
    }
    forget(pid);
    res.exit_status = reap(pid);
    return res;
}

void stop_all_programs() {
    std::vector<pid_t> groups;
    {
        std::lock_guard<std::mutex> lock(running_mutex);
        stopping = true;
        groups = running_groups;
        // Signalled while listed: the leaders are not reaped yet, so the ids are still theirs.
        for (pid_t g : groups) ::kill(-g, SIGKILL);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (pid_t g : groups)
        while (group_alive(g) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace qorv::engine::detail
