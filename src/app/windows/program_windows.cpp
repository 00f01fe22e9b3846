#include "app/windows/program_windows.h"

#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/main_window.h"
#include "app/windows/preview_window.h"
#include "app/windows/properties_dialog.h"
#include "app/windows/settings_dialog.h"

#include <QApplication>

// Resources of a static library must be registered by hand.
static void InitResources() {
  Q_INIT_RESOURCE(glyphs);
  Q_INIT_RESOURCE(icons);
}

namespace fw {

FramewellWindows::FramewellWindows(UiServices& ui, TimerClock* clock) {
  InitResources();
  // Every window of the program carries its icon (the task bar's and the
  // window frame's).
  QApplication::setWindowIcon(ProgramWindowIcon());
  main_ = std::make_unique<MainWindow>(ui);
  preview_ = new PreviewWindow(main_.get(), ui, clock);
  about_ = new AboutBox(main_.get(), ui);
  properties_ = new PropertiesDialog(main_.get(), ui);
  settings_ = new SettingsDialog(main_.get(), ui);
  help_ = new HelpWindow(main_.get(), ui);
  preview_->SetHelpWindow(help_);
  properties_->SetHelpWindow(help_);
  settings_->SetHelpWindow(help_);
  main_->ConnectWindows(preview_, about_, properties_, settings_, help_);
}

FramewellWindows::~FramewellWindows() = default;

}  // namespace fw
