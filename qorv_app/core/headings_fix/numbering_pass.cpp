// Automatic list numbering of body paragraphs turned into plain text: the label Word shows
// («1、», «(2)», «[3]») is written at the start of the paragraph and the paragraph's own
// w:numPr removed, so the words the reader saw stay. Where the label cannot be worked out
// for certain, the numbering stays and the paragraph gets a hint; so it does where items of its
// list after it keep Word's numbering, which counts on from it.
#include <algorithm>
#include <array>
#include <map>

#include "qorv_app/core/common/numbers.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/levels.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/formatting_detail.hpp"

namespace qorv::headings_fix {

namespace {

using docxutils::MC_FALLBACK;

const std::string NUMBERING_HINT =
    "此段使用 Word 自动编号，其编号无法可靠转换为文字，已保留自动编号。如需统一格式，请手动将编号改为文字。";
const std::string COUNTED_ON_HINT =
    "此段的 Word 自动编号与其后保留自动编号的同一列表各项连续计数，转为文字会使其后各项的编号改变，已保留自动编号。"
    "如需统一格式，请手动将整个列表的编号改为文字。";

std::string roman(std::int64_t n, bool upper) {
    static const std::array<std::pair<int, const char*>, 13> T = {{{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                                   {100, "c"}, {90, "xc"}, {50, "l"}, {40, "xl"},
                                                                   {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}}};
    std::string out;
    for (auto [v, s] : T)
        while (n >= v) {
            out += s;
            n -= v;
        }
    return upper ? text::upper(out) : out;
}

std::optional<std::string> chinese_counting(std::int64_t n) {
    static const char* const D[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    if (n <= 0 || n > 99) return std::nullopt;
    if (n < 10) return std::string(D[n]);
    std::string out = n / 10 == 1 ? "" : D[n / 10];
    out += "十";
    if (n % 10) out += D[n % 10];
    return out;
}

// The number n in the format of a numbering level; none when we cannot be sure of Word's form.
std::optional<std::string> format_number(std::int64_t n, const std::string& fmt) {
    if (fmt == "decimal") return std::to_string(n);
    if (n < 0) return std::nullopt;
    if (fmt == "none") return std::string();
    if (fmt == "decimalZero") return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
    if (fmt == "decimalFullWidth" || fmt == "decimalFullWidth2") {
        std::string out;
        for (char c : std::to_string(n)) text::append(out, U'\uFF10' + static_cast<char32_t>(c - '0'));
        return out;
    }
    if (fmt == "upperLetter" || fmt == "lowerLetter") {
        if (n < 1 || n > 780) return std::nullopt;
        // Word repeats the letter: 27 → AA, 53 → AAA.
        char c = static_cast<char>((fmt == "upperLetter" ? 'A' : 'a') + (n - 1) % 26);
        return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), c);
    }
    if (fmt == "upperRoman" || fmt == "lowerRoman") {
        if (n < 1 || n > 3999) return std::nullopt;
        return roman(n, fmt == "upperRoman");
    }
    if (fmt == "chineseCounting" || fmt == "japaneseCounting") return chinese_counting(n);
    if (fmt == "chineseCountingThousand" || fmt == "taiwaneseCountingThousand") {
        if (n >= 1 && n <= 9) return chinese_counting(n);
        return std::nullopt;
    }
    if (fmt == "ideographDigital") {
        static const char* const D[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
        std::string out;
        for (char c : std::to_string(n)) out += D[c - '0'];
        return out;
    }
    if (fmt == "decimalEnclosedCircle" || fmt == "decimalEnclosedCircleChinese") {
        if (n < 1 || n > 20) return std::nullopt;
        std::string out;
        text::append(out, U'\u2460' + static_cast<char32_t>(n - 1));
        return out;
    }
    return std::nullopt;  // bullets, ordinals and the rest
}

// The numbering part, and the lists that paragraph styles apply (their labels depend on
// paragraphs this pass does not count).
struct Numbering {
    docxutils::NumberingTable table;
    std::set<std::string> style_num_ids;
};

Numbering read_numbering(const Element* numbering_root, const Element* styles_root) {
    Numbering nb;
    nb.table = docxutils::read_numbering(numbering_root);
    if (styles_root)
        for (const Element* st : styles_root->findall(wn::style))
            if (auto np = docxutils::numpr_of(st->find(wn::pPr)); np && np->num_id) nb.style_num_ids.insert(*np->num_id);
    return nb;
}

// The label Word shows on each directly numbered paragraph (keyed by paragraph), or none
// where it cannot be made for certain. Counting runs over every numbered paragraph of the
// document, whatever the pass later does with it.
std::map<const Element*, std::optional<std::pair<std::string, std::string>>> labels_of(
    const std::vector<Element*>& paras, const ParagraphSet& skip_count, const Numbering& nb) {
    std::map<const Element*, std::optional<std::pair<std::string, std::string>>> out;
    // The list an abstract definition's counters belong to; shared definitions are uncertain.
    std::map<std::string, std::set<std::string>> users;
    for (const Element* p : paras) {
        const Element* ppr = p->find(wn::pPr);
        const Element* np = ppr ? ppr->find(wn::numPr) : nullptr;
        auto nid = docxutils::child_val(np, wn::numId);
        if (!nid || *nid == "0") continue;
        auto it = nb.table.nums.find(*nid);
        if (it != nb.table.nums.end()) users[it->second.abstract_id].insert(*nid);
    }
    std::map<std::string, std::map<int, std::int64_t>> counters;  // abstract id -> level -> value
    for (const Element* p : paras) {
        if (skip_count.count(p)) continue;
        const Element* ppr = p->find(wn::pPr);
        const Element* np = ppr ? ppr->find(wn::numPr) : nullptr;
        if (!np) continue;
        auto nid = docxutils::child_val(np, wn::numId);
        if (!nid || *nid == "0") continue;
        std::int64_t il = 0;
        if (auto v = docxutils::child_val(np, wn::ilvl)) il = num::parse_int(*v).value_or(-1);
        auto nit = nb.table.nums.find(*nid);
        const docxutils::AbstractNumbering* a = nullptr;
        if (nit != nb.table.nums.end()) {
            auto ait = nb.table.abstracts.find(nit->second.abstract_id);
            if (ait != nb.table.abstracts.end()) a = &ait->second;
        }
        bool certain = a && !a->linked && il >= 0 && il <= 8 && !nit->second.level_override &&
                       !nb.style_num_ids.count(*nid) && users[nit->second.abstract_id].size() == 1 &&
                       a->levels.count(static_cast<int>(il));
        if (!certain) {
            out[p] = std::nullopt;
            continue;
        }
        const int L = static_cast<int>(il);
        auto& cnt = counters[nit->second.abstract_id];
        auto start_of = [&](int lv) {
            auto so = nit->second.start_override.find(lv);
            if (so != nit->second.start_override.end()) return so->second;
            auto li = a->levels.find(lv);
            return li != a->levels.end() ? li->second.start : std::int64_t{1};
        };
        if (cnt.count(L)) ++cnt[L];
        else cnt[L] = start_of(L);
        for (auto c = cnt.upper_bound(L); c != cnt.end();) c = cnt.erase(c);
        const docxutils::NumberingLevel& lv = a->levels.at(L);
        if (!lv.text || lv.restart_set) {
            out[p] = std::nullopt;
            continue;
        }
        // Fill %1..%9 from the counters of those levels.
        std::string label;
        bool ok = true;
        const std::string& tx = *lv.text;
        for (std::size_t k = 0; k < tx.size(); ++k) {
            if (tx[k] == '%' && k + 1 < tx.size() && tx[k + 1] >= '1' && tx[k + 1] <= '9') {
                int ref = tx[k + 1] - '1';
                ++k;
                auto li = a->levels.find(ref);
                if (li == a->levels.end() || ref > L) {
                    ok = false;
                    break;
                }
                std::int64_t value = cnt.count(ref) ? cnt[ref] : start_of(ref);
                std::string fmt = (lv.is_lgl && ref < L) ? "decimal" : li->second.fmt;
                auto s = format_number(value, fmt);
                if (!s) {
                    ok = false;
                    break;
                }
                label += *s;
            } else {
                label += tx[k];
            }
        }
        if (ok && lv.fmt == "bullet") ok = false;
        if (ok && !text::valid_utf8(label)) ok = false;
        if (ok)
            for (char32_t c : text::decode(label))
                if (c >= 0xE000 && c <= 0xF8FF) ok = false;  // symbol-font glyphs
        if (ok) out[p] = std::make_pair(label, lv.suff);
        else out[p] = std::nullopt;
    }
    return out;
}

bool is_caption_style(const std::optional<std::string>& sid, const docxutils::StyleTable& styles_map) {
    if (!sid) return false;
    const docxutils::StyleEntry* e = styles_map.find(std::string_view(*sid));
    return docxutils::is_caption_style_name(*sid, e && e->name ? *e->name : std::string());
}

// Writes the label as the paragraph's first run, in the look of its first text run, wherever
// that stands (a tracked insertion, a hyperlink): a label without run properties would read as
// unformatted to the next correction.
void write_label(Element& p, const std::string& label, const std::string& suff) {
    auto r = p.make(wn::r);
    const Element* first_run = nullptr;
    for (const Element* c : detail::runs_of(p))
        if (detail::is_text_run(*c)) {
            first_run = c;
            break;
        }
    if (first_run)
        if (const Element* rpr = first_run->find(wn::rPr)) {
            Element* copy = r->append(wn::rPr);
            for (const auto& c : rpr->children()) {
                // The simple run properties (fonts, size, bold ...); a tracked change of them is
                // history, not look.
                if (c->tag == wn::rPrChange) continue;
                Element* e = copy->append(c->tag);
                e->attrs = c->attrs;
            }
        }
    std::string shown = label;
    if (suff == "space") shown += " ";
    Element* t = r->append(wn::t);
    t->text = shown;
    t->set(docxutils::XML_SPACE, "preserve");
    if (suff != "space" && suff != "nothing") r->append(wn::tab);
    const Element* ppr = p.find(wn::pPr);
    std::size_t at = ppr ? p.index_of(ppr) + 1 : 0;
    p.insert(at, std::move(r));
}

// Writes the first-line or hanging indent `ind` (the indent keys of a ParaPropsRecord) as the
// paragraph's own, in place of the one it states; its other indent attributes stay. One in
// twips gets a zero in characters beside it, as Word writes it, so that no indent in
// characters its style states outranks it.
void keep_list_indent(Element& ppr, const docxutils::ParaPropsRecord& ind) {
    static const std::pair<std::string_view, const std::string*> ATTRS[] = {
        {"hangingChars", &wn::hangingChars}, {"leftChars", &wn::leftChars},           {"hanging", &wn::hanging},
        {"left", &wn::left},                 {"firstLineChars", &wn::firstLineChars}, {"firstLine", &wn::firstLine}};
    Element* e = ppr.find(wn::ind);
    if (e == nullptr) e = detail::place_in_sequence(ppr, ppr.make(wn::ind), detail::PPR_SEQUENCE);
    for (const auto& [key, attr] : ATTRS) e->erase_attr(*attr);
    for (const auto& [key, attr] : ATTRS)
        if (const Json* v = js::get(ind, key); v && v->is_string()) e->set(*attr, v->get<std::string>());
    if (!js::get(ind, "hangingChars") && !js::get(ind, "firstLineChars")) e->set(wn::firstLineChars, "0");
}

}  // namespace

namespace detail {

ChangeList remove_numbering_pass(Element& root, std::optional<std::int64_t> first_chap,
                                 std::optional<std::int64_t> ref_start, const ParagraphSet& tbl_ps,
                                 const CaptionTargetMap& cap_targets, const docxutils::StyleTable& styles_map,
                                 const StyleIdSet& heading_sids, const Element* numbering_root,
                                 const Element* styles_root, const ParagraphSet* headings,
                                 const std::unordered_map<const Element*, docxutils::ParaPropsRecord>* list_indents,
                                 const reading::ThesisReading* reading) {
    ChangeList out;
    const std::vector<Element*> paras = root.iter(wn::p);
    // Fallback copies repeat what mc:Choice shows; they take no place in the count. Only
    // numbered paragraphs are ever asked about, so only they are looked up.
    ParagraphSet fallback;
    for (Element* p : paras) {
        const Element* ppr = p->find(wn::pPr);
        if (!ppr || !ppr->find(wn::numPr)) continue;
        for (const Element* a = p->parent(); a; a = a->parent())
            if (a->tag == MC_FALLBACK) {
                fallback.insert(p);
                break;
            }
    }
    const Numbering nb = read_numbering(numbering_root, styles_root);
    const auto labels = labels_of(paras, fallback, nb);
    // First what each numbered paragraph would become, then what it may: Word counts every
    // paragraph of a list, so one written out takes its place in the count from the items
    // after it that Word still numbers, and they would show other labels.
    enum class Step { stays, note, label };
    struct Numbered {
        Element* p;
        std::string num_id;
        std::int64_t level;
        Step step;
        std::string excerpt;
    };
    std::vector<Numbered> numbered;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        Element& p = *paras[i];
        const auto idx = static_cast<std::int64_t>(i);
        // The tests are questions only, so the cheap ones that pass over most paragraphs go first.
        Element* ppr = p.find(wn::pPr);
        Element* np = ppr ? ppr->find(wn::numPr) : nullptr;
        if (!np || fallback.count(&p)) continue;
        auto nid = docxutils::child_val(np, wn::numId);
        // numId 0 switches off numbering a style would give: removing it would add numbers.
        // Without a numId of its own the paragraph is numbered by its style's list, whose
        // labels are never written out.
        if (!nid || *nid == "0") continue;
        std::int64_t level = 0;
        if (auto v = docxutils::child_val(np, wn::ilvl)) level = num::parse_int(*v).value_or(0);
        Numbered n{&p, *nid, level, Step::stays, {}};
        auto decide = [&]() -> Step {
            if (!first_chap || idx <= *first_chap || (ref_start && idx >= *ref_start)) return Step::stays;
            if (tbl_ps.count(&p) || cap_targets.count(&p) || (headings && headings->count(&p)) || detail::has_image(&p))
                return Step::stays;
            // Body text as the reading gives it, and nothing else: an empty numbered line keeps its
            // label where Word shows it.
            if (reading) {
                const reading::ParagraphReading* r = reading->of(p);
                if (!r || r->role != reading::Role::body) return Step::stays;
            }
            std::string t = stripped_text(p);
            if (!t.empty()) {
                if (docxutils::is_toc_residue(t) || detail::para_has_toc_field(p)) return Step::stays;
                if (detail::is_toc_style(detail::cur_style_id(p), styles_map, heading_sids)) return Step::stays;
                if (docxutils::is_structural_title(t)) return Step::stays;
            }
            if (detail::is_heading_para(p, styles_map, heading_sids)) return Step::stays;
            if (is_caption_style(detail::cur_style_id(p), styles_map)) return Step::stays;
            n.excerpt = t.empty() ? "（空段）" : first_chars(t, 40);
            auto lit = labels.find(&p);
            return lit == labels.end() || !lit->second ? Step::note : Step::label;
        };
        n.step = decide();
        numbered.push_back(std::move(n));
    }
    // From the last paragraph back: the deepest level of each list that Word still numbers
    // further on. An item written out at that level or above it would shift those labels (a
    // deeper item restarts after it, or shows its number in «%1.%2»); it keeps its numbering.
    std::map<std::string, std::int64_t> numbered_after;
    std::vector<bool> counted_on(numbered.size(), false);
    for (std::size_t k = numbered.size(); k-- > 0;) {
        Numbered& n = numbered[k];
        auto it = numbered_after.find(n.num_id);
        if (n.step == Step::label && it != numbered_after.end() && it->second >= n.level) {
            n.step = Step::note;
            counted_on[k] = true;
        }
        if (n.step != Step::label) {
            if (it == numbered_after.end()) numbered_after[n.num_id] = n.level;
            else it->second = std::max(it->second, n.level);
        }
    }
    for (std::size_t k = 0; k < numbered.size(); ++k) {
        const Numbered& n = numbered[k];
        if (n.step == Step::stays) continue;
        Element& p = *n.p;
        if (n.step == Step::note) {
            ChangeRecord r = make_record("numbering_note", n.excerpt, 0, "自动编号(numPr)",
                                         counted_on[k] ? "未修改（其后同一列表仍为自动编号）" : "未修改（编号无法可靠转为文字）",
                                         "已保留自动编号", 0.9, &p);
            r.note = counted_on[k] ? COUNTED_ON_HINT : NUMBERING_HINT;
            out.push_back(std::move(r));
            continue;
        }
        Element* ppr = p.find(wn::pPr);
        const auto& label = *labels.at(&p);
        if (!label.first.empty() || label.second == "space") write_label(p, label.first, label.second);
        ppr->remove(ppr->find(wn::numPr));
        if (list_indents)
            if (auto li = list_indents->find(&p); li != list_indents->end()) keep_list_indent(*ppr, li->second);
        out.push_back(make_record("numbering", n.excerpt, 0, "自动编号(numPr)", "自动编号已转为正文", "自动编号已转为正文", 0.95, &p));
    }
    return out;
}

}  // namespace detail

}  // namespace qorv::headings_fix
