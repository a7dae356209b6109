#include "qorv_app/core/docxutils/package.hpp"

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::docxutils {

const xml::Prefixes& package_prefixes() {
    static const xml::Prefixes table{{"w", QORV_W_URI}, {"wp", QORV_WP_URI}, {"a", QORV_A_URI}, {"pic", QORV_PIC_URI}};
    return table;
}

const xml::Prefixes& content_types_prefixes() {
    static const xml::Prefixes table = package_prefixes().with("", CT_NS);
    return table;
}

const xml::Prefixes& relationships_prefixes() {
    static const xml::Prefixes table = package_prefixes().with("", REL_NS);
    return table;
}

std::optional<std::string> child_val(const Element* parent, std::string_view child) {
    const Element* c = parent ? parent->find(child) : nullptr;
    const std::string* v = c ? c->get(wn::val) : nullptr;
    if (!v) return std::nullopt;
    return *v;
}

std::string to_doc_xml(const Element& root, const xml::Prefixes& prefixes) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    xml::serialize_into(out, root, prefixes);
    return out;
}

PackedPart pack_doc_xml(const Element& root, const xml::Prefixes& prefixes) {
    PartPacker packer;
    packer.feed("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    xml::serialize_to([&](std::string_view piece) { packer.feed(piece); }, root, prefixes);
    return packer.finish();
}

namespace {

// Parses an entry as it inflates, so that the part's text is never held whole. A text that
// fails is read once more and parsed whole, which tells bad UTF-8 from bad XML.
std::unique_ptr<Element> parse_entry(const Archive& z, const std::string& name, bool& found) {
    try {
        std::unique_ptr<Element> root;
        try {
            xml::Parser parser;
            found = z.read_chunks(name, [&](std::string_view piece) { parser.feed(piece); });
            if (!found) return nullptr;
            root = parser.finish();
        } catch (const ParseError&) {
            std::optional<std::string> data = z.read(name);
            if (!data) throw;
            root = xml::parse(*data);
        }
        return root;
    } catch (const DecodeError& e) {
        throw DecodeError(name + "：" + e.what());
    } catch (const ParseError& e) {
        throw ParseError(name + "：" + e.what());
    }
}

// Every Strict namespace lies under this one.
constexpr std::string_view STRICT_NS_BASE = "http://purl.oclc.org/ooxml/";

// A main part that the readers would walk without finding a single name they know is refused
// here, so that no stage can report such a file as a document without faults.
void require_word_document(const Element& root, const std::string& path) {
    if (root.tag == wn::document) return;
    if (text::starts_with(root.tag.uri(), STRICT_NS_BASE)) throw UnreadableDocumentError(STRICT_PACKAGE_MESSAGE);
    throw UnreadableDocumentError("主文档部件 word/document.xml 不是 Word 文档（根元素为「" +
                                  std::string(root.tag.local()) + "」，而非 w:document）：" + path);
}

}  // namespace

namespace detail {

std::unique_ptr<Element> read_zip_xml(const Archive& z, const std::string& name) {
    bool found = false;
    return parse_entry(z, name, found);
}

}  // namespace detail

DocumentHandle load(const std::string& path) {
    DocumentHandle h;
    h.package = std::make_unique<Archive>(path);
    bool found = false;
    h.root = parse_entry(*h.package, "word/document.xml", found);
    if (!found) throw MissingEntryError("文档包中没有 word/document.xml，不是有效的 Word 文档：" + path);
    require_word_document(*h.root, path);
    return h;
}

}  // namespace qorv::docxutils
