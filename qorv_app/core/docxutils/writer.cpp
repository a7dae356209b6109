// Writing a new package from a source archive, with parts replaced or added.
//
// Entries that nobody replaces are transferred as their compressed bytes (no inflate and
// deflate round trip), so they come out byte for byte as they went in. The package is built
// in a temporary file beside the destination and renamed into place only when complete: the
// user's file is never touched, and a failed or interrupted write leaves nothing behind.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/writer.hpp"

namespace qorv::docxutils {

namespace fs = std::filesystem;

namespace {

// A data source that always fails to read: stands in for the entry a test names in
// WriteOptions::fail_entry.
zip_int64_t failing_source(void*, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT:
            if (len < sizeof(zip_stat_t)) return -1;
            zip_stat_init(static_cast<zip_stat_t*>(data));
            return sizeof(zip_stat_t);
        case ZIP_SOURCE_ERROR: {
            if (len < 2 * sizeof(int)) return -1;
            int* e = static_cast<int*>(data);
            e[0] = ZIP_ER_READ;
            e[1] = 5;  // EIO
            return 2 * sizeof(int);
        }
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

// The packed bytes of a part, handed to libzip as data compressed already: it writes them as
// they are, with the size and checksum the packer noted.
struct PackedSource {
    explicit PackedSource(const PackedPart* p) : part(p) { zip_error_init(&error); }
    ~PackedSource() { zip_error_fini(&error); }
    const PackedPart* part;
    std::size_t pos = 0;
    zip_error_t error;  // never set: reading memory does not fail
};

zip_int64_t packed_source(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<PackedSource*>(user);
    switch (cmd) {
        case ZIP_SOURCE_OPEN:
            s->pos = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const std::size_t n = std::min<std::size_t>(len, s->part->deflated.size() - s->pos);
            std::memcpy(data, s->part->deflated.data() + s->pos, n);
            s->pos += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_FREE:
            delete s;
            return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t)) return -1;
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = s->part->size;
            st->comp_size = s->part->deflated.size();
            st->crc = s->part->crc;
            st->comp_method = ZIP_CM_DEFLATE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                        ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            return -1;
    }
}

zip_source_t* packed_entry_source(zip_t* out, const PackedPart& part) {
    auto* s = new PackedSource(&part);
    zip_source_t* src = zip_source_function(out, packed_source, s);
    if (!src) delete s;
    return src;
}

// zlib's own default level; libzip's "default" (0) would mean its best and slowest one.
constexpr zip_uint32_t DEFLATE_LEVEL = 1;

[[noreturn]] void fail_write(const std::string& dst, const std::string& what, zip_t* za) {
    throw WriteError("写入输出文件失败：" + dst + "（" + what + (za ? "：" + std::string(zip_strerror(za)) : "") +
                     "）");
}

void check_destination(const std::string& src, const std::string& dst) {
    std::error_code ec;
    fs::path d = fs::u8path(dst);
    if (fileio::same_file(src, dst)) throw WriteError("输出文件不能与源文件相同：" + dst);
    fileio::refuse_special_destination(dst);
    fs::path dir = d.has_parent_path() ? d.parent_path() : fs::path(".");
    if (!fs::is_directory(dir, ec)) throw WriteError("输出文件夹不存在：" + dir.string());
}

zip_source_t* raw_entry_source(zip_t* out, zip_t* in, zip_uint64_t index) {
#if LIBZIP_VERSION_MAJOR > 1 || (LIBZIP_VERSION_MAJOR == 1 && LIBZIP_VERSION_MINOR >= 8)
    (void)out;
    return zip_source_zip_create(in, index, ZIP_FL_COMPRESSED, 0, -1, nullptr);
#else
    return zip_source_zip(out, in, index, ZIP_FL_COMPRESSED, 0, -1);
#endif
}

// Names stored without the UTF-8 flag are code page 437 by the ZIP convention; keep each name
// in the encoding its source entry declared.
zip_flags_t name_encoding(zip_t* in, zip_uint64_t index) {
    const char* raw = zip_get_name(in, index, ZIP_FL_ENC_RAW);
    const char* strict = zip_get_name(in, index, ZIP_FL_ENC_STRICT);
    if (raw && strict && std::string_view(raw) != std::string_view(strict)) return ZIP_FL_ENC_CP437;
    return ZIP_FL_ENC_UTF_8;
}

void copy_extra_fields(zip_t* in, zip_uint64_t from, zip_t* out, zip_uint64_t to, zip_flags_t where,
                       const std::string& dst) {
    zip_int16_t n = zip_file_extra_fields_count(in, from, where);
    for (zip_int16_t k = 0; k < n; ++k) {
        zip_uint16_t id = 0, len = 0;
        const zip_uint8_t* data =
            zip_file_extra_field_get(in, from, static_cast<zip_uint16_t>(k), &id, &len, where);
        if (!data) continue;
        // libzip writes its own Zip64, Unicode-name/comment and AES fields; those it refuses.
        if (id == 0x0001 || id == 0x7075 || id == 0x6375 || id == 0x9901) continue;
        if (zip_file_extra_field_set(out, to, id, ZIP_EXTRA_FIELD_NEW, data, len, where) < 0)
            fail_write(dst, "无法复制条目的扩展字段", out);
    }
}

// The source entry's header on the new entry: modification time, attributes (and with them
// the "made by" system), comment and extra fields.
void copy_header(zip_t* in, zip_uint64_t from, const zip_stat_t& st, zip_t* out, zip_uint64_t to,
                 const std::string& dst) {
    if ((st.valid & ZIP_STAT_MTIME) && zip_file_set_mtime(out, to, st.mtime, 0) < 0)
        fail_write(dst, "无法设置条目时间", out);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(in, from, 0, &opsys, &attr) == 0 &&
        zip_file_set_external_attributes(out, to, 0, opsys, attr) < 0)
        fail_write(dst, "无法设置条目属性", out);
    zip_uint32_t clen = 0;
    const char* comment = zip_file_get_comment(in, from, &clen, ZIP_FL_ENC_RAW);
    if (comment && clen > 0 && zip_file_set_comment(out, to, comment, static_cast<zip_uint16_t>(clen), 0) < 0)
        fail_write(dst, "无法设置条目注释", out);
    copy_extra_fields(in, from, out, to, ZIP_FL_CENTRAL, dst);
    copy_extra_fields(in, from, out, to, ZIP_FL_LOCAL, dst);
}

zip_stat_t stat_entry(const Archive& z, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.handle(), index, 0, &st) != 0)
        throw BadZipError("压缩包条目损坏：" + z.names().at(index) + "（" + zip_strerror(z.handle()) + "）");
    return st;
}

}  // namespace

struct PartPacker::State {
    z_stream z{};
    PackedPart part;
    bool open = false;
};

PartPacker::PartPacker() : st_(std::make_unique<State>()) {
    // Raw deflate (no zlib header), as a ZIP entry holds it.
    if (deflateInit2(&st_->z, static_cast<int>(DEFLATE_LEVEL), Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    st_->open = true;
    st_->part.crc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
}

PartPacker::~PartPacker() {
    if (st_->open) deflateEnd(&st_->z);
}

namespace {
void deflate_step(z_stream& z, std::string& out, std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[16384];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
        out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}
}  // namespace

void PartPacker::feed(std::string_view piece) {
    // zlib counts in uInt: pieces beyond its reach go in parts.
    constexpr std::size_t STEP = std::size_t(1) << 30;
    while (!piece.empty()) {
        const std::string_view now = piece.substr(0, STEP);
        st_->part.crc = static_cast<std::uint32_t>(
            crc32(st_->part.crc, reinterpret_cast<const Bytef*>(now.data()), static_cast<uInt>(now.size())));
        st_->part.size += now.size();
        deflate_step(st_->z, st_->part.deflated, now, Z_NO_FLUSH);
        piece.remove_prefix(now.size());
    }
}

PackedPart PartPacker::finish() {
    deflate_step(st_->z, st_->part.deflated, {}, Z_FINISH);
    deflateEnd(&st_->z);
    st_->open = false;
    st_->part.deflated.shrink_to_fit();
    return std::move(st_->part);
}

void PartReplacements::set_packed(const std::string& name, PackedPart part) {
    // One home for a name: a packed part stands in for text stored before under it.
    std::erase_if(items, [&](const auto& it) { return it.first == name; });
    for (auto& it : packed)
        if (it.first == name) {
            it.second = std::move(part);
            return;
        }
    packed.emplace_back(name, std::move(part));
}

const PackedPart* PartReplacements::get_packed(const std::string& name) const {
    for (const auto& it : packed)
        if (it.first == name) return &it.second;
    return nullptr;
}

void PartReplacements::set(const std::string& name, std::string text) {
    std::erase_if(packed, [&](const auto& it) { return it.first == name; });
    for (auto& it : items)
        if (it.first == name) {
            it.second = std::move(text);
            return;
        }
    items.emplace_back(name, std::move(text));
}

const std::string* PartReplacements::get(const std::string& name) const {
    for (const auto& it : items)
        if (it.first == name) return &it.second;
    return nullptr;
}

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements, const WriteOptions& options) {
    const std::string& fail_name = options.fail_entry;

    Archive z(src_zip_path);  // FileError or BadZipError; nothing is created before this
    check_destination(src_zip_path, dst_path);

    zipio::OutputArchive archive(dst_path);
    zip_t* const out = archive.handle();
    zip_t* in = z.handle();
    const auto& names = z.names();

    // libzip keeps one entry per name: a name the source holds twice is written once, in the
    // place of its first occurrence, with the data of the last one (which is what readers see).
    std::unordered_map<std::string, zip_uint64_t> last_of;
    for (zip_uint64_t i = 0; i < names.size(); ++i) last_of[names[i]] = i;

    std::unordered_set<std::string> written;
    for (zip_uint64_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (!written.insert(name).second) continue;
        const zip_stat_t head = stat_entry(z, i);
        const std::string* text = replacements.get(name);
        const PackedPart* packed = text ? nullptr : replacements.get_packed(name);
        zip_source_t* data = nullptr;
        zip_int32_t method = ZIP_CM_DEFLATE;
        if (!fail_name.empty() && name == fail_name) {
            data = zip_source_function(out, failing_source, nullptr);
        } else if (packed) {
            // A source entry kept stored stays stored: libzip inflates the packed bytes for it.
            data = packed_entry_source(out, *packed);
            if ((head.valid & ZIP_STAT_COMP_METHOD) && head.comp_method == ZIP_CM_STORE) method = ZIP_CM_STORE;
        } else if (text) {
            data = zip_source_buffer(out, text->data(), text->size(), 0);
            if ((head.valid & ZIP_STAT_COMP_METHOD) && head.comp_method == ZIP_CM_STORE) method = ZIP_CM_STORE;
        } else {
            const zip_uint64_t from = last_of[name];
            // The transfer below moves compressed bytes unchecked; read the entry once so that a
            // damaged one (checksum, method, encryption) fails here instead of being passed on.
            // The bytes are only counted, never kept.
            (void)z.read_chunks(name, [](std::string_view) {});
            const zip_stat_t body = from == i ? head : stat_entry(z, from);
            method = (body.valid & ZIP_STAT_COMP_METHOD) ? body.comp_method : ZIP_CM_STORE;
            data = raw_entry_source(out, in, from);
        }
        if (!data) fail_write(dst_path, "无法读取条目 " + name, out);
        zip_int64_t idx = zip_file_add(out, name.c_str(), data, name_encoding(in, i));
        if (idx < 0) {
            zip_source_free(data);
            fail_write(dst_path, "无法加入条目 " + name, out);
        }
        const auto to = static_cast<zip_uint64_t>(idx);
        // Copied entries keep their compressed bytes; the level matters only for new data.
        if (zip_set_file_compression(out, to, method, method == ZIP_CM_DEFLATE ? DEFLATE_LEVEL : 0) < 0)
            fail_write(dst_path, "条目 " + name + " 的压缩方式不受支持", out);
        copy_header(in, i, head, out, to, dst_path);
    }

    // A new or replaced entry, from its text or from its data deflated as it was written.
    auto add_entry = [&](const std::string& name, auto&& make_source) {
        if (!written.insert(name).second) return;
        const bool fail = !fail_name.empty() && name == fail_name;
        zip_source_t* data = fail ? zip_source_function(out, failing_source, nullptr) : make_source();
        if (!data) fail_write(dst_path, "无法加入条目 " + name, out);
        zip_int64_t idx = zip_file_add(out, name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(data);
            fail_write(dst_path, "无法加入条目 " + name, out);
        }
        const auto to = static_cast<zip_uint64_t>(idx);
        if (zip_set_file_compression(out, to, ZIP_CM_DEFLATE, DEFLATE_LEVEL) < 0 ||
            zip_file_set_mtime(out, to, std::time(nullptr), 0) < 0 ||
            zip_file_set_external_attributes(out, to, 0, ZIP_OPSYS_UNIX, 0100600u << 16) < 0)
            fail_write(dst_path, "无法设置条目 " + name, out);
    };
    for (const auto& [name, text] : replacements.items)
        add_entry(name, [&, &text = text] { return zip_source_buffer(out, text.data(), text.size(), 0); });
    for (const auto& [name, part] : replacements.packed)
        add_entry(name, [&, &part = part] { return packed_entry_source(out, part); });

    // libzip writes everything now; the file is renamed into place only when whole.
    archive.commit();
}

void write_docx(const std::string& src_zip_path, const std::string& dst_path, const std::string& new_document_xml) {
    PartReplacements r;
    r.set("word/document.xml", new_document_xml);
    write_docx_files(src_zip_path, dst_path, r);
}

}  // namespace qorv::docxutils
