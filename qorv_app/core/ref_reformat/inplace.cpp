// Rewriting an entry in place. Merging an entry into one run would lose what its runs show
// (a Latin font, an italic journal name, a bold volume, «H₂O» set as «H2O»), empty its number
// field and its links, and pull the whole text into the bookmark that the body's
// cross-references show. Instead the new text is laid over the old one character by
// character: text outside fields, links and content controls takes the edits, a character
// added goes into the run beside it, and every other element, each kept character's run
// among them, keeps its place.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace qorv::ref_reformat::detail {

namespace {

// Past this many alignment cells (old characters times new ones) an entry is kept as it is.
constexpr std::size_t MAX_CELLS = 4'000'000;

enum class Kind : std::uint8_t { text, mark, para_break };

// One character of the entry as the reader sees it.
struct Atom {
    Kind kind;
    char32_t ch;       // a blank for the break between two paragraphs and for a tab (a tab
                       // stays where the new text has a blank; other layout marks match
                       // nothing: the new text brings its own blanks)
    Element* el;       // the w:t or the layout mark; null for a paragraph break
    int region;        // the protected stretch (field result, link, content control), or -1
    std::size_t para;  // index among the entry's paragraphs
    bool shifted;      // a sub- or superscript: it takes no inserted text
};

// Where a protected stretch begins and ends among the paragraph's children; null when it began
// in an earlier paragraph or goes on into a later one.
struct Region {
    Element* first = nullptr;
    Element* last = nullptr;
};

struct Layout {
    std::vector<Atom> atoms;
    std::vector<Region> regions;
    // Per gap (gap g lies before atom g): a bookmark starts or ends there.
    std::vector<std::uint8_t> bm_start, bm_end;
    bool markup = false;
    bool shifted = false;  // some character is a sub- or superscript
};

bool is_tab(const Element& e) { return e.tag == wn::tab || e.tag == wn::ptab; }

// Whether an old character stays as a character of the new text: the same character, or a
// tab where the new text has a blank (the author's tab after «[1]» stays a tab).
bool matches(const Atom& a, char32_t want) {
    if (a.kind == Kind::mark) return want == U' ' && a.el && is_tab(*a.el);
    return a.ch == want;
}

bool is_container(const Element& e) { return e.tag == wn::hyperlink || e.tag == wn::fldSimple || e.tag == wn::sdt; }

Element* run_of(Element* e) {
    for (Element* a = e; a; a = a->parent())
        if (a->tag == wn::r) return a;
    return e;
}

// A run set as a subscript or superscript by its own properties.
bool shifted_run(const Element* run) {
    const Element* rpr = run && run->tag == wn::r ? run->find(wn::rPr) : nullptr;
    const Element* va = rpr ? rpr->find(wn::vertAlign) : nullptr;
    const std::string* v = va ? va->get(wn::val) : nullptr;
    return v && (*v == "subscript" || *v == "superscript");
}

void read_paragraph(Element& p, std::size_t para, int fields_open, Layout& L) {
    int field_depth = fields_open;
    int field_region = -1;
    if (fields_open > 0) {
        L.markup = true;
        field_region = static_cast<int>(L.regions.size());
        L.regions.push_back({});
    }
    int container_depth = 0, container_region = -1;
    auto region_now = [&] { return field_depth > 0 ? field_region : container_region; };
    auto mark_gap = [&](std::vector<std::uint8_t>& v) {
        v.resize(std::max(v.size(), L.atoms.size() + 1), 0);
        v[L.atoms.size()] = 1;
    };

    struct Frame {
        Element* e;
        std::size_t next;
        Element* top;  // the paragraph's child this element lies in
    };
    std::vector<Frame> stack{{&p, 0, nullptr}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.e->size()) {
            if (f.e != &p && is_container(*f.e) && --container_depth == 0) container_region = -1;
            stack.pop_back();
            continue;
        }
        Element* e = f.e->child(f.next++);
        Element* top = f.top ? f.top : e;
        if (e->tag == wn::p) continue;  // a text box's paragraph: a story of its own
        if (e->tag == wn::t) {
            const int region = region_now();
            const bool shifted = shifted_run(run_of(e));
            L.shifted = L.shifted || shifted;
            for (char32_t c : text::decode(e->text.view()))
                L.atoms.push_back({Kind::text, c, e, region, para, shifted});
            continue;
        }
        if (layout_mark(*e)) {
            // One inside a field or a link stays with it; others go as in the one-run rewrite.
            if (region_now() < 0) L.atoms.push_back({Kind::mark, U' ', e, -1, para, false});
            continue;
        }
        if (e->tag == wn::fldChar) {
            L.markup = true;
            const std::string type = e->get_or(wn::fldCharType);
            if (type == "begin") {
                if (field_depth++ == 0) {
                    field_region = static_cast<int>(L.regions.size());
                    L.regions.push_back({top, nullptr});
                }
            } else if (type == "end" && field_depth > 0 && --field_depth == 0) {
                L.regions[static_cast<std::size_t>(field_region)].last = top;
                field_region = -1;
            }
            continue;
        }
        if (e->tag == wn::instrText) {
            L.markup = true;
            continue;
        }
        if (e->tag == wn::bookmarkStart || e->tag == wn::bookmarkEnd) {
            L.markup = true;
            mark_gap(e->tag == wn::bookmarkStart ? L.bm_start : L.bm_end);
            continue;
        }
        if (is_container(*e)) {
            L.markup = true;
            if (container_depth++ == 0 && field_depth == 0) {
                container_region = static_cast<int>(L.regions.size());
                L.regions.push_back({top, top});
            }
        }
        stack.push_back({e, 0, top});
    }
}

Layout read_entry(const std::vector<Element*>& paras, const FieldDepths& open) {
    Layout L;
    for (std::size_t k = 0; k < paras.size(); ++k) {
        if (k > 0) L.atoms.push_back({Kind::para_break, U' ', nullptr, -1, k, false});
        auto it = open.find(paras[k]);
        read_paragraph(*paras[k], k, it == open.end() ? 0 : it->second, L);
    }
    L.bm_start.resize(L.atoms.size() + 1, 0);
    L.bm_end.resize(L.atoms.size() + 1, 0);
    return L;
}

// Where text inserted in a gap goes: onto the end of the w:t before it, onto the start of the
// w:t after it, or into a new run placed after or before an element.
struct Receiver {
    enum How : std::uint8_t { none, append, prepend, run_after, run_before } how = none;
    Element* el = nullptr;   // the w:t, or the element the new run goes beside
    const Atom* near = nullptr;  // an atom of the paragraph the text goes into
};

Receiver receiver_at(const Layout& L, std::size_t g) {
    const std::size_t n = L.atoms.size();
    const Atom* left = g > 0 ? &L.atoms[g - 1] : nullptr;
    const Atom* right = g < n ? &L.atoms[g] : nullptr;
    if (left && right && left->region >= 0 && left->region == right->region) return {};
    // Nor inside a sub- or superscript: a new run beside it cannot go between its characters.
    if (left && right && left->shifted && right->shifted && run_of(left->el) == run_of(right->el)) return {};
    // Beside a paragraph break the text stays in the paragraph on its own side.
    if (left && left->kind == Kind::para_break) left = nullptr;
    if (right && right->kind == Kind::para_break) right = nullptr;
    auto free_text = [](const Atom* a) { return a && a->kind == Kind::text && a->region < 0 && !a->shifted; };
    // Text inserted where a bookmark ends goes after it, so that the bookmark keeps its words.
    const bool after_bookmark = L.bm_end[g] && !L.bm_start[g];
    if (after_bookmark && free_text(right)) return {Receiver::prepend, right->el, right};
    if (free_text(left)) return {Receiver::append, left->el, left};
    if (free_text(right)) return {Receiver::prepend, right->el, right};
    if (left) {
        Element* anchor = left->region < 0 ? run_of(left->el) : L.regions[static_cast<std::size_t>(left->region)].last;
        if (anchor) return {Receiver::run_after, anchor, left};
    }
    if (right) {
        Element* anchor = right->region < 0 ? run_of(right->el) : L.regions[static_cast<std::size_t>(right->region)].first;
        if (anchor) return {Receiver::run_before, anchor, right};
    }
    return {};
}

// The run properties of the free text nearest to atom `at` in its paragraph, for a new run.
const Element* nearest_rpr(const Layout& L, const Atom* at) {
    const std::size_t i = static_cast<std::size_t>(at - L.atoms.data());
    auto free_here = [&](std::size_t k) {
        const Atom& a = L.atoms[k];
        return a.para == at->para && a.kind == Kind::text && a.region < 0 && !a.shifted;
    };
    std::optional<std::size_t> from;
    for (std::size_t k = i + 1; k-- > 0 && !from;)
        if (free_here(k)) from = k;
    for (std::size_t k = i; k < L.atoms.size() && !from; ++k)
        if (free_here(k)) from = k;
    if (!from) return nullptr;
    const Element* r = run_of(L.atoms[*from].el);
    return r->tag == wn::r ? r->find(wn::rPr) : nullptr;
}

std::unique_ptr<Element> copy_of(Element& arena_owner, const Element& src) {
    std::unique_ptr<Element> out = arena_owner.make(src.tag.view());
    for (const xml::Attr& a : src.attrs) out->set(a.first.view(), a.second);
    out->text = src.text.view();
    for (const auto& c : src.children()) {
        Element* kid = out->append(copy_of(arena_owner, *c));
        kid->tail = c->tail.view();
    }
    return out;
}

void set_text(Element& t, std::string s) {
    // Word drops blanks at either end of a w:t that does not ask to keep them.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const bool edge_blank = !s.empty() && (blank(s.front()) || blank(s.back()));
    if (edge_blank && !t.has(docxutils::XML_SPACE)) t.set(docxutils::XML_SPACE, "preserve");
    t.text = std::move(s);
}

// Takes a run out of its parent once it holds nothing but its properties.
void drop_if_empty(Element* run) {
    if (!run || run->tag != wn::r || !run->parent()) return;
    for (const auto& c : run->children())
        if (c->tag != wn::rPr && c->tag != wn::lastRenderedPageBreak) return;
    run->parent()->remove(run);
}

}  // namespace

FieldDepths open_fields(const Element& root) {
    FieldDepths out;
    int depth = 0;
    xml::visit(root, [&](const Element& e) {
        if (e.tag == wn::txbxContent) return xml::Visit::skip;  // a story of its own
        if (e.tag == wn::p) {
            out[&e] = depth;
        } else if (e.tag == wn::fldChar) {
            const std::string type = e.get_or(wn::fldCharType);
            if (type == "begin") ++depth;
            if (type == "end" && depth > 0) --depth;
        }
        return xml::Visit::descend;
    });
    return out;
}

Rewrite rewrite_joined(const std::vector<Element*>& paras, const std::string& new_text, const FieldDepths& open) {
    if (paras.empty()) return Rewrite::kept;
    // A copy of the paragraph as joining makes it: the continuations' children after its own.
    std::unique_ptr<Element> joined = copy_of(*paras.front(), *paras.front());
    for (std::size_t k = 1; k < paras.size(); ++k)
        for (const auto& c : paras[k]->children())
            if (c->tag != wn::pPr) joined->append(copy_of(*paras.front(), *c));
    FieldDepths depth;
    const auto it = open.find(paras.front());
    depth[joined.get()] = it == open.end() ? 0 : it->second;
    return rewrite_in_place({joined.get()}, new_text, depth, false);
}

bool holds_markup(const std::vector<Element*>& paras, const FieldDepths& open) {
    return !paras.empty() && read_entry(paras, open).markup;
}

Rewrite rewrite_in_place(const std::vector<Element*>& paras, const std::string& new_text, const FieldDepths& open,
                         bool apply) {
    if (paras.empty() || !text::valid_utf8(new_text)) return Rewrite::kept;
    const Layout L = read_entry(paras, open);
    // Only fields, links and bookmarks forbid the one-run rewrite; what the runs show is worth
    // keeping, not worth keeping an entry unrewritten for.
    const Rewrite cannot = L.markup ? Rewrite::kept : Rewrite::plain;

    const std::u32string want = text::decode(new_text);
    const std::size_t n = L.atoms.size(), m = want.size();
    if ((n + 1) * (m + 1) > MAX_CELLS) return cannot;
    std::vector<Receiver> recv(n + 1);
    for (std::size_t g = 0; g <= n; ++g) recv[g] = receiver_at(L, g);

    // Alignment with the most characters kept, where no protected character is dropped and
    // nothing is inserted inside a protected stretch.
    constexpr int NEG = INT_MIN / 2;
    enum Step : std::uint8_t { MATCH = 1, DROP = 2, ADD = 3 };
    std::vector<std::uint8_t> step((n + 1) * (m + 1), 0);
    std::vector<int> prev(m + 1, NEG), cur(m + 1, NEG);
    for (std::size_t i = 0; i <= n; ++i) {
        for (std::size_t j = 0; j <= m; ++j) {
            int best = NEG;
            std::uint8_t how = 0;
            if (i == 0 && j == 0) {
                best = 0;
            }
            if (i > 0 && j > 0 && prev[j - 1] > NEG && matches(L.atoms[i - 1], want[j - 1]) && prev[j - 1] + 1 > best) {
                best = prev[j - 1] + 1;
                how = MATCH;
            }
            if (i > 0 && L.atoms[i - 1].region < 0 && prev[j] > best) {
                best = prev[j];
                how = DROP;
            }
            if (j > 0 && recv[i].how != Receiver::none && cur[j - 1] > best) {
                best = cur[j - 1];
                how = ADD;
            }
            cur[j] = best;
            step[i * (m + 1) + j] = how;
        }
        std::swap(prev, cur);
        std::fill(cur.begin(), cur.end(), NEG);
    }
    if (prev[m] <= NEG) return cannot;

    std::vector<std::uint8_t> kept(n, 0);
    std::vector<std::u32string> added(n + 1);
    for (std::size_t i = n, j = m; i > 0 || j > 0;) {
        const std::uint8_t how = step[i * (m + 1) + j];
        if (how == MATCH) {
            kept[--i] = 1;
            --j;
        } else if (how == DROP) {
            --i;
        } else if (how == ADD) {
            added[i].push_back(want[--j]);
        } else {
            return cannot;
        }
    }
    for (std::u32string& a : added) std::reverse(a.begin(), a.end());
    if (!apply) return Rewrite::laid_over;

    // The new texts of the w:t elements, in order; marks dropped; new runs beside the stretches.
    std::vector<std::pair<Element*, std::string>> texts;
    auto text_of = [&](Element* t) -> std::string& {
        if (texts.empty() || texts.back().first != t) {
            for (auto& [e, s] : texts)
                if (e == t) return s;
            texts.emplace_back(t, std::string());
        }
        return texts.back().second;
    };
    std::vector<Element*> dropped_marks;
    struct NewRun {
        Receiver where;
        std::string text;
    };
    std::vector<NewRun> new_runs;
    for (std::size_t g = 0; g <= n; ++g) {
        if (!added[g].empty()) {
            const std::string s = text::encode(added[g]);
            const Receiver& r = recv[g];
            if (r.how == Receiver::append || r.how == Receiver::prepend)
                text_of(r.el) += s;
            else
                new_runs.push_back({r, s});
        }
        if (g == n) break;
        const Atom& a = L.atoms[g];
        if (a.kind == Kind::text) {
            std::string& s = text_of(a.el);
            if (kept[g]) text::append(s, a.ch);
        } else if (a.kind == Kind::mark && !kept[g]) {
            dropped_marks.push_back(a.el);
        }
    }
    // A second run after the same anchor goes after the first one.
    std::vector<std::pair<Element*, Element*>> placed_after;
    for (const NewRun& nr : new_runs) {
        Element* anchor = nr.where.el;
        if (nr.where.how == Receiver::run_after)
            for (const auto& [a, last] : placed_after)
                if (a == nr.where.el) anchor = last;
        Element* parent = anchor->parent();
        if (!parent) continue;
        std::unique_ptr<Element> run = parent->make(wn::r);
        if (const Element* rpr = nearest_rpr(L, nr.where.near)) run->append(copy_of(*parent, *rpr));
        set_text(*run->append(wn::t), nr.text);
        const std::size_t at = parent->index_of(anchor) + (nr.where.how == Receiver::run_after ? 1 : 0);
        Element* made = parent->insert(at, std::move(run));
        if (nr.where.how == Receiver::run_after) placed_after.emplace_back(nr.where.el, made);
    }
    for (auto& [t, s] : texts) {
        if (t->text.view() == s) continue;
        if (s.empty()) {
            Element* run = t->parent();
            if (run) run->remove(t);
            drop_if_empty(run);
        } else {
            set_text(*t, std::move(s));
        }
    }
    for (Element* mark : dropped_marks) {
        Element* run = mark->parent();
        if (run) run->remove(mark);
        drop_if_empty(run);
    }
    return Rewrite::laid_over;
}

}  // namespace qorv::ref_reformat::detail
