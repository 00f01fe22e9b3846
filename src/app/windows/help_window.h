// TForm6, the help window: the program's manual on nine pages (0..8), a list
// of six topics that turns to their pages, Prev and Next that walk the pages
// in order, and Close, which only hides the window (it keeps its page). The
// Help buttons of the other windows show it and turn it to their own page.
#pragma once

#include <QListWidget>
#include <QStackedWidget>
#include <QToolButton>

#include <array>

#include "app/windows/settings_dialog.h"
#include "app/editor/ui_services.h"

namespace fw {

inline constexpr int kHelpPageCount = 9;
// Pages the callers turn to.
inline constexpr int kProgramHelpPage = 0;
inline constexpr int kFramePanelHelpPage = 4;
inline constexpr int kPreviewHelpPage = 8;
// The page each topic of the list opens, in list order.
inline constexpr std::array<int, 6> kTopicPages = {0, 1, 5, 4, 7, 8};

class TForm6 : public TToolForm {
  Q_OBJECT

 public:
  TForm6(QWidget* owner, UiServices& ui);

  // Turns to `page`. A page outside 0..8, or the page already shown, changes
  // nothing. The list's selection is left as it is.
  void ShowPage(int page);
  int Page() const;

  // ---- Handlers -------------------------------------------------------------
  void ListBox1Click();      // the selected topic's page; nothing without one
  void SpeedButton2Click();  // "След." and every ">>": the next page
  void SpeedButton4Click();  // "Пред." and every "<<": the page before
  void SpeedButton5Click();  // "Закрыть": hides the window

  QListWidget* ListBox1 = nullptr;
  QToolButton* SpeedButton4 = nullptr;  // Prev
  QToolButton* SpeedButton2 = nullptr;  // Next
  QToolButton* SpeedButton5 = nullptr;  // Close
  QStackedWidget* Notebook1 = nullptr;

 private:
  UiServices& ui_;
};

}  // namespace fw
