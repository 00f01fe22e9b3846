// Fixed texts of the editor that more than one file needs.
#pragma once

namespace fw {

// The application title: taskbar caption and caption of every message box
// and error box for the whole run.
inline constexpr const char* kApplicationTitle = "Framewell v1.0";
// The main window's own title (it names a later version than the
// application title; both are shown as they are).
inline constexpr const char* kMainWindowTitle = "Framewell v1.1";
// Put between kMainWindowTitle and the file name.
inline constexpr const char* kTitleFileSeparator = " - ";

}  // namespace fw
