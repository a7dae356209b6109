// Page margins of the body's sections. A thesis often ends its cover, abstract and contents
// pages with section breaks of their own and may split its chapters over several sections;
// every section that holds body text, from the first chapter to the end of the reference
// list, gets the margins the profile requires (docxutils/page_req.hpp), and the front matter
// keeps its own.
#include "qorv_app/core/headings_fix/margins.hpp"

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/structure.hpp"
#include "qorv_app/core/headings_fix/template_styles.hpp"

namespace qorv::headings_fix {

using xml::Element;

namespace {

// The attribute of a side.
std::string side_attr(const docxutils::MarginSide& side) {
    const std::string key = side.key;
    if (key == "top") return wn::top;
    if (key == "bottom") return wn::bottom;
    if (key == "left") return wn::left;
    return wn::right;
}

// A new w:pgMar needs all seven attributes; these are the margins of a new A4 document in
// a Chinese-language word processor, for sides that no section of the thesis states.
struct Default {
    std::string attr;
    const char* value;
};
const std::array<Default, 7> PGMAR_DEFAULTS = {{{wn::top, "1440"},
                                                {wn::right, "1800"},
                                                {wn::bottom, "1440"},
                                                {wn::left, "1800"},
                                                {wn::header, "851"},
                                                {wn::footer, "992"},
                                                {wn::gutter, "0"}}};

// Children of w:sectPr in the schema's order (CT_SectPr).
const std::vector<std::string_view> SECTPR_SEQUENCE = {
    "headerReference", "footerReference", "footnotePr", "endnotePr", "type",     "pgSz",
    "pgMar",           "paperSrc",        "pgBorders",  "lnNumType", "pgNumType", "cols",
    "formProt",        "vAlign",          "noEndnote",  "titlePg",   "textDirection", "bidi",
    "rtlGutter",       "docGrid",         "printerSettings", "sectPrChange",
};

// The paragraph's own section break, or null.
Element* own_break(Element& p) {
    if (Element* ppr = p.find(wn::pPr)) return ppr->find(wn::sectPr);
    return nullptr;
}

// The outermost paragraph that holds e (e itself when no paragraph encloses it).
const Element* outermost_para(const Element* e) {
    const Element* out = e;
    for (const Element* a = e->parent(); a != nullptr; a = a->parent())
        if (a->tag == wn::p) out = a;
    return out;
}

std::int64_t read_twips(const Element& pg, const std::string& attr) {
    const std::string* v = pg.get(attr);
    const std::optional<std::int64_t> n = num::parse_int(*v);
    if (!n) throw ValueError("页边距不是整数：" + *v);
    return *n;
}

std::string cm_text(double cm) { return num::fmt_fixed(cm, 2) + "cm"; }

// The profile's centimetre value as a number (it converted to twips, so it reads).
double profile_cm(const Json& v) {
    if (v.is_number()) return v.get<double>();
    return num::parse_float(text::strip(v.get<std::string>())).value_or(0.0);
}

}  // namespace

namespace detail {

std::vector<Element*> section_props(Element& root) { return docxutils::section_properties(root); }

std::pair<bool, std::vector<MarginChange>> fix_sect_margins(Element& root, const Json* profile,
                                                            const std::vector<Element*>& paras_list,
                                                            std::optional<std::int64_t> first_chap,
                                                            std::optional<std::int64_t> ref_start,
                                                            std::optional<std::int64_t> ref_end,
                                                            const std::vector<std::size_t>* which) {
    std::pair<bool, std::vector<MarginChange>> none{false, {}};
    if (profile == nullptr || !profile->is_object()) return none;
    const Json* spec = js::get(*profile, "spec");
    if (spec != nullptr && !spec->is_null() && !spec->is_object()) throw ValueError("画像的 spec 不是对象");
    const std::vector<docxutils::RequiredMargin> required = docxutils::required_margins(*profile);
    if (required.empty()) return none;

    const std::vector<Element*> sections = detail::section_props(root);
    if (sections.empty()) return none;

    // Which sections hold the body. The margins a student typed into the manual form are
    // those of the thesis's every page: no template tells the body's pages from the others.
    std::vector<Element*> targets;
    const std::int64_t n = static_cast<std::int64_t>(paras_list.size());
    if (which) {
        // The sections the reading gives: the ones the check compares.
        for (std::size_t k : *which)
            if (k < sections.size()) targets.push_back(sections[k]);
    } else if (js::truthy_at(*profile, "manual")) {
        targets = sections;
    } else if (!first_chap || *first_chap < 0 || *first_chap >= n) {
        targets.push_back(sections.back());
    } else {
        // Section of every outermost paragraph: the k-th break ends section k; what follows
        // the last break belongs to the body's final w:sectPr.
        std::unordered_map<const Element*, std::size_t> section_of;
        std::vector<Element*> breaks;
        for (Element* p : root.iter(wn::p)) {
            if (outermost_para(p) != p) continue;
            section_of[p] = breaks.size();
            if (Element* b = own_break(*p)) breaks.push_back(b);
        }
        Element* final_sect = nullptr;
        if (Element* body = root.find(wn::body)) final_sect = body->find(wn::sectPr);

        std::int64_t last = n - 1;
        if (ref_start && *ref_start >= *first_chap && ref_end && *ref_end > *ref_start && *ref_end <= n) {
            // The list ends at its last entry: empty paragraphs before the next title may
            // already stand in that title's section.
            last = *ref_end - 1;
            while (last > *ref_start && text::strip(paras_list[static_cast<std::size_t>(last)]->itertext_of(wn::t)).empty())
                --last;
        }
        std::set<std::size_t> wanted;
        for (std::int64_t i = *first_chap; i <= last; ++i) {
            auto it = section_of.find(outermost_para(paras_list[static_cast<std::size_t>(i)]));
            if (it != section_of.end()) wanted.insert(it->second);
        }
        for (std::size_t k : wanted) {
            Element* s = k < breaks.size() ? breaks[k] : final_sect;
            if (s != nullptr) targets.push_back(s);
        }
        if (targets.empty()) targets.push_back(sections.back());
    }

    // A new w:pgMar: each attribute from the first section that states it, else the default.
    auto fill_value = [&](const std::string& attr, const char* fallback) -> std::string {
        for (const Element* s : sections)
            if (const Element* pg = s->find(wn::pgMar))
                if (const std::string* v = pg->get(attr))
                    if (num::parse_int(*v)) return *v;
        return fallback;
    };
    std::vector<Element*> margins;
    std::set<Element*> created;
    for (Element* s : targets) {
        Element* pg = s->find(wn::pgMar);
        if (pg == nullptr) {
            pg = detail::place_in_sequence(*s, std::make_unique<Element>(wn::pgMar), SECTPR_SEQUENCE);
            created.insert(pg);
        }
        margins.push_back(pg);
    }

    std::vector<MarginChange> changes;
    for (const docxutils::RequiredMargin& want : required) {
        const std::string attr = side_attr(want.side);
        const std::string new_text =
            cm_text(want.from_comments ? profile_cm(want.stated) : static_cast<double>(want.twips) / 1440.0 * 2.54);
        bool reported = false;
        for (Element* pg : margins) {
            std::string old_text;
            if (pg->has(attr) && !created.count(pg)) {
                const std::int64_t cur = read_twips(*pg, attr);
                // Within the check's tolerance a side is as required: the check passes it, and
                // the correction leaves it.
                if (std::llabs(cur - want.twips) <= docxutils::MARGIN_TOL_TWIPS) continue;
                old_text = cm_text(static_cast<double>(cur) / 1440.0 * 2.54);
            } else {
                old_text = "（默认）";
            }
            pg->set(attr, std::to_string(want.twips));
            if (!reported) {
                changes.push_back({want.side.label, old_text, new_text});
                reported = true;
            }
        }
    }
    // Complete the new elements in Word's attribute order.
    for (Element* pg : created) {
        std::vector<std::pair<std::string, std::string>> attrs;
        for (const Default& d : PGMAR_DEFAULTS) {
            if (const std::string* v = pg->get(d.attr)) attrs.emplace_back(d.attr, *v);
            else attrs.emplace_back(d.attr, fill_value(d.attr, d.value));
        }
        pg->attrs = std::move(attrs);
    }
    const bool changed = !changes.empty();
    return {changed, std::move(changes)};
}

}  // namespace detail

}  // namespace qorv::headings_fix
