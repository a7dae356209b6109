/*
 * Wraps libzip in two classes: one reads an archive under limits on how much may be inflated, the
 * other builds a new archive that reaches its destination only at the end. Reading by name looks
 * up an index in the list cached at opening, and both forms of reading end in read_index_chunks,
 * where the bytes are inflated, counted and passed on. On the writing side, callers add entries
 * through handle(), and commit() closes the archive. That close drives sink_callback, which writes
 * to the temporary file, and the rename follows.
 */
#include "qorv_app/core/common/zip.hpp"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <system_error>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"

namespace qorv::zipio {

namespace fs = std::filesystem;

namespace {

std::string entry_too_large(const std::string& name) { return "压缩包条目过大：" + name + "（解压后超过 512 MiB）"; }
std::string package_too_large(const std::string& name) {
    return "压缩包条目过大：" + name + "（与已读条目合计解压后超过 1 GiB）";
}

}  // namespace

Archive::Archive(const std::string& path) : path_(path) {
    std::error_code ec;
    auto st = fs::status(fs::u8path(path), ec);
    if (ec || !fs::exists(st)) throw FileError("文件不存在或无法访问：" + path);
    if (fs::is_directory(st)) throw FileError("路径是文件夹而不是文件：" + path);
    {
        // Tried before libzip so that a file that cannot be opened is a FileError, not a
        // BadZipError. The block closes the stream before zip_open runs.
        std::ifstream probe(fs::u8path(path), std::ios::binary);
        if (!probe) throw FileError("无法读取文件：" + path);
    }
    int err = 0;
    za_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
    if (!za_) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        std::string msg = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        // Codes for failing to open or read the file stay FileError; all others count as a bad
        // archive.
        if (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            throw FileError("无法读取文件：" + path + "（" + msg + "）");
        throw BadZipError("不是有效的 .docx（ZIP）文件：" + path + "（" + msg + "）");
    }
    zip_int64_t n = zip_get_num_entries(za_, 0);
    // libzip opens a zero-byte file as an empty archive; no package is empty.
    if (n <= 0) {
        // The destructor does not run when a constructor throws, so the handle has to be released
        // here.
        zip_discard(za_);
        za_ = nullptr;
        throw BadZipError("不是有效的 .docx（ZIP）文件：" + path + "（压缩包为空）");
    }
    names_.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        // Raw names are the stored bytes without conversion, so lookups compare bytes. A missing
        // name becomes an empty string, not a skipped slot, because positions in names_ must match
        // libzip's entry indexes.
        const char* nm = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names_.emplace_back(nm ? nm : "");
    }
}

Archive::~Archive() { close(); }

// Can be called repeatedly, and the destructor relies on that. names_ survives, so has() still
// answers afterwards while reading an entry throws.
void Archive::close() {
    if (za_) {
        zip_discard(za_);
        za_ = nullptr;
    }
}

bool Archive::has(const std::string& name) const {
    for (const auto& n : names_)
        if (n == name) return true;
    return false;
}

std::optional<std::string> Archive::read(const std::string& name) const {
    // Searches from the end so that the last duplicate wins: with names a, b, a, asking for "a"
    // reads index 2. The test comes before the decrement, so an empty list ends at once without
    // wrapping.
    for (std::size_t i = names_.size(); i-- > 0;)
        if (names_[i] == name) return read_index(i);
    return std::nullopt;
}

bool Archive::read_chunks(const std::string& name, const std::function<void(std::string_view)>& sink) const {
    for (std::size_t i = names_.size(); i-- > 0;)
        if (names_[i] == name) {
            read_index_chunks(i, sink);
            return true;
        }
    return false;
}

std::string Archive::read_index(std::uint64_t index) const {
    std::string out;
    // The bytes arrive through the sink; the extra pointer only lets the buffer be reserved in
    // advance.
    read_index_chunks(index, [&](std::string_view piece) { out.append(piece); }, &out);
    return out;
}

void Archive::read_index_chunks(std::uint64_t index, const std::function<void(std::string_view)>& sink,
                                std::string* whole) const {
    if (!za_) throw BadZipError("压缩包已关闭：" + path_);
    // An index past the list throws std::out_of_range here, before libzip sees it.
    const std::string& name = names_.at(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, index, 0, &st) != 0)
        throw BadZipError("压缩包条目损坏：" + name + "（" + zip_strerror(za_) + "）");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > MAX_ENTRY_BYTES) throw BadZipError(entry_too_large(name));
    // With 600 MiB already inflated, a stated 500 MiB is refused (1100 > 1024) before anything is
    // decompressed. The entry cap is tested first, which keeps st.size small enough that this sum
    // cannot wrap.
    if ((st.valid & ZIP_STAT_SIZE) && inflated_ + st.size > MAX_TOTAL_BYTES) throw BadZipError(package_too_large(name));
    zip_file_t* f = zip_fopen_index(za_, index, 0);
    if (!f) throw BadZipError("无法读取压缩包条目：" + name + "（" + zip_strerror(za_) + "）");
    // Closes the entry however the reading ends (the sink may throw).
    struct Closer {
        zip_file_t* f;
        ~Closer() {
            if (f) zip_fclose(f);
        }
    } closer{f};
    // Reserved only after both caps have passed, so a huge stated size cannot cause a huge
    // allocation.
    if (whole && (st.valid & ZIP_STAT_SIZE)) whole->reserve(static_cast<std::size_t>(st.size));
    char buf[1 << 16];
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) throw BadZipError("压缩包条目损坏：" + name + "（" + zip_error_strerror(zip_file_get_error(f)) + "）");
        if (got == 0) break;
        // The header's size may lie; the cap holds for what actually inflates, and is tested
        // before the bytes are passed on so that no buffer ever grows past it.
        total += static_cast<std::uint64_t>(got);
        // Never reset: reading the same entry twice counts twice, and bytes from a read that
        // failed stay counted.
        inflated_ += static_cast<std::uint64_t>(got);
        // An entry that inflates past the size its header states is damaged (or a bomb that
        // lies to get past the caps above): stopped at once, not after hundreds of MiB.
        if ((st.valid & ZIP_STAT_SIZE) && total > st.size)
            throw BadZipError("压缩包条目损坏：" + name + "（解压后的大小超过记录的 " + std::to_string(st.size) + " 字节）");
        if (total > MAX_ENTRY_BYTES) throw BadZipError(entry_too_large(name));
        if (inflated_ > MAX_TOTAL_BYTES) throw BadZipError(package_too_large(name));
        sink(std::string_view(buf, static_cast<std::size_t>(got)));
    }
    // Disarms the guard first; otherwise the throw below would close the entry a second time.
    // Closing by hand is what makes the result code visible, since the guard drops it.
    closer.f = nullptr;
    int rc = zip_fclose(f);
    if (rc != 0) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, rc);
        std::string msg = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw BadZipError("压缩包条目损坏：" + name + "（" + msg + "）");
    }
}

// ---- Writing --------------------------------------------------------------------------------

struct OutputArchive::Sink {
    explicit Sink(const std::string& destination) : file(destination) { zip_error_init(&error); }
    ~Sink() { zip_error_fini(&error); }
    fileio::TempFile file;
    zip_error_t error;
};

namespace {

// libzip writes the new archive through this source: a file that does not exist yet (so that
// the archive starts empty), written, sought and told on the TempFile's descriptor.
zip_int64_t sink_callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* sink = static_cast<OutputArchive::Sink*>(userdata);
    const int fd = sink->file.fd();
    // Reads errno, so it must be called straight after the failing system call. libzip fetches the
    // stored error later through ZIP_SOURCE_ERROR.
    auto failed = [&](int zip_code) -> zip_int64_t {
        zip_error_set(&sink->error, zip_code, errno);
        return -1;
    };
    switch (cmd) {
        case ZIP_SOURCE_STAT:
            // This pair of codes tells libzip that the file does not exist, which with ZIP_CREATE
            // makes it start a new archive.
            zip_error_set(&sink->error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
        case ZIP_SOURCE_REMOVE:
        case ZIP_SOURCE_COMMIT_WRITE:  // the rename into place is ours, after zip_close
        case ZIP_SOURCE_READ:          // nothing to read: the archive starts empty
        case ZIP_SOURCE_SEEK:
        case ZIP_SOURCE_TELL:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
        case ZIP_SOURCE_ROLLBACK_WRITE:
            // ftruncate does not move the file offset; without the seek, the next write would
            // leave a gap of zeros at the start.
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) return failed(ZIP_ER_WRITE);
            return 0;
        case ZIP_SOURCE_WRITE: {
            const char* p = static_cast<const char*>(data);
            zip_uint64_t done = 0;
            // write may accept less than asked: if 60 of 100 bytes go out, the next round sends
            // the remaining 40 from p + 60. An interrupted call is repeated with done unchanged.
            while (done < len) {
                const ssize_t n = ::write(fd, p + done, static_cast<std::size_t>(len - done));
                if (n < 0) {
                    if (errno == EINTR) continue;
                    return failed(ZIP_ER_WRITE);
                }
                done += static_cast<zip_uint64_t>(n);
            }
            return static_cast<zip_int64_t>(len);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &sink->error);
            if (args == nullptr) return -1;
            if (::lseek(fd, static_cast<off_t>(args->offset), args->whence) < 0) return failed(ZIP_ER_SEEK);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE: {
            // The descriptor's own offset is the only record of the write position, so nothing
            // else may move it while libzip is writing.
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at < 0) return failed(ZIP_ER_TELL);
            return static_cast<zip_int64_t>(at);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&sink->error, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        default:
            zip_error_set(&sink->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

OutputArchive::OutputArchive(const std::string& destination)
    : destination_(destination), sink_(std::make_unique<Sink>(destination)) {
    zip_error_t error;
    zip_error_init(&error);
    // The callback keeps a raw pointer to the Sink, so the Sink must exist before the source and
    // outlive the archive handle.
    zip_source_t* src = zip_source_function_create(sink_callback, sink_.get(), &error);
    if (src != nullptr) {
        za_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &error);
        // libzip takes over the source only when the open succeeds; after a failure it is still
        // ours to free.
        if (za_ == nullptr) zip_source_free(src);
    }
    const std::string msg = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (za_ == nullptr) throw WriteError("无法创建输出文件：" + destination + "（" + msg + "）");
}

OutputArchive::~OutputArchive() {
    // Runs before the members are destroyed, which matters because discarding the archive still
    // calls sink_callback with the Sink.
    if (za_) zip_discard(za_);
}

void OutputArchive::commit() {
    // A failed close leaves the handle valid, so its message can be read and the destructor can
    // discard it. A successful one frees it, hence the null below.
    if (zip_close(za_) != 0) {
        const std::string msg = zip_strerror(za_);
        throw WriteError("写入输出文件失败：" + destination_ + "（" + msg + "）");
    }
    za_ = nullptr;
    sink_->file.commit();
}

bool looks_like_zip(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    char sig[4] = {};
    // A file that cannot be opened or has fewer than four bytes gives false. Only these bytes are
    // examined, so true does not promise that Archive will accept the file.
    if (!in.read(sig, 4)) return false;
    return sig[0] == 'P' && sig[1] == 'K' &&
           ((sig[2] == 3 && sig[3] == 4) || (sig[2] == 5 && sig[3] == 6));
}

}  // namespace qorv::zipio
