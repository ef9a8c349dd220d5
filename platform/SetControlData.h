#pragma once
// Control data of the desktop's control toolkit, for a control of ours.
// Offered: the tag "size" (the control size, one unsigned 16-bit value in
// the machine's byte order): 0 regular, 1 small, 2 large, 3 mini. A control
// shows its size by the pixel size of its font.

#include <cstddef>
#include <cstdint>

class QWidget;

using OSStatus = std::int32_t;
inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus errDataNotSupported = -30583;
inline constexpr OSStatus paramErr = -50;

enum ControlSize : std::uint16_t {
    kControlSizeNormal = 0,
    kControlSizeSmall = 1,
    kControlSizeLarge = 2,
    kControlSizeMini = 3,
};

// The font pixel size for each control size.
int ControlSizeFontPixels(std::uint16_t size);

OSStatus SetControlData(QWidget* control, std::int16_t part, std::uint32_t tag, std::size_t size,
                        const void* data);

// The size last set on the control; kControlSizeNormal when never set.
std::uint16_t ControlSizeOf(const QWidget* control);
