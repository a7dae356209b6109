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
const std::string start = wn::start;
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
    for (const auto& c : run.children())
        if (c->tag != wn::rPr) stack.push_back(c.get());  // the run's properties hold no picture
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

Json left_indent_of(const Element* ppr) {
    Json out = Json::object();
    const Element* ind = nullptr;
    if (ppr)
        for (const auto& c : ppr->children())
            if (is(c->tag, n::ind)) {
                ind = c.get();
                break;
            }
    if (!ind) return out;
    if (const std::string* lc = nonempty(*ind, n::leftChars)) out["leftChars"] = *lc;
    if (const std::string* l = nonempty(*ind, n::left))
        out["left"] = *l;
    else if (const std::string* s = nonempty(*ind, n::start))
        out["left"] = *s;
    return out;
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
    return p.toc_field || p.toc_style || is_contents_text(p.text);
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

namespace {

// The characters of a text that are no white space, and those of them a run's Latin font
// shows (as holds_latin_text reads them: × and ÷ are no Latin text), counted on the bytes: every run of every paragraph
// is counted. A byte that is no valid UTF-8 counts as a character.
struct CharCount {
    std::size_t chars = 0, latin = 0;
};
CharCount count_chars(std::string_view s) {
    CharCount n;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (!(b == ' ' || (b >= 0x09 && b <= 0x0D))) {
                ++n.chars;
                ++n.latin;
            }
            ++i;
            continue;
        }
        std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (i + len > s.size()) len = 1;
        char32_t cp = 0;
        if (len == 2) cp = static_cast<char32_t>(((b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F));
        if (len == 3)
            cp = static_cast<char32_t>(((b & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                                       (static_cast<unsigned char>(s[i + 2]) & 0x3F));
        i += len;
        if (len == 3 && text::is_space(cp)) continue;  // the ideographic space and its kin
        if (len == 2 && text::is_space(cp)) continue;
        ++n.chars;
        if (len == 2 && cp != U'×' && cp != U'÷' && (cp < 0x0250 || (cp >= 0x0370 && cp < 0x0530))) ++n.latin;
    }
    return n;
}

}  // namespace

TextRuns text_runs(const Element& p) {
    TextRuns out;
    std::vector<const Element*> scratch;
    auto style_of = [](const Element* rpr) { return rpr ? child_val(rpr, wn::rStyle) : std::nullopt; };
    // The looks seen so far, each with its first run and how many characters, and Latin
    // characters, show it.
    struct Look {
        RunPropsRecord own;
        Json themes;
        std::optional<std::string> style;
        const Element* run;
        std::size_t chars = 0, latin = 0;
    };
    std::vector<Look> looks;
    xml::visit(p, [&](const Element& e) {
        if (&e != &p && holds_other_paragraphs(e)) return xml::Visit::skip;
        if (e.tag != wn::r) return xml::Visit::descend;
        bool words = false;
        std::size_t chars = 0, latin = 0;
        for (const auto& c : e.children())
            if (c->tag == wn::t) {
                const CharCount n = count_chars(c->text.view());
                if (n.chars > 0) words = true;
                chars += n.chars;
                latin += n.latin;
            }
        if (!words || holds_picture(e, scratch)) return xml::Visit::skip;
        const Element* b = e.find(wn::rPr);
        RunPropsRecord own = detail::rpr_to_dict(b);
        Json themes = detail::rfonts_themes(b);
        std::optional<std::string> style = style_of(b);
        RunWeight w;
        if (const Json* bold = js::get(own, "bold"); bold && bold->is_boolean()) w.bold = bold->get<bool>();
        w.char_style = style;
        const auto wi = std::find(out.weights.begin(), out.weights.end(), w);
        if (wi == out.weights.end()) {
            out.weights.push_back(std::move(w));
            out.weight_chars.push_back(chars);
        } else {
            out.weight_chars[static_cast<std::size_t>(wi - out.weights.begin())] += chars;
        }
        auto li = std::find_if(looks.begin(), looks.end(),
                               [&](const Look& l) { return l.own == own && l.themes == themes && l.style == style; });
        if (li == looks.end()) {
            if (!looks.empty()) out.alike = false;
            looks.push_back({std::move(own), std::move(themes), std::move(style), &e});
            li = looks.end() - 1;
        }
        li->chars += chars;
        li->latin += latin;
        if (out.first == nullptr) out.first = &e;
        return xml::Visit::skip;
    });
    std::size_t most = 0, most_latin = 0, most_other = 0;
    for (const Look& l : looks) {
        if (l.chars - l.latin > most_other) {
            out.east_asian = l.run;
            most_other = l.chars - l.latin;
        }
        if (!out.main || l.chars > most) {
            out.main = l.run;
            most = l.chars;
        }
        if (l.latin > most_latin) {
            out.latin = l.run;
            most_latin = l.latin;
        }
    }
    return out;
}

std::vector<ParagraphRecord> paragraphs(const Element& root, TextBoxes boxes) {
    const bool once = boxes == TextBoxes::once;
    // One pre-order walk with enter and leave events. The open w:tbl elements are counted,
    // so a paragraph is a table paragraph exactly when a table encloses it; the open
    // paragraphs (more than one inside text boxes) each collect the w:t texts below them and
    // wait for their first run without a picture; the look of their words is read at once
    // (text_runs).
    struct Frame {
        const Element* e;
        std::size_t next;
    };
    struct OpenPara {
        std::size_t rec;
        bool wants_run;
    };
    std::vector<ParagraphRecord> out;
    std::vector<Frame> stack;
    std::vector<OpenPara> open;
    std::vector<const Element*> scratch;
    std::size_t waiting = 0;       // open paragraphs still without a first run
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
        } else if (is(t, wn::instrText) ) {
            if (is_toc_field_instruction(e.text))
                for (const OpenPara& o : open) out[o.rec].toc_field = true;
        } else if (is_picture_element(e)) {
            for (const OpenPara& o : open) out[o.rec].holds_picture = true;
        } else if (is(t, M_OMATH)) {
            for (const OpenPara& o : open) out[o.rec].holds_math = true;
        } else if (is(t, wn::r)) {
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
            rec.text_run_weight_chars = std::move(runs.weight_chars);
            auto take = [](const Element* run, RunPropsRecord& rpr, std::optional<std::string>& style, Json& themes) {
                const Element* b = run->find(wn::rPr);
                rpr = detail::rpr_to_dict(b);
                themes = detail::rfonts_themes(b);
                if (b)
                    if (const Element* rs = b->find(wn::rStyle))
                        if (const std::string* v = rs->get(wn::val)) style = *v;
            };
            if (runs.main) take(runs.main, rec.text_rpr, rec.text_run_style, rec.text_run_themes);
            if (runs.latin) {
                rec.shows_latin = true;
                take(runs.latin, rec.latin_rpr, rec.latin_run_style, rec.latin_run_themes);
            }
            open.push_back({out.size() - 1, true});
            ++waiting;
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
            open.pop_back();
            if (const Element* ppr = e.find(wn::pPr); ppr && ppr->find(wn::sectPr)) ++breaks;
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
