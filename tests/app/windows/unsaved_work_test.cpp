// The main window keeps the user's work: every way out of a changed
// document asks first, a save takes no stray clicks, files dropped on any
// control come in as frames, and Ctrl+Z / Ctrl+Y walk the history.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/input_gate.h"
#include "app/windows/properties_dialog.h"
#include "platform/bitmap.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

class UnsavedWindow : public WindowTest {
 protected:
  // Three frames with pictures; frame 3 current.
  void ThreeFrames() {
    AddTaggedFrames({10, 20, 30});
    for (int i = 0; i < 3; ++i) GivePicture(i, 6 + i, 6);
  }
  std::string Bmp(const std::string& name) {
    TBitmap picture;
    picture.Allocate(4, 4, TPixelFormat::pf24bit);
    picture.Canvas().SetBrushColor(clGreen);
    picture.Canvas().FillRect(Rect(0, 0, 4, 4));
    const std::string path = (TempDir() / name).string();
    picture.SaveToFile(path);
    return path;
  }
  // Drags the files over `target` and drops them there, as a file manager
  // does (which offers the paths as text too).
  bool DropOn(QWidget* target, const std::vector<std::string>& paths, bool with_text) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data.setUrls(urls);
    if (with_text) data.setText(urls.front().toString());
    const QPoint at(3, 3);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();
    return drop.isAccepted();
  }
};

// Every way of leaving a changed document asks. Отмена leaves it as it was
// (and the window open); Не сохранять goes on; Сохранить writes the file
// first; a save that fails stops the action.
TEST_F(UnsavedWindow, EveryWayOutAsks) {
  const fs::path other = TempDir() / "other.gif";
  WriteFile(other, TinyGif({5}, {1}));
  struct Way {
    const char* name;
    std::function<void()> take;
    bool closes;
  };
  const Way kWays[] = {
      {"New", [this] { Form().newButton->click(); }, false},
      {"Open",
       [this, &other] {
         ui_.AnswerOpen(other.string());
         Form().openButton->click();
       },
       false},
      {"drop of a GIF", [this, &other] { DropOn(&Form(), {other.string()}, true); }, false},
      {"file named at start", [this, &other] { Form().OpenFiles({other.string()}); }, false},
      {"Exit", [this] { Form().exitButton->click(); }, true},
      {"Ctrl+Q", [this] { Press(Qt::ControlModifier | Qt::Key_Q); }, true},
      {"closing the window", [this] { Form().close(); }, true},
  };
  enum class Answer { Cancel, DontSave, Save, SaveFails };
  int n = 0;
  for (const Way& way : kWays) {
    for (Answer answer : {Answer::Cancel, Answer::DontSave, Answer::Save, Answer::SaveFails}) {
      SCOPED_TRACE(std::string(way.name) + " " + std::to_string(int(answer)));
      Form().show();
      ui_.save_changes_answers = {SaveChangesAnswer::DontSave};
      Form().onNewClicked();
      ThreeFrames();
      if (answer == Answer::SaveFails) Form().onAddClicked();  // a frame without a picture: no GIF
      const int frames = Doc().FrameCount();
      ui_.questions.clear();
      ui_.errors.clear();
      ui_.save_answers.clear();
      ui_.open_answers.clear();
      const fs::path target = TempDir() / ("kept" + std::to_string(n++) + ".gif");
      ui_.save_changes_answers = {answer == Answer::Cancel     ? SaveChangesAnswer::Cancel
                                  : answer == Answer::DontSave ? SaveChangesAnswer::DontSave
                                                               : SaveChangesAnswer::Save};
      ui_.AnswerSave(target.string());

      way.take();
      QApplication::processEvents();

      EXPECT_EQ(ui_.questions, (std::vector<std::string>{"Сохранить изменения в новом документе?"}));
      const bool went_on = answer == Answer::DontSave || answer == Answer::Save;
      EXPECT_EQ(fs::exists(target), answer == Answer::Save);
      EXPECT_EQ(ui_.errors.size(), answer == Answer::SaveFails ? 1u : 0u);
      if (way.closes) {
        EXPECT_EQ(Form().isVisible(), !went_on);
      } else {
        EXPECT_EQ(Doc().FrameCount() != frames, went_on);
      }
      if (!went_on) {
        EXPECT_EQ(Doc().FrameCount(), frames);
        EXPECT_EQ(Title().rfind("*", 0), 0u) << Title();
      }
    }
  }
}

// Add three frames, delete one: Ctrl+Z shows three again, with the frame
// that came back; Ctrl+Y and Ctrl+Shift+Z delete it again. The two buttons
// are enabled only when there is something to undo or redo.
TEST_F(UnsavedWindow, UndoAndRedoByKeysAndButtons) {
  EXPECT_FALSE(Form().undoButton->isEnabled());
  EXPECT_FALSE(Form().redoButton->isEnabled());
  EXPECT_EQ(Form().undoButton->accessibleName().toStdString(), "Отменить (Ctrl+Z)");
  EXPECT_EQ(Form().redoButton->accessibleName().toStdString(), "Повторить (Ctrl+Y)");
  ThreeFrames();
  GoTo(1);
  Form().deleteButton->click();
  ASSERT_EQ(Delays(), (std::vector<int>{10, 30}));
  EXPECT_TRUE(Form().undoButton->isEnabled());
  EXPECT_FALSE(Form().redoButton->isEnabled());

  // In the delay edit too: the document's undo, not the field's.
  Form().delayEdit->setFocus();
  Press(Qt::ControlModifier | Qt::Key_Z, Form().delayEdit);
  EXPECT_EQ(Delays(), (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Form().delayEdit->text().toStdString(), "20");
  EXPECT_TRUE(Form().redoButton->isEnabled());

  Press(Qt::ControlModifier | Qt::Key_Y);
  EXPECT_EQ(Delays(), (std::vector<int>{10, 30}));
  Form().undoButton->click();
  EXPECT_EQ(Delays(), (std::vector<int>{10, 20, 30}));
  Press(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
  EXPECT_EQ(Delays(), (std::vector<int>{10, 30}));
  Form().redoButton->click();  // nothing left to redo
  EXPECT_EQ(Delays(), (std::vector<int>{10, 30}));

  while (Form().undoButton->isEnabled()) Form().undoButton->click();
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Title(), "Framewell v1.1");
}

// The GIF properties dialog's OK is one step: Ctrl+Z puts every value back.
TEST_F(UnsavedWindow, PropertiesDialogOkIsUndone) {
  ThreeFrames();
  const bool repeating = Doc().Repeating();
  const TColor back = Doc().BackColor();
  Form().onPropertiesClicked();
  PropertiesDialog& dialog = windows_->Properties();
  dialog.repeatingCheck->setChecked(!repeating);
  dialog.commentEdit->setPlainText(QStringLiteral("about it"));
  dialog.onOkClicked();
  ASSERT_NE(Doc().Repeating(), repeating);
  ASSERT_EQ(Doc().CommentLines(), std::vector<std::string>{"about it"});

  Press(Qt::ControlModifier | Qt::Key_Z);
  EXPECT_EQ(Doc().Repeating(), repeating);
  EXPECT_EQ(Doc().BackColor(), back);
  EXPECT_TRUE(Doc().CommentLines().empty());
  EXPECT_EQ(Doc().FrameCount(), 3);  // one step only
  Press(Qt::ControlModifier | Qt::Key_Y);
  EXPECT_NE(Doc().Repeating(), repeating);
  EXPECT_EQ(Doc().CommentLines(), std::vector<std::string>{"about it"});
}

// A click on Delete while a save runs (and lets the event loop turn) has no
// effect, neither then nor afterwards: the file and the document hold the
// same frames.
TEST_F(UnsavedWindow, ClickDuringASaveIsDropped) {
  ThreeFrames();
  for (int i = 0; i < 3; ++i) GivePicture(i, 40, 40, TColor(0x102030 * (i + 1)));
  int clicks = 0;
  ui_.on_paint_request = [&] {
    if (clicks++ > 0) return;
    const QPoint centre = Form().deleteButton->rect().center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QApplication::postEvent(Form().deleteButton, new QMouseEvent(type, QPointF(centre), QPointF(centre),
                                                                   QPointF(centre), Qt::LeftButton,
                                                                   Qt::LeftButton, Qt::NoModifier));
    }
    QKeyEvent* key = new QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::postEvent(&Form(), key);
    QApplication::processEvents();  // as the real repaint does
  };
  Ed().SetProgressClock([t = std::chrono::steady_clock::time_point{}]() mutable {
    t += std::chrono::milliseconds(200);
    return t;
  });
  const int dropped_before = Form().Gate().Dropped();
  const fs::path path = TempDir() / "during.gif";
  ui_.AnswerSave(path.string());
  Form().saveButton->click();
  QApplication::processEvents();
  ASSERT_GT(clicks, 0);
  EXPECT_GE(Form().Gate().Dropped() - dropped_before, 3);
  EXPECT_FALSE(Form().Gate().IsClosed());

  TGIFImage saved;
  saved.LoadFromFile(path.string());
  EXPECT_EQ(saved.FrameCount(), 3);
  EXPECT_EQ(Doc().FrameCount(), 3);
  EXPECT_FALSE(Ed().Modified());
  EXPECT_TRUE(ui_.errors.empty());

  // Once the save is over, clicks work again.
  Form().deleteButton->click();
  EXPECT_EQ(Doc().FrameCount(), 2);
}

// Files dropped anywhere on the window (the picture, the comment memo, the
// delay edit, a button) come in as frames, whatever text the drag offers
// besides; the memo and the edit keep their text.
TEST_F(UnsavedWindow, DropsOnAnyControlAddFrames) {
  ThreeFrames();
  const std::string picture = Bmp("dropped.bmp");
  struct Target {
    const char* name;
    std::function<QWidget*(MainWindow&)> widget;
  };
  const Target kTargets[] = {
      {"picture", [](MainWindow& w) { return w.pictureScroll->viewport(); }},
      {"comment memo", [](MainWindow& w) { return w.commentEdit->viewport(); }},
      {"delay edit", [](MainWindow& w) { return static_cast<QWidget*>(w.delayEdit); }},
      {"a button", [](MainWindow& w) { return static_cast<QWidget*>(w.addButton); }},
  };
  for (const Target& target : kTargets) {
    for (bool with_text : {false, true}) {
      SCOPED_TRACE(std::string(target.name) + (with_text ? " with text" : ""));
      GoTo(0);
      const int frames = Doc().FrameCount();
      ASSERT_TRUE(DropOn(target.widget(Form()), {picture}, with_text));
      ASSERT_EQ(Doc().FrameCount(), frames + 1);
      EXPECT_EQ(Doc().FrameAt(frames)->FrameWidth(), 4);
      EXPECT_EQ(Ed().CurrentFrame(), frames);
      // No path became text anywhere.
      EXPECT_EQ(Delays()[0], 10);
      EXPECT_EQ(Form().delayEdit->text().toStdString(), std::to_string(Doc().FrameAt(frames)->Delay()));
      EXPECT_EQ(Form().commentEdit->toPlainText().toStdString(), "");
      for (int i = 0; i <= frames; ++i) {
        const TStringList* lines = Doc().FrameAt(i)->FindComment(false);
        EXPECT_TRUE(lines == nullptr || lines->empty()) << i;
      }
    }
  }
  EXPECT_TRUE(ui_.errors.empty());
}

}  // namespace
}  // namespace fw::testing
