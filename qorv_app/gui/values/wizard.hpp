// The desktop program's wizard as plain values: what the steps card shows in each state, the
// guards of a step start, the transitions after a step, which profile a step uses, the names
// of saved and exported files and the texts of the completion messages. Nothing here touches
// the toolkit, so every decision can be tested without a display.
#pragma once
#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/gui/values/profile_fields.hpp"

namespace qorv::gui::wizard {

inline constexpr int N_STEPS = 3;

struct StepDef {
    const char* key;
    const char* title;
    const char* desc;
};
const std::array<StepDef, N_STEPS>& step_defs();
// Whose rules a step follows: a school template's, the manual form's, or the general rules.
enum class RulesFrom { school, manual, general };
// The status line while a step of this mode runs under these rules.
std::string running_status_text(std::string_view mode, RulesFrom rules = RulesFrom::school);

// Colours by role; the window maps them onto the theme.
enum class Tone { ok, run, err, muted, ink, accent };

enum class FixPhase { idle, fixed, saved };

// The wizard state the display and the transitions read and write.
struct State {
    int step_index = 0;
    bool errored = false;
    FixPhase fix_phase = FixPhase::idle;
    bool running = false;
    std::string input_mode = "template";
    bool manual_filled = false;
    std::string template_path;
    bool profile_confirmed = false;
    bool profile_abandoned = false;
};

// ---- display ------------------------------------------------------------------------------

enum class MarkLook { done, failed, current, pending };
enum class Action { none, run_step, go_prev, reset_wizard, export_fix };

struct ButtonView {
    std::string text;
    int width = 0;
    Action action = Action::none;  // none: the button keeps its earlier action
    bool enabled = true;
};

struct WizardView {
    std::array<MarkLook, N_STEPS> marks{};
    std::string counter;
    ButtonView next, prev;
};

WizardView wizard_view(const State& s);

// The status bar: colour of its dot and left text, and its two texts. States: "idle",
// "running" (hint: what runs), "next" (step ① or ② done), "fixed" (corrected, not saved),
// "done" (the correction saved), "error".
struct BarView {
    Tone tone;
    std::string left, right;
};
BarView bar_view(std::string_view state, std::string_view hint = {});

// ---- step start and transitions -----------------------------------------------------------

enum class StartVerdict { busy, reset, missing_thesis, need_manual_form, start };
struct StartDecision {
    StartVerdict verdict;
    // Message box for the refusals: its title and text (empty for start and reset).
    std::string title, text;
    bool error_box = false;
};
StartDecision check_start(const State& s, std::string_view thesis_stripped, bool thesis_is_file);
// The rules a step is expected to follow when it starts (the confirmation may still decline
// a template's): the manual form once filled, a chosen template unless its requirements were
// declined, else the general rules.
RulesFrom rules_at_start(const State& s, bool template_is_file);

// A status change that follows a transition: status line, its tone, the status bar state.
struct StatusChange {
    std::string status;
    Tone tone;
    std::string bar;
};
StatusChange on_step_done(State& s, int idx, std::string_view mode);
StatusChange on_step_error(State& s, std::string_view mode);
// nullopt: nothing happens (running, or on the first step).
std::optional<StatusChange> go_prev(State& s);
StatusChange reset(State& s);

// ---- which profile a step uses ------------------------------------------------------------

// Where the profile in force came from: a template extraction (with the template's path) or
// the manual form. A profile is only reused for the template it was extracted from.
struct ProfileOrigin {
    enum Kind { none, template_file, manual } kind = none;
    std::string template_path;
};

enum class EnsureKind { general, use, extract };
struct EnsureDecision {
    EnsureKind kind;
    std::string path;  // the profile to use, or the template to extract from
};
EnsureDecision ensure_decision(bool abandoned, std::string_view profile_stripped, bool profile_is_file,
                               const ProfileOrigin& origin, std::string_view template_stripped,
                               bool template_is_file);

// Step one's choice.
enum class ProfileStepKind { use_manual, need_form, extract, general_rules };
ProfileStepKind profile_step_kind(std::string_view input_mode, bool manual_filled,
                                  std::string_view manual_profile_path, bool template_is_file);

// Before a check or a correction: the first rule that applies (ask = show the dialog when the
// file parses).
enum class ConfirmRule { manual_profile, none, no_file, confirmed, ask };
ConfirmRule confirm_rule(std::string_view input_mode, bool manual_filled,
                         std::string_view manual_profile_path, const std::optional<std::string>& ensured,
                         bool ensured_is_file, bool confirmed);

// Stores each correction of the confirmation dialog at its key path (later ones win); a value
// of a numeric requirement is stored as a number, and a margin in centimetres also gets its
// twips counterpart (decimal text) under the edge name in the same page map. Each key
// stored is marked as the student's in its record (docxutils::mark_edited).
void apply_edits(Json& profile, const std::vector<ProfileEdit>& edits);

// The profile stage's printed text counts as a profile when it parses and is not null.
bool is_profile_text(std::string_view text);

// ---- files --------------------------------------------------------------------------------

std::string sha1_hex(std::string_view data);
// "qorv_profile_<10 hex>.json" for a template path, in `tmpdir`.
std::string template_profile_path(const std::string& tmpdir, const std::string& template_path);
// "qorv_manual_profile_<10 hex>.json" for the manual form's values (without "_remember").
std::string manual_profile_path(const std::string& tmpdir, const Json& values);
// The values as one JSON line with sorted keys, ", " and ": " (the hashed form).
std::string sorted_json_line(const Json& values);

// The path without the last extension of its last component (a leading dot is no extension).
std::string base_no_ext(const std::string& path);
std::string folder_part(const std::string& path);
std::string last_component(const std::string& path);

struct SaveSuggestion {
    std::string initial_dir;  // empty: the dialog's own default
    std::string initial_file;
};
SaveSuggestion check_report_suggestion(const std::string& thesis_stripped);
SaveSuggestion export_suggestion(const std::string& thesis_stripped);

// The files of one correction in its temporary folder.
struct FixNames {
    std::string dst, rep, chk, ref_out;
};
FixNames fix_names(const std::string& folder, const std::string& src);

// Where an export writes, from the chosen target of the corrected thesis.
struct ExportTargets {
    std::string thesis, change_report, check_report;
};
ExportTargets export_targets(const std::string& chosen);

// The first name «base(2).ext», «base(3).ext», ... beside `path` that `taken` does not
// hold.
std::string free_variant(const std::string& path, const std::function<bool(const std::string&)>& taken);

// The first of `targets` that is (as a file) one of `inputs`, or nullopt.
std::optional<std::string> clashing_target(const std::vector<std::string>& targets,
                                           const std::vector<std::string>& inputs);
// The message for a refused target.
std::string refused_target_text(const std::string& target);

// A folder that this program's correction made: under `tmpdir`, named "qorv_fix_...", and the
// folder recorded for that correction.
bool is_own_fix_folder(const std::string& folder, const std::string& recorded, const std::string& tmpdir);

// The system temporary directory (TMPDIR when it names a folder, else /tmp).
std::string temp_dir();
// A new folder "qorv_fix_XXXXXX" in `tmpdir`, readable by its owner only. Throws qorv::WriteError.
std::string make_fix_folder(const std::string& tmpdir);
// Copies content and permission bits to a new file beside `dst`, then renames it over `dst`:
// a failure leaves an existing `dst` whole. Throws qorv::WriteError / qorv::FileError.
void copy_file_atomic(const std::string& src, const std::string& dst);

// The window's internal notes: the last 200 texts, callable from any thread.
class NoteList {
public:
    static constexpr std::size_t LIMIT = 200;
    void add(std::string text);
    std::vector<std::string> snapshot() const;

private:
    mutable std::mutex m_;
    std::deque<std::string> notes_;
};

// ---- texts --------------------------------------------------------------------------------

// The completion message of a check saved at `out_md`; it names the rules a correction
// would follow: the school's, the student's own, or the general rules.
std::string check_done_text(const std::string& out_md, RulesFrom rules = RulesFrom::school);
std::string fix_done_text(const std::string& dst, const std::optional<std::string>& chk,
                          const std::optional<std::string>& rep);
// The message of a failed correction; it names the fix error log only when this failure was
// written there (`log_path`), never a log that holds nothing of it.
std::string fix_error_text(const std::string& err, const std::optional<std::string>& log_path);
std::string fix_log_path(const std::string& tmpdir);
// The question before a second save of the check report; "（覆盖）" only when the chosen
// file exists already.
std::string resave_question(const std::string& earlier, bool target_exists);
// Why a check report is not saved: no place chosen (nullopt), or a write that failed.
struct SaveFailure {
    std::string path, message;
};
std::string report_not_saved_text(const std::optional<SaveFailure>& failure);
// The question before an export whose reports would replace files already there (`now`),
// with the free names they would take instead (`free`).
std::string reports_exist_text(const std::vector<std::string>& now, const std::vector<std::string>& free);

}  // namespace qorv::gui::wizard
