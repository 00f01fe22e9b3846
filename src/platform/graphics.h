// TPersistent and TGraphic: the bases of every picture class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/color.h"

namespace fw {

class TMemoryStream;
class TCanvas;
class ClipboardData;

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct TRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }

// One palette entry as a BMP file stores it.
struct TRGBQuad {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t reserved = 0;
  bool operator==(const TRGBQuad&) const = default;
};

// A logical palette; empty means "no palette".
using TPalette = std::vector<TRGBQuad>;

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual const char* ClassName() const = 0;

  // Copies the source into this object. The default hands over to
  // source->AssignTo(this); a null source, or a source that does not know
  // this class, raises EConvertError "Cannot assign a %s to a %s" (source
  // class name or "nil", then this class name).
  virtual void Assign(TPersistent* source);

  // Copies this object into dest. The default raises "Cannot assign a %s to
  // a %s" with this class name and dest's.
  virtual void AssignTo(TPersistent* dest);

 protected:
  // Raises "Cannot assign a %s to a %s" for source (or "nil") into this.
  [[noreturn]] void AssignError(TPersistent* source);
};

enum class TProgressStage { psStarting, psRunning, psEnding };

class TGraphic;
using TNotifyEvent = std::function<void(TPersistent* sender)>;
using TProgressEvent = std::function<void(TPersistent* sender, TProgressStage stage,
                                          uint8_t percent, bool redraw_now, const TRect& r,
                                          const std::string& message)>;

class TGraphic : public TPersistent {
 public:
  // Draws the picture stretched into the rectangle.
  virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
  virtual bool Equals(TGraphic* other);
  virtual bool GetEmpty() = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual void SetWidth(int32_t value) = 0;
  virtual void SetHeight(int32_t value) = 0;
  virtual TPalette GetPalette() { return {}; }
  virtual void SetPalette(const TPalette&) {}
  virtual bool GetTransparent() { return transparent_; }
  virtual void SetTransparent(bool value);

  virtual void LoadFromStream(TMemoryStream& stream) = 0;
  virtual void SaveToStream(TMemoryStream& stream) = 0;
  // LoadFromFile raises EFOpenError when the file cannot be read; SaveToFile
  // writes the whole file in one step (WriteFileAtomic).
  // A graphic whose files start with a fixed signature checks the first
  // FileSignatureSize() bytes with CheckFileSignature (which raises to
  // refuse them) before the rest of the file is read.
  virtual void LoadFromFile(const std::string& path);
  virtual void SaveToFile(const std::string& path);
  virtual size_t FileSignatureSize() const { return 0; }
  virtual void CheckFileSignature(const uint8_t* /*bytes*/, size_t /*size*/) const {}
  // The clipboard: a graphic reads from and writes to the formats it knows.
  virtual void LoadFromClipboardFormat(const ClipboardData& clipboard);
  virtual void SaveToClipboardFormat(ClipboardData& clipboard);

  bool Empty() { return GetEmpty(); }
  int32_t Width() { return GetWidth(); }
  int32_t Height() { return GetHeight(); }
  bool Transparent() { return GetTransparent(); }
  bool TransparentFlag() const { return transparent_; }  // the stored property itself

  bool PaletteModified() const { return palette_modified_; }
  void SetPaletteModified(bool v) { palette_modified_ = v; }
  bool Modified() const { return modified_; }

  TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  // Raises the change notification (sets Modified, calls OnChange).
  virtual void Changed(TPersistent* sender);
  void Progress(TPersistent* sender, TProgressStage stage, uint8_t percent, bool redraw_now,
                const TRect& r, const std::string& message);

 protected:
  bool transparent_ = false;
  bool palette_modified_ = false;
  bool modified_ = false;
};

// Data on a clipboard, by format name. The platform's bitmap format is
// kClipboardBitmap and holds a whole BMP file image; a graphic class may
// register formats of its own (the GIF document uses "GIF Image").
inline constexpr const char* kClipboardBitmap = "Bitmap";

class ClipboardData {
 public:
  virtual ~ClipboardData() = default;
  virtual bool HasFormat(const std::string& format) const = 0;
  // Empty when the format is absent.
  virtual std::vector<uint8_t> GetData(const std::string& format) const = 0;
  virtual void SetData(const std::string& format, std::vector<uint8_t> data) = 0;
  virtual void Clear() = 0;
};

// A clipboard held in memory, for tests and the command-line tool.
class MemoryClipboard : public ClipboardData {
 public:
  bool HasFormat(const std::string& format) const override;
  std::vector<uint8_t> GetData(const std::string& format) const override;
  void SetData(const std::string& format, std::vector<uint8_t> data) override;
  void Clear() override;

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> items_;
};

// Picture classes registered by file extension (lower case, without the
// dot) and description, for the open-picture dialog and for loading a
// picture file by its extension.
using GraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
void RegisterFileFormat(const std::string& extension, const std::string& description,
                        GraphicFactory factory);
void UnregisterFileFormat(const std::string& extension);
// Null when no class is registered for the extension.
std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string& extension);

}  // namespace fw
