// Finds the program's asset files (the window icon and its other images) in whichever layout
// the program was installed: the package folder's assets, an assets folder beside it, beside
// the executable, or below the working folder. Keeps no state; any thread may call it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qorv::assetpath {

// Files that must ship with the program, and files that must never ship.
extern const std::vector<std::string> REQUIRED_ASSETS;
extern const std::vector<std::string> FORBIDDEN_ASSETS;

// The start-up facts the lookup depends on; read from the running process by default.
struct ProcessFacts {
    std::string package_dir;           // the package folder: program folder joined with qorv_app
    std::optional<std::string> argv0;  // the program path of the start, absent without argv
    std::string executable;            // the running executable, empty when unknown
    std::optional<std::string> cwd;    // absent when the working folder is gone
};
ProcessFacts current_facts();

// Every place where `name` may lie, in probing order, existing or not.
std::vector<std::string> candidates(const std::string& name);
std::vector<std::string> candidates(const std::string& name, const ProcessFacts& facts);
// The first candidate that is an existing regular file (links followed), or nullopt.
std::optional<std::string> find_asset(const std::string& name);
std::optional<std::string> find_asset(const std::string& name, const ProcessFacts& facts);
// The package's own assets folder (need not exist).
std::string asset_dir();
// Names of REQUIRED_ASSETS that find_asset cannot find, in list order.
std::vector<std::string> missing_assets();
std::vector<std::string> missing_assets(const ProcessFacts& facts);

namespace detail {
// Absolute, de-duplicated folders derived from the process facts.
std::vector<std::string> runtime_bases(const ProcessFacts& facts);
// Textual normalisation: collapses "//", drops ".", resolves ".." (no file-system access).
std::string normalise(const std::string& path);
// Joins like a path join: an absolute component discards what came before.
std::string join(const std::string& a, const std::string& b);
// The folder of the running executable (its package folder's parent).
std::string program_dir();
}  // namespace detail

}  // namespace qorv::assetpath
