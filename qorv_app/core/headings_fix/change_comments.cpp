#include "qorv_app/core/docxutils/comments.hpp"
#include "qorv_app/core/headings_fix/change_comments.hpp"

#include <exception>
#include <memory>
#include <string_view>
#include <unordered_set>

#include "qorv_app/core/headings_fix/comment_texts.hpp"

namespace qorv::headings_fix {

using docxutils::WR;
using xml::Element;

namespace {

const std::string COMMENTS_PART = "word/comments.xml";

const std::string& id_attr() {
    static const std::string s = WR + "id";
    return s;
}

// The source's comments root, or nullptr when the part is missing, damaged or malformed.
std::unique_ptr<Element> read_comments_quietly(const zipio::Archive& z) {
    try {
        return docxutils::detail::read_zip_xml(z, COMMENTS_PART);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

namespace detail {

bool is_our_author(const std::string& comment_author, const std::optional<std::string>& author) {
    const std::string& base = author && !author->empty() ? *author : docxutils::DEFAULT_COMMENT_AUTHOR;
    if (comment_author.empty()) return false;
    if (comment_author == base) return true;
    const std::string prefix = base + "·";
    return comment_author.size() >= prefix.size() && comment_author.compare(0, prefix.size(), prefix) == 0;
}

std::int64_t strip_our_comments(const zipio::Archive& z, Element& root, docxutils::PartReplacements& replacements,
                                const std::optional<std::string>& author) {
    std::unique_ptr<Element> comments = read_comments_quietly(z);
    if (!comments) return 0;
    const std::string comment_tag = WR + "comment";
    const std::string author_attr = WR + "author";

    // Ids of the system's comments, and ids that another author's comment also carries: the
    // removal goes by author, so a shared id keeps its anchors for the comment that stays.
    std::unordered_set<std::string> ours, others;
    std::vector<Element*> doomed;
    for (const auto& c : comments->children()) {
        if (c->tag != comment_tag) continue;
        const std::string* id = c->get(id_attr());
        if (detail::is_our_author(c->get_or(author_attr), author)) {
            if (!id) continue;
            ours.insert(*id);
            doomed.push_back(c.get());
        } else if (id) {
            others.insert(*id);
        }
    }
    if (ours.empty()) return 0;

    for (Element* c : doomed) comments->remove(c);
    replacements.set(COMMENTS_PART, docxutils::to_doc_xml(*comments));

    std::unordered_set<std::string> unanchor;
    for (const std::string& id : ours)
        if (!others.count(id)) unanchor.insert(id);
    if (!unanchor.empty()) {
        const std::string range_start = WR + "commentRangeStart";
        const std::string range_end = WR + "commentRangeEnd";
        const std::string reference = WR + "commentReference";
        auto marked = [&](const Element& e) {
            const std::string* id = e.get(id_attr());
            return id && unanchor.count(*id) > 0;
        };
        for (Element* p : root.iter(docxutils::tag::p)) {
            std::vector<Element*> gone;
            for (const auto& ch : p->children())
                if ((ch->tag == range_start || ch->tag == range_end) && marked(*ch)) gone.push_back(ch.get());
            for (Element* e : gone) p->remove(e);
            for (Element* r : p->iter(docxutils::tag::r)) {
                gone.clear();
                for (const auto& ch : r->children())
                    if (ch->tag == reference && marked(*ch)) gone.push_back(ch.get());
                for (Element* e : gone) r->remove(e);
            }
        }
    }
    return static_cast<std::int64_t>(ours.size());
}

std::set<std::string> existing_comment_texts(const zipio::Archive& z, const Element& p,
                                             const std::optional<std::string>& author) {
    std::set<std::string> out;
    const std::string reference = WR + "commentReference";
    std::unordered_set<std::string> ids;
    bool any = false;
    p.walk([&](const Element& e) {
        if (e.tag != reference) return;
        any = true;
        if (const std::string* id = e.get(id_attr())) ids.insert(*id);
    });
    if (!any) return out;
    std::unique_ptr<Element> comments = read_comments_quietly(z);
    if (!comments) return out;
    const std::string comment_tag = WR + "comment";
    for (const auto& c : comments->children()) {
        if (c->tag != comment_tag) continue;
        const std::string* id = c->get(id_attr());
        if (id && ids.count(*id) && !detail::is_our_author(c->get_or(WR + "author"), author))
            out.insert(c->itertext_of(docxutils::tag::t));
    }
    return out;
}

std::int64_t apply_comments(const zipio::Archive& z, Element& /*root*/, const std::vector<ChangeRecord>& changes,
                            docxutils::PartReplacements& replacements, const std::optional<std::string>& author) {
    std::vector<const ChangeRecord*> kept;
    for (const ChangeRecord& c : changes)
        if (c.para) kept.push_back(&c);
    if (kept.empty()) return 0;

    std::unique_ptr<Element> comments = docxutils::ensure_comments_part(z, replacements);
    std::int64_t next_id = docxutils::max_comment_id(z) + 1;
    std::int64_t count = 0;
    for (const ChangeRecord* c : kept) {
        Element& p = *c->para;
        const std::string text = detail::comment_text_for_change(*c);
        if (is_hint_kind(c->kind)) {
            // A hint the author or a supervisor already wrote on this paragraph is not repeated.
            if (detail::existing_comment_texts(z, p, author).count(text)) continue;
            docxutils::add_comment_marker(p, next_id, text, *comments, HINT_COMMENT_AUTHOR, HINT_COMMENT_INITIALS);
        } else {
            docxutils::add_comment_marker(p, next_id, text, *comments);
        }
        ++next_id;
        ++count;
    }
    replacements.set(COMMENTS_PART, docxutils::to_doc_xml(*comments));
    return count;
}

}  // namespace detail

}  // namespace qorv::headings_fix
