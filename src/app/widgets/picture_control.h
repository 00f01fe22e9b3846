// TImage: a picture control. It shows its picture whole, centred in the
// control: at the picture's own size when it fits, scaled down (keeping its
// proportions) when it is larger than the control. It enlarges a smaller
// picture to fill the control only when asked (SetEnlarge). The control's
// size is set by its owner.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

namespace fw {

class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);
  // A null image shows nothing. `size` is the size of the picture the image
  // stands for when the image is a smaller copy of it (the control shows it
  // as that picture would be shown); by default the image's own.
  void SetPicture(const QImage& picture, QSize size = QSize());
  const QImage& Picture() const { return picture_; }
  // The size of the picture shown (the image's own, or the one given).
  QSize PictureSize() const { return picture_size_; }
  // Where the picture is drawn in the control (empty for none).
  QRect ShownRect() const;
  // Whether a picture smaller than the control is enlarged to fit it.
  void SetEnlarge(bool enlarge);
  bool Enlarge() const { return enlarge_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  QSize picture_size_;
  bool enlarge_ = false;
};

}  // namespace fw
