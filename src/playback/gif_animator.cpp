#include "playback/gif_animator.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/keyed_draw.h"

namespace fw {

namespace {

// A frame is always drawn at its own size at its offset in the logical
// screen; composition never scales frames.
TRect FrameRect(TGIFFrame& frame) {
  const TPoint o = frame.Offset();
  return Rect(o.x, o.y, int32_t(int64_t(o.x) + frame.FrameWidth()),
              int32_t(int64_t(o.y) + frame.FrameHeight()));
}

// Holds a canvas lock for a scope, released on every exit.
class CanvasLock {
 public:
  explicit CanvasLock(TCanvas& canvas) : canvas_(canvas) { canvas_.Lock(); }
  ~CanvasLock() { canvas_.Unlock(); }
  CanvasLock(const CanvasLock&) = delete;
  CanvasLock& operator=(const CanvasLock&) = delete;

 private:
  TCanvas& canvas_;
};

constexpr uint32_t kMinFrameInterval = 50;
constexpr uint32_t kMaxFrameInterval = 10000;

// Composed screens kept for a quick start from scratch take at most this
// many bytes; they are kept every few frames, further apart in long or large
// animations.
constexpr uint64_t kCheckpointBudget = uint64_t(64) << 20;
constexpr int32_t kMinCheckpointSpacing = 8;

}  // namespace

TGIFAnimator::TGIFAnimator(AnimatorHost* host, MainLoop* loop, TimerClock* clock)
    : host_(host), image_(std::make_unique<TGIFImage>()),
      timer_(std::make_unique<TAnimTimer>(loop, clock)) {
  image_->OnChange = [this](TPersistent*) { ImageChanged(); };
}

TGIFAnimator::~TGIFAnimator() {
  OnStart = nullptr;
  OnStop = nullptr;
  OnChange = nullptr;
  OnFrameChanged = nullptr;
  destroying_ = true;
  StopAhead();
  SetAnimate(false);
  // The timer stops first: joining its worker ends any step that still uses
  // the image, the cached bitmap or the timer itself. The timer object stays
  // until then (a step in the worker calls it to the end).
  timer_->Close();
  timer_.reset();
  cached_bitmap_.reset();
  image_->OnChange = nullptr;
  image_.reset();
}

void TGIFAnimator::SetHost(AnimatorHost* host) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  host_ = host;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void TGIFAnimator::NotifyChange() {
  if (OnChange) OnChange(this);
}
void TGIFAnimator::NotifyFrameChanged() {
  if (OnFrameChanged) OnFrameChanged(this);
}
void TGIFAnimator::NotifyStart() {
  if (OnStart) OnStart(this);
}
void TGIFAnimator::NotifyStop() {
  if (OnStop) OnStop(this);
}

// ---------------------------------------------------------------------------
// Properties
// ---------------------------------------------------------------------------

void TGIFAnimator::SetImage(TGIFImage* value) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  image_->Assign(value);
}

void TGIFAnimator::SetAnimate(bool value) {
  if (value == animate_) return;
  if (value) {
    {
      std::lock_guard<std::recursive_mutex> lock(draw_lock_);
      // The frame on screen stays for its own interval from now, whatever
      // was left of the wait that Stop interrupted.
      timer_->RestartWait();
      passes_ = 0;
      timer_->SetOnTimer([this](TAnimTimer*) { AdvanceFrame(); });
      timer_->SetEnabled(true);
      animate_ = timer_->Enabled();
    }
    NotifyStart();
  } else {
    {
      std::lock_guard<std::recursive_mutex> lock(draw_lock_);
      timer_->SetEnabled(false);
      timer_->SetOnTimer(nullptr);
      animate_ = false;
    }
    NotifyStop();
    ContentChanged();
  }
}

void TGIFAnimator::StopPlayback() { SetAnimate(false); }

void TGIFAnimator::SetFrameIndex(int32_t value) {
  {
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    if (value == frame_index_ || value >= image_->FrameCount() || value < 0) return;
    frame_index_ = value;
    if (image_->FrameCount() > 0) timer_->SetInterval(CurrentFrameInterval());
  }
  NotifyFrameChanged();
  ContentChanged();
}

void TGIFAnimator::SetLoop(bool value) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  loop_ = value;
}

void TGIFAnimator::SetRepeatCount(uint16_t value) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  repeat_count_ = value;
}

void TGIFAnimator::SetDrawingSwitch(bool TGIFAnimator::*field, bool value) {
  if (value == this->*field) return;
  {
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    this->*field = value;
  }
  ContentChanged();
  if (animate_ && host_ != nullptr) host_->RequestRepaint(true);
}

void TGIFAnimator::SetCenter(bool value) { SetDrawingSwitch(&TGIFAnimator::center_, value); }

void TGIFAnimator::SetStretch(bool value) { SetDrawingSwitch(&TGIFAnimator::stretch_, value); }

void TGIFAnimator::SetTransparent(bool value) { SetDrawingSwitch(&TGIFAnimator::transparent_, value); }

void TGIFAnimator::SetAsyncDrawing(bool value) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  if (value == async_drawing_) return;
  // Bitmap draws are made safe by the canvas lock every draw of the composed
  // bitmap takes; nothing is switched on process-wide.
  timer_->SetSyncEvent(!value);
  async_drawing_ = value;
}

void TGIFAnimator::SetComposeAhead(bool value) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  compose_ahead_ = value;
  if (!value) StopAhead();
}

void TGIFAnimator::WaitComposeAhead() {
  if (ahead_.joinable()) ahead_.join();
}

void TGIFAnimator::SetAutoSize(bool value) {
  if (value == auto_size_) return;
  auto_size_ = value;
  if (value) AdjustSize();
}

// ---------------------------------------------------------------------------
// Playback
// ---------------------------------------------------------------------------

uint32_t TGIFAnimator::CurrentFrameInterval() {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  const int32_t index = frame_index_;
  const int32_t count = image_->FrameCount();
  if (index < 0 || index >= count || count < 2) return 0;
  const uint32_t delay = image_->FrameAt(index)->Delay();
  return std::clamp(delay, kMinFrameInterval, kMaxFrameInterval);
}

void TGIFAnimator::ImageChanged() {
  {
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    StopAhead();
    DropComposition();
    passes_ = 0;
    const uint64_t screen_bytes =
        uint64_t(std::max(image_->LogicalWidth(), 0)) * uint64_t(std::max(image_->LogicalHeight(), 0)) * 4;
    const uint64_t wanted = uint64_t(image_->FrameCount()) * screen_bytes;
    checkpoint_spacing_ = int32_t(std::max<uint64_t>(kMinCheckpointSpacing,
                                                     (wanted + kCheckpointBudget - 1) / kCheckpointBudget));
    frame_index_ = image_->ActiveIndex();
    if (frame_index_ >= 0 && image_->FrameCount() > 0) timer_->SetInterval(CurrentFrameInterval());
    if (compose_ahead_) StartAhead();
  }
  ContentChanged();
  NotifyChange();
}

void TGIFAnimator::ContentChanged() {
  if (destroying_) return;
  AdjustSize();
  // Palette realisation has nothing to do: every display here is true colour.
  if (!in_paint_ && host_ != nullptr) host_->RequestRepaint(false);
}

void TGIFAnimator::AdvanceFrame() {
  if (timer_->InWorkerThread()) {
    StepInWorker();
    return;
  }
  if (host_ == nullptr || host_->InPaintCopy() || !host_->HostVisible()) return;
  if (image_->FrameCount() < 2 || !host_->HasParentWindow()) return;
  std::unique_lock<std::recursive_mutex> lock(draw_lock_);
  const int32_t count = image_->FrameCount();
  frame_index_ = frame_index_ < count - 1 ? frame_index_ + 1 : 0;
  try {
    NotifyFrameChanged();
    host_->RequestRepaint(true);
  } catch (...) {
    if (frame_index_ >= 0 && frame_index_ < image_->FrameCount()) {
      timer_->SetInterval(CurrentFrameInterval());
    }
    throw;
  }
  if (frame_index_ >= 0 && frame_index_ < image_->FrameCount()) {
    timer_->SetInterval(CurrentFrameInterval());
  }
  if (frame_index_ == 0 && PassEnds()) StopPlayback();
}

bool TGIFAnimator::PassEnds() {
  ++passes_;
  return !loop_ || (repeat_count_ > 0 && passes_ > int64_t(repeat_count_));
}

// The step with AsyncDrawing on, in the timer's worker. The frame is
// composed here, under DrawLock, so that the paint that follows in the main
// thread finds it in the cache; the window is asked and told, the event fired
// and the automatic stop made in the main thread. DrawLock is never held
// while this thread waits for the main thread.
void TGIFAnimator::StepInWorker() {
  bool can_step = false;
  timer_->RunSynchronized([this, &can_step] {
    can_step = host_ != nullptr && !host_->InPaintCopy() && host_->HostVisible() &&
               image_->FrameCount() >= 2 && host_->HasParentWindow();
  });
  if (!can_step) return;
  bool stop = false;
  {
    std::lock_guard<std::recursive_mutex> lock(draw_lock_);
    const int32_t count = image_->FrameCount();
    if (count < 2) return;
    frame_index_ = frame_index_ < count - 1 ? frame_index_ + 1 : 0;
    try {
      if (image_->LogicalWidth() >= 1 && image_->LogicalHeight() >= 1) {
        TColor key = clNone;
        ComposeFrame(frame_index_, key);
      }
    } catch (...) {
      timer_->SetInterval(CurrentFrameInterval());
      throw;
    }
    timer_->SetInterval(CurrentFrameInterval());
    stop = frame_index_ == 0 && PassEnds();
  }
  timer_->RunSynchronized([this, stop] {
    if (host_ != nullptr) host_->RequestRepaint(true);
    NotifyFrameChanged();
    if (stop) StopPlayback();
  });
}

// ---------------------------------------------------------------------------
// Composition
// ---------------------------------------------------------------------------

TColor TGIFAnimator::ScratchBackground(TColor& key_color) {
  TGIFImage& image = *image_;
  const TColor active_key = image.ActiveKeyColor();
  if (active_key != clNone) {
    // On a true-colour surface the nearest colour it can show is the
    // colour itself.
    key_color = ColorToRGB(active_key) & 0x00FFFFFF;
    return key_color;
  }
  if (image.BackColor() != clNone && image.GetTransparent()) return ColorToRGB(image.BackColor());
  return ColorToRGB(clWindow);
}

void TGIFAnimator::KeepCheckpoint(Composer& composer, int32_t index) {
  if (checkpoint_spacing_ > 0 && index > 0 && index % checkpoint_spacing_ == 0 &&
      checkpoints_.find(index) == checkpoints_.end()) {
    checkpoints_.emplace(index, composer.screen.Save());
  }
}

void TGIFAnimator::DrawStep(Composer& composer, int32_t index) {
  TGIFFrame& frame = *image_->FrameAt(index);
  KeepCheckpoint(composer, index);
  if (DisposalOf(frame.Disposal()) == Disposal::kPrevious) {
    composer.previous = composer.screen.Save();
    composer.previous_valid = true;
  }
  composer.screen.DrawFrame(frame);
}

void TGIFAnimator::DisposeStep(Composer& composer, int32_t index) {
  TGIFFrame& frame = *image_->FrameAt(index);
  switch (DisposalOf(frame.Disposal())) {
    case Disposal::kKeep:
      break;
    case Disposal::kBackground:
      composer.screen.Clear(FrameRect(frame));
      break;
    case Disposal::kPrevious:
      if (composer.previous_valid) composer.screen.Restore(composer.previous);
      break;
  }
}

void TGIFAnimator::ComposeBehind(int32_t index) {
  TGIFImage& image = *image_;
  ComposedScreen& screen = shown_.screen;
  screen.BeginBackwards();
  for (int32_t k = index; k > 0 && !screen.AllFixed(); --k) {
    // A screen kept before frame k decides whatever is still open.
    if (auto it = checkpoints_.find(k); it != checkpoints_.end()) {
      screen.FixFromSnapshot(it->second);
      break;
    }
    TGIFFrame& before = *image.FrameAt(k - 1);
    switch (DisposalOf(before.Disposal())) {
      case Disposal::kPrevious:  // leaves what was there before it
        break;
      case Disposal::kBackground:
        screen.FixCleared(FrameRect(before));
        break;
      case Disposal::kKeep:
        screen.FixFromFrame(before);
        break;
    }
  }
}

void TGIFAnimator::DropComposition() {
  cached_bitmap_.reset();
  cached_index_ = -1;
  cached_key_color_ = clNone;
  shown_.screen.Detach();
  checkpoints_.clear();
  shown_.previous = {};
  shown_.previous_valid = false;
}

TBitmap* TGIFAnimator::ComposeFrame(int32_t index, TColor& key_color) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  TGIFImage& image = *image_;
  const int32_t count = image.FrameCount();
  index = std::min(index, count - 1);
  // An image whose ActiveIndex is -1 shows its first frame.
  index = std::max(index, 0);

  // The picture of the frame on screen, asked for again (a repaint): the
  // cache already holds it.
  if (cached_bitmap_ && cached_index_ == index) {
    key_color = cached_key_color_;
    return cached_bitmap_.get();
  }

  // The next frame is drawn over the picture on screen, left as the frame
  // shown says; any other is composed from scratch.
  const bool incremental = cached_bitmap_ && cached_index_ >= 0 && index == cached_index_ + 1;
  try {
    if (incremental) {
      key_color = cached_key_color_;
      DisposeStep(shown_, cached_index_);
    } else {
      cached_index_ = -1;
      if (!cached_bitmap_) cached_bitmap_ = std::make_unique<TBitmap>();
      const int32_t width = image.LogicalWidth();
      const int32_t height = image.LogicalHeight();
      key_color = clNone;
      const TColor background = ScratchBackground(key_color);

      if (count == 0) image.FrameAt(0);  // no frame to compose: the list's error
      shown_.screen.Reset(*cached_bitmap_, width, height, background);
      shown_.previous_valid = false;
      ComposeBehind(index);
    }
    DrawStep(shown_, index);
    TBitmap& bitmap = *cached_bitmap_;
    if (!incremental) {
      const bool marked = key_color != clNone && transparent_;
      bitmap.SetTransparentColor(marked ? PaletteRelative(key_color) : clDefault);
      bitmap.SetTransparent(marked);
    }
  } catch (...) {
    // A picture half drawn is no base for the next step.
    cached_bitmap_.reset();
    cached_index_ = -1;
    cached_key_color_ = clNone;
    shown_.screen.Detach();
    shown_.previous_valid = false;
    throw;
  }
  cached_index_ = index;
  cached_key_color_ = key_color;
  return cached_bitmap_.get();
}

// ---------------------------------------------------------------------------
// Composing ahead
// ---------------------------------------------------------------------------

void TGIFAnimator::StartAhead() {
  if (image_->FrameCount() < 2 || image_->LogicalWidth() < 1 || image_->LogicalHeight() < 1) return;
  ahead_stop_ = false;
  ahead_ = std::thread([this] { AheadPass(); });
}

// Called with or without DrawLock: the pass never waits on DrawLock (it
// tries it and looks at the stop flag between tries), so joining it here
// cannot wait for a lock this thread holds.
void TGIFAnimator::StopAhead() {
  if (!ahead_.joinable()) return;
  ahead_stop_ = true;
  ahead_.join();
  ahead_stop_ = false;
}

void TGIFAnimator::AheadPass() {
  Composer pass;
  TBitmap bitmap;
  for (int32_t j = 0;; ++j) {
    std::unique_lock<std::recursive_mutex> lock(draw_lock_, std::try_to_lock);
    while (!lock.owns_lock()) {
      if (ahead_stop_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.try_lock();
    }
    if (ahead_stop_) return;
    TGIFImage& image = *image_;
    const int32_t count = image.FrameCount();
    if (j >= count) return;
    if (j == 0) {
      TColor key = clNone;
      pass.screen.Reset(bitmap, image.LogicalWidth(), image.LogicalHeight(), ScratchBackground(key));
    }
    // The last frame is never drawn on: only the screen before it is kept.
    if (j == count - 1) {
      KeepCheckpoint(pass, j);
      return;
    }
    TGIFFrame& frame = *image.FrameAt(j);
    const bool was_decoded = frame.BitmapDecoded();
    try {
      DrawStep(pass, j);
      DisposeStep(pass, j);
    } catch (...) {
      // A frame that cannot be decoded ends the pass; the composition that
      // needs it reports the error.
      return;
    }
    // Playback decodes it again when it needs it: the pass adds only the
    // screens it keeps.
    if (!was_decoded && frame.BitmapDecoded() && frame.HasCodeStream()) frame.NewBitmap();
  }
}

// ---------------------------------------------------------------------------
// Painting
// ---------------------------------------------------------------------------

TRect TGIFAnimator::DestinationRect(int32_t client_width, int32_t client_height,
                                    int32_t bitmap_width, int32_t bitmap_height) const {
  if (stretch_) return Rect(0, 0, client_width, client_height);
  if (center_) {
    // C++ division truncates toward zero: a picture larger than the client
    // area is cut equally on both sides.
    const int32_t left = (client_width - bitmap_width) / 2;
    const int32_t top = (client_height - bitmap_height) / 2;
    return Rect(left, top, left + bitmap_width, top + bitmap_height);
  }
  return Rect(0, 0, bitmap_width, bitmap_height);
}

TGIFAnimator::Picture TGIFAnimator::PictureFor(int32_t client_width, int32_t client_height) {
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  Picture picture;
  const bool empty = image_->GetEmpty();
  picture.parent_shows = empty || image_->GetTransparent();
  if (empty || image_->LogicalWidth() < 1 || image_->LogicalHeight() < 1) return picture;
  const bool was_in_paint = in_paint_;
  in_paint_ = true;
  try {
    TColor key = clNone;
    picture.bitmap = ComposeFrame(frame_index_, key);
    picture.dest = DestinationRect(client_width, client_height, picture.bitmap->Width(),
                                   picture.bitmap->Height());
    picture.key = key != clNone && transparent_ ? (key & 0x00FFFFFF) : clNone;
    if (picture.key != clNone) picture.covered = shown_.screen.Covered().data();
  } catch (...) {
    in_paint_ = was_in_paint;
    throw;
  }
  in_paint_ = was_in_paint;
  return picture;
}

void TGIFAnimator::RenderClient(uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                                TColor background) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard<std::recursive_mutex> lock(draw_lock_);
  const Picture picture = PictureFor(width, height);
  const TColor bg = ColorToRGB(background);
  const uint32_t fill = picture.parent_shows
                            ? 0u
                            : 0xFF000000u | (uint32_t(GetRValue(bg)) << 16) |
                                  (uint32_t(GetGValue(bg)) << 8) | GetBValue(bg);
  for (int32_t y = 0; y < height; ++y) std::fill_n(pixels + int64_t(y) * stride, width, fill);
  if (picture.bitmap == nullptr) return;

  TBitmap& bmp = *picture.bitmap;
  CanvasLock canvas_lock(bmp.Canvas());
  const TRect& d = picture.dest;
  const int64_t dw = int64_t(d.right) - d.left, dh = int64_t(d.bottom) - d.top;
  const int64_t sw = bmp.Width(), sh = bmp.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  const int32_t x0 = std::max<int32_t>(d.left, 0), x1 = std::min<int32_t>(d.right, width);
  const int32_t y0 = std::max<int32_t>(d.top, 0), y1 = std::min<int32_t>(d.bottom, height);
  // The source pixel under the centre of destination pixel i of n, as the
  // canvas's stretch draws.
  auto source_of = [](int64_t i, int64_t size, int64_t n) { return (2 * i + 1) * size / (2 * n); };
  const int bits = bmp.BitsPerPixel();
  for (int32_t y = y0; y < y1; ++y) {
    const int32_t sy = int32_t(source_of(int64_t(y) - d.top, sh, dh));
    const uint8_t* row = bmp.ScanLine(sy);
    uint32_t* out = pixels + int64_t(y) * stride;
    for (int32_t x = x0; x < x1; ++x) {
      const int32_t sx = int32_t(source_of(int64_t(x) - d.left, sw, dw));
      uint32_t r, g, b;
      if (bits == 24 || bits == 32) {
        const uint8_t* p = row + size_t(sx) * size_t(bits / 8);
        b = p[0], g = p[1], r = p[2];
      } else {
        const TColor c = bmp.PixelColor(sx, sy);
        r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
      }
      if (picture.covered != nullptr && !picture.covered[int64_t(sy) * sw + sx]) continue;
      out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

// ---------------------------------------------------------------------------
// Size
// ---------------------------------------------------------------------------

void TGIFAnimator::AdjustSize() {
  if (!auto_size_ || host_ == nullptr || image_->GetEmpty()) return;
  host_->SetControlSize(image_->LogicalWidth(), image_->LogicalHeight());
}

bool TGIFAnimator::CanAutoSize(int32_t& new_width, int32_t& new_height, TAlign align) {
  if (!image_->GetEmpty()) {
    if (align == TAlign::alNone || align == TAlign::alLeft || align == TAlign::alRight) {
      new_width = image_->LogicalWidth();
    }
    if (align == TAlign::alNone || align == TAlign::alTop || align == TAlign::alBottom) {
      new_height = image_->LogicalHeight();
    }
  }
  return true;
}

}  // namespace fw
