// The two format-requirement dialogs of the main window: the confirmation of a template's
// requirements and the manual format form. Both are modal over the main window, wait in a
// nested event loop until their window is gone, and return the user's answer; neither
// writes a file.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "qorv_app/core/common/json.hpp"
#include "qorv_app/gui/tcl.hpp"
#include "qorv_app/gui/values/profile_fields.hpp"

namespace qorv::gui {

// Shows the requirements of `profile` for review and correction over the main window `root`.
// (true, edits) when confirmed (edits in row order, possibly none); (false, {}) when declined
// or closed. An error while the window is built propagates (the partial window is removed).
std::pair<bool, std::vector<ProfileEdit>> profile_confirm_dialog(tcl::Interp& ip, const std::string& root,
                                                                 const Json& profile);

// The manual format form over `root`, pre-filled from `init`, its remember box starting as
// `remember`. (true, values) when confirmed, values holding "_remember" (true/false) beside
// the form's values; (false, {}) when cancelled or closed.
std::pair<bool, Json> manual_profile_dialog(tcl::Interp& ip, const std::string& root, const Json& init,
                                            bool remember);

}  // namespace qorv::gui
