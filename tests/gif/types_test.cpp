// Colour tables, extension blocks and their tables of labels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/gif_types.h"
#include "platform/errors.h"

namespace fw {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Exercises the building blocks of a GIF document: colour tables and their conversion to and from
// BMP palettes, extension blocks, and the objects frames share. Small fixtures come from TableOf,
// which fills a table and its count, and from AppBlock, which lays out an application block byte
// by byte. Most cases are tables of inputs and expected results, with a label streamed into the
// failure message. The tests share no state, but some run several steps on one object, where a
// later check relies on what an earlier step left behind.
ColorTable TableOf(std::vector<ColorEntry> entries) {
  ColorTable t;
  // Count marks how many leading entries are valid. The caller keeps the list within the capacity
  // of Entries, since the loop below does not check it.
  t.Count = int32_t(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) t.Entries[i] = entries[i];
  return t;
}

// ---- DepthForCount ---------------------------------------------------------

TEST(DepthForCount, PowersOfTwoGiveTheirDepth) {
  // Depth is the exponent: 2 to the power of depth equals the count, so 8 colours give 3 and 256
  // give 8.
  const struct {
    int32_t count;
    int depth;
  } kCases[] = {{2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 7}, {256, 8}};
  for (const auto& c : kCases) EXPECT_EQ(DepthForCount(c.count), c.depth) << c.count;
}

TEST(DepthForCount, AnyOtherCountRaises) {
  // 1 and 512 are powers of two as well, yet they raise: the accepted range runs from 2 to 256.
  for (int32_t count : {0, 1, 3, 6, 100, 255, 257, 512, -2}) {
    EXPECT_THAT([&] { DepthForCount(count); },
                ThrowsMessage<EInvalidGraphicOperation>(
                    StrEq("Wrong number of colors; must be a power of 2")))
        << count;
  }
}

// ---- Colour conversions ------------------------------------------------------

TEST(ColorTableConversions, EntryToColorPutsRedInTheLowByte) {
  // Green lands in the second byte and blue in the third, so 0x11, 0x22, 0x33 reads back to front
  // as 0x332211.
  EXPECT_EQ(EntryToColor(ColorEntry{0x11, 0x22, 0x33}), TColor(0x00332211));
}

TEST(ColorTableConversions, IndexOfColorFindsTheFirstExactMatch) {
  // Red stands at 1 and 3 to show that the lower index wins. RGB(1, 2, 4) misses the last entry by
  // one step of blue.
  const ColorTable t = TableOf({{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {255, 0, 0}, {1, 2, 3}});
  const struct {
    const char* name;
    TColor color;
    int32_t index;
  } kCases[] = {
      {"first of two equal entries", clRed, 1},
      {"system colour turned into RGB", clWindow, 2},  // white
      {"exact match only, no nearest", RGB(1, 2, 4), -1},
      {"clNone", clNone, -1},
      {"last entry", RGB(1, 2, 3), 4},
  };
  for (const auto& c : kCases) EXPECT_EQ(IndexOfColor(t, c.color), c.index) << c.name;
}

TEST(ColorTableConversions, IndexOfColorLooksOnlyAtTheValidEntries) {
  ColorTable t = TableOf({{0, 0, 0}, {0, 0, 0}});
  // The lime entry is already in storage while Count is 2. Raising Count to 3 is enough to make it
  // visible to the search.
  t.Entries[2] = ColorEntry{0, 255, 0};  // beyond Count
  EXPECT_EQ(IndexOfColor(t, clLime), -1);
  t.Count = 3;
  EXPECT_EQ(IndexOfColor(t, clLime), 2);
}

TEST(ColorTableConversions, TableToBmpPaletteFillsTheRestWithGray128) {
  const ColorTable t = TableOf({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 254, 253}});
  BmpPalette p;
  // Filled with ones beforehand, so a slot the conversion failed to write would show up below.
  p.fill(TRGBQuad{1, 1, 1, 1});
  TableToBmpPalette(t, p);
  // A quad is ordered blue, green, red, reserved, hence {10, 20, 30} turns into {30, 20, 10, 0}.
  EXPECT_EQ(p[0], (TRGBQuad{30, 20, 10, 0}));
  EXPECT_EQ(p[3], (TRGBQuad{253, 254, 255, 0}));
  for (size_t i = 4; i < 256; ++i) ASSERT_EQ(p[i], (TRGBQuad{128, 128, 128, 128})) << i;
}

TEST(ColorTableConversions, TableToBmpPaletteOfAnEmptyTableCopiesAll256Entries) {
  // A count of 0 is a special case: instead of 256 gray entries, the stored entries are copied
  // whatever the count says.
  ColorTable t;  // Count 0, entries 0
  BmpPalette p;
  TableToBmpPalette(t, p);
  for (size_t i = 0; i < 256; ++i) ASSERT_EQ(p[i], (TRGBQuad{0, 0, 0, 0})) << i;
}

TEST(ColorTableConversions, TableFromBmpPaletteTakesNEntriesAsRedGreenBlue) {
  std::vector<TRGBQuad> palette(16);
  // The offsets keep the channels apart: quad 1 is blue 1, green 101, red 201. The reserved 7 has
  // no place in a ColorEntry and is dropped.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = TRGBQuad{uint8_t(i), uint8_t(i + 100), uint8_t(i + 200), 7};
  // Three old entries against the two requested next, so entry 2 would reveal leftovers.
  ColorTable t = TableOf({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}});

  TableFromBmpPalette(t, palette, 2);
  EXPECT_EQ(t.Count, 2);
  EXPECT_EQ(t.Entries[0], (ColorEntry{200, 100, 0}));
  EXPECT_EQ(t.Entries[1], (ColorEntry{201, 101, 1}));
  EXPECT_EQ(t.Entries[2], (ColorEntry{0, 0, 0}));  // cleared, not left over

  // More entries asked for than the palette holds: the rest are 0, nothing
  // outside the palette is read; the count is capped at 256.
  TableFromBmpPalette(t, palette, 300);
  EXPECT_EQ(t.Count, 256);
  // Entry 15 is the last one the palette supplies: red 15 + 200, green 15 + 100, blue 15. Entry 16
  // is the first past its end.
  EXPECT_EQ(t.Entries[15], (ColorEntry{215, 115, 15}));
  EXPECT_EQ(t.Entries[16], (ColorEntry{0, 0, 0}));
}

TEST(ColorTableConversions, TableFromAShortPaletteReadsBlueGreenRedReserved) {
  const std::vector<TRGBQuad> quads = {{1, 2, 3, 0}, {4, 5, 6, 0}};  // two of the four entries
  ColorTable t;
  TableFromBmpPalette(t, quads, 4);
  // Count follows the number asked for, not the two quads supplied.
  EXPECT_EQ(t.Count, 4);
  EXPECT_EQ(t.Entries[0], (ColorEntry{3, 2, 1}));
  EXPECT_EQ(t.Entries[1], (ColorEntry{6, 5, 4}));
  EXPECT_EQ(t.Entries[2], (ColorEntry{0, 0, 0}));
}

// ---- Extension blocks --------------------------------------------------------

TEST(ExtensionLabels, KindsAndLabelsMapBothWays) {
  const struct {
    uint8_t label;
    int kind;
  } kCases[] = {{0xF9, ExtGraphicControl}, {0x01, ExtPlainText}, {0xFF, ExtApplication},
                {0xFE, ExtComment},        {0x99, -1},           {0x00, -1}};
  for (const auto& c : kCases) {
    EXPECT_EQ(ExtensionKindOfLabel(c.label), c.kind) << int(c.label);
    // An unknown label yields -1, which as a size_t would index far outside the label table.
    if (c.kind >= 0) {
      EXPECT_EQ(kExtensionLabels[size_t(c.kind)], c.label);
    }
  }
}

// Byte 0 of the fixed part is the block size and bytes 1 to 11 hold the identifier; longer
// identifiers are cut. The size is passed separately from the identifier so that a case can make
// the two disagree.
std::unique_ptr<TExtension> AppBlock(const std::string& id, uint8_t size_byte,
                                     std::vector<std::string> sub_blocks) {
  auto e = std::make_unique<TExtension>(ExtApplication);
  e->FixedPart[0] = size_byte;
  for (size_t i = 0; i < id.size() && i < 11; ++i) e->FixedPart[1 + i] = uint8_t(id[i]);
  e->SubBlocks = std::make_unique<TStringList>(std::move(sub_blocks));
  return e;
}

TEST(ExtensionBlocks, IsLoopBlockRecognisesTheLoopingApplicationBlocks) {
  // The explicit length is needed because a plain C string would end at the first zero byte. Byte
  // 0 is the 1 that marks a loop, the other two are the count.
  const std::string loop0("\x01\x00\x00", 3);
  // NETSCAPEXYZ shares its first 8 bytes with NETSCAPE2.0, so a comparison bounded by its size
  // byte of 8 would accept it.
  const struct {
    const char* name;
    std::string id;
    uint8_t size_byte;
    std::vector<std::string> sub_blocks;
    bool loop;
  } kCases[] = {
      {"NETSCAPE2.0 count 0", "NETSCAPE2.0", 11, {loop0}, true},
      {"ANIMEXTS1.0", "ANIMEXTS1.0", 11, {loop0}, true},
      {"first byte 2 is not a loop", "NETSCAPE2.0", 11, {std::string("\x02\x00\x00", 3)}, false},
      {"other identifier", "NETSCAPE2.1", 11, {loop0}, false},
      {"sub-block shorter than 3", "NETSCAPE2.0", 11, {std::string("\x01\x00", 2)}, false},
      {"no sub-blocks", "NETSCAPE2.0", 11, {}, false},
      {"longer sub-block still loops", "NETSCAPE2.0", 11, {std::string("\x01\x05\x00\x09", 4)}, true},
      // Only the standard block size 11 counts: a smaller one would compare
      // fewer bytes (none for 0) and let any application block loop.
      {"block size 0", "XMP DataXMP", 0, {loop0}, false},
      {"block size 0 with the identifier", "NETSCAPE2.0", 0, {loop0}, false},
      {"block size 8", "NETSCAPEXYZ", 8, {loop0}, false},
      {"block size above 11", "NETSCAPE2.0", 200, {loop0}, false},
  };
  for (const auto& c : kCases) {
    auto block = AppBlock(c.id, c.size_byte, c.sub_blocks);
    EXPECT_EQ(block->IsLoopBlock(), c.loop) << c.name;
  }
}

TEST(ExtensionBlocks, OnlyApplicationBlocksWithSubBlocksCanLoop) {
  auto block = AppBlock("NETSCAPE2.0", 11, {std::string("\x01\x00\x00", 3)});
  block->Kind = ExtComment;
  EXPECT_FALSE(block->IsLoopBlock());
  // The kind is restored first, so that the missing list alone accounts for the second refusal.
  block->Kind = ExtApplication;
  block->SubBlocks.reset();
  EXPECT_FALSE(block->IsLoopBlock());
}

TEST(ExtensionBlocks, LoopCountIsLittleEndian) {
  // 65535 is the largest count two bytes can hold and must not come back negative. In the next
  // case 0x34 + 0x12 * 256 gives 0x1234.
  EXPECT_EQ(AppBlock("NETSCAPE2.0", 11, {std::string("\x01\xFF\xFF", 3)})->LoopCount(), 65535);
  EXPECT_EQ(AppBlock("NETSCAPE2.0", 11, {std::string("\x01\x34\x12", 3)})->LoopCount(), 0x1234);
}

TEST(ExtensionBlocks, LastOfKindSearchesFromTheEnd) {
  EXPECT_EQ(LastOfKind(nullptr, ExtComment), nullptr);
  TExtensionList list;
  list.push_back(std::make_unique<TExtension>(ExtGraphicControl));
  list.push_back(std::make_unique<TExtension>(ExtComment));
  list.push_back(nullptr);  // absent entries are skipped
  list.push_back(std::make_unique<TExtension>(ExtGraphicControl));
  EXPECT_EQ(LastOfKind(&list, ExtGraphicControl), list[3].get());
  // Going backwards, the search passes the control block at 3 and the null at 2 before it reaches
  // 1.
  EXPECT_EQ(LastOfKind(&list, ExtComment), list[1].get());
  EXPECT_EQ(LastOfKind(&list, ExtApplication), nullptr);
}

TEST(ExtensionBlocks, AssignCopiesKindFixedPartAndLines) {
  TExtension source(ExtComment);
  source.FixedPart[0] = 4;
  // Byte 12 lies well past what the size byte 4 covers, so the comparison below proves that the
  // whole array is copied.
  source.FixedPart[12] = 0xAB;
  source.SubBlocks = std::make_unique<TStringList>(TStringList{"one", std::string("t\0o", 3)});

  TExtension dest(ExtGraphicControl);
  dest.Assign(&source);
  EXPECT_EQ(dest.Kind, ExtComment);
  EXPECT_EQ(dest.FixedPart, source.FixedPart);
  ASSERT_TRUE(dest.SubBlocks);
  EXPECT_EQ(*dest.SubBlocks, *source.SubBlocks);
  EXPECT_NE(dest.SubBlocks.get(), source.SubBlocks.get());  // a copy, not shared

  // A source without lines leaves the destination's lines as they are.
  TExtension bare(ExtGraphicControl);
  dest.Assign(&bare);
  EXPECT_EQ(dest.Kind, ExtGraphicControl);
  ASSERT_TRUE(dest.SubBlocks);
  // These are the two lines from the first Assign, even though the kind has changed since.
  EXPECT_EQ(dest.SubBlocks->size(), 2u);
}

// A TPersistent unrelated to TExtension; its ClassName supplies the name quoted in the conversion
// error.
class NotAnExtension : public TPersistent {
 public:
  const char* ClassName() const override { return "TNotAnExtension"; }
};

TEST(ExtensionBlocks, AssignFromAnythingElseRaisesAndChangesNothing) {
  TExtension dest(ExtComment);
  NotAnExtension other;
  EXPECT_THAT([&] { dest.Assign(&other); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a TNotAnExtension to a TExtension")));
  EXPECT_THAT([&] { dest.Assign(nullptr); },
              ThrowsMessage<EConvertError>(StrEq("Cannot assign a nil to a TExtension")));
  // Checked after both failed calls: the source has to be rejected before the kind is overwritten.
  EXPECT_EQ(dest.Kind, ExtComment);
}

// ---- Shared objects ----------------------------------------------------------

TEST(SharedObjects, FreeHandleEmptiesWithoutDroppingTheObjects) {
  TGIFItem item;
  item.CodeStream = std::make_unique<TMemoryStream>(std::vector<uint8_t>{2, 1, 0, 0});
  item.FreeHandle();
  // The stream object must survive with its content gone, and the size check below dereferences
  // it.
  ASSERT_TRUE(item.CodeStream);
  EXPECT_EQ(item.CodeStream->Size(), 0u);

  TGIFData data;
  data.CommentLines = {"a", "b"};
  data.GlobalTable.Count = 2;
  data.FreeHandle();
  EXPECT_TRUE(data.CommentLines.empty());
  // Only the comment lines are emptied here; the global table keeps its count.
  EXPECT_EQ(data.GlobalTable.Count, 2);
}

}  // namespace
}  // namespace fw
