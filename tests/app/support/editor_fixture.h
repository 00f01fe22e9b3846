// The editor without a window, for tests of its logic that need no Qt (and
// so run in the sanitizer build too): a view that records what the main
// window would show, the UiServices double, and the settings of a run
// without a settings file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/editor/editor.h"
#include "support/fake_ui_services.h"

namespace fw::testing {

// The screen side of the commands as the main window implements it, down to
// its change handlers: text the editor writes into the delay edit (when it
// differs) and into the comment memo runs the editor's handler, as typing
// would, while the handlers are attached.
class RecordingView : public EditorView {
 public:
  explicit RecordingView(UiServices& ui) : ui_(ui) {}
  void Attach(Editor& editor) { editor_ = &editor; }

  void ShowPicture(TBitmap* picture) override;
  void FitPictureBox() override { picture_box = FitPictureBoxSize(picture_width, picture_height); }
  void SetStatusText(int panel, const std::string& text) override { status[panel] = text; }
  void SetTitle(const std::string& text) override { title = text; }
  void SetFrameCommandsEnabled(bool enabled) override { frame_commands_enabled = enabled; }
  void SetSizeText(const std::string& text) override { size_text = text; }
  void SetColorCountText(const std::string& text) override { color_count_text = text; }
  void SetDelayText(const std::string& text) override;
  void SetKeyColor(TColor color) override { key_color = color; }
  void SetMethodIndex(int index) override { method_index = index >= 0 && index <= 3 ? index : -1; }
  void SetMethodText(const std::string& text) override;
  void SetCommentText(const std::string& text) override;
  void SetPanelHandlersAttached(bool attached) override { handlers_attached_ = attached; }

  std::string status[2];
  std::string title;
  bool frame_commands_enabled = false;
  // The picture shown (0 x 0 for none) and the picture control's size.
  bool picture_shown = false;
  int picture_width = 0;
  int picture_height = 0;
  PictureBoxSize picture_box{kPictureBoxMinWidth, kPictureBoxMinHeight};
  // The properties panel.
  std::string size_text, color_count_text, delay_text, method_text, comment_text;
  TColor key_color = clBlack;
  int method_index = -1;

 private:
  UiServices& ui_;
  Editor* editor_ = nullptr;
  bool handlers_attached_ = true;
};

// A fresh folder for the files a test writes, made on first use and removed
// with the folder object (or by Remove).
class TempFolder {
 public:
  TempFolder() = default;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { Remove(); }
  std::filesystem::path Path();
  void Remove();

 private:
  std::filesystem::path path_;
};

// Gives frame `index` of `document` a picture of the given size (24 bits,
// one colour).
void GiveFramePicture(TGIFImage& document, int index, int width, int height, TColor color);

class EditorTest : public ::testing::Test {
 protected:
  // The editor in its start-up state, as the main window creates it.
  EditorTest();

  TGIFImage& Doc() { return editor_.Document(); }
  std::string Status(int panel) const { return view_.status[panel]; }
  // Runs a command as the main window's handlers do: an error that leaves it
  // goes to the error box.
  void Run(const std::function<void()>& command);
  // Makes frame i current by stepping with Previous and Next.
  void GoTo(int index);
  // Gives frame i a picture of the given size (24 bits, one colour).
  void GivePicture(int index, int width, int height, TColor color = clRed) {
    GiveFramePicture(Doc(), index, width, height, color);
  }
  // A fresh folder for files written by the test.
  std::filesystem::path TempDir() { return temp_.Path(); }

  TempFolder temp_;
  FakeUiServices ui_;
  RecordingView view_{ui_};
  Editor editor_{view_, ui_};
};

// GIF bytes for the tests (1 x 1 frames, two-colour global table black/white).
// Frame i has the delay delays[i] (hundredths of a second) and pixel index
// pixels[i].
std::vector<uint8_t> TinyGif(const std::vector<int>& delays_cs, const std::vector<int>& pixels);
// A file with a header, a logical screen and the trailer, but no image.
std::vector<uint8_t> GifWithoutImages();
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// A picture of one colour, w x h, 24 bits.
std::unique_ptr<TBitmap> Solid(int w, int h, TColor colour);
// A size x size picture, 24 bits, in many colours, so that a save reduces
// and codes it; pictures of different `seed`s differ.
std::unique_ptr<TBitmap> ManyColours(int size, int seed);

// True when the message is the placeholder of a reader or writer that is not
// built yet; tests that need them skip then.
bool IsNotBuiltYet(const std::string& message);

}  // namespace fw::testing
