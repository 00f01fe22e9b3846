// HelpWindow (TForm6): the program's manual on eleven pages (0..10), a list
// of eight topics that turns to their pages, Prev and Next that walk the pages in
// order, and Close, which only hides the window (it keeps its page). The
// Help buttons of the other windows show it and turn it to their own page.
#pragma once

#include <array>

#include "app/editor/ui_services.h"
#include "app/windows/tool_window.h"

class QListWidget;
class QStackedWidget;
class QToolButton;

namespace fw {

inline constexpr int kHelpPageCount = 11;
// Pages the callers turn to.
inline constexpr int kProgramHelpPage = 0;
inline constexpr int kFramePanelHelpPage = 4;
inline constexpr int kPreviewHelpPage = 8;
// The keys of every window, and the command line with framewell-cli.
inline constexpr int kKeysHelpPage = 9;
inline constexpr int kCommandLineHelpPage = 10;
// The page each topic of the list opens, in list order.
inline constexpr std::array<int, 8> kTopicPages = {0, 1, 5, 4, 7, 8, kKeysHelpPage, kCommandLineHelpPage};

class HelpWindow : public ToolWindow {
  Q_OBJECT

 public:
  HelpWindow(QWidget* owner, UiServices& ui);

  // Turns to `page`. A page outside 0..10, or the page already shown, changes
  // nothing. The list's selection is left as it is.
  void ShowPage(int page);
  int Page() const;
  // What the Help buttons of the other windows do: the window shown on top,
  // turned to `page`.
  void ShowOnTop(int page);

  // ---- Handlers -------------------------------------------------------------
  void onTopicChosen();      // ListBox1Click: the selected topic's page; nothing without one
  void onNextClicked();      // SpeedButton2Click: "След." and every ">>", the next page
  void onPreviousClicked();  // SpeedButton4Click: "Пред." and every "<<", the page before
  void onCloseClicked();     // SpeedButton5Click: "Закрыть" hides the window

  // ---- Controls -------------------------------------------------------------
  QListWidget* topicList = nullptr;       // ListBox1
  QToolButton* previousButton = nullptr;  // SpeedButton4: "Пред."
  QToolButton* nextButton = nullptr;      // SpeedButton2: "След."
  QToolButton* closeButton = nullptr;     // SpeedButton5
  QStackedWidget* pages = nullptr;        // Notebook1

 private:
  UiServices& ui_;
};

}  // namespace fw
