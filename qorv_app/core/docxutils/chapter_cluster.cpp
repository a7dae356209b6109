#include "qorv_app/core/docxutils/chapter_cluster.hpp"

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace qorv::docxutils {

namespace {

template <typename TextAt>
std::set<std::size_t> demote(std::size_t n, TextAt text_at) {
    std::vector<std::size_t> chap_idx;
    for (std::size_t i = 0; i < n; ++i)
        if (is_chapter_candidate(text_at(i))) chap_idx.push_back(i);
    // Candidates are ascending, so a close neighbour of any candidate is an adjacent one.
    std::set<std::size_t> out;
    for (std::size_t k = 0; k + 1 < chap_idx.size(); ++k) {
        if (chap_idx[k + 1] - chap_idx[k] <= K_CLUSTER) {
            out.insert(chap_idx[k]);
            out.insert(chap_idx[k + 1]);
        }
    }
    return out;
}

// The first line of the contents [first, last] that names a numbered chapter («1 前言 15»,
// «第1章 绪论……1»), without its page number and its blanks; none where no line does.
std::optional<std::string> first_numbered_chapter(const std::vector<FrontMatterParagraph>& ps, std::size_t first,
                                                  std::size_t last) {
    static const rx::Regex page_number("[\\s.．…·・\\-—_]*(?:\\d{1,4}|[IVXLCivxlc]{1,8})$");
    for (std::size_t i = first; i <= last; ++i) {
        if (ps[i].passed_over || ps[i].text.empty()) continue;
        const std::string title = text::strip(rx::sub(page_number, "", ps[i].text));
        if (title.empty() || detect_heading(title).level != 1 || is_structural_title(title)) continue;
        if (detail::looks_like_body_despite_heading_style(title)) continue;
        return text::remove_space(title);
    }
    return std::nullopt;
}

}  // namespace

bool is_chapter_candidate(std::string_view text) {
    static const rx::Regex re(CHAP_CAND);
    const std::string t = text::strip(text);
    // The pattern opens with «第»: most paragraphs are spared it.
    if (!text::starts_with(t, "第") || !rx::match(re, t)) return false;
    return !detail::reads_as_outline_line(t);
}

namespace {

// A line's title without its page number at the end («3.4.1光电传感器选型13», «摘要Ⅰ»,
// «第2章 设计……6») and its blanks, as a contents line and the heading it names compare.
std::string contents_title_of(std::string_view line) {
    static const rx::Regex page_number("[\\s.．…·・\\-—_]*(?:\\d{1,4}|(?<![A-Za-z])[IVXLCivxlc]{1,8}|[\\x{2160}-\\x{217F}]{1,4})$");
    return text::remove_space(text::strip(rx::sub(page_number, "", text::strip(line))));
}

// The title a chapter's contents line names without the chapter label before it («第1章 绪论»,
// «1 绪论» and «Chapter 1: Introduction» name «绪论» and «Introduction»), or the empty text
// where no chapter label opens it: the body may number a chapter otherwise than its contents
// do. Sections keep their numbers: «2.1 引言» and «3.1 引言» are two lines.
std::string unlabelled_title_of(const std::string& title) {
    static const rx::Regex label(std::string("^(?:") + std::string(CHAPTER_ORDINAL) +
                                 "[章篇编]|\\d{1,3}(?![\\d.．]\\d)|(?i:chapter)\\s*(?:\\d{1,3}|[A-Za-z]+)|"
                                 "(?i:(?:the)?[A-Za-z]+chapter))[\\s:：.．、,，\\-–—]*");
    const std::optional<rx::Match> m = rx::match(label, title);
    if (!m || m->str(0).size() >= title.size()) return {};
    const std::string rest = title.substr(m->str(0).size());
    return text::length(rest) >= 2 ? rest : std::string();
}

// A typed contents under the title at `title`: its lines are those up to the first paragraph
// that repeats a title they list (the body's first heading, numbered as they number it or
// otherwise), where most of them end in a page number or all read as headings. None where no
// line repeats one, or the lines read otherwise.
std::optional<std::pair<std::size_t, std::size_t>> typed_contents(const std::vector<FrontMatterParagraph>& ps,
                                                                  std::size_t title) {
    static const rx::Regex ends_in_page("(?:\\d{1,4}|[\\x{2160}-\\x{217F}]{1,4}|(?<![A-Za-z])[IVXivx]{1,6})\\s*$");
    std::set<std::string> listed, listed_unlabelled;
    std::size_t lines = 0, paged = 0, headed = 0;
    std::optional<std::size_t> first, last;
    for (std::size_t j = title + 1; j < ps.size(); ++j) {
        if (ps[j].passed_over || ps[j].text.empty()) continue;
        const std::string t = contents_title_of(ps[j].text);
        if (t.empty()) continue;
        const std::string unlabelled = unlabelled_title_of(t);
        // Its title as typed, blanks kept: «Chapter 1 Introduction» reads as a chapter so.
        static const rx::Regex page_number("[\\s.．…·・\\-—_]*(?:\\d{1,4}|(?<![A-Za-z])[IVXLCivxlc]{1,8}|[\\x{2160}-\\x{217F}]{1,4})$");
        const std::string typed = text::strip(rx::sub(page_number, "", text::strip(ps[j].text)));
        if (listed.count(t) || (!unlabelled.empty() && listed_unlabelled.count(unlabelled))) {
            // The body repeats a listed title: most lines must read as contents lines.
            if (!first || lines < 3 || (paged * 2 < lines && headed < lines)) return std::nullopt;
            return std::make_pair(*first, *last);
        }
        const bool page = rx::test(ends_in_page, ps[j].text);
        const bool heading = detect_heading(t).level.has_value() || english_chapter_number(typed).has_value() ||
                             is_structural_title(t) || is_reference_heading(t);
        // A line that is neither is running text: the title named no list.
        if (!page && !heading) return std::nullopt;
        listed.insert(t);
        if (!unlabelled.empty()) listed_unlabelled.insert(unlabelled);
        ++lines;
        if (page) ++paged;
        if (heading) ++headed;
        if (!first) first = j;
        last = j;
    }
    return std::nullopt;
}

}  // namespace

std::size_t chapter_search_start(std::size_t count, std::size_t stop,
                                 const std::function<FrontMatterParagraph(std::size_t)>& at) {
    return front_matter_end(count, stop, at).start;
}

FrontMatterEnd front_matter_end(std::size_t count, std::size_t stop,
                                const std::function<FrontMatterParagraph(std::size_t)>& at) {
    const std::size_t n = std::min(count, stop);
    std::vector<FrontMatterParagraph> ps;
    ps.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        ps.push_back(at(i));
        ps.back().text = text::strip(ps.back().text);
    }
    auto contents_entry = [&](std::size_t i) {
        return !ps[i].passed_over && (ps[i].contents_line || is_contents_text(ps[i].text));
    };
    auto blank = [&](std::size_t i) { return ps[i].passed_over || (!ps[i].contents_line && ps[i].text.empty()); };
    // A line of marks alone between contents lines («∶», «……») leaves out some of them.
    auto elided = [&](std::size_t i) { return !ps[i].passed_over && !ps[i].text.empty() && !holds_letter(ps[i].text); };
    auto contents_title = [&](std::size_t i) {
        if (ps[i].passed_over || ps[i].contents_line) return false;
        // Each title holds «目», or a «c» of either case: most paragraphs are spared the folding.
        const std::string& t = ps[i].text;
        if (!text::contains(t, "目") && t.find_first_of("cC") == std::string::npos) return false;
        // A template's title may carry its rule in brackets («目    录（黑体小三，居中）»).
        static const rx::Regex bracketed("[（(][^（）()]*[）)]");
        const std::string compact = text::lower(text::remove_space(rx::sub(bracketed, "", ps[i].text)));
        return compact == "目录" || compact == "目次" || compact == "contents" || compact == "tableofcontents";
    };
    // The table of contents: its first line, or a contents title with lines under it; then
    // every line that follows, empty paragraphs between them passed over.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t first = i;
        if (contents_title(i)) {
            std::size_t j = i + 1;
            while (j < n && blank(j)) ++j;
            if (j >= n || !contents_entry(j)) {
                if (const auto typed = typed_contents(ps, i)) {
                    std::size_t body = typed->second + 1;
                    while (body < n && blank(body)) ++body;
                    return {body, typed};
                }
                continue;
            }
            first = j;
        } else if (!(ps[i].contents_line && !ps[i].passed_over)) {
            continue;
        }
        std::size_t last = first;
        for (std::size_t j = first + 1; j < n && (blank(j) || elided(j) || contents_entry(j)); ++j)
            if (contents_entry(j)) last = j;
        // Where the contents list a numbered chapter, the body begins at the line that title
        // stands on: the forms bound between the contents and the thesis (a task book, an
        // opening report) number their own sections «1 …», «2 …», and open no chapter.
        if (const std::optional<std::string> chapter = first_numbered_chapter(ps, first, last))
            for (std::size_t j = last + 1; j < n; ++j)
                if (!ps[j].passed_over && !ps[j].contents_line && text::remove_space(ps[j].text) == *chapter)
                    return {j, std::make_pair(first, last)};
        return {last + 1, std::make_pair(first, last)};
    }
    // No contents: after the abstract, Chinese and English (the first title of each).
    std::optional<std::size_t> zh, en;
    for (std::size_t i = 0; i < n; ++i) {
        if (ps[i].passed_over || ps[i].contents_line || ps[i].text.empty()) continue;
        const auto cat = classify_structural_title(ps[i].text);
        if (cat == "abstract" && !zh) zh = i;
        if (cat == "en_abstract" && !en) en = i;
    }
    if (zh || en) return {std::max(zh.value_or(0), en.value_or(0)) + 1, std::nullopt};
    return {0, std::nullopt};
}

std::set<std::size_t> demoted_chapter_indices(const std::vector<ParagraphRecord>& paras) {
    return demote(paras.size(), [&](std::size_t i) -> std::string_view { return paras[i].text; });
}

std::set<std::size_t> demoted_chapter_indices(const std::vector<std::string>& texts) {
    return demote(texts.size(), [&](std::size_t i) -> std::string_view { return texts[i]; });
}

}  // namespace qorv::docxutils
