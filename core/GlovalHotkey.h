#pragma once
// The pause/resume hotkey: the hotkey text, its registration with the
// desktop, the listener for its presses and the toggle they run.

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/CarbonHotKeyMBS.h"
#include "settings/forPrefs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The hotkey listener: every press of a registered hot key toggles.
class Events : public CarbonApplicationEventsMBS {
  public:
    virtual void Event_HotKeyPressed(int signature, int id);
    // Starts listening.
    void init() { Listen(); }

    void HotKeyPressed(int signature, int id) override { Event_HotKeyPressed(signature, id); }
};

// One registered hot key; releasing it ends the registration.
class Hotkey : public CarbonHotKeyMBS {};

namespace GlovalHotkey {

// The hotkey text, GlovalHotkey::gHotKey, lives with the settings.

// The text that stands in for an empty hotkey text.
inline constexpr const char* kDefaultHotKey = "command F14";
// Shown when the hotkey text names no key.
inline constexpr const char* kNoKeyMessage = "Key が設定されていません。";

// One word of the hotkey text: a modifier word adds its mask, a key word
// sets the key code. The table is searched in its order.
struct Word {
    const char* word;
    bool modifier;
    std::uint32_t value; // modifier mask or Mac virtual key code
};
extern const std::array<Word, 68> kWords;

// What a hotkey text names; keyCode 0: no key word.
struct Parsed {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
};
// Reads a hotkey text: blank-separated words, letter case ignored, unknown
// and empty words skipped, the last key word counting.
Parsed Parse(const std::string& text);

// The current registration (null until a text with a key word was
// registered) and the listener (null while the hotkey is off).
extern std::unique_ptr<Hotkey> h;
extern std::unique_ptr<Events> e;

// Registers the key of the hotkey text in place of the earlier registration.
void updatehotkeys();
// Starts a new hotkey listener, then registers the hotkey text.
void GlovalHotkeyStart();
// Drops the hotkey listener; the registration stays.
void GlovalHotkeyStop();
// The pause/resume toggle.
void GlovalHotkeyRun();

} // namespace GlovalHotkey
