// Every real template and thesis: the main parts round-trip through the tree, the root keeps
// every namespace declaration, and every reader works on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "tests/corpus.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_corpus_read {

using namespace qorv;

namespace {

// Same names, attributes (in order), text and tail, everywhere. Iterative: trees can be deep.
::testing::AssertionResult same_tree(const xml::Element& a, const xml::Element& b) {
    std::vector<std::pair<const xml::Element*, const xml::Element*>> stack{{&a, &b}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x->tag != y->tag) return ::testing::AssertionFailure() << "tag " << x->tag << " vs " << y->tag;
        if (x->attrs != y->attrs) return ::testing::AssertionFailure() << "attributes of " << x->tag;
        if (x->text != y->text) return ::testing::AssertionFailure() << "text of " << x->tag;
        if (x != &a && x->tail != y->tail) return ::testing::AssertionFailure() << "tail of " << x->tag;
        if (x->size() != y->size()) return ::testing::AssertionFailure() << "children of " << x->tag;
        for (std::size_t i = 0; i < x->size(); ++i) stack.emplace_back(x->child(i), y->child(i));
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(CorpusRead, MainPartsRoundTripAndReadersWork) {
    auto files = corpus::docx_files();
    ASSERT_FALSE(files.empty()) << "no corpus documents found in " << QORV_CORPUS_DIR;
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        docxutils::DocumentHandle h = docxutils::load(path);
        for (const char* part : {"word/document.xml", "word/styles.xml"}) {
            SCOPED_TRACE(part);
            auto root = docxutils::detail::read_zip_xml(*h.package, part);
            if (!root) continue;
            std::string text = docxutils::to_doc_xml(*root);
            auto again = xml::parse(text);
            EXPECT_TRUE(same_tree(*root, *again));
            std::set<std::pair<std::string, std::string>> before(root->ns()->root_decls.begin(),
                                                                 root->ns()->root_decls.end());
            std::set<std::pair<std::string, std::string>> after(again->ns()->root_decls.begin(),
                                                                again->ns()->root_decls.end());
            for (const auto& d : before) EXPECT_TRUE(after.count(d)) << "lost xmlns:" << d.first << "=" << d.second;
            // Every declaration stands on the root.
            EXPECT_EQ(again->ns()->all_decls.size(), again->ns()->root_decls.size());
        }
        auto paras = docxutils::paragraphs(*h.root);
        EXPECT_FALSE(paras.empty());
        (void)docxutils::load_styles(path);
        (void)docxutils::margins(*h.root);
        (void)docxutils::tables(*h.root);
        (void)docxutils::comments(path);
    }
}
}  // namespace test_corpus_read
