// PreviewWindow (TForm2), "Framewell - GIF View": an animator that fills the
// space between a tool bar and a status bar. The main window's Test command
// hands it a copy of the document; the tool bar starts and stops playback
// and steps through the frames by hand. The window keeps no state of its
// own: the animator holds the copy and the frame on screen, the buttons'
// enabled states show the playback state.
#pragma once

#include <QString>

#include "app/editor/ui_services.h"
#include "app/windows/tool_window.h"

class QFrame;
class QLabel;
class QToolButton;

namespace fw {

class HelpWindow;
class TAnimatorWidget;
class TGIFAnimator;
class TGIFImage;
class TimerClock;

// The message of the Test command for a document of one frame.
inline constexpr const char* kOneFrameTestMessage =
    "Тестирование невозможно, так как создан\nтолько один кадр, т.е. GIF не анимированный.";

class PreviewWindow : public ToolWindow {
  Q_OBJECT

 public:
  // The window's size before the Test command fits it to the frames.
  static constexpr int kClientWidth = 237;
  static constexpr int kClientHeight = 170;
  static constexpr int kToolBarHeight = 29;
  static constexpr int kStatusBarHeight = 19;

  // The animator's timer sleeps on `clock` (null: the steady clock).
  PreviewWindow(QWidget* owner, UiServices& ui, TimerClock* clock = nullptr);
  ~PreviewWindow() override;

  // The help window that Help turns to its testing page.
  void SetHelpWindow(HelpWindow* help) { help_ = help; }

  // The Test command's work on this window, for a document it may show:
  // the animator gets a fresh copy of `document` (with its transparency and
  // looping), Stop is disabled, the window is fitted to the largest frame,
  // shown and centred. Playback is neither started nor stopped.
  void TestDocument(TGIFImage& document);

  TGIFAnimator& Animator();
  QString StatusText() const;
  // "Кадр N/M, D мс": the frame on screen (counted from 1), the frame
  // count and the frame's delay; empty without frames.
  QString FrameCounterText() const;

  // ---- Handlers ---------------------------------------------------------------
  // Each runs as a command: a failure (a frame that cannot be decoded, say)
  // is shown in the error box, and the steps before it keep their effect.
  void onStartClicked();     // SpeedButton1Click
  void onStopClicked();      // SpeedButton2Click
  void onFirstClicked();     // SpeedButton5Click
  void onPreviousClicked();  // SpeedButton4Click
  void onNextClicked();      // SpeedButton6Click
  void onLastClicked();      // SpeedButton7Click
  void onHelpClicked();      // SpeedButton3Click: the help window at its testing page
  void onCloseClicked();     // SpeedButton8Click
  // The window is being closed, by Close or by its frame (FormClose).
  void onClose();

  // ---- Controls -----------------------------------------------------------------
  QFrame* toolBar = nullptr;              // ToolBar1
  QToolButton* startButton = nullptr;     // SpeedButton1
  QToolButton* stopButton = nullptr;      // SpeedButton2
  QToolButton* firstButton = nullptr;     // SpeedButton5
  QToolButton* previousButton = nullptr;  // SpeedButton4
  QToolButton* nextButton = nullptr;      // SpeedButton6
  QToolButton* lastButton = nullptr;      // SpeedButton7
  QToolButton* helpButton = nullptr;      // SpeedButton3
  QToolButton* closeButton = nullptr;     // SpeedButton8
  TAnimatorWidget* animatorView = nullptr;  // GIFAnimator1
  QLabel* statusBar = nullptr;            // StatusBar1
  QLabel* frameCounter = nullptr;         // the status bar's second panel

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildToolBar();
  // Start and Stop: playback on or off, and the buttons that go with it.
  void SetPlaying(bool playing);
  void SetSteppingEnabled(bool enabled);
  // Playback off, Stop disabled, Start enabled (the stepping buttons stay
  // as they are): what closing the window does, as a command.
  void StopForClose();
  void CenterOnScreen();
  // Keys: Space Start or Stop, Left and Right Previous and Next, Home and
  // End First and Last, Esc Close.
  void BuildKeys();
  void UpdateFrameCounter();
  // The buttons of the stopped state: Start and the stepping buttons
  // enabled, Stop disabled.
  void ShowStopped();

  UiServices& ui_;
  HelpWindow* help_ = nullptr;
  // True while Start, Stop or Close changes playback.
  bool stopping_ = false;
};

}  // namespace fw
