// The two short texts of a change record: the formatting a paragraph had, and the one it
// was given.
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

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

}  // namespace

namespace detail {

std::string fmt_summary(const FormatSpec& spec) {
    std::vector<std::string> parts;
    if (auto f = shown(spec, "zh_font")) parts.push_back("字体" + *f);
    if (auto s = shown(spec, "size")) parts.push_back("字号" + *s);
    if (text_is(spec, "indent_type", "first")) {
        const Json* ic = js::get(spec, "indent_chars");
        parts.push_back("首行缩进" + detail::num_str(ic ? *ic : Json()) + "字符");
    }
    if (text_is(spec, "line_rule", "exact") && stated(spec, "line_val"))
        parts.push_back("固定值" + detail::num_str(*js::get(spec, "line_val")) + "磅");
    if (parts.empty()) return "（同模板）";
    return text::join(parts, " / ");
}

std::string current_fmt(const Element& p, const FormatSpec& /*spec*/) {
    std::optional<std::string> font;
    std::optional<std::int64_t> size;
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
    std::vector<std::string> parts;
    if (font) parts.push_back("字体" + *font);
    if (size && *size != 0) parts.push_back("字号" + num::half_points_text(*size) + "pt");
    const Element* ppr = p.find(wn::pPr);
    const Element* ind = ppr ? ppr->find(wn::ind) : nullptr;
    const std::string* flc = ind ? ind->get(wn::firstLineChars) : nullptr;
    parts.push_back(flc && !flc->empty() ? "有缩进" : "无缩进");
    return text::join(parts, " / ");
}

}  // namespace detail

}  // namespace qorv::headings_fix
