// Package access: opening .docx packages, the namespaces and names of WordprocessingML, and
// reading and serialising their XML parts. The writer is in writer.hpp, comments in comments.hpp.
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

// Namespaces of the package parts [Content_Types].xml and *.rels.
inline const std::string CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace qorv::docxutils
