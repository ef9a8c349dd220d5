#pragma once
// Hot keys on X11: the Mac key codes and Carbon modifier masks of the
// hotkey word table turned into X keysyms and X modifier masks.

#include <cstdint>
#include <optional>
#include <string>

namespace platform::x11 {

struct KeyTarget {
    std::uint32_t keysym = 0;
    // The keysym that common keymaps give the same physical key when no
    // key has the first one (Debian's X keymap gives <FK14> XF86Launch5,
    // and no key F14), or 0.
    std::uint32_t fallbackKeysym = 0;
    const char* name = "";
    // The key's word in the hotkey text, as the Preferences window shows it
    // ("F5", "tenkey-0", "main-1"; the word table's own for the others).
    const char* word = "";
};

// The key of a Mac virtual key code of the hotkey word table; nullopt for a
// code the table does not have.
std::optional<KeyTarget> keyForMacKeyCode(std::uint32_t macKeyCode);

// The hot key in the words of the hotkey text, as the Preferences window
// writes it: "command option control shift F5" for all four of its modifiers.
std::string hotKeyText(const KeyTarget& key, std::uint32_t carbonMask);

// Which X modifier bits hold Super, Alt and NumLock on this keyboard (from
// the modifier mapping); the usual assignment until it is read.
struct ModifierBits {
    std::uint16_t super = 1 << 6;   // Mod4
    std::uint16_t alt = 1 << 3;     // Mod1
    std::uint16_t numLock = 1 << 4; // Mod2
};

// Carbon modifier mask -> X modifier mask: command -> Super, option -> Alt,
// control -> Control, shift -> Shift, alphalock -> Lock; the right-hand
// modifiers as the left-hand ones. Bits outside the table are ignored.
std::uint16_t xModifiersForCarbon(std::uint32_t carbonMask, const ModifierBits& bits);

} // namespace platform::x11
