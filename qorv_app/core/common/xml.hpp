// A small XML element tree on Expat, shaped for OOXML parts.
// Names are in Clark notation ("{uri}local"); text/tail as in ElementTree (text = the
// characters after the start tag up to the first child, tail = the characters after the
// end tag up to the next sibling); attributes keep their order. Children are owned through
// unique_ptr, so an element keeps its address while the tree is reordered: stages compare
// and collect elements by identity.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qorv::xml {

// Namespace declarations of the text a tree was parsed from.
struct NsInfo {
    // Declarations of the root element, in document order (prefix "" = default namespace).
    std::vector<std::pair<std::string, std::string>> root_decls;
    // Every (prefix, uri) declaration of the text, in document order.
    std::vector<std::pair<std::string, std::string>> all_decls;
};

class Element {
public:
    explicit Element(std::string tag) : tag(std::move(tag)) {}
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    ~Element();

    std::string tag;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string text;
    std::string tail;

    // Attributes.
    const std::string* get(std::string_view name) const;
    std::string get_or(std::string_view name, std::string_view fallback = "") const;
    bool has(std::string_view name) const { return get(name) != nullptr; }
    // Setting an existing attribute keeps its place; a new one is appended.
    void set(std::string_view name, std::string_view value);
    void erase_attr(std::string_view name);

    // Children.
    std::size_t size() const { return children_.size(); }
    Element* child(std::size_t i) const { return children_[i].get(); }
    const std::vector<std::unique_ptr<Element>>& children() const { return children_; }
    Element* parent() const { return parent_; }
    // First direct child with this tag, or nullptr.
    Element* find(std::string_view tag) const;
    // Direct children with this tag.
    std::vector<Element*> findall(std::string_view tag) const;
    // Index of a direct child, or npos.
    std::size_t index_of(const Element* child) const;
    Element* append(std::unique_ptr<Element> child);
    Element* append(std::string tag) { return append(std::make_unique<Element>(std::move(tag))); }
    // Insert at index (clamped to size, as list.insert does).
    Element* insert(std::size_t index, std::unique_ptr<Element> child);
    // Detach a direct child; returns ownership (nullptr when it is not a child).
    std::unique_ptr<Element> remove(Element* child);

    // Pre-order walk of this element and its descendants (iterative: deep trees are safe).
    // The callback may not change the tree's structure.
    void walk(const std::function<void(Element&)>& fn);
    void walk(const std::function<void(const Element&)>& fn) const;
    // Pre-order list of this element and descendants with this tag ("" = every element).
    std::vector<Element*> iter(std::string_view tag = "");
    // First descendant (or self) in pre-order with this tag.
    Element* find_deep(std::string_view tag);
    // Concatenated text of all elements with this tag below (and including) this element.
    std::string itertext_of(std::string_view tag) const;

    // Namespace information of the parsed text (shared by every element of one parse).
    std::shared_ptr<const NsInfo> ns;
    // True for the root element of a parsed part.
    bool parsed_root = false;

private:
    std::vector<std::unique_ptr<Element>> children_;
    Element* parent_ = nullptr;
};

// Parser limits: no DTD is accepted, and nesting deeper than this is a ParseError.
constexpr int MAX_DEPTH = 1000;

// Parse UTF-8 XML text. Throws qorv::DecodeError for invalid UTF-8 and qorv::ParseError for
// text that is not well-formed, carries a DTD, or nests deeper than MAX_DEPTH.
std::unique_ptr<Element> parse(std::string_view utf8);

// Process-wide output prefix registry: one prefix per namespace and one namespace per
// prefix; a new registration replaces the old entries of either. "" = default namespace.
void register_namespace(const std::string& prefix, const std::string& uri);
// The registered prefix of a namespace, or nullptr.
const std::string* registered_prefix(const std::string& uri);

// Serialise an element (no XML declaration). All namespace declarations go on `elem`;
// when it is the root of a parsed part, every declaration of the source root is kept.
std::string serialize(const Element& elem);

// Split "{uri}local" into (uri, local); a plain name gives ("", name).
std::pair<std::string_view, std::string_view> split_name(std::string_view clark);

}  // namespace qorv::xml
