// The template read as its samples show it, and the rules it states in its own text: a
// school that writes «1 前言（黑体小三，1.5倍行距…）» or «正文：宋体，小四，1.25倍行距» states
// its rule as much as one that comments it. The rule goes to the part it is about; the
// sample keeps its words without it, so that its placeholders and its rule do not keep it
// from being a sample of its level.
#include <string>

#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/format_profile/format_profile.hpp"

namespace qorv::format_profile {

namespace {

// The parts a stated rule may give a rule to: the levels, the body, the reference list and
// the pages the profile holds a title and a text for.
bool ruled_category(std::string_view cat) {
    static constexpr std::string_view cats[] = {
        "h1",           "h2",       "h3",          "body",  "reference_heading", "reference",
        "abstract_title", "abstract", "en_abstract_title", "en_abstract", "keywords", "en_keywords",
        "ack_title",    "ack",      "title"};
    for (std::string_view c : cats)
        if (c == cat) return true;
    return false;
}

// The part a paragraph of the template is a sample of by its place, where that is certain:
// a heading of a level, the reference list's title or entry, a page's title.
std::optional<std::string> sample_of(const reading::ParagraphReading& r) {
    using reading::Role;
    switch (r.role) {
        case Role::heading:
            if (r.level >= 1 && r.level <= 3) return "h" + std::to_string(r.level);
            return std::nullopt;
        case Role::ref_title: return "reference_heading";
        case Role::ref_entry: return "reference";
        case Role::page_title:
            if (!r.page.empty()) return r.page + "_title";
            return std::nullopt;
        default: return std::nullopt;
    }
}

// The title of the contents («目 录», «CONTENTS»).
bool contents_title(std::string_view text) {
    const std::string t = text::lower(text::remove_space(text));
    return t == "目录" || t == "目次" || t == "contents" || t == "tableofcontents";
}

// The longest line that labels the rule under it («论文一级标题：»).
constexpr std::size_t MAX_LABEL_CHARS = 12;

bool about_contents(std::string_view heading) {
    return text::contains(heading, "目录") || text::contains(heading, "目次") || text::contains(heading, "索引");
}

void merge_into(Json& cats, const std::string& cat, const FormatSpec& spec) {
    cats[cat] = detail::merge_specs(cats.contains(cat) ? cats[cat] : Json::object(), spec);
}

}  // namespace

namespace detail {

TemplateReading read_template(const Element& root, const StyleTable& styles, const docxutils::NumberingTable* numbering,
                              const Json* profile) {
    static const docxutils::NumberingTable no_numbering;
    TemplateReading t;
    std::vector<docxutils::ParagraphRecord> records = docxutils::paragraphs(root, docxutils::TextBoxes::once);
    docxutils::mark_style_kinds(records, styles);
    t.raw.reserve(records.size());
    t.rule_line.reserve(records.size());
    for (docxutils::ParagraphRecord& p : records) {
        t.raw.push_back(p.text);
        t.rule_line.push_back(docxutils::is_rule_line(p.text) ? 1 : 0);
        p.text = docxutils::sample_words(p.text);
    }
    const bool templated = profile && js::truthy(*profile);
    docxutils::mark_levels(records, {&styles, numbering ? numbering : &no_numbering,
                                     templated ? docxutils::profile_heading_style_names(profile)
                                               : std::vector<std::pair<int, std::string>>{}});
    t.rd = reading::read_records(std::move(records), {&styles, numbering, profile}, &root);
    return t;
}

StatedRules stated_rules(const TemplateReading& t) {
    using reading::Role;
    const reading::ThesisReading& rd = t.rd;
    const std::size_t n = rd.paras.size();
    StatedRules out;

    // The sample a line of rules stands by: the paragraph next before it where that is a
    // sample of a part by its place, else the one next after it; empty lines aside, and the
    // other boxes beside a text box. A line among other lines of rules stands by none.
    auto neighbour = [&](std::size_t i) -> std::optional<std::string> {
        const bool in_box = rd.paras[i].in_textbox;
        auto next_to = [&](std::size_t j) -> std::optional<std::optional<std::string>> {
            if (in_box && rd.paras[j].in_textbox) return std::nullopt;  // another box: look on
            if (rd.paras[j].in_table) return std::optional<std::string>();
            if (t.rule_line[j]) return std::optional<std::string>();
            if (rd.roles[j].role == Role::empty) return std::nullopt;
            return sample_of(rd.roles[j]);
        };
        for (std::size_t j = i; j-- > 0;)
            if (const auto c = next_to(j)) {
                if (*c) return *c;
                break;
            }
        for (std::size_t j = i + 1; j < n; ++j)
            if (const auto c = next_to(j)) return *c;
        return std::nullopt;
    };
    auto state = [&](const std::optional<std::string>& cat, std::string_view text) {
        if (!cat || !ruled_category(*cat)) return;
        const FormatSpec spec = docxutils::parse_comment_spec(docxutils::without_asides(text));
        if (docxutils::requirement_kinds(spec) >= 1) merge_into(out.cats, *cat, spec);
        if (const std::optional<std::string> same = docxutils::same_as_category(text); same && *same != *cat)
            out.same_as.emplace_back(*cat, *same);
    };

    std::string page;       // the page whose text follows its last title
    bool contents = false;  // under the contents' title: its lines are contents lines
    for (std::size_t i = 0; i < n; ++i) {
        const reading::ParagraphReading& r = rd.roles[i];
        if (r.role == Role::page_title) {
            page = r.page;
            contents = contents_title(rd.paras[i].text);
        }
        if (r.role == Role::heading) {
            page.clear();
            // A writing guide's section on the contents («2.5.1 目录», «2.5.2 索引条目»): its
            // «一级标题…» are the contents lines'.
            contents = about_contents(rd.paras[i].text);
        }
        const std::string& raw = t.raw[i];
        if (raw.empty() || r.role == Role::contents) continue;
        if (t.rule_line[i]) {
            // A line of rules: each clause names its part, or is about the one before it. A
            // table cell goes with the cell before it that names a part («正文» | «中文：宋体
            //小四» | «英文：Times New Roman小四»), over the cells of rules between.
            std::optional<std::string> cat;
            for (std::size_t j = i; rd.paras[i].in_table && j-- > 0 && rd.paras[j].in_table;) {
                cat = docxutils::stated_category(text::strip(t.raw[j]));
                if (cat || !t.rule_line[j]) break;
            }
            // So does a line that labels it («论文正文：» above «宋体，小四号…» in a text box).
            if (!cat && i > 0 && !t.rule_line[i - 1] && rd.paras[i - 1].in_textbox == rd.paras[i].in_textbox) {
                const std::string label = text::strip(t.raw[i - 1]);
                if ((text::ends_with(label, "：") || text::ends_with(label, ":")) && text::length(label) <= MAX_LABEL_CHARS)
                    cat = docxutils::stated_category(label);
            }
            // A rule that names no part stands by a sample only as a note does: in brackets of
            // its own («（一级标题居中，…）») or in a text box pointing at it, the box's first
            // line; a sentence of a writing guide says nothing of the heading above it.
            const bool note = !docxutils::instruction_spans(raw).empty() ||
                              (rd.paras[i].in_textbox && (i == 0 || !rd.paras[i - 1].in_textbox));
            if (contents) continue;
            for (const std::string& clause : docxutils::rule_clauses(raw)) {
                if (std::optional<std::string> named = docxutils::stated_category(clause)) cat = named;
                if (!cat && note && !rd.paras[i].in_table) cat = neighbour(i);
                state(cat, clause);
            }
            continue;
        }
        const auto spans = docxutils::instruction_spans(raw);
        if (spans.empty() || contents) continue;
        // A sample that carries its rule in brackets: the rule is the sample's part's, by its
        // place, by the words it opens with («论文题目…», «关键词：…»), by the part the rule
        // names, else by what kind of text it is.
        const std::string words = text::strip(rd.paras[i].text);
        std::optional<std::string> by_place = sample_of(r);
        std::optional<std::string> by_words = docxutils::stated_category(text::slice(words, 0, 10));
        std::optional<std::string> by_kind;
        if (r.role == Role::body) by_kind = "body";
        if (r.role == Role::page_text && !page.empty()) by_kind = page;
        std::string told;  // the words before the rule, without the rules before it
        std::size_t from = 0;
        for (const auto& [open, close] : spans) {
            const std::string rule = raw.substr(open, close + 1 - open);
            told += raw.substr(from, open - from);
            from = close + 1;
            // Of a sentence that tells of parts, the part named right before the rule
            // («…打印“摘要”二字(小三号黑体)，…»).
            std::optional<std::string> cat = by_place;
            if (!cat) cat = docxutils::nearest_category_before(told);
            if (!cat) cat = by_words;
            if (!cat) cat = docxutils::stated_category(rule);
            if (!cat) cat = by_kind;
            state(cat, rule);
        }
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::format_profile
