// Fixed texts of the editor that more than one file needs.
#pragma once

#include "framewell_version.h"

namespace fw {

// The program's name and version as the windows show it: the caption of
// every message box and error box, the main window's title, the about box
// and the first help topic. `framewell --version` prints it too.
inline constexpr const char* kApplicationTitle = "Framewell v" FRAMEWELL_VERSION;
// The main window's own title: the same name and version.
inline constexpr const char* kMainWindowTitle = kApplicationTitle;
// Put between kMainWindowTitle and the file name.
inline constexpr const char* kTitleFileSeparator = " - ";
// The name the desktop knows the program by: its executable, its desktop
// entry (framewell.desktop), its icon and the window class docks match.
inline constexpr const char* kDesktopName = "framewell";

}  // namespace fw
