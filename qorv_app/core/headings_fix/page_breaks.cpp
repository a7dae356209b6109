// Page breaks that only make a blank page. A chapter that starts a page by its style, with a
// manual page break or empty paragraphs before it, leaves them a page of their own wherever
// they run over the end of the page before: a page that shows nothing. The page breaks of
// the author's go, and the empty paragraphs before the chapter are hidden (they stay in the
// document and take no line); a heading or a title that followed a manual page break starts
// its page itself, and so does any paragraph of words that follows one with no empty line
// between (a break in an empty paragraph after a full page would make a page of its own). A section break stays (its paragraph holds the section's pages; an empty
// one is hidden with the others, so that its line spills onto no page of its own), and a
// stretch that shows anything, words, a picture, a table, a field, a list label, is none,
// and so is an empty paragraph that holds a field's end or a bookmark's. The empty paragraphs
// that close the document go.
#include <algorithm>
#include <functional>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

namespace {

bool is_page_break(const Element& e) { return e.tag == wn::br && e.get_or(wn::type) == "page"; }

bool is_field_end(const Element& e) { return e.tag == wn::fldChar && e.get_or(wn::fldCharType) == "end"; }

// What a run holds that a reader sees nothing of on a page: its properties, breaks, tabs,
// blank text and the end of a field whose result stands before it (the contents' end).
bool run_shows_nothing(const Element& r) {
    for (const auto& c : r.children()) {
        if (c->tag == wn::rPr || c->tag == wn::br || c->tag == wn::cr || c->tag == wn::lastRenderedPageBreak ||
            c->tag == wn::tab || is_field_end(*c))
            continue;
        if (c->tag == wn::t && text::strip(c->text.view()).empty()) continue;
        return false;
    }
    return true;
}

bool is_bookmark(const Element& e) { return e.tag == wn::bookmarkStart || e.tag == wn::bookmarkEnd; }
bool is_proofing_mark(const Element& e) { return xml::split_name(e.tag).second == "proofErr"; }

// Whether an empty paragraph holds what ties it to the rest of the document: a field
// character or instruction (a citation manager's bibliography field often ends in the list's
// last, empty paragraph), the end of a bookmark that began before it, or a content control.
// Such a paragraph is no empty one: taken out, the field or the bookmark would lose its end;
// hidden, the end would move out of sight. A bookmark that begins and ends in it (Word's
// «_GoBack») marks a point only and moves with it.
bool holds_anchor(const Element& p) {
    std::vector<std::string> started;
    bool anchored = false;
    p.walk([&](const Element& e) {
        if (anchored) return;
        if (e.tag == wn::fldChar || e.tag == wn::instrText || e.tag == wn::fldSimple || e.tag == wn::sdt) {
            anchored = true;
        } else if (e.tag == wn::bookmarkStart) {
            started.push_back(e.get_or(wn::id));
        } else if (e.tag == wn::bookmarkEnd) {
            anchored = std::find(started.begin(), started.end(), e.get_or(wn::id)) == started.end();
        }
    });
    return anchored;
}

// The paragraph's section break, if it carries one.
const Element* section_of(const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    return ppr ? ppr->find(wn::sectPr) : nullptr;
}
// A section break that starts a page: of any type but continuous.
bool section_starts_page(const Element& sect) {
    const Element* type = sect.find(wn::type);
    return type == nullptr || type->get_or(wn::val) != "continuous";
}
// A paragraph a reader sees nothing of but, perhaps, the break it makes: no words, picture,
// field, link or comment; bookmarks and proofing marks aside.
bool shows_nothing(const Element& p) {
    for (const auto& c : p.children()) {
        if (c->tag == wn::pPr || is_bookmark(*c) || is_proofing_mark(*c)) continue;
        if (c->tag == wn::r && run_shows_nothing(*c)) continue;
        return false;
    }
    return true;
}

// The page breaks among a paragraph's direct runs after the last thing it shows: the break
// that ends a paragraph of words. Empty where something shows after a break.
std::vector<Element*> trailing_breaks(Element& p) {
    std::vector<Element*> out;
    for (std::size_t i = p.size(); i-- > 0;) {
        Element& c = *p.child(i);
        if (c.tag == wn::pPr || is_bookmark(c) || is_proofing_mark(c)) continue;
        if (c.tag != wn::r || !run_shows_nothing(c)) break;
        for (const auto& e : c.children())
            if (is_page_break(*e)) out.push_back(e.get());
    }
    return out;
}

// The page breaks of a paragraph's direct runs before its first words.
std::vector<Element*> leading_breaks(Element& p) {
    std::vector<Element*> out;
    for (const auto& c : p.children()) {
        if (c->tag == wn::pPr || is_bookmark(*c) || is_proofing_mark(*c)) continue;
        if (c->tag != wn::r || !run_shows_nothing(*c)) break;
        for (const auto& e : c->children())
            if (is_page_break(*e)) out.push_back(e.get());
    }
    return out;
}

// Removes a break element; a run left with nothing but its properties goes with it.
void drop_break(Element* br) {
    Element* r = br->parent();
    r->remove(br);
    for (const auto& c : r->children())
        if (c->tag != wn::rPr) return;
    if (Element* p = r->parent()) p->remove(r);
}

// A paragraph mark that is hidden: an empty paragraph so marked takes no line.
bool hidden_mark(const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    const Element* rpr = ppr ? ppr->find(wn::rPr) : nullptr;
    const Element* v = rpr ? rpr->find(wn::vanish) : nullptr;
    if (v == nullptr) return false;
    const std::string* val = v->get(wn::val);
    return !(val && (*val == "false" || *val == "0" || *val == "off"));
}

// Hides the paragraph's mark: an empty paragraph then takes no line in Word, WPS and
// LibreOffice, and makes no page of its own, while it stays in the document.
void hide_mark(Element& p) {
    Element* ppr = p.find(wn::pPr);
    if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));
    Element* rpr = ppr->find(wn::rPr);
    if (rpr == nullptr) rpr = detail::place_in_sequence(*ppr, ppr->make(wn::rPr), detail::PPR_SEQUENCE);
    Element* v = rpr->find(wn::vanish);
    if (v == nullptr) v = detail::place_in_sequence(*rpr, rpr->make(wn::vanish), detail::RPR_SEQUENCE);
    v->erase_attr(wn::val);
}

// A page break before that is off where the paragraph shows one.
void no_page_start(Element& p, const docxutils::StyleTable& styles) {
    Element* ppr = p.find(wn::pPr);
    if (Element* pbb = ppr ? ppr->find(wn::pageBreakBefore) : nullptr) ppr->remove(pbb);
    if (!docxutils::shows_page_break_before(styles, detail::cur_style_id(p), ppr)) return;
    if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));
    detail::place_in_sequence(*ppr, ppr->make(wn::pageBreakBefore), detail::PPR_SEQUENCE)->set(wn::val, "0");
}

// The empty paragraphs that close the document take a page of their own wherever the text
// above them reaches the foot of the last page (a school's larger title spacing, say), and no
// office hides a document's last paragraph, however its mark is set. They go, with a record on
// the paragraph of words before them; a point bookmark of theirs moves to that paragraph's
// end. After a table, a content control or a section's last paragraph they stay: the
// document ends with a paragraph there, and a section break shows. So do they after an
// empty paragraph that holds an anchor (holds_anchor), and that one stays itself.
void drop_closing_blanks(FixRun& run, const std::function<bool(const Element&)>& shows_label) {
    if (run.paras_list.empty()) return;
    Element* body = run.paras_list.front();
    while (body != nullptr && body->tag != wn::body) body = body->parent();
    if (body == nullptr) return;
    std::vector<Element*> blanks;  // last first
    Element* before = nullptr;
    for (std::size_t at = body->size(); at-- > 0;) {
        Element& c = *body->child(at);
        if (c.tag == wn::sectPr || is_bookmark(c) || is_proofing_mark(c)) continue;
        if (c.tag == wn::p && shows_nothing(c) && !shows_label(c) && section_of(c) == nullptr && !holds_anchor(c)) {
            blanks.push_back(&c);
            continue;
        }
        before = &c;
        break;
    }
    if (blanks.empty() || before == nullptr || before->tag != wn::p || shows_nothing(*before) ||
        section_of(*before) != nullptr)
        return;
    for (const ChangeRecord& r : run.changes)
        if (std::find(blanks.begin(), blanks.end(), r.para) != blanks.end()) return;
    for (auto it = blanks.rbegin(); it != blanks.rend(); ++it) {
        Element* q = *it;
        std::vector<Element*> marks;
        for (const auto& c : q->children())
            if (is_bookmark(*c)) marks.push_back(c.get());
        for (Element* m : marks) before->append(q->remove(m));
        run.paras_list.erase(std::remove(run.paras_list.begin(), run.paras_list.end(), q), run.paras_list.end());
        body->remove(q);
    }
    const std::string what = "文末空段 " + std::to_string(blanks.size()) + " 个";
    const std::string done = "文末空段已删除（不再单独占一页）";
    run.changes.push_back(make_record("page_break", first_chars(stripped_text(*before), 50), 0, what, done, done, 0.95, before));
}

}  // namespace

void page_breaks_pass(FixRun& run) {
    // A paragraph without words that Word numbers shows its label.
    auto shows_label = [&](const Element& p) {
        return docxutils::list_place(run.copy_styles, run.numbering, detail::cur_style_id(p),
                                     docxutils::numpr_of(p.find(wn::pPr)))
            .has_value();
    };
    auto starts_page = [&](const Element& p) {
        return docxutils::shows_page_break_before(run.copy_styles, detail::cur_style_id(p), p.find(wn::pPr));
    };
    for (Element* hp : run.paras_list) {
        if (run.obj_ps.count(hp)) continue;
        Element& h = *hp;
        Element* parent = h.parent();
        const std::string t = stripped_text(h);
        if (parent == nullptr || t.empty()) continue;
        const bool own_start = starts_page(h);
        // A heading or a title takes over a manual page break before it; any paragraph that
        // starts a page lets the empty paragraphs before it go from sight.
        const bool title = run.heading_ps.count(&h) || docxutils::is_structural_title(t) || docxutils::is_reference_heading(t);
        // The stretch before it, back to the last paragraph that shows something: its empty
        // paragraphs, its section breaks, and the page break after the last words before it.
        std::vector<Element*> breaks;  // page break elements
        std::vector<Element*> blanks;  // empty paragraphs, section breaks aside
        // Empty paragraphs that hold a section break: the break stays, but a mark left shown
        // takes a line, which at the foot of a full page makes a page of its own.
        std::vector<Element*> section_blanks;
        bool manual = false;           // a page break of the author's stands in the stretch
        // Empty paragraphs on the first page of a section before it: hidden, they still hold
        // the page's start, and a start of its own would leave them a page.
        bool blanks_open_section = false;
        // Empty paragraphs between the nearest break and the paragraph: the top of its page.
        bool break_seen = false;
        std::size_t blanks_after_break = 0;
        auto see_section = [&](const Element& sect) {
            if (!blanks.empty() && section_starts_page(sect)) blanks_open_section = true;
        };
        for (std::size_t at = parent->index_of(&h); at-- > 0;) {
            Element& q = *parent->child(at);
            if (is_bookmark(q) || is_proofing_mark(q)) continue;
            if (q.tag != wn::p) break;
            if (!shows_nothing(q) || shows_label(q) || holds_anchor(q)) {
                for (Element* b : trailing_breaks(q)) breaks.push_back(b);
                if (const Element* sect = section_of(q)) see_section(*sect);
                break;
            }
            const std::size_t held = breaks.size();
            for (Element* b : leading_breaks(q)) breaks.push_back(b);
            if (!break_seen && breaks.size() == held && !starts_page(q)) ++blanks_after_break;
            if (breaks.size() > held || starts_page(q)) break_seen = true;
            if (const Element* sect = section_of(q)) {  // a section break stays
                see_section(*sect);
                if (!hidden_mark(q)) section_blanks.push_back(&q);
                continue;
            }
            if (starts_page(q)) manual = true;
            blanks.push_back(&q);
        }
        for (Element* b : leading_breaks(h)) breaks.push_back(b);
        if (!breaks.empty()) manual = true;
        // Where nothing starts a page before it, the empty paragraphs stay: they are the
        // author's space, not a page.
        if (!own_start && !manual) continue;
        // Any other paragraph right after a manual break takes the break over too: an empty
        // paragraph holding it that the correction pushes past the foot of a full page would
        // make a page of its own. Empty lines after the break are the top of its page, and
        // before body text they are the author's: there it stays.
        // A line of the contents is made anew when Word refreshes them, and would lose it.
        if (!own_start && !title) {
            const reading::ParagraphReading* role = run.role_of(h);
            if (blanks_after_break > 0 || (role && role->role == reading::Role::contents) || detail::para_has_toc_field(h))
                continue;
        }
        std::vector<Element*> shown_blanks;
        for (Element* q : blanks)
            if (!hidden_mark(*q) || starts_page(*q)) shown_blanks.push_back(q);
        if (breaks.empty() && shown_blanks.empty() && !(blanks_open_section && own_start)) continue;
        for (Element* b : breaks) drop_break(b);
        std::size_t n_breaks = breaks.size();
        for (Element* q : shown_blanks) {
            if (starts_page(*q)) ++n_breaks;
            no_page_start(*q, run.copy_styles);
            hide_mark(*q);
        }
        for (Element* q : section_blanks) hide_mark(*q);
        // The page starts at the heading now, as its style or the break before it had it;
        // where a section break starts it, the section's start is the page's.
        if (blanks_open_section) {
            if (own_start) no_page_start(h, run.copy_styles);
        } else if (!own_start) {
            Element* ppr = h.find(wn::pPr);
            if (ppr == nullptr) ppr = h.insert(0, h.make(wn::pPr));
            detail::place_in_sequence(*ppr, ppr->make(wn::pageBreakBefore), detail::PPR_SEQUENCE);
        }
        std::vector<std::string> what, done;
        if (n_breaks) {
            what.push_back("分页符 " + std::to_string(n_breaks) + " 处");
            done.push_back("分页符已去除");
        }
        if (const std::size_t n = shown_blanks.size()) {
            what.push_back("空段 " + std::to_string(n) + " 个");
            done.push_back("空段已隐藏");
        }
        if (const std::size_t n = section_blanks.size()) {
            what.push_back("分节符所在空段 " + std::to_string(n) + " 个");
            done.push_back("分节符所在空段已隐藏（分节符保留）");
        }
        if (blanks_open_section && own_start) {
            what.push_back("分节符后的另起一页");
            done.push_back("由分节符另起一页");
        }
        const std::string done_text = text::join(done, "，") + "（本段另起一页）";
        run.changes.push_back(
            make_record("page_break", first_chars(t, 50), 0, text::join(what, "、"), done_text, done_text, 0.95, &h));
    }
    drop_closing_blanks(run, shows_label);
}

}  // namespace qorv::headings_fix
