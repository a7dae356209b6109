/*
 * Builds a small .docx as strings of XML, packs them with libzip into a ZIP archive held in
 * memory, and puts the finished bytes on disk. The public function checks the target path first,
 * then asks for the list of parts, zips it and passes the result to the atomic file writer. Caller
 * texts pass through one escaping function before they enter the markup. Part names, relationship
 * targets, content types and the table style id refer to each other across the builders, so a
 * change to one has to be carried into the others.
 */
#include "qorv_app/core/report_docx/report_docx.hpp"

#include <zip.h>

#include <ctime>
#include <filesystem>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/wml.hpp"

namespace qorv::report_docx {

namespace fs = std::filesystem;

namespace {

// Every part starts with this, since an XML declaration is valid only at the very beginning of the
// text.
const char* const DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
// A prefix: the kind of relationship, such as "styles", is appended directly, so the final slash
// has to stay.
const char* const OD_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Texts of the package properties; the core properties always carry this title.
const char* const CORE_TITLE = "论文格式修改明细";
const char* const CREATOR = "稿匠";
const char* const APPLICATION = "稿匠 v1.3.5";
const char* const COMPANY = "稿匠";
const char* const DESCRIPTION = "稿匠自动生成的论文格式修改明细";

// A single line of 4 eighths of a point in the automatic colour on every edge.
std::string borders() {
    std::string out = "<w:tblBorders>";
    for (const char* edge : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += std::string("<w:") + edge + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
    return out + "</w:tblBorders>";
}

// Columns decide the shape of the table: each row gets exactly one cell per column. With six
// columns, a row of four texts ends in two empty cells, and a seventh text would be ignored.
std::string table(const std::vector<Column>& columns, const std::vector<Row>& rows) {
    std::string header = "<w:tr>";
    for (const auto& [name, width] : columns) header += detail::cell(name, width, true);
    header += "</w:tr>";
    std::string body;
    for (const Row& row : rows) {
        body += "<w:tr>";
        for (std::size_t k = 0; k < columns.size(); ++k)
            body += detail::cell(k < row.size() ? std::string_view(row[k]) : std::string_view(), columns[k].second);
        body += "</w:tr>";
    }
    // The grid repeats the cell widths and stands after the table properties and before the first
    // row, the order WordprocessingML prescribes.
    std::string grid = "<w:tblGrid>";
    for (const auto& col : columns) grid += "<w:gridCol w:w=\"" + std::to_string(col.second) + "\"/>";
    grid += "</w:tblGrid>";
    return "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/>" + borders() +
           "</w:tblPr>" + grid + header + body + "</w:tbl>";
}

// The two defaults go by file extension, and the overrides name single parts with a leading slash.
// A new part under word/ needs its own override, otherwise it counts as plain application/xml.
std::string content_types() {
    const std::string ov = "application/vnd.openxmlformats-";
    return std::string(DECL) + "<Types xmlns=\"" + CT_NS + "\">" +
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"" + ov +
           "officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" ContentType=\"" + ov +
           "officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" ContentType=\"" + ov +
           "package.core-properties+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" ContentType=\"" + ov +
           "officedocument.extended-properties+xml\"/>"
           "</Types>";
}

// Targets here are relative to the root of the package; the first one is how a reader finds the
// main document.
std::string package_rels() {
    return std::string(DECL) + "<Relationships xmlns=\"" + REL_NS + "\">" + "<Relationship Id=\"rId1\" Type=\"" +
           OD_REL + "officeDocument\" Target=\"word/document.xml\"/>" +
           "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
           "metadata/core-properties\" Target=\"docProps/core.xml\"/>" +
           "<Relationship Id=\"rId3\" Type=\"" + OD_REL + "extended-properties\" Target=\"docProps/app.xml\"/>" +
           "</Relationships>";
}

// The target is relative to the folder of the document part, so "styles.xml" means
// word/styles.xml.
std::string document_rels() {
    return std::string(DECL) + "<Relationships xmlns=\"" + REL_NS + "\">" + "<Relationship Id=\"rId1\" Type=\"" +
           OD_REL + "styles\" Target=\"styles.xml\"/></Relationships>";
}

// The default size 21 is in half-points, that is 10.5 points, and applies to runs without a size
// of their own. The style id TableGrid has to match the one table() refers to.
std::string styles() {
    return std::string(DECL) + "<w:styles xmlns:w=\"" + docxutils::W + "\">" +
           "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:eastAsia=\"" + detail::esc(EASTASIA) + "\" w:ascii=\"" +
           detail::esc(ASCII) + "\" w:hAnsi=\"" + detail::esc(ASCII) + "\"/><w:sz w:val=\"21\"/></w:rPr></w:rPrDefault>" +
           "</w:docDefaults>" + "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table Grid\"/>" +
           "<w:tblPr>" + borders() + "</w:tblPr></w:style></w:styles>";
}

// The schema of the extended properties knows no author or comment element: the author is
// the core properties' creator, and the note goes into their description.
std::string core_props() {
    return std::string(DECL) +
           "<cp:coreProperties"
           " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
           " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           "<dc:title>" + detail::esc(CORE_TITLE) + "</dc:title><dc:creator>" + detail::esc(CREATOR) + "</dc:creator>" +
           "<dc:description>" + detail::esc(DESCRIPTION) + "</dc:description></cp:coreProperties>";
}

std::string app_props() {
    return std::string(DECL) +
           "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">" +
           "<Application>" + detail::esc(APPLICATION) + "</Application><Company>" + detail::esc(COMPANY) + "</Company>" +
           "</Properties>";
}

[[noreturn]] void fail_write(const std::string& path, const std::string& what) {
    throw WriteError("写入修改明细报告失败：" + path + "（" + what + "）");
}

// The ZIP archive of the parts, built in memory.
std::string zip_bytes(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& path) {
    // This throws, so each failure branch below must copy its message and release its libzip
    // handles before calling it.
    auto fail = [&](const std::string& what) { fail_write(path, what); };
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty buffer source that libzip fills when the archive is closed; no file is involved.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!src) {
        std::string msg = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        fail(msg);
    }
    // On success the archive takes over the source; on failure it still belongs to this function,
    // which therefore frees it.
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    if (!za) {
        std::string msg = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        zip_source_free(src);
        fail(msg);
    }
    zip_error_fini(&ze);
    zip_source_keep(src);  // the archive's close drops its reference; the bytes are read after
    const std::time_t now = std::time(nullptr);
    for (const auto& [name, text] : parts) {
        // The last argument 0 means libzip neither copies nor frees the text. It reads it only at
        // zip_close, so the parts must stay alive and unchanged until then.
        zip_source_t* data = zip_source_buffer(za, text.data(), text.size(), 0);
        zip_int64_t idx = data ? zip_file_add(za, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // Adding an entry hands its source to the archive only when it succeeds, so a rejected
            // one is freed here.
            if (data) zip_source_free(data);
            // The message is copied first because its text belongs to the archive, which is
            // discarded next.
            std::string msg = zip_strerror(za);
            zip_discard(za);
            zip_source_free(src);
            fail("无法加入条目 " + name + "：" + msg);
        }
        const auto i = static_cast<zip_uint64_t>(idx);
        // Deflate at level 6, and the same modification time for every entry.
        if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) < 0 || zip_file_set_mtime(za, i, now, 0) < 0) {
            std::string msg = zip_strerror(za);
            zip_discard(za);
            zip_source_free(src);
            fail("无法设置条目 " + name + "：" + msg);
        }
    }
    // Compression and writing happen here, so errors in the entries may show up only now. A failed
    // close leaves the archive open, and it has to be discarded explicitly.
    if (zip_close(za) != 0) {
        std::string msg = zip_strerror(za);
        zip_discard(za);
        zip_source_free(src);
        fail(msg);
    }
    std::string out;
    zip_stat_t st;
    // The size may be used only if its valid flag is set; the source is opened last, so this
    // branch never has an open source to close.
    if (zip_source_stat(src, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(src) != 0) {
        zip_source_free(src);
        fail("无法读出压缩包");
    }
    out.resize(st.size);
    zip_int64_t got = out.empty() ? 0 : zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    // A short read counts as a failure too, so a truncated archive is never returned. Source and
    // handle are already released at this point.
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) fail("无法读出压缩包");
    return out;
}

}  // namespace

namespace detail {

// The ampersand has to be replaced first, or the entities made for the angle brackets would be
// escaped again. "a<b&c" becomes "a<b&amp;c" and then "a&lt;b&amp;c".
std::string esc(std::string_view s) {
    std::string out = text::replace_all(text::xml_safe(s), "&", "&amp;");
    out = text::replace_all(out, "<", "&lt;");
    return text::replace_all(out, ">", "&gt;");
}

std::string esc(std::int64_t n) { return std::to_string(n); }

// Without bold and size the run gets no properties at all and takes the document defaults. When
// both are given, bold precedes size as the schema orders them. The preserve attribute keeps
// leading and trailing spaces, which a reader may otherwise strip.
std::string para(std::string_view text, bool bold, std::int64_t size) {
    std::string rpr;
    if (bold || size != 0) {
        rpr = "<w:rPr>";
        if (bold) rpr += "<w:b/>";
        if (size != 0) rpr += "<w:sz w:val=\"" + std::to_string(size) + "\"/>";
        rpr += "</w:rPr>";
    }
    return "<w:p><w:r>" + rpr + "<w:t xml:space=\"preserve\">" + detail::esc(text) + "</w:t></w:r></w:p>";
}

// The paragraph inside is written even for an empty text, because a table cell must contain at
// least one.
std::string cell(std::string_view text, std::int64_t width, bool bold) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"" + std::to_string(width) + "\" w:type=\"dxa\"/></w:tcPr><w:p><w:r>" +
           (bold ? "<w:rPr><w:b/></w:rPr>" : "") + "<w:t xml:space=\"preserve\">" + detail::esc(text) +
           "</w:t></w:r></w:p></w:tc>";
}

std::vector<std::pair<std::string, std::string>> package_parts(const std::string& title,
                                                                 const std::vector<std::string>& summary,
                                                                 const std::vector<Column>& columns,
                                                                 const std::vector<Row>& rows) {
    // 28 half-points make a title of 14 points.
    std::string body = detail::para(title, true, 28);
    for (const std::string& s : summary) body += detail::para(s);
    // Keeps a blank line between the summary and the table.
    body += detail::para(" ");
    body += table(columns, rows);
    std::string document =
        std::string(DECL) + "<w:document xmlns:w=\"" + docxutils::W + "\"><w:body>" + body + "</w:body></w:document>";
    // Entry names carry no leading slash, unlike the names in the content types, but must
    // otherwise agree with them and with the relationship targets.
    return {
        {"[Content_Types].xml", content_types()},
        {"_rels/.rels", package_rels()},
        {"word/document.xml", std::move(document)},
        {"word/styles.xml", styles()},
        {"word/_rels/document.xml.rels", document_rels()},
        {"docProps/core.xml", core_props()},
        {"docProps/app.xml", app_props()},
    };
}

}  // namespace detail

// The checks run from cheap to costly, and the package is complete in memory before the target
// file is touched. A failure while zipping can therefore leave a newly created folder behind, but
// no partial report.
std::string write_change_report(const std::string& path, const std::string& title,
                                const std::vector<std::string>& summary, const std::vector<Column>& columns,
                                const std::vector<Row>& rows, const std::vector<std::string>& protected_paths) {
    if (path.empty()) throw WriteError("修改明细报告的路径为空");
    fileio::refuse_overwrite(path, protected_paths);
    std::error_code ec;
    // Made absolute so that a bare name like "report.docx" has a parent folder; its parent path
    // would otherwise be empty and could not be created.
    const fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) throw WriteError("无法确定修改明细报告的位置：" + path + "（" + ec.message() + "）");
    if (fs::is_directory(p, ec)) throw WriteError("输出路径是文件夹，不是文件：" + path);
    // Succeeds when the folder already exists, and sets the error code afresh, so a result left by
    // the directory test does not count.
    fs::create_directories(p.parent_path(), ec);
    if (ec) throw WriteError("无法创建文件夹：" + p.parent_path().string() + "（" + ec.message() + "）");
    const std::string bytes = zip_bytes(detail::package_parts(title, summary, columns, rows), path);
    fileio::write_atomic(path, bytes);
    return path;
}

}  // namespace qorv::report_docx
