// The style table of a package: what each w:style itself declares, nothing inherited, and
// beside it the document defaults and theme fonts that inheritance ends in (resolved by
// style_resolve.cpp).
#include <unordered_map>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"

namespace qorv::docxutils {

namespace {

const std::string STYLES_PART = "word/styles.xml";

const std::string DOCUMENT_RELS_PART = "word/_rels/document.xml.rels";
const std::string THEME_REL_SUFFIX = "/relationships/theme";
const std::string FALLBACK_THEME_PART = "word/theme/theme1.xml";

std::optional<std::string> attr(const Element* e, const std::string& name) {
    if (!e) return std::nullopt;
    const std::string* v = e->get(name);
    return v ? std::optional<std::string>(*v) : std::nullopt;
}

// The theme part that the main document's relationships name, else the usual place.
std::string theme_part_name(const Archive& z) {
    std::unique_ptr<Element> rels = detail::read_zip_xml(z, DOCUMENT_RELS_PART);
    if (!rels) return FALLBACK_THEME_PART;
    const std::string rel_tag = "{" + REL_NS + "}Relationship";
    for (const auto& c : rels->children()) {
        if (c->tag != rel_tag) continue;
        const std::string type = c->get_or("Type");
        if (type.size() < THEME_REL_SUFFIX.size() ||
            type.compare(type.size() - THEME_REL_SUFFIX.size(), THEME_REL_SUFFIX.size(), THEME_REL_SUFFIX) != 0)
            continue;
        if (c->get_or("TargetMode") == "External") continue;
        const std::string target = c->get_or("Target");
        if (target.empty()) continue;
        // Targets are relative to word/ unless they start at the package root.
        std::vector<std::string> parts;
        std::string path = target.front() == '/' ? target.substr(1) : "word/" + target;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            std::string seg = path.substr(start, end - start);
            if (seg == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!seg.empty() && seg != ".") {
                parts.push_back(std::move(seg));
            }
            start = end + 1;
        }
        std::string name;
        for (const std::string& seg : parts) name += (name.empty() ? "" : "/") + seg;
        return name;
    }
    return FALLBACK_THEME_PART;
}

ThemeFont theme_font(const Element* font) {
    ThemeFont out;
    if (!font) return out;
    for (const auto& c : font->children()) {
        if (c->tag == dml::a_latin) {
            out.latin = font_name(c->get_or("typeface"));
        } else if (c->tag == dml::a_ea) {
            out.east_asia = font_name(c->get_or("typeface"));
        } else if (c->tag == dml::a_font && c->get_or("script") == "Hans" && out.hans.empty()) {
            out.hans = font_name(c->get_or("typeface"));
        }
    }
    return out;
}

// The font scheme of the package's theme. The theme only fills in fonts that the styles
// name by reference; a missing or damaged theme part leaves them unknown rather than
// stopping a reader that may never need them.
ThemeFonts read_theme_fonts(const Archive& z) {
    ThemeFonts fonts;
    try {
        std::unique_ptr<Element> theme = detail::read_zip_xml(z, theme_part_name(z));
        if (!theme) return fonts;
        const Element* elements = theme->find(dml::a_themeElements);
        const Element* scheme = elements ? elements->find(dml::a_fontScheme) : nullptr;
        if (!scheme) return fonts;
        fonts.major = theme_font(scheme->find(dml::a_majorFont));
        fonts.minor = theme_font(scheme->find(dml::a_minorFont));
    } catch (const Error&) {
        return ThemeFonts{};
    }
    return fonts;
}

StyleDefaults read_defaults(const Element& styles_root, const Archive* z) {
    StyleDefaults d;
    if (const Element* dd = styles_root.find(wn::docDefaults)) {
        if (const Element* r = dd->find(wn::rPrDefault)) {
            const Element* rpr = r->find(wn::rPr);
            d.rPr = detail::rpr_to_dict(rpr);
            d.font_themes = detail::rfonts_themes(rpr);
        }
        if (const Element* p = dd->find(wn::pPrDefault)) {
            d.pPr = detail::ppr_to_dict(p->find(wn::pPr));
            d.left_ind = detail::left_indent_of(p->find(wn::pPr));
        }
    }
    if (z) d.theme = read_theme_fonts(*z);
    return d;
}

StyleEntry make_entry(const Element& style, const std::optional<std::string>& id) {
    StyleEntry entry;
    if (const Element* name = style.find(wn::name))
        entry.name = attr(name, wn::val);
    else
        entry.name = id.value_or("");
    entry.basedOn = attr(style.find(wn::basedOn), wn::val);
    entry.rPr = detail::rpr_to_dict(style.find(wn::rPr));
    entry.font_themes = detail::rfonts_themes(style.find(wn::rPr));
    entry.pPr = detail::ppr_to_dict(style.find(wn::pPr));
    entry.type = style.get_or(wn::type);
    entry.outline_level = outline_level_of(style.find(wn::pPr));
    entry.num = numpr_of(style.find(wn::pPr));
    entry.page_break_before = page_break_before_of(style.find(wn::pPr));
    entry.left_ind = detail::left_indent_of(style.find(wn::pPr));
    const std::string* def = style.get(wn::default_);
    entry.is_default = def && (*def == "1" || *def == "true" || *def == "on");
    return entry;
}

}  // namespace

const StyleEntry* StyleTable::find(const std::optional<std::string>& id) const {
    for (const auto& [k, v] : entries)
        if (k == id) return &v;
    return nullptr;
}

const StyleEntry* StyleTable::find(std::string_view id) const {
    for (const auto& [k, v] : entries)
        if (k && *k == id) return &v;
    return nullptr;
}

StyleEntry style_entry(const Element& style) { return make_entry(style, attr(&style, wn::styleId)); }

StyleTable load_styles(const std::string& path) {
    Archive z(path);
    const std::unique_ptr<Element> root = detail::read_zip_xml(z, STYLES_PART);
    if (!root) return StyleTable{};
    return styles_of(*root, z);
}

namespace {

// The table of a styles part; the theme fonts from the package `z` where one is given.
StyleTable table_of(const Element& root, const Archive* z) {
    StyleTable table;
    table.defaults = read_defaults(root, z);
    std::unordered_map<std::string, std::size_t> position;
    bool absent_seen = false;
    for (const auto& c : root.children()) {
        if (c->tag != wn::style) continue;
        std::optional<std::string> id = attr(c.get(), wn::styleId);
        // Word and LibreOffice use the first definition of an id; a later one is dead text.
        if (id ? !position.emplace(*id, table.entries.size()).second : absent_seen) continue;
        if (!id) absent_seen = true;
        StyleEntry entry = make_entry(*c, id);
        table.entries.emplace_back(std::move(id), std::move(entry));
    }
    return table;
}

}  // namespace

StyleTable styles_of(const Element& root, const Archive& z) { return table_of(root, &z); }

StyleTable styles_of(const Element& root) { return table_of(root, nullptr); }

std::string style_xml(const std::string& path, const std::string& sid) {
    std::unique_ptr<Element> root;
    {
        Archive z(path);
        root = detail::read_zip_xml(z, STYLES_PART);
    }
    if (!root) return "";
    // The element stays in its tree: it declares only the namespaces it uses, and its tail
    // (the part's indentation after it) is written after it.
    const Element* style = first_style(*root, sid);
    return style ? xml::serialize(*style, package_prefixes()) : "";
}

const Element* first_style(const Element& styles_root, std::string_view sid) {
    for (const auto& c : styles_root.children())
        if (c->tag == wn::style)
            if (const std::string* id = c->get(wn::styleId); id && *id == sid) return c.get();
    return nullptr;
}

}  // namespace qorv::docxutils
