// Whole-file reading and writing that never leaves a half-written file and never overwrites
// the user's own input.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qorv::fileio {

// True when both paths name one existing file (another spelling or a link counts).
bool same_file(const std::string& a, const std::string& b);
// True when both paths name one place: one existing file, or, for a file not written yet,
// the same path once resolved; a link is followed also when what it names does not exist
// yet, so that two destinations are told apart before either is written.
bool same_target(const std::string& a, const std::string& b);
// Throws qorv::WriteError when `dst` exists and is no regular file: a folder, a device, a
// FIFO, a socket, or a link to one. Writing there would replace the node or block on it.
void refuse_special_destination(const std::string& dst);
// Throws qorv::WriteError when `dst` is one of `protected_paths` (compared as files), or
// exists and is no regular file (refuse_special_destination).
void refuse_overwrite(const std::string& dst, const std::vector<std::string>& protected_paths);
// A result under construction: a new file in the folder of its destination under a hidden
// name of its own (".NAME.tmp…"), created exclusively, so that a leftover of an earlier run
// (one stopped by SIGKILL) or another writer's file is never taken over, only passed by.
// The file is removed when the object goes without commit(), and also when SIGINT, SIGTERM
// or SIGHUP stop the process meanwhile (the handlers go in as a file is made; a signal that
// the process ignores stays ignored, and a handler that was there before runs after the
// removal).
class TempFile {
public:
    // Throws qorv::WriteError when no file can be made there.
    explicit TempFile(const std::string& destination);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // Closes the file and renames it onto the destination; from then on nothing is removed.
    // Throws qorv::WriteError (the file is removed).
    void commit();

private:
    std::string destination_;
    std::string path_;
    int fd_ = -1;
    int slot_ = -1;  // the entry of the signal-time removal list, -1 for none
};

// Writes `data` to a temporary file beside `path`, then renames it into place: on failure
// no file is left and an existing `path` is untouched. Throws qorv::WriteError.
void write_atomic(const std::string& path, std::string_view data);
// Whole file; throws qorv::FileError.
std::string read_all(const std::string& path);
// The system's text for an errno value; unlike std::strerror safe on any thread.
std::string errno_text(int err);

}  // namespace qorv::fileio
