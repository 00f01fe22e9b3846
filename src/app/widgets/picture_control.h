// TImage: a picture control. It shows its picture at the picture's own
// size, centred in the control; the control's size is set by its owner.
#pragma once

#include <QImage>
#include <QWidget>

namespace fw {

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

}  // namespace fw
