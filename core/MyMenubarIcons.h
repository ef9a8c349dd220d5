#pragma once
// The status-bar icons as images: the bundle pictures, or a null image
// (no picture) while a file cannot be loaded.

#include <QImage>

namespace MenuIcons {
QImage MenuIconON();
QImage MenuIconONmask();
QImage MenuIconOFF();
QImage MenuIconOFFmask();
} // namespace MenuIcons
