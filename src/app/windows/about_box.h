// TForm3, the about box: the program, what it is for, where to get it and
// who makes it. Modeless; OK and the window frame only hide it.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "app/windows/settings_dialog.h"
#include "app/widgets/shell_link.h"
#include "app/editor/ui_services.h"

namespace fw {

inline constexpr const char* kRightsNotice = "© 2026 Разработчики Framewell";
inline constexpr const char* kAuthorText = "Разработчики Framewell";

// The program's picture (32 x 32) and its small banner (88 x 31), shown by
// the about box and the help window.
QPixmap ProgramIcon();
QPixmap ProgramBanner();

// A label whose caption stands out of the window: a light edge above and to
// the left of the letters, a dark one below and to the right.
class TLabel3D : public QLabel {
  Q_OBJECT

 public:
  TLabel3D(const QString& caption, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TForm3 : public TToolForm {
  Q_OBJECT

 public:
  TForm3(QWidget* owner, UiServices& ui);

  void BitBtn1Click();  // OK: hides the box

  QLabel* Image1 = nullptr;       // the program's picture
  TLabel3D* Label3D1 = nullptr;   // the maker
  QLabel* Label1 = nullptr;       // program and version
  QLabel* Image2 = nullptr;       // the banner
  QLabel* Label7 = nullptr;       // what the program is for
  TShellLink* ShellLink3 = nullptr;  // download
  QLabel* Label3 = nullptr;       // "Автор:"
  QLabel* Label6 = nullptr;       // the author
  QLabel* Label4 = nullptr;       // "E-Mail:"
  QLabel* ShellLink1 = nullptr;   // no address: plain text, no link
  QLabel* Label5 = nullptr;       // "Orlith page"
  TShellLink* ShellLink2 = nullptr;  // the home page
  QLabel* Label8 = nullptr;       // the rights notice
  QToolButton* BitBtn1 = nullptr;  // OK

 private:
  UiServices& ui_;
};

}  // namespace fw
