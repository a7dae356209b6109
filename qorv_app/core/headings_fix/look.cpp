#include "qorv_app/core/headings_fix/look.hpp"

#include <cstdlib>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

namespace {

std::optional<std::int64_t> int_of(const Json& record, std::string_view key) {
    const std::optional<std::string> v = js::text_at(record, key);
    return v ? num::parse_int(text::strip(*v)) : std::nullopt;
}

std::string side_jc(std::string jc) {
    if (jc.empty() || jc == "start") return "left";
    if (jc == "end") return "right";
    return jc;
}

ParagraphLook::Space space_of(const docxutils::ParaPropsRecord& ppr, bool before) {
    ParagraphLook::Space s;
    if (const std::optional<docxutils::ShownSpace> sh = docxutils::shown_space(ppr, before)) {
        s.lines = sh->in_lines;
        s.value = int_of(ppr, sh->key).value_or(0);
    }
    return s;
}

std::string indent_text(std::int64_t v) {
    if (v > 0) return "首行缩进" + detail::hundredths_text(v) + "字符";
    if (v < 0) return "悬挂缩进" + detail::hundredths_text(-v) + "字符";
    return "无缩进";
}

std::optional<std::string> default_style_id(const docxutils::StyleTable& styles) {
    for (const auto& [id, e] : styles.entries)
        if (id && (e.type.empty() || e.type == "paragraph") && e.is_default) return id;
    return std::nullopt;
}

// A left indent in hundredths of a character of `sz` half-points.
std::int64_t left_chars100(const ParagraphLook& l) {
    return l.left_chars ? l.left : docxutils::twips_to_chars100(l.left, l.sz).value_or(0);
}

std::string left_text(const ParagraphLook& l) {
    if (l.left == 0) return "无左缩进";
    if (l.left_chars) return "左缩进" + detail::hundredths_text(l.left) + "字符";
    return "左缩进" + detail::hundredths_text(num::round_to_int(static_cast<double>(l.left) * 100.0 / 567.0)) + "厘米";
}

std::string outline_text(const std::optional<int>& level) {
    return level ? "大纲级别" + std::to_string(*level + 1) + "级" : std::string("大纲级别正文文本");
}

bool space_same(const ParagraphLook::Space& a, const ParagraphLook::Space& b, bool exact) {
    if (a.lines != b.lines) return a.value == 0 && b.value == 0;
    const std::int64_t tol = exact ? 0 : a.lines ? docxutils::SPACING_TOL_LINES100 : docxutils::SPACING_TOL_TWIPS;
    return std::llabs(a.value - b.value) <= tol;
}

}  // namespace

ParagraphLook paragraph_look(const xml::Element& p, const docxutils::StyleTable& styles,
                             const docxutils::NumberingTable& numbering) {
    ParagraphLook look;
    const std::optional<std::string> style = detail::cur_style_id(p);
    const xml::Element* ppr_el = p.find(wn::pPr);
    const docxutils::TextRuns runs = docxutils::text_runs(p);
    const xml::Element* first = runs.main;
    // A picture's paragraph shows no words, only where its line stands; an empty one nothing.
    look.words = first != nullptr;
    if (!look.words && !detail::has_image(&p)) return look;
    std::optional<docxutils::ParaPropsRecord> ppr;
    std::optional<docxutils::RunPropsRecord> rpr;
    try {
        ppr = docxutils::shown_para_props(styles, numbering, style, docxutils::detail::ppr_to_dict(ppr_el),
                                          docxutils::numpr_of(ppr_el));
        rpr = first ? docxutils::shown_run_props(styles, style, *first)
                    : docxutils::inherited_run_props(styles, style, std::nullopt);
    } catch (const ParseError&) {
        return look;  // a style chain too long to follow shows nothing for certain
    }
    if (!ppr || !rpr) return look;
    look.known = true;
    look.sz = int_of(*rpr, "sz");
    look.jc = side_jc(js::text_at(*ppr, "jc").value_or(""));
    const std::string words = docxutils::own_text(p);
    look.one_line = docxutils::fits_one_line(words, look.sz, *ppr);
    const docxutils::ShownIndent ind = docxutils::shown_indent(*ppr);
    if (ind.kind == docxutils::ShownIndent::Kind::first_line) {
        look.indent = docxutils::first_line_chars100(*ppr, look.sz).value_or(0);
    } else if (ind.kind == docxutils::ShownIndent::Kind::hanging) {
        const std::int64_t v = int_of(*ppr, ind.key).value_or(0);
        look.indent = -(ind.in_chars ? v : docxutils::twips_to_chars100(v, look.sz).value_or(0));
    }
    look.before = space_of(*ppr, true);
    look.after = space_of(*ppr, false);
    if (auto line = int_of(*ppr, "line")) {
        look.line = *line;
        const std::string rule = js::text_at(*ppr, "lineRule").value_or("");
        look.line_rule = rule.empty() ? "auto" : rule;
    }
    // What the run that speaks for some of its characters shows (the first run's for none).
    auto shown_of = [&](const xml::Element* run) -> std::optional<docxutils::RunPropsRecord> {
        if (run == nullptr || run == first) return rpr;
        try {
            return docxutils::shown_run_props(styles, style, *run);
        } catch (const ParseError&) {
            return std::nullopt;
        }
    };
    // The East Asian font is the one its Chinese text shows; a Latin run's shows nowhere.
    const std::optional<docxutils::RunPropsRecord> ea_rpr = shown_of(runs.east_asian);
    look.east_asia = docxutils::font_name(js::text_at(ea_rpr ? *ea_rpr : *rpr, "eastAsia").value_or(""));
    // The Latin font is the one most of its Latin text («4.1», «Software») shows.
    if (docxutils::holds_latin_text(words)) {
        const std::optional<docxutils::RunPropsRecord> latin_rpr = shown_of(runs.latin);
        if (latin_rpr) {
            std::string latin = js::text_at(*latin_rpr, "ascii").value_or("");
            if (latin.empty()) latin = js::text_at(*latin_rpr, "hAnsi").value_or("");
            look.latin = docxutils::font_name(latin);
        }
    }
    if (const Json* b = js::get(*rpr, "bold"); b && b->is_boolean()) look.bold = b->get<bool>();
    look.page_break_before = docxutils::shows_page_break_before(styles, style, ppr_el);
    try {
        const std::optional<docxutils::ShownLeft> left = docxutils::shown_left_indent(styles, numbering, style, ppr_el);
        if (!left) return ParagraphLook{};
        look.left_chars = left->in_chars;
        look.left = left->value;
    } catch (const ParseError&) {
        return ParagraphLook{};
    }
    // Its own outline level outranks its style's; 9 is body text.
    if (const std::optional<int> own = docxutils::outline_level_of(ppr_el)) {
        if (*own < 9) look.outline = own;
    } else if (const std::optional<std::string> sid = style ? style : default_style_id(styles)) {
        look.outline = docxutils::style_outline_level(styles, *sid);
    }
    return look;
}

std::vector<LookChange> look_changes(const ParagraphLook& a, const ParagraphLook& b, LookCompare how) {
    using P = LookProperty;
    const bool exact = how == LookCompare::stated;
    const std::int64_t indent_tol = exact ? 0 : docxutils::INDENT_TOL_CHARS100;
    std::vector<LookChange> out;
    if (!a.known || !b.known) return out;
    // The look of words only where both show words.
    const bool words = a.words && b.words;
    auto font = [](const std::string& f) { return f.empty() ? std::string("（默认）") : f; };
    auto size = [](const std::optional<std::int64_t>& sz) {
        return sz ? docxutils::size_words(*sz) : std::string("（默认）");
    };
    auto space = [](const ParagraphLook::Space& sp) {
        return sp.lines ? detail::hundredths_text(sp.value) + "行" : detail::hundredths_text(sp.value * 5) + "磅";
    };
    auto page = [](bool on) { return std::string(on ? "另起一页" : "不另起一页"); };
    // «SimSun» and «宋体» are one font.
    if (words && !docxutils::same_font(a.east_asia, b.east_asia))
        out.push_back({P::east_asia, "字体", font(a.east_asia), font(b.east_asia)});
    if (words && a.latin && b.latin && !docxutils::same_font(*a.latin, *b.latin))
        out.push_back({P::latin, "西文字体", font(*a.latin), font(*b.latin)});
    if (words && a.sz != b.sz) out.push_back({P::size, "字号", size(a.sz), size(b.sz)});
    if (words && a.bold != b.bold) out.push_back({P::bold, "", a.bold ? "加粗" : "不加粗", b.bold ? "加粗" : "不加粗"});
    if (exact ? a.jc != b.jc : !docxutils::shows_alignment(b.jc, a.jc, a.one_line && b.one_line))
        out.push_back({P::align, "", docxutils::align_words(a.jc), docxutils::align_words(b.jc)});
    if (std::llabs(a.indent - b.indent) > indent_tol)
        out.push_back({P::indent, "", indent_text(a.indent), indent_text(b.indent)});
    if (exact ? (a.left != 0 || b.left != 0) && (a.left_chars != b.left_chars || a.left != b.left)
              : std::llabs(left_chars100(a) - left_chars100(b)) > indent_tol)
        out.push_back({P::left, "", left_text(a), left_text(b)});
    if (!space_same(a.before, b.before, exact)) out.push_back({P::before, "段前", space(a.before), space(b.before)});
    if (!space_same(a.after, b.after, exact)) out.push_back({P::after, "段后", space(a.after), space(b.after)});
    if (a.line_rule != b.line_rule || a.line != b.line)
        out.push_back({P::line, "", detail::line_text(a.line_rule, a.line), detail::line_text(b.line_rule, b.line)});
    if (a.page_break_before != b.page_break_before)
        out.push_back({P::page_break, "", page(a.page_break_before), page(b.page_break_before)});
    if (a.outline != b.outline) out.push_back({P::outline, "", outline_text(a.outline), outline_text(b.outline)});
    return out;
}

std::string look_changes_text(const std::vector<LookChange>& changes) {
    std::vector<std::string> parts;
    for (const LookChange& c : changes) parts.push_back(c.name + c.before + "→" + c.after);
    return text::join(parts, " / ");
}

namespace {

bool names_in_part(std::string_view part, LookProperty what) {
    using P = LookProperty;
    auto starts = [&](std::string_view w) { return part.substr(0, w.size()) == w; };
    auto ends = [&](std::string_view w) { return part.size() >= w.size() && part.substr(part.size() - w.size()) == w; };
    switch (what) {
    case P::east_asia: return starts("字体");
    case P::latin: return starts("西文字体");
    case P::size: return starts("字号");
    case P::bold: return part == "加粗" || part == "不加粗" || part == "常规" || part == "部分加粗";
    case P::align:
        for (std::string_view code : {"left", "center", "right", "both", "distribute"})
            if (part == docxutils::align_words(code)) return true;
        return false;
    case P::indent: return starts("首行缩进") || starts("悬挂缩进") || starts("无缩进");
    case P::left: return starts("左缩进") || part == "无左缩进";
    case P::before: return starts("段前");
    case P::after: return starts("段后");
    case P::line: return ends("行距") || starts("固定值") || starts("最小值") || starts("行距");
    case P::page_break: return part.find("另起一页") != std::string_view::npos;
    case P::outline: return starts("大纲级别");
    }
    return false;
}

}  // namespace

bool names_property(std::string_view column, LookProperty what) {
    for (const std::string& part : text::split(std::string(column), " / "))
        if (names_in_part(text::strip(part), what)) return true;
    return false;
}

}  // namespace qorv::headings_fix
