// Page breaks that only make a blank page. Where a paragraph starts a page by its own
// properties or its style (a chapter in a school's chapter style), a manual page break just
// before it starts a page of its own: the empty paragraph after the break stands alone on it.
// The break goes (a page break, or an empty paragraph's own page break before); the empty
// paragraphs around it stay at the end of the page before. Where a section break starts the
// page and empty paragraphs stand on it before the paragraph, the section's start is the
// page's: the paragraph's own start goes. A section break stays (its paragraph holds the
// section's pages), and a stretch that shows anything, words, a picture, a table, a field,
// a list label, is no such stretch.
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

// A section break that starts a page: the paragraph's w:sectPr of any type but continuous.
const Element* section_of(const Element& p) {
    const Element* ppr = p.find(wn::pPr);
    return ppr ? ppr->find(wn::sectPr) : nullptr;
}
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
    // Writes a page break before that is off where the paragraph shows one.
    auto no_page_start = [&](Element& p) {
        Element* ppr = p.find(wn::pPr);
        if (Element* pbb = ppr ? ppr->find(wn::pageBreakBefore) : nullptr) ppr->remove(pbb);
        if (!starts_page(p)) return;
        if (ppr == nullptr) ppr = p.insert(0, p.make(wn::pPr));
        detail::place_in_sequence(*ppr, ppr->make(wn::pageBreakBefore), detail::PPR_SEQUENCE)->set(wn::val, "0");
    };
    for (Element* hp : run.paras_list) {
        if (run.obj_ps.count(hp)) continue;
        Element& h = *hp;
        Element* parent = h.parent();
        if (parent == nullptr || stripped_text(h).empty() || !starts_page(h)) continue;
        // The stretch before it, back to the last paragraph that shows something: its empty
        // paragraphs, its section breaks, and the page break after the last words before it.
        std::vector<Element*> breaks;  // page break elements
        std::vector<Element*> starts;  // empty paragraphs that start a page themselves
        std::size_t blanks_after_section = 0;
        bool section_seen = false, section_break = false;
        auto see_section = [&](const Element& sect) {
            if (section_seen) return;
            section_seen = true;
            section_break = section_starts_page(sect);
        };
        for (std::size_t at = parent->index_of(&h); at-- > 0;) {
            Element& q = *parent->child(at);
            if (is_bookmark(q) || is_proofing_mark(q)) continue;
            if (q.tag != wn::p) break;
            const bool blank = shows_nothing(q) && !shows_label(q);
            const Element* sect = section_of(q);
            if (!blank) {
                for (Element* b : trailing_breaks(q)) breaks.push_back(b);
                if (sect) see_section(*sect);
                break;
            }
            for (Element* b : leading_breaks(q)) breaks.push_back(b);
            if (sect) {
                see_section(*sect);
                continue;
            }
            if (!section_seen) ++blanks_after_section;
            if (starts_page(q)) starts.push_back(&q);
        }
        for (Element* b : leading_breaks(h)) breaks.push_back(b);
        // Empty paragraphs on the first page of a section, before the heading: the section
        // starts the page, and the heading's own start would leave them a page of their own.
        const bool after_section = section_break && blanks_after_section > 0;
        if (breaks.empty() && starts.empty() && !after_section) continue;
        for (Element* b : breaks) drop_break(b);
        for (Element* q : starts) no_page_start(*q);
        if (after_section) no_page_start(h);
        std::vector<std::string> what;
        if (const std::size_t n = breaks.size() + starts.size()) what.push_back("分页符 " + std::to_string(n) + " 处");
        if (after_section) what.push_back("分节符后的另起一页");
        const std::string old = text::join(what, "、");
        const std::string done = "已去除（本段样式已另起一页）";
        run.changes.push_back(make_record("page_break", first_chars(stripped_text(h), 50), 0, old, done, done, 0.95, &h));
    }
}

}  // namespace qorv::headings_fix
