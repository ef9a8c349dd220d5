#pragma once
// A desktop image from a picture and a mask picture: opaque where the mask
// is black, transparent where it is white (blank).

#include <QImage>

QImage CGCreateImageMBS(const QImage& picture, const QImage& mask);
