/*
 * Runs the editor against a view that only records. Text the editor writes into the delay or
 * comment field is stored and then handed back to the editor through RunCommand, as a window's
 * change handler would do, so one command can run inside another. EditorTest joins view and editor
 * in its constructor and sends its own commands through the same RunCommand. The free functions
 * make the pictures, GIF bytes and files that tests feed in.
 */
#include "support/editor_fixture.h"

#include <fstream>
#include <iterator>
#include <random>

#include "app/editor/command_guard.h"
#include "platform/bitmap.h"

namespace fw::testing {

void RecordingView::ShowPicture(TBitmap* picture) {
  picture_shown = picture != nullptr && !picture->Empty();
  picture_width = picture_shown ? picture->Width() : 0;
  picture_height = picture_shown ? picture->Height() : 0;
}

void RecordingView::SetDelayText(const std::string& text) {
  if (text == delay_text) return;
  // Stored before the handler runs, so that a nested call with the same text stops at the
  // comparison above instead of calling the editor again.
  delay_text = text;
  if (handlers_attached_ && editor_) RunCommand(ui_, [this, text] { editor_->DelayChanged(text); });
}

void RecordingView::SetMethodText(const std::string& text) {
  method_text = text;
  method_index = -1;
}

void RecordingView::SetCommentText(const std::string& text) {
  // The memo keeps its lines apart with "\n" alone.
  std::string lines;
  // "a\r\nb\rc" becomes "a\nb\nc": a pair gives one break, and so does a lone "\r".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  comment_text = lines;
  if (handlers_attached_ && editor_) RunCommand(ui_, [this, lines] { editor_->CommentChanged(lines); });
}

EditorTest::EditorTest() {
  // The view is constructed before the editor, which takes it by reference, so it can learn of the
  // editor only here; until then its handlers are skipped.
  view_.Attach(editor_);
  editor_.Start();
}

void EditorTest::Run(const std::function<void()>& command) { RunCommand(ui_, command); }

void EditorTest::GoTo(int index) {
  while (editor_.CurrentFrame() > index) Run([this] { editor_.PreviousFrame(); });
  while (editor_.CurrentFrame() < index) Run([this] { editor_.NextFrame(); });
}

void GiveFramePicture(TGIFImage& document, int index, int width, int height, TColor color) {
  TBitmap picture;
  picture.Allocate(width, height, TPixelFormat::pf24bit);
  picture.Canvas().SetBrushColor(color);
  picture.Canvas().FillRect(Rect(0, 0, width, height));
  document.FrameAt(index)->ReplacePicture(picture);
}

std::filesystem::path TempFolder::Path() {
  if (path_.empty()) {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("framewell_app_test_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  return path_;
}

void TempFolder::Remove() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form does not throw on a filesystem error, which matters because the destructor
  // comes through here.
  std::filesystem::remove_all(path_, ec);
  // With the path cleared, a second Remove does nothing and a later Path starts a new folder.
  path_.clear();
}

// `pixels` needs an entry for each delay, and a delay must fit 16 bits: 300 is stored low byte
// first, as 0x2C, 0x01.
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
    // Codes fill each byte from its low bit up. For p = 1 the first byte is 0x04 | 0x08 | 0x40 =
    // 0x4C, and the end code's top bit spills into the second as 0x01. The second 2 is the block
    // length; the last 0 ends the data.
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

std::unique_ptr<TBitmap> Solid(int w, int h, TColor colour) {
  auto picture = std::make_unique<TBitmap>();
  picture->Allocate(w, h, TPixelFormat::pf24bit);
  picture->Canvas().SetBrushColor(colour);
  picture->Canvas().FillRect(Rect(0, 0, w, h));
  return picture;
}

std::unique_ptr<TBitmap> ManyColours(int size, int seed) {
  auto picture = std::make_unique<TBitmap>();
  picture->Allocate(size, size, TPixelFormat::pf24bit);
  for (int y = 0; y < size; ++y) {
    uint8_t* row = picture->ScanLine(y);
    for (int x = 0; x < size; ++x) {
      // The casts wrap at 256: x = 30 with seed 5 gives 275, stored as 19.
      row[3 * x] = uint8_t(x * 9 + seed);
      row[3 * x + 1] = uint8_t(y * 7);
      row[3 * x + 2] = uint8_t(x ^ (y + seed));
    }
  }
  return picture;
}

bool IsNotBuiltYet(const std::string& message) { return message.find("not built yet") != std::string::npos; }

}  // namespace fw::testing
