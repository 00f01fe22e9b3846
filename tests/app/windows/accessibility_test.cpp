// What a screen reader finds: every window a frame or a dialog named by its
// caption, every control named, the value labels with their values, every
// command reachable by Tab, and the settings dialog answering Enter and
// Escape.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

#include <filesystem>
#include <string>
#include <vector>

#include "app/editor/settings_file.h"
#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/preview_window.h"
#include "app/windows/properties_dialog.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

using Accessibility = WindowTest;

// Compares each window's accessible name with its own caption rather than with fixed text, then
// opens a file to see that the name follows a caption that changes while the program runs.
TEST_F(Accessibility, EveryWindowIsAFrameOrADialogNamedByItsCaption) {
  struct Case {
    QWidget* window;
    QAccessible::Role role;
  } const kCases[] = {
      {&Form(), QAccessible::Window},          {&windows_->Preview(), QAccessible::Dialog},
      {&windows_->About(), QAccessible::Dialog}, {&windows_->Properties(), QAccessible::Dialog},
      {&windows_->Settings(), QAccessible::Dialog}, {&windows_->Help(), QAccessible::Dialog},
  };
  for (const Case& c : kCases) {
    const std::string caption = c.window->windowTitle().toStdString();
    SCOPED_TRACE(caption);
    // Without this, an empty caption and an empty accessible name would match below and the check
    // would pass.
    ASSERT_FALSE(caption.empty());
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(c.window);
    // A fatal check, because the pointer is used on the next lines.
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), c.role);
    EXPECT_EQ(window->text(QAccessible::Name).toStdString(), caption);
  }
  // The main window's name follows its title.
  const fs::path path = TempDir() / "named.gif";
  WriteFile(path, TinyGif({10}, {0}));
  // The answer has to be queued before the click: with an empty script the open dialog reports a
  // cancel and the title would stay as it was.
  ui_.AnswerOpen(path.string());
  Form().onOpenClicked();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&Form())->text(QAccessible::Name).toStdString(),
            "Framewell v1.1 - " + path.string());
}

TEST_F(Accessibility, EveryControlHasAName) {
  // The list type is spelled out because the two addresses have different pointer types, from
  // which a bare braced list could not deduce one.
  for (QWidget* window : std::initializer_list<QWidget*>{&Form(), &windows_->Settings()}) {
    for (QWidget* control : window->findChildren<QWidget*>()) {
      // Labels, containers and other helper widgets are passed over; only the kinds a user
      // operates must carry a name.
      const bool named_kind = qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
                              qobject_cast<QComboBox*>(control) || qobject_cast<QPlainTextEdit*>(control);
      if (!named_kind) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
      ASSERT_NE(a, nullptr);
      // An unnamed control does not stop the loop, so one run reports all of them by object name.
      EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << control->objectName().toStdString();
    }
  }
  // A picture-only button is named by its hint.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Form().moveLeftButton)->text(QAccessible::Name).toStdString(),
            "Сдвинуть картинку влево");
}

TEST_F(Accessibility, ValueLabelsExposeTheValueTheyShow) {
  AddTaggedFrames({10, 20});
  // Index 1 is the second frame. The picture goes straight into the document without an editor
  // command, so the test then steps away and back to have the window show the frame afresh.
  GivePicture(1, 120, 80);
  Form().onPreviousClicked();
  Form().onNextClicked();  // shows frame 2 with its picture

  // The interface is kept and asked again after the document is emptied, so the last check also
  // shows that the name is worked out from the label's current state.
  QAccessibleInterface* size = QAccessible::queryAccessibleInterface(Form().sizeLabel);
  EXPECT_EQ(size->text(QAccessible::Name).toStdString(), "Размеры: 120x80");
  EXPECT_EQ(size->text(QAccessible::Value).toStdString(), "120x80");
  QAccessibleInterface* colours = QAccessible::queryAccessibleInterface(Form().colorCountLabel);
  EXPECT_EQ(colours->text(QAccessible::Value).toStdString(), "0");
  EXPECT_EQ(colours->text(QAccessible::Name).toStdString(), "Количество цветов: 0");

  // The frame number in the status bar.
  bool found = false;
  // The panel is searched for by its text, which counts frames from 1: the current index 1 of two
  // frames reads 2/2.
  for (QLabel* panel : Form().statusBar->findChildren<QLabel*>()) {
    if (panel->text() == QStringLiteral("Кадр 2/2")) {
      found = true;
      EXPECT_EQ(QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name).toStdString(), "Кадр 2/2");
    }
  }
  // If no panel had matched, the check inside the loop would never have run, so the match itself
  // is tested.
  EXPECT_TRUE(found);

  // Emptied again with the document.
  Form().onNewClicked();
  // With no value to show, the name is the caption alone, with no space after the colon.
  EXPECT_EQ(size->text(QAccessible::Name).toStdString(), "Размеры:");
}

// The colour lists: each of the 16 items named, the chosen colour the
// combo's value; the status bar, the picture and the help window's page
// buttons as what they are.
TEST_F(Accessibility, ColourItemsStatusBarPictureAndPageButtonsAreNamed) {
  // The order matters: the lists are compared as whole vectors, so a missing, extra or swapped
  // item fails.
  const std::vector<std::string> kNames = {"Чёрный",      "Тёмно-красный", "Зелёный",      "Оливковый",
                                           "Тёмно-синий", "Фиолетовый",    "Сине-зелёный", "Серый",
                                           "Серебристый", "Красный",       "Ярко-зелёный", "Жёлтый",
                                           "Синий",       "Фуксия",        "Голубой",      "Белый"};
  for (TColorComboBox* combo : {Form().keyColorCombo, windows_->Properties().backgroundColorCombo,
                                windows_->Properties().keyColorCombo}) {
    SCOPED_TRACE(combo->objectName().toStdString());
    // The items belong to the combo's popup view, while the chosen colour is read from the combo
    // itself further down.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(combo->view());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    for (int i = 0; i < list->childCount(); ++i) items.push_back(list->child(i)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(items, kNames);
    // Two colours are set in turn so that the value must follow the choice; a single one could
    // match what the combo already held.
    combo->SetColorValue(clRed);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Value).toStdString(), "Красный");
    combo->SetColorValue(clAqua);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Value).toStdString(), "Голубой");
  }

  QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form().statusBar);
  EXPECT_EQ(bar->role(), QAccessible::StatusBar);
  EXPECT_FALSE(bar->text(QAccessible::Name).isEmpty());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Form().pictureScroll)->text(QAccessible::Name).toStdString(),
            "Картинка кадра");

  HelpWindow& help = windows_->Help();
  std::vector<std::string> page_buttons;
  for (QToolButton* button : help.findChildren<QToolButton*>()) {
    // Page buttons are recognised by the arrows they show, and other tool buttons of the help
    // window are left out.
    if (button->text() != QStringLiteral("<<") && button->text() != QStringLiteral(">>")) continue;
    page_buttons.push_back(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name).toStdString());
    EXPECT_EQ(page_buttons.back(), button->text() == QStringLiteral("<<") ? "Назад" : "Вперёд");
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus) << page_buttons.back();
  }
  // Keeps the loop from passing with few or no matches, for instance if the arrow texts changed.
  EXPECT_GE(page_buttons.size(), 6u);
}

// The controls Tab stops at in `window`, in its focus chain.
std::vector<QWidget*> TabStops(QWidget* window) {
  std::vector<QWidget*> chain;
  QWidget* w = window;
  do {
    // The policy is tested by bit, so StrongFocus and WheelFocus count as Tab stops and ClickFocus
    // does not. isVisible is false for children of a window that is not shown, so callers must
    // show the window first.
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && w->window() == window) {
      chain.push_back(w);
    }
    // The focus chain is a ring. Starting at the window and testing after the step visits each
    // widget once and ends on the return to the window.
    w = w->nextInFocusChain();
  } while (w != window);
  return chain;
}

TEST_F(Accessibility, TabReachesEveryCommand) {
  // Both windows are shown before TabStops runs, which would otherwise find no visible controls.
  Form().show();
  Settings().show();
  // Every command enabled: frames, and a step both to undo and to redo.
  AddTaggedFrames({10, 20});
  // Undoes only the last step, the typed delay: both frames remain, as the counts of 3 and 4 below
  // rely on.
  Form().onUndoClicked();
  for (QWidget* window : std::initializer_list<QWidget*>{&Form(), &Settings()}) {
    const std::vector<QWidget*> chain = TabStops(window);
    int commands = 0;
    for (QWidget* control : window->findChildren<QWidget*>()) {
      if (control->window() != window) continue;  // the settings dialog is a child of the main window
      const bool command = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control) ||
                           qobject_cast<QLineEdit*>(control) || qobject_cast<QPlainTextEdit*>(control);
      if (!command) continue;
      ++commands;
      EXPECT_NE(std::find(chain.begin(), chain.end(), control), chain.end())
          << window->windowTitle().toStdString() << ": " << control->objectName().toStdString();
    }
    // Guards against a search that finds hardly any controls and so checks next to nothing.
    EXPECT_GT(commands, 5);
  }
  // Enter on a focused button runs its command, as Space does.
  Form().addButton->setFocus();
  // Only the press is sent, so the command has to run on key down; the frame count goes from 2 to
  // 3.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(Form().addButton, &enter);
  EXPECT_EQ(Doc().FrameCount(), 3);
  // Space on a focused button runs its command.
  Form().addButton->setFocus();
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(Form().addButton, &space);
  // A Qt button is pushed down by the Space press and clicks on its release, so both events are
  // needed to go from 3 to 4 frames.
  QKeyEvent space_up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(Form().addButton, &space_up);
  EXPECT_EQ(Doc().FrameCount(), 4);
}

TEST_F(Accessibility, SettingsDialogAnswersEnterAndEscape) {
  SettingsDialog& dialog = Settings();
  struct Case {
    const char* name;
    Qt::Key key;
    // The lambdas name QWidget* as their return type because a function pointer needs that exact
    // type, while the members they return are of different classes.
    QWidget* (*target)(SettingsDialog&);
    bool writes;
  } const kCases[] = {
      {"Enter in the delay edit", Qt::Key_Return, [](SettingsDialog& d) -> QWidget* { return d.delayEdit; }, true},
      {"keypad Enter on the dialog", Qt::Key_Enter, [](SettingsDialog& d) -> QWidget* { return &d; }, true},
      {"Escape in the folder edit", Qt::Key_Escape, [](SettingsDialog& d) -> QWidget* { return d.folderEdit; }, false},
      {"Escape on the method combo", Qt::Key_Escape, [](SettingsDialog& d) -> QWidget* { return d.methodCombo; },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dialog.delayEdit->setFocus();
    std::error_code ec;
    // The file is removed before each case, so that finding one afterwards proves this key wrote
    // it. The error_code form accepts that there may be nothing to remove.
    fs::remove(dialog.FileName(), ec);
    dialog.show();
    // Typed anew each time, so the dialog holds an edit that Enter must save and Escape must drop.
    dialog.delayEdit->setText(QStringLiteral("77"));
    QWidget* target = c.target(dialog);
    // Qt reports the keypad's Enter as Key_Enter with KeypadModifier, apart from Key_Return on the
    // main keys, so both are covered.
    QKeyEvent press(QEvent::KeyPress, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(fs::exists(dialog.FileName()), c.writes);
    if (c.writes) {
      // Reading the file back shows that the typed delay was saved, not merely that a file
      // appeared.
      EXPECT_EQ(ReadSettingsFile(dialog.FileName(), {}).default_delay, "77");
    }
  }
  // Enter on a button reached by Tab presses that button: Cancel writes nothing.
  std::error_code ec;
  fs::remove(dialog.FileName(), ec);
  dialog.show();
  dialog.cancelButton->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The same key that saves from the delay edit must here act as a click on Cancel, so the dialog
  // closes and no file exists.
  QApplication::sendEvent(dialog.cancelButton, &enter);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(fs::exists(dialog.FileName()));
}

}  // namespace
}  // namespace fw::testing
