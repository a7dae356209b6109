#include "qorv_app/engine/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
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

// The processes of a group (not zombies).
std::vector<pid_t> group_members(pid_t pgid) {
    std::vector<pid_t> out;
    DIR* d = ::opendir("/proc");
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string stat;
        try {
            stat = fileio::read_all(std::string("/proc/") + e->d_name + "/stat");
        } catch (const std::exception&) {
            continue;
        }
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        long ppid = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &ppid, &pgrp) != 3) continue;
        if (pgrp == pgid && state != 'Z' && state != 'X') out.push_back(static_cast<pid_t>(std::atol(e->d_name)));
    }
    ::closedir(d);
    return out;
}

bool stopped(pid_t pid) {
    try {
        const std::string stat = fileio::read_all("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() &&
               (stat[close + 2] == 'T' || stat[close + 2] == 'Z' || stat[close + 2] == 'X');
    } catch (const std::exception&) {
        return true;  // gone
    }
}

// The file-system paths of the sockets that the processes hold: their descriptors name the
// sockets' inodes, and the kernel's table of local sockets names their paths.
std::vector<std::string> bound_socket_paths(const std::vector<pid_t>& pids) {
    std::set<std::string> inodes;
    for (pid_t pid : pids) {
        const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd";
        DIR* d = ::opendir(fd_dir.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            char buf[64];
            const ssize_t n = ::readlink((fd_dir + "/" + e->d_name).c_str(), buf, sizeof buf - 1);
            if (n <= 0) continue;
            const std::string link(buf, static_cast<std::size_t>(n));
            if (link.rfind("socket:[", 0) == 0 && link.back() == ']') inodes.insert(link.substr(8, link.size() - 9));
        }
        ::closedir(d);
    }
    std::vector<std::string> paths;
    if (inodes.empty()) return paths;
    std::string table;
    try {
        table = fileio::read_all("/proc/net/unix");
    } catch (const std::exception&) {
        return paths;
    }
    // Num RefCount Protocol Flags Type St Inode Path
    std::size_t start = 0;
    while (start < table.size()) {
        std::size_t end = table.find('\n', start);
        if (end == std::string::npos) end = table.size();
        const std::string line = table.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> words;
        std::size_t i = 0;
        while (i < line.size() && words.size() < 8) {
            while (i < line.size() && line[i] == ' ') ++i;
            std::size_t j = i;
            while (j < line.size() && (line[j] != ' ' || words.size() == 7)) ++j;
            if (j > i) words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.size() == 8 && inodes.count(words[6]) && !words[7].empty() && words[7][0] == '/')
            paths.push_back(words[7]);
    }
    return paths;
}

// Whether a process of the group is still alive (not a zombie).
bool group_alive(pid_t pgid) { return !group_members(pgid).empty(); }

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

void kill_group(int pgid) {
    // Stopped first, so that no process of it binds a socket while its sockets are read.
    ::kill(-pgid, SIGSTOP);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    std::vector<pid_t> members = group_members(pgid);
    for (pid_t m : members)
        while (!stopped(m) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<std::string> sockets = bound_socket_paths(members);
    ::kill(-pgid, SIGKILL);
    for (const std::string& path : sockets) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) ::unlink(path.c_str());
    }
}

ProgramResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                          const std::vector<std::string>& env) {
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
    // The environment: ours, with the given variables in place of our own of those names.
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view var(*e);
        const std::string_view name = var.substr(0, var.find('='));
        bool replaced = false;
        for (const auto& v : env) replaced = replaced || std::string_view(v).substr(0, v.find('=')) == name;
        if (!replaced) envp.push_back(*e);
    }
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc;
    {
        // Started and listed in one step, so that a stop either prevents it or sees it.
        std::lock_guard<std::mutex> lock(running_mutex);
        if (stopping) throw ProgramFailure("程序正在退出，未启动 " + argv[0]);
        rc = ::posix_spawn(&pid, args[0], &s.fa, &s.attr, args.data(), envp.data());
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
            kill_group(pid);
            group_killed = true;
            killed_at = std::chrono::steady_clock::now();
        }
        if (ended && !out_open && !err_open) break;
        // Output held open by a process that left the group: stop waiting for it.
        if (ended && std::chrono::steady_clock::now() - killed_at > std::chrono::seconds(2)) break;
        if (!ended && std::chrono::steady_clock::now() >= deadline) {
            kill_group(pid);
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
        for (pid_t g : groups) kill_group(g);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (pid_t g : groups)
        while (group_alive(g) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace qorv::engine::detail
