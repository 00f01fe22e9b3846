// TForm4, the GIF properties dialog: facts about the document and its file,
// and the document-wide settings the user can change (comment, looping,
// repeat count, background colour, the Transparent switch). The main
// window's Properties command fills it (FillFrom) and shows it; OK writes
// the settings back. Modeless: the main window stays usable meanwhile.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QString>
#include <QToolButton>

#include <cstdint>
#include <optional>
#include <string>

#include "app/windows/settings_dialog.h"
#include "app/editor/ui_services.h"
#include "app/widgets.h"
#include "gif/gif_image.h"
#include "platform/files.h"

namespace fw {

class TForm6;

// The message of a repeat count that cannot be stored.
inline constexpr const char* kBadValuesMessage = "Введеные вами значения некорректны";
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

class TForm4 : public TToolForm {
  Q_OBJECT

 public:
  TForm4(QWidget* owner, UiServices& ui);

  // The help window that Help turns to the GIF properties page.
  void SetHelpWindow(TForm6* help) { help_ = help; }

  // The Properties command's filling of the controls, from the document and
  // the name of its file (empty for a document never opened or saved). OK
  // writes into this document afterwards; it must outlive the dialog.
  void FillFrom(TGIFImage& document, const std::string& file_name);

  // ---- Handlers -------------------------------------------------------------
  void BitBtn1Click();  // OK
  void BitBtn2Click();  // Cancel
  void BitBtn3Click();  // Help

  // File
  QLineEdit* Edit1 = nullptr;  // file name
  QLabel* Label10 = nullptr;   // size
  QLabel* Label12 = nullptr;   // date
  // GIF
  QLabel* version = nullptr;
  QLabel* framecount = nullptr;
  QLabel* colorcount = nullptr;
  QCheckBox* CheckBox1 = nullptr;  // repeating
  QLineEdit* countrepeat = nullptr;
  QCheckBox* CheckBox2 = nullptr;  // transparent
  QLabel* Label13 = nullptr;       // normal or damaged
  // Dimensions
  QLabel* Edit2 = nullptr;  // width
  QLabel* Edit3 = nullptr;  // height
  // Colour
  TColorComboBox* ColorComboBox1 = nullptr;  // background colour
  TColorComboBox* ColorComboBox2 = nullptr;  // transparent colour (shown only)
  // Comments
  QPlainTextEdit* Memo1 = nullptr;
  // Button bar
  QToolButton* BitBtn3 = nullptr;  // Help
  QToolButton* BitBtn2 = nullptr;  // Cancel
  QToolButton* BitBtn1 = nullptr;  // OK

 private:
  UiServices& ui_;
  TGIFImage* document_ = nullptr;
  TForm6* help_ = nullptr;
};

}  // namespace fw
