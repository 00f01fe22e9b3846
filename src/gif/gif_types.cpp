/*
 * Converts colour tables to and from BMP palettes, finds colours in them, and copies and queries
 * extension blocks. The functions keep no state between calls and work only on the objects passed
 * in. Table reads go through a count clamped to 0..256, so a wrong Count cannot index past the 256
 * entries. For looping, LoopCount relies on IsLoopBlock to prove that the bytes it reads exist.
 */
#include "gif/gif_types.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace fw {

namespace {

// Number of table entries that are really there, whatever Count holds.
int32_t UsableCount(const ColorTable& table) { return std::clamp<int32_t>(table.Count, 0, 256); }

}  // namespace

// Unlike TableDepth, this does not round up: 5 throws here but gives 3 there. The cast drops the
// high bits, so 65538 counts as 2 and returns 1.
int DepthForCount(int32_t count) {
  switch (uint16_t(count)) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    case 32: return 5;
    case 64: return 6;
    case 128: return 7;
    case 256: return 8;
    default: throw EInvalidGraphicOperation(kWrongColorCount);
  }
}

TColor EntryToColor(const ColorEntry& entry) { return RGB(entry.red, entry.green, entry.blue); }

int32_t IndexOfColor(const ColorTable& table, TColor color) {
  if (color == clNone) return -1;
  const TColor rgb = ColorToRGB(color);
  const int32_t n = UsableCount(table);
  for (int32_t i = 0; i < n; ++i) {
    if (EntryToColor(table.Entries[size_t(i)]) == rgb) return i;
  }
  return -1;
}

void TableToBmpPalette(const ColorTable& table, BmpPalette& palette) {
  palette.fill(TRGBQuad{128, 128, 128, 128});
  // A negative Count clamps to 0 and leaves the whole palette grey; only an exact 0 means all 256.
  const int32_t n = table.Count == 0 ? 256 : UsableCount(table);
  for (int32_t i = 0; i < n; ++i) {
    const ColorEntry& e = table.Entries[size_t(i)];
    palette[size_t(i)] = TRGBQuad{e.blue, e.green, e.red, 0};
  }
}

void TableFromBmpPalette(ColorTable& table, std::span<const TRGBQuad> palette, int32_t n) {
  table.Clear();
  table.Count = std::clamp<int32_t>(n, 0, 256);
  // Count keeps the requested size even when the palette is shorter: n = 256 with 16 colours gives
  // Count 256, with entries 16 to 255 black.
  const size_t have = std::min(palette.size(), size_t(table.Count));
  for (size_t i = 0; i < have; ++i) {
    table.Entries[i] = ColorEntry{palette[i].red, palette[i].green, palette[i].blue};
  }
}

int ExtensionKindOfLabel(uint8_t label) {
  for (size_t k = 0; k < kExtensionLabels.size(); ++k) {
    if (kExtensionLabels[k] == label) return int(k);
  }
  return -1;
}

void TExtension::Assign(TPersistent* source) {
  // The cast also yields null for a null source, which then goes to the base class too.
  auto* other = dynamic_cast<TExtension*>(source);
  if (other == nullptr) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  Kind = other->Kind;
  FixedPart = other->FixedPart;
  if (other->SubBlocks) {
    if (!SubBlocks) SubBlocks = std::make_unique<TStringList>();
    *SubBlocks = *other->SubBlocks;
  }
}

bool TExtension::IsLoopBlock() const {
  if (Kind != ExtApplication) return false;
  if (!SubBlocks || SubBlocks->empty()) return false;
  // FixedPart[0] is the block size byte. Only a block of the standard size
  // 11 whose identifier and authentication code are all eleven bytes of a
  // looping extension's asks for looping: a shorter size would compare fewer
  // bytes (none for 0), and any application block would loop the animation.
  if (FixedPart[0] != 11) return false;
  const uint8_t* id = FixedPart.data() + 1;
  const bool known = std::memcmp(id, "NETSCAPE2.0", 11) == 0 || std::memcmp(id, "ANIMEXTS1.0", 11) == 0;
  if (!known) return false;
  const std::string& first = SubBlocks->front();
  // The size test comes first, so an empty sub-block is never indexed.
  return first.size() >= 3 && uint8_t(first[0]) == 1;
}

uint16_t TExtension::LoopCount() const {
  if (!IsLoopBlock()) return 0;
  const std::string& first = SubBlocks->front();
  // The uint8_t casts keep bytes from 0x80 up from turning negative where char is signed. Bytes 1,
  // 0x2C, 0x01 give 0x012C, or 300.
  return uint16_t(uint8_t(first[1]) | (uint8_t(first[2]) << 8));
}

void FreeExtensionList(std::unique_ptr<TExtensionList>& list) { list.reset(); }

TExtension* LastOfKind(const TExtensionList* list, uint8_t kind) {
  if (list == nullptr) return nullptr;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    // The list keeps ownership of the block returned.
    if (*it && (*it)->Kind == kind) return it->get();
  }
  return nullptr;
}

}  // namespace fw
