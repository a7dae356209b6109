// Read access to ZIP archives (the .docx package) on libzip.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct zip;

namespace qorv::zipio {

// No single entry may inflate past this; a larger one is a BadZipError, not an exhausted machine.
constexpr std::uint64_t MAX_ENTRY_BYTES = 512ull * 1024 * 1024;
// Nor may all the entries read through one open archive together: a package of many parts
// just under the entry cap is refused in the same way once their sum passes this.
constexpr std::uint64_t MAX_TOTAL_BYTES = 1024ull * 1024 * 1024;

class Archive {
public:
    // Opens for reading. Throws qorv::FileError when the path is no readable file and
    // qorv::BadZipError when the file is no ZIP archive (an empty file included).
    explicit Archive(const std::string& path);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    const std::string& path() const { return path_; }
    // Entry names in central-directory order (duplicates included).
    const std::vector<std::string>& names() const { return names_; }
    bool has(const std::string& name) const;
    // Whole entry, decompressed and checksum-verified; nullopt when there is no such entry.
    // With duplicate names the later entry of the central directory wins.
    // Throws qorv::BadZipError for a damaged entry, one larger than MAX_ENTRY_BYTES, or one
    // that would take what this archive has inflated past MAX_TOTAL_BYTES.
    std::optional<std::string> read(const std::string& name) const;
    std::string read_index(std::uint64_t index) const;
    // The same entry handed to `sink` in pieces as it inflates (same checks and errors; a
    // damaged entry may show only after some pieces went out). False when there is no entry.
    bool read_chunks(const std::string& name, const std::function<void(std::string_view)>& sink) const;
    zip* handle() const { return za_; }
    void close();

private:
    void read_index_chunks(std::uint64_t index, const std::function<void(std::string_view)>& sink,
                           std::string* whole = nullptr) const;
    std::string path_;
    zip* za_ = nullptr;
    std::vector<std::string> names_;
    // Bytes inflated by every read so far, held against MAX_TOTAL_BYTES.
    mutable std::uint64_t inflated_ = 0;
};

// A new archive built in a hidden temporary file beside its destination (fileio::TempFile)
// and renamed onto the destination by commit(). Until then the destination is untouched, and
// the partial file goes when the build fails, when the object goes without commit(), and when
// SIGINT, SIGTERM or SIGHUP stop the process.
class OutputArchive {
public:
    // Throws qorv::WriteError when the file cannot be made.
    explicit OutputArchive(const std::string& destination);
    ~OutputArchive();
    OutputArchive(const OutputArchive&) = delete;
    OutputArchive& operator=(const OutputArchive&) = delete;

    zip* handle() const { return za_; }
    // Writes every entry and the central directory, then renames the file into place.
    // Throws qorv::WriteError; nothing is left behind then.
    void commit();

    struct Sink;  // the file that libzip writes through

private:
    std::string destination_;
    std::unique_ptr<Sink> sink_;
    zip* za_ = nullptr;
};

// True when the file begins like a ZIP archive (local header or empty-archive signature).
bool looks_like_zip(const std::string& path);

}  // namespace qorv::zipio
