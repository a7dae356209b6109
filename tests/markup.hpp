// What of a document's fields, hyperlinks and bookmarks a reader depends on, for tests that a
// rewrite keeps them.
#pragma once
#include <string>
#include <vector>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/wml.hpp"

namespace markup {

// Fields (their codes and the results of simple fields), links (their texts and targets) and
// bookmark names, in document order.
struct Markup {
    std::vector<std::string> instr, simple_fields, simple_results, links, link_ids, bookmarks;
    int field_chars = 0;
    bool operator==(const Markup&) const = default;
};

inline Markup markup_of(const qorv::xml::Element& root) {
    namespace wn = qorv::wn;
    Markup m;
    root.walk([&](const qorv::xml::Element& e) {
        if (e.tag == wn::instrText) m.instr.push_back(e.text);
        if (e.tag == wn::fldChar) ++m.field_chars;
        if (e.tag == wn::fldSimple) {
            m.simple_fields.push_back(e.get_or(wn::instr));
            m.simple_results.push_back(e.itertext_of(wn::t));
        }
        if (e.tag == wn::hyperlink) {
            m.links.push_back(e.itertext_of(wn::t));
            m.link_ids.push_back(e.get_or("{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"));
        }
        if (e.tag == wn::bookmarkStart) m.bookmarks.push_back(e.get_or(wn::name));
    });
    return m;
}

// What a cross-reference to a bookmark shows: the text between its start and its end.
inline std::string bookmark_text(const qorv::xml::Element& root, const std::string& name) {
    namespace wn = qorv::wn;
    std::string id, out;
    bool inside = false;
    root.walk([&](const qorv::xml::Element& e) {
        if (e.tag == wn::bookmarkStart && e.get_or(wn::name) == name) {
            id = e.get_or(wn::id);
            inside = true;
        } else if (e.tag == wn::bookmarkEnd && inside && e.get_or(wn::id) == id) {
            inside = false;
        } else if (e.tag == wn::t && inside) {
            out += e.text;
        }
    });
    return out;
}

}  // namespace markup
