// Statistics of one thesis, the reference-list start and the issue ranks.
#include <algorithm>
#include <memory>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

std::string_view severity_text(Severity severity) {
    switch (severity) {
        case Severity::high: return "高";
        case Severity::mid: return "中";
        case Severity::low: return "低";
        case Severity::info: break;
    }
    return "info";
}

// ---- CountMap ------------------------------------------------------------------------

void CountMap::add(const std::string& key, std::int64_t n) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, n);
    } else {
        entries_[it->second].second += n;
    }
}

std::int64_t CountMap::get(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? 0 : entries_[it->second].second;
}

std::vector<std::pair<std::string, std::int64_t>> CountMap::top_by_count(std::size_t n) const {
    auto out = entries_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (out.size() > n) out.resize(n);
    return out;
}

// ---- Reference start and statistics -------------------------------------------------

std::optional<std::size_t> find_ref_start(const Paragraphs& paras) {
    // White space plays no part; a labelled title counts where entries follow it, as every
    // stage reads it.
    return docxutils::first_reference_title(
        paras.size(), [&](std::size_t i) { return docxutils::is_reference_heading(paras[i].text); },
        [&](std::size_t j) { return docxutils::list_paragraph(paras[j]); });
}

std::optional<std::size_t> find_ref_list(const Paragraphs& paras) {
    return docxutils::find_reference_list(
        paras.size(), [&](std::size_t i) { return docxutils::is_reference_heading(paras[i].text); },
        [&](std::size_t j) { return docxutils::list_paragraph(paras[j]); });
}

namespace {

// The attribute text when present and not empty.
std::optional<std::string> nonempty_attr(const xml::Element* e, const std::string& name) {
    if (!e) return std::nullopt;
    const std::string* v = e->get(name);
    if (!v || v->empty()) return std::nullopt;
    return *v;
}

// The run's direct East Asian font and size that only repeat what its styles give it. Runs
// in tables are left out: a table style may come between, and a repetition must be certain.
struct Repeats {
    bool font = false, sz = false;
};

Repeats repeated_values(const xml::Element& rpr, const xml::Element* para, bool in_table,
                        const docxutils::StyleTable* styles, const std::optional<std::string>& font,
                        const std::optional<std::string>& sz) {
    Repeats out;
    if (!styles || in_table || (!font && !sz)) return out;
    const std::optional<std::string> para_style = para ? docxutils::child_val(para->find(wn::pPr), wn::pStyle) : std::nullopt;
    const std::optional<docxutils::RunPropsRecord> inherited =
        docxutils::inherited_run_props(*styles, para_style, docxutils::child_val(&rpr, wn::rStyle));
    if (!inherited) return out;
    if (font) {
        // A theme reference on the run outranks its font name, as it does in a style.
        std::optional<std::string> shown = font;
        if (auto ref = nonempty_attr(rpr.find(wn::rFonts), wn::eastAsiaTheme))
            if (auto face = docxutils::theme_typeface(styles->defaults.theme, *ref)) shown = face;
        out.font = js::text_at(*inherited, "eastAsia") == shown;
    }
    if (sz) out.sz = js::text_at(*inherited, "sz") == sz;
    return out;
}

}  // namespace

ChapterReading read_chapters(const Paragraphs& paras, const std::function<bool(const ParagraphRecord&)>& level1_style) {
    ChapterReading r;
    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    const std::size_t stop = ref_start.value_or(paras.size());
    r.search_start = docxutils::chapter_search_start(paras.size(), stop, [&](std::size_t i) {
        const ParagraphRecord& p = paras[i];
        docxutils::FrontMatterParagraph f;
        f.passed_over = p.in_table || p.in_textbox;
        f.contents_line = p.toc_style || p.toc_field;
        if (!f.passed_over) f.text = p.text;
        return f;
    });
    docxutils::ChapterForms forms;
    for (std::size_t i = r.search_start; i < stop && !docxutils::list_items_are_no_chapters(forms); ++i) {
        const ParagraphRecord& p = paras[i];
        if (p.in_table || p.in_textbox || docxutils::is_toc_paragraph(p)) continue;
        docxutils::note_chapter_form(forms, text::strip(p.text), level1_style(p));
    }
    r.list_items_no_chapters = docxutils::list_items_are_no_chapters(forms);
    std::vector<docxutils::FlowLine> lines;
    lines.reserve(paras.size());
    for (const ParagraphRecord& p : paras)
        lines.push_back({p.text, p.in_table, p.in_textbox, p.holds_picture, p.style ? std::string_view(*p.style) : "",
                         p.style_name ? std::string_view(*p.style_name) : ""});
    r.object_titles = docxutils::object_title_lines(lines);
    r.set_apart = docxutils::set_apart_lines(lines);
    r.continued = docxutils::continuation_lines(lines, r.set_apart);
    return r;
}

bool generic_level1_style(const ParagraphRecord& p) {
    if (p.style_level) return p.style_level->level == 1;
    if (!p.style || p.style->empty()) return false;
    return *p.style == "Heading1" || (p.style_name && docxutils::is_heading_style_name(*p.style_name, 1));
}

docxutils::LevelReading correction_level(const ChapterReading& chapters, const Paragraphs& paras, std::size_t i) {
    const ParagraphRecord& p = paras[i];
    if (p.in_table || p.in_textbox || docxutils::is_toc_paragraph(p)) return {};
    docxutils::LevelCues cues;
    cues.style_level = p.style_level;
    cues.list_items_no_chapters = chapters.list_items_no_chapters;
    cues.names_object = chapters.object_titles.count(i) > 0;
    return docxutils::read_level(text::strip(p.text), cues);
}

std::optional<int> correction_heading_level(const ChapterReading& chapters, const Paragraphs& paras, std::size_t i) {
    return correction_level(chapters, paras, i).level;
}

Stats collect_stats(const zipio::Archive& z, const xml::Element& root, const Paragraphs& paras,
                    const docxutils::StyleTable* styles) {
    Stats st;
    // One walk over the main part. Every run counts, whatever holds it: table cells, text
    // boxes; of a markup-compatibility alternative only the branch shown (mc:Fallback repeats
    // it). The first w:sectPr in document order gives the margins; every table gives its
    // borders, in document order. Each element goes with its nearest paragraph and whether a
    // table holds it.
    struct Frame {
        const xml::Element* e;
        const xml::Element* para;
        bool in_table;
    };
    const xml::Element* first_sect = nullptr;
    std::vector<Frame> stack{{&root, nullptr, false}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        const xml::Element& e = *f.e;
        stack.pop_back();
        const xml::Element* para = e.tag == wn::p ? &e : f.para;
        const bool in_table = f.in_table || e.tag == wn::tbl;
        for (std::size_t i = e.size(); i-- > 0;)
            if (e.child(i)->tag != docxutils::MC_FALLBACK) stack.push_back({e.child(i), para, in_table});
        if (e.tag == wn::r) {
            const xml::Element* rpr = e.find(wn::rPr);
            if (!rpr) continue;
            std::optional<std::string> font = nonempty_attr(rpr->find(wn::rFonts), wn::eastAsia);
            if (font) font = docxutils::font_name(*font);
            if (font && font->empty()) font.reset();
            const std::optional<std::string> sz = nonempty_attr(rpr->find(wn::sz), wn::val);
            if (font) st.font_c.add(*font);
            if (sz) st.sz_c.add(*sz);
            const Repeats rep = repeated_values(*rpr, para, f.in_table, styles, font, sz);
            if (font && !rep.font) st.font_override_c.add(*font);
            if (sz && !rep.sz) st.sz_override_c.add(*sz);
        } else if (e.tag == wn::tbl) {
            st.tables.push_back(docxutils::table_borders(e));
        } else if (!first_sect && e.tag == wn::sectPr) {
            first_sect = &e;
        }
    }
    st.margins = first_sect ? docxutils::section_margins(*first_sect) : Json::object();
    st.sections = docxutils::section_margins_list(root);

    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    const ChapterReading chapters = read_chapters(paras, generic_level1_style);
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRecord& p = paras[i];
        const std::string style = p.style.value_or("");
        const Json& ppr = p.pPr.is_object() ? p.pPr : Json::object();

        // Hundredths of a character and twips share one counter, as the document writes them.
        std::optional<std::string> indent;
        if (js::nonempty_text(ppr, "firstLineChars"))
            indent = js::text_at(ppr, "firstLineChars");
        else if (js::nonempty_text(ppr, "firstLine"))
            indent = js::text_at(ppr, "firstLine");
        st.firstline_c.add(indent.value_or("None"));

        // A number at the start of a table cell, a text box or a contents line makes no
        // heading, nor one that opens a paragraph reading as body text (a list item «1.对象…»,
        // a sentence) or a list item inside a chapter: the correction styles none of them.
        const docxutils::LevelReading reading = correction_level(chapters, paras, i);
        const std::optional<int> level = reading.level;
        // A heading by its style (its outline level or Word's list level) counts as styled.
        const bool heading_style = text::starts_with(style, "Heading") || p.heading_style ||
                                   reading.source == docxutils::LevelSource::styled;
        const bool is_heading = level.has_value() || heading_style;
        const bool in_refs = ref_start && i >= *ref_start;

        if (level) (heading_style ? st.heading_builtin : st.heading_custom) += 1;
        // A line no body rule applies to (code, a note, a sub-figure caption) is no body paragraph.
        if (!is_heading && !in_refs && !p.in_table && !p.in_textbox && !chapters.set_apart.count(i)) {
            st.body_total += 1;
            if (!indent) st.body_no_indent += 1;
        }
    }

    for (const std::string& name : z.names())
        if (text::starts_with(name, "word/media/") && !text::ends_with(name, "/")) st.media += 1;
    st.para_count = static_cast<std::int64_t>(paras.size());
    return st;
}

// ---- Exact decimal arithmetic -------------------------------------------------------

}  // namespace qorv::format_checker
