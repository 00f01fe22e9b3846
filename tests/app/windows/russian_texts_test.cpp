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
  EXPECT_EQ(message->windowTitle().toStdString(), "Framewell v1.0");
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
