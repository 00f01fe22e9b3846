// framewell-cli play: what the preview's animator shows, step by step.
//
// The file is handed to an animator as the Test command hands the document
// to the preview (Transparent from the document's transparency, Loop from its
// Repeating, the repeat count from its RepeatTimes, the document copied in);
// then every timer step is taken at once, without waiting for the frames'
// delays. Each picture is the composed logical screen, written as a 24-bit
// BMP.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli.h"
#include "gif/gif_image.h"
#include "gif/lzw_decoder.h"
#include "platform/bitmap.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "playback/anim_timer.h"
#include "playback/gif_animator.h"

namespace fw::cli {

namespace {

// The animator's timer never ticks on its own here: its time stands still,
// and the steps are taken by the command.
class StoppedClock : public TimerClock {
 public:
  int64_t NowMs() override { return 0; }
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 int64_t) override {
    cv.wait(lock);
  }
};

// A window that is always shown, as large as the logical screen.
class OffscreenHost : public AnimatorHost {
 public:
  explicit OffscreenHost(TGIFAnimator*& animator) : animator_(animator) {}
  bool HostVisible() override { return true; }
  bool HasParentWindow() override { return true; }
  TPoint ClientSize() override {
    return animator_ == nullptr
               ? TPoint{}
               : TPoint{animator_->Image().LogicalWidth(), animator_->Image().LogicalHeight()};
  }
  void RequestRepaint(bool) override {}
  void SetControlSize(int32_t, int32_t) override {}

 private:
  TGIFAnimator*& animator_;
};

std::string KeyText(TBitmap& bitmap) {
  if (!bitmap.GetTransparent()) return "none";
  const TColor rgb = ColorToRGB(bitmap.TransparentColor() & 0x00FFFFFF);
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(GetRValue(rgb)), unsigned(GetGValue(rgb)),
                unsigned(GetBValue(rgb)));
  return text;
}

// Writes the picture of the frame on screen and prints its line.
void Show(TGIFAnimator& animator, const std::filesystem::path& folder, int step) {
  TColor key = clNone;
  // The animator's composed screen, 24 bits a pixel, is written as it
  // stands: the command holds one picture of the screen's size.
  TBitmap& composed = *animator.ComposeFrame(animator.FrameIndex(), key);
  char name[32];
  std::snprintf(name, sizeof name, "step-%03d.bmp", step);
  WriteBmpOf(composed, (folder / name).string());
  std::printf("%d %d %u %s\n", step, int(animator.FrameIndex()),
              unsigned(animator.CurrentFrameInterval()), KeyText(composed).c_str());
}

// Each step writes the whole logical screen, whatever covers it: a screen
// just under the pixel limit makes a picture of 537 MB a step, from a file
// of 100 bytes whose frames are a pixel each. The screen's pixels that no
// frame's data can reach (the screen's area less what the frames' code
// streams can fill, MaxLzwPixels) count in every picture written, and in all
// they are bounded as the pixels the frames lack are (kMaxUnreachedPixelsInAll).
// A screen the frames' data covers is not limited at all, so a long animation
// of real frames plays for as many steps as asked.
void CheckScreenWork(TGIFImage& document, int32_t steps) {
  const uint64_t screen = uint64_t(document.LogicalWidth()) * uint64_t(document.LogicalHeight());
  // A screen past the pixel limit is refused by the composition, naming its size.
  if (screen > kMaxBitmapPixels) return;
  uint64_t filled = 0;
  for (int32_t i = 0; i < document.FrameCount() && filled < screen; ++i) {
    const TGIFItem& item = *document.FrameAt(i)->Encoding();
    const uint64_t area = uint64_t(std::max(item.ImageSize.width, 0)) * uint64_t(std::max(item.ImageSize.height, 0));
    const uint64_t data =
        item.CodeStream ? MaxLzwPixels(item.CodeStream->Memory(), size_t(item.CodeStream->Size())) : 0;
    filled += std::min(area, data);
  }
  const uint64_t pictures = 1 + (document.FrameCount() > 1 ? uint64_t(steps) : 0);
  const uint64_t unreached = pictures * (screen - std::min(screen, filled));
  if (unreached <= kMaxUnreachedPixelsInAll) return;
  throw Exception(Format("The steps show %llu pixels of the screen that no frame's data can fill: too many to "
                         "write (at most %llu)",
                         static_cast<unsigned long long>(unreached),
                         static_cast<unsigned long long>(kMaxUnreachedPixelsInAll)));
}

int RunPlay(const std::vector<std::string>& args) {
  int32_t steps = -1;
  const std::vector<std::string> positional = OperandsAndOptions(args, [&](size_t& i) {
    if (args[i] != "--steps") return false;
    if (i + 1 >= args.size()) throw UsageError("--steps expects a value");
    const std::string& text = args[++i];
    if (!TryStrToInt(text, steps)) {
      throw UsageError("--steps: " + EConvertError::InvalidInteger(text).Message());
    }
    if (steps < 0) throw UsageError("--steps expects a number of steps of 0 or more, not " + text);
    return true;
  });
  if (positional.size() != 2) throw UsageError("expects a FILE and a DIR");

  TGIFImage document;
  document.LoadFromFile(positional[0]);
  if (document.FrameCount() == 0) {
    std::fprintf(stderr, "%s: no frames to play\n", positional[0].c_str());
    return kExitFailure;
  }
  // Each step is the logical screen: one 0 wide or high has no pixels to
  // write (an empty file is no picture), and every frame is decoded on the
  // way, so the frames' sizes in all are bounded as for check and frames.
  if (document.LogicalWidth() == 0 || document.LogicalHeight() == 0) {
    std::fprintf(stderr, "%s: the logical screen has no pixels\n", positional[0].c_str());
    return kExitFailure;
  }
  CheckDecodeWork(document);
  if (steps < 0) steps = document.FrameCount();
  CheckScreenWork(document, steps);
  const std::filesystem::path folder(positional[1]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw EFCreateError(positional[1], ec.value());

  StoppedClock clock;
  TGIFAnimator* shown = nullptr;
  OffscreenHost host(shown);
  TGIFAnimator animator(&host, nullptr, &clock);
  shown = &animator;
  animator.SetCenter(true);
  animator.SetImage(nullptr);
  animator.SetTransparent(document.GetTransparent());
  animator.SetLoop(document.Repeating());
  animator.SetRepeatCount(document.RepeatTimes());
  animator.SetImage(&document);

  Show(animator, folder, 0);
  animator.SetAnimate(true);
  // One frame never steps: its interval is 0, so the timer does not tick.
  const bool steps_at_all = animator.CurrentFrameInterval() != 0;
  for (int step = 1; step <= steps && steps_at_all && animator.Animate(); ++step) {
    const int32_t before = animator.FrameIndex();
    animator.AdvanceFrame();
    Show(animator, folder, step);
    // A frame read from a file is decoded again when it is needed: a long
    // animation keeps only what the next step draws on.
    TGIFFrame& left = *animator.Image().FrameAt(before);
    if (before != animator.FrameIndex() && left.HasCodeStream()) left.NewBitmap();
  }
  animator.SetAnimate(false);
  return kExitOk;
}

const Registrar kPlay{{"play", "play FILE DIR [--steps N]",
                       "what the preview shows at each step: DIR/step-NNN.bmp and "
                       "'STEP FRAME INTERVAL_MS KEY' lines",
                       &RunPlay}};

}  // namespace

}  // namespace fw::cli
