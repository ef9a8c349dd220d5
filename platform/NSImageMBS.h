#pragma once
// An image made from a picture and its mask, as the status bar shows it.

#include <QImage>

// The picture with the mask's meaning applied: where the mask is black the
// picture is opaque, where it is white transparent, grey in between. A null
// mask leaves the picture opaque; a null picture gives a null image.
QImage MaskedImage(const QImage& picture, const QImage& mask);

class NSImageMBS {
  public:
    NSImageMBS() = default;
    // No picture (null) makes an empty image; no mask leaves it opaque.
    NSImageMBS(const QImage* picture, const QImage* mask)
        : image_(picture ? MaskedImage(*picture, mask ? *mask : QImage()) : QImage()) {}

    const QImage& image() const { return image_; }
    bool IsEmpty() const { return image_.isNull(); }

  private:
    QImage image_;
};
