// The animator as its window sees it: playback order driven by the real
// timer on a hand-pumped main loop and a hand-moved clock, the frame
// intervals, the events and their order, the setters, the image copy, the
// size, and the painting of the client area.
#include "playback/gif_animator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "support/manual_main_loop.h"
#include "support/playback_fixtures.h"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::FrameSpec;
using test::MakeDocument;
using test::ManualClock;
using test::ManualMainLoop;
using test::RecordingHost;
using test::WaitFor;
using ::testing::ElementsAre;

// Three 2 x 1 frames, red, green, blue, with the given delays.
std::unique_ptr<TGIFImage> ThreeFrames(uint16_t d0 = 100, uint16_t d1 = 100, uint16_t d2 = 100,
                                       int32_t active = 0) {
  return MakeDocument({{.rows = {"RR"}, .delay = d0},
                       {.rows = {"GG"}, .delay = d1},
                       {.rows = {"BB"}, .delay = d2}},
                      active);
}

class AnimatorTest : public ::testing::Test {
 protected:
  AnimatorTest() : host(&animator_ptr) {
    animator = std::make_unique<TGIFAnimator>(&host, &loop, &clock);
    animator_ptr = animator.get();
    animator->OnStart = [this](TGIFAnimator* s) { Log(s, "start"); };
    animator->OnStop = [this](TGIFAnimator* s) { Log(s, "stop"); };
    animator->OnChange = [this](TGIFAnimator* s) { Log(s, "change"); };
    animator->OnFrameChanged = [this](TGIFAnimator* s) {
      Log(s, "frame " + std::to_string(s->FrameIndex()));
    };
  }
  ~AnimatorTest() override {
    animator.reset();
    animator_ptr = nullptr;
  }

  void Log(TGIFAnimator* sender, const std::string& what) {
    EXPECT_EQ(sender, animator.get());
    events.push_back(what);
  }

  // Lets the timer's worker sleep, moves the clock to the end of that sleep
  // and runs what the worker posts; returns the length of the sleep.
  int64_t Step() {
    const int64_t deadline = clock.WaitForSleeper();
    EXPECT_GE(deadline, clock.NowMs());
    const int64_t slept = deadline - clock.NowMs();
    clock.Advance(slept);
    EXPECT_TRUE(loop.WaitForWork());
    loop.RunPending();
    return slept;
  }

  // Playback has stopped for good: the timer's worker is suspended, where
  // it stays whatever the clock does, and nothing it posted is waiting.
  bool Quiet() {
    return WaitFor([&] { return animator->AnimationTimer().State() == TAnimTimer::WorkerState::kSuspended; }) &&
           loop.PendingCount() == 0;
  }

  ManualMainLoop loop;
  ManualClock clock;
  TGIFAnimator* animator_ptr = nullptr;
  RecordingHost host;
  std::unique_ptr<TGIFAnimator> animator;
  std::vector<std::string> events;
};

TEST_F(AnimatorTest, ANonLoopingAnimationShowsEachFrameOnceThenFrameZeroAndStops) {
  auto doc = ThreeFrames(0, 20000, 120);
  animator->SetLoop(false);
  animator->SetImage(doc.get());
  events.clear();
  animator->SetAnimate(true);
  EXPECT_TRUE(animator->Animate());
  EXPECT_EQ(animator->FrameIndex(), 0);
  // Each frame stays for its own delay, clamped to 50..10000 ms.
  EXPECT_EQ(Step(), 50);
  EXPECT_EQ(Step(), 10000);
  EXPECT_EQ(Step(), 120);
  EXPECT_THAT(events, ElementsAre("start", "frame 1", "frame 2", "frame 0", "stop"));
  EXPECT_THAT(host.repaints, ElementsAre(1, 2, 0));
  EXPECT_FALSE(animator->Animate());
  EXPECT_EQ(animator->FrameIndex(), 0);
  clock.Advance(100000);
  EXPECT_TRUE(Quiet());
}

TEST_F(AnimatorTest, ALoopingAnimationWrapsAndGoesOn) {
  auto doc = ThreeFrames(70, 80, 90, /*active=*/1);
  animator->SetImage(doc.get());
  EXPECT_EQ(animator->FrameIndex(), 1);
  animator->SetAnimate(true);
  // Playback goes on from the frame on screen, after its own delay.
  EXPECT_EQ(Step(), 80);
  EXPECT_EQ(Step(), 90);
  EXPECT_EQ(Step(), 70);
  EXPECT_EQ(Step(), 80);
  EXPECT_THAT(host.repaints, ElementsAre(2, 0, 1, 2));
  EXPECT_TRUE(animator->Animate());
  animator->SetAnimate(false);
  EXPECT_EQ(events.back(), "stop");
  clock.Advance(100000);
  EXPECT_TRUE(Quiet());
}

TEST_F(AnimatorTest, AOneFrameDocumentNeverSteps) {
  auto doc = MakeDocument({{.rows = {"RR"}, .delay = 100}});
  animator->SetImage(doc.get());
  EXPECT_EQ(animator->CurrentFrameInterval(), 0u);
  animator->SetAnimate(true);
  EXPECT_TRUE(animator->Animate());
  clock.Advance(100000);
  EXPECT_TRUE(Quiet());
  // A tick arriving anyway changes nothing.
  animator->AdvanceFrame();
  EXPECT_EQ(animator->FrameIndex(), 0);
  EXPECT_TRUE(host.repaints.empty());
}

TEST_F(AnimatorTest, FrameIndexOutOfRangeOrUnchangedChangesNothingAndFiresNothing) {
  auto doc = ThreeFrames(100, 300, 100);
  animator->SetImage(doc.get());
  events.clear();
  const int invalidations = host.invalidations;
  for (int32_t v : {3, -1, 0, 1000}) {
    animator->SetFrameIndex(v);
    EXPECT_EQ(animator->FrameIndex(), 0) << v;
  }
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(host.invalidations, invalidations);
  EXPECT_EQ(animator->AnimationTimer().Interval(), 100u);

  animator->SetFrameIndex(1);
  EXPECT_EQ(animator->FrameIndex(), 1);
  EXPECT_THAT(events, ElementsAre("frame 1"));
  EXPECT_EQ(host.invalidations, invalidations + 1);
  EXPECT_EQ(animator->AnimationTimer().Interval(), 300u);
}

TEST_F(AnimatorTest, CurrentFrameIntervalClampsTheDelay) {
  struct Case {
    uint16_t delay;
    uint32_t interval;
  };
  for (const Case& c : {Case{0, 50}, Case{49, 50}, Case{50, 50}, Case{120, 120},
                        Case{10000, 10000}, Case{10001, 10000}, Case{20000, 10000}}) {
    auto doc = ThreeFrames(c.delay, 100, 100);
    animator->SetImage(doc.get());
    EXPECT_EQ(animator->CurrentFrameInterval(), c.interval) << c.delay;
    EXPECT_EQ(animator->AnimationTimer().Interval(), c.interval) << c.delay;
  }
}

TEST_F(AnimatorTest, AStepDoesNothingWhileTheWindowCannotShowIt) {
  auto doc = ThreeFrames(100, 200, 300);
  animator->SetImage(doc.get());
  struct Case {
    const char* name;
    bool RecordingHost::*flag;
    bool value;
  };
  for (const Case& c : {Case{"hidden", &RecordingHost::visible, false},
                        Case{"no parent window", &RecordingHost::parent_window, false},
                        Case{"painted as a copy", &RecordingHost::paint_copy, true}}) {
    SCOPED_TRACE(c.name);
    host.*c.flag = c.value;
    events.clear();
    animator->AdvanceFrame();
    EXPECT_EQ(animator->FrameIndex(), 0);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(animator->AnimationTimer().Interval(), 100u);
    host.*c.flag = !c.value;
  }
  TGIFAnimator hostless(nullptr, &loop, &clock);
  hostless.SetImage(doc.get());
  hostless.AdvanceFrame();
  EXPECT_EQ(hostless.FrameIndex(), 0);
}

TEST_F(AnimatorTest, TheImageIsACopyAndItsChangesResetTheFrameWithoutAFrameEvent) {
  auto doc = ThreeFrames(100, 250, 100, /*active=*/1);
  events.clear();
  animator->SetImage(doc.get());
  EXPECT_THAT(events, ElementsAre("change"));
  EXPECT_EQ(animator->FrameIndex(), 1);
  EXPECT_EQ(animator->AnimationTimer().Interval(), 250u);
  EXPECT_EQ(animator->Image().FrameCount(), 3);
  EXPECT_NE(&animator->Image(), doc.get());

  // Editing the original leaves the copy alone.
  doc->RemoveFrame(2);
  EXPECT_EQ(animator->Image().FrameCount(), 3);

  // The cache goes with the change: frame 1 of the new image is composed anew.
  TColor k = clNone;
  animator->ComposeFrame(1, k);
  EXPECT_EQ(animator->CachedIndex(), 1);
  animator->Image().FrameAt(0)->SetDelay(400);
  EXPECT_EQ(animator->CachedIndex(), -1);

  events.clear();
  animator->SetImage(nullptr);
  EXPECT_THAT(events, ElementsAre("change"));
  EXPECT_EQ(animator->Image().FrameCount(), 0);
  EXPECT_EQ(animator->FrameIndex(), -1);
}

TEST_F(AnimatorTest, PlaybackGoesOnThroughANewImage) {
  auto doc = ThreeFrames(100, 100, 100);
  animator->SetImage(doc.get());
  animator->SetAnimate(true);
  EXPECT_EQ(Step(), 100);
  auto other = ThreeFrames(60, 70, 80, /*active=*/2);
  animator->SetImage(other.get());
  EXPECT_TRUE(animator->Animate());
  EXPECT_EQ(animator->FrameIndex(), 2);
  // The sleep in progress ends as it was; the next one is frame 0's.
  Step();
  EXPECT_EQ(animator->FrameIndex(), 0);
  EXPECT_EQ(Step(), 60);
  EXPECT_EQ(animator->FrameIndex(), 1);
}

TEST_F(AnimatorTest, AfterAPauseTheFrameOnScreenStaysItsOwnInterval) {
  // Frame 0 waits 10 s; 9 s into that wait playback stops, the user moves to
  // another frame (or tests a new document) and starts again: the next step
  // comes after the new frame's own interval, not after the second that was
  // left of the old wait.
  struct Case {
    const char* name;
    void (*between)(TGIFAnimator&);
    int32_t frame;
    int64_t interval;
  };
  const Case cases[] = {
      {"Stop, Next, Start", [](TGIFAnimator& a) { a.SetFrameIndex(1); }, 1, 100},
      {"Stop, Test, Start",
       [](TGIFAnimator& a) {
         auto other = ThreeFrames(60, 70, 300, /*active=*/2);
         a.SetImage(other.get());
       },
       2, 300},
      {"Stop, Start", [](TGIFAnimator&) {}, 0, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ThreeFrames(10000, 100, 100);
    animator->SetImage(doc.get());
    animator->SetAnimate(true);
    const int64_t started = clock.NowMs();
    ASSERT_EQ(clock.WaitForSleeper(), started + 10000);
    clock.Advance(9000);
    animator->SetAnimate(false);
    ASSERT_TRUE(Quiet());
    c.between(*animator);
    EXPECT_EQ(animator->FrameIndex(), c.frame);
    animator->SetAnimate(true);
    EXPECT_EQ(Step(), c.interval);
    animator->SetAnimate(false);
    ASSERT_TRUE(Quiet());
  }
}

TEST_F(AnimatorTest, ARepeatCountPlaysThatManyMorePassesThenStops) {
  auto doc = MakeDocument({{.rows = {"RR"}, .delay = 100}, {.rows = {"GG"}, .delay = 100}});
  animator->SetImage(doc.get());
  animator->SetRepeatCount(2);
  events.clear();
  animator->SetAnimate(true);
  for (int i = 0; i < 6; ++i) Step();
  EXPECT_THAT(events, ElementsAre("start", "frame 1", "frame 0", "frame 1", "frame 0", "frame 1", "frame 0",
                                  "stop"));
  EXPECT_FALSE(animator->Animate());
  EXPECT_TRUE(Quiet());
  // Started again, it plays its passes again; 0 loops without end.
  animator->SetRepeatCount(0);
  animator->SetAnimate(true);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_TRUE(animator->Animate());
}

TEST_F(AnimatorTest, StartAndStopFireTheirEventsOnceAndStopRepaints) {
  auto doc = ThreeFrames();
  animator->SetImage(doc.get());
  events.clear();
  animator->SetAnimate(true);
  animator->SetAnimate(true);
  EXPECT_TRUE(animator->AnimationTimer().HasOnTimer());
  const int invalidations = host.invalidations;
  animator->SetAnimate(false);
  animator->SetAnimate(false);
  EXPECT_THAT(events, ElementsAre("start", "stop"));
  EXPECT_FALSE(animator->AnimationTimer().HasOnTimer());
  EXPECT_FALSE(animator->AnimationTimer().Enabled());
  EXPECT_EQ(host.invalidations, invalidations + 1);
}

TEST_F(AnimatorTest, DisplaySettersRepaintOnlyOnAChange) {
  auto doc = ThreeFrames();
  animator->SetImage(doc.get());
  using Setter = void (TGIFAnimator::*)(bool);
  struct Case {
    const char* name;
    Setter set;
    bool initial;
  };
  for (const Case& c : {Case{"Center", &TGIFAnimator::SetCenter, false},
                        Case{"Stretch", &TGIFAnimator::SetStretch, false},
                        Case{"Transparent", &TGIFAnimator::SetTransparent, true}}) {
    SCOPED_TRACE(c.name);
    const int before = host.invalidations;
    (animator.get()->*c.set)(c.initial);
    EXPECT_EQ(host.invalidations, before);
    (animator.get()->*c.set)(!c.initial);
    EXPECT_EQ(host.invalidations, before + 1);
    // While playing, the change is also painted at once.
    animator->SetAnimate(true);
    const size_t repaints = host.repaints.size();
    (animator.get()->*c.set)(c.initial);
    EXPECT_EQ(host.repaints.size(), repaints + 1);
    animator->SetAnimate(false);
  }
}

TEST_F(AnimatorTest, DestroyingWhileATickWaitsForTheMainThreadIsSafe) {
  auto doc = ThreeFrames(100, 100, 100);
  animator->SetImage(doc.get());
  animator->SetAnimate(true);
  clock.Advance(clock.WaitForSleeper());
  ASSERT_TRUE(loop.WaitForWork());
  animator.reset();
  animator_ptr = nullptr;
  // The stale tick finds its timer gone and does nothing.
  loop.RunPending();
  EXPECT_TRUE(host.repaints.empty());
  EXPECT_THAT(events, ElementsAre("change", "start"));
}

TEST_F(AnimatorTest, DestroyingDuringAStepInTheWorkerIsSafe) {
  // With AsyncDrawing the step runs in the timer's worker: it asks the
  // window in the main thread, composes, sets the next interval and hands
  // the repaint over. The animator is destroyed at each of these points in
  // turn (as the scheduler places them): the worker must never call a timer
  // or an image that is already gone (ThreadSanitizer saw it do so).
  for (int attempt = 0; attempt < 12; ++attempt) {
    SCOPED_TRACE(attempt);
    auto doc = ThreeFrames(100, 100, 100);
    auto a = std::make_unique<TGIFAnimator>(&host, &loop, &clock);
    animator_ptr = a.get();
    a->SetImage(doc.get());
    a->SetAsyncDrawing(true);
    a->SetAnimate(true);
    clock.Advance(clock.WaitForSleeper() - clock.NowMs());
    ASSERT_TRUE(loop.WaitForWork());
    loop.RunPending();  // the window's answers: the worker goes on composing
    if (attempt % 3 == 1) std::this_thread::yield();
    if (attempt % 3 == 2) std::this_thread::sleep_for(std::chrono::microseconds(50 * attempt));
    a.reset();
    animator_ptr = nullptr;
    // What the worker posted before it ended (the repaint of its step)
    // finds the animator gone and does nothing.
    const size_t repaints = host.repaints.size();
    loop.RunPending();
    EXPECT_EQ(host.repaints.size(), repaints);
  }
}

TEST_F(AnimatorTest, AsyncDrawingComposesInTheWorkerAndTalksToTheWindowInTheMainThread) {
  auto doc = ThreeFrames(100, 100, 100);
  animator->SetLoop(false);
  animator->SetImage(doc.get());
  animator->SetAsyncDrawing(true);
  EXPECT_FALSE(animator->AnimationTimer().SyncEvent());
  const std::thread::id main = std::this_thread::get_id();
  std::vector<std::thread::id> frame_event_threads;
  animator->OnFrameChanged = [&](TGIFAnimator* s) {
    frame_event_threads.push_back(std::this_thread::get_id());
    events.push_back("frame " + std::to_string(s->FrameIndex()));
  };
  events.clear();
  animator->SetAnimate(true);
  for (int step = 1; step <= 3; ++step) {
    clock.Advance(clock.WaitForSleeper() - clock.NowMs());
    // The worker asks the window, composes, then hands over the repaint and
    // the event: keep running what it posts until the step is shown.
    ASSERT_TRUE(WaitFor([&] {
      loop.RunPending();
      return host.repaints.size() == size_t(step) && events.size() >= size_t(step + 1);
    }));
  }
  ASSERT_TRUE(WaitFor([&] {
    loop.RunPending();
    return !animator->Animate();
  }));
  EXPECT_THAT(events, ElementsAre("start", "frame 1", "frame 2", "frame 0", "stop"));
  EXPECT_THAT(host.repaints, ElementsAre(1, 2, 0));
  for (auto id : frame_event_threads) EXPECT_EQ(id, main);
}

TEST(AnimatorPainting, DestinationRectangleStretchCentreOrTopLeft) {
  struct Case {
    bool stretch, center;
    int32_t cw, ch, bw, bh;
    TRect expected;
  };
  const Case cases[] = {
      {false, false, 10, 8, 4, 2, Rect(0, 0, 4, 2)},
      {false, true, 10, 8, 4, 2, Rect(3, 3, 7, 5)},
      {false, true, 10, 8, 5, 3, Rect(2, 2, 7, 5)},      // (10-5)/2 = 2
      {false, true, 10, 8, 13, 8, Rect(-1, 0, 12, 8)},   // 3 wider: starts at -1
      {false, true, 10, 8, 14, 11, Rect(-2, -1, 12, 10)},  // (8-11)/2 truncates to -1
      {true, false, 10, 8, 4, 2, Rect(0, 0, 10, 8)},
      {true, true, 10, 8, 4, 2, Rect(0, 0, 10, 8)},
  };
  for (const Case& c : cases) {
    TGIFAnimator a;
    a.SetStretch(c.stretch);
    a.SetCenter(c.center);
    EXPECT_EQ(a.DestinationRect(c.cw, c.ch, c.bw, c.bh), c.expected)
        << c.stretch << c.center << " " << c.bw << "x" << c.bh;
  }
}

// The client area rendered as the window shows it, one character a pixel:
// '.' where the parent shows through, the colour letters elsewhere.
std::vector<std::string> Render(TGIFAnimator& a, int32_t w, int32_t h) {
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0x12345678u);
  a.RenderClient(px.data(), w, h, w, clBtnFace);
  std::vector<std::string> rows;
  for (int32_t y = 0; y < h; ++y) {
    std::string row;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = px[size_t(y) * size_t(w) + size_t(x)];
      if ((p >> 24) == 0) {
        row += '.';
      } else if (p == 0xFFF0F0F0u) {
        row += '_';  // the control's colour (clBtnFace)
      } else {
        row += test::CharOfColor(RGB(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)));
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(AnimatorPainting, TheClientAreaShowsThePictureOverTheControlOrItsParent) {
  // An opaque document: the control's colour around the centred picture.
  auto opaque = MakeDocument({{.rows = {"RG"}}, {.rows = {"BY"}}});
  TGIFAnimator a;
  a.SetImage(opaque.get());
  a.SetCenter(true);
  EXPECT_THAT(Render(a, 4, 3), ElementsAre("____", "_RG_", "____"));
  a.SetStretch(true);
  EXPECT_THAT(Render(a, 4, 2), ElementsAre("RRGG", "RRGG"));

  // A document whose shown frame has a key colour: the parent shows around
  // the picture and through its key-colour pixels, unless Transparent is off.
  auto keyed = MakeDocument({{.rows = {"RM"}, .key = clFuchsia}, {.rows = {"BY"}}});
  TGIFAnimator k;
  k.SetImage(keyed.get());
  EXPECT_THAT(Render(k, 3, 2), ElementsAre("R..", "..."));
  k.SetTransparent(false);
  EXPECT_THAT(Render(k, 3, 2), ElementsAre("RM.", "..."));

  // An empty image paints only what lies behind the control.
  TGIFAnimator empty;
  EXPECT_THAT(Render(empty, 2, 1), ElementsAre(".."));
}

TEST(AnimatorSize, AutoSizeAsksForTheLogicalScreenAndCanAutoSizeFollowsTheAlignment) {
  RecordingHost host;
  TGIFAnimator a(&host);
  auto doc = MakeDocument({{.rows = {"RRR", "RRR"}}, {.rows = {"G"}, .left = 4, .top = 0}});
  a.SetImage(doc.get());
  ASSERT_FALSE(host.sizes.empty());
  EXPECT_EQ(host.sizes.back().x, 5);
  EXPECT_EQ(host.sizes.back().y, 2);

  struct Case {
    TAlign align;
    int32_t w, h;
  };
  for (const Case& c : {Case{TAlign::alNone, 5, 2}, Case{TAlign::alLeft, 5, 99},
                        Case{TAlign::alRight, 5, 99}, Case{TAlign::alTop, 99, 2},
                        Case{TAlign::alBottom, 99, 2}, Case{TAlign::alClient, 99, 99}}) {
    int32_t w = 99, h = 99;
    EXPECT_TRUE(a.CanAutoSize(w, h, c.align));
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }

  // No size is asked for with AutoSize off or an empty image.
  a.SetAutoSize(false);
  const size_t asked = host.sizes.size();
  a.SetImage(doc.get());
  a.SetAutoSize(true);
  EXPECT_EQ(host.sizes.size(), asked + 1);
  a.SetImage(nullptr);
  EXPECT_EQ(host.sizes.size(), asked + 1);
  int32_t w = 7, h = 8;
  EXPECT_TRUE(a.CanAutoSize(w, h, TAlign::alNone));
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 8);
}

}  // namespace
}  // namespace fw
