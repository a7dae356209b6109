// Resolving a style through its w:basedOn chain, the document defaults and the theme fonts.
#include "qorv_app/core/docxutils/style_resolve.hpp"

#include "qorv_app/core/docxutils/req_values.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <iterator>

namespace qorv::docxutils {

namespace {

using Level = detail::PropLevel;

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

}  // namespace

namespace detail {

ResolvedProps resolve_levels(const std::vector<PropLevel>& levels, const ThemeFonts& theme) {
    // Each level's members are read once into slots; the rules below then look at slots.
    enum RunSlot { R_ASCII, R_EAST_ASIA, R_HANSI, R_SZ, RUN_SLOTS };
    enum ParaSlot { P_HANGING_CHARS, P_LEFT_CHARS, P_HANGING, P_LEFT, P_FIRST_LINE_CHARS, P_FIRST_LINE, P_LINE,
                    P_LINE_RULE, P_BEFORE, P_AFTER, P_BEFORE_LINES, P_AFTER_LINES, P_JC, PARA_SLOTS };
    static constexpr std::string_view RUN_KEYS[RUN_SLOTS] = {"ascii", "eastAsia", "hAnsi", "sz"};
    static constexpr std::string_view PARA_KEYS[PARA_SLOTS] = {
        "hangingChars", "leftChars", "hanging", "left", "firstLineChars", "firstLine", "line",
        "lineRule", "before", "after", "beforeLines", "afterLines", "jc"};
    static_assert(std::size(INDENT_KEYS) == 6 && INDENT_KEYS[0] == PARA_KEYS[P_HANGING_CHARS] &&
                  INDENT_KEYS[5] == PARA_KEYS[P_FIRST_LINE]);
    struct Read {
        const std::string* run[RUN_SLOTS] = {};
        const std::string* theme[3] = {};
        const Json* bold = nullptr;
        const std::string* para[PARA_SLOTS] = {};
    };
    auto text_of = [](const Json& v) -> const std::string* {
        if (!v.is_string()) return nullptr;
        const std::string& t = v.get_ref<const std::string&>();
        return t.empty() ? nullptr : &t;
    };
    auto members = [](const Json& m) -> const Json::object_t* { return m.get_ptr<const Json::object_t*>(); };
    // A chain is seldom longer than a few styles: its slots stay on the stack.
    std::array<Read, 16> on_stack;
    std::vector<Read> on_heap;
    if (levels.size() > on_stack.size()) on_heap.resize(levels.size());
    const std::span<Read> read = levels.size() > on_stack.size() ? std::span<Read>(on_heap)
                                                                  : std::span<Read>(on_stack.data(), levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Read& rd = read[i];
        if (const auto* o = members(levels[i].rPr))
            for (const auto& [k, v] : *o) {
                if (k == "bold") {
                    if (!rd.bold && v.is_boolean()) rd.bold = &v;
                    continue;
                }
                for (int s = 0; s < RUN_SLOTS; ++s)
                    if (k == RUN_KEYS[s]) {
                        if (!rd.run[s]) rd.run[s] = text_of(v);
                        break;
                    }
            }
        if (const auto* o = members(levels[i].font_themes))
            for (const auto& [k, v] : *o)
                for (int s = 0; s < 3; ++s)
                    if (k == RUN_KEYS[s]) {
                        if (!rd.theme[s]) rd.theme[s] = text_of(v);
                        break;
                    }
        if (const auto* o = members(levels[i].pPr))
            for (const auto& [k, v] : *o)
                for (int s = 0; s < PARA_SLOTS; ++s)
                    if (k == PARA_KEYS[s]) {
                        if (!rd.para[s]) rd.para[s] = text_of(v);
                        break;
                    }
    }

    // Keys are appended in their fixed order, each once: no look-up of what is already there.
    ResolvedProps out;
    auto& r = out.rPr.get_ref<Json::object_t&>();
    auto& p = out.pPr.get_ref<Json::object_t&>();
    r.reserve(5);
    auto put = [](Json::object_t& o, std::string_view key, Json value) {
        static_cast<Json::object_t::Container&>(o).emplace_back(std::string(key), std::move(value));
    };
    for (int slot = R_ASCII; slot <= R_HANSI; ++slot) {
        for (const Read& rd : read) {
            std::optional<std::string> face;
            if (rd.theme[slot]) face = theme_typeface(theme, *rd.theme[slot]);
            if (!face && rd.run[slot]) face = *rd.run[slot];
            if (face) {
                put(r, RUN_KEYS[slot], std::move(*face));
                break;
            }
        }
    }
    for (const Read& rd : read)
        if (rd.run[R_SZ]) {
            put(r, "sz", *rd.run[R_SZ]);
            break;
        }
    for (const Read& rd : read)
        if (rd.bold) {
            put(r, "bold", *rd.bold);
            break;
        }

    p.reserve(8);
    for (std::size_t i = 0; i < read.size(); ++i) {
        const Read& rd = read[i];
        if (!rd.para[P_HANGING_CHARS] && !rd.para[P_HANGING] && !rd.para[P_FIRST_LINE_CHARS] && !rd.para[P_FIRST_LINE])
            continue;
        // A first line in twips alone does not hide a first line in characters further up:
        // the word processor keeps the inherited characters, which win over twips (an
        // author who means the twips writes firstLineChars="0").
        const std::string* inherited_chars = nullptr;
        if (rd.para[P_FIRST_LINE] && !rd.para[P_FIRST_LINE_CHARS] && !rd.para[P_HANGING] && !rd.para[P_HANGING_CHARS]) {
            for (std::size_t up = i + 1; up < read.size() && !inherited_chars; ++up)
                inherited_chars = read[up].para[P_FIRST_LINE_CHARS];
            if (inherited_chars && req::doc_int(std::string_view(*inherited_chars)).value_or(0) == 0)
                inherited_chars = nullptr;
        }
        for (int k = P_HANGING_CHARS; k <= P_FIRST_LINE; ++k) {
            if (rd.para[k]) put(p, PARA_KEYS[k], *rd.para[k]);
            else if (k == P_FIRST_LINE_CHARS && inherited_chars) put(p, PARA_KEYS[k], *inherited_chars);
        }
        break;
    }
    const std::string* line = nullptr;
    const std::string* rule = nullptr;
    for (const Read& rd : read)
        if ((line = rd.para[P_LINE]) != nullptr) {
            rule = rd.para[P_LINE_RULE];
            break;
        }
    // Each spacing attribute on its own: a paragraph that writes only its space after keeps
    // the space before its style gives, and one in lines keeps the twips beside it.
    auto first_stated = [&](int slot) -> const std::string* {
        for (const Read& rd : read)
            if (rd.para[slot]) return rd.para[slot];
        return nullptr;
    };
    const std::string* before = first_stated(P_BEFORE);
    const std::string* after = first_stated(P_AFTER);
    const std::string* before_lines = first_stated(P_BEFORE_LINES);
    const std::string* after_lines = first_stated(P_AFTER_LINES);
    const std::string* jc = first_stated(P_JC);
    // Keys in the order of a ParaPropsRecord: indent, line, before, after, lineRule,
    // beforeLines, afterLines, jc.
    if (line) put(p, "line", *line);
    if (before) put(p, "before", *before);
    if (after) put(p, "after", *after);
    if (line && rule) put(p, "lineRule", *rule);
    if (before_lines) put(p, "beforeLines", *before_lines);
    if (after_lines) put(p, "afterLines", *after_lines);
    if (jc) put(p, "jc", *jc);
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
