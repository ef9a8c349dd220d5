/*
 * Supports only the "size" tag. It checks the tag, the byte count and the value range, then sets
 * the control's font pixel size from ControlSizeFontPixels. It records the value in a dynamic
 * widget property that ControlSizeOf reads back.
 */
#include "platform/SetControlData.h"

#include "platform/Functions.h"

#include <QVariant>
#include <QWidget>

#include <cstring>

namespace {
const char* const kSizeProperty = "vanuControlSize";
}

int ControlSizeFontPixels(std::uint16_t size) {
    switch (size) {
    case kControlSizeSmall:
        return 10;
    case kControlSizeMini:
        return 9;
    case kControlSizeLarge:
        return 14;
    default:
        // Normal (0) and any value outside the enum get 13 pixels.
        return 13;
    }
}

OSStatus SetControlData(QWidget* control, std::int16_t /*part*/, std::uint32_t tag,
                        std::size_t size, const void* data) {
    if (!control || !data)
        return paramErr;
    if (tag != OSTypeFromStringMBS("size"))
        return errDataNotSupported;
    if (size != sizeof(std::uint16_t))
        return paramErr;
    std::uint16_t value = 0;
    // memcpy reads the caller's bytes without relying on the alignment of data.
    std::memcpy(&value, data, sizeof value);
    // Mini (3) is the highest enum value, so larger values are rejected before the font changes.
    if (value > kControlSizeMini)
        return paramErr;
    QFont font = control->font();
    font.setPixelSize(ControlSizeFontPixels(value));
    control->setFont(font);
    control->setProperty(kSizeProperty, QVariant::fromValue<uint>(value));
    return noErr;
}

std::uint16_t ControlSizeOf(const QWidget* control) {
    const QVariant v = control ? control->property(kSizeProperty) : QVariant();
    // An unset property is invalid, which is how a control that was never sized reports normal.
    return v.isValid() ? std::uint16_t(v.toUInt()) : std::uint16_t(kControlSizeNormal);
}
