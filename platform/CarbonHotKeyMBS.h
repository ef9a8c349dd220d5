#pragma once
// One global hot key registered with the desktop. The registration lasts as
// long as the object: releasing the object ends it.

#include <cstdint>

namespace platform {
class Desktop;
}

class CarbonHotKeyMBS {
  public:
    CarbonHotKeyMBS() = default;
    virtual ~CarbonHotKeyMBS();
    CarbonHotKeyMBS(const CarbonHotKeyMBS&) = delete;
    CarbonHotKeyMBS& operator=(const CarbonHotKeyMBS&) = delete;

    // Registers a Mac virtual key code with a Carbon modifier mask. A key
    // registered before through this object is given up first.
    virtual void AddKey(std::uint32_t keycode, std::uint32_t keymodifier,
                        std::uint32_t hotkeysignature, std::uint32_t hotkeyid);
    // Gives up the registration, if any.
    virtual void RemoveKey();

    // The desktop's registration number, 0 while nothing is registered.
    int Registration() const { return registration_; }
    std::uint32_t KeyCode() const { return keyCode_; }
    std::uint32_t Modifiers() const { return modifiers_; }

  private:
    platform::Desktop* desktop_ = nullptr; // where the key was registered
    int registration_ = 0;
    std::uint32_t keyCode_ = 0;
    std::uint32_t modifiers_ = 0;
};
