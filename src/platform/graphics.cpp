/*
 * Carries the shared behaviour of picture objects: assignment between classes, change notices, and
 * loading and saving by path on top of the stream methods a subclass supplies. It also holds an
 * in-memory clipboard and a process-wide table from file extension to factory. Assignment is a
 * double dispatch: the target asks the source to write itself into it, and the default answer
 * raises an error. The table is guarded by a mutex; the graphics and the clipboard have no locking
 * of their own.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace fw {

// ---- TPersistent ------------------------------------------------------------

void TPersistent::Assign(TPersistent* source) {
  // AssignError doesn't return, so the call below never sees a null source.
  if (source == nullptr) AssignError(nullptr);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) {
  if (dest == nullptr) throw EConvertError::AssignError(ClassName(), "nil");
  // The destination names itself last: "Cannot assign a <this> to a <dest>".
  dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* source) {
  throw EConvertError::AssignError(source != nullptr ? source->ClassName() : "nil", ClassName());
}

// ---- TGraphic ---------------------------------------------------------------

bool TGraphic::Equals(TGraphic* other) { return other == this; }

void TGraphic::SetTransparent(bool value) {
  // Setting the same value again must not mark the graphic modified or call OnChange.
  if (value == transparent_) return;
  transparent_ = value;
  Changed(this);
}

void TGraphic::Changed(TPersistent* sender) {
  // Set before the handler runs, so that a handler asking Modified() already gets true.
  modified_ = true;
  if (OnChange) OnChange(sender);
}

void TGraphic::Progress(TPersistent* sender, TProgressStage stage, uint8_t percent,
                        bool redraw_now, const TRect& r, const std::string& message) {
  if (OnProgress) OnProgress(sender, stage, percent, redraw_now, r, message);
}

void TGraphic::LoadFromFile(const std::string& path) {
  const size_t signature = FileSignatureSize();
  TMemoryStream stream(signature == 0 ? ReadFileSnapshot(path)
                                      : ReadFileSnapshot(path, signature, [this](const uint8_t* p, size_t n) {
                                          // Runs inside ReadFileSnapshot, before the rest of the
                                          // file is read; what it raises leaves LoadFromFile with
                                          // the graphic's stream loader never called.
                                          CheckFileSignature(p, n);
                                        }));
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& path) {
  // The whole image is built in memory first, so a failing encoder never
  // leaves a half-written file behind.
  TMemoryStream stream;
  SaveToStream(stream);
  WriteFileAtomic(path, stream.Bytes());
}

void TGraphic::LoadFromClipboardFormat(const ClipboardData&) {
  throw EInvalidGraphic(kUnsupportedClipboardFormat);
}

void TGraphic::SaveToClipboardFormat(ClipboardData&) {
  throw EInvalidGraphic(kUnsupportedClipboardFormat);
}

// ---- MemoryClipboard --------------------------------------------------------

bool MemoryClipboard::HasFormat(const std::string& format) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const auto& item) { return item.first == format; });
}

std::vector<uint8_t> MemoryClipboard::GetData(const std::string& format) const {
  for (const auto& item : items_) {
    if (item.first == format) return item.second;
  }
  // A format stored with no bytes gives the same result; only HasFormat tells the two apart.
  return {};
}

void MemoryClipboard::SetData(const std::string& format, std::vector<uint8_t> data) {
  // Replacing in place keeps one entry per format name, which the first-match search in GetData
  // relies on.
  for (auto& item : items_) {
    if (item.first == format) {
      item.second = std::move(data);
      return;
    }
  }
  items_.emplace_back(format, std::move(data));
}

void MemoryClipboard::Clear() { items_.clear(); }

// ---- file-format registry ---------------------------------------------------

namespace {

struct FormatEntry {
  std::string description;
  GraphicFactory factory;
};

struct Registry {
  Registry() {
    formats["bmp"] = FormatEntry{"Bitmaps", [] { return std::make_unique<TBitmap>(); }};
  }
  std::mutex mutex;
  std::map<std::string, FormatEntry> formats;
};

// Gives the key form used for every lookup: ".BMP" and "bmp" both become "bmp". Only one leading
// dot goes, so "..bmp" becomes ".bmp".
std::string NormalizeExtension(std::string ext) {
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  // The cast matters because tolower is undefined for negative char values other than EOF.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The bitmap class is known from the start, as the platform's own pictures
// are; other classes (the GIF document, JPEG pictures) register themselves.
Registry& GetRegistry() {
  // Built once, on the first call, so classes may register even during static initialization.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterFileFormat(const std::string& extension, const std::string& description,
                        GraphicFactory factory) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // A second registration for an extension replaces the first, "bmp" included.
  r.formats[NormalizeExtension(extension)] = FormatEntry{description, std::move(factory)};
}

void UnregisterFileFormat(const std::string& extension) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Does nothing for an unknown extension.
  r.formats.erase(NormalizeExtension(extension));
}

std::unique_ptr<TGraphic> CreateGraphicForExtension(const std::string& extension) {
  GraphicFactory factory;
  {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.formats.find(NormalizeExtension(extension));
    if (it == r.formats.end() || !it->second.factory) return nullptr;
    // Copied so that the factory runs after the lock is released: one that itself registers a
    // format would otherwise lock the same non-recursive mutex twice. The copy also survives a
    // concurrent unregistration.
    factory = it->second.factory;
  }
  return factory();
}

}  // namespace fw
