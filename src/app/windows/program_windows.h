// The six windows of the program, created in their fixed order: the main
// window first (closing it ends the program), then the preview window, the
// about box, the GIF properties dialog, the settings dialog and the help
// window. Only the main window is shown at start.
#pragma once

#include <memory>

#include "app/editor/ui_services.h"

namespace fw {

class AboutBox;
class HelpWindow;
class MainWindow;
class PreviewWindow;
class PropertiesDialog;
class SettingsDialog;
class TimerClock;

class FramewellWindows {
 public:
  // The preview's animation timer sleeps on `clock` (null: the steady clock).
  explicit FramewellWindows(UiServices& ui, TimerClock* clock = nullptr);
  ~FramewellWindows();

  MainWindow& Main() { return *main_; }
  PreviewWindow& Preview() { return *preview_; }
  AboutBox& About() { return *about_; }
  PropertiesDialog& Properties() { return *properties_; }
  SettingsDialog& Settings() { return *settings_; }
  HelpWindow& Help() { return *help_; }

 private:
  std::unique_ptr<MainWindow> main_;
  // Owned by main_ as Qt children.
  PreviewWindow* preview_ = nullptr;
  AboutBox* about_ = nullptr;
  PropertiesDialog* properties_ = nullptr;
  SettingsDialog* settings_ = nullptr;
  HelpWindow* help_ = nullptr;
};

}  // namespace fw
