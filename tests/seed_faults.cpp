#include "tests/seed_faults.hpp"

#include "qorv_app/core/reading/reading.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/page_req.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/wml.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/template_checks.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace seedfaults {

namespace {

using qorv::Json;
using qorv::xml::Element;
namespace dx = qorv::docxutils;
namespace fc = qorv::format_checker;
namespace text = qorv::text;
namespace wn = qorv::wn;
namespace fs = std::filesystem;

// How much wider the seeded left margin is: 1 cm in twips.
constexpr long long ONE_CM_TWIPS = 567;
// The shortest body paragraph seeded: a sentence, never a label or a title.
constexpr std::size_t MIN_BODY_CHARS = 15;

const std::string B_CS = dx::WR + "bCs";

// The paragraph elements in the order of paragraphs(root, TextBoxes::once), the order the
// check reads them in: a fallback copy gives none.
std::vector<Element*> flow_paragraphs(Element& root) {
    std::vector<Element*> out;
    qorv::xml::visit(root, [&](Element& e) {
        if (e.tag == dx::MC_FALLBACK) return qorv::xml::Visit::skip;
        if (e.tag == wn::p) out.push_back(&e);
        return qorv::xml::Visit::descend;
    });
    return out;
}

bool holds_picture(Element& run) {
    return qorv::xml::visit(run, [&](Element& e) {
        return dx::is_picture_element(e) ? qorv::xml::Visit::stop : qorv::xml::Visit::descend;
    });
}

// The runs of a paragraph's own words that hold no picture (a text box anchored in it is a
// paragraph of its own).
std::vector<Element*> own_runs(Element& p) {
    std::vector<Element*> runs;
    qorv::xml::visit(p, [&](Element& e) {
        if (&e != &p && dx::holds_other_paragraphs(e)) return qorv::xml::Visit::skip;
        if (e.tag == wn::r) {
            if (e.find(wn::t) && !holds_picture(e)) runs.push_back(&e);
            return qorv::xml::Visit::skip;
        }
        return qorv::xml::Visit::descend;
    });
    return runs;
}

// The first child with `tag`, made in its place of `sequence` where there is none.
Element& child(Element& parent, const std::string& tag, const std::vector<std::string_view>& sequence) {
    if (Element* e = parent.find(tag)) return *e;
    return *qorv::headings_fix::detail::place_in_sequence(parent, parent.make(tag), sequence);
}
// A w:pPr or w:rPr: always the first child of its paragraph or run.
Element& props(Element& owner, const std::string& tag) {
    if (Element* e = owner.find(tag)) return *e;
    return *owner.insert(0, owner.make(tag));
}
Element& ppr(Element& p) { return props(p, wn::pPr); }
Element& rpr(Element& r) { return props(r, wn::rPr); }
Element& ppr_child(Element& p, const std::string& tag) {
    return child(ppr(p), tag, qorv::headings_fix::detail::PPR_SEQUENCE);
}
Element& rpr_child(Element& r, const std::string& tag) {
    return child(rpr(r), tag, qorv::headings_fix::detail::RPR_SEQUENCE);
}

std::string t24(const std::string& t) { return text::slice(t, 0, 24); }

// What the template shows, read as the check reads it.
struct Reading {
    std::vector<dx::ParagraphRecord> paras;
    dx::StyleTable styles;
    dx::NumberingTable numbering;
    qorv::reading::ThesisReading roles;
};

Reading read(const std::string& path, const Json& profile) {
    Reading r;
    const dx::DocumentHandle doc = dx::load(path);
    r.styles = dx::load_styles(path);
    r.numbering = dx::load_numbering(*doc.package);
    // The records' elements go with the document: only their texts and properties are read later.
    r.roles = qorv::reading::read_thesis(*doc.root, {&r.styles, &r.numbering, &profile});
    r.paras = r.roles.paras;
    return r;
}

std::vector<std::string> findings(const std::string& path, const Json& profile) {
    std::vector<std::string> out;
    for (const fc::Issue& i : fc::detail::diagnose(path, profile).all_issues) out.push_back(i.message);
    return out;
}

// The findings of `seeded` that `base` does not hold, each as often as it is more frequent.
std::vector<std::string> added(const std::vector<std::string>& base, const std::vector<std::string>& seeded) {
    std::map<std::string, int> left;
    for (const std::string& m : base) ++left[m];
    std::vector<std::string> out;
    for (const std::string& m : seeded)
        if (left[m]-- <= 0) out.push_back(m);
    return out;
}

// The paragraph to seed a fault of a kind into: the first of the role whose words name it
// alone (a finding quotes them), a sentence before a short line and one the template's own
// findings leave alone before one they name (a finding the fault adds is one they do not
// hold either way); none where the role holds no such paragraph.
std::optional<std::size_t> pick(const Reading& r, const std::vector<std::string>& base,
                                const std::function<bool(std::size_t)>& fits) {
    std::map<std::string, int> names;
    for (const dx::ParagraphRecord& p : r.paras) ++names[t24(text::strip(p.text))];
    for (int tier = 0; tier < 3; ++tier)
        for (std::size_t i = 0; i < r.paras.size(); ++i) {
            const std::string t = text::strip(r.paras[i].text);
            // A paragraph whose first words others share (a template's «正文正文……») is
            // seeded last: the finding it adds is told from theirs by count.
            if (!fits(i) || (tier < 2 && names[t24(t)] != 1)) continue;
            const bool sentence = text::length(t) >= MIN_BODY_CHARS;
            const std::string quoted = "「" + t24(t);
            const bool named =
                std::any_of(base.begin(), base.end(), [&](const std::string& m) { return text::contains(m, quoted); });
            if ((tier == 0 && sentence && !named) || (tier == 1 && sentence) || tier == 2) return i;
        }
    return std::nullopt;
}

bool is_role(const Reading& r, std::size_t i, qorv::reading::Role kind, int level = 0) {
    const qorv::reading::ParagraphReading& role = r.roles.roles[i];
    return role.role == kind && (kind != qorv::reading::Role::heading || role.level == level);
}

bool body_sentence(const Reading& r, std::size_t i) { return is_role(r, i, qorv::reading::Role::body); }

// A body paragraph that shows a first-line indent: taking it away is a fault to find.
bool shows_indent(const Reading& r, std::size_t i) {
    const std::optional<dx::ResolvedProps> shown = dx::shown_props(r.styles, r.numbering, r.paras[i]);
    if (!shown) return false;
    const dx::ShownIndent ind = dx::shown_indent(shown->pPr);
    if (ind.kind != dx::ShownIndent::Kind::first_line) return false;
    const std::optional<std::string> v = qorv::js::text_at(shown->pPr, ind.key);
    return v && *v != "0";
}

const Json& body_rule(const Json& profile) { return fc::detail::eff_level_spec(profile, "body", "body"); }

struct Seeding {
    std::string target;                      // what a finding must name
    std::vector<std::string> element_words;  // and one of these
    bool rule_states = false;                // the profile requires what was changed
};

bool stated(const Json& rule, const char* key) { return qorv::js::truthy_at(rule, key); }

// Writes one fault into the document tree `root`; none where the template holds nothing of
// the kind.
std::optional<Seeding> seed(Fault f, Element& root, const Reading& r, const std::vector<std::string>& base,
                            const Json& profile) {
    const std::vector<Element*> ps = flow_paragraphs(root);
    if (ps.size() != r.paras.size()) return std::nullopt;  // the reading and the tree disagree
    auto target_of = [&](std::size_t i) { return "「" + t24(text::strip(r.paras[i].text)); };
    switch (f) {
        case Fault::kaiti: {
            const auto i = pick(r, base, [&](std::size_t k) { return body_sentence(r, k); });
            if (!i) return std::nullopt;
            // Where the body's rule is 楷体 itself, another face is the fault.
            const std::string face = qorv::js::text_at(body_rule(profile), "zh_font") == std::optional<std::string>("楷体")
                                         ? "仿宋"
                                         : "楷体";
            for (Element* run : own_runs(*ps[*i])) {
                Element& fonts = rpr_child(*run, wn::rFonts);
                fonts.set(wn::eastAsia, face);
                fonts.erase_attr(wn::eastAsiaTheme);
            }
            return Seeding{target_of(*i), {"中文字体"}, stated(body_rule(profile), "zh_font")};
        }
        case Fault::exact_12pt: {
            const auto i = pick(r, base, [&](std::size_t k) { return body_sentence(r, k); });
            if (!i) return std::nullopt;
            const Json& rule = body_rule(profile);
            const bool rule_is_12 = qorv::js::text_at(rule, "line_rule") == std::optional<std::string>("exact") &&
                                    qorv::js::get(rule, "line_val") && *qorv::js::get(rule, "line_val") == Json(12);
            Element& spacing = ppr_child(*ps[*i], wn::spacing);
            spacing.set(wn::line, rule_is_12 ? "280" : "240");
            spacing.set(wn::lineRule, "exact");
            return Seeding{target_of(*i), {"行距"}, stated(rule, "line_rule") && stated(rule, "line_val")};
        }
        case Fault::centred_h2: {
            const auto i = pick(r, base, [&](std::size_t k) { return is_role(r, k, qorv::reading::Role::heading, 2); });
            if (!i) return std::nullopt;
            const Json& rule = fc::detail::eff_level_spec(profile, "2", "h2");
            const bool rule_centres = qorv::js::text_at(rule, "align") == std::optional<std::string>("center");
            ppr_child(*ps[*i], wn::jc).set(wn::val, rule_centres ? "right" : "center");
            return Seeding{target_of(*i), {"对齐"}, stated(rule, "align")};
        }
        case Fault::no_indent: {
            const auto i = pick(r, base, [&](std::size_t k) { return body_sentence(r, k) && shows_indent(r, k); });
            if (!i) return std::nullopt;
            Element& ind = ppr_child(*ps[*i], wn::ind);
            for (const std::string* a : {&wn::hanging, &wn::hangingChars}) ind.erase_attr(*a);
            ind.set(wn::firstLineChars, "0");
            ind.set(wn::firstLine, "0");
            return Seeding{target_of(*i), {"缩进"}, stated(body_rule(profile), "indent_chars")};
        }
        case Fault::bold_flip: {
            std::optional<std::size_t> chapter;
            for (std::size_t k = 0; k < r.paras.size() && !chapter; ++k)
                if (is_role(r, k, qorv::reading::Role::heading, 1)) chapter = k;
            if (!chapter) return std::nullopt;
            const std::optional<dx::ResolvedProps> shown = dx::shown_props(r.styles, r.paras[*chapter]);
            const Json* bold = shown ? qorv::js::get(shown->rPr, "bold") : nullptr;
            const bool was_bold = bold && bold->is_boolean() && bold->get<bool>();
            for (Element* run : own_runs(*ps[*chapter]))
                for (const std::string* tag : {&wn::b, &B_CS}) {
                    Element& b = rpr_child(*run, *tag);
                    if (was_bold)
                        b.set(wn::val, "0");
                    else
                        b.erase_attr(wn::val);
                }
            const Json* want = qorv::js::get(fc::detail::eff_level_spec(profile, "1", "h1"), "bold");
            return Seeding{target_of(*chapter), {"粗"}, want && want->is_boolean()};
        }
        case Fault::left_margin: {
            bool any = false;
            for (Element* sect : dx::section_properties(root))
                if (Element* mar = sect->find(wn::pgMar))
                    if (const std::string* left = mar->get(wn::left)) {
                        const std::optional<long long> v = [&]() -> std::optional<long long> {
                            try {
                                return std::stoll(*left);
                            } catch (const std::exception&) {
                                return std::nullopt;
                            }
                        }();
                        if (!v) continue;
                        mar->set(wn::left, std::to_string(*v + ONE_CM_TWIPS));
                        any = true;
                    }
            if (!any) return std::nullopt;
            const std::vector<dx::RequiredMargin> want = dx::required_margins(profile);
            return Seeding{"页边距左", {"页边距左"}, std::any_of(want.begin(), want.end(), [](const dx::RequiredMargin& m) {
                               return std::string_view(m.side.key) == "left";
                           })};
        }
    }
    return std::nullopt;
}

bool names_fault(const std::string& message, const Seeding& s) {
    if (!text::contains(message, s.target)) return false;
    return std::any_of(s.element_words.begin(), s.element_words.end(),
                       [&](const std::string& w) { return text::contains(message, w); });
}

}  // namespace

const std::vector<Fault>& all_faults() {
    static const std::vector<Fault> v = {Fault::kaiti,     Fault::exact_12pt, Fault::centred_h2,
                                         Fault::no_indent, Fault::bold_flip,  Fault::left_margin};
    return v;
}

std::string_view fault_name(Fault f) {
    switch (f) {
        case Fault::kaiti: return "正文楷体";
        case Fault::exact_12pt: return "正文固定12磅";
        case Fault::centred_h2: return "二级标题居中";
        case Fault::no_indent: return "正文无首行缩进";
        case Fault::bold_flip: return "章标题粗细反转";
        case Fault::left_margin: return "左边距+1cm";
    }
    return "";
}

TemplateResult seed_and_check(const std::string& template_path, const std::string& work_dir) {
    TemplateResult res;
    res.name = fs::path(template_path).stem().string();
    std::string stage = "format-profile";
    try {
        // The profile as the command lines read it: written, then read back from its file.
        const std::string profile_path = work_dir + "/" + res.name + ".profile.json";
        qorv::fileio::write_atomic(profile_path, qorv::js::dump(qorv::format_profile::extract(template_path), 2));
        Json profile = qorv::format_profile::load_profile_file(profile_path);
        dx::normalize_heading_styles(profile);

        stage = "format-checker";
        res.base_findings = findings(template_path, profile);
        const Reading r = read(template_path, profile);
        for (const qorv::reading::ParagraphReading& role : r.roles.roles) {
            res.body_paragraphs += role.role == qorv::reading::Role::body;
            res.chapter_titles += role.role == qorv::reading::Role::heading && role.level == 1;
            res.level2_headings += role.role == qorv::reading::Role::heading && role.level == 2;
        }
        for (Fault f : all_faults()) {
            Outcome o;
            o.fault = f;
            const dx::DocumentHandle doc = dx::load(template_path);
            stage = "seeding " + std::string(fault_name(f));
            const std::optional<Seeding> s = seed(f, *doc.root, r, res.base_findings, profile);
            if (s) {
                o.seeded = true;
                o.target = s->target;
                o.rule_states = s->rule_states;
                const std::string copy = work_dir + "/" + res.name + "." + std::to_string(static_cast<int>(f)) + ".docx";
                dx::write_docx(template_path, copy, dx::to_doc_xml(*doc.root));
                stage = "format-checker on the " + std::string(fault_name(f)) + " copy";
                for (const std::string& m : added(res.base_findings, findings(copy, profile)))
                    (names_fault(m, *s) ? o.found_by : o.other_added).push_back(m);
                o.found = !o.found_by.empty();
            }
            res.outcomes.push_back(std::move(o));
        }
    } catch (const std::exception& e) {
        res.error = stage + ": " + e.what();
    }
    return res;
}

std::string render_table(const std::vector<TemplateResult>& results, bool details) {
    std::string out = "| 模板 |";
    std::string rule = "|---|";
    for (Fault f : all_faults()) {
        out += " " + std::string(fault_name(f)) + " |";
        rule += "---|";
    }
    out += " 模板自身发现 |\n" + rule + "---|\n";
    std::map<Fault, std::pair<int, int>> sums;  // found, seeded
    int others = 0, failed = 0;
    std::string notes;
    for (const TemplateResult& res : results) {
        out += "| " + res.name + " |";
        if (!res.error.empty()) {
            ++failed;
            for (std::size_t k = 0; k < all_faults().size(); ++k) out += " ? |";
            out += " ? |\n";
            notes += "- " + res.name + ": " + res.error + "\n";
            continue;
        }
        if (details)
            notes += "- " + res.name + "：正文 " + std::to_string(res.body_paragraphs) + " 段，一级标题 " +
                     std::to_string(res.chapter_titles) + " 个，二级标题 " + std::to_string(res.level2_headings) + " 个\n";
        for (const Outcome& o : res.outcomes) {
            if (!o.seeded) {
                out += " — |";
                continue;
            }
            ++sums[o.fault].second;
            if (o.found) ++sums[o.fault].first;
            others += static_cast<int>(o.other_added.size());
            out += std::string(" ") + (o.found ? "✓" : o.rule_states ? "✗" : "✗·") +
                   (o.other_added.empty() ? "" : " +" + std::to_string(o.other_added.size())) + " |";
            if (details) {
                notes += "- " + res.name + " · " + std::string(fault_name(o.fault)) + " · " + o.target +
                         (o.rule_states ? "" : "（画像未规定此项）") + "\n";
                for (const std::string& m : o.found_by) notes += "  - 发现：" + m + "\n";
                for (const std::string& m : o.other_added) notes += "  - 另增：" + m + "\n";
            }
        }
        out += " " + std::to_string(res.base_findings.size()) + " |\n";
    }
    out += "| 合计 |";
    int found = 0, seeded = 0;
    for (Fault f : all_faults()) {
        out += " " + std::to_string(sums[f].first) + "/" + std::to_string(sums[f].second) + " |";
        found += sums[f].first;
        seeded += sums[f].second;
    }
    out += " |\n\n";
    out += "发现 " + std::to_string(found) + "/" + std::to_string(seeded) + "，另增发现 " + std::to_string(others) +
           " 条" + (failed ? "，" + std::to_string(failed) + " 个模板未能检查" : "") + "。✗· 为画像未规定该项。\n";
    if (!notes.empty()) out += "\n" + notes;
    return out;
}

}  // namespace seedfaults
