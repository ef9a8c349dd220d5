#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11Keys.h"
#include "platform/x11/X11Reply.h"

#include <algorithm>
#include <set>

#include <cstdio>
#include <cstdlib>

namespace platform::x11 {

namespace {
constexpr std::uint16_t kLockMask = XCB_MOD_MASK_LOCK;
}

// Global hot keys: a key grab on the root window for each combination of
// the lock keys, kept in step with the keyboard mapping.

void X11Desktop::readModifierBits() {
    modBits_ = ModifierBits{};
    Reply<xcb_get_modifier_mapping_reply_t> r(
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
    if (!r)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r.get());
    const int per = r->keycodes_per_modifier;
    bool super = false, alt = false, num = false;
    // Shift, Lock and Control are fixed; Mod1 to Mod5 hold what the keymap
    // puts there.
    for (int mod = 3; mod < 8; ++mod) {
        for (int k = 0; k < per; ++k) {
            xcb_keycode_t kc = codes[mod * per + k];
            if (kc == 0)
                continue;
            for (int col = 0; col < 2; ++col) {
                xcb_keysym_t sym = xcb_key_symbols_get_keysym(keysyms_, kc, col);
                auto bit = std::uint16_t(1 << mod);
                if (!super && (sym == 0xffeb || sym == 0xffec)) { // Super_L, Super_R
                    modBits_.super = bit;
                    super = true;
                }
                if (!alt && (sym == 0xffe9 || sym == 0xffea)) { // Alt_L, Alt_R
                    modBits_.alt = bit;
                    alt = true;
                }
                if (!num && sym == 0xff7f) { // Num_Lock
                    modBits_.numLock = bit;
                    num = true;
                }
            }
        }
    }
}

std::vector<std::uint16_t> X11Desktop::lockCombinations(std::uint16_t required) const {
    std::vector<std::uint16_t> locks;
    for (std::uint16_t l : {kLockMask, modBits_.numLock})
        if (!(required & l))
            locks.push_back(l);
    std::vector<std::uint16_t> combos{0};
    for (auto l : locks) {
        auto n = combos.size();
        for (std::size_t i = 0; i < n; ++i)
            combos.push_back(std::uint16_t(combos[i] | l));
    }
    return combos;
}

void X11Desktop::grab(int registration, HotKey& k) {
    (void)registration;
    k.xModifiers = xModifiersForCarbon(k.carbonModifiers, modBits_);
    k.keycodes.clear();
    // The physical key: the one that gives the keysym, else the one that
    // the usual keymaps give the key's other keysym.
    for (auto sym : {k.key.keysym, k.key.fallbackKeysym}) {
        if (sym == 0 || !k.keycodes.empty())
            continue;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keysyms_, sym);
        for (auto* p = codes; p && *p != XCB_NO_SYMBOL; ++p)
            if (std::find(k.keycodes.begin(), k.keycodes.end(), *p) == k.keycodes.end())
                k.keycodes.push_back(*p);
        std::free(codes);
    }
    if (k.keycodes.empty()) {
        if (!k.reportedMissing)
            std::fprintf(stderr,
                         "%s: no key of this keyboard gives %s; the hot key waits for "
                         "a keyboard that has it\n",
                         appName_.c_str(), k.key.name);
        k.reportedMissing = true;
        return;
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (auto kc : k.keycodes)
        for (auto lock : lockCombinations(k.xModifiers))
            cookies.push_back(xcb_grab_key_checked(c_, 1, root_, std::uint16_t(k.xModifiers | lock),
                                                   kc, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool taken = false;
    for (auto ck : cookies) {
        if (xcb_generic_error_t* e = xcb_request_check(c_, ck)) {
            taken |= e->error_code == XCB_ACCESS;
            std::free(e);
        }
    }
    k.taken = taken;
    if (taken && !k.reportedTaken)
        std::fprintf(stderr, "%s: another program holds the hot key %s\n", appName_.c_str(),
                     hotKeyText(k.key, k.carbonModifiers).c_str());
    k.reportedTaken |= taken;
}

void X11Desktop::retryTakenHotKeys() {
    // A key that another program held may be free now: that program may
    // have let it go or ended. Asked again at each switch of application.
    bool any = false;
    for (auto& [reg, k] : hotKeys_)
        if (k.taken) {
            grab(reg, k);
            any = true;
        }
    if (any)
        xcb_flush(c_);
}

void X11Desktop::ungrab(int registration, const HotKey& k) {
    for (auto kc : k.keycodes) {
        // Another registration of the same key keeps the grab.
        bool shared = false;
        for (const auto& [reg, other] : hotKeys_)
            if (reg != registration && other.xModifiers == k.xModifiers &&
                std::find(other.keycodes.begin(), other.keycodes.end(), kc) != other.keycodes.end())
                shared = true;
        if (shared)
            continue;
        for (auto lock : lockCombinations(k.xModifiers))
            xcb_ungrab_key(c_, kc, root_, std::uint16_t(k.xModifiers | lock));
    }
}

int X11Desktop::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                               std::uint32_t signature, std::uint32_t id) {
    auto key = keyForMacKeyCode(keyCode);
    if (!key)
        return 0;
    HotKey k;
    k.signature = signature;
    k.id = id;
    k.key = *key;
    k.carbonModifiers = modifiers;
    int reg = nextHotKey_++;
    grab(reg, k);
    hotKeys_[reg] = k;
    xcb_flush(c_);
    scheduleDrain();
    return reg;
}

void X11Desktop::unregisterHotKey(int registration) {
    auto it = hotKeys_.find(registration);
    if (it == hotKeys_.end())
        return;
    HotKey k = it->second;
    hotKeys_.erase(it);
    ungrab(registration, k);
    xcb_flush(c_);
}

void X11Desktop::handleKeyPress(xcb_keycode_t keycode, std::uint16_t state) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hits;
    for (const auto& [reg, k] : hotKeys_) {
        if (std::find(k.keycodes.begin(), k.keycodes.end(), keycode) == k.keycodes.end())
            continue;
        std::uint16_t ignored = 0;
        for (auto l : lockCombinations(k.xModifiers))
            ignored |= l;
        if ((state & 0xff & ~ignored) == k.xModifiers)
            hits.emplace_back(k.signature, k.id);
    }
    // A handler may change the registrations: deliver from a copy.
    for (auto [sig, id] : hits)
        events().hotKeyPressed(sig, id);
}

void X11Desktop::handleMappingChange() {
    // The keys are grabbed for the new mapping before those it no longer
    // gives are let go, so that a hot key whose key stays where it was is
    // grabbed all the way through: the keyboard's mapping changes under a
    // press too (XTEST typing switches the keyboard to its own device's
    // mapping as it starts), and a press between a release and the new grab
    // went to another program. Grabbing again what the program holds
    // already only renews the grab.
    using Combination = std::pair<xcb_keycode_t, std::uint16_t>;
    auto combinations = [this](const HotKey& k, std::set<Combination>& into) {
        for (auto kc : k.keycodes)
            for (auto lock : lockCombinations(k.xModifiers))
                into.emplace(kc, std::uint16_t(k.xModifiers | lock));
    };
    std::set<Combination> before, after;
    for (const auto& [reg, k] : hotKeys_)
        combinations(k, before);
    readModifierBits();
    for (auto& [reg, k] : hotKeys_) {
        grab(reg, k);
        combinations(k, after);
    }
    for (const auto& [kc, modifiers] : before)
        if (!after.count({kc, modifiers}))
            xcb_ungrab_key(c_, kc, root_, modifiers);
    xcb_flush(c_);
}

} // namespace platform::x11
