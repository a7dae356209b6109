// The manual format form as plain values: its table of rows and choice lists, the collection
// of the entered values, the profile built from them, and the remembered form in the user's
// settings folder. Nothing here touches a widget.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qorv_app/core/common/json.hpp"

namespace qorv::gui::detail {

// One row of the form; a section header has no key (and no kind or hint).
struct FormRow {
    std::string label;
    std::optional<std::string> key;
    std::optional<std::string> kind;
    std::optional<std::string> hint;
};
// The 70 rows of the manual form (11 section headers, 59 fields), in order.
const std::vector<FormRow>& MANUAL_FORM();
std::vector<FormRow> build_manual_form();

const std::vector<std::string>& MANUAL_ZH_FONTS();
const std::vector<std::string>& MANUAL_EN_FONTS();
const std::vector<std::string>& MANUAL_SIZES();
const std::vector<std::string>& MANUAL_ALIGNS();
const std::vector<std::string>& MANUAL_LINE_TYPES();

// The control tag a kind records: "combo_edit", "combo", "bool" or "text".
std::string control_tag(const std::string& kind);

// One control of the dialog as the confirm step reads it.
struct ControlState {
    std::string key;
    std::string tag;      // "bool" or a text tag
    bool ticked = false;  // for "bool"
    std::string text;     // for the others
};
// The form's values (ManualFormValues): ticked boxes as true, trimmed non-empty texts, in
// form order; while ref_use_default is ticked no reference title or entry key.
Json collect_manual_values(const std::vector<ControlState>& controls);

// The margin of an edge that the form leaves blank, as its margin section says.
inline constexpr double BLANK_MARGIN_CM = 2.5;

// The format profile that the values ask for. It states all four margins: those typed, and
// BLANK_MARGIN_CM for the others. A value that its field cannot read is left out.
Json build_manual_profile(const Json& values);

// Why the form's values cannot be confirmed, or nullopt: a value that its field cannot read
// (the text names the units it takes: «2.5cm», «2字符», «0.5行», «20磅»), a spacing, line
// value, indent or margin below 0 or beyond what Word takes, a fixed line spacing below 6
// points, or a line value without the line type that uses it (or a fixed type without its
// value). The text names the section and the field.
std::optional<std::string> manual_form_refusal(const Json& values);

// ---- the remembered form ------------------------------------------------------------------

// The per-user settings folder's name inside the home directory.
inline constexpr const char* SETTINGS_DIR_NAME = ".gaojiang";
// home/SETTINGS_DIR_NAME/manual_profile.json; without a home, that of the current user.
std::string manual_config_path(const std::string& home);
std::string manual_config_path();
// The file's text: {"values": ..., "remember": true} on one line, non-ASCII as itself.
std::string manual_config_text(const Json& values);
// Writes the remembered form whole (a temporary file beside it, renamed over it) into a
// settings folder created owner-only. A failure only calls `note` with
// "[手动配置保存失败] " and its message.
void save_manual_config(const std::string& path, const Json& values,
                        const std::function<void(const std::string&)>& note);
// The file's top-level object, or nullopt (no regular file, unreadable, not JSON, not an
// object, or a "values" member that is not an object).
std::optional<Json> load_manual_config(const std::string& path);
// Removes the file when a regular file is there; failures are ignored.
void delete_manual_config(const std::string& path);

}  // namespace qorv::gui::detail
