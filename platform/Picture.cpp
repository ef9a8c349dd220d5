/*
 * Gives a picture an optional, owned mask picture and applies it on demand: Masked() turns the
 * mask's inverted grey into alpha, and DrawPicture draws that result. Graphics either owns a
 * painter on an image or borrows one together with an area. FillRect and DrawPicture shift their
 * coordinates by that area's corner.
 */
#include "platform/Picture.h"

Picture::~Picture() = default;

Picture* Picture::Mask(bool create) {
    // A null picture never gets a mask, having no size to give one; without create the call only
    // looks.
    if (!mask_ && create && !isNull()) {
        mask_ = std::make_unique<Picture>(size(), QImage::Format_RGB32);
        mask_->fill(Qt::black);
    }
    return mask_.get();
}

QImage Picture::Masked() const {
    // Without a mask the picture comes back unchanged, with whatever alpha it already has.
    if (isNull() || !mask_)
        return *this;
    QImage out = convertToFormat(QImage::Format_ARGB32);
    const QImage m = mask_->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* mrow =
            y < m.height() ? reinterpret_cast<const QRgb*>(m.constScanLine(y)) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            // Outside the mask counts as opaque.
            const int alpha = mrow && x < m.width() ? 255 - qGray(mrow[x]) : 255;
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), alpha);
        }
    }
    return out;
}

Graphics Picture::DrawingContext() {
    return Graphics(this);
}

// A painter is made only for a non-null image; otherwise painter_ stays null and every drawing
// call does nothing.
Graphics::Graphics(QImage* target)
    : own_(target && !target->isNull() ? std::make_unique<QPainter>(target) : nullptr),
      painter_(own_.get()), area_(target ? target->rect() : QRect()) {}

Graphics::Graphics(QPainter* painter, const QRect& area) : painter_(painter), area_(area) {}

Graphics::Graphics(Graphics&&) noexcept = default;
Graphics::~Graphics() = default;

void Graphics::FillRect(int x, int y, int width, int height) {
    if (painter_)
        painter_->fillRect(QRect(area_.x() + x, area_.y() + y, width, height), ForeColor);
}

void Graphics::DrawPicture(const Picture* picture, int x, int y) {
    if (painter_ && picture && !picture->isNull())
        painter_->drawImage(QPoint(area_.x() + x, area_.y() + y), picture->Masked());
}
