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
#include "qorv_app/core/docxutils/wml.hpp"

namespace qorv::docxutils {

using xml::Element;
using zipio::Archive;

constexpr std::int64_t EMU_PER_TWIP = 635;
constexpr std::int64_t EMU_PER_CM = 360000;
constexpr std::int64_t _DEFAULT_TEXT_WIDTH_EMU = 5277600;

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
// Parsed root of entry `name`, or nullptr when the archive has no such entry.
std::unique_ptr<Element> _read_zip_xml(const Archive& z, const std::string& name);

// ---- Package writer ----------------------------------------------------------------

// Part name -> complete new text; remembers the order in which names were first stored.
struct PartReplacements {
    std::vector<std::pair<std::string, std::string>> items;

    void set(const std::string& name, std::string text);
    const std::string* get(const std::string& name) const;
    bool has(const std::string& name) const { return get(name) != nullptr; }
    bool empty() const { return items.empty(); }
};

// How a write goes beyond its inputs. The default is every caller's but the writer's own tests.
struct WriteOptions {
    // A seam for tests: the data of this entry (copied, replaced or added) fails to read while
    // the package is being written, after earlier entries have gone out, to show that a failed
    // write leaves nothing behind. Empty: no failure.
    std::string fail_entry;
};

void write_docx_files(const std::string& src_zip_path, const std::string& dst_path,
                      const PartReplacements& replacements, const WriteOptions& options = {});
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
std::unique_ptr<Element> _ensure_comments_xml(const Archive& z);
void _ensure_content_types_comments(Element& ct_root);
std::optional<std::string> _ensure_doc_rels_comments(Element& rels_root);

void add_comment_marker(Element& para_elem, const std::string& comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);
void add_comment_marker(Element& para_elem, std::int64_t comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author = DEFAULT_COMMENT_AUTHOR,
                        const std::string& initials = DEFAULT_COMMENT_INITIALS);

}  // namespace qorv::docxutils
