/*
 * Keeps a colour value beside the combo box's selection and shows colours as swatches, both in the
 * open list and in the closed field. SetColorValue goes from value to item, the activated signal
 * from item to value. Items and kComboColors share one order, so an index is valid in both.
 */
#include "app/widgets/color_combo_box.h"

#include <algorithm>

#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "app/qt/qt_bitmap.h"

namespace fw {

namespace {

// Items of the open list: the swatch alone, the name left to screen readers.
class SwatchDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Changes only this drawing option; the name stays in the model for screen readers.
    option->text.clear();
    option->features &= ~QStyleOptionViewItem::HasDisplay;
  }
};

}  // namespace

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  for (size_t i = 0; i < kComboColors.size(); ++i) {
    // The item's data is the colour, its text the colour's name (not shown).
    addItem(QString::fromUtf8(kComboColorNames[i]), QVariant::fromValue<uint>(kComboColors[i]));
  }
  setItemDelegate(new SwatchDelegate(this));
  RebuildSwatches();
  SetColorValue(clBlack);
  // `activated` fires only on a user's choice, so SetColorValue does not emit ColorPicked.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (index < 0 || index >= int(kComboColors.size())) return;
    value_ = kComboColors[size_t(index)];
    emit ColorPicked(value_);
  });
}

void TColorComboBox::SetColorValue(TColor color) {
  value_ = color;
  // Stays -1 for a colour outside the list, which clears the selection.
  int index = -1;
  for (size_t i = 0; i < kComboColors.size(); ++i) {
    if (kComboColors[i] == color) index = int(i);
  }
  setCurrentIndex(index);
}

void TColorComboBox::resizeEvent(QResizeEvent* event) {
  QComboBox::resizeEvent(event);
  RebuildSwatches();
}

void TColorComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // With the text gone, the label part draws just the current item's icon, or nothing when no item
  // is selected.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TColorComboBox::RebuildSwatches() {
  // Swatches as wide as the field allows (the drop-down arrow takes ~24 px).
  const QSize size(std::max(16, width() - 32), std::max(8, height() - 10));
  setIconSize(size);
  for (int i = 0; i < count(); ++i) {
    QPixmap swatch(size);
    swatch.fill(ToQColor(kComboColors[size_t(i)]));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    // A one-pixel outline reaches one pixel past the given width and height, hence the - 1. A 120
    // x 22 field gives an 88 x 12 swatch, outlined with 87 x 11.
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    setItemIcon(i, QIcon(swatch));
  }
}

}  // namespace fw
