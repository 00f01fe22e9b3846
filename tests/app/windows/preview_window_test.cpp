// The preview window and the main window's Test command, driven through
// their handlers: the tool bar's layout and hints, the buttons' enabled
// states through start, stop, stepping and closing, the copy of the
// document the preview plays, the window's fit to the largest frame, and
// what the animator shows on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QKeyEvent>
#include <QStatusTipEvent>
#include <QLayout>

#include "app/qt/animator_widget.h"
#include "app/qt/qt_bitmap.h"
#include "app/windows/help_window.h"
#include "app/windows/preview_window.h"
#include "platform/bitmap.h"
#include "playback/gif_animator.h"
#include "support/gif_builder.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

// Enabled states of Start, Stop and the four stepping buttons.
struct Buttons {
  bool start, stop, first, previous, next, last;
  bool operator==(const Buttons&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Buttons& b) {
  return out << "start " << b.start << " stop " << b.stop << " steps " << b.first << b.previous << b.next
             << b.last;
}

class PreviewTest : public WindowTest {
 protected:
  PreviewWindow& Preview() { return windows_->Preview(); }
  TGIFAnimator& Animator() { return Preview().Animator(); }

  // Adds frames of the given sizes, each one colour, with the delay 50 ms.
  void AddFrames(const std::vector<QSize>& sizes, const std::vector<TColor>& colors = {}) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      Form().onAddClicked();
      GivePicture(Doc().FrameCount() - 1, sizes[i].width(), sizes[i].height(),
                  i < colors.size() ? colors[i] : clRed);
    }
    Doc().FitLogicalScreen();
  }

  Buttons States() {
    PreviewWindow& p = Preview();
    return {p.startButton->isEnabled(), p.stopButton->isEnabled(), p.firstButton->isEnabled(),
            p.previousButton->isEnabled(), p.nextButton->isEnabled(), p.lastButton->isEnabled()};
  }


  // The animator's area as the screen shows it.
  QImage Screen() {
    // The window is grabbed, not the animator alone, so that what shows
    // through the animator is the window's own background.
    Preview().layout()->activate();
    return Preview().grab(Preview().animatorView->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
  }
};

// ---- Layout -----------------------------------------------------------------

using PreviewLayout = PreviewTest;

TEST_F(PreviewLayout, ToolBarHoldsItsNinePlacesWithHintsInTheStatusBar) {
  PreviewWindow& p = Preview();
  EXPECT_EQ(p.windowTitle().toStdString(), "Framewell - GIF View");
  EXPECT_EQ(p.size(), QSize(237, 170));
  EXPECT_FALSE(p.isVisible());
  EXPECT_LT(p.minimumWidth(), p.maximumWidth());  // sizeable
  p.layout()->activate();

  // Left to right after a 4-pixel separator; a divider after Stop and
  // after Last. Every button is 23 high.
  struct Place {
    QToolButton* button;
    int x, width;
    const char* caption;
    const char* hint;
  } const kPlaces[] = {
      {p.startButton, 4, 21, "", "Старт"},
      {p.stopButton, 25, 24, "", "Стоп"},
      {p.firstButton, 57, 23, "", "Первый кадр"},
      {p.previousButton, 80, 23, "", "Предыдущий кадр"},
      {p.nextButton, 103, 23, "", "Следующий кадр"},
      {p.lastButton, 126, 23, "", "Последний кадр"},
      {p.helpButton, 157, 23, "", "Помощь"},
      {p.closeButton, 180, 53, "Закрыть", "Закрыть"},
  };
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.hint);
    EXPECT_EQ(place.button->parentWidget(), p.toolBar);
    EXPECT_EQ(place.button->x(), place.x);
    EXPECT_EQ(place.button->size(), QSize(place.width, 23));
    EXPECT_EQ(place.button->text().toStdString(), place.caption);
    // Pictures of our own on all but Close, which carries its caption.
    EXPECT_EQ(place.button->icon().isNull(), *place.caption != '\0');
    EXPECT_TRUE(place.button->toolTip().isEmpty());
    EXPECT_EQ(place.button->accessibleName().toStdString(), place.hint);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(place.button, &enter);
    EXPECT_EQ(p.StatusText().toStdString(), place.hint);
  }
  EXPECT_EQ(p.closeButton->palette().color(QPalette::ButtonText), QColor(Qt::black));

  // Tool bar on top, status bar at the bottom, the animator between them.
  EXPECT_EQ(p.toolBar->geometry(), QRect(0, 0, 237, 29));
  // The status bar: the hints' panel, then the frame counter's at the right.
  const QRect hints = p.statusBar->geometry(), counter = p.frameCounter->geometry();
  EXPECT_EQ(hints.topLeft(), QPoint(0, 170 - 19));
  EXPECT_EQ(hints.height(), 19);
  EXPECT_EQ(counter.top(), 170 - 19);
  EXPECT_EQ(counter.height(), 19);
  EXPECT_EQ(counter.left(), hints.right() + 1);
  EXPECT_EQ(counter.right(), 236);
  EXPECT_EQ(p.animatorView->geometry(), QRect(0, 29, 237, 170 - 48));
  // The animator as the window builds it.
  EXPECT_TRUE(Animator().Center());
  EXPECT_FALSE(Animator().Stretch());
  EXPECT_FALSE(Animator().Animate());
  EXPECT_FALSE(Animator().AsyncDrawing());
}

// ---- Test command -------------------------------------------------------------

using TestCommand = PreviewTest;

TEST_F(TestCommand, OneFrameIsRefusedWithAMessageAndTheWindowStaysClosed) {
  AddFrames({{20, 10}});
  Form().onTestClicked();
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0],
            "Тестирование невозможно, так как создан\nтолько один кадр, т.е. GIF не анимированный.");
  EXPECT_FALSE(Preview().isVisible());
  EXPECT_EQ(Animator().Image().FrameCount(), 0);
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(TestCommand, CopiesTheDocumentWithItsLoopingAndTransparency) {
  struct Case {
    bool repeating;
    bool keyed;
  } const kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "repeating " << c.repeating << " keyed " << c.keyed);
    Form().onNewClicked();
    AddFrames({{20, 10}, {20, 10}, {20, 10}});
    Doc().SetRepeating(c.repeating);
    if (c.keyed) Doc().FrameAt(1)->SetKeyColor(clRed);
    Form().onTestClicked();
    EXPECT_TRUE(ui_.messages.empty());
    EXPECT_TRUE(Preview().isVisible());
    EXPECT_EQ(Animator().Loop(), c.repeating);
    EXPECT_EQ(Animator().Transparent(), c.keyed);
    ASSERT_EQ(Animator().Image().FrameCount(), 3);
    // A copy: its own document, not the editor's.
    EXPECT_NE(&Animator().Image(), &Doc());
    // The preview starts on the document's active frame (the one added last).
    EXPECT_EQ(Animator().FrameIndex(), Doc().ActiveIndex());
    EXPECT_EQ(Animator().FrameIndex(), 2);
  }
}

// The preview's composed screen counts in the budget of pictures: one that
// does not fit beside the pictures the frames hold is refused with its size
// before the preview opens; one that fits leaves the preview's copy that
// much less room for the pictures it decodes. The budget is made small here.
TEST_F(TestCommand, AComposedScreenThatDoesNotFitTheBudgetIsRefusedWithItsSize) {
  // 24-bit pictures of 60,000 and 15,000 bytes; the screen of 200 x 100 is
  // composed in 200 x 100 x (3 + 1) = 80,000 bytes.
  AddFrames({{200, 100}, {100, 50}});
  ASSERT_EQ(Doc().LogicalWidth(), 200);
  ASSERT_EQ(Doc().LogicalHeight(), 100);
  struct Case {
    uint64_t budget;
    bool shown;
  } const kCases[] = {{150000, false}, {160000, true}, {kMaxDecodedBytes, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.budget);
    ui_.errors.clear();
    Preview().hide();
    Doc().SetDecodedBytesLimit(c.budget);
    Form().onTestClicked();
    EXPECT_EQ(Preview().isVisible(), c.shown);
    if (c.shown) {
      EXPECT_TRUE(ui_.errors.empty()) << ui_.errors.front();
      EXPECT_EQ(Animator().Image().FrameCount(), 2);
      EXPECT_EQ(Animator().Image().DecodedBytesLimit(), c.budget - 80000);
    } else {
      EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Рисунок слишком велик: 200 x 100 точек не уместятся в 1 ГиБ, "
                                                      "отведённый рисункам документа."}));
    }
    // The document itself keeps its budget and its frames.
    EXPECT_EQ(Doc().DecodedBytesLimit(), c.budget);
    EXPECT_EQ(Doc().FrameCount(), 2);
  }
}

TEST_F(TestCommand, EditingTheDocumentLeavesThePreviewUntilTestIsPressedAgain) {
  AddFrames({{20, 10}, {20, 10}});
  Form().onTestClicked();
  Form().onAddClicked();  // a third frame
  Form().onDeleteClicked();  // deleted again, then
  Form().onAddClicked();
  Form().onAddClicked();
  EXPECT_EQ(Doc().FrameCount(), 4);
  EXPECT_EQ(Animator().Image().FrameCount(), 2);
  Form().onTestClicked();
  EXPECT_EQ(Animator().Image().FrameCount(), 4);
}

TEST_F(TestCommand, FitsTheClientAreaToTheLargestFrame) {
  struct Case {
    std::vector<QSize> frames;
    QSize client;
  } const kCases[] = {
      // The picture's area below the tool bar and above the status bar
      // (48 pixels together) holds the whole frame.
      {{{400, 300}, {400, 300}}, {400, 348}},
      {{{100, 80}, {100, 80}}, {237, 170}},
      // Width and height come from different frames.
      {{{300, 50}, {60, 200}}, {300, 248}},
      // Only one side grows.
      {{{240, 20}, {10, 10}}, {240, 170}},
      {{{10, 130}, {10, 10}}, {237, 178}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.client.width() << " x " << c.client.height());
    Form().onNewClicked();
    AddFrames(c.frames);
    Form().onTestClicked();
    EXPECT_EQ(Preview().size(), c.client);
    Preview().layout()->activate();
    // The tool bar and the status bar take 48 pixels of the height.
    EXPECT_EQ(Preview().animatorView->size(), QSize(c.client.width(), c.client.height() - 48));
  }
  // A smaller document brings the window back to its own size.
  Form().onNewClicked();
  AddFrames({{30, 30}, {30, 30}});
  Form().onTestClicked();
  EXPECT_EQ(Preview().size(), QSize(237, 170));
  // Frames without pictures count as 0 x 0 and show nothing.
  Form().onNewClicked();
  Form().onAddClicked();
  Form().onAddClicked();
  Form().onTestClicked();
  EXPECT_EQ(Preview().size(), QSize(237, 170));
  EXPECT_EQ(Animator().Image().FrameCount(), 2);
  Screen();
  QCoreApplication::processEvents();  // a failed paint reports through the event loop
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(TestCommand, CentresTheWindowOnTheScreen) {
  AddFrames({{400, 300}, {400, 300}});
  Preview().move(0, 0);
  Form().onTestClicked();
  const QRect area = Preview().screen()->availableGeometry();
  const QRect outer = Preview().frameGeometry();
  EXPECT_LE(std::abs(outer.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(outer.center().y() - area.center().y()), 1);
}

// ---- Buttons --------------------------------------------------------------------

using PreviewButtons = PreviewTest;

TEST_F(PreviewButtons, EnabledStatesFollowStartStopTestAndClose) {
  AddFrames({{20, 10}, {20, 10}, {20, 10}});
  const Buttons all_on{true, true, true, true, true, true};
  EXPECT_EQ(States(), all_on);  // the window starts with every button enabled

  struct Step {
    const char* action;
    std::function<void()> run;
    Buttons expected;
    bool animating;
    bool visible;
  } const kSteps[] = {
      {"Test", [this] { Form().onTestClicked(); }, {true, false, true, true, true, true},
       false, true},
      {"Start", [this] { Preview().onStartClicked(); }, {false, true, false, false, false, false},
       true, true},
      // Test while playing replaces the copy and keeps playing; only Stop
      // goes off.
      {"Test while playing", [this] { Form().onTestClicked(); },
       {false, false, false, false, false, false}, true, true},
      {"Close while playing", [this] { Preview().onCloseClicked(); },
       {true, false, false, false, false, false}, false, false},
      {"Test again", [this] { Form().onTestClicked(); }, {true, false, false, false, false, false},
       false, true},
      {"Start", [this] { Preview().onStartClicked(); }, {false, true, false, false, false, false},
       true, true},
      {"Stop", [this] { Preview().onStopClicked(); }, {true, false, true, true, true, true}, false,
       true},
      {"Start", [this] { Preview().onStartClicked(); }, {false, true, false, false, false, false},
       true, true},
      // The window's own frame closes it the same way.
      {"closing the window", [this] { Preview().close(); }, {true, false, false, false, false, false},
       false, false},
  };
  for (const Step& step : kSteps) {
    step.run();
    EXPECT_EQ(States(), step.expected) << step.action;
    EXPECT_EQ(Animator().Animate(), step.animating) << step.action;
    EXPECT_EQ(Preview().isVisible(), step.visible) << step.action;
  }
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PreviewButtons, SteppingMovesWithinTheFramesOnly) {
  AddFrames({{20, 10}, {20, 10}, {20, 10}, {20, 10}});
  GoTo(1);
  Form().onTestClicked();
  ASSERT_EQ(Animator().FrameIndex(), 3);  // the active frame: the one added last

  struct Step {
    const char* action;
    void (PreviewWindow::*handler)();
    int frame;
  } const kSteps[] = {
      {"Next on the last frame", &PreviewWindow::onNextClicked, 3},
      {"First", &PreviewWindow::onFirstClicked, 0},
      {"Previous on frame 0", &PreviewWindow::onPreviousClicked, 0},
      {"Next", &PreviewWindow::onNextClicked, 1},
      {"Next", &PreviewWindow::onNextClicked, 2},
      {"Previous", &PreviewWindow::onPreviousClicked, 1},
      {"Last", &PreviewWindow::onLastClicked, 3},
  };
  for (const Step& step : kSteps) {
    (Preview().*step.handler)();
    EXPECT_EQ(Animator().FrameIndex(), step.frame) << step.action;
  }
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PreviewButtons, HelpTurnsTheHelpWindowToItsTestingPage) {
  Preview().onHelpClicked();
  EXPECT_TRUE(windows_->Help().isVisible());
  EXPECT_EQ(windows_->Help().Page(), 8);
}

// ---- Playback -----------------------------------------------------------------

// The timer's worker sleeps on the hand-moved clock and hands its ticks to a
// hand-pumped main loop, which this thread (the GUI thread) runs: playback
// goes tick by tick, and no test waits for real time to pass.
class PreviewPlayback : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    SetMainLoop(&ticks_);
  }
  void TearDown() override {
    PreviewTest::TearDown();
    SetMainLoop(nullptr);
  }

  // Lets the worker fall asleep toward its next tick, moves the clock to it
  // and runs the tick as the event loop would.
  void Tick() {
    const int64_t deadline = preview_clock_.WaitForSleeper();
    ASSERT_GE(deadline, 0) << "the timer sleeps toward no tick";
    preview_clock_.Advance(deadline - preview_clock_.NowMs());
    ASSERT_TRUE(ticks_.WaitForWork()) << "no tick came at " << deadline;
    ticks_.RunPending();
  }

  // The worker waits for playback to be wanted again, so that no tick can
  // come however far the clock moves.
  bool TimerSuspended() {
    return test::WaitFor(
        [this] { return Animator().AnimationTimer().State() == TAnimTimer::WorkerState::kSuspended; });
  }

  test::ManualMainLoop ticks_;
};

TEST_F(PreviewPlayback, NonLoopingDocumentPlaysOnceThroughTheEventLoopAndStopsOnFrameZero) {
  AddFrames({{20, 10}, {20, 10}, {20, 10}});  // delay 0: shown for 50 ms each
  Doc().SetRepeating(false);
  Form().onTestClicked();
  Preview().onFirstClicked();  // First
  ASSERT_EQ(Animator().FrameIndex(), 0);

  std::vector<int> shown;
  std::vector<int64_t> shown_at;
  int stops = 0;
  Animator().OnFrameChanged = [&](TGIFAnimator* a) {
    shown.push_back(a->FrameIndex());
    shown_at.push_back(preview_clock_.NowMs());
  };
  Animator().OnStop = [&, window = Animator().OnStop](TGIFAnimator* a) {
    window(a);
    ++stops;
  };
  Preview().onStartClicked();
  ASSERT_TRUE(Animator().Animate());
  for (int i = 0; i < 3 && Animator().Animate(); ++i) Tick();
  EXPECT_FALSE(Animator().Animate()) << "playback never stopped";
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(shown_at, (std::vector<int64_t>{50, 100, 150}));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(Animator().FrameIndex(), 0);
  EXPECT_TRUE(TimerSuspended());
  // Stopping by itself shows the stopped state.
  EXPECT_EQ(States(), (Buttons{true, false, true, true, true, true}));
  Preview().onStopClicked();
  EXPECT_EQ(States(), (Buttons{true, false, true, true, true, true}));
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PreviewPlayback, LoopingDocumentWrapsAndGoesOnUntilStop) {
  AddFrames({{20, 10}, {20, 10}});
  Doc().SetRepeating(true);
  Doc().SetRepeatTimes(0);  // without end
  Form().onTestClicked();
  std::vector<int> shown;
  Animator().OnFrameChanged = [&](TGIFAnimator* a) { shown.push_back(a->FrameIndex()); };
  Preview().onStartClicked();
  for (int i = 0; i < 4; ++i) Tick();
  Preview().onStopClicked();
  EXPECT_FALSE(Animator().Animate());
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 1}));
  // No step after Stop, however much time passes.
  ASSERT_TRUE(TimerSuspended());
  preview_clock_.Advance(60000);
  ticks_.RunPending();
  EXPECT_EQ(shown.size(), 4u);
}

TEST_F(PreviewPlayback, HiddenWindowDoesNotStep) {
  AddFrames({{20, 10}, {20, 10}});
  Form().onTestClicked();
  int steps = 0;
  Animator().OnFrameChanged = [&](TGIFAnimator*) { ++steps; };
  Preview().onStartClicked();
  Preview().hide();  // hidden without onClose: the animator keeps its Animate
  ASSERT_TRUE(Animator().Animate());
  // The ticks come and step nothing.
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(steps, 0);
  EXPECT_TRUE(Animator().Animate());
}

TEST_F(PreviewPlayback, ALoopingDocumentWithAFrameThatCannotBeDecodedReportsOnceAndStops) {
  // Frame 1 claims 65535 x 65535 pixels, more than a bitmap may hold. The
  // animation loops: without a stop, each pass would meet frame 1 again
  // (and a modal box would keep the ticks coming inside it).
  const test::Bytes gif = test::GifBuilder()
                              .Header()
                              .Screen(test::ScreenOf(3, 1, test::ColorTableDesc{test::kFourColors}))
                              .Image(test::ImageOf(3, 1, {0, 0, 0}))
                              .Image(test::RawImageOf(65535, 65535, {2, 0}))
                              .Image(test::ImageOf(3, 1, {1, 1, 1}))
                              .Trailer()
                              .Build();
  TMemoryStream stream = test::StreamOf(gif);
  TGIFImage doc;
  doc.LoadFromStream(stream);
  ASSERT_EQ(doc.FrameCount(), 3);
  doc.SetRepeating(true);
  doc.SetRepeatTimes(0);
  Preview().TestDocument(doc);
  Preview().onStartClicked();
  Tick();  // frame 1: its paint fails
  EXPECT_EQ(Animator().FrameIndex(), 1);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Frame 1 (65535 x 65535) is too large."}));
  EXPECT_FALSE(Animator().Animate());
  EXPECT_TRUE(TimerSuspended());
  EXPECT_EQ(States(), (Buttons{true, false, true, true, true, true}));
  // Nothing more comes, however much time passes.
  preview_clock_.Advance(60000);
  ticks_.RunPending();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(ui_.errors.size(), 1u);
  EXPECT_EQ(Animator().FrameIndex(), 1);
}

TEST_F(PreviewPlayback, TheStatusBarCountsTheFramesWithTheirDelays) {
  AddFrames({{20, 10}, {20, 10}, {20, 10}});
  Doc().FrameAt(0)->SetDelay(70);
  Doc().FrameAt(1)->SetDelay(120);
  Doc().FrameAt(2)->SetDelay(0);
  Doc().SetRepeating(true);
  Form().onTestClicked();
  Preview().onFirstClicked();
  EXPECT_EQ(Preview().FrameCounterText(), QStringLiteral("Кадр 1/3, 70 мс"));
  Preview().onNextClicked();
  EXPECT_EQ(Preview().FrameCounterText(), QStringLiteral("Кадр 2/3, 120 мс"));
  Preview().onStartClicked();
  Tick();
  EXPECT_EQ(Preview().FrameCounterText(), QStringLiteral("Кадр 3/3, 0 мс"));
  Tick();
  EXPECT_EQ(Preview().FrameCounterText(), QStringLiteral("Кадр 1/3, 70 мс"));
  // A hint in the status bar leaves the counter as it is.
  QStatusTipEvent tip(QStringLiteral("Стоп"));
  QApplication::sendEvent(&Preview(), &tip);
  EXPECT_EQ(Preview().StatusText(), QStringLiteral("Стоп"));
  EXPECT_EQ(Preview().FrameCounterText(), QStringLiteral("Кадр 1/3, 70 мс"));
  Preview().onStopClicked();
  // An empty document shows no counter.
  TGIFImage empty;
  Preview().TestDocument(empty);
  EXPECT_EQ(Preview().FrameCounterText(), QString());
}

TEST_F(PreviewPlayback, KeysDoWhatTheirButtonsDo) {
  AddFrames({{20, 10}, {20, 10}, {20, 10}, {20, 10}});
  Doc().SetRepeating(true);
  Form().onTestClicked();
  Preview().onFirstClicked();
  auto press = [this](Qt::Key key) {
    // To the focused control when there is one, as the user's key goes.
    QWidget* target = Preview().focusWidget() ? Preview().focusWidget() : &Preview();
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &up);
  };
  struct Step {
    const char* key_name;
    Qt::Key key;
    int frame;
    bool playing;
  } const kSteps[] = {
      {"End", Qt::Key_End, 3, false},
      {"Right on the last frame", Qt::Key_Right, 3, false},
      {"Home", Qt::Key_Home, 0, false},
      {"Right", Qt::Key_Right, 1, false},
      {"Right", Qt::Key_Right, 2, false},
      {"Left", Qt::Key_Left, 1, false},
      {"Space starts", Qt::Key_Space, 1, true},
      // While playing the stepping keys do nothing, as their buttons.
      {"Home while playing", Qt::Key_Home, 1, true},
      {"Space stops", Qt::Key_Space, 1, false},
  };
  for (const Step& step : kSteps) {
    press(step.key);
    EXPECT_EQ(Animator().FrameIndex(), step.frame) << step.key_name;
    EXPECT_EQ(Animator().Animate(), step.playing) << step.key_name;
  }
  EXPECT_EQ(States(), (Buttons{true, false, true, true, true, true}));
  Preview().startButton->setFocus();
  press(Qt::Key_Space);
  EXPECT_TRUE(Animator().Animate());
  press(Qt::Key_Escape);
  EXPECT_FALSE(Animator().Animate());
  EXPECT_FALSE(Preview().isVisible());
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PreviewPlayback, ARepeatCountPlaysThatManyMorePassesThenShowsTheStoppedState) {
  AddFrames({{20, 10}, {20, 10}});
  Doc().SetRepeating(true);
  Doc().SetRepeatTimes(1);
  Form().onTestClicked();
  Preview().onFirstClicked();
  std::vector<int> shown;
  Animator().OnFrameChanged = [&](TGIFAnimator* a) { shown.push_back(a->FrameIndex()); };
  Preview().onStartClicked();
  for (int i = 0; i < 4 && Animator().Animate(); ++i) Tick();
  EXPECT_EQ(shown, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_FALSE(Animator().Animate());
  EXPECT_EQ(States(), (Buttons{true, false, true, true, true, true}));
}

// ---- Painting -----------------------------------------------------------------

using PreviewPainting = PreviewTest;

TEST_F(PreviewPainting, ShowsTheFrameCentredAndTheParentThroughTransparentParts) {
  // The animator's own colour is told apart from the window's face behind it.
  const QColor own(255, 255, 0);
  const QColor face = ToQColor(clBtnFace);
  QPalette palette = Preview().animatorView->palette();
  palette.setColor(QPalette::Window, own);
  Preview().animatorView->setPalette(palette);

  // 237 x 122 animator area; a 20 x 10 picture starts at (108, 56).
  const QPoint inside(110, 58), margin(5, 5);
  struct Case {
    const char* name;
    // Both frames keyed by red: frame 0 (all red) vanishes. The key colour
    // of a composition is that of the document's active frame (frame 1).
    bool keyed;
    int frame;
    QColor inside, margin;
  } const kCases[] = {
      {"opaque, frame 1", false, 1, Qt::blue, own},
      {"opaque, frame 0", false, 0, Qt::red, own},
      {"transparent, frame 0 keyed out", true, 0, face, face},
      {"transparent, frame 1 over it", true, 1, Qt::blue, face},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Form().onNewClicked();
    AddFrames({{20, 10}, {20, 10}}, {clRed, clBlue});
    if (c.keyed) {
      Doc().FrameAt(0)->SetKeyColor(clRed);
      Doc().FrameAt(1)->SetKeyColor(clRed);
    }
    Form().onTestClicked();
    Animator().SetFrameIndex(c.frame);
    ASSERT_EQ(Preview().animatorView->size(), QSize(237, 122));
    const QImage screen = Screen();
    EXPECT_EQ(QColor(screen.pixel(inside)), c.inside);
    EXPECT_EQ(QColor(screen.pixel(margin)), c.margin);
    // The picture's edges: last pixel in, first pixel out.
    EXPECT_EQ(QColor(screen.pixel(127, 65)), c.inside);
    EXPECT_EQ(QColor(screen.pixel(128, 65)), c.margin);
  }

  // An empty document paints nothing of its own.
  TGIFImage empty;
  Preview().TestDocument(empty);
  const QImage screen = Screen();
  EXPECT_EQ(QColor(screen.pixel(inside)), face);
  EXPECT_EQ(QColor(screen.pixel(margin)), face);
}

TEST_F(PreviewPainting, AFrameThatCannotBeDecodedIsReportedOnceAndTheOthersStillShow) {
  // Frame 1 claims 65535 x 65535 pixels, more than a bitmap may hold.
  const test::Bytes gif = test::GifBuilder()
                              .Header()
                              .Screen(test::ScreenOf(3, 1, test::ColorTableDesc{test::kFourColors}))
                              .Image(test::ImageOf(3, 1, {0, 0, 0}))
                              .Image(test::RawImageOf(65535, 65535, {2, 0}))
                              .Trailer()
                              .Build();
  TMemoryStream stream = test::StreamOf(gif);
  TGIFImage doc;
  doc.LoadFromStream(stream);
  ASSERT_EQ(doc.FrameCount(), 2);
  Preview().show();
  Animator().SetImage(&doc);
  ASSERT_EQ(Animator().FrameIndex(), 0);

  // 237 x 122 animator area; the 3 x 1 picture starts at (117, 60).
  const QPoint picture(118, 60);
  EXPECT_EQ(QColor(Screen().pixel(picture)), QColor(Qt::red));
  Animator().SetFrameIndex(1);
  // The window's face where the picture would be; the error box does not
  // open inside the paint but from the event loop, once for repeated paints.
  EXPECT_EQ(QColor(Screen().pixel(picture)), ToQColor(clBtnFace));
  EXPECT_TRUE(ui_.errors.empty());
  for (int paint = 0; paint < 3; ++paint) {
    QCoreApplication::processEvents();
    EXPECT_EQ(QColor(Screen().pixel(picture)), ToQColor(clBtnFace));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"Frame 1 (65535 x 65535) is too large."}));
  Animator().SetFrameIndex(0);
  EXPECT_EQ(QColor(Screen().pixel(picture)), QColor(Qt::red));
  QCoreApplication::processEvents();
  EXPECT_EQ(ui_.errors.size(), 1u);
}

}  // namespace
}  // namespace fw::testing
