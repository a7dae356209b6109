// The check driver: the one path by which a thesis is diagnosed, so that the check report and
// the heading fixer's list of items left to the user always come from the same checks.
#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/reading/reading.hpp"

namespace qorv::format_checker {

namespace {

void append(Issues& to, Issues from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

bool profile_in_force(const Json& profile) { return js::truthy(profile); }

namespace detail {

CheckResult diagnose(const std::string& path, const Json& profile) {
    const bool templated = profile_in_force(profile);
    docxutils::DocumentHandle doc = docxutils::load(path);
    // Contents lines and headings are known by their style too, as the correction knows
    // them. A damaged styles part stops the check as it stops every other stage: a report
    // that passed over it would answer differently from the correction of the same file.
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    const docxutils::NumberingTable numbering = docxutils::load_numbering(*doc.package);
    // The one reading of the thesis, with the profile's heading styles, as the correction
    // reads it: every check below asks it what a paragraph is.
    const reading::ThesisReading rd =
        reading::read_thesis(*doc.root, {&styles, &numbering, templated ? &profile : nullptr});
    return diagnose(*doc.package, *doc.root, styles, numbering, rd, profile);
}

CheckResult diagnose(const zipio::Archive& z, const xml::Element& root, const docxutils::StyleTable& styles,
                     const docxutils::NumberingTable& numbering, const reading::ThesisReading& rd, const Json& profile) {
    const bool templated = profile_in_force(profile);
    const Paragraphs& paras = rd.paras;
    CheckResult r;
    r.has_text = docxutils::holds_text(paras);
    r.chapter_found = rd.chapter_found;
    r.body_found = rd.first_chap.has_value();
    r.st = collect_stats(z, root, rd, &styles);
    const Stats& st = r.st;

    Issues& all = r.all_issues;
    append(all, check_headings(paras, &rd));
    if (!templated) append(all, check_heading_styles(st));
    append(all, check_three_line(st.tables));
    if (!templated) {
        append(all, check_fonts(st.font_override_c));
        append(all, check_sizes(st.sz_override_c));
        append(all, check_indent(st.body_total, st.body_no_indent));
        append(all, check_margins(st.margins));
    }
    append(all, check_punct(rd));
    append(all, check_references(paras));
    append(all, check_captions(paras, st.tables));

    r.struct_issues = check_structural_pages(rd, st);

    // The template pass replaces the generic style, font, size, indent and margin checks.
    // Without a profile the headings and body text are held to the general rules, paragraph
    // by paragraph, as a profile's rules are: a profile that states nothing resolves to them,
    // and the correction writes the same rule.
    append(all, template_driven_checks(rd, st, templated ? profile : js::empty_object(), &styles, &numbering));

    std::stable_sort(all.begin(), all.end(),
                     [](const Issue& a, const Issue& b) { return a.severity < b.severity; });
    return r;
}

SplitIssues split_issues(const Issues& all_issues) {
    // What the correction does not handle: three-line tables and table borders, the cover, the
    // declaration, structural pages and the appendix. A finding that names one of them stays
    // the student's whatever stage its check names; one no stage mends is the student's too.
    // Severity plays no part.
    static const std::vector<std::string> manual_kw = {"三线", "表格线", "封面", "声明", "结构页", "附录", "原创性声明"};
    auto is_manual = [](const Issue& it) {
        return it.mender == Mender::student ||
               std::any_of(manual_kw.begin(), manual_kw.end(),
                           [&](const std::string& kw) { return it.message.find(kw) != std::string::npos; });
    };
    SplitIssues s;
    for (const Issue& it : all_issues) (is_manual(it) ? s.manual : s.auto_fixable).push_back(it);
    return s;
}

}  // namespace detail

Issues manual_items(const CheckResult& result) { return detail::split_issues(result.all_issues).manual; }

Issues collect_manual_items(const std::string& path, const Json& profile) {
    // The fixer's reports go on without the list; the notice keeps a failed check from
    // passing for a document with nothing left to do.
    auto notice = [&](std::string why) {
        why = text::replace_all(text::replace_all(why, "\r", " "), "\n", " ");
        std::cerr << "提示：未能列出需手动处理的项（" << path << "）：" << why << "\n";
    };
    try {
        return detail::split_issues(detail::diagnose(path, profile).all_issues).manual;
    } catch (const std::exception& e) {
        notice(e.what());
    } catch (...) {
        notice("未知错误");
    }
    return {};
}

}  // namespace qorv::format_checker
