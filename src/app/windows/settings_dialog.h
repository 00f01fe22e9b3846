// SettingsDialog (TForm5): the working folder, the offer to load a picture
// on Add and Insert, the delay and method of new frames, and how GIF files
// are saved. Its controls
// hold the settings for the whole run, also while it is hidden; the editor
// reads them from here each time. The settings file is read into them once
// at start-up (ReadSettings) and written by OK.
#pragma once

#include <string>

#include "app/editor/editor.h"
#include "app/editor/settings_file.h"
#include "app/editor/ui_services.h"
#include "app/windows/tool_window.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace fw {

class HelpWindow;

// The settings page of the help window.
inline constexpr int kSettingsHelpPage = 7;
inline constexpr const char* kChooseFolderCaption = "Выберите директорию";
inline constexpr const char* kChooseFolderInstruction = "Выберите рабочую директорию";

class SettingsDialog : public ToolWindow, public EditorSettings {
  Q_OBJECT

 public:
  SettingsDialog(QWidget* owner, UiServices& ui);

  // The settings file, read at start-up and written by OK: where
  // DefaultSettingsFileName puts it unless set otherwise (tests point it
  // elsewhere).
  const std::string& FileName() const { return file_name_; }
  void SetFileName(const std::string& path) { file_name_ = path; }
  // The help window that Help turns to the settings page.
  void SetHelpWindow(HelpWindow* help) { help_ = help; }

  // Reads the settings file into the controls (never fails).
  void ReadSettings();
  // The controls' values (EditorSettings), and the controls set to values.
  SettingsValues Values() const override;
  void SetValues(const SettingsValues& values);

  // ---- Handlers -------------------------------------------------------------
  void onChooseFolderClicked();  // SpeedButton1Click: the folder dialog fills the folder edit
  void onOkClicked();            // SpeedButton2Click: write the settings file, hide
  void onCancelClicked();        // SpeedButton3Click: hide, the changes stay for this run
  void onHelpClicked();          // SpeedButton4Click: the help window at its settings page

  // ---- Controls -------------------------------------------------------------
  QLineEdit* folderEdit = nullptr;           // Edit1: the working folder
  QToolButton* chooseFolderButton = nullptr;  // SpeedButton1
  QLineEdit* delayEdit = nullptr;            // Edit2: the default delay, as typed
  QComboBox* methodCombo = nullptr;          // ComboBox1: the default method
  QCheckBox* offerPictureCheck = nullptr;    // CheckBox1: offer a picture on Add and Insert
  // The "Сохранение GIF" group (beyond the design): how files are saved.
  QComboBox* reductionCombo = nullptr;       // the reduction of pictures of more than 256 colours
  QCheckBox* ditherCheck = nullptr;          // error diffusion with the quality method
  QCheckBox* optimizeCheck = nullptr;        // lossless frame optimisation
  QToolButton* helpButton = nullptr;         // SpeedButton4
  QToolButton* cancelButton = nullptr;       // SpeedButton3
  QToolButton* okButton = nullptr;           // SpeedButton2

 private:
  UiServices& ui_;
  std::string file_name_;
  HelpWindow* help_ = nullptr;
};

// "frwl.ini" in the folder of the running executable when one is there (a
// portable copy), else in the user's configuration folder (SettingsFilePath).
std::string DefaultSettingsFileName();

}  // namespace fw
