#include "windows/ControlSizeSmall.h"

#include "platform/Functions.h"
#include "platform/SetControlData.h"
#include "settings/MemoryBlock.h"

#include <cstring>

namespace Globals {

void SetControlSizeSmall(QWidget* control) {
    // One unsigned 16-bit value in the machine's byte order: 1, small.
    MemoryBlock mb(2);
    const std::uint16_t small = kControlSizeSmall;
    std::memcpy(mb.Bytes().data(), &small, sizeof small);
    // The result is not looked at.
    SetControlData(control, 0, OSTypeFromStringMBS("size"), mb.Size(), mb.Bytes().data());
}

} // namespace Globals
