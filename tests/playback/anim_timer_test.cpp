// The animation timer driven by a hand-pumped main loop and a hand-moved
// clock: the test thread plays the main thread, and no test waits for real
// time to pass (real time only bounds how long a test waits for the worker to
// get somewhere; no test waits to see that nothing happens).
#include "playback/anim_timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/main_thread.h"
#include "support/manual_main_loop.h"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::ManualMainLoop;
using test::WaitFor;
using State = TAnimTimer::WorkerState;

// Records what reaches the application's error handling.
class ReportedErrors {
 public:
  ReportedErrors() {
    SetApplicationExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        messages.push_back(ex.what());
      }
    });
  }
  ~ReportedErrors() { SetApplicationExceptionHandler(nullptr); }
  std::vector<std::string> messages;
};

class AnimTimerTest : public ::testing::Test {
 protected:
  // Lets the worker reach its next sleep and returns that sleep's deadline.
  int64_t NextDeadline() { return clock.WaitForSleeper(); }

  // Moves the clock to `deadline` and runs the tick the worker then posts.
  void TickAt(int64_t deadline) {
    clock.Advance(deadline - clock.NowMs());
    ASSERT_TRUE(loop.WaitForWork()) << "no tick posted at " << deadline;
    loop.RunPending();
  }

  bool Suspended(TAnimTimer& t) {
    return WaitFor([&] { return t.State() == State::kSuspended; });
  }

  // Nothing was posted and nothing is due. Either the worker is suspended,
  // where it stays whatever the clock does while ticks are not wanted, or it
  // has looked at the clock since it last moved and sleeps on toward a
  // deadline still ahead.
  bool QuietSuspended(TAnimTimer& t) { return Suspended(t) && loop.PendingCount() == 0; }
  bool QuietSleeping() { return clock.WaitForSleeperAtNow() > clock.NowMs() && loop.PendingCount() == 0; }

  ManualMainLoop loop;
  ManualClock clock;
};

TEST_F(AnimTimerTest, NothingTicksBeforeAHandlerAndTheFirstHandlerStartsTheTicks) {
  TAnimTimer timer(&loop, &clock);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_TRUE(timer.SyncEvent());
  EXPECT_TRUE(timer.Threaded());
  EXPECT_EQ(timer.ThreadPriority(), TThreadPriority::tpNormal);
  clock.Advance(5000);
  EXPECT_TRUE(QuietSuspended(timer));

  std::vector<int64_t> ticks;
  timer.SetOnTimer([&](TAnimTimer* sender) {
    EXPECT_EQ(sender, &timer);
    ticks.push_back(clock.NowMs());
  });
  EXPECT_EQ(NextDeadline(), 6000);
  TickAt(6000);
  EXPECT_EQ(ticks, (std::vector<int64_t>{6000}));

  // Clearing the handler stops the ticks.
  EXPECT_EQ(NextDeadline(), 7000);
  timer.SetOnTimer(nullptr);
  ASSERT_TRUE(Suspended(timer));
  clock.Advance(5000);
  EXPECT_TRUE(QuietSuspended(timer));
  EXPECT_EQ(ticks.size(), 1u);
}

TEST_F(AnimTimerTest, TimeBetweenTicksIsTheIntervalPlusTheTimeTheTickTook) {
  TAnimTimer timer(&loop, &clock);
  std::vector<int64_t> ticks;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TAnimTimer*) {
    ticks.push_back(clock.NowMs());
    clock.Advance(30);  // the tick itself takes 30 ms
  });
  EXPECT_EQ(NextDeadline(), 100);
  clock.Advance(99);
  EXPECT_TRUE(QuietSleeping());
  TickAt(100);
  EXPECT_EQ(NextDeadline(), 230);
  TickAt(230);
  EXPECT_EQ(NextDeadline(), 360);
  // A new interval takes effect from the next sleep, not the current one.
  timer.SetInterval(500);
  TickAt(360);
  EXPECT_EQ(NextDeadline(), 890);
  TickAt(890);
  EXPECT_EQ(ticks, (std::vector<int64_t>{100, 230, 360, 890}));
}

TEST_F(AnimTimerTest, TicksArePostedInOrderAndRunInTheMainThread) {
  TAnimTimer timer(&loop, &clock);
  std::vector<std::thread::id> threads;
  timer.SetInterval(10);
  timer.SetOnTimer([&](TAnimTimer* t) {
    threads.push_back(std::this_thread::get_id());
    EXPECT_FALSE(t->InWorkerThread());
  });
  for (int64_t at = 10; at <= 50; at += 10) {
    ASSERT_EQ(NextDeadline(), at);
    TickAt(at);
  }
  ASSERT_EQ(threads.size(), 5u);
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(AnimTimerTest, IntervalZeroSuspendsAndANonZeroValueResumesTheSleep) {
  TAnimTimer timer(&loop, &clock);
  int ticks = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TAnimTimer*) { ++ticks; });
  EXPECT_EQ(NextDeadline(), 100);
  clock.Advance(40);
  timer.SetInterval(0);
  ASSERT_TRUE(Suspended(timer));
  clock.Advance(1000);
  EXPECT_TRUE(QuietSuspended(timer));
  EXPECT_EQ(ticks, 0);
  // Resumed, the worker goes on with the 60 ms left of its sleep; the new
  // interval counts from the sleep after.
  timer.SetInterval(300);
  EXPECT_EQ(NextDeadline(), 1040 + 60);
  TickAt(1100);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(NextDeadline(), 1400);
}

TEST_F(AnimTimerTest, EnabledOffStopsTheWorkerMidSleepAndOnLetsItFinishTheSleep) {
  TAnimTimer timer(&loop, &clock);
  int ticks = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TAnimTimer*) { ++ticks; });
  EXPECT_EQ(NextDeadline(), 100);
  clock.Advance(70);
  timer.SetEnabled(false);
  ASSERT_TRUE(Suspended(timer));
  clock.Advance(5000);
  EXPECT_TRUE(QuietSuspended(timer));
  timer.SetEnabled(true);
  EXPECT_EQ(NextDeadline(), 5070 + 30);
  TickAt(5100);
  EXPECT_EQ(ticks, 1);
}

TEST_F(AnimTimerTest, RestartWaitMakesTheNextTickAWholeIntervalAway) {
  TAnimTimer timer(&loop, &clock);
  int ticks = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TAnimTimer*) { ++ticks; });
  EXPECT_EQ(NextDeadline(), 100);
  // Paused 70 ms into the sleep: the rest of it is forgotten.
  clock.Advance(70);
  timer.SetEnabled(false);
  ASSERT_TRUE(Suspended(timer));
  clock.Advance(5000);
  timer.SetInterval(400);
  timer.RestartWait();
  timer.SetEnabled(true);
  EXPECT_EQ(NextDeadline(), 5070 + 400);
  TickAt(5470);
  EXPECT_EQ(ticks, 1);
  // While sleeping, the sleep starts again from now.
  EXPECT_EQ(NextDeadline(), 5470 + 400);
  clock.Advance(300);
  timer.RestartWait();
  // The old deadline (5870) passes without a tick.
  clock.Advance(100);
  EXPECT_TRUE(QuietSleeping());
  EXPECT_EQ(ticks, 1);
  TickAt(5770 + 400);
  EXPECT_EQ(ticks, 2);
}

TEST_F(AnimTimerTest, EqualValuesAndReplacedHandlersLeaveTheSleepAlone) {
  TAnimTimer timer(&loop, &clock);
  int first = 0, second = 0;
  timer.SetInterval(100);
  timer.SetOnTimer([&](TAnimTimer*) { ++first; });
  EXPECT_EQ(NextDeadline(), 100);
  clock.Advance(50);
  timer.SetInterval(100);
  timer.SetEnabled(true);
  timer.SetThreaded(true);
  timer.SetOnTimer([&](TAnimTimer*) { ++second; });
  EXPECT_EQ(timer.State(), State::kSleeping);
  TickAt(100);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(AnimTimerTest, DestroyingWhileSleepingReturnsWithoutWaitingAndNeverTicks) {
  int ticks = 0;
  {
    TAnimTimer timer(&loop, &clock);
    timer.SetInterval(10000);
    timer.SetOnTimer([&](TAnimTimer*) { ++ticks; });
    EXPECT_EQ(NextDeadline(), 10000);
    // The clock never reaches the deadline: a destructor that waited for the
    // sleep would never return.
  }
  clock.Advance(20000);
  EXPECT_EQ(loop.RunPending(), 0);
  EXPECT_EQ(ticks, 0);
}

TEST_F(AnimTimerTest, DestroyingWhileATickWaitsForTheMainThreadDropsTheTick) {
  int ticks = 0;
  {
    TAnimTimer timer(&loop, &clock);
    timer.SetInterval(100);
    timer.SetOnTimer([&](TAnimTimer*) { ++ticks; });
    EXPECT_EQ(NextDeadline(), 100);
    clock.Advance(100);
    ASSERT_TRUE(loop.WaitForWork());
    EXPECT_EQ(timer.State(), State::kTicking);
  }
  // The posted tick outlives the timer and does nothing.
  EXPECT_EQ(loop.RunPending(), 1);
  EXPECT_EQ(ticks, 0);
}

TEST_F(AnimTimerTest, AHandlerMayDestroyItsTimer) {
  auto timer = std::make_unique<TAnimTimer>(&loop, &clock);
  int ticks = 0;
  timer->SetInterval(100);
  timer->SetOnTimer([&](TAnimTimer*) {
    ++ticks;
    timer.reset();
  });
  EXPECT_EQ(NextDeadline(), 100);
  TickAt(100);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer, nullptr);
}

TEST_F(AnimTimerTest, FailingTicksAreReportedAndTickingGoesOn) {
  struct Case {
    const char* name;
    bool sync_event;
  };
  for (const Case& c : {Case{"in the main thread", true}, Case{"in the worker", false}}) {
    SCOPED_TRACE(c.name);
    ReportedErrors reported;
    ManualClock local_clock;
    TAnimTimer timer(&loop, &local_clock);
    std::atomic<int> ticks{0};
    timer.SetSyncEvent(c.sync_event);
    timer.SetInterval(100);
    timer.SetOnTimer([&](TAnimTimer* t) {
      ++ticks;
      EXPECT_EQ(t->InWorkerThread(), !c.sync_event);
      if (ticks == 1) throw EInvalidGraphicOperation("GIF image encoding error");
      if (ticks == 2) throw EAbort();
    });
    for (int64_t at = 100; at <= 300; at += 100) {
      ASSERT_EQ(local_clock.WaitForSleeper(), at);
      local_clock.Advance(100);
      // The tick, then (for a failure) its report.
      ASSERT_TRUE(WaitFor([&] {
        loop.RunPending();
        return ticks * 100 >= at && local_clock.WaitForSleeper(0ms) >= at + 100;
      }));
      loop.RunPending();
    }
    EXPECT_EQ(ticks, 3);
    // The silent abort is not shown.
    EXPECT_THAT(reported.messages, ::testing::ElementsAre("GIF image encoding error"));
  }
}

TEST_F(AnimTimerTest, RunSynchronizedHandsWorkToTheMainThreadAndBringsItsErrorBack) {
  TAnimTimer timer(&loop, &clock);
  std::thread::id ran_in;
  std::string caught;
  std::atomic<bool> done{false};
  timer.SetSyncEvent(false);
  timer.SetInterval(100);
  timer.SetOnTimer([&](TAnimTimer* t) {
    t->RunSynchronized([&] { ran_in = std::this_thread::get_id(); });
    try {
      t->RunSynchronized([] { throw EListError(7); });
    } catch (const Exception& e) {
      caught = e.Message();
    }
    done = true;
  });
  EXPECT_EQ(NextDeadline(), 100);
  clock.Advance(100);
  ASSERT_TRUE(WaitFor([&] {
    loop.RunPending();
    return done.load();
  }));
  EXPECT_EQ(ran_in, std::this_thread::get_id());
  EXPECT_EQ(caught, "List index out of bounds (7)");

  // Outside the worker the method runs at once.
  bool direct = false;
  timer.RunSynchronized([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST_F(AnimTimerTest, MessageTimerModeTicksFromTheMainLoop) {
  ReportedErrors reported;
  TAnimTimer timer(&loop, &clock);
  int ticks = 0;
  timer.SetInterval(250);
  timer.SetThreaded(false);
  EXPECT_EQ(loop.RunningTimers(), 0);  // no handler yet
  timer.SetOnTimer([&](TAnimTimer*) {
    if (++ticks == 2) throw EConvertError("'x' is not a valid integer value");
  });
  EXPECT_EQ(loop.RunningTimers(), 1);
  EXPECT_EQ(loop.LastTimerInterval(), 250u);
  EXPECT_EQ(timer.State(), State::kSuspended);
  for (int i = 0; i < 3; ++i) loop.FireMessageTimers();
  EXPECT_EQ(ticks, 3);
  EXPECT_THAT(reported.messages, ::testing::ElementsAre("'x' is not a valid integer value"));

  timer.SetInterval(40);
  EXPECT_EQ(loop.LastTimerInterval(), 40u);
  timer.SetEnabled(false);
  EXPECT_EQ(loop.RunningTimers(), 0);
  loop.FireMessageTimers();
  EXPECT_EQ(ticks, 3);
  timer.SetEnabled(true);
  EXPECT_EQ(loop.RunningTimers(), 1);

  // Back to the worker: the message timer is released and the worker sleeps.
  timer.SetThreaded(true);
  EXPECT_EQ(loop.RunningTimers(), 0);
  EXPECT_EQ(NextDeadline(), 40);
}

TEST_F(AnimTimerTest, ARefusedMessageTimerRaisesAndKeepsTheNewValue) {
  TAnimTimer timer(&loop, &clock);
  timer.SetOnTimer([](TAnimTimer*) {});
  loop.refuse_timers = true;
  EXPECT_THAT([&] { timer.SetThreaded(false); },
              ::testing::ThrowsMessage<EOutOfResources>("Not enough timers available"));
  EXPECT_FALSE(timer.Threaded());
  EXPECT_EQ(loop.RunningTimers(), 0);
}

}  // namespace
}  // namespace fw
