// Title and text formats of the structural pages and the reference list, read from the
// template's own sample paragraphs. Comments usually state one format per page, or none;
// the samples fill in what they leave out, so that a page's title and its text can differ.
#include <algorithm>
#include <string>
#include <vector>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

bool unset(const Json& cats, const std::string& key) { return !js::truthy_at(cats, key); }

bool is_heading_level(std::string_view t) {
    const std::optional<int> lvl = docxutils::detect_heading(t).level;
    return lvl && *lvl >= 1 && *lvl <= 6;
}

bool is_struct_cat(const std::string& cat) {
    return std::find(detail::STRUCT_CATS.begin(), detail::STRUCT_CATS.end(), cat) != detail::STRUCT_CATS.end();
}

struct Scan {
    const std::vector<const Element*>& paras;
    const std::vector<std::string>& texts;
    Json& cats;
    const StyleTable* styles;
    bool seen_en_abstract = false;

    // Stores the sample spec of paragraph i under key, unless it is empty.
    void sample(std::size_t i, const std::string& key, bool running_text = false) {
        FormatSpec s = detail::para_xml_spec(*paras[i], styles, running_text);
        if (!s.empty()) cats[key] = std::move(s);
    }

    // The first ordinary text paragraph after `from`: no hint, no title, no heading.
    void body_scan(std::size_t from, const std::string& cat) {
        for (std::size_t j = from + 1; j < paras.size(); ++j) {
            const std::string& q = texts[j];
            if (q.empty() || detail::is_hint_para(*paras[j])) continue;
            if (docxutils::classify_structural_title(q, seen_en_abstract)) continue;
            if (docxutils::is_reference_heading(q) || is_heading_level(q)) continue;
            sample(j, cat, true);
            return;
        }
    }

    // The first entry numbered «[n]» after the title; a heading or another title first
    // means the list has no such entries.
    void entry_scan(std::size_t from) {
        static const rx::Regex numbered("^\\[\\d+\\]");
        for (std::size_t j = from + 1; j < paras.size(); ++j) {
            const std::string& q = texts[j];
            if (q.empty() || detail::is_hint_para(*paras[j])) continue;
            if (docxutils::is_reference_heading(q) || is_heading_level(q)) return;
            if (!rx::match(numbered, q)) continue;
            sample(j, "reference");
            return;
        }
    }
};

}  // namespace

namespace detail {

void extract_structural_dual_specs(const Element& root, Json& cats, const StyleTable* styles) {
    const std::vector<const Element*> paras = detail::template_paragraphs(root);
    std::vector<std::string> texts;
    texts.reserve(paras.size());
    for (const Element* p : paras) texts.push_back(text::strip(detail::para_text(*p)));

    Scan scan{paras, texts, cats, styles};
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const std::string& t = texts[i];
        if (t.empty()) continue;
        if (docxutils::is_reference_heading(t) && text::length(t) <= MAX_REFERENCE_TITLE_CHARS) {
            if (unset(cats, "reference_heading")) scan.sample(i, "reference_heading");
            if (unset(cats, "reference")) scan.entry_scan(i);
            continue;
        }
        const std::optional<std::string> cat = docxutils::classify_structural_title(t, scan.seen_en_abstract);
        if (!cat || !is_struct_cat(*cat)) continue;
        // Set before sampling, so this title's own text scan already sees it.
        if (*cat == "en_abstract") scan.seen_en_abstract = true;
        const std::string tkey = *cat + "_title";
        if (unset(cats, tkey)) scan.sample(i, tkey);
        if (unset(cats, *cat)) scan.body_scan(i, *cat);
    }
}

}  // namespace detail

}  // namespace qorv::format_profile
