// Small widgets the windows are built from: the colour combo of 16 fixed
// colours, the gradient caption strip, the picture control, the status bar
// with panels and the flat picture button.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <vector>

#include "platform/color.h"

namespace fw {

// The 16 colours of the colour combo, in list order (as TColor).
inline constexpr std::array<TColor, 16> kComboColors = {
    clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clGray,
    clSilver, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};

// A drop-down list of 16 colour swatches without names. It keeps a colour
// value of its own: setting one of the 16 colours selects its item; any other
// value (clNone too) leaves no item selected but is kept; the user picking an
// item sets the value to the item's colour and emits ColorPicked.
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

// The window's title drawn on a colour gradient.
class TGradientCaption : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientCaption(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

// A picture control: shows its picture at the picture's own size, centred in
// the control; the control's size is set by its owner.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);
  // A null image shows nothing.
  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
};

// A status bar of fixed-width, sunken text panels.
class TStatusBar : public QFrame {
  Q_OBJECT

 public:
  TStatusBar(const std::vector<int>& panel_widths, QWidget* parent = nullptr);
  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;
  int PanelCount() const { return int(panels_.size()); }
  // For a bar of two panels: the second gets the width its widest text
  // needs, the first the rest; when a text of the first still does not fit,
  // the first panel's font shrinks (to 6 points at the least) until the
  // widest of them does.
  void FitPanels(const QStringList& first_panel_texts, const QString& second_panel_widest);

 private:
  std::vector<QLabel*> panels_;
};

// The windows' font: "MS Sans Serif" 8 point where it exists, else the
// nearest sans-serif face.
QFont WindowFont();

// A flat button with a glyph and an optional caption. The hint goes to the
// status tip (the window shows it in its status bar), never to a tooltip;
// the accessible name is the caption, or the hint when there is none.
QToolButton* MakeSpeedButton(QWidget* parent, const QString& object_name, const QString& glyph,
                             const QString& caption, const QString& hint);

// Builds a label for `buddy` and gives the buddy the label's text as its
// accessible name.
QLabel* MakeBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy);

}  // namespace fw
