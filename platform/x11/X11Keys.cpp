/*
 * Translates the Mac virtual key codes and Carbon modifier masks of the hotkey word table into X
 * terms. A fixed table pairs each code with a keysym, an optional fallback keysym and the key's X
 * name and hotkey word. Lookups scan it linearly. xModifiersForCarbon builds an X modifier mask
 * from the fixed Shift, Lock and Control bits plus the Super and Alt bits in a ModifierBits value,
 * while hotKeyText renders a mask and key as the words the Preferences window uses.
 */
#include "platform/x11/X11Keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <utility>

namespace platform::x11 {

namespace {

// One row of the table: a Mac key code and the key it maps to.
struct Entry {
    std::uint32_t macKeyCode;
    KeyTarget key;
};

// Every key code of the hotkey word table ("return"/"enter" and
// "tenkey-enter"/"tenkey-return" share theirs; the first word names it).
constexpr Entry kKeys[] = {
    {53, {XK_Escape, 0, "Escape", "esc"}},
    {18, {XK_1, 0, "1", "main-1"}},
    {19, {XK_2, 0, "2", "main-2"}},
    {20, {XK_3, 0, "3", "main-3"}},
    {21, {XK_4, 0, "4", "main-4"}},
    {23, {XK_5, 0, "5", "main-5"}},
    {22, {XK_6, 0, "6", "main-6"}},
    {26, {XK_7, 0, "7", "main-7"}},
    {28, {XK_8, 0, "8", "main-8"}},
    {25, {XK_9, 0, "9", "main-9"}},
    {29, {XK_0, 0, "0", "main-0"}},
    {122, {XK_F1, 0, "F1", "F1"}},
    {120, {XK_F2, 0, "F2", "F2"}},
    {99, {XK_F3, 0, "F3", "F3"}},
    {118, {XK_F4, 0, "F4", "F4"}},
    {96, {XK_F5, 0, "F5", "F5"}},
    {97, {XK_F6, 0, "F6", "F6"}},
    {98, {XK_F7, 0, "F7", "F7"}},
    {100, {XK_F8, 0, "F8", "F8"}},
    {101, {XK_F9, 0, "F9", "F9"}},
    {109, {XK_F10, 0, "F10", "F10"}},
    {103, {XK_F11, 0, "F11", "F11"}},
    {111, {XK_F12, 0, "F12", "F12"}},
    {105, {XK_F13, XF86XK_Tools, "F13", "F13"}},
    {107, {XK_F14, XF86XK_Launch5, "F14", "F14"}},
    {113, {XK_F15, XF86XK_Launch6, "F15", "F15"}},
    {48, {XK_Tab, 0, "Tab", "tab"}},
    {49, {XK_space, 0, "space", "space"}},
    {126, {XK_Up, 0, "Up", "cursor-up"}},
    {125, {XK_Down, 0, "Down", "cursor-down"}},
    {123, {XK_Left, 0, "Left", "cursor-left"}},
    {124, {XK_Right, 0, "Right", "cursor-right"}},
    {51, {XK_BackSpace, 0, "BackSpace", "backspace"}},
    {36, {XK_Return, 0, "Return", "return"}},
    {117, {XK_Delete, 0, "Delete", "delete"}},
    // The Mac help key sits where PC keyboards have Insert.
    {114, {XK_Help, XK_Insert, "Help", "help"}},
    {116, {XK_Prior, 0, "Prior", "page-up"}},
    {121, {XK_Next, 0, "Next", "page-down"}},
    {115, {XK_Home, 0, "Home", "page-start"}},
    {119, {XK_End, 0, "End", "page-end"}},
    // The keypad's clear key sits where PC keyboards have Num Lock.
    {71, {XK_Num_Lock, 0, "Num_Lock", "tenkey-lock"}},
    {83, {XK_KP_1, 0, "KP_1", "tenkey-1"}},
    {84, {XK_KP_2, 0, "KP_2", "tenkey-2"}},
    {85, {XK_KP_3, 0, "KP_3", "tenkey-3"}},
    {86, {XK_KP_4, 0, "KP_4", "tenkey-4"}},
    {87, {XK_KP_5, 0, "KP_5", "tenkey-5"}},
    {88, {XK_KP_6, 0, "KP_6", "tenkey-6"}},
    {89, {XK_KP_7, 0, "KP_7", "tenkey-7"}},
    {91, {XK_KP_8, 0, "KP_8", "tenkey-8"}},
    {92, {XK_KP_9, 0, "KP_9", "tenkey-9"}},
    {82, {XK_KP_0, 0, "KP_0", "tenkey-0"}},
    {81, {XK_KP_Equal, 0, "KP_Equal", "tenkey-="}},
    {75, {XK_KP_Divide, 0, "KP_Divide", "tenkey-/"}},
    {78, {XK_KP_Subtract, 0, "KP_Subtract", "tenkey--"}},
    {69, {XK_KP_Add, 0, "KP_Add", "tenkey-+"}},
    {76, {XK_KP_Enter, 0, "KP_Enter", "tenkey-enter"}},
    {65, {XK_KP_Decimal, XK_KP_Separator, "KP_Decimal", "tenkey-,"}},
    {67, {XK_KP_Multiply, 0, "KP_Multiply", "tenkey-*"}},
};

} // namespace

// Linear scan over the table; for example 96 yields the F5 entry, and a code the table lacks
// yields nullopt.
std::optional<KeyTarget> keyForMacKeyCode(std::uint32_t macKeyCode) {
    for (const auto& e : kKeys)
        if (e.macKeyCode == macKeyCode)
            return e.key;
    return std::nullopt;
}

// Modifiers appear in the table's order, not in bit order. For example, 0x200|0x100 with F5 gives
// "command shift F5"; a zero mask gives just the key's word.
std::string hotKeyText(const KeyTarget& key, std::uint32_t carbonMask) {
    // The modifier words in the order the Preferences window writes them,
    // then those it has no check box for.
    static constexpr std::pair<std::uint32_t, const char*> kModifiers[] = {
        {0x100, "command"},       {0x800, "option"},         {0x1000, "control"},
        {0x200, "shift"},         {0x400, "alphalock"},      {0x2000, "right-shift"},
        {0x4000, "right-option"}, {0x8000, "right-control"},
    };
    std::string text;
    for (const auto& [bit, word] : kModifiers)
        if (carbonMask & bit)
            text.append(word).append(" ");
    return text.append(key.word);
}

std::uint16_t xModifiersForCarbon(std::uint32_t carbonMask, const ModifierBits& bits) {
    // The X core modifier bits for Shift, Lock and Control are fixed by the protocol, so only
    // Super and Alt come from bits.
    constexpr std::uint16_t kShift = 1 << 0, kLock = 1 << 1, kControl = 1 << 2;
    std::uint16_t m = 0;
    // With default bits, a mask of 0x100|0x800 gives 0x40|0x08 = 0x48.
    if (carbonMask & 0x100)
        m |= bits.super;
    // The left-hand bit 0x200 and right-hand bit 0x2000 both map to Shift, because X has one bit
    // per modifier.
    if (carbonMask & (0x200 | 0x2000))
        m |= kShift;
    if (carbonMask & 0x400)
        m |= kLock;
    if (carbonMask & (0x800 | 0x4000))
        m |= bits.alt;
    if (carbonMask & (0x1000 | 0x8000))
        m |= kControl;
    // Carbon bits outside the five tests, such as 0x80, contribute nothing.
    return m;
}

} // namespace platform::x11
