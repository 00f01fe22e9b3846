/*
 * Builds the program's windows anew for each test and drives them through their own handlers and
 * Qt events. SetUp installs the hooks and the main loop before it creates the windows, and
 * TearDown takes everything down again with the windows first.
 */
#include "support/window_fixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/editor/command_guard.h"
#include "platform/bitmap.h"
#include "platform/ui_hooks.h"

namespace fw::testing {

void WindowTest::SetUp() {
  InstallUiHooks(ui_);
  InstallMainLoop(main_loop_, ui_);
  windows_ = std::make_unique<FramewellWindows>(ui_, &preview_clock_);
  // Never the settings file beside the test program.
  Settings().SetFileName((TempDir() / "frwl.ini").string());
}

void WindowTest::TearDown() {
  // The windows go while the main loop and hooks they were created under are still installed.
  windows_.reset();
  UninstallMainLoop();
  // Empty hooks keep later code from reaching this test's ui_ once it is destroyed.
  SetUiHooks(UiHooks{});
  temp_.Remove();
}

void WindowTest::SetDefaults(const std::string& delay, int method) {
  Settings().delayEdit->setText(QString::fromStdString(delay));
  Settings().methodCombo->setCurrentIndex(method);
}

void WindowTest::AddTaggedFrames(const std::vector<int>& delays) {
  for (int delay : delays) {
    Form().onAddClicked();
    // Relies on the added frame being current, since the delay edit changes the current frame.
    Form().delayEdit->setText(QString::number(delay));
  }
}

std::vector<int> WindowTest::Delays() {
  std::vector<int> delays;
  for (int i = 0; i < Doc().FrameCount(); ++i) delays.push_back(Doc().FrameAt(i)->Delay());
  return delays;
}

void WindowTest::Press(QKeyCombination keys, QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, keys.key(), keys.keyboardModifiers());
  QApplication::sendEvent(target ? target : &Form(), &press);
  QKeyEvent release(QEvent::KeyRelease, keys.key(), keys.keyboardModifiers());
  QApplication::sendEvent(target ? target : &Form(), &release);
}

void WindowTest::GoTo(int index) {
  while (Ed().CurrentFrame() > index) Form().onPreviousClicked();
  while (Ed().CurrentFrame() < index) Form().onNextClicked();
}

// Not a plain negation: with a mix of enabled and disabled controls, both
// FrameControlsEnabled(true) and FrameControlsEnabled(false) return false.
bool WindowTest::FrameControlsEnabled(bool enabled) {
  for (QWidget* control : Form().FrameDependentControls()) {
    if (control->isEnabled() != enabled) return false;
  }
  return true;
}

void WindowTest::ExpectIdle() {
  EXPECT_EQ(Status(0), "");
  EXPECT_FALSE(ui_.busy);
}

void WindowTest::WatchBusyStatus() {
  // Takes the place of any earlier on_busy_change callback. The status text has to be set before
  // the cursor turns busy to be caught here.
  ui_.on_busy_change = [this](bool busy) {
    if (busy) busy_status_.push_back(Status(0));
  };
}

}  // namespace fw::testing
