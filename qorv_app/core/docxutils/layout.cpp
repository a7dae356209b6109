// Page margins of the first section and the borders that each table declares itself.
#include <array>
#include <vector>

#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

namespace {

struct Key {
    const char* name;
    std::string attr;  // the Clark name to read
};

const std::array<Key, 7> MARGIN_KEYS = {{{"top", wn::top},
                                         {"bottom", wn::bottom},
                                         {"left", wn::left},
                                         {"right", wn::right},
                                         {"header", wn::header},
                                         {"footer", wn::footer},
                                         {"gutter", wn::gutter}}};

const std::array<Key, 6> EDGE_KEYS = {{{"top", wn::top},
                                       {"left", wn::left},
                                       {"bottom", wn::bottom},
                                       {"right", wn::right},
                                       {"insideH", wn::insideH},
                                       {"insideV", wn::insideV}}};

// First element with this tag in pre-order, `root` included.
const Element* first_in_order(const Element& root, const std::string& tag_name) {
    std::vector<const Element*> stack{&root};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        if (e->tag == tag_name) return e;
        for (auto it = e->children().rbegin(); it != e->children().rend(); ++it) stack.push_back(*it);
    }
    return nullptr;
}

}  // namespace

PageMargins section_margins(const Element& sect) {
    Json out = Json::object();
    const Element* pg = sect.find(wn::pgMar);
    if (!pg) return out;
    for (const Key& k : MARGIN_KEYS)
        if (const std::string* v = pg->get(k.attr)) out[k.name] = *v;
    return out;
}

std::vector<const Element*> section_properties(const Element& root) {
    std::vector<const Element*> out;
    for (const Element* s : root.iter(wn::sectPr)) {
        const Element* parent = s->parent();
        if (parent == nullptr) continue;
        if (parent->tag == wn::body ||
            (parent->tag == wn::pPr && parent->parent() != nullptr && parent->parent()->tag == wn::p))
            out.push_back(s);
    }
    return out;
}

std::vector<Element*> section_properties(Element& root) {
    std::vector<Element*> out;
    for (const Element* s : section_properties(static_cast<const Element&>(root)))
        out.push_back(const_cast<Element*>(s));  // found below root, which the caller may change
    return out;
}

std::vector<PageMargins> section_margins_list(const Element& root) {
    std::vector<PageMargins> out;
    for (const Element* s : section_properties(root)) out.push_back(section_margins(*s));
    return out;
}

PageMargins margins(const Element& root) {
    // The first section break in document order ends the first section; the body-level
    // w:sectPr is found only when no paragraph carries one.
    const Element* sect = first_in_order(root, wn::sectPr);
    if (!sect) return Json::object();
    return section_margins(*sect);
}

TableBordersRecord table_borders(const Element& tbl) {
    Json rec = Json::object();
    const Element* pr = tbl.find(wn::tblPr);
    const Element* borders = pr ? pr->find(wn::tblBorders) : nullptr;
    if (borders) {
        for (const Key& k : EDGE_KEYS) {
            const Element* edge = borders->find(k.attr);
            const std::string* v = edge ? edge->get(wn::val) : nullptr;
            if (v && !v->empty() && *v != "none") rec[k.name] = *v;
        }
    }
    return rec;
}

std::vector<TableBordersRecord> tables(const Element& root) {
    std::vector<TableBordersRecord> out;
    root.walk([&](const Element& e) {
        if (e.tag == wn::tbl) out.push_back(table_borders(e));
    });
    return out;
}

}  // namespace qorv::docxutils
