#pragma once
// The shared settings properties and the settings file.

#include "settings/Dictionary.h"
#include "settings/FolderItem.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace forPrefs {

// The most bytes the settings take, read or written. A settings file larger
// than this is not read (it counts as unreadable); one whose settings would
// be written larger is not accepted; and settings that would be written
// larger are not written at quit (the file stays as it was). So every file
// the program writes, it reads back.
inline constexpr std::size_t kMaxSettingsFileSize = std::size_t(4) << 20;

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

// The settings dictionary: null at start; a new one just before a file is
// loaded and just before the file is written.
extern std::shared_ptr<Dictionary> PrefDict;
// The registered names joined with ":", as last read.
extern std::string gRegistrationNames;

// Reads the settings file into the properties (first step of start-up).
void PrefsRead();
// Writes the properties into the settings file (at quit).
void PrefsWrite();
// The defaults: active, exclusion mode, no joined names, hotkey enabled with
// "command F14". The registered process list is left as it is.
void SetDefault();
// Creates the folders "vesparin" and "Vanu" in the Preferences folder where
// missing.
void MakeMyPrefsFolder();
// Takes the values of the loaded settings dictionary into the properties.
void DistionaryRead();
// Builds a new settings dictionary from the current values.
void DistionaryWrite();

// The user's Preferences folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config; null when neither can be formed.
std::shared_ptr<FolderItem> PreferencesFolder();
// The settings file: vesparin/Vanu/Vanu.plist in the Preferences folder.
std::shared_ptr<FolderItem> SettingsFile();

// Every property of this module back to its start value.
void ResetToStart();
// Release of the module's objects at process end, one property each.
void ReleasePrefDict();
void ReleaseRegistrationNames();
// Releases the registered process list.
void Release();

} // namespace forPrefs

namespace GlovalHotkey {
// The hotkey text, e.g. "command F14" (stored with the settings; the hotkey
// module in core/ owns its meaning).
extern std::string gHotKey;
} // namespace GlovalHotkey
