// The schema measure of the tests: an error that a copy adds is found (in the stripped part
// as in the plain one), an error the source already had is not counted against the copy, a
// missing part is an error of its own, and each distinct part is validated only once.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_schema_lint {

namespace fs = std::filesystem;

TEST(SchemaLint, FindsWhatACopyAddsAndValidatesEachPartOnce) {
    if (!proc::on_path("xmllint") || !proc::on_path("python3")) GTEST_SKIP() << "xmllint or python3 missing";
    const std::string wml = QORV_SCHEMA_DIR "/transitional-xmllint/wml.xsd";
    const std::string dir = corpus::temp_dir("schema_lint");
    const std::string good = "<w:p><w:r><w:t>正文</w:t></w:r></w:p>";
    const std::string bad = "<w:p><w:r><w:bogus/><w:t>正文</w:t></w:r></w:p>";
    // Word 2010 markup the stripping removes: valid once stripped, an error when not.
    const std::string w14 =
        "<w:p xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\" "
        "w14:paraId=\"1A2B3C4D\"><w:r><w:t>正文</w:t></w:r></w:p>";
    auto docx = [&](const std::string& name, const std::string& body) {
        return fixture::make_docx(dir + "/" + name, fixture::minimal_package(body));
    };
    const std::string src = docx("src.docx", good + good);
    const std::string same = docx("same.docx", good + good);
    const std::string worse = docx("worse.docx", bad + good);
    const std::string bad_src = docx("bad_src.docx", good + bad);
    const std::string bad_twice = docx("bad_twice.docx", bad + bad);
    const std::string marked = docx("marked.docx", w14);
    const std::string no_styles = docx("no_styles.docx", good);

    schema::Batch lint(dir + "/lint");
    const auto h_src = lint.add_part(src, "word/document.xml", wml, true);
    EXPECT_EQ(lint.add_part(same, "word/document.xml", wml, true), h_src) << "the same bytes are queued once";
    const auto h_worse = lint.add_part(worse, "word/document.xml", wml, true);
    const auto h_bad_src = lint.add_part(bad_src, "word/document.xml", wml, true);
    const auto h_bad_twice = lint.add_part(bad_twice, "word/document.xml", wml, true);
    const auto h_marked = lint.add_part(marked, "word/document.xml", wml, true);
    const auto h_marked_plain = lint.add_part(marked, "word/document.xml", wml, false);
    const auto h_missing = lint.add_part(no_styles, "word/styles.xml", wml, true);
    ASSERT_EQ(lint.run(), "");
    EXPECT_EQ(lint.validated(), 6u);

    EXPECT_TRUE(lint.messages(h_src).empty()) << *lint.messages(h_src).begin();
    const auto added = schema::new_kinds(lint.messages(h_src), lint.messages(h_worse));
    ASSERT_FALSE(added.empty());
    EXPECT_NE(added.front().find("bogus"), std::string::npos) << added.front();
    EXPECT_TRUE(lint.messages(h_worse).count("fails to validate"));
    // The source's own error is not the copy's; one more of it is, when counted.
    EXPECT_TRUE(schema::new_kinds(lint.messages(h_bad_src), lint.messages(h_worse)).empty());
    EXPECT_TRUE(schema::new_kinds(lint.messages(h_bad_src), lint.messages(h_bad_twice)).empty());
    EXPECT_EQ(schema::new_messages(lint.messages(h_bad_src), lint.messages(h_bad_twice)).size(), 1u);
    // Stripping takes the Word 2010 markup away, as the shared measure does.
    EXPECT_TRUE(lint.messages(h_marked).empty()) << *lint.messages(h_marked).begin();
    EXPECT_FALSE(lint.messages(h_marked_plain).empty());
    // A part the copy lost is an error the source does not have.
    EXPECT_EQ(schema::new_kinds(lint.messages(h_src), lint.messages(h_missing)),
              std::vector<std::string>{"(no such part)"});
    fs::remove_all(dir);
}
}  // namespace test_schema_lint
