/*
 * Builds an ARGB32 copy of a picture whose alpha is scaled, pixel by pixel, by the inverted grey
 * level of the mask.
 */
#include "platform/NSImageMBS.h"

#include <QColor>

QImage MaskedImage(const QImage& picture, const QImage& mask) {
    if (picture.isNull())
        return {};
    // Converting first gives every pixel an alpha channel to scale, and this converted copy is
    // also what a null mask returns.
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (mask.isNull())
        return out;
    const QImage m = mask.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* mline =
            y < m.height() ? reinterpret_cast<const QRgb*>(m.constScanLine(y)) : nullptr;
        for (int x = 0; x < out.width(); ++x) {
            // Outside the mask counts as blank, that is transparent.
            const int opacity = mline && x < m.width() ? 255 - qGray(mline[x]) : 0;
            const QRgb p = line[x];
            // Alpha is multiplied, not replaced: a pixel of alpha 128 under mask grey 128 (opacity
            // 127) ends at 128*127/255 = 63.
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) * opacity / 255);
        }
    }
    return out;
}
