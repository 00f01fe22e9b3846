#include "support/window_fixture.h"

#include <QComboBox>
#include <QLineEdit>

#include <fstream>
#include <iterator>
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

std::vector<uint8_t> TinyGif(const std::vector<int>& delays_cs, const std::vector<int>& pixels) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a',
                            1, 0, 1, 0,  // logical screen 1 x 1
                            0x80,        // global table of 2 entries
                            0, 0,        // background, aspect
                            0, 0, 0, 255, 255, 255};
  for (size_t i = 0; i < delays_cs.size(); ++i) {
    const int d = delays_cs[i];
    // Graphic control extension: disposal 0, no transparency, the delay.
    b.insert(b.end(), {0x21, 0xF9, 4, 0, uint8_t(d & 0xFF), uint8_t(d >> 8), 0, 0});
    // Image descriptor at (0, 0), 1 x 1, no local table.
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    // LZW, minimum code size 2: clear (4), the pixel, end (5) in 3-bit codes.
    const uint8_t p = uint8_t(pixels[i] & 1);
    b.insert(b.end(), {2, 2, uint8_t(0x04 | (p << 3) | 0x40), 0x01, 0});
  }
  b.push_back(0x3B);
  return b;
}

std::vector<uint8_t> GifWithoutImages() {
  return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsNotBuiltYet(const std::string& message) { return message.find("not built yet") != std::string::npos; }

}  // namespace fw::testing
