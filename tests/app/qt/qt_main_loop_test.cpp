// The core's main thread on Qt: work posted from other threads runs in the
// GUI thread in posting order, errors go to the error box, and message
// timers tick from the event loop until stopped or destroyed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>
#include <vector>

#include "app/qt/qt_main_loop.h"
#include "platform/errors.h"
#include "support/fake_ui_services.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

class QtMainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallMainLoop(loop_, ui_); }
  void TearDown() override { UninstallMainLoop(); }

  // Lets the event loop run until a reference timer of `interval_ms` has
  // ticked `count` times: a message timer of that interval that still ran
  // would have ticked meanwhile too. (No fixed stretch of time is waited
  // for; the reference's ticks are the measure.)
  static void LetReferenceTick(int interval_ms, int count) {
    QTimer reference;
    int ticked = 0;
    QObject::connect(&reference, &QTimer::timeout, [&ticked] { ++ticked; });
    reference.start(interval_ms);
    ASSERT_TRUE(PumpUntil([&] { return ticked >= count; }));
  }

  FakeUiServices ui_;
  QtMainLoop loop_;
};

TEST_F(QtMainLoopTest, WorkPostedFromAnotherThreadRunsInTheGuiThreadInOrder) {
  std::vector<int> order;
  std::vector<bool> in_gui_thread;
  std::thread poster([&] {
    for (int i = 0; i < 5; ++i) {
      GetMainLoop()->Post([&, i] {
        order.push_back(i);
        in_gui_thread.push_back(QThread::currentThread() == qApp->thread());
      });
    }
  });
  poster.join();
  // Post returned at once: nothing ran before the event loop did.
  EXPECT_TRUE(order.empty());
  ASSERT_TRUE(PumpUntil([&] { return order.size() == 5; }));
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(in_gui_thread, std::vector<bool>(5, true));
}

TEST_F(QtMainLoopTest, ErrorsOfPostedWorkReachTheErrorBoxAndTheLoopGoesOn) {
  bool after = false;
  loop_.Post([] { throw EInvalidGraphicOperation("GIF image encoding error"); });
  loop_.Post([] { throw EAbort(); });  // silent
  loop_.Post([&] { after = true; });
  ASSERT_TRUE(PumpUntil([&] { return after; }));
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"GIF image encoding error."}));
}

TEST_F(QtMainLoopTest, MessageTimerTicksFromTheEventLoopUntilStopped) {
  int ticks = 0;
  std::unique_ptr<MessageTimer> timer = loop_.CreateMessageTimer([&] { ++ticks; });
  LetReferenceTick(5, 3);
  EXPECT_EQ(ticks, 0);  // created stopped
  ASSERT_TRUE(timer->Start(5));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer->Stop();
  const int stopped_at = ticks;
  LetReferenceTick(5, 3);
  EXPECT_EQ(ticks, stopped_at);

  // Restarted, then destroyed: no tick after the destructor.
  ASSERT_TRUE(timer->Start(5));
  ASSERT_TRUE(PumpUntil([&] { return ticks > stopped_at; }));
  timer.reset();
  const int destroyed_at = ticks;
  LetReferenceTick(5, 3);
  EXPECT_EQ(ticks, destroyed_at);
}

TEST_F(QtMainLoopTest, ErrorOfATickIsReportedAndTheTimerKeepsTicking) {
  int ticks = 0;
  std::unique_ptr<MessageTimer> timer = loop_.CreateMessageTimer([&] {
    if (++ticks == 1) throw EInvalidGraphicOperation("Unknown GIF version");
  });
  ASSERT_TRUE(timer->Start(5));
  ASSERT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Unknown GIF version."}));
}

}  // namespace
}  // namespace fw::testing
