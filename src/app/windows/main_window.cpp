#include "app/windows/main_window.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app/editor/command_guard.h"
#include "app/editor/file_drop.h"
#include "app/editor/texts.h"
#include "app/qt/accessibility.h"
#include "app/qt/keyboard_commands.h"
#include "app/qt/program_links.h"
#include "app/qt/qt_bitmap.h"
#include "app/widgets/color_combo_box.h"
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

namespace fw {

namespace {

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
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(ui) {
  SetAccessibleWindowRole(this, QAccessible::Window);
  setObjectName(QStringLiteral("mainWindow"));
  // Files dropped onto the window are opened or added as frames.
  setAcceptDrops(true);
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight + kCaptionHeight);

  captionBar = new TGradientCaption(this);
  captionBar->setGeometry(0, 0, kClientWidth, kCaptionHeight);
  client = new QWidget(this);
  client->setGeometry(0, kCaptionHeight, kClientWidth, kClientHeight);

  BuildRightColumn();
  BuildLeftColumn();
  BuildPictureArea();
  BuildPanel();
  statusBar = new TStatusBar({350, 100}, client);
  statusBar->setGeometry(0, kClientHeight - 21, kClientWidth, 21);

  frame_dependent_ = {saveButton,        insertButton,        deleteButton,      moveLeftButton,
                      moveRightButton,   loadPictureButton,   previousButton,    nextButton,
                      propertiesButton,  testButton,          keyColorCombo,     keyColorToAllButton,
                      delayEdit,         delayToAllButton,    methodCombo,       methodToAllButton,
                      commentEdit,       copyPictureButton,   pastePictureButton, savePictureButton};

  GiveHintsRoom();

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
      {&W::newButton, "newButton", "new", "Новый", "Создать новый GIF файл", &W::onNewClicked},
      {&W::openButton, "openButton", "open", "Открыть", "Открыть GIF файл", &W::onOpenClicked},
      {&W::saveButton, "saveButton", "save", "Сохранить", "Сохранить GIF", &W::onSaveClicked},
      {&W::addButton, "addButton", "add", "Добавить", "Добавить кадр", &W::onAddClicked},
      {&W::insertButton, "insertButton", "insert", "Вставить", "Вставить кадр перед текущим", &W::onInsertClicked},
      {&W::deleteButton, "deleteButton", "delete", "Удалить", "Удалить текущий кадр", &W::onDeleteClicked},
      {&W::moveLeftButton, "moveLeftButton", "left", "", "Сдвинуть картинку влево", &W::onMoveLeftClicked},
      {&W::moveRightButton, "moveRightButton", "right", "", "Сдвинуть картинку вправо", &W::onMoveRightClicked},
      {&W::loadPictureButton, "loadPictureButton", "load", "Загрузить", "Вставить картинку из файла",
       &W::onLoadPictureClicked},
      {&W::previousButton, "previousButton", "prev", "", "Перейти к предыдущему кадру", &W::onPreviousClicked},
      {&W::nextButton, "nextButton", "next", "", "Перейти к следующему кадру", &W::onNextClicked},
      {&W::propertiesButton, "propertiesButton", "properties", "Свойства", "Свойства анимированного GIF",
       &W::onPropertiesClicked},
      {&W::testButton, "testButton", "test", "Тест", "Тестировать GIF", &W::onTestClicked},
      {&W::settingsButton, "settingsButton", "settings", "Настройки", "Настройки", &W::onSettingsClicked},
      {&W::helpButton, "helpButton", "help", "Помощь", "Помощь", &W::onHelpClicked},
      {&W::aboutButton, "aboutButton", "about", "About...", "О программе", &W::onAboutClicked},
      {&W::homepageButton, "homepageButton", "homepage", "Homepage", "Перейти на страничку Orlith page",
       &W::onHomepageClicked},
      {&W::exitButton, "exitButton", "exit", "Выход", "Выход", &W::onExitClicked},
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
  saveAsItem.action->setStatusTip(QStringLiteral("Сохранить GIF как ..."));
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
  pictureScroll->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  pictureScroll->setLineWidth(2);
  pictureScroll->setWidgetResizable(false);
  pictureScroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  pictureView = new TImage;
  pictureView->setObjectName(QStringLiteral("pictureView"));
  pictureView->resize(kPictureBoxMinWidth, kPictureBoxMinHeight);
  pictureScroll->setWidget(pictureView);
  // The name screen readers know the picture area by.
  pictureScroll->setAccessibleName(QStringLiteral("Image1"));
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
  delayCaption = row(delayEdit, "delayEdit", "Время задержки картинки (в милисекундах)", "Задержка:", 100,
                     {&W::delayToAllButton, "delayToAllButton", "all", "", all_hint, &W::onDelayToAllClicked});

  // Right block: the comment.
  commentEdit = new QPlainTextEdit(propertiesPanel);
  commentEdit->setObjectName(QStringLiteral("commentEdit"));
  commentEdit->setStatusTip(QStringLiteral("Комментарий к кадру"));
  const int memo_x = all_x + 25;
  commentEdit->setGeometry(memo_x, 46, 337 - 4 - memo_x, 90);
  commentEdit->setTabChangesFocus(true);
  UseActiveBorderBackground(commentEdit);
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
  //   Insert Add frame, Ctrl+Insert Insert frame.
  // Page Up, Page Down, Insert and Ctrl+Insert are also editing keys: while
  // the focus is in a text field (the delay edit, the comment) they stay
  // with it. The menu key or Shift+F10 opens "Сохранить как ..." of the Save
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

void MainWindow::OpenFiles(const std::vector<std::string>& paths) {
  BeginCommand();
  fw::OpenFiles(*editor_, ui_, paths);
  EndCommand();
}

void MainWindow::EndCommand() {
  --commands_running_;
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
  // Nothing is asked and nothing is saved.
  event->accept();
  emit Closed();
}

void MainWindow::onFirstShown() {
  // The settings file is read into the settings dialog's controls once, now
  // that all six windows exist; the Open dialog starts in the working folder.
  Run([this] {
    if (settings_) settings_->ReadSettings();
    editor_->SetOpenFolder(editor_->Settings().working_folder);
  });
}

// ---- Commands -----------------------------------------------------------------

void MainWindow::onNewClicked() { Run([this] { editor_->NewDocument(); }); }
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
    if (preview_) preview_->TestDocument(editor_->Document());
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
  pictureView->SetPicture(picture ? ToDisplayImage(*picture) : QImage());
}

void MainWindow::FitPictureBox() {
  const QImage& picture = pictureView->Picture();
  const PictureBoxSize size = FitPictureBoxSize(picture.width(), picture.height());
  pictureView->resize(size.width, size.height);
}

void MainWindow::SetStatusText(int panel, const std::string& text) { statusBar->SetPanelText(panel, Q(text)); }

void MainWindow::SetTitle(const std::string& title) {
  setWindowTitle(Q(title));
  captionBar->SetCaption(Q(title));
}

void MainWindow::SetFrameCommandsEnabled(bool enabled) {
  for (QWidget* control : frame_dependent_) control->setEnabled(enabled);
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
  QString lines = Q(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  commentEdit->setPlainText(lines);
}

void MainWindow::SetPanelHandlersAttached(bool attached) { panel_handlers_attached_ = attached; }

}  // namespace fw
