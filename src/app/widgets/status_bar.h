// TStatusBar: a status bar of fixed-width, sunken text panels.
#pragma once

#include <QFrame>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;

namespace fw {

class TStatusBar : public QFrame {
  Q_OBJECT

 public:
  TStatusBar(const std::vector<int>& panel_widths, QWidget* parent = nullptr);
  // Also the panel's accessible name, so a screen reader reads the text.
  void SetPanelText(int panel, const QString& text);
  QString PanelText(int panel) const;
  int PanelCount() const { return int(panels_.size()); }
  // For a bar of two panels: the second gets the width its widest text
  // needs, the first the rest; when a text of the first still does not fit,
  // the first panel's font shrinks (to 6 points at the least) until the
  // widest of them does. The bar keeps the texts and fits its panels again
  // whenever its width changes.
  void FitPanels(const QStringList& first_panel_texts, const QString& second_panel_widest);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<QLabel*> panels_;
  QStringList first_panel_texts_;
  QString second_panel_widest_;
};

}  // namespace fw
