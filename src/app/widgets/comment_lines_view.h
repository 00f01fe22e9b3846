// CommentLinesView: a long comment shown line by line, read-only. A text
// memo keeps a block and its layout for every line (some hundreds of bytes
// each, and seconds for a million lines); this view keeps the text once, the
// start of each line, and the list's few bytes a row, and draws only the
// rows in sight.
#pragma once

#include <QListView>

#include <cstdint>
#include <string>
#include <vector>

namespace fw {

class CommentLinesView : public QListView {
  Q_OBJECT

 public:
  explicit CommentLinesView(QWidget* parent = nullptr);
  ~CommentLinesView() override;

  // Shows the UTF-8 text, its lines split at "\r\n", a lone "\r" or a lone
  // "\n" (a line break at the very end adds no empty line). Empty: nothing.
  void SetText(std::string text);
  int LineCount() const;
  // Line `index` (0-based) as shown; empty outside the lines.
  QString Line(int index) const;

 private:
  class Lines;
  Lines* lines_;
};

}  // namespace fw
