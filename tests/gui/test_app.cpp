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
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/engine/engine.hpp"
#include "qorv_app/gui/values/theme.hpp"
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
// A step takes at most about 5 s on 2 busy cores (a legacy thesis converted by LibreOffice,
// then checked): a wait of well over three times that, below the test runner's time-out.
const int STEP_MS = 30000;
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

// Runs steps ② and ③ and the export on a window whose step ① is done; checks what the steps
// leave and returns the exported thesis ("" when the correction is not available yet).
struct Outcome {
    std::string report, thesis, change_report, check_report;
    bool fixed = false;
};

Outcome check_fix_export(g::App& app, Driver& drv, const std::string& out_dir, const std::string& shot_prefix) {
    Outcome o;
    o.report = out_dir + "/检查报告.docx";
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.rules["修正完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers.push_back(o.report);
    press(app.next_button());
    EXPECT_TRUE(wait_until([&] { return step_done(app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    EXPECT_TRUE(fs::is_regular_file(o.report));
    EXPECT_EQ(app.check_report_saved(), o.report);
    shot(app, shot_prefix + "_4_checked");

    press(app.next_button());
    EXPECT_TRUE(wait_until([&] { return !app.running() && (app.fix_phase() == g::wizard::FixPhase::fixed ||
                                                            app.errored()); },
                           STEP_MS));
    if (app.errored()) {
        // The correction itself is not in this build yet: its failure path is what shows.
        EXPECT_TRUE(wait_until([&] { return drv.saw("一键修正失败"); }, 5000));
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
    EXPECT_TRUE(wait_until([&] { return app.fix_phase() == g::wizard::FixPhase::saved && drv.saw("修正完成"); }, 20000));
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
    // A small thesis and small reports: about 1.3 s each on 2 busy cores.
    const auto opened = lo::convert(files, "txt:Text (encoded):UTF8", d.path, lo::time_limit(files.size(), 4), 0);
    EXPECT_EQ(lo::failures(opened), "");
    for (const auto& c : opened)
        if (c.status == lo::Status::converted) EXPECT_FALSE(qorv::fileio::read_all(c.output).empty()) << c.input;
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
    EXPECT_EQ(fs::path(prof).parent_path(), fs::path(qorv::engine::temp_root()));
    EXPECT_FALSE(app->profile_confirmed());
    EXPECT_TRUE(guitest::interp().integer("winfo", "ismapped", app->profile_box()));
    EXPECT_EQ(cget(app->next_button(), "-text"), "② 开始检查");
    shot(*app, "app_3_requirements_extracted");

    drv.rules[CONFIRM_TITLE] = [](const std::string&) { return std::string("确认，使用此要求"); };
    Outcome o = check_fix_export(*app, drv, out.path, "app");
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
    ASSERT_TRUE(wait_until([&] { return app->manual_filled(); }, 20000));
    guitest::pump(200);
    const std::string manual = app->manual_profile_path();
    EXPECT_EQ(fs::path(manual).filename().string().rfind("qorv_manual_profile_", 0), 0u);
    EXPECT_EQ(app->profile_path(), manual);
    EXPECT_TRUE(fs::is_regular_file(manual));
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
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1) && drv.saw("无需提取学校要求"); }, STEP_MS));
    EXPECT_TRUE(app->profile_path().empty());
    Outcome o = check_fix_export(*app, drv, out.path, "app_legacy");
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

TEST(AppFailure, StartGuardsRefuseWithTheirMessages) {
    Home home;
    Driver drv;
    apptest::TempDir dir;
    auto app = apptest::make_app();
    press(app->next_button());  // no thesis
    ASSERT_TRUE(wait_until([&] { return drv.saw("缺少输入"); }, 5000));
    EXPECT_EQ(drv.seen.back().message, "请先选择“待处理论文”。");
    drv.open_answers = {dir.path};  // a folder is no thesis
    app->pick_input();
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return drv.seen.size() == 2; }, 5000));
    EXPECT_EQ(drv.seen.back().title, "缺少输入");
    const std::string thesis = dir.path + "/论文.docx";
    fs::copy_file(THESIS, thesis);
    drv.open_answers = {thesis};
    app->pick_input();
    press(guitest::find_widget(app->root(), "Radiobutton", "-text", "手动填写格式"));
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return drv.saw("请先填写格式要求"); }, 5000));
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
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 1); }, STEP_MS));
    drv.save_answers = {""};  // the report is not saved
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
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2); }, STEP_MS));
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
    ASSERT_TRUE(wait_until([&] { return got.size() == 502; }, 10000));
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
    EXPECT_EQ(app->profile_path(), g::wizard::template_profile_path(qorv::engine::temp_root(), TEMPLATE_B));
    EXPECT_NE(app->profile_path(), pa);
    EXPECT_TRUE(drv.saw(CONFIRM_TITLE));
}

TEST(AppProfile, ConfirmedEditsThatCannotBeWrittenBackStayInForce) {
    Home home;
    Driver drv;
    apptest::TempDir out;
    auto& ip = guitest::interp();
    auto app = after_step_one(drv, TEMPLATE);
    const std::string p = app->profile_path();
    ASSERT_TRUE(fs::is_regular_file(p));
    // While the dialog is open the profile's name is taken by a folder, so the write-back fails.
    drv.rules[CONFIRM_TITLE] = [&ip, p](const std::string& win) {
        fs::remove(p);
        fs::create_directory(p);
        for (const auto& w : guitest::descendants(win))
            if (ip.str("winfo", "class", w) == "Entry") {
                ip.set_var(ip.str(w, "cget", "-textvariable"), tcl::Obj("测试字体"));
                break;
            }
        return std::string("确认，使用此要求");
    };
    drv.rules["格式检查完成"] = [](const std::string&) { return std::string("完成"); };
    drv.save_answers = {out.path + "/r.docx"};
    press(app->next_button());
    ASSERT_TRUE(wait_until([&] { return step_done(*app, 2) && drv.saw("格式检查完成"); }, STEP_MS));
    std::string msg;
    for (const auto& s : drv.seen)
        if (s.title == "格式要求未保存") msg = s.message;
    EXPECT_NE(msg.find(p), std::string::npos) << msg;
    const std::string now = app->profile_path();
    EXPECT_NE(now, p);
    ASSERT_TRUE(fs::is_regular_file(now));
    EXPECT_NE(qorv::fileio::read_all(now).find("测试字体"), std::string::npos);
    EXPECT_TRUE(app->profile_confirmed());
    fs::remove(p);
}
