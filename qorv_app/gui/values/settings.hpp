// Settings of the desktop window that the theme does not hold: the contact hint appended to
// the message of a failed correction or export, and the footer's contact line.
#pragma once

namespace qorv::gui::wizard {

// The version the window shows (the same text as qorv::buildinfo::APP_VERSION).
inline constexpr const char* APP_VERSION = "1.3.134";

inline constexpr const char* HELP_HINT =
    "\n\n如遇问题，请先查看「帮助」，或通过官网留言联系我们的客服。";
inline constexpr const char* FOOTER_CONTACT_TEXT = "意见与反馈：请通过官网留言";

}  // namespace qorv::gui::wizard
