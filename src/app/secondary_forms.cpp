/*
 * Builds the program's tool windows on one shared base, which sets caption, font and client size
 * and centres the window when it is shown. Four of the windows only pass their caption and size to
 * that base. The settings window also creates its controls, and its four getters read those
 * controls directly, so the widgets themselves are the store of the settings and must exist before
 * a getter is called.
 */
#include "app/secondary_forms.h"

#include <QGroupBox>
#include <QLabel>
#include <QScreen>

#include "app/widgets.h"

namespace fw {

TToolForm::TToolForm(QWidget* owner, const QString& caption, int client_width, int client_height,
                     bool sizeable)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(caption);
  setAccessibleName(caption);
  setFont(WindowFont());
  if (sizeable) {
    // Only a starting size, which the user may change; setFixedSize below pins the minimum and
    // maximum to the same value instead.
    resize(client_width, client_height);
  } else {
    setFixedSize(client_width, client_height);
  }
}

void TToolForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (QScreen* screen = this->screen()) {
    // The available area leaves out task bars and need not start at 0,0 on a second screen, so the
    // position is worked out from its centre. For a 279 x 230 window on an area of 1920 x 1040 at
    // 0,0: 959 - 139 = 820 and 519 - 115 = 404.
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

TForm2::TForm2(QWidget* owner) : TToolForm(owner, QStringLiteral("Framewell - GIF View"), 237, 170, true) {}

TForm3::TForm3(QWidget* owner) : TToolForm(owner, QStringLiteral("О программе"), 279, 230, false) {}

TForm4::TForm4(QWidget* owner) : TToolForm(owner, QStringLiteral("Свойства GIF"), 521, 347, false) {}

TForm6::TForm6(QWidget* owner) : TToolForm(owner, QStringLiteral("Framewell  - Помощь"), 491, 384, false) {}

TForm5::TForm5(QWidget* owner) : TToolForm(owner, QStringLiteral("Настройки"), 308, 199, false) {
  auto* folder_group = new QGroupBox(QStringLiteral("Рабочая дириктория"), this);
  folder_group->setGeometry(4, 2, 300, 50);
  Edit1 = new QLineEdit(folder_group);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(8, 20, 258, 22);
  // The field has no label of its own, so a screen reader gets the group's title as its name.
  Edit1->setAccessibleName(folder_group->title());
  SpeedButton1 = MakeSpeedButton(folder_group, QStringLiteral("SpeedButton1"), QStringLiteral("open"), QString(),
                                 QString());
  // The field ends at x = 266, and both centres lie at y = 31 (20 + 11 and 19 + 12).
  SpeedButton1->setGeometry(268, 19, 24, 24);
  // This dialog has no status bar, so its one hint is a tooltip.
  SpeedButton1->setToolTip(QStringLiteral("Выбрать"));
  SpeedButton1->setAccessibleName(QStringLiteral("Выбрать"));

  auto* defaults_group = new QGroupBox(QStringLiteral("Значения по умолчанию"), this);
  defaults_group->setGeometry(4, 54, 300, 52);
  // The same text as kFallbackDefaultDelay, so the dialog starts with the delay that a file
  // without one would give.
  Edit2 = new QLineEdit(QStringLiteral("50"), defaults_group);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setGeometry(78, 20, 70, 22);
  MakeBuddyLabel(defaults_group, QStringLiteral("Задержка:"), Edit2)->setGeometry(8, 20, 68, 22);
  ComboBox1 = new QComboBox(defaults_group);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The position in this list is the method number that DefaultMethod returns and the settings
  // file stores, so reordering the items would change the meaning of saved files.
  ComboBox1->addItems({QStringLiteral("Метод 1"), QStringLiteral("Метод 2"), QStringLiteral("Метод 3"),
                       QStringLiteral("Метод 4")});
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setGeometry(204, 20, 88, 22);
  MakeBuddyLabel(defaults_group, QStringLiteral("Метод"), ComboBox1)->setGeometry(160, 20, 42, 22);

  auto* offer_frame = new QGroupBox(this);
  offer_frame->setGeometry(2, 108, 304, 48);
  CheckBox1 = new QCheckBox(offer_frame);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  // The box has no text; its two-line wording is the separate label that starts at x = 24, where
  // the box ends.
  CheckBox1->setGeometry(4, 14, 20, 20);
  const QString offer_text =
      QStringLiteral("При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку.");
  auto* offer_label = MakeBuddyLabel(offer_frame, offer_text, CheckBox1);
  offer_label->setGeometry(24, 6, 278, 36);

  SpeedButton4 = MakeSpeedButton(this, QStringLiteral("SpeedButton4"), QStringLiteral("help"),
                                 QStringLiteral("Помощь"), QString());
  SpeedButton4->setGeometry(8, 166, 84, 26);
  SpeedButton3 = MakeSpeedButton(this, QStringLiteral("SpeedButton3"), QString(), QStringLiteral("Отмена"), QString());
  SpeedButton3->setGeometry(140, 166, 78, 26);
  SpeedButton2 = MakeSpeedButton(this, QStringLiteral("SpeedButton2"), QString(), QStringLiteral("OK"), QString());
  SpeedButton2->setGeometry(222, 166, 78, 26);
  // Choosing the folder, OK (writing the settings file), Cancel and Help are
  // connected together with the settings file.
}

// The getters return what the controls hold at that moment, unchecked: the delay may be empty or
// not a number.
std::string TForm5::WorkingFolder() const { return Edit1->text().toStdString(); }
bool TForm5::OfferPictureOnAdd() const { return CheckBox1->isChecked(); }
std::string TForm5::DefaultDelay() const { return Edit2->text().toStdString(); }
int TForm5::DefaultMethod() const { return ComboBox1->currentIndex(); }

}  // namespace fw
