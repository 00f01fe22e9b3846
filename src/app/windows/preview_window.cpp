#include "app/windows/preview_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QScreen>
#include <QStatusTipEvent>
#include <QVBoxLayout>

#include "app/qt/animator_widget.h"
#include "app/editor/command_guard.h"
#include "app/windows/help_window.h"
#include "app/qt/qt_bitmap.h"
#include "app/widgets.h"
#include "gif/gif_image.h"
#include "playback/gif_animator.h"

namespace fw {

namespace {

// A divider between groups of tool-bar buttons: an etched vertical line in
// the middle of its width.
QFrame* MakeDivider(QWidget* parent, int x, int width, int height) {
  auto* divider = new QFrame(parent);
  divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  divider->setGeometry(x + width / 2 - 1, 2, 2, height - 4);
  return divider;
}

}  // namespace

TForm2::TForm2(QWidget* owner, UiServices& ui)
    : TToolForm(owner, QStringLiteral("Framewell - GIF View"), kClientWidth, kClientHeight, true), ui_(ui) {
  setObjectName(QStringLiteral("Form2"));
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(face);

  BuildToolBar();

  GIFAnimator1 = new TAnimatorWidget(this);
  GIFAnimator1->setObjectName(QStringLiteral("GIFAnimator1"));
  GIFAnimator1->Animator().SetCenter(true);

  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setFixedHeight(kStatusBarHeight);
  StatusBar1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusBar1->setIndent(2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(GIFAnimator1, 1);
  layout->addWidget(StatusBar1);
  // The layout would otherwise hold the window at its widgets' wishes; the
  // window's size is set by Test and by the user alone.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  resize(kClientWidth, kClientHeight);

  connect(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &TForm2::SpeedButton5Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TForm2::SpeedButton4Click);
  connect(SpeedButton6, &QToolButton::clicked, this, &TForm2::SpeedButton6Click);
  connect(SpeedButton7, &QToolButton::clicked, this, &TForm2::SpeedButton7Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
  connect(SpeedButton8, &QToolButton::clicked, this, &TForm2::SpeedButton8Click);
}

TForm2::~TForm2() = default;

void TForm2::BuildToolBar() {
  ToolBar1 = new QFrame(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setFixedHeight(kToolBarHeight);
  ToolBar1->setFrameStyle(QFrame::NoFrame);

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
    MakeDivider(ToolBar1, x, kDividerWidth, kToolBarHeight);
    x += kDividerWidth;
  };

  SpeedButton1 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton1"), QStringLiteral("play"), QString(),
                                 QStringLiteral("Старт"));
  SpeedButton2 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton2"), QStringLiteral("stop"), QString(),
                                 QStringLiteral("Стоп"));
  SpeedButton5 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton5"), QStringLiteral("first"), QString(),
                                 QStringLiteral("Первый кадр"));
  SpeedButton4 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton4"), QStringLiteral("back"), QString(),
                                 QStringLiteral("Предыдущий кадр"));
  SpeedButton6 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton6"), QStringLiteral("forward"), QString(),
                                 QStringLiteral("Следующий кадр"));
  SpeedButton7 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton7"), QStringLiteral("last"), QString(),
                                 QStringLiteral("Последний кадр"));
  SpeedButton3 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton3"), QStringLiteral("help"), QString(),
                                 QStringLiteral("Помощь"));
  SpeedButton8 = MakeSpeedButton(ToolBar1, QStringLiteral("SpeedButton8"), QString(), QStringLiteral("Закрыть"),
                                 QStringLiteral("Закрыть"));
  QPalette black_caption = SpeedButton8->palette();
  black_caption.setColor(QPalette::ButtonText, Qt::black);
  SpeedButton8->setPalette(black_caption);

  place(SpeedButton1, 21);
  place(SpeedButton2, 24);
  divider();
  place(SpeedButton5, 23);
  place(SpeedButton4, 23);
  place(SpeedButton6, 23);
  place(SpeedButton7, 23);
  divider();
  place(SpeedButton3, 23);
  place(SpeedButton8, 53);
}

TGIFAnimator& TForm2::Animator() { return GIFAnimator1->Animator(); }

bool TForm2::event(QEvent* event) {
  // The hint of the control under the mouse pointer is the status bar's
  // only text.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    StatusBar1->setText(tip);
    StatusBar1->setAccessibleName(tip);
    return true;
  }
  return TToolForm::event(event);
}

void TForm2::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TForm2::SetSteppingEnabled(bool enabled) {
  for (QToolButton* button : {SpeedButton5, SpeedButton4, SpeedButton6, SpeedButton7}) button->setEnabled(enabled);
}

void TForm2::CenterOnScreen() {
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    const QRect outer = frameGeometry();
    move(area.center() - QPoint(outer.width() / 2, outer.height() / 2));
  }
}

// ---- Test -----------------------------------------------------------------------

void TForm2::TestDocument(TGIFImage& document) {
  TGIFAnimator& animator = Animator();
  animator.SetImage(nullptr);
  animator.SetTransparent(document.GetTransparent());
  // A repeating document loops without end here, whatever its repeat count.
  animator.SetLoop(document.Repeating());
  animator.SetImage(&document);
  SpeedButton2->setEnabled(false);

  // The client area grows to the largest frame; it never shrinks below the
  // window's own size. The tool bar and the status bar are part of it.
  resize(kClientWidth, kClientHeight);
  int widest = 0;
  int tallest = 0;
  for (int32_t i = 0; i < document.FrameCount(); ++i) {
    TGIFFrame* frame = document.FrameAt(i);
    widest = std::max(widest, int(frame->FrameWidth()));
    tallest = std::max(tallest, int(frame->FrameHeight()));
  }
  resize(std::max(width(), widest), std::max(height(), tallest));

  show();
  raise();
  CenterOnScreen();
}

// ---- Tool bar -------------------------------------------------------------------
// Each handler runs as a command: a failure (a frame that cannot be decoded,
// say) is shown in the error box, and the steps before it keep their effect.

void TForm2::SpeedButton1Click() {
  RunCommand(ui_, [this] {
    Animator().SetAnimate(true);
    SpeedButton1->setEnabled(false);
    SetSteppingEnabled(false);
    SpeedButton2->setEnabled(true);
  });
}

void TForm2::SpeedButton2Click() {
  RunCommand(ui_, [this] {
    Animator().SetAnimate(false);
    SpeedButton1->setEnabled(true);
    SetSteppingEnabled(true);
    SpeedButton2->setEnabled(false);
  });
}

// Steps outside the frames are refused by the animator.
void TForm2::SpeedButton5Click() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(0); });
}

void TForm2::SpeedButton4Click() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(Animator().FrameIndex() - 1); });
}

void TForm2::SpeedButton6Click() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(Animator().FrameIndex() + 1); });
}

void TForm2::SpeedButton7Click() {
  RunCommand(ui_, [this] { Animator().SetFrameIndex(Animator().Image().FrameCount() - 1); });
}

void TForm2::SpeedButton3Click() {
  if (!help_) return;
  help_->ShowPage(kPreviewHelpPage);
  help_->show();
  help_->raise();
}

void TForm2::SpeedButton8Click() {
  RunCommand(ui_, [this] {
    Animator().SetAnimate(false);
    SpeedButton2->setEnabled(false);
    SpeedButton1->setEnabled(true);
  });
  close();
}

void TForm2::FormClose() {
  RunCommand(ui_, [this] {
    Animator().SetAnimate(false);
    SpeedButton2->setEnabled(false);
    SpeedButton1->setEnabled(true);
  });
  // The window goes away even when stopping failed.
  hide();
}

}  // namespace fw
