// The two short texts of a change record: the formatting a paragraph had, and the one it
// was given.
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"

namespace qorv::headings_fix {

using namespace detail;

namespace {

// A stated value as display text: a text as it stands, a number as "%g"; other kinds do
// not show.
std::optional<std::string> shown(const FormatSpec& spec, const char* key) {
    if (!stated(spec, key)) return std::nullopt;
    const Json& v = *js::get(spec, key);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return detail::num_str(v);
    return std::nullopt;
}

bool text_is(const FormatSpec& spec, const char* key, std::string_view want) {
    const auto v = js::text_at(spec, key);
    return v && *v == want;
}

// Twips in hundredths of a point or of a centimetre, rounded.
std::int64_t twips_to_points100(std::int64_t twips) { return num::round_to_int(static_cast<double>(twips) * 5.0); }
std::int64_t twips_to_cm100(std::int64_t twips) { return num::round_to_int(static_cast<double>(twips) * 100.0 / 567.0); }

std::optional<std::int64_t> int_of(const Json& record, const char* key) {
    const std::optional<std::string> v = js::text_at(record, key);
    return v ? num::parse_int(text::strip(*v)) : std::nullopt;
}

}  // namespace

namespace detail {

std::string hundredths_text(std::int64_t h) {
    const bool neg = h < 0;
    const std::int64_t a = neg ? -h : h;
    std::string out = std::to_string(a / 100);
    if (const std::int64_t frac = a % 100; frac != 0) {
        out += '.';
        out += static_cast<char>('0' + frac / 10);
        if (frac % 10 != 0) out += static_cast<char>('0' + frac % 10);
    }
    return neg ? "-" + out : out;
}

std::string line_text(const std::string& rule, std::int64_t line) {
    if (rule == "exact") return "固定值" + hundredths_text(twips_to_points100(line)) + "磅";
    if (rule == "atLeast") return "最小值" + hundredths_text(twips_to_points100(line)) + "磅";
    if (line == 240) return "单倍行距";
    return hundredths_text(num::round_to_int(static_cast<double>(line) * 100.0 / 240.0)) + "倍行距";
}

std::string fmt_summary(const FormatSpec& spec) {
    std::vector<std::string> parts;
    if (auto f = shown(spec, "zh_font")) parts.push_back("字体" + *f);
    if (auto s = shown(spec, "size")) parts.push_back("字号" + *s);
    if (text_is(spec, "indent_type", "first")) {
        const Json* ic = js::get(spec, "indent_chars");
        parts.push_back("首行缩进" + detail::num_str(ic ? *ic : Json()) + "字符");
    }
    if (text_is(spec, "line_rule", "exact") && stated(spec, "line_val")) {
        parts.push_back("固定值" + detail::num_str(*js::get(spec, "line_val")) + "磅");
    } else if (text_is(spec, "line_rule", "atLeast") && stated(spec, "line_val")) {
        parts.push_back("最小值" + detail::num_str(*js::get(spec, "line_val")) + "磅");
    } else if (const LineSpacing ls = detail::line(spec); ls.rule && ls.line && *ls.rule == "auto") {
        // Multiples of a line are a change a reader sees as well: 20 pt exact becomes 1.5 lines.
        parts.push_back(line_text(*ls.rule, *ls.line));
    }
    if (parts.empty()) return "（同模板）";
    return text::join(parts, " / ");
}

std::string current_fmt(const Element& p, const FormatSpec& spec, const docxutils::StyleTable* styles,
                        const docxutils::NumberingTable* numbering) {
    const std::optional<std::string> style = cur_style_id(p);
    const Element* ppr_el = p.find(wn::pPr);
    // What the paragraph shows: its own properties over its styles where they are known.
    std::optional<std::string> font;
    std::optional<std::int64_t> size;
    if (const Element* first = docxutils::text_runs(p).main) {
        std::optional<docxutils::RunPropsRecord> shown_r;
        if (styles) shown_r = docxutils::shown_run_props(*styles, style, *first);
        const docxutils::RunPropsRecord r = shown_r ? *shown_r : docxutils::detail::rpr_to_dict(first->find(wn::rPr));
        if (auto ea = js::text_at(r, "eastAsia"); ea && !docxutils::font_name(*ea).empty()) font = docxutils::font_name(*ea);
        size = int_of(r, "sz");
    }
    if (!font || !size) {
        // A paragraph without words shows none: its runs' own properties say what it holds.
        for (const Element* r : runs_of(p)) {
            const Element* rpr = r->find(wn::rPr);
            if (rpr == nullptr) continue;
            if (!font) {
                const Element* fonts = rpr->find(wn::rFonts);
                const std::string* ea = fonts ? fonts->get(wn::eastAsia) : nullptr;
                if (ea && !docxutils::font_name(*ea).empty()) font = docxutils::font_name(*ea);
            }
            if (!size) {
                // A size that is no decimal integer (24.5, 12pt) is passed over like a missing one.
                const Element* sz = rpr->find(wn::sz);
                const std::string* v = sz ? sz->get(wn::val) : nullptr;
                if (v && !v->empty()) size = num::parse_int(*v);
            }
            if (font && size && *size != 0) break;
        }
    }
    const docxutils::ParaPropsRecord own = docxutils::detail::ppr_to_dict(ppr_el);
    std::optional<docxutils::ParaPropsRecord> shown_p;
    if (styles) {
        try {
            shown_p = numbering ? docxutils::shown_para_props(*styles, *numbering, style, own, docxutils::numpr_of(ppr_el))
                                : docxutils::shown_para_props(*styles, style, own);
        } catch (const ParseError&) {
            shown_p.reset();  // a style chain too long to follow: the paragraph's own properties
        }
    }
    const docxutils::ParaPropsRecord& ppr = shown_p ? *shown_p : own;

    std::vector<std::string> parts;
    if (font) parts.push_back("字体" + *font);
    if (size && *size != 0) parts.push_back("字号" + num::half_points_text(*size) + "pt");
    const docxutils::ShownIndent ind = docxutils::shown_indent(ppr);
    std::string indent = "无缩进";
    if (ind.kind == docxutils::ShownIndent::Kind::first_line) {
        if (auto c = docxutils::first_line_chars100(ppr, size); c && *c != 0) indent = "首行缩进" + hundredths_text(*c) + "字符";
    } else if (ind.kind == docxutils::ShownIndent::Kind::hanging) {
        if (auto v = int_of(ppr, std::string(ind.key).c_str()); v && *v != 0)
            indent = "悬挂缩进" + (ind.in_chars ? hundredths_text(*v) + "字符" : hundredths_text(twips_to_cm100(*v)) + "厘米");
    }
    parts.push_back(indent);
    // The line spacing where the requirement names one: the two texts then show the change.
    if (const LineSpacing want = detail::line(spec); want.rule && want.line) {
        if (auto line = int_of(ppr, "line")) {
            const std::string rule = js::text_at(ppr, "lineRule").value_or("");
            parts.push_back(line_text(rule.empty() ? "auto" : rule, *line));
        } else if (shown_p) {
            parts.push_back("单倍行距");  // nothing along its styles states one
        }
    }
    return text::join(parts, " / ");
}

}  // namespace detail

}  // namespace qorv::headings_fix
