#include "qorv_app/gui/values/wizard.hpp"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <cmath>
#include <filesystem>
#include <map>

#include "qorv_app/core/common/errors.hpp"
#include "qorv_app/core/common/fileio.hpp"
#include "qorv_app/core/common/text.hpp"
#include "qorv_app/core/docxutils/word_values.hpp"
#include "qorv_app/gui/values/settings.hpp"
#include "qorv_app/gui/values/theme.hpp"

namespace qorv::gui::wizard {

namespace fs = std::filesystem;

const std::array<StepDef, N_STEPS>& step_defs() {
    static const std::array<StepDef, N_STEPS> defs = {{
        {"profile", "提取学校模板要求", "识别字号、页边距与格式规范"},
        {"check", "论文格式检查", "快速定位格式问题与待修正项"},
        {"fix", "一键格式修正", "确认后生成符合规范的论文文件"},
    }};
    return defs;
}

std::string running_status_text(std::string_view mode, RulesFrom rules) {
    if (mode == "check") return "正在检查论文格式…";
    if (mode == "profile") {
        switch (rules) {
            case RulesFrom::school: return "正在提取学校模板要求…";
            case RulesFrom::manual: return "正在载入您填写的格式要求…";
            case RulesFrom::general: return "未选择学校模板，将按通用规范处理…";
        }
    }
    switch (rules) {
        case RulesFrom::school: break;
        case RulesFrom::manual: return "正在按您填写的格式要求修正论文…";
        case RulesFrom::general: return "正在按通用规范修正论文…";
    }
    return "正在按学校要求修正论文…";
}

// ---- display ------------------------------------------------------------------------------

namespace {

ButtonView button(const std::string& text, Action a, bool enabled) {
    return ButtonView{text, gui::detail::btn_display_width(text), a, enabled};
}

}  // namespace

WizardView wizard_view(const State& s) {
    WizardView v;
    const int n = N_STEPS;
    bool last_done = s.fix_phase == FixPhase::fixed || s.fix_phase == FixPhase::saved;
    for (int i = 0; i < n; ++i) {
        bool done = i < s.step_index || (i == n - 1 && last_done);
        if (done)
            v.marks[i] = MarkLook::done;
        else if (i == s.step_index && s.errored)
            v.marks[i] = MarkLook::failed;
        else if (i == s.step_index)
            v.marks[i] = MarkLook::current;
        else
            v.marks[i] = MarkLook::pending;
    }
    v.counter = std::to_string(std::min(s.step_index + 1, n)) + " / " + std::to_string(n);
    const bool off = !s.running;  // "off while running": enabled unless a step runs
    const bool prev_on = !s.running && s.step_index != 0;
    if (s.step_index >= n) {
        v.next = button("再处理一篇", Action::reset_wizard, true);
        v.prev = button("上一步", Action::go_prev, false);
    } else if (s.step_index == n - 1 && s.fix_phase == FixPhase::idle) {
        v.next = button("一键修正", Action::run_step, off);
        v.prev = button("上一步", Action::go_prev, prev_on);
    } else if (s.step_index == n - 1 && s.fix_phase == FixPhase::fixed) {
        v.next = button("保存修正后论文", Action::export_fix, off);
        v.prev = button("上一步", Action::go_prev, true);
    } else if (s.step_index == n - 1) {
        v.next = button("完成", Action::none, false);
        v.prev = button("再处理一篇", Action::reset_wizard, true);
    } else if (s.step_index == 0) {
        std::string text;
        if (s.input_mode == "manual")
            text = s.manual_filled ? "① 使用手动格式" : "① 填写格式要求";
        else
            text = text::strip(s.template_path).empty() ? "① 按通用规范继续" : "① 提取模板要求";
        v.next = button(text, Action::run_step, off);
        v.prev = button("上一步", Action::go_prev, false);
    } else if (s.step_index == 1) {
        v.next = button("② 开始检查", Action::run_step, off);
        v.prev = button("上一步", Action::go_prev, prev_on);
    } else {
        v.next = button("下一步", Action::run_step, off);
        v.prev = button("上一步", Action::go_prev, prev_on);
    }
    return v;
}

BarView bar_view(std::string_view state, std::string_view hint) {
    std::string idle_left = std::string("就绪 · 稿匠 v") + APP_VERSION + " · 本机处理";
    if (state == "idle") return {Tone::ok, idle_left, "请按步骤操作"};
    if (state == "running") return {Tone::run, "处理中…", hint.empty() ? "正在处理" : std::string(hint)};
    // "可再处理一篇" only once a correction is saved: before that the next step or the
    // saving is still to do.
    if (state == "done") return {Tone::ok, "已完成", "可再处理一篇"};
    if (state == "next") return {Tone::ok, "已完成", "请继续下一步"};
    if (state == "fixed") return {Tone::ok, "已完成", "请保存修正后论文"};
    if (state == "error") return {Tone::err, "出错", "请重试或联系客服"};
    return {Tone::muted, idle_left, "请按步骤操作"};
}

// ---- step start and transitions -----------------------------------------------------------

StartDecision check_start(const State& s, std::string_view thesis_stripped, bool thesis_is_file) {
    if (s.running) return {StartVerdict::busy, "正在处理", "上一步还在处理中，请稍候…", false};
    if (s.step_index >= N_STEPS) return {StartVerdict::reset, "", "", false};
    if (thesis_stripped.empty() || !thesis_is_file)
        return {StartVerdict::missing_thesis, "缺少输入", "请先选择“待处理论文”。", true};
    if (s.step_index == 0 && s.input_mode == "manual" && !s.manual_filled)
        return {StartVerdict::need_manual_form, "请先填写格式要求",
                "您选择了「手动填写格式」，但尚未填写格式要求。\n\n请点击「手动填写格式要求 ›」按钮，"
                "录入标题 / 正文 / 页边距等格式，再继续。",
                false};
    return {StartVerdict::start, "", "", false};
}

RulesFrom rules_at_start(const State& s, bool template_is_file) {
    if (s.input_mode == "manual" && s.manual_filled) return RulesFrom::manual;
    if (s.input_mode != "manual" && template_is_file && !s.profile_abandoned) return RulesFrom::school;
    return RulesFrom::general;
}

StatusChange on_step_done(State& s, int idx, std::string_view mode) {
    if (mode == "fix") {
        s.fix_phase = FixPhase::fixed;
        return {"修正完成，请点击「保存修正后论文」", Tone::ok, "fixed"};
    }
    s.step_index = idx + 1;
    return {"已完成", Tone::ok, "next"};
}

StatusChange on_step_error(State& s, std::string_view mode) {
    s.errored = true;
    if (mode == "fix") s.fix_phase = FixPhase::idle;
    return {"未能完成，请查看提示", Tone::err, "error"};
}

std::optional<StatusChange> go_prev(State& s) {
    if (s.running || s.step_index == 0) return std::nullopt;
    if (s.step_index == N_STEPS - 1 && s.fix_phase != FixPhase::idle) {
        s.fix_phase = FixPhase::idle;
        s.errored = false;
    } else {
        s.step_index -= 1;
        s.errored = false;
        s.profile_abandoned = false;
    }
    return StatusChange{"请按步骤操作", Tone::muted, "idle"};
}

StatusChange reset(State& s) {
    s.step_index = 0;
    s.errored = false;
    s.profile_confirmed = false;
    s.profile_abandoned = false;
    s.fix_phase = FixPhase::idle;
    s.template_path.clear();
    s.manual_filled = false;
    return {"请按步骤操作", Tone::muted, "idle"};
}

// ---- which profile a step uses ------------------------------------------------------------

EnsureDecision ensure_decision(bool abandoned, std::string_view profile_stripped, bool profile_is_file,
                               const ProfileOrigin& origin, std::string_view template_stripped,
                               bool template_is_file) {
    if (abandoned) return {EnsureKind::general, ""};
    const bool have_template = !template_stripped.empty() && template_is_file;
    if (!profile_stripped.empty() && profile_is_file) {
        // An extracted profile belongs to its template: another template chosen since is
        // extracted afresh rather than checked against the old one's rules.
        bool belongs = origin.kind != ProfileOrigin::template_file ||
                       origin.template_path == template_stripped;
        if (belongs) return {EnsureKind::use, std::string(profile_stripped)};
        if (have_template) return {EnsureKind::extract, std::string(template_stripped)};
        return {EnsureKind::general, ""};
    }
    if (have_template) return {EnsureKind::extract, std::string(template_stripped)};
    return {EnsureKind::general, ""};
}

ProfileStepKind profile_step_kind(std::string_view input_mode, bool manual_filled,
                                  std::string_view manual_profile_path, bool template_is_file) {
    if (input_mode == "manual")
        return manual_filled && !manual_profile_path.empty() ? ProfileStepKind::use_manual
                                                             : ProfileStepKind::need_form;
    return template_is_file ? ProfileStepKind::extract : ProfileStepKind::general_rules;
}

ConfirmRule confirm_rule(std::string_view input_mode, bool manual_filled,
                         std::string_view manual_profile_path, const std::optional<std::string>& ensured,
                         bool ensured_is_file, bool confirmed) {
    if (input_mode == "manual" && manual_filled && !manual_profile_path.empty())
        return ConfirmRule::manual_profile;
    if (!ensured || ensured->empty()) return ConfirmRule::none;
    if (!ensured_is_file) return ConfirmRule::no_file;
    if (confirmed) return ConfirmRule::confirmed;
    return ConfirmRule::ask;
}

void apply_edits(Json& profile, const std::vector<ProfileEdit>& edits) {
    for (const auto& e : edits) {
        if (e.path.empty()) continue;
        auto num = gui::detail::is_num_field(e.path.back()) ? gui::detail::read_number(Json(e.value))
                                                           : std::nullopt;
        if (num && std::isfinite(*num))
            gui::detail::deep_set(profile, e.path, Json(*num));
        else
            gui::detail::deep_set(profile, e.path, Json(e.value));
        // The findings name the value as the student's, not the template's.
        Json* record = &profile;
        for (std::size_t i = 0; record && i + 1 < e.path.size(); ++i) record = js::get(*record, e.path[i]);
        if (record && record != &profile) {
            docxutils::mark_edited(*record, e.path.back());
            // A new size in half-points makes the old size name beside it wrong.
            if (e.path.back() == "sz") js::erase(*record, "size");
            // A new line spacing is a single value, unless the edits that follow bound it.
            if (e.path.back() == "line_val") js::erase(*record, "line_val_max");
        }
        auto edge = gui::detail::margin_twips_key(e.path);
        if (!edge || !num) continue;
        auto tw = gui::detail::whole_part(*num * gui::detail::TWIPS_PER_CM);
        if (tw) gui::detail::deep_set(profile, {"spec", "page", *edge}, Json(std::to_string(*tw)));
    }
}

bool is_profile_text(std::string_view text) {
    try {
        Json j = js::parse(text);
        return !j.is_null();
    } catch (...) {
        return false;
    }
}

// ---- files --------------------------------------------------------------------------------

std::string sha1_hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha1(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

namespace {

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

Json sorted_copy(const Json& v) {
    if (v.is_object()) {
        std::map<std::string, const Json*> keys;  // byte order of UTF-8 is code-point order
        for (auto it = v.begin(); it != v.end(); ++it) keys[it.key()] = &it.value();
        Json out = Json::object();
        for (const auto& [k, val] : keys) out[k] = sorted_copy(*val);
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(sorted_copy(e));
        return out;
    }
    return v;
}

}  // namespace

std::string sorted_json_line(const Json& values) { return js::dump(sorted_copy(values), -1); }

std::string template_profile_path(const std::string& tmpdir, const std::string& template_path) {
    return join(tmpdir, "qorv_profile_" + sha1_hex(template_path).substr(0, 10) + ".json");
}

std::string manual_profile_path(const std::string& tmpdir, const Json& values) {
    Json v = values;
    if (v.is_object()) js::erase(v, "_remember");
    return join(tmpdir, "qorv_manual_profile_" + sha1_hex(sorted_json_line(v)).substr(0, 10) + ".json");
}

std::string last_component(const std::string& path) {
    auto k = path.rfind('/');
    return k == std::string::npos ? path : path.substr(k + 1);
}

std::string folder_part(const std::string& path) {
    auto k = path.rfind('/');
    if (k == std::string::npos) return "";
    if (k == 0) return "/";
    return path.substr(0, k);
}

std::string base_no_ext(const std::string& path) {
    auto slash = path.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return path;
    // Only a dot with something other than dots before it in the name starts an extension.
    bool other = false;
    for (std::size_t i = start; i < dot; ++i) other = other || path[i] != '.';
    if (!other) return path;
    return path.substr(0, dot);
}

SaveSuggestion check_report_suggestion(const std::string& thesis_stripped) {
    std::string base = base_no_ext(thesis_stripped.empty() ? "report" : thesis_stripped);
    return {folder_part(base), last_component(base) + "_格式检查报告.docx"};
}

SaveSuggestion export_suggestion(const std::string& thesis_stripped) {
    std::string base = base_no_ext(thesis_stripped.empty() ? "论文" : thesis_stripped);
    return {folder_part(base), last_component(base) + "_已修正.docx"};
}

FixNames fix_names(const std::string& folder, const std::string& src) {
    std::string n = base_no_ext(last_component(src));
    std::string base = join(folder, n);
    FixNames f;
    f.dst = base + "_已修正.docx";
    f.rep = base + "_修改报告.docx";
    f.chk = base + "_检查报告.docx";
    f.ref_out = base_no_ext(f.dst) + "_ref.docx";
    return f;
}

ExportTargets export_targets(const std::string& chosen) {
    std::string base = base_no_ext(chosen);
    return {chosen, base + "_修改报告.docx", base + "_检查报告.docx"};
}

std::string free_variant(const std::string& path, const std::function<bool(const std::string&)>& taken) {
    const std::string base = base_no_ext(path), ext = path.substr(base.size());
    for (int n = 2;; ++n) {
        std::string c = base + "(" + std::to_string(n) + ")" + ext;
        if (!taken(c)) return c;
    }
}

namespace {

// Canonical spelling of a path that may not exist yet (its folder resolved).
std::string canonical_spelling(const std::string& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(fs::u8path(p), ec);
    if (ec) return p;
    return c.string();
}

}  // namespace

std::optional<std::string> clashing_target(const std::vector<std::string>& targets,
                                           const std::vector<std::string>& inputs) {
    for (const auto& t : targets) {
        if (t.empty()) continue;
        for (const auto& in : inputs) {
            if (in.empty()) continue;
            if (fileio::same_file(t, in) || canonical_spelling(t) == canonical_spelling(in)) return t;
        }
    }
    return std::nullopt;
}

std::string refused_target_text(const std::string& target) {
    return "不能保存到：\n" + target + "\n\n这是您选择的论文或模板本身，保存会覆盖原文件。请换一个文件名或位置。";
}

bool is_own_fix_folder(const std::string& folder, const std::string& recorded, const std::string& tmpdir) {
    if (folder.empty() || recorded.empty() || folder != recorded) return false;
    if (!text::starts_with(last_component(folder), "qorv_fix_")) return false;
    std::error_code ec;
    fs::path parent = fs::u8path(folder).parent_path();
    if (!fs::equivalent(parent, fs::u8path(tmpdir), ec) || ec) return false;
    return fs::is_directory(fs::symlink_status(fs::u8path(folder), ec));
}

std::string temp_dir() {
    const char* t = std::getenv("TMPDIR");
    std::error_code ec;
    if (t && *t && fs::is_directory(fs::u8path(t), ec)) return t;
    return "/tmp";
}

std::string make_fix_folder(const std::string& tmpdir) {
    std::string templ = join(tmpdir, "qorv_fix_XXXXXX");
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw WriteError("无法创建临时文件夹：" + templ + "（" + fileio::errno_text(errno) + "）");
    return std::string(buf.data());
}

void copy_file_atomic(const std::string& src, const std::string& dst) {
    std::string data = fileio::read_all(src);
    fileio::write_atomic(dst, data);
    struct stat st{};
    if (::stat(src.c_str(), &st) == 0) ::chmod(dst.c_str(), st.st_mode & 07777);
}

void NoteList::add(std::string text) {
    std::lock_guard<std::mutex> lock(m_);
    notes_.push_back(std::move(text));
    while (notes_.size() > LIMIT) notes_.pop_front();
}

std::vector<std::string> NoteList::snapshot() const {
    std::lock_guard<std::mutex> lock(m_);
    return {notes_.begin(), notes_.end()};
}

// ---- texts --------------------------------------------------------------------------------

std::string check_done_text(const std::string& out_md, RulesFrom rules) {
    const char* by = rules == RulesFrom::manual    ? "您填写的要求"
                     : rules == RulesFrom::general ? "通用规则"
                                                   : "学校要求";
    return "检查报告已保存至：\n" + out_md + "\n\n如需按" + by + "修正论文，请继续第③步。";
}

std::string fix_done_text(const std::string& dst, const std::optional<std::string>& chk,
                          const std::optional<std::string>& rep) {
    const std::string none = "（本次未生成，可点“再处理一篇”重试）";
    return std::string("已为您保存以下文件：\n") + "\n" + "① 修正后论文：" + dst + "\n" +
           "② 修改报告：" + (rep ? *rep : none) + "\n" + "③ 检查报告：" + (chk ? *chk : none) + "\n" +
           "\n全程在本机完成，原文件未改动。";
}

std::string fix_log_path(const std::string& tmpdir) { return join(tmpdir, "qorv_fix_error.log"); }

std::string fix_error_text(const std::string& err, const std::optional<std::string>& log_path) {
    const std::string head = "一键修正未能完成，论文原文件未被改动。\n\n错误信息：\n" + err;
    if (!log_path) return head + "\n\n请把这段信息发给客服，以便定位原因。" + HELP_HINT;
    return head + "\n\n完整报错已记录到：\n" + *log_path + "\n\n请把这段信息与该日志文件发给客服，以便定位原因。" +
           HELP_HINT;
}

std::string report_not_saved_text(const std::optional<SaveFailure>& failure) {
    const std::string after =
        "\n\n可以重新选择保存位置；选择「不保存，继续」则进入第③步，需要这份报告时可点“上一步”重新检查。";
    if (!failure) return "本次检查报告尚未保存：未选择保存位置。" + after;
    return "检查报告未能保存到：\n" + failure->path + "\n\n（" + failure->message + "）" + after;
}

std::string reports_exist_text(const std::vector<std::string>& now, const std::vector<std::string>& free) {
    std::string t = "导出时会在论文旁写入报告，但以下文件已存在：\n";
    for (const auto& p : now) t += "\n" + p;
    t += "\n\n选择「另存为新文件名」，报告将另存为：\n";
    for (const auto& p : free) t += "\n" + p;
    t += "\n\n选择「覆盖原文件」，以上已有文件将被本次报告替换。";
    return t;
}

std::string resave_question(const std::string& earlier, bool target_exists) {
    return "检查报告之前已保存过：\n" + last_component(earlier) + "\n\n确定要再次保存" +
           (target_exists ? "（覆盖）" : "") + "吗？";
}

}  // namespace qorv::gui::wizard
