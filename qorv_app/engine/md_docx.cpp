// A Markdown report as a small .docx of its own: one paragraph per non-blank line, three
// heading styles, "• " bullets; written with the archive writer alone.
#include <zip.h>

#include <ctime>
#include <filesystem>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/wml.hpp"
#include "qorv_app/engine/engine.hpp"

namespace qorv::engine {

namespace fs = std::filesystem;

namespace {

// Turns Markdown text into a minimal Word package. The text is cut into lines, paragraph() maps
// each line to one WordprocessingML paragraph or to nothing, and md_package_parts() joins the
// results between fixed XML constants and returns the parts as name and content pairs.
// md_to_docx() then writes those pairs to a zip archive and commits it. The part names, the
// content type overrides and the relationship targets refer to each other, so they have to be
// changed together. DECL and REL_NS stay above the constants built from them, since initialisation
// follows the order of definition.
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

const std::string CONTENT_TYPES =
    DECL +
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "</Types>";

const std::string PACKAGE_RELS =
    DECL + "<Relationships xmlns=\"" + REL_NS +
    "\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// A target is resolved against the folder of the part that owns the relationships: "styles.xml"
// here means word/styles.xml, whereas the package-level target has to spell out "word/".
const std::string DOCUMENT_RELS =
    DECL + "<Relationships xmlns=\"" + REL_NS +
    "\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// The w:styleId values are what paragraph() writes into w:pStyle, so the two must match exactly.
// w:sz counts half-points: 21 is 10.5 pt body text, and 32, 26 and 22 give headings of 16, 13 and
// 11 pt.
const std::string STYLES =
    DECL + "<w:styles xmlns:w=\"" + docxutils::W +
    "\">"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:rPr><w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"宋体\"/><w:sz w:val=\"21\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:b/><w:sz w:val=\"26\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading3\"><w:name w:val=\"heading 3\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:rPr><w:b/><w:sz w:val=\"22\"/></w:rPr></w:style>"
    "</w:styles>";

// Lengths are in twentieths of a point: 11906 by 16838 is A4 portrait and 1440 is a one-inch
// margin.
const std::string SECT_PR =
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr>";

// A blank line gives an empty string, so it adds no paragraph at all. Each prefix includes its
// space, so the heading tests exclude one another, and "#### x" or "#x" matches none of them and
// stays body text with its marks.
std::string paragraph(const std::string& line) {
    const std::string trimmed = text::strip(line);
    if (trimmed.empty()) return "";
    std::string style, body;
    if (text::starts_with(trimmed, "### ")) {
        style = "Heading3";
        body = trimmed.substr(4);
    } else if (text::starts_with(trimmed, "## ")) {
        style = "Heading2";
        body = trimmed.substr(3);
    } else if (text::starts_with(trimmed, "# ")) {
        style = "Heading1";
        body = trimmed.substr(2);
    } else {
        body = trimmed;
    }
    // Emphasis and code marks are dropped, not turned into formatting, which lets the whole line
    // be a single run.
    body = text::replace_all(body, "**", "");
    body = text::replace_all(body, "`", "");
    // The test reads the untouched line, while the cut applies to the cleaned one: "- **Total** 5"
    // has become "- Total 5" and ends as "• Total 5".
    if (text::starts_with(trimmed, "- ") || text::starts_with(trimmed, "* "))
        body = "\xE2\x80\xA2 " + text::slice_from(body, 2);
    std::string p = "<w:p>";
    if (!style.empty()) p += "<w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr>";
    // Escaping comes last, so the marker handling above sees the plain characters. The preserve
    // attribute keeps outer spaces, such as the one left in front when "#" is followed by two
    // spaces.
    p += "<w:r><w:t xml:space=\"preserve\">" + detail::esc(body) + "</w:t></w:r></w:p>";
    return p;
}

}  // namespace

namespace detail {

std::string esc(std::string_view t) {
    // The ampersand goes first; replaced later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    std::string s = text::replace_all(t, "&", "&amp;");
    s = text::replace_all(s, "<", "&lt;");
    s = text::replace_all(s, ">", "&gt;");
    s = text::replace_all(s, "\"", "&quot;");
    return s;
}

std::vector<std::pair<std::string, std::string>> md_package_parts(const std::string& md_text) {
    // Lines are split first (vertical tab, form feed and the separators are line boundaries),
    // then each line loses what XML cannot carry.
    std::string body;
    for (const std::string& line : text::splitlines(repair_utf8(md_text))) body += paragraph(xml_safe(line));
    // The section properties must be the last child of w:body, so they follow the paragraphs.
    // Empty input still gives a complete document, with no paragraphs in it.
    const std::string document =
        DECL + "<w:document xmlns:w=\"" + docxutils::W + "\"><w:body>" + body + SECT_PR + "</w:body></w:document>";
    return {{"[Content_Types].xml", CONTENT_TYPES},
            {"_rels/.rels", PACKAGE_RELS},
            {"word/document.xml", document},
            {"word/styles.xml", STYLES},
            {"word/_rels/document.xml.rels", DOCUMENT_RELS}};
}

}  // namespace detail

void md_to_docx(const std::string& md_text, const std::string& out_docx, const std::vector<std::string>& keep) {
    fileio::refuse_overwrite(out_docx, keep);
    // Declared before the archive, and so destroyed after it: the zip sources below point into
    // these strings.
    const auto parts = detail::md_package_parts(md_text);

    // Built beside its name and renamed into place: the old file stays until the new one is whole.
    zipio::OutputArchive archive(out_docx);
    zip_t* const za = archive.handle();
    const std::time_t now = std::time(nullptr);
    for (const auto& [name, data] : parts) {
        // The final 0 leaves the buffer with the caller, and libzip reads it only when the archive
        // is written out.
        zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
        if (!src) throw WriteError("写入输出文件失败：" + out_docx + "（" + zip_strerror(za) + "）");
        zip_int64_t idx = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // zip_file_add takes over the source only on success, so a failed call leaves it to be
            // freed here.
            zip_source_free(src);
            throw WriteError("写入输出文件失败：" + out_docx + "（" + zip_strerror(za) + "）");
        }
        const auto i = static_cast<zip_uint64_t>(idx);
        // The Unix mode sits in the upper 16 bits of the attributes: 0100644 marks a regular file
        // with rw-r--r-- permissions.
        if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 6) < 0 || zip_file_set_mtime(za, i, now, 0) < 0 ||
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) < 0)
            throw WriteError("写入输出文件失败：" + out_docx + "（" + zip_strerror(za) + "）");
    }
    archive.commit();
}

}  // namespace qorv::engine
