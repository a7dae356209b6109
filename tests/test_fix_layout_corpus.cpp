// Pictures and page margins over the real theses: every thesis corrected without a profile
// and with the profile of every corpus template. The copies are written once for the whole
// run; identical copies (most templates state no margins) are opened and validated once.
// Checked: each copy re-reads, no floating drawing is left but those kept on purpose, no
// picture runs past the text area, the sections after the cover carry the required margins
// while the cover keeps its own, every comment and comment anchor of the source survives, the
// copy adds no schema error, and LibreOffice opens it.
#include <gtest/gtest.h>

#include "qorv_app/core/docxutils/page_req.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/xml.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/text_rules.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/formatting.hpp"
#include "qorv_app/core/headings_fix/images.hpp"
#include "qorv_app/core/headings_fix/fix_setup.hpp"
#include "qorv_app/core/headings_fix/margins.hpp"
#include "qorv_app/core/headings_fix/reading_names.hpp"
#include "qorv_app/core/reading/reading.hpp"
#include "tests/corpus.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_layout_corpus {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;
using docxutils::WPR;
using docxutils::WR;
using qorv::xml::Element;

namespace {

const std::string MANUAL_MARGINS = "（手填页边距）";

// The outermost paragraph that holds e.
const Element* outermost(const Element* e);

struct Copy {
    std::string thesis;       // source path
    std::string profile;      // template file name, or "（无画像）"
    std::string path;         // written copy
    std::string doc_xml;      // its word/document.xml
    bool distinct = false;    // first copy with this document part
    Json profile_json;        // the profile (null without)
    Json page;                // spec.page of the profile (null without)
    std::size_t image_records = 0;
    std::size_t kept_floating = 0;
    std::size_t margin_changes = 0;
    std::optional<std::int64_t> first_chap;
    std::set<std::size_t> ruled;  // the sections whose margins the profile rules, as the reading gives them
};

// Where the body starts and the reference list is titled, as the correction finds them:
// the first level-1 chapter heading outside the contents, the first reference-list title.
std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>> landmarks(const std::vector<Element*>& paras,
                                                                              const docxutils::StyleTable& styles) {
    static const std::regex chapter(R"(^(第[一二三四五六七八九十百千0-9]+[章篇编]|[0-9]+\.[0-9]+|[0-9]{1,3}[.\s、：:（(\t]|[一二三四五六七八九十百千]+、))");
    std::optional<std::int64_t> first_chap, ref_start;
    for (std::size_t i = 0; i < paras.size(); ++i) {
        const std::string t = text::strip(detail::text_of(*paras[i]));
        if (t.empty()) continue;
        if (docxutils::is_toc_residue(t) || detail::is_toc_style(detail::cur_style_id(*paras[i]), styles, {}) ||
            detail::para_has_toc_field(*paras[i]))
            continue;
        const bool body_like = docxutils::detail::looks_like_body_despite_heading_style(t);
        if (!first_chap && docxutils::detect_heading(t).level == 1 && std::regex_search(t, chapter) && !body_like)
            first_chap = static_cast<std::int64_t>(i);
        if (!ref_start && docxutils::is_reference_heading(t) && !body_like) ref_start = static_cast<std::int64_t>(i);
    }
    return {first_chap, ref_start};
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Comment id -> (start, end, reference) anchor counts in a document tree.
std::map<std::string, std::array<int, 3>> anchors(Element& root) {
    std::map<std::string, std::array<int, 3>> out;
    const std::array<std::string, 3> tags = {WR + "commentRangeStart", WR + "commentRangeEnd", WR + "commentReference"};
    for (int k = 0; k < 3; ++k)
        for (const Element* e : root.iter(tags[k])) ++out[e->get_or(WR + "id")][k];
    return out;
}

struct Corpus {
    std::string dir;
    std::vector<Copy> copies;
    std::string failure;

    explicit Corpus(const std::vector<std::string>& theses) {
        dir = corpus::temp_dir("fix_layout");
        std::vector<std::pair<std::string, Json>> profiles;
        profiles.emplace_back("（无画像）", Json());
        for (const auto& t : corpus::templates()) profiles.emplace_back(fs::path(t).filename().string(), format_profile::extract(t));
        // No corpus template states its margins in a comment; margins entered by hand (as
        // the manual form writes them) exercise the margin step on every thesis.
        profiles.emplace_back(MANUAL_MARGINS, js::parse(R"({"manual": true, "spec": {"page": {"top_cm": 2.5, )"
                                                        R"("bottom_cm": "2.5", "left_cm": 3, "right_cm": 2.5}}})"));
        std::set<std::string> seen;
        int k = 0;
        for (const auto& thesis : theses) {
            const docxutils::StyleTable styles = docxutils::load_styles(thesis);
            for (const auto& [pname, profile] : profiles) {
                Copy c;
                c.thesis = thesis;
                c.profile = pname;
                auto doc = docxutils::load(thesis);
                const auto styles_root = docxutils::detail::read_zip_xml(*doc.package, "word/styles.xml");
                std::vector<Element*> paras = doc.root->iter(WR + "p");
                const std::optional<std::int64_t> first_chap = landmarks(paras, styles).first;
                c.first_chap = first_chap;
                ParagraphSet cover;
                if (first_chap)
                    for (std::int64_t i = 0; i <= *first_chap; ++i) cover.insert(paras[static_cast<std::size_t>(i)]);
                c.profile_json = profile;
                const Json* prof = profile.is_null() ? nullptr : &profile;
                if (prof)
                    if (const Json* spec = js::get(*prof, "spec"); spec && spec->is_object())
                        if (const Json* page = js::get(*spec, "page")) c.page = *page;
                const auto records = detail::normalize_images(*doc.root, prof, &cover, ImageStyles{styles_root.get()});
                c.image_records = records.size();
                for (const Element* a : doc.root->iter(WPR + "anchor"))
                    if (!cover.count(outermost(a))) ++c.kept_floating;
                if (prof) {
                    const docxutils::NumberingTable numbering = docxutils::load_numbering(thesis);
                    const reading::ThesisReading rd = reading::read_thesis(*doc.root, {&styles, &numbering, prof});
                    const std::vector<std::size_t> which =
                        rd.margin_sections(*prof, detail::section_props(*doc.root).size());
                    c.ruled.insert(which.begin(), which.end());
                    c.margin_changes = detail::fix_sect_margins(*doc.root, prof, which).second.size();
                }
                docxutils::PartReplacements rep;
                c.doc_xml = docxutils::to_doc_xml(*doc.root);
                rep.set("word/document.xml", c.doc_xml);
                c.path = dir + "/" + std::to_string(k++) + "_" + fs::path(thesis).stem().string() + ".docx";
                docxutils::write_docx_files(thesis, c.path, rep);
                c.distinct = seen.insert(c.doc_xml).second;
                copies.push_back(std::move(c));
            }
        }
    }
    // QORV_KEEP_TEST_FILES keeps the copies for a look by hand.
    ~Corpus() {
        if (!std::getenv("QORV_KEEP_TEST_FILES")) fs::remove_all(dir);
    }

    std::vector<const Copy*> distinct() const {
        std::vector<const Copy*> out;
        for (const auto& c : copies)
            if (c.distinct) out.push_back(&c);
        return out;
    }
};

const Corpus& corpus_copies() {
    static const Corpus c(corpus::theses());
    return c;
}

}  // namespace

namespace {

// The pgMar attributes of a section as one text.
std::string pgmar_text(const Element* sect) {
    const Element* pg = sect ? sect->find(WR + "pgMar") : nullptr;
    if (!pg) return "";
    std::string out;
    for (const auto& [k, v] : pg->attrs) out += k + "=" + v + " ";
    return out;
}

const Element* outermost(const Element* e) {
    const Element* out = nullptr;
    for (const Element* a = e; a; a = a->parent())
        if (a->tag == WR + "p") out = a;
    return out;
}

}  // namespace

TEST(FixLayoutCorpus, PicturesMarginsAndComments) {
    if (corpus::theses().empty()) GTEST_SKIP() << "no theses";
    const Corpus& cc = corpus_copies();
    std::size_t records = 0, kept = 0, margins = 0;
    std::map<std::string, std::string> records_no_profile;
    std::map<std::string, std::size_t> margins_manual;
    for (const Copy& c : cc.copies) {
        SCOPED_TRACE(fs::path(c.thesis).filename().string() + " / " + c.profile);
        records += c.image_records;
        kept += c.kept_floating;
        margins += c.margin_changes;
        const std::string name = fs::path(c.thesis).filename().string();
        if (c.profile == "（无画像）")
            records_no_profile[name] = std::to_string(c.image_records) + "(kept floating " + std::to_string(c.kept_floating) + ")";
        if (c.profile == MANUAL_MARGINS) margins_manual[name] = c.margin_changes;
        // A copy whose document part equals an earlier one's (every other part is copied
        // unchanged) has been checked with it.
        if (!c.distinct) continue;

        auto src = docxutils::load(c.thesis);
        auto out = docxutils::load(c.path);
        EXPECT_EQ(docxutils::to_doc_xml(*out.root), c.doc_xml);
        std::vector<Element*> paras = out.root->iter(WR + "p");
        ASSERT_EQ(paras.size(), src.root->iter(WR + "p").size());
        std::set<const Element*> cover;
        if (c.first_chap)
            for (std::int64_t i = 0; i <= *c.first_chap; ++i) cover.insert(paras[static_cast<std::size_t>(i)]);

        // Floating drawings are left only on the cover or on a line with text (kept on
        // purpose); no picture past the cover is wider than the text area.
        for (Element* a : out.root->iter(WPR + "anchor")) {
            const Element* own = a;
            while (own && own->tag != WR + "p") own = own->parent();
            ASSERT_NE(own, nullptr);
            if (cover.count(outermost(a))) continue;
            EXPECT_FALSE(text::strip(detail::text_of(*own)).empty()) << "a floating picture-only paragraph is left";
        }
        // Each picture is measured against the text of its own section.
        const auto widths = detail::paragraph_text_widths(*out.root, c.profile_json.is_null() ? nullptr : &c.profile_json);
        for (const Element* e : out.root->iter(WPR + "extent")) {
            if (cover.count(outermost(e))) continue;
            const Element* own = e;
            while (own && own->tag != WR + "p") own = own->parent();
            ASSERT_NE(own, nullptr);
            EXPECT_LE(std::stoll(e->get_or("cx", "0")), widths.at(own));
        }

        // The sections the profile rules show the required sides; every other section (the
        // cover's own) is untouched. Margins typed into the manual form are every page's.
        if (!c.page.is_null() && c.page.is_object()) {
            const std::vector<Element*> sec_out = detail::section_props(*out.root);
            const std::vector<Element*> sec_src = detail::section_props(*src.root);
            ASSERT_EQ(sec_out.size(), sec_src.size());
            if (js::truthy_at(c.profile_json, "manual")) {
                EXPECT_EQ(c.ruled.size(), sec_out.size());
            }
            const std::pair<const char*, const char*> sides[] = {
                {"top_cm", "top"}, {"bottom_cm", "bottom"}, {"left_cm", "left"}, {"right_cm", "right"}};
            for (std::size_t k = 0; k < sec_out.size(); ++k) {
                if (!c.ruled.count(k)) {
                    EXPECT_EQ(pgmar_text(sec_out[k]), pgmar_text(sec_src[k])) << "section " << k << " changed";
                    continue;
                }
                const Element* pg = sec_out[k]->find(WR + "pgMar");
                ASSERT_NE(pg, nullptr);
                EXPECT_EQ(pg->attrs.size(), 7u);
                for (const auto& [key, attr] : sides) {
                    const Json* v = js::get(c.page, key);
                    const std::optional<std::int64_t> tw = v ? detail::cm_to_twips(*v) : std::nullopt;
                    if (tw) {
                        EXPECT_TRUE(docxutils::shown_alike(std::stoll(pg->get_or(WR + attr)), *tw)) << key << " of section " << k;
                    }
                }
            }
        }

        // Every comment and every anchor of the source is still there.
        const auto before = docxutils::comments(c.thesis);
        const auto after = docxutils::comments(c.path);
        ASSERT_EQ(before.size(), after.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(before[i].id, after[i].id);
            EXPECT_EQ(before[i].author, after[i].author);
            EXPECT_EQ(before[i].text, after[i].text);
        }
        EXPECT_EQ(anchors(*src.root), anchors(*out.root));

        // A second pass changes nothing and records nothing, the pictures kept floating
        // included.
        {
            const auto styles_root = docxutils::detail::read_zip_xml(*out.package, "word/styles.xml");
            ParagraphSet skip(cover.begin(), cover.end());
            const Json* prof = c.profile_json.is_null() ? nullptr : &c.profile_json;
            for (const auto& r : detail::normalize_images(*out.root, prof, &skip, ImageStyles{styles_root.get()}))
                ADD_FAILURE() << "second pass: " << r.text << ": " << r.new_;
        }
    }
    std::string summary;
    for (const auto& [t, n] : records_no_profile) summary += t + "=" + n + " ";
    std::string msum;
    for (const auto& [t, n] : margins_manual) msum += t + "=" + std::to_string(n) + " ";
    RecordProperty("margin_records_manual", msum);
    EXPECT_FALSE(margins_manual.empty());
    RecordProperty("image_records_without_profile", summary);
    RecordProperty("image_records", static_cast<int>(records));
    RecordProperty("kept_floating", static_cast<int>(kept));
    RecordProperty("margin_changes", static_cast<int>(margins));
    RecordProperty("copies", static_cast<int>(cc.copies.size()));
    RecordProperty("distinct_copies", static_cast<int>(cc.distinct().size()));
    std::cout << "[layout corpus] copies " << cc.copies.size() << ", distinct " << cc.distinct().size()
              << ", image records " << records << " (kept floating " << kept << "), margin records " << margins
              << "; without profile: " << summary << "; margin records with hand-entered margins: " << msum << "\n";
}

TEST(SchemaFixLayout, CopiesAddNoSchemaErrors) {
    if (!proc::on_path("xmllint") || !proc::on_path("python3")) GTEST_SKIP() << "xmllint or python3 missing";
    if (corpus::theses().empty()) GTEST_SKIP() << "no theses";
    const Corpus& cc = corpus_copies();
    const std::string wml = QORV_SCHEMA_DIR "/transitional-xmllint/wml.xsd";
    // Each source once, each distinct copy once.
    schema::Batch lint(cc.dir + "/schema");
    const auto copies = cc.distinct();
    std::vector<std::pair<std::size_t, std::size_t>> handles;
    for (const Copy* c : copies)
        handles.emplace_back(lint.add_part(c->thesis, "word/document.xml", wml, true),
                             lint.add_part(c->path, "word/document.xml", wml, true));
    ASSERT_EQ(lint.run(), "");
    for (std::size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(fs::path(copies[i]->thesis).filename().string() + " / " + copies[i]->profile);
        for (const auto& msg : schema::new_messages(lint.messages(handles[i].first), lint.messages(handles[i].second)))
            ADD_FAILURE() << "new schema error: " << msg;
    }
    // The shared measure agrees, on the smallest thesis with pictures and margins changed
    // (each run of it validates four parts twice: once is enough here).
    const std::string tool = std::string(QORV_SOURCE_DIR) + "/../shared/tools/schema_diff.sh";
    if (fs::exists(tool) && proc::on_path("unzip")) {
        const Copy* smallest = nullptr;
        for (const Copy* c : copies)
            if (c->margin_changes > 0 && c->image_records > 0 &&
                (!smallest || fs::file_size(c->thesis) < fs::file_size(smallest->thesis)))
                smallest = c;
        if (smallest) {
            const proc::Result r = proc::run({"bash", tool, smallest->thesis, smallest->path}, 300);
            EXPECT_EQ(r.exit_code, 0) << smallest->path << "\n" << r.output;
        }
    }
}

// A test per thesis: its distinct copies are one LibreOffice batch, and the theses spread over
// the test runner's jobs.
class LibreOfficeFixLayout : public ::testing::TestWithParam<std::string> {};

TEST_P(LibreOfficeFixLayout, CopiesOpen) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const Corpus cc({GetParam()});
    std::vector<std::string> copies;
    for (const Copy* c : cc.distinct()) copies.push_back(c->path);
    const auto opened = lo::convert(copies, "pdf", cc.dir + "/pdf", lo::time_limit(copies.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    for (const auto& o : opened)
        if (o.status == lo::Status::converted) { EXPECT_EQ(slurp(o.output).substr(0, 5), "%PDF-") << o.output; }
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LibreOfficeFixLayout);
INSTANTIATE_TEST_SUITE_P(, LibreOfficeFixLayout, ::testing::ValuesIn(corpus::theses()),
                         [](const auto& info) { return corpus::case_name(info.param); });
}  // namespace test_fix_layout_corpus
