// TForm2, the preview window ("Framewell - GIF View"): an animator that
// fills the space between a tool bar and a status bar. The main window's
// Test command hands it a copy of the document; the tool bar starts and
// stops playback and steps through the frames by hand. The window keeps no
// state of its own: the animator holds the copy and the frame on screen, the
// buttons' enabled states show the playback state.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QToolButton>

#include "app/windows/settings_dialog.h"
#include "app/editor/ui_services.h"

namespace fw {

class TAnimatorWidget;
class TGIFAnimator;
class TGIFImage;
class TForm6;

// The message of the Test command for a document of one frame (the second
// line begins with a blank).
inline constexpr const char* kOneFrameTestMessage =
    "Тестирование невозможно, так как создан\r\n только один кадр, т.е. GIF не анимированный";
class TForm2 : public TToolForm {
  Q_OBJECT

 public:
  // The window's size before the Test command fits it to the frames.
  static constexpr int kClientWidth = 237;
  static constexpr int kClientHeight = 170;
  static constexpr int kToolBarHeight = 29;
  static constexpr int kStatusBarHeight = 19;

  TForm2(QWidget* owner, UiServices& ui);
  ~TForm2() override;

  // The help window that Help turns to its testing page.
  void SetHelpWindow(TForm6* help) { help_ = help; }

  // The Test command's work on this window, for a document it may show:
  // the animator gets a fresh copy of `document` (with its transparency and
  // looping), Stop is disabled, the window is fitted to the largest frame,
  // shown and centred. Playback is neither started nor stopped.
  void TestDocument(TGIFImage& document);

  TGIFAnimator& Animator();
  QString StatusText() const { return StatusBar1->text(); }

  // ---- Handlers ---------------------------------------------------------------
  void SpeedButton1Click();  // Start
  void SpeedButton2Click();  // Stop
  void SpeedButton5Click();  // First frame
  void SpeedButton4Click();  // Previous frame
  void SpeedButton6Click();  // Next frame
  void SpeedButton7Click();  // Last frame
  void SpeedButton3Click();  // Help
  void SpeedButton8Click();  // Close
  // The window is being closed, by Close or by its frame.
  void FormClose();

  // ---- Controls -----------------------------------------------------------------
  QFrame* ToolBar1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;  // Start
  QToolButton* SpeedButton2 = nullptr;  // Stop
  QToolButton* SpeedButton5 = nullptr;  // First
  QToolButton* SpeedButton4 = nullptr;  // Previous
  QToolButton* SpeedButton6 = nullptr;  // Next
  QToolButton* SpeedButton7 = nullptr;  // Last
  QToolButton* SpeedButton3 = nullptr;  // Help
  QToolButton* SpeedButton8 = nullptr;  // Close
  TAnimatorWidget* GIFAnimator1 = nullptr;
  QLabel* StatusBar1 = nullptr;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildToolBar();
  void SetSteppingEnabled(bool enabled);
  void CenterOnScreen();

  UiServices& ui_;
  TForm6* help_ = nullptr;
};

}  // namespace fw
