// The style table of a package: what each w:style itself declares, nothing inherited.
#include <unordered_map>

#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::docxutils {

namespace {

const std::string STYLES_PART = "word/styles.xml";
const std::string STYLE = WR + "style";
const std::string STYLE_ID = WR + "styleId";
const std::string NAME = WR + "name";
const std::string BASED_ON = WR + "basedOn";
const std::string TYPE = WR + "type";
const std::string DEFAULT = WR + "default";

std::optional<std::string> attr(const Element* e, const std::string& name) {
    if (!e) return std::nullopt;
    const std::string* v = e->get(name);
    return v ? std::optional<std::string>(*v) : std::nullopt;
}

StyleEntry make_entry(const Element& style, const std::optional<std::string>& id) {
    StyleEntry entry;
    if (const Element* name = style.find(NAME))
        entry.name = attr(name, tag::val);
    else
        entry.name = id.value_or("");
    entry.basedOn = attr(style.find(BASED_ON), tag::val);
    entry.rPr = _rpr_to_dict(style.find(tag::rPr));
    entry.pPr = _ppr_to_dict(style.find(tag::pPr));
    entry.type = style.get_or(TYPE);
    const std::string* def = style.get(DEFAULT);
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

StyleTable load_styles(const std::string& path) {
    StyleTable table;
    std::unique_ptr<Element> root;
    {
        Archive z(path);
        root = _read_zip_xml(z, STYLES_PART);
    }
    if (!root) return table;
    std::unordered_map<std::string, std::size_t> position;
    std::optional<std::size_t> absent_position;
    for (const auto& c : root->children()) {
        if (c->tag != STYLE) continue;
        std::optional<std::string> id = attr(c.get(), STYLE_ID);
        StyleEntry entry = make_entry(*c, id);
        std::optional<std::size_t> at;
        if (id) {
            auto it = position.find(*id);
            if (it != position.end()) at = it->second;
        } else {
            at = absent_position;
        }
        if (at) {
            table.entries[*at].second = std::move(entry);
            continue;
        }
        if (id)
            position.emplace(*id, table.entries.size());
        else
            absent_position = table.entries.size();
        table.entries.emplace_back(std::move(id), std::move(entry));
    }
    return table;
}

std::string style_xml(const std::string& path, const std::string& sid) {
    reg_ns();
    std::unique_ptr<Element> root;
    {
        Archive z(path);
        root = _read_zip_xml(z, STYLES_PART);
    }
    if (!root) return "";
    for (const auto& c : root->children()) {
        if (c->tag != STYLE) continue;
        const std::string* id = c->get(STYLE_ID);
        // The element stays in its tree: it declares only the namespaces it uses, and its
        // tail (the part's indentation after it) is written after it.
        if (id && *id == sid) return xml::serialize(*c);
    }
    return "";
}

}  // namespace qorv::docxutils
