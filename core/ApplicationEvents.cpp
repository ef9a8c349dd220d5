#include "core/ApplicationEvents.h"

#include "core/App.h"
#include "core/Globals.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"
#include "settings/forPrefs.h"

#include <string>

namespace ApplicationEvents {

std::unique_ptr<MyCarbonApplicationEventsMBS> aevents;

void StartApplicationEvents() {
    aevents = std::make_unique<MyCarbonApplicationEventsMBS>();
    aevents->Listen();
}

} // namespace ApplicationEvents

void MyCarbonApplicationEventsMBS::Event_ApplicationSwitched(
    const std::shared_ptr<MemoryBlock>& serialNumber) {
    // While paused the switch is dropped and not remembered.
    if (forPrefs::gVanuMoving)
        Run(serialNumber);
}

void MyCarbonApplicationEventsMBS::Run(const std::shared_ptr<MemoryBlock>& serialNumber) {
    std::int32_t pid = 0;
    std::string name;
    std::string creator;

    if (serialNumber) {
        ProcessMBS p;
        p.GetProcess(*serialNumber);
        p.Update();
        pid = p.ProcessID();
        name = p.Name();
        creator = p.MacCreator();
    }

    // A switch to the program itself is never acted on.
    if (pid == App::instance()->myPID)
        return;

    const auto& list = forPrefs::gRegistApp;
    if (!list.empty()) {
        bool registered = IndexOfText(list, name) >= 0;
        if (forPrefs::gIsRegistNameSet != registered)
            return;
    }

    if (TextEquals(creator, "MACS"))
        Globals::SetFrontFinder();
    else
        Globals::SetFrontAllWindows();
}

// The Dock-tile menu is not offered yet: no menu, no command handled.
bool MyCarbonApplicationEventsMBS::Event_ProcessCommand(int, int, int, int) {
    return false;
}

long MyCarbonApplicationEventsMBS::Event_ApplicationGetDockTileMenu() {
    return 0;
}
