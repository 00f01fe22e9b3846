/*
 * Builds the whole manual when the window is constructed: a topic list and buttons on the left, a
 * stack of pages on the right. A short-lived PageBuilder fills each page from literals, and the
 * order in which the builders run gives the pages their numbers. When the stack is full, FitPage
 * shrinks the fonts, and then the signals are connected. Later page changes (a topic, the page
 * buttons, ShowOnTop) pass through ShowPage, which checks the number; the stack's current index is
 * the one record of where the reader is.
 */
#include "app/windows/help_window.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>
#include <vector>

#include "app/editor/texts.h"
#include "app/qt/program_links.h"
#include "app/widgets/flat_button.h"
#include "app/widgets/shell_link.h"
#include "app/windows/about_box.h"

namespace fw {

namespace {

// The page area. The stack is given this size and FitPage measures against it: from x 132 it ends
// at 489 of the window's 491, from y 2 at 382 of 384.
constexpr int kPageWidth = 357;
constexpr int kPageHeight = 380;
// Side of a button picture; its 16 pixel icon leaves 3 pixels on each side for the frame.
constexpr int kPictureSize = 22;

// Texts are written with "\r\n" where their lines break, as the manual was
// laid out; a label breaks at "\n".
QString Text(const char* utf8) {
  // Turns each pair into a single break, so that no carriage return is left in the text. The
  // labels built here do not wrap by themselves, so these breaks alone decide the line widths
  // FitPage has to fit.
  QString text = QString::fromUtf8(utf8);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

// The picture of a button: its glyph on a raised face.
QLabel* ButtonPicture(const QIcon& icon, const QString& name) {
  // Made without a parent: the layout it is put into gives it to the page, which then owns it. The
  // same holds for the labels and buttons made below.
  auto* picture = new QLabel;
  picture->setFrameStyle(QFrame::Panel | QFrame::Raised);
  picture->setLineWidth(1);
  picture->setFixedSize(kPictureSize, kPictureSize);
  picture->setAlignment(Qt::AlignCenter);
  picture->setPixmap(icon.pixmap(16, 16));
  // The picture has no text of its own, so a screen reader is given the description instead.
  picture->setAccessibleName(name);
  return picture;
}

// Looked up among the resources built into the program, so a name given here needs a PNG of the
// same name there.
QIcon Glyph(const char* name) { return QIcon(QStringLiteral(":/glyphs/") + QString::fromUtf8(name) + ".png"); }

// Builds one page of the notebook top to bottom.
class PageBuilder {
 public:
  PageBuilder(QStackedWidget* notebook, const char* title) : page_(new QWidget) {
    // Counted before the page is added, so the first is Page0 and the name holds the index
    // ShowPage takes.
    page_->setObjectName(QStringLiteral("Page%1").arg(notebook->count()));
    notebook->addWidget(page_);
    layout_ = new QVBoxLayout(page_);
    layout_->setContentsMargins(0, 0, 4, 4);
    layout_->setSpacing(3);
    auto* strip = new QLabel(QString::fromUtf8(title));
    strip->setObjectName(QStringLiteral("Title"));
    strip->setAlignment(Qt::AlignCenter);
    // A label paints no background by itself; without this the black of the palette would not
    // appear and the title would be white on the window's own colour.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(palette);
    strip->setContentsMargins(0, 2, 0, 2);
    layout_->addWidget(strip);
    layout_->addSpacing(2);
  }

  QWidget* Page() const { return page_; }

  void Heading(const char* text) {
    // Escaped because the underline makes this rich text: an ampersand or angle bracket in a
    // heading would otherwise be read as markup.
    auto* label = new QLabel(QStringLiteral("<u>%1</u>").arg(Text(text).toHtmlEscaped()));
    label->setTextFormat(Qt::RichText);
    label->setAccessibleName(Text(text));
    AddIndented(label, 4);
  }

  QLabel* Paragraph(const char* text, int indent = 4) {
    auto* label = new QLabel(Text(text));
    // Stated outright, as a label otherwise guesses the format from its content.
    label->setTextFormat(Qt::PlainText);
    AddIndented(label, indent);
    return label;
  }

  // Pictures of buttons, then what they do.
  void Buttons(std::initializer_list<QIcon> icons, const char* text) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(2);
    // With several icons each picture carries the whole description as its name. Pictures stay at
    // the top when the text has more lines than they are high.
    for (const QIcon& icon : icons) row->addWidget(ButtonPicture(icon, Text(text)), 0, Qt::AlignTop);
    row->addSpacing(4);
    auto* label = new QLabel(Text(text));
    label->setTextFormat(Qt::PlainText);
    // A text of one line is thus as tall as the picture and is centred beside it; a longer one
    // grows downwards from the same top.
    label->setMinimumHeight(kPictureSize);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label, 1);
    layout_->addLayout(row);
  }

  // Any widgets side by side on one line.
  void Line(std::initializer_list<QWidget*> widgets, int indent = 4) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* widget : widgets) row->addWidget(widget);
    // Takes up the rest of the row, so that the widgets keep together at the left instead of being
    // spread over the page.
    row->addStretch(1);
    layout_->addLayout(row);
  }

  // Keys and what they do, in two columns.
  void Keys(std::initializer_list<std::pair<const char*, const char*>> keys) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(14, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    int row = 0;
    // One grid row for a pair. The grid makes the key column as wide as its widest key, so the
    // actions start at one x.
    for (const auto& [key, action] : keys) {
      auto* key_label = new QLabel(Text(key));
      key_label->setObjectName(QStringLiteral("Key"));
      grid->addWidget(key_label, row, 0);
      grid->addWidget(new QLabel(Text(action)), row, 1);
      ++row;
    }
    // Spare width goes to the actions and leaves the keys narrow.
    grid->setColumnStretch(1, 1);
    layout_->addLayout(grid);
  }

  void Stretch() { layout_->addStretch(1); }

  // The underlined empty line and the page buttons at the bottom right.
  void PageButtons(HelpWindow* window, bool back, bool forward) {
    // Pushes what follows to the bottom of the page, so this has to be the builder's last call;
    // content added afterwards would land under the buttons.
    layout_->addStretch(1);
    auto* rule = new QFrame;
    rule->setFrameStyle(QFrame::HLine | QFrame::Plain);
    rule->setObjectName(QStringLiteral("Rule"));
    layout_->addWidget(rule);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // At the ends of a run of pages one button is left out: the first page of a topic has no way
    // back, the last none forward.
    if (back) row->addWidget(PageButton(window, QStringLiteral("<<"), &HelpWindow::onPreviousClicked));
    if (forward) row->addWidget(PageButton(window, QStringLiteral(">>"), &HelpWindow::onNextClicked));
    layout_->addLayout(row);
  }

 private:
  void AddIndented(QWidget* widget, int indent) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->addWidget(widget);
    layout_->addLayout(row);
  }

  QToolButton* PageButton(HelpWindow* window, const QString& caption, void (HelpWindow::*handler)()) {
    auto* button = new QToolButton;
    // The caption decides which of the two names is given, so PageButtons and this test must use
    // the same two characters.
    button->setObjectName(caption == QStringLiteral(">>") ? QStringLiteral("PageNext") : QStringLiteral("PagePrev"));
    button->setText(caption);
    // Named by what they do, not by their glyphs; reached by Tab as every
    // other button of the window.
    button->setAccessibleName(caption == QStringLiteral(">>") ? QStringLiteral("Вперёд") : QStringLiteral("Назад"));
    button->setAutoRaise(true);
    // Tab alone brings the focus here: a mouse click leaves it where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(30, 20);
    QObject::connect(button, &QToolButton::clicked, window, handler);
    return button;
  }

  // Owned by the notebook, not by the builder, which may go out of scope as soon as the page is
  // filled.
  QWidget* page_;
  QVBoxLayout* layout_;
};

// The page's font shrinks until everything on it fits: the texts keep their
// own line breaks, which were laid out for a narrower face than most
// stand-ins for it.
void FitPage(QWidget* page) {
  QFont font = page->font();
  for (;;) {
    // The layout keeps the sizes it worked out before; they are dropped here, so that the
    // measurement below follows the font set in the last round.
    page->layout()->invalidate();
    page->layout()->activate();
    const QSize needed = page->layout()->minimumSize();
    // Both directions have to fit. At 6 points the loop ends whether the page fits or not: from 10
    // points that is after 16 steps at the latest. A font sized in pixels reports -1 points and is
    // left as it is.
    if ((needed.width() <= kPageWidth && needed.height() <= kPageHeight) || font.pointSizeF() <= 6.0) return;
    font.setPointSizeF(font.pointSizeF() - 0.25);
    // Passes on to the labels of the page, which set no font of their own, so title, texts and
    // links shrink together.
    page->setFont(font);
  }
}

}  // namespace

HelpWindow::HelpWindow(QWidget* owner, UiServices& ui)
    : ToolWindow(owner, QStringLiteral("Framewell  - Помощь"), 491, 384, false), ui_(ui) {
  setObjectName(QStringLiteral("helpWindow"));

  topicList = new QListWidget(this);
  topicList->setObjectName(QStringLiteral("topicList"));
  topicList->setGeometry(2, 2, 126, 150);
  topicList->setFrameStyle(QFrame::NoFrame);
  {
    QPalette palette = topicList->palette();
    palette.setColor(QPalette::Base, QColor(180, 180, 180));  // the active-border colour
    palette.setColor(QPalette::Text, Qt::black);
    topicList->setPalette(palette);
  }
  // The row of a topic is its index in kTopicPages, so a topic added, removed or moved here needs
  // the same change there.
  topicList->addItems({QString::fromUtf8(kApplicationTitle), QStringLiteral("Возможности"),
                       QStringLiteral("Свойства GIF"), QStringLiteral("Свойства кадра"), QStringLiteral("Настройка"),
                       QStringLiteral("Тестирование"), QStringLiteral("Клавиши"), QStringLiteral("Командная строка")});
  topicList->setAccessibleName(QStringLiteral("Разделы"));

  previousButton = MakeFlatButton(this, QStringLiteral("previousButton"), QStringLiteral("prev"),
                                  QStringLiteral("Пред."), QString());
  previousButton->setGeometry(2, 156, 62, 25);
  nextButton = MakeFlatButton(this, QStringLiteral("nextButton"), QStringLiteral("next"), QStringLiteral("След."),
                              QString());
  // Two buttons of 62 with a gap of 2 end at x 128, as the list above does (2 + 126).
  nextButton->setGeometry(66, 156, 62, 25);
  // Its picture on the right of the caption.
  nextButton->setLayoutDirection(Qt::RightToLeft);
  // Picture and caption were measured for a narrower face: the captions
  // shrink until both buttons show them whole under the list.
  for (QToolButton* button : {previousButton, nextButton}) {
    QFont caption_font = button->font();
    // The width wanted is asked again after each step, since it follows from the font. Either
    // button stops at its own size, so the two captions can differ in size.
    while (button->sizeHint().width() > button->width() && caption_font.pointSizeF() > 6.0) {
      caption_font.setPointSizeF(caption_font.pointSizeF() - 0.25);
      button->setFont(caption_font);
    }
  }
  closeButton =
      MakeFlatButton(this, QStringLiteral("closeButton"), QString(), QStringLiteral("Закрыть"), QString());
  closeButton->setGeometry(8, 354, 113, 25);

  pages = new QStackedWidget(this);
  pages->setObjectName(QStringLiteral("pages"));
  pages->setGeometry(132, 2, kPageWidth, kPageHeight);

  const ProgramLinks links = Links();

  // ---- 0: the program ----------------------------------------------------------
  {
    // The number in the section comments is the page's index in the stack. A page put in between
    // shifts the ones after it, and kTopicPages, kPreviewHelpPage, kHelpPageCount and callers of
    // ShowOnTop that pass a number must follow.
    PageBuilder p(pages, kApplicationTitle);
    p.Heading("Предназначение");
    p.Paragraph("Программа предназначена для создания анимированных \r\nGIF изображений.");
    p.Heading("Возможности");
    p.Paragraph(
        "GIF можно составить из картинок в форматах bmp, jpg, jpeg,\r\n"
        "png, gif и ico, задав каждой картинке интервал анимации,\r\n"
        "прозрачный цвет и метод отображения, а всему GIF - количество\r\n"
        "повторов. Существующий GIF можно открыть, изменить (добавить\r\n"
        "новые картинки, изменить интервал) и сохранить. Отдельную\r\n"
        "картинку можно сохранить в формате bmp, jpg, png или gif.\r\n"
        "Файлы можно перетащить в окно программы мышью.");
    p.Heading("Распространение");
    p.Paragraph(
        "Программа распространяется свободно, вместе с исходными\r\n"
        "текстами (лицензия GNU GPL версии 3 или более поздней).\r\n"
        "Как получить последнюю версию, описано в файле README,\r\n"
        "который прилагается к программе:");
    auto* download1 = new TShellLink(QStringLiteral("загрузить программу"), &ui_, links.download, nullptr);
    download1->setObjectName(QStringLiteral("DownloadLink1"));
    auto* download2 = new TShellLink(QStringLiteral("загрузить исходные тексты"), &ui_, links.download, nullptr);
    download2->setObjectName(QStringLiteral("DownloadLink2"));
    auto* gap = new QLabel(QStringLiteral(",  "));
    p.Line({download1, gap, download2}, 14);
    p.Paragraph("Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later).");
    p.Heading("Контакт с автором");
    auto* mail_caption = new QLabel(QStringLiteral("E-Mail:"));
    // The same 70 as for the home page caption below, so both values start at one x.
    mail_caption->setFixedWidth(70);
    auto* mail = new QLabel(QString::fromUtf8(kNoEmailText));
    mail->setObjectName(QStringLiteral("EmailText"));
    p.Line({mail_caption, mail}, 14);
    auto* home_caption = new QLabel(QStringLiteral("Homepage:"));
    home_caption->setFixedWidth(70);
    auto* home = new TShellLink(QString::fromStdString(links.home_page_caption), &ui_, links.home_page, nullptr);
    home->setObjectName(QStringLiteral("HomePageLink"));
    p.Line({home_caption, home}, 14);
    // Spare height goes here, which keeps the banner and the rights notice at the foot of the
    // page.
    p.Stretch();
    auto* banner = new QLabel;
    banner->setPixmap(ProgramBanner());
    banner->setFixedSize(88, 31);
    auto* rights = new QLabel(QString::fromUtf8(kRightsNotice));
    rights->setObjectName(QStringLiteral("RightsNotice"));
    auto* filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.Line({banner, filler, rights}, 4);
    // Dark blue at rest; TShellLink takes it as the look to return to after a hover.
    for (TShellLink* link : {download1, download2, home}) {
      QPalette palette = link->palette();
      palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
      link->setPalette(palette);
    }
  }

  // ---- 1..3: the buttons of the main window -------------------------------------
  {
    // Three pages share this topic and title. Their page buttons make the chain: forward on the
    // first, both on the second, back on the third.
    PageBuilder p(pages, "Возможности");
    p.Heading("Описание кнопок");
    p.Buttons({Glyph("new")}, "Новый - создать новый GIF файл.");
    p.Buttons({Glyph("open")}, "Открыть - открыть существующий на диске GIF файл.");
    p.Buttons({Glyph("save")}, "Сохранить GIF. Если он сохранялся раньше, то \r\nсохранить изменения.");
    // The save picture again: this is the right click on that same button, described as an action
    // of its own.
    p.Buttons({Glyph("save")},
              "Сохранить как... (щёлкните правой кнопкой мыши на \r\n"
              "кнопке \"Сохранить\") - сохранить GIF под новым именем.");
    p.Buttons({Glyph("add")},
              "Добавить - добавить новый кадр в конец. Если в настройках\r\n"
              "включено предложение загрузить картинку, откроется\r\n"
              "диалог выбора картинки, иначе будет создан пустой кадр.");
    p.Buttons({Glyph("insert")}, "Вставить - вставить новый кадр перед текущим.");
    p.Buttons({Glyph("delete")},
              "Удалить - удалить текущий кадр. Текущим станет предыдущий\r\n"
              "кадр, если удалён последний, иначе следующий.");
    p.Paragraph("Клавиши всех кнопок - в разделе \"Клавиши\".");
    p.PageButtons(this, false, true);
  }
  {
    PageBuilder p(pages, "Возможности");
    p.Buttons({Glyph("left")}, "- сдвинуть кадр влево (поменять местами)");
    p.Buttons({Glyph("right")}, "- сдвинуть кадр вправо (поменять местами)");
    p.Buttons({Glyph("load")},
              "Загрузить - загрузить картинку из файла в текущий кадр.\r\n"
              "Поддерживаются форматы: *.bmp, *.jpg, *.jpeg, *.png, *.gif,\r\n"
              "*.ico");
    p.Buttons({Glyph("paste")}, "Вставить - вставить картинку из буфера обмена (clipboard)\r\nв текущий кадр.");
    p.Buttons({Glyph("next")}, "Перейти к следующему кадру (если GIF анимированный)");
    p.Buttons({Glyph("prev")}, "Перейти к предыдущему кадру (если GIF анимированный)");
    {
      // "свойства" looks like a link under the pointer and leads nowhere.
      auto* before = new QLabel(QStringLiteral("Свойства - "));
      // With no address, Click() does nothing and the null services pointer is never used.
      auto* word = new TShellLink(QStringLiteral("свойства"), nullptr, std::string(), nullptr);
      word->setObjectName(QStringLiteral("PropertiesWord"));
      auto* after = new QLabel(QStringLiteral(" GIF изображения."));
      // Built by hand, because Buttons() takes one text and this line has a link in the middle of
      // its own. The picture gets a short name here, as no single text describes it.
      auto* picture = ButtonPicture(Glyph("properties"), QStringLiteral("Свойства"));
      auto* spacer = new QWidget;
      spacer->setFixedWidth(4);
      p.Line({picture, spacer, before, word, after}, 4);
    }
    p.Buttons({Glyph("test")}, "Тест - просмотреть анимацию GIF.");
    p.Buttons({Glyph("help")}, "Помощь - эта справка.");
    p.Buttons({Glyph("about")}, "About - о программе.");
    p.Buttons({Glyph("exit")}, "Выход - завершить программу (несохранённые изменения\r\nпрограмма предложит сохранить).");
    p.Buttons({Glyph("settings")}, "Настройки - переход к настройкам программы.");
    p.PageButtons(this, true, true);
  }
  {
    PageBuilder p(pages, "Возможности");
    p.Buttons({Glyph("copy")}, "- скопировать текущую картинку в буфер обмена (clipboard).");
    p.Buttons({Glyph("paste")}, "- вставить картинку из буфера обмена.");
    p.Buttons({Glyph("savepic")},
              "- сохранить текущую картинку в файл (форматы: *.bmp, *.jpg, \r\n*.png, *.gif)");
    // Undo, redo and the safety of unsaved work.
    p.Buttons({Glyph("undo")}, "- отменить последнее изменение (Ctrl+Z).");
    p.Buttons({Glyph("redo")}, "- повторить отменённое изменение (Ctrl+Y или Ctrl+Shift+Z).");
    // The 2 minutes and the folder are written out in the text, so a change of either in the
    // program has to be made here too.
    p.Paragraph(
        "Звёздочка перед заголовком окна - есть несохранённые\r\n"
        "изменения. Перед тем как их потерять (Новый, Открыть,\r\n"
        "Выход), программа спросит, сохранить ли их. Долгое\r\n"
        "сохранение можно прервать кнопкой «Отмена»: файл\r\n"
        "останется прежним. Несохранённая работа каждые 2 минуты\r\n"
        "записывается в ~/.local/share/framewell; после сбоя\r\n"
        "программа предложит её восстановить.");
    p.Heading("Картинки PNG");
    // Alpha 127 is thus transparent and 128 opaque: the frame has one transparent colour and no
    // degrees between.
    p.Paragraph(
        "Пиксели картинки PNG, прозрачность которых меньше половины\r\n"
        "(альфа ниже 128), становятся прозрачными: кадр получает\r\n"
        "прозрачный цвет, которого нет среди остальных пикселей.\r\n"
        "Остальные пиксели считаются непрозрачными.");
    p.Heading("Перетаскивание файлов");
    p.Paragraph(
        "Файлы можно перетащить в окно мышью: один GIF файл\r\n"
        "открывается, как кнопкой \"Открыть\"; картинки (и GIF\r\n"
        "среди нескольких файлов) добавляются в конец, по кадру\r\n"
        "на картинку.");
    p.PageButtons(this, true, false);
  }

  // ---- 4: the frame properties panel -------------------------------------------
  {
    PageBuilder p(pages, "Свойства кадра");
    p.Paragraph("Размер - размер картинки в пикселях (ширина x высота).");
    p.Paragraph(
        "Задержка - время, на которое картинка будет задержана \r\nпри анимации (в миллисекундах). Если вы ничего не "
        "укажете,\r\nбудет установлено значение по умолчанию. 1000 мс = 1 с.");
    p.Paragraph("Метод - как кадры будут отображаться при анимации.");
    // Indented by 16 instead of 4, which sets the four methods under the paragraph that introduces
    // them.
    p.Paragraph("Метод 1 - перед загрузкой следующей картинки с фоном\r\nничего не происходит.", 16);
    p.Paragraph("Метод 2 - перед загрузкой следующей картинки\r\nпредыдущая картинка удаляется.", 16);
    p.Paragraph("Метод 3 - перед загрузкой следующей картинки\r\nперерисовывается фон.", 16);
    p.Paragraph("Метод 4 - перед загрузкой следующей картинки\r\nперерисовывается предыдущая картинка.", 16);
    p.Paragraph("Комментарий - пояснение к кадру. Виден только в процессе\r\nразработки.");
    p.Paragraph(
        "Комментарий длиннее 10 000 строк или 1 МБ показывается\r\nсписком строк только для чтения и "
        "сохраняется\r\nбез изменений.",
        16);
    p.Paragraph(
        "Прозрачный цвет - цвет, который будет обрабатываться как \r\nпрозрачная часть GIF, т.е. вместо него будет виден "
        "\r\nфон. Другой цвет: правая кнопка мыши, клавиша меню\r\nили Shift+F10 на списке цветов.");
    p.Stretch();
  }

  // ---- 5, 6: the GIF properties dialog -----------------------------------------
  {
    PageBuilder p(pages, "Свойства GIF");
    p.Paragraph("Файл - текущий файл.");
    p.Paragraph("Размер - длина файла в байтах (у несохранённого GIF \r\nне указывается, как и дата).");
    p.Paragraph("Дата создания - дата и время создания файла.");
    p.Paragraph("Версия - версия GIF (GIF87a, GIF89a или неизвестный формат).");
    p.Paragraph("Количество кадров - количество картинок.");
    p.Paragraph("Повторный - свойство указывает, будет ли GIF повторяться \r\nпосле первой прокрутки.");
    // Repeats are counted after the first run: 2 here means three runs in all, the same count the
    // preview page explains as N+1.
    p.Paragraph(
        "Количество повторов (если указано свойство повторный) - \r\nсколько раз GIF будет повторяться после первой "
        "прокрутки \r\n(чтобы он повторялся неограниченное число раз, введите 0).");
    p.Paragraph("Прозрачный - свойство прозрачный (см. прозрачный цвет).");
    p.Paragraph("Прозрачный цвет - цвет, вместо которого будет отображаться \r\nфон (если указано свойство прозрачный).");
    p.Paragraph("Нормальный или испорчен - GIF был загружен нормально или\r\nнекорректно.");
    p.PageButtons(this, false, true);
  }
  {
    PageBuilder p(pages, "Свойства GIF");
    p.Paragraph("Ширина - ширина GIF (наибольшая ширина картинки).");
    p.Paragraph("Высота - высота GIF (наибольшая высота картинки).");
    p.Paragraph("Комментарий - пояснение к GIF (видно только в \r\nпроцессе разработки).");
    p.Paragraph("Enter - OK, Esc - Отмена.");
    p.PageButtons(this, true, false);
  }

  // ---- 7: the settings dialog --------------------------------------------------
  {
    PageBuilder p(pages, "Настройка");
    p.Paragraph("Рабочая директория - директория по умолчанию для открытия \r\nи сохранения GIF.");
    p.Paragraph("Значения по умолчанию - задержка и метод, которые будут \r\nустанавливаться новым кадрам.");
    p.Paragraph(
        "Предлагать загрузить картинку - при нажатии на кнопку\r\n"
        "\"Добавить\" или \"Вставить\" будет предложено загрузить\r\n"
        "картинку, иначе будет создан пустой кадр.");
    p.Paragraph(
        "Сохранение GIF - уменьшение цветов картинок (\"качество\" - одна\r\n"
        "палитра на все кадры), диффузия ошибки для него и уменьшение\r\n"
        "размера файла (в кадре только изменившаяся часть).");
    p.Heading("Где хранятся настройки");
    p.Paragraph(
        "В файле ~/.config/framewell/frwl.ini (или в папке,\r\n"
        "указанной переменной XDG_CONFIG_HOME). Если файл frwl.ini\r\n"
        "лежит рядом с программой, настройки берутся из него и\r\n"
        "сохраняются в него (переносная копия программы).\r\n"
        "Там же хранятся размер и положение главного окна.");
    p.Stretch();
  }

  // ---- 8: the preview window ---------------------------------------------------
  {
    PageBuilder p(pages, "Тестирование");
    p.Paragraph(
        "Тестирование - предварительный просмотр GIF (как он будет \r\nвыглядеть, например, на веб-странице). "
        "Тестирование невозможно, \r\nесли GIF состоит из одного кадра (т.е. он не анимированный).");
    p.Buttons({Glyph("play")}, "Старт - запустить GIF.");
    p.Buttons({Glyph("stop")}, "Стоп - остановить GIF.");
    p.Buttons({Glyph("first")}, "- перейти к первому кадру.");
    p.Buttons({Glyph("forward")}, "- перейти к следующему кадру.");
    p.Buttons({Glyph("back")}, "- перейти к предыдущему кадру.");
    p.Buttons({Glyph("last")}, "- перейти к последнему кадру.");
    // The preview's keys, counter and repeat count.
    p.Paragraph(
        "Клавиши: Пробел - запустить или остановить GIF, Стрелка влево\r\n"
        "и Стрелка вправо - предыдущий и следующий кадр, Home и End -\r\n"
        "первый и последний кадр, Esc - закрыть окно.");
    p.Paragraph(
        "Справа в строке состояния - номер кадра из числа кадров\r\n"
        "(\"Кадр 2/10\") и задержка этого кадра в миллисекундах.\r\n"
        "Повторный GIF с количеством повторов N проигрывается N+1 раз\r\n"
        "и останавливается, как в браузере; при 0 - без конца.");
    p.Stretch();
  }

  // ---- 9: the keys ----------------------------------------------------------------
  {
    PageBuilder p(pages, "Клавиши");
    p.Heading("Главное окно");
    // The table is text and creates no shortcuts, so a key changed in the main window needs its
    // row changed here.
    p.Keys({{"Ctrl+N", "новый GIF"},
            {"Ctrl+O", "открыть GIF"},
            {"Ctrl+S", "сохранить GIF"},
            {"Ctrl+Shift+S", "сохранить как..."},
            {"Insert", "добавить кадр"},
            {"Ctrl+Insert", "вставить кадр перед текущим"},
            {"Delete", "удалить текущий кадр"},
            {"Page Up, Page Down", "предыдущий, следующий кадр"},
            {"Home, End", "первый, последний кадр"},
            {"F5", "тест (просмотр анимации)"},
            {"Ctrl+Z", "отменить последнее изменение"},
            {"Ctrl+Y, Ctrl+Shift+Z", "повторить отменённое"},
            {"F1", "помощь"},
            {"Ctrl+Q", "выход"}});
    p.Paragraph(
        "В полях \"Задержка\" и \"Комментарий\" клавиши Insert, Delete,\r\n"
        "Home, End, Page Up и Page Down работают как в тексте.");
    p.Heading("Везде");
    p.Paragraph(
        "Tab - к следующему элементу, Пробел или Enter - нажать\r\n"
        "кнопку. Клавиша меню или Shift+F10 - меню кнопки\r\n"
        "\"Сохранить\" (сохранить как), списка цветов (другой цвет)\r\n"
        "и картинки (увеличивать до размера окна).");
    p.Heading("Окно просмотра");
    p.Keys({{"Пробел", "запустить или остановить GIF"},
            {"Стрелка влево, вправо", "предыдущий, следующий кадр"},
            {"Home, End", "первый, последний кадр"}});
    p.Heading("Окна и диалоги");
    p.Paragraph(
        "Enter - OK (или нажать выбранную кнопку), Esc - закрыть\r\n"
        "окно или отменить изменения (настройки, свойства GIF,\r\n"
        "помощь, о программе, просмотр).");
    p.Stretch();
  }

  // ---- 10: files and the command line -------------------------------------------
  {
    // The last page built; the stack then holds eleven pages, 0 to 10.
    PageBuilder p(pages, "Командная строка");
    p.Heading("Запуск с файлами");
    p.Paragraph(
        "framewell ФАЙЛ.gif - открыть GIF файл.\r\n"
        "framewell КАРТИНКА... - новый GIF, по кадру на картинку.\r\n"
        "framewell --help, framewell --version - справка и версия.",
        14);
    p.Paragraph("Также программа открывает GIF из файлового менеджера.");
    p.Heading("Программа framewell-cli");
    p.Paragraph(
        "Работа с GIF из командной строки и скриптов:\r\n"
        "framewell-cli build OUT.gif [--delay MS] КАРТИНКА...\r\n"
        "framewell-cli check ФАЙЛ.gif - проверить кадры\r\n"
        "framewell-cli info ФАЙЛ.gif - сведения о GIF\r\n"
        "framewell-cli frames ФАЙЛ.gif ПАПКА - кадры в BMP\r\n"
        "framewell-cli play ФАЙЛ.gif ПАПКА - кадры просмотра\r\n"
        "framewell-cli optimize IN.gif OUT.gif - уменьшить файл\r\n"
        "framewell-cli resave IN.gif OUT.gif - пересохранить\r\n"
        "framewell-cli reduce IN.bmp OUT.bmp - уменьшить цвета",
        14);
    p.Paragraph("Все команды и параметры: framewell-cli --help и man framewell-cli.");
    p.Stretch();
  }

  // After the last page, because the fonts can be judged by finished layouts alone. Each page is
  // fitted by itself, so a crowded one may end in a smaller font than its neighbours.
  for (int i = 0; i < pages->count(); ++i) FitPage(pages->widget(i));
  // The page seen if the window is shown before any other was asked for.
  pages->setCurrentIndex(kPreviewHelpPage);

  // A click on an item, and the keyboard moving the selection.
  connect(topicList, &QListWidget::itemClicked, this, &HelpWindow::onTopicChosen);
  // A click on another row sends both signals, and the second finds the page already shown. The
  // click signal is still needed: after paging on, a click on the row that is already current
  // changes no row, yet has to lead back to the topic's page.
  connect(topicList, &QListWidget::currentRowChanged, this, &HelpWindow::onTopicChosen);
  connect(nextButton, &QToolButton::clicked, this, &HelpWindow::onNextClicked);
  connect(previousButton, &QToolButton::clicked, this, &HelpWindow::onPreviousClicked);
  connect(closeButton, &QToolButton::clicked, this, &HelpWindow::onCloseClicked);
  // Enter presses the focused button and otherwise closes the window (the
  // topic list shows its topic as the selection moves), as Esc does.
  SetDialogKeys([this] { onCloseClicked(); }, [this] { onCloseClicked(); });
}

void HelpWindow::ShowPage(int page) {
  // Numbers out of range are dropped without a message; the stepping handlers rely on this at both
  // ends. A request for the current page ends here too.
  if (page < 0 || page >= kHelpPageCount || page == Page()) return;
  // The list is not told, so after paging its marked topic can differ from the page shown.
  pages->setCurrentIndex(page);
}

int HelpWindow::Page() const { return pages->currentIndex(); }

void HelpWindow::onTopicChosen() {
  const int item = topicList->currentRow();
  // The row is -1 when nothing is selected, and a row beyond the table has no page.
  if (item < 0 || item >= int(kTopicPages.size())) return;
  ShowPage(kTopicPages[size_t(item)]);
}

void HelpWindow::ShowOnTop(int page) {
  // Works for a hidden window as for one already open behind others. A page number ShowPage
  // refuses still brings the window up, with its former page.
  show();
  raise();
  ShowPage(page);
}

// Steps through the pages in stack order, across topics. On page 0 the previous number is -1,
// which ShowPage refuses.
void HelpWindow::onNextClicked() { ShowPage(Page() + 1); }
void HelpWindow::onPreviousClicked() { ShowPage(Page() - 1); }
// The current page is kept, so a plain show() brings the reader back to it.
void HelpWindow::onCloseClicked() { hide(); }

}  // namespace fw
