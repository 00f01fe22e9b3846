// The GIF writer: the byte layout of a written document (header, logical
// screen, tables, loop block, extension blocks, descriptors, image data,
// comment, trailer), the length-prefixed and clipboard forms, and saving to
// a file without ever losing the file that stood there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/gif_writer.h"
#include "gif/write_test_util.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/platform_test_util.h"
#include "support/gif_builder.h"

// Fixtures name only the fields they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace fw {
namespace {

using test::Append;
using test::Append16;
using test::ByteVec;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A 2 x 1 picture of 1 bit per pixel: red, blue. Its frame encodes to a
// two-entry table, so a whole file stays a few dozen bytes.
std::unique_ptr<TBitmap> RedBlue() {
  return test::IndexedBitmap(TPixelFormat::pf1bit, {TRGBQuad{0, 0, 255, 0}, TRGBQuad{255, 0, 0, 0}},
                             {{0, 1}});
}

ByteVec Rgb(TRGBQuad q) { return {q.red, q.green, q.blue}; }

ByteVec TableBytes(const TPalette& palette) {
  ByteVec out;
  for (const TRGBQuad& q : palette) Append(out, Rgb(q));
  return out;
}

TEST(WriterLayout, TwoFramesFromBitmapsByteForByte) {
  const TPalette ramp = test::Ramp256();
  TPalette reversed(ramp.rbegin(), ramp.rend());
  auto first = test::IndexedBitmap(TPixelFormat::pf8bit, ramp, {{0, 1}, {2, 3}});
  auto second = test::IndexedBitmap(TPixelFormat::pf8bit, reversed, {{4, 5, 6}});

  TGIFImage doc;
  doc.AppendFrame(first.get());
  doc.AppendFrame(second.get());
  doc.FrameAt(0)->SetDelay(1234);  // written as 123 hundredths
  doc.FrameAt(1)->SetDelay(5);     // below one hundredth: a block with delay 0
  doc.SetRepeating(true);
  doc.SetRepeatTimes(300);
  const ByteVec written = test::Saved(doc);

  ByteVec expected;
  Append(expected, "GIF89a");
  Append16(expected, 3);  // logical screen: the wider and the taller frame
  Append16(expected, 2);
  Append(expected, ByteVec{0xF7, 0x00, 0x00});  // 256-entry global table, background 0, aspect 0
  Append(expected, TableBytes(ramp));
  Append(expected, ByteVec{0x21, 0xFF, 0x0B});
  Append(expected, "NETSCAPE2.0");
  Append(expected, ByteVec{0x03, 0x01, 0x2C, 0x01, 0x00});
  Append(expected, ByteVec{0x21, 0xF9, 0x04, 0x00, 123, 0x00, 0x00, 0x00});
  Append(expected, ByteVec{0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x00});  // no local table
  Append(expected, test::CodeStreamOf(*doc.FrameAt(0)));
  Append(expected, ByteVec{0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
  Append(expected, ByteVec{0x2C, 0, 0, 0, 0, 3, 0, 1, 0, 0x87});  // 256-entry local table
  Append(expected, TableBytes(reversed));
  Append(expected, test::CodeStreamOf(*doc.FrameAt(1)));
  expected.push_back(0x3B);
  EXPECT_EQ(written, expected);

  // The image data is what the decoder turns back into the pictures.
  TGIFImage back;
  test::LoadBytes(back, written);
  ASSERT_EQ(back.FrameCount(), 2);
  EXPECT_THAT(test::IndicesOf(*back.FrameAt(0)), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(test::IndicesOf(*back.FrameAt(1)), ElementsAre(4, 5, 6));
}

TEST(WriterLayout, SingleFrameWithoutExtensionsIsGif87a) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  const ByteVec written = test::Saved(doc);

  ByteVec expected;
  Append(expected, "GIF87a");
  Append(expected, ByteVec{2, 0, 1, 0, 0x80, 0, 0});  // two-entry table: resolution and size bits 0
  Append(expected, ByteVec{255, 0, 0, 0, 0, 255});
  Append(expected, ByteVec{0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x00});
  const ByteVec code = test::CodeStreamOf(*doc.FrameAt(0));
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(code[0], 2);  // 1-bit pictures use the smallest code size GIF allows
  Append(expected, code);
  expected.push_back(0x3B);
  EXPECT_EQ(written, expected);
}

TEST(WriterLayout, LoopBlockOnlyForRepeatingAnimations) {
  struct Case {
    int frames;
    bool repeating;
    bool loop_block;
  };
  const Case cases[] = {{1, true, false}, {2, false, false}, {2, true, true}, {3, true, true}};
  const ByteVec loop_id = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, repeating " << c.repeating);
    TGIFImage doc;
    for (int i = 0; i < c.frames; ++i) {
      auto picture = RedBlue();
      doc.AppendFrame(picture.get());
    }
    doc.SetRepeating(c.repeating);
    doc.SetRepeatTimes(0);
    const ByteVec written = test::Saved(doc);
    const size_t at = test::Find(written, loop_id);
    EXPECT_EQ(at != std::string::npos, c.loop_block);
    if (at != std::string::npos) {
      // Right after the global table, with loop count 0 (for ever).
      EXPECT_EQ(at, 13u + 6u);
      EXPECT_THAT(ByteVec(written.begin() + std::ptrdiff_t(at) + 14, written.begin() + std::ptrdiff_t(at) + 19),
                  ElementsAre(3, 1, 0, 0, 0));
    }
  }
}

TEST(WriterLayout, BackgroundIndexIsTheColoursEntryOrZero) {
  struct Case {
    TColor back;
    uint8_t index;
  };
  // The global table is red, blue (from the picture).
  const Case cases[] = {{clNone, 0}, {clBlue, 1}, {clRed, 0}, {clLime, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.back);
    auto picture = RedBlue();
    TGIFImage doc;
    doc.AppendFrame(picture.get());
    doc.SetBackColor(c.back);
    EXPECT_EQ(test::Saved(doc)[11], c.index);
  }
}

TEST(WriterLayout, OffsetFrameWidensTheLogicalScreen) {
  auto picture = test::SolidBitmap(10, 10, clRed);
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.FrameAt(0)->SetOffset(TPoint{5, 7});
  const ByteVec written = test::Saved(doc);
  EXPECT_THAT(ByteVec(written.begin() + 6, written.begin() + 10), ElementsAre(15, 0, 17, 0));
  EXPECT_EQ(doc.LogicalWidth(), 15);
  EXPECT_EQ(doc.LogicalHeight(), 17);
  // The descriptor carries the offset and the frame's own size.
  const size_t desc = 13 + 256 * 3;
  EXPECT_THAT(ByteVec(written.begin() + desc, written.begin() + desc + 9),
              ElementsAre(0x2C, 5, 0, 7, 0, 10, 0, 10, 0));
}

TEST(WriterLayout, FrameCommentAndControlBlockBeforeTheImage) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.FrameAt(0)->CommentLines() = {"hi", "", "there"};
  doc.FrameAt(0)->SetDisposal(DisposeToBackground);
  doc.FrameAt(0)->SetKeyColor(clBlue);
  const ByteVec written = test::Saved(doc);
  ByteVec blocks = {0x21, 0xFE, 2, 'h', 'i', 5, 't', 'h', 'e', 'r', 'e', 0};
  // Disposal 2 in bits 2..4 plus the transparency flag; index 1 is blue.
  Append(blocks, ByteVec{0x21, 0xF9, 0x04, 0x09, 0, 0, 1, 0, 0x2C});
  EXPECT_EQ(test::Find(written, blocks), 13u + 6u);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "GIF89a");
}

// ---- comments ---------------------------------------------------------------------

ByteVec SubBlocksOf(const TStringList& lines) {
  TMemoryStream s;
  WriteTextSubBlocks(s, lines);
  return s.Bytes();
}

ByteVec Block(const std::string& text) {
  ByteVec out = {uint8_t(text.size())};
  Append(out, text);
  return out;
}

TEST(WriteTextSubBlocks, OneSubBlockALineCutAt255Bytes) {
  const std::string zhe = "\xD0\xB6";  // U+0436, two bytes in UTF-8
  std::string zhes;
  for (int i = 0; i < 128; ++i) zhes += zhe;  // 256 bytes: byte 255 starts a character
  std::string euros;
  for (int i = 0; i < 86; ++i) euros += "\xE2\x82\xAC";  // 258 bytes, 85 characters fit exactly
  const std::string not_utf8 = std::string(254, 'x') + zhe + "\xFF";
  struct Case {
    const char* name;
    TStringList lines;
    ByteVec expected;
  };
  const std::vector<Case> cases = {
      {"short lines", {"ab", "c"}, [] { ByteVec v = Block("ab"); Append(v, Block("c")); v.push_back(0); return v; }()},
      {"empty lines skipped", {"", "ab", ""}, [] { ByteVec v = Block("ab"); v.push_back(0); return v; }()},
      {"no lines", {}, {0}},
      {"only empty lines", {"", ""}, {0}},
      {"300 ASCII characters", {std::string(300, 'q')}, [] { ByteVec v = Block(std::string(255, 'q')); v.push_back(0); return v; }()},
      {"exactly 255", {std::string(255, 'q')}, [] { ByteVec v = Block(std::string(255, 'q')); v.push_back(0); return v; }()},
      {"two-byte character across the cut", {zhes}, [&] { ByteVec v = Block(zhes.substr(0, 254)); v.push_back(0); return v; }()},
      {"three-byte characters ending at 255", {euros}, [&] { ByteVec v = Block(euros.substr(0, 255)); v.push_back(0); return v; }()},
      {"not UTF-8: cut at byte 255", {not_utf8}, [&] { ByteVec v = Block(not_utf8.substr(0, 255)); v.push_back(0); return v; }()},
      {"bytes 0 and 255 kept", {std::string("\0\xFF", 2)}, {2, 0, 0xFF, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubBlocksOf(c.lines), c.expected);
  }
}

TEST(WriterComment, DocumentCommentBeforeTheTrailer) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.CommentLines() = {std::string(300, 'c'), "", "end"};
  const ByteVec written = test::Saved(doc);
  ByteVec tail = {0x21, 0xFE};
  Append(tail, Block(std::string(255, 'c')));
  Append(tail, Block("end"));
  Append(tail, ByteVec{0, 0x3B});
  ASSERT_GE(written.size(), tail.size());
  EXPECT_EQ(ByteVec(written.end() - std::ptrdiff_t(tail.size()), written.end()), tail);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "GIF89a");
}

TEST(WriterComment, OnlyEmptyLinesStillMakeGif89aAndAnEmptyBlock) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  ASSERT_EQ(doc.GifVersion(), kGif87a);
  doc.CommentLines() = {""};
  const ByteVec written = test::Saved(doc);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 6), "GIF89a");
  EXPECT_EQ(doc.GifVersion(), kGif89a);
  EXPECT_THAT(ByteVec(written.end() - 4, written.end()), ElementsAre(0x21, 0xFE, 0x00, 0x3B));
}

// ---- the damaged frame's image data ---------------------------------------------------

TEST(WriterImageData, DataCutByTheEndOfTheFileIsWrittenTerminated) {
  // Image data: code size 2, a complete sub-block of 2 bytes, then a
  // sub-block of 5 bytes of which only 1 is there: the file ends.
  const ByteVec packed = test::LzwEncode({0, 1, 1, 0}, 2);
  ASSERT_LE(packed.size(), 255u);
  ByteVec image_data = {2, uint8_t(packed.size())};
  Append(image_data, packed);
  Append(image_data, ByteVec{5, 0x55});
  const ByteVec file = test::GifBuilder()
                           .Header()
                           .Screen({.width = 4, .height = 1, .global_table = test::ColorTableDesc{{{0, 0, 0}, {255, 255, 255}}}})
                           .Image({.width = 4, .height = 1, .raw_image_data = image_data})
                           .Build();
  TGIFImage doc;
  test::LoadBytes(doc, file);
  ASSERT_EQ(doc.FrameCount(), 1);
  ASSERT_TRUE(doc.FrameAt(0)->Damaged());
  doc.CommentLines() = {"after"};

  const ByteVec written = test::Saved(doc);
  // The complete sub-block, then the terminator the file lacked.
  ByteVec data = {2, uint8_t(packed.size())};
  Append(data, packed);
  data.push_back(0);
  EXPECT_NE(test::Find(written, data), std::string::npos);

  // Whatever follows the frame is read as blocks again, not as image data.
  TGIFImage back;
  test::LoadBytes(back, written);
  ASSERT_EQ(back.FrameCount(), 1);
  EXPECT_FALSE(back.FrameAt(0)->Damaged());
  EXPECT_THAT(back.CommentLines(), ElementsAre("after"));
  EXPECT_EQ(test::CodeStreamOf(*back.FrameAt(0)), data);
}

// ---- errors and the destination ---------------------------------------------------------

TEST(WriterErrors, NoGifDataLeavesTheDestinationUntouched) {
  TGIFImage empty;
  TGIFImage frame_without_picture;
  frame_without_picture.AppendFrame();
  for (TGIFImage* doc : {&empty, &frame_without_picture}) {
    TMemoryStream dest(ByteVec{1, 2, 3});
    dest.SetPosition(3);
    EXPECT_THAT([&] { doc->SaveToStream(dest); },
                ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
    EXPECT_THAT([&] { WriteGifData(*doc, dest); },
                ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
    EXPECT_THAT(dest.Bytes(), ElementsAre(1, 2, 3));
  }
}

TEST(WriterErrors, GlobalTableOfWrongSize) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.SharedHeader()->GlobalTable.Count = 3;
  TMemoryStream dest;
  EXPECT_THAT([&] { doc.SaveToStream(dest); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("Wrong number of colors; must be a power of 2")));
  EXPECT_EQ(dest.Size(), 0u);
  // A failure half-way through the file leaves a destination with bytes of
  // its own as it was, its position too, whether the file was going to its
  // end (written in place) or over its bytes (made apart first).
  for (size_t position : {size_t(3), size_t(1)}) {
    TMemoryStream before(ByteVec{1, 2, 3});
    before.SetPosition(position);
    EXPECT_THROW(doc.SaveToStream(before), EInvalidGraphicOperation) << position;
    EXPECT_THROW(WriteGifData(doc, before), EInvalidGraphicOperation) << position;
    EXPECT_THAT(before.Bytes(), ElementsAre(1, 2, 3)) << position;
    EXPECT_EQ(before.Position(), position);
  }
}

TEST(WriterForms, WriteDataIsTheStreamPrecededByItsLength) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  const ByteVec plain = test::Saved(doc);
  TMemoryStream prefixed(ByteVec{9});
  prefixed.SetPosition(1);
  WriteGifData(doc, prefixed);
  ByteVec expected = {9};
  Append16(expected, unsigned(plain.size()));
  Append16(expected, 0);
  Append(expected, plain);
  EXPECT_EQ(prefixed.Bytes(), expected);

  // Written over bytes already there, the same data, the bytes after it kept.
  TMemoryStream over(ByteVec(expected.size() + 2, 7));
  over.SetPosition(1);
  WriteGifData(doc, over);
  ByteVec overwritten(expected.size() + 2, 7);
  std::copy(expected.begin() + 1, expected.end(), overwritten.begin() + 1);
  EXPECT_EQ(over.Bytes(), overwritten);
  EXPECT_EQ(over.Position(), expected.size());
}

TEST(WriterForms, ClipboardOffersTheGifOnlyWhenEveryFrameIsEncoded) {
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());

  MemoryClipboard before;
  doc.SaveToClipboardFormat(before);
  EXPECT_TRUE(before.HasFormat(kClipboardBitmap));
  EXPECT_FALSE(before.HasFormat(kGifClipboardFormat));
  TBitmap pasted;
  pasted.LoadFromClipboardFormat(before);
  EXPECT_EQ(pasted.Width(), 2);
  EXPECT_EQ(pasted.PixelColor(1, 0), clBlue);

  test::Saved(doc);  // encodes the frame
  MemoryClipboard after;
  doc.SaveToClipboardFormat(after);
  EXPECT_TRUE(after.HasFormat(kClipboardBitmap));
  TMemoryStream prefixed;
  WriteGifData(doc, prefixed);
  EXPECT_EQ(after.GetData(kGifClipboardFormat), prefixed.Bytes());

  TGIFImage back;
  back.LoadFromClipboardFormat(after);
  ASSERT_EQ(back.FrameCount(), 1);
  EXPECT_EQ(test::CodeStreamOf(*back.FrameAt(0)), test::CodeStreamOf(*doc.FrameAt(0)));

  TGIFImage empty;
  MemoryClipboard none;
  empty.SaveToClipboardFormat(none);
  EXPECT_FALSE(none.HasFormat(kClipboardBitmap));
  EXPECT_FALSE(none.HasFormat(kGifClipboardFormat));
}

// ---- files ------------------------------------------------------------------------------

TEST(WriterFiles, SaveToFileWritesTheStream) {
  test::TempDir dir;
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  doc.SaveToFile(dir.Path("a.gif"));
  const std::string on_disk = test::ReadText(dir.Path("a.gif"));
  const ByteVec bytes = test::Saved(doc);
  EXPECT_EQ(on_disk, std::string(bytes.begin(), bytes.end()));
}

TEST(WriterFiles, FailedSaveKeepsTheFileThatStoodThere) {
  test::TempDir dir;
  const std::string path = dir.Path("old.gif");
  test::WriteText(path, "the old file");

  TGIFImage doc;
  auto picture = RedBlue();
  doc.AppendFrame(picture.get());
  doc.AppendFrame();  // a frame without a picture cannot be encoded
  EXPECT_THAT([&] { doc.SaveToFile(path); },
              ThrowsMessage<EInvalidGraphicOperation>(StrEq("No GIF Data to write")));
  EXPECT_EQ(test::ReadText(path), "the old file");
  EXPECT_THAT(test::ListDir(dir.Root()), ElementsAre("old.gif"));
}

TEST(WriterFiles, UncreatableTargetLeavesNoTemporaryFile) {
  test::TempDir dir;
  auto picture = RedBlue();
  TGIFImage doc;
  doc.AppendFrame(picture.get());
  // A folder stands at the path: the finished file cannot take its place.
  std::filesystem::create_directory(dir.Path("taken.gif"));
  const std::string taken = dir.Path("taken.gif");
  EXPECT_THAT([&] { doc.SaveToFile(taken); },
              ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + taken + ": Is a directory")));
  EXPECT_THAT(test::ListDir(dir.Root()), ElementsAre("taken.gif"));
  const std::string nowhere = dir.Path("missing/x.gif");
  EXPECT_THAT([&] { doc.SaveToFile(nowhere); },
              ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + nowhere + ": No such file or directory")));
}

}  // namespace
}  // namespace fw
