// The template-driven pass: margins against the profile's required margins, then headings
// and body paragraphs against the per-level requirements of the profile.
#include "qorv_app/core/format_checker/template_checks.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/req_values.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"
#include "qorv_app/core/reading/rules.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"

namespace qorv::format_checker {

namespace {

using js::empty_object;

using docxutils::req::kind_name;

// The member `key` of `obj` when set; an empty object when unset; a set value of another
// kind is a malformed profile.
const Json& sub_object(const Json& obj, std::string_view key, const std::string& where) {
    const Json* v = js::get(obj, key);
    if (!v || !js::truthy(*v)) return empty_object();
    if (!v->is_object())
        throw ValueError("格式画像中的 " + where + " 应为对象，实为" + kind_name(*v) + "：" + js::dump(*v, -1));
    return *v;
}

const Json* member(const Json& obj, std::string_view key) { return js::get(obj, key); }
// A key set to something not empty, zero or false; a key present and not null.
bool is_set(const Json& obj, std::string_view key) { return docxutils::req::stated(obj, key); }
bool present_not_none(const Json& obj, std::string_view key) { return docxutils::req::given(obj, key); }

std::string t24(const std::string& t) { return text::slice(t, 0, 24); }

// Who set the rule a message names (docxutils/word_values.hpp).
std::string src(const Json& cs, std::string_view key) { return docxutils::rule_source_words(cs, key); }

// A document attribute that must be a whole number (twips, 240ths, hundredths): one that
// is not stops the check of this thesis.
std::int64_t required_doc_int(const Json& v, const std::string& what, const std::string& t) {
    if (auto n = docxutils::req::doc_int(v)) return *n;
    if (v.is_string())
        throw ValueError("段落「" + t24(t) + "」的" + what + " «" + v.get_ref<const std::string&>() +
                         "» 不是整数，无法检查");
    throw ValueError("段落「" + t24(t) + "」的" + what + "不是整数，无法检查");
}

using ProfNum = docxutils::req::StrictNumber;
using docxutils::req::strict_number;

// |got − want × scale| > tol, exact for whole numbers.
bool off_by_more(std::int64_t got, const ProfNum& want, std::int64_t scale, std::int64_t tol) {
    if (const auto* w = std::get_if<__int128>(&want)) {
        __int128 d = static_cast<__int128>(got) - *w * scale;
        if (d < 0) d = -d;
        return d > tol;
    }
    const double w = std::get<double>(want) * static_cast<double>(scale);
    return std::fabs(static_cast<double>(got) - w) > static_cast<double>(tol);
}

// The size name shown beside sz: the requirement's own `size`, else the name of the Chinese
// size with that many half-points, else the points; nothing for an sz that is no integer.
std::string size_label(const Json& cs) {
    if (is_set(cs, "size")) return js::plain(*member(cs, "size"));
    const std::optional<std::int64_t> half = docxutils::req::half_points_strict(*member(cs, "sz"));
    if (!half) return "";
    return docxutils::size_words(*half);
}

// Font, size and (for body text) the indent are read from the first run and the paragraph.
void check_font(const Json& cs, const Json& rpr, const std::string& head, Issues& issues) {
    if (is_set(cs, "zh_font") && is_set(rpr, "eastAsia") && *member(cs, "zh_font") != *member(rpr, "eastAsia") &&
        !docxutils::same_font(js::plain(*member(cs, "zh_font")), js::plain(*member(rpr, "eastAsia"))))
        issues.push_back({Severity::low, head + "中文字体应为 " + js::plain(*member(cs, "zh_font")) + "（" + src(cs, "zh_font") + "），实为 " +
                                       js::plain(*member(rpr, "eastAsia")) + "。"});
}

// The Latin font that the Latin text shows (`latin`: the run properties of most of it, over
// its styles), against the one the correction writes: the rule's, else Times New Roman, where
// the rule states any run property and does not keep the Latin font as it is.
void check_latin(const Json& cs, const Json* latin, const std::string& head, Issues& issues, bool heading) {
    if (!latin) return;
    const headings_fix::detail::RunTarget rt = headings_fix::detail::run_target(cs);
    if (!rt.rewrite || rt.keep_latin) return;
    // A heading's Latin font is asked only where its rule names one: a title's Latin letters
    // are often set in its Chinese face.
    if (heading && !is_set(cs, "en_font")) return;
    std::optional<std::string> got = js::text_at(*latin, "ascii");
    if (!got || got->empty()) got = js::text_at(*latin, "hAnsi");
    if (!got || got->empty()) return;  // nothing states it: a word processor's default
    if (docxutils::same_font(docxutils::font_name(*got), rt.latin)) return;
    issues.push_back({Severity::low, head + "西文字体应为 " + rt.latin + "（" + src(cs, "en_font") + "），实为 " +
                                   docxutils::font_name(*got) + "。"});
}

// Bold as the heading's words show it, where the rule states bold or not.
void check_weight(const Json& cs, std::optional<docxutils::ShownWeight> weight, const std::string& head,
                  Issues& issues) {
    const std::optional<bool> want = docxutils::required_bold(cs);
    if (!want || !weight) return;
    const docxutils::ShownWeight wanted = *want ? docxutils::ShownWeight::bold : docxutils::ShownWeight::regular;
    if (*weight != wanted)
        issues.push_back({Severity::low, head + "字形应为 " + std::string(docxutils::weight_word(wanted)) + "（" + src(cs, "bold") + "），实为 " +
                                       std::string(docxutils::weight_word(*weight)) + "。"});
}

void check_size(const Json& cs, const Json& rpr, const std::string& head, Issues& issues) {
    if (!is_set(cs, "sz") || !is_set(rpr, "sz")) return;
    // A size the correction cannot write (none above 0) is asked of no paragraph.
    if (!headings_fix::detail::run_target(cs).size) return;
    const std::string want = js::plain(*member(cs, "sz"));
    const std::string got = js::plain(*member(rpr, "sz"));
    if (want != got)
        issues.push_back({Severity::low, head + "字号应为 " + size_label(cs) + "（sz=" + want + "，" + src(cs, "sz") + "），实为 sz=" + got + "。"});
}

// Alignment as it shows: a one-line paragraph justified shows flush left.
void check_align(const Json& cs, const Json& rpr, const Json& ppr, const std::string& head, const std::string& t,
                 Issues& issues) {
    if (!is_set(cs, "align") || !is_set(ppr, "jc")) return;
    const Json& want = *member(cs, "align");
    const Json& got = *member(ppr, "jc");
    if (want == got) return;
    if (want.is_string() && got.is_string()) {
        // At the size the rule gives it, which the correction writes: set larger, a line of
        // today may take two.
        const Json* sz = member(rpr, "sz");
        std::optional<std::int64_t> size = headings_fix::detail::run_target(cs).size;
        if (!size && sz) size = docxutils::req::doc_int(*sz);
        // Likewise with the first-line indent the rule gives it.
        const headings_fix::detail::IndTarget ind = headings_fix::detail::para_target(cs).ind;
        std::optional<Json> indented;
        if (ind.first_line && ind.first_line_chars) {
            indented = ppr;
            (*indented)["firstLineChars"] = num::to_text(*ind.first_line_chars);
        }
        const bool one_line = docxutils::fits_one_line(t, size, indented ? *indented : ppr);
        if (docxutils::shows_alignment(want.get_ref<const std::string&>(), got.get_ref<const std::string&>(), one_line))
            return;
    }
    issues.push_back({Severity::low, head + "对齐方式应为 " + js::plain(want) + "（" + src(cs, "align") + "），实为 " +
                                       js::plain(got) + "。"});
}

// The space before or after as the paragraph shows it (docxutils/shown.hpp) against the
// requirement: in lines where the requirement gives lines (hundredths compared), else in
// points, against the twips the paragraph holds. A paragraph that shows lines where points
// are asked keeps the twips beside them as its points; one that shows only points where
// lines are asked differs in kind, and is reported.
void check_spacing(const Json& cs, const Json& ppr, bool before, const std::string& head, const std::string& t,
                   Issues& issues) {
    const char* label = before ? "段前" : "段后";
    const char* pt_key = before ? "before_pt" : "after_pt";
    const char* lines_key = before ? "before_lines" : "after_lines";
    const std::optional<docxutils::ShownSpace> shown = docxutils::shown_space(ppr, before);
    if (!shown) return;
    const std::int64_t got = required_doc_int(*member(ppr, shown->key), label, t);
    auto found = [&] {
        return shown->in_lines ? docxutils::lines_text(got) + " 行"
                               : docxutils::points_words(static_cast<double>(got) / 20.0);
    };
    if (present_not_none(cs, lines_key)) {
        const Json& want = *member(cs, lines_key);
        const ProfNum w = strict_number(want, lines_key);
        if (!shown->in_lines || off_by_more(got, w, 100, SPACING_TOL_LINES100))
            issues.push_back({Severity::low, head + label + "应为 " + js::plain(want) + " 行（" + src(cs, lines_key) + "），实为 " + found() + "。"});
        return;
    }
    if (!present_not_none(cs, pt_key)) return;
    const Json& want = *member(cs, pt_key);
    const ProfNum w = strict_number(want, pt_key);
    std::int64_t twips = got;
    if (shown->in_lines) {
        const Json* beside = member(ppr, before ? "before" : "after");
        if (!beside || beside->is_null()) {
            issues.push_back({Severity::low, head + label + "应为 " + js::plain(want) + " 磅（" + src(cs, pt_key) + "），实为 " + found() + "。"});
            return;
        }
        twips = required_doc_int(*beside, label, t);
    }
    if (off_by_more(twips, w, 20, SPACING_TOL_TWIPS))
        issues.push_back({Severity::low, head + label + "应为 " + js::plain(want) + " 磅（" + src(cs, pt_key) + "），实为 " + found() + "。"});
}

void check_line(const Json& cs, const Json& ppr, const std::string& head, const std::string& t, Issues& issues) {
    if (!is_set(cs, "line_rule") || !is_set(cs, "line_val")) return;
    const WantLine want = detail::want_line(cs);
    bool bad = false;
    std::string found = "未设置";
    if (!present_not_none(ppr, "line")) {
        // Nothing set anywhere shows single spacing: a rule asking for it is met.
        bad = want.line != std::optional<std::int64_t>{240} || want.rule != std::optional<std::string>{"auto"};
    } else {
        const std::int64_t got_line = required_doc_int(*member(ppr, "line"), "行距值", t);
        const Json got_rule = is_set(ppr, "lineRule") ? *member(ppr, "lineRule") : Json("auto");
        bad = !want.line || got_line != *want.line || got_rule != Json(*want.rule);
        found = docxutils::line_words(got_line, js::plain(got_rule));
    }
    if (bad)
        issues.push_back({Severity::low, head + "行距应为 " + js::plain(*member(cs, "line_rule")) + " " +
                                       js::plain(*member(cs, "line_val")) + "（" + src(cs, "line_val") + "），实为 " + found + "。"});
}

// Hundredths of a character as the message says them: «2», «1.75» (rounded, never cut
// short: 1.75 characters is no «1»).
std::string chars_text(std::int64_t hundredths) {
    return hundredths % 100 == 0 ? num::to_text(hundredths / 100) : num::repr(static_cast<double>(hundredths) / 100.0);
}

// The first-line indent the paragraph shows, in characters of its own size where it is
// given in twips (a zero in characters beside twips shows the twips).
// `unindented_ok`: shown without an indent the paragraph is as it should be (it goes on with
// the sentence before it, or its indent is typed in blanks); with one it is held to the rule.
void check_indent_chars(const Json& cs, const Json& rpr, const Json& ppr, const std::string& head,
                        const std::string& t, Issues& issues, bool unindented_ok = false) {
    // No indent asked («indent_type» none, or 0 characters): one the paragraph shows is off.
    if (headings_fix::detail::para_target(cs).ind.force_none) {
        const docxutils::ShownIndent ind = docxutils::shown_indent(ppr);
        if (ind.kind != docxutils::ShownIndent::Kind::first_line) return;
        const std::int64_t v = required_doc_int(*member(ppr, ind.key), "首行缩进", t);
        if (v == 0) return;
        const Json* sz = member(rpr, "sz");
        const std::int64_t got =
            ind.in_chars ? v : docxutils::twips_to_chars100(v, sz ? docxutils::req::doc_int(*sz) : std::nullopt).value_or(0);
        if (got > INDENT_TOL_CHARS100)
            issues.push_back({Severity::mid, head + "首行缩进应为 0 字符（" + src(cs, "indent_chars") + "），当前约 " +
                                           chars_text(got) + " 字符。"});
        return;
    }
    if (!is_set(cs, "indent_chars")) return;
    const Json& want = *member(cs, "indent_chars");
    // An indent in characters written as empty text is no number: the check stops on it.
    if (const Json* fc = member(ppr, "firstLineChars"); fc && fc->is_string() && fc->get_ref<const std::string&>().empty())
        required_doc_int(*fc, "首行缩进", t);
    const docxutils::ShownIndent ind = docxutils::shown_indent(ppr);
    if (ind.kind != docxutils::ShownIndent::Kind::first_line) {
        if (!unindented_ok)
            issues.push_back({Severity::mid, head + "未设置首行缩进，" + std::string(docxutils::rule_requires_words(
                                                 docxutils::rule_source(cs, "indent_chars"))) + "首行缩进 " + js::plain(want) + " 字符。"});
        return;
    }
    const std::int64_t v = required_doc_int(*member(ppr, ind.key), "首行缩进", t);
    if (unindented_ok && v == 0) return;
    std::int64_t got = v;
    if (!ind.in_chars) {
        const Json* sz = member(rpr, "sz");
        got = docxutils::twips_to_chars100(v, sz ? docxutils::req::doc_int(*sz) : std::nullopt).value_or(0);
    }
    if (off_by_more(got, strict_number(want, "indent_chars"), 100, INDENT_TOL_CHARS100))
        issues.push_back({Severity::mid, head + "首行缩进应为 " + js::plain(want) + " 字符（" + src(cs, "indent_chars") + "），当前约 " +
                                       chars_text(got) + " 字符。"});
}

const Json& props(const Json& v) { return v.is_object() ? v : empty_object(); }

// The comments' value as written («2.5»), or the template's twips in centimetres («2.5» for
// 1418).
std::string required_cm(const docxutils::RequiredMargin& want) {
    return want.from_comments ? js::plain(want.stated) : num::repr(docxutils::twips_to_cm(want.twips));
}

// Every section the profile rules (ThesisReading::margin_sections) against the required
// margins: a side off in any of them is named once, with the values found where it is off.
void check_page_margins(const Json& profile, const std::vector<PageMargins>& sections,
                        const std::vector<std::size_t>& which, Issues& issues) {
    for (const docxutils::RequiredMargin& want : docxutils::required_margins(profile)) {
        std::vector<std::string> found;
        for (std::size_t k : which)
            for (const docxutils::MarginDifference& d : docxutils::differing_margins({want}, sections[k])) {
                const std::string v = num::repr(docxutils::twips_to_cm(d.got)) + "cm";
                if (std::find(found.begin(), found.end(), v) == found.end()) found.push_back(v);
            }
        if (found.empty()) continue;
        issues.push_back({Severity::mid, std::string("页边距") + want.side.label + "边应为 " + required_cm(want) + "cm（" +
                                             std::string(docxutils::margin_source_words(want)) + "），当前约 " +
                                             text::join(found, "、") + "，不符。"});
    }
}

// The findings from `from` on said the rule of the template; where the profile left the rule to
// the general rules, they say so.
void name_general_rule(const reading::Rule& rule, Issues& issues, std::size_t from) {
    if (rule.source != reading::RuleSource::general) return;
    for (std::size_t k = from; k < issues.size(); ++k)
        for (const auto& [from_word, to_word] : {std::pair<const char*, const char*>{"（模板）", "（通用规则）"},
                                                 {"，模板）", "，通用规则）"},
                                                 {"模板要求", "通用规则要求"}})
            issues[k].message = text::replace_all(issues[k].message, from_word, to_word);
}

}  // namespace

namespace detail {

std::optional<std::int64_t> cm_to_twips(const Json& cm) { return docxutils::req::cm_to_twips(cm); }

const Json& eff_level_spec(const Json& profile, std::string_view key, std::string_view cat_key) {
    const Json& levels = sub_object(profile, "levels", "levels");
    const Json& lv = sub_object(levels, key, "levels." + std::string(key));
    if (!lv.empty()) return lv;
    const Json& spec = sub_object(profile, "spec", "spec");
    const Json& cats = sub_object(spec, "cats", "spec.cats");
    return sub_object(cats, cat_key, "spec.cats." + std::string(cat_key));
}

WantLine want_line(const Json& cs) { return docxutils::req::line_spacing_strict(cs); }

bool is_school_style(const Json& hs, const std::string& style_id, const std::optional<std::string>& style_name) {
    if (const Json* want = member(hs, "styleId"); want && Json(style_id) == *want) return true;
    if (!style_name) return false;
    const std::optional<std::string> school = docxutils::profile_style_name(hs);
    if (!school) return false;
    // A corrected copy whose own styles hold the school's name gives the school's style a name of its own.
    if (docxutils::names_template_style(*style_name, *school)) return true;
    // Word's built-in heading styles are one style under every name a language gives them
    // («heading 1» shows as «标题 1»).
    for (int level = 1; level <= 9; ++level)
        if (docxutils::is_heading_style_name(*style_name, level) && docxutils::is_heading_style_name(*school, level))
            return true;
    return false;
}

void check_heading(const Json& profile, const reading::Rule& rule, int lvl, const std::string& t,
                   const std::optional<std::string>& style,
                   const Json& rpr_in, const Json& ppr_in, Issues& issues,
                   const std::optional<std::string>& style_name, std::optional<docxutils::ShownWeight> weight,
                   const HeadingExtra& extra) {
    if (lvl < 1 || lvl > 4) return;
    const Json& rpr = props(rpr_in);
    const Json& ppr = props(ppr_in);
    const std::string lvl_key = std::to_string(lvl);
    static const char* const LABELS[] = {"一级标题", "二级标题", "三级标题", "四级标题"};
    const std::string head = std::string(LABELS[lvl - 1]) + "「" + t24(t) + "」";

    const Json& heading_styles = sub_object(profile, "headingStyles", "headingStyles");
    const Json& hs = sub_object(heading_styles, lvl_key, "headingStyles." + lvl_key);
    if (is_set(hs, "styleId")) {
        // A heading in the default paragraph style is in no school style either: the correction
        // gives it the school's.
        const std::optional<std::string> cur = style && !style->empty() ? style : extra.default_style;
        if (cur && !detail::is_school_style(hs, *cur, style && !style->empty() ? style_name : extra.default_style_name)) {
            const std::string sid = js::plain(*member(hs, "styleId"));
            const std::string name = is_set(hs, "name") ? js::plain(*member(hs, "name")) : sid;
            issues.push_back({Severity::mid, "标题「" + t24(t) + "」未使用学校指定样式（应为 " + name + " / " + sid +
                                           "，模板），当前样式 " + *cur + "。"});
        }
    } else if (!extra.heading_styled) {
        // The profile names no style for the level: the correction sets the heading in a
        // heading style, without which Word builds no contents from it.
        issues.push_back({Severity::mid, head + (profile.empty() ? "未使用标题样式（通用规则），Word 无法据此自动生成目录。"
                                                                 : "未使用标题样式（模板未指定标题样式，按通用规则套用），Word 无法据此自动生成目录。")});
    }

    const Json& cs = rule.spec;
    if (cs.empty()) return;
    const std::size_t from = issues.size();
    check_font(cs, rpr, head, issues);
    check_latin(cs, extra.latin, head, issues, true);
    check_size(cs, rpr, head, issues);
    check_weight(cs, weight, head, issues);
    check_align(cs, rpr, ppr, head, t, issues);
    check_spacing(cs, ppr, true, head, t, issues);
    check_spacing(cs, ppr, false, head, t, issues);
    check_line(cs, ppr, head, t, issues);
    // An indent the rule states of the level (none, or characters) is the level's too.
    check_indent_chars(cs, rpr, ppr, head, t, issues);
    name_general_rule(rule, issues, from);
}

std::optional<int> style_outline(const docxutils::StyleTable& styles, const std::string& style) {
    if (const std::optional<int> o = docxutils::style_outline_level(styles, style)) return o;
    const docxutils::StyleEntry* e = styles.find(std::string_view(style));
    if (e == nullptr) return std::nullopt;
    try {
        for (const docxutils::StyleEntry* c : docxutils::style_chain(styles, *e)) {
            if (c->outline_level) return std::nullopt;  // 9 stated: body text
            for (int k = 1; k <= 9; ++k)
                if (docxutils::is_heading_style_name(c->name.value_or(""), k)) return k - 1;
        }
    } catch (const ParseError&) {
    }
    return std::nullopt;
}

void check_body(const reading::Rule& rule, const std::string& t, const Json& rpr_in, const Json& ppr_in,
                Issues& issues, bool list_item, bool unindented_ok, const BodyExtra& extra) {
    const Json& rpr = props(rpr_in);
    const Json& ppr = props(ppr_in);
    const std::string head = "正文「" + t24(t) + "…」";
    // A sentence set in a heading style reads as a heading to Word's contents and navigation.
    if (extra.heading_style)
        issues.push_back({Severity::mid, head + "套用了标题样式 " + *extra.heading_style +
                                       "，正文应使用正文样式（模板）。"});
    const Json& cs = rule.spec;
    if (cs.empty()) return;
    const std::size_t from = issues.size();
    check_font(cs, rpr, head, issues);
    check_latin(cs, extra.latin, head, issues, false);
    check_size(cs, rpr, head, issues);
    // A sentence's few bold words are its author's emphasis: only a paragraph bold or regular
    // throughout is held to the rule's weight.
    if (extra.weight != docxutils::ShownWeight::mixed) check_weight(cs, extra.weight, head, issues);
    // A list item whose label hangs keeps its list's indent and alignment: the body's
    // are no rule for it.
    if (!list_item) {
        check_indent_chars(cs, rpr, ppr, head, t, issues, unindented_ok);
        check_align(cs, rpr, ppr, head, t, issues);
    }
    check_spacing(cs, ppr, true, head, t, issues);
    check_spacing(cs, ppr, false, head, t, issues);
    check_line(cs, ppr, head, t, issues);
    name_general_rule(rule, issues, from);
}

}  // namespace detail

Issues template_driven_checks(const reading::ThesisReading& rd, const Stats& stats, const Json& profile,
                              const docxutils::StyleTable* styles, const docxutils::NumberingTable* numbering) {
    if (!profile.is_object())
        throw ValueError("格式画像应为对象，实为" + kind_name(profile) + "：" + js::dump(profile, -1));
    Issues issues;

    // A spec or a page of the comments of another kind is a malformed profile.
    (void)sub_object(sub_object(profile, "spec", "spec"), "page", "spec.page");

    // The pages of the body, where the correction sets the margins: each of their sections.
    const std::vector<PageMargins> one = {stats.margins};
    const std::vector<PageMargins>& sections = stats.sections.empty() ? one : stats.sections;
    check_page_margins(profile, sections, rd.margin_sections(profile, sections.size()), issues);

    // The rules of every level, resolved once for every paragraph.
    const reading::Rules rules = reading::resolve_rules(&profile);
    for (std::size_t i = 0; i < rd.paras.size(); ++i) {
        Issues found = paragraph_findings(profile, rules, rd.roles[i], rd.paras[i], styles, numbering);
        issues.insert(issues.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    // The correction writes the resolved rule on every heading and body paragraph and the
    // profile's margins on the body's pages: it mends every finding of this pass.
    return mended_by(Mender::correction, std::move(issues));
}

const std::vector<std::string_view>& finding_groups() {
    static const std::vector<std::string_view> groups = {"zh_font", "en_font", "sz",   "bold", "align",
                                                         "before",  "after",   "line", "indent"};
    return groups;
}

const std::vector<std::string>& group_keys(std::string_view group) {
    static const std::map<std::string_view, std::vector<std::string>> keys = {
        {"zh_font", {"zh_font"}},
        {"en_font", {"en_font", "en_as_zh"}},
        {"sz", {"sz", "size"}},
        {"bold", {"bold"}},
        {"align", {"align"}},
        {"before", {"before_pt", "before_lines"}},
        {"after", {"after_pt", "after_lines"}},
        {"line", {"line_rule", "line_val", "line_val_max"}},
        {"indent", {"indent_type", "indent_chars", "hanging_chars", "hanging_cm", "hanging_tiers"}},
    };
    static const std::vector<std::string> none;
    const auto it = keys.find(group);
    return it == keys.end() ? none : it->second;
}

std::optional<std::string_view> finding_group(const Issue& finding) {
    // The words each check opens its finding with, after the quoted text.
    static const std::pair<std::string_view, std::string_view> opening[] = {
        {"」中文字体应为", "zh_font"}, {"」西文字体应为", "en_font"}, {"」字号应为", "sz"},
        {"」字形应为", "bold"},       {"」对齐方式应为", "align"},  {"」段前应为", "before"},
        {"」段后应为", "after"},      {"」行距应为", "line"},      {"」首行缩进应为", "indent"},
        {"」未设置首行缩进", "indent"},
    };
    for (const auto& [words, group] : opening)
        if (text::contains(finding.message, words)) return group;
    return std::nullopt;
}

Issues paragraph_findings(const Json& profile, const reading::Rules& rules, const reading::ParagraphReading& role,
                          const ParagraphRecord& p,
                          const docxutils::StyleTable* styles, const docxutils::NumberingTable* numbering) {
    Issues issues;
    const bool heading = role.role == reading::Role::heading;
    const std::string t = text::strip(p.text);
    // The heading style a line that is no heading was set in, by its name where it has one.
    auto misused_style = [&] { return p.style_name.value_or(p.style.value_or("标题样式")); };
    if (!heading && role.role != reading::Role::body) {
        // A caption or note in a heading style stands among the headings of Word's contents and
        // navigation; the correction takes it out of that style.
        if (role.misstyled)
            issues.push_back({Severity::mid, std::string(role.role == reading::Role::caption ? "题注" : "段落") + "「" +
                                                 t24(t) + "…」套用了标题样式 " + misused_style() +
                                                 "，它不是标题，应使用正文样式（模板）。"});
        return issues;
    }
    // What the paragraph shows, through its styles and the defaults; its own properties
    // alone where that is not certain.
    const std::optional<docxutils::ResolvedProps> shown =
        !styles ? std::nullopt
        : numbering && !heading ? docxutils::shown_props(*styles, *numbering, p)
                                : docxutils::shown_props(*styles, p);
    const Json& rpr_shown = shown ? shown->rPr : p.rpr;
    // Where its styles are known and none of them states an alignment, it shows flush left;
    // where none states a spacing before or after, none.
    std::optional<Json> left;
    if (shown) {
        auto absent = [&](const char* a, const char* b) {
            return !present_not_none(shown->pPr, a) && !present_not_none(shown->pPr, b);
        };
        const bool jc = !is_set(shown->pPr, "jc"), before = absent("before", "beforeLines"),
                   after = absent("after", "afterLines");
        if (jc || before || after) {
            left = shown->pPr;
            if (jc) (*left)["jc"] = "left";
            if (before) (*left)["before"] = "0";
            if (after) (*left)["after"] = "0";
        }
    }
    const Json& ppr = left ? *left : shown ? shown->pPr : p.pPr;
    // A heading's East Asian font is the one its Chinese words show, as a reader sees it: one
    // mostly in Latin letters («2.1.1 Software 软件概述») shows it only in them.
    std::optional<Json> with_east_asia;
    if (heading && styles && p.element) {
        const docxutils::TextRuns runs = docxutils::text_runs(*p.element);
        if (runs.east_asian && runs.east_asian != runs.main) {
            try {
                if (const auto ea = docxutils::shown_run_props(*styles, p.style, *runs.east_asian))
                    if (const Json* f = js::get(*ea, "eastAsia"); f && f->is_string()) {
                        with_east_asia = rpr_shown;
                        (*with_east_asia)["eastAsia"] = *f;
                    }
            } catch (const ParseError&) {
            }
        }
    }
    const Json& rpr = with_east_asia ? *with_east_asia : rpr_shown;
    // The Latin font of most of its Latin text. A paragraph Word numbers shows its label
    // («1.») in the font of its words, and the correction writes that label out as text.
    std::optional<Json> latin;
    if (p.shows_latin)
        latin = styles ? docxutils::shown_run_props(*styles, p.style, p.latin_run_style, p.latin_rpr, p.latin_run_themes)
                       : std::optional<Json>(p.latin_rpr);
    else if (p.list_numbered)
        latin = rpr;
    if (!latin && p.shows_latin) latin = p.latin_rpr;
    const Json* latin_ptr = latin ? &*latin : nullptr;
    if (heading) {
        detail::HeadingExtra extra;
        extra.latin = latin_ptr;
        extra.heading_styled = role.reading.source == docxutils::LevelSource::styled || p.heading_style;
        if (styles) {
            for (const auto& [id, e] : styles->entries)
                if (id && e.type == "paragraph" && e.is_default) {
                    extra.default_style = *id;
                    extra.default_style_name = e.name;
                    break;
                }
        }
        const reading::Rule& rule = role.level >= 1 && role.level <= 4
                                        ? rules.heading[static_cast<std::size_t>(role.level)]
                                        : rules.heading[0];
        detail::check_heading(profile, rule, role.level, t, p.style, rpr, ppr, issues, p.style_name,
                              styles ? docxutils::shown_weight(*styles, p) : std::nullopt, extra);
    } else {
        detail::BodyExtra extra;
        extra.latin = latin_ptr;
        if (styles) extra.weight = docxutils::shown_weight(*styles, p);
        if (role.misstyled) extra.heading_style = misused_style();
        detail::check_body(rules.body, t, rpr, ppr, issues, shown && numbering && role.list_item, role.unindented_ok, extra);
    }
    return issues;
}

Issues template_driven_checks(const Paragraphs& paras, const Stats& stats, const Json& profile,
                              const docxutils::StyleTable* styles, const docxutils::NumberingTable* numbering) {
    const Json* in_force = profile.is_object() ? &profile : nullptr;
    return template_driven_checks(reading::read_records(paras, {styles, numbering, in_force}), stats, profile, styles,
                                  numbering);
}

}  // namespace qorv::format_checker
