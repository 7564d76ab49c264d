#include "qt/CanvasWidget.h"

#include <QMouseEvent>

#include "qt/Binder.h"
#include "qt/CanvasImage.h"

#include <QPainter>

#include <algorithm>

namespace korvane::qt {

CanvasWidget::CanvasWidget(form::Canvas& canvas, QWidget* parent)
    : QWidget(parent), canvas_(canvas), image_(canvas.pixelWidth(), canvas.pixelHeight(), QImage::Format_RGB32) {
    // The raster keeps its size; the widget takes the room the window gives it and stretches the
    // picture over it, so a large window shows a large graph.
    setMinimumSize(canvas.pixelWidth() * 3 / 4, canvas.pixelHeight() * 3 / 4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true); // the readouts follow the pointer
    setCursor(Qt::CrossCursor);
}

CanvasWidget* CanvasWidget::create(form::Canvas& canvas, QWidget* parent) {
    auto* w = new CanvasWidget(canvas, parent);
    bindCommon(w, canvas, [w](form::Prop p) {
        if (p == form::Prop::Content) {
            w->copy();
            w->update();
        }
    });
    return w;
}

void CanvasWidget::copy() { copyCanvas(canvas_, image_); }

void CanvasWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (size() == image_.size())
        p.drawImage(0, 0, image_);
    else
        p.drawImage(rect(), image_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace korvane::qt

namespace korvane::qt {

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPointF p = e->position();
    canvas_.mouseMove(int(p.x() * image_.width() / std::max(width(), 1)),
                      int(p.y() * image_.height() / std::max(height(), 1)));
    QWidget::mouseMoveEvent(e);
}

} // namespace korvane::qt
