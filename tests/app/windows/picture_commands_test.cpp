// Pictures in and out of the current frame: Load picture (BMP, JPEG, GIF,
// icon, PNG, chosen by extension), a picture file appended as a new frame,
// Paste and Copy through the clipboard (PNG data of other programs
// included), and Save current picture as GIF, JPEG, BMP or PNG.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/editor/picture_io.h"
#include "app/qt/qt_bitmap.h"
#include "app/qt/qt_picture_clipboard.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/jpeg.h"
#include "platform/png.h"
#include "support/gif_builder.h"
#include "support/png_builder.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

// ---- Fixtures built in the test -------------------------------------------------

// A bitmap of `bits` (1, 4, 8: indices; 24, 32: colours) from top-down rows.
// For indexed bitmaps each value is a palette index; for the others a TColor.
std::unique_ptr<TBitmap> MakeBitmap(int bits, const TPalette& palette, const std::vector<std::vector<uint32_t>>& rows) {
  const int h = int(rows.size());
  const int w = int(rows[0].size());
  const size_t stride = size_t(DibStride(uint64_t(w), bits));
  std::vector<uint8_t> pixels(stride * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* line = pixels.data() + size_t(h - 1 - y) * stride;  // bottom-up
    for (int x = 0; x < w; ++x) {
      const uint32_t v = rows[size_t(y)][size_t(x)];
      switch (bits) {
        case 4: line[x / 2] |= uint8_t((x & 1) ? (v & 0x0F) : (v << 4)); break;
        case 8: line[x] = uint8_t(v); break;
        case 24:
          line[3 * x] = GetBValue(v);
          line[3 * x + 1] = GetGValue(v);
          line[3 * x + 2] = GetRValue(v);
          break;
        default: ADD_FAILURE() << "bits " << bits;
      }
    }
  }
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->AdoptPixels(w, h, bits, palette, std::move(pixels));
  return bitmap;
}

TPalette SixteenColours() {
  TPalette palette;
  for (int i = 0; i < 16; ++i) palette.push_back(TRGBQuad{uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 8), 0});
  return palette;
}

// A 4-bit, 16-colour picture of 5 x 3.
std::unique_ptr<TBitmap> SixteenColourPicture() {
  return MakeBitmap(4, SixteenColours(), {{0, 1, 2, 3, 4}, {15, 14, 13, 12, 11}, {5, 6, 7, 8, 9}});
}

// A 24-bit picture: red and lime stripes, `w` x `h`.
std::unique_ptr<TBitmap> StripedPicture(int w, int h) {
  std::vector<std::vector<uint32_t>> rows(size_t(h), std::vector<uint32_t>(size_t(w), 0));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) rows[size_t(y)][size_t(x)] = (x % 2) ? clLime : clRed;
  }
  return MakeBitmap(24, {}, rows);
}

// An image at (0, 0) of the given size and top-down pixel indices.
test::ImageDesc Img(uint16_t width, uint16_t height, test::Bytes pixels) {
  test::ImageDesc shape;
  shape.width = width;
  shape.height = height;
  shape.pixels = std::move(pixels);
  return shape;
}

test::ScreenDesc Screen(uint16_t width, uint16_t height, const test::ColorTableDesc& table) {
  test::ScreenDesc shape;
  shape.width = width;
  shape.height = height;
  shape.global_table = table;
  return shape;
}

// One colour all over: JPEG keeps it (stripes a pixel wide would be
// blurred by its colour subsampling).
std::unique_ptr<TBitmap> SolidPicture(int w, int h, TColor colour) {
  return MakeBitmap(24, {}, std::vector<std::vector<uint32_t>>(size_t(h), std::vector<uint32_t>(size_t(w), colour)));
}

// Two frames: frame 0 of 3 x 2 (red, lime, blue / white, black, red) with a
// transparent index, frame 1 of 2 x 2 all white.
std::vector<uint8_t> AnimatedGif() {
  using test::ColorTableDesc;
  const ColorTableDesc table{{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 3};
  return test::GifBuilder()
      .Header()
      .Screen(Screen(3, 2, table))
      .GraphicControl(10, 1, uint8_t(1))
      .Image(Img(3, 2, {2, 3, 4, 1, 0, 2}))
      .GraphicControl(20, 1)
      .Image(Img(2, 2, {1, 1, 1, 1}))
      .Trailer()
      .Build();
}

// An icon file of one 3 x 2 image of 32 bits: the top row red, lime, blue;
// the bottom row fully transparent, white, black.
std::vector<uint8_t> IconFile() {
  std::vector<uint8_t> image = {40, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0,  // size, width 3, height 2 x 2
                                1, 0, 32, 0};                         // planes, bits
  image.resize(40, 0);
  // Colour rows bottom-up (blue, green, red, alpha), then the AND mask rows
  // (1 bit a pixel, rows of 4 bytes).
  const std::vector<uint8_t> bottom = {0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255};
  const std::vector<uint8_t> top = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255};
  image.insert(image.end(), bottom.begin(), bottom.end());
  image.insert(image.end(), top.begin(), top.end());
  image.insert(image.end(), {0x80, 0, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0, 3, 2, 0, 0, 1, 0, 32, 0};
  const uint32_t size = uint32_t(image.size());
  file.insert(file.end(), {uint8_t(size), uint8_t(size >> 8), 0, 0, 22, 0, 0, 0});
  file.insert(file.end(), image.begin(), image.end());
  return file;
}

// A 3 x 2 RGBA PNG: a red, lime and blue top row; the bottom row clear,
// red, clear.
std::vector<uint8_t> SpritePng() {
  test::PngDesc d;
  d.width = 3;
  d.height = 2;
  d.color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  d.samples = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  //
               9, 9, 9, 0,     255, 0, 0, 255, 9, 9, 9, 20};
  return test::BuildPng(d);
}

// A 2 x 2 opaque RGB PNG: lime everywhere.
std::vector<uint8_t> OpaquePng() {
  test::PngDesc d;
  d.width = 2;
  d.height = 2;
  d.color_type = PNG_COLOR_TYPE_RGB;
  d.samples = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
  return test::BuildPng(d);
}

// Same size, same pixel format, same colour at every pixel.
void ExpectSamePicture(TBitmap& actual, TBitmap& expected) {
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  EXPECT_EQ(actual.BitsPerPixel(), expected.BitsPerPixel());
  for (int y = 0; y < expected.Height(); ++y) {
    for (int x = 0; x < expected.Width(); ++x) {
      ASSERT_EQ(actual.PixelColor(x, y), expected.PixelColor(x, y)) << x << "," << y;
    }
  }
}

bool Near(TColor a, TColor b, int tolerance) {
  return std::abs(int(GetRValue(a)) - int(GetRValue(b))) <= tolerance &&
         std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= tolerance &&
         std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= tolerance;
}

class PictureCommands : public WindowTest {
 protected:
  std::string PathOf(const std::string& name) { return (TempDir() / name).string(); }

  void Load(const std::string& path) {
    ui_.AnswerOpen(path);
    Form().onLoadPictureClicked();
  }
  void SavePicture(const std::string& typed, int entry) {
    ui_.AnswerSave(typed, entry);
    Form().onSavePictureClicked();
  }
  TGIFFrame& Frame(int i) { return *Doc().FrameAt(i); }
  // A frame with a known delay, method and transparent colour and a 2 x 2
  // blue picture, shown as current.
  void AddMarkedFrame() {
    Form().onAddClicked();
    Form().delayEdit->setText(QStringLiteral("120"));
    Frame(Ed().CurrentFrame()).SetDisposal(2);
    Frame(Ed().CurrentFrame()).SetKeyColor(clLime);
    GivePicture(Ed().CurrentFrame(), 2, 2, clBlue);
    Ed().ShowCurrentFrame();
    Ed().ShowFrameProperties();
  }
};

// ---- Load picture -----------------------------------------------------------------

TEST_F(PictureCommands, LoadAsksWithTheInsertPictureDialog) {
  Form().onAddClicked();
  ui_.CancelNextDialog();
  Form().onLoadPictureClicked();
  ASSERT_EQ(ui_.open_requests.size(), 1u);
  const FileDialogOptions& asked = ui_.open_requests[0];
  EXPECT_EQ(asked.title, "Вставить картинку");
  EXPECT_EQ(asked.filter,
            "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.png)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.png|"
            "GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|"
            "Bitmaps (*.bmp)|*.bmp|Icons(*.ico)|*.ico|PNG Image (*.png)|*.png");
  EXPECT_EQ(asked.filter_index, 1);
  EXPECT_EQ(asked.default_extension, "");
  EXPECT_EQ(asked.initial_folder, "");
  // Cancelled: the frame has no picture and nothing was said.
  EXPECT_EQ(Frame(0).FrameWidth(), 0);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(PictureCommands, EachKindOfFileBecomesTheFramesPicture) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
    const char* size_text;
    const char* colour_count;
    QSize box;
    // A pixel of the loaded picture and its colour (JPEG: within 24 levels).
    int x, y;
    TColor colour;
    int tolerance;
  };
  const Case kCases[] = {
      {"sixteen.bmp", [](const std::string& p) { SixteenColourPicture()->SaveToFile(p); }, "5x3", "16",
       QSize(333, 255), 4, 1, RGB(11 * 8, 255 - 11 * 16, 11 * 16), 0},
      {"tall.bmp", [](const std::string& p) { StripedPicture(200, 300)->SaveToFile(p); }, "200x300", "0",
       QSize(333, 255), 1, 299, clLime, 0},
      {"Photo.JPG", [](const std::string& p) { WriteJpegFile(p, *SolidPicture(40, 30, clRed), 95); }, "40x30", "0",
       QSize(333, 255), 0, 0, clRed, 24},
      {"wide.jpeg", [](const std::string& p) { WriteJpegFile(p, *SolidPicture(400, 8, clRed), 95); }, "400x8", "0",
       QSize(333, 255), 0, 4, clRed, 24},
      {"anim.gif", [](const std::string& p) { WriteFile(p, AnimatedGif()); }, "3x2", nullptr, QSize(333, 255), 2,
       0, clBlue, 0},
      {"icon.ico", [](const std::string& p) { WriteFile(p, IconFile()); }, "3x2", "0", QSize(333, 255), 1, 0,
       clLime, 0},
      {"Opaque.PNG", [](const std::string& p) { WriteFile(p, OpaquePng()); }, "2x2", "0", QSize(333, 255), 1, 1,
       clLime, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Form().onNewClicked();
    AddMarkedFrame();
    const std::string path = PathOf(c.name);
    c.write(path);
    Load(path);
    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();

    TGIFFrame& frame = Frame(0);
    EXPECT_EQ(Form().sizeLabel->text().toStdString(), c.size_text);
    if (c.colour_count) {
      EXPECT_EQ(Form().colorCountLabel->text().toStdString(), c.colour_count);
    }
    EXPECT_EQ(Form().colorCountLabel->text().toStdString(), std::to_string(frame.PaletteSize()));
    EXPECT_EQ(Form().pictureView->size(), c.box);
    TBitmap& picture = *frame.FrameBitmap();
    EXPECT_EQ(Form().pictureView->Picture().size(), QSize(picture.Width(), picture.Height()));
    EXPECT_TRUE(Near(picture.PixelColor(c.x, c.y), c.colour, c.tolerance))
        << std::hex << picture.PixelColor(c.x, c.y);
    // The rest of the frame and of the panel stays.
    EXPECT_EQ(frame.Delay(), 120);
    EXPECT_EQ(frame.Disposal(), 2);
    EXPECT_EQ(frame.KeyColor(), clLime);
    EXPECT_EQ(Form().delayEdit->text(), "120");
    EXPECT_EQ(Form().methodCombo->currentIndex(), 2);
    EXPECT_EQ(Status(1), "Кадр 1/1");
  }
}

TEST_F(PictureCommands, AnimatedGifGivesItsFirstFramePixelsOnly) {
  AddMarkedFrame();
  const std::string path = PathOf("anim.gif");
  WriteFile(path, AnimatedGif());
  Load(path);
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  TBitmap& picture = *Frame(0).FrameBitmap();
  const TColor expected[2][3] = {{clRed, clLime, clBlue}, {clWhite, clBlack, clRed}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.PixelColor(x, y), expected[y][x]) << x << "," << y;
  }
  // The GIF's transparent colour marks the picture but is not the frame's.
  EXPECT_EQ(Frame(0).KeyColor(), clLime);
}

TEST_F(PictureCommands, LoadedPictureIsWrittenWithTheFramesOwnPropertiesOnSave) {
  // A two-frame file; frame 1 has delay 250 ms, method 3 and red transparent.
  using test::ColorTableDesc;
  const ColorTableDesc table{{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}, 2};
  const std::vector<uint8_t> gif = test::GifBuilder()
                                       .Header()
                                       .Screen(Screen(2, 2, table))
                                       .GraphicControl(10, 1)
                                       .Image(Img(2, 2, {0, 1, 1, 0}))
                                       .GraphicControl(25, 2, uint8_t(2))
                                       .Image(Img(2, 2, {2, 3, 3, 2}))
                                       .Trailer()
                                       .Build();
  const std::string path = PathOf("two.gif");
  WriteFile(path, gif);
  ui_.AnswerOpen(path);
  Form().onOpenClicked();
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  Form().onNextClicked();  // frame 2
  ASSERT_EQ(Frame(1).KeyColor(), clRed);

  const std::string bmp = PathOf("stripes.bmp");
  StripedPicture(7, 5)->SaveToFile(bmp);
  Load(bmp);
  Form().onSaveClicked();  // back to two.gif
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();

  TGIFImage reread;
  reread.LoadFromFile(path);
  ASSERT_EQ(reread.FrameCount(), 2);
  TGIFFrame& frame = *reread.FrameAt(1);
  EXPECT_EQ(frame.Delay(), 250);
  EXPECT_EQ(frame.Disposal(), 2);
  EXPECT_EQ(frame.KeyColor(), clRed);
  EXPECT_EQ(frame.FrameWidth(), 7);
  EXPECT_EQ(frame.FrameHeight(), 5);
  EXPECT_EQ(frame.FrameBitmap()->PixelColor(0, 0), clRed);
  EXPECT_EQ(frame.FrameBitmap()->PixelColor(1, 4), clLime);
  // The first frame is as it was.
  EXPECT_EQ(reread.FrameAt(0)->Delay(), 100);
  EXPECT_EQ(reread.FrameAt(0)->FrameBitmap()->PixelColor(1, 0), clWhite);
}

TEST_F(PictureCommands, UnknownExtensionIsRefusedWithoutReadingTheFile) {
  AddMarkedFrame();
  // A readable JPEG under a name the command does not take.
  const std::string path = PathOf("photo.jpe");
  WriteJpegFile(path, *StripedPicture(9, 9), 90);
  Load(path);
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"Не удалось загрузить файл " + path +
                                                    ": можно загрузить только картинки BMP, JPEG, GIF, PNG и "
                                                    "значки (*.bmp, *.jpg, *.jpeg, *.gif, *.png, *.ico)."}));
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Frame(0).FrameWidth(), 2);
  EXPECT_EQ(Frame(0).FrameBitmap()->PixelColor(0, 0), clBlue);
  EXPECT_EQ(Form().sizeLabel->text(), "2x2");
}

TEST_F(PictureCommands, FileThatDoesNotReadKeepsTheFramesPicture) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file
    const char* error;  // the error box text; null: starts with "JPEG error #"
  } const kCases[] = {
      {"bad.bmp", "BM not really", "Bitmap image is not valid."},
      {"bad.ico", "not an icon", "Icon image is not valid."},
      {"bad.jpg", "\xFF\xD8 cut short", nullptr},
      {"bad.gif", "GIF77a", "Unknown GIF version."},
      {"bad.png", "\x89PNG\r\n\x1A\n cut short", "PNG image is not valid."},
      {"missing.bmp", nullptr, ""},
  };
  AddMarkedFrame();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ui_.errors.clear();
    const std::string path = PathOf(c.name);
    if (c.bytes) WriteFile(path, std::vector<uint8_t>(c.bytes, c.bytes + std::strlen(c.bytes)));
    Load(path);
    ASSERT_EQ(ui_.errors.size(), 1u);
    if (!c.bytes) {
      EXPECT_EQ(ui_.errors[0], "Cannot open file " + path + ": No such file or directory.");
    } else if (c.error) {
      EXPECT_EQ(ui_.errors[0], c.error);
    } else {
      EXPECT_EQ(ui_.errors[0].rfind("JPEG error #", 0), 0u) << ui_.errors[0];
    }
    EXPECT_EQ(Frame(0).FrameWidth(), 2);
    EXPECT_EQ(Frame(0).FrameBitmap()->PixelColor(1, 1), clBlue);
    EXPECT_EQ(Form().sizeLabel->text(), "2x2");
    EXPECT_EQ(Form().pictureView->Picture().size(), QSize(2, 2));
  }
}

// A BMP file of a few hundred bytes that declares a run-length coded 8-bit
// picture of w x h (its data is the end-of-bitmap code alone).
std::vector<uint8_t> DeclaredBmp(uint32_t w, uint32_t h) {
  std::vector<uint8_t> bytes;
  const auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
  };
  const uint32_t offset = 14 + 40 + 256 * 4;
  bytes = {'B', 'M'};
  put(offset + 2, 4), put(0, 4), put(offset, 4);
  put(40, 4), put(w, 4), put(h, 4), put(1, 2), put(8, 2), put(1, 4), put(2, 4), put(2835, 4), put(2835, 4);
  put(256, 4), put(0, 4);
  for (uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
  bytes.push_back(0);
  bytes.push_back(1);
  return bytes;
}

// The core's refusals of a picture by its size reach the user in Russian,
// naming the size and the limit; the frame keeps its picture.
TEST_F(PictureCommands, APictureRefusedForItsSizeIsNamedInRussian) {
  AddMarkedFrame();
  struct Case {
    uint32_t w, h;
    uint64_t budget;
    std::string error;
  } const kCases[] = {
      {16384, 16384, kMaxDecodedBytes, "Рисунок слишком велик: 16384 x 16384 точек (не более 178956970 точек)"},
      {300, 200, 50000,
       "Рисунок слишком велик: 300 x 200 точек не уместятся в 1 ГиБ, отведённый рисункам документа."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.error);
    ui_.errors.clear();
    Doc().SetDecodedBytesLimit(c.budget);
    const std::string path = PathOf("declared.bmp");
    WriteFile(path, DeclaredBmp(c.w, c.h));
    Load(path);
    EXPECT_EQ(ui_.errors, std::vector<std::string>{c.error});
    EXPECT_EQ(Frame(0).FrameWidth(), 2);
    EXPECT_EQ(Frame(0).FrameBitmap()->PixelColor(0, 0), clBlue);
  }
}

TEST_F(PictureCommands, AddWithTheOfferLoadsThePictureIntoTheNewFrame) {
  Settings().offerPictureCheck->setChecked(true);
  const std::string path = PathOf("sixteen.bmp");
  SixteenColourPicture()->SaveToFile(path);
  ui_.AnswerOpen(path);
  Form().onAddClicked();
  ASSERT_EQ(Doc().FrameCount(), 1);
  EXPECT_EQ(Frame(0).FrameWidth(), 5);
  EXPECT_EQ(Frame(0).Delay(), 50);
  EXPECT_EQ(Form().colorCountLabel->text(), "16");

  // Insert offers too; cancelling leaves the new frame without a picture.
  ui_.CancelNextDialog();
  Form().onInsertClicked();
  EXPECT_EQ(ui_.open_requests.size(), 2u);
  EXPECT_EQ(Doc().FrameCount(), 2);
  EXPECT_EQ(Frame(0).FrameWidth(), 0);
  EXPECT_EQ(Frame(1).FrameWidth(), 5);
}

TEST_F(PictureCommands, TransparentPngGivesTheFrameAKeyColourItsPictureDoesNotUse) {
  AddMarkedFrame();  // its transparent colour is lime, which the sprite uses
  const std::string path = PathOf("sprite.png");
  WriteFile(path, SpritePng());
  Load(path);
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  TGIFFrame& frame = Frame(0);
  TBitmap& picture = *frame.FrameBitmap();
  EXPECT_EQ(frame.KeyColor(), clFuchsia);
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), clFuchsia);
  EXPECT_EQ(Ed().DialogColor(), clFuchsia);
  const TColor expected[2][3] = {{clRed, clLime, clBlue}, {clFuchsia, clRed, clFuchsia}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.PixelColor(x, y), expected[y][x]) << x << "," << y;
  // Three colours and the key.
  EXPECT_EQ(Form().colorCountLabel->text(), "4");
  EXPECT_EQ(Form().sizeLabel->text(), "3x2");
  EXPECT_EQ(frame.Delay(), 120);
  EXPECT_EQ(frame.Disposal(), 2);

  // Saved, the clear pixels carry the transparent index.
  ui_.AnswerSave(PathOf("sprite.gif"));
  Form().onSaveAsTriggered();
  ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  TGIFImage reread;
  reread.LoadFromFile(PathOf("sprite.gif"));
  EXPECT_EQ(reread.FrameAt(0)->KeyColor(), clFuchsia);
  EXPECT_EQ(reread.FrameAt(0)->FrameBitmap()->PixelColor(2, 1), clFuchsia);
}

// ---- A picture file as a new frame ------------------------------------------------

TEST_F(PictureCommands, PictureFilesAreAppendedAsNewFramesWithTheDefaults) {
  AddMarkedFrame();
  const std::string sprite = PathOf("sprite.png");
  const std::string sixteen = PathOf("sixteen.bmp");
  WriteFile(sprite, SpritePng());
  SixteenColourPicture()->SaveToFile(sixteen);
  // The offer of a picture on Add does not open a dialog here.
  Settings().offerPictureCheck->setChecked(true);
  Ed().AppendPictureFrame(sprite);
  Ed().AppendPictureFrame(sixteen);
  EXPECT_TRUE(ui_.open_requests.empty());
  EXPECT_TRUE(ui_.errors.empty());

  ASSERT_EQ(Doc().FrameCount(), 3);
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  EXPECT_EQ(Status(1), "Кадр 3/3");
  EXPECT_EQ(Frame(1).KeyColor(), clFuchsia);
  EXPECT_EQ(Frame(1).FrameWidth(), 3);
  EXPECT_EQ(Frame(2).KeyColor(), clNone);
  for (int i : {1, 2}) {
    EXPECT_EQ(Frame(i).Delay(), 50) << i;
    EXPECT_EQ(Frame(i).Disposal(), 0) << i;
  }
  ExpectSamePicture(*Frame(2).FrameBitmap(), *SixteenColourPicture());
  EXPECT_EQ(Form().sizeLabel->text(), "5x3");
  EXPECT_EQ(Form().colorCountLabel->text(), "16");
  EXPECT_EQ(Form().delayEdit->text(), "50");
  EXPECT_EQ(Form().methodCombo->currentIndex(), 0);
  EXPECT_EQ(Form().pictureView->Picture().size(), QSize(5, 3));
  // The first frame is as it was.
  EXPECT_EQ(Frame(0).Delay(), 120);
  EXPECT_EQ(Frame(0).KeyColor(), clLime);
}

TEST_F(PictureCommands, APictureFileThatDoesNotReadAppendsNothing) {
  const std::string bad = PathOf("bad.png");
  WriteFile(bad, {0x89, 'P', 'N', 'G'});
  // Into an empty document, and into one with a frame.
  EXPECT_THROW(Ed().AppendPictureFrame(bad), EInvalidGraphic);
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Ed().CurrentFrame(), -1);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_FALSE(Form().loadPictureButton->isEnabled());

  AddMarkedFrame();
  for (const std::string& path : {bad, PathOf("missing.bmp"), PathOf("notes.txt")}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(Ed().AppendPictureFrame(path), Exception);
    EXPECT_EQ(Doc().FrameCount(), 1);
    EXPECT_EQ(Ed().CurrentFrame(), 0);
    EXPECT_EQ(Status(1), "Кадр 1/1");
    EXPECT_EQ(Form().sizeLabel->text(), "2x2");
    EXPECT_EQ(Form().delayEdit->text(), "120");
    EXPECT_EQ(Form().pictureView->Picture().size(), QSize(2, 2));
  }
}

// ---- Save current picture -----------------------------------------------------------

TEST_F(PictureCommands, SaveCurrentPictureAsksWithItsOwnDialog) {
  AddMarkedFrame();
  ui_.CancelNextDialog();
  Form().onSavePictureClicked();
  ASSERT_EQ(ui_.save_requests.size(), 1u);
  EXPECT_EQ(ui_.save_requests[0].title, "Сохранить картинку как...");
  EXPECT_EQ(ui_.save_requests[0].filter,
            "GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|PNG Image (*.png)|*.png");
  EXPECT_EQ(ui_.save_requests[0].filter_index, 1);
  EXPECT_EQ(ui_.save_requests[0].default_extension, "");
  EXPECT_EQ(ui_.save_requests[0].initial_folder, "");
  EXPECT_TRUE(fs::is_empty(TempDir()));
  EXPECT_EQ(ui_.busy_changes, 0);
}

TEST_F(PictureCommands, SaveCurrentPictureWritesTheChosenFormatAndAddsTheSuffixOnlyWhenMissing) {
  // The frame holds a 16-colour picture, so the BMP keeps 4 bits a pixel.
  Form().onAddClicked();
  const std::string source = PathOf("source.bmp");
  SixteenColourPicture()->SaveToFile(source);
  Load(source);
  fs::remove(source);
  TBitmap& picture = *Frame(0).FrameBitmap();

  struct Case {
    int entry;
    const char* typed;
    const char* written;
  } const kCases[] = {
      {1, "pic", "pic.gif"},     {1, "pic.GIF", "pic.GIF"},          {2, "pic", "pic.jpg"},
      {2, "Pic.Jpg", "Pic.Jpg"}, {2, "pic.jpeg", "pic.jpeg.jpg"},    {3, "pic", "pic.bmp"},
      {3, "a.BMP", "a.BMP"},     {3, "pic.gif", "pic.gif.bmp"},      {4, "pic", "pic.png"},
      {4, "P.PNG", "P.PNG"},
  };
  WatchBusyStatus();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    const fs::path dir = TempDir() / ("entry" + std::to_string(c.entry) + c.typed);
    fs::create_directories(dir);
    SavePicture((dir / c.typed).string(), c.entry);
    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
    ExpectIdle();
    // Exactly one file, under the expected name.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{c.written}));
    const std::string written = (dir / c.written).string();
    switch (c.entry) {
      case 1: {
        TGIFImage gif;
        gif.LoadFromFile(written);
        ASSERT_EQ(gif.FrameCount(), 1);
        TBitmap& frame = *gif.FrameAt(0)->FrameBitmap();
        ASSERT_EQ(frame.Width(), 5);
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 5; ++x) EXPECT_EQ(frame.PixelColor(x, y), picture.PixelColor(x, y));
        }
        // The frame's own delay is not carried into the single picture.
        EXPECT_EQ(gif.FrameAt(0)->Delay(), 0);
        break;
      }
      case 2: {
        TBitmap jpeg;
        ReadJpegFile(written, jpeg);
        EXPECT_EQ(jpeg.Width(), 5);
        EXPECT_EQ(jpeg.Height(), 3);
        // Quality 100, baseline: the same bytes the JPEG writer gives at 100.
        const std::string reference = (TempDir() / "reference.jpg").string();
        WriteJpegFile(reference, picture, 100);
        EXPECT_EQ(ReadFile(written), ReadFile(reference));
        const std::string at90 = (TempDir() / "at90.jpg").string();
        WriteJpegFile(at90, picture, 90);
        EXPECT_NE(ReadFile(written), ReadFile(at90));
        fs::remove(reference);
        fs::remove(at90);
        break;
      }
      case 3: {
        TBitmap bmp;
        bmp.LoadFromFile(written);
        EXPECT_EQ(bmp.BitsPerPixel(), 4);
        EXPECT_EQ(bmp.GetPalette(), SixteenColours());
        ExpectSamePicture(bmp, picture);
        break;
      }
      case 4: {
        RgbaPicture png;
        ReadPngFile(written, png);
        ASSERT_EQ(png.width, 5);
        ASSERT_EQ(png.height, 3);
        for (int y = 0; y < 3; ++y) {
          for (int x = 0; x < 5; ++x) {
            const uint8_t* p = png.Pixel(x, y);
            EXPECT_EQ(RGB(p[2], p[1], p[0]), picture.PixelColor(x, y));
            EXPECT_EQ(p[3], 255);
          }
        }
        break;
      }
    }
  }
  EXPECT_EQ(busy_status_, std::vector<std::string>(std::size(kCases), "Сохранение..."));
  // The frame and the document are untouched.
  EXPECT_EQ(Doc().FrameCount(), 1);
  EXPECT_EQ(Frame(0).FrameWidth(), 5);
}

TEST_F(PictureCommands, SaveCurrentPictureReplacesAnExistingFile) {
  AddMarkedFrame();
  const fs::path target = TempDir() / "pic.bmp";
  WriteFile(target, {'o', 'l', 'd'});
  SavePicture((TempDir() / "pic").string(), 3);
  EXPECT_TRUE(ui_.errors.empty());
  TBitmap bmp;
  bmp.LoadFromFile(target.string());
  EXPECT_EQ(bmp.Width(), 2);
  EXPECT_EQ(bmp.PixelColor(0, 0), clBlue);
}

TEST_F(PictureCommands, SavingAFrameWithoutPictureWritesNothing) {
  Form().onAddClicked();  // no picture
  const fs::path dir = TempDir() / "out";
  fs::create_directories(dir);
  WriteFile(dir / "keep.gif", {'o', 'l', 'd'});

  // GIF: the writer's own error; the file that stood there stays.
  WatchBusyStatus();
  SavePicture((dir / "keep").string(), 1);
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"No GIF Data to write."}));
  EXPECT_EQ(ReadFile(dir / "keep.gif"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(busy_status_, (std::vector<std::string>{"Сохранение..."}));
  ExpectIdle();

  // JPEG and BMP: the editor's message, no busy cursor, no file.
  ui_.errors.clear();
  const int busy_changes = ui_.busy_changes;
  SavePicture((dir / "pic").string(), 2);
  SavePicture((dir / "pic").string(), 3);
  SavePicture((dir / "pic").string(), 4);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(ui_.messages, std::vector<std::string>(3, "В текущем кадре нет картинки: сохранять нечего."));
  EXPECT_EQ(ui_.busy_changes, busy_changes);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.gif"}));
}

TEST_F(PictureCommands, FailedWriteRestoresStatusAndCursor) {
  AddMarkedFrame();
  for (int entry : {1, 2, 3, 4}) {
    ui_.errors.clear();
    const std::string typed = (TempDir() / "no_such_folder" / "pic").string();
    SavePicture(typed, entry);
    const char* suffix = entry == 1 ? ".gif" : entry == 2 ? ".jpg" : entry == 3 ? ".bmp" : ".png";
    EXPECT_EQ(ui_.errors,
              (std::vector<std::string>{"Cannot create file " + typed + suffix + ": No such file or directory."}));
    ExpectIdle();
  }
}

// ---- Copy and Paste -------------------------------------------------------------------

class ClipboardCommands : public PictureCommands {
 protected:
  // Frame 0 gets the 16-colour picture, frame 1 a blue 2 x 2 one with its
  // own delay; frame 0 is current.
  void TwoFrames() {
    Form().onAddClicked();
    Frame(0).ReplacePicture(*SixteenColourPicture());
    AddMarkedFrame();
    GoTo(0);
  }
  // Qt's clipboard in place of the in-memory one; false when this platform's
  // clipboard holds no data (the offscreen platform keeps it inside the
  // process).
  bool UseQtClipboard(QClipboard& system) {
    ui_.clipboard = &qt_clipboard_;
    system.setText(QStringLiteral("probe"));
    return system.text() == QStringLiteral("probe");
  }
  QtPictureClipboard qt_clipboard_;
};

TEST_F(ClipboardCommands, CopiedPictureIsPastedIntoAnotherFrameWithItsPalette) {
  TwoFrames();
  Form().onCopyPictureClicked();  // copy frame 0
  ASSERT_TRUE(ui_.memory_clipboard.HasPicture());
  GoTo(1);
  const QSize box = Form().pictureView->size();
  Form().onPastePictureClicked();  // paste into frame 1
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());

  TGIFFrame& pasted = Frame(1);
  ExpectSamePicture(*pasted.FrameBitmap(), *SixteenColourPicture());
  EXPECT_EQ(pasted.PaletteSize(), 16);
  EXPECT_EQ(Form().pictureView->Picture().size(), QSize(5, 3));
  // The panel shows the pasted picture's size and colours, as after loading
  // a picture; the picture box fits it (here its smallest size, as before).
  EXPECT_EQ(Form().sizeLabel->text(), "5x3");
  EXPECT_EQ(Form().colorCountLabel->text(), "16");
  EXPECT_EQ(Form().pictureView->size(), box);
  EXPECT_EQ(pasted.Delay(), 120);
  EXPECT_EQ(pasted.Disposal(), 2);
  EXPECT_EQ(pasted.KeyColor(), clLime);
  // The copied frame is unchanged.
  ExpectSamePicture(*Frame(0).FrameBitmap(), *SixteenColourPicture());
}

TEST_F(ClipboardCommands, PasteIntoAFrameWithoutPictureShowsTheNewSize) {
  Form().onAddClicked();
  ASSERT_EQ(Form().sizeLabel->text(), "0x0");
  auto picture = std::make_unique<TBitmap>();
  picture->SetPixelFormat(TPixelFormat::pf24bit);
  picture->SetSize(400, 300);
  ui_.memory_clipboard.PutPicture(*picture);
  Form().onPastePictureClicked();
  EXPECT_EQ(Frame(0).FrameWidth(), 400);
  EXPECT_EQ(Form().sizeLabel->text(), "400x300");
  // The picture control fills the area; the picture is shown whole, scaled down.
  EXPECT_EQ(Form().pictureView->size(), QSize(333, 255));
  EXPECT_EQ(Form().pictureView->ShownRect(), QRect(0, 3, 333, 249));
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(ClipboardCommands, PasteWithoutAPictureOnTheClipboardChangesNothingAndSaysNothing) {
  TwoFrames();
  Form().onPastePictureClicked();
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
  ExpectSamePicture(*Frame(0).FrameBitmap(), *SixteenColourPicture());
  EXPECT_EQ(Form().pictureView->Picture().size(), QSize(5, 3));
}

TEST_F(ClipboardCommands, CopyOfAFrameWithoutPictureLeavesTheClipboardAsItWas) {
  TwoFrames();
  Form().onCopyPictureClicked();
  Form().onAddClicked();  // a third frame, no picture, current
  Form().onCopyPictureClicked();
  EXPECT_TRUE(ui_.errors.empty());
  Form().onPastePictureClicked();  // the first copy is still there
  ExpectSamePicture(*Frame(2).FrameBitmap(), *SixteenColourPicture());
}

// The same round trip through Qt's clipboard (the offscreen platform keeps
// the clipboard inside the process).
TEST_F(ClipboardCommands, RoundTripThroughQtsClipboardKeepsTheColourTable) {
  QClipboard* system = QGuiApplication::clipboard();
  ASSERT_NE(system, nullptr);
  if (!UseQtClipboard(*system)) GTEST_SKIP() << "this platform's clipboard holds no data";

  TwoFrames();
  Form().onCopyPictureClicked();
  const QImage held = system->image();
  ASSERT_FALSE(held.isNull());
  EXPECT_EQ(held.format(), QImage::Format_Indexed8);
  ASSERT_EQ(held.colorCount(), 16);
  const TPalette palette = SixteenColours();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(held.color(i), qRgb(palette[size_t(i)].red, palette[size_t(i)].green, palette[size_t(i)].blue)) << i;
  }
  GoTo(1);
  Form().onPastePictureClicked();
  TBitmap& pasted = *Frame(1).FrameBitmap();
  EXPECT_EQ(Frame(1).PaletteSize(), 16);
  ASSERT_EQ(pasted.Width(), 5);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pasted.PixelColor(x, y), SixteenColourPicture()->PixelColor(x, y));
  }

  // Text on the clipboard: Paste keeps the frame's picture.
  system->setText(QStringLiteral("just text"));
  GoTo(0);
  Frame(0).ReplacePicture(*StripedPicture(4, 4));
  Form().onPastePictureClicked();
  EXPECT_EQ(Frame(0).FrameWidth(), 4);
  EXPECT_EQ(Frame(0).FrameBitmap()->PixelColor(1, 0), clLime);
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
}

// Other programs on this desktop offer pictures as "image/png" data.
TEST_F(ClipboardCommands, PngDataOnQtsClipboardIsPastedWithItsClearBackground) {
  QClipboard* system = QGuiApplication::clipboard();
  ASSERT_NE(system, nullptr);
  if (!UseQtClipboard(*system)) GTEST_SKIP() << "this platform's clipboard holds no data";

  TwoFrames();
  GoTo(1);  // lime is its transparent colour
  const std::vector<uint8_t> png = SpritePng();
  auto* data = new QMimeData;
  data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())));
  system->setMimeData(data);
  Form().onPastePictureClicked();
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
  TGIFFrame& pasted = Frame(1);
  ASSERT_EQ(pasted.FrameWidth(), 3);
  EXPECT_EQ(pasted.KeyColor(), clFuchsia);
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), clFuchsia);
  EXPECT_EQ(pasted.FrameBitmap()->PixelColor(0, 1), clFuchsia);
  EXPECT_EQ(pasted.FrameBitmap()->PixelColor(1, 0), clLime);
  EXPECT_EQ(pasted.Delay(), 120);

  // PNG data that does not decode, and nothing else: Paste changes nothing.
  auto* broken = new QMimeData;
  broken->setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1A\n", 8));
  system->setMimeData(broken);
  GoTo(0);
  Form().onPastePictureClicked();
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_TRUE(ui_.messages.empty());
  ExpectSamePicture(*Frame(0).FrameBitmap(), *SixteenColourPicture());
  EXPECT_EQ(Frame(0).KeyColor(), clNone);
}

// A pasted picture counts in the document's budget in place of the frame's
// own, through every form a clipboard holds it in. The budget is made small
// here; the refusal names the size, in Russian.
TEST_F(ClipboardCommands, APastedPictureThatDoesNotFitTheDocumentsBudgetIsRefusedWithItsSize) {
  QClipboard* system = QGuiApplication::clipboard();
  ASSERT_NE(system, nullptr);
  const bool qt_clipboard_holds_data = UseQtClipboard(*system);
  ui_.clipboard = &ui_.memory_clipboard;
  // Puts a solid 24-bit picture of w x h on the clipboard of the case.
  enum class Kind { Memory, QtImage, QtPng };
  const auto put = [&](Kind kind, int w, int h) {
    const std::unique_ptr<TBitmap> picture = SolidPicture(w, h, clRed);
    switch (kind) {
      case Kind::Memory:
        ui_.clipboard = &ui_.memory_clipboard;
        ui_.memory_clipboard.PutPicture(*picture);
        break;
      case Kind::QtImage:
        ui_.clipboard = &qt_clipboard_;
        system->setImage(ToQImage(*picture).convertToFormat(QImage::Format_RGB32));
        break;
      case Kind::QtPng: {
        ui_.clipboard = &qt_clipboard_;
        test::PngDesc d;
        d.width = uint32_t(w);
        d.height = uint32_t(h);
        d.color_type = PNG_COLOR_TYPE_RGB;
        d.samples.assign(size_t(w) * size_t(h) * 3, 0);
        for (size_t i = 0; i < d.samples.size(); i += 3) d.samples[i] = 255;
        const std::vector<uint8_t> png = test::BuildPng(d);
        auto* data = new QMimeData;
        data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png.data()), int(png.size())));
        system->setMimeData(data);
        break;
      }
    }
  };
  struct Case {
    const char* name;
    Kind kind;
  } const kCases[] = {{"in-memory bitmap", Kind::Memory}, {"Qt image", Kind::QtImage}, {"PNG data", Kind::QtPng}};
  TwoFrames();
  Doc().SetDecodedBytesLimit(100000);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.kind != Kind::Memory && !qt_clipboard_holds_data) continue;
    // Frame 0 holds a 200 x 100 picture of 60,000 bytes; the budget is 100,000.
    Frame(0).ReplacePicture(*SolidPicture(200, 100, clBlue));
    GoTo(1);
    GoTo(0);
    // 400 x 300 takes 360,000 bytes (480,000 as 32 bits): refused, the frame
    // keeps its picture and the screen shows it still.
    put(c.kind, 400, 300);
    Form().onPastePictureClicked();
    EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Рисунок слишком велик: 400 x 300 точек не уместятся в 1 ГиБ, "
                                                    "отведённый рисункам документа."}));
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_EQ(Frame(0).FrameWidth(), 200);
    EXPECT_EQ(Frame(0).FrameBitmap()->PixelColor(0, 0), clBlue);
    EXPECT_EQ(Form().pictureView->Picture().size(), QSize(200, 100));
    // 150 x 150 (at most 90,000 bytes) fits only because the frame's own
    // picture, which it replaces, is not counted.
    ui_.errors.clear();
    put(c.kind, 150, 150);
    Form().onPastePictureClicked();
    EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
    EXPECT_EQ(Frame(0).FrameWidth(), 150);
    EXPECT_EQ(Frame(0).FrameBitmap()->PixelColor(0, 0), clRed);
  }
}

// ---- Rules without a window ---------------------------------------------------------

}  // namespace
}  // namespace fw::testing
