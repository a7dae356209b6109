// The correction over every real thesis, with no profile and with the profile of every
// real template: the copy is written, keeps every word and every other author's comment,
// leaves the source as it was, opens in LibreOffice, adds no schema error, and a second
// correction of it changes nothing. The corrections run once per test process and are
// shared by the checks of that process; under the sanitizers each thesis runs once, with
// one profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/format_checker/driver.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/fix.hpp"
#include "tests/corpus.hpp"
#include "tests/file_util.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"
#include "tests/schema_lint.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_fix_corpus {

namespace fs = std::filesystem;
using namespace qorv;
using namespace qorv::headings_fix;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

const std::string TOOLS = QORV_SOURCE_DIR "/../shared/tools";

using testfile::slurp;

std::string part(const std::string& path, const std::string& name) {
    zipio::Archive z(path);
    return z.read(name).value_or("");
}

struct CorpusRun {
    std::string thesis, profile_name, copy;
    Json profile;  // null: general rules
    std::string error;
    FixResult first;
};

struct Profiles {
    std::vector<std::pair<std::string, Json>> list;  // (template file name, profile)
};

const Profiles& profiles() {
    static const Profiles p = [] {
        Profiles out;
        for (const auto& t : corpus::templates()) {
            out.list.emplace_back(fs::path(t).filename().string(), format_profile::extract(t));
            if (SANITIZED) break;
        }
        return out;
    }();
    return p;
}

// Runs `fn` over 0..n-1 on a few threads (the core keeps no shared state).
template <typename Fn>
void parallel(std::size_t n, Fn fn) {
    std::atomic<std::size_t> next{0};
    std::vector<std::future<void>> workers;
    for (int w = 0; w < 3; ++w)
        workers.push_back(std::async(std::launch::async, [&] {
            for (std::size_t i; (i = next++) < n;) fn(i);
        }));
    for (auto& f : workers) f.get();
}

struct Corpus {
    std::string dir = corpus::temp_dir("fix_corpus");
    std::vector<CorpusRun> runs;
    std::map<std::string, std::string> source_bytes;
};

// The corrections of `theses`, with no profile and with every template's.
Corpus correct_all(const std::vector<std::string>& theses) {
    Corpus out;
    const auto& ps = profiles();
    int k = 0;
    for (const auto& thesis : theses) {
        out.source_bytes[thesis] = slurp(thesis);
        if (!SANITIZED) {
            CorpusRun r;
            r.thesis = thesis;
            r.profile_name = "(无画像)";
            out.runs.push_back(std::move(r));
        }
        for (const auto& [name, prof] : ps.list) {
            CorpusRun r;
            r.thesis = thesis;
            r.profile_name = name;
            r.profile = prof;
            out.runs.push_back(std::move(r));
        }
    }
    for (auto& r : out.runs) r.copy = out.dir + "/" + std::to_string(k++) + "_" + fs::path(r.thesis).filename().string();
    parallel(out.runs.size(), [&](std::size_t i) {
        CorpusRun& r = out.runs[i];
        try {
            Json p = r.profile;
            r.first = fix(r.thesis, r.copy, p);
        } catch (const std::exception& e) {
            r.error = e.what();
        }
    });
    return out;
}

const Corpus& corrected() {
    static const Corpus c = correct_all(corpus::theses());
    return c;
}

// A record the change list shows as a change: everything but the hints that change nothing.
bool is_change(const ChangeRecord& c) { return !is_check_hint(c.kind); }

std::string label(const CorpusRun& r) { return fs::path(r.thesis).filename().string() + " × " + r.profile_name; }

// What the check report says about the kinds of fault the correction claims to correct:
// heading styles, heading format, body format, captions, margins (issues each) and the
// half-width punctuation marks the report counts. Without a profile the style count is the
// statistics' numbered paragraphs on other styles, the body count the font, size and indent
// issues.
struct ClaimCounts {
    std::int64_t heading_style = 0, heading_format = 0, body = 0, captions = 0, margins = 0, punct = 0;
    std::vector<std::int64_t> values() const { return {heading_style, heading_format, body, captions, margins, punct}; }
};
const char* const CLAIM_NAMES[] = {"标题样式", "标题格式", "正文格式", "题注", "页边距", "半角标点"};

ClaimCounts claim_counts(const std::string& path, const Json& profile_in) {
    Json profile = profile_in;
    docxutils::normalize_heading_styles(profile);
    const format_checker::CheckResult r = format_checker::detail::diagnose(path, profile);
    ClaimCounts c;
    if (!format_checker::profile_in_force(profile)) c.heading_style = r.st.heading_custom;
    static const rx::Regex punct_count(R"(^中文正文检测到 (\d+) 处半角标点)");
    for (const auto& i : r.all_issues) {
        const std::string& m = i.message;
        if (m.find("未使用学校指定样式") != std::string::npos) ++c.heading_style;
        else if (text::starts_with(m, "一级标题「") || text::starts_with(m, "二级标题「") || text::starts_with(m, "三级标题「"))
            ++c.heading_format;
        else if (text::starts_with(m, "正文「") || text::starts_with(m, "中文字体疑似随意混用") ||
                 text::starts_with(m, "字号种类较多") || m.find("首行缩进") != std::string::npos)
            ++c.body;
        else if (m.find("题注") != std::string::npos) ++c.captions;
        else if (text::starts_with(m, "页边距")) ++c.margins;
        else if (auto hit = rx::search(punct_count, m)) c.punct += std::stoll(hit->str(1));
    }
    return c;
}

}  // namespace

TEST(FixCorpus, EveryThesisWithEveryProfile) {
    const Corpus& c = corrected();
    ASSERT_FALSE(c.runs.empty());
    std::mutex mu;
    struct Outcome {
        std::string fidelity;
        int fidelity_rc = -1;
        std::vector<std::string> second_changes;
        bool nc_same = false;
        // The items the correction found left to the user, against those the check of the
        // written copy finds: the correction checks its copy over its own reading.
        std::vector<std::string> manual_kept, manual_checked;
        ClaimCounts source_counts, copy_counts;
        std::string error;
    };
    std::vector<Outcome> outcomes(c.runs.size());
    const proc::Budget tools(proc::CORPUS_LOOP_SECONDS);
    parallel(c.runs.size(), [&](std::size_t i) {
        const CorpusRun& r = c.runs[i];
        Outcome& o = outcomes[i];
        if (!r.error.empty()) return;
        try {
            proc::Result f = proc::run({"python3", TOOLS + "/fidelity.py", r.thesis, r.copy}, tools.left());
            o.fidelity = f.output;
            o.fidelity_rc = f.exit_code;
            Json p2 = r.profile;
            FixResult second = fix(r.copy, r.copy + ".again.docx", p2);
            for (const auto* list : {&second.applied, &second.low_conf})
                for (const auto& ch : *list)
                    if (is_change(ch)) o.second_changes.push_back(ch.kind + ": " + ch.text);
            Json p3 = r.profile;
            fix(r.copy, r.copy + ".nc.docx", p3, false);
            o.nc_same = part(r.copy + ".nc.docx", "word/document.xml") == part(r.copy, "word/document.xml");
            fs::remove(r.copy + ".again.docx");
            fs::remove(r.copy + ".nc.docx");
            if (r.first.manual)
                for (const auto& it : *r.first.manual) o.manual_kept.push_back(it.message);
            {
                Json p4 = r.profile;
                docxutils::normalize_heading_styles(p4);
                for (const auto& it : format_checker::collect_manual_items(r.copy, p4)) o.manual_checked.push_back(it.message);
            }
            o.source_counts = claim_counts(r.thesis, r.profile);
            o.copy_counts = claim_counts(r.copy, r.profile);
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(mu);
            o.error = e.what();
        }
    });
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        const CorpusRun& r = c.runs[i];
        const Outcome& o = outcomes[i];
        SCOPED_TRACE(label(r));
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.fidelity_rc, 0) << o.fidelity;
        EXPECT_TRUE(o.second_changes.empty()) << o.second_changes.size() << " changes, first: " << o.second_changes.front();
        EXPECT_TRUE(o.nc_same) << "--no-comments rewrote document.xml";
        EXPECT_TRUE(r.first.manual.has_value());
        EXPECT_EQ(o.manual_kept, o.manual_checked);
    }
    for (const auto& [thesis, bytes] : c.source_bytes) EXPECT_TRUE(slurp(thesis) == bytes) << thesis;

    // The check report of each copy has no more of what the correction claims to correct
    // than the source's. The table shows source → copy per run.
    std::ostringstream table;
    table << "| 论文 | 画像 |";
    for (const char* n : CLAIM_NAMES) table << " " << n << " |";
    table << "\n|---|---|";
    for (std::size_t k = 0; k < std::size(CLAIM_NAMES); ++k) table << "---|";
    table << "\n";
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        const CorpusRun& r = c.runs[i];
        const Outcome& o = outcomes[i];
        if (!r.error.empty() || !o.error.empty()) continue;
        table << "| " << fs::path(r.thesis).stem().string() << " | " << r.profile_name << " |";
        const auto before = o.source_counts.values();
        const auto after = o.copy_counts.values();
        for (std::size_t k = 0; k < before.size(); ++k) {
            table << " " << before[k] << " → " << after[k] << " |";
            EXPECT_LE(after[k], before[k]) << label(r) << ": " << CLAIM_NAMES[k];
        }
        table << "\n";
    }
    std::cout << table.str();
}

// A test per thesis: its copies are one LibreOffice batch, and the theses spread over the
// test runner's jobs.
class LibreOfficeFixCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(LibreOfficeFixCorpus, CopiesOpen) {
    if (!proc::on_path("soffice")) GTEST_SKIP() << "soffice is not installed";
    const Corpus c = correct_all({GetParam()});
    std::vector<std::string> copies;
    for (const auto& r : c.runs) {
        SCOPED_TRACE(label(r));
        ASSERT_EQ(r.error, "");
        copies.push_back(r.copy);
    }
    const auto opened = lo::convert(copies, "odt", c.dir + "/odt", lo::time_limit(copies.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    for (const auto& o : opened)
        if (o.status == lo::Status::converted) { EXPECT_GT(fs::file_size(o.output), 1000u) << o.input; }
    fs::remove_all(c.dir);
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(LibreOfficeFixCorpus);
INSTANTIATE_TEST_SUITE_P(, LibreOfficeFixCorpus, ::testing::ValuesIn(corpus::theses()),
                         [](const auto& info) { return corpus::case_name(info.param); });

TEST(SchemaFixCorpus, CopiesAddNoErrors) {
    if (!proc::on_path("xmllint") || !proc::on_path("python3")) GTEST_SKIP() << "xmllint or python3 missing";
    const Corpus& c = corrected();
    // The parts the shared schema measure looks at, each distinct one validated once.
    const std::string wml = QORV_SCHEMA_DIR "/transitional-xmllint/wml.xsd";
    const char* const parts[] = {"word/document.xml", "word/styles.xml", "word/comments.xml", "word/footnotes.xml"};
    schema::Batch lint(c.dir + "/schema");
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> handles(c.runs.size());
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        if (!c.runs[i].error.empty()) continue;
        for (const char* part : parts)
            handles[i].emplace_back(lint.add_part(c.runs[i].thesis, part, wml, true),
                                    lint.add_part(c.runs[i].copy, part, wml, true));
    }
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(lint.run(), "");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (std::size_t i = 0; i < c.runs.size(); ++i) {
        SCOPED_TRACE(label(c.runs[i]));
        ASSERT_EQ(c.runs[i].error, "");
        for (std::size_t k = 0; k < handles[i].size(); ++k) {
            const auto [src, copy] = handles[i][k];
            for (const auto& msg : schema::new_kinds(lint.messages(src), lint.messages(copy)))
                ADD_FAILURE() << parts[k] << ": new schema error: " << msg;
        }
    }
    std::cout << "[schema] " << lint.validated() << " distinct parts of " << c.runs.size() << " copies validated in "
              << secs << " s\n";
}
}  // namespace test_fix_corpus
