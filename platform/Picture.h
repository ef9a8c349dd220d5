#pragma once
// A picture of the application framework: an image that can carry a mask
// (a grey picture of the same size: black opaque, white transparent), and
// the drawing context the framework hands to drawing code.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <memory>

class Graphics;

class Picture : public QImage {
  public:
    using QImage::QImage;
    explicit Picture(const QImage& image) : QImage(image) {}
    ~Picture();

    int Width() const { return width(); }
    int Height() const { return height(); }

    // The picture's mask; with create, a picture without one gets a new,
    // fully opaque (black) mask of its size. Null without a mask otherwise.
    Picture* Mask(bool create);
    bool HasMask() const { return mask_ != nullptr; }

    // The picture as it shows: its mask applied as transparency.
    QImage Masked() const;

    // A drawing context onto the picture itself.
    Graphics DrawingContext();

  private:
    std::unique_ptr<Picture> mask_;
};

class Graphics {
  public:
    // Draws onto an image for the life of this object.
    explicit Graphics(QImage* target);
    // Draws with a painter owned elsewhere, into the given area (a list
    // cell, a control's surface): coordinates are relative to its corner.
    Graphics(QPainter* painter, const QRect& area);
    Graphics(Graphics&&) noexcept;
    ~Graphics();

    int Width() const { return area_.width(); }
    int Height() const { return area_.height(); }

    QColor ForeColor = Qt::black;
    void FillRect(int x, int y, int width, int height);
    // The whole picture at its own size, top-left corner at x, y, with its
    // mask applied; nothing for a null picture.
    void DrawPicture(const Picture* picture, int x, int y);

  private:
    std::unique_ptr<QPainter> own_;
    QPainter* painter_ = nullptr;
    QRect area_;
};
