// The one reading of a thesis (see reading.hpp).
#include "qorv_app/core/reading/reading.hpp"

#include <algorithm>
#include <map>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/chapter_cluster.hpp"
#include "qorv_app/core/docxutils/chapter_forms.hpp"
#include "qorv_app/core/docxutils/reference_list.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/reading/structure.hpp"
#include "qorv_app/core/reading/tables.hpp"

namespace qorv::reading {

namespace {

using docxutils::LevelSource;

// The shortest running text that opens a body no heading opens.
constexpr std::size_t RUNNING_TEXT_MIN_CHARS = 20;
// How sure a chapter title is that the body's order of chapters and sections alone makes one.
constexpr double TYPED_CHAPTER_CONFIDENCE = 0.8;
// The fewest captions that make a heading style the thesis's caption style.
constexpr std::size_t CAPTION_STYLE_MIN_LINES = 2;

// A typed chapter opening: «第N章», «1.1», «1 标题», «一、», «Chapter 1».
bool opens_like_chapter(const std::string& t) {
    if (docxutils::english_chapter_number(t)) return true;
    static const rx::Regex pats[] = {
        rx::Regex(std::string("^") + std::string(docxutils::CHAPTER_ORDINAL) + "[章篇编]"),
        rx::Regex("^\\d+\\.\\d+"),
        rx::Regex("^\\d{1,3}[.\\s、：:（(\\t]"),
        rx::Regex("^[一二三四五六七八九十百千]+、"),
    };
    for (const auto& re : pats)
        if (rx::match(re, t)) return true;
    return false;
}

const Json* profile_body_rule(const Json* profile);

// The body's rule: the profile's, else the general rule, as the correction formats the body.
const Json* body_rule(const Json* profile) {
    if (const Json* own = profile_body_rule(profile)) return own;
    return &detail::GENERIC_BODY;
}

const Json* profile_body_rule(const Json* profile) {
    if (!profile || !profile->is_object()) return nullptr;
    if (const Json* lv = js::get(*profile, "levels"); lv && lv->is_object())
        if (const Json* b = js::get(*lv, "body"); b && b->is_object() && !b->empty()) return b;
    if (const Json* spec = js::get(*profile, "spec"); spec && spec->is_object())
        if (const Json* cats = js::get(*spec, "cats"); cats && cats->is_object())
            if (const Json* b = js::get(*cats, "body"); b && b->is_object() && !b->empty()) return b;
    return nullptr;
}

// The profile's heading style ids: a thesis paragraph in one of them is a heading by its style.
std::set<std::string> profile_heading_ids(const Json* profile) {
    std::set<std::string> out;
    if (!profile || !profile->is_object()) return out;
    const Json* hs = js::get(*profile, "headingStyles");
    if (!hs || !hs->is_object()) return out;
    for (const auto& [k, v] : hs->items()) {
        (void)k;
        if (v.is_string() && !v.get<std::string>().empty()) out.insert(v.get<std::string>());
        if (v.is_object())
            if (auto sid = js::text_at(v, "styleId"); sid && !sid->empty()) out.insert(*sid);
    }
    return out;
}

}  // namespace

std::string_view role_word(Role role, int level) {
    switch (role) {
        case Role::heading:
            switch (level) {
                case 1: return "一级标题";
                case 2: return "二级标题";
                case 3: return "三级标题";
                default: return "四级标题";
            }
        case Role::body: return "正文";
        case Role::caption: return "题注";
        case Role::formula: return "公式";
        case Role::code: return "程序代码";
        case Role::instruction: return "说明文字";
        case Role::contents: return "目录";
        case Role::cover: return "封面";
        case Role::page_title: return "结构页标题";
        case Role::page_text: return "结构页正文";
        case Role::ref_title: return "参考文献标题";
        case Role::ref_entry: return "参考文献条目";
        case Role::picture: return "图片";
        case Role::minor_heading: return "小标题";
        case Role::small_print: return "图表说明";
        case Role::set_apart: return "独立行";
        case Role::passed_over: return "表格或文本框";
        case Role::empty: break;
    }
    return "空段";
}

const ParagraphReading* ThesisReading::of(const xml::Element& p) const {
    const auto it = index.find(&p);
    return it == index.end() ? nullptr : &roles[it->second];
}

const docxutils::StyleLevel* ThesisReading::style_level_in_flow(const xml::Element& p) const {
    const auto it = index.find(&p);
    if (it == index.end()) return nullptr;
    const ParagraphRecord& r = paras[it->second];
    return r.style_level && !r.in_table && !r.in_textbox ? &*r.style_level : nullptr;
}

bool ThesisReading::in_body(std::size_t i) const {
    return first_chap && i >= *first_chap && (!ref_start || i < *ref_start);
}

std::vector<std::size_t> ThesisReading::margin_sections(const Json& profile, std::size_t section_count) const {
    std::vector<std::size_t> out;
    if (section_count == 0) return out;
    // The margins a student typed into the manual form are those of every page: no template
    // tells the cover's pages from the others.
    if (js::truthy_at(profile, "manual")) {
        for (std::size_t k = 0; k < section_count; ++k) out.push_back(k);
        return out;
    }
    // The school's page rule holds for every page after the cover: from the first section
    // after the cover's to the last. The section the cover opens is laid out as the cover is
    // (a template may keep its cover and the declarations after it at margins of their own, in
    // one section): it keeps its margins, the pages after the cover in it too, unless it holds
    // the body or what follows it, as a thesis in one section does.
    std::optional<std::size_t> from;
    bool cover_opens = false;
    for (std::size_t i = 0; i < paras.size() && !from; ++i) {
        const Role role = roles[i].role;
        cover_opens = cover_opens || role == Role::cover;
        if (role == Role::empty || role == Role::passed_over || role == Role::cover || role == Role::picture) continue;
        from = paras[i].section;
    }
    if (from && cover_opens) {
        bool cover_in = false, body_in = false;
        for (std::size_t i = 0; i < paras.size(); ++i) {
            if (paras[i].section != *from) continue;
            cover_in = cover_in || roles[i].role == Role::cover;
            body_in = body_in || roles[i].part != Part::front;
        }
        if (cover_in && !body_in) from = *from + 1;
    }
    if (!from || *from >= section_count) return {section_count - 1};
    for (std::size_t k = *from; k < section_count; ++k) out.push_back(k);
    return out;
}

std::size_t ThesisReading::count(Role role) const {
    return static_cast<std::size_t>(
        std::count_if(roles.begin(), roles.end(), [&](const ParagraphReading& r) { return r.role == role; }));
}

ThesisReading read_thesis(const xml::Element& root, const ReadingContext& ctx) {
    static const docxutils::StyleTable no_styles;
    static const docxutils::NumberingTable no_numbering;
    std::vector<ParagraphRecord> records = docxutils::paragraphs(root, docxutils::TextBoxes::once);
    docxutils::mark_style_kinds(records, ctx.styles ? *ctx.styles : no_styles);
    const bool templated = ctx.profile && js::truthy(*ctx.profile);
    docxutils::mark_levels(records, {ctx.styles ? ctx.styles : &no_styles, ctx.numbering ? ctx.numbering : &no_numbering,
                                     templated ? docxutils::profile_heading_style_names(ctx.profile)
                                               : std::vector<std::pair<int, std::string>>{}});
    return read_records(std::move(records), ctx, &root);
}

ThesisReading carry_over(const ThesisReading& prior, std::vector<ParagraphRecord> records) {
    ThesisReading r;
    r.paras = std::move(records);
    const std::size_t n = r.paras.size();
    r.roles.assign(n, ParagraphReading{});
    r.index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const xml::Element* e = r.paras[i].element;
        if (!e) continue;
        r.index.emplace(e, i);
        if (const ParagraphReading* was = prior.of(*e)) r.roles[i] = *was;
        else r.roles[i].role = r.paras[i].in_table || r.paras[i].in_textbox ? Role::passed_over : Role::empty;
    }
    // A landmark at the paragraph it was, or at the next one the copy still holds.
    auto at = [&](const std::optional<std::size_t>& k) -> std::optional<std::size_t> {
        if (!k) return std::nullopt;
        for (std::size_t j = *k; j < prior.paras.size(); ++j)
            if (prior.paras[j].element)
                if (const auto it = r.index.find(prior.paras[j].element); it != r.index.end()) return it->second;
        return std::nullopt;
    };
    r.search_start = at(prior.search_start).value_or(n);
    r.first_chap = at(prior.first_chap);
    r.chapter_found = prior.chapter_found;
    r.ref_start = at(prior.ref_start);
    r.ref_list = at(prior.ref_list);
    r.ref_end = at(prior.ref_end);
    r.list_items_no_chapters = prior.list_items_no_chapters;
    r.body_sections = prior.body_sections;
    return r;
}

ThesisReading read_records(std::vector<ParagraphRecord> records, const ReadingContext& ctx, const xml::Element* root) {
    static const docxutils::StyleTable no_styles;
    static const docxutils::NumberingTable no_numbering;
    const docxutils::StyleTable& styles = ctx.styles ? *ctx.styles : no_styles;
    const docxutils::NumberingTable& numbering = ctx.numbering ? *ctx.numbering : no_numbering;
    const bool templated = ctx.profile && js::truthy(*ctx.profile);

    ThesisReading r;
    r.paras = std::move(records);
    const docxutils::LevelContext lctx{&styles, &numbering,
                                       templated ? docxutils::profile_heading_style_names(ctx.profile)
                                                 : std::vector<std::pair<int, std::string>>{}};
    const std::vector<ParagraphRecord>& paras = r.paras;
    const std::size_t n = paras.size();
    r.roles.assign(n, ParagraphReading{});
    r.index.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (paras[i].element) r.index.emplace(paras[i].element, i);

    const std::set<std::string> school_ids = templated ? profile_heading_ids(ctx.profile) : std::set<std::string>{};
    // The words each line is read by: a template's sample without the rule it states in
    // brackets and with its placeholders as words; nothing for a line that is only a rule.
    std::vector<std::string> words(n), texts(n);
    std::vector<char> outside(n), contents(n), page_title(n), structural(n), rule(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ParagraphRecord& p = paras[i];
        outside[i] = p.in_table || p.in_textbox;
        words[i] = docxutils::instruction_spans(p.text).empty() && !docxutils::is_rule_line(p.text)
                       ? p.text
                       : docxutils::sample_words(p.text);
        rule[i] = text::strip(words[i]).empty() && !text::strip(p.text).empty();
        // Latin words only in the rule a sample states («（英文用Times New Roman…）») are the
        // rule's: the sample shows none.
        if (words[i] != p.text && !docxutils::holds_latin_text(words[i])) r.paras[i].shows_latin = false;
    }
    {
        std::vector<std::string_view> flow(n);
        for (std::size_t i = 0; i < n; ++i)
            if (!outside[i]) flow[i] = words[i];
        for (std::size_t i : docxutils::instruction_blocks(flow)) {
            rule[i] = 1;
            words[i].clear();
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const ParagraphRecord& p = paras[i];
        texts[i] = text::strip(words[i]);
        // The title of a page of its own: a structural title no longer than a title.
        structural[i] = !texts[i].empty() && docxutils::is_structural_title(texts[i]);
        page_title[i] = structural[i] && text::length(texts[i]) <= docxutils::TITLE_MAX_CHARS;
        // A school's heading style is no contents style, whatever its name holds.
        const bool school = p.style && school_ids.count(*p.style);
        contents[i] = !outside[i] && (p.toc_field || (p.toc_style && !school) || docxutils::is_contents_text(texts[i]));
    }
    // A heading by its style: a heading style by name, or one of the school's.
    auto heading_styled = [&](std::size_t i) {
        const ParagraphRecord& p = paras[i];
        return p.heading_style || (p.style && school_ids.count(*p.style));
    };

    // ---- The reference list ----
    auto list_paragraph = [&](std::size_t j) { return docxutils::list_paragraph(paras[j]); };
    auto reference_title = [&](std::size_t i) {
        if (outside[i] || contents[i] || texts[i].empty()) return false;
        return docxutils::is_reference_heading(texts[i]) &&
               !docxutils::detail::looks_like_body_despite_heading_style(texts[i]);
    };
    auto find_reference_list = [&] {
        r.ref_start = docxutils::first_reference_title(n, reference_title, list_paragraph);
        r.ref_list = docxutils::find_reference_list(n, reference_title, list_paragraph);
        r.ref_end = r.ref_list ? docxutils::reference_list_end(*r.ref_list, n, list_paragraph) : std::nullopt;
    };
    find_reference_list();

    // ---- The front matter ----
    auto front_paragraph = [&](std::size_t i) {
        docxutils::FrontMatterParagraph f;
        f.passed_over = outside[i] != 0;
        f.contents_line = !f.passed_over && (paras[i].toc_style || paras[i].toc_field);
        if (!f.passed_over) f.text = words[i];
        return f;
    };
    // A contents typed by hand may list the reference list by its title alone («References»):
    // that line is the contents', and the list's title is the one after it.
    if (r.ref_start) {
        const docxutils::FrontMatterEnd whole = docxutils::front_matter_end(n, n, front_paragraph);
        if (whole.contents && whole.contents->first <= *r.ref_start && *r.ref_start <= whole.contents->second) {
            for (std::size_t i = whole.contents->first; i <= whole.contents->second; ++i)
                if (!outside[i] && !texts[i].empty()) contents[i] = 1;
            find_reference_list();
        }
    }
    const std::size_t body_end = r.ref_start.value_or(n);
    const docxutils::FrontMatterEnd front = docxutils::front_matter_end(n, body_end, front_paragraph);
    r.search_start = front.start;
    if (front.contents)
        for (std::size_t i = front.contents->first; i <= front.contents->second; ++i)
            if (!outside[i] && !texts[i].empty()) contents[i] = 1;

    // How the chapters are numbered, read over the body flow after the front matter.
    auto level1_style = [&](std::size_t i) { return paras[i].style_level && paras[i].style_level->level == 1; };
    docxutils::ChapterForms forms;
    for (std::size_t i = r.search_start; i < body_end && !docxutils::list_items_are_no_chapters(forms); ++i) {
        if (outside[i] || contents[i]) continue;
        docxutils::note_chapter_form(forms, texts[i], level1_style(i));
    }
    r.list_items_no_chapters = docxutils::list_items_are_no_chapters(forms);

    // ---- Lines no body rule holds ----
    std::vector<docxutils::FlowLine> lines;
    lines.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ParagraphRecord& p = paras[i];
        lines.push_back({words[i], p.in_table, p.in_textbox, p.holds_picture, p.style ? std::string_view(*p.style) : "",
                         p.style_name ? std::string_view(*p.style_name) : "", p.holds_math && !docxutils::holds_letter(p.text)});
    }
    const std::set<std::size_t> object_titles = docxutils::object_title_lines(lines);
    const std::set<std::size_t> code = docxutils::code_lines(lines);
    const std::set<std::size_t> set_apart = docxutils::set_apart_lines(lines, code);
    const std::set<std::size_t> continued = docxutils::continuation_lines(lines, set_apart);
    const std::set<std::size_t> demoted = docxutils::demoted_chapter_indices(paras);

    // A heading style the thesis keeps for its captions («heading 4» for figures, gathered by a
    // list of figures from that style): most of its lines read as captions. Those lines are
    // captions in their own style, neither headings nor headings misused.
    // The structure searches walk the tree they are given and read it only.
    xml::Element* tree = const_cast<xml::Element*>(root);
    CaptionTargetMap caps;  // by their place next to tables and figures
    if (tree) caps = detail::caption_targets(*tree);
    std::vector<char> caption_style(n, 0);
    {
        auto names_object = [&](std::size_t i) {
            return docxutils::reads_as_caption(texts[i]) || object_titles.count(i) > 0 ||
                   (paras[i].element && caps.count(paras[i].element) > 0);
        };
        auto in_heading_style = [&](std::size_t i) {
            return !outside[i] && !contents[i] && !texts[i].empty() && paras[i].style_level && paras[i].style;
        };
        std::map<std::string, std::pair<std::size_t, std::size_t>> use;  // style: (lines, captions)
        for (std::size_t i = 0; i < n; ++i) {
            if (!in_heading_style(i)) continue;
            auto& [lines_in, captions] = use[*paras[i].style];
            ++lines_in;
            captions += names_object(i) ? 1 : 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (!in_heading_style(i)) continue;
            const auto& [lines_in, captions] = use[*paras[i].style];
            caption_style[i] = captions >= CAPTION_STYLE_MIN_LINES && captions * 5 >= lines_in * 4 && names_object(i);
        }
    }

    // ---- Levels ----
    // A chapter-like line close to another (a typed outline) is no heading; it may still be
    // where the body begins, as a chapter title a section title follows at once.
    std::vector<LevelReading> levels(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (outside[i] || contents[i] || caption_style[i]) continue;
        docxutils::LevelCues cues;
        cues.style_level = paras[i].style_level;
        cues.list_items_no_chapters = r.list_items_no_chapters;
        cues.names_object = object_titles.count(i) > 0;
        levels[i] = docxutils::read_level(texts[i], cues);
    }
    auto chapter_at = [&](std::size_t i) {
        if (outside[i] || contents[i] || texts[i].empty() || levels[i].level != 1) return false;
        return levels[i].source == LevelSource::styled || opens_like_chapter(texts[i]);
    };

    // A chapter typed by hand that its text alone does not make one: its number opens it as a
    // list item's does («5.大学生自助旅游市场开发对策分析», «2.研究方法») or runs into its title
    // («3大学生自助旅游需求实证分析»). It is a title: short, no sentence, set in no heading style,
    // no code, caption or formula. `skip(j)` passes over the lines no heading stands on.
    auto typed_title = [&](std::size_t i) -> std::optional<int> {
        if (outside[i] || contents[i] || texts[i].empty() || levels[i].level || paras[i].style_level) return std::nullopt;
        if (code.count(i) || object_titles.count(i) || structural[i] || paras[i].holds_picture) return std::nullopt;
        const std::string& t = texts[i];
        if (docxutils::reads_as_caption(t) || docxutils::reads_as_formula_line(t) || !docxutils::holds_letter(t))
            return std::nullopt;
        static const rx::Regex sentence_end("[。！？；.!?;，,]$");
        if (rx::test(sentence_end, t) || docxutils::detail::looks_like_body_as_typed(docxutils::chapter_title_of(t)))
            return std::nullopt;
        return docxutils::typed_chapter_number(t);
    };
    // The chapter that the next heading after `from` stands in, where it is a section typed
    // with its number («4.1 …» stands in chapter 4); none where a chapter or nothing comes
    // first. A line that opens with `number` as the chapter would, before that section, is
    // that chapter's title rather than the line at `from` (an item «2.人口面临的问题» over
    // the chapter «2.研究方法» and its «2.1»).
    auto sections_of = [&](std::size_t from, int number, const std::vector<char>& skip) -> bool {
        for (std::size_t j = from; j < body_end; ++j) {
            if (outside[j] || contents[j] || skip[j] || texts[j].empty()) continue;
            if (!levels[j].level) {
                if (typed_title(j) == number) return false;
                continue;
            }
            return *levels[j].level >= 2 && docxutils::typed_chapter_number(texts[j]) == number &&
                   docxutils::detect_heading(texts[j]).level >= 2;
        }
        return false;
    };
    std::vector<char> demoted_line(n);
    for (std::size_t i : demoted)
        if (i < n) demoted_line[i] = 1;

    // ---- The first chapter ----
    auto first_chapter = [&](std::size_t from, std::size_t to) -> std::optional<std::size_t> {
        for (std::size_t i = from; i < to; ++i)
            if (chapter_at(i)) return i;
        return std::nullopt;
    };
    r.first_chap = first_chapter(r.search_start, body_end);
    if (!r.first_chap && r.search_start > 0) r.first_chap = first_chapter(0, body_end);
    if (!r.first_chap && body_end < n) r.first_chap = first_chapter(0, n);
    r.chapter_found = r.first_chap.has_value();
    if (!r.first_chap) {
        // No chapter by style or number: chapters that Word numbers in a list of headings
        // («%1.» over «%1.%2.») where no style makes them headings.
        for (std::size_t i = r.search_start; i < body_end; ++i) {
            if (outside[i] || contents[i] || texts[i].empty() || paras[i].style_level || demoted.count(i)) continue;
            if (docxutils::detail::looks_like_body_despite_heading_style(texts[i]) || structural[i]) continue;
            const std::optional<int> lvl = docxutils::numbering_level(lctx, paras[i].style, paras[i].num);
            if (!lvl || *lvl > 4) continue;
            levels[i] = {lvl, LevelSource::styled, docxutils::STYLED_CONFIDENCE};
            if (*lvl == 1 && !r.first_chap) r.first_chap = i;
        }
        r.chapter_found = r.first_chap.has_value();
    }
    // A chapter typed by hand over its own sections, before the first that its style, number
    // or numbering makes one («1.绪论» over «1.1 研究背景», where «4. 影响因素：» reads as a
    // chapter by its number): the body begins there.
    for (std::size_t i = r.search_start; i < r.first_chap.value_or(body_end); ++i) {
        if (demoted_line[i]) continue;
        if (const std::optional<int> number = typed_title(i); number && sections_of(i + 1, *number, demoted_line)) {
            levels[i] = {1, LevelSource::typed, TYPED_CHAPTER_CONFIDENCE};
            r.first_chap = i;
            r.chapter_found = true;
            break;
        }
    }
    if (!r.first_chap) {
        // A body of sections only: it begins at its first heading of any level, else at its
        // first running text after the front matter.
        for (std::size_t i = r.search_start; i < body_end && !r.first_chap; ++i) {
            if (outside[i] || contents[i] || texts[i].empty() || structural[i]) continue;
            if (levels[i].level) r.first_chap = i;
        }
        // Running text under a page title (the abstract's, the acknowledgements') is that
        // page's, not the body's.
        bool in_page = false;
        for (std::size_t i = 0; i < body_end && !r.first_chap; ++i) {
            if (outside[i] || contents[i] || texts[i].empty()) continue;
            if (page_title[i]) {
                in_page = true;
                continue;
            }
            if (i >= r.search_start && !in_page && text::length(texts[i]) >= RUNNING_TEXT_MIN_CHARS) r.first_chap = i;
        }
    }

    // ---- Small print (by its place next to tables and figures) ----
    ParagraphSet small;
    if (tree && r.first_chap) {
        const Json* sz = js::get(*body_rule(ctx.profile), "sz");
        const Json body_sz = sz ? *sz : Json();
        ParagraphSet tbl_ps;
        for (const ParagraphRecord& p : paras)
            if (p.in_table && p.element) tbl_ps.insert(p.element);
        small = detail::find_small_text_near_objects(*tree, body_sz, caps, std::nullopt, std::nullopt,
                                                                   tbl_ps, styles, StyleIdSet(school_ids.begin(), school_ids.end()));
    }
    const std::optional<std::string> body_east_asia = js::text_at(*body_rule(ctx.profile), "zh_font");

    std::vector<char> outline_line(n);
    for (std::size_t i : demoted)
        if (i < n) {
            levels[i] = {};
            outline_line[i] = 1;
        }

    // ---- Chapters in their order ----
    // A chapter by its typed number follows the chapter in force: «1 完整性要求» under section
    // 3.1.3, «第一章：绪论» inside chapter 1, «222 …» after chapter 2, or «2 …» where the next
    // section is still one of chapter 1, is an item or a line of a typed outline, no chapter.
    // A chapter by its style keeps its place, and so does the first chapter.
    // The thesis numbers all its chapters alike: a title typed by hand that opens with the
    // next chapter's number is that chapter, where that chapter's sections follow it, or where
    // it is typed as the chapter before it was and no list of that form runs up to it (the
    // chapters «5.结语», «6.展望» with no sections after «4. 影响因素：»; an item «2.人口面临的
    // 问题» after «1.人口变化情况» inside a chapter is none).
    if (r.first_chap) {
        int current = 0;
        std::optional<std::size_t> last_chapter;
        auto next_section_chapter = [&](std::size_t from) -> std::optional<int> {
            for (std::size_t j = from; j < body_end; ++j) {
                if (outside[j] || contents[j] || outline_line[j] || !levels[j].level) continue;
                if (*levels[j].level == 1) return std::nullopt;
                return docxutils::typed_chapter_number(texts[j]);
            }
            return std::nullopt;
        };
        auto list_runs_up_to = [&](std::size_t i, int number) {
            const docxutils::ChapterLabelForm form = docxutils::chapter_label_form(texts[i]);
            for (std::size_t j = last_chapter ? *last_chapter + 1 : *r.first_chap; j < i; ++j)
                if (!outside[j] && !levels[j].level && docxutils::chapter_label_form(texts[j]) == form &&
                    docxutils::typed_chapter_number(texts[j]) == number - 1)
                    return true;
            return false;
        };
        for (std::size_t i = *r.first_chap; i < body_end; ++i) {
            if (outside[i] || contents[i] || outline_line[i] || texts[i].empty()) continue;
            const std::optional<int> number = docxutils::typed_chapter_number(texts[i]);
            if (!levels[i].level) {
                const std::optional<int> titled = current > 0 ? typed_title(i) : std::nullopt;
                if (!titled || *titled != current + 1) continue;
                const std::optional<int> within = next_section_chapter(i + 1);
                const bool by_sections = sections_of(i + 1, *titled, outline_line);
                const bool like_last = last_chapter && !within &&
                                       docxutils::chapter_label_form(texts[*last_chapter]) ==
                                           docxutils::chapter_label_form(texts[i]) &&
                                       paras[*last_chapter].set_apart == paras[i].set_apart && !list_runs_up_to(i, *titled);
                if (by_sections || like_last) {
                    levels[i] = {1, LevelSource::typed, TYPED_CHAPTER_CONFIDENCE};
                    current = *titled;
                    last_chapter = i;
                }
                continue;
            }
            if (*levels[i].level != 1) {
                if (number && *number > current) current = *number;
                continue;
            }
            if (levels[i].source == LevelSource::typed && i != *r.first_chap && number && current > 0) {
                const std::optional<int> within = next_section_chapter(i + 1);
                if (*number <= current || *number > current + 2 || (within && *within != *number)) {
                    levels[i] = {};
                    outline_line[i] = 1;
                    continue;
                }
            }
            last_chapter = i;
            if (number)
                current = *number;
            else if (paras[i].list_numbered || paras[i].num)
                ++current;  // Word numbers it: the next chapter
        }
    }

    // ---- Roles ----
    bool seen_en_abstract = false;
    bool seen_front_title = false;
    for (std::size_t i = 0; i < n; ++i) {
        const ParagraphRecord& p = paras[i];
        ParagraphReading& pr = r.roles[i];
        const std::string& t = texts[i];
        pr.part = !r.first_chap || i < *r.first_chap ? Part::front : i < body_end ? Part::body : Part::back;
        if (!r.first_chap && r.ref_start && i >= *r.ref_start) pr.part = Part::back;
        if (outside[i]) {
            pr.role = Role::passed_over;
            continue;
        }
        if (contents[i]) {
            pr.role = Role::contents;
            continue;
        }
        // A stated rule is the school's word on a part, wherever it stands: no sample of it.
        if (rule[i] && !p.holds_picture) {
            pr.role = Role::instruction;
            continue;
        }
        if (t.empty() && !p.holds_picture && !p.holds_math) {
            pr.role = Role::empty;
            continue;
        }
        const std::optional<std::string> page =
            structural[i] ? docxutils::classify_structural_title(t, seen_en_abstract) : std::nullopt;
        if (page == "en_abstract") seen_en_abstract = true;

        // The reference list.
        if (r.ref_list && i >= *r.ref_list && (!r.ref_end || i < *r.ref_end)) {
            pr.role = i == *r.ref_list ? Role::ref_title : Role::ref_entry;
            continue;
        }
        if (pr.part != Part::body) {
            if (p.holds_picture || (p.holds_math && !docxutils::holds_letter(t))) {
                pr.role = Role::picture;
            } else if (page_title[i]) {
                pr.role = Role::page_title;
                pr.page = page.value_or("");
                seen_front_title = true;
            } else if (code.count(i) && (pr.part == Part::back || seen_front_title)) {
                // An appendix's program listing is code as much as the body's.
                pr.role = Role::code;
            } else if (pr.part == Part::front && !seen_front_title) {
                pr.role = Role::cover;
            } else {
                pr.role = Role::page_text;
            }
            continue;
        }

        // The body.
        const LevelReading& lv = levels[i];
        if (lv.level && *lv.level >= 1 && *lv.level <= 4) {
            pr.role = Role::heading;
            pr.level = *lv.level;
            pr.reading = lv;
            continue;
        }
        pr.reading = lv;
        if (p.holds_picture || (p.holds_math && !docxutils::holds_letter(t))) {
            pr.role = Role::picture;
            continue;
        }
        if (page_title[i]) {
            pr.role = Role::page_title;
            pr.page = page.value_or("");
            continue;
        }
        const bool styled_heading = heading_styled(i);
        // A heading style on a sentence: body text, given the body's style back.
        pr.misstyled = styled_heading && !caption_style[i] &&
                       (p.style_level ? lv.source == LevelSource::demoted
                                      : docxutils::detail::looks_like_body_despite_heading_style(t));
        if (caption_style[i]) {
            pr.role = Role::caption;
        } else if (code.count(i)) {
            pr.role = Role::code;
        } else if (outline_line[i]) {
            // A line of a typed outline of the chapters: neither heading nor running text.
            pr.role = Role::set_apart;
        } else if (p.element && caps.count(p.element)) {
            pr.role = Role::caption;
        } else if (p.caption_styled || docxutils::reads_as_caption(t) || object_titles.count(i)) {
            pr.role = Role::caption;
        } else if (docxutils::reads_as_formula_line(t) || docxutils::explains_formula(t) ||
                   (set_apart.count(i) && docxutils::explains_symbol(t))) {
            pr.role = Role::formula;
        } else if (set_apart.count(i)) {
            pr.role = Role::set_apart;
        } else if (docxutils::minor_heading(styles, numbering, p, body_east_asia)) {
            pr.role = Role::minor_heading;
        } else if (!pr.misstyled && (styled_heading || p.style_level)) {
            // A heading style or outline level the author applied, on a line that reads as no
            // heading here: its look is the author's.
            pr.role = Role::set_apart;
        } else if (p.element && small.count(p.element)) {
            pr.role = Role::small_print;
        } else {
            pr.role = Role::body;
            pr.unindented_ok = continued.count(i) > 0 || docxutils::opens_with_typed_indent(p.text);
            // Only a paragraph Word numbers, or one that opens with a label, can be a list item.
            if (p.num || p.list_numbered || docxutils::opens_with_item_label(t))
                if (const std::optional<docxutils::ResolvedProps> shown = docxutils::shown_props(styles, numbering, p))
                    pr.list_item = docxutils::hanging_list_item(styles, numbering, p.style, p.num, shown->pPr, t);
        }
    }

    // ---- The sections that hold the body ----
    if (r.first_chap) {
        // To the list's last entry; empty paragraphs before the next title may already stand
        // in that title's section. Without a list's end, to the end of the document.
        std::size_t last = n ? n - 1 : 0;
        if (r.ref_list && r.ref_end && *r.ref_end > *r.ref_list) {
            last = *r.ref_end - 1;
            while (last > *r.ref_list && texts[last].empty()) --last;
        }
        for (std::size_t i = *r.first_chap; i <= last && i < n; ++i)
            if (!paras[i].in_textbox) r.body_sections.insert(paras[i].section);
    }
    return r;
}

}  // namespace qorv::reading
