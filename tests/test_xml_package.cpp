// The element tree, its serialisation rules, and loading packages (good and hostile).
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_xml_package {

namespace fs = std::filesystem;
using namespace qorv;
using qorv::docxutils::WR;

namespace {

const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string WNS = "xmlns:w=\"" QORV_W_URI "\"";

fs::path tmpdir() {
    fs::path d = fs::temp_directory_path() / ("qorv_pkg_test_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

std::string doc_with_body(const std::string& body) {
    return DECL + "<w:document " + WNS + "><w:body>" + body + "</w:body></w:document>";
}

// The text of raw deflate data.
std::string inflated(const std::string& packed) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    std::string out;
    char buf[4096];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf, sizeof buf - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("truncated deflate data");
    return out;
}

}  // namespace

// The text handed out in pieces is the whole text, cut wherever a piece fills: inside long
// texts, between a tail and the next tag, under an element whose children are all empty.
TEST(XmlSerialise, InPiecesTheSameTextAsWhole) {
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">段落 " + std::to_string(i) + " &amp; &lt;x&gt;</w:t></w:r></w:p>";
    body += "<w:p>" + std::string(70000, 'a') + "</w:p><w:tbl>";
    for (int i = 0; i < 9000; ++i) body += "<w:gridCol w:w=\"" + std::to_string(i) + "\"/>";
    body += "</w:tbl>";
    auto root = xml::parse(doc_with_body(body));
    std::vector<std::string> pieces;
    xml::serialize_to([&](std::string_view p) { pieces.emplace_back(p); }, *root, docxutils::package_prefixes());
    std::string joined;
    for (const auto& p : pieces) joined += p;
    EXPECT_EQ(joined, xml::serialize(*root, docxutils::package_prefixes()));
    EXPECT_GT(pieces.size(), 4u);
    std::size_t longest = 0;
    for (const auto& p : pieces) longest = std::max(longest, p.size());
    EXPECT_LT(longest, std::size_t(1) << 18) << "no piece holds the text whole";

    const docxutils::PackedPart packed = docxutils::pack_doc_xml(*root);
    const std::string text = docxutils::to_doc_xml(*root);
    EXPECT_EQ(inflated(packed.deflated), text);
    EXPECT_EQ(packed.size, text.size());
    EXPECT_EQ(packed.crc, crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    EXPECT_LT(packed.deflated.size(), text.size() / 4);
}

TEST(XmlSerialise, FixedDeclarationReplacesTheSourceOne) {
    auto root = xml::parse("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<w:document " + WNS +
                           "><w:body/></w:document>");
    std::string out = docxutils::to_doc_xml(*root);
    EXPECT_EQ(out, DECL + "<w:document " + WNS + "><w:body /></w:document>");
}

TEST(XmlSerialise, IgnorablePrefixesStayDeclaredEvenWhenUnused) {
    std::string src =
        "<w:document xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" " +
        WNS +
        " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14 wp14\">"
        "<w:body><w:p w14:paraId=\"1A2B\"/></w:body></w:document>";
    auto root = xml::parse(src);
    std::string out = docxutils::to_doc_xml(*root);
    // Declarations first, ordered by prefix, then the element's own attributes.
    EXPECT_EQ(out, DECL +
                       "<w:document xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" " + WNS +
                       " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
                       "xmlns:wp14=\"http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing\" "
                       "mc:Ignorable=\"w14 wp14\"><w:body><w:p w14:paraId=\"1A2B\" /></w:body></w:document>");
}

TEST(XmlSerialise, InnerDeclarationMovesToTheRootWithItsPrefix) {
    std::string src = "<w:document " + WNS +
                      "><w:body><w:p><w:r><w:drawing><a:graphic xmlns:a=\"" QORV_A_URI
                      "\"><a:graphicData uri=\"x\"/></a:graphic></w:drawing></w:r></w:p></w:body></w:document>";
    auto root = xml::parse(src);
    std::string out = docxutils::to_doc_xml(*root);
    EXPECT_EQ(out, DECL + "<w:document xmlns:a=\"" QORV_A_URI "\" " + WNS +
                       "><w:body><w:p><w:r><w:drawing><a:graphic><a:graphicData uri=\"x\" /></a:graphic>"
                       "</w:drawing></w:r></w:p></w:body></w:document>");
}

TEST(XmlSerialise, UnregisteredPrefixIsTheSourcesOwn) {
    // A source that binds DrawingML main to another prefix is written with a; an unknown
    // namespace keeps the prefix the source gave it.
    std::string src = "<w:document " + WNS + " xmlns:dm=\"" QORV_A_URI
                      "\" xmlns:foo=\"urn:foo\"><w:body><dm:x foo:y=\"1\"/></w:body></w:document>";
    auto root = xml::parse(src);
    std::string out = docxutils::to_doc_xml(*root);
    EXPECT_NE(out.find("<a:x foo:y=\"1\" />"), std::string::npos) << out;
    EXPECT_NE(out.find("xmlns:foo=\"urn:foo\""), std::string::npos);
    EXPECT_NE(out.find("xmlns:dm=\"" QORV_A_URI "\""), std::string::npos) << "root declaration kept";
}

TEST(XmlSerialise, ChangedTreesDeclareWhatTheyHoldNow) {
    // A parsed tree is written under the prefixes its names foresee; what it holds when written
    // decides. A removed element's namespace goes, an element made on its own in a namespace
    // the tree never met gets a prefix, and a default namespace stays the default.
    auto root = xml::parse("<w:document " + WNS + "><w:body><x:gone xmlns:x=\"urn:x\"/><w:p/></w:body></w:document>");
    xml::Element* body = root->child(0);
    body->remove(body->child(0));
    body->append(std::make_unique<xml::Element>("{urn:new}thing"))->set("{urn:x2}k", "v");
    EXPECT_EQ(docxutils::to_doc_xml(*root), DECL + "<w:document xmlns:ns0=\"urn:new\" xmlns:ns1=\"urn:x2\" " + WNS +
                                                "><w:body><w:p /><ns0:thing ns1:k=\"v\" /></w:body></w:document>");

    auto plain = xml::parse("<doc xmlns=\"urn:d\" xmlns:q=\"urn:q\"><item/><q:x/></doc>");
    plain->child(1)->set("{urn:q}a", "1");
    EXPECT_EQ(xml::serialize(*plain), "<doc xmlns=\"urn:d\" xmlns:q=\"urn:q\"><item /><q:x q:a=\"1\" /></doc>");
}

TEST(XmlSerialise, EscapingSelfClosingAndTextAsItself) {
    std::string src = "<w:document " + WNS +
                      "><w:body><w:p><w:r><w:rPr><w:b></w:b></w:rPr><w:t xml:space=\"preserve\"> 参考文献 &amp; "
                      "&lt;x&gt; &#x4E2D;</w:t></w:r></w:p><w:p w:a=\"q&quot;&#10;&#9;&#13;&amp;\"/></w:body></w:document>";
    auto root = xml::parse(src);
    std::string out = docxutils::to_doc_xml(*root);
    EXPECT_NE(out.find("<w:b />"), std::string::npos);
    EXPECT_NE(out.find("<w:t xml:space=\"preserve\"> 参考文献 &amp; &lt;x&gt; 中</w:t>"), std::string::npos) << out;
    EXPECT_NE(out.find("w:a=\"q&quot;&#10;&#9;&#13;&amp;\""), std::string::npos) << out;
    EXPECT_EQ(out.find("&#x"), std::string::npos);
}

TEST(XmlSerialise, CarriageReturnsSurviveARoundTrip) {
    // A reader turns a literal carriage return, and a CR LF pair, into one line feed: written
    // as themselves they came back as «甲\n乙», and CR LF lost a character.
    struct Case {
        const char* what;
        std::string source;  // the body of a w:p
        std::string text;    // what its w:t holds, or its tail
    };
    const Case cases[] = {
        {"a carriage return", "<w:r><w:t>甲&#13;乙</w:t></w:r>", "甲\r乙"},
        {"CR LF", "<w:r><w:t>甲&#13;&#10;乙</w:t></w:r>", "甲\r\n乙"},
        {"two in a row at the end", "<w:r><w:t>甲&#13;&#13;</w:t></w:r>", "甲\r\r"},
        {"between elements", "<w:r><w:t>甲</w:t>&#13;</w:r>", "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = xml::parse(doc_with_body("<w:p>" + c.source + "</w:p>"));
        const std::string written = docxutils::to_doc_xml(*root);
        EXPECT_EQ(written.find('\r'), std::string::npos) << "no literal carriage return is written";
        auto again = xml::parse(written);
        const xml::Element* t = again->iter(WR + "t").front();
        EXPECT_EQ(t->tail.empty() ? t->text.str() : t->tail.str(), c.text);
        EXPECT_EQ(docxutils::to_doc_xml(*again), written);
    }
    auto a = xml::parse("<a b=\"1&#13;2&#13;&#10;3\"/>");
    EXPECT_EQ(*xml::parse(xml::serialize(*a))->get("b"), "1\r2\r\n3");
}

TEST(XmlSerialise, AttributeOrderKeptAndSetKeepsPlace) {
    auto root = xml::parse("<r xmlns=\"urn:r\" b=\"1\" a=\"2\"><c/>tail</r>");
    root->set("b", "9");
    root->set("z", "3");
    std::string out = xml::serialize(*root);
    EXPECT_EQ(out, "<r xmlns=\"urn:r\" b=\"9\" a=\"2\" z=\"3\"><c />tail</r>");
}

TEST(XmlSerialise, PackagePrefixTable) {
    const xml::Prefixes& p = docxutils::package_prefixes();
    ASSERT_NE(p.prefix_of(docxutils::W), nullptr);
    EXPECT_EQ(*p.prefix_of(docxutils::W), "w");
    EXPECT_EQ(*p.prefix_of(docxutils::WP), "wp");
    EXPECT_EQ(*p.prefix_of(docxutils::A), "a");
    EXPECT_EQ(*p.prefix_of(docxutils::PIC), "pic");
    EXPECT_EQ(p.entries().size(), 4u);
}

TEST(XmlSerialise, PrefixTableKeepsOnePrefixPerNamespaceAndNamespacePerPrefix) {
    const xml::Prefixes two{{"", "urn:one"}, {"", "urn:two"}};
    EXPECT_EQ(two.prefix_of("urn:one"), nullptr);
    ASSERT_NE(two.prefix_of("urn:two"), nullptr);
    const xml::Prefixes t = two.with("t", "urn:two");
    EXPECT_EQ(*t.prefix_of("urn:two"), "t");
    EXPECT_EQ(t.entries().size(), 1u);
    // A table is a value: deriving one leaves the other as it was.
    EXPECT_EQ(*two.prefix_of("urn:two"), "");
    // The same tree, written with two tables.
    auto root = xml::parse("<x:a xmlns:x=\"urn:two\"><x:b/></x:a>");
    EXPECT_EQ(xml::serialize(*root, two), "<a xmlns=\"urn:two\" xmlns:x=\"urn:two\"><b /></a>");
    EXPECT_EQ(xml::serialize(*root, t), "<t:a xmlns:t=\"urn:two\" xmlns:x=\"urn:two\"><t:b /></t:a>");
    EXPECT_EQ(xml::serialize(*root), "<x:a xmlns:x=\"urn:two\"><x:b /></x:a>");
}

TEST(XmlTree, TextTailModelAndStableIdentity) {
    auto root = xml::parse("<a>x<b>y</b>z<c/>w</a>");
    EXPECT_EQ(root->text, "x");
    ASSERT_EQ(root->size(), 2u);
    xml::Element* b = root->child(0);
    xml::Element* c = root->child(1);
    EXPECT_EQ(b->text, "y");
    EXPECT_EQ(b->tail, "z");
    EXPECT_EQ(c->tail, "w");
    // Reordering keeps the elements themselves.
    auto owned = root->remove(b);
    root->append(std::move(owned));
    EXPECT_EQ(root->child(1), b);
    EXPECT_EQ(root->child(0), c);
    EXPECT_EQ(b->parent(), root.get());
    EXPECT_EQ(root->index_of(b), 1u);
}

// Const access hands out const elements; the mutable overloads mutable ones.
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().child(0)), const xml::Element*>);
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().parent()), const xml::Element*>);
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().find("")), const xml::Element*>);
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().find_deep("")), const xml::Element*>);
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().findall("")), std::vector<const xml::Element*>>);
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().iter("")), std::vector<const xml::Element*>>);
static_assert(std::is_same_v<decltype(std::declval<const xml::Element&>().children()[0]), const xml::Element*>);
static_assert(std::is_same_v<decltype(std::declval<xml::Element&>().find("")), xml::Element*>);
static_assert(!std::is_assignable_v<decltype((std::declval<const xml::Element&>().text)), std::string>);

TEST(XmlTree, ElementsOutliveTheirTreeAndMoveBetweenTrees) {
    // Detached elements stay whole after their tree is gone, and so do elements moved into
    // another tree (made on their own or parsed), with their names, attributes and texts.
    std::unique_ptr<xml::Element> kept;
    auto other = std::make_unique<xml::Element>("{urn:o}root");
    xml::Element* moved = nullptr;
    {
        auto tree = xml::parse("<a xmlns=\"urn:a\" k=\"v\">t<b x=\"1\">in<c/>ct</b>bt<d>dt</d></a>");
        kept = tree->remove(tree->find("{urn:a}b"));
        moved = other->append(tree->remove(tree->find("{urn:a}d")));
        tree->append("{urn:a}e")->set("{urn:a}q", "r");
        other->append(tree->remove(tree->find("{urn:a}e")));
    }
    EXPECT_EQ(kept->parent(), nullptr);
    EXPECT_EQ(kept->tag, "{urn:a}b");
    EXPECT_EQ(kept->get_or("x"), "1");
    EXPECT_EQ(kept->text, "in");
    EXPECT_EQ(kept->child(0)->tail, "ct");
    EXPECT_EQ(xml::serialize(*kept), "<b xmlns=\"urn:a\" x=\"1\">in<c />ct</b>bt");
    EXPECT_EQ(moved->parent(), other.get());
    EXPECT_EQ(xml::serialize(*other, xml::Prefixes{{"o", "urn:o"}, {"a", "urn:a"}}),
              "<o:root xmlns:a=\"urn:a\" xmlns:o=\"urn:o\"><a:d>dt</a:d><a:e a:q=\"r\" /></o:root>");
    // Names of two arenas compare by their text.
    auto again = xml::parse("<b xmlns=\"urn:a\"/>");
    EXPECT_TRUE(again->tag == kept->tag);
    EXPECT_FALSE(again->tag == moved->tag);
}

TEST(XmlTree, TextsAndAttributesChangeInPlace) {
    auto root = xml::parse("<a p=\"1\" q=\"2\" r=\"3\">abc<b/>tail</a>");
    root->text += "def";
    root->text += root->text;  // appending itself
    EXPECT_EQ(root->text, "abcdefabcdef");
    root->text = root->text.view().substr(3, 3);  // assigning a part of itself
    EXPECT_EQ(root->text, "def");
    root->child(0)->tail.clear();
    root->erase_attr("q");
    root->set("p", "9");
    for (int i = 0; i < 20; ++i) root->set("n" + std::to_string(i), std::to_string(i));
    root->set("s", *root->get("p"));  // a value from its own attributes, which may move
    EXPECT_EQ(root->attrs.size(), 23u);
    EXPECT_EQ(root->attrs[0], std::make_pair(std::string("p"), std::string("9")));
    EXPECT_EQ(root->attrs[1].first, "r");
    EXPECT_EQ(root->get_or("s"), "9");
    for (int i = 0; i < 50; ++i) root->insert(0, std::make_unique<xml::Element>("c"));
    EXPECT_EQ(root->size(), 51u);
    EXPECT_EQ(root->child(50)->tag, "b");
    root->child(50)->attrs = root->attrs;
    EXPECT_EQ(root->child(50)->attrs, root->attrs);
    EXPECT_EQ(xml::serialize(*root->child(50)).substr(0, 18), "<b p=\"9\" r=\"3\" n0=");
}

TEST(XmlParse, PiecesGiveTheSameTree) {
    const std::string text = "\xEF\xBB\xBF<a xmlns:w=\"urn:w\"><w:b w:v=\"x&amp;y\">te&lt;xt</w:b>tail</a>";
    for (std::size_t step : {1u, 2u, 5u, 1000u}) {
        xml::Parser p;
        for (std::size_t i = 0; i < text.size(); i += step) p.feed(std::string_view(text).substr(i, step));
        auto root = p.finish();
        EXPECT_EQ(xml::serialize(*root), xml::serialize(*xml::parse(text))) << step;
    }
    xml::Parser bad;
    EXPECT_THROW(
        {
            bad.feed("<a><b></a>");
            bad.finish();
        },
        ParseError);
}

TEST(XmlParse, HostileAndBrokenTextGiveTheirErrors) {
    EXPECT_THROW(xml::parse("<a><b></a>"), ParseError);
    EXPECT_THROW(xml::parse(""), ParseError);
    EXPECT_THROW(xml::parse("<a>\xff\xfe</a>"), DecodeError);
    EXPECT_THROW(xml::parse("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"xxxxxxxx\"><!ENTITY y "
                            "\"&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>"),
                 ParseError);
    EXPECT_THROW(xml::parse("<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"), ParseError);
    // A parse that stops part way gives back what it made, attribute values too (these are too
    // long to be kept inside the string): in an open element, in a closed child not yet given
    // to its parent, and in a closed root followed by junk. The sanitizer run sees a leak.
    const std::string long_value(40, 'v');
    const std::string attr = " a=\"" + long_value + "\"";
    EXPECT_THROW(xml::parse("<r" + attr + "><c" + attr + "/><d" + attr + "><e" + attr + ">"), ParseError);
    EXPECT_THROW(xml::parse("<r" + attr + "><c" + attr + "></c></r><junk/>"), ParseError);
    EXPECT_THROW(xml::parse("<r" + attr + "><c" + attr + "><g" + attr + "/></c>&bad;</r>"), ParseError);
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    EXPECT_THROW(xml::parse(deep), ParseError);
    // Just inside the limit parses, serialises and is torn down without trouble.
    std::string ok;
    for (int i = 0; i < xml::MAX_DEPTH; ++i) ok += "<a>";
    for (int i = 0; i < xml::MAX_DEPTH; ++i) ok += "</a>";
    auto root = xml::parse(ok);
    // Only the innermost <a></a> changes, to <a />.
    EXPECT_EQ(xml::serialize(*root).size(), ok.size() - 2);
}

TEST(LoadPackage, FailureKinds) {
    fs::path d = tmpdir();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(d / name, std::ios::binary) << bytes;
        return (d / name).string();
    };
    EXPECT_THROW(docxutils::load((d / "missing.docx").string()), FileError);
    EXPECT_THROW(docxutils::load(d.string()), FileError);
    EXPECT_THROW(docxutils::load(write("empty.docx", "")), BadZipError);
    EXPECT_THROW(docxutils::load(write("legacy.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "rest")),
                 BadZipError);

    std::string other = fixture::make_docx((d / "other.docx").string(), {{"word/document2.xml", doc_with_body("")},
                                                                          {"[Content_Types].xml", "<Types/>"}});
    EXPECT_THROW(docxutils::load(other), MissingEntryError);

    std::string u16 = "\xFF\xFE";
    for (char c : std::string("<w:document/>")) {
        u16 += c;
        u16 += '\0';
    }
    EXPECT_THROW(docxutils::load(fixture::make_docx((d / "u16.docx").string(), {{"word/document.xml", u16}})),
                 DecodeError);
    EXPECT_THROW(
        docxutils::load(fixture::make_docx((d / "bad.docx").string(), {{"word/document.xml", "<w:document><w:body>"}})),
        ParseError);

    // Flip one byte of a stored entry's data: the checksum no longer matches.
    std::string good = fixture::make_docx((d / "crc.docx").string(),
                                          {{"word/document.xml", doc_with_body("<w:p><w:r><w:t>正文内容</w:t></w:r></w:p>")}},
                                          /*stored=*/true);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t at = bytes.find("正文内容");
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x01;
    EXPECT_THROW(docxutils::load(write("crc.docx", bytes)), BadZipError);
    fs::remove_all(d);
}

TEST(LoadPackage, ReadOtherPartGivesNullWhenMissing) {
    fs::path d = tmpdir();
    std::string p = fixture::make_docx((d / "a.docx").string(),
                                       {{"word/document.xml", doc_with_body("")}, {"word/comments.xml", "<w:comments"}});
    auto h = docxutils::load(p);
    EXPECT_EQ(docxutils::detail::read_zip_xml(*h.package, "word/footnotes.xml"), nullptr);
    EXPECT_THROW(docxutils::detail::read_zip_xml(*h.package, "word/comments.xml"), ParseError);
    EXPECT_EQ(h.root->tag, WR + "document");
    fs::remove_all(d);
}
}  // namespace test_xml_package
