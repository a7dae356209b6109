#include "qorv_app/core/docxutils/package.hpp"

#include "qorv_app/core/common/errors.hpp"

namespace qorv::docxutils {

void reg_ns() {
    xml::register_namespace("w", W);
    xml::register_namespace("wp", WP);
    xml::register_namespace("a", A);
    xml::register_namespace("pic", PIC);
}

std::string to_doc_xml(const Element& root) {
    reg_ns();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + xml::serialize(root);
}

namespace {

std::unique_ptr<Element> parse_entry(const std::string& data, const std::string& name) {
    try {
        return xml::parse(data);
    } catch (const DecodeError& e) {
        throw DecodeError(name + "：" + e.what());
    } catch (const ParseError& e) {
        throw ParseError(name + "：" + e.what());
    }
}

}  // namespace

namespace detail {

std::unique_ptr<Element> read_zip_xml(const Archive& z, const std::string& name) {
    std::optional<std::string> data = z.read(name);
    if (!data) return nullptr;
    return parse_entry(*data, name);
}

}  // namespace detail

DocumentHandle load(const std::string& path) {
    DocumentHandle h;
    h.package = std::make_unique<Archive>(path);
    std::optional<std::string> data = h.package->read("word/document.xml");
    if (!data) throw MissingEntryError("文档包中没有 word/document.xml，不是有效的 Word 文档：" + path);
    h.root = parse_entry(*data, "word/document.xml");
    return h;
}

}  // namespace qorv::docxutils
