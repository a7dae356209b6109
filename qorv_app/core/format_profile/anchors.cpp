// Which paragraph style the template's own headings use, per level. Templates often define
// Heading 1..3 but format their sample headings with a custom style; the style the sample
// headings actually carry is the one a corrected thesis should receive.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

// Style id -> number of heading paragraphs, in the order the ids were first counted.
using Votes = std::vector<std::pair<std::string, int>>;

void vote(Votes& votes, const std::string& sid) {
    for (auto& [id, n] : votes) {
        if (id == sid) {
            ++n;
            return;
        }
    }
    votes.emplace_back(sid, 1);
}

// The most counted id; on a tie the one counted first.
const std::string& winner(const Votes& votes) {
    const std::pair<std::string, int>* best = &votes.front();
    for (const auto& v : votes)
        if (v.second > best->second) best = &v;
    return best->first;
}

// Contents entries carry styles such as "toc 1" or ids TOC1/Contents1; they would outvote
// the real headings in a template with a long table of contents.
bool is_toc_style(const std::string& sid, const std::string& name) {
    const std::string lname = text::lower(name);
    const std::string lid = text::lower(sid);
    return text::contains(lname, "toc") || text::contains(name, "目录") || text::starts_with(lid, "toc") ||
           text::starts_with(lid, "contents");
}

std::string nonempty_or(const Json& m, std::string_view key, std::string fallback) {
    if (js::nonempty_text(m, key)) return *js::text_at(m, key);
    return fallback;
}

// The level a heading style's name stands for, for a paragraph whose text has no numbering:
// templates number their headings automatically, so the text alone rarely says the level.
std::optional<int> level_of_style_name(const std::string& name) {
    for (int lvl = 1; lvl <= 3; ++lvl)
        if (docxutils::is_heading_style_name(name, lvl)) return lvl;
    return std::nullopt;
}

}  // namespace

namespace detail {

Json heading_style_map(const std::string& path, const StyleTable& styles,
                       const docxutils::DocumentHandle& loaded) {
    Votes votes[3];
    // The levels that the style, outline level and Word numbering of the headings give them,
    // as every stage reads a level: they speak for a level no heading's words or style name
    // give, as in a template whose level-2 samples read «第一章二级标题» in a style of
    // outline level 1.
    Votes styled_votes[3];
    const docxutils::NumberingTable numbering = docxutils::load_numbering(path);
    const docxutils::LevelContext ctx{&styles, &numbering, {}};
    for (const Element* p : detail::template_paragraphs(*loaded.root)) {
        // Its own words: a text box anchored in a chapter title holds no part of the title.
        const std::string t = text::strip(docxutils::own_text(*p));
        // An empty paragraph is no heading, whatever its style.
        if (t.empty() || docxutils::is_toc_residue(t)) continue;
        // Text the level reading takes for body text gives no level: a typed number on a list
        // item or a sentence («1.文献是期刊时，书写格式为：», «第1章 绪论，介绍…。»), a heading
        // style's name on a sentence.
        // 0: no level read yet.
        int level = docxutils::detect_heading(t).level.value_or(0);
        if (level != 0 && docxutils::detail::looks_like_body_despite_heading_style(t)) level = 0;
        // Numbering of level 4 and deeper is a level too: such paragraphs never count.
        if (level != 0 && (level < 1 || level > 3)) continue;
        const Element* ppr = p->find(wn::pPr);
        const Element* ps = ppr != nullptr ? ppr->find(wn::pStyle) : nullptr;
        const std::string* sid = ps != nullptr ? ps->get(wn::val) : nullptr;
        if (sid == nullptr || sid->empty()) continue;
        const StyleEntry* entry = styles.find(std::string_view(*sid));
        const std::string name = (entry != nullptr && entry->name) ? *entry->name : std::string();
        if (!docxutils::is_structural_title(t) && !docxutils::is_reference_heading(t) && !is_toc_style(*sid, name) &&
            !docxutils::detail::looks_like_body_in_applied_heading_style(t))
            if (const std::optional<docxutils::StyleLevel> by_style = docxutils::style_level(ctx, *p))
                if (const int l = docxutils::styled_level(*by_style, t); l >= 1 && l <= 3) vote(styled_votes[l - 1], *sid);
        if (level == 0 && !docxutils::detail::looks_like_body_in_applied_heading_style(t))
            level = level_of_style_name(name).value_or(0);
        if (level == 0) continue;
        if (is_toc_style(*sid, name)) continue;
        vote(votes[level - 1], *sid);
    }

    Json out = Json::object();
    static const Json empty = Json::object();
    auto voted = [&](const std::string& sid) {
        for (const Votes& v : votes)
            if (!v.empty() && winner(v) == sid) return true;
        return false;
    };
    for (int lvl = 1; lvl <= 3; ++lvl) {
        const Votes& v = votes[lvl - 1];
        const Votes& by_style = styled_votes[lvl - 1];
        // A style another level already holds is no evidence for this one.
        if (v.empty() && (by_style.empty() || voted(winner(by_style)))) continue;
        const std::string& sid = v.empty() ? winner(by_style) : winner(v);
        const StyleEntry* entry = styles.find(std::string_view(sid));
        // A level whose headings mostly sit in a body style gets no anchor: applying that
        // style to headings would be worse than the built-in heading styles. A style that
        // states an outline level of its own («1-章») is a heading style by any name.
        const bool own_outline = entry != nullptr && entry->outline_level && *entry->outline_level < 9;
        if (!detail::is_heading_style_id(sid, entry) && !own_outline) continue;
        // Font and size as the style shows them, inherited values included.
        const Json shown = entry != nullptr ? docxutils::resolve_style(styles, *entry).rPr : Json::object();
        const Json& rpr = shown.is_object() ? shown : empty;
        std::string name = (entry != nullptr && entry->name && !entry->name->empty()) ? *entry->name : sid;

        HeadingStyleAnchor a = Json::object();
        a["level"] = lvl;
        a["styleId"] = sid;
        a["name"] = std::move(name);
        a["font"] = nonempty_or(rpr, "eastAsia", nonempty_or(rpr, "ascii", ""));
        a["size"] = nonempty_or(rpr, "sz", "");
        a["xml"] = docxutils::style_xml(path, sid);
        // The name of its base style: a thesis knows that style by name, not by the id, which
        // means another style in another document.
        if (entry != nullptr && entry->basedOn)
            if (const StyleEntry* base = styles.find(std::string_view(*entry->basedOn)); base && base->name)
                if (!text::strip(*base->name).empty()) a["basedOnName"] = *base->name;
        // The definitions of its base chain, nearest first, up to the default paragraph style
        // (a copy bases it on its own): a copy that cannot base it on the same styles takes
        // from them what it shows in the template.
        if (entry != nullptr) {
            Json chain = Json::array();
            std::vector<std::string> seen{sid};
            for (std::optional<std::string> b = entry->basedOn; b && chain.size() < docxutils::MAX_STYLE_CHAIN;) {
                if (std::find(seen.begin(), seen.end(), *b) != seen.end()) break;
                const StyleEntry* base = styles.find(std::string_view(*b));
                if (base == nullptr || base->is_default) break;
                seen.push_back(*b);
                chain.push_back({{"name", base->name.value_or(*b)}, {"xml", docxutils::style_xml(path, *b)}});
                b = base->basedOn;
            }
            if (!chain.empty()) a["baseChain"] = std::move(chain);
        }
        out[std::to_string(lvl)] = std::move(a);
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::format_profile
