#pragma once
// The desktop services the program stands on: the process list and the
// front process, application events, global hot keys, the Dock tile, the
// visible-process query, hiding the program, Apple events, the web browser
// and modal messages. Two back ends implement it: platform/sim (an in-memory
// desktop for tests) and platform/x11 (the real X11 desktop).
//
// The program never calls a back end directly: it uses the narrow classes
// of this folder (ProcessMBS, CarbonApplicationEventsMBS, ...), which call
// the Desktop installed with setDesktop().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QImage;

namespace platform {

// Identifies one process for the whole session; 0 is no process.
using SerialNumber = std::uint64_t;

// What a back end reports: the desktop's events, with plain values. Until
// the program installs a sink of its own (Desktop::setEvents), they go to
// the application-event listeners (ListenerEvents).
class DesktopEvents {
  public:
    virtual ~DesktopEvents() = default;
    // Another process became the front process; nullopt when the event
    // carried no serial number.
    virtual void applicationSwitched(std::optional<SerialNumber> serial) = 0;
    // A command of the Dock-tile menu; true when it was handled.
    virtual bool processCommand(std::uint32_t commandID) = 0;
    // The Dock asks for the Dock-tile menu: a menu handle, 0 for none.
    virtual long dockTileMenuRequested() = 0;
    virtual void hotKeyPressed(std::uint32_t signature, std::uint32_t id) = 0;
    // The program itself became the active application.
    virtual void applicationActivated() {}
};

struct ProcessInfo {
    SerialNumber serial = 0;
    std::int32_t pid = 0;
    std::string name;
    std::string creator; // four-character code as text
};

class Desktop {
  public:
    virtual ~Desktop() = default;

    // --- Process Manager ---------------------------------------------------
    // Every process in the system's own order.
    virtual std::vector<ProcessInfo> processes() const = 0;
    virtual std::optional<ProcessInfo> processBySerial(SerialNumber serial) const = 0;
    virtual std::optional<ProcessInfo> frontProcess() const = 0;
    // The program's own process.
    virtual std::optional<ProcessInfo> currentProcess() const = 0;
    // Brings the process forward; options 0 means with all of its windows.
    virtual bool setFrontProcess(SerialNumber serial, std::uint32_t options) = 0;

    // --- Apple events ------------------------------------------------------
    virtual bool sendAppleEvent(const std::string& eventClass, const std::string& eventID,
                                const std::string& targetCreator) = 0;

    // --- the application itself -------------------------------------------
    // The name under which the application runs.
    virtual std::string applicationName() const = 0;
    // Hides every window of the program.
    virtual bool hideApplication() = 0;
    virtual void showURL(const std::string& url) = 0;
    // A modal message box with a single text.
    virtual void messageBox(const std::string& text) = 0;

    // --- global hot keys ---------------------------------------------------
    // Registers a Mac key code with a Carbon modifier mask; returns a
    // registration number (> 0), or 0 when nothing was registered.
    virtual int registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                               std::uint32_t signature, std::uint32_t id) = 0;
    virtual void unregisterHotKey(int registration) = 0;

    // --- the Dock tile -----------------------------------------------------
    virtual bool overlayDockTile(const QImage& image) = 0;
    virtual bool restoreDockTile() = 0;

    // --- the visible-process query -----------------------------------------
    // The names of the visible processes; nullopt when the query fails.
    virtual std::optional<std::vector<std::string>> visibleProcessNames() = 0;

    // --- events ------------------------------------------------------------
    // Where the back end reports events; null restores the listeners.
    void setEvents(DesktopEvents* sink) { events_ = sink; }
    // Whether the back end reports the program's own activation
    // (DesktopEvents::applicationActivated); when not, the framework's own
    // notice of it has to serve.
    virtual bool reportsActivation() const { return false; }

    // A step of the program worth recording (the simulated desktop keeps
    // them so that a test can check the order of start-up and quit).
    virtual void trace(const std::string& /*what*/) {}

  protected:
    DesktopEvents& events() const;

  private:
    DesktopEvents* events_ = nullptr;
};

// The installed back end; null until one is installed.
Desktop* desktop();
void setDesktop(Desktop* d);
inline void trace(const std::string& what) {
    if (desktop())
        desktop()->trace(what);
}

} // namespace platform
