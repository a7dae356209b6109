#include "qorv_app/core/common/zip.hpp"

#include <zip.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <system_error>

#include "qorv_app/core/common/errors.hpp"

namespace qorv::zipio {

namespace fs = std::filesystem;

Archive::Archive(const std::string& path) : path_(path) {
    std::error_code ec;
    auto st = fs::status(fs::u8path(path), ec);
    if (ec || !fs::exists(st)) throw FileError("文件不存在或无法访问：" + path);
    if (fs::is_directory(st)) throw FileError("路径是文件夹而不是文件：" + path);
    {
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
        if (err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ)
            throw FileError("无法读取文件：" + path + "（" + msg + "）");
        throw BadZipError("不是有效的 .docx（ZIP）文件：" + path + "（" + msg + "）");
    }
    zip_int64_t n = zip_get_num_entries(za_, 0);
    // libzip opens a zero-byte file as an empty archive; no package is empty.
    if (n <= 0) {
        zip_discard(za_);
        za_ = nullptr;
        throw BadZipError("不是有效的 .docx（ZIP）文件：" + path + "（压缩包为空）");
    }
    names_.reserve(static_cast<std::size_t>(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* nm = zip_get_name(za_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        names_.emplace_back(nm ? nm : "");
    }
}

Archive::~Archive() { close(); }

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
    read_index_chunks(index, [&](std::string_view piece) { out.append(piece); }, &out);
    return out;
}

void Archive::read_index_chunks(std::uint64_t index, const std::function<void(std::string_view)>& sink,
                                std::string* whole) const {
    if (!za_) throw BadZipError("压缩包已关闭：" + path_);
    const std::string& name = names_.at(index);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, index, 0, &st) != 0)
        throw BadZipError("压缩包条目损坏：" + name + "（" + zip_strerror(za_) + "）");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > MAX_ENTRY_BYTES)
        throw BadZipError("压缩包条目过大：" + name + "（解压后超过 512 MiB）");
    zip_file_t* f = zip_fopen_index(za_, index, 0);
    if (!f) throw BadZipError("无法读取压缩包条目：" + name + "（" + zip_strerror(za_) + "）");
    // Closes the entry however the reading ends (the sink may throw).
    struct Closer {
        zip_file_t* f;
        ~Closer() {
            if (f) zip_fclose(f);
        }
    } closer{f};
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
        if (total > MAX_ENTRY_BYTES) throw BadZipError("压缩包条目过大：" + name + "（解压后超过 512 MiB）");
        sink(std::string_view(buf, static_cast<std::size_t>(got)));
    }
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

bool looks_like_zip(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    char sig[4] = {};
    if (!in.read(sig, 4)) return false;
    return sig[0] == 'P' && sig[1] == 'K' &&
           ((sig[2] == 3 && sig[3] == 4) || (sig[2] == 5 && sig[3] == 6));
}

}  // namespace qorv::zipio
