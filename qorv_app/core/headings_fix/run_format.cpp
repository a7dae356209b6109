// Run formatting: the required fonts, bold and size as direct run properties.
#include <memory>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

using namespace detail;

namespace {

// Properties of the old w:rPr that carry meaning rather than looks (emphasis the author
// chose, hidden text, superscript units and citation marks). They survive the rewrite.
const std::string* const kept_tags[] = {&wn::i, &wn::iCs, &wn::strike, &wn::vanish, &wn::u, &wn::vertAlign};

// The first child of `old` with this tag, detached.
std::unique_ptr<Element> take(Element* old, const std::string& t) {
    if (old == nullptr) return nullptr;
    Element* c = old->find(t);
    return c ? old->remove(c) : nullptr;
}

}  // namespace

namespace detail {

bool run_has_image(const Element& run) {
    bool found = false;
    run.walk([&](const Element& e) {
        if (&e != &run && (e.tag == wn::drawing || e.tag == wn::pict)) found = true;
    });
    return found;
}

namespace {

void set_run_rpr_to(Element& run, const RunTarget& t) {
    if (!t.rewrite || detail::run_has_image(run) || has_note_ref(run)) return;

    std::unique_ptr<Element> old;
    if (Element* r = run.find(wn::rPr)) old = run.remove(r);
    std::unique_ptr<Element> kept[6];
    for (std::size_t k = 0; k < 6; ++k) kept[k] = take(old.get(), *kept_tags[k]);

    auto rpr = run.make(wn::rPr);
    Element* fonts = rpr->append(wn::rFonts);
    if (t.east_asia) fonts->set(wn::eastAsia, *t.east_asia);
    fonts->set(wn::ascii, t.latin);
    fonts->set(wn::hAnsi, t.latin);
    fonts->set(wn::cs, t.latin);
    if (t.bold) rpr->append(wn::b);
    // Order of the run-property sequence: b, i, iCs, strike, vanish, sz, szCs, u, vertAlign.
    for (std::size_t k = 0; k < 4; ++k)
        if (kept[k]) rpr->append(std::move(kept[k]));
    if (t.size) {
        const std::string v = num::to_text(*t.size);
        rpr->append(wn::sz)->set(wn::val, v);
        rpr->append(wn::szCs)->set(wn::val, v);
    }
    for (std::size_t k = 4; k < 6; ++k)
        if (kept[k]) rpr->append(std::move(kept[k]));
    run.insert(0, std::move(rpr));
}

}  // namespace

void set_run_rpr(Element& run, const FormatSpec& spec) { set_run_rpr_to(run, run_target(spec)); }

void format_runs(Element& p, const FormatSpec& spec) {
    // Run properties hold no runs: a w:r inside one (a damaged part) is no run of the
    // paragraph, and rewriting the run around it would destroy it before its turn came.
    std::vector<Element*> runs;
    xml::visit(p, [&](Element& e) {
        if (&e != &p && e.tag == wn::rPr) return xml::Visit::skip;
        if (&e != &p && e.tag == wn::r) runs.push_back(&e);
        return xml::Visit::descend;
    });
    const RunTarget target = run_target(spec);  // the same for every run
    for (Element* run : runs) {
        if (has_comment_ref(*run)) continue;
        set_run_rpr_to(*run, target);
    }
}

}  // namespace detail

}  // namespace qorv::headings_fix
