#include "shape.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace tessarin::ui {

TShape::TShape(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TShape::SetBrushColor(const QColor& color) {
  BrushColor_ = color;
  update();
}

void TShape::SetWidth(int pixels) {
  resize(static_cast<int>(std::floor(pixels / devicePixelRatioF())), height());
}

void TShape::SetHeight(int pixels) {
  resize(width(), static_cast<int>(std::floor(pixels / devicePixelRatioF())));
}

void TShape::paintEvent(QPaintEvent* event) {
  QPainter(this).fillRect(event->rect(), BrushColor_);
}

}  // namespace tessarin::ui
