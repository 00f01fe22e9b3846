// The five secondary windows. Each is created once at start-up, hidden, and
// only shown and hidden afterwards. They carry their captions, sizes and the
// controls the rest of the program reads; their commands arrive with the
// preview, the dialogs and the help pages.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include "app/editor.h"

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

// Preview window ("Framewell - GIF View"): plays the document; its animator
// and tool bar come with the preview.
class TForm2 : public TToolForm {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* owner);
};

// About box.
class TForm3 : public TToolForm {
  Q_OBJECT
 public:
  explicit TForm3(QWidget* owner);
};

// GIF properties dialog.
class TForm4 : public TToolForm {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* owner);
};

// Settings dialog. Its controls hold the settings for the whole run, also
// while it is hidden; the editor reads them from here each time.
class TForm5 : public TToolForm, public EditorSettings {
  Q_OBJECT

 public:
  explicit TForm5(QWidget* owner);

  std::string WorkingFolder() const override;
  bool OfferPictureOnAdd() const override;
  std::string DefaultDelay() const override;
  int DefaultMethod() const override;

  QLineEdit* Edit1 = nullptr;      // working folder
  QCheckBox* CheckBox1 = nullptr;  // offer a picture on Add and Insert
  QLineEdit* Edit2 = nullptr;      // default delay, as typed
  QComboBox* ComboBox1 = nullptr;  // default method
  QToolButton* SpeedButton1 = nullptr;  // choose the working folder
  QToolButton* SpeedButton2 = nullptr;  // OK
  QToolButton* SpeedButton3 = nullptr;  // Cancel
  QToolButton* SpeedButton4 = nullptr;  // Help
};

// Help window.
class TForm6 : public TToolForm {
  Q_OBJECT
 public:
  explicit TForm6(QWidget* owner);
};

}  // namespace fw
