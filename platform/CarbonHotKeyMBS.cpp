#include "platform/CarbonHotKeyMBS.h"

#include "platform/Desktop.h"

CarbonHotKeyMBS::~CarbonHotKeyMBS() {
    RemoveKey();
}

void CarbonHotKeyMBS::AddKey(std::uint32_t keycode, std::uint32_t keymodifier,
                             std::uint32_t hotkeysignature, std::uint32_t hotkeyid) {
    RemoveKey();
    keyCode_ = keycode;
    modifiers_ = keymodifier;
    desktop_ = platform::desktop();
    if (desktop_)
        registration_ = desktop_->registerHotKey(keycode, keymodifier, hotkeysignature, hotkeyid);
}

void CarbonHotKeyMBS::RemoveKey() {
    // A registration belongs to the desktop that made it; once another
    // desktop is installed (or none) there is nothing left to give up.
    if (registration_ > 0 && desktop_ && platform::desktop() == desktop_)
        desktop_->unregisterHotKey(registration_);
    registration_ = 0;
    desktop_ = nullptr;
}
