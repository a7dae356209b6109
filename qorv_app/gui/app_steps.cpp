// The three steps of the wizard: the start on the event loop, the worker thread, and the
// saving and export of the results back on the event loop.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/format_profile/load.hpp"
#include "qorv_app/engine/engine.hpp"
#include "qorv_app/gui/app.hpp"
#include "qorv_app/gui/dialogs.hpp"
#include "qorv_app/gui/values/settings.hpp"
#include "qorv_app/gui/values/theme.hpp"

namespace qorv::gui {

namespace fs = std::filesystem;
using tcl::Obj;

using detail::is_file;
using detail::strip_typed;

// The worker's half of every step. It reaches the window only through posted callbacks; the
// App pointer it carries is used inside those callbacks alone, which the poster skips once
// the window is gone.
struct Worker {
    std::shared_ptr<AppShared> sh;
    App* app;

    void info(const std::string& title, const std::string& text) const {
        App* a = app;
        sh->post([a, title, text] { a->info_box(title, text); });
    }
    void error(const std::string& title, const std::string& text) const {
        App* a = app;
        sh->post([a, title, text] { a->error_box(title, text); });
    }
    // The error box, and the worker waits until it is closed (or the window is gone).
    void error_and_wait(const std::string& title, const std::string& text) const {
        auto done = std::make_shared<bool>(false);
        auto shared = sh;
        App* a = app;
        sh->post([a, title, text, done, shared] {
            try {
                a->error_box(title, text);
            } catch (...) {
            }
            {
                std::lock_guard<std::mutex> lock(shared->answer_m);
                *done = true;
            }
            shared->answer_cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(sh->answer_m);
        sh->answer_cv.wait(lock, [&] { return *done || sh->window_gone; });
    }
    void post_profile_box() const {
        App* a = app;
        sh->post([a] { a->update_profile_box(); });
    }

    // Step one.
    void do_profile() const {
        std::string mode, tpl, manual_path;
        bool filled;
        {
            std::lock_guard<std::mutex> lock(sh->m);
            mode = sh->input_mode;
            tpl = strip_typed(sh->template_path);
            manual_path = sh->manual_profile_path;
            filled = sh->manual_filled;
        }
        switch (wizard::profile_step_kind(mode, filled, manual_path, is_file(tpl))) {
            case wizard::ProfileStepKind::use_manual: {
                sh->set_profile(manual_path, {wizard::ProfileOrigin::manual, ""});
                sh->profile_confirmed = true;
                post_profile_box();
                App* a = app;
                sh->post([a] { a->refresh_wizard(); });
                return;
            }
            case wizard::ProfileStepKind::need_form:
                info("请先填写格式要求",
                     "您选择了「手动填写格式」，但尚未填写格式要求。\n\n请点击「手动填写格式要求 ›」按钮，"
                     "录入标题 / 正文 / 页边距等格式，再继续。");
                return;
            case wizard::ProfileStepKind::extract: {
                auto out = extract_profile(tpl);
                if (out)
                    sh->debug("学校模板画像已保存：" + *out);
                else
                    sh->debug("学校模板要求提取失败（模板可能无样式/批注）");
                return;
            }
            case wizard::ProfileStepKind::general_rules:
                sh->set_profile("", {});
                sh->profile_confirmed = true;
                info("无需提取学校要求",
                     "未选择学校模板，将按通用论文格式规范检查 / 修正。\n\n如需按学校具体要求处理，请点“上一步”"
                     "回到第①步，先选择学校模板再重做。");
                post_profile_box();
                return;
        }
    }

    std::optional<std::string> extract_profile(const std::string& tpl) const {
        auto n = engine::normalize_input(tpl);
        if (n.note && !n.note->empty()) sh->debug(*n.note);
        // Under the window's own folder: a file that someone else put at the name in the
        // shared temporary folder can neither stop the step nor receive it.
        std::string out = wizard::template_profile_path(sh->profile_folder(), tpl);
        std::string text = engine::run_build_profile(n.docx_path, out);
        if (!wizard::is_profile_text(text)) {
            sh->set_profile("", {});
            post_profile_box();
            return std::nullopt;
        }
        sh->set_profile(out, {wizard::ProfileOrigin::template_file, tpl});
        sh->profile_confirmed = false;
        sh->profile_abandoned = false;
        post_profile_box();
        return out;
    }

    std::optional<std::string> ensure_profile_ready() const {
        std::string p, t;
        wizard::ProfileOrigin origin;
        {
            std::lock_guard<std::mutex> lock(sh->m);
            p = strip_typed(sh->profile_path);
            t = strip_typed(sh->template_path);
            origin = sh->origin;
        }
        auto d = wizard::ensure_decision(sh->profile_abandoned.load(), p, is_file(p), origin, t, is_file(t));
        switch (d.kind) {
            case wizard::EnsureKind::use: return d.path;
            case wizard::EnsureKind::extract: return extract_profile(d.path);
            case wizard::EnsureKind::general: break;
        }
        return std::nullopt;
    }

    std::pair<bool, std::vector<ProfileEdit>> ask_profile_confirm(const Json& profile) const {
        struct Answer {
            bool done = false, ok = false;
            std::vector<ProfileEdit> edits;
        };
        auto ans = std::make_shared<Answer>();
        auto shared = sh;
        App* a = app;
        auto prof = std::make_shared<Json>(profile);
        sh->post([a, ans, shared, prof] {
            bool ok = false;
            std::vector<ProfileEdit> edits;
            try {
                std::tie(ok, edits) = profile_confirm_dialog(a->interp(), a->root(), *prof);
            } catch (...) {
                ok = false;
                edits.clear();
            }
            {
                std::lock_guard<std::mutex> lock(shared->answer_m);
                ans->ok = ok;
                ans->edits = std::move(edits);
                ans->done = true;
            }
            shared->answer_cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(sh->answer_m);
        sh->answer_cv.wait(lock, [&] { return ans->done || sh->window_gone; });
        if (!ans->done) return {false, {}};
        return {ans->ok, ans->edits};
    }

    // Before a check or a correction: the profile to use, or nullopt for the general rules.
    std::optional<std::string> confirm_profile_if_needed() const {
        std::string mode, manual_path;
        bool filled;
        {
            std::lock_guard<std::mutex> lock(sh->m);
            mode = sh->input_mode;
            manual_path = sh->manual_profile_path;
            filled = sh->manual_filled;
        }
        if (mode == "manual" && filled && !manual_path.empty()) return manual_path;
        auto p = ensure_profile_ready();
        switch (wizard::confirm_rule(mode, filled, manual_path, p, p && is_file(*p), sh->profile_confirmed.load())) {
            case wizard::ConfirmRule::manual_profile: return manual_path;
            case wizard::ConfirmRule::none: return std::nullopt;
            case wizard::ConfirmRule::no_file:
            case wizard::ConfirmRule::confirmed: return p;
            case wizard::ConfirmRule::ask: break;
        }
        Json profile;
        try {
            profile = format_profile::load_profile_file(*p);
        } catch (...) {
            return p;  // handed on unconfirmed; the step reports what is wrong with it
        }
        auto [ok, edits] = ask_profile_confirm(profile);
        if (!ok) {
            sh->profile_abandoned = true;
            return std::nullopt;
        }
        sh->profile_abandoned = false;
        std::string use = *p;
        if (!edits.empty()) {
            wizard::apply_edits(profile, edits);
            std::string text = js::dump(profile, 2);
            try {
                fileio::write_atomic(*p, text);
            } catch (const std::exception& e) {
                // The corrections the user confirmed stay in force: the step runs on a copy
                // that holds them, and the user is told which file could not be written.
                std::string msg = "确认后的格式要求未能写回文件：\n" + *p + "\n\n（" + e.what() + "）\n\n";
                try {
                    std::string dir = sh->make_edit_folder();
                    std::string copy = dir + "/" + wizard::last_component(*p);
                    fileio::write_atomic(copy, text);
                    wizard::ProfileOrigin origin;
                    {
                        std::lock_guard<std::mutex> lock(sh->m);
                        origin = sh->origin;
                    }
                    sh->set_profile(copy, origin);
                    use = copy;
                    msg += "本次按您修改后的要求继续处理（已另存为：" + copy + "）。";
                } catch (const std::exception& e2) {
                    msg += std::string("另存也未成功（") + e2.what() + "），本次仍按修改前的要求处理。";
                }
                // Answered before the step goes on: a save dialog of the step opened meanwhile
                // would hold the input under the box, whose OK then did nothing.
                error_and_wait("格式要求未保存", msg);
            }
        }
        sh->profile_confirmed = true;
        return use;
    }

    std::string do_check(const std::string& docx, const std::optional<std::string>& profile) const {
        std::string report = engine::run_check(docx, profile.value_or(""));
        sh->debug(report);
        return report;
    }

    // `logged`: set when the correction failed and its failure went to the fix error log.
    FixOut do_fix(const std::string& src, const std::string& docx, const std::optional<std::string>& profile,
                  bool& logged) const {
        FixOut out;
        out.src = src;
        out.folder = sh->make_fix_folder();
        auto names = wizard::fix_names(out.folder, src);
        out.dst = names.dst;
        std::string changes;
        try {
            changes = engine::run_fix_headings(docx, names.dst, profile.value_or(""), names.rep, true, &logged);
        } catch (...) {
            // A correction that failed has nothing to save: its folder goes with it.
            sh->remove_fix_folder(out.folder);
            throw;
        }
        try {
            engine::run_reformat_refs(names.dst, names.ref_out);
            if (is_file(names.ref_out)) {
                std::error_code ec;
                fs::rename(fs::u8path(names.ref_out), fs::u8path(names.dst), ec);
                if (ec && is_file(names.ref_out)) fs::remove(fs::u8path(names.ref_out), ec);
                changes += "\n\n> 参考文献已按 GB/T 7714 自动重排。";
            }
        } catch (const std::exception& e) {
            sh->debug(std::string("[参考文献重排跳过] ") + e.what());
        }
        sh->debug(changes);
        if (is_file(names.rep)) out.rep = names.rep;
        try {
            std::string text = engine::run_check(names.dst, profile.value_or(""));
            engine::md_to_docx(text, names.chk);
            sh->debug(text);
            out.chk = names.chk;
        } catch (const std::exception& e) {
            sh->debug(std::string("[检查报告生成失败，已跳过] ") + e.what());
        }
        return out;
    }

    // Whose rules a step follows with this profile.
    wizard::RulesFrom rules_of(const std::optional<std::string>& profile) const {
        if (!profile || profile->empty()) return wizard::RulesFrom::general;
        std::lock_guard<std::mutex> lock(sh->m);
        return *profile == sh->manual_profile_path ? wizard::RulesFrom::manual : wizard::RulesFrom::school;
    }

    void run(int idx, std::string mode, std::string src) const {
        App* a = app;
        std::function<void()> outcome;
        bool fix_logged = false;  // only a failure of the correction itself is in the log
        try {
            if (mode == "profile") {
                do_profile();
                outcome = [a, idx, mode] { a->on_step_done(idx, mode); };
            } else {
                auto n = engine::normalize_input(src);
                if (n.note && !n.note->empty()) sh->debug(*n.note);
                auto profile = confirm_profile_if_needed();
                if (!profile) {
                    sh->set_profile("", {});
                    post_profile_box();
                }
                // The status says whose rules the step follows, now that it is settled.
                const std::string status = wizard::running_status_text(mode, rules_of(profile));
                sh->post([a, status] { a->set_status(status, RUN); });
                if (mode == "check") {
                    std::string report = do_check(n.docx_path, profile);
                    const wizard::RulesFrom rules = rules_of(profile);
                    outcome = [a, report, idx, src, rules] { a->save_check_report(report, idx, src, rules); };
                } else {
                    FixOut out = do_fix(src, n.docx_path, profile, fix_logged);
                    outcome = [a, out, idx, mode] {
                        a->set_fix_out(out);
                        a->on_step_done(idx, mode);
                    };
                }
            }
        } catch (const std::exception& e) {
            std::string text = e.what();
            sh->debug("[错误] " + text);
            outcome = [a, idx, mode, text, fix_logged] { a->on_step_error(idx, mode, text, fix_logged); };
        } catch (...) {
            std::string text = "未知错误";
            sh->debug("[错误] " + text);
            outcome = [a, idx, mode, text, fix_logged] { a->on_step_error(idx, mode, text, fix_logged); };
        }
        engine::cleanup_conv_dirs();
        sh->running = false;
        // From here on the window may already be gone: only posts, which it then skips.
        sh->post(outcome);
        sh->post([a] { a->apply_running(false); });
    }
};

void App::run_step() {
    std::string src = strip_typed(thesis_path_);
    auto d = wizard::check_start(wizard_state(), src, is_file(src));
    switch (d.verdict) {
        case wizard::StartVerdict::busy:
        case wizard::StartVerdict::need_manual_form: info_box(d.title, d.text); return;
        case wizard::StartVerdict::missing_thesis: error_box(d.title, d.text); return;
        case wizard::StartVerdict::reset: reset_wizard(); return;
        case wizard::StartVerdict::start: break;
    }
    int idx = st_.step_index;
    const auto& def = wizard::step_defs()[idx];
    st_.errored = false;
    sh_->running = true;
    set_running(true);
    const wizard::State now = wizard_state();
    set_status(wizard::running_status_text(def.key, wizard::rules_at_start(now, is_file(strip_typed(now.template_path)))),
               RUN);
    set_bar("running", def.title);
    refresh_wizard();  // both buttons off while the step runs
    conf(step_circle_[idx], {"-bg", "#ffffff", "-fg", ACCENT, "-highlightbackground", ACCENT, "-text",
                             Obj(std::to_string(idx + 1))});
    conf(step_title_[idx], {"-fg", INK});
    Worker w{sh_, this};
    std::thread([w, idx, mode = std::string(def.key), src] { w.run(idx, mode, src); }).detach();
}

// ---- step two: saving the check report ----------------------------------------------------

void App::save_check_report(const std::string& report, int idx, const std::string& src, wizard::RulesFrom rules) {
    // The report is named after the thesis it was made from.
    auto sugg = wizard::check_report_suggestion(strip_typed(src));
    std::optional<std::string> saved_now;
    // A report that was not saved can be saved again at once, or left on purpose.
    auto again = [this](const std::string& title, const std::string& text) {
        return modal(title, text, {{"ok", "重新选择保存位置"}, {"skip", "不保存，继续"}}) == std::optional<std::string>("ok");
    };
    for (;;) {
        std::string chosen = save_dialog("选择检查报告保存位置", sugg);
        if (chosen.empty()) {
            debug("客户未选择保存位置，检查报告未落盘");
            if (again("检查报告未保存", wizard::report_not_saved_text(std::nullopt))) continue;
            break;
        }
        std::string tpl;
        {
            std::lock_guard<std::mutex> lock(sh_->m);
            tpl = sh_->template_path;
        }
        const std::vector<std::string> inputs = {src, thesis_path_, strip_typed(tpl)};
        if (auto clash = wizard::clashing_target({chosen}, inputs)) {
            error_box("不能保存到此处", wizard::refused_target_text(*clash));
            continue;
        }
        if (check_report_saved_ && !yes_no("已保存过", wizard::resave_question(*check_report_saved_, is_file(chosen)))) break;
        try {
            engine::md_to_docx(report, chosen, inputs);
            check_report_saved_ = chosen;
            saved_now = chosen;
        } catch (const std::exception& e) {
            if (again("保存失败", wizard::report_not_saved_text(wizard::SaveFailure{chosen, e.what()}))) continue;
        }
        break;
    }
    on_step_done(idx, "check");
    if (saved_now) show_check_done(*saved_now, rules);
}

void App::show_check_done(const std::string& out_md, wizard::RulesFrom rules) {
    auto key = modal("格式检查完成", wizard::check_done_text(out_md, rules), {{"open", "打开所在文件夹"}, {"ok", "完成"}});
    if (key && *key == "open") open_folder(out_md);
}

// ---- step three: export -------------------------------------------------------------------

void App::export_fix() {
    if (!fix_out_) return;
    const FixOut out = *fix_out_;
    auto sugg = wizard::export_suggestion(strip_typed(out.src));
    std::string chosen;
    wizard::ExportTargets t;
    for (;;) {
        chosen = save_dialog("选择修正后论文的保存位置", sugg);
        if (chosen.empty()) {
            info_box("未导出", "未选择保存位置，本次修正结果未导出。\n如需导出，请再次点击「保存修正后论文」。");
            return;
        }
        t = wizard::export_targets(chosen);
        std::vector<std::string> targets = {t.thesis};
        if (out.rep) targets.push_back(t.change_report);
        if (out.chk) targets.push_back(t.check_report);
        std::string tpl;
        {
            std::lock_guard<std::mutex> lock(sh_->m);
            tpl = sh_->template_path;
        }
        if (auto clash = wizard::clashing_target(targets, {out.src, thesis_path_, strip_typed(tpl)})) {
            error_box("不能保存到此处", wizard::refused_target_text(*clash));
            continue;
        }
        break;
    }
    // The reports go beside the chosen file under names the user did not pick: one that is
    // there already is replaced only when the user says so.
    std::vector<std::string*> present;
    if (out.rep && is_file(t.change_report)) present.push_back(&t.change_report);
    if (out.chk && is_file(t.check_report)) present.push_back(&t.check_report);
    if (!present.empty()) {
        std::vector<std::string> now, free;
        std::vector<std::string> taken = {t.thesis, t.change_report, t.check_report};
        for (std::string* p : present) {
            now.push_back(*p);
            free.push_back(wizard::free_variant(*p, [&taken](const std::string& c) {
                return is_file(c) || fs::exists(fs::u8path(c)) || std::find(taken.begin(), taken.end(), c) != taken.end();
            }));
            taken.push_back(free.back());
        }
        const auto key = modal("文件已存在", wizard::reports_exist_text(now, free),
                               {{"ok", "另存为新文件名"}, {"overwrite", "覆盖原文件"}, {"cancel", "取消导出"}});
        if (!key || *key == "cancel") {
            set_status("未导出：可再次点击「保存修正后论文」", MUTED);
            return;
        }
        if (*key == "ok")
            for (std::size_t i = 0; i < present.size(); ++i) *present[i] = free[i];
    }
    try {
        // A destination that is no plain file is refused before the first copy is made.
        for (const std::string& target : {t.thesis, t.change_report, t.check_report})
            fileio::refuse_special_destination(target);
        wizard::copy_file_atomic(out.dst, t.thesis);
        if (out.rep) wizard::copy_file_atomic(*out.rep, t.change_report);
        if (out.chk) wizard::copy_file_atomic(*out.chk, t.check_report);
    } catch (const std::exception& e) {
        error_box("导出失败", std::string(e.what()) + wizard::HELP_HINT);
        return;
    }
    // Only the folder this correction made is removed.
    if (wizard::is_own_fix_folder(wizard::folder_part(out.dst), out.folder, engine::temp_root()))
        sh_->remove_fix_folder(out.folder);
    st_.fix_phase = wizard::FixPhase::saved;
    set_status("已保存，可再处理一篇", OKC);
    set_bar("done");
    refresh_wizard();
    show_fix_done(t.thesis, out.chk ? std::optional<std::string>(t.check_report) : std::nullopt,
                  out.rep ? std::optional<std::string>(t.change_report) : std::nullopt);
}

void App::show_fix_done(const std::string& dst, const std::optional<std::string>& chk,
                        const std::optional<std::string>& rep) {
    auto key = modal("修正完成", wizard::fix_done_text(dst, chk, rep), {{"open", "打开所在文件夹"}, {"ok", "完成"}});
    if (key && *key == "open") open_folder(dst);
}

}  // namespace qorv::gui
