#include "app/widgets/comment_lines_view.h"

#include <QAbstractListModel>

namespace fw {

// The rows: the text once, and where each line starts in it (32 bits while
// the text is shorter than 4 GiB, as a comment in a GIF file is); a line ends
// at the line break before the next one's start.
class CommentLinesView::Lines : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void SetText(std::string text) {
    beginResetModel();
    text_ = std::move(text);
    if (text_.size() > UINT32_MAX) text_.resize(UINT32_MAX);
    starts_.clear();
    size_t i = 0;
    size_t start = 0;
    bool pending = false;  // a line has started and not been stored yet
    while (i < text_.size()) {
      const size_t brk = text_.find_first_of("\r\n", i);
      if (brk == std::string::npos) {
        pending = true;
        break;
      }
      starts_.push_back(uint32_t(start));
      i = brk + ((text_[brk] == '\r' && brk + 1 < text_.size() && text_[brk + 1] == '\n') ? 2 : 1);
      start = i;
    }
    if (pending) starts_.push_back(uint32_t(start));
    // Where the text ends, past its last line (and that line's break).
    end_ = uint32_t(text_.size());
    starts_.shrink_to_fit();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(starts_.size()); }

  QString LineAt(int row) const {
    if (row < 0 || size_t(row) >= starts_.size()) return {};
    const size_t start = starts_[size_t(row)];
    size_t end = size_t(row) + 1 < starts_.size() ? starts_[size_t(row) + 1] : end_;
    // Less the line break: "\r\n", "\r" or "\n" (the last line may have none).
    if (end > start && text_[end - 1] == '\n') --end;
    if (end > start && text_[end - 1] == '\r') --end;
    return QString::fromUtf8(text_.data() + start, qsizetype(end - start));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return LineAt(index.row());
  }

 private:
  std::string text_;
  std::vector<uint32_t> starts_;
  uint32_t end_ = 0;
};

CommentLinesView::CommentLinesView(QWidget* parent) : QListView(parent), lines_(new Lines(this)) {
  // Every row is one line of the same height: the list then asks no row its
  // size and lays out a million rows in one step.
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setModel(lines_);
}

CommentLinesView::~CommentLinesView() = default;

void CommentLinesView::SetText(std::string text) { lines_->SetText(std::move(text)); }

int CommentLinesView::LineCount() const { return lines_->rowCount(QModelIndex()); }

QString CommentLinesView::Line(int index) const { return lines_->LineAt(index); }

}  // namespace fw
