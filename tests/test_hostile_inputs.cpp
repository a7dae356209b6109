// Hostile input: the stated limits hold (what one ZIP entry may inflate to, XML and JSON
// nesting, the size of a profile file), and every input that the fuzz targets of fuzz/ once
// crashed or hung on now ends in a clear error or a normal result. Large inputs are made
// here; the inputs the fuzzer found are minimised and written inline.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

namespace {

using namespace qorv;
namespace fs = std::filesystem;

void put(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    ASSERT_TRUE(out.good()) << path;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- What one ZIP entry may inflate to ------------------------------------------------

void le16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
void le32(std::string& s, std::uint32_t v) {
    le16(s, v & 0xffff);
    le16(s, v >> 16);
}

// A one-entry ZIP whose entry inflates to `real_size` zero bytes while its headers claim
// `claimed_size`. Zeros deflate about 1000:1, so the archive stays small.
std::string zip_of_zeros(const std::string& name, std::uint64_t real_size, std::uint32_t claimed_size) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    const std::vector<unsigned char> zeros(1 << 20, 0);
    std::string data;
    std::vector<unsigned char> buf(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    for (std::uint64_t left = real_size; left > 0 || zs.avail_in > 0;) {
        if (zs.avail_in == 0 && left > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
            zs.next_in = const_cast<unsigned char*>(zeros.data());
            zs.avail_in = static_cast<uInt>(n);
            crc = crc32(crc, zeros.data(), static_cast<uInt>(n));
            left -= n;
        }
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = buf.data();
            zs.avail_out = static_cast<uInt>(buf.size());
            deflate(&zs, flush);
            data.append(reinterpret_cast<char*>(buf.data()), buf.size() - zs.avail_out);
        } while (zs.avail_out == 0);
        if (flush == Z_FINISH) break;
    }
    deflateEnd(&zs);

    auto common = [&](std::string& s) {
        le16(s, 20);  // version needed
        le16(s, 0);   // flags
        le16(s, 8);   // deflate
        le16(s, 0);   // time
        le16(s, 0x21);  // date: 1980-01-01
        le32(s, static_cast<std::uint32_t>(crc));
        le32(s, static_cast<std::uint32_t>(data.size()));
        le32(s, claimed_size);
        le16(s, static_cast<std::uint32_t>(name.size()));
        le16(s, 0);  // extra
    };
    std::string zip;
    le32(zip, 0x04034b50);
    common(zip);
    zip += name;
    zip += data;
    const std::uint32_t cd_offset = static_cast<std::uint32_t>(zip.size());
    std::string cd;
    le32(cd, 0x02014b50);
    le16(cd, 20);  // made by
    common(cd);
    le16(cd, 0);  // comment
    le16(cd, 0);  // disk
    le16(cd, 0);  // internal attributes
    le32(cd, 0);  // external attributes
    le32(cd, 0);  // local header offset
    cd += name;
    zip += cd;
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, 1);
    le16(zip, 1);
    le32(zip, static_cast<std::uint32_t>(cd.size()));
    le32(zip, cd_offset);
    le16(zip, 0);
    return zip;
}

TEST(HostileZip, EntryInflatingPastTheCapIsRefusedAtTheCap) {
    const std::string dir = corpus::temp_dir("hostile-zip");
    struct Case {
        const char* what;
        std::uint64_t real;
        std::uint32_t claimed;
    };
    const Case cases[] = {
        // The header lies: it claims 1 KiB, the data inflates to 600 MiB.
        {"lying header", 600ull << 20, 1024},
        // The header tells the truth about a size past the cap: refused before inflating.
        {"honest header", 600ull << 20, 600u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/bomb.docx";
        put(path, zip_of_zeros("word/document.xml", c.real, c.claimed));
        EXPECT_LT(fs::file_size(path), 2u << 20);
        const auto t0 = std::chrono::steady_clock::now();
        try {
            docxutils::load(path);
            ADD_FAILURE() << "an entry past the cap was read";
        } catch (const BadZipError& e) {
            EXPECT_NE(std::string(e.what()).find("过大"), std::string::npos) << e.what();
        }
        // Stopping at the cap means inflating 512 MiB at most, never the whole entry.
        EXPECT_LT(seconds_since(t0), 60.0);
    }
    // Just under the cap is read in full (a truthful header, so no reservation surprises).
    {
        const std::string path = dir + "/under.zip";
        put(path, zip_of_zeros("x.bin", 1u << 20, 1u << 20));
        zipio::Archive z(path);
        EXPECT_EQ(z.read("x.bin")->size(), 1u << 20);
    }
    fs::remove_all(dir);
}

// ---- XML nesting --------------------------------------------------------------------

std::string nested_document(int depth) {
    // w:document > w:body > w:p > w:r ... down to `depth` elements in all.
    std::string text = "<w:document xmlns:w=\"" QORV_W_URI "\"><w:body><w:p>";
    for (int d = 3; d < depth - 1; ++d) text += "<w:r>";
    text += "<w:t>深</w:t>";
    for (int d = 3; d < depth - 1; ++d) text += "</w:r>";
    return text + "</w:p></w:body></w:document>";
}

TEST(HostileXml, NestingUpToTheLimitWorksAndBeyondIsAParseError) {
    const std::string dir = corpus::temp_dir("hostile-xml");
    {
        const std::string path = fixture::make_docx(dir, {{"word/document.xml", nested_document(xml::MAX_DEPTH)}});
        const docxutils::DocumentHandle h = docxutils::load(path);
        // Every reader and the writer walk the deepest tree the parser accepts.
        EXPECT_EQ(docxutils::paragraphs(*h.root).size(), 1u);
        const std::unique_ptr<xml::Element> again = xml::parse(docxutils::to_doc_xml(*h.root));
        EXPECT_EQ(again->iter().size(), static_cast<std::size_t>(xml::MAX_DEPTH));
        EXPECT_NO_THROW(format_checker::detail::diagnose(path, Json()));
        EXPECT_NO_THROW(format_profile::extract(path));
    }
    {
        const std::string path =
            fixture::make_docx(dir, {{"word/document.xml", nested_document(xml::MAX_DEPTH + 1)}});
        EXPECT_THROW(docxutils::load(path), ParseError);
        EXPECT_THROW(format_checker::detail::diagnose(path, Json()), ParseError);
    }
    // Far beyond: the parser stops at the limit instead of building the tree.
    EXPECT_THROW(xml::parse(nested_document(100000)), ParseError);
    fs::remove_all(dir);
}

TEST(HostileXml, SerialisedPartsReadBackAsTheSameTree) {
    // Found with the round-trip oracle of the fuzz targets: the default namespace was given
    // to a namespace that an attribute uses (an unprefixed attribute is in no namespace), and
    // kept while an element in no namespace sat below it (which then inherited it).
    const std::string cases[] = {
        R"(<x:a xmlns="urn:u" xmlns:x="urn:u" x:attr="1"><b/></x:a>)",
        R"(<a xmlns="urn:d"><b xmlns="" c="1"/></a>)",
        R"(<a xmlns="urn:d"><b xmlns=""/><d:c xmlns:d="urn:d" d:k="v"/></a>)",
        // Found by fuzz_parts (minimised): a namespace name holding '}' split wrongly out of
        // "{uri}local", and the element was written with the name "}t".
        R"(<w:t xmlns:w="}"/>)",
        R"(<a xmlns:p="x}y}" p:k="1"><p:b/></a>)",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const std::unique_ptr<xml::Element> tree = xml::parse(text);
        const std::string written = xml::serialize(*tree);
        const std::unique_ptr<xml::Element> again = xml::parse(written);
        std::vector<std::string> a, b;
        tree->walk([&](const xml::Element& e) {
            a.push_back(e.tag);
            for (const auto& [k, v] : e.attrs) a.push_back(k + "=" + v);
        });
        again->walk([&](const xml::Element& e) {
            b.push_back(e.tag);
            for (const auto& [k, v] : e.attrs) b.push_back(k + "=" + v);
        });
        EXPECT_EQ(a, b) << written;
    }
    // Where the default can serve, it still does.
    EXPECT_EQ(xml::serialize(*xml::parse(R"(<a xmlns="urn:e"><b c="1"/></a>)")), R"(<a xmlns="urn:e"><b c="1" /></a>)");
}

// ---- JSON nesting and profile files -------------------------------------------------

std::string nested_json(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(HostileJson, NestingUpToTheLimitWorksAndBeyondIsAParseError) {
    const Json ok = js::parse(nested_json(js::MAX_DEPTH));
    EXPECT_EQ(js::dump(ok, -1).size(), static_cast<std::size_t>(2 * js::MAX_DEPTH));
    const Json copy = ok;  // copying and comparing recurse too
    EXPECT_EQ(copy, ok);
    for (const std::string& text : {nested_json(js::MAX_DEPTH + 1), nested_json(200000),
                                    std::string("{\"levels\":") + std::string(100000, '[') }) {
        EXPECT_THROW(js::parse(text), ParseError);
    }
}

TEST(HostileJson, DeepProfileEndsTheCheckWithAParseError) {
    // Found by fuzz_check_profile: a profile nested 200000 deep overflowed the stack when it
    // was written or copied. Now the reader refuses it.
    const std::string dir = corpus::temp_dir("hostile-json");
    const std::string doc = fixture::make_docx(dir, fixture::minimal_package("<w:p><w:r><w:t>正文</w:t></w:r></w:p>"));
    const std::string profile = dir + "/deep.json";
    for (const std::string& text : {nested_json(200000), "{\"headingStyles\":{\"1\":" + nested_json(100000) + "}}"}) {
        put(profile, text);
        EXPECT_THROW(format_profile::load_profile_file(profile), ParseError);
        std::ostringstream out;
        EXPECT_THROW(format_checker::main({"format-checker", doc, "--profile", profile}, out), ParseError);
    }
    fs::remove_all(dir);
}

TEST(HostileJson, ProfileFileSizeCap) {
    const std::string dir = corpus::temp_dir("hostile-profile");
    const std::string doc = fixture::make_docx(dir, fixture::minimal_package("<w:p><w:r><w:t>正文</w:t></w:r></w:p>"));
    const std::string path = dir + "/profile.json";
    // Exactly at the cap: a valid profile padded with blanks is read.
    std::string text = "{\"page\": {}}";
    text.resize(format_profile::MAX_PROFILE_BYTES, ' ');
    put(path, text);
    EXPECT_TRUE(format_profile::load_profile_file(path).is_object());
    // One byte more is refused before it is parsed, by the loader and by the checker.
    text += ' ';
    put(path, text);
    EXPECT_THROW(format_profile::load_profile_file(path), ValueError);
    std::ostringstream out;
    EXPECT_THROW(format_checker::main({"format-checker", doc, "--profile", path}, out), ValueError);
    EXPECT_THROW(format_check::main({"format-check", doc, path}, out), ValueError);
    EXPECT_TRUE(out.str().empty());
    fs::remove_all(dir);
}

// ---- Long texts ---------------------------------------------------------------------

TEST(HostileText, ReferenceSplitIsLinearInLongBlankRuns) {
    // Found by fuzz_requirements: a comment with a long blank run made the marker search
    // retry at every blank, quadratic in the run (100000 blanks took seconds).
    const std::string blanks(300000, ' ');
    struct Case {
        std::string text;
        std::optional<std::string> heading;
        std::string content;
    };
    const Case cases[] = {
        {"参考文献" + blanks + "条目：宋体五号", std::string(""), "宋体五号"},  // the title is part of the marker
        {"标题黑体" + blanks + "内容：五号", std::string("标题黑体"), "五号"},
        {blanks + "内容x", std::nullopt, blanks + "内容x"},
        {"段前" + blanks + "x", std::nullopt, "段前" + blanks + "x"},
    };
    for (const Case& c : cases) {
        const auto t0 = std::chrono::steady_clock::now();
        const docxutils::ReferenceSplit s = docxutils::split_reference_comment(c.text);
        EXPECT_LT(seconds_since(t0), 5.0);
        EXPECT_EQ(s.heading_part, c.heading);
        EXPECT_EQ(s.content_part, c.content);
    }
    // The leftmost marker still wins, and its title is taken with it.
    const docxutils::ReferenceSplit s = docxutils::split_reference_comment("小四，References  内容: 五号；正文：六号");
    EXPECT_EQ(s.heading_part, std::string("小四"));
    EXPECT_EQ(s.content_part, "五号；正文：六号");
}

}  // namespace
