// The floor of the x11 comparison: the least a program can do to raise
// every window of a newly active process. It watches _NET_ACTIVE_WINDOW and,
// when the active window belongs to another process than before, restacks
// that process's windows as Vanu does (_NET_RESTACK_WINDOW, lowest first,
// the active window last). No state is kept besides the window -> process
// cache, and nothing else is done.

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

int main() {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_ewmh_connection_t ewmh;
    if (!xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(c, &ewmh), nullptr))
        return 1;
    xcb_window_t root = ewmh.screens[screen]->root;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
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
    auto restack = [&](xcb_window_t w) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = ewmh._NET_RESTACK_WINDOW;
        ev.data.data32[0] = 2;
        ev.data.data32[2] = XCB_STACK_MODE_ABOVE;
        xcb_send_event(c, 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    };

    std::uint32_t lastPid = 0;
    // Runs until killed.
    for (;;) {
        xcb_generic_event_t* ev = xcb_wait_for_event(c);
        if (!ev)
            break;
        bool activeChanged =
            (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(ev)->atom == ewmh._NET_ACTIVE_WINDOW;
        std::free(ev);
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
        xcb_ewmh_get_windows_reply_t list;
        if (!xcb_ewmh_get_client_list_stacking_reply(
                &ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, screen), &list, nullptr))
            continue;
        for (std::uint32_t i = 0; i < list.windows_len; ++i)
            if (list.windows[i] != active && pidOf(list.windows[i]) == pid)
                restack(list.windows[i]);
        xcb_ewmh_get_windows_reply_wipe(&list);
        restack(active);
        xcb_flush(c);
    }
    xcb_ewmh_connection_wipe(&ewmh);
    xcb_disconnect(c);
    return 0;
}
