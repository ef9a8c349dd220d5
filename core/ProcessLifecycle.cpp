#include "core/ProcessLifecycle.h"

#include "core/ApplicationEvents.h"
#include "platform/Desktop.h"
#include "settings/forPrefs.h"

void ResetModuleProperties() {
    forPrefs::ResetToStart();
    ApplicationEvents::aevents.reset();
}

namespace {
template <typename F> void release(const char* name, F&& f) {
    platform::trace(std::string("release ") + name);
    f();
}
} // namespace

void ReleaseModuleProperties() {
    // The hotkey listener, its registration and text come first. (Not offered yet.)
    release("ApplicationEvents.aevents", [] { ApplicationEvents::aevents.reset(); });
    // The Dock-tile menu, then the status item, its items and its menu. (Not offered yet.)
    // The settings dictionary and the joined names. (Not offered yet.)
    release("forPrefs.gRegistApp", [] { forPrefs::Release(); });
}
