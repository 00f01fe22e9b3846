// TForm1, the main window: the editor's widgets and their wiring. Every
// command is a handler of this window that hands over to the Editor; the
// window implements EditorView, the screen side of the commands.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <vector>

#include "app/editor/editor.h"
#include "app/editor/ui_services.h"
#include "app/widgets.h"

namespace fw {

class TForm2;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class KeyboardCommands;

class TForm1 : public QWidget, public EditorView {
  Q_OBJECT

 public:
  // Size of the client area below the caption strip.
  static constexpr int kClientWidth = 467;
  static constexpr int kClientHeight = 432;
  static constexpr int kCaptionHeight = 20;

  // Creating the window runs FormCreate; the other windows do not exist yet.
  explicit TForm1(UiServices& ui);
  ~TForm1() override;

  // Connects the windows created after this one (all six exist afterwards).
  void ConnectForms(TForm2* form2, TForm3* form3, TForm4* form4, TForm5* form5, TForm6* form6);

  Editor& EditorState() { return *editor_; }
  // The 20 controls enabled only while the Document has frames, in the
  // order EnableCommands sets them.
  const std::vector<QWidget*>& FrameDependentControls() const { return frame_dependent_; }
  QString StatusText(int panel) const { return StatusBar1->PanelText(panel); }
  QString CaptionText() const { return GradientCaption1->Caption(); }

  // Files from outside (dropped, or named on the command line): one GIF is
  // opened as Open opens it, pictures become new frames (OpenFiles in
  // file_drop.h).
  void OpenFiles(const std::vector<std::string>& paths);

  // ---- Handlers (the buttons and controls are connected to these) --------
  void FormCreate();
  void FormShow();
  void SpeedButton16Click();  // New
  void SpeedButton17Click();  // Open
  void SpeedButton18Click();  // Save
  void N1Click();             // Save as
  void SpeedButton14Click();  // Add
  void N5Click();             // Insert
  void SpeedButton15Click();  // Delete
  void SpeedButton23Click();  // Move left
  void SpeedButton22Click();  // Move right
  void SpeedButton20Click();  // Load picture
  void SpeedButton1Click();   // Previous
  void SpeedButton2Click();   // Next
  void SpeedButton19Click();  // GIF properties
  void SpeedButton21Click();  // Test
  void SpeedButton11Click();  // Settings
  void SpeedButton24Click();  // Help
  void SpeedButton25Click();  // About
  void SpeedButton8Click();   // Homepage
  void SpeedButton26Click();  // Exit
  void SpeedButton6Click();   // Copy picture
  void SpeedButton4Click();   // Paste picture
  void SpeedButton7Click();   // Save current picture
  void SpeedButton13Click();  // Help on the panel
  void Edit1Change();
  void Edit4Change();
  void ComboBox1Click();
  void ColorComboBox1Click();
  void N2Click();
  void SpeedButton10Click();
  void SpeedButton9Click();
  void SpeedButton12Click();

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

  // ---- Controls -------------------------------------------------------------
  TGradientCaption* GradientCaption1 = nullptr;
  QWidget* Client = nullptr;  // the 467 x 432 client area
  // Right column
  QToolButton* SpeedButton16 = nullptr;
  QToolButton* SpeedButton17 = nullptr;
  QToolButton* SpeedButton18 = nullptr;
  QToolButton* SpeedButton14 = nullptr;
  QToolButton* SpeedButton3 = nullptr;
  QToolButton* SpeedButton15 = nullptr;
  QToolButton* SpeedButton23 = nullptr;
  QToolButton* SpeedButton22 = nullptr;
  QToolButton* SpeedButton20 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* SpeedButton19 = nullptr;
  QToolButton* SpeedButton21 = nullptr;
  QToolButton* SpeedButton5 = nullptr;
  QToolButton* SpeedButton24 = nullptr;
  QToolButton* SpeedButton25 = nullptr;
  QToolButton* SpeedButton8 = nullptr;
  QToolButton* SpeedButton26 = nullptr;
  QMenu* PopupMenu1 = nullptr;  // of the Save button
  QAction* N1 = nullptr;        // Save as
  // Left column
  QToolButton* SpeedButton6 = nullptr;
  QToolButton* SpeedButton4 = nullptr;
  QToolButton* SpeedButton7 = nullptr;
  // Picture area
  QScrollArea* ScrollBox1 = nullptr;
  TImage* Image1 = nullptr;
  // Properties panel
  QFrame* Panel1 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Edit2 = nullptr;  // size label
  QLabel* Label4 = nullptr;
  QLabel* Label7 = nullptr;  // colour count
  QLabel* Label2 = nullptr;
  TColorComboBox* ColorComboBox1 = nullptr;
  QMenu* PopupMenu2 = nullptr;  // of the colour combo
  QAction* N2 = nullptr;        // Other colour
  QToolButton* SpeedButton12 = nullptr;
  QLabel* Label5 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QToolButton* SpeedButton9 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QToolButton* SpeedButton10 = nullptr;
  QLabel* Label6 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QToolButton* SpeedButton13 = nullptr;
  TStatusBar* StatusBar1 = nullptr;

 signals:
  // The window was closed (by Exit or its frame): the program ends.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildRightColumn();
  void BuildLeftColumn();
  void BuildPictureArea();
  void BuildPanel();
  void GiveHintsRoom();
  void Wire();
  void Run(const std::function<void()>& command);
  // Shows the help window turned to `page`.
  void ShowHelpPage(int page);

  UiServices& ui_;
  std::unique_ptr<Editor> editor_;
  std::vector<QWidget*> frame_dependent_;
  bool panel_handlers_attached_ = true;
  bool shown_once_ = false;
  TForm2* form2_ = nullptr;
  TForm3* form3_ = nullptr;
  TForm4* form4_ = nullptr;
  TForm5* form5_ = nullptr;
  TForm6* form6_ = nullptr;
  KeyboardCommands* keyboard_ = nullptr;
  int commands_running_ = 0;
  // Takes in dropped files now, or later when a command is still running.
  void TakeDroppedFiles(const std::vector<std::string>& paths);
};

}  // namespace fw
