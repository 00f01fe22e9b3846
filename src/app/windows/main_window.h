// MainWindow (TForm1): the editor's widgets and their wiring. Every command
// is a handler of this window that hands over to the Editor; the window
// implements EditorView, the screen side of the commands.
#pragma once

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/editor/editor.h"
#include "app/editor/ui_services.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QTimer;
class QToolButton;

namespace fw {

class AboutBox;
class CommentLinesView;
class HelpWindow;
class InputGate;
class PreviewWindow;
class PropertiesDialog;
class SettingsDialog;
class TColorComboBox;
class TGradientCaption;
class TImage;
class TStatusBar;

// A pop-up menu of one item on a control, opened by the right mouse button,
// the menu key or Shift+F10.
struct PopupItem {
  QMenu* menu = nullptr;
  QAction* action = nullptr;
};

// The name screen readers know the picture area by.
inline constexpr const char* kPictureAreaName = "Картинка кадра";

class MainWindow : public QWidget, public EditorView {
  Q_OBJECT

 public:
  // Size of the client area below the caption strip at the design size, the
  // window's smallest; the picture area takes whatever the window gains.
  static constexpr int kClientWidth = 467;
  static constexpr int kClientHeight = 432;
  static constexpr int kCaptionHeight = 20;
  static constexpr int kPictureAreaDesignWidth = 337;

  // Creating the window puts the editor into its start-up state; the other
  // windows do not exist yet.
  explicit MainWindow(UiServices& ui);
  ~MainWindow() override;

  // Connects the windows created after this one (all six exist afterwards).
  void ConnectWindows(PreviewWindow* preview, AboutBox* about, PropertiesDialog* properties,
                      SettingsDialog* settings, HelpWindow* help);

  Editor& EditorState() { return *editor_; }
  // The 20 controls enabled only while the Document has frames, in the
  // order EnableCommands sets them.
  const std::vector<QWidget*>& FrameDependentControls() const { return frame_dependent_; }
  QString StatusText(int panel) const;
  QString CaptionText() const;

  // The size and place the window had when it was last closed, from the
  // settings file (nothing when it holds none, or the place is on no
  // screen now); called before the window is first shown. Closing the
  // window writes them there.
  void RestorePlace();
  void RememberPlace();

  // Files from outside (dropped, or named on the command line): one GIF is
  // opened as Open opens it, pictures become new frames (OpenFiles in
  // file_drop.h).
  void OpenFiles(const std::vector<std::string>& paths);

  // Keeps a recovery file of unsaved work in `folder` (every
  // kRecoveryInterval while there are unsaved changes) and, when the window
  // is first shown, offers the one a crashed run left there. The program
  // turns it on; a window without it keeps no recovery file.
  static constexpr int kRecoveryIntervalMs = 2 * 60 * 1000;
  void KeepRecoveryIn(const std::string& folder);
  // Writes the recovery file now (also at an abnormal end the program can
  // still handle, such as a termination signal).
  void WriteRecoveryNow();
  // The gate that drops the user's input while a command runs.
  InputGate& Gate() { return *gate_; }

  // ---- Handlers (the buttons and controls are connected to these) --------
  void onFirstShown();            // FormShow: reads the settings file
  void onNewClicked();            // SpeedButton16Click
  void onOpenClicked();           // SpeedButton17Click
  void onSaveClicked();           // SpeedButton18Click
  void onSaveAsTriggered();       // N1Click: "Сохранить как ..." of the Save button's menu
  void onAddClicked();            // SpeedButton14Click
  void onInsertClicked();         // N5Click: wired to the Insert button (SpeedButton3)
  void onDeleteClicked();         // SpeedButton15Click
  void onMoveLeftClicked();       // SpeedButton23Click
  void onMoveRightClicked();      // SpeedButton22Click
  void onLoadPictureClicked();    // SpeedButton20Click
  void onPreviousClicked();       // SpeedButton1Click
  void onNextClicked();           // SpeedButton2Click
  void onPropertiesClicked();     // SpeedButton19Click: the GIF properties dialog
  void onTestClicked();           // SpeedButton21Click: the preview window
  void onSettingsClicked();       // SpeedButton11Click: wired to the Settings button (SpeedButton5)
  void onHelpClicked();           // SpeedButton24Click
  void onAboutClicked();          // SpeedButton25Click
  void onHomepageClicked();       // SpeedButton8Click
  void onExitClicked();           // SpeedButton26Click
  void onCopyPictureClicked();    // SpeedButton6Click
  void onPastePictureClicked();   // SpeedButton4Click
  void onSavePictureClicked();    // SpeedButton7Click: saves the current picture to a file
  void onPanelHelpClicked();      // SpeedButton13Click: help on the frame panel
  void onDelayChanged();          // Edit1Change
  void onCommentChanged();        // Edit4Change: wired to the comment memo (Memo1)
  void onMethodPicked();          // ComboBox1Click
  void onKeyColorPicked();        // ColorComboBox1Click
  void onOtherColorTriggered();   // N2Click: "Другой..." of the colour combo's menu
  void onDelayToAllClicked();     // SpeedButton10Click
  void onMethodToAllClicked();    // SpeedButton9Click
  void onKeyColorToAllClicked();  // SpeedButton12Click
  void onUndoClicked();
  void onRedoClicked();

  // ---- EditorView ---------------------------------------------------------
  void ShowPicture(TBitmap* picture) override;
  void FitPictureBox() override;
  void SetStatusText(int panel, const std::string& text) override;
  void SetTitle(const std::string& title) override;
  void SetFrameCommandsEnabled(bool enabled) override;
  void SetSizeText(const std::string& text) override;
  void SetColorCountText(const std::string& text) override;
  void SetDelayText(const std::string& text) override;
  void SetKeyColor(TColor color) override;
  void SetMethodIndex(int index) override;
  void SetMethodText(const std::string& text) override;
  void SetCommentText(const std::string& text) override;
  void SetPanelHandlersAttached(bool attached) override;
  void SetHistoryCommandsEnabled(bool can_undo, bool can_redo) override;

  // ---- Controls -------------------------------------------------------------
  TGradientCaption* captionBar = nullptr;  // GradientCaption1
  QWidget* client = nullptr;               // the 467 x 432 client area
  // Right column
  QToolButton* newButton = nullptr;          // SpeedButton16
  QToolButton* openButton = nullptr;         // SpeedButton17
  QToolButton* saveButton = nullptr;         // SpeedButton18
  PopupItem saveAsItem;                      // PopupMenu1, N1: Save as
  QToolButton* addButton = nullptr;          // SpeedButton14
  QToolButton* insertButton = nullptr;       // SpeedButton3
  QToolButton* deleteButton = nullptr;       // SpeedButton15
  QToolButton* moveLeftButton = nullptr;     // SpeedButton23
  QToolButton* moveRightButton = nullptr;    // SpeedButton22
  QToolButton* loadPictureButton = nullptr;  // SpeedButton20
  QToolButton* previousButton = nullptr;     // SpeedButton1
  QToolButton* nextButton = nullptr;         // SpeedButton2
  QToolButton* propertiesButton = nullptr;   // SpeedButton19
  QToolButton* testButton = nullptr;         // SpeedButton21
  QToolButton* settingsButton = nullptr;     // SpeedButton5
  QToolButton* helpButton = nullptr;         // SpeedButton24
  QToolButton* aboutButton = nullptr;        // SpeedButton25
  QToolButton* homepageButton = nullptr;     // SpeedButton8
  QToolButton* exitButton = nullptr;         // SpeedButton26
  // Left column
  QToolButton* copyPictureButton = nullptr;   // SpeedButton6
  QToolButton* pastePictureButton = nullptr;  // SpeedButton4
  QToolButton* savePictureButton = nullptr;   // SpeedButton7
  QToolButton* undoButton = nullptr;
  QToolButton* redoButton = nullptr;
  // Picture area
  QScrollArea* pictureScroll = nullptr;  // ScrollBox1
  TImage* pictureView = nullptr;         // Image1
  PopupItem enlargeItem;                 // the picture area's menu: enlarge a smaller frame
  // Frame properties panel
  QFrame* propertiesPanel = nullptr;             // Panel1
  QLabel* sizeCaption = nullptr;                 // Label3: "Размеры:"
  QLabel* sizeLabel = nullptr;                   // Edit2: the picture's size
  QLabel* colorCountCaption = nullptr;           // Label4
  QLabel* colorCountLabel = nullptr;             // Label7
  QLabel* keyColorCaption = nullptr;             // Label2
  TColorComboBox* keyColorCombo = nullptr;       // ColorComboBox1: the transparent colour
  PopupItem otherColorItem;                      // PopupMenu2, N2: Other colour
  QToolButton* keyColorToAllButton = nullptr;    // SpeedButton12
  QLabel* methodCaption = nullptr;               // Label5
  QComboBox* methodCombo = nullptr;              // ComboBox1
  QToolButton* methodToAllButton = nullptr;      // SpeedButton9
  QLabel* delayCaption = nullptr;                // Label1
  QLineEdit* delayEdit = nullptr;                // Edit1
  QToolButton* delayToAllButton = nullptr;       // SpeedButton10
  QLabel* commentCaption = nullptr;              // Label6
  QPlainTextEdit* commentEdit = nullptr;         // Memo1
  CommentLinesView* commentLines = nullptr;      // a long comment, read-only, in Memo1's place
  QToolButton* panelHelpButton = nullptr;        // SpeedButton13
  TStatusBar* statusBar = nullptr;               // StatusBar1

 signals:
  // The window was closed (by Exit or its frame): the program ends.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Files dragged onto a control that takes drops of its own (the delay
  // edit, the comment memo) are the window's drop, not text.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildRightColumn();
  void BuildLeftColumn();
  void BuildPictureArea();
  void BuildPanel();
  void BuildKeyboard();
  void GiveHintsRoom();
  // Places the controls for the window's size (see kClientWidth).
  void LayOut();
  void WirePanel();
  PopupItem AttachPopupItem(QWidget* control, const char* object_name, const QString& text);
  void Run(const std::function<void()>& command);
  // Counts a command (or a taking in of files) as running while it runs.
  void BeginCommand();
  void EndCommand();
  // Takes in dropped files now, or once the command running has ended.
  void TakeDroppedFiles(const std::vector<std::string>& paths);

  UiServices& ui_;
  std::unique_ptr<Editor> editor_;
  std::vector<QWidget*> frame_dependent_;
  std::vector<std::pair<QWidget*, QRect>> design_geometry_;
  bool panel_handlers_attached_ = true;
  bool shown_once_ = false;
  PreviewWindow* preview_ = nullptr;
  AboutBox* about_ = nullptr;
  PropertiesDialog* properties_ = nullptr;
  SettingsDialog* settings_ = nullptr;
  HelpWindow* help_ = nullptr;
  int commands_running_ = 0;
  // Files dropped while a command ran, in the order of the drops.
  std::vector<std::vector<std::string>> waiting_drops_;
  InputGate* gate_ = nullptr;
  std::string recovery_folder_;
  QTimer* recovery_timer_ = nullptr;
};

}  // namespace fw
