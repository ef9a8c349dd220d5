#include "platform/CarbonApplicationEventsMBS.h"

#include "platform/ProcessMBS.h"

#include <algorithm>
#include <vector>

namespace {
// Never destroyed: a listener held by a module-level value may end after
// the other statics, when the process ends through exit() (as Qt's xcb
// plugin does when the X server goes away).
std::vector<CarbonApplicationEventsMBS*>& listeners() {
    static auto* l = new std::vector<CarbonApplicationEventsMBS*>;
    return *l;
}

// A handler may release listeners (its own included) or start new ones, so
// each delivery walks a copy and skips those released meanwhile.
template <typename F> void forEachListener(F&& f) {
    auto snapshot = listeners();
    for (auto* l : snapshot) {
        auto& live = listeners();
        if (std::find(live.begin(), live.end(), l) == live.end())
            continue;
        if (f(l))
            break;
    }
}
} // namespace

CarbonApplicationEventsMBS::~CarbonApplicationEventsMBS() {
    auto& l = listeners();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

void CarbonApplicationEventsMBS::Listen() {
    if (listening_)
        return;
    listening_ = true;
    listeners().push_back(this);
}

namespace platform::events {

void applicationSwitched(const std::shared_ptr<MemoryBlock>& serialNumber) {
    forEachListener([&](CarbonApplicationEventsMBS* l) {
        l->ApplicationSwitched(serialNumber);
        return false;
    });
}

bool processCommand(int a, int commandID, int c, int d) {
    bool handled = false;
    forEachListener([&](CarbonApplicationEventsMBS* l) {
        handled = l->ProcessCommand(a, commandID, c, d);
        return handled;
    });
    return handled;
}

long dockTileMenuRequested() {
    long handle = 0;
    forEachListener([&](CarbonApplicationEventsMBS* l) {
        handle = l->ApplicationGetDockTileMenu();
        return handle != 0;
    });
    return handle;
}

void hotKeyPressed(int signature, int id) {
    forEachListener([&](CarbonApplicationEventsMBS* l) {
        l->HotKeyPressed(signature, id);
        return false;
    });
}

} // namespace platform::events

namespace platform {

void ListenerEvents::applicationSwitched(std::optional<SerialNumber> serial) {
    events::applicationSwitched(serial ? ProcessMBS::MakeSerialBuffer(*serial) : nullptr);
}

bool ListenerEvents::processCommand(std::uint32_t commandID) {
    return events::processCommand(0, int(commandID), 0, 0);
}

long ListenerEvents::dockTileMenuRequested() {
    return events::dockTileMenuRequested();
}

void ListenerEvents::hotKeyPressed(std::uint32_t signature, std::uint32_t id) {
    events::hotKeyPressed(int(signature), int(id));
}

} // namespace platform
