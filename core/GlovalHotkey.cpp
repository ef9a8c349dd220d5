#include "core/GlovalHotkey.h"

namespace GlovalHotkey {

// Not offered yet: the hotkey does nothing.
void updatehotkeys() {}
void GlovalHotkeyStart() {}
void GlovalHotkeyStop() {}
void GlovalHotkeyRun() {}

} // namespace GlovalHotkey
