// The windows of the program over the UiServices double, for tests that
// drive the main window's handlers as a user would. The headers of the main
// window's and the settings dialog's controls come with it; a test includes
// the other windows it opens.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/editor.h"
#include "app/qt/qt_main_loop.h"
#include "app/widgets/color_combo_box.h"
#include "app/widgets/picture_control.h"
#include "app/widgets/status_bar.h"
#include "app/windows/main_window.h"
#include "app/windows/program_windows.h"
#include "app/windows/settings_dialog.h"
#include "gif/gif_image.h"
#include "support/editor_fixture.h"
#include "support/fake_ui_services.h"
#include "support/manual_main_loop.h"

namespace fw::testing {

// Lets the event loop run until `done` holds or `ms` milliseconds passed;
// false when time ran out first. For what must happen; what must not happen
// is checked against the hand-moved clock, or against a reference timer
// that ticked meanwhile.
template <typename Pred>
bool PumpUntil(Pred done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MainWindow& Form() { return windows_->Main(); }
  SettingsDialog& Settings() { return windows_->Settings(); }
  Editor& Ed() { return Form().EditorState(); }
  TGIFImage& Doc() { return Ed().Document(); }
  std::string Status(int panel) { return Form().StatusText(panel).toStdString(); }
  std::string Title() { return Form().windowTitle().toStdString(); }

  // Settings as the settings dialog holds them.
  void SetDefaults(const std::string& delay, int method);
  // Adds frames and tags each with its delay (typed into the delay edit), so
  // that frames can be told apart after moves.
  void AddTaggedFrames(const std::vector<int>& delays);
  std::vector<int> Delays();
  // Makes frame i current by stepping with Previous/Next.
  void GoTo(int index);
  // Presses the key as the user would: the event goes to `target` (the
  // control with the focus, or the window itself when no control has it).
  void Press(QKeyCombination keys, QWidget* target = nullptr);
  // Gives frame i a picture of the given size (24 bits, one colour).
  void GivePicture(int index, int width, int height, TColor color = clRed) {
    GiveFramePicture(Doc(), index, width, height, color);
  }
  // True when every frame-dependent control has this enabled state.
  bool FrameControlsEnabled(bool enabled);
  // Status panel 0 and the cursor are back to normal (after a read or write).
  void ExpectIdle();
  // Records status panel 0 in busy_status_ each time the busy cursor appears.
  void WatchBusyStatus();

  // A fresh folder for files written by the test.
  std::filesystem::path TempDir() { return temp_.Path(); }

  FakeUiServices ui_;
  // The preview's timer ticks through the event loop; errors of ticks go to
  // ui_'s error boxes.
  QtMainLoop main_loop_;
  // The preview's timer sleeps on this clock: no tick comes unless a test
  // moves it on.
  test::ManualClock preview_clock_;
  std::unique_ptr<FramewellWindows> windows_;
  std::vector<std::string> busy_status_;
  TempFolder temp_;
};

}  // namespace fw::testing
