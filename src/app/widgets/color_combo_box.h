// TColorComboBox: the colour picker of the frame panel and of the GIF
// properties dialog, a drop-down list of 16 colour swatches. The names are
// not shown, but each item carries its Russian name ("Чёрный",
// "Тёмно-красный", ...) as its text, so that a screen reader names the items
// of the list and the colour chosen.
#pragma once

#include <QComboBox>

#include <array>

#include "platform/color.h"

namespace fw {

// The 16 colours of the colour combo, in list order (as TColor).
inline constexpr std::array<TColor, 16> kComboColors = {
    clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
    clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};

// The names of the 16 colours, in list order.
inline constexpr std::array<const char*, 16> kComboColorNames = {
    "Чёрный",  "Тёмно-красный", "Зелёный",     "Оливковый", "Тёмно-синий", "Фиолетовый", "Сине-зелёный", "Серый",
    "Серебристый", "Красный",   "Ярко-зелёный", "Жёлтый",    "Синий",       "Фуксия",     "Голубой",      "Белый"};

// It keeps a colour value of its own: setting one of the 16 colours selects
// its item; any other value (clNone too) leaves no item selected but is
// kept; the user picking an item sets the value to the item's colour and
// emits ColorPicked.
class TColorComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TColorComboBox(QWidget* parent = nullptr);

  TColor ColorValue() const { return value_; }
  void SetColorValue(TColor color);

 signals:
  void ColorPicked(TColor color);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The swatch of the chosen colour, without its name.
  void paintEvent(QPaintEvent* event) override;

 private:
  void RebuildSwatches();

  TColor value_ = clBlack;
};

}  // namespace fw
