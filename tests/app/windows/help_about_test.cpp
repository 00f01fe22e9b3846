// The help window (topics, Prev/Next, the page buttons, the callers and
// their pages, the texts and their fit), the about box, the links and the
// Homepage command.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/qt/program_links.h"
#include "app/widgets/label_3d.h"
#include "app/widgets/shell_link.h"
#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/properties_dialog.h"
#include "framewell_version.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

namespace fs = std::filesystem;

// Gives UTF-8, so widget texts can be compared with the Cyrillic literals in this file and printed
// when a check fails.
std::string S(const QString& text) { return text.toStdString(); }

class HelpWindow : public WindowTest {
 protected:
  // The qualifier is needed: inside this class the plain name HelpWindow means the fixture itself,
  // not the window under test.
  fw::HelpWindow& Help() { return windows_->Help(); }
  QWidget* PageWidget(int page) { return Help().pages->widget(page); }
  // The texts of every label on a page, top to bottom as built.
  std::vector<std::string> Texts(int page) {
    // A rich-text label returns its markup from text(), so its accessible name stands in as the
    // plain wording. Labels with neither, such as bare pictures, are left out.
    std::vector<std::string> texts;
    for (QLabel* label : PageWidget(page)->findChildren<QLabel*>()) {
      const QString text = label->textFormat() == Qt::RichText ? label->accessibleName() : label->text();
      if (!text.isEmpty()) texts.push_back(S(text));
    }
    return texts;
  }
  // Matches a label's whole text, not a part of it. Line breaks must already be "\n", so expected
  // texts written with "\r\n" go through Lines first.
  bool PageHas(int page, const std::string& text) {
    for (const std::string& t : Texts(page)) {
      if (t == text) return true;
    }
    return false;
  }
  // Looks the button up by object name and returns null when the page has none. The page-button
  // test counts on that null; a caller that clicks straight away must know that the button exists.
  QToolButton* PageButton(int page, const char* name) {
    return PageWidget(page)->findChild<QToolButton*>(QString::fromUtf8(name));
  }
};

// True when some pixel of the picture is not fully transparent.
bool ShowsSomething(const QImage& picture) {
  // One fixed format makes the alpha test the same for every picture. A picture without an alpha
  // channel turns fully opaque here, so it counts as showing something; an empty one has no rows
  // and gives false.
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(argb.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

// Texts are written with "\r\n" at their line breaks; labels show "\n".
std::string Lines(std::string text) {
  // Searches from the start again after each replacement and ends because each one shortens the
  // text by a character. Blanks before a break stay: "a \r\nb" becomes "a \nb", so the label must
  // carry that blank too.
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
  return text;
}

// ---- Turning pages ----------------------------------------------------------------------

TEST_F(HelpWindow, StartsOnPageEightWithItsTopics) {
  // The window opens on page 8 although no topic is selected (row -1 below). There are eight
  // topics for eleven pages: pages 2, 3 and 6 continue the topic before them and have no row of
  // their own.
  EXPECT_EQ(Help().Page(), 8);
  EXPECT_EQ(Help().pages->count(), 11);
  std::vector<std::string> topics;
  for (int i = 0; i < Help().topicList->count(); ++i) topics.push_back(S(Help().topicList->item(i)->text()));
  EXPECT_EQ(topics, (std::vector<std::string>{"Framewell v" FRAMEWELL_VERSION, "Возможности", "Свойства GIF",
                                              "Свойства кадра", "Настройка", "Тестирование", "Клавиши",
                                              "Командная строка"}));
  EXPECT_EQ(Help().topicList->currentRow(), -1);
}

TEST_F(HelpWindow, EachTopicOpensItsPage) {
  // Indexed by topic row. Rows do not follow page order: row 2 opens page 5 and row 3 opens page
  // 4.
  const int kPages[] = {0, 1, 5, 4, 7, 8, 9, 10};
  for (int item = 0; item < 8; ++item) {
    SCOPED_TRACE(item);
    // Start from a page other than the expected one, so that a topic that does nothing fails.
    // Topic 0 leads to page 0 and therefore starts from page 3.
    Help().ShowPage(item == 0 ? 3 : 0);
    Help().topicList->setCurrentRow(item);
    Help().onTopicChosen();
    EXPECT_EQ(Help().Page(), kPages[item]);
  }
  // A click on the selected topic after the page moved on turns back to it.
  Help().topicList->setCurrentRow(2);
  // The loop ended on page 10, where Next has no effect. Reaching 6 thus shows that selecting row
  // 2 had already turned to page 5, without a call to onTopicChosen.
  Help().onNextClicked();
  EXPECT_EQ(Help().Page(), 6);
  // Row 2 is still the current row, so selecting it again would signal no change. Only the click
  // signal can bring page 5 back.
  emit Help().topicList->itemClicked(Help().topicList->item(2));
  EXPECT_EQ(Help().Page(), 5);
}

TEST_F(HelpWindow, AClickWithoutASelectedTopicChangesNothing) {
  Help().ShowPage(3);
  // Row -1 is Qt's "no current row". The handler must cope with it and not use it as an index into
  // the topics.
  Help().topicList->setCurrentRow(-1);
  Help().onTopicChosen();
  EXPECT_EQ(Help().Page(), 3);
}

TEST_F(HelpWindow, PrevAndNextWalkAllPagesInOrderAndStopAtTheEnds) {
  // From the opening page 8, eight Prev clicks reach page 0 and the last two stay there. Of the
  // twelve Next clicks that follow, ten reach page 10 and two stay. No wrapping round at either
  // end.
  std::vector<int> seen;
  for (int i = 0; i < 10; ++i) {
    Help().previousButton->click();
    seen.push_back(Help().Page());
  }
  EXPECT_EQ(seen, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0, 0, 0}));
  seen.clear();
  for (int i = 0; i < 12; ++i) {
    Help().nextButton->click();
    seen.push_back(Help().Page());
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}));
}

TEST_F(HelpWindow, PageRequestsOutsideTheRangeChangeNothing) {
  // A middle page tells ignoring from clamping: if -1 were clamped to 0, or 11 to the last page
  // 10, the page would no longer be 4.
  Help().ShowPage(4);
  for (int page : {-1, 11, 100}) {
    Help().ShowPage(page);
    EXPECT_EQ(Help().Page(), 4);
  }
}

// Page buttons join only the pages of one topic: 1 to 3, and 5 to 6. The first page of a run has
// just the forward button, the last just the back button, and a page in between has both.
TEST_F(HelpWindow, PageButtonsOnTheirPagesStepOnePage) {
  struct Case {
    int page;
    bool back, forward;
  } const kCases[] = {{0, false, false}, {1, false, true}, {2, true, true},  {3, true, false}, {4, false, false},
                      {5, false, true},  {6, true, false}, {7, false, false}, {8, false, false},
                      {9, false, false}, {10, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    QToolButton* back = PageButton(c.page, "PagePrev");
    QToolButton* forward = PageButton(c.page, "PageNext");
    // A missing button is a correct result on most pages, so presence is compared with the table
    // and the clicks below run only for a button that was found.
    EXPECT_EQ(back != nullptr, c.back);
    EXPECT_EQ(forward != nullptr, c.forward);
    if (back) {
      EXPECT_EQ(S(back->text()), "<<");
      Help().ShowPage(c.page);
      back->click();
      EXPECT_EQ(Help().Page(), c.page - 1);
    }
    if (forward) {
      EXPECT_EQ(S(forward->text()), ">>");
      // The back button may have just turned the page, so the starting page is set again before
      // the forward click.
      Help().ShowPage(c.page);
      forward->click();
      EXPECT_EQ(Help().Page(), c.page + 1);
    }
    // The pages with page buttons end with a rule above them.
    EXPECT_EQ(PageWidget(c.page)->findChild<QFrame*>(QStringLiteral("Rule")) != nullptr, c.back || c.forward);
  }
}

TEST_F(HelpWindow, TheListSelectionFollowsOnlyClicksOnTheList) {
  Help().topicList->setCurrentRow(1);
  Help().onTopicChosen();
  ASSERT_EQ(Help().Page(), 1);
  // The page goes from 1 to 2 and 3, back to 2 by the page button, then to 7, 0 and 4 by the three
  // Help handlers. The list stays on row 1 throughout, so a selected row does not tell which page
  // is showing.
  Help().onNextClicked();
  Help().onNextClicked();
  PageButton(3, "PagePrev")->click();
  Settings().onHelpClicked();
  Form().onHelpClicked();
  Form().onPanelHelpClicked();
  EXPECT_EQ(Help().Page(), 4);
  EXPECT_EQ(Help().topicList->currentRow(), 1);
}

TEST_F(HelpWindow, EveryCallerShowsItsPageWhateverPageWasLeft) {
  AddTaggedFrames({10, 20});
  Form().onPropertiesClicked();  // the properties dialog is open
  // Each entry holds its own way of opening the window, since the callers are buttons on different
  // windows. The last one has no button here and does the two steps itself: show, then turn to the
  // page.
  struct Caller {
    const char* name;
    std::function<void()> open;
    int page;
  } const kCallers[] = {
      {"main window Help", [this] { Form().helpButton->click(); }, 0},
      {"frame panel Help", [this] { Form().panelHelpButton->click(); }, 4},
      {"properties Help", [this] { windows_->Properties().helpButton->click(); }, 5},
      {"settings Help", [this] { Settings().helpButton->click(); }, 7},
      {"the preview's page", [this] {
         Help().show();
         Help().ShowPage(kPreviewHelpPage);
       }, 8},
  };
  for (const Caller& caller : kCallers) {
    // Pages 0 to 8 include every caller's own target, so the case where the window was left on the
    // wanted page is covered as well.
    for (int left = 0; left < 9; ++left) {
      SCOPED_TRACE(std::string(caller.name) + ", left on page " + std::to_string(left));
      Help().ShowPage(left);
      // Hiding first matters: otherwise the visibility check after open() would pass even if the
      // caller never showed the window.
      Help().closeButton->click();  // Close hides and keeps the page
      EXPECT_FALSE(Help().isVisible());
      EXPECT_EQ(Help().Page(), left);
      caller.open();
      EXPECT_TRUE(Help().isVisible());
      EXPECT_EQ(Help().Page(), caller.page);
    }
  }
  // The table above gives these two pages as plain numbers; this ties the named constants to the
  // same pages.
  EXPECT_EQ(kSettingsHelpPage, 7);
  EXPECT_EQ(kPropertiesHelpPage, 5);
}

// ---- Contents -------------------------------------------------------------------------

TEST_F(HelpWindow, PagesHaveTheirTitlesAndTexts) {
  // Indexed by page, so it needs one entry for each of the kHelpPageCount pages. Continuation
  // pages repeat the title of their topic: 1 to 3 and 5 to 6.
  const char* kTitles[] = {"Framewell v" FRAMEWELL_VERSION,
                           "Возможности",
                           "Возможности",
                           "Возможности",
                           "Свойства кадра",
                           "Свойства GIF",
                           "Свойства GIF",
                           "Настройка",
                           "Тестирование",
                           "Клавиши",
                           "Командная строка"};
  for (int page = 0; page < kHelpPageCount; ++page) {
    SCOPED_TRACE(page);
    auto* title = PageWidget(page)->findChild<QLabel*>(QStringLiteral("Title"));
    // Stops the test here if the label is missing, because the lines below dereference it.
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(S(title->text()), kTitles[page]);
    EXPECT_EQ(title->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
  }
  // A sample of the quoted texts, each on its page.
  struct Case {
    int page;
    const char* text;
  } const kTexts[] = {
      {0, "Предназначение"},
      {0, "Программа предназначена для создания анимированных \r\nGIF изображений."},
      {0, "Распространение"},
      {0, "Контакт с автором"},
      {0, "E-Mail:"},
      {0, "Homepage:"},
      {0, "© 2026 Разработчики Framewell"},
      {1, "Описание кнопок"},
      {1, "Открыть - открыть существующий на диске GIF файл."},
      {1, "Сохранить как... (щёлкните правой кнопкой мыши на \r\nкнопке \"Сохранить\") - сохранить GIF под новым "
          "именем."},
      {2, "Загрузить - загрузить картинку из файла в текущий кадр.\r\nПоддерживаются форматы: *.bmp, *.jpg, *.jpeg, "
          "*.png, *.gif,\r\n*.ico"},
      {2, "свойства"},
      {2, "Настройки - переход к настройкам программы."},
      {3, "- сохранить текущую картинку в файл (форматы: *.bmp, *.jpg, \r\n*.png, *.gif)"},
      {3, "Картинки PNG"},
      {3, "Перетаскивание файлов"},
      {4, "Задержка - время, на которое картинка будет задержана \r\nпри анимации (в миллисекундах). Если вы ничего не "
          "укажете,\r\nбудет установлено значение по умолчанию. 1000 мс = 1 с."},
      {5, "Количество повторов (если указано свойство повторный) - \r\nсколько раз GIF будет повторяться после первой "
          "прокрутки \r\n(чтобы он повторялся неограниченное число раз, введите 0)."},
      {5, "Нормальный или испорчен - GIF был загружен нормально или\r\nнекорректно."},
      {6, "Высота - высота GIF (наибольшая высота картинки)."},
      {7, "Рабочая директория - директория по умолчанию для открытия \r\nи сохранения GIF."},
      {7, "Где хранятся настройки"},
      {8, "Тестирование - предварительный просмотр GIF (как он будет \r\nвыглядеть, например, на веб-странице). "
          "Тестирование невозможно, \r\nесли GIF состоит из одного кадра (т.е. он не анимированный)."},
      {8, "Старт - запустить GIF."},
      {8, "- перейти к последнему кадру."},
      {3, "- отменить последнее изменение (Ctrl+Z)."},
      {3, "- повторить отменённое изменение (Ctrl+Y или Ctrl+Shift+Z)."},
      {9, "Главное окно"},
      {9, "Ctrl+Shift+S"},
      {9, "удалить текущий кадр"},
      {9, "Home, End"},
      {10, "Программа framewell-cli"},
  };
  for (const Case& c : kTexts) {
    SCOPED_TRACE(c.text);
    // The table keeps "\r\n" breaks while labels hold "\n", so the text is converted before the
    // exact comparison. A changed blank before a break is enough to fail it.
    EXPECT_TRUE(PageHas(c.page, Lines(c.text)));
  }
}

TEST_F(HelpWindow, ButtonPagesShowTheButtonsPictures) {
  // Pictures are the labels with a pixmap; page 0 has the banner only.
  const int kPictures[] = {1, 7, 12, 5, 0, 0, 0, 0, 6, 0, 0};
  // The expected counts are indexed by page: 7 pictures on page 1, 12 on page 2, 5 on page 3 and 6
  // on page 8. Adding or removing a button picture in the help means changing its page's count.
  for (int page = 0; page < kHelpPageCount; ++page) {
    SCOPED_TRACE(page);
    int pictures = 0;
    for (QLabel* label : PageWidget(page)->findChildren<QLabel*>()) {
      if (!label->pixmap().isNull()) {
        ++pictures;
        // A pixmap can have a size and still be wholly transparent, which the null check above
        // would let through.
        EXPECT_TRUE(ShowsSomething(label->pixmap().toImage())) << S(label->accessibleName());
      }
    }
    EXPECT_EQ(pictures, kPictures[page]);
  }
}

TEST_F(HelpWindow, EveryPageFitsAndNothingIsCutOff) {
  EXPECT_EQ(S(Help().windowTitle()), "Framewell  - Помощь");
  EXPECT_EQ(Help().size(), QSize(491, 384));
  // Equal minimum and maximum sizes mean that the user cannot resize the window, so a text that
  // does not fit could never be brought into view.
  EXPECT_EQ(Help().minimumSize(), Help().maximumSize());
  EXPECT_EQ(Help().pages->size(), QSize(357, 380));
  Help().show();
  for (int page = 0; page < kHelpPageCount; ++page) {
    SCOPED_TRACE(page);
    Help().ShowPage(page);
    QWidget* w = PageWidget(page);
    // Forces any pending layout to be done now, so that the sizes read below are final and not
    // those from before the page was turned.
    w->layout()->activate();
    const QSize needed = w->layout()->minimumSize();
    EXPECT_LE(needed.width(), w->width());
    EXPECT_LE(needed.height(), w->height());
    for (QLabel* label : w->findChildren<QLabel*>()) {
      if (label->text().isEmpty()) continue;
      SCOPED_TRACE(S(label->text()));
      // The size hint is the room the text asks for in the current font; a label smaller than its
      // hint would cut it off. Longer help texts are most likely to fail here.
      EXPECT_LE(label->sizeHint().width(), label->width());
      EXPECT_LE(label->sizeHint().height(), label->height());
      // A label's own position is relative to its direct parent, which need not be the page, so
      // its corner is mapped to page coordinates before the bounds check.
      EXPECT_TRUE(w->rect().contains(QRect(label->mapTo(w, QPoint()), label->size())));
    }
  }
  for (QToolButton* b : {Help().nextButton, Help().previousButton, Help().closeButton}) {
    EXPECT_LE(b->sizeHint().width(), b->width()) << S(b->text());
  }
}

// ---- Links ----------------------------------------------------------------------------

TEST_F(HelpWindow, LinksOpenTheReadmeAndTheMailLineHasNone) {
  const std::string readme = Links().home_page;
  // Searching backwards from position 0 can only match at the very start, so this is a "starts
  // with" test. The next check turns the URL back into a path and requires the file to exist.
  EXPECT_EQ(readme.rfind("file://", 0), 0u) << readme;
  EXPECT_TRUE(QFile::exists(QUrl(QString::fromStdString(readme)).toLocalFile())) << readme;
  EXPECT_EQ(Links().download, readme);

  for (const char* name : {"DownloadLink1", "DownloadLink2", "HomePageLink"}) {
    auto* link = PageWidget(0)->findChild<TShellLink*>(QString::fromUtf8(name));
    ASSERT_NE(link, nullptr) << name;
    link->Click();
  }
  // Home page and download share one address, so three different links leave three equal entries.
  // The count shows that each click opened exactly one link.
  EXPECT_EQ(ui_.opened_links, (std::vector<std::string>{readme, readme, readme}));
  auto* mail = PageWidget(0)->findChild<QLabel*>(QStringLiteral("EmailText"));
  ASSERT_NE(mail, nullptr);
  // The cast gives null for a label that is not a link, which proves that the mail line is plain
  // text and not a link without an address.
  EXPECT_EQ(qobject_cast<TShellLink*>(mail), nullptr);
  EXPECT_EQ(S(mail->text()), "не указан");
}

TEST_F(HelpWindow, LinkLooksChangeUnderThePointer) {
  // "свойства" on page 2 looks like a link and leads nowhere.
  auto* word = PageWidget(2)->findChild<TShellLink*>(QStringLiteral("PropertiesWord"));
  ASSERT_NE(word, nullptr);
  const QColor normal = word->palette().color(QPalette::WindowText);
  // The hover events are built by hand and sent straight to the widget, so the test does not
  // depend on where the real pointer is.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(word, &enter);
  EXPECT_TRUE(word->Hovered());
  EXPECT_TRUE(word->font().underline());
  EXPECT_EQ(word->palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(word->cursor().shape(), Qt::PointingHandCursor);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(word, &release);
  // A release on a link without an address must open nothing, though the word looked like a link
  // while hovered.
  EXPECT_TRUE(ui_.opened_links.empty());
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(word, &leave);
  EXPECT_FALSE(word->Hovered());
  EXPECT_FALSE(word->font().underline());
  EXPECT_EQ(word->palette().color(QPalette::WindowText), normal);

  // A click on a link with an address opens it.
  auto* home = PageWidget(0)->findChild<TShellLink*>(QStringLiteral("HomePageLink"));
  // The same release event serves again. No press or enter comes before it, so the release alone
  // opens the link.
  QCoreApplication::sendEvent(home, &release);
  EXPECT_EQ(ui_.opened_links, (std::vector<std::string>{Links().home_page}));
}

TEST(ProgramLinks, TheInstalledReadmeComesFirst) {
  // The process id keeps test runs at the same time out of each other's directory.
  const fs::path root = fs::temp_directory_path() / ("framewell_links_" + std::to_string(::getpid()));
  fs::create_directories(root / "bin");
  // Not installed: the source tree's README.
  const std::string fallback = ReadmePath((root / "bin").string());
  EXPECT_TRUE(fs::is_regular_file(fallback)) << fallback;
  EXPECT_EQ(fs::path(fallback).filename(), "README.md");
  // Installed beside the program.
  fs::create_directories(root / "share/doc/framewell");
  WriteFile(root / "share/doc/framewell/README.md", {'#'});
  // The lookup goes from the program's bin directory to its sibling share/doc/framewell. Paths are
  // compared as strings, so the result must hold no ".." step.
  EXPECT_EQ(ReadmePath((root / "bin").string()), (root / "share/doc/framewell/README.md").string());
  // Failed EXPECT checks do not end the test, so the directory is removed after them too.
  fs::remove_all(root);
}

// ---- About box and Homepage -------------------------------------------------------------

using AboutBox = WindowTest;

TEST_F(AboutBox, AboutShowsTheBoxAndOkHidesIt) {
  // Qualified because the alias above makes plain AboutBox the fixture in this namespace.
  fw::AboutBox& about = windows_->About();
  EXPECT_FALSE(about.isVisible());
  Form().aboutButton->click();
  EXPECT_TRUE(about.isVisible());
  Form().aboutButton->click();  // again: still the one box
  EXPECT_TRUE(about.isVisible());
  about.okButton->click();
  EXPECT_FALSE(about.isVisible());
  Form().onAboutClicked();
  about.close();  // the window frame hides it too
  EXPECT_FALSE(about.isVisible());
  // After three openings the main window still owns a single box: it is hidden and shown again,
  // not built anew each time.
  EXPECT_TRUE(Form().findChildren<fw::AboutBox*>().size() == 1);
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(AboutBox, TextsLinksAndLook) {
  fw::AboutBox& about = windows_->About();
  EXPECT_EQ(S(about.windowTitle()), "О программе");
  EXPECT_TRUE(about.windowFlags() & Qt::Tool);
  EXPECT_EQ(about.size(), QSize(279, 230));
  EXPECT_EQ(about.minimumSize(), about.maximumSize());
  EXPECT_EQ(S(about.makerLabel->text()), "Framewell");
  EXPECT_EQ(S(about.versionLabel->text()), "Framewell v" FRAMEWELL_VERSION);
  EXPECT_EQ(S(about.homePageCaption->text()), "Домашняя страница:");
  EXPECT_TRUE(about.versionLabel->font().bold());
  EXPECT_EQ(S(about.authorLabel->text()), "Разработчики Framewell");
  EXPECT_EQ(S(about.rightsLabel->text()), "© 2026 Разработчики Framewell");
  EXPECT_EQ(S(about.emailLabel->text()), "не указан");
  EXPECT_EQ(qobject_cast<TShellLink*>(about.emailLabel), nullptr) << "no e-mail link";
  EXPECT_EQ(about.iconLabel->pixmap().size(), QSize(32, 32));
  EXPECT_EQ(about.bannerLabel->pixmap().size(), QSize(88, 31));
  EXPECT_EQ(S(about.okButton->text()), "OK");

  // The order of the clicks is the order expected in the list below.
  about.homePageLink->Click();
  about.downloadLink->Click();
  EXPECT_EQ(ui_.opened_links, (std::vector<std::string>{Links().home_page, Links().download}));

  // Every text fits; the download link sits in the gap that opens the
  // fifth line of the description.
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    SCOPED_TRACE(S(label->text()));
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->sizeHint().height(), label->height());
    EXPECT_TRUE(about.rect().contains(label->geometry()));
  }
  const QStringList lines = about.descriptionLabel->text().split('\n');
  // Must stop the test on a wrong count, since lines[4] is read next.
  ASSERT_EQ(lines.size(), 5);
  const QFontMetrics metrics(about.descriptionLabel->font());
  const QString fifth = lines[4];
  // The width of the blanks that open the line: with 10 blanks and 20 characters of text, 30 - 20
  // = 10 characters are measured. This holds only while the line has no trailing blanks, because
  // trimmed() strips both ends.
  const int gap = metrics.horizontalAdvance(fifth.left(fifth.size() - fifth.trimmed().size()));
  // The link must end before the words of the fifth line begin, or the two would overlap. A change
  // of font or wording moves this limit.
  EXPECT_LE(about.downloadLink->geometry().right(), about.descriptionLabel->x() + gap);
  // Four line spacings lead to the top of the fifth line. Rounding comes after multiplying: a
  // spacing of 15.6 gives 62.4 and so 62, where rounding first would give 64.
  EXPECT_EQ(about.downloadLink->y(),
            about.descriptionLabel->y() + qRound(4 * QFontMetricsF(about.descriptionLabel->font()).lineSpacing()));
}

TEST_F(AboutBox, HomepageOpensTheHomePageAndReportsNothing) {
  Form().homepageButton->click();
  // Exactly one entry: the button opens the address once, and a link that opens brings up neither
  // a message nor an error box.
  EXPECT_EQ(ui_.opened_links, (std::vector<std::string>{Links().home_page}));
  EXPECT_TRUE(ui_.messages.empty());
  EXPECT_TRUE(ui_.errors.empty());
}

}  // namespace
}  // namespace fw::testing
