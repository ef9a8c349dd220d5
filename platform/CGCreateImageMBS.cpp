/*
 * Forwards to MaskedImage, which combines the picture with its mask.
 */
#include "platform/CGCreateImageMBS.h"

#include "platform/NSImageMBS.h"

QImage CGCreateImageMBS(const QImage& picture, const QImage& mask) {
    return MaskedImage(picture, mask);
}
