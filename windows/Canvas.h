#pragma once
// A control with a backdrop picture, a paint event and mouse events.
//
// A repaint erases the background, draws the backdrop at 0, 0 and then
// raises Paint. Drawing through Graphics() outside the paint cycle shows at
// once and is lost at the next repaint, which shows the backdrop again.

#include "platform/Picture.h"

#include <QWidget>

class Canvas : public QWidget {
    Q_OBJECT
  public:
    explicit Canvas(QWidget* parent = nullptr);

    Picture* Backdrop() const { return backdrop_; }
    void SetBackdrop(Picture* picture);

    // Redraws the control now, background first.
    void Refresh();

    // Draws the picture onto the control's surface now, at x, y, over what
    // it shows; nothing for a null picture.
    void DrawNow(const Picture* picture, int x = 0, int y = 0);

    // The picture most recently drawn outside the paint cycle (null when
    // none since the last repaint), and how many such drawings were made.
    const Picture* DrawnSinceRepaint() const { return drawnSinceRepaint_; }
    int DrawingsOutsidePaint() const { return drawingsOutsidePaint_; }

  protected:
    // Raised on every repaint after the backdrop has been drawn.
    virtual void Event_Paint(Graphics& /*g*/) {}
    virtual bool Event_MouseDown(int /*x*/, int /*y*/) { return false; }
    virtual void Event_MouseDrag(int /*x*/, int /*y*/) {}
    virtual void Event_MouseUp(int /*x*/, int /*y*/) {}

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    Picture* backdrop_ = nullptr;
    const Picture* immediate_ = nullptr;
    QPoint immediateAt_;
    bool drawingNow_ = false;
    bool tracking_ = false;
    const Picture* drawnSinceRepaint_ = nullptr;
    int drawingsOutsidePaint_ = 0;
};
