// Reading the values of a format spec (the correction's lenient readings of numbers, line
// rules and centimetres are docxutils::req's), alignment words and the Latin font; and the
// targets that the writers write and the tests expect.
#include <unordered_map>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

namespace detail {

Json num(const Json& v, const Json& def) { return docxutils::req::lenient_number(v, def); }

double num_f(const Json& v, double def) { return docxutils::req::lenient_double(v, def); }

std::string num_str(const Json& v, std::string_view suffix, const Json& def) {
    return docxutils::req::lenient_number_text(v, suffix, def);
}

std::string align(const Json& val) {
    static const std::unordered_map<std::string, std::string> table = {
        {"center", "center"}, {"居中", "center"}, {"both", "both"},   {"两端", "both"},
        {"justify", "both"},  {"left", "left"},   {"左", "left"},     {"right", "right"},
        {"右", "right"},     {"start", "left"},  {"end", "right"},
        {"distribute", "distribute"},
    };
    if (val.is_string()) {
        auto it = table.find(val.get<std::string>());
        if (it != table.end()) return it->second;
    }
    return "both";
}

LineSpacing line(const FormatSpec& spec) { return docxutils::req::line_spacing_lenient(spec); }

std::optional<std::int64_t> cm_to_twips(const Json& cm) { return docxutils::req::cm_to_twips_lenient(cm); }

std::string eff_en(const FormatSpec& spec) {
    if (const auto raw = js::text_at(spec, "en_font"); raw && !raw->empty() && !docxutils::is_cjk_font(*raw))
        return *raw;
    return docxutils::DEFAULT_EN_FONT;
}

RunTarget run_target(const FormatSpec& spec) {
    RunTarget t;
    if (js::nonempty_text(spec, "zh_font")) t.east_asia = js::text_at(spec, "zh_font");
    const bool en = stated(spec, "en_font");
    t.bold = stated(spec, "bold");
    if (const Json* b = js::get(spec, "bold"); b && b->is_boolean() && !b->get<bool>()) t.unbold = true;
    const bool sz = stated(spec, "sz");
    t.rewrite = t.east_asia.has_value() || en || t.bold || sz;
    t.latin = detail::eff_en(spec);
    // A template whose Latin text shows its Chinese font imposes no Latin font.
    t.keep_latin = !en && js::truthy_at(spec, "en_as_zh");
    if (sz) {
        const auto n = docxutils::req::half_points_lenient(*js::get(spec, "sz"));
        if (n && *n > 0) t.size = n;
    }
    return t;
}

std::vector<std::pair<std::string, std::string>> IndTarget::attrs() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (cm_given && hanging_twips) {
        out.emplace_back(wn::left, num::to_text(*hanging_twips));
        out.emplace_back(wn::hanging, num::to_text(*hanging_twips));
    }
    if (chars_given && hanging_chars) {
        out.emplace_back(wn::leftChars, num::to_text(*hanging_chars));
        out.emplace_back(wn::hangingChars, num::to_text(*hanging_chars));
    }
    if (first_line) {
        if (first_line_chars) out.emplace_back(wn::firstLineChars, num::to_text(*first_line_chars));
        if (first_line_twips) out.emplace_back(wn::firstLine, num::to_text(*first_line_twips));
    }
    return out;
}

ParaTarget para_target(const FormatSpec& spec) {
    ParaTarget t;
    if (stated(spec, "align")) t.jc = detail::align(*js::get(spec, "align"));

    IndTarget& ind = t.ind;
    const Json* type = js::get(spec, "indent_type");
    const bool type_none = type && type->is_string() && type->get_ref<const std::string&>() == "none";
    const Json* chars = js::get(spec, "indent_chars");
    const bool chars_stated = stated(spec, "indent_chars");
    ind.cm_given = given(spec, "hanging_cm");
    ind.chars_given = given(spec, "hanging_chars");
    ind.indent_spec = ind.cm_given || ind.chars_given || (chars_stated && !type_none);
    ind.force_none = type_none || (chars && chars->is_number() && chars->get<double>() == 0.0);
    if (ind.cm_given) ind.hanging_twips = rounded(detail::num_f(*js::get(spec, "hanging_cm"), 0.0) * 567.0);
    if (ind.chars_given) ind.hanging_chars = rounded(detail::num_f(*js::get(spec, "hanging_chars"), 0.0) * 100.0);
    ind.first_line = !ind.cm_given && !ind.chars_given && chars_stated && !type_none;
    if (ind.first_line) {
        const double n = detail::num_f(*chars, 0.0);
        // To the hundredth and the twip: 1.15 characters are 115 hundredths, not 114.
        ind.first_line_chars = rounded(n * 100.0);
        ind.first_line_twips = rounded(n * 240.0);
    }

    t.line = detail::line(spec);
    auto points_to_twips = [&](const char* key) -> std::optional<std::int64_t> {
        if (!given(spec, key)) return std::nullopt;
        return docxutils::req::points_to_twips_lenient(*js::get(spec, key));
    };
    t.before = points_to_twips("before_pt");
    t.after = points_to_twips("after_pt");
    auto lines = [&](const char* key) -> std::optional<std::int64_t> {
        if (!given(spec, key)) return std::nullopt;
        const std::optional<std::int64_t> h = rounded(detail::num_f(*js::get(spec, key), 0.0) * 100.0);
        return h && *h > 0 ? h : std::nullopt;
    };
    t.before_lines = lines("before_lines");
    t.after_lines = lines("after_lines");
    if (t.before_lines && !t.before) t.before = rounded(static_cast<double>(*t.before_lines) * 2.4);
    if (t.after_lines && !t.after) t.after = rounded(static_cast<double>(*t.after_lines) * 2.4);
    t.page_break = stated(spec, "page_break_before");
    return t;
}

bool has_comment_ref(const Element& run) { return run.find(wn::commentReference) != nullptr; }

bool has_note_ref(const Element& run) {
    for (const auto& c : run.children()) {
        if (c->tag == wn::footnoteReference || c->tag == wn::endnoteReference || c->tag == wn::footnoteRef)
            return true;
    }
    return false;
}

std::string run_text(const Element& run) { return text::strip(docxutils::own_text(run)); }

bool is_text_run(const Element& run) {
    return !has_comment_ref(run) && !has_note_ref(run) && !run_text(run).empty();
}

std::vector<const Element*> runs_of(const Element& p) {
    std::vector<const Element*> out;
    xml::visit(p, [&](const Element& e) {
        if (&e != &p && docxutils::holds_other_paragraphs(e)) return xml::Visit::skip;
        if (&e != &p && e.tag == wn::r) out.push_back(&e);
        return xml::Visit::descend;
    });
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
