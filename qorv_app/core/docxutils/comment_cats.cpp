// Sorting template comments into categories and folding them into one CommentSpecs.
#include <algorithm>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"

namespace qorv::docxutils {

namespace detail {

// Row order matters: a longer token stands before a shorter one of another category that it
// contains («致谢标题» before «致谢», «图表标题» before «表标题»).
const std::array<CommentCatRow, 59> COMMENT_CATS{{
    {"h1", "一级标题"},
    {"h1", "1级标题"},
    {"h1", "章节标题"},
    {"h1", "章标题"},
    {"h3", "二级节标题"},
    {"h3", "二级节"},
    {"h2", "一级节标题"},
    {"h2", "一级节"},
    {"h2", "二级标题"},
    {"h2", "2级标题"},
    {"h3", "小节标题"},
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

Json to_json(const CommentSpecs& specs) {
    Json j = Json::object();
    j["cats"] = specs.cats;
    j["page"] = specs.page;
    j["count"] = specs.count;
    return j;
}

}  // namespace qorv::docxutils
