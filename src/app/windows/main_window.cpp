#include "app/windows/main_window.h"

#include <algorithm>

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QPalette>
#include <QScreen>
#include <QStatusTipEvent>

#include "app/windows/about_box.h"
#include "app/qt/accessibility.h"
#include "app/editor/texts.h"
#include "app/editor/command_guard.h"
#include "app/windows/help_window.h"
#include "app/qt/keyboard_commands.h"
#include "app/windows/preview_window.h"
#include "app/qt/program_links.h"
#include "app/windows/properties_dialog.h"
#include "app/qt/qt_bitmap.h"
#include "app/windows/settings_dialog.h"

namespace fw {

namespace {

// Editable controls of the panel have the active-border colour as background.
void UseActiveBorderBackground(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, ToQColor(clActiveBorder));
  palette.setColor(QPalette::Button, ToQColor(clActiveBorder));
  widget->setPalette(palette);
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TForm1::TForm1(UiServices& ui)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(ui) {
  SetAccessibleWindowRole(this, QAccessible::Window);
  setObjectName(QStringLiteral("Form1"));
  // Files dropped onto the window are opened or added as frames.
  setAcceptDrops(true);
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight + kCaptionHeight);

  GradientCaption1 = new TGradientCaption(this);
  GradientCaption1->setGeometry(0, 0, kClientWidth, kCaptionHeight);
  Client = new QWidget(this);
  Client->setGeometry(0, kCaptionHeight, kClientWidth, kClientHeight);

  BuildRightColumn();
  BuildLeftColumn();
  BuildPictureArea();
  BuildPanel();
  StatusBar1 = new TStatusBar({350, 100}, Client);
  StatusBar1->setGeometry(0, kClientHeight - 21, kClientWidth, 21);

  frame_dependent_ = {SpeedButton18, SpeedButton3,   SpeedButton15, SpeedButton23, SpeedButton22,
                      SpeedButton20, SpeedButton1,   SpeedButton2,  SpeedButton19, SpeedButton21,
                      ColorComboBox1, SpeedButton12, Edit1,         SpeedButton10, ComboBox1,
                      SpeedButton9,  Memo1,          SpeedButton6,  SpeedButton4,  SpeedButton7};

  GiveHintsRoom();

  editor_ = std::make_unique<Editor>(*this, ui_);
  editor_->LoadPictureCommand = [this] { SpeedButton20Click(); };
  Wire();
  keyboard_ = new KeyboardCommands(this);
  FormCreate();

  // Centred on the screen at start.
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  }
}

TForm1::~TForm1() {
  // The child widgets outlive the editor by a little (QWidget deletes them
  // after this body); no change signal of theirs may reach it then.
  panel_handlers_attached_ = false;
  for (QObject* control : std::initializer_list<QObject*>{Edit1, Memo1, ComboBox1, ColorComboBox1}) {
    control->disconnect(this);
  }
}

void TForm1::GiveHintsRoom() {
  // Every hint is read whole in panel 0; the frame number needs only a narrow
  // panel 1.
  QStringList hints;
  for (const QWidget* control : findChildren<QWidget*>()) {
    if (!control->statusTip().isEmpty()) hints << control->statusTip();
  }
  hints << N1->statusTip();
  StatusBar1->FitPanels(hints, QString::fromStdString(FrameNumberText(9998, 9999)));
}

void TForm1::BuildRightColumn() {
  // 89 pixels wide at the right edge; buttons of 85 x 23, in groups.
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

  SpeedButton16 = MakeSpeedButton(Client, "SpeedButton16", "new", "Новый", "Создать новый GIF файл");
  SpeedButton17 = MakeSpeedButton(Client, "SpeedButton17", "open", "Открыть", "Открыть GIF файл");
  SpeedButton18 = MakeSpeedButton(Client, "SpeedButton18", "save", "Сохранить", "Сохранить GIF");
  row(SpeedButton16);
  row(SpeedButton17);
  row(SpeedButton18);
  gap();
  SpeedButton14 = MakeSpeedButton(Client, "SpeedButton14", "add", "Добавить", "Добавить кадр");
  SpeedButton3 = MakeSpeedButton(Client, "SpeedButton3", "insert", "Вставить", "Вставить кадр перед текущим");
  SpeedButton15 = MakeSpeedButton(Client, "SpeedButton15", "delete", "Удалить", "Удалить текущий кадр");
  SpeedButton23 = MakeSpeedButton(Client, "SpeedButton23", "left", "", "Сдвинуть картинку влево");
  SpeedButton22 = MakeSpeedButton(Client, "SpeedButton22", "right", "", "Сдвинуть картинку вправо");
  SpeedButton20 = MakeSpeedButton(Client, "SpeedButton20", "load", "Загрузить", "Вставить картинку из файла");
  SpeedButton1 = MakeSpeedButton(Client, "SpeedButton1", "prev", "", "Перейти к предыдущему кадру");
  SpeedButton2 = MakeSpeedButton(Client, "SpeedButton2", "next", "", "Перейти к следующему кадру");
  row(SpeedButton14);
  row(SpeedButton3);
  row(SpeedButton15);
  pair(SpeedButton23, SpeedButton22);
  row(SpeedButton20);
  pair(SpeedButton1, SpeedButton2);
  gap();
  SpeedButton19 = MakeSpeedButton(Client, "SpeedButton19", "properties", "Свойства", "Свойства анимированного GIF");
  SpeedButton21 = MakeSpeedButton(Client, "SpeedButton21", "test", "Тест", "Тестировать GIF");
  row(SpeedButton19);
  row(SpeedButton21);
  gap();
  SpeedButton5 = MakeSpeedButton(Client, "SpeedButton5", "settings", "Настройки", "Настройки");
  SpeedButton24 = MakeSpeedButton(Client, "SpeedButton24", "help", "Помощь", "Помощь");
  SpeedButton25 = MakeSpeedButton(Client, "SpeedButton25", "about", "About...", "О программе");
  SpeedButton8 = MakeSpeedButton(Client, "SpeedButton8", "homepage", "Homepage", "Перейти на страничку Orlith page");
  row(SpeedButton5);
  row(SpeedButton24);
  row(SpeedButton25);
  row(SpeedButton8);
  gap();
  SpeedButton26 = MakeSpeedButton(Client, "SpeedButton26", "exit", "Выход", "Выход");
  row(SpeedButton26);

  // Save as lives in the Save button's pop-up menu (right mouse button).
  PopupMenu1 = new QMenu(this);
  N1 = PopupMenu1->addAction(QStringLiteral("Сохранить как ..."));
  N1->setObjectName(QStringLiteral("N1"));
  N1->setStatusTip(QStringLiteral("Сохранить GIF как ..."));
  SpeedButton18->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SpeedButton18, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(SpeedButton18->mapToGlobal(pos)); });

  // Left aligned text reads better in a column of captions.
  for (QToolButton* b : Client->findChildren<QToolButton*>()) {
    if (!b->text().isEmpty()) b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; }"));
  }
}

void TForm1::BuildLeftColumn() {
  SpeedButton6 = MakeSpeedButton(Client, "SpeedButton6", "copy", "", "Копировать картинку в clipboard");
  SpeedButton4 = MakeSpeedButton(Client, "SpeedButton4", "paste", "", "Вставить картинку из clipboard");
  SpeedButton7 = MakeSpeedButton(Client, "SpeedButton7", "savepic", "", "Сохранить текущую картинку в файл");
  int y = 4;
  for (QToolButton* b : {SpeedButton6, SpeedButton4, SpeedButton7}) {
    b->setGeometry(4, y, 30, 28);
    y += 30;
  }
}

void TForm1::BuildPictureArea() {
  ScrollBox1 = new QScrollArea(Client);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setGeometry(38, 4, 337, 259);
  ScrollBox1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  ScrollBox1->setLineWidth(2);
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1 = new TImage;
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->resize(kPictureBoxMinWidth, kPictureBoxMinHeight);
  ScrollBox1->setWidget(Image1);
  ScrollBox1->setAccessibleName(QStringLiteral("Image1"));
}

void TForm1::BuildPanel() {
  Panel1 = new QFrame(Client);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(38, 267, 337, 141);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

  // Row of facts.
  Edit2 = new QLabel(Panel1);
  MarkValueLabel(Edit2);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setStatusTip(QStringLiteral("Размеры изображения (в пикселях)"));
  Label3 = MakeBuddyLabel(Panel1, QStringLiteral("Размеры:"), Edit2);
  Label3->setStatusTip(Edit2->statusTip());
  Label3->setGeometry(6, 6, 56, 16);
  Edit2->setGeometry(62, 6, 80, 16);
  Label7 = new QLabel(Panel1);
  MarkValueLabel(Label7);
  Label7->setObjectName(QStringLiteral("Label7"));
  Label4 = MakeBuddyLabel(Panel1, QStringLiteral("Количество цветов:"), Label7);
  Label4->setGeometry(148, 6, 118, 16);
  Label7->setGeometry(266, 6, 40, 16);
  SpeedButton13 = MakeSpeedButton(Panel1, "SpeedButton13", "help", "", "Помощь");
  SpeedButton13->setGeometry(311, 3, 22, 22);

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
  const QString all_hint = QStringLiteral("Установить для всех кадров");

  ColorComboBox1 = new TColorComboBox(Panel1);
  ColorComboBox1->setObjectName(QStringLiteral("ColorComboBox1"));
  ColorComboBox1->setStatusTip(QStringLiteral("Цвет, который будет рассматриваться как прозрачная часть GIF"));
  ColorComboBox1->setGeometry(field_x, 36, field_w, h);
  UseActiveBorderBackground(ColorComboBox1);
  Label2 = MakeBuddyLabel(Panel1, QStringLiteral("Прозрачный цвет:"), ColorComboBox1);
  Label2->setGeometry(label_x, 36, label_w, h);
  SpeedButton12 = MakeSpeedButton(Panel1, "SpeedButton12", "all", "", all_hint);
  SpeedButton12->setGeometry(all_x, 36, 22, h);
  PopupMenu2 = new QMenu(this);
  N2 = PopupMenu2->addAction(QStringLiteral("Другой..."));
  N2->setObjectName(QStringLiteral("N2"));
  ColorComboBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tells a screen reader's user how to reach the menu without a mouse.
  ColorComboBox1->setAccessibleDescription(QStringLiteral("Другой цвет: клавиша меню или Shift+F10"));
  connect(ColorComboBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu2->popup(ColorComboBox1->mapToGlobal(pos)); });

  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Метод 1"), QStringLiteral("Метод 2"), QStringLiteral("Метод 3"),
                       QStringLiteral("Метод 4")});
  ComboBox1->setCurrentIndex(-1);
  ComboBox1->setStatusTip(QStringLiteral("Как кадры будут отображаться при анимации"));
  ComboBox1->setGeometry(field_x, 68, field_w, h);
  UseActiveBorderBackground(ComboBox1);
  Label5 = MakeBuddyLabel(Panel1, QStringLiteral("Метод:"), ComboBox1);
  Label5->setGeometry(label_x, 68, label_w, h);
  SpeedButton9 = MakeSpeedButton(Panel1, "SpeedButton9", "all", "", all_hint);
  SpeedButton9->setGeometry(all_x, 68, 22, h);

  Edit1 = new QLineEdit(Panel1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setStatusTip(QStringLiteral("Время задержки картинки (в милисекундах)"));
  Edit1->setGeometry(field_x, 100, field_w, h);
  UseActiveBorderBackground(Edit1);
  Label1 = MakeBuddyLabel(Panel1, QStringLiteral("Задержка:"), Edit1);
  Label1->setGeometry(label_x, 100, label_w, h);
  SpeedButton10 = MakeSpeedButton(Panel1, "SpeedButton10", "all", "", all_hint);
  SpeedButton10->setGeometry(all_x, 100, 22, h);

  // Right block: the comment.
  Memo1 = new QPlainTextEdit(Panel1);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setStatusTip(QStringLiteral("Комментарий к кадру"));
  const int memo_x = all_x + 25;
  Memo1->setGeometry(memo_x, 46, 337 - 4 - memo_x, 90);
  Memo1->setTabChangesFocus(true);
  UseActiveBorderBackground(Memo1);
  Label6 = MakeBuddyLabel(Panel1, QStringLiteral("Комментарий:"), Memo1);
  Label6->setGeometry(memo_x, 28, 337 - 4 - memo_x, 16);
  // The fields left this column narrow; should its caption not fit a face
  // wider than the one it was laid out for, the caption's font gives way.
  QFont caption_font = Label6->font();
  while (QFontMetrics(caption_font).horizontalAdvance(Label6->text()) > Label6->width() &&
         caption_font.pointSizeF() > 6.0) {
    caption_font.setPointSizeF(caption_font.pointSizeF() - 0.25);
  }
  Label6->setFont(caption_font);
}

void TForm1::Wire() {
  connect(SpeedButton16, &QToolButton::clicked, this, &TForm1::SpeedButton16Click);
  connect(SpeedButton17, &QToolButton::clicked, this, &TForm1::SpeedButton17Click);
  connect(SpeedButton18, &QToolButton::clicked, this, &TForm1::SpeedButton18Click);
  connect(N1, &QAction::triggered, this, &TForm1::N1Click);
  connect(SpeedButton14, &QToolButton::clicked, this, &TForm1::SpeedButton14Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::N5Click);
  connect(SpeedButton15, &QToolButton::clicked, this, &TForm1::SpeedButton15Click);
  connect(SpeedButton23, &QToolButton::clicked, this, &TForm1::SpeedButton23Click);
  connect(SpeedButton22, &QToolButton::clicked, this, &TForm1::SpeedButton22Click);
  connect(SpeedButton20, &QToolButton::clicked, this, &TForm1::SpeedButton20Click);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(SpeedButton19, &QToolButton::clicked, this, &TForm1::SpeedButton19Click);
  connect(SpeedButton21, &QToolButton::clicked, this, &TForm1::SpeedButton21Click);
  connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton11Click);
  connect(SpeedButton24, &QToolButton::clicked, this, &TForm1::SpeedButton24Click);
  connect(SpeedButton25, &QToolButton::clicked, this, &TForm1::SpeedButton25Click);
  connect(SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
  connect(SpeedButton26, &QToolButton::clicked, this, &TForm1::SpeedButton26Click);
  connect(SpeedButton6, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
  connect(SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
  connect(SpeedButton13, &QToolButton::clicked, this, &TForm1::SpeedButton13Click);
  connect(SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton10Click);
  connect(SpeedButton9, &QToolButton::clicked, this, &TForm1::SpeedButton9Click);
  connect(SpeedButton12, &QToolButton::clicked, this, &TForm1::SpeedButton12Click);
  connect(N2, &QAction::triggered, this, &TForm1::N2Click);
  // Change handlers run for typing and for text the program writes.
  connect(Edit1, &QLineEdit::textChanged, this, [this] {
    if (panel_handlers_attached_) Edit1Change();
  });
  connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
    if (panel_handlers_attached_) Edit4Change();
  });
  // Click handlers run only when the user picks an item.
  connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] {
    if (panel_handlers_attached_) ComboBox1Click();
  });
  connect(ColorComboBox1, &TColorComboBox::ColorPicked, this, &TForm1::ColorComboBox1Click);
}

void TForm1::ConnectForms(TForm2* form2, TForm3* form3, TForm4* form4, TForm5* form5, TForm6* form6) {
  form2_ = form2;
  form3_ = form3;
  form4_ = form4;
  form5_ = form5;
  form6_ = form6;
  editor_->SetSettings(form5);
}

void TForm1::Run(const std::function<void()>& command) {
  // Counted, so that files dropped while a command waits for repaints are
  // taken in only after it.
  ++commands_running_;
  RunCommand(ui_, command);
  --commands_running_;
}

// ---- Events -------------------------------------------------------------------

bool TForm1::event(QEvent* event) {
  // Hints of the controls under the mouse pointer go to status panel 0.
  if (event->type() == QEvent::StatusTip) {
    StatusBar1->SetPanelText(0, static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QWidget::event(event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_once_) {
    shown_once_ = true;
    FormShow();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  // Nothing is asked and nothing is saved.
  event->accept();
  emit Closed();
}

void TForm1::FormCreate() { editor_->FormCreate(); }

void TForm1::FormShow() {
  // The settings file is read into the settings dialog's controls once, now
  // that all six windows exist; the Open dialog starts in the working folder.
  Run([this] {
    if (form5_) form5_->ReadSettings();
    editor_->SetOpenFolder(editor_->Settings().WorkingFolder());
  });
}

// ---- Commands -----------------------------------------------------------------

void TForm1::SpeedButton16Click() { Run([this] { editor_->NewDocument(); }); }
void TForm1::SpeedButton17Click() { Run([this] { editor_->Open(); }); }
void TForm1::SpeedButton18Click() { Run([this] { editor_->Save(); }); }
void TForm1::N1Click() { Run([this] { editor_->SaveAs(); }); }
void TForm1::SpeedButton14Click() { Run([this] { editor_->AddFrame(); }); }
void TForm1::N5Click() { Run([this] { editor_->InsertFrame(); }); }
void TForm1::SpeedButton15Click() { Run([this] { editor_->DeleteFrame(); }); }
void TForm1::SpeedButton23Click() { Run([this] { editor_->MoveFrameLeft(); }); }
void TForm1::SpeedButton22Click() { Run([this] { editor_->MoveFrameRight(); }); }
void TForm1::SpeedButton1Click() { Run([this] { editor_->PreviousFrame(); }); }
void TForm1::SpeedButton2Click() { Run([this] { editor_->NextFrame(); }); }

void TForm1::SpeedButton20Click() { Run([this] { editor_->LoadPicture(); }); }
void TForm1::SpeedButton6Click() { Run([this] { editor_->CopyPicture(); }); }
void TForm1::SpeedButton4Click() { Run([this] { editor_->PastePicture(); }); }
void TForm1::SpeedButton7Click() { Run([this] { editor_->SaveCurrentPicture(); }); }

void TForm1::SpeedButton19Click() {
  if (!form4_) return;
  Run([this] {
    form4_->FillFrom(editor_->Document(), editor_->CurrentFileName());
    form4_->show();
    form4_->raise();
  });
}

void TForm1::SpeedButton21Click() {
  Run([this] {
    // One frame is no animation: nothing is copied and the preview stays as it is.
    if (editor_->Document().FrameCount() == 1) {
      ui_.ShowMessage(kOneFrameTestMessage);
      return;
    }
    if (form2_) form2_->TestDocument(editor_->Document());
  });
}

void TForm1::SpeedButton11Click() {
  if (form5_) {
    form5_->show();
    form5_->raise();
  }
}

void TForm1::ShowHelpPage(int page) {
  if (!form6_) return;
  form6_->show();
  form6_->raise();
  form6_->ShowPage(page);
}

void TForm1::SpeedButton24Click() { ShowHelpPage(kProgramHelpPage); }
void TForm1::SpeedButton13Click() { ShowHelpPage(kFramePanelHelpPage); }

void TForm1::SpeedButton25Click() {
  if (form3_) {
    form3_->show();
    form3_->raise();
  }
}

void TForm1::SpeedButton8Click() {
  // Whether a browser opened is not reported.
  ui_.OpenLink(Links().home_page);
}

void TForm1::SpeedButton26Click() { close(); }

// ---- Properties panel ---------------------------------------------------------

void TForm1::Edit1Change() {
  const std::string text = Edit1->text().toStdString();
  Run([this, &text] { editor_->DelayChanged(text); });
}

void TForm1::Edit4Change() {
  const std::string text = Memo1->toPlainText().toStdString();
  Run([this, &text] { editor_->CommentChanged(text); });
}

void TForm1::ComboBox1Click() {
  const int index = ComboBox1->currentIndex();
  Run([this, index] { editor_->MethodPicked(index); });
}

void TForm1::ColorComboBox1Click() {
  const TColor color = ColorComboBox1->ColorValue();
  Run([this, color] { editor_->KeyColorPicked(color); });
}

void TForm1::N2Click() { Run([this] { editor_->ChooseOtherKeyColor(); }); }
void TForm1::SpeedButton10Click() { Run([this] { editor_->ApplyDelayToAll(); }); }
void TForm1::SpeedButton9Click() { Run([this] { editor_->ApplyMethodToAll(); }); }
void TForm1::SpeedButton12Click() { Run([this] { editor_->ApplyKeyColorToAll(); }); }

// ---- EditorView ---------------------------------------------------------------

void TForm1::ShowPicture(TBitmap* picture) { Image1->SetPicture(picture ? ToDisplayImage(*picture) : QImage()); }

void TForm1::FitPictureBox() {
  const QImage& picture = Image1->Picture();
  const PictureBoxSize size = FitPictureBoxSize(picture.width(), picture.height());
  Image1->resize(size.width, size.height);
}

void TForm1::SetStatusText(int panel, const std::string& text) { StatusBar1->SetPanelText(panel, Q(text)); }

void TForm1::SetTitle(const std::string& title) {
  setWindowTitle(Q(title));
  GradientCaption1->SetCaption(Q(title));
}

void TForm1::SetFrameCommandsEnabled(bool enabled) {
  for (QWidget* control : frame_dependent_) control->setEnabled(enabled);
}

void TForm1::SetSizeText(const std::string& text) { SetValueLabelText(Edit2, Q(text)); }
void TForm1::SetColorCountText(const std::string& text) { SetValueLabelText(Label7, Q(text)); }
void TForm1::SetDelayText(const std::string& text) { Edit1->setText(Q(text)); }
void TForm1::SetKeyColor(TColor color) { ColorComboBox1->SetColorValue(color); }

void TForm1::SetMethodIndex(int index) { ComboBox1->setCurrentIndex(index >= 0 && index <= 3 ? index : -1); }

void TForm1::SetMethodText(const std::string& text) {
  ComboBox1->setPlaceholderText(Q(text));
  ComboBox1->setCurrentIndex(-1);
}

void TForm1::SetCommentText(const std::string& text) {
  QString lines = Q(text);
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  Memo1->setPlainText(lines);
}

void TForm1::SetPanelHandlersAttached(bool attached) { panel_handlers_attached_ = attached; }

}  // namespace fw
