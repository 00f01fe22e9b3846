// What a document's decoded pictures may take: frame sizes known without
// decoding, the budget of decoded bitmaps with its refusal, and freeing
// pictures that can be decoded again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif/frame_indices.h"
#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "support/gif_builder.h"

namespace fw {
namespace {

using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;
using test::ImageDesc;
using test::kFourColors;
using test::StreamOf;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

std::unique_ptr<TGIFImage> Read(const Bytes& bytes) {
  auto doc = std::make_unique<TGIFImage>();
  TMemoryStream s = StreamOf(bytes);
  doc->LoadFromStream(s);
  return doc;
}

// A frame of any size whose code stream is a handful of bytes: one pixel and
// the end code, so it decodes (damaged) to a picture of that size.
ImageDesc Huge(uint16_t width, uint16_t height, uint16_t left = 0, uint16_t top = 0) {
  ImageDesc image = test::RawImageOf(width, height, test::ImageData(2, test::LzwEncode({1}, 2)));
  image.left = left;
  image.top = top;
  return image;
}

// `count` frames of width x height, a few bytes each; the last one at an offset.
Bytes ManyHugeFrames(int count, uint16_t width, uint16_t height) {
  GifBuilder gif;
  gif.Header().Screen(test::ScreenOf(16, 16, ColorTableDesc{kFourColors}));
  for (int i = 0; i + 1 < count; ++i) gif.GraphicControl(5).Image(Huge(width, height));
  gif.GraphicControl(5).Image(Huge(width, height, 100, 50));
  return gif.Trailer().Build();
}

// The frames beyond the first (which reading decodes) that hold a bitmap with pixels.
int DecodedBeyondTheFirst(TGIFImage& doc) {
  int count = 0;
  for (int32_t i = 1; i < doc.FrameCount(); ++i) {
    TBitmap* bitmap = doc.FrameAt(i)->Bitmap();
    if (bitmap != nullptr && !bitmap->Empty()) ++count;
  }
  return count;
}

TEST(FrameSizes, ComeFromTheImageDescriptorAndNoOperationDecodesToLearnThem) {
  // 300 frames of 4096 x 4096 in about 7 KB: decoded they would take 2.4 GB
  // (4 bits a pixel).
  const Bytes file = ManyHugeFrames(300, 4096, 4096);
  ASSERT_LT(file.size(), 8000u);
  struct Case {
    const char* name;
    std::function<void(TGIFImage&)> run;
  } const kCases[] = {
      {"sizes", [](TGIFImage& d) {
         for (int32_t i = 0; i < d.FrameCount(); ++i) {
           EXPECT_EQ(d.FrameAt(i)->FrameWidth(), 4096) << i;
           EXPECT_EQ(d.FrameAt(i)->FrameHeight(), 4096) << i;
         }
       }},
      {"FitLogicalScreen", [](TGIFImage& d) { d.FitLogicalScreen(); }},
      {"save", [](TGIFImage& d) {
         TMemoryStream out;
         d.SaveToStream(out);
       }},
      {"append", [](TGIFImage& d) { d.AppendFrame(); }},
      {"append a copy of a frame", [](TGIFImage& d) { d.AppendFrame(d.FrameAt(7)); }},
      {"remove", [](TGIFImage& d) { d.RemoveFrame(3); }},
      {"copy of the document", [](TGIFImage& d) {
         TGIFImage copy;
         copy.Assign(&d);
         EXPECT_EQ(copy.DecodedBytes(), d.DecodedBytes());
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = Read(file);
    const uint64_t first = doc->DecodedBytes();
    EXPECT_EQ(first, PictureBytes(4096, 4096, 4));  // frame 0, decoded by reading
    c.run(*doc);
    EXPECT_EQ(doc->DecodedBytes(), first);
    EXPECT_EQ(DecodedBeyondTheFirst(*doc), 0);
    // The last frame, at (100, 50), sets the screen (which reads 0 while the
    // active frame is one appended without a picture).
    doc->FitLogicalScreen();
    if (!doc->GetEmpty()) {
      EXPECT_EQ(doc->LogicalWidth(), 4196);
      EXPECT_EQ(doc->LogicalHeight(), 4146);
    }
  }
}

TEST(FrameSizes, ASavedDocumentReadsBackWithTheSameSizesAndScreen) {
  auto doc = Read(ManyHugeFrames(20, 4096, 2048));
  TMemoryStream out;
  doc->SaveToStream(out);
  auto back = Read(out.Bytes());
  ASSERT_EQ(back->FrameCount(), 20);
  EXPECT_EQ(back->LogicalWidth(), 4196);
  EXPECT_EQ(back->LogicalHeight(), 2098);
  for (int32_t i = 0; i < back->FrameCount(); ++i) {
    EXPECT_EQ(back->FrameAt(i)->Encoding()->ImageSize, (GifSize{4096, 2048})) << i;
  }
}

TEST(FrameSizes, FollowTheBitmapWhenTheFrameHoldsOneAndAreZeroWithoutPixels) {
  struct Case {
    const char* name;
    Bytes file;
    std::function<void(TGIFFrame&)> prepare;
    int32_t width;
    int32_t height;
  };
  const Bytes small = GifBuilder()
                          .Header()
                          .Screen(test::ScreenOf(3, 2, ColorTableDesc{kFourColors}))
                          .Image(test::ImageOf(3, 2, {0, 1, 2, 3, 0, 1}))
                          .Trailer()
                          .Build();
  // A logical screen 0 wide: the descriptor's 0 stands for it and stays 0.
  const Bytes zero_wide = GifBuilder()
                              .Header()
                              .Screen(test::ScreenOf(0, 3, ColorTableDesc{kFourColors}))
                              .Image(Huge(0, 3))
                              .Trailer()
                              .Build();
  const Case kCases[] = {
      {"read", small, [](TGIFFrame&) {}, 3, 2},
      {"bitmap released", small, [](TGIFFrame& f) { f.OwnerImage()->ReleaseDecodedBitmaps(); }, 3, 2},
      {"picture assigned", small,
       [](TGIFFrame& f) {
         TBitmap picture;
         picture.SetSize(7, 5);
         f.ReplacePicture(picture);
       },
       7, 5},
      {"no picture", small, [](TGIFFrame& f) { f.Assign(nullptr); }, 0, 0},
      {"descriptor 0 wide", zero_wide, [](TGIFFrame&) {}, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = Read(c.file);
    TGIFFrame& frame = *doc->FrameAt(0);
    c.prepare(frame);
    EXPECT_EQ(frame.FrameWidth(), c.width);
    EXPECT_EQ(frame.FrameHeight(), c.height);
    // The size a decode gives, where there is one.
    if (frame.HasCodeStream()) {
      EXPECT_EQ(frame.FrameBitmap()->Width(), c.width);
      EXPECT_EQ(frame.FrameBitmap()->Height(), c.height);
    }
  }
}

// 24 frames of 64 x 64 with a 4-colour table: 2048 bytes each decoded.
Bytes SmallFrames() {
  GifBuilder gif;
  gif.Header().Screen(test::ScreenOf(64, 64, ColorTableDesc{kFourColors}));
  for (int i = 0; i < 24; ++i) {
    Bytes pixels(64 * 64);
    for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t((p / 64 + p % 64 + size_t(i)) % 4);
    gif.Image(test::ImageOf(64, 64, pixels));
  }
  return gif.Trailer().Build();
}

constexpr uint64_t kSmallFrameBytes = 2048;

TEST(DecodeBudget, AFrameThatWouldPassItIsRefusedNamingTheFrameAndItsSize) {
  auto doc = Read(SmallFrames());
  doc->SetDecodedBytesLimit(3 * kSmallFrameBytes + 100);
  doc->FrameAt(1)->FrameBitmap();
  doc->FrameAt(2)->FrameBitmap();
  EXPECT_EQ(doc->DecodedBytes(), 3 * kSmallFrameBytes);
  TGIFFrame& fourth = *doc->FrameAt(3);
  EXPECT_THAT([&] { fourth.FrameBitmap(); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Frame 3 (64 x 64) is too large")));
  // Refused before anything was taken; the frame decodes once room is made.
  EXPECT_EQ(doc->DecodedBytes(), 3 * kSmallFrameBytes);
  EXPECT_TRUE(fourth.Bitmap()->Empty());
  EXPECT_EQ(doc->ReleaseDecodedBitmaps(3), 3 * kSmallFrameBytes);
  EXPECT_EQ(fourth.FrameBitmap()->Width(), 64);
  EXPECT_EQ(doc->DecodedBytes(), kSmallFrameBytes);
}

TEST(DecodeBudget, ReleasedFramesDecodeAgainToTheSamePicturesAndOnlyDecodedOnesAreReleased) {
  auto doc = Read(SmallFrames());
  std::vector<std::vector<uint8_t>> pictures;
  for (int32_t i = 0; i < doc->FrameCount(); ++i) pictures.push_back(BitmapIndices(*doc->FrameAt(i)->FrameBitmap()));
  // Frame 5 gets a picture of its own: its only copy, never released.
  TBitmap own;
  own.SetSize(10, 10);
  doc->FrameAt(5)->ReplacePicture(own);
  TBitmap* held = doc->FrameAt(9)->FrameBitmap();

  EXPECT_EQ(doc->ReleaseDecodedBitmaps(7), 22 * kSmallFrameBytes);
  EXPECT_EQ(doc->DecodedBytes(), kSmallFrameBytes + doc->FrameAt(5)->BitmapBytes());
  EXPECT_FALSE(doc->FrameAt(5)->Bitmap()->Empty());
  EXPECT_FALSE(doc->FrameAt(7)->Bitmap()->Empty());
  // A pointer kept from before stays valid: the bitmap object is emptied, not freed.
  EXPECT_TRUE(held->Empty());
  for (int32_t i = 0; i < doc->FrameCount(); ++i) {
    if (i == 5) continue;
    EXPECT_EQ(BitmapIndices(*doc->FrameAt(i)->FrameBitmap()), pictures[size_t(i)]) << i;
  }
  EXPECT_EQ(held, doc->FrameAt(9)->Bitmap());
}

TEST(DecodeBudget, APictureBeyondTheBitmapLimitIsRefusedWithTheSameMessage) {
  // A few dozen bytes: one frame of 16385 x 16385 after a small one.
  const Bytes file = GifBuilder()
                         .Header()
                         .Screen(test::ScreenOf(2, 2, ColorTableDesc{kFourColors}))
                         .Image(test::ImageOf(2, 2, {0, 1, 2, 3}))
                         .Image(Huge(16385, 16385))
                         .Trailer()
                         .Build();
  auto doc = Read(file);
  EXPECT_THAT([&] { doc->FrameAt(1)->FrameBitmap(); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Frame 1 (16385 x 16385) is too large")));
  EXPECT_EQ(doc->DecodedBytes(), PictureBytes(2, 2, 4));
}

TEST(DecodeBudget, TheClipboardKeepsNoPictureItDecodedOnlyForItself) {
  auto doc = Read(SmallFrames());
  // Frame 0 shown (decoded by reading): it stays.
  MemoryClipboard shown;
  doc->SaveToClipboardFormat(shown);
  EXPECT_EQ(doc->DecodedBytes(), kSmallFrameBytes);
  // Frame 0 not decoded: decoded for the bitmap offered, then released.
  doc->ReleaseDecodedBitmaps();
  MemoryClipboard clipboard;
  doc->SaveToClipboardFormat(clipboard);
  EXPECT_EQ(doc->DecodedBytes(), 0u);
  EXPECT_TRUE(clipboard.HasFormat(kGifClipboardFormat));
  EXPECT_EQ(clipboard.GetData(kGifClipboardFormat), shown.GetData(kGifClipboardFormat));
  TBitmap offered;
  offered.LoadFromClipboardFormat(clipboard);
  EXPECT_EQ(BitmapIndices(offered), BitmapIndices(*doc->FrameAt(0)->FrameBitmap()));
}

TEST(DecodeBudget, TheLimitCanOnlyBeLowered) {
  TGIFImage doc;
  EXPECT_EQ(doc.DecodedBytesLimit(), kMaxDecodedBytes);
  doc.SetDecodedBytesLimit(kMaxDecodedBytes * 4);
  EXPECT_EQ(doc.DecodedBytesLimit(), kMaxDecodedBytes);
  doc.SetDecodedBytesLimit(4096);
  EXPECT_EQ(doc.DecodedBytesLimit(), 4096u);
}

TEST(PictureSizes, FitWithinThePixelAndByteLimits) {
  struct Case {
    uint64_t width;
    uint64_t height;
    int bits;
    bool fits;
  } const kCases[] = {
      {17895697, 10, 32, true},    // exactly the 178,956,970 pixels of the limit
      {178956971, 1, 1, false},    // one pixel past it
      {16384, 16384, 1, false},    // 2^28 pixels: a few bytes of a file can declare it
      {65535, 65535, 1, false},
      {1u << 31, 1u << 31, 8, false},  // the product would not fit 32 bits
      {0x100000000ull, 1, 8, false},
      {0, 0, 8, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(PictureFits(c.width, c.height, c.bits), c.fits) << c.width << " x " << c.height;
  }
  {
    // What a budget leaves: 16 x 16 at 32 bits takes 1,024 bytes.
    PictureBudget budget(1000);
    EXPECT_FALSE(PictureFits(16, 16, 32));
    EXPECT_TRUE(PictureFits(15, 16, 32));
    EXPECT_THAT([] { CheckPictureSize(16, 16, 32); },
                ThrowsMessage<EInvalidGraphic>(StrEq(
                    "Picture too large: 16 x 16 pixels would take the document's pictures past 1 GiB")));
  }
  EXPECT_TRUE(PictureFits(16, 16, 32)) << "the budget ends with its scope";
  EXPECT_EQ(PictureBytes(3, 2, 24), 24u);  // rows of 9 bytes padded to 12
  EXPECT_EQ(PictureBytes(0xFFFFFFFFu, 0xFFFFFFFFu, 32), UINT64_MAX);  // saturates, never wraps
}

}  // namespace
}  // namespace fw
