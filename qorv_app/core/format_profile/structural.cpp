// Title and text formats of the structural pages and the reference list, read from the
// template's own sample paragraphs. Comments usually state one format per page, or none;
// the samples fill in what they leave out, so that a page's title and its text can differ.
#include <algorithm>
#include <string>
#include <vector>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

// The longest line read as leading in to what follows; a longer one ending in a colon is a
// sentence of the text that a formula or a list goes on.
constexpr std::size_t MAX_LEAD_IN_CHARS = 20;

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
    // A paragraph that carries its rule in brackets: a sample, whatever colour its rule has.
    const std::vector<char>& carries_rule;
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
            if (q.empty() || (detail::is_hint_para(*paras[j]) && !carries_rule[j])) continue;
            if (docxutils::classify_structural_title(q, seen_en_abstract)) continue;
            if (docxutils::is_reference_heading(q) || is_heading_level(q)) continue;
            // A line that leads in to what follows («关于论文格式的特别提醒：») is no text of the page.
            if ((text::ends_with(q, "：") || text::ends_with(q, ":")) && text::length(q) <= MAX_LEAD_IN_CHARS) continue;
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
            if (q.empty() || (detail::is_hint_para(*paras[j]) && !carries_rule[j])) continue;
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
    // Each paragraph by the words of its sample: a rule the template states is no sample.
    std::vector<std::string> texts;
    std::vector<char> carries_rule;
    texts.reserve(paras.size());
    for (const Element* p : paras) {
        const std::string raw = detail::para_text(*p);
        texts.push_back(text::strip(docxutils::sample_words(raw)));
        carries_rule.push_back(!texts.back().empty() && !docxutils::instruction_spans(raw).empty());
    }

    Scan scan{paras, texts, carries_rule, cats, styles};
    // The title the entries follow gives the title's and the entries' formats; another line
    // that names the list (a heading of the writing guide, a line in a list of the thesis's
    // parts) gives none.
    const std::optional<std::size_t> list_title = detail::reference_list_title(root, styles);
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const std::string& t = texts[i];
        if (t.empty()) continue;
        if (docxutils::is_reference_heading(t) && text::length(t) <= MAX_REFERENCE_TITLE_CHARS) {
            if (list_title && i != *list_title) continue;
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
