// The GIF document and its frames: frame list, properties and their
// notifications, version marking, copies between documents, frames and other
// graphics, and the graphic control block <-> frame fields.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/errors.h"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The brush colour is set before the size because sizing the bitmap is what paints its pixels.
// There is no separate fill step, and later tests read the colour back from corners such as (3, 2)
// of a 4 x 3 picture.
std::unique_ptr<TBitmap> SolidBitmap(int32_t width, int32_t height, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->Canvas().SetBrushColor(color);
  b->SetSize(width, height);
  return b;
}

// Counts the document's change notifications.
struct ChangeCounter {
  // Takes over OnChange from whatever handler was there and leaves it installed. The handler keeps
  // the counter's own address and a reference to the document, so the counter must not be moved,
  // and the document must not notify once the counter is gone. Counters are declared after their
  // document and so die first, which relies on destruction sending no notification.
  explicit ChangeCounter(TGIFImage& doc) {
    doc.OnChange = [this, &doc](TPersistent* sender) {
      ++count;
      // Handlers get the document itself as sender, even when the change was made through one of
      // its frames.
      EXPECT_EQ(sender, &doc);
    };
  }
  int count = 0;
};

// A document of `n` frames, frame i holding an (i+1) x 1 bitmap; ActiveIndex
// is the last frame.
void AddFrames(TGIFImage& doc, int n) {
  for (int i = 0; i < n; ++i) {
    // The differing widths let tests tell frames apart and work out the logical screen: three
    // frames are 1, 2 and 3 wide, so the screen is 3 wide. The bitmap may die at the end of each
    // pass because AppendFrame copies the picture.
    auto b = SolidBitmap(i + 1, 1, clWhite);
    doc.AppendFrame(b.get());
  }
}

// Returns plain pointers in list order, without ownership. Tests compare them by identity to see
// which frame objects survived and where they went. A pointer taken before a removal may name a
// destroyed frame, so it may be compared but not dereferenced.
std::vector<TGIFFrame*> FramesOf(const TGIFImage& doc) {
  std::vector<TGIFFrame*> out;
  for (int32_t i = 0; i < doc.FrameCount(); ++i) out.push_back(doc.FrameAt(i));
  return out;
}

// Moving a frame onto its own place keeps the order but makes that frame active. RelocateFrame
// notifies even for such a move, so call this before attaching a ChangeCounter, or the count
// starts one too high.
void SetActive(TGIFImage& doc, int32_t index) { doc.RelocateFrame(index, index); }

// Replaces the stream inside the frame's encoding. Encodings are shared between copied frames, so
// each frame holding the same one sees the new stream. A bitmap the frame already holds is left in
// place and still takes precedence over the stream.
void GiveCodeStream(TGIFFrame& frame, std::vector<uint8_t> bytes) {
  frame.Encoding()->CodeStream = std::make_unique<TMemoryStream>(std::move(bytes));
}

// A graphic that a bitmap cannot take in Assign (as an icon): it draws a red
// pixel at its top-left corner and nothing else.
class StampGraphic : public TGraphic {
 public:
  // The transparency flag is inherited from the base class, so it is set in the body rather than
  // in the initializer list.
  StampGraphic(int32_t w, int32_t h, bool transparent) : w_(w), h_(h) { transparent_ = transparent; }
  const char* ClassName() const override { return "TStampGraphic"; }
  // Touching a single pixel leaves the rest of the canvas as the caller prepared it, which lets a
  // test see the background colour laid down before drawing.
  void Draw(TCanvas& canvas, const TRect& rect) override { canvas.SetPixel(rect.left, rect.top, clRed); }
  // One zero dimension is enough to count as empty, so a 0 x 0 stamp takes the path that resets a
  // frame instead of the drawing path.
  bool GetEmpty() override { return w_ == 0 || h_ == 0; }
  int32_t GetWidth() override { return w_; }
  int32_t GetHeight() override { return h_; }
  void SetWidth(int32_t v) override { w_ = v; }
  void SetHeight(int32_t v) override { h_ = v; }
  void LoadFromStream(TMemoryStream&) override {}
  void SaveToStream(TMemoryStream&) override {}

 private:
  int32_t w_, h_;
};

// A persistent object that is neither graphic, frame nor document, used to reach the conversion
// errors. Its class name is part of the expected messages, so changing the string breaks those
// tests.
class NotAGraphic : public TPersistent {
 public:
  const char* ClassName() const override { return "TNotAGraphic"; }
};

// ---- Frame list --------------------------------------------------------------

TEST(FrameList, RemoveFrameKeepsActiveIndexValid) {
  // Expected active index: removing a frame before the active one shifts it down (active 2, remove
  // 0, gives 1), and removing one after it changes nothing. Removing the active frame itself keeps
  // the position, so the next frame moves in, unless it was the last: active 2 of 3 becomes 1.
  // Removing the only frame gives -1.
  const struct {
    int frames;
    int32_t active;
    int32_t remove;
    int32_t active_after;
    std::vector<int> remaining;  // original positions
  } kCases[] = {
      {3, 2, 0, 1, {1, 2}},  {3, 0, 0, 0, {1, 2}}, {3, 1, 2, 1, {0, 1}},
      {3, 2, 2, 1, {0, 1}},  {3, 1, 1, 1, {0, 2}}, {1, 0, 0, -1, {}},
  };
  for (const auto& c : kCases) {
    TGIFImage doc;
    AddFrames(doc, c.frames);
    // Runs before the counter is attached, since activating a frame notifies too and would spoil
    // the expected count of 1.
    SetActive(doc, c.active);
    const auto before = FramesOf(doc);
    ChangeCounter changes(doc);

    doc.RemoveFrame(c.remove);

    const std::string name = "remove " + std::to_string(c.remove) + " active " + std::to_string(c.active);
    EXPECT_EQ(doc.ActiveIndex(), c.active_after) << name;
    std::vector<TGIFFrame*> expected;
    for (int i : c.remaining) expected.push_back(before[size_t(i)]);
    EXPECT_EQ(FramesOf(doc), expected) << name;
    EXPECT_EQ(changes.count, 1) << name;
  }
}

TEST(FrameList, RemoveFrameRecomputesTheLogicalScreen) {
  TGIFImage doc;
  AddFrames(doc, 3);  // widths 1, 2, 3
  EXPECT_EQ(doc.LogicalWidth(), 3);
  // Takes out the widest frame, so the screen has to shrink from 3 to 2. A screen that only grew
  // with added frames would stay at 3.
  doc.RemoveFrame(2);
  EXPECT_EQ(doc.LogicalWidth(), 2);
}

TEST(FrameList, RelocateFrameMovesAsAListMoveAndNotifies) {
  // The frame is taken out and then inserted at the target position, not swapped with the frame
  // there: moving 0 to 2 turns 0, 1, 2 into 1, 2, 0, where a swap would give 2, 1, 0. The 1 to 1
  // case keeps the order yet still counts as one change.
  const struct {
    int32_t from, to;
    std::vector<int> order;
  } kCases[] = {{0, 2, {1, 2, 0}}, {2, 0, {2, 0, 1}}, {1, 1, {0, 1, 2}}, {0, 1, {1, 0, 2}}};
  for (const auto& c : kCases) {
    TGIFImage doc;
    AddFrames(doc, 3);
    const auto before = FramesOf(doc);
    ChangeCounter changes(doc);

    doc.RelocateFrame(c.from, c.to);

    std::vector<TGIFFrame*> expected;
    for (int i : c.order) expected.push_back(before[size_t(i)]);
    EXPECT_EQ(FramesOf(doc), expected) << c.from << "->" << c.to;
    // The moved frame becomes the active one at its new position, whatever was active before.
    // AddFrames had left frame 2 active.
    EXPECT_EQ(doc.ActiveIndex(), c.to);
    EXPECT_EQ(changes.count, 1) << c.from << "->" << c.to;
  }
}

TEST(FrameList, BadIndicesRaiseTheListErrorAndChangeNothing) {
  TGIFImage doc;
  AddFrames(doc, 3);
  SetActive(doc, 1);
  const auto before = FramesOf(doc);
  ChangeCounter changes(doc);

  // The valid range is 0 to 2 here, so 3 is the first index past the end. The last case has a good
  // source and a bad target: the target must be checked before the frame is taken out, or frame 0
  // would be lost from the list when the error is raised.
  const struct {
    const char* text;
    std::function<void()> call;
  } kCases[] = {
      {"List index out of bounds (3)", [&] { doc.FrameAt(3); }},
      {"List index out of bounds (-1)", [&] { doc.FrameAt(-1); }},
      {"List index out of bounds (5)", [&] { doc.RemoveFrame(5); }},
      {"List index out of bounds (-1)", [&] { doc.RemoveFrame(-1); }},
      {"List index out of bounds (3)", [&] { doc.RelocateFrame(3, 0); }},
      {"List index out of bounds (7)", [&] { doc.RelocateFrame(0, 7); }},
  };
  for (const auto& c : kCases) {
    EXPECT_THAT(c.call, ThrowsMessage<EListError>(StrEq(c.text)));
  }
  // The order, the active index and the notification count are checked once after all six
  // failures, so a side effect of any of them shows up here.
  EXPECT_EQ(FramesOf(doc), before);
  EXPECT_EQ(doc.ActiveIndex(), 1);
  EXPECT_EQ(changes.count, 0);
}

TEST(FrameList, AppendFrameMarksTheVersionWithoutNotifying) {
  TGIFImage doc;
  ChangeCounter changes(doc);
  // The version goes from 0 for an empty document to 1 with the first frame and 2, meaning GIF89a,
  // with the second. A third frame leaves it at 2.
  EXPECT_EQ(doc.GifVersion(), 0);

  EXPECT_EQ(doc.AppendFrame(), 0);
  EXPECT_EQ(doc.GifVersion(), 1);
  TGIFFrame* first = doc.FrameAt(0);
  EXPECT_FALSE(first->HasBitmap());
  EXPECT_FALSE(first->HasCodeStream());
  // With neither a bitmap nor a described image size the width reads 0. Asking for it does not
  // need a bitmap to exist.
  EXPECT_EQ(first->FrameWidth(), 0);

  EXPECT_EQ(doc.AppendFrame(), 1);
  EXPECT_EQ(doc.GifVersion(), 2);
  EXPECT_EQ(doc.ActiveIndex(), 1);
  EXPECT_EQ(doc.AppendFrame(), 2);
  EXPECT_EQ(doc.GifVersion(), 2);
  EXPECT_EQ(changes.count, 0);
}

TEST(FrameList, AppendFrameFromABitmapCopiesThePicture) {
  TGIFImage doc;
  auto picture = SolidBitmap(4, 3, clBlue);
  doc.AppendFrame(picture.get());
  TGIFFrame* frame = doc.FrameAt(0);
  ASSERT_TRUE(frame->HasBitmap());
  // The frame must own a separate bitmap object, because the caller keeps and may later change or
  // free the one it passed in.
  EXPECT_NE(frame->Bitmap(), picture.get());
  EXPECT_EQ(frame->FrameWidth(), 4);
  EXPECT_EQ(frame->FrameHeight(), 3);
  // (3, 2) is the bottom-right pixel of the 4 x 3 picture, so a copy that was cut short would not
  // hold blue there.
  EXPECT_EQ(frame->FrameBitmap()->Canvas().Pixel(3, 2), clBlue);
  EXPECT_EQ(doc.LogicalWidth(), 4);
  EXPECT_EQ(doc.LogicalHeight(), 3);
}

// ---- Properties and notifications ------------------------------------------

TEST(FrameSetters, NotifyAndMarkGif89aOnlyForAChange) {
  // Each row starts from a fresh frame with delay 0, disposal 0 and no key colour. Setting a value
  // the field already holds is no change: it neither notifies nor raises the version, which is why
  // setting delay 100 twice counts once. Black is a real key colour, distinct from clNone.
  const struct {
    const char* name;
    std::function<void(TGIFFrame&)> set;
    int changes;
    uint8_t version;
  } kCases[] = {
      {"Delay unchanged", [](TGIFFrame& f) { f.SetDelay(0); }, 0, 1},
      {"Delay 100", [](TGIFFrame& f) { f.SetDelay(100); }, 1, 2},
      {"Delay 100 twice", [](TGIFFrame& f) { f.SetDelay(100); f.SetDelay(100); }, 1, 2},
      {"Disposal unchanged", [](TGIFFrame& f) { f.SetDisposal(0); }, 0, 1},
      {"Disposal 2", [](TGIFFrame& f) { f.SetDisposal(DisposeToBackground); }, 1, 2},
      {"KeyColor unchanged", [](TGIFFrame& f) { f.SetKeyColor(clNone); }, 0, 1},
      {"KeyColor red", [](TGIFFrame& f) { f.SetKeyColor(clRed); }, 1, 2},
      {"KeyColor black", [](TGIFFrame& f) { f.SetKeyColor(clBlack); }, 1, 2},
  };
  for (const auto& c : kCases) {
    TGIFImage doc;
    // One frame only: a second would raise the version to 2 by itself and hide whether the setter
    // did it.
    doc.AppendFrame();
    ASSERT_EQ(doc.GifVersion(), 1);
    ChangeCounter changes(doc);
    c.set(*doc.FrameAt(0));
    EXPECT_EQ(changes.count, c.changes) << c.name;
    EXPECT_EQ(doc.GifVersion(), c.version) << c.name;
  }
}

TEST(FrameSetters, BackToTheDefaultNotifiesButKeepsGif89a) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  f.SetDelay(100);
  f.SetDisposal(3);
  f.SetKeyColor(clRed);
  ASSERT_EQ(doc.GifVersion(), 2);
  // Attached after the first round of setters, so the count of 3 covers only the three returns to
  // the default.
  ChangeCounter changes(doc);
  f.SetDelay(0);
  f.SetDisposal(0);
  f.SetKeyColor(clNone);
  EXPECT_EQ(changes.count, 3);
  // Going back to the defaults does not lower the version, although no field needs GIF89a any
  // more.
  EXPECT_EQ(doc.GifVersion(), 2);
  EXPECT_EQ(f.Delay(), 0);
  EXPECT_EQ(f.Disposal(), 0);
  EXPECT_EQ(f.KeyColor(), clNone);
}

TEST(FrameSetters, DelaysThatDoNotFitAreClamped) {
  const struct {
    // Wide enough to carry values outside 16 bits into the setter unchanged. If the setter simply
    // narrowed them, 65536 would be stored as 0, 70000 as 4464 and -1 as 65535.
    int64_t given;
    uint16_t stored;
  } kCases[] = {{250, 250}, {65535, 65535}, {65536, 65535}, {70000, 65535}, {-1, 0}, {-70000, 0}};
  for (const auto& c : kCases) {
    TGIFImage doc;
    doc.AppendFrame();
    // Starts from a value that is neither limit, so a stored 0 or 65535 must come from the second
    // call and not from the default.
    doc.FrameAt(0)->SetDelay(1);
    doc.FrameAt(0)->SetDelay(c.given);
    EXPECT_EQ(doc.FrameAt(0)->Delay(), c.stored) << c.given;
  }
}

TEST(DocumentSetters, NotifyOnlyForAChange) {
  TGIFImage doc;
  ChangeCounter changes(doc);
  // These three values are the defaults of a new document, so none of the calls counts as a
  // change. Note that the default repeat count is 1, not 0.
  doc.SetBackColor(clNone);
  doc.SetRepeating(false);
  doc.SetRepeatTimes(1);
  EXPECT_EQ(changes.count, 0);

  doc.SetBackColor(clRed);
  doc.SetBackColor(clRed);
  doc.SetRepeating(true);
  doc.SetRepeating(true);
  // Four calls but two changes: the second call of each pair repeats the value already held.
  EXPECT_EQ(changes.count, 2);
  EXPECT_EQ(doc.BackColor(), clRed);
  EXPECT_TRUE(doc.Repeating());
}

TEST(DocumentSetters, RepeatTimesIsLimitedBeforeTheComparison) {
  TGIFImage doc;
  ChangeCounter changes(doc);
  // 40000 is cut to 30000 before it is compared and stored. If the raw value were compared
  // instead, the later 30001 would differ from the stored 30000 and notify although nothing
  // changes.
  doc.SetRepeatTimes(40000);
  EXPECT_EQ(doc.RepeatTimes(), 30000);
  EXPECT_EQ(changes.count, 1);
  doc.SetRepeatTimes(30001);  // limited to the value it already holds
  EXPECT_EQ(changes.count, 1);
  // Zero is accepted as a value of its own and is not raised to the default of 1.
  doc.SetRepeatTimes(0);
  EXPECT_EQ(doc.RepeatTimes(), 0);
  EXPECT_EQ(changes.count, 2);
}

TEST(DocumentSetters, SizeCannotBeChanged) {
  TGIFImage doc;
  AddFrames(doc, 1);
  EXPECT_THAT([&] { doc.SetWidth(10); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Cannot change the Size of a GIF image")));
  EXPECT_THAT([&] { doc.SetHeight(10); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Cannot change the Size of a GIF image")));
  // The size still comes from the 1 x 1 frame, so the refused calls left nothing behind.
  EXPECT_EQ(doc.GetWidth(), 1);
  EXPECT_EQ(doc.GetHeight(), 1);
}

TEST(DocumentLifecycle, ResetEmptiesAndNotifiesDestructionDoesNot) {
  // Declared outside the inner block so that it outlives the document and can still be read after
  // the destructor has run.
  int changes = 0;
  {
    TGIFImage doc;
    AddFrames(doc, 2);
    doc.SetRepeating(true);
    doc.SetRepeatTimes(5);
    doc.SetBackColor(clRed);
    doc.CommentLines().push_back("c");
    doc.OnChange = [&](TPersistent*) { ++changes; };
    doc.Reset();
    // Reset clears frames, settings and comments but reports them as a single change.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(doc.FrameCount(), 0);
    EXPECT_EQ(doc.ActiveIndex(), -1);
    EXPECT_EQ(doc.GifVersion(), 0);
    EXPECT_FALSE(doc.Repeating());
    EXPECT_EQ(doc.RepeatTimes(), 1);
    EXPECT_EQ(doc.BackColor(), clNone);
    EXPECT_TRUE(doc.CommentLines().empty());
    EXPECT_EQ(doc.LogicalWidth(), 0);  // the stored width is kept but reads 0
    // Gives the destructor a frame to clear away. Appending does not notify, so the final count
    // stays at 1 only if destruction is silent as well.
    AddFrames(doc, 1);
  }
  EXPECT_EQ(changes, 1);
}

TEST(DocumentQueries, EmptinessFollowsTheActiveFramesPicture) {
  TGIFImage doc;
  EXPECT_TRUE(doc.GetEmpty());
  doc.AppendFrame();
  doc.AppendFrame();
  // Appending made frame 1 active, and emptiness is judged by the active frame alone, so frame 0
  // has to be selected first.
  SetActive(doc, 0);
  EXPECT_TRUE(doc.GetEmpty());  // a frame without bitmap and code stream
  GiveCodeStream(*doc.FrameAt(0), {});
  EXPECT_TRUE(doc.GetEmpty());  // an empty code stream holds nothing
  GiveCodeStream(*doc.FrameAt(0), {2, 2, 0x4C, 0x01, 0});
  EXPECT_FALSE(doc.GetEmpty());
  SetActive(doc, 1);
  EXPECT_TRUE(doc.GetEmpty());
  // Frame 0 has a code stream by now, but the screen width still reads 0 because the active frame
  // has no picture.
  EXPECT_EQ(doc.LogicalWidth(), 0);
  doc.FrameAt(1)->NewBitmap();
  EXPECT_FALSE(doc.GetEmpty());  // even an empty bitmap object counts
}

TEST(DocumentQueries, TransparencyNeedsThePropertyAndAKeyColor) {
  TGIFImage doc;
  AddFrames(doc, 2);
  // The property is on by default, yet the document does not count as transparent until some frame
  // has a key colour.
  EXPECT_TRUE(doc.TransparentFlag());
  EXPECT_FALSE(doc.GetTransparent());
  EXPECT_EQ(doc.ActiveKeyColor(), clNone);
  doc.FrameAt(0)->SetKeyColor(clLime);
  // The key colour belongs to frame 0 while frame 1 is active. GetTransparent looks at the frames
  // as a whole, whereas ActiveKeyColor reports only the active one.
  EXPECT_TRUE(doc.GetTransparent());
  EXPECT_EQ(doc.ActiveKeyColor(), clNone);  // frame 1 is active
  SetActive(doc, 0);
  EXPECT_EQ(doc.ActiveKeyColor(), clLime);
  doc.SetTransparent(false);
  EXPECT_FALSE(doc.GetTransparent());
}

TEST(DocumentQueries, DamagedWhenAnyFrameIs) {
  TGIFImage doc;
  AddFrames(doc, 3);
  EXPECT_FALSE(doc.Damaged());
  // The damaged frame is neither the first nor the active one, so looking at just one of those
  // would miss it.
  doc.FrameAt(1)->SetDamaged(true);
  EXPECT_TRUE(doc.Damaged());
}

TEST(DocumentQueries, FitLogicalScreenCoversEveryFrameAtItsOffset) {
  TGIFImage doc;
  auto a = SolidBitmap(10, 10, clWhite);
  auto b = SolidBitmap(4, 30, clWhite);
  doc.AppendFrame(a.get());
  doc.AppendFrame(b.get());
  doc.FrameAt(0)->SetOffset(TPoint{5, 7});
  doc.FrameAt(1)->SetOffset(TPoint{0, 1});
  doc.FitLogicalScreen();
  // The far edge of each frame counts, offset included. Across, 5 + 10 = 15 beats 0 + 4 = 4; down,
  // 1 + 30 = 31 beats 7 + 10 = 17. Width and height here come from different frames.
  EXPECT_EQ(doc.LogicalWidth(), 15);
  EXPECT_EQ(doc.LogicalHeight(), 31);

  // A frame reaching past 65535 makes the screen 65535, never a wrapped value.
  doc.FrameAt(0)->SetOffset(TPoint{65530, 0});
  doc.FitLogicalScreen();
  // 65530 + 10 = 65540 does not fit in 16 bits; cut to its low 16 bits it would read 4.
  EXPECT_EQ(doc.LogicalWidth(), 65535);
}

TEST(DocumentQueries, ReportProgressReachesTheHandlerOnlyWhenOneIsSet) {
  TGIFImage doc;
  EXPECT_FALSE(doc.WantsProgress());
  doc.ReportProgress(TProgressStage::psRunning, 50, "x");  // nobody listens: nothing happens

  std::vector<std::string> seen;
  doc.OnProgress = [&](TPersistent* sender, TProgressStage stage, uint8_t percent, bool redraw,
                       const TRect& r, const std::string& message) {
    EXPECT_EQ(sender, &doc);
    EXPECT_EQ(stage, TProgressStage::psEnding);
    // ReportProgress takes only a stage, a percentage and a message; the document supplies no
    // redraw and an empty rectangle for the other handler arguments.
    EXPECT_FALSE(redraw);
    EXPECT_EQ(r, TRect{});
    seen.push_back(std::to_string(percent) + " " + message);
  };
  EXPECT_TRUE(doc.WantsProgress());
  // Code that knows only the ProgressSink interface must reach the same handler as a call on the
  // document itself.
  ProgressSink& sink = doc;
  sink.ReportProgress(TProgressStage::psEnding, 100, "done");
  EXPECT_THAT(seen, ElementsAre("100 done"));
}

// ---- Frame bitmap, palette and picture ---------------------------------------

TEST(FramePicture, FrameBitmapWithoutCodeStreamIsAnEmptyBitmap) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  // With nothing to decode, FrameBitmap creates an empty bitmap and keeps it in the frame instead
  // of returning null. Afterwards HasBitmap is true, so callers who care about pixels must also
  // ask whether the bitmap is empty.
  TBitmap* b = f.FrameBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->GetEmpty());
  EXPECT_TRUE(f.HasBitmap());
}

TEST(FramePicture, ACachedBitmapIsReturnedWithoutDecoding) {
  TGIFImage doc;
  auto picture = SolidBitmap(2, 2, clRed);
  doc.AppendFrame(picture.get());
  TGIFFrame& f = *doc.FrameAt(0);
  GiveCodeStream(f, {8, 1, 0, 0});  // ColorDepth 0: could never decode
  TBitmap* first = f.FrameBitmap();
  // The second call returns the same object. The undecodable stream given above raises no error
  // because the bitmap already has pixels, so the stream is not consulted.
  EXPECT_EQ(f.FrameBitmap(), first);
  EXPECT_EQ(first->Width(), 2);
}

TEST(FramePicture, ADecodingErrorLeavesAnEmptyBitmapAndIsRaisedAgain) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  GiveCodeStream(f, {2, 1, 0, 0});  // no colour table: ColorDepth 0
  f.Encoding()->ImageSize = GifSize{5, 3};
  // The first failure leaves an empty bitmap in the frame. The second pass shows that it is not
  // mistaken for a finished decode: the stream is tried again and the same error is raised.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THAT([&] { f.FrameBitmap(); },
                ThrowsMessage<EInvalidGraphicOperation>(
                    StrEq("Wrong number of colors; must be a power of 2")));
    ASSERT_TRUE(f.HasBitmap());
    EXPECT_TRUE(f.Bitmap()->GetEmpty());
  }
  // The size comes from the image descriptor: asking for it decodes nothing,
  // so it raises nothing either.
  EXPECT_EQ(f.FrameWidth(), 5);
  EXPECT_EQ(f.FrameHeight(), 3);
  EXPECT_TRUE(f.Bitmap()->GetEmpty());
}

TEST(FramePicture, PaletteSizePrefersTheColourTable) {
  TGIFImage doc;
  auto indexed = SolidBitmap(2, 2, clWhite);
  // A 4-bit format gives the bitmap a palette, which PaletteSize falls back on while the encoding
  // has no colours of its own.
  indexed->SetPixelFormat(TPixelFormat::pf4bit);
  doc.AppendFrame(indexed.get());
  doc.AppendFrame();
  TGIFFrame& with_bitmap = *doc.FrameAt(0);
  TGIFFrame& bare = *doc.FrameAt(1);

  EXPECT_EQ(with_bitmap.PaletteSize(), int32_t(indexed->GetPalette().size()));
  EXPECT_GT(with_bitmap.PaletteSize(), 0);
  // Once the encoding has a colour table its count wins over the bitmap's palette, so the size
  // becomes 8 whatever the palette holds.
  with_bitmap.Encoding()->Colors.Count = 8;
  EXPECT_EQ(with_bitmap.PaletteSize(), 8);
  EXPECT_EQ(bare.PaletteSize(), 0);
}

TEST(FramePicture, ReplacePictureDropsTheEncodingAndKeepsTheRest) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  GiveCodeStream(f, {2, 1, 0, 0});
  // Holding on to the old encoding keeps it alive, so its address cannot be reused and the later
  // inequality really proves that a new one was made.
  const auto old_encoding = f.Encoding();
  f.SetDelay(120);
  f.SetKeyColor(clRed);
  f.SetOffset(TPoint{3, 4});
  f.SetDamaged(true);
  f.SetGrayReduced(true);
  f.CommentLines() = {"keep me"};
  ChangeCounter changes(doc);

  auto picture = SolidBitmap(5, 6, clLime);
  f.ReplacePicture(*picture);

  EXPECT_NE(f.Encoding(), old_encoding);
  EXPECT_FALSE(f.HasCodeStream());
  EXPECT_FALSE(f.Damaged());
  EXPECT_FALSE(f.GrayReduced());
  EXPECT_EQ(f.Delay(), 120);
  EXPECT_EQ(f.KeyColor(), clRed);
  EXPECT_EQ(f.Offset().x, 3);
  EXPECT_THAT(f.CommentLines(), ElementsAre("keep me"));
  EXPECT_NE(f.Bitmap(), picture.get());
  EXPECT_EQ(f.FrameWidth(), 5);
  EXPECT_EQ(f.FrameBitmap()->Canvas().Pixel(0, 0), clLime);
  // ReplacePicture does not notify; a caller that wants listeners to know has to see to that
  // itself.
  EXPECT_EQ(changes.count, 0);

  // The frame's own bitmap may be handed back in (the editor draws on it).
  f.FrameBitmap()->Canvas().SetPixel(1, 1, clBlue);
  // The argument is the very bitmap being replaced, so its pixels must be secured before the frame
  // lets go of the old picture. Otherwise the blue pixel would be gone.
  f.ReplacePicture(*f.FrameBitmap());
  EXPECT_EQ(f.FrameBitmap()->Canvas().Pixel(1, 1), clBlue);

  // A picture that is no longer needed moves in, and is left empty; the
  // frame is changed as by a copy.
  auto moved = SolidBitmap(2, 3, clRed);
  // The earlier replacement removed the stream and the damaged mark, so both are set again to show
  // that the moving overload clears them too.
  GiveCodeStream(f, {2, 1, 0, 0});
  f.SetDamaged(true);
  f.ReplacePicture(std::move(*moved));
  EXPECT_TRUE(moved->Empty());
  EXPECT_FALSE(f.HasCodeStream());
  EXPECT_FALSE(f.Damaged());
  EXPECT_EQ(f.FrameWidth(), 2);
  EXPECT_EQ(f.FrameBitmap()->Canvas().Pixel(1, 2), clRed);
  EXPECT_EQ(f.Delay(), 120);
  // Also the frame's own bitmap.
  f.ReplacePicture(std::move(*f.FrameBitmap()));
  // Moving the frame's bitmap into the frame must not end with the source being emptied after the
  // transfer, which would wipe the picture just stored.
  EXPECT_EQ(f.FrameBitmap()->Canvas().Pixel(1, 2), clRed);
  EXPECT_EQ(changes.count, 0);
}

TEST(FrameComments, AskingForTheLinesCreatesTheBlock) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  // With false, FindComment only looks: it returns null and leaves the frame without an extension
  // list.
  EXPECT_EQ(f.FindComment(false), nullptr);
  EXPECT_EQ(f.ExtensionBlocks(), nullptr);

  f.SetCommentLines({"a", "b"});
  ASSERT_NE(f.ExtensionBlocks(), nullptr);
  ASSERT_EQ(f.ExtensionBlocks()->size(), 1u);
  EXPECT_EQ(f.ExtensionBlocks()->front()->Kind, ExtComment);
  EXPECT_THAT(*f.FindComment(false), ElementsAre("a", "b"));

  // The last comment block is the one that counts; a block without lines
  // gets a list only when asked to create.
  f.ExtensionBlocks()->push_back(std::make_unique<TExtension>(ExtComment));
  // The earlier block still holds "a" and "b", but only the last comment block is consulted, and
  // that one has no line list yet.
  EXPECT_EQ(f.FindComment(false), nullptr);
  EXPECT_TRUE(f.CommentLines().empty());
  // CommentLines gave the existing last block an empty list rather than adding a third block.
  EXPECT_EQ(f.ExtensionBlocks()->size(), 2u);
}

// ---- Sharing between copies ----------------------------------------------------

TEST(Sharing, AnAssignedDocumentSharesDataAndEncodings) {
  TGIFImage a;
  AddFrames(a, 2);
  GiveCodeStream(*a.FrameAt(0), {2, 1, 0, 0});
  a.SetRepeating(true);
  a.SetRepeatTimes(7);
  a.SetBackColor(clRed);
  SetActive(a, 0);

  TGIFImage b;
  ChangeCounter changes(b);
  b.Assign(&a);
  // The whole assignment counts as one change of the target, however many frames and settings it
  // brings.
  EXPECT_EQ(changes.count, 1);

  EXPECT_TRUE(a.Equals(&b));
  EXPECT_TRUE(b.Equals(&a));
  // Both documents hold the same data object, not equal copies. That is why the comment line added
  // through one of them next appears in the other.
  EXPECT_EQ(b.SharedHeader(), a.SharedHeader());
  a.CommentLines().push_back("through a");
  EXPECT_THAT(b.CommentLines(), ElementsAre("through a"));

  ASSERT_EQ(b.FrameCount(), 2);
  EXPECT_EQ(b.ActiveIndex(), 0);
  EXPECT_EQ(b.GifVersion(), 2);
  EXPECT_TRUE(b.Repeating());
  EXPECT_EQ(b.RepeatTimes(), 7);
  EXPECT_EQ(b.BackColor(), clRed);
  EXPECT_EQ(b.LogicalWidth(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(b.FrameAt(i)->Encoding(), a.FrameAt(i)->Encoding()) << i;
    EXPECT_NE(b.FrameAt(i)->Bitmap(), a.FrameAt(i)->Bitmap()) << i;  // bitmaps are copied
    // Each copied frame belongs to the target document, even though its encoding is still shared
    // with the source frame.
    EXPECT_EQ(b.FrameAt(i)->OwnerImage(), &b);
  }
  // Never copied on write: a change through one frame shows in the other.
  TMemoryStream& stream = *a.FrameAt(0)->Encoding()->CodeStream;
  // The position is moved to the end so that the byte is appended: the four bytes of the stream
  // become five, and the other document sees the new size.
  stream.SetPosition(stream.Size());
  stream.WriteByte(9);
  EXPECT_EQ(b.FrameAt(0)->Encoding()->CodeStream->Size(), 5u);
}

TEST(Sharing, DocumentsBuiltSeparatelyAreNotEqual) {
  TGIFImage a, b;
  AddFrames(a, 1);
  AddFrames(b, 1);
  // The contents match, one white 1 x 1 frame each, so equality is decided by shared data and not
  // by comparing values.
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_TRUE(a.Equals(&a));
  auto bitmap = SolidBitmap(1, 1, clWhite);
  EXPECT_FALSE(a.Equals(bitmap.get()));
}

TEST(Sharing, TheDataLivesAsLongAsAnyHolder) {
  // Weak pointers watch the two shared objects without keeping them alive, so expiry shows exactly
  // when the last document has let go.
  std::weak_ptr<TGIFData> data;
  std::weak_ptr<TGIFItem> item;
  auto b = std::make_unique<TGIFImage>();
  {
    TGIFImage a;
    AddFrames(a, 1);
    data = a.SharedHeader();
    item = a.FrameAt(0)->Encoding();
    b->Assign(&a);
  }
  // The first document is gone here, and the second alone keeps the shared data and the encoding
  // alive.
  EXPECT_FALSE(data.expired());
  EXPECT_FALSE(item.expired());
  b->Reset();  // lets go of the TGIFData and the frame
  EXPECT_TRUE(data.expired());
  EXPECT_TRUE(item.expired());
}

TEST(Sharing, AssigningADocumentToItselfDoesNothing) {
  TGIFImage a;
  AddFrames(a, 2);
  const auto frames = FramesOf(a);
  ChangeCounter changes(a);
  // Assignment replaces the target's frames, so without a check for the same object the document
  // would lose the frames it is about to copy. It also sends no notification, unlike an assignment
  // from another document.
  a.Assign(&a);
  EXPECT_EQ(FramesOf(a), frames);
  EXPECT_EQ(changes.count, 0);
}

TEST(Sharing, CopiedFramesKeepTheSourcesOwnColorTableFlag) {
  TGIFImage a;
  AddFrames(a, 2);
  a.FrameAt(1)->SetOwnColorTable(true);
  TGIFImage b;
  // Copying a whole document takes over each frame's flag as it stands. Assigning a single frame
  // into a different document instead sets the flag to true.
  b.Assign(&a);
  EXPECT_FALSE(b.FrameAt(0)->OwnColorTable());
  EXPECT_TRUE(b.FrameAt(1)->OwnColorTable());
}

// ---- Frame Assign ----------------------------------------------------------------

TEST(FrameAssign, FromAFrameSharesTheEncodingAndCopiesTheFields) {
  TGIFImage a;
  AddFrames(a, 2);
  TGIFFrame& source = *a.FrameAt(0);
  source.SetDelay(300);
  source.SetDisposal(2);
  source.SetKeyColor(clBlue);
  source.SetOffset(TPoint{2, 3});
  source.SetInterlace(true);
  source.SetDamaged(true);
  source.SetGrayReduced(true);
  source.CommentLines() = {"first", "second"};

  // Same document: OwnColorTable copied; another document: always true.
  for (TGIFImage* target_doc : {&a, static_cast<TGIFImage*>(nullptr)}) {
    // Made afresh on each pass but used only when the pointer is null, as the destination in
    // another document. On the first pass the frame is appended to the source's own document.
    TGIFImage other;
    TGIFImage& doc = target_doc ? *target_doc : other;
    doc.AppendFrame();
    TGIFFrame& dest = *doc.FrameAt(doc.FrameCount() - 1);
    dest.SetExtensionBlocks(std::make_unique<TExtensionList>());
    dest.ExtensionBlocks()->push_back(std::make_unique<TExtension>(ExtGraphicControl));
    // Read after the frame was appended, because appending can raise the version itself. What
    // remains to be compared is the effect of Assign alone.
    const uint8_t version = doc.GifVersion();
    ChangeCounter changes(doc);

    dest.Assign(&source);

    const bool same_doc = target_doc != nullptr;
    EXPECT_EQ(dest.Encoding(), source.Encoding());
    // The source's flag is false. It is copied as false within the same document and becomes true
    // in another one.
    EXPECT_EQ(dest.OwnColorTable(), !same_doc);
    EXPECT_EQ(dest.Delay(), 300);
    EXPECT_EQ(dest.Disposal(), 2);
    EXPECT_EQ(dest.KeyColor(), clBlue);
    EXPECT_EQ(dest.Offset().x, 2);
    EXPECT_EQ(dest.Offset().y, 3);
    EXPECT_TRUE(dest.Interlace());
    EXPECT_TRUE(dest.Damaged());
    EXPECT_TRUE(dest.GrayReduced());
    EXPECT_NE(dest.Bitmap(), source.Bitmap());
    EXPECT_EQ(dest.FrameWidth(), 1);
    EXPECT_THAT(dest.CommentLines(), ElementsAre("first", "second"));
    // The comment is copied into a block of its own; the graphic control
    // block the frame had stays.
    EXPECT_EQ(dest.ExtensionBlocks()->size(), 2u);
    // Fields are copied directly: no notification, no version marking.
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(doc.GifVersion(), version);
    // The logical screen was recomputed: frame 0 of `a` sits at (2, 3).
    EXPECT_EQ(doc.LogicalHeight(), 4);
  }
}

TEST(FrameAssign, FromAFrameWithoutBitmapDropsTheOldPicture) {
  TGIFImage a;
  a.AppendFrame();
  GiveCodeStream(*a.FrameAt(0), {2, 1, 0, 0});
  TGIFImage b;
  AddFrames(b, 1);
  TGIFFrame& dest = *b.FrameAt(0);
  ASSERT_TRUE(dest.HasBitmap());
  // A colour depth of 0 makes the source undecodable, so any attempt to fetch its picture during
  // the assignment would raise an error.
  a.FrameAt(0)->Encoding()->ColorDepth = 0;
  // The old bitmap would otherwise be shown in place of the new encoding.
  // The logical screen step takes the size from the descriptor, so the
  // picture that cannot be decoded does not stop the assignment.
  EXPECT_NO_THROW(dest.Assign(a.FrameAt(0)));
  EXPECT_EQ(dest.Encoding(), a.FrameAt(0)->Encoding());
  // Either form is accepted, no bitmap at all or an empty one. What matters is that the 1 x 1
  // picture the frame had before is gone.
  EXPECT_TRUE(dest.Bitmap() == nullptr || dest.Bitmap()->GetEmpty());
}

TEST(FrameAssign, FromNothingOrAnEmptyGraphicResetsTheFrame) {
  TGIFImage empty_doc;
  // Transparent but without a size: the frame must be reset, with no key colour, instead of being
  // drawn and given fuchsia as its key.
  StampGraphic empty_graphic(0, 0, true);
  const struct {
    const char* name;
    TPersistent* source;
  } kCases[] = {{"null", nullptr}, {"document without frames", &empty_doc}, {"empty graphic", &empty_graphic}};
  for (const auto& c : kCases) {
    TGIFImage doc;
    AddFrames(doc, 1);
    TGIFFrame& f = *doc.FrameAt(0);
    f.SetDelay(10);
    f.SetKeyColor(clRed);
    f.SetOffset(TPoint{1, 1});
    f.CommentLines() = {"stays"};
    f.Assign(c.source);
    EXPECT_FALSE(f.HasBitmap()) << c.name;
    EXPECT_EQ(f.Delay(), 0) << c.name;
    EXPECT_EQ(f.KeyColor(), clNone) << c.name;
    EXPECT_EQ(f.Offset().x, 0) << c.name;
    // Resetting clears the picture, delay, key colour and offset, but the comment lines stay.
    EXPECT_THAT(f.CommentLines(), ElementsAre("stays")) << c.name;
    EXPECT_EQ(doc.LogicalWidth(), 0) << c.name;
  }
}

TEST(FrameAssign, FromADocumentTakesItsActiveFrame) {
  TGIFImage source;
  AddFrames(source, 3);
  // The middle frame, 2 wide, is chosen so that taking the first or the last frame by mistake
  // would give a width of 1 or 3.
  SetActive(source, 1);
  TGIFImage doc;
  doc.AppendFrame(&source);
  EXPECT_EQ(doc.FrameAt(0)->Encoding(), source.FrameAt(1)->Encoding());
  EXPECT_EQ(doc.FrameAt(0)->FrameWidth(), 2);
}

TEST(FrameAssign, AGraphicTheBitmapCannotTakeIsDrawnOnFuchsia) {
  const struct {
    const char* name;
    bool transparent;
    TColor key;
  } kCases[] = {{"transparent", true, clFuchsia}, {"opaque", false, clNone}};
  for (const auto& c : kCases) {
    StampGraphic graphic(3, 2, c.transparent);
    TGIFImage doc;
    doc.AppendFrame(&graphic);
    TGIFFrame& f = *doc.FrameAt(0);
    ASSERT_TRUE(f.HasBitmap()) << c.name;
    TBitmap& b = *f.FrameBitmap();
    EXPECT_EQ(b.Width(), 3) << c.name;
    EXPECT_EQ(b.Height(), 2) << c.name;
    EXPECT_EQ(b.Canvas().Pixel(0, 0), clRed) << c.name;
    // The stamp paints only (0, 0), so these pixels show the fuchsia background laid down first.
    // For a transparent graphic that colour becomes the key, which makes the undrawn pixels
    // see-through; for an opaque one the background is the same but no key is set.
    EXPECT_EQ(b.Canvas().Pixel(2, 1), clFuchsia) << c.name;
    EXPECT_EQ(b.Canvas().Pixel(1, 0), clFuchsia) << c.name;
    EXPECT_EQ(f.KeyColor(), c.key) << c.name;
    EXPECT_EQ(doc.LogicalWidth(), 3) << c.name;
  }
}

TEST(FrameAssign, ATransparentBitmapGivesItsTransparentColour) {
  // With clDefault as its transparent colour the bitmap uses its bottom-left pixel, here aqua. An
  // opaque bitmap gives no key even though a transparent colour is set on it.
  const struct {
    const char* name;
    bool transparent;
    TColor transparent_color;
    TColor key;
  } kCases[] = {
      {"explicit colour", true, clLime, clLime},
      {"bottom-left pixel", true, clDefault, clAqua},
      {"opaque", false, clLime, clNone},
  };
  for (const auto& c : kCases) {
    auto picture = SolidBitmap(2, 2, clAqua);
    picture->SetTransparent(c.transparent);
    picture->SetTransparentColor(c.transparent_color);
    TGIFImage doc;
    doc.AppendFrame(picture.get());
    EXPECT_EQ(doc.FrameAt(0)->KeyColor(), c.key) << c.name;
    EXPECT_EQ(doc.FrameAt(0)->FrameBitmap()->Canvas().Pixel(1, 1), clAqua) << c.name;
  }
}

TEST(FrameAssign, MonochromeBitmapsStayMonochrome) {
  auto picture = SolidBitmap(9, 2, clWhite);
  picture->SetMonochrome(true);
  ASSERT_TRUE(picture->Monochrome());
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  EXPECT_TRUE(doc.FrameAt(0)->FrameBitmap()->Monochrome());
}

TEST(FrameAssign, UnsupportedSourcesRaiseAndChangeNothing) {
  TGIFImage doc;
  AddFrames(doc, 1);
  TGIFFrame& f = *doc.FrameAt(0);
  f.SetDelay(40);
  NotAGraphic other;
  EXPECT_THAT([&] { f.Assign(&other); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TNotAGraphic to a TGIFFrame")));
  // The error must be raised before the frame is reset: the old delay and picture are still there
  // afterwards.
  EXPECT_EQ(f.Delay(), 40);
  EXPECT_EQ(f.FrameWidth(), 1);
}

// ---- Document Assign from other sources ---------------------------------------

TEST(DocumentAssign, FromAFrameMakesAOneFrameDocumentWithTheSourceGlobalTable) {
  TGIFImage source;
  AddFrames(source, 3);
  source.SharedHeader()->PixelAspect = 49;
  source.SharedHeader()->GlobalDepth = 2;
  source.SharedHeader()->GlobalTable.Count = 4;
  source.SharedHeader()->GlobalTable.Entries[3] = ColorEntry{1, 2, 3};
  source.CommentLines() = {"not copied"};

  TGIFImage doc;
  AddFrames(doc, 2);
  ChangeCounter changes(doc);
  // The two frames already in the target are dropped, and one frame sharing the source frame's
  // encoding takes their place.
  doc.Assign(source.FrameAt(2));

  EXPECT_EQ(changes.count, 1);
  ASSERT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(doc.ActiveIndex(), 0);
  EXPECT_EQ(doc.GifVersion(), 1);
  // The target gets a data object of its own. The pixel aspect and the global table are copied in
  // by value, while comments are not, so later edits to one document's header stay out of the
  // other.
  EXPECT_NE(doc.SharedHeader(), source.SharedHeader());
  EXPECT_EQ(doc.SharedHeader()->PixelAspect, 49);
  EXPECT_EQ(doc.SharedHeader()->GlobalDepth, 2);
  EXPECT_EQ(doc.SharedHeader()->GlobalTable, source.SharedHeader()->GlobalTable);
  EXPECT_TRUE(doc.CommentLines().empty());
  EXPECT_EQ(doc.FrameAt(0)->Encoding(), source.FrameAt(2)->Encoding());
  EXPECT_EQ(doc.FrameAt(0)->FrameWidth(), 3);
}

TEST(DocumentAssign, FromOneOfItsOwnFrames) {
  TGIFImage doc;
  AddFrames(doc, 3);
  TGIFFrame* source = doc.FrameAt(1);
  const auto encoding = source->Encoding();
  // The source frame lives in the list that is being replaced, so its content must be taken before
  // the old frames are dropped. Afterwards the source pointer must not be used, which is why the
  // checks rely on the encoding saved above.
  doc.Assign(source);
  ASSERT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(doc.FrameAt(0)->Encoding(), encoding);
  EXPECT_EQ(doc.FrameAt(0)->FrameWidth(), 2);
}

TEST(DocumentAssign, FromABitmapMakesAOneFrameDocument) {
  TGIFImage doc;
  AddFrames(doc, 2);
  doc.SetRepeating(true);
  ChangeCounter changes(doc);
  auto picture = SolidBitmap(6, 4, clRed);
  doc.Assign(picture.get());
  EXPECT_EQ(changes.count, 1);
  ASSERT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(doc.GifVersion(), 1);
  // Building from a bitmap starts from document defaults, so the earlier repeat setting is gone.
  EXPECT_FALSE(doc.Repeating());
  EXPECT_EQ(doc.GetWidth(), 6);
  EXPECT_EQ(doc.LogicalHeight(), 4);
}

TEST(DocumentAssign, FromNothingEmptiesAndNotifies) {
  TGIFImage doc;
  AddFrames(doc, 2);
  // Kept alive so that a new header cannot land at the same address and make the comparison below
  // meaningless.
  const auto old_header = doc.SharedHeader();
  ChangeCounter changes(doc);
  doc.Assign(nullptr);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(doc.FrameCount(), 0);
  EXPECT_NE(doc.SharedHeader(), old_header);
}

TEST(DocumentAssign, UnsupportedSourcesAndDestinationsRaise) {
  TGIFImage doc;
  AddFrames(doc, 1);
  NotAGraphic other;
  ChangeCounter changes(doc);
  // The check comes before the document is emptied and before anyone is notified, as the frame
  // count and the change count confirm at the end. The message names the source class first, then
  // the destination.
  EXPECT_THAT([&] { doc.Assign(&other); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TNotAGraphic to a TGIFImage")));
  EXPECT_THAT([&] { doc.AssignTo(&other); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TGIFImage to a TNotAGraphic")));
  EXPECT_THAT([&] { doc.FrameAt(0)->AssignTo(&other); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TGIFFrame to a TNotAGraphic")));
  EXPECT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(changes.count, 0);
}

// ---- AssignTo ----------------------------------------------------------------------

TEST(AssignTo, ABitmapTakesTheActiveFrameWithItsKeyColour) {
  TGIFImage doc;
  AddFrames(doc, 3);
  SetActive(doc, 1);
  doc.FrameAt(1)->SetKeyColor(clWhite);
  TBitmap target;
  // Here the bitmap is asked to assign the document; further down the document is asked to assign
  // itself to a bitmap. Both routes deliver the active frame, so the width is 2 here and 3 there.
  target.Assign(&doc);
  EXPECT_EQ(target.Width(), 2);
  EXPECT_TRUE(target.TransparentFlag());
  EXPECT_EQ(target.TransparentColor(), clWhite);

  // Without a key colour the bitmap is an opaque copy.
  SetActive(doc, 2);
  TBitmap opaque;
  doc.AssignTo(&opaque);
  EXPECT_EQ(opaque.Width(), 3);
  EXPECT_FALSE(opaque.TransparentFlag());
}

TEST(AssignTo, AnEmptyDocumentClearsTheDestination) {
  TGIFImage doc;
  auto target = SolidBitmap(4, 4, clRed);
  doc.AssignTo(target.get());
  // A document without frames empties the target instead of leaving the old 4 x 4 picture in it.
  EXPECT_TRUE(target->GetEmpty());
}

TEST(AssignTo, FramesAndDocumentsAssignTheSource) {
  TGIFImage a;
  AddFrames(a, 2);
  TGIFImage b;
  a.AssignTo(&b);
  // Document to document shares everything, so the two compare equal. Assigning just a frame, as
  // below, builds a new one-frame document that shares only that frame's encoding.
  EXPECT_TRUE(b.Equals(&a));

  TGIFImage c;
  a.FrameAt(1)->AssignTo(&c);
  ASSERT_EQ(c.FrameCount(), 1);
  EXPECT_EQ(c.FrameAt(0)->Encoding(), a.FrameAt(1)->Encoding());

  TGIFImage d;
  d.AppendFrame();
  a.FrameAt(0)->AssignTo(d.FrameAt(0));
  EXPECT_EQ(d.FrameAt(0)->Encoding(), a.FrameAt(0)->Encoding());
}

// ---- Graphic control block <-> frame --------------------------------------------

std::unique_ptr<TExtension> ControlBlock(uint8_t flags, uint16_t hundredths, uint8_t index) {
  auto e = std::make_unique<TExtension>(ExtGraphicControl);
  e->FixedPart[kGcBlockSize] = 4;
  e->FixedPart[kGcPackedFlags] = flags;
  // The delay is stored low byte first: 7000 hundredths is 0x1B58, written as 0x58 and then 0x1B.
  e->FixedPart[kGcDelayLow] = uint8_t(hundredths);
  e->FixedPart[kGcDelayHigh] = uint8_t(hundredths >> 8);
  e->FixedPart[kGcTransparentIndex] = index;
  return e;
}

std::unique_ptr<TExtension> CommentBlock(std::optional<TStringList> lines) {
  auto e = std::make_unique<TExtension>(ExtComment);
  // Without a value the block keeps a null line list, which differs from a list with no lines.
  // SyncControlBlock has to remove both kinds.
  if (lines) e->SubBlocks = std::make_unique<TStringList>(*lines);
  return e;
}

// Red is in entries 1 and 3 on purpose, so tests can see whether an index was remembered or found
// by searching from the start.
ColorTable FourColours() {
  ColorTable t;
  t.Count = 4;
  t.Entries[0] = {0, 0, 0};
  t.Entries[1] = {255, 0, 0};
  t.Entries[2] = {0, 255, 0};
  t.Entries[3] = {255, 0, 0};
  return t;
}

TEST(ControlBlocksToFrame, LargestDelayWinsAndTheLastBlockDecidesTheRest) {
  struct Block {
    uint8_t flags;
    uint16_t hundredths;
    uint8_t index;
  };
  // Bit 0 of the flags says the index is valid, and bits 2 to 4 hold the disposal: 0x05 means a
  // key colour and disposal 1, and 0xFE gives 7 with no key. Delays go from hundredths to
  // milliseconds, so 20 becomes 200, and 7000 would be 70000, which is limited to 65535. An index
  // past the four colours is ignored and leaves the key from an earlier block.
  const struct {
    const char* name;
    std::vector<Block> blocks;
    uint16_t delay;
    TColor key;
    uint8_t disposal;
  } kCases[] = {
      {"no blocks", {}, 0, clNone, 0},
      {"two blocks 5 and 20", {{0x01, 5, 1}, {0x05, 20, 2}}, 200, clLime, 1},
      {"larger delay first", {{0x00, 20, 0}, {0x00, 5, 0}}, 200, clNone, 0},
      {"index beyond Count keeps the key", {{0x01, 0, 1}, {0x01, 0, 4}}, 0, clRed, 0},
      {"index beyond Count, nothing before", {{0x01, 0, 200}}, 0, clNone, 0},
      {"last block without flag clears the key", {{0x01, 0, 2}, {0x00, 0, 2}}, 0, clNone, 0},
      {"7000 hundredths clamp to 65535 ms", {{0x00, 7000, 0}}, 65535, clNone, 0},
      {"6553 hundredths fit", {{0x00, 6553, 0}}, 65530, clNone, 0},
      {"disposal takes bits 2 to 4", {{0xFE, 0, 0}}, 0, clNone, 7},
  };
  for (const auto& c : kCases) {
    TGIFImage doc;
    doc.AppendFrame();
    TGIFFrame& f = *doc.FrameAt(0);
    f.Encoding()->Colors = FourColours();
    auto list = std::make_unique<TExtensionList>();
    // A comment block in the list shows that blocks of other kinds are passed over when the fields
    // are worked out.
    list->push_back(CommentBlock(TStringList{"between"}));
    for (const Block& b : c.blocks) list->push_back(ControlBlock(b.flags, b.hundredths, b.index));
    f.SetExtensionBlocks(std::move(list));
    ChangeCounter changes(doc);

    f.ApplyControlBlocks();

    EXPECT_EQ(f.Delay(), c.delay) << c.name;
    EXPECT_EQ(f.KeyColor(), c.key) << c.name;
    EXPECT_EQ(f.Disposal(), c.disposal) << c.name;
    // Reading the fields from the blocks is not an edit, so it neither notifies nor raises the
    // version, even when the values differ from the defaults.
    EXPECT_EQ(changes.count, 0) << c.name;
    EXPECT_EQ(doc.GifVersion(), 1) << c.name;
  }
}

TEST(FrameToControlBlock, TheIndexReadIsWrittenBackWhileItHoldsTheKeyColour) {
  // Red is entry 1 and entry 3; the file said 3.
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  f.Encoding()->Colors = FourColours();
  auto list = std::make_unique<TExtensionList>();
  list->push_back(ControlBlock(0x01, 0, 3));
  f.SetExtensionBlocks(std::move(list));
  f.ApplyControlBlocks();
  ASSERT_EQ(f.KeyColor(), clRed);
  EXPECT_EQ(f.TransparentIndex(), 3);
  // Writes the fields into the control block and returns the index found there, or -1 when the
  // transparency flag is off. The index byte alone would not do, because it can keep an old value
  // after the flag is cleared.
  const auto written_index = [&] {
    f.SyncControlBlock();
    const TExtension* control = LastOfKind(f.ExtensionBlocks(), ExtGraphicControl);
    return (control->FixedPart[kGcPackedFlags] & kGcTransparentFlag) ? int(control->FixedPart[kGcTransparentIndex]) : -1;
  };
  EXPECT_EQ(written_index(), 3);
  f.SetDelay(300);  // other fields change nothing about it
  EXPECT_EQ(written_index(), 3);
  // Entry 3 no longer holds red: the first red entry stands for the colour.
  f.Encoding()->Colors.Entries[3] = {1, 2, 3};
  EXPECT_EQ(f.TransparentIndex(), 1);
  // The written block follows the table as it is now, so changing the colours alters the index
  // even though no frame setter was called.
  EXPECT_EQ(written_index(), 1);
  // A frame that shares the encoding shares the index.
  f.Encoding()->Colors.Entries[3] = {255, 0, 0};
  f.Encoding()->Colors.Entries[1] = {9, 9, 9};
  // The remembered index 3 was not overwritten by the fallback to entry 1; it counts again as soon
  // as entry 3 holds red.
  EXPECT_EQ(written_index(), 3);
  TGIFFrame& copy = *doc.FrameAt(doc.AppendFrame(&f));
  EXPECT_EQ(copy.TransparentIndex(), 3);
  // Without a transparent colour there is no index.
  f.SetKeyColor(clNone);
  EXPECT_EQ(f.TransparentIndex(), -1);
  EXPECT_EQ(written_index(), -1);
}

TEST(FrameToControlBlock, SyncControlBlockWritesTheFieldsByteForByte) {
  using Bytes = std::array<uint8_t, 6>;
  // Bytes are size, flags, delay low, delay high, index and a closing 0. Delays are divided by 10
  // and rounded down: 65535 gives 6553, or 0x1999, stored as 0x99, 0x19. Only bit 0 and bits 2 to
  // 4 of the flags are rewritten, so 0xE3 with disposal 3 and no key becomes 0xEE, and 0x1F with
  // nothing set becomes 0x02.
  const struct {
    const char* name;
    uint16_t delay;
    TColor key;
    uint8_t disposal;
    std::optional<Bytes> existing;  // the frame's block before
    std::optional<Bytes> after;     // none: no block at all
  } kCases[] = {
      {"nothing to say", 0, clNone, 0, std::nullopt, std::nullopt},
      {"delay 100", 100, clNone, 0, std::nullopt, Bytes{4, 0x00, 10, 0, 0, 0}},
      {"delay 5 rounds down to 0", 5, clNone, 0, std::nullopt, Bytes{4, 0x00, 0, 0, 0, 0}},
      {"delay 65535", 65535, clNone, 0, std::nullopt, Bytes{4, 0x00, 0x99, 0x19, 0, 0}},
      {"key, first of two equal entries", 1234, clRed, 2, std::nullopt, Bytes{4, 0x09, 123, 0, 1, 0}},
      {"key as a system colour", 0, clWindowText, 0, std::nullopt, Bytes{4, 0x01, 0, 0, 0, 0}},
      {"disposal alone", 0, clNone, 3, std::nullopt, Bytes{4, 0x0C, 0, 0, 0, 0}},
      {"key not in the table: flag cleared, index kept", 20, clBlue, 3,
       Bytes{4, 0xE3, 7, 7, 7, 0}, Bytes{4, 0xEE, 2, 0, 7, 0}},
      {"existing block is rewritten even with nothing to say", 0, clNone, 0,
       Bytes{4, 0x1F, 50, 0, 3, 0}, Bytes{4, 0x02, 0, 0, 3, 0}},
  };
  for (const auto& c : kCases) {
    TGIFImage doc;
    doc.AppendFrame();
    TGIFFrame& f = *doc.FrameAt(0);
    f.Encoding()->Colors = FourColours();
    // Without a block beforehand, SyncControlBlock creates one only if there is a delay, a
    // disposal or a key colour to record. A block that is already there is rewritten in any case.
    if (c.existing) {
      auto list = std::make_unique<TExtensionList>();
      auto block = std::make_unique<TExtension>(ExtGraphicControl);
      std::copy(c.existing->begin(), c.existing->end(), block->FixedPart.begin());
      list->push_back(std::move(block));
      f.SetExtensionBlocks(std::move(list));
    }
    f.SetDelay(c.delay);
    f.SetDisposal(c.disposal);
    f.SetKeyColor(c.key);

    f.SyncControlBlock();

    TExtension* control = LastOfKind(f.ExtensionBlocks(), ExtGraphicControl);
    if (!c.after) {
      EXPECT_EQ(control, nullptr) << c.name;
      EXPECT_EQ(doc.GifVersion(), 1) << c.name;
      continue;
    }
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->SubBlocks, nullptr) << c.name;
    Bytes got;
    std::copy_n(control->FixedPart.begin(), 6, got.begin());
    EXPECT_EQ(got, *c.after) << c.name;
    // In the last row the setters change nothing, so there the version can only have been raised
    // by writing the control block.
    EXPECT_EQ(doc.GifVersion(), 2) << c.name;
  }
}

TEST(FrameToControlBlock, OnlyTheLastControlBlockIsRewrittenAndEmptyCommentsGo) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  auto list = std::make_unique<TExtensionList>();
  list->push_back(CommentBlock(TStringList{}));
  list->push_back(ControlBlock(0x04, 77, 9));
  list->push_back(CommentBlock(std::nullopt));
  list->push_back(CommentBlock(TStringList{"x"}));
  list->push_back(ControlBlock(0x04, 77, 9));
  // Plain pointers to three of the five blocks. They stay valid when the list is moved into the
  // frame, because the list owns each block through a pointer and the blocks themselves do not
  // move.
  TExtension* first_control = (*list)[1].get();
  TExtension* kept_comment = (*list)[3].get();
  TExtension* last_control = (*list)[4].get();
  f.SetExtensionBlocks(std::move(list));
  // Handing over the blocks does not raise the version, even though they include control blocks;
  // the sync further down does.
  ASSERT_EQ(doc.GifVersion(), 1);

  f.SyncControlBlock();

  // Five blocks become three: the comment with no lines and the one with no list are removed,
  // while both control blocks and the comment "x" keep their order.
  ASSERT_EQ(f.ExtensionBlocks()->size(), 3u);
  EXPECT_EQ((*f.ExtensionBlocks())[0].get(), first_control);
  EXPECT_EQ((*f.ExtensionBlocks())[1].get(), kept_comment);
  EXPECT_EQ((*f.ExtensionBlocks())[2].get(), last_control);
  // The earlier control block keeps its delay of 77. Only the last one takes the frame's current
  // fields, which are all at their defaults.
  EXPECT_EQ(first_control->FixedPart[kGcDelayLow], 77);
  EXPECT_EQ(first_control->FixedPart[kGcPackedFlags], 0x04);
  EXPECT_EQ(last_control->FixedPart[kGcDelayLow], 0);
  EXPECT_EQ(last_control->FixedPart[kGcPackedFlags], 0x00);
  EXPECT_EQ(doc.GifVersion(), 2);
}

TEST(FrameToControlBlock, AnUnusedCommentBlockDisappearsWithoutMarkingTheVersion) {
  TGIFImage doc;
  doc.AppendFrame();
  TGIFFrame& f = *doc.FrameAt(0);
  EXPECT_TRUE(f.CommentLines().empty());  // creates an empty comment block
  ASSERT_EQ(f.ExtensionBlocks()->size(), 1u);

  f.SyncControlBlock();

  // Either no list or an empty one is accepted. Merely asking for comment lines must not leave a
  // block in the file or turn it into GIF89a.
  EXPECT_TRUE(f.ExtensionBlocks() == nullptr || f.ExtensionBlocks()->empty());
  EXPECT_EQ(doc.GifVersion(), 1);
}

// ---- Taking frames and pictures out and putting them back ------------------

// A frame taken out is the same object when it comes back, at the place
// given; the document refits its screen and makes it active both ways.
TEST(DetachAndAttach, TheSameFrameComesBackWhereItIsPut) {
  TGIFImage doc;
  for (int width : {3, 9, 5}) {
    TBitmap picture;
    picture.Allocate(width, 2, TPixelFormat::pf24bit);
    doc.AppendFrame(&picture);
  }
  TGIFFrame* const widest = doc.FrameAt(1);
  std::unique_ptr<TGIFFrame> out = doc.DetachFrame(1);
  // The caller now owns the frame, and it is the same object as before, not a copy.
  EXPECT_EQ(out.get(), widest);
  EXPECT_EQ(doc.FrameCount(), 2);
  // With the 9-wide frame out, the widest of the remaining 3 and 5 sets the screen.
  EXPECT_EQ(doc.LogicalWidth(), 5);
  // Index 2 equals the number of frames left, which is allowed and puts the frame at the end.
  doc.AttachFrame(2, std::move(out));
  EXPECT_EQ(doc.FrameAt(2), widest);
  EXPECT_EQ(doc.ActiveIndex(), 2);
  EXPECT_EQ(doc.LogicalWidth(), 9);

  TGIFImage other;
  other.AppendFrame(nullptr);
  // A detached frame still belongs to the document it came from and can only be attached there
  // again. To bring a frame into another document, assign it instead.
  EXPECT_THAT([&] { doc.AttachFrame(0, other.DetachFrame(0)); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TGIFFrame to a TGIFImage")));
  EXPECT_THAT([&] { doc.DetachFrame(3); }, ThrowsMessage<EListError>(StrEq("List index out of bounds (3)")));
  // Detaching runs first and leaves two frames, so 0 to 2 are valid places and 4 is refused. The
  // detached frame is not put back: it is destroyed along with the pointer that held it.
  EXPECT_THAT([&] { doc.AttachFrame(4, doc.DetachFrame(0)); },
              ThrowsMessage<EListError>(StrEq("List index out of bounds (4)")));
}

// A picture swapped out and in again is the frame's own once more, with
// the transparent index that went with it; the key colour comes back with
// its index too.
TEST(DetachAndAttach, PicturesAndKeysGoOutAndComeBackWhole) {
  TGIFImage doc;
  TBitmap picture;
  picture.Allocate(4, 3, TPixelFormat::pf24bit);
  doc.AppendFrame(&picture);
  TGIFFrame& frame = *doc.FrameAt(0);
  const std::shared_ptr<TGIFItem> encoding = frame.Encoding();
  TBitmap* const bitmap = frame.Bitmap();

  TGIFFrame::PictureState aside;
  // The state passed in is empty, so the frame hands over its picture and is left without one. It
  // still gets a fresh encoding in exchange, because other frame code relies on an encoding being
  // there.
  frame.SwapPicture(aside);
  EXPECT_EQ(aside.encoding, encoding);
  EXPECT_EQ(aside.bitmap.get(), bitmap);
  EXPECT_EQ(frame.Bitmap(), nullptr);
  EXPECT_NE(frame.Encoding(), nullptr);
  EXPECT_EQ(frame.FrameWidth(), 0);
  // The same call in the other direction: the original objects come back, and the width reads 4
  // again.
  frame.SwapPicture(aside);
  EXPECT_EQ(frame.Encoding(), encoding);
  EXPECT_EQ(frame.Bitmap(), bitmap);
  EXPECT_EQ(frame.FrameWidth(), 4);

  // Sets the colour and the index together. The index 7 is stored as given, while SetKeyColor
  // below knows only a colour and so resets the index to -1, meaning none.
  frame.RestoreKey({clRed, 7});
  EXPECT_EQ(frame.Key(), (TGIFFrame::KeyState{clRed, 7}));
  frame.SetKeyColor(clBlue);  // a new colour drops the index
  EXPECT_EQ(frame.Key(), (TGIFFrame::KeyState{clBlue, -1}));
}

}  // namespace
}  // namespace fw
