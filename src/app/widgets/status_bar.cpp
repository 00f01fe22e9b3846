/*
 * Lays sunken labels side by side as text panels. The constructor places them by given widths;
 * FitPanels, for two panels, replaces that layout by one measured from the texts, and remembers
 * the texts so that resizeEvent can repeat it.
 */
#include "app/widgets/status_bar.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>

namespace fw {

TStatusBar::TStatusBar(const std::vector<int>& panel_widths, QWidget* parent) : QFrame(parent) {
  int x = 0;
  for (int width : panel_widths) {
    auto* panel = new QLabel(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setIndent(2);
    // Widths 100 and 50 give labels at x 0, 98 wide, and at x 100, 48 wide: the 2 pixels left over
    // are the gap.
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

QString TStatusBar::PanelText(int panel) const {
  if (panel < 0 || panel >= PanelCount()) return QString();
  return panels_[size_t(panel)]->text();
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Copies, since FitPanels assigns to the very members its parameters would otherwise refer to.
  if (!first_panel_texts_.isEmpty()) FitPanels(QStringList(first_panel_texts_), QString(second_panel_widest_));
}

void TStatusBar::FitPanels(const QStringList& first_panel_texts, const QString& second_panel_widest) {
  // Nothing is stored in this case, so a later resize does not refit either.
  if (panels_.size() != 2) return;
  first_panel_texts_ = first_panel_texts;
  second_panel_widest_ = second_panel_widest;
  QLabel* first = panels_[0];
  QLabel* second = panels_[1];
  // What a panel label takes beside its text: frame, indent, and the 2
  // pixels between panels.
  auto chrome = [](const QLabel* panel) { return 2 * panel->frameWidth() + 2 * panel->indent() + 2; };
  const int second_w = second->fontMetrics().horizontalAdvance(second_panel_widest) + chrome(second) + 2;
  // A bar narrower than the second panel leaves the first none, not a negative share.
  const int first_w = std::max(0, width() - second_w);
  first->setGeometry(0, 2, first_w - 2, 17);
  second->setGeometry(first_w, 2, second_w - 2, 17);

  const int room = first_w - chrome(first);
  // From the bar's own face each time: a wider bar may need no shrinking.
  QFont font = this->font();
  auto widest = [&first_panel_texts](const QFont& f) {
    const QFontMetrics metrics(f);
    int w = 0;
    for (const QString& text : first_panel_texts) w = std::max(w, metrics.horizontalAdvance(text));
    return w;
  };
  while (widest(font) > room && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.25);
  first->setFont(font);
}

}  // namespace fw
