// The base of the secondary windows (created once at start-up, hidden, and
// only shown and hidden afterwards) and the settings dialog. The preview,
// the GIF properties dialog, the about box and the help window have files of
// their own.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <string>

#include "app/editor/editor.h"
#include "app/editor/settings_file.h"
#include "app/editor/ui_services.h"

namespace fw {

// Gives a tool window its caption and a fixed client size; the window is
// placed in the centre of the screen each time it is shown.
class TToolForm : public QWidget {
  Q_OBJECT

 public:
  TToolForm(QWidget* owner, const QString& caption, int client_width, int client_height, bool sizeable);

 protected:
  void showEvent(QShowEvent* event) override;
};

class TForm6;

// Settings dialog. Its controls hold the settings for the whole run, also
// while it is hidden; the editor reads them from here each time. The
// settings file is read into them once at start-up (ReadSettings) and
// written by OK.
class TForm5 : public TToolForm, public EditorSettings {
  Q_OBJECT

 public:
  TForm5(QWidget* owner, UiServices& ui);

  std::string WorkingFolder() const override;
  bool OfferPictureOnAdd() const override;
  std::string DefaultDelay() const override;
  int DefaultMethod() const override;

  // The settings file, read at start-up and written by OK: where
  // DefaultSettingsFileName puts it unless set otherwise (tests point it
  // elsewhere).
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& path) { file_name_ = path; }
  // The help window that Help turns to the settings page.
  void SetHelpWindow(TForm6* help) { help_ = help; }

  // Reads the settings file into the controls (never fails).
  void ReadSettings();
  // The controls' values, and the controls set to values.
  SettingsValues Values() const;
  void SetValues(const SettingsValues& values);

  // ---- Handlers -------------------------------------------------------------
  void SpeedButton1Click();  // choose the working folder
  void SpeedButton2Click();  // OK: write the settings file, hide
  void SpeedButton3Click();  // Cancel: hide, the changes stay for this run
  void SpeedButton4Click();  // Help: the help window at its settings page

  QLineEdit* Edit1 = nullptr;      // working folder
  QCheckBox* CheckBox1 = nullptr;  // offer a picture on Add and Insert
  QLineEdit* Edit2 = nullptr;      // default delay, as typed
  QComboBox* ComboBox1 = nullptr;  // default method
  QToolButton* SpeedButton1 = nullptr;  // choose the working folder
  QToolButton* SpeedButton2 = nullptr;  // OK
  QToolButton* SpeedButton3 = nullptr;  // Cancel
  QToolButton* SpeedButton4 = nullptr;  // Help

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  UiServices& ui_;
  std::string file_name_;
  TForm6* help_ = nullptr;
};

// The settings page of the help window.
inline constexpr int kSettingsHelpPage = 7;
inline constexpr const char* kChooseFolderCaption = "Выберите дирикторию";
inline constexpr const char* kChooseFolderInstruction = "Выберите рабочую дирикторию";

// "frwl.ini" in the folder of the running executable when that folder can be
// written, else in the user's configuration folder (SettingsFilePath).
std::string DefaultSettingsFileName();

}  // namespace fw
