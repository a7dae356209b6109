// Paragraph records: one flat record per w:p of a parsed part, in document order, with the
// direct formatting that the checks and the profiler read.
#include <algorithm>
#include <vector>

#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/common/text.hpp"

namespace qorv::docxutils {

namespace {

namespace n {
const std::string rFonts = wn::rFonts;
const std::string sz = wn::sz;
const std::string b = wn::b;
const std::string ascii = wn::ascii;
const std::string eastAsia = wn::eastAsia;
const std::string hAnsi = wn::hAnsi;
const std::string ind = wn::ind;
const std::string spacing = wn::spacing;
const std::string jc = wn::jc;
const std::string hangingChars = wn::hangingChars;
const std::string leftChars = wn::leftChars;
const std::string hanging = wn::hanging;
const std::string left = wn::left;
const std::string firstLineChars = wn::firstLineChars;
const std::string firstLine = wn::firstLine;
const std::string line = wn::line;
const std::string before = wn::before;
const std::string after = wn::after;
const std::string lineRule = wn::lineRule;
const std::string beforeLines = wn::beforeLines;
const std::string afterLines = wn::afterLines;
}  // namespace n

// Tag test that rejects most mismatches on length and last character before comparing the
// long shared namespace prefix.
inline bool is(const std::string& tag_name, const std::string& want) {
    return tag_name.size() == want.size() && tag_name.back() == want.back() && tag_name == want;
}

// Records are built with fixed, distinct keys: append to the object's storage directly, with
// room for every key reserved, instead of a keyed insert that searches the keys made so far.
class Builder {
public:
    explicit Builder(std::size_t room) : j_(Json::object()), obj_(j_.get_ref<Json::object_t&>()) { obj_.reserve(room); }
    void add(const char* key, Json value) { obj_.emplace_back(key, std::move(value)); }
    Json take() { return std::move(j_); }

private:
    Json j_;
    Json::object_t& obj_;
};

Json text_or_null(const Element& e, const std::string& attr) {
    const std::string* v = e.get(attr);
    return v ? Json(*v) : Json(nullptr);
}

Json font_or_null(const Element& e, const std::string& attr) {
    const std::string* v = e.get(attr);
    return v ? Json(font_name(*v)) : Json(nullptr);
}

const std::string* nonempty(const Element& e, const std::string& attr) {
    const std::string* v = e.get(attr);
    return (v && !v->empty()) ? v : nullptr;
}

// Whether a picture lies anywhere below `run`. `stack` is scratch space reused
// across calls.
bool holds_picture(const Element& run, std::vector<const Element*>& stack) {
    stack.clear();
    for (const auto& c : run.children()) stack.push_back(c.get());
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        if (is_picture_element(*e)) return true;
        for (const auto& c : e->children()) stack.push_back(c.get());
    }
    return false;
}

}  // namespace

namespace detail {

RunPropsRecord rpr_to_dict(const Element* rpr) {
    if (!rpr) return Json::object();
    const Element* fonts = nullptr;
    const Element* sz = nullptr;
    const Element* b = nullptr;
    for (const auto& c : rpr->children()) {
        const std::string& t = c->tag;
        if (!fonts && is(t, n::rFonts))
            fonts = c.get();
        else if (!sz && is(t, n::sz))
            sz = c.get();
        else if (!b && is(t, n::b))
            b = c.get();
    }
    Builder out((fonts ? 3 : 0) + (sz ? 1 : 0) + (b ? 1 : 0));
    if (fonts) {
        out.add("ascii", font_or_null(*fonts, n::ascii));
        out.add("eastAsia", font_or_null(*fonts, n::eastAsia));
        out.add("hAnsi", font_or_null(*fonts, n::hAnsi));
    }
    if (sz) out.add("sz", text_or_null(*sz, wn::val));
    if (b) {
        const std::string* v = b->get(wn::val);
        out.add("bold", !(v && (*v == "0" || *v == "false" || *v == "off")));
    }
    return out.take();
}

ParaPropsRecord ppr_to_dict(const Element* ppr) {
    if (!ppr) return Json::object();
    const Element* ind = nullptr;
    const Element* spacing = nullptr;
    const Element* jc = nullptr;
    for (const auto& c : ppr->children()) {
        const std::string& t = c->tag;
        if (!ind && is(t, n::ind))
            ind = c.get();
        else if (!spacing && is(t, n::spacing))
            spacing = c.get();
        else if (!jc && is(t, n::jc))
            jc = c.get();
    }
    Builder out((ind ? 4 : 0) + (spacing ? 6 : 0) + (jc ? 1 : 0));
    if (ind) {
        const std::string* hc = nonempty(*ind, n::hangingChars);
        if (hc) {
            out.add("hangingChars", *hc);
            if (const std::string* lc = nonempty(*ind, n::leftChars)) out.add("leftChars", *lc);
        }
        // A hanging indent of zero characters is no indent value: a word processor shows
        // the twips beside it, so the record keeps them too.
        if (!hc || req::doc_int(std::string_view(*hc)) == 0) {
            if (const std::string* h = nonempty(*ind, n::hanging)) {
                out.add("hanging", *h);
                if (const std::string* l = nonempty(*ind, n::left)) out.add("left", *l);
            } else {
                out.add("firstLineChars", text_or_null(*ind, n::firstLineChars));
                out.add("firstLine", text_or_null(*ind, n::firstLine));
            }
        }
    }
    if (spacing) {
        out.add("line", text_or_null(*spacing, n::line));
        out.add("before", text_or_null(*spacing, n::before));
        out.add("after", text_or_null(*spacing, n::after));
        out.add("lineRule", text_or_null(*spacing, n::lineRule));
        // Spacing in lines outranks the twips where a word processor shows it; only written
        // ones are recorded, so that a record without them reads as it always did.
        if (const std::string* bl = spacing->get(n::beforeLines)) out.add("beforeLines", *bl);
        if (const std::string* al = spacing->get(n::afterLines)) out.add("afterLines", *al);
    }
    if (jc) out.add("jc", text_or_null(*jc, wn::val));
    return out.take();
}

Json rfonts_themes(const Element* rpr) {
    Json out = Json::object();
    const Element* fonts = rpr ? rpr->find(wn::rFonts) : nullptr;
    if (!fonts) return out;
    static const std::pair<const char*, std::string> slots[] = {
        {"ascii", wn::asciiTheme}, {"eastAsia", wn::eastAsiaTheme}, {"hAnsi", wn::hAnsiTheme}};
    for (const auto& [slot, attr_name] : slots)
        if (const std::string* v = fonts->get(attr_name); v && !v->empty()) out[slot] = *v;
    return out;
}

}  // namespace detail

void mark_style_kinds(std::vector<ParagraphRecord>& paras, const StyleTable& styles) {
    for (ParagraphRecord& p : paras) {
        // How it stands among the lines of a reference list, read once for every stage.
        ListParagraph look;
        read_list_look(p, &styles, look);
        p.set_apart = look.set_apart;
        p.list_numbered = look.numbered;
        if (!p.style || p.style->empty()) continue;
        const StyleEntry* e = styles.find(std::string_view(*p.style));
        const std::string name = e && e->name ? *e->name : std::string();
        if (e && e->name) p.style_name = *e->name;
        p.toc_style = is_toc_style_name(name);
        p.heading_style = is_heading_style(*p.style, name);
    }
}

bool is_toc_paragraph(const ParagraphRecord& p) {
    return p.toc_field || p.toc_style || is_toc_residue(text::strip(p.text));
}

bool holds_text(const std::vector<ParagraphRecord>& paras) {
    return std::any_of(paras.begin(), paras.end(), [](const ParagraphRecord& p) { return !text::strip(p.text).empty(); });
}

bool is_picture_element(const Element& e) {
    if (is(e.tag, wn::drawing) || is(e.tag, wn::pict)) return true;
    if (!is(e.tag, wn::object)) return false;
    // An embedded object shows as the VML picture it holds; one without is no picture.
    return xml::visit(e, [&](const Element& d) {
        const std::string_view local = d.tag.local();
        const bool vml = &d != &e && d.tag.view().front() == '{' && (local == "shape" || local == "imagedata");
        return vml ? xml::Visit::stop : xml::Visit::descend;
    });
}

std::string own_text(const Element& p) {
    std::string out;
    for_own_text_elements(p, [&](const Element& t) {
        out += t.text.view();
        return false;
    });
    return out;
}

TextRuns text_runs(const Element& p) {
    TextRuns out;
    std::vector<const Element*> scratch;
    auto style_of = [](const Element* rpr) { return rpr ? child_val(rpr, wn::rStyle) : std::nullopt; };
    xml::visit(p, [&](const Element& e) {
        if (&e != &p && holds_other_paragraphs(e)) return xml::Visit::skip;
        if (e.tag != wn::r) return xml::Visit::descend;
        bool words = false;
        for (const auto& c : e.children())
            if (c->tag == wn::t && !text::strip(c->text.view()).empty()) words = true;
        if (!words || holds_picture(e, scratch)) return xml::Visit::skip;
        const Element* b = e.find(wn::rPr);
        const RunPropsRecord own = detail::rpr_to_dict(b);
        RunWeight w;
        if (const Json* bold = js::get(own, "bold"); bold && bold->is_boolean()) w.bold = bold->get<bool>();
        w.char_style = style_of(b);
        if (std::find(out.weights.begin(), out.weights.end(), w) == out.weights.end()) out.weights.push_back(std::move(w));
        if (out.first == nullptr) {
            out.first = &e;
            return xml::Visit::skip;
        }
        const Element* a = out.first->find(wn::rPr);
        if (out.alike && (detail::rpr_to_dict(a) != own || detail::rfonts_themes(a) != detail::rfonts_themes(b) ||
                          style_of(a) != style_of(b)))
            out.alike = false;
        return xml::Visit::skip;
    });
    return out;
}

std::vector<ParagraphRecord> paragraphs(const Element& root, TextBoxes boxes) {
    const bool once = boxes == TextBoxes::once;
    // One pre-order walk with enter and leave events. The open w:tbl elements are counted,
    // so a paragraph is a table paragraph exactly when a table encloses it; the open
    // paragraphs (more than one inside text boxes) each collect the w:t texts below them and
    // wait for their first run without a picture.
    struct Frame {
        const Element* e;
        std::size_t next;
    };
    struct OpenPara {
        std::size_t rec;
        bool wants_run;
        bool wants_text_run;
    };
    std::vector<ParagraphRecord> out;
    std::vector<Frame> stack;
    std::vector<OpenPara> open;
    std::vector<const Element*> scratch;
    std::vector<const Element*> runs_open;  // the w:r elements around the current element
    std::size_t waiting = 0;       // open paragraphs still without a first run
    std::size_t waiting_text = 0;  // open paragraphs still without a first run showing words
    const Element* picture_checked = nullptr;  // the last run tested for a picture, and the answer
    bool picture_answer = false;
    auto take_text_run = [&](OpenPara& o, const Element& run) {
        ParagraphRecord& rec = out[o.rec];
        const Element* rpr = run.find(wn::rPr);
        rec.text_rpr = detail::rpr_to_dict(rpr);
        rec.text_run_themes = detail::rfonts_themes(rpr);
        if (rpr)
            if (const Element* rs = rpr->find(wn::rStyle))
                if (const std::string* v = rs->get(wn::val)) rec.text_run_style = *v;
        o.wants_text_run = false;
        --waiting_text;
    };
    int tables_open = 0;
    int textboxes_open = 0;
    std::size_t breaks = 0;  // section breaks of the paragraphs closed so far

    auto enter = [&](const Element& e) {
        const std::string& t = e.tag;
        if (is(t, wn::t)) {
            if (once && !open.empty())
                out[open.back().rec].text += e.text;
            else
                for (const OpenPara& o : open) out[o.rec].text += e.text;
            if (waiting_text > 0 && !runs_open.empty() && !open.empty() && !text::strip(e.text).empty()) {
                const Element* run = runs_open.back();
                if (run != picture_checked) {
                    picture_checked = run;
                    picture_answer = holds_picture(*run, scratch);
                }
                if (!picture_answer) {
                    if (once) {
                        if (open.back().wants_text_run) take_text_run(open.back(), *run);
                    } else {
                        for (OpenPara& o : open)
                            if (o.wants_text_run) take_text_run(o, *run);
                    }
                }
            }
        } else if (is(t, wn::instrText) ) {
            if (is_toc_field_instruction(e.text))
                for (const OpenPara& o : open) out[o.rec].toc_field = true;
        } else if (is_picture_element(e)) {
            for (const OpenPara& o : open) out[o.rec].holds_picture = true;
        } else if (is(t, M_OMATH)) {
            for (const OpenPara& o : open) out[o.rec].holds_math = true;
        } else if (is(t, wn::r)) {
            runs_open.push_back(&e);
            if (waiting > 0 && !holds_picture(e, scratch)) {
                const Element* rpr = e.find(wn::rPr);
                for (OpenPara& o : open) {
                    if (!o.wants_run) continue;
                    out[o.rec].rpr = detail::rpr_to_dict(rpr);
                    o.wants_run = false;
                }
                waiting = 0;
            }
        } else if (is(t, wn::p)) {
            ParagraphRecord& rec = out.emplace_back();
            rec.element = &e;
            rec.in_table = tables_open > 0;
            rec.in_textbox = textboxes_open > 0;
            rec.section = breaks;
            if (const Element* ppr = e.find(wn::pPr)) {
                if (const Element* ps = ppr->find(wn::pStyle))
                    if (const std::string* v = ps->get(wn::val)) rec.style = *v;
                rec.pPr = detail::ppr_to_dict(ppr);
                rec.num = numpr_of(ppr);
                rec.outline_level = outline_level_of(ppr);
            }
            TextRuns runs = text_runs(e);
            rec.text_runs_alike = runs.alike;
            rec.text_run_weights = std::move(runs.weights);
            open.push_back({out.size() - 1, true, true});
            ++waiting;
            ++waiting_text;
        } else if (is(t, wn::tbl)) {
            ++tables_open;
        } else if (is(t, wn::txbxContent)) {
            ++textboxes_open;
        }
    };
    auto leave = [&](const Element& e) {
        const std::string& t = e.tag;
        if (is(t, wn::p)) {
            if (open.back().wants_run) --waiting;
            if (open.back().wants_text_run) --waiting_text;
            open.pop_back();
            if (const Element* ppr = e.find(wn::pPr); ppr && ppr->find(wn::sectPr)) ++breaks;
        } else if (is(t, wn::r)) {
            if (!runs_open.empty()) runs_open.pop_back();
        } else if (is(t, wn::tbl)) {
            --tables_open;
        } else if (is(t, wn::txbxContent)) {
            --textboxes_open;
        }
    };

    enter(root);
    stack.push_back({&root, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.e->size()) {
            const Element* c = f.e->child(f.next++);
            if (once && c->tag == MC_FALLBACK) continue;
            enter(*c);
            stack.push_back({c, 0});  // may invalidate f
        } else {
            leave(*f.e);
            stack.pop_back();
        }
    }
    return out;
}

}  // namespace qorv::docxutils
