#pragma once
// Requests to the window manager: client messages about a window, sent to
// the root window as a pager or a task bar sends them.

#include <xcb/xcb.h>

#include <cstdint>

namespace platform::x11 {

inline void sendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t w,
                                xcb_atom_t type, std::uint32_t d0, std::uint32_t d1 = 0,
                                std::uint32_t d2 = 0, std::uint32_t d3 = 0) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = type;
    ev.data.data32[0] = d0;
    ev.data.data32[1] = d1;
    ev.data.data32[2] = d2;
    ev.data.data32[3] = d3;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

} // namespace platform::x11
