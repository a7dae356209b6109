// The reference write-back over fuzzed packages (document SEP styles SEP comments, seeded with
// the reference lists of the real documents): read the list, render it, write the copy, read
// the copy again. Hostile input may only end the run with a qorv::Error before the copy is
// written; a written copy must keep every paragraph outside the list as it was and in its
// order, every letter, digit and CJK character of the entries, and every comment it had. Only
// an entry's continuation paragraphs may leave the copy (joined into the entry, or emptied by
// its rewrite): each paragraph of the source is tagged before the run, so that the copy's
// paragraphs are matched to the source's by tag, not by place.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"

namespace {

using namespace qorv;
using namespace qorv::ref_reformat;

struct Read {
    docxutils::DocumentHandle h;
    std::vector<docxutils::ParagraphRecord> records;
    std::vector<xml::Element*> ps;
    std::vector<detail::LocatedEntry> located;
    std::vector<std::pair<std::string, std::string>> comments;  // (id, text)
};

Read read(const std::string& path) {
    Read r;
    r.h = docxutils::load(path);
    auto styles = docxutils::detail::read_zip_xml(*r.h.package, "word/styles.xml");
    r.records = docxutils::paragraphs(*r.h.root);
    r.ps = r.h.root->iter(wn::p);
    r.located = detail::locate_refs(r.records, paragraph_context(*r.h.root, styles.get()));
    if (auto c = docxutils::detail::read_zip_xml(*r.h.package, "word/comments.xml"))
        for (auto* e : c->findall(docxutils::WR + "comment"))
            r.comments.emplace_back(e->get_or(docxutils::WR + "id"), e->itertext_of(wn::t));
    return r;
}

// An attribute no reader looks at: the paragraph's place in the tagged source.
constexpr std::string_view TAG = "qorv-fuzz-para";

// The source with each paragraph tagged by its place.
void tag_paragraphs(const std::string& src, const std::string& tagged) {
    docxutils::DocumentHandle h = docxutils::load(src);
    std::size_t k = 0;
    for (xml::Element* p : h.root->iter(wn::p)) p->set(TAG, std::to_string(k++));
    docxutils::PartReplacements replacements;
    replacements.set("word/document.xml", docxutils::to_doc_xml(*h.root));
    docxutils::write_docx_files(src, tagged, replacements);
}

std::string without_blanks(const std::string& s) {
    std::string out;
    for (char32_t c : text::decode(s))
        if (!text::is_space(c)) text::append(out, c);
    return out;
}

// The text of the continuations of `e` in `r`: the source's (`at` null), or those the copy
// still holds (`at`: the copy's place of each source paragraph, -1 for none).
std::string kept_continuations(const Read& r, const detail::LocatedEntry& e, const std::vector<std::ptrdiff_t>* at = nullptr) {
    std::string out;
    for (std::size_t c : e.continuations) {
        const std::ptrdiff_t j = at ? (*at)[c] : static_cast<std::ptrdiff_t>(c);
        if (j >= 0) out += r.records[static_cast<std::size_t>(j)].text;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& src = fuzz::scratch_path("ref_writeback_src");
    const std::string& tagged = fuzz::scratch_path("ref_writeback_tagged");
    const std::string& dst = fuzz::scratch_path("ref_writeback_dst");
    fuzz::write_package(src, parts[0], parts[1], parts[2]);

    Read a;
    std::vector<ReformatResult> results;
    try {
        tag_paragraphs(src, tagged);
        a = read(tagged);
        std::vector<ReferenceEntry> refs;
        for (const auto& e : a.located) refs.push_back(e.entry);
        if (extract_refs(a.records, paragraph_context(*a.h.root, docxutils::detail::read_zip_xml(*a.h.package, "word/styles.xml").get())) != refs)
            fuzz::fault("extraction and write-back read different lists");
        results = reformat(refs);
        (void)detail::render(results);
        detail::replace_in_docx(tagged, dst, results);
    } catch (const qorv::Error&) {
        return 0;
    }

    Read b;
    try {
        b = read(dst);
    } catch (const qorv::Error& e) {
        fuzz::fault("the written copy does not read back", e.what());
    }
    fuzz::check_round_trip(*b.h.root);

    std::set<std::size_t> in_list, continuation;
    for (const auto& e : a.located) {
        in_list.insert(e.para);
        in_list.insert(e.continuations.begin(), e.continuations.end());
        continuation.insert(e.continuations.begin(), e.continuations.end());
    }
    // Where each source paragraph stands in the copy: tags come back in their order, each once.
    std::vector<std::ptrdiff_t> at(a.ps.size(), -1);
    std::ptrdiff_t last = -1;
    for (std::size_t j = 0; j < b.ps.size(); ++j) {
        const std::string* t = b.ps[j]->get(TAG);
        if (!t) fuzz::fault("the copy holds a paragraph the source had not", xml::serialize(*b.ps[j]));
        const std::ptrdiff_t i = std::stoll(*t);
        if (i <= last || i >= static_cast<std::ptrdiff_t>(a.ps.size()))
            fuzz::fault("the copy's paragraphs are out of their order", *t);
        at[static_cast<std::size_t>(i)] = static_cast<std::ptrdiff_t>(j);
        last = i;
    }
    for (std::size_t i = 0; i < a.ps.size(); ++i)
        if (at[i] < 0 && !continuation.count(i)) fuzz::fault("a paragraph other than a continuation left the copy", xml::serialize(*a.ps[i]));

    for (std::size_t k = 0; k < a.located.size(); ++k) {
        const auto& e = a.located[k];
        if (at[e.para] < 0) fuzz::fault("an entry's paragraph left the copy", a.records[e.para].text);
        const auto& was = a.records[e.para].text;
        const auto& now = b.records[static_cast<std::size_t>(at[e.para])].text;
        const std::string before = detail::body_of(was) + kept_continuations(a, e);
        const std::string after = detail::body_of(now) + kept_continuations(b, e, &at);
        if (detail::content_chars(before) != detail::content_chars(after))
            fuzz::fault("an entry lost or doubled a character", before + "\n->\n" + after);
        // A rewritten entry reads as its new text: in its own paragraph, or (laid over fields
        // and links) across its paragraphs, which keep their breaks in place of blanks.
        if (now != was && k < results.size() && now != results[k].new_text &&
            without_blanks(now + kept_continuations(b, e, &at)) != without_blanks(results[k].new_text))
            fuzz::fault("a rewritten entry is not its new text", now + "\n!=\n" + results[k].new_text);
    }
    for (std::size_t i = 0; i < a.ps.size(); ++i)
        if (!in_list.count(i) && xml::serialize(*a.ps[i]) != xml::serialize(*b.ps[static_cast<std::size_t>(at[i])]))
            fuzz::fault("a paragraph outside the list changed", xml::serialize(*a.ps[i]));
    for (const auto& c : a.comments) {
        bool kept = false;
        for (const auto& d : b.comments) kept = kept || d == c;
        if (!kept) fuzz::fault("a comment was lost", c.second);
    }
    return 0;
}
