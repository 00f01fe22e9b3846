// Reading GIF data streams: the failures with the state they leave, what each
// block becomes in the document, the length-prefixed and clipboard forms, and
// cut or corrupted inputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "gif/gif_reader.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;
using test::ImageDesc;
using test::Rgb;
using test::ScreenDesc;
using test::StreamOf;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using test::kFourColors;

// The defaults make the smallest usual screen, 2 x 2 with four global colours. The background is
// an index into that table, not a colour.
ScreenDesc Screen4(uint16_t width = 2, uint16_t height = 2, uint8_t background = 0) {
  return test::ScreenOf(width, height, ColorTableDesc{kFourColors}, background);
}

// A screen without a global table; its size field still says `size_bits`.
ScreenDesc BareScreen(uint16_t width, uint16_t height, uint8_t size_bits = 0, uint8_t background = 0,
                      uint8_t aspect = 0) {
  ScreenDesc screen = test::ScreenOf(width, height, std::nullopt, background);
  // The size bits are written even though no table follows; DepthAndAspectAreKeptEvenWithoutATable
  // reads them back.
  screen.size_bits_without_table = size_bits;
  screen.aspect = aspect;
  return screen;
}

// An image whose image data is written exactly as given.
ImageDesc RawImage(uint16_t width, uint16_t height, Bytes image_data) {
  return test::RawImageOf(width, height, std::move(image_data));
}

// The pixels count 0, 1, 2, 3 over and over, row by row, so they fit a table of four colours. The
// default size gives exactly 0, 1, 2, 3, which many tests below expect from a decoded frame.
ImageDesc Picture(uint16_t width = 2, uint16_t height = 2) {
  ImageDesc shape;
  shape.width = width;
  shape.height = height;
  for (int i = 0; i < width * height; ++i) shape.pixels.push_back(uint8_t(i % 4));
  return shape;
}

// GIF89a, a 2 x 2 screen with four global colours.
GifBuilder Start() { return std::move(GifBuilder().Header().Screen(Screen4())); }

// A document whose change notifications are counted.
struct Watched {
  // The handler captures this object's address, so a Watched must stay where it was made and not
  // be copied or moved.
  Watched() {
    doc.OnChange = [this](TPersistent* sender) {
      ++changes;
      EXPECT_EQ(sender, &doc);
    };
  }
  // The stream is gone when this returns, so whatever a test decodes afterwards must not depend on
  // it.
  void Load(const Bytes& bytes) {
    TMemoryStream s = StreamOf(bytes);
    doc.LoadFromStream(s);
  }
  TGIFImage doc;
  int changes = 0;
};

// Goes through FrameBitmap, which decodes a frame that has no bitmap yet. Tests that ask whether a
// frame was decoded must call HasBitmap before this.
std::vector<uint8_t> Indices(TGIFFrame& frame) { return BitmapIndices(*frame.FrameBitmap()); }

// ---- Failures -----------------------------------------------------------------

enum class Raised { kGraphicOperation, kReadError };

// `frames_kept` is the number of frames the document still has after the error; a frame counts
// once it was added, even if decoding it is what failed.
struct FailureCase {
  const char* name;
  Bytes bytes;
  const char* message;
  Raised type;
  int frames_kept;
  bool length_prefixed = false;  // read through ReadData
};

// The type matters because two of them share the text "Stream read error": EReadError for input
// that ends too early, EInvalidGraphicOperation for a byte that cannot begin a block.
bool IsOfType(const Exception& e, Raised type) {
  switch (type) {
    case Raised::kGraphicOperation: return dynamic_cast<const EInvalidGraphicOperation*>(&e) != nullptr;
    case Raised::kReadError: return dynamic_cast<const EReadError*>(&e) != nullptr;
  }
  return false;
}

// The length is written low byte first and is independent of the data's real size, so a prefix
// that promises too much can be built as well.
Bytes Prefixed(uint32_t length, const Bytes& gif) {
  Bytes out = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
  out.insert(out.end(), gif.begin(), gif.end());
  return out;
}

std::vector<FailureCase> FailureCases() {
  // Built without a trailer, so whatever after_frame appends is read as the next block behind one
  // complete image.
  const Bytes frame_then = Start().Image(Picture()).Build();
  auto after_frame = [&](const Bytes& tail) {
    Bytes b = frame_then;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  ImageDesc no_table = Picture();
  no_table.min_code_size = 2;
  ImageDesc own_table = Picture();
  own_table.local_table = ColorTableDesc{kFourColors};
  const Bytes small = Start().Image(Picture()).Trailer().Build();
  // The descriptor claims over four thousand million pixels while the image data is a code size
  // and an empty block. Reading passes and decoding refuses it.
  ImageDesc huge = RawImage(65535, 65535, Bytes{2, 0});

  // Where the first frame cannot be decoded, the expected count is 1 although a good image
  // follows: the frame was already in the document, and reading ends there. A failure before the
  // first image leaves 0, and a length prefix that cannot be satisfied also leaves 0, although its
  // GIF data is complete.
  return {
      {"three bytes", Bytes{'G', 'I', 'F'}, "Unknown GIF version", Raised::kGraphicOperation, 0},
      {"five bytes", Bytes{'G', 'I', 'F', '8', '9'}, "Unknown GIF version", Raised::kGraphicOperation, 0},
      {"version 90a", GifBuilder().Header("GIF90a").Screen(Screen4()).Trailer().Build(),
       "Unknown GIF version", Raised::kGraphicOperation, 0},
      {"signature PNG", GifBuilder().Header("PNG89a").Screen(Screen4()).Trailer().Build(),
       "Unknown GIF version", Raised::kGraphicOperation, 0},
      {"label 0x99 after a frame", after_frame({0x21, 0x99, 0, 0x3B}),
       "Unrecognized extension block: 99", Raised::kGraphicOperation, 1},
      {"label 0x05 has two digits", Start().Raw({0x21, 0x05, 0}).Trailer().Build(),
       "Unrecognized extension block: 05", Raised::kGraphicOperation, 0},
      {"unexpected byte after the global table", Start().Raw({0x42}).Image(Picture()).Trailer().Build(),
       "Stream read error", Raised::kGraphicOperation, 0},
      {"unexpected byte after extensions", Start().Image(Picture()).Comment("c").Raw({0x42}).Image(Picture()).Trailer().Build(),
       "Stream read error", Raised::kGraphicOperation, 1},
      {"cut inside an image descriptor", after_frame({0x2C, 0, 0, 0}), "Stream read error",
       Raised::kReadError, 1},
      {"cut inside a local colour table", after_frame({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 1, 2, 3}),
       "Stream read error", Raised::kReadError, 1},
      {"cut before the code size byte", after_frame({0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x00}),
       "Stream read error", Raised::kReadError, 1},
      {"cut inside a graphic control block", Start().Raw({0x21, 0xF9, 4, 0}).Build(),
       "Stream read error", Raised::kReadError, 0},
      {"extension introducer as the last byte", Start().Image(Picture()).Comment("a").Raw({0x21}).Build(),
       "Stream read error", Raised::kReadError, 1},
      {"first frame without any colour table",
       GifBuilder().Header().Screen(BareScreen(2, 2)).Image(no_table).Image(own_table).Trailer().Build(),
       "Wrong number of colors; must be a power of 2", Raised::kGraphicOperation, 1},
      {"first frame too large to decode", Start().Image(huge).Image(Picture()).Trailer().Build(),
       "Frame 0 (65535 x 65535) is too large", Raised::kGraphicOperation, 1},
      {"length prefix beyond the data", Prefixed(uint32_t(small.size() + 1), small), "Stream read error",
       Raised::kReadError, 0, true},
      {"length prefix cut short", Bytes{7, 0}, "Stream read error", Raised::kReadError, 0, true},
  };
}

TEST(ReaderFailures, RaiseTheMessageKeepTheFramesReadAndStaySilent) {
  // Two frames and a document comment are loaded first, so that anything left over from the
  // earlier document would show after the failed read.
  const Bytes previous = Start().Comment("old").Image(Picture()).Image(Picture()).Comment("doc").Trailer().Build();
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    Watched w;
    w.Load(previous);
    ASSERT_EQ(w.doc.FrameCount(), 2);
    // The successful load above has notified once; counting starts again for the failing one.
    w.changes = 0;

    TMemoryStream s = StreamOf(c.bytes);
    try {
      if (c.length_prefixed) {
        ReadGifData(w.doc, s);
      } else {
        w.doc.LoadFromStream(s);
      }
      // Records the failure without leaving the loop, so the state checks below and the remaining
      // cases still run.
      ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_TRUE(IsOfType(e, c.type)) << typeid(e).name();
    }
    EXPECT_EQ(w.doc.FrameCount(), c.frames_kept);
    // No frame is active after a failure, even when frames were kept.
    EXPECT_EQ(w.doc.ActiveIndex(), -1);
    EXPECT_EQ(w.changes, 0);
    // Nothing of the document read before survives.
    EXPECT_THAT(w.doc.CommentLines(), ::testing::Not(::testing::Contains("doc")));
  }
}

TEST(ReaderFailures, FramesKeptAfterAFailureHoldTheirPictures) {
  // Frame 0 read, frame 1 cut inside its descriptor.
  Bytes bytes = Start().Image(Picture()).Raw({0x2C, 0, 0}).Build();
  Watched w;
  EXPECT_THAT([&] { w.Load(bytes); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));
  ASSERT_EQ(w.doc.FrameCount(), 1);
  // The kept frame is a full one: its pixels can still be decoded after the reader gave up on the
  // next image.
  EXPECT_THAT(Indices(*w.doc.FrameAt(0)), ElementsAre(0, 1, 2, 3));
}

// ---- What the blocks become ------------------------------------------------------

TEST(ReaderHeader, VersionIsReadWithoutRegardToCase) {
  struct Case {
    const char* header;
    uint8_t version;
  } cases[] = {{"GIF87a", kGif87a}, {"GIF89a", kGif89a}, {"gif89A", kGif89a}, {"Gif87A", kGif87a}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Watched w;
    // Letters of either case are accepted in the signature as well as in the version suffix.
    w.Load(GifBuilder().Header(c.header).Screen(Screen4()).Image(Picture()).Trailer().Build());
    EXPECT_EQ(w.doc.GifVersion(), c.version);
    EXPECT_EQ(w.doc.FrameCount(), 1);
  }
}

TEST(ReaderHeader, AnEmptyInputGivesAnEmptyDocumentAndNotifies) {
  Watched w;
  w.Load(Start().Image(Picture()).Trailer().Build());
  w.changes = 0;
  // Zero bytes are an empty document and not an error, while one to five bytes raise "Unknown GIF
  // version"; CutAtEveryLength covers those.
  w.Load({});
  EXPECT_EQ(w.doc.FrameCount(), 0);
  EXPECT_EQ(w.doc.ActiveIndex(), -1);
  EXPECT_EQ(w.doc.GifVersion(), kGifVersionNone);
  // An empty result still counts as a successful read, so listeners hear of it once, unlike after
  // a failure.
  EXPECT_EQ(w.changes, 1);
  EXPECT_TRUE(w.doc.PaletteModified());
}

TEST(ReaderHeader, LogicalScreenAndBackground) {
  // The table has entries 0 to 3: index 2 gives its blue, and index 4, the first one past the end,
  // already gives clNone. Without a table no index can name a colour.
  struct Case {
    const char* name;
    ScreenDesc screen;
    TColor background;
    int32_t global_colors;
  } cases[] = {
      {"index inside the table", Screen4(7, 5, 2), RGB(0, 0, 255), 4},
      {"index equal to the count", Screen4(7, 5, 4), clNone, 4},
      {"index beyond the count", Screen4(7, 5, 255), clNone, 4},
      {"no global table", BareScreen(7, 5, 3, 1), clNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image brings its own table, because the first frame is decoded while reading and would
    // fail in the case without a global one.
    ImageDesc picture = Picture();
    picture.local_table = ColorTableDesc{kFourColors};
    TGIFImage doc;
    TMemoryStream s = StreamOf(GifBuilder().Header().Screen(c.screen).Image(picture).Trailer().Build());
    doc.LoadFromStream(s);
    EXPECT_EQ(doc.LogicalWidth(), 7);
    EXPECT_EQ(doc.LogicalHeight(), 5);
    EXPECT_EQ(doc.BackColor(), c.background);
    EXPECT_EQ(doc.GlobalPaletteSize(), c.global_colors);
  }
}

TEST(ReaderHeader, DepthAndAspectAreKeptEvenWithoutATable) {
  TGIFImage doc;
  ImageDesc picture = Picture();
  picture.local_table = ColorTableDesc{kFourColors};
  TMemoryStream s = StreamOf(GifBuilder()
                                 .Header()
                                 .Screen(BareScreen(2, 2, 5, 0, 49))
                                 .Image(picture)
                                 .Trailer()
                                 .Build());
  doc.LoadFromStream(s);
  // The depth is the stored size field plus one, so 5 gives 6. The aspect byte is kept as it is,
  // and the table count stays 0.
  EXPECT_EQ(doc.SharedHeader()->GlobalDepth, 6);
  EXPECT_EQ(doc.SharedHeader()->PixelAspect, 49);
  EXPECT_EQ(doc.SharedHeader()->GlobalTable.Count, 0);
}

TEST(ReaderHeader, InputEndingInsideTheScreenOrTableGivesNoFrames) {
  // Header and screen descriptor take 6 + 7 = 13 bytes and four colours another 12, so the first
  // image would begin at byte 25.
  const Bytes full = Start().Image(Picture()).Trailer().Build();
  // 6..12 ends inside the screen descriptor, 13..24 inside the global table.
  for (size_t n : {6u, 9u, 12u, 13u, 20u, 24u}) {
    SCOPED_TRACE(n);
    Watched w;
    w.Load(Bytes(full.begin(), full.begin() + std::ptrdiff_t(n)));
    EXPECT_EQ(w.doc.FrameCount(), 0);
    // The version was complete before the input ended and is kept, while a table that is cut short
    // is dropped whole instead of being kept in part.
    EXPECT_EQ(w.doc.GifVersion(), kGif89a);
    EXPECT_EQ(w.doc.BackColor(), clNone);
    EXPECT_EQ(w.doc.GlobalPaletteSize(), 0);
    // Ending this early is not a failure: no exception is raised and the change is reported once.
    EXPECT_EQ(w.changes, 1);
  }
}

TEST(ReaderBlocks, LoopBlocks) {
  // A loop block needs a known application name and a first sub-block that starts with 1, followed
  // by the count, low byte first: {1, 4, 0} would mean 4. If either part is wrong the document
  // stays at its default, not repeating and played once. A count of 0 is a valid loop block and
  // differs from having none.
  struct Case {
    const char* name;
    std::function<void(GifBuilder&)> add;
    bool repeating;
    uint16_t times;
  } cases[] = {
      {"none", [](GifBuilder&) {}, false, 1},
      {"count 0", [](GifBuilder& b) { b.Loop(0); }, true, 0},
      {"count 7", [](GifBuilder& b) { b.Loop(7); }, true, 7},
      {"count 65535 is limited", [](GifBuilder& b) { b.Loop(65535); }, true, 30000},
      {"ANIMEXTS1.0", [](GifBuilder& b) { b.Loop(12, "ANIMEXTS1.0"); }, true, 12},
      {"another application", [](GifBuilder& b) { b.Loop(12, "XMP DataXMP"); }, false, 1},
      // An application block whose size byte is 0: its "identifier" is
      // compared with nothing, so it must not count as a loop block.
      {"application block of size 0",
       [](GifBuilder& b) { b.Extension(0xFF, Bytes{0, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'}, {Bytes{1, 4, 0}}); },
       false, 1},
      {"first sub-block not starting with 1",
       [](GifBuilder& b) { b.Application("NETSCAPE2.0", {Bytes{2, 5, 0}}); }, false, 1},
      {"the last of two wins", [](GifBuilder& b) { b.Loop(3).Loop(9); }, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder b = Start();
    // The block is added before the only image, so a reader that stored application blocks with
    // the next frame would be caught by the last check.
    c.add(b);
    b.Image(Picture()).Trailer();
    TGIFImage doc;
    TMemoryStream s = b.Stream();
    doc.LoadFromStream(s);
    EXPECT_EQ(doc.Repeating(), c.repeating);
    EXPECT_EQ(doc.RepeatTimes(), c.times);
    ASSERT_EQ(doc.FrameCount(), 1);
    // Application blocks are not kept with the frame.
    EXPECT_EQ(doc.FrameAt(0)->ExtensionBlocks(), nullptr);
  }
}

TEST(ReaderBlocks, GraphicControlDataReachesTheNextImage) {
  // Disposal 2, 0.25 s, transparent index 2 (blue); an application block
  // between the control block and its image does not separate them.
  TGIFImage doc;
  TMemoryStream s = Start()
                        .GraphicControl(25, 2, 2)
                        .Loop(0)
                        .Image(Picture())
                        .GraphicControl(70, 1, 9)  // index beyond the table: no key colour
                        .Image(Picture())
                        .Trailer()
                        .Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 2);
  const TGIFFrame& f0 = *doc.FrameAt(0);
  // The file counts in hundredths of a second and the frame in milliseconds: 25 becomes 250.
  EXPECT_EQ(f0.Delay(), 250);
  EXPECT_EQ(f0.Disposal(), DisposeToBackground);
  EXPECT_EQ(f0.KeyColor(), RGB(0, 0, 255));
  ASSERT_NE(f0.ExtensionBlocks(), nullptr);
  // Only the control block is attached to the frame; the loop block between it and the image sets
  // the document's repeat values instead.
  ASSERT_EQ(f0.ExtensionBlocks()->size(), 1u);
  EXPECT_EQ(f0.ExtensionBlocks()->at(0)->Kind, ExtGraphicControl);
  // The size byte 4, then the flags 0x09: disposal 2 shifted left by two bits plus the
  // transparency bit. The delay 25, 0, the index 2 and the terminator follow, and the rest of the
  // fixed array stays zero.
  EXPECT_THAT(f0.ExtensionBlocks()->at(0)->FixedPart,
              ElementsAre(4, 0x09, 25, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0));
  const TGIFFrame& f1 = *doc.FrameAt(1);
  EXPECT_EQ(f1.Disposal(), DisposeNone);
  // Index 9 has no entry in a table of four, so the frame gets no key colour although the
  // transparency bit is set.
  EXPECT_EQ(f1.KeyColor(), clNone);
}

TEST(ReaderBlocks, APlainTextBlockTakesTheControlBlockBeforeIt) {
  TGIFImage doc;
  TMemoryStream s = Start().GraphicControl(50, 1, 1).PlainText("hi").Image(Picture()).Trailer().Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 1);
  const TGIFFrame& f = *doc.FrameAt(0);
  // A control block applies to the next graphic, and a plain text block is one. The image behind
  // it therefore starts with the defaults and not with delay 50, disposal 1 and index 1.
  EXPECT_EQ(f.Delay(), 0);
  EXPECT_EQ(f.KeyColor(), clNone);
  EXPECT_EQ(f.Disposal(), 0);
  EXPECT_EQ(f.ExtensionBlocks(), nullptr);
}

TEST(ReaderBlocks, CommentsGoToTheNextImageOrToTheDocument) {
  TGIFImage doc;
  TMemoryStream s = Start()
                        .Comment("first")
                        .Image(Picture())
                        .CommentBlocks({"two", "lines"})
                        .Image(Picture())
                        .Comment("end 1")
                        .CommentBlocks({"end 2a", "end 2b"})
                        .Trailer()
                        .Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 2);
  // A comment waits for the next image. Sub-blocks of one comment become separate lines of the
  // same list.
  EXPECT_THAT(doc.FrameAt(0)->CommentLines(), ElementsAre("first"));
  EXPECT_THAT(doc.FrameAt(1)->CommentLines(), ElementsAre("two", "lines"));
  // Comments that no image follows go to the document. Two separate comments are parted by a line
  // of its own holding two line breaks, while the sub-blocks within one are not.
  EXPECT_THAT(doc.CommentLines(), ElementsAre("end 1", "\r\n\r\n", "end 2a", "end 2b"));
}

TEST(ReaderBlocks, ACommentAfterTheLastImageBelongsToNoFrame) {
  TGIFImage doc;
  TMemoryStream s = Start().Image(Picture()).Comment("tail").Trailer().Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(doc.FrameAt(0)->FindComment(false), nullptr);
  // The comment was read after frame 0, so it must not be attached backwards to it either.
  EXPECT_THAT(doc.CommentLines(), ElementsAre("tail"));
}

TEST(ReaderBlocks, ACommentCutByTheEndOfTheInputKeepsItsWholeSubBlocks) {
  Watched w;
  // The first sub-block of three bytes is complete. The second promises ten and has two, so it is
  // dropped while "abc" stays.
  w.Load(Start().Image(Picture()).Raw({0x21, 0xFE, 3, 'a', 'b', 'c', 10, 'x', 'y'}).Build());
  EXPECT_EQ(w.doc.FrameCount(), 1);
  EXPECT_THAT(w.doc.CommentLines(), ElementsAre("abc"));
  EXPECT_EQ(w.doc.ActiveIndex(), 0);
  // A comment cut by the end of the input is accepted quietly, unlike a lone extension introducer,
  // which the failure cases expect to raise an error.
  EXPECT_EQ(w.changes, 1);
}

TEST(ReaderBlocks, WhatMayFollowAnImage) {
  // The size of everything written before the tail is the tail's offset in the file, so a position
  // within the tail can be turned into one in the whole input.
  const int64_t tail_at = int64_t(Start().Image(Picture()).Size());
  struct Case {
    const char* name;
    Bytes tail;
    int frames;
    int64_t stopped_at;  // in the tail; -1 when reading ends normally
  } cases[] = {
      {"zero bytes before the next image", {0, 0, 0}, 2, -1},
      {"an unexpected byte", {0x42}, 1, 0},
      {"an unexpected byte after zero bytes", {0, 0x42, 0x2C}, 1, 1},
      {"the trailer", {0x3B}, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifBuilder b = Start();
    b.Image(Picture()).Raw(c.tail);
    if (c.frames == 2) b.Image(Picture());
    b.Trailer();
    Watched w;
    w.Load(b.Build());
    EXPECT_EQ(w.doc.FrameCount(), c.frames);
    EXPECT_EQ(w.changes, 1);
    // Reading stops quietly at a byte that starts no block, but what followed
    // it is lost: the document says where, and counts as damaged.
    EXPECT_EQ(w.doc.ReadStoppedAt(), c.stopped_at < 0 ? -1 : tail_at + c.stopped_at);
    EXPECT_EQ(w.doc.Damaged(), c.stopped_at >= 0);
  }
  // An unexpected byte that is the last byte of the input ends reading too.
  Watched w;
  // The same stray byte is reported at the same offset when nothing follows it, so the report does
  // not depend on data being lost behind it.
  w.Load(Start().Image(Picture()).Raw({0x42}).Build());
  EXPECT_EQ(w.doc.FrameCount(), 1);
  EXPECT_EQ(w.doc.ReadStoppedAt(), tail_at);
  // Zero bytes up to the end of the input are padding, not a stray byte.
  w.Load(Start().Image(Picture()).Raw({0, 0}).Build());
  // The same Watched is used again, so this also shows that the earlier stop position is
  // forgotten.
  EXPECT_EQ(w.doc.ReadStoppedAt(), -1);
  EXPECT_FALSE(w.doc.Damaged());
}

TEST(ReaderBlocks, AByteThatStartsNoBlockAfterExtensionsMarksTheDocumentDamaged) {
  // Builder calls add to the object they are made on, so each case below starts from a copy of
  // this one.
  const GifBuilder one_frame = std::move(Start().Image(Picture()));
  const int64_t after_frame = int64_t(one_frame.Size());
  // Zero bytes are padding after an image but not after an extension or before the first block. A
  // control block takes 8 bytes, introducer to terminator, so a byte behind it is at after_frame +
  // 8. The one-letter comment takes 5: introducer, label, length, letter, terminator.
  struct Case {
    const char* name;
    Bytes bytes;
    int frames;
    int64_t stopped_at;  // -1: the whole input was read
  } cases[] = {
      {"a 0 after a graphic control block",
       GifBuilder(one_frame).GraphicControl(10).Raw({0}).Image(Picture()).Trailer().Build(), 1, after_frame + 8},
      // Its block size byte says 5: the reader takes the standard 6 bytes,
      // and the block's real terminator is left where a block must begin.
      {"a graphic control block of size 5",
       GifBuilder(one_frame).Raw({0x21, 0xF9, 5, 0, 10, 0, 0, 0, 0}).Image(Picture()).Trailer().Build(), 1,
       after_frame + 8},
      {"a 0 where the first block must begin", Start().Raw({0}).Image(Picture()).Trailer().Build(), 0,
       int64_t(Start().Size())},
      {"a stray last byte after a comment", GifBuilder(one_frame).Comment("c").Raw({0x42}).Build(), 1,
       after_frame + 5},
      {"the input ends after an extension", GifBuilder(one_frame).Comment("c").Build(), 1, -1},
      {"the input ends after an image", GifBuilder(one_frame).Build(), 1, -1},
      {"a trailer after an extension", GifBuilder(one_frame).GraphicControl(10).Trailer().Build(), 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watched w;
    w.Load(c.bytes);
    ASSERT_EQ(w.doc.FrameCount(), c.frames);
    EXPECT_EQ(w.doc.ReadStoppedAt(), c.stopped_at);
    EXPECT_EQ(w.doc.Damaged(), c.stopped_at >= 0);
    if (c.stopped_at >= 0) {
      // Looks at the byte itself, so a wrong expected offset in the table above cannot pass by
      // agreeing with a wrong reader.
      EXPECT_EQ(c.bytes[size_t(c.stopped_at)], c.stopped_at == after_frame + 5 ? 0x42 : 0);
    }
    // The frames themselves are whole; the document is damaged because of what was lost after
    // them.
    for (int32_t i = 0; i < w.doc.FrameCount(); ++i) EXPECT_FALSE(w.doc.FrameAt(i)->Damaged());
    // A copy of the document is as damaged; a new read starts clean.
    TGIFImage copy;
    copy.Assign(&w.doc);
    EXPECT_EQ(copy.ReadStoppedAt(), c.stopped_at);
    w.Load(Start().Image(Picture()).Trailer().Build());
    EXPECT_EQ(w.doc.ReadStoppedAt(), -1);
    EXPECT_FALSE(w.doc.Damaged());
  }
}

TEST(ReaderFrames, DescriptorFieldsAndColourTables) {
  ImageDesc local = Picture(3, 2);
  local.left = 4;
  // The largest 16-bit offset must come back as 65535 and not as a negative number.
  local.top = 65535;
  local.interlace = true;
  // Size bits of 3 mean 2^3 = 8 entries while two colours are given; the remaining entries are
  // expected as black.
  local.local_table = ColorTableDesc{{{1, 2, 3}, {4, 5, 6}}, 3};  // 8 entries
  TGIFImage doc;
  TMemoryStream s = Start().Image(Picture()).Image(local).Trailer().Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 2);

  const TGIFFrame& global = *doc.FrameAt(0);
  EXPECT_FALSE(global.OwnColorTable());
  EXPECT_FALSE(global.Interlace());
  EXPECT_EQ(global.Encoding()->ColorDepth, 2);
  // A frame without its own table carries the global one in its encoding, so later code can look
  // up its colours in one place.
  EXPECT_EQ(global.Encoding()->Colors, doc.SharedHeader()->GlobalTable);

  const TGIFFrame& own = *doc.FrameAt(1);
  EXPECT_TRUE(own.OwnColorTable());
  EXPECT_TRUE(own.Interlace());
  EXPECT_EQ(own.Offset().x, 4);
  EXPECT_EQ(own.Offset().y, 65535);
  EXPECT_EQ(own.Encoding()->ImageSize, (GifSize{3, 2}));
  // The depth follows the table's 8 entries, not the two colours that were set nor the minimum
  // code size.
  EXPECT_EQ(own.Encoding()->ColorDepth, 3);
  EXPECT_EQ(own.Encoding()->Colors.Count, 8);
  EXPECT_EQ(own.Encoding()->Colors.Entries[1], (ColorEntry{4, 5, 6}));
  EXPECT_EQ(own.Encoding()->Colors.Entries[2], (ColorEntry{0, 0, 0}));
}

TEST(ReaderFrames, AZeroSizeStandsForTheLogicalScreen) {
  // The descriptor says 0 x 0 while the data holds 35 pixels, 7 * 5, just what the logical screen
  // needs.
  ImageDesc zero = RawImage(0, 0, test::ImageData(2, test::LzwEncode(Bytes(35, 1), 2)));
  TGIFImage doc;
  TMemoryStream s = GifBuilder().Header().Screen(Screen4(7, 5)).Image(zero).Trailer().Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 1);
  TGIFFrame& f = *doc.FrameAt(0);
  EXPECT_EQ(f.Encoding()->ImageSize, (GifSize{7, 5}));
  EXPECT_EQ(f.FrameWidth(), 7);
  EXPECT_EQ(f.FrameHeight(), 5);
  // Had the size been taken some other way, the number of codes and of pixels would disagree and
  // the frame could be marked as damaged.
  EXPECT_FALSE(f.Damaged());
}

TEST(ReaderFrames, TheImageDataIsCopiedByteForByte) {
  ImageDesc picture = Picture(5, 3);
  picture.block_size = 2;  // many sub-blocks
  const Bytes file = Start().Image(picture).Trailer().Build();
  // The code stream runs from the minimum code size byte through the empty block that ends the
  // data. Skipped in front are 13 bytes of header and screen, 12 of colour table and 10 of
  // descriptor, and at the end the trailer.
  const Bytes data(file.begin() + 13 + 12 + 10, file.end() - 1);  // after screen, table, descriptor
  TGIFImage doc;
  TMemoryStream s = StreamOf(file);
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 1);
  const TMemoryStream& code = *doc.FrameAt(0)->Encoding()->CodeStream;
  EXPECT_EQ(code.CopyBytes(), data);
}

// Frames keep their image data as a part of the input, not as copies: the
// input may change or go away afterwards, and one frame's new data does not
// reach another frame or the input.
TEST(ReaderFrames, CodeStreamsShareTheInputAndOutliveIt) {
  ImageDesc second = Picture(5, 3);
  second.block_size = 3;
  const Bytes file = Start().Image(Picture()).Image(second).Trailer().Build();
  TGIFImage doc;
  std::vector<uint8_t> first_data;
  {
    // The inner scope ends the input stream's life before the frames are decoded again and saved
    // below.
    TMemoryStream s = StreamOf(file);
    doc.LoadFromStream(s);
    ASSERT_EQ(doc.FrameCount(), 2);
    const TMemoryStream& code = *doc.FrameAt(1)->Encoding()->CodeStream;
    EXPECT_TRUE(code.SharesBytes());
    // The frame's bytes lie within the input's own buffer, which is what sharing without a copy
    // means here.
    EXPECT_GE(code.Memory(), s.Memory());
    EXPECT_LE(code.Memory() + code.Size(), s.Memory() + s.Size());
    // Frame 0's data is copied out now, to be compared at the end after frame 1's has been
    // changed.
    first_data = doc.FrameAt(0)->Encoding()->CodeStream->CopyBytes();
    // The caller overwrites its stream: the document does not see it.
    s.SetPosition(0);
    const Bytes zeros(file.size(), 0);
    // Writing to a stream whose bytes are shared has to give the writer its own copy; otherwise
    // the frames would now read zeros.
    s.Write(zeros.data(), zeros.size());
  }
  // Frame 1 is decoded here for the first time, after the input was overwritten and destroyed.
  EXPECT_EQ(Indices(*doc.FrameAt(1)), second.pixels);
  TMemoryStream saved;
  doc.SaveToStream(saved);
  saved.Rewind();
  TGIFImage again;
  again.LoadFromStream(saved);
  ASSERT_EQ(again.FrameCount(), 2);
  // Saving passes the code stream through unchanged, with its sub-blocks of three bytes, and does
  // not encode the pixels anew.
  EXPECT_EQ(again.FrameAt(1)->Encoding()->CodeStream->CopyBytes(),
            doc.FrameAt(1)->Encoding()->CodeStream->CopyBytes());
  EXPECT_EQ(Indices(*again.FrameAt(1)), second.pixels);

  // Byte 0 is the code size and byte 1 the first sub-block's length. Both frames came out of one
  // buffer, so a change to frame 1 must first separate it from frame 0.
  doc.FrameAt(1)->Encoding()->CodeStream->Bytes()[1] ^= 0xFF;
  EXPECT_EQ(doc.FrameAt(0)->Encoding()->CodeStream->CopyBytes(), first_data);
}

TEST(ReaderFrames, OnlyTheFirstFrameIsDecodedWhileReading) {
  Watched w;
  w.Load(Start().Image(Picture()).Image(Picture()).Trailer().Build());
  ASSERT_EQ(w.doc.FrameCount(), 2);
  EXPECT_EQ(w.doc.ActiveIndex(), 0);
  EXPECT_TRUE(w.doc.FrameAt(0)->HasBitmap());
  EXPECT_FALSE(w.doc.FrameAt(0)->Bitmap()->Empty());
  // HasBitmap asks without decoding. Later frames stay undecoded until someone wants their
  // picture, so an error in their codes does not show while reading.
  EXPECT_FALSE(w.doc.FrameAt(1)->HasBitmap());
  EXPECT_EQ(w.changes, 1);
  EXPECT_TRUE(w.doc.PaletteModified());
  // Reading does not recompute the logical screen, nor give frames a version.
  EXPECT_EQ(w.doc.GifVersion(), kGif89a);
}

TEST(ReaderFrames, ImageDataCutInsideASubBlockMarksTheFrameDamaged) {
  // 8 x 8 pixels in sub-blocks of 2 bytes; the input ends inside the third.
  ImageDesc picture = Picture(8, 8);
  picture.block_size = 2;
  const Bytes whole = test::ImageData(2, test::LzwEncode(picture.pixels, 2), 2);
  // Makes sure that the cut below really falls inside the data, whatever length the encoder
  // produced.
  ASSERT_GT(whole.size(), 10u);
  const Bytes cut(whole.begin(), whole.begin() + 1 + 3 + 3 + 2);  // code size, 2 blocks, 1 byte of the 3rd
  picture.raw_image_data = cut;
  Watched w;
  w.Load(Start().Image(Picture()).Image(picture).Build());
  ASSERT_EQ(w.doc.FrameCount(), 2);
  EXPECT_FALSE(w.doc.FrameAt(0)->Damaged());
  // Marked by reading, before anything decodes it.
  TGIFFrame& f = *w.doc.FrameAt(1);
  EXPECT_FALSE(f.HasBitmap());
  // The flag comes from the missing bytes alone, known before a single code was decoded.
  EXPECT_TRUE(f.Damaged());
  EXPECT_TRUE(w.doc.Damaged());
  // A damaged frame is no failure: the load completes, frame 0 is active and listeners are told.
  EXPECT_EQ(w.doc.ActiveIndex(), 0);
  EXPECT_EQ(w.changes, 1);
  // The complete sub-blocks stay, without the cut one.
  EXPECT_EQ(f.Encoding()->CodeStream->Bytes(), Bytes(cut.begin(), cut.begin() + 7));
  // They decode: what they reach is right, the rest keeps index 0.
  const std::vector<uint8_t> got = Indices(f);
  // The decoded picture has its full 8 x 8 size however few codes survived.
  ASSERT_EQ(got.size(), 64u);
  EXPECT_THAT(Bytes(got.begin(), got.begin() + 3), ElementsAre(0, 1, 2));
  EXPECT_EQ(got[63], 0);  // 3 in the whole picture
}

TEST(ReaderFrames, ACodeStreamEndingBeforeItsRowsMarksTheFrameDamaged) {
  // Complete sub-blocks and a terminator, but codes for half of the pixels
  // and no end code.
  test::LzwOptions no_end;
  // With an end code the stream would finish in an orderly way though too early; without one it
  // simply runs out.
  no_end.emit_end = false;
  ImageDesc picture = Picture(4, 4);
  // Eight pixels of index 3 are encoded for an image of sixteen, so the codes fill the first two
  // rows.
  picture.raw_image_data = test::ImageData(2, test::LzwEncode(Bytes(8, 3), 2, no_end));
  Watched w;
  w.Load(Start().Image(picture).Trailer().Build());
  ASSERT_EQ(w.doc.FrameCount(), 1);
  TGIFFrame& f = *w.doc.FrameAt(0);
  EXPECT_TRUE(f.Damaged());
  // The rows that no code reached hold index 0, not leftovers of memory.
  EXPECT_THAT(Indices(f), ElementsAre(3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(ReaderFrames, FramesUpTo65535PixelsWideAreRead) {
  // This is the widest image a descriptor can state. The width alone is no reason to refuse it;
  // the failure cases refuse 65535 by 65535 for its total size.
  ImageDesc wide = RawImage(65535, 1, test::ImageData(2, test::LzwEncode(Bytes(65535, 2), 2)));
  TGIFImage doc;
  TMemoryStream s = Start().Image(wide).Trailer().Stream();
  doc.LoadFromStream(s);
  ASSERT_EQ(doc.FrameCount(), 1);
  TGIFFrame& f = *doc.FrameAt(0);
  EXPECT_FALSE(f.Damaged());
  EXPECT_EQ(f.FrameWidth(), 65535);
  const std::vector<uint8_t> got = Indices(f);
  // Counting finds a lost pixel anywhere in the row, including at its far end.
  EXPECT_EQ(std::count(got.begin(), got.end(), 2), 65535);
}

TEST(ReaderFrames, EveryReadStartsFromAnEmptyDocument) {
  Watched w;
  // The first document sets a repeat count, a second frame and a comment, none of which the second
  // file mentions, so anything that is not reset shows up.
  w.Load(Start().Loop(5).Image(Picture()).Image(Picture()).Comment("old").Trailer().Build());
  w.Load(GifBuilder().Header("GIF87a").Screen(Screen4(3, 3)).Image(Picture()).Trailer().Build());
  EXPECT_EQ(w.doc.FrameCount(), 1);
  EXPECT_THAT(w.doc.CommentLines(), IsEmpty());
  EXPECT_FALSE(w.doc.Repeating());
  EXPECT_EQ(w.doc.RepeatTimes(), 1);
  EXPECT_EQ(w.doc.GifVersion(), kGif87a);
  EXPECT_EQ(w.doc.LogicalWidth(), 3);
}

// ---- Other ways in ----------------------------------------------------------------

TEST(ReaderEntryPoints, ReadDataTakesTheLengthPrefixedForm) {
  const Bytes gif = Start().Image(Picture()).Trailer().Build();
  Bytes stored = Prefixed(uint32_t(gif.size()), gif);
  stored.push_back(0xEE);  // what follows in the stream is not read
  TMemoryStream s = StreamOf(stored);
  Watched w;
  ReadGifData(w.doc, s);
  EXPECT_EQ(w.doc.FrameCount(), 1);
  EXPECT_TRUE(w.doc.FrameAt(0)->HasBitmap());
  // Four bytes of length and the GIF itself are consumed, and the position stands on the extra
  // 0xEE. A container can therefore go on reading its own data from there.
  EXPECT_EQ(s.Position(), stored.size() - 1);
  EXPECT_EQ(w.changes, 1);
}

TEST(ReaderEntryPoints, LoadFromStreamReadsFromThePositionToTheEnd) {
  // Three bytes that are no GIF header stand in front; reading from the start instead of the
  // position would raise an error.
  Bytes bytes = {9, 9, 9};
  const Bytes gif = Start().Image(Picture()).Trailer().Build();
  bytes.insert(bytes.end(), gif.begin(), gif.end());
  TMemoryStream s = StreamOf(bytes);
  s.SetPosition(3);
  TGIFImage doc;
  doc.LoadFromStream(s);
  EXPECT_EQ(doc.FrameCount(), 1);
  // Without a length prefix the stream is used up to its end, unlike with ReadGifData.
  EXPECT_TRUE(s.AtEnd());
}

TEST(ReaderEntryPoints, ClipboardWithGifDataAndABitmap) {
  const Bytes gif = Start().Image(Picture()).Image(Picture()).Trailer().Build();
  TBitmap picture;
  // The brush is set before the size, so the new pixels are filled with yellow; the check of pixel
  // (2, 0) below depends on it.
  picture.Canvas().SetBrushColor(clYellow);
  picture.SetSize(3, 1);
  MemoryClipboard clipboard;
  picture.SaveToClipboardFormat(clipboard);
  // The clipboard holds the length-prefixed form, the same one that ReadGifData takes.
  clipboard.SetData(kGifClipboardFormat, Prefixed(uint32_t(gif.size()), gif));

  Watched w;
  w.doc.LoadFromClipboardFormat(clipboard);
  ASSERT_EQ(w.doc.FrameCount(), 2);
  EXPECT_EQ(w.doc.ActiveIndex(), 0);
  // Frame 0 shows the clipboard's bitmap, not its decoded GIF picture.
  TBitmap& b = *w.doc.FrameAt(0)->FrameBitmap();
  // The GIF's own frame 0 is 2 pixels wide, so a width of 3 shows which of the two pictures is in
  // use.
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Canvas().Pixel(2, 0), clYellow);
  EXPECT_FALSE(w.doc.FrameAt(1)->HasBitmap());
}

TEST(ReaderEntryPoints, ClipboardWithGifDataOnlyDecodesNothing) {
  const Bytes gif = Start().Image(Picture()).Trailer().Build();
  MemoryClipboard clipboard;
  clipboard.SetData(kGifClipboardFormat, Prefixed(uint32_t(gif.size()), gif));
  TGIFImage doc;
  doc.LoadFromClipboardFormat(clipboard);
  ASSERT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(doc.ActiveIndex(), 0);
  // Unlike reading from a stream, this does not decode frame 0, even though it is the active one.
  // The next check decodes it on demand.
  EXPECT_FALSE(doc.FrameAt(0)->HasBitmap());
  EXPECT_THAT(Indices(*doc.FrameAt(0)), ElementsAre(0, 1, 2, 3));
}

TEST(ReaderEntryPoints, ClipboardWithABitmapOnlyMakesAOneFrameDocument) {
  TBitmap picture;
  picture.Canvas().SetBrushColor(clRed);
  picture.SetSize(2, 3);
  MemoryClipboard clipboard;
  picture.SaveToClipboardFormat(clipboard);
  TGIFImage doc;
  doc.LoadFromClipboardFormat(clipboard);
  ASSERT_EQ(doc.FrameCount(), 1);
  EXPECT_EQ(doc.FrameAt(0)->FrameBitmap()->Canvas().Pixel(1, 2), clRed);

  MemoryClipboard nothing;
  // With neither GIF data nor a bitmap on the clipboard there is nothing to build from, and the
  // call raises instead of giving an empty document.
  EXPECT_THAT([&] { doc.LoadFromClipboardFormat(nothing); },
              ThrowsMessage<EInvalidGraphic>(StrEq("Unsupported clipboard format")));
}

TEST(ReaderEntryPoints, LoadFromFile) {
  const std::string path = ::testing::TempDir() + "reader_test_file.gif";
  const Bytes gif = Start().Image(Picture()).Trailer().Build();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(gif.data(), 1, gif.size(), f);
  std::fclose(f);
  TGIFImage doc;
  doc.LoadFromFile(path);
  EXPECT_EQ(doc.FrameCount(), 1);
  std::remove(path.c_str());

  const std::string missing = ::testing::TempDir() + "reader_test_missing.gif";
  EXPECT_THAT([&] { doc.LoadFromFile(missing); },
              ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + missing + ": No such file or directory")));
  // A file that cannot be opened leaves the document as it was, in contrast to one that opens and
  // turns out not to be a GIF, which empties it.
  EXPECT_EQ(doc.FrameCount(), 1);
}

// ---- Files -------------------------------------------------------------------------

// Writes bytes over a file in place (same inode), as another program would.
void Overwrite(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");  // truncates in place
  // A failed ASSERT returns from this helper only; the test that called it goes on.
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

// Bytes this process has read from files so far (Linux's read accounting);
// -1 where the system does not say.
long long BytesReadSoFar() {
  // Each line of this file is a name with a colon and a number. The rchar count includes reads
  // served from the system's cache, so it does not depend on whether the disk was touched.
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return -1;
  long long value = -1;
  char name[32];
  long long number = 0;
  // The width 31 leaves room for the terminating zero in the 32-byte buffer.
  while (std::fscanf(f, "%31s %lld", name, &number) == 2) {
    if (std::string(name) == "rchar:") value = number;
  }
  std::fclose(f);
  return value;
}

Bytes FrameIndices(TGIFFrame& frame) { return BitmapIndices(*frame.FrameBitmap()); }

TEST(ReaderFiles, ADocumentKeepsDecodingItsFramesWhateverBecomesOfItsFile) {
  // Four frames of different pixels; other content of the same length follows.
  GifBuilder builder = Start();
  GifBuilder other = Start();
  for (int f = 0; f < 4; ++f) {
    ImageDesc image = Picture(9, 7);
    // The step between pixels grows with the frame: frame 0 runs 0, 1, 2, 3 and frame 1 runs 1, 3,
    // 1, 3. Mixing up two frames therefore changes the result.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t((i * (f + 1) + f) % 4);
    builder.Image(image);
    // Each index is mirrored, 0 with 3 and 1 with 2, so the other file has the same structure and
    // differs in its pixels.
    for (uint8_t& p : image.pixels) p = uint8_t(3 - p);
    other.Image(image);
  }
  const Bytes gif = builder.Trailer().Build();
  const Bytes rewritten = other.Trailer().Build();
  // Equal lengths matter: data fetched late from the rewritten file would still decode cleanly,
  // but to the wrong pixels.
  ASSERT_EQ(gif.size(), rewritten.size());
  // Decoded from memory and never tied to the file, this document says what the right pixels are
  // at each step.
  TGIFImage reference;
  TMemoryStream input = StreamOf(gif);
  reference.LoadFromStream(input);

  const std::string path = ::testing::TempDir() + "reader_test_changing.gif";
  Overwrite(path, gif);
  TGIFImage doc;
  doc.LoadFromFile(path);
  ASSERT_EQ(doc.FrameCount(), 4);

  Overwrite(path, {});  // truncated to zero bytes
  // Frame 1 has not been decoded until now, so its code stream has to be in memory already when
  // the file is empty.
  EXPECT_EQ(FrameIndices(*doc.FrameAt(1)), FrameIndices(*reference.FrameAt(1)));
  Overwrite(path, rewritten);  // other content
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // Without dropping the bitmap the comparison would just look at pixels decoded earlier.
    doc.FrameAt(i)->NewBitmap();  // decoded again from the code stream
    EXPECT_EQ(FrameIndices(*doc.FrameAt(i)), FrameIndices(*reference.FrameAt(i)));
    EXPECT_FALSE(doc.FrameAt(i)->Damaged());
  }
  std::remove(path.c_str());
  EXPECT_EQ(FrameIndices(*doc.FrameAt(3)), FrameIndices(*reference.FrameAt(3)));
}

TEST(ReaderFiles, AFileIsRefusedByItsHeaderBeforeItIsRead) {
  // 2 GB, nearly all of it a hole: "PNG" is no GIF header.
  const std::string path = ::testing::TempDir() + "reader_test_sparse.gif";
  Overwrite(path, Bytes{'P', 'N', 'G'});
  // Extending a file this way adds no data blocks on common file systems. The cast comes before
  // the shift because 2 << 30 does not fit in a 32-bit int.
  ASSERT_EQ(::truncate(path.c_str(), off_t(2) << 30), 0);
  TGIFImage doc;
  // A document with content is loaded first, to show that the refused file leaves it empty.
  TMemoryStream input = StreamOf(Start().Image(Picture()).Trailer().Build());
  doc.LoadFromStream(input);
  const long long before = BytesReadSoFar();
  EXPECT_THAT([&] { doc.LoadFromFile(path); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Unknown GIF version")));
  const long long after = BytesReadSoFar();
  std::remove(path.c_str());
  if (before >= 0 && after >= 0) {
    // A reader that loaded the whole file before checking the header would count 2 GB here. The
    // limit of 1 MB leaves room for ordinary buffering and for reading the counters themselves.
    EXPECT_LT(after - before, 1 << 20);
  }
  // As reading the same bytes from a stream leaves it: an empty document.
  EXPECT_EQ(doc.FrameCount(), 0);
  EXPECT_EQ(doc.LogicalWidth(), 0);

  // Shorter than a header, and empty: read whole, as from a stream.
  Overwrite(path, Bytes{'G', 'I', 'F'});
  EXPECT_THAT([&] { doc.LoadFromFile(path); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Unknown GIF version")));
  Overwrite(path, {});
  // No exception is expected for an empty file, the same as for an empty stream.
  doc.LoadFromFile(path);
  EXPECT_EQ(doc.FrameCount(), 0);
  std::remove(path.c_str());
}

TEST(ReaderFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
  const std::string path = ::testing::TempDir() + "reader_test_fifo.gif";
  // A leftover from an interrupted run would make mkfifo fail, because it does not replace an
  // existing name.
  std::remove(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  TGIFImage doc;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain open
  // would hang the test here instead of failing it.
  EXPECT_THAT([&] { doc.LoadFromFile(path); }, ThrowsMessage<EFOpenError>(StrEq("Cannot open file " + path + ": Not a regular file")));
  std::remove(path.c_str());
}

TEST(ReaderEntryPoints, TheGifExtensionMakesADocument) {
  RegisterGifImageFormat();
  // The extension is given without a dot and in upper case, and it has no effect until the format
  // has been registered.
  std::unique_ptr<TGraphic> g = CreateGraphicForExtension("GIF");
  ASSERT_NE(g, nullptr);
  EXPECT_NE(dynamic_cast<TGIFImage*>(g.get()), nullptr);
}

// ---- Cut and corrupted inputs -----------------------------------------------------

// A file with every kind of block: loop, control blocks, comments, plain
// text, a local table, interlacing, three frames.
Bytes RichFile() {
  // Nine rows are enough for all four interlace passes to have rows: 0 and 8, then 4, then 2 and
  // 6, then the odd ones.
  ImageDesc second = Picture(5, 9);
  second.left = 1;
  second.interlace = true;
  second.local_table = ColorTableDesc{kFourColors, 3};
  // Sub-blocks of seven bytes put several length bytes inside the image data, which gives the cuts
  // and flips below more places to hit.
  second.block_size = 7;
  ImageDesc third = Picture(3, 2);
  return Start()
      .Loop(3)
      .Comment("doc")
      .GraphicControl(10, 2, 1)
      .Image(Picture())
      .PlainText("text")
      .GraphicControl(20, 1)
      .Image(second)
      .Raw({0, 0})
      .Image(third)
      .Comment("tail")
      .Trailer()
      .Build();
}

// Loads the bytes; any failure must be one of the reader's own messages, and
// the document must keep its invariants. Then decodes every frame.
void LoadAnything(const Bytes& bytes) {
  // regex_match compares the whole message, so extra text around a known one fails too. The static
  // object is compiled once, which counts because this function runs for each cut and each flip.
  static const std::regex kAllowed(
      "Unknown GIF version|Stream read error|Unrecognized extension block: [0-9a-f]{2}|"
      "Wrong number of colors; must be a power of 2|Out of memory|Frame [0-9]+ \\([0-9]+ x [0-9]+\\) is too large");
  Watched w;
  bool failed = false;
  try {
    w.Load(bytes);
  } catch (const Exception& e) {
    failed = true;
    EXPECT_TRUE(std::regex_match(e.Message(), kAllowed)) << e.Message();
  }
  // Success and failure each have one consistent outcome: a failed load has no active frame and is
  // silent, a completed one has frame 0 active if there is one and notifies once.
  if (failed) {
    EXPECT_EQ(w.doc.ActiveIndex(), -1);
    EXPECT_EQ(w.changes, 0);
  } else {
    EXPECT_EQ(w.doc.ActiveIndex(), w.doc.FrameCount() > 0 ? 0 : -1);
    EXPECT_EQ(w.changes, 1);
  }
  // Frames kept after a failure are decoded as well. Later frames may raise here for the first
  // time, since reading decodes only the first, and their messages must come from the same list.
  for (int32_t i = 0; i < w.doc.FrameCount(); ++i) {
    try {
      TBitmap& b = *w.doc.FrameAt(i)->FrameBitmap();
      const GifSize size = w.doc.FrameAt(i)->Encoding()->ImageSize;
      // An empty bitmap is accepted, but a bitmap with pixels must have exactly the size its
      // encoding states.
      if (!b.Empty()) {
        EXPECT_EQ(b.Width(), size.width);
        EXPECT_EQ(b.Height(), size.height);
      }
    } catch (const Exception& e) {
      EXPECT_TRUE(std::regex_match(e.Message(), kAllowed)) << e.Message();
    }
  }
}

TEST(ReaderRobustness, CutAtEveryLength) {
  const Bytes full = RichFile();
  {
    Watched w;
    w.Load(full);
    // Confirms that the uncut file loads with its three frames, so the cuts below start from a
    // valid one.
    ASSERT_EQ(w.doc.FrameCount(), 3);
  }
  // Runs from no bytes at all up to and including the whole file.
  for (size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    const Bytes cut(full.begin(), full.begin() + std::ptrdiff_t(n));
    LoadAnything(cut);
    // One to five bytes are too few for a header and must raise this very message, while zero
    // bytes are an empty document.
    if (n > 0 && n < 6) {
      TGIFImage doc;
      TMemoryStream s = StreamOf(cut);
      EXPECT_THAT([&] { doc.LoadFromStream(s); },
                  ThrowsMessage<EInvalidGraphicOperation>(StrEq("Unknown GIF version")));
    }
  }
}

TEST(ReaderRobustness, FlipEveryByte) {
  const Bytes full = RichFile();
  for (size_t i = 0; i < full.size(); ++i) {
    // The masks change the lowest bit, a middle bit, the highest bit and the whole byte. That
    // reaches small counts, packed flag fields and block labels alike.
    for (uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
      SCOPED_TRACE(std::to_string(i) + " ^ " + std::to_string(mask));
      Bytes flipped = full;
      flipped[i] ^= mask;
      LoadAnything(flipped);
    }
  }
}

}  // namespace
}  // namespace fw
