#include "app/widgets.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "app/qt/qt_bitmap.h"

namespace fw {

// ---- TColorComboBox ---------------------------------------------------------

TColorComboBox::TColorComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  for (TColor color : kComboColors) {
    // The item's data is the colour; the text stays empty (swatches only).
    addItem(QString(), QVariant::fromValue<uint>(color));
  }
  RebuildSwatches();
  SetColorValue(clBlack);
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (index < 0 || index >= int(kComboColors.size())) return;
    value_ = kComboColors[size_t(index)];
    emit ColorPicked(value_);
  });
}

void TColorComboBox::SetColorValue(TColor color) {
  value_ = color;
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

void TColorComboBox::RebuildSwatches() {
  // Swatches as wide as the field allows (the drop-down arrow takes ~24 px).
  const QSize size(std::max(16, width() - 32), std::max(8, height() - 10));
  setIconSize(size);
  for (int i = 0; i < count(); ++i) {
    QPixmap swatch(size);
    swatch.fill(ToQColor(kComboColors[size_t(i)]));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    setItemIcon(i, QIcon(swatch));
  }
}

// ---- TGradientCaption -------------------------------------------------------

TGradientCaption::TGradientCaption(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGradientCaption::SetCaption(const QString& caption) {
  caption_ = caption;
  setAccessibleName(caption);
  update();
}

void TGradientCaption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0.0, QColor(0, 0, 128));
  gradient.setColorAt(1.0, QColor(16, 132, 208));
  p.fillRect(rect(), gradient);
  QFont font = this->font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(rect().adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
             p.fontMetrics().elidedText(caption_, Qt::ElideMiddle, width() - 12));
}

// ---- TImage -----------------------------------------------------------------

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter p(this);
  // Centred; a picture larger than the control keeps its top-left corner.
  const int x = std::max(0, (width() - picture_.width()) / 2);
  const int y = std::max(0, (height() - picture_.height()) / 2);
  p.drawImage(x, y, picture_);
}

// ---- TStatusBar -------------------------------------------------------------

TStatusBar::TStatusBar(const std::vector<int>& panel_widths, QWidget* parent) : QFrame(parent) {
  int x = 0;
  for (int width : panel_widths) {
    auto* panel = new QLabel(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    panel->setGeometry(x, 2, width - 2, 17);
    x += width;
    panels_.push_back(panel);
  }
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
  if (panel < 0 || panel >= PanelCount()) return;
  panels_[size_t(panel)]->setText(text);
  panels_[size_t(panel)]->setAccessibleName(text);
}

void TStatusBar::FitPanels(const QStringList& first_panel_texts, const QString& second_panel_widest) {
  if (panels_.size() != 2) return;
  QLabel* first = panels_[0];
  QLabel* second = panels_[1];
  // What a panel label takes beside its text: frame, indent, and the 2
  // pixels between panels.
  auto chrome = [](const QLabel* panel) { return 2 * panel->frameWidth() + 2 * panel->indent() + 2; };
  const int second_w = second->fontMetrics().horizontalAdvance(second_panel_widest) + chrome(second) + 2;
  const int first_w = std::max(0, width() - second_w);
  first->setGeometry(0, 2, first_w - 2, 17);
  second->setGeometry(first_w, 2, second_w - 2, 17);

  const int room = first_w - chrome(first);
  QFont font = first->font();
  auto widest = [&first_panel_texts](const QFont& f) {
    const QFontMetrics metrics(f);
    int w = 0;
    for (const QString& text : first_panel_texts) w = std::max(w, metrics.horizontalAdvance(text));
    return w;
  };
  while (widest(font) > room && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.25);
  first->setFont(font);
}

QString TStatusBar::PanelText(int panel) const {
  if (panel < 0 || panel >= PanelCount()) return QString();
  return panels_[size_t(panel)]->text();
}

QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  font.setPointSize(8);
  return font;
}

// ---- Buttons and labels -----------------------------------------------------

QToolButton* MakeSpeedButton(QWidget* parent, const QString& object_name, const QString& glyph,
                             const QString& caption, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(object_name);
  button->setAutoRaise(true);
  // Reached by Tab (and pressed with Space), never focused by a click.
  button->setFocusPolicy(Qt::TabFocus);
  if (!glyph.isEmpty()) {
    button->setIcon(QIcon(QStringLiteral(":/glyphs/") + glyph + QStringLiteral(".png")));
    button->setIconSize(QSize(16, 16));
  }
  button->setText(caption);
  button->setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
  button->setStatusTip(hint);
  button->setAccessibleName(caption.isEmpty() ? hint : caption);
  button->setAccessibleDescription(hint);
  return button;
}

QLabel* MakeBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  buddy->setAccessibleName(text);
  return label;
}

}  // namespace fw
