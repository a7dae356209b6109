// Package access: opening .docx packages and reading and serialising their XML parts. The
// writer is in writer.hpp, comments in comments.hpp.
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
#include "qorv_app/core/docxutils/wml.hpp"
#include "qorv_app/core/docxutils/writer.hpp"

namespace qorv::docxutils {

using xml::Element;
using zipio::Archive;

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

// Throws FileError, BadZipError, MissingEntryError, DecodeError or ParseError, and
// UnreadableDocumentError when the main part's root is not a w:document (STRICT_PACKAGE_MESSAGE
// for a package saved as Strict Open XML, whose names no reader would find).
DocumentHandle load(const std::string& path);
inline const std::string STRICT_PACKAGE_MESSAGE =
    "此文件以 Strict Open XML 格式保存，请在 Word 中「另存为」→「Word 文档 (*.docx)」后重试。";
// The output prefixes of the package's parts: w, wp, a and pic.
const xml::Prefixes& package_prefixes();
// The package prefixes with the default namespace bound to the content-types namespace
// ([Content_Types].xml), or to the relationships namespace (the .rels parts).
const xml::Prefixes& content_types_prefixes();
const xml::Prefixes& relationships_prefixes();
// The whole text of a part: fixed declaration line, one line feed, the serialised tree.
std::string to_doc_xml(const Element& root, const xml::Prefixes& prefixes = package_prefixes());
// The same text packed as it is written: for a large part, never held whole.
PackedPart pack_doc_xml(const Element& root, const xml::Prefixes& prefixes = package_prefixes());

// The w:val of the first `child` element of `parent`; none when either is missing.
std::optional<std::string> child_val(const Element* parent, std::string_view child);

namespace detail {

// Parsed root of entry `name`, or nullptr when the archive has no such entry.
std::unique_ptr<Element> read_zip_xml(const Archive& z, const std::string& name);

}  // namespace detail

// Namespaces of the package parts [Content_Types].xml and *.rels.
inline const std::string CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types";
inline const std::string REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

}  // namespace qorv::docxutils
