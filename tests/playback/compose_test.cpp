// Frame composition: every frame drawn over the frames before it by their
// disposal methods, from scratch or by the incremental step, on documents
// drawn in the test as ASCII pictures (see support/playback_fixtures.h for
// the colour letters).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "playback/gif_animator.h"
#include "platform/errors.h"
#include "support/gif_builder.h"
#include "support/playback_fixtures.h"

namespace fw {
namespace {

using test::FrameSpec;
using test::MakeDocument;
using test::RowsOf;
using Rows = std::vector<std::string>;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The animator's own copy of the document.
std::unique_ptr<TGIFAnimator> AnimatorOf(TGIFImage& doc) {
  auto a = std::make_unique<TGIFAnimator>();
  a->SetImage(&doc);
  return a;
}

Rows Compose(TGIFAnimator& a, int32_t index, TColor* key = nullptr) {
  TColor k = clNone;
  TBitmap* b = a.ComposeFrame(index, k);
  if (key != nullptr) *key = k;
  return RowsOf(*b);
}

// The picture of frame `index` composed from scratch (nothing cached).
Rows FromScratch(TGIFImage& doc, int32_t index) {
  auto a = AnimatorOf(doc);
  return Compose(*a, index);
}

// The pictures of frames 0..n-1 stepping forward one frame at a time.
std::vector<Rows> SteppingForward(TGIFImage& doc) {
  auto a = AnimatorOf(doc);
  std::vector<Rows> out;
  for (int32_t i = 0; i < doc.FrameCount(); ++i) out.push_back(Compose(*a, i));
  return out;
}

// A red 4 x 2 screen; frame 1 (2 x 1 green at (1, 1)) carries the disposal
// under test; frame 2 (1 x 1 blue at (3, 0)) shows what frame 1 left.
std::unique_ptr<TGIFImage> DisposalDocument(uint8_t disposal) {
  return MakeDocument({
      {.rows = {"RRRR", "RRRR"}, .disposal = DisposeNone},
      {.rows = {"GG"}, .left = 1, .top = 1, .disposal = disposal},
      {.rows = {"B"}, .left = 3, .top = 0},
  });
}

TEST(Compose, EachDisposalMethodFromScratchAndSteppingForward) {
  struct Case {
    uint8_t disposal;
    Rows after_scratch;      // frame 2 composed from scratch
    Rows after_stepping;     // frame 2 reached by stepping 0, 1, 2
  };
  const Rows kept = {"RRRB", "RGGR"};
  const Rows background = {"RRRB", "RWWR"};  // the system window colour: white
  const Rows restored = {"RRRB", "RRRR"};
  const Case cases[] = {
      {DisposeUnspecified, kept, kept},
      {DisposeNone, kept, kept},
      {DisposeToBackground, background, background},
      {DisposeToPrevious, restored, restored},
      // Values beyond 3, read as a browser reads them, alike on both paths:
      // 4 restores what was before, 5 to 7 keep the frame.
      {4, restored, restored},
      {5, kept, kept},
      {6, kept, kept},
      {7, kept, kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposal " << int(c.disposal));
    auto doc = DisposalDocument(c.disposal);
    ASSERT_EQ(doc->LogicalWidth(), 4);
    ASSERT_EQ(doc->LogicalHeight(), 2);
    EXPECT_EQ(FromScratch(*doc, 2), c.after_scratch);
    const std::vector<Rows> steps = SteppingForward(*doc);
    EXPECT_EQ(steps[0], (Rows{"RRRR", "RRRR"}));
    EXPECT_EQ(steps[1], (Rows{"RRRR", "RGGR"}));
    EXPECT_EQ(steps[2], c.after_stepping);
  }
}

TEST(Compose, SteppingBackComposesFromScratch) {
  auto doc = DisposalDocument(DisposeNone);
  auto a = AnimatorOf(*doc);
  for (int32_t i = 0; i < 3; ++i) Compose(*a, i);
  EXPECT_EQ(a->CachedIndex(), 2);
  // The blue pixel of frame 2 must not stay when frame 1 is shown again.
  EXPECT_EQ(Compose(*a, 1), (Rows{"RRRR", "RGGR"}));
  EXPECT_EQ(a->CachedIndex(), 1);
  EXPECT_EQ(Compose(*a, 0), (Rows{"RRRR", "RRRR"}));
  // Jumping ahead by two is no incremental step either.
  EXPECT_EQ(Compose(*a, 2), (Rows{"RRRB", "RGGR"}));
}

TEST(Compose, TheFrameShownAgainIsTheCachedPicture) {
  auto doc = DisposalDocument(4);
  auto a = AnimatorOf(*doc);
  TColor k = clNone;
  TBitmap* first = nullptr;
  for (int32_t i = 0; i < 3; ++i) first = a->ComposeFrame(i, k);
  k = clNone;
  EXPECT_EQ(a->ComposeFrame(2, k), first);
  EXPECT_EQ(RowsOf(*first), (Rows{"RRRB", "RRRR"}));
}

TEST(Compose, IndexBeyondTheLastFrameShowsTheLastFrame) {
  auto doc = DisposalDocument(DisposeNone);
  auto a = AnimatorOf(*doc);
  EXPECT_EQ(Compose(*a, 17), (Rows{"RRRB", "RGGR"}));
  EXPECT_EQ(a->CachedIndex(), 2);
}

TEST(Compose, ReplayStartsAtTheLatestFrameThatCoversTheScreen) {
  // Frame 1 covers the screen opaquely, so the replay for frame 3 may start
  // there; what frame 2 drew over it must stay.
  auto doc = MakeDocument({
      {.rows = {"YYY", "YYY"}},
      {.rows = {"RRR", "RRR"}},
      {.rows = {"G"}, .left = 0, .top = 0},
      {.rows = {"B"}, .left = 2, .top = 1},
  });
  EXPECT_EQ(FromScratch(*doc, 3), (Rows{"GRR", "RRB"}));
  EXPECT_EQ(SteppingForward(*doc)[3], (Rows{"GRR", "RRB"}));
}

TEST(Compose, AFullFrameDisposedToBackgroundStartsTheReplayWithBackground) {
  auto doc = MakeDocument({
      {.rows = {"YYY", "YYY"}},
      {.rows = {"RMR", "RRR"}, .disposal = DisposeToBackground, .key = clFuchsia},
      {.rows = {"G"}, .left = 1, .top = 1},
  });
  // Frame 1 has a key colour, but it is cleared before frame 2: nothing of
  // frame 0 or 1 remains.
  EXPECT_EQ(FromScratch(*doc, 2), (Rows{"WWW", "WGW"}));
  EXPECT_EQ(SteppingForward(*doc)[2], (Rows{"WWW", "WGW"}));
  // Shown itself, frame 1 lets frame 0 show through its key colour.
  EXPECT_EQ(FromScratch(*doc, 1), (Rows{"RYR", "RRR"}));
}

TEST(Compose, AFullFrameRestoredToPreviousLeavesTheScreenToTheFramesBeforeIt) {
  // After frame 1 (disposal 3) the screen is what frame 0 made of it; the
  // replay for frame 2 must start before frame 1, whether frame 2 is reached
  // by stepping (a disposal-3 predecessor forces composition from scratch) or
  // composed directly.
  auto doc = MakeDocument({
      {.rows = {"RRR", "RRR"}, .disposal = DisposeNone},
      {.rows = {"GGG", "GGG"}, .disposal = DisposeToPrevious},
      {.rows = {"B"}, .left = 2, .top = 0},
  });
  EXPECT_EQ(FromScratch(*doc, 2), (Rows{"RRB", "RRR"}));
  const std::vector<Rows> steps = SteppingForward(*doc);
  EXPECT_EQ(steps[1], (Rows{"GGG", "GGG"}));
  EXPECT_EQ(steps[2], (Rows{"RRB", "RRR"}));
}

TEST(Compose, FramesAtOffsetsDrawAtTheirOwnSize) {
  auto doc = MakeDocument({
      {.rows = {"KK"}, .left = 0, .top = 0, .disposal = DisposeToBackground},
      {.rows = {"RG", "BY"}, .left = 3, .top = 1},
      {.rows = {"C"}, .left = 1, .top = 2},
  });
  ASSERT_EQ(doc->LogicalWidth(), 5);
  ASSERT_EQ(doc->LogicalHeight(), 3);
  const std::vector<Rows> steps = SteppingForward(*doc);
  EXPECT_EQ(steps[0], (Rows{"KKWWW", "WWWWW", "WWWWW"}));
  EXPECT_EQ(steps[1], (Rows{"WWWWW", "WWWRG", "WWWBY"}));
  EXPECT_EQ(steps[2], (Rows{"WWWWW", "WWWRG", "WCWBY"}));
  EXPECT_EQ(FromScratch(*doc, 2), steps[2]);
}

TEST(Compose, TheActiveFramesKeyColourIsTheBackgroundAndTheKeyOfThePicture) {
  auto doc = MakeDocument(
      {
          {.rows = {"RMMR"}, .disposal = DisposeNone, .key = clFuchsia},
          {.rows = {"MG"}, .left = 1, .top = 0, .disposal = DisposeToBackground, .key = clFuchsia},
          {.rows = {"B"}, .left = 3, .top = 0},
      },
      /*active=*/0, /*back=*/clBlue);
  auto a = AnimatorOf(*doc);
  TColor key = clNone;
  EXPECT_EQ(Compose(*a, 0, &key), (Rows{"RMMR"}));
  EXPECT_EQ(key, clFuchsia);
  TColor k = clNone;
  TBitmap* b = a->ComposeFrame(0, k);
  EXPECT_TRUE(b->GetTransparent());
  EXPECT_EQ(b->TransparentColor() & 0x00FFFFFF, clFuchsia);
  // The key colour of frame 1 lets frame 0 show; its disposal clears to the
  // key colour, not to BackColor.
  EXPECT_EQ(Compose(*a, 1, &key), (Rows{"RMGR"}));
  EXPECT_EQ(key, clFuchsia);
  EXPECT_EQ(Compose(*a, 2, &key), (Rows{"RMMB"}));
  EXPECT_EQ(key, clFuchsia);

  // Transparent off: the same key colour is found, the picture is not marked.
  auto opaque = AnimatorOf(*doc);
  opaque->SetTransparent(false);
  k = clNone;
  EXPECT_FALSE(opaque->ComposeFrame(0, k)->GetTransparent());
  EXPECT_EQ(k, clFuchsia);
}

TEST(Compose, BackgroundIsBackColorForATransparentDocumentElseTheWindowColour) {
  struct Case {
    const char* name;
    TColor frame1_key;
    TColor back;
    char expected_background;
  };
  const Case cases[] = {
      {"transparent document with BackColor", clFuchsia, clBlue, 'B'},
      {"transparent document without BackColor", clFuchsia, clNone, 'W'},
      {"opaque document with BackColor", clNone, clBlue, 'W'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The active frame 0 has no key colour, so the background is not a key.
    auto doc = MakeDocument(
        {
            {.rows = {"R"}, .left = 0, .top = 0, .disposal = DisposeToBackground},
            {.rows = {"G"}, .left = 2, .top = 0, .key = c.frame1_key},
        },
        0, c.back);
    const char bg = c.expected_background;
    auto a = AnimatorOf(*doc);
    TColor key = clNone;
    EXPECT_EQ(Compose(*a, 0, &key), (Rows{std::string{'R', bg, bg}}));
    EXPECT_EQ(key, clNone);
    EXPECT_EQ(Compose(*a, 1), (Rows{std::string{bg, bg, 'G'}}));
  }
}

// Every frame of the document composed three ways, stepping forward, from
// scratch on a fresh animator, and stepping backwards from the last frame on
// one animator, must give the same pictures; the last frame must be
// `last`.
void ExpectEveryWayAlike(TGIFImage& doc, const Rows& last) {
  const std::vector<Rows> steps = SteppingForward(doc);
  ASSERT_EQ(steps.size(), size_t(doc.FrameCount()));
  EXPECT_EQ(steps.back(), last);
  for (int32_t i = 0; i < doc.FrameCount(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    EXPECT_EQ(FromScratch(doc, i), steps[size_t(i)]);
  }
  auto back = AnimatorOf(doc);
  for (int32_t i = doc.FrameCount() - 1; i >= 0; --i) {
    SCOPED_TRACE(testing::Message() << "stepping back to frame " << i);
    EXPECT_EQ(Compose(*back, i), steps[size_t(i)]);
  }
}

TEST(Compose, FromScratchTheScreenIsWalkedBackToTheFramesThatLeaveEachPixel) {
  struct Case {
    const char* name;
    std::vector<FrameSpec> frames;
    Rows last;
  };
  const Case cases[] = {
      {"a rectangle cleared to background, then a frame restored to what was before it",
       {
           {.rows = {"RRR", "RRR"}},
           {.rows = {"GG"}, .left = 1, .top = 0, .disposal = DisposeToBackground},
           {.rows = {"B"}, .left = 0, .top = 1, .disposal = DisposeToPrevious},
           {.rows = {"Y"}, .left = 2, .top = 1},
       },
       {"RWW", "RRY"}},
      {"3 after 3, and 4 read as 3: both leave the screen to the frames before them",
       {
           {.rows = {"RRR", "RRR"}},
           {.rows = {"GGG", "GGG"}, .disposal = DisposeToPrevious},
           {.rows = {"B"}, .left = 1, .top = 1, .disposal = 4},
           {.rows = {"Y"}, .left = 0, .top = 0},
       },
       {"YRR", "RRR"}},
      {"a frame restored to previous over one cleared to background",
       {
           {.rows = {"RRR", "RRR"}},
           {.rows = {"GGG", "GGG"}, .disposal = DisposeToBackground},
           {.rows = {"B"}, .left = 2, .top = 0, .disposal = DisposeToPrevious},
           {.rows = {"Y"}, .left = 0, .top = 1},
       },
       {"WWW", "YWW"}},
      {"transparent pixels reach through several frames; those no frame covers stay empty",
       {
           {.rows = {"RMM", "RRR"}, .key = clFuchsia},
           {.rows = {"MGM", "MMM"}, .key = clFuchsia},
           {.rows = {"MMM", "MMB"}, .key = clFuchsia},
           {.rows = {"Y"}, .left = 0, .top = 1},
       },
       // The active frame 0 has the key colour: it is the empty screen's.
       {"RGM", "YRB"}},
      {"frames at offsets, a later one cleared over part of an earlier one",
       {
           {.rows = {"RR", "RR"}, .left = 1, .top = 0},
           {.rows = {"GG"}, .left = 0, .top = 1, .disposal = DisposeToBackground},
           {.rows = {"C", "C"}, .left = 2, .top = 0, .key = clFuchsia},
           {.rows = {"M", "K"}, .left = 0, .top = 0, .key = clFuchsia},
       },
       {"WRC", "KWC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = MakeDocument(c.frames);
    ExpectEveryWayAlike(*doc, c.last);
  }
}

TEST(Compose, AScreenKeptOnTheWayDecidesThePixelsTheLaterFramesLeaveOpen) {
  // Twelve frames over a 3 x 2 picture of six colours; each later frame
  // changes one pixel (some cleared to background afterwards, one restored),
  // so that the screens kept while stepping forward (every 8th frame) hold
  // pixels no later frame decides. Jumping back and forth then composes from
  // scratch across the kept screen.
  std::vector<FrameSpec> frames = {{.rows = {"RGB", "YCK"}}};
  const char colours[] = "WRGBYCKWRGB";
  for (int32_t i = 1; i < 12; ++i) {
    FrameSpec f{.rows = {std::string(1, colours[i - 1])}, .left = i % 3, .top = (i / 3) % 2};
    if (i == 5) f.disposal = DisposeToBackground;
    if (i == 9) f.disposal = DisposeToPrevious;
    frames.push_back(f);
  }
  auto doc = MakeDocument(frames);
  ASSERT_EQ(doc->LogicalWidth(), 3);
  ASSERT_EQ(doc->LogicalHeight(), 2);
  const std::vector<Rows> steps = SteppingForward(*doc);
  auto a = AnimatorOf(*doc);
  for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(Compose(*a, i), steps[size_t(i)]) << "frame " << i;
  for (int32_t i : {9, 3, 11, 8, 10, 0, 7, 11, 1}) {
    EXPECT_EQ(Compose(*a, i), steps[size_t(i)]) << "jump to frame " << i;
  }
  for (int32_t i = 11; i >= 0; --i) EXPECT_EQ(Compose(*a, i), steps[size_t(i)]) << "back to frame " << i;
}

TEST(Compose, AnEmptyFrameListComposesNothingAndFailsCleanly) {
  TGIFAnimator a;
  TColor k = clNone;
  EXPECT_THROW(a.ComposeFrame(0, k), EListError);
  EXPECT_EQ(a.CachedIndex(), -1);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A document read from GIF bytes: a 3 x 2 screen with red, green, blue and
// white as its global table (entries 0..3), the frames as the builder gives
// them.
std::unique_ptr<TGIFImage> ReadGif(const test::Bytes& gif) {
  TMemoryStream stream = test::StreamOf(gif);
  auto doc = std::make_unique<TGIFImage>();
  doc->LoadFromStream(stream);
  return doc;
}

test::ImageDesc ImageAt(uint16_t left, uint16_t top, uint16_t width, uint16_t height, test::Bytes pixels) {
  test::ImageDesc image = test::ImageOf(width, height, std::move(pixels));
  image.left = left;
  image.top = top;
  return image;
}

TEST(Compose, AFrameOfTheScreensSizeStartsTheReplayOnlyAtOffsetZero) {
  // Frame 1 is as large as the screen but placed one row down, so the top
  // row of frame 0 stays; frame 2 (disposal 3) sends frame 3 to a
  // composition from scratch, which must not start at frame 1.
  struct Case {
    const char* name;
    uint16_t frame1_top;
    Rows frame3;
  };
  const Case cases[] = {
      {"at (0, 1): frame 0's top row stays", 1, {"RRW", "GGG"}},
      {"at (0, 0): frame 1 covers all", 0, {"GGW", "GGG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Bytes gif = test::GifBuilder()
                                .Header()
                                .Screen(test::ScreenOf(3, 2, test::ColorTableDesc{test::kFourColors}))
                                .GraphicControl(10, DisposeNone)
                                .Image(test::ImageOf(3, 2, {0, 0, 0, 0, 0, 0}))
                                .GraphicControl(10, DisposeNone)
                                .Image(ImageAt(0, c.frame1_top, 3, 2, {1, 1, 1, 1, 1, 1}))
                                .GraphicControl(10, DisposeToPrevious)
                                .Image(ImageAt(0, 0, 1, 1, {2}))
                                .GraphicControl(10, DisposeNone)
                                .Image(ImageAt(2, 0, 1, 1, {3}))
                                .Trailer()
                                .Build();
    auto doc = ReadGif(gif);
    ASSERT_EQ(doc->FrameCount(), 4);
    ASSERT_EQ(doc->LogicalWidth(), 3);
    ASSERT_EQ(doc->LogicalHeight(), 2);
    EXPECT_EQ(FromScratch(*doc, 3), c.frame3);
    EXPECT_EQ(SteppingForward(*doc)[3], c.frame3);
    // Stepping back to frame 1 and forward again gives the same pictures.
    auto a = AnimatorOf(*doc);
    Compose(*a, 3);
    Compose(*a, 1);
    Compose(*a, 2);
    EXPECT_EQ(Compose(*a, 3), c.frame3);
  }
}

TEST(Compose, FramesPartlyOutsideTheScreenAreWalkedBackWithinIt) {
  // Frame 1 (2 x 2 at (2, 1)) has one pixel on the 3 x 2 screen, cleared to
  // the background (green, the screen's background entry) afterwards;
  // frame 2 (2 x 2 at (1, 0)) is opaque in its top-left pixel only.
  const test::Bytes gif = test::GifBuilder()
                              .Header()
                              .Screen(test::ScreenOf(3, 2, test::ColorTableDesc{test::kFourColors}, 1))
                              .GraphicControl(10, DisposeNone)
                              .Image(test::ImageOf(3, 2, {0, 0, 0, 0, 0, 0}))
                              .GraphicControl(10, DisposeToBackground)
                              .Image(ImageAt(2, 1, 2, 2, {2, 2, 2, 2}))
                              .GraphicControl(10, DisposeNone, 3)
                              .Image(ImageAt(1, 0, 2, 2, {2, 3, 3, 3}))
                              .GraphicControl(10, DisposeNone)
                              .Image(ImageAt(0, 1, 1, 1, {3}))
                              .Trailer()
                              .Build();
  auto doc = ReadGif(gif);
  ASSERT_EQ(doc->FrameCount(), 4);
  ASSERT_EQ(doc->LogicalWidth(), 3);
  ASSERT_EQ(doc->LogicalHeight(), 2);
  ExpectEveryWayAlike(*doc, {"RBR", "WRG"});
}

TEST(Compose, FromScratchOnlyTheFramesThatLeaveAPixelAreDecoded) {
  // Frame 2 covers the screen opaquely: frame 3 composed from scratch needs
  // nothing of frame 1, which stays encoded, and a frame 1 that cannot be
  // decoded at all does not stop it.
  struct Case {
    const char* name;
    test::ImageDesc frame1;
  };
  const Case cases[] = {
      {"frame 1 decodable", test::ImageOf(3, 2, {2, 2, 2, 2, 2, 2})},
      {"frame 1 too large to decode", test::RawImageOf(65535, 65535, {2, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Bytes gif = test::GifBuilder()
                                .Header()
                                .Screen(test::ScreenOf(3, 2, test::ColorTableDesc{test::kFourColors}))
                                .GraphicControl(10, DisposeNone)
                                .Image(test::ImageOf(3, 2, {0, 0, 0, 0, 0, 0}))
                                .GraphicControl(10, DisposeNone)
                                .Image(c.frame1)
                                .GraphicControl(10, DisposeNone)
                                .Image(test::ImageOf(3, 2, {1, 1, 1, 1, 1, 1}))
                                .GraphicControl(10, DisposeNone)
                                .Image(ImageAt(2, 0, 1, 1, {2}))
                                .Trailer()
                                .Build();
    auto doc = ReadGif(gif);
    ASSERT_EQ(doc->FrameCount(), 4);
    auto a = AnimatorOf(*doc);
    ASSERT_FALSE(a->Image().FrameAt(1)->BitmapDecoded());
    EXPECT_EQ(Compose(*a, 3), (Rows{"GGB", "GGG"}));
    EXPECT_FALSE(a->Image().FrameAt(1)->BitmapDecoded());
    EXPECT_TRUE(a->Image().FrameAt(2)->BitmapDecoded());
  }
}

// A 3 x 2 screen (red, green, blue, white as entries 0..3): frame 0 red all
// over, then `frames` - 1 frames of one pixel each at (i % 3, (i / 3) % 2) in
// colour i % 4; frame `broken` (if any) a frame too large to decode.
std::unique_ptr<TGIFImage> PixelSteps(int32_t frames, int32_t broken = -1) {
  test::GifBuilder b;
  b.Header().Screen(test::ScreenOf(3, 2, test::ColorTableDesc{test::kFourColors}));
  b.GraphicControl(10, DisposeNone).Image(test::ImageOf(3, 2, {0, 0, 0, 0, 0, 0}));
  for (int32_t i = 1; i < frames; ++i) {
    b.GraphicControl(10, i % 5 == 4 ? DisposeToPrevious : DisposeNone);
    if (i == broken) {
      b.Image(test::RawImageOf(65535, 65535, {2, 0}));
    } else {
      b.Image(ImageAt(uint16_t(i % 3), uint16_t((i / 3) % 2), 1, 1, {uint8_t(i % 4)}));
    }
  }
  return ReadGif(b.Trailer().Build());
}

TEST(Compose, ComposingAheadKeepsScreensSoThatAJumpWalksBackOnlyAFewFrames) {
  // Frame 11 composed from scratch: frames 10 and 8 leave two pixels (frame
  // 9 restores what was before it), frames 7, 6, 5 and 3 the other four.
  // After the pass that composes ahead, the screen it kept before frame 8
  // decides those four instead, and the pass left no frame decoded behind
  // it.
  auto doc = PixelSteps(12);
  ASSERT_EQ(doc->FrameCount(), 12);
  const std::vector<Rows> steps = SteppingForward(*doc);
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "composing ahead" : "not composing ahead");
    TGIFAnimator a;
    a.SetComposeAhead(ahead);
    a.SetImage(doc.get());
    a.WaitComposeAhead();
    EXPECT_FALSE(a.Image().FrameAt(7)->BitmapDecoded());
    EXPECT_EQ(Compose(a, 11), steps[11]);
    EXPECT_EQ(a.Image().FrameAt(7)->BitmapDecoded(), !ahead);
    EXPECT_TRUE(a.Image().FrameAt(8)->BitmapDecoded());
    for (int32_t i = 10; i >= 0; --i) EXPECT_EQ(Compose(a, i), steps[size_t(i)]) << "back to frame " << i;
  }
}

TEST(Compose, ComposingAheadStopsAtAFrameThatCannotBeDecodedWhichTheJumpThenReports) {
  auto doc = PixelSteps(20, /*broken=*/13);
  ASSERT_EQ(doc->FrameCount(), 20);
  TGIFAnimator a;
  a.SetComposeAhead(true);
  a.SetImage(doc.get());
  a.WaitComposeAhead();
  // The frames before the broken one compose as stepping gives them.
  const std::vector<Rows> steps = [&] {
    auto forward = AnimatorOf(*doc);
    std::vector<Rows> out;
    for (int32_t i = 0; i < 13; ++i) out.push_back(Compose(*forward, i));
    return out;
  }();
  EXPECT_EQ(Compose(a, 12), steps[12]);
  TColor k = clNone;
  EXPECT_THAT([&] { a.ComposeFrame(19, k); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Frame 13 (65535 x 65535) is too large")));
  EXPECT_EQ(Compose(a, 9), steps[9]);
}

TEST(Compose, ANewImageOrTheAnimatorsEndStopsThePassUnderWay) {
  // Many frames, so that the pass is still running when the image changes
  // or the animator goes; each time the next composition must be exact and
  // nothing may crash (also run under ThreadSanitizer).
  auto big = PixelSteps(2000);
  auto small = PixelSteps(12);
  const std::vector<Rows> small_steps = SteppingForward(*small);
  for (int round = 0; round < 3; ++round) {
    auto a = std::make_unique<TGIFAnimator>();
    a->SetComposeAhead(true);
    a->SetImage(big.get());
    a->SetImage(small.get());
    EXPECT_EQ(Compose(*a, 11), small_steps[11]);
    a->SetImage(big.get());
    TColor k = clNone;
    a->ComposeFrame(1999, k);
    a.reset();
  }
}

// The client area painted for frame `index`, as ASCII rows with '.' where
// the parent shows through (a transparent pixel left out).
Rows Painted(TGIFAnimator& a, int32_t index) {
  a.SetFrameIndex(index);
  const int32_t w = a.Image().LogicalWidth(), h = a.Image().LogicalHeight();
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  a.RenderClient(px.data(), w, h, w, clBtnFace);
  Rows rows;
  for (int32_t y = 0; y < h; ++y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
      row += (p >> 24) == 0 ? '.' : test::CharOfColor(RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Compose, AnOpaquePixelOfTheKeyColourStays) {
  // Frame 0's transparent index is entry 1 (green); frame 1 has its own
  // table where entry 3 is green too, opaque. The composed picture's key
  // colour is green, yet frame 1's green pixels are picture, not holes.
  const test::Bytes gif =
      test::GifBuilder()
          .Header()
          .Screen(test::ScreenOf(3, 2, test::ColorTableDesc{test::kFourColors}))
          .GraphicControl(10, DisposeNone, 1)
          .Image(test::ImageOf(3, 2, {1, 0, 1, 0, 1, 0}))
          .GraphicControl(10, DisposeNone, 0)
          .Image([] {
            test::ImageDesc image = ImageAt(0, 0, 3, 1, {3, 0, 3});
            image.local_table = test::ColorTableDesc{{{0, 0, 0}, {0, 0, 255}, {255, 255, 255}, {0, 255, 0}}};
            return image;
          }())
          .Trailer()
          .Build();
  auto doc = ReadGif(gif);
  ASSERT_EQ(doc->FrameCount(), 2);
  auto a = AnimatorOf(*doc);
  ASSERT_TRUE(a->Transparent());
  EXPECT_EQ(Painted(*a, 0), (Rows{".R.", "R.R"}));
  EXPECT_EQ(Painted(*a, 1), (Rows{"GRG", "R.R"}));
  // Composed from scratch, the same.
  auto fresh = AnimatorOf(*doc);
  EXPECT_EQ(Painted(*fresh, 1), (Rows{"GRG", "R.R"}));
}

TEST(Compose, ATransparentIndexPastTheColourTableLeavesItsPixelsTransparent) {
  // Frame 1's own table has 4 entries (black, blue, black, black); its
  // transparent index 6 lies past it. Its pixels of index 6 show frame 0
  // beneath, as browsers show them (they were mid-grey, opaque); the
  // document has no key colour, so nothing else changes.
  const test::Bytes gif =
      test::GifBuilder()
          .Header()
          .Screen(test::ScreenOf(3, 2, test::ColorTableDesc{test::kFourColors}))
          .GraphicControl(10, DisposeNone)
          .Image(test::ImageOf(3, 2, {0, 0, 0, 0, 0, 0}))
          .GraphicControl(10, DisposeNone, 6)
          .Image([] {
            test::ImageDesc image = ImageAt(0, 0, 3, 2, {6, 1, 6, 1, 6, 0});
            image.local_table = test::ColorTableDesc{{{0, 0, 0}, {0, 0, 255}, {0, 0, 0}, {0, 0, 0}}};
            image.min_code_size = 3;
            return image;
          }())
          .Trailer()
          .Build();
  auto doc = ReadGif(gif);
  ASSERT_EQ(doc->FrameCount(), 2);
  ASSERT_EQ(doc->FrameAt(1)->KeyColor(), clNone);
  EXPECT_EQ(FromScratch(*doc, 1), (Rows{"RBR", "BRK"}));
  EXPECT_EQ(SteppingForward(*doc)[1], (Rows{"RBR", "BRK"}));
}

TEST(Compose, AFrameThatCannotBeDecodedFailsTheCompositionAndLeavesNoHalfPicture) {
  // Frame 1 claims 65535 x 65535 pixels: more than a bitmap may hold, so
  // decoding it fails. Frame 0 is cleared to background before frame 1 is
  // drawn: the failed step has already changed the picture.
  test::ImageDesc huge = test::RawImageOf(65535, 65535, {2, 0});
  const test::Bytes gif = test::GifBuilder()
                              .Header()
                              .Screen(test::ScreenOf(3, 1, test::ColorTableDesc{test::kFourColors}))
                              .GraphicControl(10, DisposeToBackground)
                              .Image(test::ImageOf(3, 1, {0, 0, 0}))
                              .Image(huge)
                              .Trailer()
                              .Build();
  TMemoryStream stream = test::StreamOf(gif);
  TGIFImage doc;
  doc.LoadFromStream(stream);
  ASSERT_EQ(doc.FrameCount(), 2);
  auto a = AnimatorOf(doc);
  EXPECT_EQ(Compose(*a, 0), (Rows{"RRR"}));
  TColor k = clNone;
  EXPECT_THAT([&] { a->ComposeFrame(1, k); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Frame 1 (65535 x 65535) is too large")));
  EXPECT_EQ(a->CachedIndex(), -1);
  EXPECT_EQ(Compose(*a, 0), (Rows{"RRR"}));
  k = clNone;
  EXPECT_THAT([&] { a->ComposeFrame(1, k); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Frame 1 (65535 x 65535) is too large")));
}

}  // namespace
}  // namespace fw
