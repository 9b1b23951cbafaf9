#pragma once

#include <QWidget>
#include <memory>

#include "tessarin/synthesis/indexed_bitmap.h"

namespace tessarin::ui {

// Shows an indexed picture at full scale from its top-left corner: one picture pixel on one
// pixel of the screen, also at a scale factor other than 1, where the control's own (logical)
// size is the picture's divided by the factor, rounded up. It paints only the exposed
// area, straight from the picture's rows, so a very large picture scrolls without delay.
// The picture is held read-only: whoever else holds it cannot change what is shown.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);

  const std::shared_ptr<const synthesis::TIndexedBitmap>& Picture() const { return Picture_; }
  void SetPicture(std::shared_ptr<const synthesis::TIndexedBitmap> picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const synthesis::TIndexedBitmap> Picture_;
  QList<QRgb> ColorTable_;
};

}  // namespace tessarin::ui
