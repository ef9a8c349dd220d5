#pragma once
// The application-event listener and the application-switch policy.

#include "platform/CarbonApplicationEventsMBS.h"

#include <memory>

class MyCarbonApplicationEventsMBS : public CarbonApplicationEventsMBS {
  public:
    // A switch of the front process; the buffer is null when none came.
    virtual void Event_ApplicationSwitched(const std::shared_ptr<MemoryBlock>& serialNumber);
    // A command of the Dock-tile menu; True when handled here.
    virtual bool Event_ProcessCommand(int a, int commandID, int c, int d);
    // The Dock asks for its menu: the menu's handle, or 0 for none.
    virtual long Event_ApplicationGetDockTileMenu();

    void ApplicationSwitched(const std::shared_ptr<MemoryBlock>& serialNumber) override {
        Event_ApplicationSwitched(serialNumber);
    }
    bool ProcessCommand(int a, int commandID, int c, int d) override {
        return Event_ProcessCommand(a, commandID, c, d);
    }
    long ApplicationGetDockTileMenu() override { return Event_ApplicationGetDockTileMenu(); }

  protected:
    // The application-switch policy.
    virtual void Run(const std::shared_ptr<MemoryBlock>& serialNumber);
};

namespace ApplicationEvents {

extern std::unique_ptr<MyCarbonApplicationEventsMBS> aevents;

// Makes the listener and starts listening.
void StartApplicationEvents();

} // namespace ApplicationEvents
