// Cuts the seed corpora of the fuzz targets from real documents: make_seeds CORPUS_DIR OUT_DIR.
// Whole parts of real packages are too large for quick mutation (a main part runs to megabytes),
// so each package's main part is cut into small well-formed documents of a few body blocks
// (namespace declarations and section properties kept), its styles part into groups of styles,
// its comments part into groups of comments. Written below OUT_DIR:
//   package/        small packages built from those pieces (stored and deflated) and the
//                   smallest real packages whole;
//   parts/          document SEP styles SEP comments (fuzz_parts, fuzz_profile, fuzz_check);
//   check_profile/  profile JSON SEP document (profiles extracted from the templates);
//   requirements/   comment texts and requirement-like paragraph texts;
//   refs/           reference entry texts as typed in the documents (the entries table);
//   refdoc/         document SEP styles SEP comments around each reference list, and the same
//                   with its first entries wrapped over two paragraphs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/fuzz_support.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/stage.hpp"

namespace fs = std::filesystem;
using namespace qorv;
using docxutils::WR;
using xml::Element;

namespace {

constexpr std::size_t BLOCKS_PER_CHUNK = 10;
constexpr std::size_t CHUNKS_PER_DOC = 24;
constexpr std::size_t STYLES_PER_CHUNK = 16;
constexpr std::size_t COMMENTS_PER_CHUNK = 8;
constexpr std::size_t MAX_CHUNK_BYTES = 96 * 1024;
constexpr std::uintmax_t MAX_WHOLE_PACKAGE_BYTES = 150 * 1024;

void put(const fs::path& file, std::string_view data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Groups of `per` consecutive children of `parent` (children tagged as in `keep_tags` stay in
// every group, after the others; those in `drop_tags` in none), each group serialised with the
// part's root declarations. At most `max_chunks` groups, spread over the part.
std::vector<std::string> chunks(Element& root, Element& parent, std::size_t per, std::size_t max_chunks,
                                const std::set<std::string>& keep_tags, const std::set<std::string>& drop_tags) {
    std::vector<std::unique_ptr<Element>> blocks, kept;
    while (parent.size() > 0) {
        std::unique_ptr<Element> c = parent.remove(parent.child(0));
        if (drop_tags.count(c->tag)) continue;
        (keep_tags.count(c->tag) ? kept : blocks).push_back(std::move(c));
    }
    std::vector<std::string> out;
    const std::size_t groups = std::max<std::size_t>(1, (blocks.size() + per - 1) / per);
    const std::size_t step = std::max<std::size_t>(1, groups / max_chunks);
    for (std::size_t g = 0; g < groups && out.size() < max_chunks; g += step) {
        // Lend the group's pieces to the tree, serialise, take them back.
        std::vector<std::pair<std::unique_ptr<Element>*, Element*>> lent;
        for (std::size_t i = g * per; i < std::min(blocks.size(), (g + 1) * per); ++i)
            lent.emplace_back(&blocks[i], parent.append(std::move(blocks[i])));
        for (auto& k : kept) lent.emplace_back(&k, parent.append(std::move(k)));
        std::string text = docxutils::to_doc_xml(root);
        if (text.size() <= MAX_CHUNK_BYTES) out.push_back(std::move(text));
        for (auto& [slot, e] : lent) *slot = parent.remove(e);
    }
    return out;
}

std::unique_ptr<Element> part(const zipio::Archive& z, const std::string& name) {
    try {
        return docxutils::detail::read_zip_xml(z, name);
    } catch (const qorv::Error& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return nullptr;
    }
}

bool requirement_like(const std::string& t) {
    static const char* const marks[] = {"号", "磅", "字体", "厘米", "cm", "行距", "居中", "加粗", "缩进", "边距"};
    if (t.empty() || t.size() > 600) return false;
    return std::any_of(std::begin(marks), std::end(marks), [&](const char* m) { return text::contains(t, m); });
}

// Each entry of the entries table as typed, and without its "[n]" mark; a few lists of
// consecutive entries, one per line, for the list reader.
std::size_t reference_entry_seeds(const fs::path& tsv, const fs::path& dir) {
    std::ifstream in(tsv, std::ios::binary);
    std::string line;
    std::vector<std::string> texts;
    bool header = true;
    while (std::getline(in, line)) {
        if (std::exchange(header, false)) continue;
        std::vector<std::string> cols = text::split(line, "\t");
        if (cols.size() >= 5 && !cols[4].empty()) texts.push_back(cols[4]);
    }
    std::size_t n = 0;
    for (const std::string& t : texts) {
        put(dir / ("entry-" + std::to_string(n++)), t);
        const std::size_t close = t.find("] ");
        if (!t.empty() && t[0] == '[' && close != std::string::npos && close < 8)
            put(dir / ("entry-" + std::to_string(n++)), t.substr(close + 2));
    }
    for (std::size_t i = 0; i + 4 <= texts.size(); i += 16) {
        std::string list;
        for (std::size_t k = i; k < i + 4; ++k) list += texts[k] + "\n";
        put(dir / ("list-" + std::to_string(n++)), list);
    }
    return n;
}

// The body blocks around each reference-list title of a document (a few before it, the list
// and what follows it), with the section properties, the styles part when it is small and
// the first comments.
// The document part `text` with the last words of up to six paragraphs after the block at
// `title` moved to a paragraph of their own right after each; none where nothing was moved.
std::optional<std::string> wrap_entries(const std::string& text, std::size_t title) {
    std::unique_ptr<Element> root;
    try {
        root = xml::parse(text);
    } catch (const Error&) {
        return std::nullopt;
    }
    Element* body = root->find(wn::body);
    if (!body) return std::nullopt;
    std::size_t moved = 0;
    for (std::size_t i = title + 1; i < body->size() && moved < 6; ++i) {
        Element* p = body->child(i);
        if (p->tag != wn::p) continue;
        const std::vector<Element*> ts = p->iter(wn::t);
        if (ts.empty()) continue;
        Element* last = ts.back();
        const std::string words(last->text.view());
        const std::size_t len = text::length(words);
        if (len < 16) continue;
        const long half = static_cast<long>(len / 2);
        const std::string head = text::slice(words, 0, half), tail = text::slice(words, half, static_cast<long>(len));
        last->text = head;
        Element* q = body->insert(i + 1, body->make(wn::p));
        Element* t = q->append(wn::r)->append(wn::t);
        t->set(docxutils::XML_SPACE, "preserve");
        t->text = tail;
        ++moved;
        ++i;
    }
    if (moved == 0) return std::nullopt;
    return docxutils::to_doc_xml(*root);
}

std::size_t reference_seeds(const fs::path& doc, const std::string& stem, const fs::path& dir) {
    constexpr std::size_t BEFORE = 2, AFTER = 40, MAX_STYLES_BYTES = 64 * 1024;
    zipio::Archive z(doc.string());
    std::unique_ptr<Element> root = part(z, "word/document.xml");
    Element* body = root ? root->find(wn::body) : nullptr;
    if (!body) return 0;
    std::string styles = z.read("word/styles.xml").value_or("");
    if (styles.size() > MAX_STYLES_BYTES) styles.clear();
    std::string comments;
    if (auto c = part(z, "word/comments.xml")) {
        auto pieces = chunks(*c, *c, COMMENTS_PER_CHUNK, 1, {}, {});
        if (!pieces.empty()) comments = pieces.front();
    }
    std::vector<std::size_t> titles;
    for (std::size_t i = 0; i < body->size(); ++i)
        if (body->child(i)->tag == wn::p &&
            docxutils::is_reference_heading(body->child(i)->itertext_of(wn::t)))
            titles.push_back(i);
    std::size_t n = 0;
    for (std::size_t t : titles) {
        if (n >= 3) break;
        // Move the window's blocks into a fresh body of the same root, serialise, move them back.
        std::vector<std::unique_ptr<Element>> all;
        while (body->size() > 0) all.push_back(body->remove(body->child(0)));
        const std::size_t from = t >= BEFORE ? t - BEFORE : 0, to = std::min(all.size(), t + AFTER);
        std::vector<Element*> lent;
        for (std::size_t i = from; i < to; ++i) lent.push_back(body->append(std::move(all[i])));
        Element* sect = nullptr;
        if (!all.empty() && all.back() && all.back()->tag == wn::sectPr) sect = body->append(std::move(all.back()));
        std::string text = docxutils::to_doc_xml(*root);
        for (std::size_t i = from; i < to; ++i) all[i] = body->remove(lent[i - from]);
        if (sect) all.back() = body->remove(sect);
        for (auto& e : all) body->append(std::move(e));
        if (text.size() > MAX_CHUNK_BYTES) continue;
        put(dir / (stem + "-ref" + std::to_string(n)), fuzz::join_parts({text, styles, comments}));
        // The same list with its first entries wrapped by hand: each goes on in a paragraph of
        // its own, which the write-back joins.
        if (auto wrapped = wrap_entries(text, t - from))
            put(dir / (stem + "-ref" + std::to_string(n) + "-wrapped"), fuzz::join_parts({*wrapped, styles, comments}));
        ++n;
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_seeds CORPUS_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path corpus = argv[1], out = argv[2];
    for (const char* d : {"package", "parts", "check_profile", "requirements", "refs", "refdoc"}) {
        fs::remove_all(out / d);
        fs::create_directories(out / d);
    }
    std::vector<fs::path> docs;
    for (const char* sub : {"templates", "theses"}) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(corpus / sub, ec))
            if (e.path().extension() == ".docx") docs.push_back(e.path());
    }
    std::sort(docs.begin(), docs.end());
    if (docs.empty()) {
        std::fprintf(stderr, "make_seeds: no .docx below %s\n", corpus.c_str());
        return 1;
    }

    std::vector<std::string> profiles;
    std::vector<std::string> all_doc_chunks;
    std::set<std::string> texts;
    std::size_t n_parts = 0, n_pkg = 0, n_refdoc = 0;
    for (const fs::path& doc : docs) {
        const std::string stem = doc.stem().string();
        const bool is_template = doc.parent_path().filename() == "templates";
        std::vector<std::string> doc_chunks, style_chunks, comment_chunks;
        {
            zipio::Archive z(doc.string());
            if (auto root = part(z, "word/document.xml")) {
                if (Element* body = root->find(wn::body))
                    doc_chunks = chunks(*root, *body, BLOCKS_PER_CHUNK, CHUNKS_PER_DOC, {wn::sectPr}, {});
                for (const docxutils::ParagraphRecord& p : docxutils::paragraphs(*root))
                    if (requirement_like(p.text)) texts.insert(p.text);
            }
            if (auto root = part(z, "word/styles.xml"))
                style_chunks = chunks(*root, *root, STYLES_PER_CHUNK, 8, {WR + "docDefaults"}, {WR + "latentStyles"});
            if (auto root = part(z, "word/comments.xml"))
                comment_chunks = chunks(*root, *root, COMMENTS_PER_CHUNK, 12, {}, {});
        }
        for (const docxutils::CommentRecord& c : docxutils::comments(doc.string()))
            if (!c.text.empty()) texts.insert(c.text);
        n_refdoc += reference_seeds(doc, stem, out / "refdoc");
        if (style_chunks.empty()) style_chunks.push_back("");
        if (comment_chunks.empty()) comment_chunks.push_back("");

        for (std::size_t k = 0; k < doc_chunks.size(); ++k) {
            const std::string& s = style_chunks[k % style_chunks.size()];
            const std::string& c = comment_chunks[k % comment_chunks.size()];
            const std::string name = stem + "-" + std::to_string(k);
            put(out / "parts" / name, fuzz::join_parts({doc_chunks[k], s, c}));
            ++n_parts;
            if (k % 3 == 0) {
                fuzz::write_zip((out / "package" / (name + ".docx")).string(),
                                {{"word/document.xml", doc_chunks[k]}, {"word/styles.xml", s}, {"word/comments.xml", c}},
                                k % 2 == 0);
                ++n_pkg;
            }
            all_doc_chunks.push_back(doc_chunks[k]);
        }
        // Whole styles and comments parts, with the first document piece.
        if (!doc_chunks.empty()) {
            zipio::Archive z(doc.string());
            put(out / "parts" / (stem + "-whole"),
                fuzz::join_parts({doc_chunks.front(), z.read("word/styles.xml").value_or(""),
                                  z.read("word/comments.xml").value_or("")}));
            ++n_parts;
        }
        std::error_code ec;
        if (fs::file_size(doc, ec) <= MAX_WHOLE_PACKAGE_BYTES && !ec) {
            fs::copy_file(doc, out / "package" / doc.filename(), fs::copy_options::overwrite_existing);
            ++n_pkg;
        }
        if (is_template) {
            try {
                const Json profile = format_profile::extract(doc.string());
                profiles.push_back(js::dump(profile, 2));
                profiles.push_back(js::dump(profile, -1));
            } catch (const qorv::Error& e) {
                std::fprintf(stderr, "make_seeds: no profile of %s: %s\n", doc.c_str(), e.what());
            }
        }
    }

    std::size_t n_cp = 0;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        for (std::size_t j = 0; j < 3 && !all_doc_chunks.empty(); ++j) {
            const std::string& d = all_doc_chunks[(i * 7 + j * 31) % all_doc_chunks.size()];
            put(out / "check_profile" / ("profile-" + std::to_string(i) + "-" + std::to_string(j)),
                fuzz::join_parts({profiles[i], d}));
            ++n_cp;
        }
    }
    std::size_t n_req = 0;
    for (const std::string& t : texts) put(out / "requirements" / ("text-" + std::to_string(n_req++)), t);

    const std::size_t n_refs = reference_entry_seeds(corpus / "references" / "real_world_reference_entries.tsv", out / "refs");

    std::printf("make_seeds: %zu package, %zu parts, %zu check_profile, %zu requirements, %zu refs, %zu refdoc seeds in %s\n",
                n_pkg, n_parts, n_cp, n_req, n_refs, n_refdoc, out.c_str());
    return 0;
}
