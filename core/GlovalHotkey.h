#pragma once
// The pause/resume hotkey.

#include "settings/forPrefs.h"

#include <string>

namespace GlovalHotkey {

// The hotkey text, GlovalHotkey::gHotKey, lives with the settings.

// Registers the key of the hotkey text in place of the earlier registration.
void updatehotkeys();
// Starts a new hotkey listener, then registers the hotkey text.
void GlovalHotkeyStart();
// Drops the hotkey listener; the registration stays.
void GlovalHotkeyStop();
// The pause/resume toggle.
void GlovalHotkeyRun();

} // namespace GlovalHotkey
