// Writing the rendered entries back into a copy of the thesis, one Word comment on each entry
// that was rewritten or that the author should check.
#include <exception>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/comments.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace qorv::ref_reformat {

namespace {

// Word's outline levels of headings; 9 is body text.
bool heading_outline(const std::optional<std::int64_t>& lvl) { return lvl && *lvl >= 0 && *lvl <= 8; }

std::optional<std::int64_t> outline_of(const Element* ppr) {
    const Element* o = ppr ? ppr->find(wn::outlineLvl) : nullptr;
    const std::string* v = o ? o->get(wn::val) : nullptr;
    if (!v) return std::nullopt;
    return num::parse_int(*v);
}

struct StyleFacts {
    std::optional<std::string> name;
    std::optional<std::string> based_on;
    std::optional<std::int64_t> outline;
};

// What the styles say about sections: the heading styles by the shared test, and each
// paragraph style's outline level, its own or the nearest along its basedOn chain.
struct StyleIndex {
    std::set<std::string> heading_ids;
    std::unordered_map<std::string, std::int64_t> outline;
};

StyleIndex index_styles(const Element* styles_root) {
    StyleIndex out;
    if (!styles_root) return out;
    std::unordered_map<std::string, StyleFacts> facts;
    for (const auto& c : styles_root->children()) {
        if (c->tag != wn::style) continue;
        const std::string* id = c->get(wn::styleId);
        const std::string* type = c->get(wn::type);
        if (!id || (type && *type != "paragraph")) continue;
        StyleFacts f;
        if (const Element* n = c->find(wn::name); n && n->get(wn::val)) f.name = *n->get(wn::val);
        if (const Element* b = c->find(wn::basedOn); b && b->get(wn::val)) f.based_on = *b->get(wn::val);
        f.outline = outline_of(c->find(wn::pPr));
        facts.emplace(*id, std::move(f));  // the first definition of an id is the one in force
    }
    // Each style is resolved once: a walk ends at a style resolved before and hands its answer
    // to every style it passed. `length` counts the styles that the search for a style visits.
    struct Found {
        std::optional<std::int64_t> outline;
        std::size_t length = 0;
    };
    std::unordered_map<std::string, Found> done;
    for (const auto& [id, f] : facts) {
        docxutils::StyleEntry entry;
        entry.name = f.name;
        if (format_profile::detail::is_heading_style_id(id, &entry)) out.heading_ids.insert(id);
        std::vector<const std::string*> path;
        std::set<std::string_view> on_path;  // a basedOn loop ends the search
        Found end;
        for (const std::string* cur = &id;;) {
            if (auto d = done.find(*cur); d != done.end()) {
                end = d->second;
                break;
            }
            auto it = facts.find(*cur);
            if (it == facts.end() || !on_path.insert(*cur).second) break;
            path.push_back(&it->first);
            if (path.size() > docxutils::MAX_STYLE_CHAIN) throw docxutils::style_chain_error(id);
            if (it->second.outline) {
                end.outline = it->second.outline;
                break;
            }
            if (!it->second.based_on) break;
            cur = &*it->second.based_on;
        }
        if (end.length + path.size() > docxutils::MAX_STYLE_CHAIN) throw docxutils::style_chain_error(id);
        for (std::size_t k = 0; k < path.size(); ++k) done[*path[k]] = {end.outline, end.length + path.size() - k};
        if (const auto& lvl = done[id].outline) out.outline[id] = *lvl;
    }
    return out;
}

// The styles part as the shared readings take it (first definition of an id in force).
docxutils::StyleTable style_table(const Element* styles_root) {
    docxutils::StyleTable out;
    if (!styles_root) return out;
    std::set<std::string> seen;
    for (const auto& c : styles_root->children()) {
        if (c->tag != wn::style) continue;
        const std::string* id = c->get(wn::styleId);
        if (!id || !seen.insert(*id).second) continue;
        out.entries.emplace_back(*id, docxutils::style_entry(*c));
    }
    return out;
}

std::optional<std::string> style_id(const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
    const std::string* v = ps ? ps->get(wn::val) : nullptr;
    if (!v) return std::nullopt;
    return *v;
}

// The paragraphs below root in document order (an enclosing paragraph before those nested in
// it), each with the number of paragraphs enclosing it.
std::vector<std::pair<const Element*, int>> paragraphs_with_depth(const Element& root) {
    std::vector<std::pair<const Element*, int>> out;
    struct Frame {
        const Element* e;
        int depth;  // paragraphs enclosing e
    };
    std::vector<Frame> todo{{&root, 0}};
    while (!todo.empty()) {
        Frame f = todo.back();
        todo.pop_back();
        int inner = f.depth;
        if (f.e->tag == wn::p) {
            out.emplace_back(f.e, f.depth);
            inner = f.depth + 1;
        }
        const auto& kids = f.e->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back({*it, inner});
    }
    return out;
}

// The elements named `name` below a paragraph, in order, its own text boxes' paragraphs left
// out. The walk does not go below a match: a run holds no runs, only drawings whose text
// boxes are other paragraphs, and a w:t holds text alone.
std::vector<Element*> own_elements(Element& p, const std::string& name) {
    std::vector<Element*> out;
    std::vector<Element*> todo;
    for (auto it = p.children().rbegin(); it != p.children().rend(); ++it) todo.push_back(*it);
    while (!todo.empty()) {
        Element* e = todo.back();
        todo.pop_back();
        if (e->tag == wn::p) continue;
        if (e->tag == name) {
            out.push_back(e);
            continue;
        }
        for (auto it = e->children().rbegin(); it != e->children().rend(); ++it) todo.push_back(*it);
    }
    return out;
}

// The w:t elements and the runs of a paragraph, its own text boxes' paragraphs left out.
std::vector<Element*> own_texts(Element& p) { return own_elements(p, wn::t); }
std::vector<Element*> own_runs(Element& p) { return own_elements(p, wn::r); }

bool under_change(const Element* e, const Element* stop) {
    for (const Element* a = e->parent(); a && a != stop; a = a->parent())
        if (a->tag == wn::ins || a->tag == wn::del || a->tag == wn::moveTo || a->tag == wn::moveFrom) return true;
    return false;
}

bool under_deletion(const Element* e, const Element* stop) {
    for (const Element* a = e->parent(); a && a != stop; a = a->parent())
        if (a->tag == wn::del || a->tag == wn::moveFrom) return true;
    return false;
}

// After the text is gone: layout marks out of the live runs, and runs left holding only their
// properties out of the paragraph. Anything else a run holds (a comment reference, a field
// character or instruction, a note reference, a drawing, a symbol) keeps it in place.
void prune_runs(Element& p, const Element* keep) {
    for (Element* r : own_runs(p)) {
        if (under_deletion(r, &p)) continue;
        std::vector<Element*> marks;
        for (const auto& c : r->children())
            if (detail::layout_mark(*c)) marks.push_back(c.get());
        for (Element* m : marks) r->remove(m);
        if (r == keep) continue;
        bool empty = true;
        for (const auto& c : r->children())
            if (c->tag != wn::rPr && c->tag != wn::lastRenderedPageBreak) empty = false;
        if (empty && r->parent()) r->parent()->remove(r);
    }
}

void clear_para_text(Element& p) {
    for (Element* t : own_texts(p))
        if (t->parent()) t->parent()->remove(t);
    prune_runs(p, nullptr);
}

}  // namespace

std::vector<ParagraphContext> paragraph_context(const Element& root, const Element* styles_root) {
    const StyleIndex styles = index_styles(styles_root);
    const docxutils::StyleTable table = style_table(styles_root);
    const auto paras = paragraphs_with_depth(root);
    const std::vector<bool> numbered = detail::numbered_paragraphs(root, styles_root);
    std::vector<ParagraphContext> out(paras.size());
    std::vector<std::size_t> open;  // indices of the paragraphs enclosing the current one
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const auto& [p, depth] = paras[i];
        while (open.size() > static_cast<std::size_t>(depth)) open.pop_back();
        ParagraphContext& c = out[i];
        c.nested = depth > 0;
        if (c.nested)
            for (std::size_t k : open) out[k].holds_nested = true;
        open.push_back(i);
        const std::optional<std::string> sid = style_id(*p);
        const bool has_sid = sid && !sid->empty();
        const bool heading_style = has_sid && (styles.heading_ids.count(*sid) > 0 ||
                                               format_profile::detail::is_heading_style_id(*sid, nullptr));
        // The paragraph's own outline level overrides its style's (9 is body text).
        std::optional<std::int64_t> lvl = outline_of(p->find(wn::pPr));
        if (!lvl && has_sid) {
            auto it = styles.outline.find(*sid);
            if (it != styles.outline.end()) lvl = it->second;
        }
        c.section_start = heading_style || heading_outline(lvl);
        c.word_numbered = i < numbered.size() && numbered[i];
        // Only a paragraph of the body flow can be a line of the list.
        if (!c.nested) {
            docxutils::ListParagraph look;
            docxutils::read_list_look(*p, &table, look);
            c.set_apart = look.set_apart;
        }
    }
    return out;
}

namespace detail {

// Layout marks that the paragraph's text never showed; the new text brings its own blanks.
bool layout_mark(const Element& e) {
    if (e.tag == wn::tab || e.tag == wn::ptab || e.tag == wn::cr) return true;
    if (e.tag != wn::br) return false;
    const std::string type = e.get_or(wn::type);
    return type.empty() || type == "textWrapping";
}

void set_para_text(Element& p, const std::string& text) {
    std::vector<Element*> texts = own_texts(p);
    if (texts.empty()) {
        Element* r = p.append(wn::r);
        r->append(wn::t)->text = text;
        prune_runs(p, r);
        return;
    }
    // The entry goes into a run of its own standing rather than into a tracked insertion,
    // when there is one.
    Element* target = texts.front();
    for (Element* t : texts)
        if (!under_change(t, &p)) {
            target = t;
            break;
        }
    target->text = text;
    for (Element* t : texts)
        if (t != target && t->parent()) t->parent()->remove(t);
    prune_runs(p, target->parent());
}

namespace {

std::vector<Element*> entry_paragraphs(const std::vector<Element*>& elems, const LocatedEntry& at) {
    std::vector<Element*> out = {elems[at.para]};
    for (std::size_t c : at.continuations) out.push_back(elems[c]);
    return out;
}

// Whether the copy is to hold anything else than the entry's paragraphs as they stand: its
// text changes, its mark is written anew, or its paragraphs become one.
bool changed_entry(const LocatedEntry& at, const ReformatResult& r) {
    if (r.as_typed) return false;
    return body_of(r.new_text) != at.entry.raw || at.mark_typed_otherwise || !at.continuations.empty();
}

bool breaks_section(const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    return ppr && ppr->find(wn::sectPr);
}

// Whether the continuation paragraphs can become part of the entry's own paragraph: each
// stands right after the one before it under the same parent and ends no section. What they
// hold (fields, links, bookmarks) moves with them in order, so it stays whole.
bool can_join(const std::vector<Element*>& paras) {
    for (std::size_t k = 1; k < paras.size(); ++k) {
        const Element* prev = paras[k - 1];
        const Element* cur = paras[k];
        const Element* parent = cur->parent();
        if (!parent || parent != prev->parent() || breaks_section(*cur) || breaks_section(*prev)) return false;
        if (parent->index_of(cur) != parent->index_of(prev) + 1) return false;
    }
    return paras.size() > 1;
}

// The result of an entry left as it stands: its own text, and a hint that says why, with the
// clean text as a suggestion when the entry was rendered in the pattern.
ReformatResult kept_as_is(const LocatedEntry& at, const ReformatResult& r, std::string hint) {
    ReformatResult out = r;
    out.new_text = "[" + std::to_string(r.num) + "] " + at.entry.raw;
    const bool missing_year = r.warn && *r.warn == MISSING_YEAR_HINT;
    const bool in_pattern =
        !r.warn || r.warn->empty() || missing_year || is_full_width_hint(*r.warn) || is_parts_hint(*r.warn);
    if (in_pattern && out.new_text != r.new_text) hint += "；建议写法：" + r.new_text;
    if (missing_year) hint += "；" + std::string(MISSING_YEAR_HINT);
    out.warn = std::move(hint);
    out.as_typed = true;
    return out;
}

void keep_entries_with_markup(const std::vector<Element*>& elems, const FieldDepths& open,
                              const std::vector<LocatedEntry>& located, std::vector<ReformatResult>& results) {
    for (std::size_t k = 0; k < located.size() && k < results.size(); ++k) {
        const LocatedEntry& at = located[k];
        if (at.holds_nested || !changed_entry(at, results[k])) continue;
        const std::vector<Element*> paras = entry_paragraphs(elems, at);
        // An entry wrapped over paragraphs that cannot become one is left as typed: laid over
        // them, its text would read as one entry in the report and stand apart in the copy.
        if (paras.size() > 1 && !can_join(paras))
            results[k] = kept_as_is(at, results[k],
                                    std::string(UNJOINED_HINT) + std::to_string(paras.size()) + std::string(UNJOINED_TAIL));
        else if ((paras.size() > 1 ? rewrite_joined(paras, results[k].new_text, open)
                                   : rewrite_in_place(paras, results[k].new_text, open, false)) == Rewrite::kept)
            results[k] = kept_as_is(at, results[k], std::string(KEPT_HINT));
    }
}

}  // namespace

void keep_entries_with_markup(Element& root, const std::vector<LocatedEntry>& located,
                              std::vector<ReformatResult>& results) {
    const std::vector<Element*> elems = root.iter(wn::p);
    keep_entries_with_markup(elems, open_fields(root), located, results);
}

namespace {

// A comment that an earlier run of the reformatter left: its author, and one of its texts;
// `done`: one that says what was done.
bool earlier_reference_comment(const std::string& author, const std::string& text, bool& done) {
    return author == COMMENT_AUTHOR && own_comment(text, &done);
}

// Whether an earlier comment says what the comment `now` says: the same text, or the same
// hint after what the earlier run set («此条已统一…；出版项中的全角…» for «此条出版项中的全角…»).
bool still_holds(const std::string& earlier, const std::string& now) {
    if (earlier == now) return true;
    static constexpr std::string_view entry = "此条";
    if (!text::starts_with(now, entry) || !text::starts_with(earlier, SEPARATORS_SET)) return false;
    return text::ends_with(earlier, "；" + now.substr(entry.size()));
}

// The ids of the comments referenced inside a paragraph.
std::set<std::string> referenced_in(const Element& p) {
    std::set<std::string> out;
    p.walk([&](const Element& e) {
        if (e.tag == wn::commentReference)
            if (const std::string* id = e.get(wn::id)) out.insert(*id);
    });
    return out;
}

// Moves what the continuations hold (their properties aside) to the end of the entry's
// paragraph, in order, and takes the emptied paragraphs out of the tree.
void join_paragraphs(const std::vector<Element*>& paras) {
    Element& into = *paras.front();
    for (std::size_t k = 1; k < paras.size(); ++k) {
        Element& c = *paras[k];
        std::vector<Element*> kids;
        for (const auto& kid : c.children())
            if (kid->tag != wn::pPr) kids.push_back(kid.get());
        for (Element* kid : kids) into.append(c.remove(kid));
        if (Element* parent = c.parent()) parent->remove(&c);
    }
}

// A paragraph the rewrite emptied (only its properties left, no section break) leaves the
// list instead of standing in it as an empty line.
void drop_if_emptied(Element& p) {
    for (const auto& c : p.children())
        if (c->tag != wn::pPr) return;
    if (breaks_section(p)) return;
    if (Element* parent = p.parent(); parent && parent->size() > 1) parent->remove(&p);
}

}  // namespace

void replace_in_docx(const std::string& src, const std::string& dst, const std::vector<ReformatResult>& given) {
    docxutils::DocumentHandle h = docxutils::load(src);
    std::unique_ptr<Element> styles = docxutils::detail::read_zip_xml(*h.package, "word/styles.xml");
    const std::vector<docxutils::ParagraphRecord> records = docxutils::paragraphs(*h.root);
    const std::vector<Element*> elems = h.root->iter(wn::p);
    if (elems.size() != records.size()) throw Error("段落记录与文档段落数目不一致：" + src);
    const std::vector<LocatedEntry> located = locate_refs(records, paragraph_context(*h.root, styles.get()));
    // Read before any entry changes: rewrites move no field character.
    const FieldDepths open = open_fields(*h.root);
    std::vector<ReformatResult> results = given;
    keep_entries_with_markup(elems, open, located, results);

    // The comments an earlier run of the reformatter left: each is replaced by what this run
    // says, and one that said an entry was tidied stays on the entry it still describes.
    docxutils::PartReplacements replacements;
    std::unique_ptr<Element> comments;
    std::set<std::string> earlier, earlier_clean;
    std::unordered_map<std::string, std::string> earlier_text;  // by id
    if (h.package->has("word/comments.xml")) {
        try {
            comments = docxutils::ensure_comments_part(*h.package, replacements);
        } catch (const std::exception&) {
            // A comments part that cannot be read holds none of ours; it fails below only
            // where a comment must be added to it.
            comments.reset();
            replacements = {};
        }
    }
    if (comments) {
        for (const auto& c : comments->children()) {
            if (c->tag != wn::comment) continue;
            const std::string* id = c->get(wn::id);
            const std::string text = c->itertext_of(wn::t);
            bool done = false;
            if (!id || !earlier_reference_comment(c->get_or(wn::author), text, done)) continue;
            earlier.insert(*id);
            earlier_text[*id] = text;
            if (done) earlier_clean.insert(*id);
        }
    }

    std::vector<std::pair<Element*, std::string>> pend;
    for (std::size_t k = 0; k < located.size() && k < results.size(); ++k) {
        const LocatedEntry& at = located[k];
        const ReformatResult& r = results[k];
        const bool warned = r.warn && !r.warn->empty();
        // An entry whose clean text is its text stays as it is, sub- and superscripts included.
        // Text in a text box of the entry could not be put back in its place.
        bool rewritten = false;
        std::size_t joined = 1;
        if (changed_entry(at, r) && !at.holds_nested) {
            std::vector<Element*> paras = entry_paragraphs(elems, at);
            // A continued entry becomes one paragraph: its continuations' runs join the entry's
            // (keep_entries_with_markup left as typed those that nothing may join).
            if (can_join(paras)) {
                join_paragraphs(paras);
                joined = paras.size();
                paras.resize(1);
            }
            const Rewrite how = rewrite_in_place(paras, r.new_text, open, true);
            if (how == Rewrite::plain) {
                set_para_text(*paras.front(), r.new_text);
                // The continuation's words now stand in the entry's paragraph.
                for (std::size_t c = 1; c < paras.size(); ++c) {
                    clear_para_text(*paras[c]);
                    drop_if_emptied(*paras[c]);
                }
            }
            rewritten = how != Rewrite::kept;
        }
        const std::string note = rewritten || warned ? comment_for(r, rewritten ? joined : 1) : std::string();
        // A hint left by an earlier run on an entry left as it is still holds where it says
        // the same, after what that run did: it stays, and no second one is added.
        bool kept_earlier = false;
        if (!rewritten && warned)
            for (const std::string& id : referenced_in(*elems[at.para]))
                if (earlier.count(id) && still_holds(earlier_text[id], note)) {
                    earlier.erase(id);
                    kept_earlier = true;
                    break;
                }
        if (kept_earlier) {
        } else if (rewritten || warned) {
            pend.emplace_back(elems[at.para], note);
        } else {
            // Left as it is: the note an earlier run put on it still holds.
            for (const std::string& id : referenced_in(*elems[at.para]))
                if (earlier_clean.count(id)) earlier.erase(id);
        }
    }

    if (!earlier.empty()) docxutils::remove_comments(*h.root, *comments, earlier);
    if (!pend.empty()) {
        if (!comments) comments = docxutils::ensure_comments_part(*h.package, replacements);
        std::int64_t next_id = docxutils::max_comment_id(*h.package) + 1;
        for (auto& [p, note] : pend)
            docxutils::add_comment_marker(*p, next_id++, note, *comments, std::string(COMMENT_AUTHOR),
                                          std::string(COMMENT_INITIALS));
    }
    if (comments && (!pend.empty() || !earlier.empty()))
        replacements.set("word/comments.xml", docxutils::to_doc_xml(*comments));
    else
        replacements = {};
    replacements.set_packed("word/document.xml", docxutils::pack_doc_xml(*h.root));
    docxutils::write_docx_files(src, dst, replacements);
}

}  // namespace detail

}  // namespace qorv::ref_reformat
