// PropertiesDialog (TForm4), the GIF properties dialog: facts about the
// document and its file,
// and the document-wide settings the user can change (comment, looping,
// repeat count, background colour, the Transparent switch). The main
// window's Properties command fills it (FillFrom) and shows it; OK writes
// the settings back. Modeless: the main window stays usable meanwhile.
#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/editor/ui_services.h"
#include "app/windows/tool_window.h"
#include "gif/gif_image.h"
#include "platform/files.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace fw {

class HelpWindow;
class TColorComboBox;

// The message of a repeat count that cannot be stored.
inline constexpr const char* kBadValuesMessage = "Введённые вами значения некорректны";
// The help page of this dialog.
inline constexpr int kPropertiesHelpPage = 5;

// "Неизвестный формат", "GIF 87" or "GIF 89a" for GifVersion 0, 1, 2.
QString GifVersionText(uint8_t version);
// The file time in the locale's short date format followed by its long time
// format; the time is left out when it is exactly midnight.
QString FileStampText(const DateTime& stamp, const QLocale& locale);
// The repeat count as typed: blanks around it, an optional "+", decimal
// digits. Counts above kMaxRepeatTimes give kMaxRepeatTimes (a long number
// is never wrapped). Nothing for any other text, and for a negative count.
std::optional<uint16_t> RepeatCountOf(const std::string& text);

class PropertiesDialog : public ToolWindow {
  Q_OBJECT

 public:
  PropertiesDialog(QWidget* owner, UiServices& ui);

  // The help window that Help turns to the GIF properties page.
  void SetHelpWindow(HelpWindow* help) { help_ = help; }

  // The Properties command's filling of the controls, from the document and
  // the name of its file (empty for a document never opened or saved). OK
  // writes into this document afterwards; it must outlive the dialog.
  void FillFrom(TGIFImage& document, const std::string& file_name);
  // Runs OK's writing into the document (the main window makes it one step
  // of its undo history); unset, OK writes directly.
  std::function<void(const std::function<void()>&)> RunDocumentChange;

  // ---- Handlers -------------------------------------------------------------
  void onOkClicked();      // BitBtn1Click
  void onCancelClicked();  // BitBtn2Click
  void onHelpClicked();    // BitBtn3Click

  // ---- Controls -------------------------------------------------------------
  // File
  QLineEdit* fileNameEdit = nullptr;  // Edit1
  QLabel* fileSizeLabel = nullptr;    // Label10
  QLabel* fileDateLabel = nullptr;    // Label12
  // GIF
  QLabel* versionLabel = nullptr;       // version
  QLabel* frameCountLabel = nullptr;    // framecount
  QLabel* colorCountLabel = nullptr;    // colorcount
  QCheckBox* repeatingCheck = nullptr;  // CheckBox1
  QLineEdit* repeatCountEdit = nullptr;  // countrepeat
  QCheckBox* transparentCheck = nullptr;  // CheckBox2
  QLabel* stateLabel = nullptr;         // Label13: normal or damaged
  // Dimensions
  QLabel* widthLabel = nullptr;   // Edit2
  QLabel* heightLabel = nullptr;  // Edit3
  // Colour
  TColorComboBox* backgroundColorCombo = nullptr;  // ColorComboBox1
  TColorComboBox* keyColorCombo = nullptr;         // ColorComboBox2: the transparent colour, shown only
  // Comments
  QPlainTextEdit* commentEdit = nullptr;  // Memo1
  // Button bar
  QToolButton* helpButton = nullptr;    // BitBtn3
  QToolButton* cancelButton = nullptr;  // BitBtn2
  QToolButton* okButton = nullptr;      // BitBtn1

 private:
  UiServices& ui_;
  TGIFImage* document_ = nullptr;
  HelpWindow* help_ = nullptr;
};

}  // namespace fw
