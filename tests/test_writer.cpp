// Writing new packages (entries carried over, replaced, added; the user's file protected;
// failures leave nothing behind), registering the comments part, and anchoring comments.
// The corpus suites write a commented copy of every real document, re-read it, and hand the
// copies to LibreOffice and to the schema validator.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/comments.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/writer.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_writer {

namespace fs = std::filesystem;
using namespace qorv;
using docxutils::PartReplacements;
using docxutils::WR;

namespace {

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";
const std::string CT_DECL = "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"";
const std::string REL_DECL = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";

// ---- ZIP fixtures and inspection --------------------------------------------------------

struct Spec {
    std::string name;
    std::string data;
    zip_int32_t method = ZIP_CM_DEFLATE;
    zip_uint32_t level = 0;
    std::time_t mtime = 0;  // 0: libzip's default (now)
    std::string comment;
    zip_uint32_t unix_mode = 0;  // 0: libzip's default attributes
};

Spec plain(std::string name, std::string data, zip_int32_t method = ZIP_CM_DEFLATE) {
    Spec s;
    s.name = std::move(name);
    s.data = std::move(data);
    s.method = method;
    return s;
}

std::string build_zip(const std::string& path, const std::vector<Spec>& specs) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw std::runtime_error("cannot create " + path);
    for (const auto& s : specs) {
        zip_source_t* src = zip_source_buffer(za, s.data.data(), s.data.size(), 0);
        zip_int64_t i = zip_file_add(za, s.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (i < 0) throw std::runtime_error("cannot add " + s.name);
        auto idx = static_cast<zip_uint64_t>(i);
        zip_set_file_compression(za, idx, s.method, s.level);
        if (s.mtime) zip_file_set_mtime(za, idx, s.mtime, 0);
        if (!s.comment.empty())
            zip_file_set_comment(za, idx, s.comment.data(), static_cast<zip_uint16_t>(s.comment.size()), 0);
        if (s.unix_mode) zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, s.unix_mode << 16);
    }
    if (zip_close(za) != 0) throw std::runtime_error("cannot write " + path);
    return path;
}

struct Info {
    std::string name;
    std::string data;
    zip_uint16_t method = 0;
    std::time_t mtime = 0;
    zip_uint64_t comp_size = 0;
    zip_uint32_t crc = 0;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    std::string comment;
};

std::vector<Info> read_zip(const std::string& path) {
    zipio::Archive z(path);
    std::vector<Info> out;
    for (zip_uint64_t i = 0; i < z.names().size(); ++i) {
        Info info;
        zip_stat_t st;
        zip_stat_index(z.handle(), i, 0, &st);
        info.name = z.names()[i];
        info.data = z.read_index(i);
        info.method = st.comp_method;
        info.mtime = st.mtime;
        info.comp_size = st.comp_size;
        info.crc = st.crc;
        zip_file_get_external_attributes(z.handle(), i, 0, &info.opsys, &info.attr);
        zip_uint32_t len = 0;
        if (const char* c = zip_file_get_comment(z.handle(), i, &len, ZIP_FL_ENC_RAW)) info.comment.assign(c, len);
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<std::string> names_of(const std::vector<Info>& v) {
    std::vector<std::string> n;
    for (const auto& i : v) n.push_back(i.name);
    return n;
}

const Info& entry(const std::vector<Info>& v, const std::string& name) {
    for (const auto& i : v)
        if (i.name == name) return i;
    throw std::runtime_error("no entry " + name);
}

std::string slurp(const std::string& path) { return fileio::read_all(path); }

void spit(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Replace every occurrence of `from` by `to` (same length) in the file's bytes.
void patch_bytes(const std::string& path, const std::string& from, const std::string& to) {
    ASSERT_EQ(from.size(), to.size());
    std::string b = slurp(path);
    std::size_t n = 0;
    for (std::size_t pos = b.find(from); pos != std::string::npos; pos = b.find(from, pos + 1), ++n)
        b.replace(pos, to.size(), to);
    ASSERT_GT(n, 0u);
    spit(path, b);
}

std::set<std::string> folder_listing(const std::string& dir) {
    std::set<std::string> s;
    for (const auto& e : fs::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
}

std::time_t local_time(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Very compressible text, so that a second deflate at another level would show in the size.
std::string filler(const std::string& word, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += word + std::to_string(i % 7) + " ";
    return s;
}

std::vector<Spec> mixed_source() {
    const std::time_t t1 = local_time(2001, 2, 3, 4, 5, 6);
    const std::time_t t2 = local_time(2019, 11, 30, 23, 58, 40);
    auto pkg = fixture::minimal_package("<w:p><w:r><w:t>正文</w:t></w:r></w:p>");
    return {
        {"[Content_Types].xml", pkg[0].second, ZIP_CM_DEFLATE, 1, t1, "", 0100644},
        {"_rels/.rels", pkg[1].second, ZIP_CM_STORE, 0, t1, "", 0},
        {"word/", "", ZIP_CM_STORE, 0, t2, "", 040755},
        {"word/document.xml", pkg[2].second, ZIP_CM_STORE, 0, t2, "doc comment", 0100644},
        {"word/styles.xml", "<styles>" + filler("style", 400) + "</styles>", ZIP_CM_DEFLATE, 1, t2, "", 0100640},
        {"word/media/image1.png", filler("png", 300), ZIP_CM_DEFLATE, 9, t1, "", 0},
    };
}

}  // namespace

// ---- Package writer ---------------------------------------------------------------------

TEST(PackageWriter, EmptyMapCarriesEveryEntryOverAsItStands) {
    std::string dir = corpus::temp_dir("writer_same");
    std::string src = build_zip(dir + "/src.docx", mixed_source());
    std::string dst = dir + "/out.docx";
    docxutils::write_docx_files(src, dst, PartReplacements{});

    auto a = read_zip(src), b = read_zip(dst);
    ASSERT_EQ(names_of(a), names_of(b));
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a[i].name);
        EXPECT_EQ(a[i].data, b[i].data);
        EXPECT_EQ(a[i].method, b[i].method);
        EXPECT_EQ(a[i].mtime, b[i].mtime);
        // The compressed bytes travel unchanged: a deflate at another level would differ in size.
        EXPECT_EQ(a[i].comp_size, b[i].comp_size);
        EXPECT_EQ(a[i].crc, b[i].crc);
        EXPECT_EQ(a[i].opsys, b[i].opsys);
        EXPECT_EQ(a[i].attr, b[i].attr);
        EXPECT_EQ(a[i].comment, b[i].comment);
    }
    zipio::Archive z(dst);
    int len = -1;
    const char* c = zip_get_archive_comment(z.handle(), &len, 0);
    EXPECT_TRUE(c == nullptr || len == 0) << "no archive comment";
}

TEST(PackageWriter, ReplacedPartsKeepTheirHeaderAndNewOnesFollowInStoringOrder) {
    std::string dir = corpus::temp_dir("writer_repl");
    std::string src = build_zip(dir + "/src.docx", mixed_source());
    std::string dst = dir + "/out.docx";

    const std::string new_doc = DECL + "<w:document " + WNS + "><w:body /></w:document>";
    const std::string new_styles = DECL + "<styles>" + filler("neu", 300) + "</styles>";
    PartReplacements r;
    r.set("word/comments.xml", "first text");
    r.set("word/document.xml", new_doc);      // stored in the source
    r.set("Word/document.xml", "case counts");  // matches nothing: added
    r.set("word/styles.xml", new_styles);      // deflated in the source
    r.set("customXml/item1.xml", "<a/>");
    r.set("word/comments.xml", "<w:comments " + WNS + " />");  // stored again: keeps its place
    std::time_t before = std::time(nullptr);
    docxutils::write_docx_files(src, dst, r);
    std::time_t after = std::time(nullptr);

    auto a = read_zip(src), b = read_zip(dst);
    std::vector<std::string> want = names_of(a);
    for (const char* n : {"word/comments.xml", "Word/document.xml", "customXml/item1.xml"}) want.push_back(n);
    ASSERT_EQ(names_of(b), want);

    const Info& doc = entry(b, "word/document.xml");
    EXPECT_EQ(doc.data, new_doc);
    EXPECT_EQ(doc.method, ZIP_CM_STORE) << "a stored part stays stored";
    EXPECT_EQ(doc.mtime, entry(a, "word/document.xml").mtime);
    EXPECT_EQ(doc.comment, "doc comment");
    EXPECT_EQ(doc.attr, entry(a, "word/document.xml").attr);
    const Info& styles = entry(b, "word/styles.xml");
    EXPECT_EQ(styles.data, new_styles);
    EXPECT_EQ(styles.method, ZIP_CM_DEFLATE);
    EXPECT_LT(styles.comp_size, new_styles.size());

    EXPECT_EQ(entry(b, "word/comments.xml").data, "<w:comments " + WNS + " />");
    EXPECT_EQ(entry(b, "Word/document.xml").data, "case counts");
    EXPECT_EQ(entry(b, "word/document.xml").data, new_doc) << "the case-different key replaced nothing";
    for (const char* n : {"word/comments.xml", "Word/document.xml", "customXml/item1.xml"}) {
        SCOPED_TRACE(n);
        const Info& e = entry(b, n);
        EXPECT_EQ(e.method, ZIP_CM_DEFLATE);
        EXPECT_EQ(e.opsys, ZIP_OPSYS_UNIX);
        EXPECT_EQ(e.attr, 0100600u << 16);
        // DOS times have two-second steps.
        EXPECT_GE(e.mtime, before - 2);
        EXPECT_LE(e.mtime, after + 2);
    }
    // Untouched entries still travel as compressed bytes.
    EXPECT_EQ(entry(b, "word/media/image1.png").comp_size, entry(a, "word/media/image1.png").comp_size);
}

// Parts stored packed come out as their text would: a stored source entry stays stored, a
// deflated one is deflated, a new name is added after the texts; storing a name again in the
// other form replaces it.
TEST(PackageWriter, PackedPartsWriteTheirTextInEveryForm) {
    std::string dir = corpus::temp_dir("writer_packed");
    std::string src = build_zip(dir + "/src.docx", mixed_source());
    std::string dst = dir + "/out.docx";

    auto pack = [](const std::string& text, std::size_t step) {
        docxutils::PartPacker p;
        for (std::size_t i = 0; i < text.size(); i += step) p.feed(std::string_view(text).substr(i, step));
        return p.finish();
    };
    const std::string new_doc = DECL + "<w:document " + WNS + "><w:body>" + filler("正文", 20000) + "</w:body></w:document>";
    const std::string new_styles = DECL + "<styles>" + filler("neu", 300) + "</styles>";
    PartReplacements r;
    r.set_packed("word/document.xml", pack(new_doc, 777));    // stored in the source
    r.set("word/styles.xml", "replaced by the packed form");
    r.set_packed("word/styles.xml", pack(new_styles, 1 << 20));  // deflated in the source
    r.set("customXml/item1.xml", "<a/>");
    r.set_packed("customXml/item2.xml", pack("", 1));            // new, and empty
    r.set_packed("_rels/.rels", pack("packed first", 3));
    r.set("_rels/.rels", "<Relationships " + REL_DECL + " />");  // text stored after: the text
    EXPECT_TRUE(r.has("word/document.xml"));
    EXPECT_EQ(r.get("word/document.xml"), nullptr) << "a packed part has no text to hand out";
    docxutils::write_docx_files(src, dst, r);

    auto a = read_zip(src), b = read_zip(dst);
    std::vector<std::string> want = names_of(a);
    for (const char* n : {"customXml/item1.xml", "customXml/item2.xml"}) want.push_back(n);
    ASSERT_EQ(names_of(b), want);
    const Info& doc = entry(b, "word/document.xml");
    EXPECT_EQ(doc.data, new_doc);
    EXPECT_EQ(doc.method, ZIP_CM_STORE) << "a stored part stays stored";
    EXPECT_EQ(doc.comment, "doc comment");
    EXPECT_EQ(doc.mtime, entry(a, "word/document.xml").mtime);
    const Info& styles = entry(b, "word/styles.xml");
    EXPECT_EQ(styles.data, new_styles);
    EXPECT_EQ(styles.method, ZIP_CM_DEFLATE);
    EXPECT_LT(styles.comp_size, new_styles.size());
    EXPECT_EQ(entry(b, "customXml/item2.xml").data, "");
    EXPECT_EQ(entry(b, "_rels/.rels").data, "<Relationships " + REL_DECL + " />");
    // What libzip checks on reading, the packer's checksum among it, holds for every entry.
    zipio::Archive z(dst);
    for (const auto& n : z.names()) EXPECT_NO_THROW((void)z.read(n)) << n;
}

TEST(PackageWriter, OneReplacementForm) {
    std::string dir = corpus::temp_dir("writer_one");
    std::string src = fixture::make_docx(dir + "/src.docx", fixture::minimal_package("<w:p />"));
    std::string dst = dir + "/out.docx";
    docxutils::write_docx(src, dst, "NEW");
    auto b = read_zip(dst);
    EXPECT_EQ(names_of(b), names_of(read_zip(src)));
    EXPECT_EQ(entry(b, "word/document.xml").data, "NEW");
}

TEST(PackageWriter, DuplicateSourceNamesAreWrittenOnceWithTheLaterData) {
    // libzip cannot hold two entries of one name; the name keeps the place of its first
    // occurrence and takes the data that readers of the source see (the later entry).
    std::string dir = corpus::temp_dir("writer_dup");
    std::string src = build_zip(dir + "/src.docx", {plain("word/document.xml", "doc", ZIP_CM_STORE),
                                                    plain("word/dupA.xml", "first", ZIP_CM_STORE),
                                                    plain("word/other.xml", "other", ZIP_CM_STORE),
                                                    plain("word/dupB.xml", "second", ZIP_CM_STORE)});
    patch_bytes(src, "word/dupB.xml", "word/dupA.xml");
    {
        zipio::Archive z(src);
        ASSERT_EQ(z.names(), (std::vector<std::string>{"word/document.xml", "word/dupA.xml", "word/other.xml",
                                                       "word/dupA.xml"}));
    }
    std::string dst = dir + "/out.docx";
    docxutils::write_docx_files(src, dst, {});
    auto b = read_zip(dst);
    EXPECT_EQ(names_of(b), (std::vector<std::string>{"word/document.xml", "word/dupA.xml", "word/other.xml"}));
    EXPECT_EQ(entry(b, "word/dupA.xml").data, "second");

    PartReplacements r;
    r.set("word/dupA.xml", "replaced");
    docxutils::write_docx_files(src, dst, r);
    b = read_zip(dst);
    EXPECT_EQ(names_of(b), (std::vector<std::string>{"word/document.xml", "word/dupA.xml", "word/other.xml"}))
        << "the replacement is not added a third time";
    EXPECT_EQ(entry(b, "word/dupA.xml").data, "replaced");
}

TEST(PackageWriter, NeverWritesOverTheSource) {
    std::string dir = corpus::temp_dir("writer_self");
    std::string src = fixture::make_docx(dir + "/thesis.docx", fixture::minimal_package("<w:p />"));
    const std::string original = slurp(src);
    fs::create_symlink(src, dir + "/link.docx");
    fs::create_hard_link(src, dir + "/hard.docx");
    fs::create_directories(dir + "/sub");
    for (const std::string& dst : {src, dir + "/./thesis.docx", dir + "/sub/../thesis.docx", dir + "/link.docx",
                                   dir + "/hard.docx"}) {
        SCOPED_TRACE(dst);
        try {
            docxutils::write_docx(src, dst, "CHANGED");
            ADD_FAILURE() << "no error";
        } catch (const WriteError& e) {
            EXPECT_TRUE(text::contains(e.what(), "输出文件不能与源文件相同")) << e.what();
        }
        EXPECT_EQ(slurp(src), original);
    }
    // Reached through the link the other way round: the source named by its link.
    EXPECT_THROW(docxutils::write_docx(dir + "/link.docx", src, "CHANGED"), WriteError);
    EXPECT_EQ(slurp(src), original);
    EXPECT_EQ(folder_listing(dir), (std::set<std::string>{"thesis.docx", "link.docx", "hard.docx", "sub"}));
}

TEST(PackageWriter, BadSourceOrDestinationCreatesNothing) {
    std::string dir = corpus::temp_dir("writer_bad");
    spit(dir + "/legacy.doc", "\xD0\xCF\x11\xE0 not a zip");
    std::string good = fixture::make_docx(dir + "/good.docx", fixture::minimal_package("<w:p />"));
    EXPECT_THROW(docxutils::write_docx(dir + "/missing.docx", dir + "/out.docx", "x"), FileError);
    EXPECT_THROW(docxutils::write_docx(dir + "/legacy.doc", dir + "/out.docx", "x"), BadZipError);
    EXPECT_FALSE(fs::exists(dir + "/out.docx"));

    try {
        docxutils::write_docx(good, dir + "/no/such/folder/out.docx", "x");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_TRUE(text::contains(e.what(), "输出文件夹不存在")) << e.what();
    }
    fs::create_directories(dir + "/adir");
    EXPECT_THROW(docxutils::write_docx(good, dir + "/adir", "x"), WriteError);
    EXPECT_TRUE(fs::is_empty(dir + "/adir"));
    EXPECT_EQ(folder_listing(dir), (std::set<std::string>{"legacy.doc", "good.docx", "adir"}));
}

TEST(PackageWriter, FailureInTheMiddleLeavesNoFileAndTheOldDestinationIntact) {
    std::string dir = corpus::temp_dir("writer_fail");
    // A stored entry whose bytes no longer match its checksum.
    std::string damaged = build_zip(dir + "/damaged.docx", {plain("word/document.xml", "<doc/>", ZIP_CM_STORE),
                                                            plain("word/styles.xml", "MARKER-OK", ZIP_CM_STORE),
                                                            plain("word/z.xml", "<z/>", ZIP_CM_STORE)});
    patch_bytes(damaged, "MARKER-OK", "MARKER-KO");
    std::string good = build_zip(dir + "/good.docx", {plain("word/document.xml", filler("d", 2000)),
                                                      plain("word/styles.xml", filler("s", 2000)),
                                                      plain("word/z.xml", "<z/>")});
    const std::string old = "an earlier result";
    spit(dir + "/existing.docx", old);
    const std::set<std::string> files = folder_listing(dir);

    EXPECT_THROW(docxutils::write_docx_files(damaged, dir + "/new.docx", {}), BadZipError);
    EXPECT_THROW(docxutils::write_docx_files(damaged, dir + "/existing.docx", {}), BadZipError);
    // A replaced entry is not read from the source, so its damage does not matter.
    PartReplacements r;
    r.set("word/styles.xml", "<styles/>");
    docxutils::write_docx_files(damaged, dir + "/repaired.docx", r);
    EXPECT_EQ(entry(read_zip(dir + "/repaired.docx"), "word/styles.xml").data, "<styles/>");
    fs::remove(dir + "/repaired.docx");

    // Writing breaks off after the first entries have gone out (copied, replaced and added ones).
    for (const char* victim : {"word/z.xml", "word/styles.xml", "word/added.xml"}) {
        SCOPED_TRACE(victim);
        PartReplacements r2;
        r2.set("word/styles.xml", "<styles/>");
        r2.set("word/added.xml", "<added/>");
        for (const std::string& dst : {dir + "/new.docx", dir + "/existing.docx"}) {
            EXPECT_THROW(docxutils::write_docx_files(good, dst, r2, {.fail_entry = victim}), WriteError);
        }
    }
    EXPECT_EQ(slurp(dir + "/existing.docx"), old);
    EXPECT_EQ(folder_listing(dir), files) << "no destination and no temporary file left";
    // The failure belongs to the calls that asked for it.
    docxutils::write_docx_files(good, dir + "/new.docx", {});
    EXPECT_TRUE(fs::exists(dir + "/new.docx"));
}

TEST(PackageWriter, ExistingDestinationIsReplaced) {
    std::string dir = corpus::temp_dir("writer_replace_dst");
    std::string src = fixture::make_docx(dir + "/src.docx", fixture::minimal_package("<w:p />"));
    spit(dir + "/out.docx", "old contents");
    docxutils::write_docx(src, dir + "/out.docx", "NEW");
    EXPECT_EQ(entry(read_zip(dir + "/out.docx"), "word/document.xml").data, "NEW");
    EXPECT_EQ(folder_listing(dir), (std::set<std::string>{"src.docx", "out.docx"}));
}

// ---- Comments part registration ---------------------------------------------------------

namespace {

std::string rels_xml(const std::string& inner) {
    return DECL + "<Relationships " + REL_DECL + ">" + inner + "</Relationships>";
}

std::string rel(const std::string& id, const std::string& type = "http://x/other", const std::string& target = "t") {
    return "<Relationship " + (id.empty() ? "" : "Id=\"" + id + "\" ") + "Type=\"" + type + "\" Target=\"" + target +
           "\"/>";
}

std::string comments_xml(const std::string& inner) {
    return DECL + "<w:comments " + WNS + ">" + inner + "</w:comments>";
}

std::string comment(const std::string& id_attr) {
    return "<w:comment " + id_attr + " w:author=\"A\"><w:p><w:r><w:t>c</w:t></w:r></w:p></w:comment>";
}

// A package from the minimal parts plus `extra`, opened.
std::unique_ptr<zipio::Archive> open_pkg(const std::string& tag, const fixture::Entries& extra,
                                         bool without_registration_parts = false) {
    auto entries = fixture::minimal_package("<w:p />", extra);
    if (without_registration_parts) entries.erase(entries.begin());  // no [Content_Types].xml
    std::string path = fixture::make_docx(corpus::temp_dir(tag) + "/p.docx", entries);
    return std::make_unique<zipio::Archive>(path);
}

}  // namespace

TEST(CommentsPart, SourceWithoutCommentsGetsAllThree) {
    auto z = open_pkg("cp_none", {{"word/_rels/document.xml.rels",
                                   rels_xml(rel("rId1") + rel("rId2") + rel("rId4"))}});
    PartReplacements r;
    auto root = docxutils::ensure_comments_part(*z, r);
    ASSERT_TRUE(root);
    EXPECT_EQ(xml::serialize(*root, docxutils::package_prefixes()), "<w:comments " + WNS + " />");
    EXPECT_EQ(docxutils::max_comment_id(*z), -1);

    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].first, "[Content_Types].xml");
    EXPECT_EQ(r.items[1].first, "word/_rels/document.xml.rels");
    const std::string& ct = r.items[0].second;
    EXPECT_EQ(ct.rfind(DECL + "<Types " + CT_DECL + ">", 0), 0u) << ct;
    EXPECT_TRUE(text::ends_with(ct, "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                                    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\" />"
                                    "<Override PartName=\"/word/comments.xml\" ContentType=\"" +
                                        docxutils::COMMENTS_CT + "\" /></Types>"))
        << ct;
    EXPECT_TRUE(text::ends_with(r.items[1].second, "<Relationship Id=\"rId3\" Type=\"" + docxutils::COMMENTS_REL +
                                                       "\" Target=\"comments.xml\" /></Relationships>"))
        << r.items[1].second;
    // Each registration part has its own namespace as the default one.
    EXPECT_EQ(r.items[1].second.rfind(DECL + "<Relationships xmlns=\"" + docxutils::REL_NS + "\">", 0), 0u)
        << r.items[1].second;
    ASSERT_NE(docxutils::relationships_prefixes().prefix_of(docxutils::REL_NS), nullptr);
    EXPECT_EQ(*docxutils::relationships_prefixes().prefix_of(docxutils::REL_NS), "");
    EXPECT_EQ(*docxutils::content_types_prefixes().prefix_of(docxutils::CT_NS), "");
    EXPECT_EQ(docxutils::package_prefixes().prefix_of(docxutils::REL_NS), nullptr);
}

TEST(CommentsPart, MissingRegistrationPartsAreMadeWithTheCommentsEntryOnly) {
    auto z = open_pkg("cp_bare", {}, true);
    PartReplacements r;
    r.set("[Content_Types].xml", "stale text of an earlier stage");
    docxutils::ensure_comments_part(*z, r);
    EXPECT_EQ(*r.get("[Content_Types].xml"), DECL + "<Types " + CT_DECL + "><Override PartName=\"/word/comments.xml\" "
                                                 "ContentType=\"" + docxutils::COMMENTS_CT + "\" /></Types>");
    EXPECT_EQ(*r.get("word/_rels/document.xml.rels"),
              DECL + "<Relationships " + REL_DECL + "><Relationship Id=\"rId1\" Type=\"" + docxutils::COMMENTS_REL +
                  "\" Target=\"comments.xml\" /></Relationships>");
}

TEST(CommentsPart, RelationshipIdChoice) {
    struct Case {
        std::string rels;
        std::optional<std::string> id;
        bool added;
    };
    const std::string CR = docxutils::COMMENTS_REL;
    std::string one_to_nine;
    for (int i = 1; i <= 9; ++i) one_to_nine += rel("rId" + std::to_string(i));
    const std::vector<Case> cases = {
        {one_to_nine + rel("rId11"), "rId10", true},
        {rel("R5f3a") + rel("rIdImage1") + rel("rid1") + rel("rId01"), "rId1", true},
        {"", "rId1", true},
        {rel("rId1") + rel("rId7", CR, "elsewhere.xml") + rel("rId9", CR), "rId7", false},  // first one, any target
        {rel("rId1") + rel("", CR), std::nullopt, false},                                  // only one without Id
        {rel("", CR) + rel("rId2", CR), "rId2", false},
        {rel("rId1", CR + "s") + rel("rId2", "HTTP://x"), "rId3", true},  // type compared exactly
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rels);
        auto root = xml::parse(rels_xml(c.rels));
        std::size_t before = root->size();
        EXPECT_EQ(docxutils::detail::ensure_doc_rels_comments(*root), c.id);
        ASSERT_EQ(root->size(), before + (c.added ? 1 : 0));
        if (c.added) {
            const xml::Element* last = root->child(root->size() - 1);
            EXPECT_EQ(last->attrs, (std::vector<std::pair<std::string, std::string>>{
                                       {"Id", *c.id}, {"Type", CR}, {"Target", "comments.xml"}}));
        }
    }
}

TEST(CommentsPart, ContentTypesOverrideOnlyWhenThePartNameIsMissing) {
    struct Case {
        std::string inner;
        bool added;
    };
    const std::vector<Case> cases = {
        {"<Override PartName=\"/word/comments.xml\" ContentType=\"text/plain\"/>", false},  // any content type
        {"<Override PartName=\"/Word/comments.xml\" ContentType=\"a/b\"/>", true},         // case counts
        {"<Default Extension=\"xml\" ContentType=\"" + docxutils::COMMENTS_CT + "\"/>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        auto root = xml::parse("<Types " + CT_DECL + ">" + c.inner + "</Types>");
        std::size_t before = root->size();
        docxutils::detail::ensure_content_types_comments(*root);
        EXPECT_EQ(root->size(), before + (c.added ? 1 : 0));
    }
}

TEST(CommentsPart, AlreadyRegisteredPartsAreStillRewritten) {
    const std::string ct = DECL + "<Types " + CT_DECL +
                           "><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                           "<Override PartName=\"/word/comments.xml\" ContentType=\"x/y\"/></Types>";
    const std::string rels = rels_xml(rel("rId5", docxutils::COMMENTS_REL, "notes.xml"));
    auto entries = fixture::minimal_package("<w:p />", {{"word/_rels/document.xml.rels", rels},
                                                        {"word/comments.xml", comments_xml(comment("w:id=\"4\""))}});
    entries[0].second = ct;
    zipio::Archive z(fixture::make_docx(corpus::temp_dir("cp_done") + "/p.docx", entries));
    PartReplacements r;
    auto root = docxutils::ensure_comments_part(z, r);
    EXPECT_EQ(root->size(), 1u);
    EXPECT_EQ(*r.get("[Content_Types].xml"), docxutils::to_doc_xml(*xml::parse(ct), docxutils::content_types_prefixes()));
    EXPECT_EQ(*r.get("word/_rels/document.xml.rels"),
              docxutils::to_doc_xml(*xml::parse(rels), docxutils::relationships_prefixes()));
    EXPECT_FALSE(r.has("word/comments.xml")) << "the caller stores the comments part itself";
}

TEST(CommentsPart, CleanedCommentsFromTheMapButIdsFromTheSource) {
    auto z = open_pkg("cp_clean", {{"word/comments.xml", comments_xml(comment("w:id=\"0\"") + comment("w:id=\"8\""))}});
    PartReplacements r;
    r.set("word/comments.xml", comments_xml(comment("w:id=\"0\"")));
    auto root = docxutils::ensure_comments_part(*z, r);
    EXPECT_EQ(root->size(), 1u);
    EXPECT_EQ(docxutils::max_comment_id(*z), 8) << "the removed comment's id is not used again";

    // A map text that does not parse gives way to the source's part.
    PartReplacements broken;
    broken.set("word/comments.xml", "<w:comments");
    EXPECT_EQ(docxutils::ensure_comments_part(*z, broken)->size(), 2u);
}

TEST(CommentsPart, BrokenSourcePartsFail) {
    auto z = open_pkg("cp_broken", {{"word/_rels/document.xml.rels", "<Relationships"}});
    PartReplacements r;
    EXPECT_THROW(docxutils::ensure_comments_part(*z, r), ParseError);
    auto z2 = open_pkg("cp_broken2", {{"word/comments.xml", "<w:comments"}});
    EXPECT_THROW(docxutils::max_comment_id(*z2), ParseError);
    EXPECT_THROW(docxutils::detail::ensure_comments_xml(*z2), ParseError);
}

TEST(CommentsPart, MaxCommentId) {
    struct Case {
        std::string inner;
        std::int64_t want;
    };
    const std::vector<Case> cases = {
        {comment("w:id=\"0\"") + comment("w:id=\"3\"") + comment("w:id=\"x\"") + comment(""), 3},
        {"", -1},
        {comment("w:id=\" 7 \""), 7},
        {comment("w:id=\"+7\"") + comment("w:id=\"2\""), 7},
        {comment("w:id=\"-5\""), -1},
        {comment("w:id=\"\"") + comment("w:id=\"a1\"") + comment("w:id=\"1.5\"") + comment("id=\"9\""), -1},
        // Only direct children count.
        {"<w:wrap>" + comment("w:id=\"40\"") + "</w:wrap>" + comment("w:id=\"1\""), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        auto z = open_pkg("cp_max", {{"word/comments.xml", comments_xml(c.inner)}});
        EXPECT_EQ(docxutils::max_comment_id(*z), c.want);
    }
}

// ---- Comment markers --------------------------------------------------------------------

namespace {

std::vector<std::string> child_summary(const xml::Element& p) {
    std::vector<std::string> out;
    for (const auto& c : p.children()) {
        std::string s = std::string(xml::split_name(c->tag).second);
        if (const std::string* id = c->get(WR + "id")) s += ":" + *id;
        if (const xml::Element* ref = c->find(WR + "commentReference")) s += "ref:" + ref->get_or(WR + "id");
        out.push_back(s);
    }
    return out;
}

std::unique_ptr<xml::Element> para(const std::string& inner) {
    auto doc = xml::parse("<w:document " + WNS + "><w:body><w:p>" + inner + "</w:p></w:body></w:document>");
    return doc;
}

xml::Element& first_p(xml::Element& doc) { return *doc.find_deep(wn::p); }

const std::regex UTC_DATE("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z");

std::time_t parse_utc(const std::string& s) {
    std::tm tm{};
    strptime(s.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return timegm(&tm);
}

}  // namespace

TEST(CommentMarker, PlacementInTheParagraph) {
    struct Case {
        std::string inner;
        std::vector<std::int64_t> ids;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"<w:r><w:t>a</w:t></w:r>", {0}, {"commentRangeStart:0", "r", "commentRangeEnd:0", "rref:0"}},
        {"<w:pPr/>", {3}, {"pPr", "commentRangeStart:3", "commentRangeEnd:3", "rref:3"}},
        {"<w:pPr/><w:r/>",
         {5, 6},
         {"pPr", "commentRangeStart:6", "commentRangeStart:5", "r", "commentRangeEnd:5", "rref:5",
          "commentRangeEnd:6", "rref:6"}},
        // The first direct w:pPr, wherever it stands.
        {"<w:r/><w:pPr/><w:pPr/>", {1}, {"r", "pPr", "commentRangeStart:1", "pPr", "commentRangeEnd:1", "rref:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner);
        auto doc = para(c.inner);
        auto comments = std::make_unique<xml::Element>(WR + "comments");
        for (auto id : c.ids) docxutils::add_comment_marker(first_p(*doc), id, "t", *comments);
        EXPECT_EQ(child_summary(first_p(*doc)), c.want);
        EXPECT_EQ(comments->size(), c.ids.size());
    }
}

TEST(CommentMarker, WrittenFormOfAnchorAndComment) {
    auto doc = para("<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>正文</w:t></w:r>");
    auto comments = xml::parse(comments_xml(comment("w:id=\"2\"")));
    const std::string text = "  前导空格\n第二行\t<b> & c ";
    std::time_t before = std::time(nullptr);
    docxutils::add_comment_marker(first_p(*doc), 7, text, *comments);
    docxutils::add_comment_marker(first_p(*doc), "8", "hint", *comments, "稿匠·提示", "TS");
    std::time_t after = std::time(nullptr);

    EXPECT_EQ(xml::serialize(first_p(*doc)),
              "<w:p " + WNS +
                  "><w:pPr><w:jc w:val=\"center\" /></w:pPr><w:commentRangeStart w:id=\"8\" />"
                  "<w:commentRangeStart w:id=\"7\" /><w:r><w:t>正文</w:t></w:r><w:commentRangeEnd w:id=\"7\" />"
                  "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\" /></w:rPr><w:commentReference w:id=\"7\" />"
                  "</w:r><w:commentRangeEnd w:id=\"8\" /><w:r><w:rPr><w:rStyle w:val=\"CommentReference\" />"
                  "</w:rPr><w:commentReference w:id=\"8\" /></w:r></w:p>");

    ASSERT_EQ(comments->size(), 3u) << "new comments follow the existing one";
    EXPECT_EQ(comments->child(0)->get_or(WR + "id"), "2");
    const xml::Element& c = *comments->child(1);
    ASSERT_EQ(c.attrs.size(), 4u);
    EXPECT_EQ(c.attrs[0], std::make_pair(WR + "id", std::string("7")));
    EXPECT_EQ(c.attrs[1], std::make_pair(WR + "author", std::string("稿匠")));
    EXPECT_EQ(c.attrs[2].first, WR + "date");
    EXPECT_EQ(c.attrs[3], std::make_pair(WR + "initials", std::string("GJ")));
    const std::string& date = c.attrs[2].second;
    EXPECT_TRUE(std::regex_match(date, UTC_DATE)) << date;
    EXPECT_GE(parse_utc(date), before - 1);
    EXPECT_LE(parse_utc(date), after + 1);

    std::string out = docxutils::to_doc_xml(*comments);
    EXPECT_NE(out.find("<w:comment w:id=\"7\" w:author=\"稿匠\" w:date=\"" + date +
                       "\" w:initials=\"GJ\"><w:p><w:r><w:t xml:space=\"preserve\">  前导空格\n第二行\t&lt;b&gt; "
                       "&amp; c </w:t></w:r></w:p></w:comment>"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("w:author=\"稿匠·提示\""), std::string::npos);
    EXPECT_NE(out.find("w:initials=\"TS\""), std::string::npos);
    // Read back, the text is exactly what was given.
    auto again = xml::parse(out);
    EXPECT_EQ(again->child(1)->itertext_of(wn::t), text);
}

// ---- Every real document: a commented copy ---------------------------------------------

namespace {

const std::string CORPUS_COMMENT = "  稿匠检查：<标题> & 格式\n请核对";

struct CorpusCopy {
    std::string source;
    std::string copy;
    std::int64_t id = -1;
    std::set<std::string> replaced;
};

// The calling sequence of every stage that comments a document, on each corpus file.
std::vector<CorpusCopy> write_corpus_copies(const std::string& dir) {
    std::vector<CorpusCopy> out;
    for (const auto& path : corpus::docx_files()) {
        CorpusCopy c;
        c.source = path;
        c.copy = dir + "/" + fs::path(path).filename().string();
        docxutils::DocumentHandle h = docxutils::load(path);
        PartReplacements r;
        auto comments = docxutils::ensure_comments_part(*h.package, r);
        c.id = docxutils::max_comment_id(*h.package) + 1;
        xml::Element* target = nullptr;
        for (xml::Element* p : h.root->iter(wn::p))
            if (!text::strip(p->itertext_of(wn::t)).empty()) {
                target = p;
                break;
            }
        if (!target) throw std::runtime_error("no paragraph with text in " + path);
        docxutils::add_comment_marker(*target, c.id, CORPUS_COMMENT, *comments);
        r.set("word/comments.xml", docxutils::to_doc_xml(*comments));
        r.set("word/document.xml", docxutils::to_doc_xml(*h.root));
        for (const auto& [name, text] : r.items) c.replaced.insert(name);
        docxutils::write_docx_files(path, c.copy, r);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> unique_in_order(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& n : names)
        if (seen.insert(n).second) out.push_back(n);
    return out;
}

}  // namespace

TEST(CorpusWrite, CommentedCopiesKeepEverythingElse) {
    auto files = corpus::docx_files();
    ASSERT_FALSE(files.empty()) << "no corpus documents found in " << QORV_CORPUS_DIR;
    std::map<std::string, std::string> before;
    for (const auto& f : files) before[f] = slurp(f);
    std::string dir = corpus::temp_dir("corpus_write");
    auto copies = write_corpus_copies(dir);

    for (const auto& c : copies) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(slurp(c.source), before[c.source]) << "the source is never changed";
        auto a = read_zip(c.source), b = read_zip(c.copy);
        std::vector<std::string> want = unique_in_order(names_of(a));
        bool had_comments = std::find(want.begin(), want.end(), "word/comments.xml") != want.end();
        if (!had_comments) want.push_back("word/comments.xml");
        ASSERT_EQ(names_of(b), want);
        for (const auto& e : b) {
            if (e.name == "word/comments.xml" && !had_comments) continue;
            const Info& s = entry(a, e.name);
            EXPECT_EQ(e.method, s.method) << e.name;
            EXPECT_EQ(e.mtime, s.mtime) << e.name;
            if (!c.replaced.count(e.name)) {
                EXPECT_TRUE(e.data == s.data) << e.name;
                EXPECT_EQ(e.comp_size, s.comp_size) << e.name;
            }
        }

        // Re-read the copy: the comment is there with its anchor, the old comments are kept.
        docxutils::DocumentHandle h = docxutils::load(c.copy);
        const std::string n = std::to_string(c.id);
        int anchors = 0;
        h.root->walk([&](const xml::Element& e) {
            if ((e.tag == WR + "commentRangeStart" || e.tag == WR + "commentRangeEnd" ||
                 e.tag == WR + "commentReference") &&
                e.get_or(WR + "id") == n)
                ++anchors;
        });
        EXPECT_EQ(anchors, 3);
        auto comments = docxutils::detail::read_zip_xml(*h.package, "word/comments.xml");
        ASSERT_TRUE(comments);
        std::size_t old_count = 0;
        if (had_comments) {
            zipio::Archive src(c.source);
            old_count = docxutils::detail::read_zip_xml(src, "word/comments.xml")->findall(WR + "comment").size();
        }
        auto all = comments->findall(WR + "comment");
        ASSERT_EQ(all.size(), old_count + 1);
        const xml::Element& mine = *all.back();
        EXPECT_EQ(mine.get_or(WR + "id"), n);
        EXPECT_EQ(mine.get_or(WR + "author"), "稿匠");
        EXPECT_EQ(mine.get_or(WR + "initials"), "GJ");
        EXPECT_TRUE(std::regex_match(mine.get_or(WR + "date"), UTC_DATE));
        EXPECT_EQ(mine.itertext_of(wn::t), CORPUS_COMMENT);
        EXPECT_EQ(docxutils::max_comment_id(*h.package), c.id);
        // The package's own comment reader sees it too (it strips the text).
        auto records = docxutils::comments(c.copy);
        ASSERT_EQ(records.size(), old_count + 1);
        EXPECT_EQ(records.back().id, std::optional<std::string>(n));
        EXPECT_EQ(records.back().author, "稿匠");
        EXPECT_EQ(records.back().text, text::strip(CORPUS_COMMENT));

        auto types = docxutils::detail::read_zip_xml(*h.package, "[Content_Types].xml");
        int overrides = 0;
        for (const auto* o : types->findall("{" + docxutils::CT_NS + "}Override"))
            if (o->get_or("PartName") == "/word/comments.xml") ++overrides;
        EXPECT_EQ(overrides, 1);
    }
    fs::remove_all(dir);
}

TEST(LibreOfficeOpens, CorpusCopies) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    std::string dir = corpus::temp_dir("lo_copies");
    fs::create_directories(dir + "/in");
    std::vector<std::string> files;
    for (const auto& c : write_corpus_copies(dir + "/in")) files.push_back(c.copy);
    const auto opened = lo::convert(files, "pdf", dir + "/pdf", lo::time_limit(files.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    for (const auto& o : opened) {
        if (o.status != lo::Status::converted) continue;
        EXPECT_GT(fs::file_size(o.output), 0u) << o.input;
        EXPECT_EQ(slurp(o.output).substr(0, 5), "%PDF-") << o.input;
    }
    fs::remove_all(dir);
}

TEST(SchemaValid, CorpusCopiesAddNoErrors) {
    if (!proc::on_path("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    if (!proc::on_path("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::string schemas = QORV_SCHEMA_DIR;
    std::string dir = corpus::temp_dir("schema_copies");
    fs::create_directories(dir + "/in");
    auto copies = write_corpus_copies(dir + "/in");

    // Word 2010+ extensions are stripped as Markup Compatibility allows, for both sides alike;
    // the package parts are validated as they are.
    struct Checked {
        const char* part;
        std::string xsd;
        bool strip;
    };
    std::vector<Checked> checked = {{"word/document.xml", schemas + "/transitional-xmllint/wml.xsd", true},
                                    {"word/comments.xml", schemas + "/transitional-xmllint/wml.xsd", true}};
    if (fs::exists(schemas + "/opc/opc-contentTypes.xsd"))
        checked.push_back({"[Content_Types].xml", schemas + "/opc/opc-contentTypes.xsd", false});
    if (fs::exists(schemas + "/opc/opc-relationships.xsd"))
        checked.push_back({"word/_rels/document.xml.rels", schemas + "/opc/opc-relationships.xsd", false});
    struct Pair {
        std::string label;
        std::size_t src, copy;
        bool src_has;  // a source without the part has no errors of its own there
    };
    schema::Batch lint(dir + "/lint");
    std::vector<Pair> pairs;
    for (const auto& c : copies) {
        zipio::Archive a(c.source);
        for (const auto& k : checked)
            pairs.push_back({c.source + " " + k.part, lint.add_part(c.source, k.part, k.xsd, k.strip),
                             lint.add_part(c.copy, k.part, k.xsd, k.strip), a.has(k.part)});
    }
    ASSERT_EQ(lint.run(), "");
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.label);
        const schema::Messages& mine = lint.messages(p.copy);
        ASSERT_FALSE(mine.count("(no such part)"));
        for (const auto& msg : schema::new_messages(p.src_has ? lint.messages(p.src) : schema::Messages{}, mine))
            ADD_FAILURE() << "new schema error: " << msg;
    }
    fs::remove_all(dir);
}
}  // namespace test_writer
