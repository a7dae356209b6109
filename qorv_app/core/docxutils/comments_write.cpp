// Adding Word comments to a package about to be written: the comments part with its
// content-type override and document relationship, and the anchor of each comment.
#include <ctime>
#include <memory>
#include <string>
#include <set>
#include <unordered_set>
#include <vector>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/docxutils/comments.hpp"
#include "qorv_app/core/docxutils/package.hpp"

namespace qorv::docxutils {

namespace {

const std::string COMMENTS_PART = "word/comments.xml";
const std::string CONTENT_TYPES_PART = "[Content_Types].xml";
const std::string DOC_RELS_PART = "word/_rels/document.xml.rels";

std::string ct(const char* local) { return "{" + CT_NS + "}" + local; }
std::string rel(const char* local) { return "{" + REL_NS + "}" + local; }

std::string utc_now() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buf, n);
}

// Whether a paragraph is the first one of a block content control (as citation managers wrap a
// bibliography in). LibreOffice reads that paragraph as a text field: a comment reference in
// it makes it drop the paragraph's words before the reference and the comment's own words.
// A gallery part (Word's own bibliography, a table of contents) is read as it stands.
bool heads_block_control(const Element& p) {
    const Element* cur = &p;
    while (const Element* content = cur->parent()) {
        if (content->tag != wn::sdtContent) return false;
        for (const auto& c : content->children()) {
            if (c.get() == cur) break;
            if (c->tag == wn::p || c->tag == wn::tbl || c->tag == wn::sdt) return false;
        }
        const Element* sdt = content->parent();
        if (!sdt || sdt->tag != wn::sdt) return false;
        const Element* pr = sdt->find(wn::sdtPr);
        if (!pr || !pr->find(wn::docPartObj)) return true;
        cur = sdt;  // a gallery part that an outer control holds first
    }
    return false;
}

// The first (or, with `last`, the last) paragraph in document order within `e`, the
// paragraphs of text boxes aside.
Element* paragraph_in(Element& e, bool last) {
    Element* found = nullptr;
    xml::visit(e, [&](Element& x) {
        if (x.tag == wn::txbxContent) return xml::Visit::skip;
        if (x.tag != wn::p) return xml::Visit::descend;
        found = &x;
        return last ? xml::Visit::skip : xml::Visit::stop;
    });
    return found;
}

// The paragraph after (or, with `before`, before) `p` in document order that can hold a
// comment reference safely, or null.
Element* safe_paragraph_beside(Element& p, bool before) {
    Element* cur = &p;
    while (Element* parent = cur->parent()) {
        if (parent->tag == wn::txbxContent) return nullptr;  // a text box's story ends there
        const std::size_t at = parent->index_of(cur);
        for (std::size_t k = 1; before ? k <= at : at + k < parent->size(); ++k) {
            Element* q = paragraph_in(*parent->child(before ? at - k : at + k), before);
            while (q && heads_block_control(*q)) q = safe_paragraph_beside(*q, before);
            if (q) return q;
        }
        cur = parent;
    }
    return nullptr;
}

Element* new_reference_run(Element& para, const std::string& id, std::size_t at) {
    Element* run = para.insert(at, para.make(wn::r));
    run->append(wn::rPr)->append(wn::rStyle)->set(wn::val, "CommentReference");
    run->append(wn::commentReference)->set(wn::id, id);
    return run;
}

}  // namespace

namespace detail {

std::unique_ptr<Element> ensure_comments_xml(const Archive& z) {
    if (auto root = detail::read_zip_xml(z, COMMENTS_PART)) return root;
    return std::make_unique<Element>(wn::comments);
}

void ensure_content_types_comments(Element& ct_root) {
    const std::string override_tag = ct("Override");
    for (const Element* o : ct_root.findall(override_tag)) {
        const std::string* part = o->get("PartName");
        if (part && *part == "/word/comments.xml") return;
    }
    Element* o = ct_root.append(override_tag);
    o->set("PartName", "/word/comments.xml");
    o->set("ContentType", COMMENTS_CT);
}

std::optional<std::string> ensure_doc_rels_comments(Element& rels_root) {
    const std::string rel_tag = rel("Relationship");
    std::unordered_set<std::string> used;
    bool idless_comments_rel = false;
    for (const Element* r : rels_root.findall(rel_tag)) {
        std::string id = r->get_or("Id");
        if (!id.empty()) used.insert(id);
        const std::string* type = r->get("Type");
        if (type && *type == COMMENTS_REL) {
            if (!id.empty()) return id;
            idless_comments_rel = true;
        }
    }
    // A comments relationship that lacks an Id is the source's own business; adding a second
    // one would give the document part two comments relationships.
    if (idless_comments_rel) return std::nullopt;
    std::string id;
    for (long n = 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (!used.count(id)) break;
    }
    Element* r = rels_root.append(rel_tag);
    r->set("Id", id);
    r->set("Type", COMMENTS_REL);
    r->set("Target", "comments.xml");
    return id;
}

}  // namespace detail

std::unique_ptr<Element> ensure_comments_part(const Archive& z, PartReplacements& replacements) {
    std::unique_ptr<Element> comments;
    if (!replacements.empty()) {
        if (const std::string* cleaned = replacements.get(COMMENTS_PART)) {
            // An earlier stage's cleaned copy; should it not parse, the source's part will do.
            try {
                comments = xml::parse(*cleaned);
            } catch (const std::exception&) {
                comments.reset();
            }
        }
    }
    if (!comments) comments = detail::ensure_comments_xml(z);

    // Both registration parts come from the source, whatever the map held for them before.
    std::unique_ptr<Element> types = detail::read_zip_xml(z, CONTENT_TYPES_PART);
    if (!types) types = std::make_unique<Element>(ct("Types"));
    detail::ensure_content_types_comments(*types);
    replacements.set(CONTENT_TYPES_PART, to_doc_xml(*types, content_types_prefixes()));

    std::unique_ptr<Element> rels = detail::read_zip_xml(z, DOC_RELS_PART);
    if (!rels) rels = std::make_unique<Element>(rel("Relationships"));
    (void)detail::ensure_doc_rels_comments(*rels);
    replacements.set(DOC_RELS_PART, to_doc_xml(*rels, relationships_prefixes()));

    return comments;
}

std::int64_t max_comment_id(const Archive& z) {
    std::unique_ptr<Element> root = detail::read_zip_xml(z, COMMENTS_PART);
    std::int64_t best = -1;
    if (!root) return best;
    const std::string& id_attr = wn::id;
    for (const Element* c : root->findall(wn::comment)) {
        const std::string* id = c->get(id_attr);
        if (!id) continue;
        if (std::optional<std::int64_t> v = num::parse_int(*id); v && *v > best) best = *v;
    }
    return best;
}

void add_comment_marker(Element& para_elem, const std::string& comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author, const std::string& initials) {
    const std::string& n = comment_id;
    const std::string& id_attr = wn::id;

    auto start = para_elem.make(wn::commentRangeStart);
    start->set(id_attr, n);
    Element* ppr = para_elem.find(wn::pPr);
    const std::size_t start_at = ppr ? para_elem.index_of(ppr) + 1 : 0;
    para_elem.insert(start_at, std::move(start));

    para_elem.append(wn::commentRangeEnd)->set(id_attr, n);

    if (!heads_block_control(para_elem)) {
        new_reference_run(para_elem, n, para_elem.size());
    } else if (Element* next = safe_paragraph_beside(para_elem, false)) {
        // The range stays on the paragraph; the reference opens the next one.
        const Element* next_ppr = next->find(wn::pPr);
        new_reference_run(*next, n, next_ppr ? next->index_of(next_ppr) + 1 : 0);
    } else if (Element* prev = safe_paragraph_beside(para_elem, true)) {
        new_reference_run(*prev, n, prev->size());
    } else {
        // Alone in the document: before the words, the paragraph keeps them.
        new_reference_run(para_elem, n, start_at);
    }

    const std::string date = utc_now();
    Element* c = comments_root.append(wn::comment);
    c->set(id_attr, n);
    c->set(wn::author, author);
    c->set(wn::date, date);
    c->set(wn::initials, initials);
    Element* t = c->append(wn::p)->append(wn::r)->append(wn::t);
    t->text = comment_text;
    t->set(XML_SPACE, "preserve");
}

void add_comment_marker(Element& para_elem, std::int64_t comment_id, const std::string& comment_text,
                        Element& comments_root, const std::string& author, const std::string& initials) {
    add_comment_marker(para_elem, std::to_string(comment_id), comment_text, comments_root, author, initials);
}

}  // namespace qorv::docxutils

namespace qorv::docxutils {

void remove_comments(Element& doc_root, Element& comments_root, const std::set<std::string>& ids) {
    if (ids.empty()) return;
    std::vector<Element*> doomed;
    std::unordered_set<std::string> kept;  // ids that a comment left in the part still carries
    for (const auto& c : comments_root.children()) {
        if (c->tag != wn::comment) continue;
        const std::string* id = c->get(wn::id);
        if (id && ids.count(*id))
            doomed.push_back(c.get());
        else if (id)
            kept.insert(*id);
    }
    for (Element* c : doomed) comments_root.remove(c);
    auto gone = [&](const Element& e) {
        const std::string* id = e.get(wn::id);
        return id && ids.count(*id) && !kept.count(*id);
    };
    std::vector<Element*> marks;
    xml::visit(doc_root, [&](Element& e) {
        if ((e.tag == wn::commentRangeStart || e.tag == wn::commentRangeEnd || e.tag == wn::commentReference) && gone(e))
            marks.push_back(&e);
        return xml::Visit::descend;
    });
    for (Element* m : marks) {
        Element* parent = m->parent();
        if (!parent) continue;
        parent->remove(m);
        // The run that held only the reference goes with it.
        if (parent->tag != wn::r || !parent->parent()) continue;
        bool empty = true;
        for (const auto& c : parent->children())
            if (c->tag != wn::rPr) empty = false;
        if (empty) parent->parent()->remove(parent);
    }
}

}  // namespace qorv::docxutils
