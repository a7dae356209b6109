// The desktop wizard's decisions without a display: what the steps card shows, the guards of a
// step start, the transitions, which profile a step uses, the confirmation rules and edits,
// and the names of saved and exported files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <fstream>

#include "qorv_app/buildinfo.hpp"
#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/gui/values/settings.hpp"
#include "qorv_app/gui/values/wizard.hpp"

// Each test file keeps its names to itself: the tests compile several files as one.
namespace test_app_wizard {

namespace w = qorv::gui::wizard;
namespace fs = std::filesystem;
using qorv::Json;

namespace {

w::State st(int idx, w::FixPhase ph = w::FixPhase::idle, bool err = false, bool running = false) {
    w::State s;
    s.step_index = idx;
    s.fix_phase = ph;
    s.errored = err;
    s.running = running;
    return s;
}

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/qorv_apptest_XXXXXX";
        path = ::mkdtemp(t);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string file(const std::string& name, const std::string& content = "x") const {
        std::string p = path + "/" + name;
        std::ofstream(p) << content;
        return p;
    }
};

}  // namespace

TEST(AppWizardView, ButtonsAndMarksInEveryState) {
    using w::Action;
    using w::FixPhase;
    using M = w::MarkLook;
    struct Row {
        const char* name;
        w::State s;
        std::array<M, 3> marks;
        const char* counter;
        const char* next;
        int next_w;
        Action next_a;
        bool next_on;
        const char* prev;
        Action prev_a;
        bool prev_on;
    };
    w::State tpl = st(0);
    tpl.template_path = "/t/模板.docx";
    w::State blank_tpl = st(0);
    blank_tpl.template_path = "  \t";
    w::State man = st(0);
    man.input_mode = "manual";
    man.template_path = "/t/模板.docx";  // not looked at in manual mode
    w::State man_filled = man;
    man_filled.manual_filled = true;
    const std::vector<Row> rows = {
        {"initial", st(0), {M::current, M::pending, M::pending}, "1 / 3", "① 按通用规范继续", 18,
         Action::run_step, true, "上一步", Action::go_prev, false},
        {"template", tpl, {M::current, M::pending, M::pending}, "1 / 3", "① 提取模板要求", 16,
         Action::run_step, true, "上一步", Action::go_prev, false},
        {"blank template", blank_tpl, {M::current, M::pending, M::pending}, "1 / 3", "① 按通用规范继续", 18,
         Action::run_step, true, "上一步", Action::go_prev, false},
        {"manual empty", man, {M::current, M::pending, M::pending}, "1 / 3", "① 填写格式要求", 16,
         Action::run_step, true, "上一步", Action::go_prev, false},
        {"manual filled", man_filled, {M::current, M::pending, M::pending}, "1 / 3", "① 使用手动格式", 16,
         Action::run_step, true, "上一步", Action::go_prev, false},
        {"step1 failed", st(0, FixPhase::idle, true), {M::failed, M::pending, M::pending}, "1 / 3",
         "① 按通用规范继续", 18, Action::run_step, true, "上一步", Action::go_prev, false},
        {"step2", st(1), {M::done, M::current, M::pending}, "2 / 3", "② 开始检查", 12, Action::run_step, true,
         "上一步", Action::go_prev, true},
        {"step2 running", st(1, FixPhase::idle, false, true), {M::done, M::current, M::pending}, "2 / 3",
         "② 开始检查", 12, Action::run_step, false, "上一步", Action::go_prev, false},
        {"step3", st(2), {M::done, M::done, M::current}, "3 / 3", "一键修正", 10, Action::run_step, true, "上一步",
         Action::go_prev, true},
        {"fixed", st(2, FixPhase::fixed), {M::done, M::done, M::done}, "3 / 3", "保存修正后论文", 16,
         Action::export_fix, true, "上一步", Action::go_prev, true},
        {"fixed errored", st(2, FixPhase::fixed, true), {M::done, M::done, M::done}, "3 / 3", "保存修正后论文", 16,
         Action::export_fix, true, "上一步", Action::go_prev, true},
        {"saved", st(2, FixPhase::saved), {M::done, M::done, M::done}, "3 / 3", "完成", 6, Action::none, false,
         "再处理一篇", Action::reset_wizard, true},
        {"fix failed", st(2, FixPhase::idle, true), {M::done, M::done, M::failed}, "3 / 3", "一键修正", 10,
         Action::run_step, true, "上一步", Action::go_prev, true},
        {"past the end", st(3), {M::done, M::done, M::done}, "3 / 3", "再处理一篇", 12, Action::reset_wizard, true,
         "上一步", Action::go_prev, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto v = w::wizard_view(r.s);
        EXPECT_EQ(v.marks, r.marks);
        EXPECT_EQ(v.counter, r.counter);
        EXPECT_EQ(v.next.text, r.next);
        EXPECT_EQ(v.next.width, r.next_w);
        EXPECT_EQ(v.next.action, r.next_a);
        EXPECT_EQ(v.next.enabled, r.next_on);
        EXPECT_EQ(v.prev.text, r.prev);
        EXPECT_EQ(v.prev.action, r.prev_a);
        EXPECT_EQ(v.prev.enabled, r.prev_on);
        EXPECT_EQ(v.prev.width, r.prev == std::string("上一步") ? 8 : 12);
    }
}

TEST(AppWizardView, StatusBarStates) {
    auto idle = w::bar_view("idle");
    EXPECT_EQ(idle.left, "就绪 · 稿匠 v1.3.134 · 本机处理");
    EXPECT_EQ(idle.right, "请按步骤操作");
    EXPECT_EQ(idle.tone, w::Tone::ok);
    EXPECT_EQ(w::bar_view("running").right, "正在处理");
    EXPECT_EQ(w::bar_view("running", "论文格式检查").right, "论文格式检查");
    EXPECT_EQ(w::bar_view("running").left, "处理中…");
    // "可再处理一篇" only once a correction is saved; after steps ① and ② the next step waits,
    // after the correction its saving.
    EXPECT_EQ(w::bar_view("done").left, "已完成");
    EXPECT_EQ(w::bar_view("done").right, "可再处理一篇");
    EXPECT_EQ(w::bar_view("next").right, "请继续下一步");
    EXPECT_EQ(w::bar_view("fixed").right, "请保存修正后论文");
    EXPECT_EQ(w::bar_view("next").tone, w::Tone::ok);
    EXPECT_EQ(w::bar_view("error").tone, w::Tone::err);
    EXPECT_EQ(w::bar_view("error").right, "请重试或联系客服");
    auto other = w::bar_view("whatever");
    EXPECT_EQ(other.tone, w::Tone::muted);
    EXPECT_EQ(other.left, idle.left);
    EXPECT_STREQ(w::APP_VERSION, qorv::buildinfo::APP_VERSION);
}

TEST(AppWizardStart, GuardsInOrder) {
    using V = w::StartVerdict;
    w::State running = st(1, w::FixPhase::idle, false, true);
    w::State man = st(0);
    man.input_mode = "manual";
    w::State man2 = man;
    man2.step_index = 1;
    struct Row {
        const char* name;
        w::State s;
        const char* thesis;
        bool is_file;
        V verdict;
    };
    const std::vector<Row> rows = {
        {"busy wins over all", running, "", false, V::busy},
        {"nothing left resets", st(3), "", false, V::reset},
        {"no thesis", st(0), "", false, V::missing_thesis},
        {"thesis not a file", st(1), "/x/folder", false, V::missing_thesis},
        {"manual form missing", man, "/x/a.docx", true, V::need_manual_form},
        {"manual guard only on step 1", man2, "/x/a.docx", true, V::start},
        {"manual, no thesis: thesis first", man, "", false, V::missing_thesis},
        {"template mode without template starts", st(0), "/x/a.docx", true, V::start},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(w::check_start(r.s, r.thesis, r.is_file).verdict, r.verdict);
    }
    auto d = w::check_start(st(0), "", false);
    EXPECT_EQ(d.title, "缺少输入");
    EXPECT_EQ(d.text, "请先选择“待处理论文”。");
    EXPECT_TRUE(d.error_box);
    EXPECT_EQ(w::check_start(running, "", false).text, "上一步还在处理中，请稍候…");
    EXPECT_EQ(w::check_start(man, "/a", true).title, "请先填写格式要求");
}

TEST(AppWizardTransitions, DoneErrorBackReset) {
    w::State s = st(0);
    auto c = w::on_step_done(s, 0, "profile");
    EXPECT_EQ(s.step_index, 1);
    EXPECT_EQ(c.status, "已完成");
    EXPECT_EQ(c.bar, "next");
    EXPECT_EQ(w::on_step_done(s, 1, "check").bar, "next");
    EXPECT_EQ(s.step_index, 2);
    c = w::on_step_done(s, 2, "fix");
    EXPECT_EQ(s.step_index, 2);
    EXPECT_EQ(s.fix_phase, w::FixPhase::fixed);
    EXPECT_EQ(c.status, "修正完成，请点击「保存修正后论文」");
    EXPECT_EQ(c.bar, "fixed");

    // back from "fixed" stays on step 3 with phase idle; a second back goes to step 2 and
    // lifts a refusal of the profile
    s.profile_abandoned = true;
    ASSERT_TRUE(w::go_prev(s));
    EXPECT_EQ(s.step_index, 2);
    EXPECT_EQ(s.fix_phase, w::FixPhase::idle);
    EXPECT_TRUE(s.profile_abandoned);
    ASSERT_TRUE(w::go_prev(s));
    EXPECT_EQ(s.step_index, 1);
    EXPECT_FALSE(s.profile_abandoned);

    // a failed correction: phase idle, one back goes to step 2
    w::State f = st(2, w::FixPhase::fixed);
    c = w::on_step_error(f, "fix");
    EXPECT_TRUE(f.errored);
    EXPECT_EQ(f.fix_phase, w::FixPhase::idle);
    EXPECT_EQ(c.status, "未能完成，请查看提示");
    EXPECT_EQ(c.bar, "error");
    w::go_prev(f);
    EXPECT_EQ(f.step_index, 1);
    EXPECT_FALSE(f.errored);

    w::State first = st(0);
    EXPECT_FALSE(w::go_prev(first));
    w::State busy = st(2, w::FixPhase::fixed, false, true);
    EXPECT_FALSE(w::go_prev(busy));
    EXPECT_EQ(busy.fix_phase, w::FixPhase::fixed);

    w::State r = st(2, w::FixPhase::saved, true);
    r.input_mode = "manual";
    r.manual_filled = true;
    r.profile_confirmed = r.profile_abandoned = true;
    r.template_path = "/t.docx";
    c = w::reset(r);
    EXPECT_EQ(r.step_index, 0);
    EXPECT_EQ(r.fix_phase, w::FixPhase::idle);
    EXPECT_FALSE(r.errored || r.profile_confirmed || r.profile_abandoned || r.manual_filled);
    EXPECT_EQ(r.input_mode, "manual");
    EXPECT_TRUE(r.template_path.empty());
    EXPECT_EQ(c.status, "请按步骤操作");
}

TEST(AppWizardProfile, WhichProfileAStepUses) {
    using K = w::EnsureKind;
    using O = w::ProfileOrigin;
    const O from_a{O::template_file, "/t/A.docx"};
    const O manual{O::manual, ""};
    struct Row {
        const char* name;
        bool abandoned;
        const char* profile;
        bool profile_file;
        O origin;
        const char* tpl;
        bool tpl_file;
        K kind;
        const char* path;
    };
    const std::vector<Row> rows = {
        {"declined: general rules", true, "/tmp/p.json", true, from_a, "/t/A.docx", true, K::general, ""},
        {"profile of the chosen template", false, "/tmp/p.json", true, from_a, "/t/A.docx", true, K::use,
         "/tmp/p.json"},
        {"another template chosen: extract it", false, "/tmp/p.json", true, from_a, "/t/B.docx", true, K::extract,
         "/t/B.docx"},
        {"another template that has gone: general", false, "/tmp/p.json", true, from_a, "/t/B.docx", false,
         K::general, ""},
        {"manual profile in force", false, "/tmp/m.json", true, manual, "/t/B.docx", true, K::use, "/tmp/m.json"},
        {"profile file gone, template there", false, "/tmp/p.json", false, from_a, "/t/A.docx", true, K::extract,
         "/t/A.docx"},
        {"nothing", false, "", false, O{}, "", false, K::general, ""},
        {"template folder counts as none", false, "", false, O{}, "/t", false, K::general, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto d = w::ensure_decision(r.abandoned, r.profile, r.profile_file, r.origin, r.tpl, r.tpl_file);
        EXPECT_EQ(d.kind, r.kind);
        EXPECT_EQ(d.path, r.path);
    }

    using P = w::ProfileStepKind;
    EXPECT_EQ(w::profile_step_kind("manual", true, "/m.json", false), P::use_manual);
    EXPECT_EQ(w::profile_step_kind("manual", true, "", true), P::need_form);
    EXPECT_EQ(w::profile_step_kind("manual", false, "/m.json", true), P::need_form);
    EXPECT_EQ(w::profile_step_kind("template", false, "", true), P::extract);
    EXPECT_EQ(w::profile_step_kind("template", true, "/m.json", false), P::general_rules);
    EXPECT_EQ(w::profile_step_kind("Manual", true, "/m.json", true), P::extract);
}

TEST(AppWizardProfile, ConfirmationRules) {
    using R = w::ConfirmRule;
    const std::optional<std::string> p = std::string("/tmp/p.json");
    struct Row {
        const char* name;
        const char* mode;
        bool filled;
        const char* manual_path;
        std::optional<std::string> ensured;
        bool is_file;
        bool confirmed;
        R rule;
    };
    const std::vector<Row> rows = {
        {"manual profile, never asked (even when gone)", "manual", true, "/tmp/m.json", std::nullopt, false, false,
         R::manual_profile},
        {"manual mode without form falls through", "manual", false, "/tmp/m.json", p, true, false, R::ask},
        {"no profile", "template", false, "", std::nullopt, false, false, R::none},
        {"empty path", "template", false, "", std::string(), false, false, R::none},
        {"profile file missing", "template", false, "", p, false, false, R::no_file},
        {"confirmed already", "template", false, "", p, true, true, R::confirmed},
        {"unconfirmed: ask", "template", false, "", p, true, false, R::ask},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(w::confirm_rule(r.mode, r.filled, r.manual_path, r.ensured, r.is_file, r.confirmed), r.rule);
    }
}

TEST(AppWizardProfile, EditsLaterWinMapsReplacedMarginsGetTwips) {
    Json prof = Json::parse(R"({"source":"t","levels":"not a map","spec":{"page":{"top_cm":2.5}}})");
    std::vector<qorv::gui::ProfileEdit> edits = {
        {{"levels", "body", "zh_font"}, "宋体"},
        {{"levels", "body", "zh_font"}, "黑体"},
        {{"spec", "page", "top_cm"}, "3"},
        {{"spec", "page", "left_cm"}, "2.5"},
        {{"spec", "page", "right_cm"}, "abc"},
        {{"levels", "1", "sz"}, "32"},
    };
    w::apply_edits(prof, edits);
    EXPECT_EQ(prof["levels"]["body"]["zh_font"], "黑体");
    EXPECT_EQ(prof["levels"]["1"]["sz"], "32");
    EXPECT_EQ(prof["spec"]["page"]["left_cm"], 2.5);
    EXPECT_EQ(prof["spec"]["page"]["top_cm"], 3.0);
    EXPECT_EQ(prof["spec"]["page"]["top"], "1701");
    EXPECT_EQ(prof["spec"]["page"]["left"], "1417");
    EXPECT_EQ(prof["spec"]["page"]["right_cm"], "abc");
    EXPECT_FALSE(prof["spec"]["page"].contains("right"));
    // keys keep their order; new ones come after
    EXPECT_EQ(prof.begin().key(), "source");

    // A single spacing typed over a range replaces the range; a range typed bounds it again.
    Json ranged = Json::parse(R"({"levels":{"body":{"line_rule":"exact","line_val":18,"line_val_max":22}}})");
    w::apply_edits(ranged, {{{"levels", "body", "line_val"}, "20"}, {{"levels", "body", "line_rule"}, "exact"}});
    EXPECT_EQ(ranged["levels"]["body"]["line_val"], 20.0);
    EXPECT_FALSE(ranged["levels"]["body"].contains("line_val_max"));
    w::apply_edits(ranged, {{{"levels", "body", "line_val"}, "300"},
                            {{"levels", "body", "line_rule"}, "auto"},
                            {{"levels", "body", "line_val_max"}, "360"}});
    EXPECT_EQ(ranged["levels"]["body"]["line_val"], 300.0);
    EXPECT_EQ(ranged["levels"]["body"]["line_val_max"], 360.0);

    EXPECT_TRUE(w::is_profile_text("{}"));
    EXPECT_TRUE(w::is_profile_text("[1]"));
    EXPECT_FALSE(w::is_profile_text("null"));
    EXPECT_FALSE(w::is_profile_text("用法：format-profile TEMPLATE\n"));
    EXPECT_FALSE(w::is_profile_text(""));
}

TEST(AppWizardFiles, ProfileFileNames) {
    // SHA-1 of the path as given, first 10 hex digits
    EXPECT_EQ(w::sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(w::template_profile_path("/tmp", "abc"), "/tmp/qorv_profile_a9993e3647.json");
    EXPECT_NE(w::template_profile_path("/tmp", "/a/T.docx"), w::template_profile_path("/tmp", "/a/t.docx"));

    Json v = Json::parse(R"({"title1_font":"黑体","body_size":"小四","a":true})");
    EXPECT_EQ(w::sorted_json_line(v), R"({"a": true, "body_size": "小四", "title1_font": "黑体"})");
    Json with_flag = v;
    with_flag["_remember"] = true;
    EXPECT_EQ(w::manual_profile_path("/tmp", v), w::manual_profile_path("/tmp", with_flag));
    Json other = v;
    other["a"] = "x";
    EXPECT_NE(w::manual_profile_path("/tmp", v), w::manual_profile_path("/tmp", other));
    EXPECT_EQ(w::manual_profile_path("/tmp", v),
              "/tmp/qorv_manual_profile_" + w::sha1_hex(w::sorted_json_line(v)).substr(0, 10) + ".json");
}

TEST(AppWizardFiles, NamesOfSavedAndExportedFiles) {
    struct Base {
        const char* in;
        const char* out;
    };
    for (const auto& b : std::vector<Base>{{"a/b/论文.docx", "a/b/论文"},
                                           {"a/b/论文.终稿.docx", "a/b/论文.终稿"},
                                           {"a.b/论文", "a.b/论文"},
                                           {"a/.docx", "a/.docx"},
                                           {"a/..docx", "a/..docx"},
                                           {"x.", "x"},
                                           {"", ""}}) {
        EXPECT_EQ(w::base_no_ext(b.in), b.out) << b.in;
    }
    auto c = w::check_report_suggestion("/home/u/论文/毕业论文.docx");
    EXPECT_EQ(c.initial_dir, "/home/u/论文");
    EXPECT_EQ(c.initial_file, "毕业论文_格式检查报告.docx");
    EXPECT_EQ(w::check_report_suggestion("/a/b/论文.终稿.docx").initial_file, "论文.终稿_格式检查报告.docx");
    EXPECT_EQ(w::check_report_suggestion("/a/b/论文.doc").initial_file, "论文_格式检查报告.docx");
    auto empty = w::check_report_suggestion("");
    EXPECT_EQ(empty.initial_file, "report_格式检查报告.docx");
    EXPECT_EQ(empty.initial_dir, "");
    auto e = w::export_suggestion("/a/b/论文.doc");
    EXPECT_EQ(e.initial_dir, "/a/b");
    EXPECT_EQ(e.initial_file, "论文_已修正.docx");
    EXPECT_EQ(w::export_suggestion("").initial_file, "论文_已修正.docx");
    EXPECT_EQ(w::export_suggestion("").initial_dir, "");

    auto f = w::fix_names("/tmp/qorv_fix_1", "/a/b/论文.doc");
    EXPECT_EQ(f.dst, "/tmp/qorv_fix_1/论文_已修正.docx");
    EXPECT_EQ(f.rep, "/tmp/qorv_fix_1/论文_修改报告.docx");
    EXPECT_EQ(f.chk, "/tmp/qorv_fix_1/论文_检查报告.docx");
    EXPECT_EQ(f.ref_out, "/tmp/qorv_fix_1/论文_已修正_ref.docx");

    auto t = w::export_targets("/a/b/论文_已修正.docx");
    EXPECT_EQ(t.change_report, "/a/b/论文_已修正_修改报告.docx");
    EXPECT_EQ(t.check_report, "/a/b/论文_已修正_检查报告.docx");
}

TEST(AppWizardFiles, TargetsThatAreTheInputsAreRefused) {
    TempDir d;
    std::string thesis = d.file("论文.docx");
    std::string tpl = d.file("模板.docx");
    fs::create_symlink(thesis, d.path + "/link.docx");
    const std::vector<std::string> inputs = {thesis, tpl};
    EXPECT_EQ(w::clashing_target({thesis}, inputs), thesis);
    EXPECT_EQ(w::clashing_target({d.path + "/./论文.docx"}, inputs), d.path + "/./论文.docx");
    EXPECT_EQ(w::clashing_target({d.path + "/link.docx"}, inputs), d.path + "/link.docx");
    // a derived name that hits the template
    auto t = w::export_targets(d.path + "/模板.docx");
    EXPECT_TRUE(w::clashing_target({t.thesis, t.change_report, t.check_report}, inputs));
    EXPECT_FALSE(w::clashing_target({d.path + "/新.docx", d.path + "/新_修改报告.docx"}, inputs));
    EXPECT_FALSE(w::clashing_target({d.path + "/x.docx"}, {""}));
}

TEST(AppWizardFiles, OnlyTheRecordedFixFolderIsOwned) {
    TempDir d;
    std::string own = w::make_fix_folder(d.path);
    struct stat sb{};
    ASSERT_EQ(::stat(own.c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0700u);
    EXPECT_EQ(own.rfind(d.path + "/qorv_fix_", 0), 0u);
    EXPECT_TRUE(w::is_own_fix_folder(own, own, d.path));
    std::string other = w::make_fix_folder(d.path);
    EXPECT_FALSE(w::is_own_fix_folder(other, own, d.path));
    fs::create_directory(d.path + "/docs");
    EXPECT_FALSE(w::is_own_fix_folder(d.path + "/docs", d.path + "/docs", d.path));
    EXPECT_FALSE(w::is_own_fix_folder(own, own, "/var"));
    fs::create_directory_symlink(d.path + "/docs", d.path + "/qorv_fix_link");
    EXPECT_FALSE(w::is_own_fix_folder(d.path + "/qorv_fix_link", d.path + "/qorv_fix_link", d.path));
}

TEST(AppWizardFiles, CopyReplacesALinkInsteadOfWritingThroughIt) {
    TempDir d;
    std::string src = d.file("src.docx", "new content");
    ::chmod(src.c_str(), 0640);
    std::string victim = d.file("victim.docx", "keep me");
    fs::create_symlink(victim, d.path + "/out.docx");
    w::copy_file_atomic(src, d.path + "/out.docx");
    EXPECT_FALSE(fs::is_symlink(d.path + "/out.docx"));
    EXPECT_EQ(qorv::fileio::read_all(d.path + "/out.docx"), "new content");
    EXPECT_EQ(qorv::fileio::read_all(victim), "keep me");
    struct stat sb{};
    ::stat((d.path + "/out.docx").c_str(), &sb);
    EXPECT_EQ(sb.st_mode & 0777, 0640u);
    EXPECT_THROW(w::copy_file_atomic(src, d.path + "/no/such/dir/x.docx"), qorv::WriteError);
    // a failed copy leaves the earlier file whole and no temporary file behind
    EXPECT_THROW(w::copy_file_atomic(d.path + "/missing.docx", victim), qorv::FileError);
    EXPECT_EQ(qorv::fileio::read_all(victim), "keep me");
}

TEST(AppWizardTexts, CompletionAndFailureMessages) {
    EXPECT_EQ(w::fix_done_text("/o/a.docx", std::string("/o/a_检查报告.docx"), std::nullopt),
              "已为您保存以下文件：\n\n① 修正后论文：/o/a.docx\n② 修改报告：（本次未生成，可点“再处理一篇”重试）\n"
              "③ 检查报告：/o/a_检查报告.docx\n\n全程在本机完成，原文件未改动。");
    EXPECT_EQ(w::check_done_text("/o/r.docx"), "检查报告已保存至：\n/o/r.docx\n\n如需按学校要求修正论文，请继续第③步。");
    // The rules a correction would follow, as they are: the student's own, or the general rules.
    EXPECT_EQ(w::check_done_text("/o/r.docx", w::RulesFrom::manual),
              "检查报告已保存至：\n/o/r.docx\n\n如需按您填写的要求修正论文，请继续第③步。");
    EXPECT_EQ(w::check_done_text("/o/r.docx", w::RulesFrom::general),
              "检查报告已保存至：\n/o/r.docx\n\n如需按通用规则修正论文，请继续第③步。");
    std::string e = w::fix_error_text("坏了", std::string("/tmp/qorv_fix_error.log"));
    EXPECT_EQ(e.rfind("一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n坏了\n\n完整报错已记录到：\n/tmp/qorv_fix_error.log", 0),
              0u);
    EXPECT_TRUE(e.size() > std::string(w::HELP_HINT).size() &&
                e.compare(e.size() - std::string(w::HELP_HINT).size(), std::string::npos, w::HELP_HINT) == 0);
    // A failure that no log holds (the template could not be read) names none.
    EXPECT_EQ(w::fix_error_text("模板无法读取", std::nullopt),
              "一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n模板无法读取\n\n请把这段信息发给客服，以便定位原因。" +
                  std::string(w::HELP_HINT));
    EXPECT_EQ(std::string(w::HELP_HINT).rfind("\n\n", 0), 0u);
    // "（覆盖）" only when the chosen file is there to be overwritten.
    EXPECT_EQ(w::resave_question("/a/b/旧.docx", true), "检查报告之前已保存过：\n旧.docx\n\n确定要再次保存（覆盖）吗？");
    EXPECT_EQ(w::resave_question("/a/b/旧.docx", false), "检查报告之前已保存过：\n旧.docx\n\n确定要再次保存吗？");
    EXPECT_EQ(w::running_status_text("check"), "正在检查论文格式…");
    EXPECT_EQ(w::step_defs()[2].key, std::string("fix"));
}

TEST(AppWizardTexts, TheRunningStatusSaysWhoseRulesApply) {
    // «正在按学校要求修正论文…» stood there in a run under the general rules.
    using R = w::RulesFrom;
    struct Case {
        const char* mode;
        R rules;
        const char* text;
    };
    const Case cases[] = {
        {"fix", R::school, "正在按学校要求修正论文…"},       {"fix", R::manual, "正在按您填写的格式要求修正论文…"},
        {"fix", R::general, "正在按通用规范修正论文…"},       {"profile", R::school, "正在提取学校模板要求…"},
        {"profile", R::manual, "正在载入您填写的格式要求…"}, {"profile", R::general, "未选择学校模板，将按通用规范处理…"},
        {"check", R::general, "正在检查论文格式…"},
    };
    for (const auto& c : cases) EXPECT_EQ(w::running_status_text(c.mode, c.rules), c.text) << c.mode;
    // The rules a step starts under.
    w::State s;
    EXPECT_EQ(w::rules_at_start(s, false), R::general);
    EXPECT_EQ(w::rules_at_start(s, true), R::school);
    s.profile_abandoned = true;
    EXPECT_EQ(w::rules_at_start(s, true), R::general);
    s.input_mode = "manual";
    EXPECT_EQ(w::rules_at_start(s, true), R::general);  // the form not filled yet
    s.manual_filled = true;
    EXPECT_EQ(w::rules_at_start(s, true), R::manual);
}

TEST(AppWizardTexts, ReportsNotSavedAndReportsInTheWay) {
    EXPECT_EQ(w::report_not_saved_text(std::nullopt).rfind("本次检查报告尚未保存：未选择保存位置。", 0), 0u);
    const std::string failed = w::report_not_saved_text(w::SaveFailure{"/ro/报告.docx", "权限不够"});
    EXPECT_NE(failed.find("/ro/报告.docx"), std::string::npos);
    EXPECT_NE(failed.find("权限不够"), std::string::npos);
    EXPECT_NE(failed.find("「不保存，继续」"), std::string::npos);
    // A free name beside the one that is taken.
    std::set<std::string> taken = {"/o/x_修改报告(2).docx"};
    auto is_taken = [&](const std::string& p) { return taken.count(p) > 0; };
    EXPECT_EQ(w::free_variant("/o/x_修改报告.docx", is_taken), "/o/x_修改报告(3).docx");
    EXPECT_EQ(w::free_variant("/o/报告", is_taken), "/o/报告(2)");
    const std::string q = w::reports_exist_text({"/o/x_检查报告.docx"}, {"/o/x_检查报告(2).docx"});
    EXPECT_NE(q.find("/o/x_检查报告.docx"), std::string::npos);
    EXPECT_NE(q.find("/o/x_检查报告(2).docx"), std::string::npos);
}

TEST(AppWizardNotes, KeepsTheLast200) {
    w::NoteList notes;
    for (int i = 1; i <= 201; ++i) notes.add(std::to_string(i));
    auto s = notes.snapshot();
    ASSERT_EQ(s.size(), 200u);
    EXPECT_EQ(s.front(), "2");
    EXPECT_EQ(s.back(), "201");
}
}  // namespace test_app_wizard
