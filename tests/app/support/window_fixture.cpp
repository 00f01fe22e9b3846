#include "support/window_fixture.h"

#include <QComboBox>
#include <QLineEdit>

#include <random>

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
  windows_.reset();
  UninstallMainLoop();
  SetUiHooks(UiHooks{});
  if (!temp_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(temp_dir_, ec);
  }
}

void WindowTest::SetDefaults(const std::string& delay, int method) {
  Settings().delayEdit->setText(QString::fromStdString(delay));
  Settings().methodCombo->setCurrentIndex(method);
}

void WindowTest::AddTaggedFrames(const std::vector<int>& delays) {
  for (int delay : delays) {
    Form().onAddClicked();
    Form().delayEdit->setText(QString::number(delay));
  }
}

std::vector<int> WindowTest::Delays() {
  std::vector<int> delays;
  for (int i = 0; i < Doc().FrameCount(); ++i) delays.push_back(Doc().FrameAt(i)->Delay());
  return delays;
}

void WindowTest::GoTo(int index) {
  while (Ed().CurrentFrame() > index) Form().onPreviousClicked();
  while (Ed().CurrentFrame() < index) Form().onNextClicked();
}

void WindowTest::GivePicture(int index, int width, int height, TColor color) {
  TBitmap picture;
  picture.Allocate(width, height, TPixelFormat::pf24bit);
  picture.Canvas().SetBrushColor(color);
  picture.Canvas().FillRect(Rect(0, 0, width, height));
  Doc().FrameAt(index)->ReplacePicture(picture);
}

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
  ui_.on_busy_change = [this](bool busy) {
    if (busy) busy_status_.push_back(Status(0));
  };
}

std::filesystem::path WindowTest::TempDir() {
  if (temp_dir_.empty()) {
    std::random_device rd;
    temp_dir_ = std::filesystem::temp_directory_path() / ("framewell_app_test_" + std::to_string(rd()));
    std::filesystem::create_directories(temp_dir_);
  }
  return temp_dir_;
}

}  // namespace fw::testing
