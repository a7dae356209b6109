#include "qorv_app/core/headings_fix/look.hpp"

#include <cstdlib>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/headings_fix/structure.hpp"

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

std::string jc_text(const std::string& jc) {
    if (jc == "left") return "左对齐";
    if (jc == "center") return "居中";
    if (jc == "right") return "右对齐";
    if (jc == "both") return "两端对齐";
    if (jc == "distribute") return "分散对齐";
    return jc;
}

std::string indent_text(std::int64_t v) {
    if (v > 0) return "首行缩进" + detail::hundredths_text(v) + "字符";
    if (v < 0) return "悬挂缩进" + detail::hundredths_text(-v) + "字符";
    return "无缩进";
}

bool space_same(const ParagraphLook::Space& a, const ParagraphLook::Space& b) {
    if (a.lines != b.lines) return a.value == 0 && b.value == 0;
    const std::int64_t tol = a.lines ? docxutils::SPACING_TOL_LINES100 : docxutils::SPACING_TOL_TWIPS;
    return std::llabs(a.value - b.value) <= tol;
}

}  // namespace

ParagraphLook paragraph_look(const xml::Element& p, const docxutils::StyleTable& styles,
                             const docxutils::NumberingTable& numbering) {
    ParagraphLook look;
    const std::optional<std::string> style = detail::cur_style_id(p);
    const xml::Element* ppr_el = p.find(wn::pPr);
    const xml::Element* first = docxutils::text_runs(p).main;
    if (first == nullptr) return look;
    std::optional<docxutils::ParaPropsRecord> ppr;
    std::optional<docxutils::RunPropsRecord> rpr;
    try {
        ppr = docxutils::shown_para_props(styles, numbering, style, docxutils::detail::ppr_to_dict(ppr_el),
                                          docxutils::numpr_of(ppr_el));
        rpr = docxutils::shown_run_props(styles, style, *first);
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
    look.east_asia = docxutils::font_name(js::text_at(*rpr, "eastAsia").value_or(""));
    if (docxutils::holds_latin_text(words)) {
        std::string latin = js::text_at(*rpr, "ascii").value_or("");
        if (latin.empty()) latin = js::text_at(*rpr, "hAnsi").value_or("");
        look.latin = docxutils::font_name(latin);
    }
    if (const Json* b = js::get(*rpr, "bold"); b && b->is_boolean()) look.bold = b->get<bool>();
    look.page_break_before = docxutils::shows_page_break_before(styles, style, ppr_el);
    return look;
}

std::vector<LookChange> look_changes(const ParagraphLook& a, const ParagraphLook& b) {
    std::vector<LookChange> out;
    if (!a.known || !b.known) return out;
    auto font = [](const std::string& f) { return f.empty() ? std::string("（默认）") : f; };
    auto size = [](const std::optional<std::int64_t>& sz) {
        return sz ? detail::hundredths_text(*sz * 50) + "pt" : std::string("（默认）");
    };
    auto space = [](const ParagraphLook::Space& sp) {
        return sp.lines ? detail::hundredths_text(sp.value) + "行" : detail::hundredths_text(sp.value * 5) + "磅";
    };
    auto page = [](bool on) { return std::string(on ? "另起一页" : "不另起一页"); };
    if (a.east_asia != b.east_asia) out.push_back({"字体", font(a.east_asia), font(b.east_asia)});
    if (a.latin && b.latin && *a.latin != *b.latin) out.push_back({"西文字体", font(*a.latin), font(*b.latin)});
    if (a.sz != b.sz) out.push_back({"字号", size(a.sz), size(b.sz)});
    if (a.bold != b.bold) out.push_back({"", a.bold ? "加粗" : "不加粗", b.bold ? "加粗" : "不加粗"});
    if (!docxutils::shows_alignment(b.jc, a.jc, a.one_line && b.one_line)) out.push_back({"", jc_text(a.jc), jc_text(b.jc)});
    if (std::llabs(a.indent - b.indent) > docxutils::INDENT_TOL_CHARS100)
        out.push_back({"", indent_text(a.indent), indent_text(b.indent)});
    if (!space_same(a.before, b.before)) out.push_back({"段前", space(a.before), space(b.before)});
    if (!space_same(a.after, b.after)) out.push_back({"段后", space(a.after), space(b.after)});
    if (a.line_rule != b.line_rule || a.line != b.line)
        out.push_back({"行距", detail::line_text(a.line_rule, a.line), detail::line_text(b.line_rule, b.line)});
    if (a.page_break_before != b.page_break_before) out.push_back({"", page(a.page_break_before), page(b.page_break_before)});
    return out;
}

std::string look_changes_text(const std::vector<LookChange>& changes) {
    std::vector<std::string> parts;
    for (const LookChange& c : changes) parts.push_back(c.name + c.before + "→" + c.after);
    return text::join(parts, " / ");
}

}  // namespace qorv::headings_fix
