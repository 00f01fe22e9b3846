#include "app/windows/preview_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QScreen>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editor/command_guard.h"
#include "app/qt/animator_widget.h"
#include "app/qt/keyboard_commands.h"
#include "app/qt/qt_bitmap.h"
#include "app/widgets/flat_button.h"
#include "app/windows/help_window.h"
#include "gif/gif_image.h"
#include "playback/gif_animator.h"

namespace fw {

namespace {

// Marks a stop the window's own command makes, for the scope.
class StopGuard {
 public:
  explicit StopGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~StopGuard() { flag_ = was_; }
  StopGuard(const StopGuard&) = delete;
  StopGuard& operator=(const StopGuard&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// A divider between groups of tool-bar buttons: an etched vertical line in
// the middle of its width.
QFrame* MakeDivider(QWidget* parent, int x, int width, int height) {
  auto* divider = new QFrame(parent);
  divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  divider->setGeometry(x + width / 2 - 1, 2, 2, height - 4);
  return divider;
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* owner, UiServices& ui, TimerClock* clock)
    : ToolWindow(owner, QStringLiteral("Framewell - GIF View"), kClientWidth, kClientHeight, true), ui_(ui) {
  setObjectName(QStringLiteral("previewWindow"));
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(face);

  BuildToolBar();

  animatorView = new TAnimatorWidget(this, clock);
  animatorView->setObjectName(QStringLiteral("animatorView"));
  animatorView->Animator().SetCenter(true);
  // Last and Previous right after Test then walk back only a few frames.
  animatorView->Animator().SetComposeAhead(true);

  statusBar = new QLabel(this);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setFixedHeight(kStatusBarHeight);
  statusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  statusBar->setIndent(2);

  // The frame counter: a panel of its own at the right of the status bar,
  // so that the hints do not hide it.
  frameCounter = new QLabel(this);
  frameCounter->setObjectName(QStringLiteral("frameCounter"));
  frameCounter->setFixedHeight(kStatusBarHeight);
  frameCounter->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  frameCounter->setIndent(2);
  frameCounter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* status_row = new QHBoxLayout;
  status_row->setContentsMargins(0, 0, 0, 0);
  status_row->setSpacing(0);
  status_row->addWidget(statusBar, 1);
  status_row->addWidget(frameCounter);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolBar);
  layout->addWidget(animatorView, 1);
  layout->addLayout(status_row);
  // The layout would otherwise hold the window at its widgets' wishes; the
  // window's size is set by Test and by the user alone.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  resize(kClientWidth, kClientHeight);

  // The counter follows every change of the frame on screen, and the
  // buttons show the stopped state when playback stops by itself (at the
  // end of its last pass, or at a frame that cannot be shown); Stop and
  // Close set the buttons themselves.
  TGIFAnimator& animator = animatorView->Animator();
  animator.OnFrameChanged = [this](TGIFAnimator*) { UpdateFrameCounter(); };
  animator.OnChange = [this](TGIFAnimator*) { UpdateFrameCounter(); };
  animator.OnStop = [this](TGIFAnimator*) {
    if (!stopping_) ShowStopped();
  };
  UpdateFrameCounter();
  BuildKeys();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::BuildToolBar() {
  toolBar = new QFrame(this);
  toolBar->setObjectName(QStringLiteral("toolBar"));
  toolBar->setFixedHeight(kToolBarHeight);
  toolBar->setFrameStyle(QFrame::NoFrame);

  // Left to right: a 4-pixel separator, Start, Stop, a divider, the four
  // stepping buttons, a divider, Help, Close. Buttons are 23 high, centred
  // in the bar.
  constexpr int kButtonHeight = 23;
  constexpr int kDividerWidth = 8;
  const int y = (kToolBarHeight - kButtonHeight) / 2;
  int x = 4;
  auto place = [&](QToolButton* button, int width) {
    button->setGeometry(x, y, width, kButtonHeight);
    x += width;
  };
  auto divider = [&] {
    MakeDivider(toolBar, x, kDividerWidth, kToolBarHeight);
    x += kDividerWidth;
  };

  // The buttons of a group, left to right, with their widths.
  using P = PreviewWindow;
  struct Tool {
    FlatButton<PreviewWindow> button;
    int width;
  };
  const Tool kPlayback[] = {
      {{&P::startButton, "startButton", "play", "", "Старт", &P::onStartClicked}, 21},
      {{&P::stopButton, "stopButton", "stop", "", "Стоп", &P::onStopClicked}, 24},
  };
  const Tool kStepping[] = {
      {{&P::firstButton, "firstButton", "first", "", "Первый кадр", &P::onFirstClicked}, 23},
      {{&P::previousButton, "previousButton", "back", "", "Предыдущий кадр", &P::onPreviousClicked}, 23},
      {{&P::nextButton, "nextButton", "forward", "", "Следующий кадр", &P::onNextClicked}, 23},
      {{&P::lastButton, "lastButton", "last", "", "Последний кадр", &P::onLastClicked}, 23},
  };
  const Tool kWindow[] = {
      {{&P::helpButton, "helpButton", "help", "", "Помощь", &P::onHelpClicked}, 23},
      {{&P::closeButton, "closeButton", "", "Закрыть", "Закрыть", &P::onCloseClicked}, 53},
  };
  auto group = [&](const auto& tools) {
    for (const Tool& tool : tools) place(MakeFlatButton(this, toolBar, tool.button), tool.width);
  };
  group(kPlayback);
  divider();
  group(kStepping);
  divider();
  group(kWindow);
  QPalette black_caption = closeButton->palette();
  black_caption.setColor(QPalette::ButtonText, Qt::black);
  closeButton->setPalette(black_caption);
}

void PreviewWindow::BuildKeys() {
  // Each key does what its button does, and only while that button can be
  // pressed (the stepping keys do nothing while playing). Space starts or
  // stops, whichever can be done; Close is always there to carry it.
  new KeyboardCommands(this, {
      {QKeyCombination(Qt::Key_Space), closeButton,
       [this] {
         if (stopButton->isEnabled()) {
           onStopClicked();
         } else if (startButton->isEnabled()) {
           onStartClicked();
         }
       },
       false},
      {QKeyCombination(Qt::Key_Left), previousButton, nullptr, false},
      {QKeyCombination(Qt::Key_Right), nextButton, nullptr, false},
      {QKeyCombination(Qt::Key_Home), firstButton, nullptr, false},
      {QKeyCombination(Qt::Key_End), lastButton, nullptr, false},
      {QKeyCombination(Qt::Key_Escape), closeButton, nullptr, false},
  });
}

void PreviewWindow::UpdateFrameCounter() {
  TGIFAnimator& animator = animatorView->Animator();
  const int32_t count = animator.Image().FrameCount();
  const int32_t index = animator.FrameIndex();
  QString text;
  if (count > 0 && index >= 0 && index < count) {
    text = QStringLiteral("Кадр %1/%2, %3 мс")
               .arg(index + 1)
               .arg(count)
               .arg(animator.Image().FrameAt(index)->Delay());
  }
  frameCounter->setText(text);
  frameCounter->setAccessibleName(text);
}

QString PreviewWindow::FrameCounterText() const { return frameCounter->text(); }

void PreviewWindow::ShowStopped() {
  startButton->setEnabled(true);
  SetSteppingEnabled(true);
  stopButton->setEnabled(false);
}

TGIFAnimator& PreviewWindow::Animator() { return animatorView->Animator(); }

QString PreviewWindow::StatusText() const { return statusBar->text(); }

bool PreviewWindow::event(QEvent* event) {
  // The hint of the control under the mouse pointer is the status bar's
  // only text.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    statusBar->setText(tip);
    statusBar->setAccessibleName(tip);
    return true;
  }
  return ToolWindow::event(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  onClose();
  event->accept();
}

void PreviewWindow::SetSteppingEnabled(bool enabled) {
  for (QToolButton* button : {firstButton, previousButton, nextButton, lastButton}) button->setEnabled(enabled);
}

void PreviewWindow::CenterOnScreen() {
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
  }
}

// ---- Test -----------------------------------------------------------------------

void PreviewWindow::TestDocument(TGIFImage& document) {
  TGIFAnimator& animator = Animator();
  animator.SetImage(nullptr);
  animator.SetTransparent(document.GetTransparent());
  // A repeating document plays its repeat count's passes more, as a
  // browser does (0: without end); one that does not repeat plays once.
  animator.SetLoop(document.Repeating());
  animator.SetRepeatCount(document.RepeatTimes());
  animator.SetImage(&document);
  stopButton->setEnabled(false);

  // The picture's area between the tool bar and the status bar grows to
  // the largest frame (and the logical screen it is shown on); the window
  // never shrinks below its own size.
  resize(kClientWidth, kClientHeight);
  int widest = 0;
  int tallest = 0;
  if (document.FrameCount() > 0) {
    widest = std::max(widest, int(document.LogicalWidth()));
    tallest = std::max(tallest, int(document.LogicalHeight()));
  }
  for (int32_t i = 0; i < document.FrameCount(); ++i) {
    TGIFFrame* frame = document.FrameAt(i);
    widest = std::max(widest, int(frame->FrameWidth()));
    tallest = std::max(tallest, int(frame->FrameHeight()));
  }
  const int bars = kToolBarHeight + kStatusBarHeight;
  int new_width = std::max(width(), widest);
  int new_height = std::max(height(), tallest + bars);
  // Never past the screen: a file may declare frames of 65535 x 65535, and a
  // window of that size only costs its backing store, showing nothing more.
  if (const QScreen* on = screen(); on != nullptr && on->availableGeometry().isValid()) {
    new_width = std::min(new_width, std::max(width(), on->availableGeometry().width()));
    new_height = std::min(new_height, std::max(height(), on->availableGeometry().height()));
  }
  resize(new_width, new_height);

  show();
  raise();
  CenterOnScreen();
}

// ---- Tool bar -------------------------------------------------------------------

void PreviewWindow::onStartClicked() { SetPlaying(true); }
void PreviewWindow::onStopClicked() { SetPlaying(false); }

void PreviewWindow::SetPlaying(bool playing) {
  RunCommand(ui_, [this, playing] {
    StopGuard guard(stopping_);
    Animator().SetAnimate(playing);
    // While playing only Stop (and Help, Close) can be pressed.
    startButton->setEnabled(!playing);
    SetSteppingEnabled(!playing);
    stopButton->setEnabled(playing);
  });
}

// Steps outside the frames are refused by the animator.
void PreviewWindow::onFirstClicked() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(0); });
}

void PreviewWindow::onPreviousClicked() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(Animator().FrameIndex() - 1); });
}

void PreviewWindow::onNextClicked() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(Animator().FrameIndex() + 1); });
}

void PreviewWindow::onLastClicked() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(Animator().Image().FrameCount() - 1); });
}

void PreviewWindow::onHelpClicked() {
  if (help_) help_->ShowOnTop(kPreviewHelpPage);
}

void PreviewWindow::onCloseClicked() {
  StopForClose();
  close();
}

void PreviewWindow::onClose() {
  StopForClose();
  // The window goes away even when stopping failed.
  hide();
}

void PreviewWindow::StopForClose() {
  RunCommand(ui_, [this] {
    {
      StopGuard guard(stopping_);
      Animator().SetAnimate(false);
    }
    stopButton->setEnabled(false);
    startButton->setEnabled(true);
  });
}

}  // namespace fw
