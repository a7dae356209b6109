// The two needs-fix tests. Each compares a paragraph with the targets that the writers
// write for the same spec (formatting_detail.hpp), so that a paragraph once formatted tests
// as conforming afterwards. Neither reads a text box anchored in the paragraph: its
// paragraphs are its own, and the run writer leaves them.
#include <cstdlib>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

using namespace detail;

namespace {

const std::string* attr(const Element* e, const std::string& name) { return e ? e->get(name) : nullptr; }

// The Latin font a run states: w:ascii when not empty, else w:hAnsi (maybe absent).
const std::string* latin_of(const Element* fonts) {
    const std::string* a = attr(fonts, wn::ascii);
    if (a && !a->empty()) return a;
    return attr(fonts, wn::hAnsi);
}

// A w:b that turns bold on: no w:val, or any value but "false", "0" and "off".
bool bold_on(const Element* rpr) {
    const Element* b = rpr ? rpr->find(wn::b) : nullptr;
    if (b == nullptr) return false;
    const std::string* v = b->get(wn::val);
    return !(v && (*v == "false" || *v == "0" || *v == "off"));
}

// Bold asked for: one explicitly bold text run suffices. A paragraph without any text run
// has nothing to show in bold and passes, as it does once the writer has run over it.
bool lacks_bold(const std::vector<const Element*>& text_runs) {
    if (text_runs.empty()) return false;
    for (const Element* r : text_runs)
        if (bold_on(r->find(wn::rPr))) return false;
    return true;
}

bool within(std::optional<std::int64_t> cur, std::int64_t wanted, std::int64_t tol) {
    return cur && std::llabs(*cur - wanted) <= tol;
}

// A run's Latin font shows only in Latin text: a run of Chinese words alone looks the same
// whatever its w:ascii names, and the check compares what a paragraph shows.
bool run_shows_latin(const Element& run) { return docxutils::holds_latin_text(run_text(run)); }

std::vector<const Element*> text_runs_of(const Element& p) {
    std::vector<const Element*> out;
    for (const Element* r : runs_of(p))
        if (is_text_run(*r)) out.push_back(r);
    return out;
}

// The current line rule: w:lineRule when it is a non-empty text, else "auto".
std::string rule_of(const Element* spacing) {
    const std::string* r = attr(spacing, wn::lineRule);
    return r && !r->empty() ? *r : std::string("auto");
}

bool line_differs(const Element* spacing, const LineSpacing& want) {
    if (!want.rule || !want.line) return false;
    const auto cur = doc_int(spacing, wn::line);
    return !cur || *cur != *want.line || rule_of(spacing) != *want.rule;
}

// A run's own font of one slot: the name it writes, or the typeface its theme reference names.
std::optional<std::string> own_font(const Element* fonts, const std::string& slot, const std::string& theme_slot,
                                    const docxutils::StyleTable& styles) {
    if (fonts == nullptr) return std::nullopt;
    if (const std::string* ref = fonts->get(theme_slot); ref && !ref->empty())
        if (auto face = docxutils::theme_typeface(styles.defaults.theme, *ref)) return face;
    if (const std::string* v = fonts->get(slot); v && !v->empty()) return *v;
    return std::nullopt;
}

std::optional<std::string> text_at(const Json& record, const char* key) {
    const Json* v = js::get(record, key);
    return v && v->is_string() ? std::optional<std::string>(v->get<std::string>()) : std::nullopt;
}

// Whether the paragraph's words fit on one line at the size its first text run shows
// (through `styles` where given).
bool one_line(const Element& p, const docxutils::StyleTable* styles);

// Whether the heading, set in `target`, shows the rule's fonts, size, bold, alignment and
// spacing before and after where it states them itself or not: what it leaves open comes from
// its style in the copy, the style's chain and the document defaults (`styles`).
bool shows_rule(const Element& p, const FormatSpec& hspec, const std::string& target,
                const docxutils::StyleTable& styles) {
    const RunTarget rt = run_target(hspec);
    // The size the writer writes: a size it cannot give leaves the heading's own.
    const std::optional<std::int64_t> want_sz = run_target(hspec).size;
    const bool latin_asked = stated(hspec, "en_font");
    try {
        for (const Element* r : text_runs_of(p)) {
            const Element* rpr = r->find(wn::rPr);
            const Element* fonts = rpr ? rpr->find(wn::rFonts) : nullptr;
            const std::optional<std::string> rstyle = rpr ? docxutils::child_val(rpr, wn::rStyle) : std::nullopt;
            const std::optional<docxutils::RunPropsRecord> inherited =
                docxutils::inherited_run_props(styles, target, rstyle);
            if (!inherited) return false;
            if (rt.east_asia) {
                auto ea = own_font(fonts, wn::eastAsia, wn::eastAsiaTheme, styles);
                if (!ea) ea = text_at(*inherited, "eastAsia");
                if (ea != rt.east_asia) return false;
            }
            if (latin_asked && run_shows_latin(*r)) {
                auto latin = own_font(fonts, wn::ascii, wn::asciiTheme, styles);
                if (!latin) latin = own_font(fonts, wn::hAnsi, wn::hAnsiTheme, styles);
                if (!latin) latin = text_at(*inherited, "ascii");
                if (latin != rt.latin) return false;
            }
            if (want_sz) {
                std::optional<std::int64_t> cur;
                const Element* sz = rpr ? rpr->find(wn::sz) : nullptr;
                if (sz && sz->has(wn::val))
                    cur = doc_int(sz, wn::val);
                else if (auto v = text_at(*inherited, "sz"))
                    cur = num::parse_int(text::strip(*v));
                if (cur != want_sz) return false;
            }
            if (rt.bold) {
                bool bold = false;
                if (rpr && rpr->find(wn::b))
                    bold = bold_on(rpr);
                else if (const Json* b = js::get(*inherited, "bold"); b && b->is_boolean())
                    bold = b->get<bool>();
                if (!bold) return false;
            }
        }
        const ParaTarget pt = para_target(hspec);
        if (!pt.jc && !pt.before && !pt.after) return true;
        const Element* ppr = p.find(wn::pPr);
        const Element* spacing = ppr ? ppr->find(wn::spacing) : nullptr;
        const docxutils::ParaPropsRecord style_ppr = docxutils::resolve_style(styles, target).pPr;
        if (pt.jc) {
            const Element* jc = ppr ? ppr->find(wn::jc) : nullptr;
            const std::string v = jc ? jc->get_or(wn::val) : text_at(style_ppr, "jc").value_or("left");
            if (!docxutils::shows_alignment(*pt.jc, v, one_line(p, &styles))) return false;
        }
        auto spacing_of = [&](const std::string& attr, const char* key) -> std::int64_t {
            if (spacing && spacing->has(attr)) return doc_int(spacing, attr).value_or(0);
            if (auto v = text_at(style_ppr, key)) return num::parse_int(text::strip(*v)).value_or(0);
            return 0;
        };
        // Spacing asked in lines is compared as lines by the caller; the twips beside them
        // do not decide.
        if (pt.before && !pt.before_lines && !within(spacing_of(wn::before, "before"), *pt.before, 20)) return false;
        if (pt.after && !pt.after_lines && !within(spacing_of(wn::after, "after"), *pt.after, 20)) return false;
    } catch (const ParseError&) {
        return false;  // a style chain too long to follow shows nothing for certain
    }
    return true;
}

// ---- What the paragraph shows ----------------------------------------------------------
//
// The body test asks its questions of the paragraph's own properties first; where those
// differ from the target, it asks again of what the paragraph shows (docxutils/shown.hpp):
// its own properties read by the same rules (an indent of zero characters beside twips
// shows the twips), over its styles and the document defaults where the thesis's style
// table is given. A paragraph that shows the target is left alone; one that does not is
// written, and the direct values the writers write then answer the first question.

const std::string* text_in(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

std::optional<std::int64_t> int_in(const Json& m, std::string_view key) {
    const std::string* v = text_in(m, key);
    return v ? doc_int(std::string_view(*v)) : std::nullopt;
}

class Shown {
public:
    Shown(const Element& p, const docxutils::StyleTable* styles)
        : p_(p), styles_(styles), style_(detail::cur_style_id(p)) {}

    // The paragraph properties shown; the own ones alone without a style table, or where the
    // styles leave the answer uncertain.
    const Json& ppr() {
        if (!ppr_) {
            Json own = docxutils::detail::ppr_to_dict(p_.find(wn::pPr));
            std::optional<Json> shown = styles_ ? docxutils::shown_para_props(*styles_, style_, own) : std::nullopt;
            ppr_ = shown ? std::move(*shown) : std::move(own);
        }
        return *ppr_;
    }
    // The run properties a run shows, likewise.
    Json run(const Element& r) {
        if (styles_)
            if (auto s = docxutils::shown_run_props(*styles_, style_, r)) return std::move(*s);
        return docxutils::detail::rpr_to_dict(r.find(wn::rPr));
    }

private:
    const Element& p_;
    const docxutils::StyleTable* styles_;
    std::optional<std::string> style_;
    std::optional<Json> ppr_;
};

bool one_line(const Element& p, const std::vector<const Element*>& text_runs, Shown& shown) {
    std::optional<std::int64_t> sz;
    if (!text_runs.empty()) sz = int_in(shown.run(*text_runs.front()), "sz");
    return docxutils::fits_one_line(docxutils::own_text(p), sz, shown.ppr());
}

bool one_line(const Element& p, const docxutils::StyleTable* styles) {
    Shown shown(p, styles);
    return one_line(p, text_runs_of(p), shown);
}

// Run properties (a record) that show the run writer's target.
bool run_shows(const Json& r, const RunTarget& rt, bool latin_shown) {
    if (rt.east_asia) {
        const std::string* ea = text_in(r, "eastAsia");
        if (!ea || *ea != *rt.east_asia) return false;
    }
    const std::string* latin = text_in(r, "ascii");
    if (!latin || latin->empty()) latin = text_in(r, "hAnsi");
    if (latin_shown && !rt.keep_latin && (!latin || *latin != rt.latin)) return false;
    if (rt.size) {
        const auto cur = int_in(r, "sz");
        if (!cur || *cur != *rt.size) return false;
    }
    return true;
}

bool line_shows(const Json& ppr, const LineSpacing& want) {
    if (!want.rule || !want.line) return true;
    const auto cur = int_in(ppr, "line");
    const std::string* rule = text_in(ppr, "lineRule");
    return cur && *cur == *want.line && (rule && !rule->empty() ? *rule : std::string("auto")) == *want.rule;
}

// The space before or after: in lines where the target has lines (the lines shown, within
// the tolerance), else the twips, own or inherited attribute by attribute.
bool space_shows(const Json& ppr, bool before, const std::optional<std::int64_t>& twips,
                 const std::optional<std::int64_t>& lines) {
    if (lines) {
        const std::optional<docxutils::ShownSpace> s = docxutils::shown_space(ppr, before);
        if (!s || !s->in_lines) return false;
        return within(int_in(ppr, s->key), *lines, docxutils::SPACING_TOL_LINES100);
    }
    return !twips || within(int_in(ppr, before ? "before" : "after"), *twips, docxutils::SPACING_TOL_TWIPS);
}

}  // namespace

namespace detail {

bool para_needs_fix(const Element& p, const FormatSpec& spec, const docxutils::StyleTable* styles) {
    const RunTarget rt = run_target(spec);
    const std::vector<const Element*> text_runs = text_runs_of(p);
    Shown shown(p, styles);
    // A paragraph Word numbers shows its label («1.») in its runs' fonts, and the correction
    // may write that label into its first run: its Latin font shows whatever its words are.
    const bool numbered = docxutils::numpr_of(p.find(wn::pPr)).has_value();
    auto shows_latin = [&](const Element& r) { return numbered || run_shows_latin(r); };

    // The runs are examined only where the run writer would rewrite them: a requirement
    // that states no run property leaves the runs as they are.
    auto own_run_conforms = [&](const Element& r) {
        const Element* rpr = r.find(wn::rPr);
        if (rpr == nullptr) return false;
        const Element* fonts = rpr->find(wn::rFonts);
        if (rt.east_asia) {
            const std::string* ea = attr(fonts, wn::eastAsia);
            if (!ea || docxutils::font_name(*ea) != *rt.east_asia) return false;
        }
        const std::string* latin = latin_of(fonts);
        if (shows_latin(r) && !rt.keep_latin && (!latin || docxutils::font_name(*latin) != rt.latin)) return false;
        if (rt.size) {
            const auto cur = doc_int(rpr->find(wn::sz), wn::val);
            if (!cur || *cur != *rt.size) return false;
        }
        return true;
    };
    if (rt.rewrite) {
        for (const Element* r : text_runs)
            if (!own_run_conforms(*r) && !run_shows(shown.run(*r), rt, shows_latin(*r))) return true;
    }

    const ParaTarget pt = para_target(spec);
    const Element* ppr = p.find(wn::pPr);
    const Element* ind = ppr ? ppr->find(wn::ind) : nullptr;
    const auto ind_attrs = pt.ind.attrs();

    // First-line indent, as the writer writes it (never together with a hanging indent); an
    // indent shown in twips counts in characters of the first text run's size.
    if (pt.ind.first_line && pt.ind.first_line_chars) {
        const auto cur = doc_int(ind, wn::firstLineChars);
        if (!cur || *cur != *pt.ind.first_line_chars) {
            std::optional<std::int64_t> sz;
            if (!text_runs.empty()) {
                const Json first = shown.run(*text_runs.front());
                sz = int_in(first, "sz");
            }
            // Twips seldom give whole characters (482 twips at 小四 are 2.01): the check's
            // tolerance decides, so that what the check passes the correction leaves alone.
            const auto chars = docxutils::first_line_chars100(shown.ppr(), sz);
            if (!within(chars, *pt.ind.first_line_chars, docxutils::INDENT_TOL_CHARS100)) return true;
        }
    }
    // No indentation: only where the writer writes no w:ind of its own.
    if (pt.ind.force_none && ind_attrs.empty() && ind != nullptr) return true;

    if (pt.jc) {
        const Element* jc = ppr ? ppr->find(wn::jc) : nullptr;
        const std::string* v = attr(jc, wn::val);
        if (!v || *v != *pt.jc) {
            const std::string* s = text_in(shown.ppr(), "jc");
            if (!s || !docxutils::shows_alignment(*pt.jc, *s, one_line(p, text_runs, shown))) return true;
        }
    }

    const Element* spacing = ppr ? ppr->find(wn::spacing) : nullptr;
    auto own_space = [&](bool before) {
        const auto& lines = before ? pt.before_lines : pt.after_lines;
        if (lines) return within(doc_int(spacing, before ? wn::beforeLines : wn::afterLines), *lines,
                                 docxutils::SPACING_TOL_LINES100);
        const auto& twips = before ? pt.before : pt.after;
        return !twips || within(doc_int(spacing, before ? wn::before : wn::after), *twips, 20);
    };
    for (bool before : {true, false}) {
        if (!own_space(before) &&
            !space_shows(shown.ppr(), before, before ? pt.before : pt.after, before ? pt.before_lines : pt.after_lines))
            return true;
    }
    if (line_differs(spacing, pt.line) && !line_shows(shown.ppr(), pt.line)) return true;

    if (pt.ind.cm_given && pt.ind.hanging_twips) {
        if (!within(doc_int(ind, wn::hanging), *pt.ind.hanging_twips, 10) ||
            !within(doc_int(ind, wn::left), *pt.ind.hanging_twips, 10)) {
            if (!within(int_in(shown.ppr(), "hanging"), *pt.ind.hanging_twips, 10) ||
                !within(int_in(shown.ppr(), "left"), *pt.ind.hanging_twips, 10))
                return true;
        }
    }
    if (pt.ind.chars_given && pt.ind.hanging_chars) {
        if (!within(doc_int(ind, wn::hangingChars), *pt.ind.hanging_chars, 10) ||
            !within(doc_int(ind, wn::leftChars), *pt.ind.hanging_chars, 10)) {
            if (!within(int_in(shown.ppr(), "hangingChars"), *pt.ind.hanging_chars, 10) ||
                !within(int_in(shown.ppr(), "leftChars"), *pt.ind.hanging_chars, 10))
                return true;
        }
    }

    if (!rt.bold || !lacks_bold(text_runs)) return false;
    // Bold the paragraph's styles give its words counts as bold.
    for (const Element* r : text_runs) {
        const Json shown_rpr = shown.run(*r);
        const Json* b = js::get(shown_rpr, "bold");
        if (b && b->is_boolean() && b->get<bool>()) return false;
    }
    return true;
}

bool heading_needs_fix(const Element& p, const FormatSpec& hspec, const std::string& target,
                       const docxutils::StyleTable* styles) {
    const Element* ppr = p.find(wn::pPr);
    const std::string* sid = attr(ppr ? ppr->find(wn::pStyle) : nullptr, wn::val);
    if (!sid || *sid != target) return true;

    const RunTarget rt = run_target(hspec);
    const std::vector<const Element*> text_runs = text_runs_of(p);

    // Fonts and size: only values the heading states itself, and only where they
    // contradict the requirement.
    const bool sz_stated = stated(hspec, "sz");
    if (rt.east_asia || sz_stated || stated(hspec, "en_font")) {
        // The size the writer writes; an unreadable or zero size writes none and leaves the
        // run's own.
        const std::optional<std::int64_t> want_sz = rt.size;
        for (const Element* r : text_runs) {
            const Element* rpr = r->find(wn::rPr);
            if (rpr == nullptr) continue;
            if (const Element* fonts = rpr->find(wn::rFonts)) {
                const std::string* ea = fonts->get(wn::eastAsia);
                if (rt.east_asia && ea && docxutils::font_name(*ea) != *rt.east_asia) return true;
                const std::string* latin = latin_of(fonts);
                if (latin && !rt.keep_latin && run_shows_latin(*r) && docxutils::font_name(*latin) != rt.latin)
                    return true;
            }
            if (want_sz) {
                const Element* sz = rpr->find(wn::sz);
                if (sz && sz->has(wn::val)) {
                    const auto cur = doc_int(sz, wn::val);
                    // A size in another form than a decimal integer is the writer's to
                    // replace; it reads as a contradiction.
                    if (!cur || *cur != *want_sz) return true;
                }
            }
        }
    }

    const ParaTarget pt = para_target(hspec);
    if (pt.jc && ppr) {
        if (const Element* jc = ppr->find(wn::jc)) {
            const std::string* v = jc->get(wn::val);
            if (!v || !docxutils::shows_alignment(*pt.jc, *v, one_line(p, styles))) return true;
        }
    }

    const Element* spacing = ppr ? ppr->find(wn::spacing) : nullptr;
    Shown shown(p, styles);
    // Spacing in lines, like line spacing, must be stated: the heading's own lines, or the
    // lines the styles as the copy shows them give it (twips of its own do not hide them).
    auto lacks_lines = [&](bool before, const std::optional<std::int64_t>& want) {
        const auto own = doc_int(spacing, before ? wn::beforeLines : wn::afterLines);
        if (own && *own != 0) return !within(own, *want, docxutils::SPACING_TOL_LINES100);
        return !styles || !space_shows(shown.ppr(), before, std::nullopt, want);
    };
    if (pt.before_lines ? lacks_lines(true, pt.before_lines)
                        : pt.before && spacing && spacing->has(wn::before) &&
                              !within(doc_int(spacing, wn::before), *pt.before, 20))
        return true;
    if (pt.after_lines ? lacks_lines(false, pt.after_lines)
                       : pt.after && spacing && spacing->has(wn::after) &&
                             !within(doc_int(spacing, wn::after), *pt.after, 20))
        return true;
    // Line spacing and bold must be stated, or shown by the styles as the copy shows them.
    if (line_differs(spacing, pt.line) && (!styles || !line_shows(shown.ppr(), pt.line))) return true;

    // What the copy's styles show answers for bold too; without them bold must be stated.
    if (styles) return !shows_rule(p, hspec, target, *styles);
    if (!rt.bold) return false;
    std::vector<const Element*> styled;
    for (const Element* r : text_runs)
        if (r->find(wn::rPr)) styled.push_back(r);
    // Text runs without run properties show the style's weight: no proof of bold, unless the
    // styles are known.
    const bool lacks = styled.empty() ? !text_runs.empty() : lacks_bold(styled);
    if (!lacks || !styles) return lacks;
    for (const Element* r : text_runs) {
        const Json shown_rpr = shown.run(*r);
        const Json* b = js::get(shown_rpr, "bold");
        if (b && b->is_boolean() && b->get<bool>()) return false;
    }
    return true;
}

}  // namespace detail

}  // namespace qorv::headings_fix
