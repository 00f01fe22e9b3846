// The windows of the program over the UiServices double, for tests that
// drive the main window's handlers as a user would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/qt_main_loop.h"
#include "gif/gif_image.h"
#include "support/fake_ui_services.h"

namespace fw::testing {

// Lets the event loop run until `done` holds or `ms` milliseconds passed;
// false when time ran out first.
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

  TForm1& Form() { return windows_->Form1(); }
  TForm5& Settings() { return windows_->Form5(); }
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
  // Gives frame i a picture of the given size (24 bits, one colour).
  void GivePicture(int index, int width, int height, TColor color = clRed);
  // True when every frame-dependent control has this enabled state.
  bool FrameControlsEnabled(bool enabled);

  // A fresh folder for files written by the test.
  std::filesystem::path TempDir();

  FakeUiServices ui_;
  // The preview's timer ticks through the event loop; errors of ticks go to
  // ui_'s error boxes.
  QtMainLoop main_loop_;
  std::unique_ptr<FramewellWindows> windows_;
  std::filesystem::path temp_dir_;
};

// GIF bytes for the tests (1 x 1 frames, two-colour global table black/white).
// Frame i has the delay delays[i] (hundredths of a second) and pixel index
// pixels[i].
std::vector<uint8_t> TinyGif(const std::vector<int>& delays_cs, const std::vector<int>& pixels);
// A file with a header, a logical screen and the trailer, but no image.
std::vector<uint8_t> GifWithoutImages();
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// True when the message is the placeholder of a reader or writer that is not
// built yet; tests that need them skip then.
bool IsNotBuiltYet(const std::string& message);

}  // namespace fw::testing
