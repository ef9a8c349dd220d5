// The floor of the x11 comparison: the least a program can do to raise
// every window of a newly active process. It watches _NET_ACTIVE_WINDOW and,
// when the active window belongs to another process than before, restacks
// that process's windows, lowest first, the active window last, by one fixed
// request. The order is the real one (the root's children, kept from their
// structure events as the program keeps it: a window manager's
// _NET_CLIENT_LIST_STACKING may run either way), so the server sends it the
// same events as the program. No state is kept besides that order and the
// window -> process cache, and nothing else is done.
//
//   x11_floor_raiser [restack|restack-below-top|state-above|configure|sweep]
//
// restack (the default): _NET_RESTACK_WINDOW Above; restack-below-top: the
// same Below the active window; state-above: add and remove
// _NET_WM_STATE_ABOVE; configure: ConfigureWindow Above; sweep:
// _NET_ACTIVE_WINDOW for each window.

#include "platform/x11/X11Messages.h"
#include "platform/x11/X11Stacking.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

int main(int argc, char** argv) {
    const std::string route = argc > 1 ? argv[1] : "restack";
    if (route != "restack" && route != "restack-below-top" && route != "state-above" &&
        route != "configure" && route != "sweep")
        return 2;
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_ewmh_connection_t ewmh;
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr))
        return 1;
    xcb_window_t root = ewmh.screens[screen]->root;
    const std::uint32_t mask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | platform::x11::X11StackingTracker::rootEventMask();
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    platform::x11::X11StackingTracker tracker(c, root);
    tracker.seed();
    // The managed windows, as the client list names them.
    std::set<xcb_window_t> clients;
    auto readClients = [&] {
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, screen), &list,
                                            nullptr))
            return;
        std::vector<xcb_window_t> now(list.windows, list.windows + list.windows_len);
        xcb_ewmh_get_windows_reply_wipe(&list);
        for (auto w : clients)
            if (std::find(now.begin(), now.end(), w) == now.end())
                tracker.forget(w);
        clients = std::set<xcb_window_t>(now.begin(), now.end());
        tracker.track(now);
    };
    readClients();
    xcb_flush(c);

    std::unordered_map<xcb_window_t, std::uint32_t> pids;
    auto pidOf = [&](xcb_window_t w) {
        auto it = pids.find(w);
        if (it != pids.end())
            return it->second;
        std::uint32_t pid = 0;
        xcb_ewmh_get_wm_pid_reply(&ewmh, xcb_ewmh_get_wm_pid(&ewmh, w), &pid, nullptr);
        pids[w] = pid;
        return pid;
    };
    auto message = [&](xcb_window_t w, xcb_atom_t type, std::uint32_t d0, std::uint32_t d1,
                       std::uint32_t d2, std::uint32_t d3) {
        platform::x11::sendToWindowManager(c, root, w, type, d0, d1, d2, d3);
    };
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    auto restack = [&](xcb_window_t w, xcb_window_t top) {
        if (route == "restack") {
            message(w, ewmh._NET_RESTACK_WINDOW, 2, XCB_NONE, XCB_STACK_MODE_ABOVE, 0);
        } else if (route == "restack-below-top") {
            if (w != top)
                message(w, ewmh._NET_RESTACK_WINDOW, 2, top, XCB_STACK_MODE_BELOW, 0);
        } else if (route == "state-above") {
            message(w, ewmh._NET_WM_STATE, 1, ewmh._NET_WM_STATE_ABOVE, 0, 2);
            message(w, ewmh._NET_WM_STATE, 0, ewmh._NET_WM_STATE_ABOVE, 0, 2);
        } else if (route == "configure") {
            const std::uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        } else {
            message(w, ewmh._NET_ACTIVE_WINDOW, 2, time, XCB_NONE, 0);
        }
    };

    std::uint32_t lastPid = 0;
    // Runs until killed.
    for (;;) {
        xcb_generic_event_t* ev = xcb_wait_for_event(c);
        if (!ev)
            break;
        bool activeChanged = false, listChanged = false;
        // Everything queued, then one look at the active window.
        for (; ev; ev = xcb_poll_for_event(c)) {
            tracker.handle(ev);
            auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && pn->window == root) {
                if (pn->atom == ewmh._NET_ACTIVE_WINDOW) {
                    activeChanged = true;
                    time = pn->time;
                }
                listChanged |= pn->atom == ewmh._NET_CLIENT_LIST;
            }
            std::free(ev);
        }
        if (listChanged)
            readClients();
        tracker.resolvePending();
        if (!activeChanged)
            continue;
        xcb_window_t active = XCB_NONE;
        if (!xcb_ewmh_get_active_window_reply(&ewmh, xcb_ewmh_get_active_window(&ewmh, screen),
                                              &active, nullptr) ||
            active == XCB_NONE)
            continue;
        std::uint32_t pid = pidOf(active);
        if (pid == 0 || pid == lastPid)
            continue;
        lastPid = pid;
        std::set<xcb_window_t> mine;
        for (auto w : clients)
            if (pidOf(w) == pid)
                mine.insert(w);
        for (auto w : tracker.stacking().inOrder(mine))
            if (w != active)
                restack(w, active);
        restack(active, active);
        xcb_flush(c);
    }
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    return 0;
}
