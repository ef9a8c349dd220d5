#include "core/MyMenubarIcons.h"

namespace MenuIcons {
// The bundle pictures are not offered yet: no picture.
QImage MenuIconON() {
    return {};
}
QImage MenuIconONmask() {
    return {};
}
QImage MenuIconOFF() {
    return {};
}
QImage MenuIconOFFmask() {
    return {};
}
} // namespace MenuIcons
