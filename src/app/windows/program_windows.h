// The six windows of the program, created in their fixed order: the main
// window first (closing it ends the program), then the preview window, the
// about box, the GIF properties dialog, the settings dialog and the help
// window. Only the main window is shown at start.
#pragma once

#include <QString>

#include <memory>

#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/main_window.h"
#include "app/windows/properties_dialog.h"
#include "app/windows/preview_window.h"
#include "app/windows/settings_dialog.h"
#include "app/editor/ui_services.h"

namespace fw {

class FramewellWindows {
 public:
  explicit FramewellWindows(UiServices& ui);
  ~FramewellWindows();

  TForm1& Form1() { return *form1_; }
  TForm2& Form2() { return *form2_; }
  TForm3& Form3() { return *form3_; }
  TForm4& Form4() { return *form4_; }
  TForm5& Form5() { return *form5_; }
  TForm6& Form6() { return *form6_; }

 private:
  std::unique_ptr<TForm1> form1_;
  // Owned by form1_ as Qt children.
  TForm2* form2_ = nullptr;
  TForm3* form3_ = nullptr;
  TForm4* form4_ = nullptr;
  TForm5* form5_ = nullptr;
  TForm6* form6_ = nullptr;
};

// Loads Qt's own Russian texts (the buttons of message boxes, the file,
// folder and colour dialogs) from Qt's translations folder, or from `folder`
// when one is given, and installs them in the running application. False
// when they are not there; the dialogs then stay in Qt's English.
bool InstallQtRussianTranslations(const QString& folder = QString());

}  // namespace fw
