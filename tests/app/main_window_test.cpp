// The main window driven through its handlers: start-up, the frame list
// commands and the frame properties panel, checked by what the user sees
// (enabled controls, status texts, title, panel contents) and by the
// document's frames.
#include <gtest/gtest.h>

#include <functional>

#include <QAccessible>
#include <QEvent>
#include <QToolButton>

#include "app/app_texts.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

using MainWindowStartup = WindowTest;

TEST_F(MainWindowStartup, ShowsTheEmptyEditor) {
  EXPECT_EQ(Title(), "Framewell v1.1");
  EXPECT_EQ(Form().CaptionText().toStdString(), "Framewell v1.1");
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_EQ(Status(0), "");
  // -1 stands for no current frame and goes together with a frame count of 0.
  EXPECT_EQ(Ed().CurrentFrame(), -1);
  EXPECT_EQ(Ed().CurrentFileName(), "");
  EXPECT_EQ(Doc().FrameCount(), 0);

  ASSERT_EQ(Form().FrameDependentControls().size(), 20u);
  EXPECT_TRUE(FrameControlsEnabled(false));
  // These commands need no frame, so they have to stay usable while the frame-dependent controls
  // are disabled.
  for (QWidget* always : std::initializer_list<QWidget*>{
           Form().SpeedButton16, Form().SpeedButton17, Form().SpeedButton14, Form().SpeedButton5,
           Form().SpeedButton24, Form().SpeedButton25, Form().SpeedButton8, Form().SpeedButton26,
           Form().SpeedButton13}) {
    EXPECT_TRUE(always->isEnabled()) << always->objectName().toStdString();
  }

  // The panel's initial state: empty texts, no method, black in the colour combo.
  EXPECT_EQ(Form().Edit2->text(), "");
  EXPECT_EQ(Form().Label7->text(), "");
  EXPECT_EQ(Form().Edit1->text(), "");
  EXPECT_EQ(Form().ComboBox1->currentIndex(), -1);
  EXPECT_EQ(Form().ColorComboBox1->ColorValue(), clBlack);
  // Black is a real entry of the list, at index 0. Having no transparent colour looks different:
  // index -1 with the value clNone.
  EXPECT_EQ(Form().ColorComboBox1->currentIndex(), 0);
  EXPECT_EQ(Form().Memo1->toPlainText(), "");
}

TEST_F(MainWindowStartup, LaysOutTheFixedClientAreaAndHiddenSecondaryWindows) {
  EXPECT_EQ(Form().Client->size(), QSize(467, 432));
  EXPECT_EQ(Form().ScrollBox1->size(), QSize(337, 259));
  // The picture box starts 4 pixels smaller than the scroll box in each direction. 333x255 is also
  // the minimum that FitPictureBoxSize keeps for small pictures.
  EXPECT_EQ(Form().Image1->size(), QSize(333, 255));
  EXPECT_EQ(Form().Panel1->size(), QSize(337, 141));
  EXPECT_EQ(Form().minimumSize(), Form().maximumSize());  // not resizable

  struct Window {
    QWidget* form;
    const char* caption;
    QSize client;
  } const kWindows[] = {
      {&windows_->Form2(), "Framewell - GIF View", QSize(237, 170)},
      {&windows_->Form3(), "О программе", QSize(279, 230)},
      {&windows_->Form4(), "Свойства GIF", QSize(521, 347)},
      {&windows_->Form5(), "Настройки", QSize(308, 199)},
      {&windows_->Form6(), "Framewell  - Помощь", QSize(491, 384)},
  };
  // The secondary windows already exist at start-up and are merely hidden, so their captions and
  // sizes can be read before any command shows them.
  for (const Window& w : kWindows) {
    EXPECT_EQ(w.form->windowTitle().toStdString(), w.caption);
    EXPECT_EQ(w.form->size(), w.client) << w.caption;
    EXPECT_FALSE(w.form->isVisible()) << w.caption;
  }

  // The settings at start-up without a settings file.
  EXPECT_EQ(Settings().WorkingFolder(), "");
  EXPECT_FALSE(Settings().OfferPictureOnAdd());
  // The default delay is kept as text, not as a number. Text that is no number is therefore
  // noticed only when a command converts it.
  EXPECT_EQ(Settings().DefaultDelay(), "50");
  EXPECT_EQ(Settings().DefaultMethod(), 0);
}

TEST_F(MainWindowStartup, ButtonsCarryTheirCaptionsAndHintsGoToStatusPanelZero) {
  struct Button {
    QToolButton* button;
    const char* caption;
    const char* hint;
  } const kButtons[] = {
      {Form().SpeedButton16, "Новый", "Создать новый GIF файл"},
      {Form().SpeedButton17, "Открыть", "Открыть GIF файл"},
      {Form().SpeedButton18, "Сохранить", "Сохранить GIF"},
      {Form().SpeedButton14, "Добавить", "Добавить кадр"},
      {Form().SpeedButton3, "Вставить", "Вставить кадр перед текущим"},
      {Form().SpeedButton15, "Удалить", "Удалить текущий кадр"},
      {Form().SpeedButton23, "", "Сдвинуть картинку влево"},
      {Form().SpeedButton22, "", "Сдвинуть картинку вправо"},
      {Form().SpeedButton20, "Загрузить", "Вставить картинку из файла"},
      {Form().SpeedButton1, "", "Перейти к предыдущему кадру"},
      {Form().SpeedButton2, "", "Перейти к следующему кадру"},
      {Form().SpeedButton19, "Свойства", "Свойства анимированного GIF"},
      {Form().SpeedButton21, "Тест", "Тестировать GIF"},
      {Form().SpeedButton5, "Настройки", "Настройки"},
      {Form().SpeedButton24, "Помощь", "Помощь"},
      {Form().SpeedButton25, "About...", "О программе"},
      {Form().SpeedButton8, "Homepage", "Перейти на страничку Orlith page"},
      {Form().SpeedButton26, "Выход", "Выход"},
      {Form().SpeedButton6, "", "Копировать картинку в clipboard"},
      {Form().SpeedButton4, "", "Вставить картинку из clipboard"},
      {Form().SpeedButton7, "", "Сохранить текущую картинку в файл"},
      {Form().SpeedButton13, "", "Помощь"},
  };
  for (const Button& b : kButtons) {
    EXPECT_EQ(b.button->text().toStdString(), b.caption);
    // The hint appears in the status bar, so a tooltip would show it twice.
    EXPECT_TRUE(b.button->toolTip().isEmpty()) << b.hint;
    EXPECT_FALSE(b.button->icon().isNull()) << b.hint;
    // A button with only an icon has an empty caption. Its hint then serves as the accessible
    // name, so that no button is left without one.
    EXPECT_EQ(b.button->accessibleName().toStdString(), *b.caption ? b.caption : b.hint);
    // sendEvent delivers the event before it returns, so the status text can be checked at once
    // and no real mouse pointer is needed.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(b.button, &enter);
    EXPECT_EQ(Status(0), b.hint);
  }
  EXPECT_EQ(Form().N1->text().toStdString(), "Сохранить как ...");
  EXPECT_EQ(Form().N2->text().toStdString(), "Другой...");
  EXPECT_EQ(Form().Edit1->accessibleName().toStdString(), "Задержка:");
  EXPECT_EQ(Form().Memo1->accessibleName().toStdString(), "Комментарий:");
}

// ---- Frame list commands ------------------------------------------------------

using FrameCommands = WindowTest;

TEST_F(FrameCommands, AddOnEmptyDocumentAppliesTheDefaults) {
  // The defaults are set before the click because the command reads them while it creates the
  // frame.
  SetDefaults("70", 2);
  Form().SpeedButton14Click();
  ASSERT_EQ(Doc().FrameCount(), 1);
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/1");
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(Form().Edit1->text(), "70");
  EXPECT_EQ(Form().ComboBox1->currentIndex(), 2);
  // The panel and the document hold separate copies of the values, so both are checked.
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 70);
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 2);
  EXPECT_TRUE(ui_.errors.empty());
}

// The new frame takes over the index of the current one and pushes it back by one. With index 2
// current, {1, 2, 3} becomes {1, 2, 50, 3} and index 2 now means the new frame, whose 50 is the
// default delay.
TEST_F(FrameCommands, InsertPutsTheNewFrameBeforeTheCurrentOne) {
  AddTaggedFrames({1, 2, 3});  // C current
  Form().N5Click();
  EXPECT_EQ(Delays(), (std::vector<int>{1, 2, 50, 3}));
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  EXPECT_EQ(Status(1), "Кадр 3/4");
  EXPECT_EQ(Form().Edit1->text(), "50");
}

// The index after a deletion is one lower, but not below 0. Deleting index 2 of {1, 2, 3, 4}
// leaves {1, 2, 4} with index 1 current, shown as "Кадр 2/3"; deleting index 0 stays at 0, which
// is now the old second frame.
TEST_F(FrameCommands, DeleteAtEachPositionMakesTheRightFrameCurrent) {
  struct Case {
    int current;
    std::vector<int> remaining;
    int new_current;
    const char* status;
  } const kCases[] = {
      {0, {2, 3, 4}, 0, "Кадр 1/3"},  // the first: its successor
      {1, {1, 3, 4}, 0, "Кадр 1/3"},  // a middle one: its predecessor
      {2, {1, 2, 4}, 1, "Кадр 2/3"},
      {3, {1, 2, 3}, 2, "Кадр 3/3"},  // the last: its predecessor
  };
  for (const Case& c : kCases) {
    // Starting a new document in each round keeps the frames left by the previous case out of the
    // next one.
    Form().SpeedButton16Click();
    AddTaggedFrames({1, 2, 3, 4});
    GoTo(c.current);
    Form().SpeedButton15Click();
    EXPECT_EQ(Delays(), c.remaining) << "deleting " << c.current;
    EXPECT_EQ(Ed().CurrentFrame(), c.new_current) << "deleting " << c.current;
    EXPECT_EQ(Status(1), c.status) << "deleting " << c.current;
    // The panel shows the frame that is now current.
    EXPECT_EQ(Form().Edit1->text().toInt(), c.remaining[size_t(c.new_current)]);
    EXPECT_TRUE(FrameControlsEnabled(true));
  }
}

TEST_F(FrameCommands, DeletingTheOnlyFrameEmptiesTheEditor) {
  // Both defaults differ from the start-up values. This shows that the emptied panel takes over
  // the default delay but not the default method, whose combo ends without a selection.
  SetDefaults("80", 1);
  AddTaggedFrames({5});
  Form().Memo1->setPlainText("note");
  Form().SpeedButton15Click();
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_TRUE(FrameControlsEnabled(false));
  EXPECT_EQ(Form().Edit2->text(), "");
  EXPECT_EQ(Form().Edit1->text(), "80");  // the default delay
  EXPECT_EQ(Form().ComboBox1->currentIndex(), -1);
  // With index -1 the combo draws its placeholder, so this is the text the user sees.
  EXPECT_EQ(Form().ComboBox1->placeholderText().toStdString(), "Не определен");
  EXPECT_EQ(Form().ColorComboBox1->ColorValue(), clBlack);
  EXPECT_EQ(Form().Memo1->toPlainText(), "");
  EXPECT_TRUE(Form().Image1->Picture().isNull());
  // Clearing the panel ran none of its handlers, so no guard message.
  EXPECT_TRUE(ui_.messages.empty());
}

// The current index follows the moved frame. Moving index 1 of {1, 2, 3} to the left gives {2, 1,
// 3} with index 0 current, so a second click acts on the same frame and finds no room.
TEST_F(FrameCommands, MovesKeepTheSameFrameCurrentAndStopAtTheEnds) {
  AddTaggedFrames({1, 2, 3});
  GoTo(1);
  Form().SpeedButton23Click();
  EXPECT_EQ(Delays(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/3");
  Form().SpeedButton23Click();  // first frame: nothing
  EXPECT_EQ(Delays(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Status(1), "Кадр 1/3");

  GoTo(2);
  Form().SpeedButton22Click();  // last frame: nothing
  EXPECT_EQ(Delays(), (std::vector<int>{2, 1, 3}));
  GoTo(0);
  // The frame with delay 2 moves back from index 0 to index 1, which restores the original order.
  Form().SpeedButton22Click();
  EXPECT_EQ(Delays(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ed().CurrentFrame(), 1);
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Form().Edit1->text(), "2");  // the panel still shows the moved frame
}

TEST_F(FrameCommands, PreviousAndNextStepWithoutWrapping) {
  AddTaggedFrames({1, 2, 3});
  // AddTaggedFrames leaves the last frame current, so there is no next frame to go to.
  Form().SpeedButton2Click();  // on the last frame: nothing
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  EXPECT_EQ(Status(1), "Кадр 3/3");
  Form().SpeedButton1Click();
  EXPECT_EQ(Ed().CurrentFrame(), 1);
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Form().Edit1->text(), "2");
  Form().SpeedButton1Click();
  Form().SpeedButton1Click();  // on the first frame: nothing
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/3");
}

TEST_F(FrameCommands, ShowingAFrameFillsThePanelAndSizesThePicture) {
  struct Case {
    int width, height;
    QSize box;
    const char* size_text;
  } const kCases[] = {
      {100, 50, QSize(333, 255), "100x50"},
      {400, 300, QSize(400, 300), "400x300"},
      {334, 255, QSize(334, 255), "334x255"},
  };
  for (const Case& c : kCases) {
    Form().SpeedButton16Click();
    AddTaggedFrames({1, 2});
    // The frame is changed directly in the document while it is already current, so the panel does
    // not have the new values yet.
    GivePicture(1, c.width, c.height);
    Doc().FrameAt(1)->SetKeyColor(clRed);
    Doc().FrameAt(1)->SetDelay(65535);
    // Going to the other frame and back makes the editor show frame 1 afresh and read the changed
    // values.
    GoTo(0);
    GoTo(1);
    EXPECT_EQ(Form().Edit2->text().toStdString(), c.size_text);
    // The box grows to the minimum size for a 100x50 picture, but the picture in it and the size
    // text keep the real dimensions.
    EXPECT_EQ(Form().Image1->size(), c.box);
    EXPECT_EQ(Form().Image1->Picture().size(), QSize(c.width, c.height));
    EXPECT_EQ(Form().Edit1->text(), "65535");
    EXPECT_EQ(Form().ColorComboBox1->currentIndex(), 9);  // red
    // Showing a frame also hands its key colour to the colour dialog, which will open at that
    // colour.
    EXPECT_EQ(Ed().DialogColor(), clRed);
  }
  // A frame without transparent colour shows no selection.
  GoTo(0);
  EXPECT_EQ(Form().ColorComboBox1->currentIndex(), -1);
  // clNone has no entry in the list, so the combo has to report it through its value while the
  // index is -1.
  EXPECT_EQ(Form().ColorComboBox1->ColorValue(), clNone);
  EXPECT_EQ(Form().Edit2->text(), "0x0");
}

TEST_F(FrameCommands, NewDropsEverything) {
  AddTaggedFrames({1, 2});
  Form().SpeedButton16Click();
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Ed().CurrentFrame(), -1);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_EQ(Title(), "Framewell v1.1");
  EXPECT_TRUE(FrameControlsEnabled(false));
  // After a reset the edit holds the default delay, whereas at start-up it is empty.
  EXPECT_EQ(Form().Edit1->text(), "50");
}

TEST_F(FrameCommands, DefaultDelayThatIsNoNumberIsReportedOnceAndTheCommandCompletes) {
  int offers = 0;
  // The replaced command counts the offers instead of loading a picture, so no file dialog is
  // involved.
  Ed().LoadPictureCommand = [&] { ++offers; };
  // This check box turns on the offer of a picture after adding or inserting a frame; it is off by
  // default.
  Settings().CheckBox1->setChecked(true);
  SetDefaults("abc", 1);

  Form().SpeedButton14Click();
  // The failed conversion is reported without ending the command. The delay stays 0, but the
  // disposal, the panel, the status text and the picture offer all follow as usual.
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'abc' is not a valid integer value."}));
  ASSERT_EQ(Doc().FrameCount(), 1);
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 0);
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 1);
  // The panel shows the default as it was written, while the frame stores 0.
  EXPECT_EQ(Form().Edit1->text(), "abc");
  EXPECT_EQ(Status(1), "Кадр 1/1");
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(offers, 1);

  // Errors accumulate in the fake, so they are cleared to let the next check prove that Insert
  // reports exactly one of its own.
  ui_.errors.clear();
  Form().N5Click();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'abc' is not a valid integer value."}));
  EXPECT_EQ(Doc().FrameCount(), 2);
  // Insert placed the second frame before the only one, so the new frame is number 1 of 2.
  EXPECT_EQ(Status(1), "Кадр 1/2");
  EXPECT_EQ(offers, 2);
}

TEST_F(FrameCommands, NoOfferOfAPictureUnlessTheSettingsAskForIt) {
  int offers = 0;
  Ed().LoadPictureCommand = [&] { ++offers; };
  Form().SpeedButton14Click();
  Form().N5Click();
  EXPECT_EQ(offers, 0);
}

TEST_F(FrameCommands, AddAndInsertShowTheNewFrameInThePanel) {
  SetDefaults("70", 1);
  AddTaggedFrames({1, 2});
  // The first frame gets a size, a colour and a comment that a new frame does not have. Anything
  // left over from it in the panel would then be noticed.
  GivePicture(0, 100, 50);
  Doc().FrameAt(0)->SetKeyColor(clRed);
  Doc().FrameAt(0)->SetCommentLines({"old"});
  GoTo(0);
  ASSERT_EQ(Form().Edit2->text(), "100x50");
  // The text put into the memo ends every line with a break, hence the "\n" after a single line.
  ASSERT_EQ(Form().Memo1->toPlainText(), "old\n");

  const std::function<void()> commands[] = {[this] { Form().SpeedButton14Click(); },
                                            [this] { Form().N5Click(); }};
  for (const auto& command : commands) {
    // Showing the filled frame before each command makes sure there is old content to replace, in
    // the second round too.
    GoTo(0);
    command();
    // Add and Insert put the new frame at different positions, so the index is taken from the
    // editor.
    const int c = Ed().CurrentFrame();
    ASSERT_EQ(Doc().FrameAt(c)->FrameWidth(), 0);
    // Size, colours, transparent colour and comment are the new frame's.
    EXPECT_EQ(Form().Edit2->text(), "0x0");
    EXPECT_EQ(Form().Label7->text(), "0");
    EXPECT_EQ(Form().ColorComboBox1->ColorValue(), clNone);
    EXPECT_EQ(Form().Memo1->toPlainText(), "");
    // Delay and method are the defaults for new frames.
    EXPECT_EQ(Form().Edit1->text(), "70");
    EXPECT_EQ(Form().ComboBox1->currentIndex(), 1);
    // What is typed now goes to the new frame, and the first keeps its own.
    Form().Memo1->setPlainText(QStringLiteral("new"));
    // Typing in the memo writes to the current frame. If the command had left the old frame
    // current, its comment would be overwritten here.
    EXPECT_EQ(Doc().FrameAt(c)->CommentLines(), (TStringList{"new"}));
  }
  // Insert put its frame before the first one.
  ASSERT_EQ(Doc().FrameAt(1)->FrameWidth(), 100);
  EXPECT_EQ(Doc().FrameAt(1)->CommentLines(), (TStringList{"old"}));
  EXPECT_EQ(Doc().FrameAt(1)->KeyColor(), clRed);
  EXPECT_TRUE(ui_.errors.empty());
}

// ---- Frame properties panel ---------------------------------------------------

using PropertiesPanel = WindowTest;

// Text that is no integer falls back to the default delay, and a number out of range is clamped to
// 0..65535. "$FA" and "0x10" are hexadecimal: 15*16+10 = 250 and 16. "70000" is read and then
// clamped, but "99999999999" does not fit a 32-bit integer, so it counts as no number and gives
// 50.
TEST_F(PropertiesPanel, TypedDelayIsStoredWithFallbackAndClamp) {
  struct Case {
    const char* typed;
    int stored;
  } const kCases[] = {
      {"250", 250}, {"$FA", 250}, {"0x10", 16}, {" 7", 7}, {"250a", 50}, {"", 50},
      {"70000", 65535}, {"-1", 0}, {"65535", 65535}, {"99999999999", 50},
  };
  SetDefaults("50", 0);
  AddTaggedFrames({1, 2});
  for (const Case& c : kCases) {
    // Setting another text first guarantees a change, since setText with identical text emits no
    // signal. It also stores 123, so an expected 50 cannot be left over from the case before.
    Form().Edit1->setText(QStringLiteral("123"));
    Form().Edit1->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(Doc().FrameAt(1)->Delay(), c.stored) << c.typed;
    EXPECT_EQ(Form().Edit1->text().toStdString(), c.typed);  // kept as typed
  }
  // Only the current frame receives what is typed; the first keeps its own delay.
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 1);
  // Showing the frame again puts the stored value into the edit.
  Form().Edit1->setText(QStringLiteral("70000"));
  GoTo(0);
  GoTo(1);
  EXPECT_EQ(Form().Edit1->text(), "65535");
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PropertiesPanel, DelayFallbackToADefaultThatIsNoNumberShowsTheError) {
  AddTaggedFrames({1});
  // The bad default is set after the frame is added, because adding with it would report an error
  // of its own.
  SetDefaults("five", 0);
  Form().Edit1->setText(QStringLiteral("oops"));
  // The message names the default, not the typed text: "oops" just triggers the fallback, and
  // converting "five" then fails. The frame keeps its previous delay.
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'five' is not a valid integer value."}));
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 1);
}

TEST_F(PropertiesPanel, CommentIsStoredAsLinesAndShownDecoded) {
  AddTaggedFrames({1, 2});
  Form().Memo1->setPlainText(QStringLiteral("первая\nsecond"));
  EXPECT_EQ(Doc().FrameAt(1)->CommentLines(), (TStringList{"первая", "second"}));
  // An emptied memo stores no lines at all, not one empty line.
  Form().Memo1->setPlainText(QString());
  EXPECT_TRUE(Doc().FrameAt(1)->CommentLines().empty());

  // Comment bytes from a file: Windows-1251 when they are not UTF-8.
  Doc().FrameAt(0)->SetCommentLines({"\xCF\xF0\xE8\xE2\xE5\xF2", "ok"});
  GoTo(0);
  EXPECT_EQ(Form().Memo1->toPlainText().toStdString(), "Привет\nok\n");
  // Showing the frame is not read-only: the decoded UTF-8 text replaces the Windows-1251 bytes in
  // the document.
  EXPECT_EQ(Doc().FrameAt(0)->CommentLines(), (TStringList{"Привет", "ok"}));
}

// Showing a frame makes sure that it has a comment block, even when its extension blocks were
// removed before. The document changes although the user typed nothing.
TEST_F(PropertiesPanel, ShowingAFrameWithoutCommentGivesItAnEmptyBlock) {
  AddTaggedFrames({1, 2});
  Doc().FrameAt(0)->SetExtensionBlocks(nullptr);
  GoTo(0);
  EXPECT_NE(Doc().FrameAt(0)->FindComment(false), nullptr);
  EXPECT_EQ(Form().Memo1->toPlainText(), "");
}

TEST_F(PropertiesPanel, PickingAMethodSetsTheDisposal) {
  AddTaggedFrames({1});
  Form().ComboBox1->setCurrentIndex(2);
  // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so the
  // handler is called directly.
  Form().ComboBox1Click();
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), DisposeToBackground);
  // The disposal method is stored in the graphic control extension, which exists only since
  // GIF89a, so the document needs that version.
  EXPECT_EQ(Doc().GifVersion(), kGif89a);
}

TEST_F(PropertiesPanel, PickingAColourSetsTheKeyColourAndShowsThePictureAgain) {
  AddTaggedFrames({1});
  GivePicture(0, 4, 4, clRed);
  Form().ColorComboBox1->setCurrentIndex(9);
  // The signal is emitted by hand because setCurrentIndex does not send it. This way the
  // connection to the handler is tested as well.
  emit Form().ColorComboBox1->activated(9);
  // Red is in the lowest byte of a TColor, so 0x0000FF is red and not blue.
  EXPECT_EQ(Doc().FrameAt(0)->KeyColor(), TColor(0x0000FF));
  EXPECT_EQ(Form().Image1->Picture().size(), QSize(4, 4));
}

TEST_F(PropertiesPanel, OtherColourSetsOnlyTheCombosValue) {
  AddTaggedFrames({1, 2});
  GoTo(0);  // showing the frame gives the colour dialog its KeyColor
  // The fake dialog takes its answers from this queue. One answer covers the first click, and the
  // second click finds none and counts as cancelled.
  ui_.color_answers.push_back(TColor(0x123456));
  Form().N2Click();
  ASSERT_EQ(ui_.color_requests.size(), 1u);
  EXPECT_EQ(ui_.color_requests[0], clNone);  // opened at the frame's KeyColor
  // The chosen colour is not in the list, so the combo keeps it as a value without a selected
  // entry.
  EXPECT_EQ(Form().ColorComboBox1->currentIndex(), -1);
  EXPECT_EQ(Form().ColorComboBox1->ColorValue(), TColor(0x123456));
  // Choosing a colour in the dialog does not touch the frame; its key colour remains unset.
  EXPECT_EQ(Doc().FrameAt(0)->KeyColor(), clNone);
  EXPECT_EQ(Ed().DialogColor(), TColor(0x123456));

  Form().N2Click();  // cancelled: nothing changes
  EXPECT_EQ(Form().ColorComboBox1->ColorValue(), TColor(0x123456));
  // The second dialog opens at the colour chosen in the first, because DialogColor remembers it.
  EXPECT_EQ(ui_.color_requests.back(), TColor(0x123456));
}

TEST_F(PropertiesPanel, ApplyToAllCopiesTheCurrentFramesStoredValues) {
  AddTaggedFrames({100, 200, 300});
  // Frame 2 is current here, so the values can be set on frame 1 before it is shown and used as
  // the source.
  Doc().FrameAt(1)->SetDisposal(3);
  Doc().FrameAt(1)->SetKeyColor(clAqua);
  GoTo(1);
  Form().Edit1->setText(QStringLiteral("nonsense"));  // the stored value (50) counts, not the text
  Form().SpeedButton10Click();
  // Each button copies a single property. The delays are checked before the other two buttons are
  // pressed.
  EXPECT_EQ(Delays(), (std::vector<int>{50, 50, 50}));
  Form().SpeedButton9Click();
  Form().SpeedButton12Click();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Doc().FrameAt(i)->Disposal(), 3);
    EXPECT_EQ(Doc().FrameAt(i)->KeyColor(), clAqua);
  }
}

TEST_F(PropertiesPanel, ApplyDelayToAllFromTheMiddleFrame) {
  AddTaggedFrames({100, 200, 300});
  GoTo(1);
  Form().SpeedButton10Click();
  // The source is the current frame and not the first or last one, whose 100 or 300 would appear
  // here otherwise.
  EXPECT_EQ(Delays(), (std::vector<int>{200, 200, 200}));
}

// The handlers are called directly, without going through their controls. Each of the first five
// must notice by itself that there is no current frame, and show one message.
TEST_F(PropertiesPanel, HandlersRefuseWithoutFrames) {
  Form().Edit1Change();
  Form().Edit4Change();
  Form().ComboBox1Click();
  Form().ColorComboBox1Click();
  Form().N2Click();
  EXPECT_EQ(ui_.messages, std::vector<std::string>(5, "Не создано ни одного кадра."));
  // The guard comes before the dialog, so the user is not asked for a colour that could not be
  // used.
  EXPECT_TRUE(ui_.color_requests.empty());
  // The apply-to-all buttons have no guard and nothing to do.
  Form().SpeedButton10Click();
  Form().SpeedButton9Click();
  Form().SpeedButton12Click();
  EXPECT_EQ(ui_.messages.size(), 5u);
  EXPECT_TRUE(ui_.errors.empty());
}

// ---- Windows behind the buttons ----------------------------------------------

TEST_F(WindowTest, SettingsHelpAboutPropertiesAndTestShowTheirWindows) {
  AddTaggedFrames({1, 2});
  // Each click returns while its window stays open, so the windows can be opened one after another
  // without closing any.
  Form().SpeedButton11Click();
  EXPECT_TRUE(windows_->Form5().isVisible());
  Form().SpeedButton24Click();
  EXPECT_TRUE(windows_->Form6().isVisible());
  Form().SpeedButton25Click();
  EXPECT_TRUE(windows_->Form3().isVisible());
  Form().SpeedButton19Click();
  EXPECT_TRUE(windows_->Form4().isVisible());
  Form().SpeedButton21Click();
  EXPECT_TRUE(windows_->Form2().isVisible());
}

}  // namespace
}  // namespace fw::testing
