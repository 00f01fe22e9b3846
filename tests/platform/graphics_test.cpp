/*
 * Exercises TGraphic through a minimal subclass that keeps raw bytes and records its draw calls,
 * so the behaviour under test comes from the base class, TBitmap, TCanvas and the format registry.
 * Failed assignments are followed through the handover between Assign and AssignTo, notifications
 * through the OnChange and OnProgress callbacks, and file access through the two stream overrides.
 * Clipboards are local to their test. The format registry is reached through free functions and
 * outlives a test, so the test that adds a format also removes it.
 */
#include "platform/graphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/stream.h"
#include "platform_test_util.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using test::ReadText;
using test::TempDir;
using test::WriteText;

// A graphic that knows nothing but its own bytes; its Draw fills the
// rectangle with its colour.
class TTestGraphic : public TGraphic {
 public:
  const char* ClassName() const override { return "TTestGraphic"; }
  void Draw(TCanvas& canvas, const TRect& rect) override {
    // The rectangle is recorded as received, so a test can check the placement the canvas worked
    // out apart from the pixels painted.
    draws.push_back(rect);
    canvas.SetBrushColor(color);
    canvas.FillRect(rect);
  }
  bool GetEmpty() override { return bytes.empty(); }
  // The fixed 3 by 2 size is what the canvas test below relies on for its expected rectangle.
  int32_t GetWidth() override { return 3; }
  int32_t GetHeight() override { return 2; }
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t) override {}
  void LoadFromStream(TMemoryStream& stream) override {
    // Takes what lies between the current position and the end, replacing the old bytes; the
    // stream's position is not moved.
    bytes.assign(stream.Memory() + stream.Position(), stream.Memory() + stream.Size());
  }
  void SaveToStream(TMemoryStream& stream) override {
    stream.Write(bytes.data(), bytes.size());
    // Throws after the bytes are written, so a failing save has already produced output by the
    // time the caller learns of it.
    if (fail_save) throw EInvalidGraphicOperation("GIF image encoding error");
  }
  using TGraphic::Changed;

  std::vector<uint8_t> bytes;
  bool fail_save = false;
  TColor color = clRed;
  std::vector<TRect> draws;
};

TEST(Assign, ErrorNamesSourceThenDestination) {
  TTestGraphic graphic;
  TBitmap bitmap;
  // The bitmap does not know the graphic: it asks the graphic, whose default
  // AssignTo refuses.
  EXPECT_THAT([&] { bitmap.Assign(&graphic); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TTestGraphic to a TBitmap")));
  // The other way round the graphic's Assign hands over to the bitmap's AssignTo.
  EXPECT_THAT([&] { graphic.Assign(&bitmap); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TBitmap to a TTestGraphic")));
  // A null source or destination raises the same error type, with nil in place of the class name.
  EXPECT_THAT([&] { graphic.Assign(nullptr); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a nil to a TTestGraphic")));
  EXPECT_THAT([&] { graphic.AssignTo(nullptr); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TTestGraphic to a nil")));
}

TEST(Graphic, ChangedAndProgressReachTheirSubscribers) {
  TTestGraphic g;
  std::vector<TPersistent*> senders;
  g.OnChange = [&](TPersistent* sender) { senders.push_back(sender); };
  TBitmap other;
  EXPECT_FALSE(g.Modified());
  // The sender passed on is the argument, not the graphic itself; a separate bitmap is used to
  // tell the two apart.
  g.Changed(&other);
  EXPECT_TRUE(g.Modified());
  EXPECT_THAT(senders, ElementsAre(&other));

  std::vector<std::string> reports;
  g.OnProgress = [&](TPersistent* sender, TProgressStage stage, uint8_t percent, bool redraw,
                     const TRect& r, const std::string& msg) {
    EXPECT_EQ(sender, &g);
    EXPECT_EQ(stage, TProgressStage::psRunning);
    EXPECT_TRUE(redraw);
    EXPECT_EQ(r, Rect(1, 2, 3, 4));
    reports.push_back(std::to_string(percent) + " " + msg);
  };
  // The arguments must arrive unaltered: the handler compares the first five and keeps percent and
  // message, which gives "40 Decoding".
  g.Progress(&g, TProgressStage::psRunning, 40, true, Rect(1, 2, 3, 4), "Decoding");
  EXPECT_THAT(reports, ElementsAre("40 Decoding"));
  g.OnProgress = nullptr;
  g.Progress(&g, TProgressStage::psEnding, 100, false, TRect{}, "");  // nobody listens
}

TEST(Graphic, SetTransparentNotifiesOnlyOnChange) {
  TTestGraphic g;
  int changes = 0;
  g.OnChange = [&](TPersistent* sender) {
    EXPECT_EQ(sender, &g);
    ++changes;
  };
  // A new graphic is not transparent, so setting false is no change. The count then goes 0, 1, 1,
  // 2: the repeated true adds nothing.
  g.SetTransparent(false);
  EXPECT_EQ(changes, 0);
  g.SetTransparent(true);
  g.SetTransparent(true);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(g.Transparent());
  g.SetTransparent(false);
  EXPECT_EQ(changes, 2);
}

TEST(Graphic, EqualsMeansTheSameObject) {
  TTestGraphic a, b;
  // Equal contents on purpose: a comparison by bytes would wrongly make a equal to b.
  a.bytes = b.bytes = {1, 2, 3};
  EXPECT_TRUE(a.Equals(&a));
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(nullptr));
}

TEST(Graphic, FilesGoThroughTheStreams) {
  TempDir dir;
  const std::string path = dir.Path("pic.tst");
  TTestGraphic g;
  g.bytes = {'a', 'b', 'c'};
  g.SaveToFile(path);
  EXPECT_EQ(ReadText(path), "abc");
  TTestGraphic back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.bytes, g.bytes);
  // The message must hold both the full path and the system's reason.
  const std::string missing = dir.Path("none.tst");
  EXPECT_THAT([&] { back.LoadFromFile(missing); },
              ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + missing + ": No such file or directory")));
}

TEST(Graphic, FailedSaveLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.Path("pic.tst");
  // The file must exist beforehand, so that a save that truncated it before encoding would be
  // noticed.
  WriteText(path, "previous");
  TTestGraphic g;
  g.bytes = {'x', 'y'};
  g.fail_save = true;
  EXPECT_THAT([&] { g.SaveToFile(path); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("GIF image encoding error")));
  EXPECT_EQ(ReadText(path), "previous");
  // The listing also shows that no temporary file is left beside the old one.
  EXPECT_THAT(test::ListDir(dir.Root()), ElementsAre("pic.tst"));
}

TEST(Graphic, DefaultClipboardOperationsRefuse) {
  TTestGraphic g;
  MemoryClipboard clip;
  EXPECT_THAT([&] { g.SaveToClipboardFormat(clip); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Unsupported clipboard format")));
  EXPECT_THAT([&] { g.LoadFromClipboardFormat(clip); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Unsupported clipboard format")));
  // The refused save must not have stored anything before it threw.
  EXPECT_FALSE(clip.HasFormat(kClipboardBitmap));
}

TEST(MemoryClipboard, HoldsOneItemPerFormat) {
  MemoryClipboard clip;
  EXPECT_FALSE(clip.HasFormat("GIF Image"));
  // Asking for an absent format gives empty data, not an exception.
  EXPECT_TRUE(clip.GetData("GIF Image").empty());
  clip.SetData("GIF Image", {1, 2});
  clip.SetData(kClipboardBitmap, {3});
  // Replaces {1, 2} instead of appending to it, and leaves the bitmap format's item alone.
  clip.SetData("GIF Image", {4});
  EXPECT_THAT(clip.GetData("GIF Image"), ElementsAre(4));
  EXPECT_THAT(clip.GetData(kClipboardBitmap), ElementsAre(3));
  clip.Clear();
  EXPECT_FALSE(clip.HasFormat(kClipboardBitmap));
}

TEST(FileFormats, RegistryByExtension) {
  auto bmp = CreateGraphicForExtension("bmp");
  ASSERT_NE(bmp, nullptr);
  EXPECT_STREQ(bmp->ClassName(), "TBitmap");
  // Lookup ignores both a leading dot and letter case.
  EXPECT_NE(CreateGraphicForExtension(".BMP"), nullptr);

  EXPECT_EQ(CreateGraphicForExtension("tst"), nullptr);
  // Registered in upper case, then found and removed in lower case.
  RegisterFileFormat("TST", "Test pictures", [] { return std::make_unique<TTestGraphic>(); });
  auto t = CreateGraphicForExtension("tst");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->ClassName(), "TTestGraphic");
  // Without this the check that "tst" is unknown would fail when the tests are repeated in one
  // process.
  UnregisterFileFormat("tst");
  EXPECT_EQ(CreateGraphicForExtension("tst"), nullptr);
}

// Canvas operations with a graphic that is not a bitmap let it draw itself.
TEST(Graphic, CanvasAsksOtherGraphicsToDrawThemselves) {
  TBitmap target;
  target.SetSize(6, 4);
  TTestGraphic g;
  target.Canvas().Draw(1, 1, g);
  target.Canvas().StretchDraw(Rect(0, 0, 2, 2), g);
  ASSERT_EQ(g.draws.size(), 2u);
  // Draw adds the graphic's own size to the corner: 1 + 3 = 4 and 1 + 2 = 3. StretchDraw passes
  // its rectangle through as given.
  EXPECT_EQ(g.draws[0], Rect(1, 1, 4, 3));
  EXPECT_EQ(g.draws[1], Rect(0, 0, 2, 2));
  // Right and bottom edges are exclusive, so (3, 2) is the last pixel filled by the first draw.
  // (5, 3) lies outside both rectangles and keeps the bitmap's initial white.
  EXPECT_EQ(target.Canvas().Pixel(3, 2), clRed);
  EXPECT_EQ(target.Canvas().Pixel(5, 3), clWhite);
}

}  // namespace
}  // namespace fw
