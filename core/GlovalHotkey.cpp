/*
 * Registers a global hotkey taken from the text in gHotKey, and makes each press of it pause or
 * resume the active variant. GlovalHotkeyStart makes the event receiver e, then calls
 * updatehotkeys. updatehotkeys parses the text through the kWords table and registers the key with
 * a fresh Hotkey held in h.
 */
#include "core/GlovalHotkey.h"

#include "core/DockMenu.h"
#include "core/MyMenubar.h"
#include "platform/Functions.h"

namespace GlovalHotkey {

// clang-format off
const std::array<Word, 68> kWords = {{
    {"command", true, 0x100}, {"shift", true, 0x200}, {"alphalock", true, 0x400},
    {"option", true, 0x800}, {"control", true, 0x1000}, {"right-shift", true, 0x2000},
    {"right-option", true, 0x4000}, {"right-control", true, 0x8000},
    {"esc", false, 53},
    {"main-1", false, 18}, {"main-2", false, 19}, {"main-3", false, 20}, {"main-4", false, 21},
    {"main-5", false, 23}, {"main-6", false, 22}, {"main-7", false, 26}, {"main-8", false, 28},
    {"main-9", false, 25}, {"main-0", false, 29},
    {"f1", false, 122}, {"f2", false, 120}, {"f3", false, 99}, {"f4", false, 118},
    {"f5", false, 96}, {"f6", false, 97}, {"f7", false, 98}, {"f8", false, 100},
    {"f9", false, 101}, {"f10", false, 109}, {"f11", false, 103}, {"f12", false, 111},
    {"f13", false, 105}, {"f14", false, 107}, {"f15", false, 113},
    {"tab", false, 48}, {"space", false, 49}, {"cursor-up", false, 126},
    {"cursor-down", false, 125}, {"cursor-left", false, 123}, {"cursor-right", false, 124},
    {"backspace", false, 51},
    {"return", false, 36}, {"enter", false, 36}, {"delete", false, 117}, {"help", false, 114},
    {"page-up", false, 116}, {"page-down", false, 121}, {"page-start", false, 115},
    {"page-end", false, 119}, {"tenkey-lock", false, 71},
    {"tenkey-1", false, 83}, {"tenkey-2", false, 84}, {"tenkey-3", false, 85},
    {"tenkey-4", false, 86}, {"tenkey-5", false, 87}, {"tenkey-6", false, 88},
    {"tenkey-7", false, 89}, {"tenkey-8", false, 91}, {"tenkey-9", false, 92},
    {"tenkey-0", false, 82},
    {"tenkey-=", false, 81}, {"tenkey-/", false, 75}, {"tenkey--", false, 78},
    {"tenkey-+", false, 69}, {"tenkey-enter", false, 76}, {"tenkey-return", false, 76},
    {"tenkey-,", false, 65}, {"tenkey-*", false, 67},
}};
// clang-format on

std::unique_ptr<Hotkey> h;
std::unique_ptr<Events> e;

// Splits the text at single spaces. Modifier words OR their bits into modifiers, and a key word
// sets keyCode, so the last key word wins. Unknown and empty fields are ignored. For example,
// "command shift f1" gives modifiers 0x100 | 0x200 = 0x300, with keyCode taken from the f1 entry.
Parsed Parse(const std::string& text) {
    Parsed p;
    std::size_t start = 0;
    // Using <= also processes a field that ends at the text's end. When end equals size, start
    // becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string field = text.substr(start, end - start);
        for (const Word& w : kWords) {
            if (!TextEquals(field, w.word))
                continue;
            if (w.modifier)
                p.modifiers |= w.value;
            else
                p.keyCode = w.value;
            // The first matching entry wins. Some words share a value, such as "return" and
            // "enter".
            break;
        }
        start = end + 1;
    }
    return p;
}

void updatehotkeys() {
    // The default is written back into gHotKey, not only used for this parse.
    if (gHotKey.empty())
        gHotKey = kDefaultHotKey;
    const Parsed p = Parse(gHotKey);
    // No entry in kWords has the value 0, so keyCode 0 means no key word was found. Modifiers
    // alone are not enough to register a hotkey.
    if (p.keyCode == 0) {
        // The registration made before stays in force.
        MsgBox(kNoKeyMessage);
        return;
    }
    // The key held before is given up before the new one is registered, so
    // that registering the same key again cannot be undone by the release.
    h = std::make_unique<Hotkey>();
    h->AddKey(p.keyCode, p.modifiers, OSTypeFromStringMBS("Vanu"), 0);
}

void GlovalHotkeyStart() {
    e = std::make_unique<Events>();
    e->init();
    updatehotkeys();
}

// Only the event receiver is released; h is left as it is.
void GlovalHotkeyStop() {
    e.reset();
}

void GlovalHotkeyRun() {
    // A menu position of 0 means the status-bar variant; any other value goes to the Dock variant.
    if (forPrefs::gMenuPosition == 0)
        MyMenubar::TogglePauseResume();
    else
        DockMenu::TogglePauseResume();
}

} // namespace GlovalHotkey

// The arguments are ignored, so any press delivered here toggles pause.
void Events::Event_HotKeyPressed(int, int) {
    GlovalHotkey::GlovalHotkeyRun();
}
