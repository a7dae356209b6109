// Hostile input: the stated limits hold (what one ZIP entry may inflate to, XML and JSON
// nesting, the size of a profile file), and every input that the fuzz targets of fuzz/ once
// crashed or hung on now ends in a clear error or a normal result. Large inputs are made
// here; the inputs the fuzzer found are minimised and written inline.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <regex>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/requirements.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/engine/engine.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/fix_thesis.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/stage_run.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_hostile_inputs {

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

// A ZIP of `names`, each entry inflating to `real_size` zero bytes while its headers claim
// `claimed_size`, before them the `small` entries (stored). Zeros deflate about 1000:1 and
// every entry shares one compressed body, so the archive stays small.
std::string zip_of_zeros(const std::vector<std::string>& names, std::uint64_t real_size, std::uint32_t claimed_size,
                         const fixture::Entries& small = {}) {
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

    struct Item {
        std::string name, data;
        std::uint32_t crc, size, claimed;
        std::uint16_t method;
    };
    std::vector<Item> items;
    for (const auto& [name, text] : small) {
        const auto c = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(text.data()),
                                                        static_cast<uInt>(text.size())));
        const auto n = static_cast<std::uint32_t>(text.size());
        items.push_back({name, text, c, n, n, 0});
    }
    for (const std::string& name : names)
        items.push_back({name, data, static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(data.size()),
                         claimed_size, 8});
    auto common = [](std::string& s, const Item& it) {
        le16(s, 20);  // version needed
        le16(s, 0);   // flags
        le16(s, it.method);
        le16(s, 0);     // time
        le16(s, 0x21);  // date: 1980-01-01
        le32(s, it.crc);
        le32(s, it.size);
        le32(s, it.claimed);
        le16(s, static_cast<std::uint32_t>(it.name.size()));
        le16(s, 0);  // extra
    };
    std::string zip, cd;
    for (const Item& it : items) {
        const auto offset = static_cast<std::uint32_t>(zip.size());
        le32(zip, 0x04034b50);
        common(zip, it);
        zip += it.name;
        zip += it.data;
        le32(cd, 0x02014b50);
        le16(cd, 20);  // made by
        common(cd, it);
        le16(cd, 0);  // comment
        le16(cd, 0);  // disk
        le16(cd, 0);  // internal attributes
        le32(cd, 0);  // external attributes
        le32(cd, offset);
        cd += it.name;
    }
    const auto cd_offset = static_cast<std::uint32_t>(zip.size());
    zip += cd;
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, static_cast<std::uint32_t>(items.size()));
    le16(zip, static_cast<std::uint32_t>(items.size()));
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
        const char* says;
    };
    const Case cases[] = {
        // The header lies: it claims 1 KiB, the data inflates to 600 MiB. Refused as damaged
        // as soon as more than the claimed KiB came out, not at the cap.
        {"lying header", 600ull << 20, 1024, "超过记录的 1024 字节"},
        // The header tells the truth about a size past the cap: refused before inflating.
        {"honest header", 600ull << 20, 600u << 20, "过大"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/bomb.docx";
        put(path, zip_of_zeros({"word/document.xml"}, c.real, c.claimed));
        EXPECT_LT(fs::file_size(path), 2u << 20);
        try {
            docxutils::load(path);
            ADD_FAILURE() << "an entry past the cap was read";
        } catch (const BadZipError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    // Read in pieces, the lying entry gives no more than its claimed size before it stops.
    {
        const std::string path = dir + "/bomb.docx";
        put(path, zip_of_zeros({"word/document.xml"}, 600ull << 20, 1024));
        zipio::Archive z(path);
        std::uint64_t passed = 0;
        EXPECT_THROW(z.read_chunks("word/document.xml", [&](std::string_view piece) { passed += piece.size(); }),
                     BadZipError);
        EXPECT_LE(passed, 1024u);
    }
    // Just under the cap is read in full (a truthful header, so no reservation surprises).
    {
        const std::string path = dir + "/under.zip";
        put(path, zip_of_zeros({"x.bin"}, 1u << 20, 1u << 20));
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

// ---- What all the parts of one package may inflate to -------------------------------

TEST(HostileZip, PartsTogetherInflatingPastTheTotalCapAreRefused) {
    // Three parts of 400 MiB each pass the cap on one entry; together they pass the cap on
    // what one package may inflate to.
    const std::string dir = corpus::temp_dir("hostile-zip-total");
    const std::vector<std::string> parts = {"word/media/a.bin", "word/media/b.bin", "word/media/c.bin"};
    const std::uint64_t part = 400ull << 20;
    static_assert(3 * (400ull << 20) > zipio::MAX_TOTAL_BYTES && 2 * (400ull << 20) < zipio::MAX_TOTAL_BYTES);
    const fixture::Entries small = fixture::minimal_package(fixthesis::para("第一章 绪论") + fixthesis::para("正文。"));
    struct Case {
        const char* what;
        std::uint32_t claimed;
    };
    for (const Case& c : {Case{"honest headers", static_cast<std::uint32_t>(part)}, Case{"lying headers", 1024}}) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/bomb.docx";
        put(path, zip_of_zeros(parts, part, c.claimed, small));
        EXPECT_LT(fs::file_size(path), 2u << 20);
        if (c.claimed == part) {
            zipio::Archive z(path);
            EXPECT_EQ(z.read(parts[0])->size(), part);
            EXPECT_EQ(z.read(parts[1])->size(), part);
            try {
                (void)z.read(parts[2]);
                ADD_FAILURE() << "the third part was read";
            } catch (const BadZipError& e) {
                EXPECT_NE(std::string(e.what()).find("过大"), std::string::npos) << e.what();
            }
        } else {
            // Headers that lie stop the first part past its claimed size: the total is never
            // reached.
            zipio::Archive z(path);
            try {
                (void)z.read(parts[0]);
                ADD_FAILURE() << "the first part was read";
            } catch (const BadZipError& e) {
                EXPECT_NE(std::string(e.what()).find("超过记录的 1024 字节"), std::string::npos) << e.what();
            }
        }
        // The correction copies every part: it stops at the cap and leaves nothing behind.
        std::ostringstream out;
        EXPECT_THROW(headings_fix::main({"headings-fix", path, dir + "/copy.docx"}, out), BadZipError);
        EXPECT_EQ(out.str(), "");
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"bomb.docx"});
    }
    fs::remove_all(dir);
}

// ---- Style chains -------------------------------------------------------------------

// A thesis whose paragraph styles S0 <- S1 <- ... <- S(n-1) form one w:basedOn chain of n
// styles; S(n-1) carries outline level 0, so S0 inherits it, and S0 is named "heading 1".
std::string chain_thesis(const std::string& dir, std::size_t n) {
    std::string styles = "<w:styles xmlns:w=\"" QORV_W_URI "\">"
                         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/></w:style>";
    for (std::size_t i = 0; i < n; ++i) {
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"" +
                  (i == 0 ? std::string("heading 1") : "s" + std::to_string(i)) + "\"/>";
        if (i + 1 < n) styles += "<w:basedOn w:val=\"S" + std::to_string(i + 1) + "\"/>";
        else styles += "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>";
        styles += "</w:style>";
    }
    styles += "</w:styles>";
    using fixthesis::para;
    const std::string body = para("第一章 绪论", "S0") + para("正文内容。") + para("参考文献") +
                             para("[1] 张三. 论文写作[M]. 北京: 科学出版社, 2020.") + para("致谢", "S0");
    return fixture::make_docx(dir + "/chain" + std::to_string(n) + ".docx", fixthesis::package(body, styles));
}

TEST(HostileStyles, BasedOnChainsPastTheCapAreRefusedByEveryResolver) {
    // The reference reformatter walked every style's chain anew: a 10,000-deep chain took
    // half a minute, a 100,000-deep one did not finish. Each style is now resolved once,
    // and a chain longer than the cap is refused, by the reformatter as by the resolver.
    const std::string dir = corpus::temp_dir("hostile-styles");
    const std::size_t cap = docxutils::MAX_STYLE_CHAIN;
    struct Case {
        std::size_t n;
        bool refused;
    };
    for (const Case& c : {Case{cap, false}, Case{cap + 1, true}, Case{10000, true}}) {
        SCOPED_TRACE(c.n);
        const std::string path = chain_thesis(dir, c.n);
        const std::string copy = dir + "/copy.docx";
        std::ostringstream out;
        const docxutils::StyleTable styles = docxutils::load_styles(path);
        if (!c.refused) {
            ref_reformat::main({"ref-reformat", path, "-o", copy}, out);
            EXPECT_TRUE(fs::exists(copy));
            // The level at the top of the chain still reaches the bottom.
            const docxutils::DocumentHandle h = docxutils::load(path);
            const auto st = docxutils::detail::read_zip_xml(*h.package, "word/styles.xml");
            EXPECT_TRUE(ref_reformat::paragraph_context(*h.root, st.get()).front().section_start);
            EXPECT_NO_THROW(docxutils::resolve_style(styles, "S0"));
            EXPECT_NO_THROW(format_profile::extract(path));
            fs::remove(copy);
            continue;
        }
        auto expect_refusal = [&](const std::function<void()>& f, const char* who) {
            try {
                f();
                ADD_FAILURE() << who << " took the chain";
            } catch (const ParseError& e) {
                EXPECT_NE(std::string(e.what()).find("样式继承链过深"), std::string::npos) << who << ": " << e.what();
            }
        };
        expect_refusal([&] { ref_reformat::main({"ref-reformat", path, "-o", copy}, out); }, "ref-reformat");
        expect_refusal([&] { docxutils::resolve_style(styles, "S0"); }, "resolve_style");
        expect_refusal([&] { format_profile::extract(path); }, "format-profile");
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_EQ(out.str(), "");
    }
    fs::remove_all(dir);
}

// ---- Profile files: one reading for every stage --------------------------------------

// The text a stage prints, with nothing on standard error.
std::string quiet_run(const std::function<int(std::ostream&)>& stage) {
    std::ostringstream out;
    testing::internal::CaptureStderr();
    try {
        stage(out);
    } catch (...) {
        (void)testing::internal::GetCapturedStderr();
        throw;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    return out.str();
}

TEST(HostileProfile, ByteOrderMarkIsAcceptedByEveryStageWithoutAWord) {
    // An editor such as Notepad writes one; the correction took such a file while both checks
    // refused it, so that the desktop failed at step two and passed at step three.
    const std::string dir = corpus::temp_dir("hostile-bom");
    const std::string thesis = fixture::make_docx(dir + "/t.docx", fixthesis::package(fixthesis::small_thesis_body()));
    const std::string profile_text = R"({"levels": {"body": {"zh_font": "宋体", "sz": 24}}})";
    const std::string plain = dir + "/plain.json", bom = dir + "/bom.json";
    testfile::spit(plain, profile_text);
    testfile::spit(bom, "\xEF\xBB\xBF" + profile_text);
    struct Stage {
        const char* name;
        std::function<int(const std::string&, std::ostream&)> run;
    };
    const Stage stages[] = {
        {"format-checker",
         [&](const std::string& pf, std::ostream& o) { return format_checker::main({"format-checker", thesis, "--profile", pf}, o); }},
        {"format-checker --json",
         [&](const std::string& pf, std::ostream& o) {
             return format_checker::main({"format-checker", thesis, "--json", "--profile", pf}, o);
         }},
        {"format-check", [&](const std::string& pf, std::ostream& o) { return format_check::main({"format-check", thesis, pf}, o); }},
        {"headings-fix",
         [&](const std::string& pf, std::ostream& o) {
             return headings_fix::main({"headings-fix", thesis, dir + "/copy.docx", "--profile", pf}, o);
         }},
    };
    for (const Stage& st : stages) {
        SCOPED_TRACE(st.name);
        std::string with_bom, without;
        ASSERT_NO_THROW(with_bom = quiet_run([&](std::ostream& o) { return st.run(bom, o); }));
        without = quiet_run([&](std::ostream& o) { return st.run(plain, o); });
        EXPECT_EQ(with_bom, without);
    }
    EXPECT_EQ(format_profile::load_profile_file(bom), format_profile::load_profile_file(plain));
    fs::remove_all(dir);
}

using stagerun::run_command;

TEST(HostileProfile, APartOfTheWrongKindGetsOneAnswerFromEveryStage) {
    // levels.body as a list was refused by the checker and passed over by format-check; a
    // spec.cats of 5 and a size «大» were taken by all three, the correction writing its copy;
    // null was no profile to two stages and an error to the third.
    const std::string dir = corpus::temp_dir("hostile-kinds");
    const std::string thesis = fixture::make_docx(dir + "/t.docx", fixthesis::package(fixthesis::small_thesis_body()));
    const std::string pf = dir + "/p.json";
    const std::string copy = dir + "/copy.docx";
    struct Case {
        const char* profile;
        const char* error;  // the one line, without the file name
    };
    const Case cases[] = {
        {R"({"levels": {"body": [1, 2]}})", "格式画像中的 levels.body 应为对象，实为列表：[1, 2]"},
        {R"({"levels": {"1": {"zh_font": "黑体"}}, "spec": {"cats": 5}})", "格式画像中的 spec.cats 应为对象，实为数字：5"},
        {R"({"levels": {"1": {"size": "大"}}})",
         "格式画像中的 levels.1.size «大» 不是字号（应为「小四」这样的字号名或「12pt」这样的磅值）"},
        {R"({"spec": {"cats": {"body": {"before_pt": "六磅"}}}})", "格式画像中的 spec.cats.body.before_pt 应为数字，实为文本：\"六磅\""},
        {R"({"headingStyles": {"1": 7}})", "格式画像中的 headingStyles.1 应为对象或样式名，实为数字：7"},
        {R"({"spec": {"page": {"top_cm": "约2.5"}}})", "格式画像中的 spec.page.top_cm 应为数字（厘米），实为文本：\"约2.5\""},
        {R"({"tables": {"threeLine": "true"}})", "格式画像中的 tables.threeLine 应为真假值（true 或 false），实为文本：\"true\""},
        {R"([])", "格式画像应为 JSON 对象，实为列表：[]"},
        // A range of line spacing is two numbers, the upper one not below the lower.
        {R"({"levels": {"body": {"line_rule": "exact", "line_val": 18, "line_val_max": "很大"}}})",
         "格式画像中的 levels.body.line_val_max 应为数字，实为文本：\"很大\""},
        {R"({"levels": {"body": {"line_rule": "exact", "line_val": 22, "line_val_max": 18}}})",
         "格式画像中的 levels.body.line_val_max 为 18，小于 levels.body.line_val 的 22：行距范围的上限不能小于下限"},
        // Where the rules come from: texts by level.
        {R"({"sources": ["text"]})", "格式画像中的 sources 应为对象，实为列表：[\"text\"]"},
        {R"({"sources": {"1": 3}})", "格式画像中的 sources.1 应为文本，实为数字：3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        testfile::spit(pf, c.profile);
        const std::string line = "错误：" + std::string(c.error) + "（" + pf + "）\n";
        const stagerun::CommandRun runs[] = {
            run_command(format_checker::main, {"format-checker", thesis, "--profile", pf}),
            run_command(format_checker::main, {"format-checker", thesis, "--json", "--profile", pf}),
            run_command(format_check::main, {"format-check", thesis, pf}),
            run_command(headings_fix::main, {"headings-fix", thesis, copy, "--profile", pf}),
        };
        for (const stagerun::CommandRun& r : runs) {
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, line);
        }
        EXPECT_FALSE(fs::exists(copy)) << "no copy is written on a profile of the wrong kind";
        // The desktop's road: the engine hands the same failure on.
        try {
            engine::run_check(thesis, pf);
            ADD_FAILURE() << "the check ran";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string("错误：") + e.what() + "\n", line);
        }
    }

    // Null is no profile to every stage.
    testfile::spit(pf, "null");
    EXPECT_EQ(run_command(format_checker::main, {"format-checker", thesis, "--profile", pf}).out,
              run_command(format_checker::main, {"format-checker", thesis}).out);
    const stagerun::CommandRun check_null = run_command(format_check::main, {"format-check", thesis, pf});
    EXPECT_EQ(check_null.status, 0);
    EXPECT_EQ(check_null.err, "");
    const std::string empty = dir + "/empty.json";
    testfile::spit(empty, "{}");
    EXPECT_EQ(check_null.out, run_command(format_check::main, {"format-check", thesis, empty}).out);
    const stagerun::CommandRun fix_null = run_command(headings_fix::main, {"headings-fix", thesis, copy, "--profile", pf});
    EXPECT_EQ(fix_null.status, 0);
    fs::remove(copy);
    EXPECT_EQ(fix_null.out, run_command(headings_fix::main, {"headings-fix", thesis, copy}).out);
    fs::remove_all(dir);
}

TEST(HostileProfile, NegativeLengthsAreRefusedByTheOneReader) {
    // Sizes were guarded, spacing and indents were not: before_pt -6 became w:before="-120",
    // indent_chars -2 w:firstLineChars="-200", and the copy failed the schema. Every stage
    // reads its profile through one reader, which refuses such a profile whole (the commands
    // over it: WordValues.ValuesOutsideWordsRangeAreRefusedByEveryCommand).
    const std::string dir = corpus::temp_dir("hostile-negative");
    const std::string path = dir + "/p.json";
    struct Case {
        const char* profile;  // JSON with one negative length
        const char* where;    // where it stood, as the refusal names it
        const char* what;     // how the refusal says it
    };
    const Case cases[] = {
        {R"({"levels": {"body": {"before_pt": -6, "zh_font": "宋体"}}})", "levels.body.before_pt", "为负数"},
        // A text where a number belongs is a value of the wrong kind, refused as such.
        {R"({"levels": {"1": {"after_pt": "-6磅"}}})", "levels.1.after_pt", "应为数字"},
        {R"({"levels": {"body": {"indent_chars": -2, "indent_type": "first"}}})", "levels.body.indent_chars", "为负数"},
        {R"({"levels": {"body": {"line_rule": "exact", "line_val": -20}}})", "levels.body.line_val", "为负数"},
        {R"({"spec": {"cats": {"reference": {"hanging_cm": -0.5}}}})", "spec.cats.reference.hanging_cm", "为负数"},
        {R"({"spec": {"h2": {"hanging_chars": -1}}})", "spec.h2.hanging_chars", "为负数"},
        {R"({"levels": {"body": {"line_rule": "exact", "line_val": 18, "line_val_max": -22}}})", "levels.body.line_val_max", "为负数"},
        {R"({"levels": {"reference": {"hanging_tiers": [{"digits": 1, "chars": 2}, {"digits": 2, "chars": -3}]}}})",
         "levels.reference.hanging_tiers[1].chars", "为负数"},
        {R"({"spec": {"page": {"top_cm": 2.5, "left_cm": -2.5}}})", "spec.page.left_cm", "为负数"},
        {R"({"headingStyles": {"1": {"styleId": "Heading1", "before_pt": -12}}})", "headingStyles.1.before_pt", "为负数"},
        // Sizes and every margin alike.
        {R"({"levels": {"1": {"sz": -24, "zh_font": "黑体"}}})", "levels.1.sz", "为负数"},
        {R"({"levels": {"body": {"size": "-12pt", "sz": 24}}})", "levels.body.size", "不是字号"},
        {R"({"spec": {"page": {"top_cm": 2.5, "header_cm": -1.5}}})", "spec.page.header_cm", "为负数"},
        {R"({"page": {"top": "-1440", "bottom": "1440"}})", "page.top", "为负数"},
        {R"({"page": {"top": "1440", "gutter": "-10"}})", "page.gutter", "为负数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        testfile::spit(path, c.profile);
        try {
            format_profile::load_profile_file(path);
            ADD_FAILURE() << "taken";
        } catch (const ValueError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(std::string("格式画像中") + (std::string(c.what) == "为负数" ? " " : "的 ") + c.where), std::string::npos) << m;
            EXPECT_NE(m.find(c.what), std::string::npos) << m;
            EXPECT_NE(m.find(path), std::string::npos) << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << m;
        }
    }
    // Zero and positive values are taken as they are (a value of the wrong kind is refused
    // whole, see APartOfTheWrongKindGetsOneAnswerFromEveryStage).
    const std::string kept = R"({"levels": {"body": {"before_pt": 0, "after_pt": 6, "indent_chars": 2, "line_val": "360",
                                   "size": "小四", "sz": 24}}, "page": {"top": "0"}, "tables": {"top": -1}})";
    testfile::spit(path, kept);
    EXPECT_EQ(format_profile::load_profile_file(path), js::parse(kept));
    // What reads as no number is a value of the wrong kind: refused by the one reader, which
    // every stage uses, in one line, rather than read one way by one stage and another way by
    // the next.
    for (const char* bad : {R"({"levels": {"body": {"after_pt": "6磅"}}})", R"({"levels": {"body": {"indent_chars": "2-3"}}})",
                            R"({"levels": {"body": {"line_val": true}}})", R"({"levels": {"1": {"line_val_max": "二十"}}})"}) {
        testfile::spit(path, bad);
        EXPECT_THROW(format_profile::load_profile_file(path), ValueError) << bad;
    }
    fs::remove_all(dir);
}

// ---- A damaged styles part ----------------------------------------------------------

TEST(HostileStyles, DamagedStylesPartIsRefusedByTheCheckAsByEveryStage) {
    // The check passed over a styles part it could not read and reported success.
    const std::string dir = corpus::temp_dir("hostile-styles-part");
    const std::string body = fixthesis::small_thesis_body();
    std::string deep = "<w:styles xmlns:w=\"" QORV_W_URI "\">";
    for (int d = 0; d < xml::MAX_DEPTH; ++d) deep += "<w:x>";  // one level past the limit
    for (int d = 0; d < xml::MAX_DEPTH; ++d) deep += "</w:x>";
    deep += "</w:styles>";
    struct Case {
        const char* what;
        std::string path;
    };
    std::vector<Case> cases = {
        {"DOCTYPE", fixture::make_docx(dir + "/dtd.docx", fixthesis::package(body, "<!DOCTYPE w:styles [<!ENTITY e \"x\">]>"
                                                                                  "<w:styles xmlns:w=\"" QORV_W_URI "\"/>"))},
        {"too deep", fixture::make_docx(dir + "/deep.docx", fixthesis::package(body, deep))},
    };
    {
        // A stored styles part whose bytes no longer match its checksum.
        fixture::EntryList e;
        for (const auto& [name, data] : fixthesis::package(body, fixthesis::styles_xml("<!--MARKER-OK-->")))
            e.emplace_back(name, data, name == "word/styles.xml");
        const std::string path = fixture::make_docx(dir + "/crc.docx", e);
        std::string bytes = testfile::slurp(path);
        bytes.replace(bytes.find("MARKER-OK"), 9, "MARKER-KO");
        testfile::spit(path, bytes);
        cases.push_back({"bad checksum", path});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        EXPECT_THROW(format_checker::main({"format-checker", c.path}, out), Error);
        EXPECT_THROW(format_checker::main({"format-checker", c.path, "--json"}, out), Error);
        EXPECT_THROW(headings_fix::main({"headings-fix", c.path, dir + "/copy.docx"}, out), Error);
        EXPECT_THROW(format_profile::main({"format-profile", c.path}, out), Error);
        EXPECT_TRUE(out.str().empty());
    }
    fs::remove_all(dir);
}

TEST(HostileText, CarriageReturnsSurviveEveryWrittenCopy) {
    // A text written «甲&#13;乙» by its author came back as «甲\n乙» in every copy.
    const std::string dir = corpus::temp_dir("hostile-cr");
    using fixthesis::para;
    const std::string body = para("第一章 绪论") + para("甲&#13;乙丙&#13;&#10;丁") + para("参考文献") +
                             para("[1] 张三. 论文写作[M]. 北京: 科学出版社,2020.");
    const std::string thesis = fixture::make_docx(dir + "/t.docx", fixthesis::package(body));
    struct Copy {
        const char* stage;
        std::function<void(const std::string&)> write;
    };
    const Copy copies[] = {
        {"headings-fix",
         [&](const std::string& out) {
             std::ostringstream o;
             headings_fix::main({"headings-fix", thesis, out, "--no-comments"}, o);
         }},
        {"ref-reformat",
         [&](const std::string& out) {
             std::ostringstream o;
             ref_reformat::main({"ref-reformat", thesis, "-o", out}, o);
         }},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.stage);
        const std::string out = dir + "/" + c.stage + ".docx";
        c.write(out);
        const docxutils::DocumentHandle h = docxutils::load(out);
        std::vector<std::string> texts;
        for (const auto& p : docxutils::paragraphs(*h.root)) texts.push_back(p.text);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "甲\r乙丙\r\n丁"), texts.end());
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace test_hostile_inputs
