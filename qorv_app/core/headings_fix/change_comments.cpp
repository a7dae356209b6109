#include "qorv_app/core/docxutils/comments.hpp"
#include "qorv_app/core/headings_fix/change_comments.hpp"

#include <exception>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "qorv_app/core/headings_fix/comment_texts.hpp"

namespace qorv::headings_fix {

using xml::Element;

namespace {

const std::string COMMENTS_PART = "word/comments.xml";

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
    const std::string comment_tag = wn::comment;
    const std::string author_attr = wn::author;

    // Ids of the system's comments, and ids that another author's comment also carries: the
    // removal goes by author, so a shared id keeps its anchors for the comment that stays.
    std::unordered_set<std::string> ours, others;
    std::vector<Element*> doomed;
    for (const auto& c : comments->children()) {
        if (c->tag != comment_tag) continue;
        const std::string* id = c->get(wn::id);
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
        const std::string range_start = wn::commentRangeStart;
        const std::string range_end = wn::commentRangeEnd;
        const std::string reference = wn::commentReference;
        auto marked = [&](const Element& e) {
            const std::string* id = e.get(wn::id);
            return id && unanchor.count(*id) > 0;
        };
        for (Element* p : root.iter(wn::p)) {
            std::vector<Element*> gone;
            for (const auto& ch : p->children())
                if ((ch->tag == range_start || ch->tag == range_end) && marked(*ch)) gone.push_back(ch.get());
            for (Element* e : gone) p->remove(e);
            for (Element* r : p->iter(wn::r)) {
                gone.clear();
                for (const auto& ch : r->children())
                    if (ch->tag == reference && marked(*ch)) gone.push_back(ch.get());
                for (Element* e : gone) r->remove(e);
            }
        }
    }
    return static_cast<std::int64_t>(ours.size());
}

}  // namespace detail

namespace {

// The source's comments by id: author and text of each, in part order. Read once per run
// instead of once per hint.
struct SourceComments {
    std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> by_id;

    explicit SourceComments(const zipio::Archive& z) {
        std::unique_ptr<Element> comments = read_comments_quietly(z);
        if (!comments) return;
        for (const auto& c : comments->children()) {
            if (c->tag != wn::comment) continue;
            const std::string* id = c->get(wn::id);
            if (id) by_id[*id].emplace_back(c->get_or(wn::author), c->itertext_of(wn::t));
        }
    }
};

// Ids of the comment references inside `p`; nullopt when it holds none.
std::optional<std::unordered_set<std::string>> referenced_ids(const Element& p) {
    const std::string& reference = wn::commentReference;
    std::unordered_set<std::string> ids;
    bool any = false;
    p.walk([&](const Element& e) {
        if (e.tag != reference) return;
        any = true;
        if (const std::string* id = e.get(wn::id)) ids.insert(*id);
    });
    if (!any) return std::nullopt;
    return ids;
}

std::set<std::string> texts_of(const SourceComments& source, const std::unordered_set<std::string>& ids,
                               const std::optional<std::string>& author) {
    std::set<std::string> out;
    for (const std::string& id : ids) {
        auto it = source.by_id.find(id);
        if (it == source.by_id.end()) continue;
        for (const auto& [comment_author, text] : it->second)
            if (!detail::is_our_author(comment_author, author)) out.insert(text);
    }
    return out;
}

}  // namespace

namespace detail {

std::set<std::string> existing_comment_texts(const zipio::Archive& z, const Element& p,
                                             const std::optional<std::string>& author) {
    const auto ids = referenced_ids(p);
    if (!ids) return {};
    return texts_of(SourceComments(z), *ids, author);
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
    std::optional<SourceComments> source;  // read at the first hint on a commented paragraph
    for (const ChangeRecord* c : kept) {
        Element& p = *c->para;
        const std::string text = detail::comment_text_for_change(*c);
        if (is_hint_kind(c->kind)) {
            // A hint the author or a supervisor already wrote on this paragraph is not repeated.
            if (const auto ids = referenced_ids(p)) {
                if (!source) source.emplace(z);
                if (texts_of(*source, *ids, author).count(text)) continue;
            }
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
