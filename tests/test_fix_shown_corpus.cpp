// What a reader sees of every real thesis before and after the correction, with no profile
// and with the profile of every real template: LibreOffice renders each source once and its
// copies in one batch to plain text (numbering labels and field results included), and the
// lines outside the reference list must stay as they were, compared as the shared tool
// shown_text.py compares them. The outline (what the navigation pane shows) gains no heading
// made from a list item and no level that turns the order of two headings round; chapter
// titles keep their labels; body paragraphs keep their alignment unless the profile asks for
// another; centred captions stay centred. One test per thesis, so that ctest spreads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <unordered_map>
#include <array>
#include <functional>
#include <set>
#include <tuple>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/corpus.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_shown_corpus {

namespace fs = std::filesystem;
using namespace qorv;
using qorv::xml::Element;

namespace {

const std::string TOOLS = QORV_SOURCE_DIR "/../shared/tools";
const std::string TXT = "txt:Text (encoded):UTF8";

// ---- The comparison of shown_text.py ------------------------------------------------------

// Half-width marks folded to full width, then every white-space character dropped.
std::string norm(std::string_view line) {
    static const std::map<char32_t, char32_t> FOLD = {{U',', U'，'}, {U';', U'；'}, {U':', U'：'}, {U'?', U'？'},
                                                      {U'!', U'！'}, {U'(', U'（'}, {U')', U'）'}};
    std::string out;
    if (!text::valid_utf8(line)) return std::string(line);
    for (char32_t c : text::decode(line)) {
        if (text::is_space(c)) continue;
        auto f = FOLD.find(c);
        text::append(out, f == FOLD.end() ? c : f->second);
    }
    return out;
}

// The lines before the last reference-list title (all of them without one).
std::vector<std::string> outside_references(const std::vector<std::string>& lines) {
    static const rx::Regex ref("^\\s*(参\\s*考\\s*文\\s*献|references|bibliography)\\s*[:：]?\\s*$", rx::IGNORECASE);
    std::size_t end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (rx::match(ref, lines[i])) end = i;
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(end)};
}

struct Block {
    std::size_t a, b, size;
};

// The matching blocks of Python's difflib.SequenceMatcher(None, a, b, autojunk=False).
std::vector<Block> matching_blocks(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::unordered_map<std::string, std::vector<std::size_t>> b2j;
    for (std::size_t j = 0; j < b.size(); ++j) b2j[b[j]].push_back(j);
    auto longest = [&](std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
        Block best{alo, blo, 0};
        std::unordered_map<std::size_t, std::size_t> j2len, next;
        for (std::size_t i = alo; i < ahi; ++i) {
            next.clear();
            if (auto it = b2j.find(a[i]); it != b2j.end())
                for (std::size_t j : it->second) {
                    if (j < blo) continue;
                    if (j >= bhi) break;
                    auto prev = j > 0 ? j2len.find(j - 1) : j2len.end();
                    const std::size_t k = (prev == j2len.end() ? 0 : prev->second) + 1;
                    next[j] = k;
                    if (k > best.size) best = {i + 1 - k, j + 1 - k, k};
                }
            std::swap(j2len, next);
        }
        return best;
    };
    std::vector<std::array<std::size_t, 4>> queue{{0, a.size(), 0, b.size()}};
    std::vector<Block> blocks;
    while (!queue.empty()) {
        auto [alo, ahi, blo, bhi] = queue.back();
        queue.pop_back();
        const Block m = longest(alo, ahi, blo, bhi);
        if (m.size == 0) continue;
        blocks.push_back(m);
        if (alo < m.a && blo < m.b) queue.push_back({alo, m.a, blo, m.b});
        if (m.a + m.size < ahi && m.b + m.size < bhi) queue.push_back({m.a + m.size, ahi, m.b + m.size, bhi});
    }
    std::sort(blocks.begin(), blocks.end(), [](const Block& x, const Block& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
    std::vector<Block> out;
    for (const Block& m : blocks) {
        if (!out.empty() && out.back().a + out.back().size == m.a && out.back().b + out.back().size == m.b)
            out.back().size += m.size;
        else
            out.push_back(m);
    }
    out.push_back({a.size(), b.size(), 0});
    return out;
}

struct ShownDiff {
    std::size_t changed = 0;
    std::vector<std::string> examples;  // "before → after", the first few
};

// What shown_text.py counts: every line of a changed stretch, the longer side of each.
ShownDiff shown_diff(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> x, y;
    for (const auto& l : outside_references(before))
        if (auto n = norm(l); !n.empty()) x.push_back(std::move(n));
    for (const auto& l : outside_references(after))
        if (auto n = norm(l); !n.empty()) y.push_back(std::move(n));
    ShownDiff d;
    std::size_t i = 0, j = 0;
    for (const Block& m : matching_blocks(x, y)) {
        const std::size_t n = std::max(m.a - i, m.b - j);
        for (std::size_t k = 0; k < n; ++k)
            if (d.examples.size() < 8)
                d.examples.push_back((i + k < m.a ? x[i + k] : "(none)") + "  →  " + (j + k < m.b ? y[j + k] : "(none)"));
        d.changed += n;
        i = m.a + m.size;
        j = m.b + m.size;
    }
    return d;
}

std::vector<std::string> rendered_lines(const std::string& txt_path) {
    std::ifstream f(txt_path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = text::replace_all(ss.str(), "\xEF\xBB\xBF", "");
    return text::splitlines(s);
}

// ---- The outline of outline_diff.py ---------------------------------------------------------

struct OutlinePara {
    std::string key;   // the text, folded, without white space
    std::string text;  // stripped
    std::optional<int> level;  // 0 for the first level; none for body text
    std::optional<std::string> jc;  // the alignment shown: own, else from the style chain
    bool in_table = false;
};

struct StyleFacts {
    std::string name;
    std::optional<std::string> based;
    std::optional<int> level;
};

std::vector<OutlinePara> outline(const std::string& path) {
    zipio::Archive z(path);
    std::map<std::string, StyleFacts> table;
    std::optional<std::string> default_style;
    if (auto s = z.read("word/styles.xml")) {
        const auto root = xml::parse(*s);
        for (const Element* st : root->iter(wn::style)) {
            if (st->get_or(wn::type) != "paragraph") continue;
            const std::string id = st->get_or(wn::styleId);
            if (table.count(id)) continue;  // a word processor uses the first definition
            StyleFacts f;
            if (const Element* n = st->find(wn::name)) f.name = n->get_or(wn::val);
            if (const Element* b = st->find(wn::basedOn)) f.based = b->get_or(wn::val);
            if (const Element* ppr = st->find(wn::pPr))
                if (const Element* o = ppr->find(wn::outlineLvl); o && text::all_digits(o->get_or(wn::val)) &&
                                                                  !o->get_or(wn::val).empty())
                    f.level = std::stoi(o->get_or(wn::val));
            table[id] = f;
            const std::string d = st->get_or(wn::default_);
            if (d == "1" || d == "true") default_style = id;
        }
    }
    static const rx::Regex heading_name("^heading\\s*([1-9])$", rx::IGNORECASE);
    auto style_level = [&](std::optional<std::string> sid) -> std::optional<int> {
        std::set<std::string> seen;
        while (sid && table.count(*sid) && !seen.count(*sid)) {
            seen.insert(*sid);
            const StyleFacts& f = table[*sid];
            if (f.level) return *f.level < 9 ? f.level : std::nullopt;
            if (auto m = rx::fullmatch(heading_name, text::strip(f.name))) return std::stoi(m->str(1)) - 1;
            sid = f.based;
        }
        return std::nullopt;
    };
    const docxutils::StyleTable styles = docxutils::load_styles(path);
    const auto doc = xml::parse(z.read("word/document.xml").value_or(""));
    std::vector<OutlinePara> out;
    std::function<void(const Element&, bool, bool)> walk = [&](const Element& el, bool hidden, bool in_tbl) {
        for (const auto& c : el.children()) {
            const bool h = hidden || c->tag == wn::txbxContent || c->tag == docxutils::MC_FALLBACK;
            const bool t = in_tbl || c->tag == wn::tbl;
            if (c->tag == wn::p && !h) {
                OutlinePara p;
                p.text = text::strip(c->itertext_of(wn::t));
                p.key = norm(p.text);
                p.in_table = t;
                const Element* ppr = c->find(wn::pPr);
                const Element* own = ppr ? ppr->find(wn::outlineLvl) : nullptr;
                const Element* ps = ppr ? ppr->find(wn::pStyle) : nullptr;
                std::optional<std::string> sid = ps ? std::optional<std::string>(ps->get_or(wn::val)) : default_style;
                if (own && text::all_digits(own->get_or(wn::val)) && !own->get_or(wn::val).empty()) {
                    const int v = std::stoi(own->get_or(wn::val));
                    if (v < 9) p.level = v;
                } else {
                    p.level = style_level(sid);
                }
                if (const Element* jc = ppr ? ppr->find(wn::jc) : nullptr) p.jc = jc->get_or(wn::val);
                else if (sid) {
                    const Json r = docxutils::resolve_style(styles, *sid).pPr;
                    if (r.is_object() && r.contains("jc") && r["jc"].is_string()) p.jc = r["jc"].get<std::string>();
                }
                if (!p.key.empty()) out.push_back(std::move(p));
            }
            walk(*c, h, t);
        }
    };
    walk(*doc, false, false);
    return out;
}

// Pairs of (source, copy) paragraphs matched by their text, as outline_diff.py pairs them.
std::vector<std::pair<const OutlinePara*, const OutlinePara*>> paired(const std::vector<OutlinePara>& a,
                                                                      const std::vector<OutlinePara>& b) {
    std::vector<std::string> ka, kb;
    for (const auto& p : a) ka.push_back(p.key);
    for (const auto& p : b) kb.push_back(p.key);
    std::vector<std::pair<const OutlinePara*, const OutlinePara*>> out;
    for (const Block& m : matching_blocks(ka, kb))
        for (std::size_t k = 0; k < m.size; ++k) out.emplace_back(&a[m.a + k], &b[m.b + k]);
    return out;
}

std::string align_of(const std::optional<std::string>& jc) {
    if (!jc || *jc == "start" || *jc == "left") return "left";
    if (*jc == "end") return "right";
    return *jc;
}

// ---- The corpus ---------------------------------------------------------------------------------

struct Profiles {
    std::vector<std::pair<std::string, Json>> list;  // (template stem, profile); none first
};

const Profiles& profiles() {
    static const Profiles p = [] {
        Profiles out;
        out.list.emplace_back("none", Json());
        for (const auto& t : corpus::templates()) out.list.emplace_back(fs::path(t).stem().string(), format_profile::extract(t));
        return out;
    }();
    return p;
}

// The list-item openings («3、», «（2）», «2）», «一、») that make no chapter in a thesis whose
// chapters are numbered.
bool opens_like_list_item(const std::string& t) {
    static const rx::Regex item("^(?:\\d+、|[（(]\\d+[）)]|\\d+[）)]|[一二三四五六七八九十]+、)");
    return rx::match(item, t).has_value();
}
bool has_numbered_chapters(const std::vector<OutlinePara>& paras) {
    static const rx::Regex chapter("^(?:第[一二三四五六七八九十百\\d]+章|\\d+\\.\\d+\\s*\\S)");
    return std::any_of(paras.begin(), paras.end(), [](const OutlinePara& p) { return rx::match(chapter, p.text).has_value(); });
}

bool stated_align(const Json& profile, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        for (const char* where : {"levels", "spec"}) {
            const Json* m = js::get(profile, where);
            if (m && std::string(where) == "spec") m = js::get(*m, "cats");
            const Json* s = m ? js::get(*m, k) : nullptr;
            if (s && s->is_object() && s->contains("align") && !(*s)["align"].is_null()) return true;
        }
    return false;
}

class LibreOfficeShownText : public ::testing::TestWithParam<std::string> {};

TEST_P(LibreOfficeShownText, ReaderSeesTheThesisAsItWas) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const std::string thesis = GetParam();
    const std::string dir = corpus::temp_dir("shown");
    const auto& ps = profiles().list;
    std::vector<std::string> copies(ps.size());
    std::vector<headings_fix::FixResult> results(ps.size());
    std::vector<std::string> errors(ps.size());
    {
        std::vector<std::future<void>> work;
        for (std::size_t i = 0; i < ps.size(); ++i) {
            copies[i] = dir + "/" + ps[i].first + ".docx";
            work.push_back(std::async(std::launch::async, [&, i] {
                try {
                    Json p = ps[i].second;
                    results[i] = headings_fix::fix(thesis, copies[i], p);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            }));
            if (work.size() == 3) {
                for (auto& w : work) w.get();
                work.clear();
            }
        }
        for (auto& w : work) w.get();
    }
    std::vector<std::string> inputs{thesis};
    inputs.insert(inputs.end(), copies.begin(), copies.end());
    const auto converted = lo::convert(inputs, TXT, dir + "/txt", lo::time_limit(inputs.size()), 0);
    ASSERT_EQ(lo::failures(converted), "");
    const auto source_lines = rendered_lines(converted[0].output);
    const auto source_outline = outline(thesis);
    const bool numbered = has_numbered_chapters(source_outline);

    for (std::size_t i = 0; i < ps.size(); ++i) {
        SCOPED_TRACE(fs::path(thesis).stem().string() + " × " + ps[i].first);
        ASSERT_EQ(errors[i], "");
        const Json& profile = ps[i].second;
        // Shown text outside the reference list.
        const auto copy_lines = rendered_lines(converted[i + 1].output);
        const ShownDiff d = shown_diff(source_lines, copy_lines);
        EXPECT_EQ(d.changed, 0u) << text::join(d.examples, "\n");

        // The outline: no chapter made from a list item, no two headings turned round.
        const auto copy_outline = outline(copies[i]);
        const auto pairs = paired(source_outline, copy_outline);
        std::vector<std::string> from_items;
        for (const auto& [a, b] : pairs)
            if (!a->level && b->level && numbered && opens_like_list_item(a->text)) from_items.push_back(a->text);
        EXPECT_TRUE(from_items.empty()) << from_items.size() << " list items made headings, first: " << from_items.front();
        std::vector<std::string> turned;
        const std::pair<const OutlinePara*, const OutlinePara*>* last = nullptr;
        for (const auto& pr : pairs) {
            if (!pr.first->level || !pr.second->level) continue;
            if (last) {
                const int s = *pr.first->level - *last->first->level, c = *pr.second->level - *last->second->level;
                if ((s < 0 && c > 0) || (s > 0 && c < 0)) turned.push_back(last->first->text + " / " + pr.first->text);
            }
            last = &pr;
        }
        EXPECT_TRUE(turned.empty()) << turned.size() << " heading pairs turned round, first: " << turned.front();
        // The levels the correction gave: a deeper level never higher in the outline.
        std::map<int, std::pair<int, int>> span;  // detected level -> (min, max) outline level in the copy
        std::map<std::string, std::optional<int>> copy_level;
        for (const auto& p : copy_outline) copy_level.emplace(p.key, p.level);
        for (const auto& c : results[i].applied)
            if (c.kind == "heading")
                if (auto it = copy_level.find(norm(c.text)); it != copy_level.end() && it->second) {
                    auto [s, inserted] = span.emplace(c.level, std::make_pair(*it->second, *it->second));
                    s->second.first = std::min(s->second.first, *it->second);
                    s->second.second = std::max(s->second.second, *it->second);
                }
        for (auto it = span.begin(); it != span.end() && std::next(it) != span.end(); ++it)
            EXPECT_LE(it->second.second, std::next(it)->second.first)
                << "level " << it->first << " stands below level " << std::next(it)->first << " in the outline";

        // Chapter titles show the label they showed.
        std::size_t from = 0, from_copy = 0;
        std::vector<std::string> src_norm, copy_norm;
        for (const auto& l : source_lines) src_norm.push_back(norm(l));
        for (const auto& l : copy_lines) copy_norm.push_back(norm(l));
        for (const auto& [a, b] : pairs) {
            if (!a->level || *a->level != 0) continue;
            const std::string& key = a->key;  // a binding itself is not captured by clang 14
            auto ends = [&](const std::vector<std::string>& lines, std::size_t& at) -> std::optional<std::string> {
                for (std::size_t k = at; k < lines.size(); ++k)
                    if (text::ends_with(lines[k], key)) {
                        at = k + 1;
                        return lines[k].substr(0, lines[k].size() - key.size());
                    }
                return std::nullopt;
            };
            const auto before = ends(src_norm, from);
            const auto after = ends(copy_norm, from_copy);
            if (before) { EXPECT_EQ(after, before) << "the label of «" << a->text << "»"; }
        }

        // Body paragraphs keep their alignment, centred captions stay centred.
        std::map<std::string, const std::pair<const OutlinePara*, const OutlinePara*>*> by_text;
        for (const auto& pr : pairs) by_text.emplace(pr.first->key, &pr);
        if (!stated_align(profile, {"body"}))
            for (const auto* list : {&results[i].applied, &results[i].low_conf})
                for (const auto& c : *list) {
                    if (c.kind != "body") continue;
                    const std::string k = norm(c.text);
                    for (const auto& pr : pairs)
                        if (text::starts_with(pr.first->key, k)) {
                            EXPECT_EQ(align_of(pr.second->jc), align_of(pr.first->jc)) << "body «" << c.text << "»";
                            break;
                        }
                }
        static const rx::Regex caption("^(?:续)?[图表]\\s*[0-9０-９]+(?:[.\\-－—．][0-9０-９]+)*\\s*\\S");
        const bool caption_align = stated_align(profile, {"figure", "table"});
        for (const auto& [a, b] : pairs)
            if (!a->in_table && rx::match(caption, a->text) && align_of(a->jc) == "center" && !caption_align) {
                EXPECT_EQ(align_of(b->jc), "center") << "caption «" << a->text << "»";
            }
    }
    fs::remove_all(dir);
}

std::vector<std::string> theses() { return corpus::theses(); }

std::string param_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string n;
    for (char c : fs::path(info.param).stem().string()) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(LibreOfficeCorpus, LibreOfficeShownText, ::testing::ValuesIn(theses()), param_name);

// The count above is the shared tool's: the same pairs give the same number, a damaged copy
// (chapter and section labels lost with the numbering of the heading styles) included.
TEST(LibreOfficeShownTextTool, CountAgreesWithTheReferenceTool) {
    if (!proc::on_path("soffice") || !proc::on_path("python3")) GTEST_SKIP() << "soffice or python3 missing";
    std::string thesis;
    for (const auto& t : corpus::theses())
        if (text::contains(t, "fudan")) thesis = t;
    if (thesis.empty()) GTEST_SKIP() << "the thesis with generated heading labels is not in the corpus";
    const std::string dir = corpus::temp_dir("shown_tool");
    const std::string damaged = dir + "/damaged.docx";
    {
        zipio::Archive z(thesis);
        std::string styles = z.read("word/styles.xml").value_or("");
        static const rx::Regex numpr("<w:numPr>.*?</w:numPr>");
        docxutils::PartReplacements rep;
        rep.set("word/styles.xml", rx::sub(numpr, "", styles));
        docxutils::write_docx_files(thesis, damaged, rep);
    }
    const std::string fixed = dir + "/fixed.docx";
    Json none;
    headings_fix::fix(thesis, fixed, none);
    const auto converted = lo::convert({thesis, damaged, fixed}, TXT, dir + "/txt", lo::time_limit(3), 0);
    ASSERT_EQ(lo::failures(converted), "");
    const auto src = rendered_lines(converted[0].output);
    for (std::size_t k : {1u, 2u}) {
        // The tool gives each of its two LibreOffice runs 300 s: a minute more for the whole.
        const proc::Result tool = proc::run({"python3", TOOLS + "/shown_text.py", thesis, converted[k].input}, 660);
        static const rx::Regex count("changed: (\\d+)");
        std::string n;
        for (const auto& line : text::splitlines(tool.output))
            if (auto hit = rx::search(count, line)) n = hit->str(1);
        ASSERT_FALSE(n.empty()) << tool.output;
        EXPECT_EQ(shown_diff(src, rendered_lines(converted[k].output)).changed, std::stoul(n)) << converted[k].input;
        if (k == 1) { EXPECT_GT(std::stoul(n), 10u) << "the damage must show"; }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace test_fix_shown_corpus
