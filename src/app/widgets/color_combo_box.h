// TColorComboBox: the colour picker of the frame panel and of the GIF
// properties dialog, a drop-down list of 16 colour swatches without names.
#pragma once

#include <QComboBox>

#include <array>

#include "platform/color.h"

namespace fw {

// The 16 colours of the colour combo, in list order (as TColor).
inline constexpr std::array<TColor, 16> kComboColors = {
    clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
    clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};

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

 private:
  void RebuildSwatches();

  TColor value_ = clBlack;
};

}  // namespace fw
