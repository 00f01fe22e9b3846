// The main window driven through its handlers: start-up, the frame list
// commands and the frame properties panel, checked by what the user sees
// (enabled controls, status texts, title, panel contents) and by the
// document's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include <QAccessible>
#include <QEvent>
#include <QScrollArea>
#include <QToolButton>

#include "app/editor/settings_file.h"
#include "app/editor/texts.h"
#include "app/widgets/comment_lines_view.h"
#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/preview_window.h"
#include "app/windows/properties_dialog.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

using MainWindowStartup = WindowTest;

TEST_F(MainWindowStartup, ShowsTheEmptyEditor) {
  EXPECT_EQ(Title(), "Framewell v1.1");
  EXPECT_EQ(Form().CaptionText().toStdString(), "Framewell v1.1");
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_EQ(Status(0), "");
  EXPECT_EQ(Ed().CurrentFrame(), -1);
  EXPECT_EQ(Ed().CurrentFileName(), "");
  EXPECT_EQ(Doc().FrameCount(), 0);

  ASSERT_EQ(Form().FrameDependentControls().size(), 20u);
  EXPECT_TRUE(FrameControlsEnabled(false));
  for (QWidget* always : std::initializer_list<QWidget*>{
           Form().newButton, Form().openButton, Form().addButton, Form().settingsButton,
           Form().helpButton, Form().aboutButton, Form().homepageButton, Form().exitButton,
           Form().panelHelpButton}) {
    EXPECT_TRUE(always->isEnabled()) << always->objectName().toStdString();
  }

  // The panel's initial state: empty texts, no method, black in the colour combo.
  EXPECT_EQ(Form().sizeLabel->text(), "");
  EXPECT_EQ(Form().colorCountLabel->text(), "");
  EXPECT_EQ(Form().delayEdit->text(), "");
  EXPECT_EQ(Form().methodCombo->currentIndex(), -1);
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), clBlack);
  EXPECT_EQ(Form().keyColorCombo->currentIndex(), 0);
  EXPECT_EQ(Form().commentEdit->toPlainText(), "");
}

TEST_F(MainWindowStartup, LaysOutTheFixedClientAreaAndHiddenSecondaryWindows) {
  EXPECT_EQ(Form().client->size(), QSize(467, 432));
  EXPECT_EQ(Form().pictureScroll->size(), QSize(337, 259));
  EXPECT_EQ(Form().pictureView->size(), QSize(333, 255));
  EXPECT_EQ(Form().propertiesPanel->size(), QSize(337, 141));
  // The design size is the smallest; the window may grow.
  EXPECT_EQ(Form().minimumSize(), QSize(467, 452));
  EXPECT_GT(Form().maximumWidth(), 467);
  EXPECT_GT(Form().maximumHeight(), 452);
  EXPECT_TRUE(Form().windowFlags() & Qt::WindowMaximizeButtonHint);
  // The program's icon on every window, in the sizes a task bar asks for.
  for (QWidget* window : std::initializer_list<QWidget*>{&Form(), &windows_->Help(), &windows_->About()}) {
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(48, 48)) && sizes.contains(QSize(256, 256)))
        << window->objectName().toStdString();
  }

  struct Window {
    QWidget* form;
    const char* caption;
    QSize client;
  } const kWindows[] = {
      {&windows_->Preview(), "Framewell - GIF View", QSize(237, 170)},
      {&windows_->About(), "О программе", QSize(279, 230)},
      {&windows_->Properties(), "Свойства GIF", QSize(521, 347)},
      {&windows_->Settings(), "Настройки", QSize(308, 273)},  // with the "Сохранение GIF" group
      {&windows_->Help(), "Framewell  - Помощь", QSize(491, 384)},
  };
  for (const Window& w : kWindows) {
    EXPECT_EQ(w.form->windowTitle().toStdString(), w.caption);
    EXPECT_EQ(w.form->size(), w.client) << w.caption;
    EXPECT_FALSE(w.form->isVisible()) << w.caption;
  }

  // The settings at start-up without a settings file.
  const SettingsValues settings = Settings().Values();
  EXPECT_EQ(settings.working_folder, "");
  EXPECT_FALSE(settings.offer_picture_on_add);
  EXPECT_EQ(settings.default_delay, "50");
  EXPECT_EQ(settings.default_method, 0);
}

// The window grows from its design size: the picture area takes all the
// room and shows a 640 x 480 frame whole (scaled down only while it does not
// fit); the buttons keep to the right edge, the panel and the status bar to
// the bottom.
TEST_F(MainWindowStartup, PictureAreaGrowsWithTheWindow) {
  AddTaggedFrames({10, 20});
  GivePicture(0, 640, 480);
  GoTo(0);
  Form().show();
  struct Case {
    QSize window;
    QSize area;
    QRect shown;
  } const kCases[] = {
      {QSize(467, 452), QSize(337, 259), QRect(0, 3, 333, 249)},
      {QSize(800, 600), QSize(670, 407), QRect(64, 0, 537, 403)},
      {QSize(1200, 900), QSize(1070, 707), QRect(213, 111, 640, 480)},
      {QSize(300, 200), QSize(337, 259), QRect(0, 3, 333, 249)},  // never below the design size
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.window.width()) + "x" + std::to_string(c.window.height()));
    Form().resize(c.window);
    QCoreApplication::processEvents();
    const int dx = c.area.width() - 337, dy = c.area.height() - 259;
    EXPECT_EQ(Form().size(), QSize(467 + dx, 452 + dy));
    EXPECT_EQ(Form().pictureScroll->geometry(), QRect(QPoint(38, 4), c.area));
    EXPECT_EQ(Form().pictureView->size(), c.area - QSize(4, 4));
    EXPECT_EQ(Form().pictureView->ShownRect(), c.shown);
    EXPECT_EQ(Form().newButton->x(), 380 + dx);
    EXPECT_EQ(Form().copyPictureButton->x(), 4);
    EXPECT_EQ(Form().propertiesPanel->geometry(), QRect(38, 267 + dy, 337, 141));
    EXPECT_EQ(Form().statusBar->geometry(), QRect(0, 411 + dy, 467 + dx, 21));
    EXPECT_EQ(Form().client->size(), QSize(467 + dx, 432 + dy));
    // The frame number keeps its panel at the right end of the bar.
    EXPECT_EQ(Form().statusBar->childrenRect().right(), Form().statusBar->width() - 3);
  }
  // Enlarged only when asked, from the area's menu; and back.
  Form().resize(1200, 900);
  QCoreApplication::processEvents();
  EXPECT_FALSE(Form().enlargeItem.action->isChecked());
  Form().enlargeItem.action->trigger();
  EXPECT_EQ(Form().pictureView->ShownRect(), QRect(64, 0, 937, 703));
  Form().enlargeItem.action->trigger();
  EXPECT_EQ(Form().pictureView->ShownRect(), QRect(213, 111, 640, 480));
  EXPECT_EQ(Form().pictureScroll->contextMenuPolicy(), Qt::CustomContextMenu);
}

// Closing keeps the size and place in the settings file beside the other
// settings; the next start takes them back.
TEST_F(MainWindowStartup, SizeAndPlaceAreRememberedInTheSettingsFile) {
  SetDefaults("90", 2);
  Settings().onOkClicked();
  Form().show();
  Form().resize(900, 700);
  QCoreApplication::processEvents();
  Form().close();
  const std::optional<WindowPlace> place = ReadWindowPlace(Settings().FileName());
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(QSize(place->width, place->height), QSize(900, 700));
  EXPECT_FALSE(place->maximized);
  EXPECT_EQ(ReadSettingsFile(Settings().FileName(), {}).default_delay, "90");

  Form().resize(467, 452);
  Form().RestorePlace();
  EXPECT_EQ(Form().size(), QSize(900, 700));

  // Maximised: it starts maximised, and keeps the size to come back to.
  WriteWindowPlace(Settings().FileName(), WindowPlace{10, 10, 600, 500, true});
  Form().RestorePlace();
  EXPECT_TRUE(Form().windowState() & Qt::WindowMaximized);
}

TEST_F(MainWindowStartup, ButtonsCarryTheirCaptionsAndHintsGoToStatusPanelZero) {
  struct Button {
    QToolButton* button;
    const char* caption;
    const char* hint;
  } const kButtons[] = {
      {Form().newButton, "Новый", "Создать новый GIF файл (Ctrl+N)"},
      {Form().openButton, "Открыть", "Открыть GIF файл (Ctrl+O)"},
      {Form().saveButton, "Сохранить", "Сохранить GIF (Ctrl+S)"},
      {Form().addButton, "Добавить", "Добавить кадр (Insert)"},
      {Form().insertButton, "Вставить", "Вставить кадр перед текущим (Ctrl+Insert)"},
      {Form().deleteButton, "Удалить", "Удалить текущий кадр (Delete)"},
      {Form().moveLeftButton, "", "Сдвинуть картинку влево"},
      {Form().moveRightButton, "", "Сдвинуть картинку вправо"},
      {Form().loadPictureButton, "Загрузить", "Вставить картинку из файла"},
      {Form().previousButton, "", "Перейти к предыдущему кадру (Page Up)"},
      {Form().nextButton, "", "Перейти к следующему кадру (Page Down)"},
      {Form().propertiesButton, "Свойства", "Свойства анимированного GIF"},
      {Form().testButton, "Тест", "Тестировать GIF (F5)"},
      {Form().settingsButton, "Настройки", "Настройки"},
      {Form().helpButton, "Помощь", "Помощь (F1)"},
      {Form().aboutButton, "About...", "О программе"},
      {Form().homepageButton, "Homepage", "Перейти на домашнюю страничку Framewell"},
      {Form().exitButton, "Выход", "Выход (Ctrl+Q)"},
      {Form().copyPictureButton, "", "Копировать картинку в clipboard"},
      {Form().pastePictureButton, "", "Вставить картинку из clipboard"},
      {Form().savePictureButton, "", "Сохранить текущую картинку в файл"},
      {Form().panelHelpButton, "", "Помощь"},
  };
  for (const Button& b : kButtons) {
    EXPECT_EQ(b.button->text().toStdString(), b.caption);
    EXPECT_TRUE(b.button->toolTip().isEmpty()) << b.hint;
    EXPECT_FALSE(b.button->icon().isNull()) << b.hint;
    EXPECT_EQ(b.button->accessibleName().toStdString(), *b.caption ? b.caption : b.hint);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(b.button, &enter);
    EXPECT_EQ(Status(0), b.hint);
  }
  EXPECT_EQ(Form().saveAsItem.action->text().toStdString(), "Сохранить как ...");
  EXPECT_EQ(Form().saveAsItem.action->statusTip().toStdString(), "Сохранить GIF как ... (Ctrl+Shift+S)");
  EXPECT_EQ(Form().otherColorItem.action->text().toStdString(), "Другой...");
  EXPECT_EQ(Form().delayEdit->accessibleName().toStdString(), "Задержка:");
  EXPECT_EQ(Form().commentEdit->accessibleName().toStdString(), "Комментарий:");
}

// ---- Frame list commands ------------------------------------------------------

using FrameCommands = WindowTest;

TEST_F(FrameCommands, AddOnEmptyDocumentAppliesTheDefaults) {
  SetDefaults("70", 2);
  Form().onAddClicked();
  ASSERT_EQ(Doc().FrameCount(), 1);
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/1");
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(Form().delayEdit->text(), "70");
  EXPECT_EQ(Form().methodCombo->currentIndex(), 2);
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 70);
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 2);
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(FrameCommands, InsertPutsTheNewFrameBeforeTheCurrentOne) {
  AddTaggedFrames({1, 2, 3});  // C current
  Form().onInsertClicked();
  EXPECT_EQ(Delays(), (std::vector<int>{1, 2, 50, 3}));
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  EXPECT_EQ(Status(1), "Кадр 3/4");
  EXPECT_EQ(Form().delayEdit->text(), "50");
}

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
    Form().onNewClicked();
    AddTaggedFrames({1, 2, 3, 4});
    GoTo(c.current);
    Form().onDeleteClicked();
    EXPECT_EQ(Delays(), c.remaining) << "deleting " << c.current;
    EXPECT_EQ(Ed().CurrentFrame(), c.new_current) << "deleting " << c.current;
    EXPECT_EQ(Status(1), c.status) << "deleting " << c.current;
    // The panel shows the frame that is now current.
    EXPECT_EQ(Form().delayEdit->text().toInt(), c.remaining[size_t(c.new_current)]);
    EXPECT_TRUE(FrameControlsEnabled(true));
  }
}

TEST_F(FrameCommands, DeletingTheOnlyFrameEmptiesTheEditor) {
  SetDefaults("80", 1);
  AddTaggedFrames({5});
  Form().commentEdit->setPlainText("note");
  Form().onDeleteClicked();
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_TRUE(FrameControlsEnabled(false));
  EXPECT_EQ(Form().sizeLabel->text(), "");
  EXPECT_EQ(Form().delayEdit->text(), "80");  // the default delay
  EXPECT_EQ(Form().methodCombo->currentIndex(), -1);
  EXPECT_EQ(Form().methodCombo->placeholderText().toStdString(), "Не определен");
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), clBlack);
  EXPECT_EQ(Form().commentEdit->toPlainText(), "");
  EXPECT_TRUE(Form().pictureView->Picture().isNull());
  // Clearing the panel ran none of its handlers, so no guard message.
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(FrameCommands, MovesKeepTheSameFrameCurrentAndStopAtTheEnds) {
  AddTaggedFrames({1, 2, 3});
  GoTo(1);
  Form().onMoveLeftClicked();
  EXPECT_EQ(Delays(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/3");
  Form().onMoveLeftClicked();  // first frame: nothing
  EXPECT_EQ(Delays(), (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(Status(1), "Кадр 1/3");

  GoTo(2);
  Form().onMoveRightClicked();  // last frame: nothing
  EXPECT_EQ(Delays(), (std::vector<int>{2, 1, 3}));
  GoTo(0);
  Form().onMoveRightClicked();
  EXPECT_EQ(Delays(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Ed().CurrentFrame(), 1);
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Form().delayEdit->text(), "2");  // the panel still shows the moved frame
}

TEST_F(FrameCommands, PreviousAndNextStepWithoutWrapping) {
  AddTaggedFrames({1, 2, 3});
  Form().onNextClicked();  // on the last frame: nothing
  EXPECT_EQ(Ed().CurrentFrame(), 2);
  EXPECT_EQ(Status(1), "Кадр 3/3");
  Form().onPreviousClicked();
  EXPECT_EQ(Ed().CurrentFrame(), 1);
  EXPECT_EQ(Status(1), "Кадр 2/3");
  EXPECT_EQ(Form().delayEdit->text(), "2");
  Form().onPreviousClicked();
  Form().onPreviousClicked();  // on the first frame: nothing
  EXPECT_EQ(Ed().CurrentFrame(), 0);
  EXPECT_EQ(Status(1), "Кадр 1/3");
}

TEST_F(FrameCommands, ShowingAFrameFillsThePanelAndSizesThePicture) {
  struct Case {
    int width, height;
    QSize box;
    const char* size_text;
    QRect shown;  // where the picture is drawn: whole, scaled down when larger
  } const kCases[] = {
      {100, 50, QSize(333, 255), "100x50", QRect(116, 102, 100, 50)},
      {400, 300, QSize(333, 255), "400x300", QRect(0, 3, 333, 249)},
      {334, 255, QSize(333, 255), "334x255", QRect(0, 0, 333, 254)},
      {333, 255, QSize(333, 255), "333x255", QRect(0, 0, 333, 255)},
  };
  for (const Case& c : kCases) {
    Form().onNewClicked();
    AddTaggedFrames({1, 2});
    GivePicture(1, c.width, c.height);
    Doc().FrameAt(1)->SetKeyColor(clRed);
    Doc().FrameAt(1)->SetDelay(65535);
    GoTo(0);
    GoTo(1);
    EXPECT_EQ(Form().sizeLabel->text().toStdString(), c.size_text);
    EXPECT_EQ(Form().pictureView->size(), c.box);
    EXPECT_EQ(Form().pictureView->Picture().size(), QSize(c.width, c.height));
    EXPECT_EQ(Form().pictureView->ShownRect(), c.shown) << c.size_text;
    EXPECT_EQ(Form().delayEdit->text(), "65535");
    EXPECT_EQ(Form().keyColorCombo->currentIndex(), 9);  // red
    EXPECT_EQ(Ed().DialogColor(), clRed);
  }
  // A frame without transparent colour shows no selection.
  GoTo(0);
  EXPECT_EQ(Form().keyColorCombo->currentIndex(), -1);
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), clNone);
  EXPECT_EQ(Form().sizeLabel->text(), "0x0");
}

TEST_F(FrameCommands, NewDropsEverything) {
  AddTaggedFrames({1, 2});
  Form().onNewClicked();
  EXPECT_EQ(Doc().FrameCount(), 0);
  EXPECT_EQ(Ed().CurrentFrame(), -1);
  EXPECT_EQ(Status(1), "Пустой");
  EXPECT_EQ(Title(), "Framewell v1.1");
  EXPECT_TRUE(FrameControlsEnabled(false));
  EXPECT_EQ(Form().delayEdit->text(), "50");
}

TEST_F(FrameCommands, DefaultDelayThatIsNoNumberIsReportedOnceAndTheCommandCompletes) {
  int offers = 0;
  Ed().LoadPictureCommand = [&] { ++offers; };
  Settings().offerPictureCheck->setChecked(true);
  SetDefaults("abc", 1);

  Form().onAddClicked();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'abc' is not a valid integer value."}));
  ASSERT_EQ(Doc().FrameCount(), 1);
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 0);
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), 1);
  EXPECT_EQ(Form().delayEdit->text(), "abc");
  EXPECT_EQ(Status(1), "Кадр 1/1");
  EXPECT_TRUE(FrameControlsEnabled(true));
  EXPECT_EQ(offers, 1);

  ui_.errors.clear();
  Form().onInsertClicked();
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'abc' is not a valid integer value."}));
  EXPECT_EQ(Doc().FrameCount(), 2);
  EXPECT_EQ(Status(1), "Кадр 1/2");
  EXPECT_EQ(offers, 2);
}

TEST_F(FrameCommands, NoOfferOfAPictureUnlessTheSettingsAskForIt) {
  int offers = 0;
  Ed().LoadPictureCommand = [&] { ++offers; };
  Form().onAddClicked();
  Form().onInsertClicked();
  EXPECT_EQ(offers, 0);
}

TEST_F(FrameCommands, AddAndInsertShowTheNewFrameInThePanel) {
  SetDefaults("70", 1);
  AddTaggedFrames({1, 2});
  GivePicture(0, 100, 50);
  Doc().FrameAt(0)->SetKeyColor(clRed);
  Doc().FrameAt(0)->SetCommentLines({"old"});
  GoTo(0);
  ASSERT_EQ(Form().sizeLabel->text(), "100x50");
  ASSERT_EQ(Form().commentEdit->toPlainText(), "old\n");

  const std::function<void()> commands[] = {[this] { Form().onAddClicked(); },
                                            [this] { Form().onInsertClicked(); }};
  for (const auto& command : commands) {
    GoTo(0);
    command();
    const int c = Ed().CurrentFrame();
    ASSERT_EQ(Doc().FrameAt(c)->FrameWidth(), 0);
    // Size, colours, transparent colour and comment are the new frame's.
    EXPECT_EQ(Form().sizeLabel->text(), "0x0");
    EXPECT_EQ(Form().colorCountLabel->text(), "0");
    EXPECT_EQ(Form().keyColorCombo->ColorValue(), clNone);
    EXPECT_EQ(Form().commentEdit->toPlainText(), "");
    // Delay and method are the defaults for new frames.
    EXPECT_EQ(Form().delayEdit->text(), "70");
    EXPECT_EQ(Form().methodCombo->currentIndex(), 1);
    // What is typed now goes to the new frame, and the first keeps its own.
    Form().commentEdit->setPlainText(QStringLiteral("new"));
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
    Form().delayEdit->setText(QStringLiteral("123"));
    Form().delayEdit->setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(Doc().FrameAt(1)->Delay(), c.stored) << c.typed;
    EXPECT_EQ(Form().delayEdit->text().toStdString(), c.typed);  // kept as typed
  }
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 1);
  // Showing the frame again puts the stored value into the edit.
  Form().delayEdit->setText(QStringLiteral("70000"));
  GoTo(0);
  GoTo(1);
  EXPECT_EQ(Form().delayEdit->text(), "65535");
  EXPECT_TRUE(ui_.errors.empty());
}

TEST_F(PropertiesPanel, DelayFallbackToADefaultThatIsNoNumberShowsTheError) {
  AddTaggedFrames({1});
  SetDefaults("five", 0);
  Form().delayEdit->setText(QStringLiteral("oops"));
  EXPECT_EQ(ui_.errors, (std::vector<std::string>{"'five' is not a valid integer value."}));
  EXPECT_EQ(Doc().FrameAt(0)->Delay(), 1);
}

TEST_F(PropertiesPanel, CommentIsStoredAsLinesAndShownDecoded) {
  AddTaggedFrames({1, 2});
  Form().commentEdit->setPlainText(QStringLiteral("первая\nsecond"));
  EXPECT_EQ(Doc().FrameAt(1)->CommentLines(), (TStringList{"первая", "second"}));
  Form().commentEdit->setPlainText(QString());
  EXPECT_TRUE(Doc().FrameAt(1)->CommentLines().empty());

  // Comment bytes from a file: Windows-1251 when they are not UTF-8.
  Doc().FrameAt(0)->SetCommentLines({"\xCF\xF0\xE8\xE2\xE5\xF2", "ok"});
  GoTo(0);
  EXPECT_EQ(Form().commentEdit->toPlainText().toStdString(), "Привет\nok\n");
  EXPECT_EQ(Doc().FrameAt(0)->CommentLines(), (TStringList{"Привет", "ok"}));
}

// A comment too long for the memo is shown read-only, line by line, in the
// memo's place; showing it changes nothing in the frame (the memo would have
// split its blocks at their line breaks and decoded them).
TEST_F(PropertiesPanel, ALongCommentIsShownReadOnlyAndLeftAsItIs) {
  AddTaggedFrames({1, 2});
  // Frame 0: one block holding 10,001 lines; Windows-1251 bytes in the last.
  std::string block;
  for (int i = 0; i < 10000; ++i) block += "line " + std::to_string(i) + "\r\n";
  block += "\xCF\xF0\xE8\xE2\xE5\xF2";
  Doc().FrameAt(0)->SetCommentLines({block});
  // Frame 1: a short comment of two lines in one block.
  Doc().FrameAt(1)->SetCommentLines({"one\r\ntwo"});
  struct Case {
    int frame;
    bool long_comment;
  } const kCases[] = {{0, true}, {1, false}, {0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frame);
    GoTo(c.frame);
    EXPECT_EQ(Form().commentLines->isVisibleTo(&Form()), c.long_comment);
    EXPECT_EQ(Form().commentEdit->isVisibleTo(&Form()), !c.long_comment);
    if (c.long_comment) {
      EXPECT_EQ(Form().commentLines->LineCount(), 10001);
      EXPECT_EQ(Form().commentLines->Line(0), "line 0");
      EXPECT_EQ(Form().commentLines->Line(9999), "line 9999");
      EXPECT_EQ(Form().commentLines->Line(10000), "Привет");
      EXPECT_EQ(Form().commentEdit->toPlainText(), "");
      EXPECT_EQ(Doc().FrameAt(0)->CommentLines(), TStringList{block});
    } else {
      EXPECT_EQ(Form().commentLines->LineCount(), 0);
      EXPECT_EQ(Form().commentEdit->toPlainText(), "one\ntwo\n");
      EXPECT_EQ(Doc().FrameAt(1)->CommentLines(), (TStringList{"one", "two"}));
    }
  }
  EXPECT_TRUE(ui_.errors.empty());
}

// The picture control keeps a copy of the shown picture at most 4096 on a
// side and shows it where and as large as the picture itself would be.
TEST_F(PropertiesPanel, APictureLongerThanTheScreensCopyIsShownFromASmallerOne) {
  AddTaggedFrames({1, 2});
  GivePicture(0, 5000, 20, clBlue);
  GivePicture(1, 300, 200, clRed);
  struct Case {
    int frame;
    QSize copy;
    QSize picture;
  } const kCases[] = {{0, {4096, 16}, {5000, 20}}, {1, {300, 200}, {300, 200}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frame);
    GoTo(1 - c.frame);
    GoTo(c.frame);
    EXPECT_EQ(Form().pictureView->Picture().size(), c.copy);
    EXPECT_EQ(Form().pictureView->PictureSize(), c.picture);
    // Shown whole, scaled to the control's width, as the picture would be.
    const QRect shown = Form().pictureView->ShownRect();
    EXPECT_EQ(shown.width(), std::min(c.picture.width(), Form().pictureView->width()));
    EXPECT_EQ(QColor(Form().pictureView->Picture().pixel(c.copy.width() - 1, 0)),
              QColor(c.frame == 0 ? Qt::blue : Qt::red));
  }
}

TEST_F(PropertiesPanel, ShowingAFrameWithoutCommentGivesItAnEmptyBlock) {
  AddTaggedFrames({1, 2});
  Doc().FrameAt(0)->SetExtensionBlocks(nullptr);
  GoTo(0);
  EXPECT_NE(Doc().FrameAt(0)->FindComment(false), nullptr);
  EXPECT_EQ(Form().commentEdit->toPlainText(), "");
}

TEST_F(PropertiesPanel, PickingAMethodSetsTheDisposal) {
  AddTaggedFrames({1});
  Form().methodCombo->setCurrentIndex(2);
  Form().onMethodPicked();
  EXPECT_EQ(Doc().FrameAt(0)->Disposal(), DisposeToBackground);
  EXPECT_EQ(Doc().GifVersion(), kGif89a);
}

TEST_F(PropertiesPanel, PickingAColourSetsTheKeyColourAndShowsThePictureAgain) {
  AddTaggedFrames({1});
  GivePicture(0, 4, 4, clRed);
  Form().keyColorCombo->setCurrentIndex(9);
  emit Form().keyColorCombo->activated(9);
  EXPECT_EQ(Doc().FrameAt(0)->KeyColor(), TColor(0x0000FF));
  EXPECT_EQ(Form().pictureView->Picture().size(), QSize(4, 4));
}

TEST_F(PropertiesPanel, OtherColourSetsOnlyTheCombosValue) {
  AddTaggedFrames({1, 2});
  GoTo(0);  // showing the frame gives the colour dialog its KeyColor
  ui_.color_answers.push_back(TColor(0x123456));
  Form().onOtherColorTriggered();
  ASSERT_EQ(ui_.color_requests.size(), 1u);
  EXPECT_EQ(ui_.color_requests[0], clNone);  // opened at the frame's KeyColor
  EXPECT_EQ(Form().keyColorCombo->currentIndex(), -1);
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), TColor(0x123456));
  EXPECT_EQ(Doc().FrameAt(0)->KeyColor(), clNone);
  EXPECT_EQ(Ed().DialogColor(), TColor(0x123456));

  Form().onOtherColorTriggered();  // cancelled: nothing changes
  EXPECT_EQ(Form().keyColorCombo->ColorValue(), TColor(0x123456));
  EXPECT_EQ(ui_.color_requests.back(), TColor(0x123456));
}

TEST_F(PropertiesPanel, ApplyToAllCopiesTheCurrentFramesStoredValues) {
  AddTaggedFrames({100, 200, 300});
  Doc().FrameAt(1)->SetDisposal(3);
  Doc().FrameAt(1)->SetKeyColor(clAqua);
  GoTo(1);
  Form().delayEdit->setText(QStringLiteral("nonsense"));  // the stored value (50) counts, not the text
  Form().onDelayToAllClicked();
  EXPECT_EQ(Delays(), (std::vector<int>{50, 50, 50}));
  Form().onMethodToAllClicked();
  Form().onKeyColorToAllClicked();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Doc().FrameAt(i)->Disposal(), 3);
    EXPECT_EQ(Doc().FrameAt(i)->KeyColor(), clAqua);
  }
}

TEST_F(PropertiesPanel, ApplyDelayToAllFromTheMiddleFrame) {
  AddTaggedFrames({100, 200, 300});
  GoTo(1);
  Form().onDelayToAllClicked();
  EXPECT_EQ(Delays(), (std::vector<int>{200, 200, 200}));
}

TEST_F(PropertiesPanel, HandlersRefuseWithoutFrames) {
  Form().onDelayChanged();
  Form().onCommentChanged();
  Form().onMethodPicked();
  Form().onKeyColorPicked();
  Form().onOtherColorTriggered();
  EXPECT_EQ(ui_.messages, std::vector<std::string>(5, "Не создано ни одного кадра."));
  EXPECT_TRUE(ui_.color_requests.empty());
  // The apply-to-all buttons have no guard and nothing to do.
  Form().onDelayToAllClicked();
  Form().onMethodToAllClicked();
  Form().onKeyColorToAllClicked();
  EXPECT_EQ(ui_.messages.size(), 5u);
  EXPECT_TRUE(ui_.errors.empty());
}

// ---- Windows behind the buttons ----------------------------------------------

TEST_F(WindowTest, SettingsHelpAboutPropertiesAndTestShowTheirWindows) {
  AddTaggedFrames({1, 2});
  Form().onSettingsClicked();
  EXPECT_TRUE(windows_->Settings().isVisible());
  Form().onHelpClicked();
  EXPECT_TRUE(windows_->Help().isVisible());
  Form().onAboutClicked();
  EXPECT_TRUE(windows_->About().isVisible());
  Form().onPropertiesClicked();
  EXPECT_TRUE(windows_->Properties().isVisible());
  Form().onTestClicked();
  EXPECT_TRUE(windows_->Preview().isVisible());
}

}  // namespace
}  // namespace fw::testing
