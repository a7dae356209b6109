// Packages the readers cannot read: a thesis saved as Strict Open XML, a main part that is no
// Word document. Every command, and the engine under the desktop program, refuses them with one
// line and writes nothing; a Word document without any text is checked, but its report never
// says that all is well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qorv_app/cli/run_stage.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/common/zip.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/format_check/format_check.hpp"
#include "qorv_app/core/format_checker/format_checker.hpp"
#include "qorv_app/core/format_checker/reports.hpp"
#include "qorv_app/core/format_profile/stage.hpp"
#include "qorv_app/core/headings_fix/headings_fix.hpp"
#include "qorv_app/core/ref_reformat/ref_reformat.hpp"
#include "qorv_app/engine/engine.hpp"
#include "tests/corpus.hpp"
#include "tests/stage_run.hpp"
#include "tests/file_util.hpp"
#include "tests/fixture_docx.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_unreadable_documents {

namespace fs = std::filesystem;
using namespace qorv;

namespace {

const std::string SAMPLES = std::string(QORV_SOURCE_DIR) + "/samples";
const std::string DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The entries of a package, in archive order.
fixture::Entries entries_of(const std::string& path) {
    zipio::Archive z(path);
    fixture::Entries out;
    for (const std::string& name : z.names()) out.emplace_back(name, *z.read(name));
    return out;
}

// The sample thesis as Word writes it when saved as «Strict Open XML 文档»: every part in the
// Strict namespaces, the main part marked strict.
fixture::Entries strict_thesis() {
    const std::vector<std::pair<std::string, std::string>> to_strict = {
        {"http://schemas.openxmlformats.org/wordprocessingml/2006/main",
         "http://purl.oclc.org/ooxml/wordprocessingml/main"},
        {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
         "http://purl.oclc.org/ooxml/officeDocument/relationships"},
    };
    fixture::Entries e = entries_of(SAMPLES + "/sample_thesis.docx");
    for (auto& [name, data] : e) {
        if (name == "[Content_Types].xml") continue;
        for (const auto& [from, to] : to_strict) data = text::replace_all(data, from, to);
        if (name == "word/document.xml")
            data = text::replace_all(data, "<w:document ", "<w:document w:conformance=\"strict\" ");
    }
    return e;
}

// The sample thesis with its main part replaced.
fixture::Entries with_main_part(const std::string& document) {
    fixture::Entries e = entries_of(SAMPLES + "/sample_thesis.docx");
    for (auto& [name, data] : e)
        if (name == "word/document.xml") data = document;
    return e;
}

std::string word_document(const std::string& body) {
    return DECL + "<w:document xmlns:w=\"" QORV_W_URI "\"><w:body>" + body + "</w:body></w:document>";
}

const std::string FOREIGN_ROOT =
    DECL + "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>第1章 绪论</p><p>正文,含半角标点.</p></body></html>";
// Paragraphs without text: empty, blanks only, a run with a tab; margins the generic checks
// find nothing wrong with, so that nothing at all is found.
const std::string EMPTY_BODY = word_document(
    "<w:p/><w:p><w:r><w:t xml:space=\"preserve\">  </w:t></w:r></w:p><w:p><w:r><w:tab/></w:r></w:p>"
    "<w:sectPr><w:pgMar w:top=\"1440\" w:right=\"1800\" w:bottom=\"1440\" w:left=\"1800\"/></w:sectPr>");

// The refusal of a main part whose root is not w:document.
std::string foreign_root_message(const std::string& root, const std::string& path) {
    return "主文档部件 word/document.xml 不是 Word 文档（根元素为「" + root + "」，而非 w:document）：" + path;
}

using stagerun::CommandRun;
using stagerun::run_command;

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace

TEST(UnreadableDocuments, LoadRefusesMainPartsThatAreNoTransitionalDocument) {
    const std::string dir = corpus::temp_dir("unreadable_load");
    struct Case {
        const char* name;
        std::string document;
        std::string refusal;  // "" when the package loads; %p stands for its path
    };
    const std::vector<Case> cases = {
        {"transitional document", word_document("<w:p><w:r><w:t>正文</w:t></w:r></w:p>"), ""},
        {"strict document",
         DECL + "<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body><w:p><w:r>"
                "<w:t>正文</w:t></w:r></w:p></w:body></w:document>",
         docxutils::STRICT_PACKAGE_MESSAGE},
        {"strict root of another markup", DECL + "<a:theme xmlns:a=\"http://purl.oclc.org/ooxml/drawingml/main\"/>",
         docxutils::STRICT_PACKAGE_MESSAGE},
        {"document in no namespace", DECL + "<document><body/></document>", foreign_root_message("document", "%p")},
        {"glossary of a transitional package",
         DECL + "<w:glossaryDocument xmlns:w=\"" QORV_W_URI "\"><w:docParts/></w:glossaryDocument>",
         foreign_root_message("glossaryDocument", "%p")},
        {"web page", FOREIGN_ROOT, foreign_root_message("html", "%p")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pkg = fixture::make_docx(dir + "/p" + std::to_string(n++) + ".docx",
                                                   fixture::Entries{{"word/document.xml", c.document}});
        if (c.refusal.empty()) {
            EXPECT_EQ(docxutils::load(pkg).root->tag, docxutils::WR + "document");
            continue;
        }
        try {
            docxutils::load(pkg);
            ADD_FAILURE() << "loaded";
        } catch (const UnreadableDocumentError& e) {
            EXPECT_EQ(e.what(), text::replace_all(c.refusal, "%p", pkg));
        }
    }
    fs::remove_all(dir);
}

TEST(UnreadableDocuments, EveryCommandRefusesWithOneLineAndWritesNothing) {
    const std::string root = corpus::temp_dir("unreadable_cmds");
    const std::string profile_text = js::dump(format_profile::extract(SAMPLES + "/sample_template.docx"));
    struct Package {
        const char* name;
        fixture::Entries entries;
        bool refused;
        std::string message;  // of a refusal
    };
    const std::vector<Package> packages = {
        {"strict namespace", strict_thesis(), true, docxutils::STRICT_PACKAGE_MESSAGE},
        {"foreign root", with_main_part(FOREIGN_ROOT), true, foreign_root_message("html", "%d/thesis.docx")},
        {"empty body", with_main_part(EMPTY_BODY), false, ""},
    };
    using StageMain = int (*)(const std::vector<std::string>&, std::ostream&);
    struct Command {
        const char* name;
        StageMain stage;
        std::vector<std::string> args;  // %d: the folder of the run
        std::set<std::string> writes;   // what it writes for a package it reads
    };
    const std::vector<Command> commands = {
        {"format-profile",
         format_profile::main,
         {"format-profile", "%d/thesis.docx", "-o", "%d/out.json"},
         {"out.json"}},
        {"format-checker",
         format_checker::main,
         {"format-checker", "%d/thesis.docx", "-o", "%d/report.md"},
         {"report.md"}},
        {"format-checker --json", format_checker::main, {"format-checker", "%d/thesis.docx", "--json"}, {}},
        {"format-check",
         format_check::main,
         {"format-check", "%d/thesis.docx", "%d/profile.json", "-o", "%d/diag.md"},
         {"diag.md"}},
        {"headings-fix",
         headings_fix::main,
         {"headings-fix", "%d/thesis.docx", "%d/fixed.docx", "--profile", "%d/profile.json", "--report",
          "%d/changes.docx"},
         {"fixed.docx", "changes.docx"}},
        {"ref-reformat", ref_reformat::main, {"ref-reformat", "%d/thesis.docx", "-o", "%d/refs.docx"}, {}},
    };
    int n = 0;
    for (const Package& p : packages) {
        for (const Command& c : commands) {
            SCOPED_TRACE(std::string(p.name) + " / " + c.name);
            const std::string dir = root + "/" + std::to_string(n++);
            fs::create_directories(dir);
            fixture::make_docx(dir + "/thesis.docx", p.entries);
            testfile::spit(dir + "/profile.json", profile_text);
            const std::string thesis_bytes = testfile::slurp(dir + "/thesis.docx");
            std::vector<std::string> args = c.args;
            for (std::string& a : args) a = text::replace_all(a, "%d", dir);
            const CommandRun r = run_command(c.stage, args);

            std::set<std::string> written = files_in(dir);
            written.erase("thesis.docx");
            written.erase("profile.json");
            EXPECT_EQ(testfile::slurp(dir + "/thesis.docx"), thesis_bytes);
            if (p.refused) {
                EXPECT_EQ(r.status, 2);
                EXPECT_EQ(r.err, "错误：" + text::replace_all(p.message, "%d", dir) + "\n");
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(written, std::set<std::string>{});
            } else {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(written, c.writes);
                // An empty change list of a document without text is no sign that it conforms.
                if (c.stage == headings_fix::main) {
                    EXPECT_NE(r.out.find("没有任何含文字的段落"), std::string::npos) << r.out;
                    EXPECT_EQ(r.out.find("论文已符合学校模板格式，确实无需改动"), std::string::npos);
                }
            }
        }
    }
    fs::remove_all(root);
}

TEST(UnreadableDocuments, EngineRunnersHandTheRefusalOnAndWriteNothing) {
    const std::string dir = corpus::temp_dir("unreadable_engine");
    const std::string thesis = fixture::make_docx(dir + "/strict.docx", strict_thesis());
    std::ostringstream err;
    engine::detail::RunnerEnv env = engine::detail::real_env();
    env.log_path = dir + "/fix.log";
    env.err = &err;
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"check", [&] { engine::detail::run_check(env, thesis, "", dir + "/check.md"); }, "check.md"},
        {"fix",
         [&] { engine::detail::run_fix_headings(env, thesis, dir + "/fixed.docx", "", dir + "/rep.docx", true); },
         "fixed.docx"},
        {"references", [&] { engine::detail::run_reformat_refs(env, thesis, dir + "/refs.docx"); }, "refs.docx"},
        {"profile", [&] { engine::detail::run_build_profile(env, thesis, dir + "/profile.json"); }, "profile.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no failure";
        } catch (const UnreadableDocumentError& e) {
            EXPECT_EQ(e.what(), docxutils::STRICT_PACKAGE_MESSAGE);
        }
        EXPECT_FALSE(fs::exists(dir + "/" + c.output));
    }
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"strict.docx", "fix.log"}));
    // Both attempts of the correction are in the log the message box names.
    const std::string log = testfile::slurp(dir + "/fix.log");
    const std::string entry = "异常: UnreadableDocumentError('" + docxutils::STRICT_PACKAGE_MESSAGE + "')";
    std::size_t count = 0;
    for (std::size_t at = log.find(entry); at != std::string::npos; at = log.find(entry, at + 1)) ++count;
    EXPECT_EQ(count, 2u);
    fs::remove_all(dir);
}

TEST(UnreadableDocuments, ReportOfADocumentWithoutTextSaysSoAtItsTop) {
    const std::string dir = corpus::temp_dir("unreadable_report");
    const std::string profile = dir + "/profile.json";
    testfile::spit(profile, js::dump(format_profile::extract(SAMPLES + "/sample_template.docx")));
    const std::string top = "> ⚠️ " + format_checker::NO_TEXT_WARNING;
    struct Case {
        const char* name;
        std::string body;
        bool has_text;
    };
    const std::vector<Case> cases = {
        {"empty paragraphs and blanks", EMPTY_BODY, false},
        {"no body at all", DECL + "<w:document xmlns:w=\"" QORV_W_URI "\"/>", false},
        {"an empty table", word_document("<w:tbl><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>"), false},
        {"text only in a table cell",
         word_document("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表内文字</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>"),
         true},
        {"one line of text", word_document("<w:p/><w:p><w:r><w:t>致谢</w:t></w:r></w:p>"), true},
    };
    int n = 0, found_nothing = 0;
    for (const Case& c : cases) {
        for (bool templated : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (templated ? " / with profile" : ""));
            const std::string path =
                fixture::make_docx(dir + "/t" + std::to_string(n++) + ".docx", with_main_part(c.body));
            std::vector<std::string> args = {"format-checker", path};
            if (templated) args.insert(args.end(), {"--profile", profile});
            std::ostringstream md_out, json_out;
            ASSERT_EQ(format_checker::main(args, md_out), 0);
            args.push_back("--json");
            ASSERT_EQ(format_checker::main(args, json_out), 0);

            const std::vector<std::string> lines = text::split(text::rstrip(md_out.str()), "\n");
            const Json rep = js::parse(json_out.str());
            ASSERT_GT(lines.size(), 4u);
            ASSERT_TRUE(rep.is_object());
            // The stand-alone diagnosis against the profile says the same as its first finding.
            if (templated) {
                std::ostringstream fc_out;
                ASSERT_EQ(format_check::main({"format-check", path, profile}, fc_out), 0);
                EXPECT_EQ(fc_out.str().find(format_checker::NO_TEXT_WARNING) != std::string::npos, !c.has_text);
                if (!c.has_text) {
                    EXPECT_EQ(fc_out.str().find("✅"), std::string::npos);
                }
            }
            if (c.has_text) {
                EXPECT_EQ(md_out.str().find(format_checker::NO_TEXT_WARNING), std::string::npos);
                EXPECT_EQ(rep.begin().key(), "file");
                EXPECT_FALSE(rep.contains("warning"));
                continue;
            }
            // Right under the title, and nowhere an all-clear.
            EXPECT_EQ(lines[2], top);
            EXPECT_EQ(lines[3], "");
            for (const char* all_clear : {"✅ 无", "✨ 格式已达标"})
                EXPECT_EQ(md_out.str().find(all_clear), std::string::npos) << all_clear;
            EXPECT_EQ(rep.begin().key(), "warning");
            EXPECT_EQ(rep.value("warning", ""), format_checker::NO_TEXT_WARNING);
            // Nothing found in nothing: the closing note says so instead of praising the format.
            if (rep.value("issue_count", -1) == 0) {
                ++found_nothing;
                EXPECT_EQ(lines.back(), "> ⚠️ 未检查（文档中没有含文字的段落）。");
            }
        }
    }
    EXPECT_GE(found_nothing, 2);
    fs::remove_all(dir);
}
}  // namespace test_unreadable_documents
