// Resolving a style through its w:basedOn chain, the document defaults and the theme fonts.
#include "qorv_app/core/docxutils/style_resolve.hpp"

#include "qorv_app/core/docxutils/req_values.hpp"

#include <algorithm>
#include <iterator>

namespace qorv::docxutils {

namespace {

using Level = detail::PropLevel;

// The value of m[key] when it is a non-empty text (records hold texts or null).
const std::string* stated(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    if (v == nullptr || !v->is_string()) return nullptr;
    const std::string& s = v->get_ref<const std::string&>();
    return s.empty() ? nullptr : &s;
}

bool stated_bool(const Json& m, std::string_view key) {
    const Json* v = js::get(m, key);
    return v != nullptr && v->is_boolean();
}

const Json& object_or_empty(const Json& j) {
    static const Json empty = Json::object();
    return j.is_object() ? j : empty;
}

Level level_of(const StyleEntry& e) {
    return {object_or_empty(e.rPr), object_or_empty(e.pPr), object_or_empty(e.font_themes)};
}

Level defaults_level(const StyleDefaults& d) {
    return {object_or_empty(d.rPr), object_or_empty(d.pPr), object_or_empty(d.font_themes)};
}

constexpr std::string_view INDENT_LEADS[] = {"hangingChars", "hanging", "firstLineChars", "firstLine"};

std::optional<std::string> font_at(const Level& lv, const ThemeFonts& theme, std::string_view slot) {
    if (const std::string* ref = stated(lv.font_themes, slot)) {
        if (auto face = theme_typeface(theme, *ref)) return face;
    }
    if (const std::string* name = stated(lv.rPr, slot)) return *name;
    return std::nullopt;
}

}  // namespace

namespace detail {

ResolvedProps resolve_levels(const std::vector<PropLevel>& levels, const ThemeFonts& theme) {
    ResolvedProps out;
    Json& r = out.rPr;
    for (std::string_view slot : {"ascii", "eastAsia", "hAnsi"}) {
        for (const Level& lv : levels) {
            if (auto f = font_at(lv, theme, slot)) {
                r[std::string(slot)] = *f;
                break;
            }
        }
    }
    for (const Level& lv : levels) {
        if (const std::string* v = stated(lv.rPr, "sz")) {
            r["sz"] = *v;
            break;
        }
    }
    for (const Level& lv : levels) {
        if (stated_bool(lv.rPr, "bold")) {
            r["bold"] = *js::get(lv.rPr, "bold");
            break;
        }
    }

    Json& p = out.pPr;
    for (auto it = levels.begin(); it != levels.end(); ++it) {
        const Level& lv = *it;
        const bool has_indent = std::any_of(std::begin(INDENT_LEADS), std::end(INDENT_LEADS),
                                            [&](std::string_view k) { return stated(lv.pPr, k) != nullptr; });
        if (!has_indent) continue;
        // A first line in twips alone does not hide a first line in characters further up:
        // the word processor keeps the inherited characters, which win over twips (an
        // author who means the twips writes firstLineChars="0").
        const std::string* inherited_chars = nullptr;
        if (stated(lv.pPr, "firstLine") && !stated(lv.pPr, "firstLineChars") && !stated(lv.pPr, "hanging") &&
            !stated(lv.pPr, "hangingChars")) {
            for (auto up = std::next(it); up != levels.end() && !inherited_chars; ++up)
                inherited_chars = stated(up->pPr, "firstLineChars");
            if (inherited_chars && req::doc_int(std::string_view(*inherited_chars)).value_or(0) == 0)
                inherited_chars = nullptr;
        }
        for (std::string_view k : INDENT_KEYS) {
            if (const std::string* v = stated(lv.pPr, k)) p[std::string(k)] = *v;
            else if (k == "firstLineChars" && inherited_chars) p[std::string(k)] = *inherited_chars;
        }
        break;
    }
    const std::string* line = nullptr;
    const std::string* rule = nullptr;
    for (const Level& lv : levels) {
        if ((line = stated(lv.pPr, "line")) != nullptr) {
            rule = stated(lv.pPr, "lineRule");
            break;
        }
    }
    auto first_stated = [&](std::string_view key) -> const std::string* {
        for (const Level& lv : levels)
            if (const std::string* v = stated(lv.pPr, key)) return v;
        return nullptr;
    };
    // Each spacing attribute on its own: a paragraph that writes only its space after keeps
    // the space before its style gives, and one in lines keeps the twips beside it.
    const std::string* before = first_stated("before");
    const std::string* after = first_stated("after");
    const std::string* before_lines = first_stated("beforeLines");
    const std::string* after_lines = first_stated("afterLines");
    const std::string* jc = first_stated("jc");
    // Keys in the order of a ParaPropsRecord: indent, line, before, after, lineRule,
    // beforeLines, afterLines, jc.
    if (line) p["line"] = *line;
    if (before) p["before"] = *before;
    if (after) p["after"] = *after;
    if (line && rule) p["lineRule"] = *rule;
    if (before_lines) p["beforeLines"] = *before_lines;
    if (after_lines) p["afterLines"] = *after_lines;
    if (jc) p["jc"] = *jc;
    return out;
}

bool inherited_levels(const StyleTable& styles, const std::optional<std::string>& para_style,
                      const std::optional<std::string>& char_style, std::vector<PropLevel>& out) {
    // A style without w:type is a paragraph style, as Word reads it.
    auto paragraph_kind = [](const StyleEntry& e) { return e.type.empty() || e.type == "paragraph"; };
    auto add_chain = [&](const StyleEntry& e) {
        for (const StyleEntry* s : style_chain(styles, e)) out.push_back(level_of(*s));
    };
    if (char_style) {
        const StyleEntry* e = styles.find(*char_style);
        if (e == nullptr || e->type != "character") return false;
        add_chain(*e);
    }
    const StyleEntry* para = nullptr;
    if (para_style) {
        para = styles.find(*para_style);
        if (para == nullptr || !paragraph_kind(*para)) return false;
    } else {
        for (const auto& [id, e] : styles.entries)
            if (id && paragraph_kind(e) && e.is_default) {
                para = &e;
                break;
            }
    }
    if (para != nullptr) add_chain(*para);
    out.push_back(defaults_level(styles.defaults));
    return true;
}

}  // namespace detail

std::optional<std::string> theme_typeface(const ThemeFonts& theme, std::string_view ref) {
    const ThemeFont* font = nullptr;
    std::string_view slot;
    if (ref.substr(0, 5) == "major") {
        font = &theme.major;
        slot = ref.substr(5);
    } else if (ref.substr(0, 5) == "minor") {
        font = &theme.minor;
        slot = ref.substr(5);
    } else {
        return std::nullopt;
    }
    const std::string* face = nullptr;
    if (slot == "EastAsia") {
        face = !font->east_asia.empty() ? &font->east_asia : &font->hans;
    } else if (slot == "Ascii" || slot == "HAnsi") {
        face = &font->latin;
    }
    if (face == nullptr || face->empty()) return std::nullopt;
    return *face;
}

ParseError style_chain_error(std::string_view sid) {
    return ParseError("样式继承链过深（超过 " + std::to_string(MAX_STYLE_CHAIN) + " 层）：" + std::string(sid));
}

std::vector<const StyleEntry*> style_chain(const StyleTable& styles, const StyleEntry& entry) {
    std::vector<const StyleEntry*> chain{&entry};
    const std::optional<std::string>* parent = &entry.basedOn;
    while (*parent && !(*parent)->empty()) {
        const StyleEntry* next = styles.find(std::string_view(**parent));
        if (next == nullptr) break;
        auto seen = std::find(chain.begin(), chain.end(), next);
        if (seen != chain.end()) {
            // Come round: the styles of the loop lend nothing; the style's own values stay.
            chain.erase(std::max(seen, chain.begin() + 1), chain.end());
            break;
        }
        if (chain.size() == MAX_STYLE_CHAIN) {
            const std::string* sid = nullptr;
            for (const auto& [id, e] : styles.entries)
                if (&e == &entry && id) sid = &*id;
            throw style_chain_error(sid ? *sid : std::string_view(entry.name ? *entry.name : ""));
        }
        chain.push_back(next);
        parent = &next->basedOn;
    }
    return chain;
}

std::optional<int> style_outline_level(const StyleTable& styles, std::string_view sid) {
    const StyleEntry* entry = styles.find(sid);
    if (entry == nullptr) return std::nullopt;
    for (const StyleEntry* e : style_chain(styles, *entry))
        if (e->outline_level) return *e->outline_level < 9 ? e->outline_level : std::nullopt;
    return std::nullopt;
}

ResolvedProps resolve_style(const StyleTable& styles, const StyleEntry& entry) {
    std::vector<Level> levels;
    for (const StyleEntry* e : style_chain(styles, entry)) levels.push_back(level_of(*e));
    levels.push_back(defaults_level(styles.defaults));
    return detail::resolve_levels(levels, styles.defaults.theme);
}

ResolvedProps resolve_style(const StyleTable& styles, std::string_view sid) {
    const StyleEntry* entry = styles.find(sid);
    if (entry == nullptr) return {};
    return resolve_style(styles, *entry);
}

std::optional<RunPropsRecord> inherited_run_props(const StyleTable& styles, const std::optional<std::string>& para_style,
                                                  const std::optional<std::string>& char_style) {
    std::vector<Level> levels;
    if (!detail::inherited_levels(styles, para_style, char_style, levels)) return std::nullopt;
    return detail::resolve_levels(levels, styles.defaults.theme).rPr;
}

}  // namespace qorv::docxutils
