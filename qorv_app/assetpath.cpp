/*
 * Turns an asset name into an ordered list of absolute paths and picks the first one that is a
 * regular file. Process facts come from /proc and getcwd, folders are derived from them, and
 * joining and normalising work on text alone, so the disk is consulted only to read the facts and
 * to probe candidates. Overloads without a facts argument read the facts afresh on every call and
 * then hand over to the ones that take them.
 */
#include "qorv_app/assetpath.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace qorv::assetpath {

const std::vector<std::string> REQUIRED_ASSETS = {"logo.png", "icon.png", "icon.ico", "icon.icns"};
// Desktop litter that a packaging step could sweep up from an assets folder.
const std::vector<std::string> FORBIDDEN_ASSETS = {".DS_Store", "Thumbs.db", "desktop.ini"};

namespace detail {

std::string join(const std::string& a, const std::string& b) {
    if (!b.empty() && b.front() == '/') return b;
    // No slash is added to an empty first part, since that would turn the relative "logo.png" into
    // the absolute "/logo.png".
    if (a.empty()) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

std::string normalise(const std::string& path) {
    bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string> parts;
    std::size_t i = 0;
    // The bound includes path.size(): after a trailing slash i equals the size, substr still
    // accepts it, and the empty part it yields is skipped.
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A relative path keeps the ".." it cannot resolve, so "a/../../b" gives "../b"; an
            // absolute one cannot climb above the root, so "/../b" gives "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += "/";
        out += parts[k];
    }
    if (out.empty()) out = ".";
    return out;
}

namespace {

std::optional<std::string> absolute(const std::string& p, const std::optional<std::string>& cwd) {
    if (!p.empty() && p.front() == '/') return normalise(p);
    if (!cwd) return std::nullopt;
    return normalise(join(*cwd, p));
}

std::string folder_part(const std::string& p) {
    auto k = p.rfind('/');
    if (k == std::string::npos) return "";
    // Without this case "/prog" would yield an empty folder, which runtime_bases drops.
    if (k == 0) return "/";
    return p.substr(0, k);
}

std::string read_link(const char* path) {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the returned length marks the end of the text.
    ssize_t n = ::readlink(path, buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string program_dir() { return folder_part(read_link("/proc/self/exe")); }

std::vector<std::string> runtime_bases(const ProcessFacts& facts) {
    std::vector<std::string> raw;
    if (facts.argv0) raw.push_back(*facts.argv0);
    raw.push_back(facts.executable);
    std::vector<std::string> out;
    auto add = [&](const std::string& d) {
        if (d.empty()) return;
        for (const auto& e : out)
            if (e == d) return;
        out.push_back(d);
    };
    // The order decides probing priority: the folder of argv0, then that of the executable, then
    // the working folder; a repeated folder keeps its first place.
    for (const auto& r : raw) {
        if (r.empty()) continue;
        auto a = absolute(r, facts.cwd);
        if (a) add(folder_part(*a));
    }
    if (facts.cwd) add(*facts.cwd);
    return out;
}

}  // namespace detail

ProcessFacts current_facts() {
    ProcessFacts f;
    // If the executable link cannot be read, this is the relative "qorv_app", which candidates
    // resolves against the working folder.
    f.package_dir = detail::join(detail::program_dir(), "qorv_app");
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The arguments in cmdline are separated by zero bytes, so c_str() cuts the text after the
    // first one.
    if (!cmd.empty()) f.argv0 = std::string(cmd.c_str());
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) f.executable.assign(exe, static_cast<std::size_t>(n));
    char wd[PATH_MAX];
    if (::getcwd(wd, sizeof wd)) f.cwd = std::string(wd);
    return f;
}

std::vector<std::string> candidates(const std::string& name, const ProcessFacts& facts) {
    using detail::join;
    std::vector<std::string> raw;
    // The package's own assets come before any runtime folder. An absolute name passes through
    // each join unchanged, so the whole list then shrinks to that one path.
    raw.push_back(join(join(facts.package_dir, "assets"), name));
    raw.push_back(join(join(join(facts.package_dir, ".."), "assets"), name));
    for (const auto& base : detail::runtime_bases(facts)) {
        raw.push_back(join(join(base, "assets"), name));
        raw.push_back(join(join(join(base, "qorv_app"), "assets"), name));
        raw.push_back(join(base, name));
    }
    std::vector<std::string> out;
    for (const auto& r : raw) {
        std::optional<std::string> a;
        if (!r.empty() && r.front() == '/')
            a = detail::normalise(r);
        else if (facts.cwd)
            a = detail::normalise(join(*facts.cwd, r));
        if (!a) continue;
        bool dup = false;
        // Repeats are normal: with the program in /opt/q, the base /opt/q produces both package
        // paths again.
        for (const auto& e : out) dup = dup || e == *a;
        if (!dup) out.push_back(*a);
    }
    return out;
}

std::vector<std::string> candidates(const std::string& name) { return candidates(name, current_facts()); }

std::optional<std::string> find_asset(const std::string& name, const ProcessFacts& facts) {
    for (const auto& c : candidates(name, facts)) {
        struct stat st{};
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return c;
    }
    return std::nullopt;
}

std::optional<std::string> find_asset(const std::string& name) { return find_asset(name, current_facts()); }

std::string asset_dir() { return detail::normalise(detail::join(current_facts().package_dir, "assets")); }

std::vector<std::string> missing_assets(const ProcessFacts& facts) {
    std::vector<std::string> out;
    for (const auto& n : REQUIRED_ASSETS)
        if (!find_asset(n, facts)) out.push_back(n);
    return out;
}

std::vector<std::string> missing_assets() { return missing_assets(current_facts()); }

}  // namespace qorv::assetpath
