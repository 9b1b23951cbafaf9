#pragma once

#include <QWidget>

namespace tessarin::ui {

// A filled rectangle: the black fill areas of the view.
class TShape : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QColor BrushColor READ BrushColor WRITE SetBrushColor)

 public:
  explicit TShape(QWidget* parent = nullptr);

  QColor BrushColor() const { return BrushColor_; }
  void SetBrushColor(const QColor& color);

  // The size in pixels of the screen, which at a scale factor other than 1 are not Qt's units:
  // Qt's size is the pixels divided by the factor, rounded down, so that a fill area never
  // covers a pixel of the picture beside it.
  void SetWidth(int pixels);
  void SetHeight(int pixels);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor BrushColor_ = Qt::black;
};

}  // namespace tessarin::ui
