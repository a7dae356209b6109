// Statistics of one thesis, the reference-list start and the issue ranks.
#include <algorithm>
#include <memory>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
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

Issues mended_by(Mender mender, Issues issues) {
    for (Issue& it : issues) it.mender = mender;
    return issues;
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

Stats collect_stats(const zipio::Archive& z, const xml::Element& root, const Paragraphs& paras,
                    const docxutils::StyleTable* styles) {
    return collect_stats(z, root, reading::read_records(paras, {styles, nullptr, nullptr}), styles);
}

Stats collect_stats(const zipio::Archive& z, const xml::Element& root, const reading::ThesisReading& rd,
                    const docxutils::StyleTable* styles) {
    const Paragraphs& paras = rd.paras;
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
            // What the checks count is the running text's: body text for the fonts, body text
            // and headings for the sizes. A table's or a caption's face is its own.
            const reading::ParagraphReading* role = para ? rd.of(*para) : nullptr;
            const bool body = role && role->role == reading::Role::body;
            const bool heading = role && role->role == reading::Role::heading;
            if (!body && !heading) continue;
            const Repeats rep = repeated_values(*rpr, para, f.in_table, styles, body ? font : std::nullopt, sz);
            if (font && !rep.font && body) st.font_override_c.add(*font);
            if (sz && !rep.sz && (body || heading)) st.sz_override_c.add(*sz);
        } else if (e.tag == wn::tbl) {
            st.tables.push_back(docxutils::table_borders(e));
        } else if (!first_sect && e.tag == wn::sectPr) {
            first_sect = &e;
        }
    }
    st.sections = docxutils::section_margins_list(root);
    st.margins = first_sect ? docxutils::section_margins(*first_sect) : Json::object();
    // The cover's section often has margins of its own: the body's are the thesis's margins.
    if (!rd.body_sections.empty() && *rd.body_sections.begin() < st.sections.size())
        st.margins = st.sections[*rd.body_sections.begin()];

    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRecord& p = paras[i];
        const reading::ParagraphReading& role = rd.roles[i];
        const Json& ppr = p.pPr.is_object() ? p.pPr : Json::object();

        // Hundredths of a character and twips share one counter, as the document writes them.
        std::optional<std::string> indent;
        if (js::nonempty_text(ppr, "firstLineChars"))
            indent = js::text_at(ppr, "firstLineChars");
        else if (js::nonempty_text(ppr, "firstLine"))
            indent = js::text_at(ppr, "firstLine");
        st.firstline_c.add(indent.value_or("None"));

        if (role.role == reading::Role::heading) {
            // A heading by its style (its outline level or Word's list level) counts as styled.
            const bool heading_style = text::starts_with(p.style.value_or(""), "Heading") || p.heading_style ||
                                       role.reading.source == docxutils::LevelSource::styled;
            (heading_style ? st.heading_builtin : st.heading_custom) += 1;
        }
        if (role.role == reading::Role::body) {
            st.body_total += 1;
            // The indent it shows: its own, else its style's. A paragraph that goes on with the
            // sentence before it, or one a list lays out, is asked none.
            if (role.unindented_ok || role.list_item) continue;
            std::optional<Json> shown = styles ? docxutils::shown_para_props(*styles, p.style, ppr) : std::nullopt;
            const docxutils::ShownIndent ind = docxutils::shown_indent(shown ? *shown : ppr);
            bool has = false;
            if (ind.kind == docxutils::ShownIndent::Kind::first_line) {
                const Json* v = js::get(shown ? *shown : ppr, ind.key);
                has = !(v && v->is_string() && docxutils::req::doc_int(std::string_view(v->get_ref<const std::string&>())) == 0);
            }
            if (!has) st.body_no_indent += 1;
        }
    }

    for (const std::string& name : z.names())
        if (text::starts_with(name, "word/media/") && !text::ends_with(name, "/")) st.media += 1;
    st.para_count = static_cast<std::int64_t>(paras.size());
    return st;
}

// ---- Exact decimal arithmetic -------------------------------------------------------

}  // namespace qorv::format_checker
