// The editor and the decoded pictures of a long animation: stepping through
// frames keeps them within the document's budget, frames freed decode again
// when shown, pictures loaded into frames stay, and Add and Delete decode
// nothing to learn sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "gif/frame_indices.h"
#include "platform/bitmap.h"
#include "support/gif_builder.h"
#include "support/editor_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ColorTableDesc;
using test::GifBuilder;

// `count` frames of width x height with a 4-colour table (4 bits a pixel
// decoded), each a different pattern when `patterns`, else a few bytes of
// code stream (one pixel and the end code).
Bytes Frames(int count, uint16_t width, uint16_t height, bool patterns) {
  GifBuilder gif;
  gif.Header().Screen(test::ScreenOf(width, height, ColorTableDesc{test::kFourColors}));
  for (int i = 0; i < count; ++i) {
    if (patterns) {
      Bytes pixels(size_t(width) * height);
      for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = uint8_t((p / width + p % width + size_t(i)) % 4);
      gif.GraphicControl(10).Image(test::ImageOf(width, height, pixels));
    } else {
      gif.GraphicControl(10).Image(test::RawImageOf(width, height, test::ImageData(2, test::LzwEncode({1}, 2))));
    }
  }
  return gif.Trailer().Build();
}

class DecodedPictures : public EditorTest {
 protected:
  void Open(const Bytes& bytes) {
    const fs::path path = TempDir() / "anim.gif";
    WriteFile(path, bytes);
    ui_.AnswerOpen(path.string());
    Run([this] { editor_.Open(); });
    ASSERT_TRUE(ui_.errors.empty()) << ui_.errors.front();
  }
};

TEST_F(DecodedPictures, SteppingThroughFramesStaysWithinHalfTheBudgetAndShowsTheSamePictures) {
  const Bytes file = Frames(24, 64, 64, true);
  const uint64_t frame_bytes = PictureBytes(64, 64, 4);
  // Room for eight decoded frames, so the editor keeps four.
  Doc().SetDecodedBytesLimit(8 * frame_bytes);
  Open(file);
  ASSERT_EQ(Doc().FrameCount(), 24);
  GivePicture(5, 10, 10);  // a picture of its own: its only copy
  const uint64_t own_bytes = Doc().FrameAt(5)->BitmapBytes();

  // The pictures as a document without any budget decodes them.
  TGIFImage reference;
  {
    TMemoryStream stream = test::StreamOf(file);
    reference.LoadFromStream(stream);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < Doc().FrameCount(); ++i) {
      SCOPED_TRACE(::testing::Message() << "pass " << pass << ", frame " << i);
      GoTo(i);
      EXPECT_LE(Doc().DecodedBytes(), 4 * frame_bytes + own_bytes);
      EXPECT_TRUE(ui_.errors.empty());
      TBitmap& shown = *Doc().FrameAt(i)->Bitmap();
      ASSERT_FALSE(shown.Empty());
      if (i != 5) {
        EXPECT_EQ(BitmapIndices(shown), BitmapIndices(*reference.FrameAt(i)->FrameBitmap()));
      }
    }
    // Back to the start (the other way round on the second pass).
    GoTo(0);
  }
  EXPECT_EQ(Doc().FrameAt(5)->Bitmap()->Width(), 10);
}

TEST_F(DecodedPictures, AddAndDeleteOnALongAnimationDecodeNoFrameToLearnItsSize) {
  // Twenty frames of 4096 x 4096 in a file of about 500 bytes: 160 MiB decoded.
  Open(Frames(20, 4096, 4096, false));
  const uint64_t one_frame = PictureBytes(4096, 4096, 4);
  ASSERT_EQ(Doc().DecodedBytes(), one_frame);  // the frame shown
  Run([this] { editor_.AddFrame(); });  // Add: the new frame is shown, empty
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Doc().FrameCount(), 21);
  EXPECT_EQ(Doc().DecodedBytes(), one_frame);
  Run([this] { editor_.DeleteFrame(); });  // Delete it: the frame before it is shown
  EXPECT_EQ(Doc().FrameCount(), 20);
  EXPECT_LE(Doc().DecodedBytes(), 2 * one_frame);
  EXPECT_EQ(Doc().LogicalWidth(), 4096);
}

}  // namespace
}  // namespace fw::testing
