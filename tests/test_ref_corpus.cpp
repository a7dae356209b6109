// The reference reformatter over real material: every entry of the reference entries table
// (as students typed them), and ref-reformat over every corpus document and over the copies
// that headings-fix writes of the theses, whose copies must keep everything outside the list
// and every comment of another author, open in LibreOffice and add no schema error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/file_util.hpp"
#include "tests/lo_batch.hpp"
#include "tests/markup.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_ref_corpus {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::ref_reformat;
using docxutils::WR;

namespace {

using testfile::slurp;

// One table row: source is column 0, the document's path relative to the corpus directory, and
// text is column 4, the entry itself.
struct TsvEntry {
    std::string source;
    std::string text;
};

// Skips the header line and reads the rest by tab. A file that cannot be opened gives an empty
// vector, because the first getline fails, so callers have to check for emptiness or their loops
// pass without testing anything.
std::vector<TsvEntry> tsv_entries() {
    std::vector<TsvEntry> out;
    std::ifstream in(std::string(QORV_CORPUS_DIR) + "/references/real_world_reference_entries.tsv", std::ios::binary);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cols = text::split(line, "\t");
        // Column 4 is read below, so a blank or short row is dropped here instead of being indexed
        // past its end.
        if (cols.size() < 5) continue;
        out.push_back({cols[0], cols[4]});
    }
    return out;
}

// Punctuation that no rendering should bring in where the entry did not have it: a full stop
// next to a comma, colon or semicolon, or two full stops in a row.
std::size_t bad_punctuation(const std::string& s) {
    // The three alternatives are stop then separator, separator then stop, and stop then stop,
    // each with optional white space between. "2005. ,6" counts once, while "3.14" does not count
    // because a digit follows the stop. Matches do not overlap, so "..." counts once. The pattern
    // is static to be compiled a single time.
    static const rx::Regex re("[.。．]\\s*[,，:：;；]|[,，;；:：]\\s*[.。]|[.。．]\\s*[.。]");
    return rx::finditer(re, s).size();
}

// Tokens that must come through whole: URLs, DOIs, decimal numbers and versions.
std::vector<std::string> whole_tokens(const std::string& s) {
    static const rx::Regex re("(?:https?://|www\\.)[!-~]*[A-Za-z0-9/]|10\\.\\d{4,9}/[!-~]*[A-Za-z0-9]|\\d+(?:\\.\\d+)+");
    std::vector<std::string> out;
    for (const auto& m : rx::finditer(re, s)) out.push_back(m.str());
    return out;
}

// Fills in the text alone; the other fields of the record keep their defaults.
docxutils::ParagraphRecord record(std::string text) {
    docxutils::ParagraphRecord p;
    p.text = std::move(text);
    return p;
}

}  // namespace

// Each row is parsed by itself under a made-up list title, then the parsed entries go through
// reformat in one call. Results are matched to rows by index, so the entries must be pushed in row
// order, one per row.
TEST(RefCorpusEntries, NoLetterDigitOrCjkCharacterIsLostOrDoubled) {
    const std::vector<TsvEntry> rows = tsv_entries();
    ASSERT_FALSE(rows.empty()) << "no reference entries table beside the sources";
    std::vector<ReferenceEntry> refs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Entries with a typed "[n]" are read as the list reader reads them; those numbered by
        // Word's own list numbering have no mark and are taken whole.
        const auto got = extract_refs({record("参考文献"), record(rows[i].text)});
        // Anything other than exactly one entry, be it none or several, falls back to the stripped
        // row text with the row's 1-based position as its number. That keeps refs the same length
        // as rows.
        if (got.size() == 1)
            refs.push_back(got[0]);
        else
            refs.push_back({static_cast<std::int64_t>(i + 1), text::strip(rows[i].text)});
    }
    const std::vector<ReformatResult> results = reformat(refs);
    // An assertion and not an expectation, because the loop below indexes rows and results with
    // the same i.
    ASSERT_EQ(results.size(), rows.size());

    std::map<std::string, std::vector<std::size_t>> kinds;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const ReformatResult& r = results[i];
        SCOPED_TRACE(rows[i].source + ": " + r.old);
        // The number mark is taken off before comparing; its digits would otherwise count as
        // content that the old text does not have.
        const std::string body = detail::body_of(r.new_text);
        EXPECT_EQ(detail::content_chars(body), detail::content_chars(r.old));
        // The limit is the entry's own count, not zero, since students type such punctuation
        // themselves. An entry with two cases may come out with two or fewer, but not with three.
        EXPECT_LE(bad_punctuation(body), bad_punctuation(r.old)) << r.new_text;
        // Tokens are taken from the old text and looked for as substrings of the new body. A token
        // typed twice is satisfied by a single occurrence here; the content comparison above
        // covers the rest.
        for (const std::string& tok : whole_tokens(r.old)) EXPECT_NE(body.find(tok), std::string::npos) << tok;
        EXPECT_TRUE(text::starts_with(r.new_text, "[" + std::to_string(r.num) + "] "));
        // A missing warning and the missing-year hint both mean that the pattern was used. Any
        // other warning puts the entry in the fallback group.
        const bool pattern = !r.warn || *r.warn == MISSING_YEAR_HINT;
        const bool changed = body != r.old;
        std::string kind = !pattern ? "normalised (fallback, flagged uncertain)"
                           : r.warn ? "rendered, flagged for a missing year"
                                    : "rendered in the pattern";
        // The key joins the two findings, for example "rendered in the pattern, text unchanged",
        // so entries are grouped by both. This affects the printed figures and not the verdict.
        kind += changed ? ", text changed" : ", text unchanged";
        kinds[kind].push_back(i);
    }

    // The figures for the record: how many of each kind, and five examples of each.
    std::ostringstream summary;
    summary << rows.size() << " entries\n";
    for (const auto& [kind, idx] : kinds) {
        summary << "  " << idx.size() << " " << kind << "\n";
        for (std::size_t k = 0; k < idx.size() && k < 5; ++k)
            summary << "      " << text::slice(results[idx[k]].old, 0, 90) << "\n   -> "
                    << text::slice(results[idx[k]].new_text, 0, 90) << "\n";
    }
    std::cout << summary.str();
    // Repeats the figures as a test property, which GoogleTest writes to its XML or JSON report.
    RecordProperty("summary", summary.str());
}

// ---- ref-reformat over every corpus document ---------------------------------------------------

namespace {

// One run of the command over one document. The tests below share these records read-only.
struct Copy {
    std::string source;
    std::string source_bytes;  // the source as it was before the command ran
    std::string copy;          // empty when the command wrote none
    // What the command wrote to its output stream: the report, or the message saying why there is
    // no copy.
    std::string printed;
    std::size_t entries = 0;
};

// The copies that headings-fix writes of every thesis, with no profile and with the profile
// of the first corpus template that names heading styles (the reference list then carries
// the template's heading styles and the correction's comments), written once into dir.
std::vector<std::string> corrected_theses(const std::string& dir) {
    // Stays null when no template names heading styles, and the second pass over each thesis is
    // then skipped.
    Json with_styles;
    for (const auto& t : corpus::templates()) {
        Json p = format_profile::extract(t);
        if (const Json* hs = js::get(p, "headingStyles"); hs && hs->is_object() && !hs->empty()) {
            // hs points into p, so it must not be read after this move; the loop ends right away.
            with_styles = std::move(p);
            break;
        }
    }
    std::vector<std::string> out;
    // The counter goes into the file name so that the two copies of one thesis do not overwrite
    // each other: fixed_0_x.docx without a profile, fixed_1_x.docx with one. It advances only when
    // a copy is written.
    int k = 0;
    for (const auto& thesis : corpus::theses())
        for (const Json* profile : {static_cast<const Json*>(nullptr), static_cast<const Json*>(&with_styles)}) {
            if (profile && profile->is_null()) continue;
            const std::string dst = dir + "/fixed_" + std::to_string(k++) + "_" + fs::path(thesis).filename().string();
            // The call gets a profile of its own, so with_styles stays as extracted for the next
            // thesis.
            Json p = profile ? *profile : Json();
            headings_fix::fix(thesis, dst, p);
            out.push_back(dst);
        }
    return out;
}

// Runs the command on every corpus document and on every headings-fix copy, once per test
// process.
const std::vector<Copy>& corpus_copies() {
    // A static local set by a lambda: the first test that asks pays for all the runs, and later
    // ones get the same vector. This also keeps pointers and references to its elements valid
    // until the process ends.
    static const std::vector<Copy> copies = [] {
        std::vector<Copy> out;
        const std::string dir = corpus::temp_dir("ref_corpus");
        std::vector<std::string> sources = corpus::docx_files();
        // The corrected theses join the corpus documents as further sources, so every test below
        // covers them too.
        for (auto& fixed : corrected_theses(dir)) sources.push_back(std::move(fixed));
        for (const auto& src : sources) {
            Copy c;
            c.source = src;
            // Must be read before the command runs, or the later check that the source is
            // unchanged would compare the file with itself.
            c.source_bytes = slurp(src);
            const std::string dst = dir + "/refs_" + fs::path(src).filename().string();
            std::ostringstream printed;
            ref_reformat::main({"ref-reformat", src, "-o", dst}, printed);
            c.printed = printed.str();
            // An empty path is the sign the other tests use to skip a document or to expect no
            // output.
            if (fs::exists(dst)) c.copy = dst;
            out.push_back(std::move(c));
        }
        return out;
    }();
    return copies;
}

// A parsed document that owns what it points to. The pointers in ps lead into the tree held by
// root, so they are valid only as long as this object, or the one it was moved into, is alive.
// Moving it hands over the tree without relocating the elements.
struct Loaded {
    std::unique_ptr<zipio::Archive> z;
    std::unique_ptr<xml::Element> root;
    std::vector<xml::Element*> ps;
    std::vector<docxutils::ParagraphRecord> records;
    std::vector<detail::LocatedEntry> located;
};

Loaded load_all(const std::string& path) {
    Loaded l;
    docxutils::DocumentHandle h = docxutils::load(path);
    l.z = std::move(h.package);
    l.root = std::move(h.root);
    // Callers use one index for ps, records and the positions in located, so these paragraphs have
    // to come in the same order as the records below.
    l.ps = l.root->iter(wn::p);
    l.records = docxutils::paragraphs(*l.root);
    auto styles = docxutils::detail::read_zip_xml(*l.z, "word/styles.xml");
    // What the tests call an entry is what locate_refs reports: para is its first paragraph and
    // continuations are the further ones, all as indexes into records.
    l.located = detail::locate_refs(l.records, paragraph_context(*l.root, styles.get()));
    return l;
}

// The defaulted comparison also supplies equality, member by member, so two comments are the same
// only if id, author and text all agree.
struct CommentKey {
    std::string id, author, text;
    auto operator<=>(const CommentKey&) const = default;
};

// Keeps the order of the comments part, which callers rely on to tell added comments from old
// ones. A document without a readable comments part gives an empty vector.
std::vector<CommentKey> comments_of(const zipio::Archive& z) {
    std::vector<CommentKey> out;
    auto root = docxutils::detail::read_zip_xml(z, "word/comments.xml");
    if (!root) return out;
    for (auto* c : root->findall(WR + "comment"))
        out.push_back({c->get_or(WR + "id"), c->get_or(WR + "author"), c->itertext_of(wn::t)});
    return out;
}

// Counts range starts, range ends and reference marks together per comment id. A comment with one
// of each counts 3, so losing any one of them shows as 2; an id with no anchor has no key at all.
std::map<std::string, int> anchor_counts(const xml::Element& root) {
    std::map<std::string, int> out;
    root.walk([&](const xml::Element& e) {
        if (e.tag == WR + "commentRangeStart" || e.tag == WR + "commentRangeEnd" || e.tag == WR + "commentReference")
            ++out[e.get_or(WR + "id")];
    });
    return out;
}

}  // namespace

TEST(RefCorpusDocs, CopiesKeepEverythingOutsideTheListAndEveryWordInIt) {
    const auto& copies = corpus_copies();
    ASSERT_FALSE(copies.empty()) << "no corpus documents found in " << QORV_CORPUS_DIR;
    // Runs before the main loop and over all sources, including those for which no copy was
    // written.
    for (const Copy& c : copies) EXPECT_TRUE(slurp(c.source) == c.source_bytes) << "the source is never changed";
    std::size_t written = 0, entries = 0, rewritten = 0;
    // One time budget for the whole loop: each external run below gets what is left of it, not a
    // fresh allowance.
    const proc::Budget tools(proc::CORPUS_LOOP_SECONDS);
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.source);
        Loaded a = load_all(c.source);
        // With no entries located, the command must say that there is no list or that Word numbers
        // it, print nothing more and write no file. Nothing remains to compare, so the loop moves
        // on.
        if (a.located.empty()) {
            EXPECT_TRUE(c.printed == std::string(NO_LIST) + "\n" || c.printed == std::string(WORD_NUMBERED) + "\n")
                << c.printed;
            EXPECT_TRUE(c.copy.empty());
            continue;
        }
        // The rest of the loop opens the copy, so the test stops here if there is none.
        ASSERT_FALSE(c.copy.empty()) << c.printed;
        ++written;
        EXPECT_TRUE(text::starts_with(c.printed, "# 参考文献重排报告（GB/T 7714）\n\n"));
        EXPECT_TRUE(text::ends_with(c.printed, "\n\n已写出重排后文档 -> " + c.copy + "\n"));
        Loaded b = load_all(c.copy);
        // With equal paragraph counts, index i means the same paragraph in both documents. Every
        // comparison below depends on that.
        ASSERT_EQ(b.ps.size(), a.ps.size());

        // Indexes of the paragraphs that belong to an entry. They may change their XML and are
        // left out of the exact comparison further down.
        std::set<std::size_t> in_list;
        for (const auto& e : a.located) {
            ++entries;
            in_list.insert(e.para);
            in_list.insert(e.continuations.begin(), e.continuations.end());
            // The entry's letters, digits and CJK characters, before and after.
            std::string before = detail::body_of(a.records[e.para].text), after = detail::body_of(b.records[e.para].text);
            // Only the first paragraph carries the number mark, so continuations are added whole.
            // Comparing the joined text allows words to move between paragraphs of one entry; the
            // test of each paragraph's own words is the stricter one.
            for (std::size_t k : e.continuations) {
                before += a.records[k].text;
                after += b.records[k].text;
            }
            EXPECT_EQ(detail::content_chars(after), detail::content_chars(before)) << before << "\n" << after;
            if (a.records[e.para].text != b.records[e.para].text) ++rewritten;
        }
        // Every other paragraph keeps its words and its XML.
        for (std::size_t i = 0; i < a.ps.size(); ++i) {
            if (in_list.count(i)) continue;
            // Compares the serialised XML, so a lost attribute or run property fails even when the
            // words are the same. It stops at the first difference to avoid a flood of messages.
            ASSERT_EQ(xml::serialize(*b.ps[i]), xml::serialize(*a.ps[i])) << "paragraph " << i;
        }
        // Fields, links and bookmarks come through whole: cross-references show what they showed.
        EXPECT_EQ(markup::markup_of(*b.root), markup::markup_of(*a.root));
        // Every comment of another author survives, with its anchors.
        const auto old_comments = comments_of(*a.z), new_comments = comments_of(*b.z);
        const auto old_anchors = anchor_counts(*a.root), new_anchors = anchor_counts(*b.root);
        for (const auto& oc : old_comments) {
            // Matches on id, author and text together, so an old comment that was renumbered
            // counts as lost.
            EXPECT_TRUE(std::find(new_comments.begin(), new_comments.end(), oc) != new_comments.end()) << oc.text;
            auto it = old_anchors.find(oc.id);
            // A comment that had no anchors in the source has nothing to keep, so it is passed
            // over.
            if (it != old_anchors.end()) {
                // If the copy has lost all anchors of this id, at() throws, and GoogleTest reports
                // that as a failure as well.
                EXPECT_EQ(new_anchors.at(oc.id), it->second) << oc.id;
            }
        }
        // Takes added comments to follow the old ones in the part: with 2 before and 5 after,
        // indexes 2 to 4 are checked for the tool's author name.
        for (std::size_t k = old_comments.size(); k < new_comments.size(); ++k)
            EXPECT_EQ(new_comments[k].author, "稿匠·提示");
        // The shared measure agrees.
        if (proc::on_path("python3")) {
            // The script is optional: where it or Python is absent, this check is passed over
            // without failing the test.
            const std::string tool = std::string(QORV_CORPUS_DIR) + "/../tools/fidelity.py";
            if (fs::exists(tool)) {
                proc::Result res = proc::run({"python3", tool, c.source, c.copy}, tools.left());
                EXPECT_EQ(res.exit_code, 0) << res.output;
            }
        }
    }
    // Guards against a pass in which no document had a list and the checks above never ran.
    EXPECT_GT(written, 0u);
    std::cout << written << " copies written, " << entries << " entries, " << rewritten << " paragraphs rewritten\n";
}

TEST(RefCorpusDocs, ListsNumberedByWordAreFoundAndLeftAsTheyAre) {
    // The documents whose every entry in the table carries Word's list numbering.
    std::map<std::string, bool> all_numbered;
    // The table is read again here because tsv_entries does not keep column 3, the one that tells
    // whether Word numbers the entry.
    std::ifstream in(std::string(QORV_CORPUS_DIR) + "/references/real_world_reference_entries.tsv", std::ios::binary);
    std::string line;
    // Discards the header line.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::vector<std::string> cols = text::split(line, "\t");
        if (cols.size() < 5) continue;
        // emplace sets true only for a document's first row, and the next line ANDs each row into
        // it. Rows "yes", "no", "yes" give true, false, false, so one typed number is enough to
        // exclude the document.
        auto [it, fresh] = all_numbered.emplace(cols[0], true);
        it->second = it->second && cols[3] == "yes";
    }
    std::size_t seen = 0;
    for (const Copy& c : corpus_copies()) {
        // Column 0 holds paths relative to the corpus directory, so the source has to be put in
        // the same form to be found. Sources that are not in the table are skipped.
        const std::string rel = fs::relative(c.source, QORV_CORPUS_DIR).string();
        auto it = all_numbered.find(rel);
        if (it == all_numbered.end() || !it->second) continue;
        SCOPED_TRACE(rel);
        ++seen;
        EXPECT_EQ(c.printed, std::string(WORD_NUMBERED) + "\n");
        EXPECT_TRUE(c.copy.empty());
    }
    // Without this floor the test would pass emptily if the paths or the "yes" column stopped
    // matching.
    EXPECT_GE(seen, 3u);
}

TEST(RefCorpusDocs, TheListEndsWhereTheCorrectionEndsIt) {
    // Per copy: the paragraphs from the correction's end of the list on keep their number and
    // text, and a paragraph joins an entry only while the entry lacks its final full stop.
    auto closed = [](const std::string& s) {
        // Trailing white space is dropped first, so "2005. " counts as closed. The three forms
        // tested are the ASCII, the ideographic and the full-width full stop.
        const std::string t = text::rstrip(s);
        return text::ends_with(t, ".") || text::ends_with(t, "。") || text::ends_with(t, "．");
    };
    std::size_t lists = 0, joined = 0, changed_after = 0, joined_closed = 0;
    for (const Copy& c : corpus_copies()) {
        if (c.copy.empty()) continue;
        SCOPED_TRACE(c.source);
        Loaded a = load_all(c.source), b = load_all(c.copy);
        // A copy exists only where entries were located, and front() below needs at least one.
        ASSERT_FALSE(a.located.empty());
        ASSERT_EQ(b.records.size(), a.records.size());
        // Only the source path is set by hand; fix_setup must run next, since the paragraph list,
        // styles map and heading ids passed to reference_list_end are read from this object.
        headings_fix::FixRun run;
        run.src = c.source;
        headings_fix::fix_setup(run);
        // Ties the correction's paragraph indexes to those of the records, so that its end of the
        // list can be used on both.
        ASSERT_EQ(run.paras_list.size(), a.records.size());
        // The list's title: the nearest reference-list title before its first entry.
        std::size_t title = a.located.front().para;
        // The index is lowered before the test, so the search begins with the paragraph before the
        // first entry. With the entry at 40 and the title at 39, the first check reads 39 and
        // stops there. If no title is found, it ends at 0.
        while (title > 0 && !docxutils::is_reference_heading(a.records[--title].text)) {
        }
        const auto end =
            headings_fix::detail::reference_list_end(run.paras_list, static_cast<std::int64_t>(title), run.obj_ps,
                                                     run.styles_map, run.heading_sids);
        // stop is exclusive, the first paragraph no longer in the list. When no end is reported,
        // the list runs to the end of the document.
        const std::size_t stop = end ? static_cast<std::size_t>(*end) : a.records.size();
        ++lists;
        for (const auto& e : a.located) {
            EXPECT_LT(e.para, stop);
            // Holds the entry as read up to the next continuation. If it ends in "6(2):", the next
            // paragraph may join; once "178-188." has been added it is closed, and one more
            // continuation fails the check below.
            std::string so_far = detail::body_of(a.records[e.para].text);
            for (std::size_t k : e.continuations) {
                EXPECT_LT(k, stop);
                // Counted apart from the expectation so that the printed line gives the total over
                // all lists.
                if (closed(so_far)) ++joined_closed;
                EXPECT_FALSE(closed(so_far)) << "paragraph " << k << " joins a closed entry: " << so_far;
                so_far += " " + text::strip(a.records[k].text);
                ++joined;
            }
        }
        // From stop on, the text has to match exactly, number marks included, unlike the
        // comparisons that drop the mark.
        for (std::size_t i = stop; i < a.records.size(); ++i) {
            if (b.records[i].text != a.records[i].text) ++changed_after;
            EXPECT_EQ(b.records[i].text, a.records[i].text) << "paragraph " << i << " after the list";
        }
    }
    EXPECT_GT(lists, 0u);
    std::cout << lists << " lists; " << joined << " continuations; " << changed_after
              << " paragraphs after the list changed; " << joined_closed << " joined to a closed entry\n";
}

TEST(RefCorpusDocs, EveryParagraphOfTheListKeepsItsOwnParagraphAndItsWords) {
    // Per document with a list: the paragraphs with text between the list's title and its end,
    // before and after. None is emptied and none takes another's words: each keeps its letters,
    // digits and CJK characters (its number mark aside, which the rewrite writes anew).
    std::ostringstream counts;
    std::size_t lists = 0;
    for (const Copy& c : corpus_copies()) {
        Loaded a = load_all(c.source);
        if (a.located.empty()) {
            // Lists numbered by Word are noted in the figures; documents without any list are
            // passed over silently.
            if (c.printed == std::string(WORD_NUMBERED) + "\n")
                counts << "  " << fs::path(c.source).filename().string() << ": numbered by Word, no copy written\n";
            continue;
        }
        SCOPED_TRACE(c.source);
        ASSERT_FALSE(c.copy.empty());
        Loaded b = load_all(c.copy);
        ASSERT_EQ(b.records.size(), a.records.size());
        headings_fix::FixRun run;
        run.src = c.source;
        headings_fix::fix_setup(run);
        // Starts at the first entry and steps back to the nearest title, or to 0 if there is none.
        std::size_t title = a.located.front().para;
        while (title > 0 && !docxutils::is_reference_heading(a.records[--title].text)) {
        }
        const auto end = headings_fix::detail::reference_list_end(run.paras_list, static_cast<std::int64_t>(title),
                                                                  run.obj_ps, run.styles_map, run.heading_sids);
        const std::size_t stop = end ? static_cast<std::size_t>(*end) : a.records.size();
        std::size_t before = 0, after = 0;
        // Starts after the title itself. It visits every paragraph of the list, including those
        // that locate_refs gave to no entry.
        for (std::size_t i = title + 1; i < stop; ++i) {
            const std::string& x = a.records[i].text;
            const std::string& y = b.records[i].text;
            // Counted before the blank source paragraphs are skipped, so a blank paragraph that
            // gained text makes after larger than before and fails the comparison at the end.
            if (!text::strip(y).empty()) ++after;
            if (text::strip(x).empty()) continue;
            ++before;
            EXPECT_FALSE(text::strip(y).empty()) << "paragraph " << i << " emptied: " << x;
            // The mark is taken off both sides and each paragraph is compared alone, so words that
            // moved to a neighbouring paragraph are caught even if the entry as a whole is
            // complete.
            EXPECT_EQ(detail::content_chars(detail::body_of(y)), detail::content_chars(detail::body_of(x)))
                << "paragraph " << i << "\n" << x << "\n" << y;
        }
        EXPECT_EQ(after, before);
        ++lists;
        counts << "  " << fs::path(c.source).filename().string() << ": " << before << " -> " << after
               << " paragraphs with text in the list (" << a.located.size() << " entries)\n";
    }
    EXPECT_GT(lists, 0u);
    std::cout << counts.str();
    RecordProperty("counts", counts.str());
}

namespace {

// What a run shows of its characters: its Latin fonts, italics, bold and character style, as
// its own properties write them.
std::string run_look(const xml::Element* run) {
    // A missing run or one without properties gives an empty string, while properties that set
    // none of these give "||||". The two therefore count as different looks.
    const xml::Element* rpr = run ? run->find(wn::rPr) : nullptr;
    if (!rpr) return "";
    // Reads an on/off property as WordprocessingML defines it: an absent element is off, an
    // element without a value is on, and "0", "false" or "off" switch it off.
    auto on = [&](const std::string& tag) {
        const xml::Element* e = rpr->find(tag);
        const std::string v = e ? e->get_or(wn::val, "1") : "0";
        return v != "0" && v != "false" && v != "off";
    };
    const xml::Element* f = rpr->find(wn::rFonts);
    const xml::Element* rs = rpr->find(wn::rStyle);
    // The fields are joined by bars in a fixed order. An italic run in Times New Roman with no
    // character style gives "Times New Roman|Times New Roman|i||". Formatting inherited from a
    // style is not resolved; only the style's id appears.
    return (f ? f->get_or(wn::ascii) + "|" + f->get_or(wn::hAnsi) : "|") + (on(wn::i) ? "|i" : "|") +
           (on(wn::b) ? "|b" : "|") + "|" + (rs ? rs->get_or(wn::val) : "");
}

// The letters, digits and CJK characters of an entry's paragraphs, in order, each with what
// its run shows.
std::vector<std::pair<char32_t, std::string>> entry_looks(const Loaded& l, const detail::LocatedEntry& e) {
    std::vector<std::pair<char32_t, std::string>> out;
    // First paragraph, then continuations, which is the reading order that the
    // character-by-character comparison needs.
    std::vector<std::size_t> paras = {e.para};
    paras.insert(paras.end(), e.continuations.begin(), e.continuations.end());
    for (std::size_t i : paras)
        docxutils::for_own_text_elements(*l.ps[i], [&](const xml::Element& t) {
            // The text element may sit deeper than directly under its run, so this climbs to the
            // nearest enclosing run. Without one, run ends as null and the look is empty.
            const xml::Element* run = t.parent();
            while (run && run->tag != wn::r) run = run->parent();
            const std::string look = run_look(run);
            // Works on code points, so a Chinese character counts once. Punctuation and spaces are
            // left out because the rewrite may change them. The digits of the number mark stay in,
            // unlike in the checks that use body_of.
            for (char32_t ch : text::decode(t.text.view()))
                if (text::is_alpha(ch) || text::is_digit(ch) || text::is_cjk(ch)) out.emplace_back(ch, look);
            return false;
        });
    return out;
}

}  // namespace

TEST(RefCorpusDocs, EveryCharacterOfAnEntryShowsWhatItShowed) {
    // Per rewritten list: each entry's letters, digits and CJK characters keep their order and
    // their run's Latin font, italics, bold and character style.
    std::ostringstream counts;
    std::size_t lists = 0, all_chars = 0, all_differing = 0;
    for (const Copy& c : corpus_copies()) {
        if (c.copy.empty()) continue;
        SCOPED_TRACE(c.source);
        Loaded a = load_all(c.source), b = load_all(c.copy);
        // Entries are paired by position, so both documents must give the same number of them.
        ASSERT_EQ(b.located.size(), a.located.size());
        std::size_t chars = 0, differing = 0;
        for (std::size_t k = 0; k < a.located.size(); ++k) {
            const auto before = entry_looks(a, a.located[k]), after = entry_looks(b, b.located[k]);
            // The sizes must agree before the loop below reads both vectors with one index.
            ASSERT_EQ(before.size(), after.size()) << "entry " << a.located[k].entry.num;
            for (std::size_t i = 0; i < before.size(); ++i) {
                // Stops at the first differing character: once the two sequences are out of step,
                // comparing looks would say nothing.
                ASSERT_EQ(after[i].first, before[i].first) << "entry " << a.located[k].entry.num;
                if (after[i].second != before[i].second) ++differing;
                EXPECT_EQ(after[i].second, before[i].second) << "entry " << a.located[k].entry.num << ", character " << i;
            }
            chars += before.size();
        }
        ++lists;
        all_chars += chars;
        all_differing += differing;
        counts << "  " << fs::path(c.source).filename().string() << ": " << a.located.size() << " entries, " << chars
               << " characters, " << differing << " showing otherwise\n";
    }
    EXPECT_GT(lists, 0u);
    counts << "  all: " << lists << " lists, " << all_chars << " characters, " << all_differing << " showing otherwise\n";
    std::cout << counts.str();
    RecordProperty("counts", counts.str());
}

TEST(RefCorpusDocs, ASecondRunOverACopyAddsNoComment) {
    // ref-reformat over its own copy: the same comments, by author and text, and the same words.
    const std::string dir = corpus::temp_dir("ref_second");
    std::size_t copies = 0, comments = 0;
    for (const Copy& c : corpus_copies()) {
        if (c.copy.empty()) continue;
        SCOPED_TRACE(c.source);
        // The running number keeps the names distinct and serves as the count of copies at the
        // end.
        const std::string again = dir + "/again_" + std::to_string(copies++) + ".docx";
        std::ostringstream printed;
        // The input is the copy from the first run, so its rewritten entries and any comments it
        // carries are read back in.
        ref_reformat::main({"ref-reformat", c.copy, "-o", again}, printed);
        ASSERT_TRUE(fs::exists(again)) << printed.str();
        // Ids are left out and the pairs sorted, so renumbered or reordered comments still match.
        // It remains a list and not a set, so a comment added a second time makes the lists
        // differ.
        auto texts = [](const zipio::Archive& z) {
            std::vector<std::pair<std::string, std::string>> out;
            for (const CommentKey& k : comments_of(z)) out.emplace_back(k.author, k.text);
            std::sort(out.begin(), out.end());
            return out;
        };
        Loaded a = load_all(c.copy), b = load_all(again);
        EXPECT_EQ(texts(*b.z), texts(*a.z));
        comments += comments_of(*a.z).size();
        // Paragraph texts are compared exactly, marks and punctuation included: the second run
        // must change nothing that can be read.
        std::vector<std::string> words_a, words_b;
        for (const auto& r : a.records) words_a.push_back(r.text);
        for (const auto& r : b.records) words_b.push_back(r.text);
        EXPECT_EQ(words_b, words_a);
    }
    fs::remove_all(dir);
    EXPECT_GT(copies, 0u);
    std::cout << copies << " copies run again; " << comments << " comments before and after\n";
}

TEST(LibreOfficeRefReformat, CopiesOpen) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    std::vector<std::string> files;
    for (const Copy& c : corpus_copies())
        if (!c.copy.empty()) files.push_back(c.copy);
    ASSERT_FALSE(files.empty());
    const std::string dir = corpus::temp_dir("lo_ref");
    const auto opened = lo::convert(files, "pdf", dir + "/pdf", lo::time_limit(files.size()), 0);
    // Compared with the empty string so that a failing run prints the failures themselves.
    EXPECT_EQ(lo::failures(opened), "");
    // Only a converted file has an output to read. Its first five bytes must be the PDF signature,
    // which an empty or cut-off file would not have.
    for (const auto& o : opened)
        if (o.status == lo::Status::converted) { EXPECT_EQ(slurp(o.output).substr(0, 5), "%PDF-") << o.input; }
    fs::remove_all(dir);
}

namespace {

// A thesis as Word writes references with its own tools: SEQ numbers (a simple and a complex
// field), bookmarks around them that the body cites by REF fields, and hyperlinked DOIs and
// URLs, in entries that all need rewriting.
std::string cited_thesis(const std::string& dir) {
    auto r = [](const std::string& t) { return "<w:r><w:t xml:space=\"preserve\">" + t + "</w:t></w:r>"; };
    auto fld = [](const std::string& type) { return "<w:r><w:fldChar w:fldCharType=\"" + type + "\"/></w:r>"; };
    auto code = [](const std::string& c) { return "<w:r><w:instrText xml:space=\"preserve\">" + c + "</w:instrText></w:r>"; };
    // A complex field in the order Word requires: begin, instruction, separate, the stored result,
    // end. The stored result is what a reader sees until the field is updated.
    auto ref = [&](const std::string& bm, const std::string& shown) {
        return fld("begin") + code(" REF " + bm + " \\h ") + fld("separate") + r(shown) + fld("end");
    };
    // The id refers to the relationships part built further down. Both have to name the same rId8
    // and rId9, or the link has no target.
    auto link = [](const std::string& id, const std::string& t) {
        return "<w:hyperlink r:id=\"" + id + "\"><w:r><w:rPr><w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr><w:t>" + t +
               "</w:t></w:r></w:hyperlink>";
    };
    auto p = [](const std::string& inner) { return "<w:p>" + inner + "</w:p>"; };
    // The bookmarks below span the opening bracket and the number but not the closing bracket. A
    // citation therefore stores "[1" as its result, and the text after the field supplies the "]".
    // A rewrite that moved a bookmark's end would alter what the body shows.
    std::string body = p(r("第一章 绪论")) +
                       p(r("已有研究见") + ref("_Ref101", "[1") + r("]与") + ref("_Ref102", "[2") + r("]，综述见") +
                         ref("_Ref103", "[3") + r("]。"));
    for (int i = 0; i < 30; ++i) body += p(r("正文段落，用于撑开页面，使参考文献落在后面的页上。"));
    body += p(r("参考文献"));
    // The first entry has its number in a simple field and its DOI in a hyperlink element.
    body += p("<w:bookmarkStart w:id=\"101\" w:name=\"_Ref101\"/>" + r("[") +
              "<w:fldSimple w:instr=\" SEQ Ref \\* ARABIC \"><w:r><w:t>1</w:t></w:r></w:fldSimple><w:bookmarkEnd w:id=\"101\"/>" +
              r("]KIM S,LEWIS M E.Optimal vehicle routing[J].IEEE Trans,2005,6(2):178-188.DOI:") + link("rId8", "10.1109/TITS.2005.848362"));
    // The second entry has both its number and its DOI link in complex fields, so the field marks
    // are spread over several runs of the paragraph.
    body += p("<w:bookmarkStart w:id=\"102\" w:name=\"_Ref102\"/>" + r("[") + fld("begin") + code(" SEQ Ref \\* ARABIC ") +
              fld("separate") + r("2") + fld("end") + "<w:bookmarkEnd w:id=\"102\"/>" +
              r("]刘加林.多维Fourier分析[J].数学学报,1996,39(4):556-562.DOI:") + fld("begin") +
              code(" HYPERLINK \"https://doi.org/10.12386/A1996sxxb0061\" ") + fld("separate") + r("10.12386/A1996sxxb0061") +
              fld("end"));
    // The third entry links a URL with Chinese characters in the shown text, while the
    // relationship's target has them percent-encoded.
    body += p("<w:bookmarkStart w:id=\"103\" w:name=\"_Ref103\"/>" + r("[") +
              "<w:fldSimple w:instr=\" SEQ Ref \\* ARABIC \"><w:r><w:t>3</w:t></w:r></w:fldSimple><w:bookmarkEnd w:id=\"103\"/>" +
              r("]中华人民共和国数据安全法[EB/OL].(2021-06-10)[2024-01-01].") +
              link("rId9", "http://www.npc.gov.cn/npc/c30834/数据安全法.shtml"));
    // A heading and a paragraph after the list, so that the list ends before the document does.
    body += p(r("致谢")) + p(r("感谢导师。"));
    const std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId8\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"https://doi.org/10.1109/TITS.2005.848362\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"http://www.npc.gov.cn/npc/c30834/%E6%95%B0%E6%8D%AE%E5%AE%89%E5%85%A8%E6%B3%95.shtml\" TargetMode=\"External\"/>"
        "</Relationships>";
    return fixture::make_docx(dir + "/cited.docx", fixture::minimal_package(body, {{"word/_rels/document.xml.rels", rels}}));
}

// The lines of a PDF before its last reference-list title, and its page count; the tools run
// within `tools`.
std::pair<std::vector<std::string>, std::string> shown(const std::string& pdf, const proc::Budget& tools) {
    proc::Result txt = proc::run({"pdftotext", "-enc", "UTF-8", pdf, "-"}, tools.left());
    std::vector<std::string> lines;
    for (std::string l : text::splitlines(txt.output)) {
        // pdftotext marks page breaks with a form feed, which would otherwise cling to the first
        // line of a page and make it differ.
        l = text::strip(text::replace_all(l, "\f", ""));
        if (!l.empty()) lines.push_back(l);
    }
    // Searches from the end, because the title may also stand in a table of contents. base()
    // points one past the element found, so std::prev gives the title itself, and it goes together
    // with what follows. Without a title all lines are kept.
    auto last = std::find(lines.rbegin(), lines.rend(), "参考文献");
    if (last != lines.rend()) lines.erase(std::prev(last.base()), lines.end());
    // Stays empty when pdfinfo is not installed; both documents then give the same empty value and
    // only the lines are compared.
    std::string pages;
    if (proc::on_path("pdfinfo"))
        for (const std::string& l : text::splitlines(proc::run({"pdfinfo", pdf}, tools.left()).output))
            if (text::starts_with(l, "Pages:")) pages = text::strip(l.substr(6));
    return {lines, pages};
}

}  // namespace

TEST(LibreOfficeRefReformat, CrossReferencesAndLinksShowWhatTheyShowed) {
    if (!proc::on_path("soffice") || !proc::on_path("pdftotext")) GTEST_SKIP() << "soffice or pdftotext is missing";
    const std::string dir = corpus::temp_dir("lo_ref_cited");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Copy& c : corpus_copies())
        if (fs::path(c.source).filename() == "sysu_undergrad_template.docx" && !c.copy.empty())
            pairs.emplace_back(c.source, c.copy);
    // Exactly one is required, so the test fails, and does not pass on the built document alone,
    // if the template is absent or got no copy.
    ASSERT_EQ(pairs.size(), 1u) << "the template whose list numbers are SEQ fields";
    const std::string cited = cited_thesis(dir);
    std::ostringstream printed;
    ref_reformat::main({"ref-reformat", cited, "-o", dir + "/cited_copy.docx"}, printed);
    // The report must not contain the hint for kept entries, since an entry left as typed would
    // make the comparison below prove nothing.
    ASSERT_EQ(printed.str().find(std::string(KEPT_HINT)), std::string::npos) << "every entry can be rewritten:\n" << printed.str();
    pairs.emplace_back(cited, dir + "/cited_copy.docx");
    {
        // Confirms from the files themselves that the text of each entry changed, so equal PDFs
        // mean that the rewrite preserved the citations and not that nothing happened.
        Loaded a = load_all(cited), b = load_all(dir + "/cited_copy.docx");
        for (std::size_t k = 0; k < a.located.size(); ++k)
            EXPECT_NE(a.records[a.located[k].para].text, b.records[b.located[k].para].text) << k;
    }

    std::vector<std::string> inputs;
    // Source and copy are placed side by side, so pair k has its PDFs at 2k and 2k + 1; pair 1 is
    // at 2 and 3. The indexing below depends on this order.
    for (const auto& [src, copy] : pairs) inputs.insert(inputs.end(), {src, copy});
    const std::vector<lo::Converted> pdfs = lo::convert(inputs, "pdf", dir + "/pdf", lo::time_limit(inputs.size()), 0);
    // Both outputs of each pair are read next, so a failed conversion ends the test here.
    ASSERT_EQ(lo::failures(pdfs), "");
    const proc::Budget tools(300);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        SCOPED_TRACE(pairs[k].first);
        const auto before = shown(pdfs[2 * k].output, tools), after = shown(pdfs[2 * k + 1].output, tools);
        // Two empty texts would compare equal, so the source must have given some lines.
        ASSERT_FALSE(before.first.empty());
        // The body's citations show the numbers they showed, and the pages stay as many.
        EXPECT_EQ(after.first, before.first);
        EXPECT_EQ(after.second, before.second);
    }
    fs::remove_all(dir);
}

TEST(SchemaRefReformat, CopiesAddNoSchemaErrors) {
    if (!proc::on_path("xmllint") || !proc::on_path("python3")) GTEST_SKIP() << "xmllint or python3 missing";
    // The parts of the shared schema measure, each distinct one validated once.
    const std::string wml = QORV_SCHEMA_DIR "/transitional-xmllint/wml.xsd";
    const char* const parts[] = {"word/document.xml", "word/styles.xml", "word/comments.xml", "word/footnotes.xml"};
    // Used in three steps: add_part queues a part and returns a handle, run validates what was
    // queued, and messages looks up the result by handle. No messages can be read before run.
    schema::Batch lint(corpus::temp_dir("schema_ref"));
    // For each copy, the handles of source and copy, one pair per entry of parts and in that
    // order. The Copy pointers stay valid because corpus_copies keeps its vector for the whole
    // process.
    std::vector<std::pair<const Copy*, std::vector<std::pair<std::size_t, std::size_t>>>> pairs;
    for (const Copy& c : corpus_copies()) {
        if (c.copy.empty()) continue;
        pairs.push_back({&c, {}});
        for (const char* part : parts)
            pairs.back().second.emplace_back(lint.add_part(c.source, part, wml, true),
                                             lint.add_part(c.copy, part, wml, true));
    }
    ASSERT_FALSE(pairs.empty());
    // An empty string means that the validation itself ran; otherwise missing messages could be
    // mistaken for valid parts.
    ASSERT_EQ(lint.run(), "");
    for (const auto& [c, handles] : pairs) {
        SCOPED_TRACE(c->source);
        // handles[k] belongs to parts[k]. Only kinds of error that the source does not have are
        // reported, so a document that broke the schema before the rewrite does not fail for it.
        for (std::size_t k = 0; k < handles.size(); ++k)
            for (const auto& msg : schema::new_kinds(lint.messages(handles[k].first), lint.messages(handles[k].second)))
                ADD_FAILURE() << parts[k] << ": new schema error: " << msg;
    }
}
}  // namespace test_ref_corpus
