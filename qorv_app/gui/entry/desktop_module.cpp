// The desktop window as a module that the program entry loads at run time, so that a machine
// without Tcl/Tk gets a plain message instead of a loader error.
#include "qorv_app/gui/app.hpp"

extern "C" __attribute__((visibility("default"))) int qorv_desktop_main() { return qorv::gui::run_desktop(); }
