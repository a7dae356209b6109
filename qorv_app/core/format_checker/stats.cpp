// Statistics of one thesis, the reference-list start, the issue ranks and the exact decimal
// arithmetic that the numbering and reference checks share.
#include <openssl/bn.h>

#include <algorithm>
#include <memory>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_checker/checks.hpp"

namespace qorv::format_checker {

std::string_view severity_text(Severity severity) {
    switch (severity) {
        case Severity::high: return "高";
        case Severity::mid: return "中";
        case Severity::low: return "低";
        case Severity::info: break;
    }
    return "info";
}

// ---- CountMap ------------------------------------------------------------------------

void CountMap::add(const std::string& key, std::int64_t n) {
    auto it = index_.find(key);
    if (it == index_.end()) {
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, n);
    } else {
        entries_[it->second].second += n;
    }
}

std::int64_t CountMap::get(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? 0 : entries_[it->second].second;
}

std::vector<std::pair<std::string, std::int64_t>> CountMap::top_by_count(std::size_t n) const {
    auto out = entries_;
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (out.size() > n) out.resize(n);
    return out;
}

// ---- Reference start and statistics -------------------------------------------------

std::optional<std::size_t> find_ref_start(const Paragraphs& paras) {
    for (std::size_t i = 0; i < paras.size(); ++i)
        if (docxutils::is_reference_heading(text::strip(paras[i].text))) return i;
    return std::nullopt;
}

namespace {

// The attribute text when present and not empty.
std::optional<std::string> nonempty_attr(const xml::Element* e, const std::string& name) {
    if (!e) return std::nullopt;
    const std::string* v = e->get(name);
    if (!v || v->empty()) return std::nullopt;
    return *v;
}

}  // namespace

Stats collect_stats(const zipio::Archive& z, const xml::Element& root, const Paragraphs& paras) {
    static const std::string rFonts = W + "rFonts";
    static const std::string eastAsia = W + "eastAsia";
    static const std::string sz = W + "sz";

    Stats st;
    // Every run of the main part counts, whatever holds it: table cells, text boxes, both
    // branches of a markup-compatibility alternative.
    root.walk([&](const xml::Element& e) {
        if (e.tag != docxutils::tag::r) return;
        const xml::Element* rpr = e.find(docxutils::tag::rPr);
        if (!rpr) return;
        if (auto f = nonempty_attr(rpr->find(rFonts), eastAsia)) st.font_c.add(*f);
        if (auto s = nonempty_attr(rpr->find(sz), docxutils::tag::val)) st.sz_c.add(*s);
    });

    const std::optional<std::size_t> ref_start = find_ref_start(paras);
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const ParagraphRecord& p = paras[i];
        const std::string style = p.style.value_or("");
        const Json& ppr = p.pPr.is_object() ? p.pPr : Json::object();

        // Hundredths of a character and twips share one counter, as the document writes them.
        std::optional<std::string> indent;
        if (js::nonempty_text(ppr, "firstLineChars"))
            indent = js::text_at(ppr, "firstLineChars");
        else if (js::nonempty_text(ppr, "firstLine"))
            indent = js::text_at(ppr, "firstLine");
        st.firstline_c.add(indent.value_or("None"));

        // A number at the start of a table cell or a contents line makes no heading.
        const std::optional<int> level = p.in_table || docxutils::is_toc_paragraph(p)
                                             ? std::nullopt
                                             : docxutils::detect_heading(text::strip(p.text)).level;
        const bool heading_style = text::starts_with(style, "Heading") || p.heading_style;
        const bool is_heading = level.has_value() || heading_style;
        const bool in_refs = ref_start && i >= *ref_start;

        if (level) (heading_style ? st.heading_builtin : st.heading_custom) += 1;
        if (!is_heading && !in_refs && !p.in_table) {
            st.body_total += 1;
            if (!indent) st.body_no_indent += 1;
        }
    }

    st.margins = docxutils::margins(root);
    st.tables = docxutils::tables(root);
    for (const std::string& name : z.names())
        if (text::starts_with(name, "word/media/") && !text::ends_with(name, "/")) st.media += 1;
    st.para_count = static_cast<std::int64_t>(paras.size());
    return st;
}

// ---- Exact decimal arithmetic -------------------------------------------------------

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn_from(const std::string& canon) {
    BIGNUM* b = nullptr;
    if (BN_dec2bn(&b, canon.c_str()) == 0 || !b) throw Error("十进制数转换失败：" + canon);
    return Bn(b);
}

std::string bn_text(const BIGNUM* b) {
    char* s = BN_bn2dec(b);
    if (!s) throw Error("十进制数转换失败");
    std::string out(s);
    OPENSSL_free(s);
    return out;
}

}  // namespace

namespace detail {

std::string dec_canon(std::string_view digits) {
    std::string out;
    for (char32_t c : text::decode(digits)) {
        const int d = text::digit_value(c);
        if (d < 0) continue;
        if (out.empty() && d == 0) continue;
        out.push_back(static_cast<char>('0' + d));
    }
    return out.empty() ? "0" : out;
}

int dec_cmp(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string dec_add(const std::string& a, std::int64_t k) {
    // Fast path: most thesis numbers are small.
    if (a.size() < 18 && k > -(std::int64_t{1} << 60) && k < (std::int64_t{1} << 60))
        return std::to_string(std::stoll(a) + k);
    Bn b = bn_from(a);
    const BN_ULONG mag = k < 0 ? static_cast<BN_ULONG>(-(k + 1)) + 1 : static_cast<BN_ULONG>(k);
    if ((k < 0 ? BN_sub_word(b.get(), mag) : BN_add_word(b.get(), mag)) != 1) throw Error("十进制数运算失败");
    return bn_text(b.get());
}

}  // namespace detail

}  // namespace qorv::format_checker
