#include "platform/x11/X11Keys.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace platform::x11 {

namespace {

struct Entry {
    std::uint32_t macKeyCode;
    KeyTarget key;
};

// Every key code of the hotkey word table ("return"/"enter" and
// "tenkey-enter"/"tenkey-return" share theirs).
constexpr Entry kKeys[] = {
    {53, {XK_Escape, 0, "Escape"}},
    {18, {XK_1, 0, "1"}},
    {19, {XK_2, 0, "2"}},
    {20, {XK_3, 0, "3"}},
    {21, {XK_4, 0, "4"}},
    {23, {XK_5, 0, "5"}},
    {22, {XK_6, 0, "6"}},
    {26, {XK_7, 0, "7"}},
    {28, {XK_8, 0, "8"}},
    {25, {XK_9, 0, "9"}},
    {29, {XK_0, 0, "0"}},
    {122, {XK_F1, 0, "F1"}},
    {120, {XK_F2, 0, "F2"}},
    {99, {XK_F3, 0, "F3"}},
    {118, {XK_F4, 0, "F4"}},
    {96, {XK_F5, 0, "F5"}},
    {97, {XK_F6, 0, "F6"}},
    {98, {XK_F7, 0, "F7"}},
    {100, {XK_F8, 0, "F8"}},
    {101, {XK_F9, 0, "F9"}},
    {109, {XK_F10, 0, "F10"}},
    {103, {XK_F11, 0, "F11"}},
    {111, {XK_F12, 0, "F12"}},
    {105, {XK_F13, XF86XK_Tools, "F13"}},
    {107, {XK_F14, XF86XK_Launch5, "F14"}},
    {113, {XK_F15, XF86XK_Launch6, "F15"}},
    {48, {XK_Tab, 0, "Tab"}},
    {49, {XK_space, 0, "space"}},
    {126, {XK_Up, 0, "Up"}},
    {125, {XK_Down, 0, "Down"}},
    {123, {XK_Left, 0, "Left"}},
    {124, {XK_Right, 0, "Right"}},
    {51, {XK_BackSpace, 0, "BackSpace"}},
    {36, {XK_Return, 0, "Return"}},
    {117, {XK_Delete, 0, "Delete"}},
    // The Mac help key sits where PC keyboards have Insert.
    {114, {XK_Help, XK_Insert, "Help"}},
    {116, {XK_Prior, 0, "Prior"}},
    {121, {XK_Next, 0, "Next"}},
    {115, {XK_Home, 0, "Home"}},
    {119, {XK_End, 0, "End"}},
    // The keypad's clear key sits where PC keyboards have Num Lock.
    {71, {XK_Num_Lock, 0, "Num_Lock"}},
    {83, {XK_KP_1, 0, "KP_1"}},
    {84, {XK_KP_2, 0, "KP_2"}},
    {85, {XK_KP_3, 0, "KP_3"}},
    {86, {XK_KP_4, 0, "KP_4"}},
    {87, {XK_KP_5, 0, "KP_5"}},
    {88, {XK_KP_6, 0, "KP_6"}},
    {89, {XK_KP_7, 0, "KP_7"}},
    {91, {XK_KP_8, 0, "KP_8"}},
    {92, {XK_KP_9, 0, "KP_9"}},
    {82, {XK_KP_0, 0, "KP_0"}},
    {81, {XK_KP_Equal, 0, "KP_Equal"}},
    {75, {XK_KP_Divide, 0, "KP_Divide"}},
    {78, {XK_KP_Subtract, 0, "KP_Subtract"}},
    {69, {XK_KP_Add, 0, "KP_Add"}},
    {76, {XK_KP_Enter, 0, "KP_Enter"}},
    {65, {XK_KP_Decimal, XK_KP_Separator, "KP_Decimal"}},
    {67, {XK_KP_Multiply, 0, "KP_Multiply"}},
};

} // namespace

std::optional<KeyTarget> keyForMacKeyCode(std::uint32_t macKeyCode) {
    for (const auto& e : kKeys)
        if (e.macKeyCode == macKeyCode)
            return e.key;
    return std::nullopt;
}

std::uint16_t xModifiersForCarbon(std::uint32_t carbonMask, const ModifierBits& bits) {
    constexpr std::uint16_t kShift = 1 << 0, kLock = 1 << 1, kControl = 1 << 2;
    std::uint16_t m = 0;
    if (carbonMask & 0x100)
        m |= bits.super;
    if (carbonMask & (0x200 | 0x2000))
        m |= kShift;
    if (carbonMask & 0x400)
        m |= kLock;
    if (carbonMask & (0x800 | 0x4000))
        m |= bits.alt;
    if (carbonMask & (0x1000 | 0x8000))
        m |= kControl;
    return m;
}

} // namespace platform::x11
