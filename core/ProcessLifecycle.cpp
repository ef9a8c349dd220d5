/*
 * Resets or releases the program's module-level state: the hotkey listener and registration, the
 * preferences, the application-event listener, the Dock menu and the status-bar menu.
 */
#include "core/ProcessLifecycle.h"

#include "core/ApplicationEvents.h"
#include "core/DockMenu.h"
#include "core/GlovalHotkey.h"
#include "core/MyMenubar.h"
#include "platform/Desktop.h"
#include "settings/forPrefs.h"

void ResetModuleProperties() {
    // The hotkey listener is dropped before the registration, in both functions.
    GlovalHotkey::e.reset();
    GlovalHotkey::h.reset();
    forPrefs::ResetToStart();
    ApplicationEvents::aevents.reset();
    DockMenu::Reset();
    MyMenubar::Reset();
}

namespace {
template <typename F> void release(const char* name, F&& f) {
    // Each step is traced before it runs, so a simulated desktop records the release order.
    platform::trace(std::string("release ") + name);
    f();
}
} // namespace

void ReleaseModuleProperties() {
    release("GlovalHotkey.e", [] { GlovalHotkey::e.reset(); });
    release("GlovalHotkey.h", [] { GlovalHotkey::h.reset(); });
    release("GlovalHotkey.gHotKey", [] { GlovalHotkey::gHotKey = std::string(); });
    release("ApplicationEvents.aevents", [] { ApplicationEvents::aevents.reset(); });
    release("DockMenu.myDockMenu", [] { DockMenu::myDockMenu.reset(); });
    release("MyMenubar.e", [] { MyMenubar::e.reset(); });
    // Unlike Reset, this empties items completely, without the null first entry.
    release("MyMenubar.items", [] { MyMenubar::items = {}; });
    release("MyMenubar.m", [] { MyMenubar::m.reset(); });
    release("forPrefs.PrefDict", [] { forPrefs::ReleasePrefDict(); });
    release("forPrefs.gRegistrationNames", [] { forPrefs::ReleaseRegistrationNames(); });
    release("forPrefs.gRegistApp", [] { forPrefs::Release(); });
}
