#include "platform/x11/X11Desktop.h"

#include "platform/CarbonApplicationEventsMBS.h"
#include "platform/Functions.h"
#include "platform/ProcessMBS.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QUrl>

#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace platform::x11 {

namespace {

constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr std::uint16_t kLockMask = XCB_MOD_MASK_LOCK;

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

template <typename T> struct Freer {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Freer<T>>;

} // namespace

std::unique_ptr<X11Desktop> X11Desktop::open(const std::string& applicationName,
                                             const char* display, std::string* error) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display, &screen);
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        if (error) {
            const char* name = display ? display : std::getenv("DISPLAY");
            *error =
                std::string("cannot connect to the X11 display \"") + (name ? name : "") + "\"";
        }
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

    keysyms_ = xcb_key_symbols_alloc(c_);
    readModifierBits();

    ownSerial_ = serialForPid(std::int32_t(::getpid()));
    if (ownSerial_ == 0) {
        // Without /proc the program still knows itself.
        ownSerial_ = nextSerial_++;
        processes_[ownSerial_] = Process{std::int32_t(::getpid()), 0, appName_, XCB_NONE};
    }

    readSupported();
    readCurrentDesktop();
    readClientList();
    // The window that is active at start is no switch.
    auto r = xcb_ewmh_get_active_window(&ewmh_, screenNumber_);
    xcb_window_t active = XCB_NONE;
    if (xcb_ewmh_get_active_window_reply(&ewmh_, r, &active, nullptr) && active != XCB_NONE) {
        active_ = active;
        if (!windows_.count(active))
            loadWindows({active});
        frontSerial_ = serialOfWindow(active);
    }
    raiser_->activeChanged(active_);

    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { dispatchEvents(); });
    xcb_flush(c_);
    return true;
}

// --- events ---------------------------------------------------------------

void X11Desktop::dispatchEvents() {
    if (connectionLost_)
        return;
    // xcb_poll_for_event returns what xcb has queued before it reads the
    // socket; handlers may read replies, which queue further events, so the
    // loop runs until both are empty.
    for (;;) {
        xcb_generic_event_t* ev = xcb_poll_for_event(c_);
        if (!ev)
            ev = xcb_poll_for_queued_event(c_);
        if (!ev)
            break;
        handle(ev);
        std::free(ev);
        if (connectionLost_)
            return;
    }
    if (xcb_connection_has_error(c_)) {
        connectionLost_ = true;
        if (notifier_)
            notifier_->setEnabled(false);
        std::fprintf(stderr, "%s: lost the connection to the X11 display\n", appName_.c_str());
        if (QCoreApplication::instance())
            QCoreApplication::exit(1);
    }
}

void X11Desktop::sync() {
    Reply<xcb_get_input_focus_reply_t> r(
        xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    dispatchEvents();
}

void X11Desktop::handle(xcb_generic_event_t* ev) {
    if (stacking_->handle(ev) && (ev->response_type & 0x7f) == XCB_REPARENT_NOTIFY)
        stacking_->resolvePending();
    switch (ev->response_type & 0x7f) {
    case 0:
        // An error: a window that vanished meanwhile, a key that another
        // client holds ... Never fatal.
        break;
    case XCB_PROPERTY_NOTIFY: {
        auto* e = reinterpret_cast<xcb_property_notify_event_t*>(ev);
        raiser_->noteTime(e->time);
        if (e->window == root_) {
            handleRootProperty(e->atom);
            if (e->atom == ewmh_._NET_ACTIVE_WINDOW)
                raiser_->activeChanged(active_);
        } else
            handleWindowProperty(e->window, e->atom);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* e = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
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

void X11Desktop::handleRootProperty(xcb_atom_t atom) {
    if (atom == ewmh_._NET_CLIENT_LIST)
        readClientList();
    else if (atom == ewmh_._NET_ACTIVE_WINDOW)
        readActiveWindow();
    else if (atom == ewmh_._NET_CURRENT_DESKTOP)
        readCurrentDesktop();
    else if (atom == ewmh_._NET_SUPPORTED)
        readSupported();
}

void X11Desktop::handleWindowProperty(xcb_window_t w, xcb_atom_t atom) {
    auto it = windows_.find(w);
    if (it == windows_.end())
        return;
    if (atom == ewmh_._NET_WM_STATE)
        readState(w);
    else if (atom == ewmh_._NET_WM_DESKTOP)
        readDesktop(w);
    else if (atom == ewmh_._NET_WM_WINDOW_TYPE)
        readType(w);
    else if (atom == XCB_ATOM_WM_CLASS)
        readClass(w);
    else if (atom == ewmh_._NET_WM_PID || atom == XCB_ATOM_WM_CLIENT_MACHINE)
        loadWindows({w});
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
    // A process that has gone with its last window leaves no record behind.
    if (serial == 0 || serial == ownSerial_)
        return;
    for (const auto& [_, win] : windows_)
        if (win.serial == serial)
            return;
    auto p = processes_.find(serial);
    if (p != processes_.end() && processStartTime(p->second.pid) != p->second.startTime) {
        serialByProcess_.erase({p->second.pid, p->second.startTime});
        processes_.erase(p);
    }
}

// --- reading the server's state --------------------------------------------

void X11Desktop::readClientList() {
    xcb_ewmh_get_windows_reply_t list;
    std::vector<xcb_window_t> now;
    if (xcb_ewmh_get_client_list_reply(&ewmh_, xcb_ewmh_get_client_list(&ewmh_, screenNumber_),
                                       &list, nullptr)) {
        now.assign(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
    }
    std::set<xcb_window_t> nowSet(now.begin(), now.end());
    std::vector<xcb_window_t> gone;
    for (const auto& [w, win] : windows_)
        if (win.managed && !nowSet.count(w))
            gone.push_back(w);
    for (auto w : gone)
        forgetWindow(w);
    std::vector<xcb_window_t> fresh;
    for (auto w : now)
        if (!windows_.count(w))
            fresh.push_back(w);
    loadWindows(fresh);
    for (auto w : now)
        windows_[w].managed = true;
    clientList_ = std::move(now);
    stacking_->track(clientList_);
}

void X11Desktop::readActiveWindow() {
    xcb_window_t w = XCB_NONE;
    if (!xcb_ewmh_get_active_window_reply(&ewmh_, xcb_ewmh_get_active_window(&ewmh_, screenNumber_),
                                          &w, nullptr))
        w = XCB_NONE;
    active_ = w;
    // No active window (Openbox sets 0 before every new focus) is no switch.
    if (w == XCB_NONE)
        return;
    if (!windows_.count(w))
        loadWindows({w});
    SerialNumber serial = serialOfWindow(w);
    if (serial != 0) {
        auto p = processes_.find(serial);
        if (p != processes_.end())
            p->second.lastActive = w;
    }
    // A change between two windows of one process is no switch; nor is one
    // to a window of no process, which cannot be raised as part of one.
    if (serial == frontSerial_)
        return;
    frontSerial_ = serial;
    if (serial != 0)
        platform::events::applicationSwitched(ProcessMBS::MakeSerialBuffer(serial));
}

void X11Desktop::readCurrentDesktop() {
    std::uint32_t d = 0;
    if (xcb_ewmh_get_current_desktop_reply(
            &ewmh_, xcb_ewmh_get_current_desktop(&ewmh_, screenNumber_), &d, nullptr))
        currentDesktop_ = d;
}

void X11Desktop::readSupported() {
    xcb_ewmh_get_atoms_reply_t atoms;
    bool restack = false, above = false;
    if (xcb_ewmh_get_supported_reply(&ewmh_, xcb_ewmh_get_supported(&ewmh_, screenNumber_), &atoms,
                                     nullptr)) {
        for (std::uint32_t i = 0; i < atoms.atoms_len; ++i) {
            restack |= atoms.atoms[i] == ewmh_._NET_RESTACK_WINDOW;
            above |= atoms.atoms[i] == ewmh_._NET_WM_STATE_ABOVE;
        }
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    raiser_->setSupported(restack, above);
}

void X11Desktop::loadWindows(const std::vector<xcb_window_t>& ws) {
    if (ws.empty())
        return;
    // Ask first for the events, then for the properties, so that no change
    // falls between the two.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    struct Pending {
        xcb_window_t w;
        xcb_get_property_cookie_t pid, machine;
    };
    std::vector<Pending> pending;
    for (auto w : ws) {
        xcb_change_window_attributes(c_, w, XCB_CW_EVENT_MASK, &mask);
        pending.push_back(
            {w, xcb_ewmh_get_wm_pid(&ewmh_, w),
             xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 0, 64)});
    }
    static const std::string host = hostName();
    std::vector<xcb_window_t> noPid;
    for (auto& p : pending) {
        std::uint32_t pid = 0;
        bool hasPid = xcb_ewmh_get_wm_pid_reply(&ewmh_, p.pid, &pid, nullptr) != 0;
        Reply<xcb_get_property_reply_t> m(xcb_get_property_reply(c_, p.machine, nullptr));
        // A client on another machine: its process ID means nothing here.
        bool remote = false;
        if (m && m->format == 8 && xcb_get_property_value_length(m.get()) > 0) {
            std::string machine(static_cast<const char*>(xcb_get_property_value(m.get())),
                                std::size_t(xcb_get_property_value_length(m.get())));
            machine = machine.c_str();
            remote = !host.empty() && machine != host;
        }
        Window& win = windows_[p.w];
        win.pid = 0;
        if (remote)
            continue;
        if (hasPid && pid > 0)
            win.pid = std::int32_t(pid);
        else
            noPid.push_back(p.w);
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
                xcb_res_query_client_ids_reply(c_, cookies[i], nullptr));
            if (!r)
                continue;
            auto it = xcb_res_query_client_ids_ids_iterator(r.get());
            for (; it.rem; xcb_res_client_id_value_next(&it)) {
                if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(it.data) >= 1) {
                    windows_[noPid[i]].pid = std::int32_t(*xcb_res_client_id_value_value(it.data));
                    break;
                }
            }
        }
    }
    for (auto w : ws) {
        Window& win = windows_[w];
        win.serial = serialForPid(win.pid);
        readClass(w);
        readType(w);
        readState(w);
        readDesktop(w);
    }
}

void X11Desktop::readState(xcb_window_t w) {
    xcb_ewmh_get_atoms_reply_t atoms;
    bool hidden = false, sticky = false, above = false;
    if (xcb_ewmh_get_wm_state_reply(&ewmh_, xcb_ewmh_get_wm_state(&ewmh_, w), &atoms, nullptr)) {
        for (std::uint32_t i = 0; i < atoms.atoms_len; ++i) {
            hidden |= atoms.atoms[i] == ewmh_._NET_WM_STATE_HIDDEN;
            sticky |= atoms.atoms[i] == ewmh_._NET_WM_STATE_STICKY;
            above |= atoms.atoms[i] == ewmh_._NET_WM_STATE_ABOVE;
        }
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    auto it = windows_.find(w);
    if (it != windows_.end()) {
        it->second.hidden = hidden;
        it->second.sticky = sticky;
        it->second.above = above;
    }
}

void X11Desktop::readDesktop(xcb_window_t w) {
    std::uint32_t d = kAllDesktops;
    if (!xcb_ewmh_get_wm_desktop_reply(&ewmh_, xcb_ewmh_get_wm_desktop(&ewmh_, w), &d, nullptr))
        d = kAllDesktops;
    auto it = windows_.find(w);
    if (it != windows_.end())
        it->second.desktop = d;
}

void X11Desktop::readType(xcb_window_t w) {
    xcb_ewmh_get_atoms_reply_t atoms;
    bool desktop = false, dock = false;
    if (xcb_ewmh_get_wm_window_type_reply(&ewmh_, xcb_ewmh_get_wm_window_type(&ewmh_, w), &atoms,
                                          nullptr)) {
        for (std::uint32_t i = 0; i < atoms.atoms_len; ++i) {
            desktop |= atoms.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DESKTOP;
            dock |= atoms.atoms[i] == ewmh_._NET_WM_WINDOW_TYPE_DOCK;
        }
        xcb_ewmh_get_atoms_reply_wipe(&atoms);
    }
    auto it = windows_.find(w);
    if (it != windows_.end()) {
        it->second.desktopType = desktop;
        it->second.dockType = dock;
    }
}

void X11Desktop::readClass(xcb_window_t w) {
    xcb_icccm_get_wm_class_reply_t cls;
    std::string name;
    if (xcb_icccm_get_wm_class_reply(c_, xcb_icccm_get_wm_class(c_, w), &cls, nullptr)) {
        if (cls.class_name)
            name = cls.class_name;
        xcb_icccm_get_wm_class_reply_wipe(&cls);
    }
    auto it = windows_.find(w);
    if (it != windows_.end())
        it->second.cls = name;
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
    return w.sticky || w.desktop == kAllDesktops || w.desktop == currentDesktop_;
}

bool X11Desktop::raiseProcess(SerialNumber serial, bool frontWindowOnly) {
    std::set<xcb_window_t> mine;
    X11Raise::Plan plan;
    for (auto w : clientList_) {
        auto it = windows_.find(w);
        if (it == windows_.end())
            continue;
        const Window& win = it->second;
        if (win.desktopType || win.dockType || win.hidden || !onCurrentDesktop(win))
            continue;
        // A window the user keeps above others stays where it is.
        if (win.above)
            continue;
        if (win.serial == serial)
            mine.insert(w);
        else
            plan.others.insert(w);
    }
    // Bottom to top as the user sees them.
    std::vector<xcb_window_t> ws = stacking_->stacking().inOrder(mine);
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
    for (const auto& p : processes())
        if (p.creator == "MACS")
            return raiseProcess(p.serial, false);
    return false;
}

// --- the program itself ---------------------------------------------------------

bool X11Desktop::hideApplication() {
    // Minimise every window of the program as the user would: they stay in
    // the client list and another application becomes active.
    for (auto w : clientList_) {
        auto it = windows_.find(w);
        if (it == windows_.end() || it->second.serial != ownSerial_ || it->second.hidden)
            continue;
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = wmChangeState_;
        ev.data.data32[0] = XCB_ICCCM_WM_STATE_ICONIC;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    }
    xcb_flush(c_);
    return true;
}

void X11Desktop::showURL(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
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
    box.exec();
}

// --- hot keys ----------------------------------------------------------------------

void X11Desktop::readModifierBits() {
    modBits_ = ModifierBits{};
    Reply<xcb_get_modifier_mapping_reply_t> r(
        xcb_get_modifier_mapping_reply(c_, xcb_get_modifier_mapping(c_), nullptr));
    if (!r)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(r.get());
    const int per = r->keycodes_per_modifier;
    bool super = false, alt = false, num = false;
    // Shift, Lock and Control are fixed; Mod1 to Mod5 hold what the keymap
    // puts there.
    for (int mod = 3; mod < 8; ++mod) {
        for (int k = 0; k < per; ++k) {
            xcb_keycode_t kc = codes[mod * per + k];
            if (kc == 0)
                continue;
            for (int col = 0; col < 2; ++col) {
                xcb_keysym_t sym = xcb_key_symbols_get_keysym(keysyms_, kc, col);
                auto bit = std::uint16_t(1 << mod);
                if (!super && (sym == 0xffeb || sym == 0xffec)) { // Super_L, Super_R
                    modBits_.super = bit;
                    super = true;
                }
                if (!alt && (sym == 0xffe9 || sym == 0xffea)) { // Alt_L, Alt_R
                    modBits_.alt = bit;
                    alt = true;
                }
                if (!num && sym == 0xff7f) { // Num_Lock
                    modBits_.numLock = bit;
                    num = true;
                }
            }
        }
    }
}

std::vector<std::uint16_t> X11Desktop::lockCombinations(std::uint16_t required) const {
    std::vector<std::uint16_t> locks;
    for (std::uint16_t l : {kLockMask, modBits_.numLock})
        if (!(required & l))
            locks.push_back(l);
    std::vector<std::uint16_t> combos{0};
    for (auto l : locks) {
        auto n = combos.size();
        for (std::size_t i = 0; i < n; ++i)
            combos.push_back(std::uint16_t(combos[i] | l));
    }
    return combos;
}

void X11Desktop::grab(int registration, HotKey& k) {
    (void)registration;
    k.xModifiers = xModifiersForCarbon(k.carbonModifiers, modBits_);
    k.keycodes.clear();
    // The physical key: the one that gives the keysym, else the one that
    // the usual keymaps give the key's other keysym.
    for (auto sym : {k.key.keysym, k.key.fallbackKeysym}) {
        if (sym == 0 || !k.keycodes.empty())
            continue;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keysyms_, sym);
        for (auto* p = codes; p && *p != XCB_NO_SYMBOL; ++p)
            if (std::find(k.keycodes.begin(), k.keycodes.end(), *p) == k.keycodes.end())
                k.keycodes.push_back(*p);
        std::free(codes);
    }
    if (k.keycodes.empty()) {
        if (!k.reportedMissing)
            std::fprintf(stderr,
                         "%s: no key of this keyboard gives %s; the hot key waits for "
                         "a keyboard that has it\n",
                         appName_.c_str(), k.key.name);
        k.reportedMissing = true;
        return;
    }
    std::vector<xcb_void_cookie_t> cookies;
    for (auto kc : k.keycodes)
        for (auto lock : lockCombinations(k.xModifiers))
            cookies.push_back(xcb_grab_key_checked(c_, 1, root_, std::uint16_t(k.xModifiers | lock),
                                                   kc, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool taken = false;
    for (auto ck : cookies) {
        if (xcb_generic_error_t* e = xcb_request_check(c_, ck)) {
            taken |= e->error_code == XCB_ACCESS;
            std::free(e);
        }
    }
    if (taken && !k.reportedTaken)
        std::fprintf(stderr, "%s: another program holds the hot key %s (modifiers 0x%x)\n",
                     appName_.c_str(), k.key.name, unsigned(k.carbonModifiers));
    k.reportedTaken |= taken;
}

void X11Desktop::ungrab(int registration, const HotKey& k) {
    for (auto kc : k.keycodes) {
        // Another registration of the same key keeps the grab.
        bool shared = false;
        for (const auto& [reg, other] : hotKeys_)
            if (reg != registration && other.xModifiers == k.xModifiers &&
                std::find(other.keycodes.begin(), other.keycodes.end(), kc) != other.keycodes.end())
                shared = true;
        if (shared)
            continue;
        for (auto lock : lockCombinations(k.xModifiers))
            xcb_ungrab_key(c_, kc, root_, std::uint16_t(k.xModifiers | lock));
    }
}

int X11Desktop::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                               std::uint32_t signature, std::uint32_t id) {
    auto key = keyForMacKeyCode(keyCode);
    if (!key)
        return 0;
    HotKey k;
    k.signature = signature;
    k.id = id;
    k.key = *key;
    k.carbonModifiers = modifiers;
    int reg = nextHotKey_++;
    grab(reg, k);
    hotKeys_[reg] = k;
    xcb_flush(c_);
    scheduleDrain();
    return reg;
}

void X11Desktop::unregisterHotKey(int registration) {
    auto it = hotKeys_.find(registration);
    if (it == hotKeys_.end())
        return;
    HotKey k = it->second;
    hotKeys_.erase(it);
    ungrab(registration, k);
    xcb_flush(c_);
}

void X11Desktop::handleKeyPress(xcb_keycode_t keycode, std::uint16_t state) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hits;
    for (const auto& [reg, k] : hotKeys_) {
        if (std::find(k.keycodes.begin(), k.keycodes.end(), keycode) == k.keycodes.end())
            continue;
        std::uint16_t ignored = 0;
        for (auto l : lockCombinations(k.xModifiers))
            ignored |= l;
        if ((state & 0xff & ~ignored) == k.xModifiers)
            hits.emplace_back(k.signature, k.id);
    }
    // A handler may change the registrations: deliver from a copy.
    for (auto [sig, id] : hits)
        platform::events::hotKeyPressed(int(sig), int(id));
}

void X11Desktop::handleMappingChange() {
    for (auto& [reg, k] : hotKeys_)
        for (auto kc : k.keycodes)
            for (auto lock : lockCombinations(k.xModifiers))
                xcb_ungrab_key(c_, kc, root_, std::uint16_t(k.xModifiers | lock));
    readModifierBits();
    for (auto& [reg, k] : hotKeys_)
        grab(reg, k);
    xcb_flush(c_);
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
