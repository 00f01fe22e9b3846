// framewell-cli resave, build and reduce: the writer, the picture readers and
// the colour reduction from the command line.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "color/reduce.h"
#include "gif/gif_format.h"
#include "gif/gif_image.h"
#include "gif/gif_save.h"
#include "gif/gif_writer.h"
#include "gif/picture_files.h"
#include "platform/bitmap.h"
#include "platform/bmp_file.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/stream.h"

namespace fw::cli {

namespace {

// What a new frame gets when nothing else is asked for: the settings' own
// defaults, 50 ms and "Метод 1" (disposal 0).
constexpr const char* kDefaultDelay = "50";
constexpr int kDefaultMethod = 0;

// An integer option by the program's integer conversion, within [lo, hi].
int32_t IntegerOption(const std::string& option, const std::string& text, int32_t lo, int32_t hi) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) {
    throw UsageError(option + ": " + EConvertError::InvalidInteger(text).Message());
  }
  if (value < lo || value > hi) {
    throw UsageError(option + " expects " + std::to_string(lo) + ".." + std::to_string(hi) +
                     ", not " + text);
  }
  return value;
}

// The value after an option, or a usage error when the option ends the line.
const std::string& OptionValue(const std::vector<std::string>& args, size_t& i) {
  if (i + 1 >= args.size()) throw UsageError(args[i] + " expects a value");
  return args[++i];
}

struct MethodName {
  const char* name;
  ReductionMethod method;
};

constexpr MethodName kMethods[] = {
    {"histogram", ReductionMethod::ReduceHistogram}, {"mediancut", ReductionMethod::ReduceMedianCut},
    {"fixed784", ReductionMethod::ReduceFixed784},   {"fixed666", ReductionMethod::ReduceFixed666},
    {"cycle", ReductionMethod::ReduceChannelCycle},  {"grey", ReductionMethod::ReduceGrey},
    {"quality", ReductionMethod::ReduceQuality},
};

ReductionMethod MethodOption(const std::string& name) {
  for (const MethodName& m : kMethods) {
    if (name == m.name) return m.method;
  }
  throw UsageError("unknown method " + name);
}

// ---- resave, optimize -----------------------------------------------------------

int RunResave(const std::vector<std::string>& args) {
  GifSaveOptions options;
  const std::vector<std::string> files = OperandsAndOptions(args, [&](size_t& i) {
    if (args[i] != "--optimize") return false;
    options.optimize = true;
    return true;
  });
  if (files.size() != 2) throw UsageError("expects IN and OUT");
  TGIFImage document;
  document.LoadFromFile(files[0]);
  SetGifSaveOptions(options);
  document.SaveToFile(files[1]);
  return kExitOk;
}

int RunOptimize(const std::vector<std::string>& args) {
  const std::vector<std::string> files = OperandsAndOptions(args, [](size_t&) { return false; });
  if (files.size() != 2) throw UsageError("expects IN and OUT");
  TGIFImage document;
  document.LoadFromFile(files[0]);
  GifSaveOptions options;
  options.optimize = true;
  SetGifSaveOptions(options);
  document.SaveToFile(files[1]);
  return kExitOk;
}

// ---- build ----------------------------------------------------------------------

// Every picture loaded stays in the document (the frame's picture, which
// the save encodes), and the document's budget refuses the one that takes
// its pictures past it: but only when it comes to it, after decoding the
// others (a minute for five pictures of 13377 x 13377 from BMP files of
// 1 KB). The least each picture will take is known from its header, so their
// sum is taken first, and the picture that takes it past the budget is
// refused at once, as the budget would refuse it. The sum goes only as far as
// the pictures that can be opened: a file that cannot be is named first, in
// its turn. Pictures past the pixel limit are left to their reader, which
// names them.
void CheckDeclaredPictures(const std::vector<std::string>& pictures, uint64_t budget) {
  uint64_t sum = 0;
  for (const std::string& picture : pictures) {
    const DeclaredPicture declared = DeclaredPictureOf(picture);
    if (!declared.readable) return;
    if (declared.width * declared.height > kMaxBitmapPixels) continue;
    sum += declared.Bytes();
    if (sum > budget) {
      throw Exception(picture + ": " + Format(kPictureOverBudget, static_cast<unsigned long long>(declared.width),
                                              static_cast<unsigned long long>(declared.height)));
    }
  }
}

int RunBuild(const std::vector<std::string>& args) {
  std::string out;
  std::string delay_text = kDefaultDelay;
  int32_t method = kDefaultMethod;
  bool repeating = true;
  int32_t repeat_times = 0;
  std::vector<std::string> pictures;
  GifSaveOptions options;

  const std::vector<std::string> operands = OperandsAndOptions(args, [&](size_t& i) {
    const std::string& arg = args[i];
    if (arg == "--reduce") {
      options.reduction = MethodOption(OptionValue(args, i));
    } else if (arg == "--dither") {
      options.dither = true;
    } else if (arg == "--optimize") {
      options.optimize = true;
    } else if (arg == "--delay") {
      delay_text = OptionValue(args, i);
      IntegerOption("--delay", delay_text, 0, 0xFFFF);
    } else if (arg == "--method") {
      method = IntegerOption("--method", OptionValue(args, i), 0, 3);
    } else if (arg == "--loop") {
      repeat_times = IntegerOption("--loop", OptionValue(args, i), 0, kMaxRepeatTimes);
      repeating = true;
    } else if (arg == "--no-loop") {
      repeating = false;
    } else {
      return false;
    }
    return true;
  });
  for (const std::string& operand : operands) {
    if (out.empty()) {
      out = operand;
    } else {
      pictures.push_back(operand);
    }
  }
  if (out.empty()) throw UsageError("expects OUT");
  if (pictures.empty()) throw UsageError("expects at least one PICTURE");

  TGIFImage document;
  document.SetRepeating(repeating);
  document.SetRepeatTimes(uint16_t(repeat_times));
  CheckDeclaredPictures(pictures, document.DecodedBytesLimit());
  for (const std::string& picture : pictures) {
    // As the editor's Add does: a frame without a picture, the defaults for
    // new frames, then the picture loaded into it (a PNG with transparent
    // pixels also gives the frame its transparent colour).
    document.AppendFrame();
    TGIFFrame& frame = *document.FrameAt(document.FrameCount() - 1);
    frame.SetDelay(StrToInt(delay_text));
    frame.SetDisposal(uint8_t(method));
    try {
      LoadPictureIntoFrame(picture, frame);
      // Encoded here, as the save would do it, so that a picture the writer
      // cannot take (one too large for a GIF, say) is named in the message.
      // A save with options reduces every picture at once (the quality
      // method's palette is made over all of them): only the size is checked.
      if (options.Plain()) {
        if (!frame.HasCodeStream()) EncodeFrameBitmap(frame);
      } else if (TBitmap* bitmap = frame.Bitmap();
                 bitmap && (bitmap->Width() > kMaxGifSide || bitmap->Height() > kMaxGifSide)) {
        throw EInvalidGraphicOperation(Format(kPictureTooLargeForGif, int(bitmap->Width()), int(bitmap->Height())));
      }
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      throw Exception(picture + ": " + e.Message());
    }
  }
  SetGifSaveOptions(options);
  document.SaveToFile(out);
  return kExitOk;
}

// ---- reduce ---------------------------------------------------------------------

int RunReduce(const std::vector<std::string>& args) {
  ReductionMethod method = kDefaultReduction;
  const std::vector<std::string> files = OperandsAndOptions(args, [&](size_t& i) {
    if (args[i] != "--method") return false;
    method = MethodOption(OptionValue(args, i));
    return true;
  });
  if (files.size() != 2) throw UsageError("expects IN.bmp and OUT.bmp");

  TBitmap bitmap;
  bitmap.LoadFromFile(files[0]);
  // The reduced picture, 8 bits per pixel, written as a BMP file.
  const IndexedImage reduced = ReduceBitmap(bitmap, TPixelFormat::pf8bit, method);
  TMemoryStream file;
  WriteBmp(file, reduced);
  WriteFileAtomic(files[1], file.Memory(), file.Size());
  return kExitOk;
}

const Registrar kResave{{"resave", "resave IN OUT [--optimize]",
                         "reads the GIF file IN and writes it to OUT; frames keep their encoded "
                         "data (--optimize: as the optimize command)",
                         &RunResave}};
const Registrar kOptimize{{"optimize", "optimize IN OUT",
                           "writes the GIF file IN to OUT smaller with the same frames on screen: "
                           "each frame only the rectangle that changes, unchanged pixels "
                           "transparent where that is smaller, tables of the colours in use",
                           &RunOptimize}};
const Registrar kBuild{{"build",
                        "build OUT [--delay MS] [--method 0..3] [--loop N | --no-loop] "
                        "[--reduce METHOD] [--dither] [--optimize] PICTURE...",
                        "a new GIF of one frame per picture (.bmp, .jpg/.jpeg, .gif first frame, "
                        ".ico, .png with its transparent pixels kept clear), each with the "
                        "delay (default 50) and disposal method (default 0); loops forever "
                        "unless --loop N or --no-loop; --reduce: the colour reduction of "
                        "pictures (histogram, the default, mediancut, fixed784, fixed666, cycle, "
                        "grey, or quality: one palette over all frames), --dither: error "
                        "diffusion with quality, --optimize: as the optimize command",
                        &RunBuild}};
const Registrar kReduce{{"reduce",
                         "reduce IN.bmp OUT.bmp [--method histogram|mediancut|fixed784|fixed666|"
                         "cycle|grey|quality]",
                         "reduces a BMP picture to 8 bits per pixel (default: histogram) and "
                         "writes it as a BMP file",
                         &RunReduce}};

}  // namespace

}  // namespace fw::cli
