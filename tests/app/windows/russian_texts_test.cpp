// Russian throughout: Qt's own dialogs and buttons speak Russian once its
// translations are loaded, and the window's texts that used to be cut off
// have room to be read whole. Also the dialogs' filters in Qt's form.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include "app/qt/qt_ui_services.h"
#include "app/windows/about_box.h"
#include "app/windows/help_window.h"
#include "app/windows/preview_window.h"
#include "app/windows/properties_dialog.h"
#include "framewell_version.h"
#include "support/window_fixture.h"

namespace fw::testing {
namespace {

QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

QStringList ButtonTexts(QWidget* dialog) {
  QStringList texts;
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) texts << Plain(b->text());
  return texts;
}

class RussianTexts : public WindowTest {
 protected:
  static void SetUpTestSuite() {
    loaded_ = InstallQtRussianTranslations();
  }
  void SetUp() override {
    ASSERT_TRUE(loaded_) << "Qt's Russian translations (qtbase_ru.qm) are not installed; "
                            "scripts/setup.sh installs them (qt6-translations-l10n)";
    WindowTest::SetUp();
  }
  static bool loaded_;
};
bool RussianTexts::loaded_ = false;

TEST_F(RussianTexts, MessageBoxButtonsAreRussian) {
  struct Case {
    QMessageBox::StandardButton button;
    const char* text;
  } const kCases[] = {
      {QMessageBox::Cancel, "Отмена"}, {QMessageBox::Yes, "Да"},       {QMessageBox::No, "Нет"},
      {QMessageBox::Close, "Закрыть"}, {QMessageBox::Save, "Сохранить"}, {QMessageBox::Open, "Открыть"},
  };
  QMessageBox box;
  for (const Case& c : kCases) box.addButton(c.button);
  for (const Case& c : kCases) EXPECT_EQ(Plain(box.button(c.button)->text()).toStdString(), c.text);

  // The program's own boxes: caption, text and their one button.
  std::unique_ptr<QMessageBox> message = MakeMessageBox(false, "Не создано ни одного кадра.", nullptr);
  EXPECT_EQ(message->windowTitle().toStdString(), "Framewell v" FRAMEWELL_VERSION);
  ASSERT_NE(message->button(QMessageBox::Ok), nullptr);
  EXPECT_EQ(Plain(message->button(QMessageBox::Ok)->text()).toStdString(), "OK");
  EXPECT_EQ(MakeMessageBox(true, "x", nullptr)->icon(), QMessageBox::Critical);
}

TEST_F(RussianTexts, FileAndColourDialogsAreRussian) {
  QFileDialog files;
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setAcceptMode(QFileDialog::AcceptOpen);
  EXPECT_TRUE(ButtonTexts(&files).contains(QStringLiteral("Отмена"))) << ButtonTexts(&files).join('|').toStdString();
  EXPECT_TRUE(ButtonTexts(&files).contains(QStringLiteral("Открыть"))) << ButtonTexts(&files).join('|').toStdString();
  QStringList labels;
  for (QLabel* l : files.findChildren<QLabel*>()) labels << Plain(l->text());
  EXPECT_TRUE(labels.contains(QStringLiteral("Имя файла:"))) << labels.join('|').toStdString();

  QColorDialog colours;
  colours.setOption(QColorDialog::DontUseNativeDialog);
  EXPECT_TRUE(ButtonTexts(&colours).contains(QStringLiteral("Отмена")))
      << ButtonTexts(&colours).join('|').toStdString();
}

// The texts that did not fit before: the method combo's "Не определен" and
// the longest hints in status panel 0.
TEST_F(RussianTexts, CutOffTextsHaveRoom) {
  Form().show();
  Form().onAddClicked();
  Form().onDeleteClicked();  // the empty panel: the combo says "Не определен"
  QComboBox* combo = Form().methodCombo;
  ASSERT_EQ(combo->currentIndex(), -1);
  ASSERT_EQ(combo->placeholderText().toStdString(), "Не определен");
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = false;
  option.frame = true;
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(combo->placeholderText()));
  for (int i = 0; i < combo->count(); ++i) {
    EXPECT_GE(field.width(), combo->fontMetrics().horizontalAdvance(combo->itemText(i))) << i;
  }

  // Every caption of the panel is read whole.
  for (QLabel* label : Form().propertiesPanel->findChildren<QLabel*>()) {
    if (label->text().isEmpty()) continue;
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << label->text().toStdString();
  }

  // Panel 0 is the first label of the status bar.
  QList<QLabel*> panels = Form().statusBar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  ASSERT_GE(panels.size(), 2);
  QLabel* panel0 = panels[0];
  const int room = panel0->contentsRect().width() - 2 * panel0->indent();
  int checked = 0;
  for (QWidget* control : Form().findChildren<QWidget*>()) {
    const QString hint = control->statusTip();
    if (hint.isEmpty()) continue;
    ++checked;
    EXPECT_LE(panel0->fontMetrics().horizontalAdvance(hint), room) << hint.toStdString();
  }
  EXPECT_GT(checked, 20);
  // And the frame number still fits panel 1.
  QLabel* panel1 = panels[1];
  EXPECT_LE(panel1->fontMetrics().horizontalAdvance(QStringLiteral("Кадр 9999/9999")),
            panel1->contentsRect().width() - 2 * panel1->indent());
}

// The misspellings the texts once carried, and the maker's name that meant
// nothing to users, appear nowhere in any window: not on a label, a button,
// a hint, a list item nor in a name a screen reader reads; nor do the
// messages break their lines the old way ("\r\n").
TEST_F(RussianTexts, NoWindowCarriesAKnownMisspelling) {
  const char* kWrong[] = {"Распостранение", "перход",    "задержена", "милисекунд", "пркрутки",
                          "повторятся",     "неограниченое", "Рабочяя",   "вглядеть",   "дириктор",
                          "Введеные",       "Длинна",    "длинна",    "Orlith"};
  QStringList texts;
  for (QWidget* window : std::initializer_list<QWidget*>{&Form(), &windows_->Preview(), &windows_->About(),
                                                         &windows_->Properties(), &Settings(), &windows_->Help()}) {
    texts << window->windowTitle();
    for (QWidget* w : window->findChildren<QWidget*>()) {
      texts << w->statusTip() << w->toolTip() << w->accessibleName() << w->accessibleDescription();
      if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
      }
    }
  }
  for (const char* message : {kBadValuesMessage, kOneFrameTestMessage, kChooseFolderCaption,
                              kChooseFolderInstruction, kBadDefaultDelayMessage}) {
    texts << QString::fromUtf8(message);
    EXPECT_FALSE(QString::fromUtf8(message).contains(QLatin1Char('\r'))) << message;
  }
  EXPECT_GT(texts.size(), 200);
  for (const QString& text : texts) {
    for (const char* wrong : kWrong) EXPECT_FALSE(text.contains(QString::fromUtf8(wrong))) << text.toStdString();
  }
}

TEST(QtNameFilters, TurnDialogFiltersIntoQtFilters) {
  const QStringList filters = QtNameFilters(
      "All (*.gif;*.jpg;*.jpeg;*.bmp;*.ico)|*.gif;*.jpg;*.jpeg;*.bmp;*.ico|GIF Image (*.gif)|*.gif|Icons(*.ico)|*.ico");
  ASSERT_EQ(filters.size(), 3);
  EXPECT_EQ(filters[0].toStdString(), "All (*.gif *.jpg *.jpeg *.bmp *.ico)");
  EXPECT_EQ(filters[1].toStdString(), "GIF Image (*.gif)");
  EXPECT_EQ(filters[2].toStdString(), "Icons (*.ico)");
}

}  // namespace
}  // namespace fw::testing
