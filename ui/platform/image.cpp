#include "image.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace tessarin::ui {

using namespace synthesis;

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::SetPicture(std::shared_ptr<const TIndexedBitmap> picture) {
  Picture_ = std::move(picture);
  ColorTable_.clear();
  if (Picture_) {
    for (const TPaletteEntry& e : Picture_->Palette()) {
      ColorTable_.push_back(qRgb(e.Red, e.Green, e.Blue));
    }
  }
  update();
}

void TImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Whatever of the control the picture does not cover (less than a pixel of the screen, at a
  // fractional scale) belongs to the black fill around it.
  painter.fillRect(event->rect(), Qt::black);
  if (!Picture_ || Picture_->Width() == 0 || Picture_->Height() == 0) return;
  // One picture pixel on one pixel of the screen, whatever the scale factor: the exposed
  // rectangle in the screen's pixels, which are the picture's.
  const qreal scale = devicePixelRatioF();
  const QRectF area(event->rect());
  const QRect exposed =
      QRect(QPoint(static_cast<int>(std::floor(area.left() * scale)),
                   static_cast<int>(std::floor(area.top() * scale))),
            QPoint(static_cast<int>(std::ceil((area.right() + 1) * scale)) - 1,
                   static_cast<int>(std::ceil((area.bottom() + 1) * scale)) - 1)) &
      QRect(0, 0, Picture_->Width(), Picture_->Height());
  if (exposed.isEmpty()) return;
  // The exposed rectangle of the rows, from a 32-bit aligned start as QImage wants; giving it
  // the colour table copies just this rectangle, never the picture.
  const TIndexedBitmap& picture = *Picture_;
  const bool eightBit = picture.PixelFormat() == pf8bit;
  const int left = eightBit ? exposed.left() & ~3 : exposed.left() & ~31;
  const QImage rows(picture.ScanLine(exposed.top()) + (eightBit ? left : left / 8),
                    exposed.right() + 1 - left, exposed.height(),
                    static_cast<qsizetype>(picture.BytesPerRow()),
                    eightBit ? QImage::Format_Indexed8 : QImage::Format_Mono);
  QImage view = rows;
  view.setColorTable(ColorTable_);
  view.setDevicePixelRatio(scale);
  painter.drawImage(QPointF(left / scale, exposed.top() / scale), view);
}

}  // namespace tessarin::ui
