/*
 * Turns fuzz input into scratch files, runs the package readers on them and judges what comes
 * back. A target usually cuts its bytes with split_parts, stores them with write_package under a
 * scratch_path, and hands that path to exercise_readers. Refusals by qorv::Error are swallowed
 * there, while each broken expectation ends in fault, which aborts the process. The scratch paths
 * are the state kept between runs, so every write must replace what the previous input left.
 */
#include "fuzz/support/fuzz_support.hpp"

#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"

namespace qorv::fuzz {

// Example with n = 3: "A SEP B" gives {"A", "B", ""}, and "A SEP B SEP C SEP D" gives {"A", "B",
// "C SEP D"}. The views point into `data`, which must outlive them.
std::vector<std::string_view> split_parts(std::string_view data, std::size_t n) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < n) {
        const std::size_t at = data.find(SEP);
        if (at == std::string_view::npos) break;
        out.push_back(data.substr(0, at));
        data.remove_prefix(at + SEP.size());
    }
    out.push_back(data);
    out.resize(n);
    return out;
}

// Empty parts still get their separators, so later parts keep their place: {"a", "", "c"} becomes
// a SEP SEP c.
std::string join_parts(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += SEP;
        out += parts[i];
    }
    return out;
}

// The returned reference stays valid when other tags are added, because map nodes do not move; a
// target may hold several paths at once. The process id keeps parallel fuzzers off each other's
// files.
const std::string& scratch_path(std::string_view tag) {
    static std::map<std::string, std::string, std::less<>> paths;
    auto it = paths.find(tag);
    if (it != paths.end()) return it->second;
    std::error_code ec;
    const std::string dir = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : "/tmp";
    std::string path = dir + "/qorv-fuzz-" + std::string(tag) + "-" + std::to_string(::getpid());
    // Removed at exit so that long runs leave nothing behind.
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // `paths` is constructed before this handler is registered, so it is destroyed only after
        // the handler has run. An abort skips exit handlers, so a fault leaves its scratch files
        // in place.
        std::atexit([] {
            for (const auto& [t, p] : paths) std::remove(p.c_str());
        });
    }
    return paths.emplace(std::string(tag), std::move(path)).first->second;
}

void write_bytes(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) fault("cannot write scratch file", path);
}

void write_zip(const std::string& path, const std::vector<ZipEntry>& entries, bool deflate) {
    int err = 0;
    // ZIP_TRUNCATE discards the archive of the previous input at the same path; without it old
    // entries would remain.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) fault("cannot create scratch archive", path);
    for (const ZipEntry& e : entries) {
        // libzip reads the buffer at zip_close, while the caller's data is still alive.
        zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        const zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // The archive takes ownership of the source only when the add succeeds, so a failed
            // add leaves it to be freed here.
            if (src) zip_source_free(src);
            zip_discard(za);
            fault("cannot add archive entry", e.name);
        }
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) {
        // A failed zip_close leaves the archive handle open, so it still has to be discarded.
        zip_discard(za);
        fault("cannot write scratch archive", path);
    }
}

void write_package(const std::string& path, std::string_view document, std::string_view styles,
                   std::string_view comments) {
    std::vector<ZipEntry> entries;
    if (!document.empty()) entries.push_back({"word/document.xml", document});
    if (!styles.empty()) entries.push_back({"word/styles.xml", styles});
    if (!comments.empty()) entries.push_back({"word/comments.xml", comments});
    // libzip writes no file for an archive without entries; an empty file stands for it.
    if (entries.empty()) {
        // Writing the empty file also overwrites the last input's package, which the readers would
        // otherwise see again.
        write_bytes(path, "");
        return;
    }
    write_zip(path, entries);
}

// Aborting rather than throwing means that no catch of qorv::Error around a check can swallow the
// fault.
void fault(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "\n==qorv-fuzz== FAULT: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        // Control bytes shown escaped: a NUL would end the line, and the input is the clue.
        std::string shown;
        for (const char c : detail.substr(0, 4000)) {
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for
            // control bytes; as unsigned they print unchanged. A tab becomes the four characters
            // \x09.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 && c != '\n') {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", b);
                shown += buf;
            } else {
                shown += c;
            }
        }
        std::fprintf(stderr, "==qorv-fuzz== %s\n", shown.c_str());
    }
    std::abort();
}

namespace {

// Maps "a\r\nb\rc" to "a\nb\nc"; "\r\r\n" gives two line feeds, since only a pair collapses.
std::string normalise_cr(std::string s) {
    // XML turns "\r\n" and a lone "\r" in character data into "\n" when it is read.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Walks both trees in step with an explicit stack, so deeply nested input cannot exhaust the call
// stack here. The first difference found is a fault.
void compare_trees(const xml::Element& a, const xml::Element& b) {
    std::vector<std::pair<const xml::Element*, const xml::Element*>> stack{{&a, &b}};
    bool top = true;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x->tag != y->tag) fault("round trip changed a tag", x->tag + " -> " + y->tag);
        if (x->attrs != y->attrs) {
            std::string d = x->tag + ":";
            for (const auto& [k, v] : x->attrs) d += " " + k + "=" + v;
            d += "  ->";
            for (const auto& [k, v] : y->attrs) d += " " + k + "=" + v;
            fault("round trip changed attributes", d);
        }
        if (normalise_cr(x->text) != normalise_cr(y->text)) fault("round trip changed a text", x->tag);
        // The root's tail is outside the part and never written.
        if (!top && normalise_cr(x->tail) != normalise_cr(y->tail)) fault("round trip changed a tail", x->tag);
        top = false;
        // Must precede the loop, which indexes both elements by the child count of `x`.
        if (x->size() != y->size()) fault("round trip changed the number of children", x->tag);
        for (std::size_t i = 0; i < x->size(); ++i) stack.emplace_back(x->child(i), y->child(i));
    }
}

// Catches qorv::Error alone; any other exception passes through and ends the run as a crash.
template <typename Fn>
void guarded(Fn&& fn) {
    try {
        fn();
    } catch (const qorv::Error&) {
        // A clear failure is the correct answer to bad input.
    }
}

void check_utf8(std::string_view s, std::string_view what) {
    if (!text::valid_utf8(s)) fault("reader produced invalid UTF-8", what);
}

}  // namespace

std::string dump_checked(const Json& j, std::string_view what) {
    try {
        return js::dump(j);
    } catch (const qorv::Error& e) {
        fault("record cannot be written as JSON", std::string(what) + ": " + e.what());
    }
}

void check_round_trip(const xml::Element& root) {
    const std::string text = docxutils::to_doc_xml(root);
    check_utf8(text, "to_doc_xml");
    std::unique_ptr<xml::Element> again;
    try {
        // A parse error is converted to a fault because exercise_readers would otherwise accept it
        // as a refusal of bad input, although this text is our own output.
        again = xml::parse(text);
    } catch (const qorv::Error& e) {
        fault("serialised part does not parse again", std::string(e.what()) + "\n" + text.substr(0, 2000));
    }
    compare_trees(root, *again);
}

// Main part, styles and comments are guarded separately, so a refusal in one does not keep the
// others from running.
void exercise_readers(const std::string& path) {
    guarded([&] {
        docxutils::DocumentHandle h = docxutils::load(path);
        const xml::Element& root = *h.root;
        for (const docxutils::ParagraphRecord& p : docxutils::paragraphs(root)) {
            check_utf8(p.text, "paragraph text");
            dump_checked(p.rpr, "run properties");
            dump_checked(p.pPr, "paragraph properties");
        }
        dump_checked(docxutils::margins(root), "margins");
        for (const auto& t : docxutils::tables(root)) dump_checked(t, "table borders");
        check_round_trip(root);
    });
    guarded([&] {
        const docxutils::StyleTable styles = docxutils::load_styles(path);
        std::size_t n = 0;
        for (const auto& [id, entry] : styles.entries) {
            dump_checked(entry.rPr, "style run properties");
            dump_checked(entry.pPr, "style paragraph properties");
            // `n` advances only for entries that have an id, so style_xml runs for at most three
            // of them, while the property dumps above cover every entry.
            if (id && n++ < 3) check_utf8(docxutils::style_xml(path, *id), "style_xml");
        }
    });
    guarded([&] {
        for (const docxutils::CommentRecord& c : docxutils::comments(path)) {
            check_utf8(c.text, "comment text");
            check_utf8(c.author, "comment author");
        }
    });
}

}  // namespace qorv::fuzz
