#pragma once
// An in-memory desktop: processes with their windows in one stacking order,
// the front process, hot keys, the Dock tile and the visible-process query.
// A test injects events (a switch, a hot-key press, a Dock request, a Dock
// command) and reads back every effect the program had.

#include "platform/Desktop.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::sim {

struct SimWindow {
    int id = 0;
    SerialNumber owner = 0;
    bool minimised = false;
};

struct SentAppleEvent {
    std::string eventClass, eventID, target;
};

struct HotKeyRegistration {
    int registration = 0;
    std::uint32_t keyCode = 0, modifiers = 0, signature = 0, id = 0;
};

class SimDesktop : public Desktop {
  public:
    explicit SimDesktop(std::string applicationName = "Vanu");

    // --- setting up the desktop -------------------------------------------
    // Adds a process at the end of the system's list; returns its serial.
    SerialNumber addProcess(std::int32_t pid, std::string name, std::string creator = "????",
                            bool visible = true);
    // The program's own process (creator "Vanu" unless given).
    SerialNumber addOwnProcess(std::int32_t pid, std::string name = "Vanu",
                               std::string creator = "Vanu");
    void removeProcess(SerialNumber serial);
    // Adds a window on top of the stacking order; returns its id.
    int addWindow(SerialNumber owner, bool minimised = false);
    void setApplicationName(std::string name) { appName_ = std::move(name); }
    void setFront(SerialNumber serial) { front_ = serial; }
    void setVisibleProcessQueryFails(bool fails) { queryFails_ = fails; }

    // --- injecting events --------------------------------------------------
    // The front process changes and the switch is reported with its serial.
    void switchTo(SerialNumber serial);
    // A switch reported without a serial-number buffer.
    void switchWithoutSerial();
    // A press of a registered hot key (any registration when none given).
    void pressHotKey(int registration = 0);
    // The Dock asks for its menu; returns the handle the program gave.
    long requestDockMenu();
    // A Dock menu command with this command ID; returns the handled flag.
    bool chooseDockCommand(std::uint32_t commandID);

    // --- effects -----------------------------------------------------------
    // Bottom to top.
    std::vector<int> stacking() const;
    // Owners of the windows, bottom to top.
    std::vector<SerialNumber> stackingOwners() const;
    SerialNumber front() const { return front_; }
    // setFrontProcess calls: serial and options.
    std::vector<std::pair<SerialNumber, std::uint32_t>> raised;
    // Called at each setFrontProcess call, before anything changes, so that
    // a test can see what the program had done by then.
    std::function<void(SerialNumber)> onRaise;
    // Called at each trace, after it is recorded.
    std::function<void(const std::string&)> onTrace;
    std::vector<SentAppleEvent> appleEvents;
    std::vector<std::string> urls;
    int hides = 0;
    std::vector<std::string> messages;
    std::vector<std::string> traces;
    std::vector<HotKeyRegistration> hotKeys() const;
    int hotKeyRegistrationsMade() const { return nextHotKey_ - 1; }
    std::optional<QImage> dockOverlay;
    int dockOverlays = 0;
    int dockRestores = 0;

    // --- Desktop -----------------------------------------------------------
    std::vector<ProcessInfo> processes() const override;
    std::optional<ProcessInfo> processBySerial(SerialNumber serial) const override;
    std::optional<ProcessInfo> frontProcess() const override;
    std::optional<ProcessInfo> currentProcess() const override;
    bool setFrontProcess(SerialNumber serial, std::uint32_t options) override;
    bool sendAppleEvent(const std::string& eventClass, const std::string& eventID,
                        const std::string& targetCreator) override;
    std::string applicationName() const override { return appName_; }
    bool hideApplication() override;
    void showURL(const std::string& url) override { urls.push_back(url); }
    void messageBox(const std::string& text) override { messages.push_back(text); }
    int registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                       std::uint32_t id) override;
    void unregisterHotKey(int registration) override;
    bool overlayDockTile(const QImage& image) override;
    bool restoreDockTile() override;
    std::optional<std::vector<std::string>> visibleProcessNames() override;
    void trace(const std::string& what) override {
        traces.push_back(what);
        if (onTrace)
            onTrace(what);
    }

  private:
    struct Proc {
        ProcessInfo info;
        bool visible = true;
    };
    const Proc* find(SerialNumber serial) const;

    std::string appName_;
    std::vector<Proc> procs_;
    std::vector<SimWindow> windows_; // bottom to top
    SerialNumber front_ = 0;
    SerialNumber own_ = 0;
    SerialNumber nextSerial_ = 1001;
    int nextWindow_ = 1;
    std::map<int, HotKeyRegistration> hotKeys_;
    int nextHotKey_ = 1;
    bool queryFails_ = false;
};

} // namespace platform::sim
