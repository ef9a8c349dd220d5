#pragma once
// The shared settings properties and the settings file.

#include <cstdint>
#include <string>
#include <vector>

namespace forPrefs {

// 0: status-bar variant, 1: Dock variant. Not stored.
extern std::int32_t gMenuPosition;
// The pause/resume hotkey is enabled.
extern bool gUseHotekey;
// True while active, False while paused.
extern bool gVanuMoving;
// Set while one of the program's own windows was opened by a command.
extern bool gMyFrontMost;
// True: only the registered processes qualify; False: all but them.
extern bool gIsRegistNameSet;
// The registered process list (never absent).
extern std::vector<std::string> gRegistApp;

// Reads the settings file into the properties (first step of start-up).
void PrefsRead();
// Writes the properties into the settings file (at quit).
void PrefsWrite();

// Every property of this module back to its start value.
void ResetToStart();
// Releases the module's objects at process end, in their order.
void Release();

} // namespace forPrefs

namespace GlovalHotkey {
// The hotkey text, e.g. "command F14" (stored with the settings; the hotkey
// module in core/ owns its meaning).
extern std::string gHotKey;
} // namespace GlovalHotkey
