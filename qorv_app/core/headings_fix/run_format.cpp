// Run formatting: the required fonts, bold and size as direct run properties.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

using namespace detail;

namespace {

// The first child of rpr with this tag, or a new one where the schema's sequence puts it.
Element& child_of(Element& rpr, const std::string& tag) {
    if (Element* c = rpr.find(tag)) return *c;
    return *place_in_sequence(rpr, rpr.make(tag), RPR_SEQUENCE);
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
    // Bold written off alone (the one part of a rule the check found off) touches no font.
    if ((!t.rewrite && !t.unbold) || detail::run_has_image(run) || has_note_ref(run)) return;

    // Only what the rule names is set; everything else the run carries (its size or bold
    // where the rule names none, italics, colour, superscript, its character style) stays.
    Element* rpr = run.find(wn::rPr);
    if (rpr == nullptr) rpr = run.insert(0, run.make(wn::rPr));

    // A theme font of a slot outranks the named font, so it goes where a font is set.
    if (t.rewrite && (t.east_asia || !t.keep_latin)) {
        Element& fonts = child_of(*rpr, wn::rFonts);
        if (t.east_asia) {
            fonts.set(wn::eastAsia, *t.east_asia);
            fonts.erase_attr(wn::eastAsiaTheme);
        }
        if (!t.keep_latin) {
            for (const std::string* slot : {&wn::ascii, &wn::hAnsi, &wn::cs}) fonts.set(*slot, t.latin);
            for (const std::string* theme : {&wn::asciiTheme, &wn::hAnsiTheme, &wn::cstheme}) fonts.erase_attr(*theme);
        }
    }

    if (t.bold) {
        child_of(*rpr, wn::b).erase_attr(wn::val);
    } else if (t.unbold) {
        // Written off, not removed: a run without w:b shows its style's weight, and a heading
        // style is often bold.
        child_of(*rpr, wn::b).set(wn::val, "0");
    }
    if (t.size) {
        const std::string v = num::to_text(*t.size);
        child_of(*rpr, wn::sz).set(wn::val, v);
        child_of(*rpr, wn::szCs).set(wn::val, v);
    }
}

}  // namespace

void set_run_rpr(Element& run, const FormatSpec& spec) { set_run_rpr_to(run, run_target(spec)); }

void format_runs(Element& p, const FormatSpec& spec) {
    // Run properties hold no runs: a w:r inside one (a damaged part) is no run of the
    // paragraph, and rewriting the run around it would destroy it before its turn came. A
    // text box anchored in the paragraph holds paragraphs of its own, which the correction
    // leaves as they are.
    std::vector<Element*> runs;
    xml::visit(p, [&](Element& e) {
        if (&e != &p && (e.tag == wn::rPr || docxutils::holds_other_paragraphs(e))) return xml::Visit::skip;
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
