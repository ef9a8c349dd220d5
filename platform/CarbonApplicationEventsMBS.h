#pragma once
// The application-event listener: after Listen(), the desktop's application
// events reach the instance through its virtual handlers. Every listening
// instance receives every event; a released instance receives nothing more.

#include "platform/Desktop.h"
#include "settings/MemoryBlock.h"

#include <memory>

class CarbonApplicationEventsMBS {
  public:
    CarbonApplicationEventsMBS() = default;
    virtual ~CarbonApplicationEventsMBS();
    CarbonApplicationEventsMBS(const CarbonApplicationEventsMBS&) = delete;
    CarbonApplicationEventsMBS& operator=(const CarbonApplicationEventsMBS&) = delete;

    // From now on the desktop's events are delivered to this instance.
    virtual void Listen();
    bool IsListening() const { return listening_; }

    // Handlers. The default ones ignore the event.
    // The serial-number buffer is null when the event carried none.
    virtual void ApplicationSwitched(const std::shared_ptr<MemoryBlock>& /*serialNumber*/) {}
    virtual bool ProcessCommand(int, int /*commandID*/, int, int) { return false; }
    // A menu handle, 0 for no menu.
    virtual long ApplicationGetDockTileMenu() { return 0; }
    virtual void HotKeyPressed(int, int) {}

  private:
    bool listening_ = false;
};

// The desktop back ends deliver their events here.
namespace platform::events {
void applicationSwitched(const std::shared_ptr<MemoryBlock>& serialNumber);
// True when a listener handled the command.
bool processCommand(int a, int commandID, int c, int d);
// The first non-zero menu handle that a listener gives, else 0.
long dockTileMenuRequested();
void hotKeyPressed(int signature, int id);
} // namespace platform::events

namespace platform {
// Delivers a back end's events to the application-event listeners (the
// serial number in the 8-byte buffer they expect). The program's own
// activation reaches no listener: a sink that needs it overrides it.
class ListenerEvents : public DesktopEvents {
  public:
    void applicationSwitched(std::optional<SerialNumber> serial) override;
    bool processCommand(std::uint32_t commandID) override;
    long dockTileMenuRequested() override;
    void hotKeyPressed(std::uint32_t signature, std::uint32_t id) override;
};
} // namespace platform
