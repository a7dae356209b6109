// The template-driven pass: margins against the profile's required margins, then headings
// and body paragraphs against the per-level requirements of the profile.
#include "qorv_app/core/format_checker/template_checks.hpp"

#include <cmath>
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
    const std::string want = js::plain(*member(cs, "sz"));
    const std::string got = js::plain(*member(rpr, "sz"));
    if (want != got)
        issues.push_back({Severity::low, head + "字号应为 " + size_label(cs) + "（sz=" + want + "，" + src(cs, "sz") + "），实为 sz=" + got + "。"});
}

// Alignment as it shows: a one-line paragraph justified shows flush left.
void check_align(const Json& cs, const Json& rpr, const Json& ppr, const std::string& head, const std::string& t,
                 Issues& issues) {
    if (!is_set(cs, "align") || !is_set(ppr, "jc") || *member(cs, "align") == *member(ppr, "jc")) return;
    const Json& want = *member(cs, "align");
    const Json& got = *member(ppr, "jc");
    if (want.is_string() && got.is_string()) {
        const Json* sz = member(rpr, "sz");
        const bool one_line = docxutils::fits_one_line(t, sz ? docxutils::req::doc_int(*sz) : std::nullopt, ppr);
        if (docxutils::shows_alignment(want.get_ref<const std::string&>(), got.get_ref<const std::string&>(), one_line))
            return;
    }
    issues.push_back({Severity::low, head + "对齐方式应为 " + js::plain(*member(cs, "align")) + "（" + src(cs, "align") + "），实为 " +
                                       js::plain(*member(ppr, "jc")) + "。"});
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
                               : num::to_text(num::floordiv(got, std::int64_t{20})) + " 磅";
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
        issues.push_back({Severity::mid, head + "首行缩进应为 " + js::plain(want) + " 字符，当前约 " +
                                       chars_text(got) + " 字符。"});
}

const Json& props(const Json& v) { return v.is_object() ? v : empty_object(); }

// The comments' value as written («2.5»), or the template's twips in centimetres («2.5» for
// 1418).
std::string required_cm(const docxutils::RequiredMargin& want) {
    return want.from_comments ? js::plain(want.stated) : num::repr(docxutils::twips_to_cm(want.twips));
}

void check_page_margins(const Json& profile, const PageMargins& thesis, Issues& issues) {
    for (const docxutils::MarginDifference& d : docxutils::differing_margins(docxutils::required_margins(profile), thesis))
        issues.push_back({Severity::mid, std::string("页边距") + d.want.side.label + "边应为 " + required_cm(d.want) + "cm（" +
                                             std::string(docxutils::margin_source_words(d.want)) + "），当前约 " +
                                             num::repr(docxutils::twips_to_cm(d.got)) + "cm，不符。"});
}

}  // namespace

namespace detail {

std::optional<std::int64_t> cm_to_twips(const Json& cm) { return docxutils::req::cm_to_twips(cm); }

std::set<std::size_t> demoted_chapter_indices(const Paragraphs& paras) {
    return docxutils::demoted_chapter_indices(paras);
}

const Json& eff_level_spec(const Json& profile, std::string_view key, std::string_view cat_key) {
    const Json& levels = sub_object(profile, "levels", "levels");
    const Json& lv = sub_object(levels, key, "levels." + std::string(key));
    if (!lv.empty()) return lv;
    const Json& spec = sub_object(profile, "spec", "spec");
    const Json& cats = sub_object(spec, "cats", "spec.cats");
    return sub_object(cats, cat_key, "spec.cats." + std::string(cat_key));
}

std::optional<std::size_t> first_chapter(const Paragraphs& paras, const Json& profile) {
    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    // The first chapter as the correction finds it, in the body (after the front matter where
    // the thesis has one, before the reference list) where it can: the first numbered level-1
    // heading that does not read as body text; failing that (Word generates the chapter
    // numbers, so the text carries none) the first paragraph on a level-1 heading style that
    // is no structural title.
    const ChapterReading chapters =
        read_chapters(paras, [&](const ParagraphRecord& p) { return detail::is_level1_style(profile, p); });
    std::optional<std::size_t> first_chap;
    const std::size_t body_end = ref_start.value_or(paras.size());
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {chapters.search_start, body_end}, {0, body_end}, {0, paras.size()}};
    for (const auto& [from, to] : ranges) {
        for (int pass = 0; pass < 2 && !first_chap; ++pass)
            for (std::size_t i = from; i < to; ++i) {
                const ParagraphRecord& p = paras[i];
                const std::string t = text::strip(p.text);
                if (t.empty()) continue;
                const bool hit = pass == 0 ? correction_heading_level(chapters, paras, i) == 1
                                           : !p.in_table && !p.in_textbox && !docxutils::is_toc_paragraph(p) &&
                                                 !docxutils::detail::looks_like_body_in_applied_heading_style(t) &&
                                                 !docxutils::is_structural_title(t) && detail::is_level1_style(profile, p);
                if (hit) {
                    first_chap = i;
                    break;
                }
            }
        if (first_chap) break;
    }
    return first_chap;
}

WantLine want_line(const Json& cs) { return docxutils::req::line_spacing_strict(cs); }

bool is_school_style(const Json& hs, const std::string& style_id, const std::optional<std::string>& style_name) {
    if (const Json* want = member(hs, "styleId"); want && Json(style_id) == *want) return true;
    if (!style_name) return false;
    const std::optional<std::string> school = docxutils::profile_style_name(hs);
    // A corrected copy whose own styles hold the school's name gives the school's style a name of its own.
    return school && docxutils::names_template_style(*style_name, *school);
}

bool is_level1_style(const Json& profile, const ParagraphRecord& p) {
    if (p.style_level) return p.style_level->level == 1;
    if (!p.style || p.style->empty()) return false;
    if (*p.style == "Heading1" || (p.style_name && docxutils::is_heading_style_name(*p.style_name, 1))) return true;
    const Json* hs = js::get(profile, "headingStyles");
    const Json* one = hs && hs->is_object() ? js::get(*hs, "1") : nullptr;
    return one && one->is_object() && js::truthy_at(*one, "styleId") && is_school_style(*one, *p.style, p.style_name);
}

void check_heading(const Json& profile, int lvl, const std::string& t, const std::optional<std::string>& style,
                   const Json& rpr_in, const Json& ppr_in, Issues& issues,
                   const std::optional<std::string>& style_name, std::optional<docxutils::ShownWeight> weight) {
    if (lvl < 1 || lvl > 3) return;  // deeper levels have no requirements of their own
    const Json& rpr = props(rpr_in);
    const Json& ppr = props(ppr_in);
    const std::string lvl_key = std::to_string(lvl);

    const Json& heading_styles = sub_object(profile, "headingStyles", "headingStyles");
    const Json& hs = sub_object(heading_styles, lvl_key, "headingStyles." + lvl_key);
    if (is_set(hs, "styleId") && style && !style->empty() && !detail::is_school_style(hs, *style, style_name)) {
        const std::string sid = js::plain(*member(hs, "styleId"));
        const std::string name = is_set(hs, "name") ? js::plain(*member(hs, "name")) : sid;
        issues.push_back({Severity::mid, "标题「" + t24(t) + "」未使用学校指定样式（应为 " + name + " / " + sid + "），当前样式 " +
                                       *style + "。"});
    }

    const Json& cs = detail::eff_level_spec(profile, lvl_key, "h" + lvl_key);
    if (cs.empty()) return;
    static const char* const LABELS[] = {"一级标题", "二级标题", "三级标题"};
    const std::string head = std::string(LABELS[lvl - 1]) + "「" + t24(t) + "」";
    check_font(cs, rpr, head, issues);
    check_size(cs, rpr, head, issues);
    check_weight(cs, weight, head, issues);
    check_align(cs, rpr, ppr, head, t, issues);
    check_spacing(cs, ppr, true, head, t, issues);
    check_spacing(cs, ppr, false, head, t, issues);
    check_line(cs, ppr, head, t, issues);
}

void check_body(const Json& profile, const std::string& t, const Json& rpr_in, const Json& ppr_in,
                Issues& issues, bool list_item, bool unindented_ok) {
    const Json& rpr = props(rpr_in);
    const Json& ppr = props(ppr_in);
    const Json& cs = detail::eff_level_spec(profile, "body", "body");
    if (cs.empty()) return;
    const std::string head = "正文「" + t24(t) + "…」";
    check_font(cs, rpr, head, issues);
    check_size(cs, rpr, head, issues);
    // A list item whose label hangs keeps its list's indent and alignment: the body's
    // are no rule for it.
    if (!list_item) {
        check_indent_chars(cs, rpr, ppr, head, t, issues, unindented_ok);
        check_align(cs, rpr, ppr, head, t, issues);
    }
    check_spacing(cs, ppr, true, head, t, issues);
    check_spacing(cs, ppr, false, head, t, issues);
    check_line(cs, ppr, head, t, issues);
}

}  // namespace detail

TemplateReading read_for_template(const Paragraphs& paras, const Json& profile, const docxutils::StyleTable* styles,
                                  const docxutils::NumberingTable* numbering) {
    TemplateReading out;
    out.roles.assign(paras.size(), ParagraphRole{});
    out.levels.assign(paras.size(), docxutils::LevelReading{});
    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    const ChapterReading chapters =
        read_chapters(paras, [&](const ParagraphRecord& p) { return detail::is_level1_style(profile, p); });
    out.first_chap = detail::first_chapter(paras, profile);
    out.continued = chapters.continued;
    const std::optional<std::size_t> first_chap = out.first_chap;
    const std::set<std::size_t> demoted = detail::demoted_chapter_indices(paras);
    for (std::size_t i = 0; i < ref_start.value_or(paras.size()); ++i) {
        const ParagraphRecord& p = paras[i];
        if (p.in_textbox || demoted.count(i)) continue;
        const docxutils::LevelReading r = correction_level(chapters, paras, i);
        if (r.level && *r.level >= 1 && *r.level <= 4) out.levels[i] = r;
    }
    if (!first_chap) return out;  // no chapter: nothing lies in either range

    const std::optional<std::string> body_east_asia =
        js::text_at(detail::eff_level_spec(profile, "body", "body"), "zh_font");

    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRecord& p = paras[i];
        const std::string t = text::strip(p.text);
        // A text box is no part of the body flow: the correction neither styles nor formats it.
        if (t.empty() || p.in_textbox || docxutils::is_toc_paragraph(p)) continue;
        if (demoted.count(i)) continue;
        // The level as the correction reads it: by the paragraph's style, else by its number.
        const docxutils::LevelReading reading = correction_level(chapters, paras, i);
        const std::optional<int> lvl = reading.level;
        // A typed number keeps a paragraph out of the body checks, whatever else it reads as,
        // save a list item inside a chapter; so does a heading style the author applied.
        std::optional<int> typed = docxutils::detect_heading(t).level;
        if (typed == 1 && chapters.list_items_no_chapters && docxutils::opens_with_list_label(t)) typed.reset();

        const bool before_refs = !ref_start || i < *ref_start;
        const bool heading_gate = *first_chap <= i && before_refs;
        const bool in_body = *first_chap < i && before_refs;

        if (heading_gate && lvl && *lvl >= 1 && *lvl <= 4) {
            out.roles[i] = {ParagraphRole::Kind::heading, *lvl, reading};
            continue;
        }
        // A caption (by its words, its style or the label Word numbers it with) is no body
        // text: the correction gives it the caption's requirement, or
        // leaves it, and never the body alignment; measured against the body requirement it
        // would stay reported as correctable after every correction. Nor is a picture or
        // formula with only its number beside it («(3.1)» after an embedded equation), nor a
        // line the body rule does not apply to (program code, a sub-figure caption, a note, a
        // quote: docxutils::set_apart_lines); prose with a picture or formula inside it is
        // body text.
        const bool body = in_body && !p.in_table && !typed && reading.source != docxutils::LevelSource::styled &&
                          !docxutils::is_structural_title(t) && !docxutils::reads_as_caption(t) && !p.caption_styled &&
                          !((p.holds_picture || p.holds_math) && !docxutils::holds_letter(t)) &&
                          !chapters.set_apart.count(i);
        if (!body) continue;
        // A minor heading the author set apart in a heading face keeps its face.
        if (styles && numbering && docxutils::minor_heading(*styles, *numbering, p, body_east_asia)) continue;
        out.roles[i] = {ParagraphRole::Kind::body, 0, reading};
    }
    return out;
}

Issues template_driven_checks(const Paragraphs& paras, const Stats& stats, const Json& profile,
                              const docxutils::StyleTable* styles, const docxutils::NumberingTable* numbering) {
    if (!profile.is_object())
        throw ValueError("格式画像应为对象，实为" + kind_name(profile) + "：" + js::dump(profile, -1));
    Issues issues;

    // A spec or a page of the comments of another kind is a malformed profile.
    (void)sub_object(sub_object(profile, "spec", "spec"), "page", "spec.page");

    const TemplateReading reading = read_for_template(paras, profile, styles, numbering);

    // The pages of the body, where the correction sets the margins.
    check_page_margins(profile, docxutils::body_section_margins(stats.sections, paras, reading.first_chap), issues);

    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRole& role = reading.roles[i];
        if (role.kind == ParagraphRole::Kind::none) continue;
        const bool heading = role.kind == ParagraphRole::Kind::heading;
        if (heading && role.level > 3) continue;  // deeper levels have no requirements of their own
        const ParagraphRecord& p = paras[i];
        const std::string t = text::strip(p.text);
        // What the paragraph shows, through its styles and the defaults; its own properties
        // alone where that is not certain.
        const std::optional<docxutils::ResolvedProps> shown =
            !styles ? std::nullopt
            : numbering && !heading ? docxutils::shown_props(*styles, *numbering, p)
                                    : docxutils::shown_props(*styles, p);
        const Json& rpr = shown ? shown->rPr : p.rpr;
        const Json& ppr = shown ? shown->pPr : p.pPr;
        if (heading)
            detail::check_heading(profile, role.level, t, p.style, rpr, ppr, issues, p.style_name,
                                  styles ? docxutils::shown_weight(*styles, p) : std::nullopt);
        else
            detail::check_body(profile, t, rpr, ppr, issues,
                               shown && numbering && docxutils::hanging_list_item(*styles, *numbering, p.style, p.num, ppr, t),
                               reading.continued.count(i) > 0 || docxutils::opens_with_typed_indent(p.text));
    }
    return issues;
}

}  // namespace qorv::format_checker
