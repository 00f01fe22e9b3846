// The main window's keys: each does what its button does, only while that
// button is enabled; the editing keys stay with a focused text field; the
// menu key opens the focused control's pop-up menu. The secondary windows'
// Enter and Esc.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include <functional>

#include <QListWidget>

#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/preview_window.h"
#include "app/windows/properties_dialog.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

class Keyboard : public WindowTest {};

TEST_F(Keyboard, EachKeyRunsItsCommand) {
  AddTaggedFrames({10, 20, 30});  // frame 3 current

  Press(Qt::Key_PageUp);
  EXPECT_EQ(Ed().CurrentFrame(), 1);
  EXPECT_EQ(Status(1), "Кадр 2/3");
  Press(Qt::Key_PageDown);
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  Press(Qt::Key_PageDown);  // the last frame: nothing, as the button does
  EXPECT_EQ(Ed().CurrentFrame(), 2);

  Press(Qt::Key_Insert);  // Add: a new last frame with the default delay
  EXPECT_EQ(Delays(), (std::vector<int>{10, 20, 30, 50}));
  EXPECT_EQ(Ed().CurrentFrame(), 3);
  Press(Qt::ControlModifier | Qt::Key_Insert);  // Insert before the current frame
  EXPECT_EQ(Delays(), (std::vector<int>{10, 20, 30, 50, 50}));
  EXPECT_EQ(Ed().CurrentFrame(), 3);
  EXPECT_EQ(Status(1), "Кадр 4/5");

  // The keypad's Page Up is the same key.
  Press(Qt::KeypadModifier | Qt::Key_PageUp);
  EXPECT_EQ(Ed().CurrentFrame(), 2);

  ui_.open_answers.push_back(std::nullopt);
  Press(Qt::ControlModifier | Qt::Key_O);
  EXPECT_EQ(ui_.open_requests.size(), 1u);
  EXPECT_EQ(ui_.open_requests[0].title, "Выберите GIF файл");

  ui_.save_answers.push_back(std::nullopt);
  Press(Qt::ControlModifier | Qt::Key_S);  // no file name yet: Save asks
  ASSERT_EQ(ui_.save_requests.size(), 1u);
  EXPECT_EQ(ui_.save_requests[0].title, "Сохранение GIF");
  ui_.AnswerSave((TempDir() / "keys").string());
  Press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S);
  EXPECT_EQ(ui_.save_requests.size(), 2u);
  EXPECT_EQ(Ed().CurrentFileName(), (TempDir() / "keys.gif").string());
  // With a file name, Ctrl+S writes without asking; Ctrl+Shift+S asks again.
  Press(Qt::ControlModifier | Qt::Key_S);
  EXPECT_EQ(ui_.save_requests.size(), 2u);
  ui_.save_answers.push_back(std::nullopt);
  Press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S);
  EXPECT_EQ(ui_.save_requests.size(), 3u);
  // The frames without pictures make each write fail, naming the first of
  // them; the keys reached the writer all the same.
  EXPECT_EQ(ui_.errors, (std::vector<std::string>(2, "Кадр 1: нет картинки.")));

  Press(Qt::Key_F1);
  EXPECT_TRUE(windows_->Help().isVisible());
  // Test shows the preview, or says why it cannot (frames without pictures).
  const size_t said = ui_.messages.size() + ui_.errors.size();
  Press(Qt::Key_F5);
  EXPECT_TRUE(windows_->Preview().isVisible() || ui_.messages.size() + ui_.errors.size() > said);

  Press(Qt::ControlModifier | Qt::Key_N);
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Status(1), "Пустой");

  int closed = 0;
  QObject::connect(&Form(), &MainWindow::Closed, [&closed] { ++closed; });
  Press(Qt::ControlModifier | Qt::Key_Q);
  EXPECT_EQ(closed, 1);
}

TEST_F(Keyboard, KeysOfDisabledCommandsDoNothing) {
  // The empty document: Save, Save as, Insert, the steps and Test are disabled.
  for (QKeyCombination keys : {QKeyCombination(Qt::ControlModifier | Qt::Key_S),
                               QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S),
                               QKeyCombination(Qt::ControlModifier | Qt::Key_Insert),
                               QKeyCombination(Qt::Key_PageUp), QKeyCombination(Qt::Key_PageDown),
                               QKeyCombination(Qt::Key_F5)}) {
    Press(keys);
  }
  EXPECT_TRUE(ui_.save_requests.empty());
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_FALSE(windows_->Preview().isVisible());
}

TEST_F(Keyboard, EditingKeysStayWithAFocusedTextField) {
  AddTaggedFrames({10, 20, 30});
  GoTo(1);
  Form().show();
  for (QWidget* field : std::initializer_list<QWidget*>{Form().delayEdit, Form().commentEdit}) {
    SCOPED_TRACE(field->objectName().toStdString());
    field->setFocus();
    ASSERT_EQ(Form().focusWidget(), field);
    Press(Qt::Key_Insert, field);
    Press(Qt::ControlModifier | Qt::Key_Insert, field);
    Press(Qt::Key_PageDown, field);
    Press(Qt::Key_PageUp, field);
    Press(Qt::Key_Delete, field);
    Press(Qt::Key_Home, field);
    Press(Qt::Key_End, field);
    EXPECT_EQ(Doc().FrameCount(), 3);
    EXPECT_EQ(Ed().CurrentFrame(), 1);
    // The other keys still work there.
    ui_.open_answers.push_back(std::nullopt);
    Press(Qt::ControlModifier | Qt::Key_O, field);
  }
  EXPECT_EQ(ui_.open_requests.size(), 2u);

  // With the focus on a button the editing keys are commands again.
  Form().addButton->setFocus();
  Press(Qt::Key_PageDown, Form().addButton);
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  Press(Qt::Key_Insert, Form().addButton);
  EXPECT_EQ(Doc().FrameCount(), 4);
}

// Delete, Home and End: the frame list from the keyboard; on an empty
// document they do nothing.
TEST_F(Keyboard, DeleteHomeAndEndWorkOnTheFrames) {
  Press(Qt::Key_Delete);
  Press(Qt::Key_Home);
  Press(Qt::Key_End);
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_TRUE(ui_.errors.empty());

  AddTaggedFrames({10, 20, 30, 40, 50});  // frame 5 current
  struct Step {
    QKeyCombination keys;
    std::vector<int> delays;
    int current;
    const char* status;
  } const kSteps[] = {
      {QKeyCombination(Qt::Key_Home), {10, 20, 30, 40, 50}, 0, "Кадр 1/5"},
      {QKeyCombination(Qt::Key_Home), {10, 20, 30, 40, 50}, 0, "Кадр 1/5"},  // already there
      {QKeyCombination(Qt::Key_End), {10, 20, 30, 40, 50}, 4, "Кадр 5/5"},
      {QKeyCombination(Qt::Key_Delete), {10, 20, 30, 40}, 3, "Кадр 4/4"},  // the last: the one before
      {QKeyCombination(Qt::Key_Home), {10, 20, 30, 40}, 0, "Кадр 1/4"},
      {QKeyCombination(Qt::Key_Delete), {20, 30, 40}, 0, "Кадр 1/3"},  // the first: the one after
      {QKeyCombination(Qt::KeypadModifier | Qt::Key_End), {20, 30, 40}, 2, "Кадр 3/3"},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.status);
    Press(step.keys);
    EXPECT_EQ(Delays(), step.delays);
    EXPECT_EQ(Ed().CurrentFrame(), step.current);
    EXPECT_EQ(Status(1), step.status);
    EXPECT_EQ(Form().delayEdit->text().toInt(), step.delays[size_t(step.current)]);
  }
}

// Enter confirms and Esc closes in every secondary window with buttons of
// its own; the control with the focus decides where the key goes first.
TEST_F(Keyboard, EnterAndEscapeInTheSecondaryWindows) {
  AddTaggedFrames({10, 20});
  HelpWindow& help = windows_->Help();
  AboutBox& about = windows_->About();
  fw::PropertiesDialog& properties = windows_->Properties();
  enum class After { Hidden, Open };
  struct Case {
    const char* name;
    QWidget* window;
    std::function<QWidget*()> focus;  // the control with the focus; null: none
    Qt::Key key;
    After after;
    uint16_t repeat_times;  // the document's after the key (the dialog typed 9)
  } const kCases[] = {
      {"help, Esc", &help, [] { return nullptr; }, Qt::Key_Escape, After::Hidden, 1},
      {"help, Enter", &help, [] { return nullptr; }, Qt::Key_Return, After::Hidden, 1},
      {"help, Enter on Next", &help, [&] { return help.nextButton; }, Qt::Key_Return, After::Open, 1},
      {"help, Enter on the topics", &help, [&] { return help.topicList; }, Qt::Key_Return, After::Hidden, 1},
      {"about, Esc", &about, [] { return nullptr; }, Qt::Key_Escape, After::Hidden, 1},
      {"about, Enter", &about, [] { return nullptr; }, Qt::Key_Enter, After::Hidden, 1},
      {"properties, Esc", &properties, [&] { return properties.repeatCountEdit; }, Qt::Key_Escape,
       After::Hidden, 1},
      {"properties, Enter", &properties, [&] { return properties.repeatCountEdit; }, Qt::Key_Return,
       After::Hidden, 9},
      {"properties, Enter in the comment", &properties, [&] { return properties.commentEdit; }, Qt::Key_Return,
       After::Open, 1},
      {"properties, Enter on Cancel", &properties, [&] { return properties.cancelButton; }, Qt::Key_Return,
       After::Hidden, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Doc().SetRepeatTimes(1);
    if (c.window == &properties) {
      Form().onPropertiesClicked();
      properties.repeatCountEdit->setText(QStringLiteral("9"));
    } else {
      c.window->show();
    }
    help.ShowPage(0);
    const int page = help.Page();
    QWidget* focus = c.focus();
    if (focus) {
      focus->setFocus();
    } else if (QWidget* focused = c.window->focusWidget()) {
      focused->clearFocus();
    }
    Press(QKeyCombination(c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier, c.key),
          focus ? focus : c.window);
    EXPECT_EQ(c.window->isVisible(), c.after == After::Open);
    EXPECT_EQ(Doc().RepeatTimes(), c.repeat_times);
    if (c.window == &help && focus == help.nextButton) EXPECT_EQ(help.Page(), page + 1);  // Next pressed
    c.window->hide();
  }
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(Keyboard, MenuKeyOpensTheFocusedControlsPopUpMenu) {
  AddTaggedFrames({10});
  Form().show();
  struct Case {
    QWidget* control;
    QMenu* menu;
    QKeyCombination keys;
  } const kCases[] = {
      {Form().keyColorCombo, Form().otherColorItem.menu, QKeyCombination(Qt::Key_Menu)},
      {Form().keyColorCombo, Form().otherColorItem.menu, Qt::ShiftModifier | Qt::Key_F10},
      {Form().saveButton, Form().saveAsItem.menu, QKeyCombination(Qt::Key_Menu)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    c.control->setFocus();
    Press(c.keys, c.control);
    EXPECT_TRUE(c.menu->isVisible());
    c.menu->hide();
  }
  // "Другой..." is then one Enter away: its action is the colour dialog.
  ui_.color_answers.push_back(clFuchsia);
  Form().otherColorItem.action->trigger();
  EXPECT_EQ(ui_.color_requests.size(), 1u);
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), clFuchsia);
}

}  // namespace
}  // namespace fw::testing
