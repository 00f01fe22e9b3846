// TGIFAnimator: plays a GIF document the way a web browser shows it. Every
// frame is composed over the frames before it according to their disposal
// methods, each frame stays for its own delay (clamped to 50..10000 ms), and
// the animation loops or stops after one pass.
//
// The animator holds its own copy of the document and a TAnimTimer; it never
// changes the document it was given. It draws onto TBitmap canvases only: a
// window (the host) shows it by answering a few questions (AnimatorHost),
// repainting when asked, and copying the composed picture to the screen with
// RenderClient (or Picture plus a draw of its own).
//
// Threads: everything runs in the main thread, except that with AsyncDrawing
// on the timer step (advancing the frame and composing it) runs in the
// timer's worker, and that with ComposeAhead on a pass of the animator's own
// composes the frames once after each new image (under DrawLock, one frame
// at a time; it never calls the host or fires an event). Even then the host
// is only called in the main thread, and so are OnFrameChanged and the
// automatic stop (the worker hands them over and waits), and the worker
// never holds DrawLock while it waits for the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "gif/gif_image.h"
#include "platform/bitmap.h"
#include "platform/color.h"
#include "platform/graphics.h"
#include "platform/main_thread.h"
#include "playback/anim_timer.h"
#include "playback/composition.h"

namespace fw {

class TGIFAnimator;

using TAnimatorEvent = std::function<void(TGIFAnimator* sender)>;

// How a control is aligned in its parent (only what auto-sizing looks at).
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// The window that shows an animator. Called in the main thread only.
class AnimatorHost {
 public:
  virtual ~AnimatorHost() = default;

  // The questions a timer step asks before it advances: it does nothing
  // while the control is hidden, has no parent window, or is being painted
  // as a copy for another control's background. With AsyncDrawing on they
  // are answered in the main thread before the step goes to the worker.
  virtual bool HostVisible() = 0;
  virtual bool HasParentWindow() = 0;
  virtual bool InPaintCopy() { return false; }

  // The client area's size (x width, y height).
  virtual TPoint ClientSize() = 0;

  // The animator's picture changed. immediate: the timer step's "repaint
  // now" (paint before returning when the platform allows it); otherwise a
  // plain invalidation (paint when the event loop gets to it).
  virtual void RequestRepaint(bool immediate) = 0;

  // Auto-sizing: the control's size should become width x height (its
  // position stays). A control laid out by its parent (alClient) may ignore
  // it; CanAutoSize tells which dimensions the alignment leaves free.
  virtual void SetControlSize(int32_t width, int32_t height) = 0;
};

class TGIFAnimator {
 public:
  // host may be null (nothing is shown, timer steps do nothing until one is
  // set); loop and clock go to the timer (null: the installed main loop, the
  // steady clock).
  explicit TGIFAnimator(AnimatorHost* host = nullptr, MainLoop* loop = nullptr,
                        TimerClock* clock = nullptr);
  TGIFAnimator(const TGIFAnimator&) = delete;
  TGIFAnimator& operator=(const TGIFAnimator&) = delete;
  // Clears the four events, stops playback, stops and joins the timer, then
  // frees the cached bitmap and the image. The host is not called.
  ~TGIFAnimator();

  void SetHost(AnimatorHost* host);
  AnimatorHost* Host() const { return host_; }

  // ---- Properties ---------------------------------------------------------

  // The animator's own document. Changing it directly (Assign, Reset) raises
  // its change notification, which runs ImageChanged.
  TGIFImage& Image() { return *image_; }
  // Copies value into the own document under DrawLock; null empties it.
  void SetImage(TGIFImage* value);

  bool Animate() const { return animate_; }
  void SetAnimate(bool value);
  // Index of the frame on screen; -1 while the image is empty. Values out of
  // 0..FrameCount-1 and the current value change nothing.
  int32_t FrameIndex() const { return frame_index_.load(); }
  void SetFrameIndex(int32_t value);
  bool Loop() const { return loop_; }
  void SetLoop(bool value);
  // With Loop on: how many times the animation plays again after its first
  // pass before it stops, as a browser counts a file's loop count; 0 loops
  // without end. A stop comes, as with Loop off, when the index wraps to 0.
  // The passes count from each start of playback (and each new image).
  uint16_t RepeatCount() const { return repeat_count_; }
  void SetRepeatCount(uint16_t value);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool AsyncDrawing() const { return async_drawing_; }
  void SetAsyncDrawing(bool value);
  bool AutoSize() const { return auto_size_; }
  void SetAutoSize(bool value);
  // Composing ahead: after each new image a thread of the animator's own
  // composes every frame once, in order, on a screen of its own, keeping the
  // screens that a composition from scratch stops at (every few frames, as
  // playback keeps them), so that a jump to a far frame (Last, Previous)
  // soon after the image was set walks back only a few frames. It takes
  // DrawLock for each frame (never waiting on it while the animator waits
  // for the thread), frees the frames it decoded itself, and ends after the
  // last frame, at a frame that cannot be decoded, at the next image, when
  // switched off and when the animator is destroyed. With it on, change the
  // image only through SetImage. Off by default; a new value applies from
  // the next image on (off also ends a pass under way).
  bool ComposeAhead() const { return compose_ahead_; }
  void SetComposeAhead(bool value);
  // Waits until the pass under way (if any) has ended. Call without DrawLock.
  void WaitComposeAhead();

  // Events, fired with the animator as sender: OnStart after playback
  // starts, OnStop after it stops (also the automatic stop of a non-looping
  // animation), OnChange after the image's content changed, OnFrameChanged
  // after the frame index changed by the setter or a timer step.
  TAnimatorEvent OnStart;
  TAnimatorEvent OnStop;
  TAnimatorEvent OnChange;
  TAnimatorEvent OnFrameChanged;

  TAnimTimer& AnimationTimer() { return *timer_; }
  // Serialises the setters, ImageChanged, the timer step and the painting.
  std::recursive_mutex& DrawLock() { return draw_lock_; }

  // ---- Playback -----------------------------------------------------------

  // The timer interval for FrameIndex in milliseconds: 0 when FrameIndex is
  // out of range or the image has fewer than 2 frames; else the frame's
  // Delay clamped to 50..10000.
  uint32_t CurrentFrameInterval();

  // One timer step (the OnTimer handler while Animate is on): advances to
  // the next frame (0 after the last), reports it, repaints, sets the
  // interval of the new frame, and stops playback when the index wrapped to
  // 0 and Loop is off or the last of RepeatCount's passes is over. Does
  // nothing without a host, while the host is hidden, without a parent
  // window, in a paint copy, or with fewer than two frames.
  void AdvanceFrame();

  // The image's change notification: drops the frame cache, takes FrameIndex
  // from the image's ActiveIndex (without OnFrameChanged), sets the interval,
  // adjusts the size, invalidates, fires OnChange. Playback goes on.
  void ImageChanged();

  // ---- Composition --------------------------------------------------------

  // The animation as it looks while frame `index` is shown, a bitmap of the
  // logical-screen size owned by the animator (valid until the next
  // composition or image change). key_color must be clNone on entry; it
  // receives the key colour of the composition (the active frame's key
  // colour when the picture was composed from scratch with one). Stepping to
  // CachedIndex + 1 reuses the cached picture, left as the cached frame's
  // disposal says, and draws only the new frame. Any other frame is composed
  // from scratch: the screen before it is walked back from the frame before
  // it, each pixel taken from the latest frame that leaves one there (or
  // from a screen kept on the way), which decodes only the frames the walk
  // reaches; then the frame is drawn. Errors of a frame's decoding pass on.
  TBitmap* ComposeFrame(int32_t index, TColor& key_color);
  int32_t CachedIndex() const { return cached_index_; }

  // ---- Painting -----------------------------------------------------------

  // Where and how the picture of FrameIndex is drawn into a client area of
  // the given size.
  struct Picture {
    TBitmap* bitmap = nullptr;      // the composed picture; null: nothing to draw
    TRect dest;                     // destination rectangle in client coordinates
    TColor key = clNone;            // the composition's key colour when its transparent
                                    // pixels are left out (clNone: none are)
    const uint8_t* covered = nullptr;  // with a key: 0 for each pixel of the bitmap (rows
                                    // top down) left out, 1 for an opaque one
    bool parent_shows = false;      // the document is transparent or empty: what lies
                                    // behind the control is painted first
  };
  // Composes FrameIndex when the image is not empty and its logical screen
  // is at least 1 x 1. Call with DrawLock held and keep it while the bitmap
  // is used.
  Picture PictureFor(int32_t client_width, int32_t client_height);

  // Destination rectangle of a bitmap in a client area: with Stretch the
  // client rectangle; else with Center the bitmap centred, (client - bitmap)
  // / 2 truncating toward zero (a larger picture is cut equally on both
  // sides); else the bitmap at (0, 0).
  TRect DestinationRect(int32_t client_width, int32_t client_height, int32_t bitmap_width,
                        int32_t bitmap_height) const;

  // The whole client area as the control paints it, as 32-bit pixels
  // 0xAARRGGBB, rows top-down, `stride` pixels apart: the control's colour
  // (background) everywhere, or fully transparent (alpha 0) where the parent
  // shows through, then the picture stretched nearest-neighbour into its
  // destination rectangle, its key-colour pixels left out when Transparent.
  // Takes DrawLock.
  void RenderClient(uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                    TColor background);

  // ---- Size ---------------------------------------------------------------

  // With AutoSize on and a non-empty image: asks the host for the size of
  // the logical screen.
  void AdjustSize();
  // Always true; with a non-empty image proposes LogicalWidth as width for
  // alNone, alLeft and alRight, and LogicalHeight as height for alNone,
  // alTop and alBottom.
  bool CanAutoSize(int32_t& new_width, int32_t& new_height, TAlign align);

 private:
  void NotifyChange();
  void NotifyFrameChanged();
  void NotifyStart();
  void NotifyStop();
  void ContentChanged();
  // Center, Stretch and Transparent: each changes how the picture is drawn,
  // so a new value redraws it (at once while playing).
  void SetDrawingSwitch(bool TGIFAnimator::*field, bool value);
  void StopPlayback();
  void StepInWorker();
  // Counts a wrap to frame 0; true when playback ends with it.
  bool PassEnds();

  // Composition (see ComposeFrame): the colour a composition from scratch
  // starts with (and the key colour it reports); drawing a frame with what
  // must be kept before it; leaving the screen as the frame's disposal says;
  // the screen before a frame composed backwards from the frames before it
  // (on a screen just reset); forgetting all of it.
  // A screen composed frame by frame with what restoring a frame puts back:
  // the one shown, and the one composing ahead.
  struct Composer {
    ComposedScreen screen;
    ComposedScreen::Snapshot previous;
    bool previous_valid = false;
  };
  TColor ScratchBackground(TColor& key_color);
  void KeepCheckpoint(Composer& composer, int32_t index);
  void DrawStep(Composer& composer, int32_t index);
  void DisposeStep(Composer& composer, int32_t index);
  void ComposeBehind(int32_t index);
  void DropComposition();
  void StartAhead();
  void StopAhead();
  void AheadPass();

  AnimatorHost* host_;
  std::recursive_mutex draw_lock_;
  std::unique_ptr<TGIFImage> image_;
  std::unique_ptr<TAnimTimer> timer_;
  std::unique_ptr<TBitmap> cached_bitmap_;
  // The composed screen (drawing into cached_bitmap_) with its coverage,
  // and what its frame restores when its disposal says so.
  Composer shown_;
  // Screens before a frame is drawn: of every checkpoint_spacing_-th frame
  // (so that a composition from scratch stops its walk back there), and of
  // the frame shown when its disposal restores what was before it.
  std::map<int32_t, ComposedScreen::Snapshot> checkpoints_;
  int32_t checkpoint_spacing_ = 0;
  std::atomic<int32_t> frame_index_{0};
  int32_t cached_index_ = -1;
  TColor cached_key_color_ = clNone;
  bool animate_ = false;
  bool stretch_ = false;
  bool loop_ = true;
  uint16_t repeat_count_ = 0;
  int64_t passes_ = 0;
  bool center_ = false;
  bool transparent_ = true;
  bool async_drawing_ = false;
  bool auto_size_ = true;
  bool in_paint_ = false;
  bool destroying_ = false;
  bool compose_ahead_ = false;
  std::thread ahead_;
  std::atomic<bool> ahead_stop_{false};
};

}  // namespace fw
