// The save with options (gif_save.h): frames turned into indices (decoded,
// reduced, or mapped onto one palette), optionally optimised against the
// screen a browser composes, then LZW-encoded; reduction and encoding run on
// a pool of threads, a few frames per thread in flight, and the results are
// taken in frame order.
#include "gif/gif_save.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <unordered_map>
#include <vector>

#include "color/quality.h"
#include "gif/frame_pool.h"
#include "gif/gif_format.h"
#include "gif/gif_optimize.h"
#include "gif/gif_writer.h"
#include "gif/gif_writer_steps.h"
#include "gif/lzw_encoder.h"
#include "platform/bitmap.h"
#include "platform/errors.h"
#include "platform/pixels.h"

namespace fw {

namespace {

GifSaveOptions g_options;

// A frame mapped onto the shared palette tries a palette of its own only when
// its error stands out: above about 40 dB and twice the error of all frames
// together (a frame whose colours the others do not share). The palette of its
// own is taken when it keeps the error below this share (about 1.5 dB
// better): a local table costs up to 768 bytes and is worth it only where it
// shows.
constexpr double kTryLocalPaletteMse = 6.5;
constexpr double kOutlierFactor = 2.0;
constexpr double kLocalPaletteGain = 0.7;

// The optimiser keeps three screens of 4 bytes a pixel: beyond this many
// pixels (a 4096 x 4096 screen) the frames are written whole instead.
constexpr int64_t kMaxOptimizedScreen = int64_t(1) << 24;

// An image of any depth as 8-bit indices (rows bottom-up as always).
IndexedImage To8Bits(const IndexedImage& image) {
  if (image.bits == 8) {
    IndexedImage copy;
    copy.Reset(image.width, image.height, 8);
    std::memcpy(copy.rows.Data(), image.rows.Data(), copy.Bytes());
    copy.palette = image.palette;
    return copy;
  }
  IndexedImage out;
  out.Reset(image.width, image.height, 8);
  out.palette = image.palette;
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* s = image.StoredRow(y);
    uint8_t* d = out.StoredRow(y);
    for (int32_t x = 0; x < image.width; ++x) d[x] = PackedIndex(s, x, image.bits);
  }
  return out;
}

QualityPicture PictureOf(const std::vector<uint8_t>& rgb, TBitmap& bitmap, TColor key) {
  QualityPicture p;
  p.rows = rgb.data();
  p.width = bitmap.Width();
  p.height = bitmap.Height();
  p.stride = size_t(DibStride(uint64_t(p.width), 24));
  if (key != clNone) {
    const TColor c = ColorToRGB(key);
    p.has_key = true;
    p.key = TRGBQuad{GetBValue(c), GetGValue(c), GetRValue(c), 0};
  }
  return p;
}

// Table depth and LZW minimum code size for a table of `count` entries.
int CodeSizeFor(int32_t count) { return std::max<int>(2, TableDepth(count)); }

// A table padded to a power of two entries (black past the colours).
ColorTable PaddedTable(const ColorTable& table) {
  ColorTable t = table;
  t.Count = int32_t(1) << TableDepth(std::max<int32_t>(table.Count, 2));
  return t;
}

}  // namespace

void SetGifSaveOptions(const GifSaveOptions& options) { g_options = options; }
const GifSaveOptions& GifSaveOptionsInUse() { return g_options; }

void WriteGif(TGIFImage& document, TMemoryStream& destination, bool with_length, const GifSaveOptions& options) {
  if (options.Plain()) {
    GifWriter::Write(document, destination, with_length, options.threads);
  } else {
    GifWriter::WriteWithOptions(document, destination, with_length, options);
  }
}

struct GifWriter::EncodedPlan {
  std::unique_ptr<TMemoryStream> code_stream;
  GifSize size;
  ColorTable colors;  // the local table (own_table)
  bool own_table = true;
  int32_t transparent = -1;
  int32_t spare = -1;
  int32_t highest_index = 0;
};

SourceFrame GifWriter::MakeSource(TGIFFrame& frame, const GifSaveOptions& options,
                                             const SharedQualityPalette* shared) {
  SourceFrame out;
  if (frame.HasCodeStream()) {
    IndexedImage decoded;
    try {
      // On a worker: the document's listeners hear only the frame order's
      // reports given on the calling thread.
      frame.DecodePixels(decoded, false);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception&) {
      // Kept as it is (the plain save writes such frames unchanged).
      out.undecodable = true;
      return out;
    }
    if (frame.Damaged()) {
      // Broken image data: other decoders recover other pixels from it, so
      // only the data as it stands shows the same everywhere.
      out.undecodable = true;
      return out;
    }
    if (decoded.width <= 0 || decoded.height <= 0) throw EInvalidGraphicOperation(kNoGifData);
    out.pixels = To8Bits(decoded);
    out.colors = frame.encoding_->Colors;
    // An index past the table named transparent leaves its pixels out in a
    // browser too.
    out.transparent = frame.KeyColor() != clNone ? frame.TransparentIndex() : frame.TransparentIndexPastTable();
    out.own_table = frame.own_color_table_;
    return out;
  }
  TBitmap* const bitmap = frame.bitmap_.get();
  if (!bitmap || bitmap->GetEmpty()) throw EInvalidGraphicOperation(kNoGifData);
  if (bitmap->Width() > kMaxGifSide || bitmap->Height() > kMaxGifSide) {
    throw EInvalidGraphicOperation(Format(kPictureTooLargeForGif, int(bitmap->Width()), int(bitmap->Height())));
  }
  const bool indexed = bitmap->PixelFormat() == TPixelFormat::pf1bit ||
                       bitmap->PixelFormat() == TPixelFormat::pf4bit ||
                       bitmap->PixelFormat() == TPixelFormat::pf8bit;
  if (indexed) {
    const IndexedImage copy = IndexedCopy(*bitmap);
    out.pixels = To8Bits(copy);
    TableFromBmpPalette(out.colors, copy.palette, int32_t(1) << copy.bits);
    out.transparent = frame.key_color_ == clNone ? -1 : IndexOfColor(out.colors, frame.key_color_);
    return out;
  }
  if (shared != nullptr && !frame.gray_reduced_) {
    const std::vector<uint8_t> rgb = CaptureRgb24(*bitmap);
    const QualityPicture picture = PictureOf(rgb, *bitmap, frame.key_color_);
    QualityResult result = shared->Remap(picture);
    out.own_table = false;
    if (result.mse > kTryLocalPaletteMse && result.mse > kOutlierFactor * shared->MeanSquaredError()) {
      QualityResult own = ReduceQuality(picture, options.dither);
      if (own.mse < result.mse * kLocalPaletteGain) {
        result = std::move(own);
        out.own_table = true;
      }
    }
    out.pixels = std::move(result.image);
    TableFromBmpPalette(out.colors, out.pixels.palette, int32_t(out.pixels.palette.size()));
    out.transparent = result.key_index;
    return out;
  }
  const ReductionMethod method = frame.gray_reduced_ ? ReductionMethod::ReduceGrey : options.reduction;
  int32_t key_index = -1;
  IndexedImage reduced = ReduceBitmap(*bitmap, TPixelFormat::pf8bit, method, frame.key_color_, &key_index);
  const int32_t count = method == ReductionMethod::ReduceQuality ? int32_t(reduced.palette.size()) : 256;
  TableFromBmpPalette(out.colors, reduced.palette, count);
  out.pixels = std::move(reduced);
  out.transparent = key_index >= 0                 ? key_index
                    : frame.key_color_ != clNone ? IndexOfColor(out.colors, frame.key_color_)
                                                 : -1;
  return out;
}

// The variant that makes the fewer bytes, its local table counted.
GifWriter::EncodedPlan GifWriter::EncodePlan(const FramePlan& plan) {
  EncodedPlan best;
  int64_t best_cost = 0;
  for (int i = 0; i < plan.variants; ++i) {
    const PlanVariant& v = plan.variant[i];
    auto stream = std::make_unique<TMemoryStream>();
    CompressPixels(*stream, v.pixels, false, nullptr, v.min_code_size);
    const int64_t cost = int64_t(stream->Size()) + (v.own_table ? 3 * int64_t(v.colors.Count) : 0);
    if (!best.code_stream || cost < best_cost) {
      best.code_stream = std::move(stream);
      best_cost = cost;
      best.size = GifSize{v.pixels.width, v.pixels.height};
      best.colors = v.colors;
      best.own_table = v.own_table;
      best.transparent = v.transparent;
      best.spare = v.spare;
      best.highest_index = v.highest_index;
    }
  }
  best.code_stream->Rewind();
  return best;
}

void GifWriter::WriteWithOptions(TGIFImage& doc, TMemoryStream& destination, bool with_length,
                                 const GifSaveOptions& options) {
  if (doc.frames_.empty()) throw EInvalidGraphicOperation(kNoGifData);
  doc.FitLogicalScreen();
  const size_t count = doc.frames_.size();

  // The copy the file is made of: the document's data, fresh frames.
  TGIFImage out;
  out.shared_header_ = std::make_shared<TGIFData>();
  out.shared_header_->CommentLines = doc.shared_header_->CommentLines;
  out.shared_header_->PixelAspect = doc.shared_header_->PixelAspect;
  out.gif_version_ = doc.gif_version_;
  out.back_color_ = doc.back_color_;
  out.repeating_ = doc.repeating_;
  out.repeat_times_ = doc.repeat_times_;
  out.logical_width_ = doc.logical_width_;
  out.logical_height_ = doc.logical_height_;
  const int32_t screen_width = doc.logical_width_;
  const int32_t screen_height = doc.logical_height_;

  // One palette over every picture the quality method reduces.
  std::unique_ptr<SharedQualityPalette> shared;
  if (options.reduction == ReductionMethod::ReduceQuality) {
    shared = std::make_unique<SharedQualityPalette>(options.dither);
    bool any = false;
    for (const auto& frame : doc.frames_) {
      TBitmap* bitmap = frame->bitmap_.get();
      if (frame->HasCodeStream() || frame->gray_reduced_ || !bitmap || bitmap->GetEmpty() ||
          bitmap->BitsPerPixel() <= 8 || bitmap->Width() > kMaxGifSide || bitmap->Height() > kMaxGifSide) {
        continue;
      }
      const std::vector<uint8_t> rgb = CaptureRgb24(*bitmap);
      shared->Add(PictureOf(rgb, *bitmap, frame->key_color_));
      any = true;
    }
    if (any) {
      shared->Finish();
    } else {
      shared.reset();
    }
  }
  ColorTable global = doc.shared_header_->GlobalTable;
  if (shared) {
    // The shared palette is the global table whatever the document had: the
    // frames decoded from the file carry their own tables below.
    TableFromBmpPalette(global, shared->Palette(), int32_t(shared->Palette().size()));
  }

  FramePool pool(options.threads);
  // Progress as the design's save gives it: one report cycle (starting, the
  // share done, ending at 100 %) for each frame coded from its picture, in
  // frame order, as the frame's result is taken. A second attempt does not
  // report the frames the first one did again.
  const bool wants = doc.WantsProgress();
  size_t reported = 0;

  // Two attempts at most: optimised, then (when a frame would need the
  // screen cleared under it) each frame whole.
  for (int attempt = options.optimize ? 0 : 1; attempt < 2; ++attempt) {
    const bool optimizing = attempt == 0;
    out.frames_.clear();
    bool global_set = global.Count > 0;
    ColorTable out_global = global_set ? PaddedTable(global) : ColorTable{};
    std::unique_ptr<FrameOptimizer> optimizer;
    if (optimizing) {
      if (screen_width <= 0 || screen_height <= 0 ||
          int64_t(screen_width) * screen_height > kMaxOptimizedScreen) {
        continue;
      }
      optimizer = std::make_unique<FrameOptimizer>(screen_width, screen_height);
    }

    std::deque<std::future<SourceFrame>> sources;
    std::deque<std::pair<FramePlan, std::future<EncodedPlan>>> encodings;
    size_t submitted = 0;
    size_t attached = 0;
    bool gave_up = false;
    int32_t global_highest = -1;  // the highest global index an optimised frame uses

    auto attach = [&](FramePlan& plan, EncodedPlan* encoded) {
      TGIFFrame& source = *doc.frames_[attached];
      auto frame = std::make_unique<TGIFFrame>(&out);
      frame->delay_ = source.delay_;
      frame->disposal_ = source.disposal_;
      frame->offset_ = source.offset_;
      if (source.extension_blocks_) {
        auto blocks = std::make_unique<TExtensionList>();
        for (const auto& block : *source.extension_blocks_) {
          if (!block) continue;
          auto copy = std::make_unique<TExtension>();
          copy->Assign(block.get());
          blocks->push_back(std::move(copy));
        }
        frame->extension_blocks_ = std::move(blocks);
      }
      if (plan.keep_encoding) {
        frame->encoding_ = source.encoding_;
        // Its table is the document's global one, which the quality
        // palette replaced: it goes with the frame.
        frame->own_color_table_ = source.own_color_table_ || shared != nullptr;
        frame->interlace_ = source.interlace_;
        frame->key_color_ = source.key_color_;
        frame->key_index_ = source.key_index_;
      } else {
        TGIFItem& item = *frame->encoding_;
        item.CodeStream = std::move(encoded->code_stream);
        item.ImageSize = encoded->size;
        item.Colors = encoded->own_table ? encoded->colors : out_global;
        item.ColorDepth = TableDepth(item.Colors.Count);
        frame->own_color_table_ = encoded->own_table;
        frame->offset_ = plan.offset;
        int32_t transparent = encoded->transparent;
        if (optimizing) {
          frame->disposal_ = optimizer->DisposalOf(attached);
          // A frame the next one clears carries a transparent index: some
          // readers clear to the background colour otherwise.
          if (frame->disposal_ == 2 && transparent < 0) transparent = encoded->spare;
          if (!encoded->own_table) global_highest = std::max(global_highest, encoded->highest_index);
        }
        if (transparent >= 0) {
          frame->key_color_ = EntryToColor(item.Colors.Entries[size_t(transparent)]);
          frame->key_index_ = transparent;
        } else {
          frame->key_color_ = clNone;
          frame->key_index_ = -1;
        }
      }
      out.frames_.push_back(std::move(frame));
      ++attached;
      if (wants && attached > reported) {
        reported = attached;
        if (!source.HasCodeStream()) {
          doc.ReportProgress(TProgressStage::psStarting, 0, std::string());
          if (doc.WantsProgress()) doc.ReportProgress(TProgressStage::psRunning, 100, std::string());
          doc.ReportProgress(TProgressStage::psEnding, 100, std::string());
        }
      }
    };
    // The oldest frame in flight, waited for and attached in frame order.
    auto attach_oldest = [&] {
      auto& [p, f] = encodings.front();
      if (p.keep_encoding) {
        attach(p, nullptr);
      } else {
        EncodedPlan e = f.get();
        attach(p, &e);
      }
      encodings.pop_front();
    };

    for (size_t i = 0; i < count && !gave_up; ++i) {
      while (submitted < count && submitted < i + pool.Window()) {
        TGIFFrame* frame = doc.frames_[submitted++].get();
        if (!optimizing && frame->HasCodeStream()) {
          sources.emplace_back();  // kept as it is
        } else {
          const SharedQualityPalette* palette = shared.get();
          sources.push_back(pool.Submit([frame, &options, palette] { return MakeSource(*frame, options, palette); }));
        }
      }
      std::future<SourceFrame> pending = std::move(sources.front());
      sources.pop_front();
      FramePlan plan;
      if (!pending.valid()) {
        plan.keep_encoding = true;
      } else {
        SourceFrame source = pending.get();
        if (source.undecodable) {
          gave_up = true;
          break;
        }
        if (!global_set) {
          // Frames decoded or reduced without a global table: the first one's
          // table becomes it, as the design's encoding does.
          out_global = PaddedTable(source.colors);
          if (!shared) {
            // Its entries in use only, when nothing else shares them.
            out_global = source.colors;
            out_global.Count = int32_t(1) << TableDepth(source.colors.Count);
          }
          global_set = true;
          source.own_table = false;
        }
        if (optimizing) {
          if (!optimizer->Plan(source, doc.frames_[i]->offset_, doc.frames_[i]->disposal_, out_global, plan)) {
            gave_up = true;
            break;
          }
        } else {
          PlanWhole(*doc.frames_[i], source, out_global, shared != nullptr, plan);
        }
      }
      if (plan.keep_encoding) {
        encodings.emplace_back(std::move(plan), std::future<EncodedPlan>());
      } else {
        auto job = std::make_shared<FramePlan>(std::move(plan));
        std::future<EncodedPlan> f = pool.Submit([job] { return EncodePlan(*job); });
        FramePlan header;  // the plan without its pixels, for the frame
        header.offset = job->offset;
        encodings.emplace_back(std::move(header), std::move(f));
      }
      while (encodings.size() > pool.Window()) attach_oldest();
    }
    if (gave_up) {
      // Let the work in flight finish before starting over.
      for (auto& s : sources) {
        if (s.valid()) s.wait();
      }
      for (auto& [p, f] : encodings) {
        if (f.valid()) f.wait();
      }
      continue;
    }
    while (!encodings.empty()) attach_oldest();
    if (optimizing && global_highest >= 0) {
      // The global table cut to the entries the frames use (and the
      // background colour's), the smallest power of two that holds them:
      // the frames' indices stay as they are.
      int32_t highest = global_highest;
      if (doc.back_color_ != clNone) highest = std::max(highest, IndexOfColor(out_global, doc.back_color_));
      const int32_t size = int32_t(1) << TableDepth(std::max<int32_t>(highest + 1, 2));
      if (size < out_global.Count) {
        out_global.Count = size;
        for (auto& frame : out.frames_) {
          if (!frame->own_color_table_) {
            frame->encoding_->Colors = out_global;
            frame->encoding_->ColorDepth = TableDepth(size);
          }
        }
      }
    }
    out.shared_header_->GlobalTable = out_global;
    out.shared_header_->GlobalDepth = out_global.Count > 0 ? TableDepth(out_global.Count) : 0;
    break;
  }
  WriteStream(out, destination, with_length, false, 1);
}

// A frame written whole from its indices: the table as the reduction made it
// (the quality method's sized to its colours), the global one when the frame
// shares it.
void GifWriter::PlanWhole(TGIFFrame& frame, SourceFrame& source, const ColorTable& global, bool sized,
                          FramePlan& plan) {
  plan.offset = frame.offset_;
  PlanVariant& v = plan.variant[0];
  v.own_table = source.own_table && !(source.colors == global);
  if (!source.own_table) {
    v.colors = global;
  } else {
    v.colors = source.colors;
    v.colors.Count = sized ? int32_t(1) << TableDepth(std::max<int32_t>(source.colors.Count, 2)) : 256;
  }
  v.min_code_size = sized ? CodeSizeFor(v.colors.Count) : 8;
  v.pixels = std::move(source.pixels);
  v.transparent = source.transparent;
  plan.variants = 1;
}

}  // namespace fw
