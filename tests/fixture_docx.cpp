/*
 * Writes lists of named byte strings as ZIP files through libzip and supplies the smallest set of
 * parts around a document body. Both forms of make_docx end in the one that takes a compression
 * choice per entry. That one settles the path, adds the entries in order and writes them out when
 * the archive is closed. A failure along the way discards the archive and throws.
 */
#include "tests/fixture_docx.hpp"

#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "qorv_app/core/docxutils/package.hpp"

namespace fixture {

namespace {

// A folder gets a file of a fresh name inside it; anything else is the file itself.
std::string target_path(const std::string& dir_or_path) {
    // Shared by all calls in the process; together with the process id it keeps file names apart
    // when several test processes use one folder.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    // A path that does not exist is no folder, so it is taken as the file to create.
    if (!std::filesystem::is_directory(dir_or_path, ec)) return dir_or_path;
    return (std::filesystem::path(dir_or_path) /
            ("fixture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".docx"))
        .string();
}

}  // namespace

std::string make_docx(const std::string& dir_or_path, const EntryList& entries) {
    std::string path = target_path(dir_or_path);
    int err = 0;
    // ZIP_TRUNCATE drops the entries of an existing file, so the result holds just the given ones.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("fixture: cannot create " + path);
    for (const Entry& e : entries) {
        // libzip reads the buffer at zip_close; the caller's entries outlive that call.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        // Without ZIP_FL_OVERWRITE libzip refuses a name already in the archive, so duplicate
        // entries end in the exception below.
        zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it
            // still has to be freed here.
            if (src) zip_source_free(src);
            zip_discard(za);
            throw std::runtime_error("fixture: cannot add " + e.name);
        }
        // The last argument, 0, selects the method's default compression level.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    if (zip_close(za) != 0) {
        // A failed zip_close leaves the archive open, so it must be discarded to release it.
        zip_discard(za);
        throw std::runtime_error("fixture: cannot write " + path);
    }
    return path;
}

std::string make_docx(const std::string& dir_or_path, const Entries& entries, bool stored) {
    EntryList list;
    list.reserve(entries.size());
    // The list holds its own copies of names and data and lives until the inner call returns,
    // which covers the zip_close that reads them.
    for (const auto& [name, data] : entries) list.emplace_back(name, data, stored);
    return make_docx(dir_or_path, list);
}

std::string document_xml(const std::string& body_xml) {
    // QORV_W_URI must be a string literal, as it is joined to its neighbours at compile time. The
    // root binds only the w and r prefixes; a body using others has to declare them.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"" QORV_W_URI
           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
           body_xml + "</w:body></w:document>";
}

Entries minimal_package(const std::string& body_xml, const Entries& extra) {
    Entries e = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", document_xml(body_xml)},
    };
    // Extras follow the three fixed parts in the given order and do not replace a part of the same
    // name.
    for (const auto& x : extra) e.push_back(x);
    return e;
}

}  // namespace fixture
