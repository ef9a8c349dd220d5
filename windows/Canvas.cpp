/*
 * A widget that paints a backdrop picture, then the subclass's Event_Paint, and passes left-button
 * press, drag and release to virtual handlers. DrawNow shows a picture at once by forcing a
 * synchronous repaint. DrawNow and paintEvent share immediate_, immediateAt_ and drawingNow_ to do
 * this. drawnSinceRepaint_ records that drawing until the next ordinary repaint.
 */
#include "windows/Canvas.h"

#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true); // erase the background before drawing
}

void Canvas::SetBackdrop(Picture* picture) {
    backdrop_ = picture;
    update();
}

void Canvas::Refresh() {
    repaint();
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Graphics g(&p, rect());
    g.DrawPicture(backdrop_, 0, 0);
    Event_Paint(g);
    // Only during DrawNow's repaint does the extra picture go over the backdrop and the
    // Event_Paint output. Any other repaint clears drawnSinceRepaint_.
    if (drawingNow_ && immediate_)
        g.DrawPicture(immediate_, immediateAt_.x(), immediateAt_.y());
    else
        drawnSinceRepaint_ = nullptr;
}

void Canvas::DrawNow(const Picture* picture, int x, int y) {
    // The count rises even for a null picture, which also resets drawnSinceRepaint_ to null.
    ++drawingsOutsidePaint_;
    drawnSinceRepaint_ = picture;
    if (!picture)
        return;
    // Qt draws only inside the paint cycle: run one now, with the picture on
    // top. The next ordinary repaint leaves it out again.
    immediate_ = picture;
    immediateAt_ = QPoint(x, y);
    drawingNow_ = true;
    // repaint() paints synchronously, so the flags are cleared only after paintEvent has used
    // them.
    repaint();
    drawingNow_ = false;
    immediate_ = nullptr;
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    const QPoint pos = e->position().toPoint();
    // Tracking starts only when the subclass accepts the press. A refused press is ignored so the
    // parent can take it, and the moves and release that follow are not passed on.
    tracking_ = Event_MouseDown(pos.x(), pos.y());
    e->setAccepted(tracking_);
}

void Canvas::mouseMoveEvent(QMouseEvent* e) {
    if (!tracking_)
        return;
    const QPoint pos = e->position().toPoint();
    Event_MouseDrag(pos.x(), pos.y());
}

void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    if (!tracking_ || e->button() != Qt::LeftButton)
        return;
    // Cleared before Event_MouseUp runs, so that handler sees tracking already ended.
    tracking_ = false;
    const QPoint pos = e->position().toPoint();
    Event_MouseUp(pos.x(), pos.y());
}
