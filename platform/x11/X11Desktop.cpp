#include "platform/x11/X11Desktop.h"

#include "platform/Functions.h"
#include "platform/x11/X11Messages.h"
#include "platform/x11/X11Properties.h"
#include "platform/x11/X11Reply.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QUrl>

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <poll.h>
#include <sstream>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace platform::x11 {

namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

// How much X work one turn of the event loop does at most, so that the
// rest of the program (signals, the tray, the hot key) is served during
// any flood of events. Events are taken off the connection as they come,
// in every turn and while replies are awaited (awaitReply): whatever xcb
// holds in its queue piles up there for as long as a flood lasts, while
// what a turn leaves unread stays in the socket (xcb reads it only when
// asked). Taking an event costs little (a change only marks what is to be
// read again, in a set no larger than the windows that exist): a turn
// takes up to 16,384 (a few milliseconds), and the waits for replies take
// every event that comes before the reply. The work they make, the windows
// whose properties are read again, is bounded lower.
constexpr int kEventsPerTurn = 1 << 14;
constexpr std::size_t kWindowsPerTurn = 256;
// After a flood (this many events since memory was last given back), once a
// turn takes few events, the memory the flood took is given back to the
// system.
constexpr std::uint64_t kEventsBeforeTrim = 1 << 16;
constexpr std::uint64_t kQuietTurn = 64;

// The longest value read of each property, in 32-bit units: whatever a
// client writes, a read stays this small.
constexpr std::uint32_t kListLength = 65536; // window and atom lists
constexpr std::uint32_t kTextLength = 256;   // WM_CLASS, WM_CLIENT_MACHINE
constexpr std::uint32_t kAtomsLength = 64;   // a window's type and state

// The records of processes without a window looked at in one update of the
// client list at most (each costs a read of /proc).
constexpr std::size_t kProcessesLookedAt = 64;

// The start time of a process (clock ticks since boot), which tells a
// process apart from a later one that got the same process ID; nullopt when
// there is no such process on this machine.
std::optional<unsigned long long> processStartTime(std::int32_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    if (!f || !std::getline(f, s))
        return std::nullopt;
    // The command name may hold blanks and parentheses: fields count from
    // the last ')'.
    auto close = s.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(s.substr(close + 1));
    std::string field;
    // Field 3 (state) is the first after ')'; the start time is field 22.
    for (int i = 3; i < 22; ++i)
        if (!(rest >> field))
            return std::nullopt;
    unsigned long long t = 0;
    if (!(rest >> t))
        return std::nullopt;
    return t;
}

std::string processComm(std::int32_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/comm");
    std::string s;
    std::getline(f, s);
    return s;
}

std::string hostName() {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return buf;
}

PropertyValue valueOf(const xcb_get_property_reply_t* r) {
    if (!r)
        return {};
    return {r->type, r->format, static_cast<const std::uint8_t*>(xcb_get_property_value(r)),
            std::size_t(std::max(0, xcb_get_property_value_length(r)))};
}

// The ids a connection makes its windows with.
std::pair<std::uint32_t, std::uint32_t> idRange(xcb_connection_t* c) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    return {setup->resource_id_base, setup->resource_id_mask};
}

bool contains(const std::vector<std::uint32_t>& atoms, xcb_atom_t a) {
    return a != XCB_NONE && std::find(atoms.begin(), atoms.end(), a) != atoms.end();
}

} // namespace

namespace {

// Connects to a display name (":0.1" is screen 1); the connection (null
// when it could not be made) is of no use when the reason is set.
xcb_connection_t* connectTo(const char* display, int* screen, std::optional<std::string>* why) {
    xcb_connection_t* c = xcb_connect(display, screen);
    const char* name = display ? display : std::getenv("DISPLAY");
    const int failure = c ? xcb_connection_has_error(c) : XCB_CONN_ERROR;
    if (failure == XCB_CONN_CLOSED_INVALID_SCREEN)
        *why = std::string("the X11 display \"") + (name ? name : "") + "\" has no such screen";
    else if (failure)
        *why = std::string("cannot connect to the X11 display \"") + (name ? name : "") + "\"";
    else if (*screen < 0 || *screen >= xcb_setup_roots_length(xcb_get_setup(c)))
        *why = std::string("the X11 display \"") + (name ? name : "") + "\" has no screen " +
               std::to_string(*screen);
    return c;
}

} // namespace

std::optional<std::string> X11Desktop::checkDisplay(const char* display, xcb_connection_t** keep) {
    int screen = 0;
    std::optional<std::string> why;
    xcb_connection_t* c = connectTo(display, &screen, &why);
    if (keep && !why)
        *keep = c;
    else if (c)
        xcb_disconnect(c);
    return why;
}

std::unique_ptr<X11Desktop> X11Desktop::open(const std::string& applicationName,
                                             const char* display, std::string* error) {
    int screen = 0;
    std::optional<std::string> why;
    xcb_connection_t* c = connectTo(display, &screen, &why);
    if (why) {
        if (c)
            xcb_disconnect(c);
        if (error)
            *error = *why;
        return nullptr;
    }
    std::unique_ptr<X11Desktop> d(new X11Desktop(applicationName, c, screen));
    if (!d->init(error))
        return nullptr;
    return d;
}

X11Desktop::X11Desktop(std::string applicationName, xcb_connection_t* c, int screen)
    : appName_(std::move(applicationName)), c_(c), screenNumber_(screen) {}

X11Desktop::~X11Desktop() {
    notifier_.reset();
    if (!connectionLost_) {
        for (auto& [reg, k] : hotKeys_)
            ungrab(reg, k);
        xcb_flush(c_);
    }
    if (keysyms_)
        xcb_key_symbols_free(keysyms_);
    if (ewmhReady_)
        xcb_ewmh_connection_wipe(&ewmh_);
    xcb_disconnect(c_);
}

bool X11Desktop::init(std::string* error) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; i < screenNumber_ && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        if (error)
            *error = "the X11 display has no screen " + std::to_string(screenNumber_);
        return false;
    }
    root_ = it.data->root;

    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c_, &ewmh_);
    auto changeState = xcb_intern_atom(c_, 0, 15, "WM_CHANGE_STATE");
    ewmhReady_ = xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr) != 0;
    Reply<xcb_intern_atom_reply_t> cs(xcb_intern_atom_reply(c_, changeState, nullptr));
    if (!ewmhReady_ || !cs) {
        if (error)
            *error = "the X11 display does not answer";
        return false;
    }
    wmChangeState_ = cs->atom;

    // Root properties (client list, active window, desktop) and the root's
    // children (the real stacking order).
    const std::uint32_t rootMask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | X11StackingTracker::rootEventMask();
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &rootMask);
    stacking_ = std::make_unique<X11StackingTracker>(c_, root_);
    stacking_->seed();
    raiser_ = std::make_unique<X11Raise>(
        c_, root_, stacking_->stacking(),
        X11Raise::Atoms{ewmh_._NET_RESTACK_WINDOW, ewmh_._NET_ACTIVE_WINDOW, ewmh_._NET_WM_STATE,
                        ewmh_._NET_WM_STATE_ABOVE});
    raiser_->setCatchUp([this] { dispatchEvents(); });
    wmProbe_ = std::make_unique<X11Answers>(c_, root_);

    keysyms_ = xcb_key_symbols_alloc(c_);
    readModifierBits();

    // The program's own windows are those it made: Qt makes them, on a
    // connection of its own to this display, and the server gives every
    // connection a range of ids of its own to make windows with.
    ownIds_.push_back(idRange(c_));
#if QT_CONFIG(xcb)
    if (auto* qt =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (qt->connection())
            ownIds_.push_back(idRange(qt->connection()));
#endif
    ownSerial_ = serialForPid(std::int32_t(::getpid()));
    if (ownSerial_ == 0) {
        // Without /proc the program still knows itself.
        ownSerial_ = nextSerial_++;
        processes_[ownSerial_] = Process{std::int32_t(::getpid()), 0, appName_, XCB_NONE};
    }

    // Everything at once; the window that is active at start is no switch.
    rootPending_ = kRootAll;
    startingUp_ = true;
    while (readPending()) {
    }
    startingUp_ = false;

    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatchEvents(); });
    xcb_flush(c_);
    scheduleDrain();
    return true;
}

// --- events ---------------------------------------------------------------

bool X11Desktop::dispatchEvents() {
    if (connectionLost_)
        return false;
    // First what came while the last replies were awaited, then what xcb
    // has queued, then what the socket holds. A change only marks what has
    // to be read again; the reads of a whole batch of events follow
    // together, so that a flood of changes costs one read of each window it
    // touched.
    const std::uint64_t takenBefore = eventsTaken_;
    std::vector<xcb_generic_event_t> later;
    later.swap(later_);
    const auto orderAt = std::exchange(orderAfterLater_, std::nullopt);
    for (std::size_t i = 0; i < later.size(); ++i) {
        handle(&later[i]);
        if (orderAt && i + 1 == *orderAt && !framesBeforeActive_)
            framesBeforeActive_ = stacking_->stacking().frames();
    }
    int handled = 0;
    for (; handled < kEventsPerTurn; ++handled) {
        xcb_generic_event_t* ev = xcb_poll_for_event(c_);
        if (!ev)
            break;
        handle(ev);
        std::free(ev);
    }
    eventsTaken_ += std::uint64_t(handled);
    bool more = readPending() || handled == kEventsPerTurn;
    if (eventsTaken_ - takenBefore < kQuietTurn &&
        eventsTaken_ - takenAtTrim_ >= kEventsBeforeTrim) {
        takenAtTrim_ = eventsTaken_;
#ifdef __GLIBC__
        ::malloc_trim(0);
#endif
    }
    if (handled > 0 || !later.empty())
        raiser_->stackingChanged();
    // The replies read this turn, and the requests sent (xcb reads while it
    // writes), may have brought events along, which xcb keeps in its queue
    // and the descriptor will not announce again: they are taken as those
    // that come while a reply is awaited, and the next turn follows at once.
    // Left there, they would wait until the server next writes, which may
    // be long after a window manager's answer to a raise on trial (then
    // judged by its time limit).
    while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(c_)) {
        takeWhileWaiting(ev);
        std::free(ev);
        more = true;
    }
    more = more || !later_.empty();
    if (xcb_connection_has_error(c_)) {
        connectionLost_ = true;
        if (notifier_)
            notifier_->setEnabled(false);
        std::fprintf(stderr, "%s: lost the connection to the X11 display\n", appName_.c_str());
        if (QCoreApplication::instance())
            QCoreApplication::exit(1);
        return false;
    }
    // What is left waits for the next turn.
    if (more || handled > 0)
        scheduleDrain();
    return more;
}

void X11Desktop::sync() {
    Reply<xcb_get_input_focus_reply_t> r(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    while (dispatchEvents()) {
    }
}

void* X11Desktop::awaitReply(unsigned int sequence, xcb_generic_error_t** error) {
    // xcb_wait_for_reply would queue every event that comes before the
    // reply, as many as a flood sends meanwhile; here they are taken off as
    // they come, a socket's read at a time.
    xcb_flush(c_);
    for (;;) {
        void* reply = nullptr;
        xcb_generic_error_t* failure = nullptr;
        // Reads the socket once when the reply is not there yet.
        if (xcb_poll_for_reply(c_, sequence, &reply, &failure)) {
            if (error)
                *error = failure;
            else
                std::free(failure);
            return reply;
        }
        bool took = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_queued_event(c_)) {
            takeWhileWaiting(ev);
            std::free(ev);
            took = true;
        }
        if (!took) {
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, 1000);
        }
    }
}

void X11Desktop::takeWhileWaiting(xcb_generic_event_t* ev) {
    ++eventsTaken_;
    switch (ev->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY:
        // A change of the active window takes the order as it lies after
        // the structure events that came before it, once those kept for
        // the next turn have been taken.
        if (!later_.empty() && !framesBeforeActive_ && !orderAfterLater_ && isRootActiveChange(ev))
            orderAfterLater_ = later_.size();
        [[fallthrough]];
    case XCB_MAP_NOTIFY:
        // Marks what is to be read again, or notes a window mapped, which
        // is safe at any time.
        handle(ev);
        break;
    case XCB_CREATE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_REPARENT_NOTIFY:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_CIRCULATE_NOTIFY:
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_MAPPING_NOTIFY:
        // The rest of what handle() acts on changes what a read in progress
        // relies on, or calls the program: handled in the next turn, in the
        // order it came.
        later_.push_back(*ev);
        break;
    default:
        // Nothing here acts on it (errors of windows that have gone,
        // messages to the window manager).
        break;
    }
}

void X11Desktop::handle(xcb_generic_event_t* ev) {
    // The frames that reparenting left to find are found once per turn
    // (readPending), however many windows were reparented.
    stacking_->handle(ev);
    raiser_->handle(ev);
    // Until a window manager has been seen to settle, a change of the root's
    // windows or properties may be one starting, or one going.
    if (wmState_ == WmState::Absent || wmState_ == WmState::Asked) {
        xcb_window_t on = XCB_NONE;
        switch (ev->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY:
            on = reinterpret_cast<const xcb_create_notify_event_t*>(ev)->parent;
            break;
        case XCB_DESTROY_NOTIFY:
            on = reinterpret_cast<const xcb_destroy_notify_event_t*>(ev)->event;
            break;
        case XCB_REPARENT_NOTIFY:
            on = reinterpret_cast<const xcb_reparent_notify_event_t*>(ev)->event;
            break;
        case XCB_MAP_NOTIFY:
            on = reinterpret_cast<const xcb_map_notify_event_t*>(ev)->event;
            break;
        case XCB_PROPERTY_NOTIFY:
            on = reinterpret_cast<const xcb_property_notify_event_t*>(ev)->window;
            break;
        default:
            break;
        }
        if (on == root_)
            wmState_ = WmState::Due;
    }
    if (wmProbe_->take(ev) && probesRedirectedFrom_ != 0 &&
        wmProbe_->answered() >= probesRedirectedFrom_ &&
        (wmState_ == WmState::Asked || wmState_ == WmState::Due))
        wmState_ = WmState::Answered;
    switch (ev->response_type & 0x7f) {
    case 0:
        // An error: a window that vanished meanwhile, a key that another
        // client holds ... Never fatal.
        break;
    case XCB_PROPERTY_NOTIFY: {
        auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
        raiser_->noteTime(e->time);
        if (e->window == root_)
            handleRootProperty(e->atom);
        else
            handleWindowProperty(e->window, e->atom, e->sequence);
        break;
    }
    case XCB_CREATE_NOTIFY: {
        // The server hands out the ids of a client that has gone to the
        // next one, so what is known under this id may belong to a window
        // that is gone: a window the window manager left as the active one,
        // or one it still listed when it was read. The new window is read
        // afresh.
        auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
        if (e->parent == root_)
            renewWindow(e->window);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
        forgetWindow(e->window);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        // The window manager took a client into a frame: a window of a
        // process even before the window manager lists it (pekwm lists a
        // window only once the next one maps). One it gives back to the
        // root without listing it is none.
        auto* e = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
        if (e->event != root_ || e->window == raiser_->sentinel())
            break;
        auto it = windows_.find(e->window);
        if (e->parent != root_ && it == windows_.end())
            addWindow(e->window, false);
        else if (e->parent == root_ && it != windows_.end() && !it->second.managed &&
                 e->window != active_)
            forgetWindow(e->window);
        break;
    }
    case XCB_KEY_PRESS: {
        auto* e = reinterpret_cast<xcb_key_press_event_t*>(ev);
        // Auto-repeat sends a release and a press with one time stamp: a
        // held key is one press.
        bool repeat = e->detail == lastReleaseKey_ && e->time == lastReleaseTime_;
        lastReleaseKey_ = 0;
        if (!repeat)
            handleKeyPress(e->detail, e->state);
        break;
    }
    case XCB_KEY_RELEASE: {
        auto* e = reinterpret_cast<xcb_key_release_event_t*>(ev);
        lastReleaseKey_ = e->detail;
        lastReleaseTime_ = e->time;
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* e = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
        if (e->request == XCB_MAPPING_KEYBOARD || e->request == XCB_MAPPING_MODIFIER) {
            xcb_refresh_keyboard_mapping(keysyms_, e);
            handleMappingChange();
        }
        break;
    }
    default:
        break;
    }
}

bool X11Desktop::isRootActiveChange(const xcb_generic_event_t* ev) const {
    if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(ev);
    return e->window == root_ && e->atom == ewmh_._NET_ACTIVE_WINDOW;
}

void X11Desktop::handleRootProperty(xcb_atom_t atom) {
    if (atom == ewmh_._NET_CLIENT_LIST)
        rootPending_ |= kRootClientList;
    else if (atom == ewmh_._NET_ACTIVE_WINDOW) {
        rootPending_ |= kRootActive;
        if (!framesBeforeActive_ && !orderAfterLater_)
            framesBeforeActive_ = stacking_->stacking().frames();
    } else if (atom == ewmh_._NET_CURRENT_DESKTOP)
        rootPending_ |= kRootDesktop;
    else if (atom == ewmh_._NET_NUMBER_OF_DESKTOPS)
        rootPending_ |= kRootDesktopCount;
    else if (atom == ewmh_._NET_SUPPORTED)
        rootPending_ |= kRootSupported;
}

void X11Desktop::handleWindowProperty(xcb_window_t w, xcb_atom_t atom, std::uint16_t sequence) {
    if (atom == ewmh_._NET_WM_STATE) {
        // A window of the program changed state after the server took the
        // request to hide it (an event carries the number of the last request
        // of ours the server had handled): the window manager has handled the
        // hide. A change from before, such as the un-minimising that went
        // with the activation just answered, says nothing.
        if (ownHidden_ && serialOfWindow(w) == ownSerial_ &&
            std::uint16_t(sequence - hideSequence_) < 0x8000)
            ownLeft_ = true;
        markWindow(w, kReadState);
    } else if (atom == ewmh_._NET_WM_DESKTOP)
        markWindow(w, kReadDesktop);
    else if (atom == ewmh_._NET_WM_WINDOW_TYPE)
        markWindow(w, kReadType);
    else if (atom == XCB_ATOM_WM_CLASS)
        markWindow(w, kReadClass);
    else if (atom == ewmh_._NET_WM_PID || atom == XCB_ATOM_WM_CLIENT_MACHINE)
        markWindow(w, kReadIdentity);
}

void X11Desktop::markWindow(xcb_window_t w, unsigned what) {
    auto it = windows_.find(w);
    if (it == windows_.end())
        return;
    if (it->second.pending == 0)
        pendingWindows_.push_back(w);
    it->second.pending |= what;
}

void X11Desktop::forgetWindow(xcb_window_t w) {
    auto it = windows_.find(w);
    if (it == windows_.end())
        return;
    SerialNumber serial = it->second.serial;
    windows_.erase(it);
    std::erase(clientList_, w);
    if (active_ == w)
        active_ = XCB_NONE;
    forgetProcessIfGone(serial);
}

void X11Desktop::renewWindow(xcb_window_t w) {
    auto it = windows_.find(w);
    if (it == windows_.end())
        return;
    const SerialNumber serial = it->second.serial;
    const bool managed = it->second.managed;
    const bool due = it->second.pending != 0;
    it->second = Window{};
    it->second.managed = managed;
    it->second.pending = kReadAll;
    if (!due)
        pendingWindows_.push_back(w);
    forgetProcessIfGone(serial);
}

void X11Desktop::forgetProcessIfGone(SerialNumber serial) {
    // A process that has gone with its last window leaves no record behind.
    if (serial == 0 || serial == ownSerial_)
        return;
    for (const auto& [_, win] : windows_)
        if (win.serial == serial)
            return;
    auto p = processes_.find(serial);
    if (p != processes_.end() && hasEnded(p->second))
        forgetProcess(p);
}

void X11Desktop::forgetEndedProcesses() {
    // Most programs close their windows before they end, so a process is
    // mostly still running when its last window goes: its record is
    // forgotten at a later update, once the process has ended. One that
    // still runs keeps its record, and so its serial number.
    std::unordered_set<SerialNumber> withWindow;
    for (const auto& [_, win] : windows_)
        withWindow.insert(win.serial);
    auto p = processes_.upper_bound(sweptTo_);
    std::size_t read = 0;
    for (std::size_t looked = 0, all = processes_.size();
         looked < all && read < kProcessesLookedAt && !processes_.empty(); ++looked) {
        if (p == processes_.end())
            p = processes_.begin();
        sweptTo_ = p->first;
        if (p->first == ownSerial_ || withWindow.count(p->first)) {
            ++p;
            continue;
        }
        ++read;
        if (hasEnded(p->second))
            p = forgetProcess(p);
        else
            ++p;
    }
}

bool X11Desktop::hasEnded(const Process& p) const {
    return processStartTime(p.pid) != p.startTime;
}

std::map<SerialNumber, X11Desktop::Process>::iterator
X11Desktop::forgetProcess(std::map<SerialNumber, Process>::iterator p) {
    serialByProcess_.erase({p->second.pid, p->second.startTime});
    return processes_.erase(p);
}

// --- reading the server's state --------------------------------------------

Reply<xcb_get_property_reply_t> X11Desktop::awaitProperty(xcb_get_property_cookie_t c,
                                                          xcb_generic_error_t** error) {
    return Reply<xcb_get_property_reply_t>(
        static_cast<xcb_get_property_reply_t*>(awaitReply(c.sequence, error)));
}

xcb_get_property_cookie_t X11Desktop::askProperty(xcb_window_t w, xcb_atom_t property,
                                                  std::uint32_t length) {
    return xcb_get_property(c_, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

bool X11Desktop::readPending() {
    stacking_->resolvePending();
    // The root's properties first, all requests before any reply.
    const unsigned root = std::exchange(rootPending_, 0u);
    struct RootAsk {
        unsigned bit;
        xcb_atom_t atom;
        std::uint32_t length;
        xcb_get_property_cookie_t cookie{};
    };
    RootAsk asks[] = {{kRootSupported, ewmh_._NET_SUPPORTED, kListLength},
                      {kRootDesktop, ewmh_._NET_CURRENT_DESKTOP, 1},
                      {kRootDesktopCount, ewmh_._NET_NUMBER_OF_DESKTOPS, 1},
                      {kRootClientList, ewmh_._NET_CLIENT_LIST, kListLength},
                      {kRootActive, ewmh_._NET_ACTIVE_WINDOW, 1}};
    for (auto& a : asks)
        if (root & a.bit)
            a.cookie = askProperty(root_, a.atom, a.length);
    std::optional<WmLook> look;
    if (wmState_ == WmState::Due)
        look = askWindowManager();
    // A change that comes while the reply is awaited takes the order afresh
    // for the read that follows.
    std::optional<std::vector<xcb_window_t>> orderBefore;
    if (root & kRootActive)
        orderBefore = std::exchange(framesBeforeActive_, std::nullopt);
    // The windows whose properties changed go out with them, so that one
    // round trip serves both (an activation often changes the state of the
    // window it activates).
    std::vector<xcb_window_t> batch;
    takeDue(batch, startingUp_ ? pendingWindows_.size() : kWindowsPerTurn);
    const auto early = askWindows(batch);
    std::optional<xcb_window_t> active;
    for (auto& a : asks) {
        if (!(root & a.bit))
            continue;
        Reply<xcb_get_property_reply_t> r = awaitProperty(a.cookie);
        const PropertyValue v = valueOf(r.get());
        // A list of another type than the window manager writes is no news:
        // what was known stays (an absent one is an empty list).
        if ((a.bit == kRootSupported && isOtherThanList32(v, kAtomAtom)) ||
            (a.bit == kRootClientList && isOtherThanList32(v, kAtomWindow)))
            continue;
        switch (a.bit) {
        case kRootSupported: {
            const auto supported = decodeList32(v, kAtomAtom);
            raiser_->setSupported(contains(supported, ewmh_._NET_RESTACK_WINDOW),
                                  contains(supported, ewmh_._NET_WM_STATE_ABOVE));
            activeAnnounced_ = contains(supported, ewmh_._NET_ACTIVE_WINDOW);
            if (activeAnnounced_)
                saidNoActiveWindow_ = false;
            break;
        }
        case kRootDesktop:
            if (auto d = decodeFirst32(v, kAtomCardinal))
                currentDesktop_ = *d;
            break;
        case kRootDesktopCount:
            desktopCount_ = decodeFirst32(v, kAtomCardinal).value_or(0);
            break;
        case kRootClientList:
            takeClientList(decodeList32(v, kAtomWindow));
            break;
        case kRootActive:
            active = decodeFirst32(v, kAtomWindow).value_or(XCB_NONE);
            // The root is no client's window.
            if (*active == root_)
                active = XCB_NONE;
            break;
        }
    }

    if (look)
        takeWindowManager(*look);
    noticeNoActiveWindow();

    takeWindows(early);

    // A window becomes known when it is active before the window manager
    // lists it: it is read with the rest.
    if (active && *active != XCB_NONE && !windows_.count(*active))
        addWindow(*active, false);

    // Then the windows that became known meanwhile (new windows of the
    // client list): the active one first, the rest in the order they came,
    // as many as one turn may read. What changed of the others while the
    // replies came waits for the next turn, so that a window that changes
    // without a pause costs one round trip a turn.
    std::vector<xcb_window_t> rest;
    if (active && *active != XCB_NONE && (windows_[*active].pending & kReadSelect))
        rest.push_back(*active);
    takeDue(rest,
            startingUp_ ? pendingWindows_.size()
                        : kWindowsPerTurn - std::min(kWindowsPerTurn, batch.size()),
            kReadSelect);
    if (!rest.empty())
        takeWindows(askWindows(rest));

    if (active)
        takeActiveWindow(*active, orderBefore ? &*orderBefore : nullptr);
    return !pendingWindows_.empty() || rootPending_ != 0 || wmState_ == WmState::Due;
}

void X11Desktop::noticeNoActiveWindow() {
    // Without the active window there is no switch to act on: said once for
    // each window manager that lacks it (after one that had it), not at
    // every rewrite of the list. Only of a window manager that runs and has
    // settled: at login the program may start before the window manager, or
    // while it is still starting and has not written the list yet.
    const bool due = !activeAnnounced_ && !saidNoActiveWindow_;
    if (due && wmState_ != WmState::Answered) {
        if (wmState_ == WmState::None)
            wmState_ = WmState::Due;
        return;
    }
    if (due) {
        std::fprintf(stderr,
                     "%s: the window manager does not announce the active window "
                     "(_NET_ACTIVE_WINDOW), so no application's windows are brought "
                     "forward under it.\n",
                     appName_.c_str());
        saidNoActiveWindow_ = true;
    }
    // Nothing more to find out.
    wmState_ = WmState::None;
    probesRedirectedFrom_ = 0;
}

X11Desktop::WmLook X11Desktop::askWindowManager() {
    // Only the client that redirects the root's structure requests (the
    // window manager; one at a time) gets our probe, and it answers once it
    // serves requests, which it does after its start-up (where it writes
    // what it supports). Where none redirects them, the server grants the
    // probe itself, at once.
    WmLook look;
    look.before = xcb_get_window_attributes(c_, root_);
    look.probe = wmProbe_->ask();
    look.after = xcb_get_window_attributes(c_, root_);
    return look;
}

void X11Desktop::takeWindowManager(const WmLook& look) {
    auto redirected = [&](xcb_get_window_attributes_cookie_t c) {
        Reply<xcb_get_window_attributes_reply_t> r(
            static_cast<xcb_get_window_attributes_reply_t*>(awaitReply(c.sequence)));
        return r && (r->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    };
    const bool before = redirected(look.before);
    const bool after = redirected(look.after);
    if (before && after) {
        if (probesRedirectedFrom_ == 0)
            probesRedirectedFrom_ = look.probe;
        wmState_ = WmState::Asked;
    } else {
        // The server granted it: no answer of a window manager.
        probesRedirectedFrom_ = 0;
        wmState_ = WmState::Absent;
    }
}

void X11Desktop::addWindow(xcb_window_t w, bool managed) {
    Window& win = windows_[w];
    win.managed = managed;
    if (win.pending == 0)
        pendingWindows_.push_back(w);
    win.pending = kReadAll;
}

void X11Desktop::takeClientList(std::vector<xcb_window_t> now) {
    std::set<xcb_window_t> nowSet(now.begin(), now.end());
    std::vector<xcb_window_t> gone;
    for (const auto& [w, win] : windows_)
        if (win.managed && !nowSet.count(w))
            gone.push_back(w);
    for (auto w : gone)
        forgetWindow(w);
    // A list that names a window twice names it once.
    std::vector<xcb_window_t> list;
    std::set<xcb_window_t> seen;
    for (auto w : now) {
        // The root is no client's window (and reading it as one would
        // replace the events the program takes on it).
        if (w == root_ || !seen.insert(w).second)
            continue;
        list.push_back(w);
        auto it = windows_.find(w);
        if (it == windows_.end())
            addWindow(w, true);
        else
            it->second.managed = true;
    }
    clientList_ = std::move(list);
    stacking_->track(clientList_);
    forgetEndedProcesses();
}

void X11Desktop::takeDue(std::vector<xcb_window_t>& batch, std::size_t limit, unsigned only) {
    const std::size_t wanted = batch.size() + limit;
    // Those gone, read already or in the batch leave the queue; those that
    // wait for none of `only` keep their place.
    std::size_t kept = 0, looked = 0;
    for (; looked < pendingWindows_.size() && batch.size() < wanted; ++looked) {
        xcb_window_t w = pendingWindows_[looked];
        auto it = windows_.find(w);
        if (it == windows_.end() || !it->second.pending ||
            std::find(batch.begin(), batch.end(), w) != batch.end())
            continue;
        if (it->second.pending & only)
            batch.push_back(w);
        else
            pendingWindows_[kept++] = w;
    }
    pendingWindows_.erase(pendingWindows_.begin() + long(kept),
                          pendingWindows_.begin() + long(looked));
}

std::vector<X11Desktop::WindowAsk> X11Desktop::askWindows(const std::vector<xcb_window_t>& ws) {
    // Every request of the batch goes out before the first reply is awaited.
    // A new window is watched before it is read, so that no change falls
    // between the two.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::vector<WindowAsk> asks;
    asks.reserve(ws.size());
    for (auto w : ws) {
        Window& win = windows_[w];
        WindowAsk a{w, std::exchange(win.pending, 0u)};
        if (a.what & kReadSelect)
            xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        if (a.what & kReadIdentity) {
            a.pid = askProperty(w, ewmh_._NET_WM_PID, 1);
            a.machine = askProperty(w, XCB_ATOM_WM_CLIENT_MACHINE, kTextLength);
        }
        if (a.what & kReadClass)
            a.cls = askProperty(w, XCB_ATOM_WM_CLASS, kTextLength);
        if (a.what & kReadType)
            a.type = askProperty(w, ewmh_._NET_WM_WINDOW_TYPE, kAtomsLength);
        if (a.what & kReadState)
            a.state = askProperty(w, ewmh_._NET_WM_STATE, kAtomsLength);
        if (a.what & kReadDesktop)
            a.desktop = askProperty(w, ewmh_._NET_WM_DESKTOP, 1);
        asks.push_back(a);
    }
    return asks;
}

void X11Desktop::takeWindows(const std::vector<WindowAsk>& asks) {
    if (asks.empty())
        return;
    static const std::string host = hostName();
    const std::int32_t ownPid = processes_[ownSerial_].pid;
    // Whether the window did not exist when the server read it.
    bool gone = false;
    auto reply = [&](xcb_get_property_cookie_t c) {
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_property_reply_t> r = awaitProperty(c, &error);
        if (error && error->error_code == XCB_WINDOW)
            gone = true;
        std::free(error);
        return r;
    };
    std::vector<xcb_window_t> noPid;
    for (auto& a : asks) {
        // Every reply is taken, whatever became of the window meanwhile.
        gone = false;
        Reply<xcb_get_property_reply_t> pid, machine, cls, type, state, desktop;
        if (a.what & kReadIdentity) {
            pid = reply(a.pid);
            machine = reply(a.machine);
        }
        if (a.what & kReadClass)
            cls = reply(a.cls);
        if (a.what & kReadType)
            type = reply(a.type);
        if (a.what & kReadState)
            state = reply(a.state);
        if (a.what & kReadDesktop)
            desktop = reply(a.desktop);
        // An id that names no window (any more): nothing is kept under it,
        // so that the window the server may make under it later is read.
        if (gone)
            forgetWindow(a.w);
        auto it = windows_.find(a.w);
        if (it == windows_.end())
            continue;
        Window& win = it->second;
        if (a.what & kReadIdentity) {
            // A client on another machine: its process ID means nothing here.
            auto m = decodeText(valueOf(machine.get()));
            bool remote = m && !m->empty() && !host.empty() && *m != host;
            auto p = decodeFirst32(valueOf(pid.get()), kAtomCardinal);
            win.pid = 0;
            win.serial = 0;
            // The program's own windows are those it made, whatever they
            // say; another window that names the program's process says
            // nothing of its own process (the server may know it).
            if (isOwnWindow(a.w))
                win.pid = ownPid;
            else if (!remote && p && *p > 0 && *p <= 0x7fffffff && std::int32_t(*p) != ownPid)
                win.pid = std::int32_t(*p);
            else if (!remote)
                noPid.push_back(a.w);
        }
        if (a.what & kReadClass)
            win.cls = decodeClassName(valueOf(cls.get()));
        if (a.what & kReadType) {
            auto types = decodeList32(valueOf(type.get()), kAtomAtom);
            win.desktopType = contains(types, ewmh_._NET_WM_WINDOW_TYPE_DESKTOP);
            win.dockType = contains(types, ewmh_._NET_WM_WINDOW_TYPE_DOCK);
        }
        if (a.what & kReadState) {
            auto states = decodeList32(valueOf(state.get()), kAtomAtom);
            win.hidden = contains(states, ewmh_._NET_WM_STATE_HIDDEN);
            win.sticky = contains(states, ewmh_._NET_WM_STATE_STICKY);
            win.above = contains(states, ewmh_._NET_WM_STATE_ABOVE);
        }
        if (a.what & kReadDesktop)
            win.desktop =
                decodeFirst32(valueOf(desktop.get()), kAtomCardinal).value_or(kAllDesktops);
    }
    // Without _NET_WM_PID the server may still know the client's process.
    if (!noPid.empty()) {
        std::vector<xcb_res_query_client_ids_cookie_t> cookies;
        for (auto w : noPid) {
            xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
            cookies.push_back(xcb_res_query_client_ids(c_, 1, &spec));
        }
        for (std::size_t i = 0; i < noPid.size(); ++i) {
            Reply<xcb_res_query_client_ids_reply_t> r(
                static_cast<xcb_res_query_client_ids_reply_t*>(awaitReply(cookies[i].sequence)));
            auto it = windows_.find(noPid[i]);
            if (!r || it == windows_.end())
                continue;
            auto ids = xcb_res_query_client_ids_ids_iterator(r.get());
            for (; ids.rem; xcb_res_client_id_value_next(&ids)) {
                if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(ids.data) >= 1) {
                    const auto pid = std::int32_t(*xcb_res_client_id_value_value(ids.data));
                    // Made in this process, but not by the program.
                    if (pid != ownPid)
                        it->second.pid = pid;
                    break;
                }
            }
        }
    }
    // Each process is looked up once a batch, however many windows it has.
    std::unordered_map<std::int32_t, SerialNumber> serials;
    for (auto& a : asks) {
        auto it = windows_.find(a.w);
        if (it == windows_.end() || !(a.what & kReadIdentity))
            continue;
        if (isOwnWindow(a.w)) {
            it->second.serial = ownSerial_;
            continue;
        }
        const std::int32_t pid = it->second.pid;
        auto known = serials.find(pid);
        if (known == serials.end())
            known = serials.emplace(pid, serialForPid(pid)).first;
        it->second.serial = known->second;
    }
}

void X11Desktop::takeActiveWindow(xcb_window_t w, const std::vector<xcb_window_t>* before) {
    active_ = w;
    raiser_->activeChanged(w);
    SerialNumber serial = serialOfWindow(w);
    if (serial != ownSerial_)
        ownLeft_ = true;
    // The program's own activation (the sweep, the focus handed back)
    // carries out a switch already acted on, never a new one.
    if (raiser_->ownActivation(w))
        return;
    // No active window (Openbox sets 0 before every new focus) is no switch.
    if (w == XCB_NONE)
        return;
    if (serial != 0) {
        auto p = processes_.find(serial);
        if (p != processes_.end())
            p->second.lastActive = w;
    }
    // The program's own window, activated again after the program hid
    // itself, is an activation of the program even when no other process
    // became active in between: once the hide has taken effect (the active
    // window left the program's windows, or one of them changed state),
    // which tells a new activation from the one still being undone. A
    // property read gives only the latest value, so the active window may
    // have left and come back within one batch of events.
    const bool ownAgain = serial == ownSerial_ && ownHidden_ && ownLeft_;
    // A change between two windows of one process is no switch; nor is one
    // to a window of no process, which cannot be raised as part of one.
    if (serial == frontSerial_ && !ownAgain)
        return;
    frontSerial_ = serial;
    if (startingUp_ || serial == 0)
        return;
    switchOrder_ = before;
    events().applicationSwitched(serial);
    switchOrder_ = nullptr;
    if (serial == ownSerial_) {
        ownHidden_ = false;
        events().applicationActivated();
    }
    // After the switch has been acted on: asking for a key waits for the
    // server's answer.
    retryTakenHotKeys();
}

SerialNumber X11Desktop::serialForPid(std::int32_t pid) {
    if (pid <= 0)
        return 0;
    auto start = processStartTime(pid);
    if (!start)
        return 0;
    auto key = std::make_pair(pid, *start);
    auto it = serialByProcess_.find(key);
    if (it != serialByProcess_.end())
        return it->second;
    SerialNumber serial = nextSerial_++;
    serialByProcess_[key] = serial;
    processes_[serial] = Process{pid, *start, processComm(pid), XCB_NONE};
    return serial;
}

bool X11Desktop::isOwnWindow(xcb_window_t w) const {
    return std::any_of(ownIds_.begin(), ownIds_.end(),
                       [w](const auto& range) { return (w & ~range.second) == range.first; });
}

SerialNumber X11Desktop::serialOfWindow(xcb_window_t w) const {
    auto it = windows_.find(w);
    return it == windows_.end() ? 0 : it->second.serial;
}

// --- processes ---------------------------------------------------------------

bool X11Desktop::ownsDesktopWindow(SerialNumber serial) const {
    for (auto w : clientList_) {
        auto it = windows_.find(w);
        if (it != windows_.end() && it->second.serial == serial && it->second.desktopType)
            return true;
    }
    return false;
}

std::optional<ProcessInfo> X11Desktop::info(SerialNumber serial) const {
    if (serial == 0)
        return std::nullopt;
    auto p = processes_.find(serial);
    if (p == processes_.end())
        return std::nullopt;
    // The name of the process is the class of its first window.
    bool hasWindow = false;
    std::string name;
    for (auto w : clientList_) {
        auto it = windows_.find(w);
        if (it == windows_.end() || it->second.serial != serial)
            continue;
        hasWindow = true;
        if (!it->second.cls.empty()) {
            name = it->second.cls;
            break;
        }
    }
    // A window that became active before the window manager listed it.
    if (!hasWindow)
        for (const auto& [w, win] : windows_)
            if (win.serial == serial && w == active_) {
                hasWindow = true;
                name = win.cls;
            }
    if (!hasWindow && serial != ownSerial_)
        return std::nullopt;
    ProcessInfo i;
    i.serial = serial;
    i.pid = p->second.pid;
    i.name = name.empty() ? p->second.comm : name;
    i.creator = serial == ownSerial_ ? "Vanu" : ownsDesktopWindow(serial) ? "MACS" : "????";
    return i;
}

std::vector<ProcessInfo> X11Desktop::processes() const {
    std::vector<ProcessInfo> all;
    std::set<SerialNumber> seen{ownSerial_};
    if (auto own = info(ownSerial_))
        all.push_back(*own);
    for (auto w : clientList_) {
        SerialNumber s = serialOfWindow(w);
        if (s == 0 || !seen.insert(s).second)
            continue;
        if (auto i = info(s))
            all.push_back(*i);
    }
    return all;
}

std::optional<ProcessInfo> X11Desktop::processBySerial(SerialNumber serial) const {
    return info(serial);
}

std::optional<ProcessInfo> X11Desktop::frontProcess() const {
    return info(frontSerial_);
}

std::optional<ProcessInfo> X11Desktop::currentProcess() const {
    return info(ownSerial_);
}

std::optional<std::vector<std::string>> X11Desktop::visibleProcessNames() {
    std::vector<std::string> names;
    std::set<SerialNumber> seen;
    for (auto w : clientList_) {
        auto it = windows_.find(w);
        if (it == windows_.end() || it->second.serial == 0 || it->second.hidden)
            continue;
        if (!seen.insert(it->second.serial).second)
            continue;
        if (auto i = info(it->second.serial))
            names.push_back(i->name);
    }
    return names;
}

// --- bringing a process forward -----------------------------------------------

bool X11Desktop::onCurrentDesktop(const Window& w) const {
    // A desktop that does not exist is no other desktop: matchbox puts
    // every window on desktop 1 while it has only desktop 0.
    const bool noSuchDesktop = desktopCount_ != 0 && w.desktop >= desktopCount_;
    return w.sticky || w.desktop == kAllDesktops || w.desktop == currentDesktop_ || noSuchDesktop;
}

bool X11Desktop::raiseProcess(SerialNumber serial, bool frontWindowOnly) {
    // The windows the window manager lists, and those it has not listed yet
    // that the program has seen: the active one, and those it took into a
    // frame (pekwm lists a window only once the next one maps, and the
    // window the user has just activated is often the newest).
    std::vector<xcb_window_t> candidates = clientList_, unlisted;
    for (const auto& [w, win] : windows_)
        if (!win.managed)
            unlisted.push_back(w);
    stacking_->track(unlisted);
    candidates.insert(candidates.end(), unlisted.begin(), unlisted.end());
    std::vector<std::pair<xcb_window_t, const Window*>> shown;
    for (auto w : candidates) {
        auto it = windows_.find(w);
        if (it == windows_.end())
            continue;
        const Window& win = it->second;
        if (win.desktopType || win.dockType || win.hidden || !onCurrentDesktop(win))
            continue;
        shown.emplace_back(w, &win);
    }
    // A window the user keeps above others stays where it is; where every
    // window is marked so (spectrwm marks every floating window), the mark
    // sets none apart.
    const bool everyAbove =
        std::all_of(shown.begin(), shown.end(), [](const auto& sw) { return sw.second->above; });
    std::set<xcb_window_t> mine;
    X11Raise::Plan plan;
    for (const auto& [w, win] : shown) {
        if (win->above && !everyAbove)
            continue;
        if (win->serial == serial)
            mine.insert(w);
        else
            plan.others.insert(w);
    }
    // Bottom to top as the user sees them (for a switch, as they lay before
    // it).
    std::vector<xcb_window_t> ws = switchOrder_ ? stacking_->stacking().inOrder(mine, *switchOrder_)
                                                : stacking_->stacking().inOrder(mine);
    if (ws.empty())
        return true;
    xcb_window_t top = ws.back();
    auto p = processes_.find(serial);
    if (std::find(ws.begin(), ws.end(), active_) != ws.end())
        top = active_;
    else if (p != processes_.end() &&
             std::find(ws.begin(), ws.end(), p->second.lastActive) != ws.end())
        top = p->second.lastActive;
    if (!frontWindowOnly)
        for (auto w : ws)
            if (w != top)
                plan.windows.push_back(w);
    plan.windows.push_back(top);
    plan.topActivated = top == active_;
    raiser_->raise(std::move(plan));
    return true;
}

bool X11Desktop::setFrontProcess(SerialNumber serial, std::uint32_t options) {
    if (!info(serial))
        return false;
    // Option bit 1 (front window only); 0 brings every window.
    return raiseProcess(serial, (options & 1) != 0);
}

bool X11Desktop::sendAppleEvent(const std::string& eventClass, const std::string& eventID,
                                const std::string& targetCreator) {
    if (!TextEquals(eventClass, "misc") || !TextEquals(eventID, "actv") ||
        !TextEquals(targetCreator, "MACS"))
        return false;
    // The desktop's owner: its ordinary windows come forward, never the
    // desktop window itself (raiseProcess leaves desktop windows alone).
    // With more than one, the one that just became the front process.
    if (ownsDesktopWindow(frontSerial_))
        return raiseProcess(frontSerial_, false);
    for (const auto& p : processes())
        if (p.creator == "MACS")
            return raiseProcess(p.serial, false);
    return false;
}

// --- the program itself ---------------------------------------------------------

bool X11Desktop::hideApplication() {
    // An open message is one of the program's windows, like the Preferences
    // and About windows: the user has to be able to answer it, so the
    // program stays shown while it is open. A message is modal, so no other
    // window of the program closes meanwhile.
    if (messagesOpen_ > 0)
        return false;
    // Minimise every window of the program as the user would: they stay in
    // the client list and another application becomes active. A window
    // believed minimised is asked too: the user may have brought it back a
    // moment ago, before its new state has been read.
    ownHidden_ = true;
    ownLeft_ = false;
    hideSequence_ = std::uint16_t(xcb_no_operation(c_).sequence);
    for (auto w : clientList_)
        if (isOwnWindow(w))
            sendToWindowManager(c_, root_, w, wmChangeState_, XCB_ICCCM_WM_STATE_ICONIC);
    xcb_flush(c_);
    return true;
}

namespace {
// What Qt logs on this thread while it looks for a web browser, held back
// until it is known whether the program says the same in its own words;
// other threads' messages pass.
thread_local std::vector<std::pair<QtMsgType, QString>>* t_heldMessages = nullptr;
std::atomic<QtMessageHandler> g_previousHandler = nullptr;
void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (t_heldMessages)
        t_heldMessages->emplace_back(type, text);
    else if (QtMessageHandler previous = g_previousHandler)
        previous(type, context, text);
}
} // namespace

void X11Desktop::showURL(const std::string& url) {
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    std::vector<std::pair<QtMsgType, QString>> held;
    t_heldMessages = &held;
    g_previousHandler = qInstallMessageHandler(holdMessage);
    const bool opened = QDesktopServices::openUrl(address);
    qInstallMessageHandler(g_previousHandler);
    t_heldMessages = nullptr;
    if (!opened) {
        // Qt's own complaint ("Unable to detect a launcher ...") gives way to
        // one line that names the page.
        const QString what =
            address.isLocalFile() ? address.toLocalFile() : QString::fromStdString(url);
        std::fprintf(stderr, "%s: no web browser could be started to show %s\n", appName_.c_str(),
                     qPrintable(what));
        return;
    }
    for (const auto& [type, text] : held)
        qt_message_output(type, QMessageLogContext(), text);
}

void X11Desktop::messageBox(const std::string& text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", appName_.c_str(), text.c_str());
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(appName_),
                    QString::fromStdString(text), QMessageBox::Ok);
    // A message may quote another program's name: never read it as markup.
    box.setTextFormat(Qt::PlainText);
    ++messagesOpen_;
    box.exec();
    --messagesOpen_;
}

void X11Desktop::scheduleDrain() {
    // Replies read outside the notifier may have queued events that the
    // descriptor will not announce again.
    if (drainQueued_ || !notifier_)
        return;
    drainQueued_ = true;
    QMetaObject::invokeMethod(
        notifier_.get(),
        [this] {
            drainQueued_ = false;
            dispatchEvents();
        },
        Qt::QueuedConnection);
}

} // namespace platform::x11
