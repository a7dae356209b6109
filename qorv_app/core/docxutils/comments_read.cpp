// The Word comments of a package as plain records; schools state many format requirements
// this way in their templates.
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

std::vector<CommentRecord> comments(const std::string& path) {
    std::unique_ptr<Element> root;
    {
        Archive z(path);
        root = detail::read_zip_xml(z, "word/comments.xml");
    }
    std::vector<CommentRecord> out;
    if (!root) return out;
    for (const auto& c : root->children()) {
        if (c->tag != wn::comment) continue;
        CommentRecord rec;
        if (const std::string* id = c->get(wn::id)) rec.id = *id;
        rec.author = c->get_or(wn::author);
        // Paragraphs run together: the requirement parser reads one text per comment.
        rec.text = text::strip(c->itertext_of(wn::t));
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace qorv::docxutils
