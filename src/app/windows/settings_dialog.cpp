#include "app/windows/settings_dialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "app/qt/accessibility.h"
#include "app/editor/command_guard.h"
#include "app/windows/help_window.h"
#include "app/widgets.h"

namespace fw {

TToolForm::TToolForm(QWidget* owner, const QString& caption, int client_width, int client_height,
                     bool sizeable)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  // Before the caption: a screen reader may ask for the window at once.
  SetAccessibleWindowRole(this, QAccessible::Dialog);
  setWindowTitle(caption);
  setAccessibleName(caption);
  setFont(WindowFont());
  if (sizeable) {
    resize(client_width, client_height);
  } else {
    setFixedSize(client_width, client_height);
  }
}

void TToolForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

std::string DefaultSettingsFileName() {
  return SettingsFilePathFor(QCoreApplication::applicationDirPath().toStdString());
}

TForm5::TForm5(QWidget* owner, UiServices& ui)
    : TToolForm(owner, QStringLiteral("Настройки"), 308, 199, false), ui_(ui), file_name_(DefaultSettingsFileName()) {
  auto* folder_group = new QGroupBox(QStringLiteral("Рабочая дириктория"), this);
  folder_group->setGeometry(4, 2, 300, 50);
  Edit1 = new QLineEdit(folder_group);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 20, 258, 22);
  Edit1->setAccessibleName(folder_group->title());
  SpeedButton1 = MakeSpeedButton(folder_group, QStringLiteral("SpeedButton1"), QStringLiteral("open"), QString(),
                                 QString());
  SpeedButton1->setGeometry(268, 19, 24, 24);
  // This dialog has no status bar, so its one hint is a tooltip.
  SpeedButton1->setToolTip(QStringLiteral("Выбрать"));
  SpeedButton1->setAccessibleName(QStringLiteral("Выбрать"));

  auto* defaults_group = new QGroupBox(QStringLiteral("Значения по умолчанию"), this);
  defaults_group->setGeometry(4, 54, 300, 52);
  Edit2 = new QLineEdit(QString::fromUtf8(kFallbackDefaultDelay), defaults_group);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(78, 20, 70, 22);
  MakeBuddyLabel(defaults_group, QStringLiteral("Задержка:"), Edit2)->setGeometry(8, 20, 68, 22);
  ComboBox1 = new QComboBox(defaults_group);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->addItems({QStringLiteral("Метод 1"), QStringLiteral("Метод 2"), QStringLiteral("Метод 3"),
                       QStringLiteral("Метод 4")});
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setGeometry(204, 20, 88, 22);
  MakeBuddyLabel(defaults_group, QStringLiteral("Метод"), ComboBox1)->setGeometry(160, 20, 42, 22);

  auto* offer_group = new QGroupBox(this);
  offer_group->setGeometry(4, 108, 300, 46);
  CheckBox1 = new QCheckBox(offer_group);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(8, 13, 20, 20);
  const QString offer_text =
      QStringLiteral("При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку.");
  auto* offer_label = MakeBuddyLabel(offer_group, offer_text, CheckBox1);
  offer_label->setGeometry(28, 5, 270, 36);
  // The two lines were measured for an 8-point face narrower than most
  // stand-ins for it; the label's font shrinks until both lines fit.
  QFont offer_font = offer_label->font();
  auto widest_line = [&offer_text](const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : offer_text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
  };
  while (widest_line(offer_font) > offer_label->width() && offer_font.pointSizeF() > 6.0) {
    offer_font.setPointSizeF(offer_font.pointSizeF() - 0.25);
  }
  offer_label->setFont(offer_font);

  auto* buttons_group = new QGroupBox(this);
  buttons_group->setGeometry(4, 156, 300, 40);
  SpeedButton4 = MakeSpeedButton(buttons_group, QStringLiteral("SpeedButton4"), QStringLiteral("help"),
                                 QStringLiteral("Помощь"), QString());
  SpeedButton4->setGeometry(6, 7, 84, 26);
  SpeedButton3 =
      MakeSpeedButton(buttons_group, QStringLiteral("SpeedButton3"), QString(), QStringLiteral("Отмена"), QString());
  SpeedButton3->setGeometry(132, 7, 78, 26);
  SpeedButton2 =
      MakeSpeedButton(buttons_group, QStringLiteral("SpeedButton2"), QString(), QStringLiteral("OK"), QString());
  SpeedButton2->setGeometry(214, 7, 78, 26);

  connect(SpeedButton1, &QToolButton::clicked, this, &TForm5::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm5::SpeedButton2Click);
  connect(SpeedButton3, &QToolButton::clicked, this, &TForm5::SpeedButton3Click);
  connect(SpeedButton4, &QToolButton::clicked, this, &TForm5::SpeedButton4Click);
}

std::string TForm5::WorkingFolder() const { return Edit1->text().toStdString(); }
bool TForm5::OfferPictureOnAdd() const { return CheckBox1->isChecked(); }
std::string TForm5::DefaultDelay() const { return Edit2->text().toStdString(); }
int TForm5::DefaultMethod() const { return ComboBox1->currentIndex(); }

SettingsValues TForm5::Values() const {
  return SettingsValues{WorkingFolder(), OfferPictureOnAdd(), DefaultDelay(), DefaultMethod()};
}

void TForm5::SetValues(const SettingsValues& values) {
  Edit1->setText(QString::fromStdString(values.working_folder));
  CheckBox1->setChecked(values.offer_picture_on_add);
  Edit2->setText(QString::fromStdString(values.default_delay));
  ComboBox1->setCurrentIndex(values.default_method >= 0 && values.default_method < ComboBox1->count()
                                 ? values.default_method
                                 : -1);
}

void TForm5::ReadSettings() { SetValues(ReadSettingsFile(file_name_, Values())); }

void TForm5::SpeedButton1Click() {
  RunCommand(ui_, [this] {
    const std::optional<std::string> folder =
        ui_.FolderDialog(kChooseFolderCaption, kChooseFolderInstruction, WorkingFolder());
    if (folder) Edit1->setText(QString::fromStdString(*folder));
  });
}

void TForm5::SpeedButton2Click() {
  RunCommand(ui_, [this] {
    const SettingsValues values = Values();
    // A delay that no frame can hold is refused before anything is written;
    // the dialog stays open to correct it.
    if (!IsValidDefaultDelay(values.default_delay)) {
      ui_.ShowMessage(kBadDefaultDelayMessage);
      return;
    }
    // A key that cannot be written ends the command there (the error box
    // shows why) and the dialog stays open.
    WriteSettingsFile(file_name_, values);
    hide();
  });
}

void TForm5::SpeedButton3Click() { hide(); }

void TForm5::keyPressEvent(QKeyEvent* event) {
  // Enter confirms as OK does (or presses the button that has the focus),
  // Escape cancels as Cancel does; the edits and the combo leave both keys to
  // the dialog.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (event->modifiers() & ~Qt::KeypadModifier) break;
      if (auto* button = qobject_cast<QToolButton*>(focusWidget()); button && button->window() == this) {
        button->click();
      } else {
        SpeedButton2Click();
      }
      return;
    case Qt::Key_Escape:
      if (event->modifiers() != Qt::NoModifier) break;
      SpeedButton3Click();
      return;
    default: break;
  }
  TToolForm::keyPressEvent(event);
}

void TForm5::SpeedButton4Click() {
  if (!help_) return;
  help_->show();
  help_->raise();
  help_->ShowPage(kSettingsHelpPage);
}

}  // namespace fw
