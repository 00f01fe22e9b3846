// AboutBox (TForm3): the program, what it is for, where to get it and who
// makes it. Modeless; OK and the window frame only hide it.
#pragma once

#include <QIcon>
#include <QPixmap>

#include "app/editor/ui_services.h"
#include "app/windows/tool_window.h"

class QLabel;
class QToolButton;

namespace fw {

class TLabel3D;
class TShellLink;

inline constexpr const char* kRightsNotice = "© 2026 Разработчики Framewell";
inline constexpr const char* kAuthorText = "Разработчики Framewell";

// The program's picture (32 x 32) and its small banner (88 x 31), shown by
// the about box and the help window.
QPixmap ProgramIcon();
// The program's icon in every size it is drawn in: the icon of its windows.
QIcon ProgramWindowIcon();
QPixmap ProgramBanner();

class AboutBox : public ToolWindow {
  Q_OBJECT

 public:
  AboutBox(QWidget* owner, UiServices& ui);

  void onOkClicked();  // BitBtn1Click: hides the box

  QLabel* iconLabel = nullptr;          // Image1: the program's picture
  TLabel3D* makerLabel = nullptr;       // Label3D1: the heading, the program's name
  QLabel* versionLabel = nullptr;       // Label1: program and version
  QLabel* bannerLabel = nullptr;        // Image2: the banner
  QLabel* descriptionLabel = nullptr;   // Label7: what the program is for
  TShellLink* downloadLink = nullptr;   // ShellLink3
  QLabel* authorCaption = nullptr;      // Label3: "Автор:"
  QLabel* authorLabel = nullptr;        // Label6: the author
  QLabel* emailCaption = nullptr;       // Label4: "E-Mail:"
  QLabel* emailLabel = nullptr;         // ShellLink1: no address, so plain text and no link
  QLabel* homePageCaption = nullptr;    // Label5: "Домашняя страница:"
  TShellLink* homePageLink = nullptr;   // ShellLink2: the home page
  QLabel* rightsLabel = nullptr;        // Label8: the rights notice
  QToolButton* okButton = nullptr;      // BitBtn1

 private:
  UiServices& ui_;
};

}  // namespace fw
