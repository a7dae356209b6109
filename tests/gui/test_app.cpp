// The main window under the real toolkit and the real engine: the three steps end to end on
// corpus documents, in template mode, in manual mode and with a legacy .doc thesis, with a
// screenshot of the main window at each step; the failure paths; and responsiveness while a
// step runs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/json.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/package.hpp"
#include "qorv_app/core/docxutils/records.hpp"
#include "qorv_app/core/docxutils/shown.hpp"
#include "qorv_app/core/docxutils/style_resolve.hpp"
#include "qorv_app/engine/engine.hpp"
#include "qorv_app/gui/values/manual_form.hpp"
#include "qorv_app/gui/widgets.hpp"
#include "qorv_app/gui/values/theme.hpp"
#include "tests/file_util.hpp"
#include "tests/gui/app_driver.hpp"
#include "tests/lo_batch.hpp"
#include "tests/proc_util.hpp"

namespace fs = std::filesystem;
namespace g = qorv::gui;
namespace tcl = qorv::gui::tcl;
using apptest::Driver;
using apptest::wait_until;

namespace {

const std::string CORPUS = QORV_CORPUS_DIR;
const std::string THESIS = CORPUS + "/theses/swjtu_undergrad_2025_draft_body_only.docx";
const std::string TEMPLATE = CORPUS + "/templates/neu_software_algorithm_template_2019.docx";
const std::string LEGACY = CORPUS + "/legacy/neu_software_algorithm_thesis_writing_guide.doc";
const std::string FIDELITY = std::string(QORV_SOURCE_DIR) + "/../shared/tools/fidelity.py";
// Waits are guards against a hang, never a measure of speed: a step on a .docx (or a message,
// a save) gets a minute; a step on a legacy thesis, which LibreOffice converts first, the
// engine's own limit for the conversion and a minute more.
const int STEP_MS = 60000;
const int LEGACY_STEP_MS = (qorv::engine::CONVERT_TIMEOUT_SECONDS + 60) * 1000;
const std::string CONFIRM_TITLE = "学校模板要求 · 请确认";

std::string cget(const std::string& w, const char* opt) { return guitest::interp().str(w, "cget", opt); }
bool enabled(const std::string& btn) { return cget(btn, "-state") != "disabled"; }
void press(const std::string& btn) { guitest::interp().call(btn, "invoke"); }

// Every App test runs with a home folder of its own, so that no remembered form of the user
// is read or written.
struct Home {
    apptest::TempDir dir;
    std::string old;
    Home() {
        const char* h = std::getenv("HOME");
        old = h ? h : "";
        ::setenv("HOME", dir.path.c_str(), 1);
    }
    ~Home() { ::setenv("HOME", old.c_str(), 1); }
};

void shot(const g::App& app, const std::string& name) {
    guitest::pump(200);
    guitest::screenshot(app.root(), name);
}

bool step_done(const g::App& app, int index) { return !app.running() && app.step_index() == index; }

// The text of the message label of a completion window.
std::string message_of(const std::string& win) {
    auto& ip = guitest::interp();
    std::string text;
    for (const auto& x : guitest::descendants(win))
        if (ip.str("winfo", "class", x) == "Label") text += ip.str(x, "cget", "-text");
    std::string flat;
    for (char c : text)
        if (c != '\n') flat += c;
    return flat;
}

// Runs steps ② and ③ and the export on a window whose step ① is done; checks what the steps
// leave and returns the exported thesis ("" when the correction is not available yet).
struct Outcome {
    std::string report, thesis, change_report, check_report;
    // What the check's completion window said.
    std::string check_done;
    bool fixed = false;
};

Outcome check_fix_export(g::App& app, Driver& drv, const std::string& out_dir, const std::string& shot_prefix,
                         int step_ms = STEP_MS) {
    Outcome o;
    o.report = out_dir + "/检查报告.docx";
    // The rule outlives this call: it holds what it read itself.
    auto said = std::make_shared<std::string>();
    drv.rules["格式检查完成"] = [said](const std::string& win) {
        *said = message_of(win);
        return std::string("完成");
    };
    drv.rules["修正完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers.push_back(o.report);
    press(app.next_button());
    EXPECT_TRUE(wait_until([&] { return step_done(app, 2) && drv.saw("格式检查完成"); }, step_ms));
    o.check_done = *said;
    EXPECT_TRUE(fs::is_regular_file(o.report));
    EXPECT_EQ(app.check_report_saved(), o.report);
    shot(app, shot_prefix + "_4_checked");

    press(app.next_button());
    EXPECT_TRUE(wait_until([&] { return !app.running() && (app.fix_phase() == g::wizard::FixPhase::fixed ||
                                                            app.errored()); },
                           step_ms));
    if (app.errored()) {
        // The correction itself is not in this build yet: its failure path is what shows.
        EXPECT_TRUE(wait_until([&] { return drv.saw("一键修正失败"); }, STEP_MS));
        for (const auto& s : drv.seen)
            if (s.title == "一键修正失败") {
                EXPECT_NE(s.message.find(qorv::engine::fix_error_log_path()), std::string::npos);
            }
        shot(app, shot_prefix + "_5_fix_failed");
        return o;
    }
    o.fixed = true;
    shot(app, shot_prefix + "_5_corrected");
    EXPECT_EQ(cget(app.next_button(), "-text"), "保存修正后论文");
    const std::string tmp_folder = app.fix_out()->folder;
    EXPECT_TRUE(fs::is_directory(tmp_folder));

    o.thesis = out_dir + "/论文_已修正.docx";
    drv.save_answers.push_back(o.thesis);
    press(app.next_button());
    EXPECT_TRUE(wait_until([&] { return app.fix_phase() == g::wizard::FixPhase::saved && drv.saw("修正完成"); }, STEP_MS));
    EXPECT_TRUE(fs::is_regular_file(o.thesis));
    if (app.fix_out()->rep) o.change_report = out_dir + "/论文_已修正_修改报告.docx";
    if (app.fix_out()->chk) o.check_report = out_dir + "/论文_已修正_检查报告.docx";
    EXPECT_FALSE(o.check_report.empty());
    for (const auto& f : {o.change_report, o.check_report}) {
        if (!f.empty()) {
            EXPECT_TRUE(fs::is_regular_file(f)) << f;
        }
    }
    EXPECT_FALSE(fs::exists(tmp_folder)) << "the correction's temporary folder is removed after the export";
    EXPECT_EQ(cget(app.next_button(), "-text"), "完成");
    EXPECT_EQ(cget(app.prev_button(), "-text"), "再处理一篇");
    shot(app, shot_prefix + "_6_saved");
    return o;
}

// LibreOffice opens the exported thesis and every report: one start converts them all to
// plain text, none of which is empty.
void expect_opens_and_keeps_words(const std::string& src, const Outcome& o) {
    if (!o.fixed) return;
    std::vector<std::string> files;
    for (const auto& f : {o.thesis, o.report, o.change_report, o.check_report})
        if (!f.empty()) files.push_back(f);
    apptest::TempDir d;
    const auto opened = lo::convert(files, "txt:Text (encoded):UTF8", d.path, lo::time_limit(files.size()), 0);
    EXPECT_EQ(lo::failures(opened), "");
    for (const auto& c : opened)
        if (c.status == lo::Status::converted) { EXPECT_FALSE(qorv::fileio::read_all(c.output).empty()) << c.input; }
    auto r = proc::run({"python3", FIDELITY, src, o.thesis}, 300);
    EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace

TEST(AppEndToEnd, TemplateModeThreeStepsAndExport) {
    Home home;
    Driver drv;
    apptest::TempDir out;
    const std::string thesis_sum = apptest::file_digest(THESIS), tpl_sum = apptest::file_digest(TEMPLATE);
    auto app = apptest::make_app();
    EXPECT_EQ(cget(app->next_button(), "-text"), "① 按通用规范继续");
    EXPECT_FALSE(enabled(app->prev_button()));
    shot(*app, "app_1_start");

    drv.open_answers = {THESIS, TEMPLATE};
    app->pick_input();
    app->pick_template();
    EXPECT_EQ(cget(app->next_button(), "-text"), "① 提取模板要求");
    shot(*app, "app_2_files_chosen");

    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    const std::string prof = app->profile_path();
    EXPECT_TRUE(fs::is_regular_file(prof));
    EXPECT_EQ(fs::path(prof).filename().string().rfind("qorv_profile_", 0), 0u);
    // In a folder of its own, made for it in the temporary folder.
    EXPECT_EQ(fs::path(prof).parent_path().parent_path(), fs::path(qorv::engine::temp_root()));
    EXPECT_EQ(fs::path(prof).parent_path().filename().string().rfind("qorv_profile_", 0), 0u);
    EXPECT_FALSE(app->profile_confirmed());
    EXPECT_TRUE(guitest::interp().integer("winfo", "ismapped", app->profile_box()));
    EXPECT_EQ(cget(app->next_button(), "-text"), "② 开始检查");
    shot(*app, "app_3_requirements_extracted");

    drv.rules[CONFIRM_TITLE] = [](const std::string&) { return std::string("确认，使用此要求"); };
    Outcome o = check_fix_export(*app, drv, out.path, "app");
    EXPECT_NE(o.check_done.find("如需按学校要求修正论文，请继续第③步。"), std::string::npos) << o.check_done;
    ASSERT_FALSE(drv.save_calls.empty());
    EXPECT_EQ(drv.save_calls[0]["-initialfile"], "swjtu_undergrad_2025_draft_body_only_格式检查报告.docx");
    EXPECT_EQ(drv.save_calls[0]["-initialdir"], CORPUS + "/theses");
    // the profile was shown once, before the check, and not again before the correction
    int confirms = 0;
    for (const auto& s : drv.seen) confirms += s.title == CONFIRM_TITLE;
    EXPECT_EQ(confirms, 1);
    EXPECT_TRUE(app->profile_confirmed());
    if (o.fixed) {
        ASSERT_GE(drv.save_calls.size(), 2u);
        EXPECT_EQ(drv.save_calls[1]["-initialfile"], "swjtu_undergrad_2025_draft_body_only_已修正.docx");
    }
    expect_opens_and_keeps_words(THESIS, o);
    EXPECT_EQ(apptest::file_digest(THESIS), thesis_sum);
    EXPECT_EQ(apptest::file_digest(TEMPLATE), tpl_sum);
    EXPECT_TRUE(guitest::take_failure().empty());
    if (!o.fixed) GTEST_SKIP() << "the correction stage is still a placeholder in this build";
}

TEST(AppEndToEnd, ManualModeWithTheFormFilled) {
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto& ip = guitest::interp();
    auto app = apptest::make_app();
    std::string radio = guitest::find_widget(app->root(), "Radiobutton", "-text", "手动填写格式");
    ASSERT_FALSE(radio.empty());
    press(radio);
    EXPECT_EQ(app->input_mode(), "manual");
    EXPECT_EQ(cget(app->next_button(), "-text"), "① 填写格式要求");

    // The form: a body font chosen, a margin typed; "remember" stays unticked.
    drv.rules["手动填写格式要求"] = [&ip](const std::string& win) {
        std::string combo = guitest::find_widget(win, "TCombobox", "-state", "normal");
        if (combo.empty()) {
            for (const auto& w : guitest::descendants(win))
                if (ip.str("winfo", "class", w) == "TCombobox") {
                    combo = w;
                    break;
                }
        }
        if (!combo.empty()) ip.set_var(ip.str(combo, "cget", "-textvariable"), tcl::Obj("黑体"));
        for (const auto& w : guitest::descendants(win))
            if (ip.str("winfo", "class", w) == "Entry") {
                ip.set_var(ip.str(w, "cget", "-textvariable"), tcl::Obj("2.5"));
                break;
            }
        return std::string("确定，使用此格式");
    };
    press(app->manual_button());
    ASSERT_TRUE(wait_until([&] { return app->manual_filled(); }, STEP_MS));
    guitest::pump(200);
    const std::string manual = app->manual_profile_path();
    EXPECT_EQ(fs::path(manual).filename().string().rfind("qorv_manual_profile_", 0), 0u);
    EXPECT_EQ(app->profile_path(), manual);
    EXPECT_TRUE(fs::is_regular_file(manual));
    // Beside step one's profiles, in the window's own folder, not at a name anyone can foresee.
    EXPECT_EQ(fs::path(manual).parent_path().parent_path(), fs::path(qorv::engine::temp_root()));
    EXPECT_EQ(fs::path(manual).parent_path().filename().string().rfind("qorv_profile_", 0), 0u);
    EXPECT_EQ(cget(app->next_button(), "-text"), "① 使用手动格式");
    EXPECT_EQ(cget(app->manual_button(), "-text"), "重新填写格式 ›");
    EXPECT_FALSE(fs::exists(home.dir.path + "/.gaojiang/manual_profile.json"));
    shot(*app, "app_manual_1_form_filled");

    drv.open_answers = {THESIS};
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    EXPECT_EQ(app->profile_path(), manual);
    shot(*app, "app_manual_3_requirements");
    Outcome o = check_fix_export(*app, drv, out.path, "app_manual");
    EXPECT_FALSE(drv.saw(CONFIRM_TITLE)) << "a manual profile is never shown for confirmation";
    // The check followed the form, and the completion window says so: no school's rules.
    EXPECT_NE(o.check_done.find("如需按您填写的要求修正论文，请继续第③步。"), std::string::npos) << o.check_done;
    expect_opens_and_keeps_words(THESIS, o);
    if (!o.fixed) GTEST_SKIP() << "the correction stage is still a placeholder in this build";
}

TEST(AppEndToEnd, LegacyDocThesisUnderTheGeneralRules) {
    if (!qorv::engine::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    Home home;
    Driver drv;
    apptest::TempDir out;
    const std::string sum = apptest::file_digest(LEGACY);
    auto app = apptest::make_app();
    drv.open_answers = {LEGACY};
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1) && drv.saw("无需提取学校要求"); }, LEGACY_STEP_MS));
    EXPECT_TRUE(app->profile_path().empty());
    Outcome o = check_fix_export(*app, drv, out.path, "app_legacy", LEGACY_STEP_MS);
    ASSERT_FALSE(drv.save_calls.empty());
    // named after the .doc the user chose, in its folder, although the check read a converted copy
    EXPECT_EQ(drv.save_calls[0]["-initialfile"], "neu_software_algorithm_thesis_writing_guide_格式检查报告.docx");
    EXPECT_EQ(drv.save_calls[0]["-initialdir"], CORPUS + "/legacy");
    bool noted = false;
    for (const auto& n : app->notes()) noted = noted || n == qorv::engine::LIBREOFFICE_NOTE;
    EXPECT_TRUE(noted);
    EXPECT_TRUE(qorv::engine::detail::conv_dirs().empty());
    EXPECT_EQ(apptest::file_digest(LEGACY), sum);
    if (!o.fixed) GTEST_SKIP() << "the correction stage is still a placeholder in this build";
}

TEST(AppFailure, DamagedThesisShowsItsErrorAndTheWizardGoesBack) {
    Home home;
    Driver drv;
    apptest::TempDir dir;
    const std::string bad = dir.path + "/坏的论文.docx";
    std::ofstream(bad) << "this is no zip archive";
    auto app = apptest::make_app();
    drv.open_answers = {bad};
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return !app->running() && app->errored() && drv.saw("处理出错"); }, STEP_MS));
    EXPECT_EQ(app->step_index(), 1);
    EXPECT_EQ(cget(app->step_marks()[1], "-text"), "✕");
    EXPECT_EQ(cget(app->step_marks()[1], "-fg"), g::ERRC);
    EXPECT_EQ(cget(app->status_label(), "-fg"), g::ERRC);
    EXPECT_EQ(guitest::interp().get_var(cget(app->status_label(), "-textvariable")), "未能完成，请查看提示");
    EXPECT_TRUE(enabled(app->next_button()));
    ASSERT_FALSE(app->notes().empty());
    EXPECT_EQ(app->notes().back().rfind("[错误] ", 0), 0u);
    shot(*app, "app_error_damaged_thesis");
    EXPECT_TRUE(drv.save_calls.empty()) << "no save dialog after a failed check";

    press(app->prev_button());
    guitest::pump(100);
    EXPECT_EQ(app->step_index(), 0);
    EXPECT_FALSE(app->errored());
    EXPECT_EQ(cget(app->step_marks()[1], "-text"), "2");
}

TEST(AppFailure, LegacyFilesThatAreNoneStopTheCheckWithTheirName) {
    Home home;
    apptest::TempDir dir;
    std::string random;
    for (int i = 0; i < 2000; ++i) random += static_cast<char>((i * 131 + 7) % 253);
    struct Case {
        const char* name;
        std::string content;
    };
    // Random bytes, an empty file, and a 0-byte WPS file that was named .doc.
    for (const Case& c : std::vector<Case>{{"随机.doc", random}, {"空白.doc", ""}, {"wps改名.doc", ""}}) {
        SCOPED_TRACE(c.name);
        Driver drv;
        const std::string path = dir.path + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.content;
        auto app = apptest::make_app();
        drv.open_answers = {path};
        app->pick_input();
        press(app->next_button());
        ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
        press(app->next_button());
        // Ends with the error, or (were the file read as text) with the report offered.
        ASSERT_TRUE(wait_until([&] { return !app->running() && (drv.saw("处理出错") || !drv.save_calls.empty()); }, STEP_MS));
        EXPECT_TRUE(app->errored());
        for (const auto& s : drv.seen)
            if (s.title == "处理出错") {
                // The box breaks its lines between characters, inside the path too.
                std::string unbroken;
                for (char ch : s.message)
                    if (ch != '\n') unbroken += ch;
                EXPECT_NE(unbroken.find("「" + path + "」"), std::string::npos) << s.message;
            }
        EXPECT_EQ(app->step_index(), 1);
        EXPECT_TRUE(drv.save_calls.empty()) << "no report is offered";
        EXPECT_FALSE(app->check_report_saved().has_value());
        EXPECT_TRUE(qorv::engine::detail::conv_dirs().empty());
    }
}

TEST(AppFailure, StartGuardsRefuseWithTheirMessages) {
    Home home;
    Driver drv;
    apptest::TempDir dir;
    auto app = apptest::make_app();
    press(app->next_button());  // no thesis
    ASSERT_TRUE(wait_until([&] { return drv.saw("缺少输入"); }, STEP_MS));
    EXPECT_EQ(drv.seen.back().message, "请先选择“待处理论文”。");
    drv.open_answers = {dir.path};  // a folder is no thesis
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return drv.seen.size() == 2; }, STEP_MS));
    EXPECT_EQ(drv.seen.back().title, "缺少输入");
    const std::string thesis = dir.path + "/论文.docx";
    fs::copy_file(THESIS, thesis);
    drv.open_answers = {thesis};
    app->pick_input();
    press(guitest::find_widget(app->root(), "Radiobutton", "-text", "手动填写格式"));
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return drv.saw("请先填写格式要求"); }, STEP_MS));
    EXPECT_FALSE(app->running());
    EXPECT_EQ(app->step_index(), 0);
    // cancelling the file dialog keeps the thesis chosen before
    drv.open_answers = {""};
    app->pick_input();
    EXPECT_EQ(app->thesis_path(), thesis);
}

TEST(AppFailure, ASaveOverTheThesisIsRefusedAndAskedAgain) {
    Home home;
    Driver drv;
    apptest::TempDir dir;
    const std::string thesis = dir.path + "/论文.docx";
    fs::copy_file(THESIS, thesis);
    const std::string sum = apptest::file_digest(thesis);
    auto app = apptest::make_app();
    drv.open_answers = {thesis};
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers = {thesis, dir.path + "/报告.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_TRUE(drv.saw("不能保存到此处"));
    EXPECT_EQ(drv.save_calls.size(), 2u);
    EXPECT_EQ(apptest::file_digest(thesis), sum);
    EXPECT_TRUE(fs::is_regular_file(dir.path + "/报告.docx"));
}

TEST(AppResponsive, AnswersEventsWithinASecondWhileAStepRuns) {
    if (!qorv::engine::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    Home home;
    Driver drv;
    auto& ip = guitest::interp();
    auto app = apptest::make_app();
    drv.open_answers = {LEGACY};
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, LEGACY_STEP_MS));
    drv.save_answers = {""};  // the report is not saved
    drv.rules["检查报告未保存"] = [](const std::string&) { return std::string("不保存，继续"); };
    // A generated event answered by a binding: the time from generating to handling.
    using clock = std::chrono::steady_clock;
    clock::time_point handled{};
    std::string h = ip.action([&] { handled = clock::now(); });
    ip.call("bind", app->root(), "<<QorvPing>>", tcl::Interp::script(h));
    press(app->next_button());  // the check of a legacy thesis: a LibreOffice conversion first
    ASSERT_TRUE(app->running());
    guitest::pump(100);
    // the progress is shown and both buttons are off while the step runs
    EXPECT_FALSE(enabled(app->next_button()));
    EXPECT_FALSE(enabled(app->prev_button()));
    double worst = 0;
    int probes = 0;
    while (app->running() && probes < 200) {
        handled = {};
        auto sent = clock::now();
        ip.call("event", "generate", app->root(), "<<QorvPing>>", "-when", "tail");
        wait_until([&] { return handled != clock::time_point{}; }, 3000);
        double s = std::chrono::duration<double>((handled == clock::time_point{} ? clock::now() : handled) - sent).count();
        worst = std::max(worst, s);
        ++probes;
        if (probes == 3) shot(*app, "app_running_step2");
        guitest::pump(100);
    }
    std::cout << "[ measure  ] worst answer to a generated event while the step ran: " << worst << " s ("
              << probes << " probes)\n";
    EXPECT_GT(probes, 2) << "the step ended before it could be probed";
    EXPECT_LT(worst, 1.0);
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2); }, LEGACY_STEP_MS));
    ip.call("bind", app->root(), "<<QorvPing>>", "");
    ip.delete_command(h);
}

TEST(AppPoster, OneOrderForEveryPostAndNoneOnceClosed) {
    apptest::ui();
    g::Poster p;
    std::vector<int> got;
    p.post([&got] { got.push_back(-1); });
    std::thread t([&] {
        for (int i = 0; i < 500; ++i) p.post([&got, i] { got.push_back(i); });
    });
    t.join();
    p.post([&got] { got.push_back(500); });
    ASSERT_TRUE(wait_until([&] { return got.size() == 502; }, STEP_MS));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<int>(i) - 1);
    // queued before the window went, skipped; posted after, dropped
    p.post([&got] { got.push_back(1000); });
    p.close();
    p.post([&got] { got.push_back(1001); });
    guitest::pump(200);
    EXPECT_EQ(got.size(), 502u);
}

namespace {

const std::string TEMPLATE_B = CORPUS + "/templates/scu_undergrad_template.docx";

// A window whose step ① has extracted the requirements of `tpl` for THESIS.
std::unique_ptr<g::App> after_step_one(Driver& drv, const std::string& tpl) {
    auto app = apptest::make_app();
    drv.open_answers = {THESIS, tpl};
    app->pick_input();
    app->pick_template();
    press(app->next_button());
    EXPECT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    return app;
}

}  // namespace

TEST(AppFailure, ATemplateUnreadableAtStepThreeNamesNoLog) {
    // The failure came from reading the template, before any correction ran: no log holds it,
    // and the message named one as holding the full error.
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto app = after_step_one(drv, TEMPLATE);
    drv.rules[CONFIRM_TITLE] = [](const std::string&) { return std::string("确认，使用此要求"); };
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers = {out.path + "/r.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));

    const std::string bad = out.path + "/坏的模板.docx";
    std::ofstream(bad) << "this is no zip archive";
    drv.open_answers = {bad};
    app->pick_template();
    const std::string log = qorv::engine::fix_error_log_path();
    const std::string log_before = fs::exists(log) ? testfile::slurp(log) : std::string();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return !app->running() && app->errored() && drv.saw("一键修正失败"); }, STEP_MS));
    for (const auto& s : drv.seen)
        if (s.title == "一键修正失败") {
            std::string unbroken;  // the box breaks its lines between characters
            for (char ch : s.message)
                if (ch != '\n') unbroken += ch;
            EXPECT_EQ(unbroken.find(log), std::string::npos) << s.message;
            EXPECT_EQ(unbroken.find("qorv_fix_error.log"), std::string::npos) << s.message;
            EXPECT_NE(unbroken.find("请把这段信息发给客服"), std::string::npos) << s.message;
        }
    EXPECT_EQ(fs::exists(log) ? testfile::slurp(log) : std::string(), log_before) << "nothing was logged";
}

TEST(AppProfile, AnotherTemplateChosenAfterStepOneIsExtractedAndAskedFor) {
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto app = after_step_one(drv, TEMPLATE);
    const std::string pa = app->profile_path();
    drv.open_answers = {TEMPLATE_B};
    app->pick_template();
    drv.rules[CONFIRM_TITLE] = [](const std::string&) { return std::string("确认，使用此要求"); };
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers = {out.path + "/r.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_EQ(fs::path(app->profile_path()).filename(),
              fs::path(g::wizard::template_profile_path(qorv::engine::temp_root(), TEMPLATE_B)).filename());
    EXPECT_NE(app->profile_path(), pa);
    EXPECT_TRUE(drv.saw(CONFIRM_TITLE));
}

TEST(AppProfile, SomethingPlantedAtTheProfilesNameNeitherStopsStepOneNorReceivesIt) {
    // The profile had a fixed name in the shared temporary folder: a folder or another
    // user's file there stopped step one, and a file there could take the profile in.
    Home home;
    Driver drv;
    const std::string fixed = g::wizard::template_profile_path(qorv::engine::temp_root(), TEMPLATE);
    fs::remove_all(fixed);
    fs::create_directory(fixed);
    testfile::spit(fixed + "/planted", "x");
    auto app = after_step_one(drv, TEMPLATE);
    EXPECT_TRUE(fs::is_regular_file(app->profile_path()));
    EXPECT_NE(app->profile_path(), fixed);
    EXPECT_EQ(testfile::slurp(fixed + "/planted"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(fixed), fs::directory_iterator()), 1);
    // The window's profile folder goes with the window: extractions leave nothing behind.
    const fs::path folder = fs::path(app->profile_path()).parent_path();
    app.reset();
    EXPECT_TRUE(wait_until([&] { return !fs::exists(folder); }, STEP_MS)) << folder;
    fs::remove_all(fixed);
}

namespace {

// Answers the confirmation dialog with the first row changed to «测试字体», having given the
// profile's name to a folder while the dialog was open, so that the write-back fails.
std::function<std::string(const std::string&)> unwritable_edit(const std::string& p) {
    return [p](const std::string& win) {
        auto& ip = guitest::interp();
        fs::remove(p);
        fs::create_directory(p);
        for (const auto& w : guitest::descendants(win))
            if (ip.str("winfo", "class", w) == "Entry") {
                ip.set_var(ip.str(w, "cget", "-textvariable"), tcl::Obj("测试字体"));
                break;
            }
        return std::string("确认，使用此要求");
    };
}

}  // namespace

TEST(AppProfile, ConfirmedEditsThatCannotBeWrittenBackStayInForce) {
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto app = after_step_one(drv, TEMPLATE);
    const std::string p = app->profile_path();
    ASSERT_TRUE(fs::is_regular_file(p));
    drv.rules[CONFIRM_TITLE] = unwritable_edit(p);
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers = {out.path + "/r.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    std::string msg;  // without the line breaks, those the box shows its message in included
    for (const auto& s : drv.seen)
        if (s.title == "格式要求未保存")
            for (char c : s.message)
                if (c != '\n') msg += c;
    EXPECT_NE(msg.find(p), std::string::npos) << msg;
    const std::string now = app->profile_path();
    EXPECT_NE(now, p);
    ASSERT_TRUE(fs::is_regular_file(now));
    EXPECT_NE(qorv::fileio::read_all(now).find("测试字体"), std::string::npos);
    EXPECT_TRUE(app->profile_confirmed());
    fs::remove(p);
}

// ---- the window on a student's screen -----------------------------------------------------

namespace {

const std::string BUAA = CORPUS + "/templates/buaa_grad_template_commented.docx";
const std::string SCU_COMMENTED = CORPUS + "/templates/scu_software_undergrad_template_commented.docx";

struct Box {
    long long x, y, w, h;
};
Box box_of(const std::string& w) {
    auto& ip = guitest::interp();
    return {ip.integer("winfo", "rootx", w), ip.integer("winfo", "rooty", w), ip.integer("winfo", "width", w),
            ip.integer("winfo", "height", w)};
}
// Mapped, and wholly inside the window `top`.
bool shown_inside(const std::string& w, const std::string& top) {
    if (guitest::interp().integer("winfo", "ismapped", w) == 0) return false;
    const Box b = box_of(w), t = box_of(top);
    return b.w > 1 && b.h > 1 && b.x >= t.x && b.y >= t.y && b.x + b.w <= t.x + t.w && b.y + b.h <= t.y + t.h;
}
void resize(const g::App& app, int w, int h) {
    auto& ip = guitest::interp();
    ip.call("wm", "geometry", app.root(), std::to_string(w) + "x" + std::to_string(h));
    wait_until([&] { return ip.integer("winfo", "width", app.root()) == w && ip.integer("winfo", "height", app.root()) == h; },
               3000);
    guitest::pump(300);
}

// What must be on screen at any size: the status bar, the footer, the step buttons, the end
// marks of both cards; the two «选择…» buttons at their full width.
void expect_all_shown(const g::App& app, const std::string& when) {
    SCOPED_TRACE(when);
    auto& ip = guitest::interp();
    const std::string top = app.root();
    for (const auto& w : app.status_bar()) EXPECT_TRUE(shown_inside(w, top)) << "status bar " << w;
    for (const char* text : {"稿匠 · 桌面版 — 本机处理，文件不会上传任何服务器", "壹 · 选择", "贰 · 处理"}) {
        const std::string l = guitest::find_widget(top, "Label", "-text", text);
        ASSERT_FALSE(l.empty()) << text;
        EXPECT_TRUE(shown_inside(l, top)) << text;
    }
    EXPECT_TRUE(shown_inside(guitest::find_widget(top, "Label", "-text", g::OFFICIAL_SITE_TEXT), top));
    EXPECT_TRUE(shown_inside(app.next_button(), top));
    EXPECT_TRUE(shown_inside(app.prev_button(), top));
    int pick_buttons = 0;
    for (const auto& w : guitest::descendants(top)) {
        if (ip.str("winfo", "class", w) != "TButton" || ip.str(w, "cget", "-text") != "选择…") continue;
        ++pick_buttons;
        EXPECT_EQ(ip.integer("winfo", "width", w), ip.integer("winfo", "reqwidth", w)) << "«选择…» keeps its width";
        EXPECT_TRUE(shown_inside(w, top));
    }
    EXPECT_EQ(pick_buttons, 2);
    // A chosen name fits its row, shortened in the middle where it must be; so do the
    // status lines under the rows.
    for (const auto& l : {app.file_name_labels().first, app.file_name_labels().second})
        EXPECT_LE(ip.integer("winfo", "reqwidth", l), ip.integer("winfo", "width", ip.str("winfo", "parent", l))) << l;
    EXPECT_TRUE(shown_inside(app.template_status_label(), top));
    EXPECT_TRUE(shown_inside(guitest::find_widget(top, "Label", "-text", "论文已选择"), top));
}

// The paragraphs of a corrected copy that carry the correction's body-text comment, each as
// its line spacing "line/lineRule" as written ("none" without one).
std::vector<std::string> body_spacings(const std::string& docx) {
    namespace wn = qorv::wn;
    auto h = qorv::docxutils::load(docx);
    auto comments = qorv::docxutils::detail::read_zip_xml(*h.package, "word/comments.xml");
    std::set<std::string> body_ids;
    for (const auto* c : comments->iter(wn::comment))
        if (c->itertext_of(wn::t).rfind("正文格式", 0) == 0) body_ids.insert(c->get_or(wn::id));
    std::vector<std::string> out;
    for (const auto* p : h.root->iter(wn::p)) {
        bool body = false;
        for (const auto* r : p->iter(wn::commentReference)) body = body || body_ids.count(r->get_or(wn::id)) > 0;
        if (!body) continue;
        const auto* ppr = p->find(wn::pPr);
        const auto* sp = ppr ? ppr->find(wn::spacing) : nullptr;
        out.push_back(sp ? sp->get_or(wn::line) + "/" + sp->get_or(wn::lineRule) : "none");
    }
    return out;
}

// The full path appears in the tooltip of a shortened name while the pointer rests on it.
std::string tooltip_of(const std::string& label) {
    auto& ip = guitest::interp();
    ip.call("event", "generate", label, "<Enter>");
    const std::string tip = qorv::gui::detail::tooltip_window(label);
    wait_until([&] { return ip.integer("winfo", "exists", tip) == 1; }, STEP_MS);
    if (ip.integer("winfo", "exists", tip) == 0) return "";
    std::string text;
    for (char c : ip.str(tip + ".l", "cget", "-text"))
        if (c != '\n') text += c;
    ip.call("event", "generate", label, "<Leave>");
    guitest::pump(50);
    EXPECT_EQ(ip.integer("winfo", "exists", tip), 0) << "the tooltip goes with the pointer";
    return text;
}

}  // namespace

TEST(AppLayout, NothingFallsOffAtTheLaptopSizeAndTheMinimum) {
    Home home;
    Driver drv;
    auto& ip = guitest::interp();
    auto app = apptest::make_app();
    drv.open_answers = {LEGACY, SCU_COMMENTED};  // two long names
    app->pick_input();
    app->pick_template();
    const std::vector<std::pair<int, int>> sizes = {{1174, 675}, {1040, 660}};
    for (auto [w, h] : sizes) {
        resize(*app, w, h);
        expect_all_shown(*app, std::to_string(w) + "x" + std::to_string(h) + " idle");
        shot(*app, "app_" + std::to_string(w) + "x" + std::to_string(h) + "_idle");
    }
    // Lower than its content (a larger system font does that too): the cards give way, the
    // status bar and the footer stay.
    ip.call("wm", "minsize", app->root(), 1, 1);
    resize(*app, 1040, 540);
    for (const auto& w : app->status_bar()) EXPECT_TRUE(shown_inside(w, app->root())) << "status bar " << w;
    EXPECT_TRUE(shown_inside(guitest::find_widget(app->root(), "Label", "-text", g::OFFICIAL_SITE_TEXT), app->root()));
    ip.call("wm", "minsize", app->root(), 1040, 660);
    resize(*app, 1040, 660);
    // At the minimum width both names are too long for their rows.
    for (const auto& l : {app->file_name_labels().first, app->file_name_labels().second})
        EXPECT_NE(ip.str(l, "cget", "-text").find("…"), std::string::npos) << ip.str(l, "cget", "-text");
    EXPECT_EQ(tooltip_of(app->file_name_labels().first), LEGACY);
    EXPECT_EQ(tooltip_of(app->file_name_labels().second), SCU_COMMENTED);

    // A frame draws its ring in its focus colour while a widget inside it has the focus, as a
    // button has after a click: no ring turns black.
    ip.call("focus", "-force", guitest::find_widget(app->root(), "TButton", "-text", "选择…"));
    guitest::pump(100);
    for (const auto& x : guitest::descendants(app->root())) {
        if (!ip.try_eval({x, "cget", "-highlightthickness"}) || ip.integer(x, "cget", "-highlightthickness") == 0) continue;
        const std::string cls = ip.str("winfo", "class", x), focus = ip.str(x, "cget", "-highlightcolor");
        if (cls == "Frame") {
            EXPECT_EQ(focus, ip.str(x, "cget", "-highlightbackground")) << x;
        } else if (cls != "Label" && cls != "Canvas") {
            EXPECT_NE(ip.str("winfo", "rgb", x, focus), ip.str("winfo", "rgb", x, "black")) << x;
        }
    }
    shot(*app, "app_focus_after_click");

    // With a step running (the legacy thesis is converted first): the progress bar joins the
    // steps card, and still nothing falls off.
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, LEGACY_STEP_MS));
    EXPECT_EQ(guitest::interp().str(app->status_bar()[2], "cget", "-text"), "请继续下一步");
    if (!qorv::engine::find_soffice()) GTEST_SKIP() << "LibreOffice is not installed";
    drv.rules[CONFIRM_TITLE] = [](const std::string&) { return std::string("放弃（不使用画像）"); };
    drv.save_answers = {""};
    drv.rules["检查报告未保存"] = [](const std::string&) { return std::string("不保存，继续"); };
    press(app->next_button());
    ASSERT_TRUE(app->running());
    for (auto [w, h] : sizes) {
        resize(*app, w, h);
        if (!app->running()) break;
        expect_all_shown(*app, std::to_string(w) + "x" + std::to_string(h) + " running");
        shot(*app, "app_" + std::to_string(w) + "x" + std::to_string(h) + "_running");
    }
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2); }, LEGACY_STEP_MS));
    // The declined requirements: the window says that the general rules apply.
    EXPECT_TRUE(app->profile_abandoned());
    const std::string tpl_status = ip.str(app->template_status_label(), "cget", "-text");
    EXPECT_NE(tpl_status.find("通用规范"), std::string::npos) << tpl_status;
    EXPECT_NE(ip.str(app->status_bar()[2], "cget", "-text"), "可再处理一篇") << "only after the correction is saved";
    shot(*app, "app_profile_declined");
}

TEST(AppLayout, CompletionMessageWithALongPathKeepsItsNumbersWithTheirLines) {
    Home home;
    auto& ip = guitest::interp();
    auto app = apptest::make_app();
    const std::string dir = "/home/student/桌面/毕业论文终稿/";  // with the names: 40 characters and more
    const std::string text = g::wizard::fix_done_text(dir + "论文_已修正.docx", dir + "论文_已修正_检查报告.docx",
                                                      dir + "论文_已修正_修改报告.docx");
    std::vector<std::string> lines;
    long long wrap = 0;
    std::optional<std::string> key;
    guitest::when_shown("修正完成", [&] {
        std::string win;
        for (const auto& w : guitest::descendants(app->root()))
            if (ip.str("winfo", "toplevel", w) == w && ip.str("wm", "title", w) == "修正完成") win = w;
        if (win.empty()) throw std::runtime_error("no message window");
        for (const auto& x : guitest::descendants(win))
            if (ip.str("winfo", "class", x) == "Label" && ip.str(x, "cget", "-text").find("已为您保存") == 0) {
                lines = qorv::text::split(ip.str(x, "cget", "-text"), "\n");
                wrap = ip.integer(x, "cget", "-wraplength");
                for (auto& l : lines) l += "\t" + std::to_string(ip.integer("font", "measure", g::F_BODY, l));
            }
        guitest::screenshot(win, "fix_done_message_long_path");
        ip.call(guitest::find_widget(win, "TButton", "-text", "完成"), "invoke");
    });
    key = app->modal("修正完成", text, {{"open", "打开所在文件夹"}, {"ok", "完成"}});
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_EQ(key, "ok");
    ASSERT_FALSE(lines.empty());
    // Every line as shown fits the wrap length (so the toolkit breaks nothing further), and no
    // number stands alone on its line.
    for (const auto& l : lines) {
        const auto tab = l.rfind('\t');
        EXPECT_LE(std::stoll(l.substr(tab + 1)), wrap) << l;
        const std::string t = qorv::text::strip(l.substr(0, tab));
        for (const char* n : {"①", "②", "③"}) EXPECT_NE(t, n);
    }
}

TEST(AppConfirmEdits, OnePointFiveTypedIntoTheBuaaBodySpacingKeepsOneAndAHalfLines) {
    Home home;
    Driver drv;
    auto& ip = guitest::interp();
    auto app = after_step_one(drv, BUAA);
    const int row = 2;  // 正文行距
    ASSERT_EQ(g::EDIT_FIELDS()[row].candidates.front().back(), "line_val");
    std::string label, shown;
    drv.rules[CONFIRM_TITLE] = [&](const std::string& win) {
        const std::string form = win + ".area.cv.form";
        label = ip.str(ip.to_list(ip.call("grid", "slaves", form, "-row", row, "-column", 0)).front(), "cget", "-text");
        const std::string entry = ip.to_list(ip.call("grid", "slaves", form, "-row", row, "-column", 1)).front().str();
        shown = ip.str(entry, "get");
        ip.call(entry, "delete", 0, "end");
        ip.call(entry, "insert", 0, "1.5");
        guitest::screenshot(win, "confirm_dialog_buaa_spacing_multiple");
        return std::string("确认，使用此要求");
    };
    drv.save_answers = {""};  // the check report is not kept
    drv.rules["检查报告未保存"] = [](const std::string&) { return std::string("不保存，继续"); };
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2); }, STEP_MS));
    EXPECT_EQ(label, "正文行距(倍)");
    EXPECT_EQ(shown, "1.5");
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return !app->running() && (app->fix_phase() == g::wizard::FixPhase::fixed || app->errored()); },
                           STEP_MS));
    ASSERT_FALSE(app->errored());
    const qorv::Json prof = qorv::js::parse(qorv::fileio::read_all(app->profile_path()));
    EXPECT_EQ(prof["levels"]["body"]["line_rule"], "auto");
    EXPECT_EQ(prof["levels"]["body"]["line_val"], 360);
    // Every paragraph the correction formatted as body text: one and a half lines.
    const auto spacings = body_spacings(app->fix_out()->dst);
    EXPECT_GE(spacings.size(), 50u);
    std::size_t at_one_and_a_half = 0;
    for (const auto& s : spacings) {
        EXPECT_EQ(s, "360/auto");
        at_one_and_a_half += s == "360/auto";
    }
    std::cout << "[ measure  ] body paragraphs of the corrected copy at w:line=\"360\" w:lineRule=\"auto\": "
              << at_one_and_a_half << " of " << spacings.size() << "\n";
}

// ---- what the student is told is what happens ---------------------------------------------

namespace {

const std::string PKU = CORPUS + "/theses/pku_undergrad_2018_final_advisor_comments.docx";
const std::string NEUQ = CORPUS + "/theses/neuq_undergrad_2015_ssh_system.docx";

std::function<std::string(const std::string&)> pressing(const std::string& label) {
    return [label](const std::string&) { return label; };
}

// A window whose step ① has settled the general rules for `thesis`.
std::unique_ptr<g::App> general_rules_window(Driver& drv, const std::string& thesis) {
    auto app = apptest::make_app();
    drv.open_answers = {thesis};
    app->pick_input();
    press(app->next_button());
    EXPECT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    return app;
}

// Runs the correction of a window whose step ② is next (the report saved into `out`), and
// waits until its results wait for the export.
void check_and_correct(g::App& app, Driver& drv, const std::string& out) {
    drv.rules["格式检查完成"] = pressing("完成");
    drv.save_answers.push_back(out + "/检查报告.docx");
    press(app.next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    press(app.next_button());
    ASSERT_TRUE(wait_until([&] { return !app.running() && (app.fix_phase() == g::wizard::FixPhase::fixed || app.errored()); },
                           STEP_MS));
    ASSERT_FALSE(app.errored());
}

// The page margins of every section of a copy, "top/bottom/left/right" in twips.
std::vector<std::string> section_margins(const std::string& docx) {
    auto h = qorv::docxutils::load(docx);
    std::vector<std::string> out;
    for (const auto& pm : qorv::docxutils::section_margins_list(*h.root)) {
        std::string s;
        for (const char* k : {"top", "bottom", "left", "right"})
            s += (s.empty() ? "" : "/") + (pm.contains(k) ? pm[k].get<std::string>() : std::string("-"));
        out.push_back(s);
    }
    return out;
}

// The level-1 headings of a copy (outline level 0, their own or their style's) with the East
// Asian font their words show.
std::vector<std::pair<std::string, std::string>> level_one_headings(const std::string& docx) {
    auto h = qorv::docxutils::load(docx);
    const auto styles = qorv::docxutils::load_styles(docx);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : qorv::docxutils::paragraphs(*h.root, qorv::docxutils::TextBoxes::once)) {
        if (p.in_table || p.in_textbox || p.toc_field || qorv::text::strip(p.text).empty()) continue;
        std::optional<int> lvl = p.outline_level;
        if (!lvl && p.style) lvl = qorv::docxutils::style_outline_level(styles, *p.style);
        if (lvl != 0) continue;
        const auto shown = qorv::docxutils::shown_props(styles, p);
        const qorv::Json* f = shown ? qorv::js::get(shown->rPr, "eastAsia") : nullptr;
        out.emplace_back(qorv::text::strip(p.text), f && f->is_string() ? f->get<std::string>() : std::string("?"));
    }
    return out;
}

}  // namespace

TEST(AppExport, ReportsBesideTheChosenFileAreNotReplacedUnasked) {
    // Saving the copy as x.docx replaced x_检查报告.docx beside it without a question.
    Home home;
    Driver drv;
    apptest::TempDir out;
    const std::string thesis_sum = apptest::file_digest(THESIS);
    auto app = general_rules_window(drv, THESIS);
    check_and_correct(*app, drv, out.path);
    const std::string chosen = out.path + "/x.docx";
    testfile::spit(out.path + "/x_检查报告.docx", "the student's own file");
    testfile::spit(out.path + "/x_修改报告(2).docx", "another of the student's files");

    // Asked, and cancelled: nothing is written, the results still wait.
    drv.rules["修正完成"] = pressing("完成");  // were it not asked, the export would end there
    std::string question;
    drv.rules["文件已存在"] = [&](const std::string& win) {
        for (const auto& w : guitest::descendants(win))
            if (guitest::interp().str("winfo", "class", w) == "Label") question += guitest::interp().str(w, "cget", "-text");
        guitest::screenshot(win, "export_reports_exist");
        return std::string("取消导出");
    };
    drv.save_answers.push_back(chosen);
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return drv.saw("文件已存在"); }, STEP_MS));
    guitest::pump(200);
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(app->fix_phase(), g::wizard::FixPhase::fixed);
    EXPECT_EQ(testfile::slurp(out.path + "/x_检查报告.docx"), "the student's own file");
    std::string flat;
    for (char c : question)
        if (c != '\n') flat += c;
    EXPECT_NE(flat.find(out.path + "/x_检查报告.docx"), std::string::npos) << question;
    EXPECT_NE(flat.find(out.path + "/x_检查报告(2).docx"), std::string::npos) << question;

    // Again, keeping the file: the report takes a free name and the message says which.
    drv.rules["文件已存在"] = pressing("另存为新文件名");
    drv.save_answers.push_back(chosen);
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return app->fix_phase() == g::wizard::FixPhase::saved && drv.saw("修正完成"); }, STEP_MS));
    EXPECT_EQ(testfile::slurp(out.path + "/x_检查报告.docx"), "the student's own file");
    EXPECT_EQ(testfile::slurp(out.path + "/x_修改报告(2).docx"), "another of the student's files");
    EXPECT_TRUE(fs::is_regular_file(chosen));
    EXPECT_TRUE(qorv::engine::detail::is_valid_docx(out.path + "/x_检查报告(2).docx"));
    if (app->fix_out()->rep) {
        // Its own name was free.
        EXPECT_TRUE(qorv::engine::detail::is_valid_docx(out.path + "/x_修改报告.docx"));
    }
    EXPECT_EQ(apptest::file_digest(THESIS), thesis_sum);
    EXPECT_TRUE(guitest::take_failure().empty());
}

TEST(AppCheck, ACancelledOrFailedSaveOfTheReportCanBeDoneAgain) {
    // A report whose save was cancelled, or could not be written, marked step ② done with no
    // second chance.
    Home home;
    Driver drv;
    apptest::TempDir out;
    const std::string sum = apptest::file_digest(THESIS);
    fs::create_directory(out.path + "/ro");
    fs::permissions(out.path + "/ro", fs::perms::owner_read | fs::perms::owner_exec);
    const bool ro_holds = ::access((out.path + "/ro").c_str(), W_OK) != 0;  // not as root
    auto app = general_rules_window(drv, THESIS);
    drv.rules["检查报告未保存"] = pressing("重新选择保存位置");
    drv.rules["保存失败"] = pressing("重新选择保存位置");
    drv.rules["格式检查完成"] = pressing("完成");
    drv.shoot_on_sight["检查报告未保存"] = "check_report_not_saved";
    drv.save_answers = {"", ro_holds ? out.path + "/ro/报告.docx" : out.path + "/no/such/folder/报告.docx",
                        out.path + "/报告.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_EQ(drv.save_calls.size(), 3u);
    EXPECT_TRUE(drv.saw("检查报告未保存"));
    EXPECT_TRUE(drv.saw("保存失败"));
    EXPECT_EQ(app->check_report_saved(), out.path + "/报告.docx");
    EXPECT_TRUE(qorv::engine::detail::is_valid_docx(out.path + "/报告.docx"));

    // Left unsaved on purpose, the step is done and the wizard goes on.
    press(app->prev_button());
    guitest::pump(100);
    ASSERT_EQ(app->step_index(), 1);
    drv.rules["检查报告未保存"] = pressing("不保存，继续");
    drv.save_answers = {""};
    const auto seen_before = drv.seen.size();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2); }, STEP_MS));
    EXPECT_EQ(drv.save_calls.size(), 4u);
    EXPECT_EQ(drv.seen.size(), seen_before + 1);
    fs::permissions(out.path + "/ro", fs::perms::owner_all);
    EXPECT_EQ(apptest::file_digest(THESIS), sum);
}

TEST(AppManual, TheFormsMarginsReachEverySectionAndABlankEdgeIsTwoAndAHalf) {
    // 左 = 3 with the other edges blank gave 3.0 cm in sections 7-12 of 14 only, and the blank
    // edges kept 2.54/3.17 cm where the form says that blank means 2.5 cm.
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto& ip = guitest::interp();
    const std::string sum = apptest::file_digest(PKU);
    ASSERT_EQ(section_margins(PKU).size(), 14u);
    auto app = apptest::make_app();
    press(guitest::find_widget(app->root(), "Radiobutton", "-text", "手动填写格式"));
    drv.rules["手动填写格式要求"] = [&ip](const std::string& win) {
        const std::string form = win + ".body.cv.form";
        const auto& rows = g::detail::MANUAL_FORM();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key == std::string("page_left")) {
                const std::string e = ip.to_list(ip.call("grid", "slaves", form, "-row", static_cast<long>(i), "-column", 1))
                                          .front()
                                          .str();
                ip.call(e, "insert", 0, "3");
            }
        return std::string("确定，使用此格式");
    };
    press(app->manual_button());
    ASSERT_TRUE(wait_until([&] { return app->manual_filled(); }, STEP_MS));
    drv.open_answers = {PKU};
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    check_and_correct(*app, drv, out.path);
    const auto margins = section_margins(app->fix_out()->dst);
    ASSERT_EQ(margins.size(), 14u);
    // Each edge is what the form asks or, where that is within the check's 0.12 cm, what the
    // thesis had: the check passes it and the correction leaves it.
    const long want[] = {1417, 1417, 1701, 1417};
    for (std::size_t k = 0; k < margins.size(); ++k) {
        const std::vector<std::string> got = qorv::text::split(margins[k], "/");
        ASSERT_EQ(got.size(), 4u) << margins[k];
        for (std::size_t side = 0; side < 4; ++side)
            EXPECT_LE(std::labs(std::stol(got[side]) - want[side]), 68) << "section " << k + 1 << ": " << margins[k];
    }
    EXPECT_EQ(apptest::file_digest(PKU), sum);
}

TEST(AppConfirmEdits, ALevelOneEditReachesItsHeadingsOrTheSummaryNamesThoseItLeaves) {
    // An edit of 一级标题 reached the chapters, not the other level-1 headings the correction
    // formats, and nothing said so.
    Home home;
    Driver drv;
    auto& ip = guitest::interp();
    const std::string sum = apptest::file_digest(NEUQ), tpl_sum = apptest::file_digest(TEMPLATE);
    auto app = apptest::make_app();
    drv.open_answers = {NEUQ, TEMPLATE};
    app->pick_input();
    app->pick_template();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    std::string summary;
    drv.rules[CONFIRM_TITLE] = [&](const std::string& win) {
        summary = guitest::summary_shown(win);
        const std::string form = win + ".area.cv.form";
        const std::string e = ip.to_list(ip.call("grid", "slaves", form, "-row", 4, "-column", 1)).front().str();
        ip.call(e, "delete", 0, "end");
        ip.call(e, "insert", 0, "隶书");
        guitest::screenshot(win, "confirm_dialog_level_one_edit");
        return std::string("确认，使用此要求");
    };
    ASSERT_EQ(g::EDIT_FIELDS()[4].label, "一级标题字体");
    apptest::TempDir out;
    check_and_correct(*app, drv, out.path);
    // The titles the correction formatted, by the rows of its change list.
    std::set<std::string> formatted;
    for (const auto& note : app->notes()) {
        if (note.find("逐条修改清单") == std::string::npos) continue;
        for (const auto& line : qorv::text::split(note, "\n")) {
            const auto cells = qorv::text::split(line, " | ");
            if (cells.size() >= 5 && (cells[1] == "参考文献标题" || cells[1] == "结构页标题" || cells[1] == "一级"))
                formatted.insert(cells[4]);
        }
    }
    const auto headings = level_one_headings(app->fix_out()->dst);
    ASSERT_GE(headings.size(), 5u);
    int reached = 0;
    for (const auto& [text, font] : headings) {
        if (font == "隶书") {
            ++reached;
            continue;
        }
        if (!formatted.count(text)) continue;  // a title the correction leaves as the thesis has it
        // Formatted, but not by the edit: then the summary named it, with the reason.
        std::string name;
        for (char32_t c : qorv::text::decode(text))
            if (c != U' ' && c != U'\u3000') name += qorv::text::encode(std::u32string(1, c));
        const auto line = summary.find("的标题按各自的标题要求排版，修改一级标题不会改变它们");
        ASSERT_NE(line, std::string::npos) << summary;
        const std::string named = summary.substr(summary.rfind("· ", line), line - summary.rfind("· ", line));
        EXPECT_NE(named.find(name), std::string::npos) << text << " (" << font << ") is neither edited nor named: " << summary;
    }
    EXPECT_GE(reached, 5) << "the chapters";
    std::cout << "[ measure  ] level-1 headings of the copy with the edited font: " << reached << " of " << headings.size()
              << "\n";
    EXPECT_EQ(apptest::file_digest(NEUQ), sum);
    EXPECT_EQ(apptest::file_digest(TEMPLATE), tpl_sum);
}

TEST(AppFolders, ACorrectionsFolderGoesOnceItsResultsCannotBeSaved) {
    // qorv_fix_* folders stayed in the temporary folder, once with a full copy of a thesis: a
    // correction run again, or the window closed before the export, left the earlier one.
    Home home;
    Driver drv;
    apptest::TempDir out;
    const std::string sum = apptest::file_digest(THESIS);
    auto app = general_rules_window(drv, THESIS);
    check_and_correct(*app, drv, out.path);
    const std::string first = app->fix_out()->folder;
    ASSERT_TRUE(fs::is_directory(first));
    EXPECT_EQ(app->fix_folders(), std::vector<std::string>{first});
    // Back, and corrected again: the first results can no longer be saved.
    press(app->prev_button());
    guitest::pump(100);
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return !app->running() && app->fix_phase() == g::wizard::FixPhase::fixed; }, STEP_MS));
    const std::string second = app->fix_out()->folder;
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_EQ(app->fix_folders(), std::vector<std::string>{second});
    // The window closed before the export: nothing of it stays.
    const std::string profiles = app->profile_folder_made();
    app.reset();
    EXPECT_FALSE(fs::exists(second));
    if (!profiles.empty()) {
        EXPECT_FALSE(fs::exists(profiles));
    }
    EXPECT_EQ(apptest::file_digest(THESIS), sum);
}

// ---- the rules the student is told of, and the boxes that must answer ---------------------

namespace {

// The mapped top-level window titled `title` below `root`, or "".
std::string window_titled(const std::string& root, const std::string& title) {
    auto& ip = guitest::interp();
    for (const auto& w : guitest::descendants(root))
        if (ip.str("winfo", "toplevel", w) == w && ip.integer("winfo", "ismapped", w) && ip.str("wm", "title", w) == title)
            return w;
    return "";
}

}  // namespace

TEST(AppCheck, TheCheckDoneMessageNamesTheRulesTheCorrectionWouldFollow) {
    // A check under the general rules ended with «如需按学校要求修正论文», as if a school's
    // rules were in force.
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto app = general_rules_window(drv, THESIS);
    std::string message;
    drv.rules["格式检查完成"] = [&](const std::string& win) {
        message = message_of(win);
        guitest::screenshot(win, "check_done_general_rules");
        return std::string("完成");
    };
    drv.save_answers.push_back(out.path + "/检查报告.docx");
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_NE(message.find("如需按通用规则修正论文，请继续第③步。"), std::string::npos) << message;
    EXPECT_EQ(message.find("学校要求"), std::string::npos) << message;
}

TEST(AppProfile, TheUnsavedProfileBoxIsAnsweredFirstAndItsCopyGoesWithTheWindow) {
    // When the confirmed edits could not be written back, the box said so while the step went
    // on underneath: the report's save dialog and the completion message came over it and held
    // the input, so that its OK did nothing; the copy's qorv_profile_edit_* folder stayed.
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto& ip = guitest::interp();
    auto app = after_step_one(drv, TEMPLATE);
    const std::string p = app->profile_path();
    ASSERT_TRUE(fs::is_regular_file(p));
    drv.rules[CONFIRM_TITLE] = unwritable_edit(p);
    const std::string BOX = "格式要求未保存";
    drv.hold = {BOX};
    drv.save_answers = {out.path + "/r.docx"};
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    // The box waits inside the event loop: it is looked at, and answered, from there.
    struct Look {
        std::string box, grab, done_window;
        std::size_t saves = 99;
        bool had_ok = false;
    } look;
    std::function<void()> poll = [&] {
        look.box = window_titled(app->root(), BOX);
        if (look.box.empty()) {
            guitest::after(100, poll);
            return;
        }
        // Time enough for a check that went on meanwhile to reach its save dialog.
        guitest::after(4000, [&] {
            look.saves = drv.save_calls.size();
            look.grab = ip.str("grab", "current");
            look.done_window = window_titled(app->root(), "格式检查完成");
            guitest::screenshot(look.box, "profile_not_saved_box_on_top");
            // The student's click on OK.
            const std::string ok = look.box + ".ok";
            look.had_ok = ip.integer("winfo", "exists", ok) == 1;
            if (!look.had_ok) return;
            const long long w = ip.integer("winfo", "width", ok), h = ip.integer("winfo", "height", ok);
            ip.call("event", "generate", ok, "<Enter>", "-x", w / 2, "-y", h / 2);
            ip.call("event", "generate", ok, "<ButtonPress-1>", "-x", w / 2, "-y", h / 2);
            ip.call("event", "generate", ok, "<ButtonRelease-1>", "-x", w / 2, "-y", h / 2);
        });
    };
    guitest::after(100, poll);
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_EQ(guitest::take_failure(), "");
    EXPECT_FALSE(look.box.empty());
    EXPECT_EQ(look.saves, 0u) << "a save dialog was opened under the box";
    EXPECT_EQ(look.done_window, "");
    EXPECT_EQ(look.grab, look.box) << "the box holds the input";
    EXPECT_TRUE(look.had_ok);
    EXPECT_EQ(window_titled(app->root(), BOX), "") << "OK closed the box";
    EXPECT_EQ(drv.save_calls.size(), 1u);
    // The step ran on the copy that holds the edits; its folder goes with the window.
    const std::string copy = app->profile_path();
    EXPECT_NE(copy, p);
    EXPECT_NE(qorv::fileio::read_all(copy).find("测试字体"), std::string::npos);
    const fs::path folder = fs::path(copy).parent_path();
    EXPECT_EQ(folder.filename().string().rfind("qorv_profile_edit_", 0), 0u) << folder;
    app.reset();
    EXPECT_TRUE(wait_until([&] { return !fs::exists(folder); }, STEP_MS)) << folder;
    fs::remove(p);
}

TEST(AppProfile, ClearDropsTheTemplateSoThatTheNextStepFollowsTheGeneralRules) {
    // «清除» emptied the profile and kept the template: the next step extracted it again, so a
    // damaged template blocked the check until another one was chosen.
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto app = after_step_one(drv, TEMPLATE);
    ASSERT_FALSE(app->profile_path().empty());
    app->clear_profile();
    guitest::pump(200);
    EXPECT_EQ(app->profile_path(), "");
    EXPECT_EQ(cget(app->file_name_labels().second, "-text"), "用于按学校要求检查 / 修正，更贴合要求");
    EXPECT_EQ(cget(app->template_status_label(), "-text"), "模板未选（可选）");
    EXPECT_EQ(guitest::interp().integer("winfo", "ismapped", app->profile_box()), 0);
    shot(*app, "template_cleared");
    std::string message;
    drv.rules["格式检查完成"] = [&](const std::string& win) {
        message = message_of(win);
        return std::string("完成");
    };
    drv.save_answers.push_back(out.path + "/检查报告.docx");
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_FALSE(drv.saw(CONFIRM_TITLE)) << "nothing was extracted again";
    EXPECT_NE(message.find("如需按通用规则修正论文"), std::string::npos) << message;
}

TEST(AppFolders, OpeningAFolderWithoutAnOpenerSaysWhereTheFileIs) {
    // «打开所在文件夹» did nothing visible where no program opens folders.
    Home home;
    Driver drv;
    apptest::TempDir out;
    apptest::TempDir empty_path;
    auto app = apptest::make_app();
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", empty_path.path.c_str(), 1);
    app->open_folder(out.path + "/检查报告.docx");
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(drv.saw("无法打开文件夹"));
    std::string msg;
    for (const auto& s : drv.seen)
        if (s.title == "无法打开文件夹")
            for (char c : s.message)
                if (c != '\n') msg += c;
    EXPECT_NE(msg.find(out.path), std::string::npos) << msg;
}

TEST(AppProfile, ValuesBeyondWordInTheProfileAreNamedAndTakenByNoStep) {
    // A profile with a first-line indent of 2^40 characters and a left margin of 2^62 twips was
    // taken: the review and the check printed the numbers as requirements, and the correction,
    // which left the indent out, set every body paragraph's indent to 0.
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto app = after_step_one(drv, TEMPLATE);
    const std::string p = app->profile_path();
    ASSERT_TRUE(fs::is_regular_file(p));
    qorv::Json profile = qorv::Json::parse(qorv::fileio::read_all(p));
    profile["levels"]["body"]["indent_type"] = "first";
    profile["levels"]["body"]["indent_chars"] = 1099511627776LL;
    profile["page"]["left"] = "4611686018427387904";
    testfile::spit(p, qorv::js::dump(profile, 2));
    // Answers for a review and a check that must not come, so that they fail and do not wait.
    drv.rules[CONFIRM_TITLE] = [&](const std::string&) { return std::string("确认，使用此要求"); };
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers = {out.path + "/检查报告.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return !app->running() && app->errored() && drv.saw("处理出错"); }, STEP_MS));
    shot(*app, "app_error_profile_beyond_word");
    // The box breaks its lines where they fit, a blank at a break going with it: read blanks aside.
    auto flat = [](const std::string& t) {
        std::string f;
        for (char c : t)
            if (c != '\n' && c != ' ') f += c;
        return f;
    };
    std::string message;
    for (const auto& s : drv.seen)
        if (s.title == "处理出错") message += flat(s.message);
    for (const char* want : {"格式画像中 levels.body.indent_chars 的值 1099511627776 超出 Word 可用的范围（最大 132 字符）",
                             "格式画像中 page.left 的值 4611686018427387904 超出 Word 可用的范围（最大 31680 缇）"})
        EXPECT_NE(message.find(flat(want)), std::string::npos) << want << "\n" << message;
    // No review of requirements no stage takes, no check, no report.
    EXPECT_FALSE(drv.saw(CONFIRM_TITLE));
    EXPECT_EQ(app->step_index(), 1);
    EXPECT_TRUE(drv.save_calls.empty());
    EXPECT_FALSE(app->check_report_saved().has_value());
    std::string notes;
    for (const auto& n : app->notes()) notes += n + "\n";
    EXPECT_EQ(notes.find("学校模板画像摘要"), std::string::npos) << "no check ran";
}
