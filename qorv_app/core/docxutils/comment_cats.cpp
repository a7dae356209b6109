// Sorting template comments into categories and folding them into one CommentSpecs.
#include <algorithm>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

namespace qorv::docxutils {

namespace detail {

// Row order matters: a longer token stands before a shorter one of another category that it
// contains («致谢标题» before «致谢», «图表标题» before «表标题»).
const std::array<CommentCatRow, 63> COMMENT_CATS{{
    {"h1", "一级标题"},
    {"h1", "1级标题"},
    {"h1", "章节标题"},
    {"h1", "章标题"},
    {"h3", "二级节标题"},
    {"h3", "二级节"},
    {"h2", "一级节标题"},
    {"h2", "一级节"},
    {"h2", "二级标题"},
    // Word's names of the heading styles, as a table of rules lists them.
    {"h1", "标题1"},
    {"h2", "标题2"},
    {"h3", "标题3"},
    {"h2", "2级标题"},
    {"h3", "小节标题"},
    // 章, 节, 条: the third level of a chapter's numbering.
    {"h3", "条标题"},
    {"h2", "节标题"},
    {"h3", "三级标题"},
    {"h3", "3级标题"},
    {"conclusion", "结论标题"},
    {"ack_title", "致谢标题"},
    {"appendix_title", "附录标题"},
    {"ack", "致谢"},
    {"ack", "Acknowledgement"},
    {"ack", "Acknowledgements"},
    {"ack", "Acknowledgment"},
    {"ack", "Acknowledgments"},
    {"appendix", "附录"},
    {"appendix", "Appendix"},
    {"appendix", "Appendices"},
    {"toc", "目录"},
    {"figure_note", "图注"},
    {"figure_note", "图片来源"},
    {"figure_note", "图源"},
    {"figure_note", "图下说明"},
    {"figure", "图题"},
    {"figure", "图名"},
    {"figure", "图标题"},
    {"figure", "图表标题"},
    {"figure", "插图标题"},
    {"table_note", "表注"},
    {"table_note", "数据来源"},
    {"table_note", "资料来源"},
    {"table_note", "来源说明"},
    {"table_note", "注记"},
    {"table", "表题"},
    {"table", "表头"},
    {"table", "表标题"},
    {"footnote", "脚注"},
    {"reference", "参考文献"},
    {"reference", "参考资料"},
    {"reference", "引用文献"},
    {"reference", "References"},
    {"reference", "Bibliography"},
    {"reference_heading", "__REF_HEADING__"},
    {"en_keywords", "Key words"},
    {"keywords", "关键词"},
    {"en_abstract", "英文摘要"},
    {"abstract_title", "摘要标题"},
    {"abstract", "摘要"},
    // Only where the comment opens with one (opens_with_title).
    {"title", "题目"},
    {"title", "论文题目"},
    {"page", "页边距"},
    {"body", "正文"},
}};

}  // namespace detail

namespace {

// A comment names its subject first. The title is the subject only where the comment opens
// with it («论文题目排式…», «中文题目：…»); named further on it is where something else stands
// («排在论文题目正下方») or part of another name («原文献题目»).
bool opens_with_title(std::string_view text) {
    static const rx::Regex title("^\\s*(?:[中英]文|论文|设计|[（()）、或])*题目");
    return rx::match(title, text).has_value();
}

// A comment on the running head, the footer or the page numbers: whatever it names later
// («书眉与正文之间用下划线分隔»), its sizes and alignments are those of the page's margins.
bool opens_with_page_furniture(std::string_view text) {
    static const rx::Regex furniture("^\\s*(?:书眉|页眉|页脚|页码)");
    return rx::match(furniture, text).has_value();
}

// How many heading levels a comment names. A token inside a longer one of the table
// («节标题» in «小节标题») counts once, for the longer one.
int heading_levels_named(std::string_view text) {
    std::string rest(text);
    bool named[3] = {false, false, false};
    for (const auto& row : detail::COMMENT_CATS) {
        const int lvl = row.category == "h1" ? 0 : row.category == "h2" ? 1 : row.category == "h3" ? 2 : -1;
        if (lvl < 0) continue;
        for (auto pos = rest.find(row.token); pos != std::string::npos; pos = rest.find(row.token, pos + 1)) {
            named[lvl] = true;
            // Blanked in place, so that no shorter token finds it again.
            std::fill_n(rest.begin() + static_cast<std::ptrdiff_t>(pos), row.token.size(), ' ');
        }
    }
    return named[0] + named[1] + named[2];
}

std::optional<std::string_view> first_row_in(std::string_view s) {
    for (const auto& row : detail::COMMENT_CATS) {
        if (row.category == "title") continue;
        if (s.find(row.token) != std::string_view::npos) return row.category;
    }
    return std::nullopt;
}

// Later keys of `spec` replace earlier values; new keys go to the end.
void merge_into(Json& cats, const std::string& category, const Json& spec) {
    if (!cats.contains(category)) cats[category] = Json::object();
    Json& entry = cats[category];
    for (const auto& [key, value] : spec.items()) entry[key] = value;
}

}  // namespace

namespace {

// A comment whose subject is a figure, a table, a caption or a formula: it opens with one,
// or names one before it names the body text («图的编号与图题应置于图下方的居中位置…与正文
// 中一致»). Its requirements are no body requirements.
bool about_figure_or_table(std::string_view text) {
    static const rx::Regex opening("^\\s*(?:插图|附图|附表|题注|公式|图(?!书)|表(?![述达明示现扬]))");
    static const rx::Regex subject("题注|公式|图题|表题|图名|表名|图号|表号|图表|插图|表格|图片|图的|表的");
    if (rx::match(opening, text)) return true;
    const std::size_t body = text.find("正文");
    return rx::test(subject, text.substr(0, body));
}

}  // namespace

CommentCategory categorize_comment(std::string_view text) {
    // A word named late in a long comment (a contents comment listing the pages it covers)
    // must not decide it, so the head is tried first.
    if (opens_with_page_furniture(text)) return "misc";
    if (opens_with_title(text)) return "title";
    const std::string head = text::slice(text, 0, 20);
    std::optional<std::string_view> cat = first_row_in(head);
    if (!cat) cat = first_row_in(text);
    if (!cat) return "misc";
    if (*cat == "body" && about_figure_or_table(text)) return "misc";
    // A comment on the headings of several levels («一级标题用小3号字…二级标题…加粗») gives
    // no one level its requirements: its words belong to different levels.
    if ((*cat == "h1" || *cat == "h2" || *cat == "h3") && heading_levels_named(text) > 1) return "misc";
    return std::string(*cat);
}

ReferenceSplit split_reference_comment(std::string_view text) {
    static const rx::Regex marker{detail::REF_SPLIT_RE};
    // The marker's optional title and white space would be retried at every position of a
    // long blank run, quadratic in its length. So its fixed word is found first; the leftmost
    // match can begin no earlier than the white space before that word and one title (at most
    // 12 characters) before it, and the whole pattern is sought from there.
    static const rx::Regex word{"(?:内容|正文|条目)\\s*[：:]"};
    constexpr long MAX_TITLE_CHARS = 12;
    const auto w = rx::search(word, text);
    if (!w) return {std::nullopt, std::string(text)};
    const std::u32string before = text::decode(text.substr(0, w->start()));
    std::size_t from_cp = before.size();
    while (from_cp > 0 && text::is_space(before[from_cp - 1])) --from_cp;
    from_cp -= std::min<std::size_t>(from_cp, MAX_TITLE_CHARS);
    const std::size_t from = text::encode(std::u32string_view(before).substr(0, from_cp)).size();
    auto m = rx::search(marker, text, from);
    if (!m) return {std::nullopt, std::string(text)};
    return {text::rstrip_chars(text.substr(0, m->start()), "。.，,；; \t"),
            text::strip(text.substr(m->end()))};
}

CommentSpecs extract_comment_specs(const std::vector<CommentRecord>& comments_list) {
    CommentSpecs out;
    for (const auto& record : comments_list) {
        const std::string& text = record.text;
        const CommentCategory cat = categorize_comment(text);
        if (cat == "page") {
            out.page = parse_page_spec(text);
        } else if (cat == "reference") {
            const ReferenceSplit parts = split_reference_comment(text);
            if (parts.heading_part && !parts.heading_part->empty()) {
                Json spec = parse_comment_spec(*parts.heading_part);
                if (!spec.empty()) merge_into(out.cats, "reference_heading", spec);
            }
            if (!parts.content_part.empty()) {
                Json spec = parse_comment_spec(parts.content_part);
                if (!spec.empty()) merge_into(out.cats, "reference", spec);
            }
        } else if (cat != "misc") {
            Json spec = parse_comment_spec(text);
            if (!spec.empty()) merge_into(out.cats, cat, spec);
        }
    }
    out.count = static_cast<std::int64_t>(comments_list.size());
    return out;
}

namespace {

// The category of the row whose token a text names first; ties go to the table's order (a
// longer token before a shorter one it holds). The title counts only where the text opens
// with it. `at`: where the token stands, in bytes.
std::optional<std::string_view> earliest_row_in(std::string_view s, std::size_t* at = nullptr) {
    std::optional<std::string_view> best;
    std::size_t best_pos = std::string_view::npos;
    if (at) *at = std::string_view::npos;
    for (const auto& row : detail::COMMENT_CATS) {
        if (row.category == "title" || row.category == "reference_heading") continue;
        const std::size_t pos = s.find(row.token);
        if (pos < best_pos) {
            best = row.category;
            best_pos = pos;
        }
    }
    if (at) *at = best_pos;
    return best;
}

// The title of a page a rule opens with, as the category of that title: quoted
// («“摘要”用三号黑体», «“参考文献”四字…»), or a Latin title («ABSTRACT为三号…»). An unquoted
// Chinese word is the page's text as often as its title («参考文献为五号宋体»).
std::optional<CommentCategory> opening_title(std::string_view t) {
    static const rx::Regex quoted("^\\s*[“\"「『]\\s*([^”\"」』]{1,16}?)\\s*[”\"」』]");
    static const rx::Regex latin("^\\s*([A-Za-z][A-Za-z ]{1,30}?)\\s*(?:为|用|：|:|（|\\()");
    std::optional<rx::Match> m = rx::search(quoted, t);
    if (!m) m = rx::search(latin, t);
    if (!m) return std::nullopt;
    const std::string word = text::strip(m->str(1));
    if (is_reference_heading(word)) return CommentCategory("reference_heading");
    if (const std::optional<StructuralTitleCategory> page = classify_structural_title(word))
        return *page + "_title";
    return std::nullopt;
}

}  // namespace

// The characters a rule may say before the part it is about («论文», «全文», «中文»).
constexpr std::size_t MAX_LEAD_CHARS = 4;

std::optional<CommentCategory> stated_category(std::string_view clause) {
    static const rx::Regex label("^\\s*(?:\\d{1,2}\\s*[．.、](?!\\d)|[⒈-⒛⑴-⒇①-⑳]|[（(]\\d{1,2}[）)])\\s*");
    // A rule in brackets of its own («（图居中，与正文之间…）») opens with what it is about.
    static const rx::Regex bracket("^\\s*[（(【\\[]\\s*");
    const std::string t = rx::sub(bracket, "", rx::sub(label, "", clause, 1), 1);
    if (opens_with_page_furniture(t)) return CommentCategory("misc");
    if (opens_with_title(t)) return CommentCategory("title");
    if (std::optional<CommentCategory> title = opening_title(t)) return title;
    // «各级标题», «其他级别标题»: the headings of every level at once.
    static const rx::Regex every_level("各级标题|其他级别|其它级别|所有标题");
    if (rx::test(every_level, t)) return CommentCategory("misc");
    std::size_t at = 0;
    const std::optional<std::string_view> cat = earliest_row_in(t, &at);
    // «表中的文字为五号字体»: a figure's or a table's, whatever it names.
    if (!cat) return about_figure_or_table(t) ? std::optional<CommentCategory>("misc") : std::nullopt;
    // A rule opens with its part («正文：宋体…», «论文正文用…»); a part named further on, or
    // as the place of something else («按正文中参考文献引用的先后…»), is one the sentence
    // goes by («论文页码从第7部分（正文）…»).
    const std::string_view after = std::string_view(t).substr(at);
    const bool place_of = [&] {
        for (const auto& row : detail::COMMENT_CATS)
            if (row.category == *cat && text::starts_with(after, row.token))
                return text::starts_with(after.substr(row.token.size()), "中") ||
                       text::starts_with(after.substr(row.token.size()), "之间");
        return false;
    }();
    if (place_of || text::length(std::string_view(t).substr(0, at)) > MAX_LEAD_CHARS) return CommentCategory("misc");
    if (*cat == "body" && about_figure_or_table(t)) return CommentCategory("misc");
    if ((*cat == "h1" || *cat == "h2" || *cat == "h3") && heading_levels_named(t) > 1) return CommentCategory("misc");
    return std::string(*cat);
}

std::optional<CommentCategory> nearest_category_before(std::string_view told) {
    // Within the sentence the rule stands in, its own notes in brackets aside
    // («关键词（与摘要内容…空一行）：XXXX（小四号宋体…）» is the keywords').
    static const rx::Regex aside("[（(][^（()）]*[）)]");
    std::string bare(told), last;
    while ((last = rx::sub(aside, "", bare)) != bare) bare = last;
    std::string_view text = bare;
    for (std::string_view end : {"。", "；", ";"})
        if (const std::size_t at = text.rfind(end); at != std::string_view::npos) text = text.substr(at + end.size());
    std::optional<std::string_view> best;
    std::size_t best_end = 0;
    std::size_t best_start = 0;
    for (const auto& row : detail::COMMENT_CATS) {
        const std::size_t pos = text.rfind(row.token);
        if (pos == std::string_view::npos) continue;
        const std::size_t end = pos + row.token.size();
        // The later one; of two ending together, the longer, as the table's order has it.
        if (!best || end > best_end || (end == best_end && pos < best_start)) {
            best = row.category;
            best_end = end;
            best_start = pos;
        }
    }
    if (!best) return std::nullopt;
    // A title in quotes («打印“摘要”二字») is the page's title.
    const std::string_view before = text.substr(0, best_start);
    const std::string_view after = text.substr(best_end);
    if (text::ends_with(before, "“") && text::starts_with(after, "”")) {
        const std::string word(text.substr(best_start, best_end - best_start));
        if (is_reference_heading(word)) return CommentCategory("reference_heading");
        if (const std::optional<StructuralTitleCategory> page = classify_structural_title(word)) return *page + "_title";
    }
    if (*best == "body" && about_figure_or_table(text)) return CommentCategory("misc");
    return std::string(*best);
}

std::optional<CommentCategory> same_as_category(std::string_view text) {
    // «与一级标题格式一致», «格式设置与论文题目一致», «其它格式与中文摘要一致», «同一级标题».
    static const rx::Regex same(
        "(?:与|同)\\s*([^，,。；;（()）与同]{1,12}?)\\s*(?:的)?\\s*(?:格式|字体|要求|样式|设置)*\\s*(?:一致|相同)");
    for (const rx::Match& m : rx::finditer(same, text)) {
        // «空行的格式设置与此行一致», «空行格式与正文内容一致»: the blank lines' format, not the part's.
        std::string_view before = text.substr(0, m.start());
        for (std::string_view sep : {"，", ",", "；", ";"})
            if (const std::size_t at = before.rfind(sep); at != std::string_view::npos) before = before.substr(at + sep.size());
        if (text::contains(before, "空行")) continue;
        const std::string what = text::strip(m.str(1));
        if (opens_with_title(what)) return CommentCategory("title");
        if (const std::optional<std::string_view> cat = earliest_row_in(what)) return std::string(*cat);
    }
    return std::nullopt;
}

Json to_json(const CommentSpecs& specs) {
    Json j = Json::object();
    j["cats"] = specs.cats;
    j["page"] = specs.page;
    j["count"] = specs.count;
    return j;
}

}  // namespace qorv::docxutils
