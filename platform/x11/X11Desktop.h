#pragma once
// The real desktop: an X11 session with an EWMH window manager, reached
// over an xcb connection of our own whose descriptor a QSocketNotifier
// watches on Qt's event loop (no threads, no timers, no polling).
//
// Everything a switch needs (the client list, the stacking order and each
// window's process, class, type, state and desktop) is kept up to date from
// the server's events, so that answering the program and raising a process
// never waits for the server.

#include "platform/Desktop.h"
#include "platform/x11/X11Keys.h"
#include "platform/x11/X11Raise.h"
#include "platform/x11/X11Reply.h"
#include "platform/x11/X11Stacking.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_keysyms.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

namespace platform::x11 {

class X11Desktop : public Desktop {
  public:
    // Connects to the display (null: $DISPLAY). Returns null with a
    // one-line reason when there is no usable X server.
    static std::unique_ptr<X11Desktop> open(const std::string& applicationName, const char* display,
                                            std::string* error);
    // Why the display (null: $DISPLAY) cannot be used: no server answers,
    // or it has no such screen; nullopt when it can. Then, with keep, the
    // connection that checked it is left open in *keep for the caller to
    // disconnect.
    static std::optional<std::string> checkDisplay(const char* display,
                                                   xcb_connection_t** keep = nullptr);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    std::vector<ProcessInfo> processes() const override;
    std::optional<ProcessInfo> processBySerial(SerialNumber serial) const override;
    std::optional<ProcessInfo> frontProcess() const override;
    std::optional<ProcessInfo> currentProcess() const override;
    bool setFrontProcess(SerialNumber serial, std::uint32_t options) override;
    bool sendAppleEvent(const std::string& eventClass, const std::string& eventID,
                        const std::string& targetCreator) override;
    std::string applicationName() const override { return appName_; }
    bool hideApplication() override;
    void showURL(const std::string& url) override;
    void messageBox(const std::string& text) override;
    int registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                       std::uint32_t id) override;
    void unregisterHotKey(int registration) override;
    // There is no Dock on X11.
    bool overlayDockTile(const QImage&) override { return false; }
    bool restoreDockTile() override { return false; }
    std::optional<std::vector<std::string>> visibleProcessNames() override;
    // The program's activation is the active window becoming its own.
    bool reportsActivation() const override { return true; }

    // One turn of event handling (the socket notifier calls this; a test
    // may too): the events the server has sent so far, up to a limit, then
    // the reads they made due. True when work is left for another turn.
    bool dispatchEvents();
    // Waits until the server has handled every request sent so far, then
    // handles its events.
    void sync();

    // The serial number of the process that owns a window, 0 for none.
    SerialNumber serialOfWindow(xcb_window_t w) const;
    // Whether the program made this window (on Qt's connection or its own).
    bool isOwnWindow(xcb_window_t w) const;
    // How this window manager is made to raise windows (tests, benchmarks).
    const X11Raise& raiser() const { return *raiser_; }
    // How many processes have a record (tests).
    std::size_t processRecords() const { return processes_.size(); }

  private:
    // What is to be read again of a window.
    enum : unsigned {
        kReadIdentity = 1, // _NET_WM_PID, WM_CLIENT_MACHINE: its process
        kReadClass = 2,
        kReadType = 4,
        kReadState = 8,
        kReadDesktop = 16,
        kReadSelect = 32, // a new window: its events are asked for first
        kReadAll = 63,
    };
    // What is to be read again of the root window.
    enum : unsigned {
        kRootClientList = 1,
        kRootActive = 2,
        kRootDesktop = 4,
        kRootSupported = 8,
        kRootDesktopCount = 16,
        kRootAll = 31,
    };
    struct Window {
        unsigned pending = 0; // kRead... bits
        bool managed = false; // in _NET_CLIENT_LIST
        std::int32_t pid = 0;
        std::string cls;
        bool desktopType = false, dockType = false;
        bool hidden = false, sticky = false, above = false;
        std::uint32_t desktop = 0xFFFFFFFF; // 0xFFFFFFFF: all desktops
        SerialNumber serial = 0;
    };
    struct Process {
        std::int32_t pid = 0;
        unsigned long long startTime = 0;
        std::string comm;
        xcb_window_t lastActive = XCB_NONE;
    };
    struct HotKey {
        std::uint32_t signature = 0, id = 0;
        KeyTarget key;
        std::uint32_t carbonModifiers = 0;
        std::uint16_t xModifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
        bool taken = false; // another client holds (part of) it
        bool reportedMissing = false, reportedTaken = false;
    };

    X11Desktop(std::string applicationName, xcb_connection_t* c, int screen);
    bool init(std::string* error);

    void handle(xcb_generic_event_t* ev);
    // Waits for the reply to this request (null when there is none; its
    // error, when asked for, in *error), taking the events that come
    // meanwhile: changes of properties are marked at once, the rest kept
    // for the next turn (a change of the active window that comes after
    // some of those takes the order once they have been taken).
    void* awaitReply(unsigned int sequence, xcb_generic_error_t** error = nullptr);
    void takeWhileWaiting(xcb_generic_event_t* ev);
    bool isRootActiveChange(const xcb_generic_event_t* ev) const;
    void handleRootProperty(xcb_atom_t atom);
    void handleWindowProperty(xcb_window_t w, xcb_atom_t atom, std::uint16_t sequence);
    void forgetWindow(xcb_window_t w);
    // A new window under an id that was known: read it as a new one.
    void renewWindow(xcb_window_t w);
    void forgetProcessIfGone(SerialNumber serial);
    // The records of processes that have no window and have ended, a
    // bounded number looked at each time, in turn.
    void forgetEndedProcesses();
    bool hasEnded(const Process& p) const;
    // Returns the record after it.
    std::map<SerialNumber, Process>::iterator
    forgetProcess(std::map<SerialNumber, Process>::iterator p);
    void markWindow(xcb_window_t w, unsigned what);
    void addWindow(xcb_window_t w, bool managed);

    xcb_get_property_cookie_t askProperty(xcb_window_t w, xcb_atom_t property,
                                          std::uint32_t length);
    Reply<xcb_get_property_reply_t> awaitProperty(xcb_get_property_cookie_t c,
                                                  xcb_generic_error_t** error = nullptr);
    // Reads what the events made due, up to a turn's worth; true when some
    // is left.
    bool readPending();
    void takeClientList(std::vector<xcb_window_t> now);
    // Reads the due properties of these windows, all requests first: asks
    // (the requests may go out with others), then takes the replies.
    struct WindowAsk {
        xcb_window_t w;
        unsigned what;
        xcb_get_property_cookie_t pid{}, machine{}, cls{}, type{}, state{}, desktop{};
    };
    std::vector<WindowAsk> askWindows(const std::vector<xcb_window_t>& ws);
    void takeWindows(const std::vector<WindowAsk>& asks);
    // Up to limit windows that wait to be read (for any of the kRead...
    // bits in only), first in first out, after those already in batch.
    void takeDue(std::vector<xcb_window_t>& batch, std::size_t limit, unsigned only = kReadAll);
    // The active window read; `before` is the order the root's children
    // had when it changed (none: not known).
    void takeActiveWindow(xcb_window_t w, const std::vector<xcb_window_t>* before);
    SerialNumber serialForPid(std::int32_t pid);

    // Says that the window manager announces no active window, once it is
    // known that one runs and has settled (askWindowManager).
    void noticeNoActiveWindow();
    // Whether a window manager runs: some client redirects the root's
    // structure requests (before and after a probe of ours, so the probe
    // went to it). Its answer to the probe tells that it has settled: it
    // serves requests, having written what it supports.
    struct WmLook {
        xcb_get_window_attributes_cookie_t before{}, after{};
        std::uint64_t probe = 0;
    };
    WmLook askWindowManager();
    void takeWindowManager(const WmLook& look);

    std::optional<ProcessInfo> info(SerialNumber serial) const;
    bool ownsDesktopWindow(SerialNumber serial) const;
    bool onCurrentDesktop(const Window& w) const;
    // Restacks a process's ordinary, non-minimised windows on the current
    // desktop above all others; the top one (when it is among them) last.
    bool raiseProcess(SerialNumber serial, bool frontWindowOnly);

    void readModifierBits();
    void grab(int registration, HotKey& k);
    void retryTakenHotKeys();
    void ungrab(int registration, const HotKey& k);
    std::vector<std::uint16_t> lockCombinations(std::uint16_t required) const;
    void handleKeyPress(xcb_keycode_t keycode, std::uint16_t state);
    void handleMappingChange();
    void scheduleDrain();

    std::string appName_;
    xcb_connection_t* c_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t root_ = XCB_NONE;
    xcb_ewmh_connection_t ewmh_{};
    bool ewmhReady_ = false;
    xcb_atom_t wmChangeState_ = XCB_NONE;
    xcb_key_symbols_t* keysyms_ = nullptr;
    ModifierBits modBits_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool drainQueued_ = false;
    bool startingUp_ = false;
    unsigned rootPending_ = 0;
    std::vector<xcb_window_t> pendingWindows_; // in the order they changed
    // Events taken off the connection in all, and when memory was last
    // given back.
    std::uint64_t eventsTaken_ = 0, takenAtTrim_ = 0;
    // Events that came while replies were awaited, for the next turn.
    std::vector<xcb_generic_event_t> later_;
    bool connectionLost_ = false;
    xcb_keycode_t lastReleaseKey_ = 0;
    xcb_timestamp_t lastReleaseTime_ = 0;

    std::unordered_map<xcb_window_t, Window> windows_;
    std::vector<xcb_window_t> clientList_; // the window manager's order
    // The real stacking order, and the way of raising that this window
    // manager obeys.
    std::unique_ptr<X11StackingTracker> stacking_;
    std::unique_ptr<X11Raise> raiser_;
    xcb_window_t active_ = XCB_NONE;
    // The root's children as they lay when the active window changed,
    // before what the window manager restacks for that change (until the
    // property is asked for again). Some window managers restack every
    // frame one request at a time after activating a window, and an order
    // read half-way through mixes up the windows of the activated process;
    // a switch keeps the order from before (set while the switch is
    // reported).
    std::optional<std::vector<xcb_window_t>> framesBeforeActive_;
    // A change came while structure events were kept for the next turn:
    // the order is taken after this many of them.
    std::optional<std::size_t> orderAfterLater_;
    const std::vector<xcb_window_t>* switchOrder_ = nullptr;
    std::uint32_t currentDesktop_ = 0;
    // _NET_NUMBER_OF_DESKTOPS; 0 while the window manager has not said.
    std::uint32_t desktopCount_ = 0;
    // The latest _NET_SUPPORTED lists _NET_ACTIVE_WINDOW.
    bool activeAnnounced_ = false;
    // The window manager announces no active window, and this was said.
    bool saidNoActiveWindow_ = false;
    // Where the program is in finding out whether a window manager runs and
    // has settled, while the line is due: nothing to find out; to look at
    // the next read; no window manager ran (looked at again when the root's
    // windows or properties change); a probe has gone to it; it answered.
    enum class WmState { None, Due, Absent, Asked, Answered };
    WmState wmState_ = WmState::None;
    // The window manager's answers to our probes, and the first probe that
    // every one since went to a window manager (0: none).
    std::unique_ptr<X11Answers> wmProbe_;
    std::uint64_t probesRedirectedFrom_ = 0;

    SerialNumber ownSerial_ = 0;
    // The ids (base, mask) of the connections the program makes windows on.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ownIds_;
    SerialNumber frontSerial_ = 0;
    // The program has hidden itself and not been activated since.
    bool ownHidden_ = false;
    // Since the hide, the active window has been another than the
    // program's, or a window of the program has changed state.
    bool ownLeft_ = false;
    // The number of our request that comes before the hide (its low 16
    // bits, as events carry it).
    std::uint16_t hideSequence_ = 0;
    // Messages of the program open now (each holds its own event loop).
    int messagesOpen_ = 0;
    SerialNumber nextSerial_ = 1;
    std::map<SerialNumber, Process> processes_;
    // (pid, start time) -> serial: a process ID that the system hands out
    // again later gets a serial of its own.
    std::map<std::pair<std::int32_t, unsigned long long>, SerialNumber> serialByProcess_;
    // The last record looked at by forgetEndedProcesses.
    SerialNumber sweptTo_ = 0;

    std::map<int, HotKey> hotKeys_;
    int nextHotKey_ = 1;
};

} // namespace platform::x11
