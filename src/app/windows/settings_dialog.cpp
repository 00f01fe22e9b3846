/*
 * Builds a fixed-size dialog whose widgets are themselves the store of the settings: SetValues
 * spreads a SettingsValues over them and Values gathers it again, so there is no second copy to
 * keep in step. ReadSettings passes the file's content through that pair, and OK writes the
 * gathered values back to the same path before hiding the window. The folder chooser and OK do
 * their work inside RunCommand, with the UiServices object that also supplies their dialogs and
 * messages.
 */
#include "app/windows/settings_dialog.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/editor/command_guard.h"
#include "app/qt/accessibility.h"
#include "app/widgets/flat_button.h"
#include "app/windows/help_window.h"

namespace fw {

// applicationDirPath needs a constructed application object, so this must not run during static
// initialisation; the dialog's constructor calls it from its initialiser list.
std::string DefaultSettingsFileName() {
  return SettingsFilePathFor(QCoreApplication::applicationDirPath().toStdString());
}

// Every control is parented to the window or to one of its groups, so Qt deletes them and the
// member pointers own nothing. `ui` is kept by reference and must outlive the dialog. The settings
// file is not read here; until ReadSettings runs, Values reports the states set below.
SettingsDialog::SettingsDialog(QWidget* owner, UiServices& ui)
    : ToolWindow(owner, QStringLiteral("Настройки"), 308, 273, false), ui_(ui), file_name_(DefaultSettingsFileName()) {
  auto* folder_group = new QGroupBox(QStringLiteral("Рабочая директория"), this);
  folder_group->setGeometry(4, 2, 300, 50);
  folderEdit = new QLineEdit(folder_group);
  folderEdit->setObjectName(QStringLiteral("folderEdit"));
  folderEdit->setGeometry(8, 20, 258, 22);
  // The edit has no label of its own, so a screen reader gets the group's title.
  folderEdit->setAccessibleName(folder_group->title());
  using D = SettingsDialog;
  // The button is stored through the member pointer in the description, so this call has to come
  // before the lines that use chooseFolderButton.
  MakeFlatButton(this, folder_group,
                 FlatButton<D>{&D::chooseFolderButton, "chooseFolderButton", "open", "", "", &D::onChooseFolderClicked})
      ->setGeometry(268, 19, 24, 24);
  // This dialog has no status bar, so its one hint is a tooltip.
  chooseFolderButton->setToolTip(QStringLiteral("Выбрать"));
  chooseFolderButton->setAccessibleName(QStringLiteral("Выбрать"));

  auto* defaults_group = new QGroupBox(QStringLiteral("Значения по умолчанию"), this);
  defaults_group->setGeometry(4, 54, 300, 52);
  delayEdit = new QLineEdit(QString::fromUtf8(kFallbackDefaultDelay), defaults_group);
  delayEdit->setObjectName(QStringLiteral("delayEdit"));
  delayEdit->setGeometry(78, 20, 70, 22);
  MakeBuddyLabel(defaults_group, QStringLiteral("Задержка:"), delayEdit)->setGeometry(8, 20, 68, 22);
  methodCombo = new QComboBox(defaults_group);
  methodCombo->setObjectName(QStringLiteral("methodCombo"));
  // The position in this list is the stored value: "Метод 1" is default_method 0 and "Метод 4" is
  // 3. Reordering the items would change the meaning of saved settings.
  methodCombo->addItems({QStringLiteral("Метод 1"), QStringLiteral("Метод 2"), QStringLiteral("Метод 3"),
                         QStringLiteral("Метод 4")});
  methodCombo->setCurrentIndex(0);
  methodCombo->setGeometry(204, 20, 88, 22);
  MakeBuddyLabel(defaults_group, QStringLiteral("Метод"), methodCombo)->setGeometry(160, 20, 42, 22);

  auto* offer_group = new QGroupBox(this);
  offer_group->setGeometry(4, 108, 300, 46);
  offerPictureCheck = new QCheckBox(offer_group);
  offerPictureCheck->setObjectName(QStringLiteral("offerPictureCheck"));
  offerPictureCheck->setGeometry(8, 13, 20, 20);
  const QString offer_text =
      QStringLiteral("При добавлении нового кадра автоматически, \nпредлагать  загрузить картинку.");
  auto* offer_label = MakeBuddyLabel(offer_group, offer_text, offerPictureCheck);
  offer_label->setGeometry(28, 5, 270, 36);
  // The two lines were measured for an 8-point face narrower than most
  // stand-ins for it; the label's font shrinks until both lines fit.
  QFont offer_font = offer_label->font();
  // Each line is measured by itself because horizontalAdvance does not break text at a newline.
  auto widest_line = [&offer_text](const QFont& font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : offer_text.split(QLatin1Char('\n'))) widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
  };
  // Quarter-point steps take an 8-point font through at most eight reductions, and it stops at 6
  // points even if a line is still too wide. A font sized in pixels reports -1 points and ends the
  // loop at once.
  while (widest_line(offer_font) > offer_label->width() && offer_font.pointSizeF() > 6.0) {
    offer_font.setPointSizeF(offer_font.pointSizeF() - 0.25);
  }
  offer_label->setFont(offer_font);

  // How GIF files are saved (beyond the design: its save when left as is).
  auto* save_group = new QGroupBox(QStringLiteral("Сохранение GIF"), this);
  save_group->setGeometry(4, 156, 300, 72);
  reductionCombo = new QComboBox(save_group);
  reductionCombo->setObjectName(QStringLiteral("reductionCombo"));
  // The items must stay in the order of kReductionNames, since Values and SetValues translate
  // between position and name by index alone.
  reductionCombo->addItems({QStringLiteral("гистограмма"), QStringLiteral("медианное сечение"),
                            QStringLiteral("палитра 7x8x4"), QStringLiteral("палитра 6x6x6"),
                            QStringLiteral("чередование каналов"), QStringLiteral("оттенки серого"),
                            QStringLiteral("качество (одна палитра)")});
  reductionCombo->setGeometry(130, 18, 162, 22);
  MakeBuddyLabel(save_group, QStringLiteral("Цвета:"), reductionCombo)->setGeometry(8, 18, 120, 22);
  ditherCheck = new QCheckBox(QStringLiteral("Диффузия ошибки"), save_group);
  ditherCheck->setObjectName(QStringLiteral("ditherCheck"));
  ditherCheck->setGeometry(8, 44, 130, 22);
  optimizeCheck = new QCheckBox(QStringLiteral("Уменьшать размер файла"), save_group);
  optimizeCheck->setObjectName(QStringLiteral("optimizeCheck"));
  optimizeCheck->setGeometry(140, 44, 156, 22);

  auto* buttons_group = new QGroupBox(this);
  buttons_group->setGeometry(4, 230, 300, 40);
  const std::pair<FlatButton<D>, QRect> kButtons[] = {
      {{&D::helpButton, "helpButton", "help", "Помощь", "", &D::onHelpClicked}, QRect(6, 7, 84, 26)},
      {{&D::cancelButton, "cancelButton", "", "Отмена", "", &D::onCancelClicked}, QRect(132, 7, 78, 26)},
      {{&D::okButton, "okButton", "", "OK", "", &D::onOkClicked}, QRect(214, 7, 78, 26)},
  };
  for (const auto& [button, place] : kButtons) MakeFlatButton(this, buttons_group, button)->setGeometry(place);
  // Enter confirms as OK does (or presses the button that has the focus),
  // Escape cancels as Cancel does.
  SetDialogKeys([this] { onOkClicked(); }, [this] { onCancelClicked(); });
}

SettingsValues SettingsDialog::Values() const {
  SettingsValues values{folderEdit->text().toStdString(), offerPictureCheck->isChecked(),
                        delayEdit->text().toStdString(), methodCombo->currentIndex()};
  const int reduction = reductionCombo->currentIndex();
  // An index outside the table, such as -1 for no selection, yields the first name.
  values.reduction = reduction >= 0 && reduction < int(std::size(kReductionNames)) ? kReductionNames[reduction]
                                                                                    : kReductionNames[0];
  values.dither = ditherCheck->isChecked();
  values.optimize = optimizeCheck->isChecked();
  return values;
}

void SettingsDialog::SetValues(const SettingsValues& values) {
  folderEdit->setText(QString::fromStdString(values.working_folder));
  offerPictureCheck->setChecked(values.offer_picture_on_add);
  delayEdit->setText(QString::fromStdString(values.default_delay));
  // With four items, 0 to 3 are accepted; a 7 becomes -1, which clears the selection, and Values
  // then returns -1 as the method.
  methodCombo->setCurrentIndex(values.default_method >= 0 && values.default_method < methodCombo->count()
                                   ? values.default_method
                                   : -1);
  // A name not found in the table leaves index 0, the same fallback as in Values.
  int reduction = 0;
  for (int i = 0; i < int(std::size(kReductionNames)); ++i) {
    if (values.reduction == kReductionNames[i]) reduction = i;
  }
  reductionCombo->setCurrentIndex(reduction);
  ditherCheck->setChecked(values.dither);
  optimizeCheck->setChecked(values.optimize);
}

// Values() is evaluated before any control changes, so the reader receives their present state,
// which at start-up is what the constructor set.
void SettingsDialog::ReadSettings() { SetValues(ReadSettingsFile(file_name_, Values())); }

void SettingsDialog::onChooseFolderClicked() {
  RunCommand(ui_, [this] {
    const std::optional<std::string> folder =
        ui_.FolderDialog(kChooseFolderCaption, kChooseFolderInstruction, folderEdit->text().toStdString());
    // No folder returned means the edit keeps its text.
    if (folder) folderEdit->setText(QString::fromStdString(*folder));
  });
}

void SettingsDialog::onOkClicked() {
  RunCommand(ui_, [this] {
    // One snapshot is both checked and written, so the file gets exactly the delay that passed the
    // check.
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

// No earlier values are restored: edited controls keep their content and Values goes on reporting
// it, while the file stays as it was.
void SettingsDialog::onCancelClicked() { hide(); }

void SettingsDialog::onHelpClicked() {
  // Until SetHelpWindow has supplied a window, the button does nothing.
  if (help_) help_->ShowOnTop(kSettingsHelpPage);
}

}  // namespace fw
