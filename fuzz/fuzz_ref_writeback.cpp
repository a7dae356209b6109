// The reference write-back over fuzzed packages (document SEP styles SEP comments, seeded with
// the reference lists of the real documents): read the list, render it, write the copy, read
// the copy again. Hostile input may only end the run with a qorv::Error before the copy is
// written; a written copy must keep every paragraph outside the list as it was, every
// letter, digit and CJK character of the entries, and every comment it had.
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

std::string without_blanks(const std::string& s) {
    std::string out;
    for (char32_t c : text::decode(s))
        if (!text::is_space(c)) text::append(out, c);
    return out;
}

std::string joined_continuations(const Read& r, const detail::LocatedEntry& e) {
    std::string out;
    for (std::size_t c : e.continuations) out += r.records[c].text;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
    const std::string& src = fuzz::scratch_path("ref_writeback_src");
    const std::string& dst = fuzz::scratch_path("ref_writeback_dst");
    fuzz::write_package(src, parts[0], parts[1], parts[2]);

    Read a;
    std::vector<ReformatResult> results;
    try {
        a = read(src);
        std::vector<ReferenceEntry> refs;
        for (const auto& e : a.located) refs.push_back(e.entry);
        if (extract_refs(a.records, paragraph_context(*a.h.root, docxutils::detail::read_zip_xml(*a.h.package, "word/styles.xml").get())) != refs)
            fuzz::fault("extraction and write-back read different lists");
        results = reformat(refs);
        (void)detail::render(results);
        detail::replace_in_docx(src, dst, results);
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
    if (b.ps.size() != a.ps.size()) fuzz::fault("paragraph count changed");

    std::set<std::size_t> in_list;
    for (std::size_t k = 0; k < a.located.size(); ++k) {
        const auto& e = a.located[k];
        in_list.insert(e.para);
        in_list.insert(e.continuations.begin(), e.continuations.end());
        std::string before = detail::body_of(a.records[e.para].text), after = detail::body_of(b.records[e.para].text);
        for (std::size_t c : e.continuations) {
            before += a.records[c].text;
            after += b.records[c].text;
        }
        if (detail::content_chars(before) != detail::content_chars(after))
            fuzz::fault("an entry lost or doubled a character", before + "\n->\n" + after);
        // A rewritten entry reads as its new text: in its own paragraph, or (laid over fields
        // and links) across its paragraphs, which keep their breaks in place of blanks.
        if (b.records[e.para].text != a.records[e.para].text && k < results.size() &&
            b.records[e.para].text != results[k].new_text &&
            without_blanks(b.records[e.para].text + joined_continuations(b, e)) != without_blanks(results[k].new_text))
            fuzz::fault("a rewritten entry is not its new text", b.records[e.para].text + "\n!=\n" + results[k].new_text);
    }
    for (std::size_t i = 0; i < a.ps.size(); ++i)
        if (!in_list.count(i) && xml::serialize(*a.ps[i]) != xml::serialize(*b.ps[i]))
            fuzz::fault("a paragraph outside the list changed", xml::serialize(*a.ps[i]));
    for (const auto& c : a.comments) {
        bool kept = false;
        for (const auto& d : b.comments) kept = kept || d == c;
        if (!kept) fuzz::fault("a comment was lost", c.second);
    }
    return 0;
}
