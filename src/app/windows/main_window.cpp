#include "app/windows/main_window.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <unistd.h>

#include "app/editor/command_guard.h"
#include "app/editor/file_drop.h"
#include "app/editor/settings_file.h"
#include "app/editor/texts.h"
#include "app/editor/recovery_file.h"
#include "app/qt/accessibility.h"
#include "app/qt/input_gate.h"
#include "app/qt/keyboard_commands.h"
#include "app/qt/program_links.h"
#include "app/qt/qt_bitmap.h"
#include "app/widgets/color_combo_box.h"
#include "app/widgets/comment_lines_view.h"
#include "app/widgets/flat_button.h"
#include "app/widgets/gradient_caption.h"
#include "app/widgets/picture_control.h"
#include "app/widgets/status_bar.h"
#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/preview_window.h"
#include "app/windows/properties_dialog.h"
#include "app/windows/settings_dialog.h"
#include "app/windows/tool_window.h"
#include "playback/gif_animator.h"

namespace fw {

namespace {

// The longest side of the copy of the current frame's picture the picture
// control holds: more than any screen shows (a 4096 x 4096 copy takes 16 MiB
// at 8 bits, 64 MiB at 32).
constexpr int kMaxShownSide = 4096;

// A button of the window; its hint shows in status panel 0.
using CommandButton = FlatButton<MainWindow>;

// Editable controls of the panel have the active-border colour as background.
void UseActiveBorderBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, ToQColor(clActiveBorder));
  palette.setColor(QPalette::Button, ToQColor(clActiveBorder));
  widget->setPalette(palette);
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Local files by their path; anything else (a web address) by its text, which
// the file rules then refuse or fail to read with a message.
std::vector<std::string> DroppedNames(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  for (const QUrl& url : data->urls()) {
    // A local file by the bytes of its path: the URL keeps bytes that are
    // not UTF-8 percent-encoded, and a QString would lose them.
    names.push_back(url.isLocalFile() ? QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString()
                                      : url.toString().toStdString());
  }
  return names;
}

}  // namespace

MainWindow::MainWindow(UiServices& ui)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                           Qt::WindowCloseButtonHint),
      ui_(ui) {
  SetAccessibleWindowRole(this, QAccessible::Window);
  setObjectName(QStringLiteral("mainWindow"));
  // Files dropped onto the window are opened or added as frames.
  setAcceptDrops(true);
  setFont(WindowFont());
  // The design's layout is the smallest size; the window grows from there
  // (LayOut) and can be maximised.
  setMinimumSize(kClientWidth, kClientHeight + kCaptionHeight);
  resize(kClientWidth, kClientHeight + kCaptionHeight);

  captionBar = new TGradientCaption(this);
  captionBar->setGeometry(0, 0, kClientWidth, kCaptionHeight);
  client = new QWidget(this);
  client->setGeometry(0, kCaptionHeight, kClientWidth, kClientHeight);

  BuildRightColumn();
  BuildLeftColumn();
  BuildPictureArea();
  BuildPanel();
  statusBar = new TStatusBar({350, 100}, client);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setGeometry(0, kClientHeight - 21, kClientWidth, 21);
  // A status bar to screen readers, not a frame.
  SetAccessibleRole(statusBar, QAccessible::StatusBar);
  statusBar->setAccessibleName(QStringLiteral("Строка состояния"));
  // Where each control of the client area stands at the design size; LayOut
  // moves and stretches them from there.
  for (QWidget* control : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    design_geometry_.emplace_back(control, control->geometry());
  }

  frame_dependent_ = {saveButton,        insertButton,        deleteButton,      moveLeftButton,
                      moveRightButton,   loadPictureButton,   previousButton,    nextButton,
                      propertiesButton,  testButton,          keyColorCombo,     keyColorToAllButton,
                      delayEdit,         delayToAllButton,    methodCombo,       methodToAllButton,
                      commentEdit,       copyPictureButton,   pastePictureButton, savePictureButton};

  GiveHintsRoom();
  gate_ = new InputGate(this);
  // Files dragged onto the controls that take drops themselves.
  for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);

  editor_ = std::make_unique<Editor>(*this, ui_);
  editor_->LoadPictureCommand = [this] { onLoadPictureClicked(); };
  WirePanel();
  BuildKeyboard();
  editor_->Start();

  // Centred on the screen at start.
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
}

MainWindow::~MainWindow() {
  // The child widgets outlive the editor by a little (QWidget deletes them
  // after this body); no change signal of theirs may reach it then.
  panel_handlers_attached_ = false;
  for (QObject* control : std::initializer_list<QObject*>{delayEdit, commentEdit, methodCombo, keyColorCombo}) {
    control->disconnect(this);
  }
}

QString MainWindow::StatusText(int panel) const { return statusBar->PanelText(panel); }
QString MainWindow::CaptionText() const { return captionBar->Caption(); }

void MainWindow::GiveHintsRoom() {
  // Every hint is read whole in panel 0; the frame number needs only a narrow
  // panel 1.
  QStringList hints;
  for (const QWidget* control : findChildren<QWidget*>()) {
    if (!control->statusTip().isEmpty()) hints << control->statusTip();
  }
  hints << saveAsItem.action->statusTip();
  statusBar->FitPanels(hints, QString::fromStdString(FrameNumberText(9998, 9999)));
}

// ---- Building -------------------------------------------------------------------

void MainWindow::BuildRightColumn() {
  using W = MainWindow;
  const CommandButton kButtons[] = {
      {&W::newButton, "newButton", "new", "Новый", "Создать новый GIF файл (Ctrl+N)", &W::onNewClicked},
      {&W::openButton, "openButton", "open", "Открыть", "Открыть GIF файл (Ctrl+O)", &W::onOpenClicked},
      {&W::saveButton, "saveButton", "save", "Сохранить", "Сохранить GIF (Ctrl+S)", &W::onSaveClicked},
      {&W::addButton, "addButton", "add", "Добавить", "Добавить кадр (Insert)", &W::onAddClicked},
      {&W::insertButton, "insertButton", "insert", "Вставить", "Вставить кадр перед текущим (Ctrl+Insert)", &W::onInsertClicked},
      {&W::deleteButton, "deleteButton", "delete", "Удалить", "Удалить текущий кадр (Delete)", &W::onDeleteClicked},
      {&W::moveLeftButton, "moveLeftButton", "left", "", "Сдвинуть картинку влево", &W::onMoveLeftClicked},
      {&W::moveRightButton, "moveRightButton", "right", "", "Сдвинуть картинку вправо", &W::onMoveRightClicked},
      {&W::loadPictureButton, "loadPictureButton", "load", "Загрузить", "Вставить картинку из файла",
       &W::onLoadPictureClicked},
      {&W::previousButton, "previousButton", "prev", "", "Перейти к предыдущему кадру (Page Up)", &W::onPreviousClicked},
      {&W::nextButton, "nextButton", "next", "", "Перейти к следующему кадру (Page Down)", &W::onNextClicked},
      {&W::propertiesButton, "propertiesButton", "properties", "Свойства", "Свойства анимированного GIF",
       &W::onPropertiesClicked},
      {&W::testButton, "testButton", "test", "Тест", "Тестировать GIF (F5)", &W::onTestClicked},
      {&W::settingsButton, "settingsButton", "settings", "Настройки", "Настройки", &W::onSettingsClicked},
      {&W::helpButton, "helpButton", "help", "Помощь", "Помощь (F1)", &W::onHelpClicked},
      {&W::aboutButton, "aboutButton", "about", "About...", "О программе", &W::onAboutClicked},
      {&W::homepageButton, "homepageButton", "homepage", "Homepage", "Перейти на домашнюю страничку Framewell",
       &W::onHomepageClicked},
      {&W::exitButton, "exitButton", "exit", "Выход", "Выход (Ctrl+Q)", &W::onExitClicked},
  };
  for (const CommandButton& b : kButtons) {
    QToolButton* button = MakeFlatButton(this, client, b);
    // Left aligned text reads better in a column of captions.
    if (!button->text().isEmpty()) button->setStyleSheet(QStringLiteral("QToolButton { text-align: left; }"));
  }

  // 89 pixels wide at the right edge; buttons of 85 x 23, in groups 8 pixels
  // apart; a pair shares a row.
  const int x = kClientWidth - 87;
  const int w = 85;
  const int h = 23;
  int y = 4;
  auto row = [&](QToolButton* button) {
    button->setGeometry(x, y, w, h);
    y += h;
  };
  auto pair = [&](QToolButton* left, QToolButton* right) {
    left->setGeometry(x, y, w / 2, h);
    right->setGeometry(x + w / 2 + 1, y, w - w / 2 - 1, h);
    y += h;
  };
  auto gap = [&] { y += 8; };
  row(newButton);
  row(openButton);
  row(saveButton);
  gap();
  row(addButton);
  row(insertButton);
  row(deleteButton);
  pair(moveLeftButton, moveRightButton);
  row(loadPictureButton);
  pair(previousButton, nextButton);
  gap();
  row(propertiesButton);
  row(testButton);
  gap();
  row(settingsButton);
  row(helpButton);
  row(aboutButton);
  row(homepageButton);
  gap();
  row(exitButton);

  saveAsItem = AttachPopupItem(saveButton, "saveAsAction", QStringLiteral("Сохранить как ..."));
  saveAsItem.action->setStatusTip(QStringLiteral("Сохранить GIF как ... (Ctrl+Shift+S)"));
  connect(saveAsItem.action, &QAction::triggered, this, &MainWindow::onSaveAsTriggered);
}

PopupItem MainWindow::AttachPopupItem(QWidget* control, const char* object_name, const QString& text) {
  PopupItem item;
  item.menu = new QMenu(this);
  item.action = item.menu->addAction(text);
  item.action->setObjectName(QString::fromUtf8(object_name));
  control->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(control, &QWidget::customContextMenuRequested, this,
          [control, menu = item.menu](const QPoint& pos) { menu->popup(control->mapToGlobal(pos)); });
  return item;
}

void MainWindow::BuildLeftColumn() {
  using W = MainWindow;
  const CommandButton kButtons[] = {
      {&W::copyPictureButton, "copyPictureButton", "copy", "", "Копировать картинку в clipboard",
       &W::onCopyPictureClicked},
      {&W::pastePictureButton, "pastePictureButton", "paste", "", "Вставить картинку из clipboard",
       &W::onPastePictureClicked},
      {&W::savePictureButton, "savePictureButton", "savepic", "", "Сохранить текущую картинку в файл",
       &W::onSavePictureClicked},
      {&W::undoButton, "undoButton", "undo", "", "Отменить (Ctrl+Z)", &W::onUndoClicked},
      {&W::redoButton, "redoButton", "redo", "", "Повторить (Ctrl+Y)", &W::onRedoClicked},
  };
  int y = 4;
  for (const CommandButton& b : kButtons) {
    MakeFlatButton(this, client, b)->setGeometry(4, y, 30, 28);
    y += 30;
  }
}

void MainWindow::BuildPictureArea() {
  pictureScroll = new QScrollArea(client);
  pictureScroll->setObjectName(QStringLiteral("pictureScroll"));
  pictureScroll->setGeometry(38, 4, 337, 259);
  // A sunken border of 2 pixels, whatever the style: the picture control
  // inside is 4 pixels smaller than the area.
  pictureScroll->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pictureScroll->setLineWidth(2);
  pictureScroll->setWidgetResizable(false);
  pictureScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The picture always fits the area (a larger one is shown scaled down),
  // so the area never scrolls.
  pictureScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pictureScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  pictureView = new TImage;
  pictureView->setObjectName(QStringLiteral("pictureView"));
  pictureView->resize(kPictureBoxMinWidth, kPictureBoxMinHeight);
  pictureScroll->setWidget(pictureView);
  // The name screen readers know the picture area by.
  pictureScroll->setAccessibleName(QString::fromUtf8(kPictureAreaName));
  pictureView->setAccessibleName(QString::fromUtf8(kPictureAreaName));
  // A smaller frame is enlarged to fill the area only when asked, from the
  // area's pop-up menu (right button, the menu key or Shift+F10).
  enlargeItem = AttachPopupItem(pictureScroll, "enlargeAction", QStringLiteral("Увеличивать до размера окна"));
  enlargeItem.action->setCheckable(true);
  connect(enlargeItem.action, &QAction::toggled, pictureView, &TImage::SetEnlarge);
}

void MainWindow::BuildPanel() {
  using W = MainWindow;
  propertiesPanel = new QFrame(client);
  propertiesPanel->setObjectName(QStringLiteral("propertiesPanel"));
  propertiesPanel->setGeometry(38, 267, 337, 141);
  propertiesPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  // Row of facts.
  sizeLabel = new QLabel(propertiesPanel);
  MarkValueLabel(sizeLabel);
  sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
  sizeLabel->setStatusTip(QStringLiteral("Размеры изображения (в пикселях)"));
  sizeCaption = MakeBuddyLabel(propertiesPanel, QStringLiteral("Размеры:"), sizeLabel);
  sizeCaption->setStatusTip(sizeLabel->statusTip());
  sizeCaption->setGeometry(6, 6, 56, 16);
  sizeLabel->setGeometry(62, 6, 80, 16);
  colorCountLabel = new QLabel(propertiesPanel);
  MarkValueLabel(colorCountLabel);
  colorCountLabel->setObjectName(QStringLiteral("colorCountLabel"));
  colorCountCaption = MakeBuddyLabel(propertiesPanel, QStringLiteral("Количество цветов:"), colorCountLabel);
  colorCountCaption->setGeometry(148, 6, 118, 16);
  colorCountLabel->setGeometry(266, 6, 40, 16);
  MakeFlatButton(this, propertiesPanel,
                 CommandButton{&W::panelHelpButton, "panelHelpButton", "help", "", "Помощь", &W::onPanelHelpClicked})
      ->setGeometry(311, 3, 22, 22);

  // Left block: the three editable values, each with its apply-to-all button.
  // The label column is as wide as its longest caption in the window's font.
  const QFontMetrics metrics(font());
  int label_w = 0;
  for (const char* caption : {"Прозрачный цвет:", "Метод:", "Задержка:"}) {
    label_w = std::max(label_w, metrics.horizontalAdvance(QString::fromUtf8(caption)) + 4);
  }
  // The fields are as wide as the method combo needs to show "Не определен"
  // (its text when no item is chosen) whole beside its arrow.
  QComboBox probe;
  probe.setFont(font());
  probe.addItem(QString::fromUtf8(kMethodUndefined));
  const int field_w = std::max(80, probe.sizeHint().width());
  const int label_x = 6, field_x = label_x + label_w, all_x = field_x + field_w + 2, h = 22;
  const char* all_hint = "Установить для всех кадров";

  // One row of the block: the field, its caption on the left and its
  // apply-to-all button on the right.
  auto row = [&](QWidget* field, const char* object_name, const char* hint, const char* caption, int y,
                 const CommandButton& to_all) {
    field->setObjectName(QString::fromUtf8(object_name));
    field->setStatusTip(QString::fromUtf8(hint));
    field->setGeometry(field_x, y, field_w, h);
    UseActiveBorderBackground(field);
    QLabel* label = MakeBuddyLabel(propertiesPanel, QString::fromUtf8(caption), field);
    label->setGeometry(label_x, y, label_w, h);
    MakeFlatButton(this, propertiesPanel, to_all)->setGeometry(all_x, y, 22, h);
    return label;
  };

  keyColorCombo = new TColorComboBox(propertiesPanel);
  keyColorCaption =
      row(keyColorCombo, "keyColorCombo", "Цвет, который будет рассматриваться как прозрачная часть GIF",
          "Прозрачный цвет:", 36,
          {&W::keyColorToAllButton, "keyColorToAllButton", "all", "", all_hint, &W::onKeyColorToAllClicked});
  otherColorItem = AttachPopupItem(keyColorCombo, "otherColorAction", QStringLiteral("Другой..."));
  connect(otherColorItem.action, &QAction::triggered, this, &MainWindow::onOtherColorTriggered);
  // Tells a screen reader's user how to reach the menu without a mouse.
  keyColorCombo->setAccessibleDescription(QStringLiteral("Другой цвет: клавиша меню или Shift+F10"));

  methodCombo = new QComboBox(propertiesPanel);
  methodCombo->addItems({QStringLiteral("Метод 1"), QStringLiteral("Метод 2"), QStringLiteral("Метод 3"),
                         QStringLiteral("Метод 4")});
  methodCombo->setCurrentIndex(-1);
  methodCaption = row(methodCombo, "methodCombo", "Как кадры будут отображаться при анимации", "Метод:", 68,
                      {&W::methodToAllButton, "methodToAllButton", "all", "", all_hint, &W::onMethodToAllClicked});

  delayEdit = new QLineEdit(propertiesPanel);
  delayCaption = row(delayEdit, "delayEdit", "Время задержки картинки (в миллисекундах)", "Задержка:", 100,
                     {&W::delayToAllButton, "delayToAllButton", "all", "", all_hint, &W::onDelayToAllClicked});

  // Right block: the comment.
  commentEdit = new QPlainTextEdit(propertiesPanel);
  commentEdit->setObjectName(QStringLiteral("commentEdit"));
  commentEdit->setStatusTip(QStringLiteral("Комментарий к кадру"));
  const int memo_x = all_x + 25;
  commentEdit->setGeometry(memo_x, 46, 337 - 4 - memo_x, 90);
  commentEdit->setTabChangesFocus(true);
  UseActiveBorderBackground(commentEdit);
  // A comment too long for the memo (IsLongComment) shows in its place.
  commentLines = new CommentLinesView(propertiesPanel);
  commentLines->setObjectName(QStringLiteral("commentLines"));
  commentLines->setStatusTip(commentEdit->statusTip());
  commentLines->setAccessibleName(QStringLiteral("Комментарий:"));
  commentLines->setGeometry(commentEdit->geometry());
  UseActiveBorderBackground(commentLines);
  commentLines->hide();
  commentCaption = MakeBuddyLabel(propertiesPanel, QStringLiteral("Комментарий:"), commentEdit);
  commentCaption->setGeometry(memo_x, 28, 337 - 4 - memo_x, 16);
  // The fields left this column narrow; should its caption not fit a face
  // wider than the one it was laid out for, the caption's font gives way.
  QFont caption_font = commentCaption->font();
  while (QFontMetrics(caption_font).horizontalAdvance(commentCaption->text()) > commentCaption->width() &&
         caption_font.pointSizeF() > 6.0) {
    caption_font.setPointSizeF(caption_font.pointSizeF() - 0.25);
  }
  commentCaption->setFont(caption_font);
}

void MainWindow::WirePanel() {
  // Change handlers run for typing and for text the program writes.
  connect(delayEdit, &QLineEdit::textChanged, this, [this] {
    if (panel_handlers_attached_) onDelayChanged();
  });
  connect(commentEdit, &QPlainTextEdit::textChanged, this, [this] {
    if (panel_handlers_attached_) onCommentChanged();
  });
  // Click handlers run only when the user picks an item.
  connect(methodCombo, qOverload<int>(&QComboBox::activated), this, [this] {
    if (panel_handlers_attached_) onMethodPicked();
  });
  connect(keyColorCombo, &TColorComboBox::ColorPicked, this, &MainWindow::onKeyColorPicked);
}

void MainWindow::BuildKeyboard() {
  // Each key stands for a button (or the Save button's "Save as" item):
  //   Ctrl+N New, Ctrl+O Open, Ctrl+S Save, Ctrl+Shift+S Save as, Ctrl+Q Exit,
  //   Page Up / Page Down previous / next frame, F1 Help, F5 Test,
  //   Insert Add frame, Ctrl+Insert Insert frame, Delete Delete frame,
  //   Home / End the first / last frame.
  // Page Up, Page Down, Insert, Ctrl+Insert, Delete, Home and End are also
  // editing keys: while the focus is in a text field (the delay edit, the
  // comment) they stay with it. The menu key or Shift+F10 opens "Сохранить как ..." of the Save
  // button and "Другой..." of the colour combo.
  const auto ctrl = Qt::ControlModifier;
  const auto shift = Qt::ShiftModifier;
  new KeyboardCommands(
      this, {
                {ctrl | Qt::Key_N, newButton, nullptr, false},
                {ctrl | Qt::Key_O, openButton, nullptr, false},
                {ctrl | Qt::Key_S, saveButton, nullptr, false},
                // Save as is reached through the Save button, and so only while it is enabled.
                {ctrl | shift | Qt::Key_S, saveButton, [this] { saveAsItem.action->trigger(); }, false},
                {ctrl | Qt::Key_Q, exitButton, nullptr, false},
                {QKeyCombination(Qt::Key_PageUp), previousButton, nullptr, true},
                {QKeyCombination(Qt::Key_PageDown), nextButton, nullptr, true},
                {QKeyCombination(Qt::Key_F1), helpButton, nullptr, false},
                {QKeyCombination(Qt::Key_F5), testButton, nullptr, false},
                {QKeyCombination(Qt::Key_Insert), addButton, nullptr, true},
                {ctrl | Qt::Key_Insert, insertButton, nullptr, true},
                // The document's undo, also while a text field has the focus:
                // typing in a field is a step of its own.
                {ctrl | Qt::Key_Z, undoButton, nullptr, false},
                {ctrl | shift | Qt::Key_Z, redoButton, nullptr, false},
                {ctrl | Qt::Key_Y, redoButton, nullptr, false},
                {QKeyCombination(Qt::Key_Delete), deleteButton, nullptr, true},
                // Home and End step as Previous and Next do, all the way.
                {QKeyCombination(Qt::Key_Home), previousButton, [this] { Run([this] { editor_->FirstFrame(); }); },
                 true},
                {QKeyCombination(Qt::Key_End), nextButton, [this] { Run([this] { editor_->LastFrame(); }); }, true},
            });
}

void MainWindow::ConnectWindows(PreviewWindow* preview, AboutBox* about, PropertiesDialog* properties,
                                SettingsDialog* settings, HelpWindow* help) {
  preview_ = preview;
  about_ = about;
  properties_ = properties;
  settings_ = settings;
  help_ = help;
  editor_->SetSettings(settings);
}

// ---- Running commands -------------------------------------------------------------

void MainWindow::Run(const std::function<void()>& command) {
  // Counted, so that files dropped while a command waits for repaints are
  // taken in only after it.
  BeginCommand();
  RunCommand(ui_, command);
  EndCommand();
}

void MainWindow::BeginCommand() {
  if (commands_running_++ == 0) gate_->Close();
}

void MainWindow::OpenFiles(const std::vector<std::string>& paths) {
  BeginCommand();
  fw::OpenFiles(*editor_, ui_, paths);
  EndCommand();
}

void MainWindow::EndCommand() {
  --commands_running_;
  if (commands_running_ == 0) gate_->Open();
  if (commands_running_ > 0 || waiting_drops_.empty()) return;
  // From the event loop, as a drop is taken in: not inside the command's
  // last steps.
  QTimer::singleShot(0, this, [this] {
    std::vector<std::vector<std::string>> drops;
    drops.swap(waiting_drops_);
    for (const std::vector<std::string>& paths : drops) TakeDroppedFiles(paths);
  });
}

// Files dragged onto the window. The drop is accepted at once and the files
// are taken in afterwards, from the event loop: reading them (and any
// message box about them) must not keep the program the files came from
// waiting for the end of the drag.
void MainWindow::TakeDroppedFiles(const std::vector<std::string>& paths) {
  // A save or open lets repaints (and so this call) run while it works; the
  // Document must not change under it.
  if (commands_running_ > 0) {
    waiting_drops_.push_back(paths);
    return;
  }
  OpenFiles(paths);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData() != nullptr && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::vector<std::string> names = DroppedNames(event->mimeData());
  if (names.empty()) return;
  event->acceptProposedAction();
  QTimer::singleShot(0, this, [this, names = std::move(names)] { TakeDroppedFiles(names); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (drag->mimeData() == nullptr || !drag->mimeData()->hasUrls()) break;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (drop->mimeData() == nullptr || !drop->mimeData()->hasUrls()) break;
      dropEvent(drop);
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Events -------------------------------------------------------------------

bool MainWindow::event(QEvent* event) {
  // Hints of the controls under the mouse pointer go to status panel 0.
  if (event->type() == QEvent::StatusTip) {
    statusBar->SetPanelText(0, static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QWidget::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_once_) {
    shown_once_ = true;
    onFirstShown();
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Not in the middle of a command (a save letting the event loop turn).
  if (commands_running_ > 0) {
    event->ignore();
    return;
  }
  bool go_on = false;
  Run([this, &go_on] { go_on = editor_->ConfirmDiscard(); });
  if (!go_on) {
    event->ignore();
    return;
  }
  editor_->EndRecovery();
  RememberPlace();
  event->accept();
  emit Closed();
}

void MainWindow::KeepRecoveryIn(const std::string& folder) {
  recovery_folder_ = folder;
  editor_->SetRecoveryFile(std::make_unique<RecoveryFile>(folder, long(::getpid())));
  if (!recovery_timer_) {
    recovery_timer_ = new QTimer(this);
    recovery_timer_->setInterval(kRecoveryIntervalMs);
    connect(recovery_timer_, &QTimer::timeout, this, &MainWindow::WriteRecoveryNow);
    recovery_timer_->start();
  }
  // A window already shown offers the left-over file now; otherwise its
  // first showing does.
  if (shown_once_) Run([this] { editor_->OfferRecovery(recovery_folder_); });
}

void MainWindow::WriteRecoveryNow() {
  // Never in the middle of a command (a save coding the document, say): the
  // last periodic write then stands.
  if (commands_running_ > 0) return;
  Run([this] { editor_->KeepRecoveryFile(); });
}

void MainWindow::onFirstShown() {
  // The settings file is read into the settings dialog's controls once, now
  // that all six windows exist; the Open dialog starts in the working folder.
  Run([this] {
    if (settings_) settings_->ReadSettings();
    editor_->SetOpenFolder(editor_->Settings().working_folder);
  });
  // Asked once the window is on the screen behind the question.
  if (!recovery_folder_.empty()) {
    QTimer::singleShot(0, this, [this] { Run([this] { editor_->OfferRecovery(recovery_folder_); }); });
  }
}

// ---- Commands -----------------------------------------------------------------

void MainWindow::onNewClicked() { Run([this] { editor_->NewDocument(); }); }
void MainWindow::onUndoClicked() { Run([this] { editor_->Undo(); }); }
void MainWindow::onRedoClicked() { Run([this] { editor_->Redo(); }); }
void MainWindow::onOpenClicked() { Run([this] { editor_->Open(); }); }
void MainWindow::onSaveClicked() { Run([this] { editor_->Save(); }); }
void MainWindow::onSaveAsTriggered() { Run([this] { editor_->SaveAs(); }); }
void MainWindow::onAddClicked() { Run([this] { editor_->AddFrame(); }); }
void MainWindow::onInsertClicked() { Run([this] { editor_->InsertFrame(); }); }
void MainWindow::onDeleteClicked() { Run([this] { editor_->DeleteFrame(); }); }
void MainWindow::onMoveLeftClicked() { Run([this] { editor_->MoveFrameLeft(); }); }
void MainWindow::onMoveRightClicked() { Run([this] { editor_->MoveFrameRight(); }); }
void MainWindow::onPreviousClicked() { Run([this] { editor_->PreviousFrame(); }); }
void MainWindow::onNextClicked() { Run([this] { editor_->NextFrame(); }); }

void MainWindow::onLoadPictureClicked() { Run([this] { editor_->LoadPicture(); }); }
void MainWindow::onCopyPictureClicked() { Run([this] { editor_->CopyPicture(); }); }
void MainWindow::onPastePictureClicked() { Run([this] { editor_->PastePicture(); }); }
void MainWindow::onSavePictureClicked() { Run([this] { editor_->SaveCurrentPicture(); }); }

void MainWindow::onPropertiesClicked() {
  if (!properties_) return;
  Run([this] {
    properties_->FillFrom(editor_->Document(), editor_->CurrentFileName());
    properties_->RunDocumentChange = [this](const std::function<void()>& change) {
      editor_->ChangeDocumentValues(change);
    };
    properties_->show();
    properties_->raise();
  });
}

void MainWindow::onTestClicked() {
  Run([this] {
    // One frame is no animation: nothing is copied and the preview stays as it is.
    if (editor_->Document().FrameCount() == 1) {
      ui_.ShowMessage(kOneFrameTestMessage);
      return;
    }
    if (!preview_) return;
    // A logical screen whose composition does not fit in the document's
    // budget is refused before the preview takes its copy; the copy keeps
    // room for the composition out of its own budget.
    const uint64_t copy_limit = editor_->MakeRoomForPreview();
    preview_->TestDocument(editor_->Document());
    preview_->Animator().Image().SetDecodedBytesLimit(copy_limit);
  });
}

void MainWindow::onSettingsClicked() {
  if (settings_) {
    settings_->show();
    settings_->raise();
  }
}

void MainWindow::onHelpClicked() {
  if (help_) help_->ShowOnTop(kProgramHelpPage);
}

void MainWindow::onPanelHelpClicked() {
  if (help_) help_->ShowOnTop(kFramePanelHelpPage);
}

void MainWindow::onAboutClicked() {
  if (about_) {
    about_->show();
    about_->raise();
  }
}

void MainWindow::onHomepageClicked() {
  // Whether a browser opened is not reported.
  ui_.OpenLink(Links().home_page);
}

void MainWindow::onExitClicked() { close(); }

// ---- Properties panel ---------------------------------------------------------

void MainWindow::onDelayChanged() {
  const std::string text = delayEdit->text().toStdString();
  Run([this, &text] { editor_->DelayChanged(text); });
}

void MainWindow::onCommentChanged() {
  const std::string text = commentEdit->toPlainText().toStdString();
  Run([this, &text] { editor_->CommentChanged(text); });
}

void MainWindow::onMethodPicked() {
  const int index = methodCombo->currentIndex();
  Run([this, index] { editor_->MethodPicked(index); });
}

void MainWindow::onKeyColorPicked() {
  const TColor color = keyColorCombo->ColorValue();
  Run([this, color] { editor_->KeyColorPicked(color); });
}

void MainWindow::onOtherColorTriggered() { Run([this] { editor_->ChooseOtherKeyColor(); }); }
void MainWindow::onDelayToAllClicked() { Run([this] { editor_->ApplyDelayToAll(); }); }
void MainWindow::onMethodToAllClicked() { Run([this] { editor_->ApplyMethodToAll(); }); }
void MainWindow::onKeyColorToAllClicked() { Run([this] { editor_->ApplyKeyColorToAll(); }); }

// ---- EditorView ---------------------------------------------------------------

void MainWindow::ShowPicture(TBitmap* picture) {
  if (picture == nullptr) {
    pictureView->SetPicture(QImage());
    return;
  }
  // A picture longer than kMaxShownSide is shown from a smaller copy, so the
  // screen's copy of a picture costs at most a few MiB whatever its size.
  pictureView->SetPicture(ToDisplayImage(*picture, kMaxShownSide), QSize(picture->Width(), picture->Height()));
}

void MainWindow::FitPictureBox() {
  // The picture control fills the area whatever the picture's size; the
  // control shows the picture whole, scaled down when it is larger.
  pictureView->resize(pictureScroll->contentsRect().size());
}

// ---- Size and place ---------------------------------------------------------------

void MainWindow::LayOut() {
  if (statusBar == nullptr) return;  // not built yet
  const int dx = std::max(0, width() - kClientWidth);
  const int dy = std::max(0, height() - kCaptionHeight - kClientHeight);
  captionBar->setGeometry(0, 0, kClientWidth + dx, kCaptionHeight);
  client->setGeometry(0, kCaptionHeight, kClientWidth + dx, kClientHeight + dy);
  // The picture area takes all the room the window gains; the button column
  // keeps to the right edge, the frame panel and the status bar to the
  // bottom, and the status bar is as wide as the window.
  for (const auto& [control, rect] : design_geometry_) {
    if (control == pictureScroll) {
      control->setGeometry(rect.adjusted(0, 0, dx, dy));
    } else if (control == statusBar) {
      control->setGeometry(rect.translated(0, dy).adjusted(0, 0, dx, 0));
    } else if (control == propertiesPanel) {
      control->setGeometry(rect.translated(0, dy));
    } else if (rect.x() >= pictureScroll->x() + kPictureAreaDesignWidth) {
      control->setGeometry(rect.translated(dx, 0));
    }
  }
  FitPictureBox();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void MainWindow::RestorePlace() {
  if (settings_ == nullptr) return;
  const std::optional<WindowPlace> place = ReadWindowPlace(settings_->FileName());
  if (!place) return;
  resize(std::max(place->width, minimumWidth()), std::max(place->height, minimumHeight()));
  // Only onto a screen that is there now (a second monitor may be gone).
  const QPoint corner(place->left, place->top);
  if (QGuiApplication::screenAt(corner + QPoint(20, 20)) != nullptr) move(corner);
  if (place->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::RememberPlace() {
  if (settings_ == nullptr) return;
  // The size it has when not maximised, so that un-maximising next time
  // comes back to it.
  const bool maximized = isMaximized();
  const QRect normal = maximized ? normalGeometry() : QRect(pos(), size());
  try {
    WriteWindowPlace(settings_->FileName(),
                     WindowPlace{normal.x(), normal.y(), normal.width(), normal.height(), maximized});
  } catch (const std::exception&) {
    // A settings file that cannot be written costs only the place; the
    // program is closing and has nothing to say about it.
  }
}

void MainWindow::SetStatusText(int panel, const std::string& text) { statusBar->SetPanelText(panel, Q(text)); }

void MainWindow::SetTitle(const std::string& title) {
  setWindowTitle(Q(title));
  captionBar->SetCaption(Q(title));
}

void MainWindow::SetFrameCommandsEnabled(bool enabled) {
  for (QWidget* control : frame_dependent_) control->setEnabled(enabled);
  commentLines->setEnabled(enabled);  // in the memo's place
}

void MainWindow::SetSizeText(const std::string& text) { SetValueLabelText(sizeLabel, Q(text)); }
void MainWindow::SetColorCountText(const std::string& text) { SetValueLabelText(colorCountLabel, Q(text)); }
void MainWindow::SetDelayText(const std::string& text) { delayEdit->setText(Q(text)); }
void MainWindow::SetKeyColor(TColor color) { keyColorCombo->SetColorValue(color); }

void MainWindow::SetMethodIndex(int index) { methodCombo->setCurrentIndex(index >= 0 && index <= 3 ? index : -1); }

void MainWindow::SetMethodText(const std::string& text) {
  methodCombo->setPlaceholderText(Q(text));
  methodCombo->setCurrentIndex(-1);
}

void MainWindow::SetCommentText(const std::string& text) {
  if (IsLongComment(text)) {
    // Shown read-only, line by line; the memo is emptied without a word to
    // the change handler, which would take its empty text for the comment.
    {
      const QSignalBlocker quiet(commentEdit);
      commentEdit->clear();
    }
    commentEdit->hide();
    commentLines->SetText(text);
    commentLines->show();
    return;
  }
  commentLines->SetText(std::string());
  commentLines->hide();
  commentEdit->show();
  QString lines = Q(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  commentEdit->setPlainText(lines);
}

void MainWindow::SetPanelHandlersAttached(bool attached) { panel_handlers_attached_ = attached; }

void MainWindow::SetHistoryCommandsEnabled(bool can_undo, bool can_redo) {
  // The editor starts before the buttons' owner is complete only in name:
  // both exist by then.
  undoButton->setEnabled(can_undo);
  redoButton->setEnabled(can_redo);
}

}  // namespace fw
