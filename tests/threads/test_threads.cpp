// Several users' worth of work at once: the desktop program runs its stages on a worker thread
// while the event loop keeps going, so the core must keep no state between calls and share
// none between threads. Each job is the road of the wizard's steps over one real thesis (a
// profile from a real template, the check report as Markdown, JSON and .docx, the correction
// with its comments and change report, the reference list, the check of the corrected copy);
// jobs run on threads of their own at once must give byte for byte what each gives alone. This
// binary is small on purpose: it is also built and run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qorv_app/core/common/regex.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/comments.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/engine/engine.hpp"
#include "tests/corpus.hpp"
#include "tests/fixture_docx.hpp"

namespace fs = std::filesystem;
using namespace qorv;

namespace {

struct Job {
    std::string thesis, template_name;
};

// Everything a job produced, by name: printed texts and every entry of every file written,
// with the job's folder and the comments' creation times taken out.
using Outputs = std::map<std::string, std::string>;

std::string corpus_file(const std::string& sub, const std::string& name) {
    return (fs::path(QORV_CORPUS_DIR) / sub / name).string();
}

std::string normalised(std::string s, const std::string& dir) {
    if (!text::valid_utf8(s)) return s;  // pictures and other binary entries
    static const rx::Regex date{R"(w:date="[^"]*")"};
    s = text::replace_all(s, dir, "<dir>");
    return rx::sub(date, "w:date=\"\"", s);
}

void add_package(Outputs& out, const std::string& label, const std::string& path, const std::string& dir) {
    if (!fs::exists(path)) {
        out[label] = "(none)";
        return;
    }
    zipio::Archive z(path);
    for (const std::string& name : z.names()) out[label + "!" + name] = normalised(z.read(name).value_or(""), dir);
}

Outputs run_job(const Job& job, const std::string& dir) {
    Outputs out;
    const std::string tpl = corpus_file("templates", job.template_name);
    const std::string profile = dir + "/profile.json";
    out["profile"] = normalised(engine::run_build_profile(tpl, profile), dir);

    const std::string md = engine::run_check(job.thesis, profile, dir + "/check.md");
    out["check.md"] = normalised(md, dir);
    std::ostringstream json;
    format_checker::main({"format-checker", job.thesis, "--json", "--profile", profile}, json);
    out["check.json"] = normalised(json.str(), dir);
    engine::md_to_docx(md, dir + "/check.docx", {job.thesis});
    add_package(out, "check.docx", dir + "/check.docx", dir);

    const std::string fixed = dir + "/fixed.docx";
    out["fix"] = normalised(engine::run_fix_headings(job.thesis, fixed, profile, dir + "/changes.docx"), dir);
    add_package(out, "fixed.docx", fixed, dir);
    add_package(out, "changes.docx", dir + "/changes.docx", dir);
    out["refs"] = normalised(engine::run_reformat_refs(fixed, dir + "/refs.docx"), dir);
    add_package(out, "refs.docx", dir + "/refs.docx", dir);
    out["check of fixed.md"] = normalised(engine::run_check(fixed, profile, ""), dir);
    return out;
}

// The first place where two outputs part, for a message that fits on a screen.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const std::size_t from = i < 40 ? 0 : i - 40;
    return "at byte " + std::to_string(i) + ": alone «" + a.substr(from, 120) + "» at once «" + b.substr(from, 120) +
           "»";
}

}  // namespace

TEST(ThreadSafety, JobsAtOnceGiveWhatEachGivesAlone) {
    // Three theses (one with its advisor's comments, which the correction must keep beside its
    // own), each with a template of its own.
    const std::vector<Job> jobs = {
        {corpus_file("theses", "swjtu_undergrad_2025_draft_body_only.docx"), "nju_undergrad_template.docx"},
        {corpus_file("theses", "fudan_undergrad_2023_software.docx"), "npu_undergrad_template.docx"},
        {corpus_file("theses", "pku_undergrad_2018_final_advisor_comments.docx"), "scu_undergrad_template.docx"},
    };
    for (const Job& j : jobs) ASSERT_TRUE(fs::exists(j.thesis)) << j.thesis;

    std::vector<std::string> dirs;
    std::vector<Outputs> alone;
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        dirs.push_back(corpus::temp_dir("threads_alone"));
        alone.push_back(run_job(jobs[k], dirs.back()));
    }

    std::vector<Outputs> at_once(jobs.size());
    std::vector<std::string> failures(jobs.size());
    std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < jobs.size(); ++k) dirs.push_back(corpus::temp_dir("threads_at_once"));
    for (std::size_t k = 0; k < jobs.size(); ++k)
        threads.emplace_back([&, k] {
            const std::string& dir = dirs[jobs.size() + k];
            start.arrive_and_wait();
            try {
                at_once[k] = run_job(jobs[k], dir);
            } catch (const std::exception& e) {
                failures[k] = e.what();
            }
        });
    for (auto& t : threads) t.join();

    for (std::size_t k = 0; k < jobs.size(); ++k) {
        SCOPED_TRACE(fs::path(jobs[k].thesis).filename().string());
        ASSERT_EQ(failures[k], "");
        EXPECT_GT(alone[k].count("fixed.docx!word/comments.xml"), 0u) << "the correction wrote its comments";
        EXPECT_GT(alone[k].count("changes.docx!word/document.xml"), 0u) << "and its change report";
        std::vector<std::string> names_alone, names_at_once;
        for (const auto& [name, _] : alone[k]) names_alone.push_back(name);
        for (const auto& [name, _] : at_once[k]) names_at_once.push_back(name);
        ASSERT_EQ(names_alone, names_at_once);
        for (const auto& [name, text] : alone[k]) {
            const std::string& other = at_once[k].at(name);
            EXPECT_TRUE(text == other) << name << " " << first_difference(text, other);
        }
    }
    if (!HasFailure())
        for (const auto& d : dirs) fs::remove_all(d);
}

// The comment registration of packages that lack their registration parts makes those parts
// anew, each with its namespace as the default: one package's part must never come out in the
// namespace setting of another package registered at the same moment.
TEST(ThreadSafety, CommentRegistrationOfTwoPackagesAtOnce) {
    const std::string dir = corpus::temp_dir("threads_registration");
    fixture::Entries no_types = fixture::minimal_package("<w:p/>");
    no_types.erase(no_types.begin());  // no [Content_Types].xml, and no document relationships
    const std::vector<std::string> packages = {
        fixture::make_docx(dir + "/no_types.docx", no_types),
        fixture::make_docx(dir + "/no_rels.docx", fixture::minimal_package("<w:p/>")),  // no document rels
    };
    auto registration = [](const std::string& path) {
        zipio::Archive z(path);
        docxutils::PartReplacements r;
        (void)docxutils::ensure_comments_part(z, r);
        return *r.get("[Content_Types].xml") + "\n" + *r.get("word/_rels/document.xml.rels");
    };
    std::vector<std::string> alone;
    for (const auto& p : packages) alone.push_back(registration(p));
    EXPECT_NE(alone[0].find("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"),
              std::string::npos)
        << alone[0];

    constexpr int ROUNDS = 3000;
    std::vector<int> wrong(packages.size(), 0);
    std::vector<std::string> sample(packages.size());
    std::latch start(static_cast<std::ptrdiff_t>(packages.size()));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < packages.size(); ++k)
        threads.emplace_back([&, k] {
            start.arrive_and_wait();
            for (int i = 0; i < ROUNDS; ++i) {
                std::string got = registration(packages[k]);
                if (got != alone[k]) {
                    ++wrong[k];
                    sample[k] = std::move(got);
                }
            }
        });
    for (auto& t : threads) t.join();
    for (std::size_t k = 0; k < packages.size(); ++k)
        EXPECT_EQ(wrong[k], 0) << packages[k] << ", for instance:\n" << sample[k];
    if (!HasFailure()) fs::remove_all(dir);
}
