#include "scroll_box.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "form_properties.h"

namespace tessarin::ui {

TScrollBox::TScrollBox(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The view paints no background: its children cover it.
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setTracking(true);
    bar->setSingleStep(8);
  }
}

int TScrollBox::ClientWidth() const {
  return ToPixels(viewport()->width());
}
int TScrollBox::ClientHeight() const {
  return ToPixels(viewport()->height());
}

int TScrollBox::ToPixels(int logical) const {
  return static_cast<int>(std::floor(logical * devicePixelRatioF()));
}
int TScrollBox::FromPixels(int pixels) const {
  return static_cast<int>(std::ceil(pixels / devicePixelRatioF()));
}

void TScrollBox::SetHorzRange(int range) {
  HorzRange_ = std::max(0, range);
  UpdateScrollBars();
  AlignChildren();
}

void TScrollBox::SetVertRange(int range) {
  VertRange_ = std::max(0, range);
  UpdateScrollBars();
  AlignChildren();
}

void TScrollBox::UpdateScrollBars() {
  // Whether a bar shows depends only on the ranges and the box's own size, never on which bars
  // show now: first the whole area, then, where one bar is needed, the room it leaves the
  // other.
  // Qt's own units here: at a scale factor the ranges, in pixels of the screen, shrink.
  const QSize area = contentsRect().size();
  const int horzRange = FromPixels(HorzRange_);
  const int vertRange = FromPixels(VertRange_);
  const int barWidth = verticalScrollBar()->sizeHint().width();
  const int barHeight = horizontalScrollBar()->sizeHint().height();
  bool horz = horzRange > area.width();
  bool vert = vertRange > area.height();
  if (horz && !vert) vert = vertRange > area.height() - barHeight;
  if (vert && !horz) horz = horzRange > area.width() - barWidth;
  const int clientWidth = std::max(0, area.width() - (vert ? barWidth : 0));
  const int clientHeight = std::max(0, area.height() - (horz ? barHeight : 0));
  horizontalScrollBar()->setRange(0, std::max(0, horzRange - clientWidth));
  horizontalScrollBar()->setPageStep(clientWidth);
  verticalScrollBar()->setRange(0, std::max(0, vertRange - clientHeight));
  verticalScrollBar()->setPageStep(clientHeight);
  setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TScrollBox::Repaint() {
  viewport()->repaint();
}

void TScrollBox::AlignChildren() {
  if (Aligning_) return;
  Aligning_ = true;
  QRect area(-horizontalScrollBar()->value(), -verticalScrollBar()->value(),
             std::max(FromPixels(HorzRange_), viewport()->width()),
             std::max(FromPixels(VertRange_), viewport()->height()));
  // The children in the order the layout serves them; a child keeps its place among those
  // of the same alignment.
  std::vector<std::pair<TAlign, QWidget*>> children;
  for (QWidget* child : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (const auto align = AlignFromName(child->property("Align").toString())) {
      children.emplace_back(*align, child);
    }
  }
  std::stable_sort(children.begin(), children.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [align, child] : children) {
    switch (align) {
      case alBottom: {
        const int height = std::clamp(child->height(), 0, std::max(0, area.height()));
        child->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
        area.setBottom(area.bottom() - height);
        break;
      }
      case alRight: {
        const int width = std::clamp(child->width(), 0, std::max(0, area.width()));
        child->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
        area.setRight(area.right() - width);
        break;
      }
      case alClient:
        child->setGeometry(area);
        break;
    }
  }
  Aligning_ = false;
}

void TScrollBox::AdoptChildren() {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->property("Align").isValid()) continue;
    child->setParent(viewport());
    child->installEventFilter(this);
    child->show();
  }
  UpdateScrollBars();
  AlignChildren();
}

bool TScrollBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched->parent() == viewport()) AlignChildren();
  return QAbstractScrollArea::eventFilter(watched, event);
}

void TScrollBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ClientResized();
}

bool TScrollBox::viewportEvent(QEvent* event) {
  // The client area also changes when a scroll bar appears or goes.
  if (event->type() == QEvent::Resize) ClientResized();
  return QAbstractScrollArea::viewportEvent(event);
}

void TScrollBox::ClientResized() {
  const QSize client = viewport()->size();
  if (client == LastClient_) return;
  LastClient_ = client;
  UpdateScrollBars();
  AlignChildren();
  emit Resized();
}

void TScrollBox::scrollContentsBy(int, int) {
  AlignChildren();
}

void TScrollBox::paintEvent(QPaintEvent*) {}

}  // namespace tessarin::ui
