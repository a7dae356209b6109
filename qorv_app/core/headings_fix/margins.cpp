// Page margins of the thesis's pages. A thesis often ends its cover, abstract and contents
// pages with section breaks of their own and may split its chapters over several sections;
// every section the reading gives (reading::ThesisReading::margin_sections: every page after
// the cover) gets the margins the profile requires (docxutils/page_req.hpp), and the sections
// the cover opens keep their own.
#include "qorv_app/core/headings_fix/margins.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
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

std::string sections_words(const std::vector<std::size_t>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += "、";
        out += std::to_string(numbers[i]);
        if (j > i) out += "–" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return "第" + out + "节";
}

namespace detail {

std::vector<Element*> section_props(Element& root) { return docxutils::section_properties(root); }

std::pair<bool, std::vector<MarginChange>> fix_sect_margins(Element& root, const Json* profile,
                                                            const std::vector<std::size_t>& which) {
    std::pair<bool, std::vector<MarginChange>> none{false, {}};
    if (profile == nullptr || !profile->is_object()) return none;
    const Json* spec = js::get(*profile, "spec");
    if (spec != nullptr && !spec->is_null() && !spec->is_object()) throw ValueError("画像的 spec 不是对象");
    const std::vector<docxutils::RequiredMargin> required = docxutils::required_margins(*profile);
    if (required.empty()) return none;

    const std::vector<Element*> sections = detail::section_props(root);
    if (sections.empty()) return none;
    // The sections the reading gives: the ones the check compares.
    std::vector<std::size_t> targets;
    for (std::size_t k : which)
        if (k < sections.size() && std::find(targets.begin(), targets.end(), k) == targets.end()) targets.push_back(k);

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
    for (std::size_t k : targets) {
        Element* pg = sections[k]->find(wn::pgMar);
        if (pg == nullptr) {
            pg = detail::place_in_sequence(*sections[k], std::make_unique<Element>(wn::pgMar), SECTPR_SEQUENCE);
            created.insert(pg);
        }
        margins.push_back(pg);
    }

    std::vector<MarginChange> changes;
    for (const docxutils::RequiredMargin& want : required) {
        const std::string attr = side_attr(want.side);
        const std::string new_text =
            cm_text(want.from_comments ? profile_cm(want.stated) : static_cast<double>(want.twips) / 1440.0 * 2.54);
        MarginChange change{want.side.label, "", new_text, {}};
        // The old values in the order met, each with the sections (numbered from 1) it stood in.
        std::vector<std::pair<std::string, std::vector<std::size_t>>> olds;
        for (std::size_t j = 0; j < margins.size(); ++j) {
            Element* pg = margins[j];
            std::string old_text;
            if (pg->has(attr) && !created.count(pg)) {
                const std::int64_t cur = read_twips(*pg, attr);
                // Shown as required, a side is as required: the check passes it, and the
                // correction leaves it.
                if (docxutils::shown_alike(cur, want.twips)) continue;
                old_text = cm_text(static_cast<double>(cur) / 1440.0 * 2.54);
            } else {
                old_text = "（默认）";
            }
            pg->set(attr, std::to_string(want.twips));
            change.sections.push_back(targets[j] + 1);
            auto it = std::find_if(olds.begin(), olds.end(), [&](const auto& o) { return o.first == old_text; });
            if (it == olds.end()) olds.push_back({old_text, {targets[j] + 1}});
            else it->second.push_back(targets[j] + 1);
        }
        if (change.sections.empty()) continue;
        for (const auto& [text, in] : olds) {
            if (!change.old.empty()) change.old += "、";
            change.old += olds.size() == 1 ? text : text + "（" + sections_words(in) + "）";
        }
        changes.push_back(std::move(change));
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
