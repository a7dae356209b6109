// Opening .docx packages, reading and serialising their XML parts, and writing new packages
// from a source archive with parts replaced or added (Word comments included).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"

#define QORV_W_URI "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
#define QORV_WP_URI "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
#define QORV_A_URI "http://schemas.openxmlformats.org/drawingml/2006/main"
#define QORV_PIC_URI "http://schemas.openxmlformats.org/drawingml/2006/picture"

namespace qorv::docxutils {

using xml::Element;
using zipio::Archive;

// Namespaces and their Clark tag prefixes (built from literals so that no static
// initialisation order can bite).
inline const std::string W = QORV_W_URI;
inline const std::string WR = "{" QORV_W_URI "}";
inline const std::string WP = QORV_WP_URI;
inline const std::string WPR = "{" QORV_WP_URI "}";
inline const std::string A = QORV_A_URI;
inline const std::string AR = "{" QORV_A_URI "}";
inline const std::string PIC = QORV_PIC_URI;
inline const std::string PICR = "{" QORV_PIC_URI "}";

// Frequent WordprocessingML names, made once.
namespace tag {
inline const std::string p = WR + "p";
inline const std::string r = WR + "r";
inline const std::string t = WR + "t";
inline const std::string pPr = WR + "pPr";
inline const std::string rPr = WR + "rPr";
inline const std::string pStyle = WR + "pStyle";
inline const std::string tbl = WR + "tbl";
inline const std::string val = WR + "val";
inline const std::string drawing = WR + "drawing";
inline const std::string pict = WR + "pict";
inline const std::string sectPr = WR + "sectPr";
inline const std::string body = WR + "body";
}  // namespace tag

constexpr std::int64_t EMU_PER_TWIP = 635;
constexpr std::int64_t EMU_PER_CM = 360000;

namespace detail {

constexpr std::int64_t DEFAULT_TEXT_WIDTH_EMU = 5277600;

}  // namespace detail

// The open package and the root (w:document) of its parsed main part. The archive stays
// open for the caller until the handle goes away (or package->close()).
struct DocumentHandle {
    std::unique_ptr<Archive> package;
    std::unique_ptr<Element> root;
};

// Throws FileError, BadZipError, MissingEntryError, DecodeError or ParseError.
DocumentHandle load(const std::string& path);
// Registers w, wp, a and pic as output prefixes (idempotent).
void reg_ns();
// The whole text of a part: fixed declaration line, one line feed, the serialised tree.
std::string to_doc_xml(const Element& root);

namespace detail {

// Parsed root of entry `name`, or nullptr when the archive has no such entry.
std::unique_ptr<Element> read_zip_xml(const Archive& z, const std::string& name);

}  // namespace detail

// ---- Package writer ----------------------------------------------------------------

// Part name -> complete new text; remembers the order in which names were first stored.
struct PartReplacements {
    std::vector<std::pair<std::string, std::string>> items;

    void set(const std::string& name, std::string text);
    const std::string* get(const std::string& name) const;
    bool has(const std::string& name) const { return get(name) != nullptr; }
    bool empty() const { return items.empty(); }
};

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements);
void write_docx(const std::string& src_zip_path, const std::string& dst_path,
                const std::string& new_document_xml);

// ---- Comments part registration and comment markers --------------------------------

inline const std::string CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";
inline const std::string COMMENTS_CT =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml";
inline const std::string COMMENTS_REL =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

inline const std::string DEFAULT_COMMENT_AUTHOR = "稿匠";
inline const std::string DEFAULT_COMMENT_INITIALS = "GJ";

std::unique_ptr<Element> ensure_comments_part(const Archive& z, PartReplacements& replacements);
std::int64_t max_comment_id(const Archive& z);

namespace detail {

std::unique_ptr<Element> ensure_comments_xml(const Archive& z);
void ensure_content_types_comments(Element& ct_root);
std::optional<std::string> ensure_doc_rels_comments(Element& rels_root);

}  // namespace detail

void add_comment_marker(Element& para_elem, const std::string& comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);
void add_comment_marker(Element& para_elem, std::int64_t comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);

}  // namespace qorv::docxutils
